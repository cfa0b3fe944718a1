// Writers of the nested record trees. The order in which children are made follows the
// highest-voffset-first rule of the request bodies, so that a tree written here has the same
// bytes wherever it is embedded.

#include "client/nested_writers.h"

#include <cstring>
#include <string>

#include "client/schema/devices_generated.h"
#include "client/schema/displays_generated.h"
#include "client/schema/event_actions_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/media_generated.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/tracks_generated.h"

namespace quarvex {

namespace {

using Builder = flatbuffers::FlatBufferBuilder;

// One table per element, in list order.
template <typename Table, typename Record, typename Pack>
Offsets<Table> PackEach(const std::vector<Record>& records, Pack pack) {
  // pack finishes one record's children and table before the next record starts, since a
  // FlatBufferBuilder allows a single open table. The result is a plain list of offsets, not yet
  // part of the message: the caller turns it into a vector field with CreateVector. Offsets count
  // from the end of the buffer, so they stay valid while the builder grows. From an empty list
  // CreateVector still writes a vector, of length 0.
  Offsets<Table> tables;
  tables.reserve(records.size());
  for (const Record& record : records) tables.push_back(pack(record));
  return tables;
}

// ---- recordings

flatbuffers::Offset<RecordingJobSourceTrack> PackSourceTrack(Builder& builder, const RECORDINGJOBSOURCETRACK& track) {
  // Field slots run 4, 6, 8 and so on in the order of the Create arguments after the builder. That
  // puts activeparameters at 14, error at 12 and parameters at 8, and they are made in that
  // descending order. Reordering these calls leaves a readable table but changes its bytes.
  const auto activeparameters = builder.CreateVectorOfStrings(track.activeparameters);
  const auto error = builder.CreateString(track.error);
  const auto parameters = builder.CreateVectorOfStrings(track.parameters);
  // The 32-bit id goes into a 64-bit field without sign extension.
  return CreateRecordingJobSourceTrack(builder, track.token, static_cast<uint64_t>(track.recordingtrackid), parameters,
                                       static_cast<int8_t>(track.state), error, activeparameters);
}

// Sources go through the public writer, so a source inside a job is laid out by the same code as
// one packed on its own. They come before the name because sources sit at slot 12 and the name at
// 6. The closing 0 is a constant, not taken from the record.
flatbuffers::Offset<RecordingJob> PackJob(Builder& builder, const RECORDINGJOB& job) {
  const auto sources = builder.CreateVector(PackRecordingJobSources(job.sources, builder));
  const auto name = builder.CreateString(job.name);
  return CreateRecordingJob(builder, job.token, name, job.enabled, job.priority, sources, 0);
}

// Children must be complete before CreateRecordingTrack opens the track's own table. The codec
// index tables come first, then the vectors from slot 30 down to 20 (totals, codec indices,
// indices, files), then the strings at 10 and 6.
flatbuffers::Offset<RecordingTrack> PackTrack(Builder& builder, const RECORDINGTRACK& track) {
  const auto codecindices = PackEach<CodecIndex>(track.codecindices, [&](const CODECINDEX& codecindex) {
    const auto parameters = builder.CreateString(codecindex.parameters);
    return CreateCodecIndex(builder, codecindex.id, static_cast<int8_t>(codecindex.codec), parameters,
                            codecindex.timestamp);
  });
  // DataSnapshot is a FlatBuffers struct, stored inline in the vector instead of being reached
  // through offsets. CreateVectorOfStructs copies the elements, so this temporary list need not
  // outlive the call.
  std::vector<DataSnapshot> snapshots;
  snapshots.reserve(track.totaltrackdata.size());
  for (const auto& [first, second] : track.totaltrackdata) snapshots.emplace_back(first, second);
  const auto totaltrackdata = builder.CreateVectorOfStructs(snapshots);
  const auto codecindexvector = builder.CreateVector(codecindices);
  // Each index entry is carried as its 16 bytes, uninterpreted.
  std::vector<Index> indices(track.indices.size());
  for (size_t i = 0; i < track.indices.size(); ++i) {
    // Stops the build if the schema struct and the record's byte array ever differ in size, since
    // the memcpy would then run past one of them or leave a part unset. No byte is swapped, so the
    // record must already hold them in wire order. The cast to void* marks the raw overwrite of a
    // class object as intended.
    static_assert(sizeof(Index) == sizeof(track.indices[i].bytes));
    std::memcpy(static_cast<void*>(&indices[i]), track.indices[i].bytes.data(), sizeof(Index));
  }
  const auto indexvector = builder.CreateVectorOfStructs(indices);
  const auto files = builder.CreateVector(track.files);
  const auto description = builder.CreateString(track.description);
  const auto token = builder.CreateString(track.token);
  // 26 and 28 repeat the last pair of the totals.
  const uint64_t lastfirst = track.totaltrackdata.empty() ? 0 : track.totaltrackdata.back().first;
  // Totals of (10, 20) and (30, 45) put 30 in slot 26 and 45 in slot 28. An empty list puts 0 in
  // both, as back() must not be called on it.
  const uint64_t lastsecond = track.totaltrackdata.empty() ? 0 : track.totaltrackdata.back().second;
  return CreateRecordingTrack(builder, track.id, token, static_cast<int8_t>(track.tracktype), description,
                              track.fixedfiles, track.digitalsigning, track.encrypt, track.flushfrequency, files,
                              indexvector, codecindexvector, lastfirst, lastsecond, totaltrackdata,
                              track.recordonevent, track.preeventtimerecordonevent, track.posteventtimerecordonevent,
                              0);
}

// Jobs and tracks are trees of their own, finished in full before the recording's vectors and
// strings. Job tables are made before track tables, yet the track vector (slot 22) before the job
// vector (20); both orders are part of the byte layout.
flatbuffers::Offset<Recording> PackRecording(Builder& builder, const RECORDING& recording) {
  const auto jobs = PackEach<RecordingJob>(recording.jobs, [&](const RECORDINGJOB& job) { return PackJob(builder, job); });
  const auto tracks =
      PackEach<RecordingTrack>(recording.tracks, [&](const RECORDINGTRACK& track) { return PackTrack(builder, track); });
  const auto trackvector = builder.CreateVector(tracks);
  const auto jobvector = builder.CreateVector(jobs);
  // These six strings fill slots 16 down to 6. They share one offset type, so exchanging two of
  // them in the CreateRecording call would compile and silently swap their texts.
  const auto content = builder.CreateString(recording.content);
  const auto address = builder.CreateString(recording.address);
  const auto description = builder.CreateString(recording.description);
  const auto location = builder.CreateString(recording.location);
  const auto name = builder.CreateString(recording.name);
  const auto sourceid = builder.CreateString(recording.sourceid);
  // Without an active job the pointer passed on is null and the field is left out; a job of 0 is
  // still written, so a reader can tell it from none. get_ptr points into this local, which has to
  // live until CreateRecording has copied the struct.
  const boost::optional<OptionalUInt64> activejob =
      recording.activejob ? boost::make_optional(OptionalUInt64(*recording.activejob)) : boost::none;
  // A position needs both halves; one alone is dropped.
  const boost::optional<LatLong> latlong = recording.latitude && recording.longitude
                                               ? boost::make_optional(LatLong(*recording.latitude, *recording.longitude))
                                               : boost::none;
  // The reference type fixes the length at six: a record array of another size would not compile,
  // so floats[0] to floats[5] stay in range. They fill six consecutive fields in array order.
  const std::array<float, 6>& floats = recording.floats;
  return CreateRecording(builder, recording.token, sourceid, name, location, description, address, content,
                         recording.retentiontime, jobvector, trackvector, activejob.get_ptr(), recording.value,
                         recording.adaptivestreaming, recording.relativelocation, recording.orientation,
                         latlong.get_ptr(), static_cast<int16_t>(recording.type), recording.flag, floats[0], floats[1],
                         floats[2], floats[3], floats[4], floats[5], 0);
}

// ---- event actions

flatbuffers::Offset<EventActionInput> PackInput(Builder& builder, const EVENTACTIONINPUT& input) {
  // The entry tables of all six lists are made first, list1 to list6, and their vectors
  // afterwards. Within an entry the strings precede the table that refers to them, because a
  // string cannot be written while a table is open.
  const auto list1 = PackEach<EventActionInputRecording>(input.list1, [&](const EVENTACTIONINPUTENTRY3& entry) {
    const auto text = builder.CreateString(entry.text);
    return CreateEventActionInputRecording(builder, entry.token, text);
  });
  const auto list2 = PackEach<EventActionInputRecordingTrack>(input.list2, [&](const EVENTACTIONINPUTENTRY1& entry) {
    const auto text = builder.CreateString(entry.text);
    return CreateEventActionInputRecordingTrack(builder, static_cast<uint32_t>(entry.value), text, entry.token);
  });
  const auto list3 = PackEach<EventActionInputIO>(input.list3, [&](const EVENTACTIONINPUTENTRY2& entry) {
    // text2 is made first because it sits at slot 8, behind text1 at 4 and the value at 6.
    const auto text2 = builder.CreateString(entry.text2);
    const auto text1 = builder.CreateString(entry.text1);
    return CreateEventActionInputIO(builder, text1, static_cast<uint32_t>(entry.value), text2);
  });
  const auto list4 = PackEach<EventActionInputNode>(input.list4, [&](const EVENTACTIONINPUTENTRY4& entry) {
    const auto text = builder.CreateString(entry.text);
    return CreateEventActionInputNode(builder, entry.token, text);
  });
  // list4 and list5 hold the same record type, so the compiler would not notice if the two were
  // exchanged. The list named here alone decides which entries become node entries and which
  // become schedule entries.
  const auto list5 = PackEach<EventActionInputSchedule>(input.list5, [&](const EVENTACTIONINPUTENTRY4& entry) {
    const auto text = builder.CreateString(entry.text);
    return CreateEventActionInputSchedule(builder, entry.token, text);
  });
  const auto list6 = PackEach<EventActionInputShellyDevice>(input.list6, [&](const EVENTACTIONINPUTENTRY5& entry) {
    const auto text = builder.CreateString(entry.text);
    return CreateEventActionInputShellyDevice(builder, entry.token, entry.value, text);
  });
  // Vectors and text follow in descending slots: list6 18, list5 16, list4 14, list3 12, text 10,
  // list1 8, list2 6.
  const auto list6vector = builder.CreateVector(list6);
  const auto list5vector = builder.CreateVector(list5);
  const auto list4vector = builder.CreateVector(list4);
  const auto list3vector = builder.CreateVector(list3);
  const auto text = builder.CreateString(input.text);
  const auto list1vector = builder.CreateVector(list1);
  const auto list2vector = builder.CreateVector(list2);
  // list2 goes to 6 and list1 to 8: the record and the table order them differently.
  return CreateEventActionInput(builder, static_cast<int8_t>(input.type), list2vector, list1vector, text, list3vector,
                                list4vector, list5vector, list6vector);
}

// Same pattern as PackInput: the entry tables of all lists first, then the vectors and the text
// from slot 18 down to 6.
flatbuffers::Offset<EventActionOutput> PackOutput(Builder& builder, const EVENTACTIONOUTPUT& output) {
  const auto list1 = PackEach<EventActionOutputIO>(output.list1, [&](const EVENTACTIONOUTPUTENTRY1& entry) {
    const auto text2 = builder.CreateString(entry.text2);
    const auto text1 = builder.CreateString(entry.text1);
    return CreateEventActionOutputIO(builder, text1, static_cast<uint32_t>(entry.value), text2);
  });
  const auto list2 = PackEach<EventActionOutputShellyDevice>(output.list2, [&](const EVENTACTIONOUTPUTENTRY2& entry) {
    const auto text = builder.CreateString(entry.text);
    return CreateEventActionOutputShellyDevice(builder, entry.token, entry.value, text);
  });
  const auto list3 = PackEach<EventActionOutputSMTPServer>(output.list3, [&](const EVENTACTIONOUTPUTENTRY3& entry) {
    const auto text = builder.CreateString(entry.text);
    return CreateEventActionOutputSMTPServer(builder, entry.token, text);
  });
  const auto list3vector = builder.CreateVector(list3);
  const auto list2vector = builder.CreateVector(list2);
  const auto list1vector = builder.CreateVector(list1);
  // These three are copied straight into the buffer, with no table per element, for slots 12, 10
  // and 8. Empty ones are still written, with length 0.
  const auto tokens2 = builder.CreateVector(output.tokens2);
  const auto values = builder.CreateVector(output.values);
  const auto tokens1 = builder.CreateVector(output.tokens1);
  const auto text = builder.CreateString(output.text);
  // values go to 10 and tokens2 to 12: swapped against the record.
  return CreateEventActionOutput(builder, output.type, text, tokens1, values, tokens2, list1vector, list2vector,
                                 list3vector);
}

// ---- media video sources

flatbuffers::Offset<Range> PackRange(Builder& builder, const boost::optional<MEDIARANGE>& range) {
  // A null offset makes the parent's Create call leave the field out. A present range of three
  // zeros still gets a table, so it stays distinct from an absent one. list_writers.h declares a
  // separate PackRange that takes its arguments the other way round.
  if (!range) return 0;
  return CreateRange(builder, static_cast<uint32_t>(range->value1), static_cast<uint32_t>(range->value2),
                     static_cast<uint32_t>(range->value3));
}

flatbuffers::Offset<MediaEncoding> PackEncoding(Builder& builder, const MEDIAMODES& encoding) {
  const auto modes = PackEach<MediaResolution>(encoding.modes, [&](const MEDIAMODE& mode) {
    // A mode needs two tables, and the dimensions must be closed before the resolution that points
    // to them is opened. Two modes are therefore made as dimensions, resolution, dimensions,
    // resolution.
    const auto dimensions = CreateMediaDimensions(builder, static_cast<uint32_t>(mode.pair.value1),
                                                  static_cast<uint32_t>(mode.pair.value2));
    return CreateMediaResolution(builder, dimensions, static_cast<uint32_t>(mode.value1),
                                 static_cast<uint32_t>(mode.value2), static_cast<uint32_t>(mode.value3),
                                 static_cast<uint32_t>(mode.value4), static_cast<uint32_t>(mode.value5),
                                 static_cast<uint32_t>(mode.value6));
  });
  const auto modevector = builder.CreateVector(modes);
  const auto text = builder.CreateString(encoding.text);
  return CreateMediaEncoding(builder, text, modevector);
}

flatbuffers::Offset<MediaVideoEncoder> PackEncoder(Builder& builder, const MEDIAVIDEOENCODER& encoder) {
  // A default offset is null and leaves its field out, so an encoder may carry both codec tables,
  // one or neither. H264 (slot 16) is made before MJPG (18); with both present, exchanging the two
  // blocks would change the bytes.
  flatbuffers::Offset<H264Configuration> h264;
  if (const auto& configuration = encoder.h264configuration) {
    h264 = CreateH264Configuration(builder, static_cast<int8_t>(configuration->value1),
                                   static_cast<int8_t>(configuration->value2),
                                   static_cast<int8_t>(configuration->value3),
                                   static_cast<uint32_t>(configuration->value4));
  }
  flatbuffers::Offset<MJPGConfiguration> mjpg;
  if (encoder.mjpgconfiguration) {
    mjpg = CreateMJPGConfiguration(builder, static_cast<uint32_t>(encoder.mjpgconfiguration->value));
  }
  const auto encodingname = builder.CreateString(encoder.encodingname);
  return CreateMediaVideoEncoder(builder, encoder.token, encodingname, encoder.width, encoder.height,
                                 encoder.framerate, encoder.bitrate, h264, mjpg);
}

// Three groups of children are built in turn: the encodings, the contents of the options, the
// encoders. What ties them together follows from slot 14 down: encoder vector, options table,
// encoding vector, text.
flatbuffers::Offset<MediaVideoSource> PackVideoSource(Builder& builder, const MEDIAVIDEOSOURCE& source) {
  const auto encodings =
      PackEach<MediaEncoding>(source.mediaencodings, [&](const MEDIAMODES& modes) { return PackEncoding(builder, modes); });
  const MEDIAVIDEOENCODEROPTIONS& options = source.options;
  // The option sets and ranges are independent of each other. An empty optional gives a null
  // offset, so a source with options1 alone gets an options table with that one field. The encoder
  // tables and their vector are made between these children and the options table; closing that
  // gap would keep the meaning but change the bytes.
  const auto options1 = PackH264Options(options.options1, builder);
  const auto range1 = PackRange(builder, options.range1);
  const auto options2 = PackH264Options(options.options2, builder);
  const auto range2 = PackRange(builder, options.range2);
  const auto options3 = PackH264Options(options.options3, builder);
  const auto range3 = PackRange(builder, options.range3);
  const auto encoders = PackEach<MediaVideoEncoder>(
      source.mediavideoencoders, [&](const MEDIAVIDEOENCODER& encoder) { return PackEncoder(builder, encoder); });
  const auto encodervector = builder.CreateVector(encoders);
  // Always written, even when every option set is empty.
  const auto optiontable = CreateMediaVideoSourceOptions(builder, options1, range1, options2, range2, options3, range3);
  const auto encodingvector = builder.CreateVector(encodings);
  const auto text = builder.CreateString(source.text);
  return CreateMediaVideoSource(builder, source.token, source.value, text, encodingvector, optiontable,
                                encodervector);
}

// ---- displays, network interfaces, Shelly devices, disks

flatbuffers::Offset<Display> PackDisplay(Builder& builder, const DISPLAY& display) {
  // Panes are finished, gathered in a vector and attached to their layout before the next layout
  // starts. Two layouts of two panes are made as pane, pane, vector, layout, then the same again.
  // A pane's message string comes ahead of its table.
  const auto layouts = PackEach<DisplayLayout>(display.layouts, [&](const DISPLAYLAYOUT& layout) {
    const auto panes = PackEach<DisplayLayoutPane>(layout.panes, [&](const DISPLAYLAYOUTPANE& pane) {
      const auto statemessage = builder.CreateString(pane.statemessage);
      return CreateDisplayLayoutPane(builder, pane.token, pane.x, pane.y, pane.width, pane.height,
                                     static_cast<int8_t>(pane.state), statemessage, pane.deviceidentifier,
                                     pane.recordingtoken, pane.recordingtrackid);
    });
    const auto panevector = builder.CreateVector(panes);
    return CreateDisplayLayout(builder, layout.token, layout.value1, layout.value2, panevector);
  });
  const auto layoutvector = builder.CreateVector(layouts);
  const auto statemessage = builder.CreateString(display.statemessage);
  // The flat DISPLAY record is split here: identifier, state, message, layouts and active layout
  // go into a DisplayState table, while the remaining fields stay in Display. It is made before
  // the display's strings because it takes slot 14, above address at 10, location at 8 and name at
  // 6.
  const auto state = CreateDisplayState(builder, display.identifier, static_cast<uint16_t>(display.state),
                                        statemessage, layoutvector, display.activelayouttoken);
  const auto address = builder.CreateString(display.address);
  const auto location = builder.CreateString(display.location);
  const auto name = builder.CreateString(display.name);
  return CreateDisplay(builder, display.token, name, location, address, display.value, state);
}

// Shared by the address list and the two single addresses of an interface. There is no test for
// emptiness, so an address with an empty text still yields a table.
flatbuffers::Offset<NetworkInterfaceAddress> PackAddress(Builder& builder, const NETWORKINTERFACEADDRESS& address) {
  const auto text = builder.CreateString(address.text);
  return CreateNetworkInterfaceAddress(builder, text, static_cast<uint32_t>(address.value));
}

flatbuffers::Offset<NetworkInterface> PackInterface(Builder& builder, const NETWORKINTERFACE& networkinterface) {
  const auto addresses = PackEach<NetworkInterfaceAddress>(
      networkinterface.addresses, [&](const NETWORKINTERFACEADDRESS& address) { return PackAddress(builder, address); });
  // Slots descend from 30: address list, address2 (28), text3 (24), address1 (22), texts (18),
  // text2 (8), text1 (6). The slots skipped are the flags and the token, which are passed by value
  // and need no child. Each PackAddress call closes its table before the next string is begun.
  const auto addressvector = builder.CreateVector(addresses);
  const auto address2 = PackAddress(builder, networkinterface.address2);
  const auto text3 = builder.CreateString(networkinterface.text3);
  const auto address1 = PackAddress(builder, networkinterface.address1);
  const auto texts = builder.CreateVectorOfStrings(networkinterface.texts);
  const auto text2 = builder.CreateString(networkinterface.text2);
  const auto text1 = builder.CreateString(networkinterface.text1);
  return CreateNetworkInterface(builder, networkinterface.token, text1, text2, networkinterface.flag1, networkinterface.flag2,
                                networkinterface.flag3, networkinterface.flag4, texts, networkinterface.flag5, address1, text3,
                                networkinterface.flag6, address2, addressvector);
}

flatbuffers::Offset<ShellyDevice> PackShellyDevice(Builder& builder, const SHELLY_DEVICE& device) {
  const auto inputs = PackEach<ShellyDeviceInput>(device.inputs, [&](const SHELLY_DEVICE_INPUT& input) {
    return CreateShellyDeviceInput(builder, input.id, input.state);
  });
  const auto outputs = PackEach<ShellyDeviceOutput>(device.outputs, [&](const SHELLY_DEVICE_OUTPUT& output) {
    // Absent and zero stay distinct: a temperature of 0 gives a struct holding 0, no temperature
    // gives a null pointer and no field. The override works the same way with false and unset.
    // Both locals must live until the Create call below has copied them, since get_ptr points into
    // them.
    const boost::optional<OptionalFloat> temperature =
        output.temperature ? boost::make_optional(OptionalFloat(static_cast<float>(*output.temperature)))
                           : boost::none;
    const boost::optional<OptionalBool> overridevalue =
        output.override ? boost::make_optional(OptionalBool(*output.override)) : boost::none;
    return CreateShellyDeviceOutput(builder, output.id, output.state, temperature.get_ptr(), overridevalue.get_ptr());
  });
  // The output vector takes slot 16 and the input vector 14, so they are made in the opposite
  // order to their tables. The texts follow at 10, 8 and 6.
  const auto outputvector = builder.CreateVector(outputs);
  const auto inputvector = builder.CreateVector(inputs);
  const auto text3 = builder.CreateString(device.text3);
  const auto text2 = builder.CreateString(device.text2);
  const auto text1 = builder.CreateString(device.text1);
  return CreateShellyDevice(builder, device.token, text1, text2, text3, device.state, inputvector, outputvector,
                            device.value);
}

flatbuffers::Offset<DiskStat> PackDiskStat(Builder& builder, const DISKSTAT& diskstat) {
  // An attribute consists of five values passed directly, so its table needs no child made
  // beforehand.
  const auto attributes = PackEach<SmartAttribute>(diskstat.smartattributes, [&](const DISKSTATATTRIBUTE& attribute) {
    return CreateSmartAttribute(builder, attribute.value1, attribute.value2, attribute.value3, attribute.value4,
                                attribute.value5);
  });
  const auto attributevector = builder.CreateVector(attributes);
  // text1 comes first because its slot is the higher one, the reverse of the device writer above.
  // Both are string offsets, so exchanging them in the call below would compile.
  const auto text1 = builder.CreateString(diskstat.text1);
  const auto text2 = builder.CreateString(diskstat.text2);
  // The table's order differs from the record's: text2 at 4, text1 at 12.
  return CreateDiskStat(builder, text2, diskstat.value1, diskstat.value2, diskstat.value3, text1,
                        static_cast<int8_t>(diskstat.smartstatus), attributevector);
}

}  // namespace

// Like the other list writers below, it takes the list first and the builder second, while the
// local helpers take the builder first. It returns offsets only: the caller still has to create
// the vector in the same builder and attach it, as PackJob does with its sources.
Offsets<Recording> PackRecordings(const std::vector<RECORDING>& recordings, Builder& builder) {
  return PackEach<Recording>(recordings, [&](const RECORDING& recording) { return PackRecording(builder, recording); });
}

Offsets<RecordingJobSource> PackRecordingJobSources(const std::vector<RECORDINGJOBSOURCE>& sources, Builder& builder) {
  return PackEach<RecordingJobSource>(sources, [&](const RECORDINGJOBSOURCE& source) {
    const auto tracks = PackEach<RecordingJobSourceTrack>(
        source.tracks, [&](const RECORDINGJOBSOURCETRACK& track) { return PackSourceTrack(builder, track); });
    // The track tables listed here are complete by now, and this source's own table is closed
    // before the next source starts. A source without tracks gets an empty vector, not a missing
    // field.
    const auto trackvector = builder.CreateVector(tracks);
    return CreateRecordingJobSource(builder, source.token, source.value, source.receivertoken, trackvector);
  });
}

Offsets<EventAction> PackEventActions(const std::vector<EVENTACTION>& eventactions, Builder& builder) {
  return PackEach<EventAction>(eventactions, [&](const EVENTACTION& eventaction) {
    // Inputs are packed before outputs, but their vectors are made the other way round, outputs at
    // slot 10 and inputs at 8, with the name at 6 last. Each action has its own two vectors, so no
    // entry is shared between actions.
    const auto inputs = PackEventActionInputs(eventaction.eventactioninputs, builder);
    const auto outputs = PackEventActionOutputs(eventaction.eventactionoutputs, builder);
    const auto outputvector = builder.CreateVector(outputs);
    const auto inputvector = builder.CreateVector(inputs);
    const auto name = builder.CreateString(eventaction.name);
    // The table's default is true: an enabled action leaves field 12 out.
    return CreateEventAction(builder, eventaction.token, name, inputvector, outputvector, eventaction.enabled);
  });
}

// PackEventActions calls this once per action, so it has to leave the builder without an open
// table. The lambda holds the builder by reference and is used only while PackEach runs.
Offsets<EventActionInput> PackEventActionInputs(const std::vector<EVENTACTIONINPUT>& inputs, Builder& builder) {
  return PackEach<EventActionInput>(inputs, [&](const EVENTACTIONINPUT& input) { return PackInput(builder, input); });
}

Offsets<EventActionOutput> PackEventActionOutputs(const std::vector<EVENTACTIONOUTPUT>& outputs, Builder& builder) {
  return PackEach<EventActionOutput>(outputs,
                                     [&](const EVENTACTIONOUTPUT& output) { return PackOutput(builder, output); });
}

// A source without encodings or encoders still gets its table, with both vectors present and
// empty.
Offsets<MediaVideoSource> PackMediaVideoSources(const std::vector<MEDIAVIDEOSOURCE>& sources, Builder& builder) {
  return PackEach<MediaVideoSource>(sources,
                                    [&](const MEDIAVIDEOSOURCE& source) { return PackVideoSource(builder, source); });
}

flatbuffers::Offset<H264Options> PackH264Options(const boost::optional<MEDIACODECOPTIONS>& options, Builder& builder) {
  // The null offset makes the parent leave this option set out. A present set with empty lists is
  // different: it gets a table with three vectors of length 0.
  if (!options) return 0;
  // The copies convert each element to the one-byte type of the table's vectors, so a value must
  // lie in -128 to 127 to survive. The lists alternate with the first three values in the table,
  // at slots 14, 10 and 6, hence the order 3, 2, 1.
  const std::vector<int8_t> list3(options->list3.begin(), options->list3.end());
  const std::vector<int8_t> list2(options->list2.begin(), options->list2.end());
  const std::vector<int8_t> list1(options->list1.begin(), options->list1.end());
  const auto list3vector = builder.CreateVector(list3);
  const auto list2vector = builder.CreateVector(list2);
  const auto list1vector = builder.CreateVector(list1);
  return CreateH264Options(builder, static_cast<int8_t>(options->value1), list1vector,
                           static_cast<int8_t>(options->value2), list2vector, static_cast<int8_t>(options->value3),
                           list3vector, static_cast<uint32_t>(options->value4), static_cast<uint32_t>(options->value5),
                           static_cast<uint32_t>(options->value6));
}

// A display without layouts still carries its state table, with an empty layout vector inside.
Offsets<Display> PackDisplays(const std::vector<DISPLAY>& displays, Builder& builder) {
  return PackEach<Display>(displays, [&](const DISPLAY& display) { return PackDisplay(builder, display); });
}

Offsets<NetworkInterface> PackNetworkInterfaces(const std::vector<NETWORKINTERFACE>& interfaces, Builder& builder) {
  return PackEach<NetworkInterface>(
      interfaces, [&](const NETWORKINTERFACE& networkinterface) { return PackInterface(builder, networkinterface); });
}

Offsets<ShellyDevice> PackShellyDevices(const std::vector<SHELLY_DEVICE>& devices, Builder& builder) {
  return PackEach<ShellyDevice>(devices, [&](const SHELLY_DEVICE& device) { return PackShellyDevice(builder, device); });
}

// An empty list writes nothing to the builder and returns an empty list; whether the parent then
// holds an empty vector or no field is up to the caller.
Offsets<DiskStat> PackDiskStats(const std::vector<DISKSTAT>& diskstats, Builder& builder) {
  return PackEach<DiskStat>(diskstats, [&](const DISKSTAT& diskstat) { return PackDiskStat(builder, diskstat); });
}

}  // namespace quarvex
