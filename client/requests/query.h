#pragma once
// Query and file requests.
#include <cstdint>
#include <string>
// clang-format off
#define QUARVEX_REQUESTS_QUERY(X) \
  X(DiscoveryBroadcast, discoverybroadcast, (), ()) \
  X(GetFiles, getfiles, (), ()) \
  X(GetReceivers, getreceivers, (), ()) \
  X(GetRecordings, getrecordings, (), ()) \
  X(GetTime, gettime, (), ()) \
  X(MountFile, mountfile, (uint64_t token), (token)) \
  X(UnmountFile, unmountfile, (uint64_t token), (token)) \
  X(GetState, getstate, (), ()) \
  X(GetObjectTrackStatistics, getobjecttrackstatistics, (uint64_t recordingtoken, uint32_t trackid, uint64_t start, uint64_t end, uint64_t value), (recordingtoken, trackid, start, end, value)) \
  X(EnumSerialPorts, enumserialports, (), ()) \
  X(GetLocations, getlocations, (uint64_t value), (value)) \
  X(GetDeviceIdentifier, getdeviceidentifier, (), ()) \
  X(GetRootFolders, getrootfolders, (), ()) \
  X(GetChildFolders, getchildfolders, (const std::string& path, bool flag), (path, flag))
// clang-format on
