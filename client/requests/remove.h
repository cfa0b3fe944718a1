#pragma once
// Remove requests, the renaming of a Shelly device and the reboot of the server. Each names
// its entity by the key the entity's events carry.
#include <cstdint>
#include <string>
#include <vector>
// clang-format off
#define QUARVEX_REQUESTS_REMOVE(X) \
  X(RemoveFile, removefile, (uint64_t token), (token)) \
  X(RemoveGroup, removegroup, (uint64_t token), (token)) \
  X(RemoveONVIFUser, removeonvifuser, (uint64_t token), (token)) \
  X(RemoveReceiver, removereceiver, (uint64_t token), (token)) \
  X(RemoveRecording, removerecording, (uint64_t token), (token)) \
  X(RemoveRecordingJob, removerecordingjob, (uint64_t recordingtoken, uint64_t token), (recordingtoken, token)) \
  X(RemoveTrack, removetrack, (uint64_t recordingtoken, uint32_t trackid), (recordingtoken, trackid)) \
  X(RemoveUser, removeuser, (uint64_t token), (token)) \
  X(RemoveMap, removemap, (uint64_t token), (token)) \
  X(RemoveRecordingJobSource, removerecordingjobsource, (uint64_t recordingtoken, uint64_t recordingjobtoken, uint64_t token), (recordingtoken, recordingjobtoken, token)) \
  X(RemoveTracks, removetracks, (uint64_t recordingtoken, const std::vector<uint32_t>& trackids), (recordingtoken, trackids)) \
  X(RemoveLayout, removelayout, (uint64_t token), (token)) \
  X(RemovePlugin, removeplugin, (uint64_t token), (token)) \
  X(Reboot, reboot, (), ()) \
  X(RemoveEventAction, removeeventaction, (uint64_t token), (token)) \
  X(RemoveMediaProfile, removemediaprofile, (const std::string& token), (token)) \
  X(RemoveDisplay, removedisplay, (uint64_t token), (token)) \
  X(RemoveBookmark, removebookmark, (uint64_t id), (id)) \
  X(RemoveNode, removenode, (uint64_t token), (token)) \
  X(RemoveClip, removeclip, (uint64_t token), (token)) \
  X(RemoveShellyDevice, removeshellydevice, (uint64_t token), (token)) \
  X(RenameShellyDevice, renameshellydevice, (uint64_t token, const std::string& name), (token, name)) \
  X(RemoveRTMPOutput, removertmpoutput, (uint64_t token), (token)) \
  X(RemoveSchedule, removeschedule, (uint64_t token), (token)) \
  X(RemoveSMTPServer, removesmtpserver, (uint64_t token), (token))
// clang-format on
