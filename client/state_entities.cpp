// The nested tables of the server-state replies, each into its record.

#include "client/state_entities.h"

#include "client/schema/state_generated.h"
#include "client/table_reading.h"

namespace quarvex::client {

using namespace reading;

namespace {

// The second member is the track id, which a map lacks, so it is set to 0; ConvertRecordingItem
// fills the same record with a real one. A view with token 7 at x 10, y 20, sized 300 by 200,
// becomes {7, 0, 10, 20, 300, 200}. The budget goes unnamed because nothing of variable length is
// read, but the parameter must stay for the function to fit the callback form that Tables takes.
quarvex::LAYOUTWINDOWITEM ConvertMapItem(const quarvex::LayoutView& view, DecodeBudget&) {
  return {view.token(), 0, static_cast<int32_t>(view.x()), static_cast<int32_t>(view.y()),
          static_cast<int32_t>(view.width()), static_cast<int32_t>(view.height())};
}

// Same record and member order as a map item, with the track id in second place. A track id of 0
// therefore looks just like a map item, and what tells the two apart is the list of the window
// they stand in.
quarvex::LAYOUTWINDOWITEM ConvertRecordingItem(const quarvex::LayoutView& view, DecodeBudget&) {
  return {view.token(), static_cast<int32_t>(view.trackid()), static_cast<int32_t>(view.x()),
          static_cast<int32_t>(view.y()), static_cast<int32_t>(view.width()), static_cast<int32_t>(view.height())};
}

// The record is filled by position, so the order here must follow the members of LAYOUTWINDOW. The
// two item lists at the end have the same type: swapping them would still compile and show maps as
// recordings. Braces evaluate from left to right, so the maps are taken from the budget before the
// recordings. They also refuse implicit narrowing, which is why a member whose record type is
// narrower or differs in sign needs a written cast.
quarvex::LAYOUTWINDOW ConvertWindow(const quarvex::LayoutWindow& window, DecodeBudget& budget) {
  return {window.token(),
          window.mainwindow(),
          window.maximized(),
          window.screenx(),
          window.screeny(),
          window.screenwidth(),
          window.screenheight(),
          window.x(),
          window.y(),
          window.width(),
          window.height(),
          static_cast<int32_t>(window.gridwidth()),
          static_cast<int32_t>(window.gridheight()),
          Tables<quarvex::LAYOUTWINDOWITEM>(window.maps(), budget, ConvertMapItem),
          Tables<quarvex::LAYOUTWINDOWITEM>(window.recordings(), budget, ConvertRecordingItem)};
}

}  // namespace

// One input holds its own parameters text and six lists of sources that can trigger it, and the
// entries of those lists carry a parameters text of their own as well. The numbered entry records
// do not follow the order of the lists, so match them by member types when changing this. The
// lambdas capture nothing; the budget reaches them through their parameter, which hides the outer
// one.
quarvex::EVENTACTIONINPUT ConvertEventActionInput(const quarvex::EventActionInput& input, DecodeBudget& budget) {
  return {As<EventActionInputType>(input.type()),
          Text(input.parameters(), budget),
          Tables<quarvex::EVENTACTIONINPUTENTRY3>(
              input.recordings(), budget,
              [](const quarvex::EventActionInputRecording& item, DecodeBudget& budget) {
                // A whole recording is named by its token alone; a single track goes into the next
                // list with a different record.
                return quarvex::EVENTACTIONINPUTENTRY3{item.recordingtoken(), Text(item.parameters(), budget)};
              }),
          Tables<quarvex::EVENTACTIONINPUTENTRY1>(
              input.recordingtracks(), budget,
              [](const quarvex::EventActionInputRecordingTrack& item, DecodeBudget& budget) {
                // The first member is the token of the node, not of a recording; the track is
                // identified by the id after it.
                return quarvex::EVENTACTIONINPUTENTRY1{item.nodetoken(), static_cast<int32_t>(item.recordingtrackid()),
                                                       Text(item.parameters(), budget)};
              }),
          Tables<quarvex::EVENTACTIONINPUTENTRY2>(
              input.ioinputs(), budget,
              [](const quarvex::EventActionInputIO& item, DecodeBudget& budget) {
                // An IO line has no token: the chip's name and the line number together identify
                // it, so the name is part of the key and not just a label.
                return quarvex::EVENTACTIONINPUTENTRY2{Text(item.chipname(), budget), static_cast<int32_t>(item.line()),
                                                       Text(item.parameters(), budget)};
              }),
          Tables<quarvex::EVENTACTIONINPUTENTRY4>(
              input.nodes(), budget,
              [](const quarvex::EventActionInputNode& item, DecodeBudget& budget) {
                // Nodes and schedules share this record type and stand in neighbouring lists, so
                // exchanging the two lists would compile without a warning.
                return quarvex::EVENTACTIONINPUTENTRY4{item.nodetoken(), Text(item.parameters(), budget)};
              }),
          Tables<quarvex::EVENTACTIONINPUTENTRY4>(
              input.schedules(), budget,
              [](const quarvex::EventActionInputSchedule& item, DecodeBudget& budget) {
                // The token member holds a schedule token here, where the list before it holds
                // node tokens. The record itself does not say which kind it is.
                return quarvex::EVENTACTIONINPUTENTRY4{item.scheduletoken(), Text(item.parameters(), budget)};
              }),
          Tables<quarvex::EVENTACTIONINPUTENTRY5>(
              input.shellyinputs(), budget, [](const quarvex::EventActionInputShellyDevice& item, DecodeBudget& budget) {
                // The device token selects the device and the input number selects the input on
                // it; both are needed to find the source.
                return quarvex::EVENTACTIONINPUTENTRY5{item.shellydevicetoken(), item.input(),
                                                       Text(item.parameters(), budget)};
              })};
}

// The record takes the list of field 12 before that of field 10.
quarvex::EVENTACTIONOUTPUT ConvertEventActionOutput(const quarvex::EventActionOutput& output, DecodeBudget& budget) {
  // User and recording tokens are both lists of 64-bit numbers, so their order here is all that
  // keeps them apart, whereas the track ids are 32-bit. The three lists are copied independently:
  // nothing checks that the recording tokens and the track ids have the same length.
  return {output.type(),
          Text(output.parameters(), budget),
          Numbers<uint64_t>(output.usertokens(), budget),
          Numbers<uint64_t>(output.recordingtokens(), budget),
          Numbers<uint32_t>(output.recordingtrackids(), budget),
          Tables<quarvex::EVENTACTIONOUTPUTENTRY1>(
              output.iooutputs(), budget,
              [](const quarvex::EventActionOutputIO& item, DecodeBudget& budget) {
                // Laid out like the IO entry of an input: chip name, line number, parameters. The
                // record types differ, though, so the two lambdas cannot be shared.
                return quarvex::EVENTACTIONOUTPUTENTRY1{Text(item.chipname(), budget), static_cast<int32_t>(item.line()),
                                                        Text(item.parameters(), budget)};
              }),
          Tables<quarvex::EVENTACTIONOUTPUTENTRY2>(
              output.shellyoutputs(), budget,
              [](const quarvex::EventActionOutputShellyDevice& item, DecodeBudget& budget) {
                // The Shelly entry names the device by token and then the output on it, the
                // counterpart of the input entry above.
                return quarvex::EVENTACTIONOUTPUTENTRY2{item.shellydevicetoken(), item.output(),
                                                        Text(item.parameters(), budget)};
              }),
          Tables<quarvex::EVENTACTIONOUTPUTENTRY3>(
              output.smtpservers(), budget, [](const quarvex::EventActionOutputSMTPServer& item, DecodeBudget& budget) {
                return quarvex::EVENTACTIONOUTPUTENTRY3{item.smtpservertoken(), Text(item.parameters(), budget)};
              })};
}

// Returns an empty optional for a missing table, so that "no H.264 settings" stays distinct from
// settings that are all 0. The size is fixed, so no budget is needed.
boost::optional<quarvex::H264CONFIGURATION> ConvertH264Configuration(const quarvex::H264Configuration* configuration) {
  if (configuration == nullptr) return boost::none;
  // Coding mode, profile and level are kept as raw bytes and are not checked against a set of
  // known values, so code that switches on them needs a default case.
  return quarvex::H264CONFIGURATION{static_cast<uint8_t>(configuration->h264codingmode()),
                                    static_cast<uint8_t>(configuration->h264profile()),
                                    static_cast<uint8_t>(configuration->h264level()),
                                    static_cast<int32_t>(configuration->h264govlength())};
}

// Follows the same rule as ConvertH264Configuration. ConvertEncoder calls both whatever the
// encoding name says, so an encoder record can hold both configurations, one of them or neither.
boost::optional<quarvex::MJPGCONFIGURATION> ConvertMjpgConfiguration(const quarvex::MJPGConfiguration* configuration) {
  if (configuration == nullptr) return boost::none;
  return quarvex::MJPGCONFIGURATION{static_cast<int32_t>(configuration->quality())};
}

namespace {

// A resolution without its dimensions table keeps the pair at 0, like every other absent number.
quarvex::MEDIAMODE ConvertMode(const quarvex::MediaResolution& resolution, DecodeBudget&) {
  // Declared before the test so that a missing dimensions table still leaves a pair to put in the
  // record. The mode itself is kept: a resolution with a bitrate of 2000 and no dimensions gives
  // the pair 0 by 0 together with the 2000.
  quarvex::MEDIAPAIR pair;
  if (const quarvex::MediaDimensions* dimensions = resolution.dimensions()) {
    pair = {static_cast<int32_t>(dimensions->width()), static_cast<int32_t>(dimensions->height())};
  }
  // Six numbers of the same type follow the pair: both limits of the frame rate, both limits of
  // the bitrate, the step, and last the bitrate itself. Swapped arguments would not be caught by
  // the compiler.
  return {pair,
          static_cast<int32_t>(resolution.minframerate()),
          static_cast<int32_t>(resolution.maxframerate()),
          static_cast<int32_t>(resolution.minbitrate()),
          static_cast<int32_t>(resolution.maxbitrate()),
          static_cast<int32_t>(resolution.bitratestep()),
          static_cast<int32_t>(resolution.bitrate())};
}

// The options come as three couples of codec options and a range, and each couple must stay
// together: H.264 options with the MJPG quality, then the second options with the second range,
// then the third with the third. The six are independent optionals, so a source can have some
// without the others.
quarvex::MEDIAVIDEOENCODEROPTIONS ConvertSourceOptions(const quarvex::MediaVideoSourceOptions* options,
                                                      DecodeBudget& budget) {
  // Gives a record whose six optionals are empty, the same result as a table that is present but
  // has none of the six. A caller cannot tell these two cases apart.
  if (options == nullptr) return {};
  return {ConvertMediaCodecOptions(options->h264options(), budget), ConvertMediaRange(options->mjpgquality()),
          ConvertMediaCodecOptions(options->options2(), budget),   ConvertMediaRange(options->range2()),
          ConvertMediaCodecOptions(options->options3(), budget),   ConvertMediaRange(options->range3())};
}

// Width, height, frame rate and bitrate are copied as sent and are not compared with the modes or
// limits of the source that holds this encoder.
quarvex::MEDIAVIDEOENCODER ConvertEncoder(const quarvex::MediaVideoEncoder& encoder, DecodeBudget& budget) {
  return {encoder.token(),  Text(encoder.encodingname(), budget),
          encoder.width(),  encoder.height(),
          encoder.framerate(), encoder.bitrate(),
          ConvertH264Configuration(encoder.h264configuration()), ConvertMjpgConfiguration(encoder.mjpgconfiguration())};
}

// The state message is the one member here that needs the budget. The recording a pane shows is
// given by recording token and track id together, at the end of the record, apart from the pane's
// own token at the front.
quarvex::DISPLAYLAYOUTPANE ConvertPane(const quarvex::DisplayLayoutPane& pane, DecodeBudget& budget) {
  return {pane.token(),
          pane.x(),
          pane.y(),
          pane.width(),
          pane.height(),
          As<DisplayLayoutPaneState>(pane.state()),
          Text(pane.statemessage(), budget),
          pane.identifier(),
          pane.recordingtoken(),
          pane.recordingtrackid()};
}

}  // namespace

// Has external linkage, unlike ConvertPane, so the unnamed namespace is closed before it and
// opened again after it. ConvertDisplay uses it for the layouts inside a display's state.
quarvex::DISPLAYLAYOUT ConvertDisplayLayout(const quarvex::DisplayLayout& layout, DecodeBudget& budget) {
  return {layout.token(), layout.width(), layout.height(),
          Tables<quarvex::DISPLAYLAYOUTPANE>(layout.panes(), budget, ConvertPane)};
}

namespace {

// Filled by assignment and not by braces, because the second half of the record comes from a
// nested state table that may be missing.
quarvex::DISPLAY ConvertDisplay(const quarvex::Display& display, DecodeBudget& budget) {
  quarvex::DISPLAY result;
  result.token = display.token();
  result.name = Text(display.name(), budget);
  result.location = Text(display.location(), budget);
  result.address = Text(display.address(), budget);
  // The neutrally named `value` holds the display's GUI order.
  result.value = display.guiorder();
  // Without a state table the identifier, connection state, state message, layouts and active
  // layout token keep the values the record starts with, while the name, location and address
  // above are still delivered.
  if (const quarvex::DisplayState* state = display.state()) {
    result.identifier = state->identifier();
    result.state = As<DisplayConnectionState>(state->state());
    result.statemessage = Text(state->statemessage(), budget);
    result.layouts = Tables<quarvex::DISPLAYLAYOUT>(state->layouts(), budget, ConvertDisplayLayout);
    // Taken as sent, with no check that one of the layouts just read has this token. Code that
    // looks the layout up must be ready not to find it.
    result.activelayouttoken = state->activelayouttoken();
  }
  return result;
}

}  // namespace

// A chip is described by three lists: its named lines, then its inputs and its outputs. They are
// converted separately and not matched with one another.
quarvex::IOCHIP ConvertChip(const quarvex::Chip& chip, DecodeBudget& budget) {
  return {Text(chip.name(), budget),
          Tables<quarvex::IOCHIPLINE>(chip.lines(), budget,
                                      [](const quarvex::Line& line, DecodeBudget& budget) {
                                        return quarvex::IOCHIPLINE{static_cast<int32_t>(line.line()),
                                                                   Text(line.name(), budget)};
                                      }),
          Tables<quarvex::IOCHIPINPUT>(chip.inputs(), budget,
                                       [](const quarvex::InputLine& line, DecodeBudget&) {
                                         // The state is signed and the two levels after it are
                                         // unsigned: -1 survives as a state, but would read as 255
                                         // in the default value or the value.
                                         return quarvex::IOCHIPINPUT{static_cast<int32_t>(line.line()),
                                                                     static_cast<int8_t>(line.state()),
                                                                     static_cast<uint8_t>(line.defaultvalue()),
                                                                     static_cast<uint8_t>(line.value())};
                                       }),
          Tables<quarvex::IOCHIPOUTPUT>(chip.outputs(), budget, [](const quarvex::OutputLine& line, DecodeBudget&) {
            // Same members and casts as an input line, in a record type of its own, so an input
            // cannot be passed where an output is expected.
            return quarvex::IOCHIPOUTPUT{static_cast<int32_t>(line.line()), static_cast<int8_t>(line.state()),
                                         static_cast<uint8_t>(line.defaultvalue()), static_cast<uint8_t>(line.value())};
          })};
}

// The GUI order is the last member, behind the two lists, although the other plain values of the
// device stand in front of them.
quarvex::SHELLY_DEVICE ConvertShellyDevice(const quarvex::ShellyDevice& device, DecodeBudget& budget) {
  return {device.token(),
          Text(device.source(), budget),
          Text(device.name(), budget),
          Text(device.remoteaddress(), budget),
          device.connected(),
          Tables<quarvex::SHELLY_DEVICE_INPUT>(device.inputs(), budget,
                                               [](const quarvex::ShellyDeviceInput& input, DecodeBudget&) {
                                                 return quarvex::SHELLY_DEVICE_INPUT{input.id(), input.state()};
                                               }),
          Tables<quarvex::SHELLY_DEVICE_OUTPUT>(device.outputs(), budget,
                                                [](const quarvex::ShellyDeviceOutput& output, DecodeBudget&) {
                                                  // Built by assignment because two of its members
                                                  // depend on tables that may be missing; a braced
                                                  // list would need a value for both.
                                                  quarvex::SHELLY_DEVICE_OUTPUT result;
                                                  result.id = output.id();
                                                  result.state = output.state();
                                                  // The reading is a table of its own on the wire, so
                                                  // a missing temperature differs from a reading of 0.
                                                  // When it is missing, the member stays as the record
                                                  // starts it.
                                                  if (const auto* temperature = output.temperature()) {
                                                    result.temperature = static_cast<double>(temperature->value());
                                                  }
                                                  // The word `override` is special in C++ only after a
                                                  // member function's declarator, so it is valid as a
                                                  // variable, member and accessor name here. Like the
                                                  // temperature, a missing table leaves the member
                                                  // untouched.
                                                  if (const auto* override = output.override()) {
                                                    result.override = override->value();
                                                  }
                                                  return result;
                                                }),
          device.guiorder()};
}

namespace {

// An absent address table, or one without its text, reads as the empty address.
quarvex::NETWORKINTERFACEADDRESS ConvertAddress(const quarvex::NetworkInterfaceAddress* address,
                                                DecodeBudget& budget) {
  // The pointer must be tested before its text is asked for. An address without text loses its
  // prefix length too: a table with just a prefix of 24 gives the empty address, not a 24 without
  // an address.
  if (address == nullptr || address->address() == nullptr) return {};
  return {Text(address->address(), budget), static_cast<int32_t>(address->prefixlength())};
}

// Missing addresses are treated in two ways. The single IPv4 and IPv6 addresses have fixed places
// in the record, so a missing one becomes the empty address; for the list at the end, a predicate
// tests that an entry has its text. A reader of the record must therefore check the single ones
// for emptiness.
quarvex::NETWORKINTERFACE ConvertNetworkInterface(const quarvex::NetworkInterface& interface, DecodeBudget& budget) {
  return {interface.token(),
          Text(interface.name(), budget),
          Text(interface.macaddress(), budget),
          interface.enabled(),
          interface.wireless(),
          interface.ipv4enabled(),
          interface.ipv6enabled(),
          Texts(interface.gateways(), budget),
          interface.ipv4dhcp(),
          ConvertAddress(interface.ipv4address(), budget),
          Text(interface.ipv4dhcpserver(), budget),
          interface.ipv6dhcp(),
          ConvertAddress(interface.ipv6address(), budget),
          KeptTables<quarvex::NETWORKINTERFACEADDRESS>(
              interface.addresses(), budget,
              [](const quarvex::NetworkInterfaceAddress& address) { return address.address() != nullptr; },
              [](const quarvex::NetworkInterfaceAddress& address, DecodeBudget& budget) {
                // ConvertAddress takes a pointer because the single addresses may be missing; here
                // the pointer is taken from a reference and cannot be null.
                return ConvertAddress(&address, budget);
              })};
}

}  // namespace

// The second member is not read from the table and is set to 0. Conversion descends from layout to
// window to item: a layout with one window that has two maps and one recording gives one
// LAYOUTWINDOW with item lists of two and one. The hidden flag comes after the windows.
quarvex::LAYOUT ConvertLayout(const quarvex::Layout& layout, DecodeBudget& budget) {
  return {layout.token(), 0, Text(layout.name(), budget),
          Tables<quarvex::LAYOUTWINDOW>(layout.windows(), budget, ConvertWindow), layout.hidden()};
}

// Takes the list and not a reply, so it makes no difference that `layouts` sits at voffset 50 in
// one reply and at 44 in the other.
std::vector<quarvex::LAYOUT> ConvertLayouts(const TableList<quarvex::Layout>* layouts, DecodeBudget& budget) {
  return Tables<quarvex::LAYOUT>(layouts, budget, ConvertLayout);
}

std::vector<quarvex::MAP> ConvertMaps(const TableList<quarvex::Map>* maps, DecodeBudget& budget) {
  return KeptTables<quarvex::MAP>(
      maps, budget,
      [](const quarvex::Map& map) {
        // Tests that the three strings are present, not that they have content: a map with an
        // empty name passes, one without an MD5 does not. Token and GUI order cannot be tested
        // this way, as a missing number reads as its default.
        return map.name() != nullptr && map.location() != nullptr && map.md5() != nullptr;
      },
      [](const quarvex::Map& map, DecodeBudget& budget) {
        return quarvex::MAP{map.token(), Text(map.name(), budget), Text(map.location(), budget),
                            Text(map.md5(), budget), map.guiorder()};
      });
}

// There is no predicate, so a mount point does not need its path, type or source to be listed.
// Nothing checks that a parent id belongs to an entry of the same list, so code that walks up the
// parents must cope with an unknown one.
std::vector<quarvex::MOUNTPOINT> ConvertMountPoints(const TableList<quarvex::MountPoint>* mountpoints,
                                                    DecodeBudget& budget) {
  return Tables<quarvex::MOUNTPOINT>(mountpoints, budget, [](const quarvex::MountPoint& point, DecodeBudget& budget) {
    return quarvex::MOUNTPOINT{point.id(),
                               point.parentid(),
                               point.majorstdev(),
                               point.minorstdev(),
                               Text(point.path(), budget),
                               Text(point.type(), budget),
                               Text(point.source(), budget)};
  });
}

boost::optional<quarvex::LATLONG> ConvertLatLong(const quarvex::LatLong* latlong) {
  // Latitude 0 and longitude 0 is a real place, so a missing position has to be an empty optional
  // and cannot be expressed by zeros.
  if (latlong == nullptr) return boost::none;
  return quarvex::LATLONG{latlong->latitude(), latlong->longitude()};
}

std::vector<quarvex::PLUGIN> ConvertPlugins(const TableList<quarvex::Plugin>* plugins, DecodeBudget& budget) {
  return Tables<quarvex::PLUGIN>(plugins, budget, [](const quarvex::Plugin& plugin, DecodeBudget& budget) {
    // The enabled flag and the state are separate values: the flag is copied from its own field
    // and is not derived from the state, so the two may disagree.
    return quarvex::PLUGIN{plugin.token(),
                           Text(plugin.name(), budget),
                           plugin.enabled(),
                           Text(plugin.parameters(), budget),
                           plugin.priority(),
                           As<PluginState>(plugin.state()),
                           Text(plugin.statemessage(), budget)};
  });
}

std::vector<quarvex::DISKSTATE> ConvertDiskStates(const TableList<quarvex::DiskState>* diskstates,
                                                  DecodeBudget& budget) {
  // A disk must have both its id and its device to pass. The SMART status is left out of the test
  // because a missing number reads as its default and cannot be recognised as missing.
  return KeptTables<quarvex::DISKSTATE>(
      diskstates, budget, [](const quarvex::DiskState& state) { return state.id() != nullptr && state.device() != nullptr; },
      [](const quarvex::DiskState& state, DecodeBudget& budget) {
        return quarvex::DISKSTATE{Text(state.id(), budget), Text(state.device(), budget),
                                  As<SmartStatus>(state.smartstatus())};
      });
}

// For an action, the inputs are converted before the outputs and both draw on the same budget, so
// large input lists leave less for the outputs. The enabled flag ends the record.
std::vector<quarvex::EVENTACTION> ConvertEventActions(const TableList<quarvex::EventAction>* eventactions,
                                                      DecodeBudget& budget) {
  return Tables<quarvex::EVENTACTION>(eventactions, budget, [](const quarvex::EventAction& action, DecodeBudget& budget) {
    return quarvex::EVENTACTION{action.token(), Text(action.name(), budget),
                                Tables<quarvex::EVENTACTIONINPUT>(action.eventactioninputs(), budget, ConvertEventActionInput),
                                Tables<quarvex::EVENTACTIONOUTPUT>(action.eventactionoutputs(), budget, ConvertEventActionOutput),
                                action.enabled()};
  });
}

// Returns a plain record and not an optional, so a missing table has to be turned into usable
// defaults here.
quarvex::MQTT_DETAILS ConvertMqtt(const quarvex::MQTTDetails* mqtt, DecodeBudget& budget) {
  quarvex::MQTT_DETAILS result;
  if (mqtt == nullptr) {
    // Without the table the port is the default one and the other members keep their starting
    // values. A table that is present goes the other way below, where its port is taken as sent,
    // even if it is 0.
    result.port = kDefaultMqttPort;
    return result;
  }
  return {Text(mqtt->hostname(), budget), mqtt->port(),
          Text(mqtt->username(), budget), Text(mqtt->password(), budget),
          As<MQTTState>(mqtt->state()),   Text(mqtt->statemessage(), budget)};
}

std::vector<quarvex::MEDIAVIDEOSOURCE> ConvertMediaVideoSources(const TableList<quarvex::MediaVideoSource>* sources,
                                                                DecodeBudget& budget) {
  return Tables<quarvex::MEDIAVIDEOSOURCE>(sources, budget, [](const quarvex::MediaVideoSource& source,
                                                               DecodeBudget& budget) {
    // A source nests two lists deep: its formats each hold an encoding name and the resolutions
    // for it, which ConvertMode turns into modes. The limits and the encoders hang on the source
    // itself and not on a format.
    return quarvex::MEDIAVIDEOSOURCE{
        source.token(), source.type(), Text(source.path(), budget),
        Tables<quarvex::MEDIAMODES>(source.formats(), budget,
                                    [](const quarvex::MediaEncoding& encoding, DecodeBudget& budget) {
                                      return quarvex::MEDIAMODES{
                                          Text(encoding.encoding(), budget),
                                          Tables<quarvex::MEDIAMODE>(encoding.resolutions(), budget, ConvertMode)};
                                    }),
        ConvertSourceOptions(source.limits(), budget),
        Tables<quarvex::MEDIAVIDEOENCODER>(source.encoders(), budget, ConvertEncoder)};
  });
}

// Returns an empty optional for a missing table, and is used three times per source by
// ConvertSourceOptions. Unlike the other optional tables here it needs the budget, because it
// holds lists.
boost::optional<quarvex::MEDIACODECOPTIONS> ConvertMediaCodecOptions(const quarvex::H264Options* options,
                                                                     DecodeBudget& budget) {
  if (options == nullptr) return boost::none;
  // The record is charged in addition to its three lists, and just when the table is present: the
  // return above costs nothing.
  budget.Charge(sizeof(quarvex::MEDIACODECOPTIONS));
  // Coding mode, profile and level each come as one value followed by the list that belongs to it.
  // The single value is not checked to be in its list. The GOV length is given as minimum, maximum
  // and value instead.
  return quarvex::MEDIACODECOPTIONS{static_cast<uint8_t>(options->codingmode()),
                                    Numbers<uint8_t>(options->codingmodes(), budget),
                                    static_cast<uint8_t>(options->profile()),
                                    Numbers<uint8_t>(options->profiles(), budget),
                                    static_cast<uint8_t>(options->level()),
                                    Numbers<uint8_t>(options->levels(), budget),
                                    static_cast<int32_t>(options->govlengthmin()),
                                    static_cast<int32_t>(options->govlengthmax()),
                                    static_cast<int32_t>(options->govlength())};
}

// The order is minimum, maximum, value, so a range from 1 to 100 set to 50 gives {1, 100, 50}. The
// value is not clamped and the limits are not compared, so a caller that divides by their
// difference must check for 0 first.
boost::optional<quarvex::MEDIARANGE> ConvertMediaRange(const quarvex::Range* range) {
  if (range == nullptr) return boost::none;
  return quarvex::MEDIARANGE{static_cast<int32_t>(range->min()), static_cast<int32_t>(range->max()),
                             static_cast<int32_t>(range->value())};
}

std::vector<quarvex::MEDIAPROFILE> ConvertMediaProfiles(const TableList<quarvex::MediaProfile>* profiles,
                                                        DecodeBudget& budget) {
  return Tables<quarvex::MEDIAPROFILE>(profiles, budget, [](const quarvex::MediaProfile& profile, DecodeBudget& budget) {
    // A profile's own token is text, while its references to a video source and an encoder are
    // numeric tokens. Those references are not resolved here and may name something that is not in
    // the list of sources.
    return quarvex::MEDIAPROFILE{Text(profile.token(), budget), Text(profile.name(), budget),
                                 profile.mediavideosourcetoken(), profile.mediavideoencodertoken()};
  });
}

std::vector<quarvex::DISPLAY> ConvertDisplays(const TableList<quarvex::Display>* displays, DecodeBudget& budget) {
  return Tables<quarvex::DISPLAY>(displays, budget, ConvertDisplay);
}

std::vector<quarvex::VALUESANDTEXTS> ConvertEntries100(const TableList<quarvex::SubscribeResponseEntry100>* entries,
                                                       DecodeBudget& budget) {
  return Tables<quarvex::VALUESANDTEXTS>(
      entries, budget, [](const quarvex::SubscribeResponseEntry100& entry, DecodeBudget& budget) {
        return quarvex::VALUESANDTEXTS{entry.device(), entry.computecapabilitymajor(), entry.computecapabilityminor(),
                                       Text(entry.uuid(), budget), Text(entry.name(), budget), entry.totalmemory()};
      });
}

// Holds three numbers and no text, so the converter leaves the budget unnamed. The kind is reduced
// to a byte in front of the major and minor capability.
std::vector<quarvex::BYTEANDVALUES> ConvertEntries102(const TableList<quarvex::SubscribeResponseEntry102>* entries,
                                                      DecodeBudget& budget) {
  return Tables<quarvex::BYTEANDVALUES>(entries, budget,
                                        [](const quarvex::SubscribeResponseEntry102& entry, DecodeBudget&) {
                                          return quarvex::BYTEANDVALUES{static_cast<uint8_t>(entry.kind()),
                                                                        entry.computecapabilitymajor(),
                                                                        entry.computecapabilityminor()};
                                        });
}

std::vector<quarvex::BOOKMARK> ConvertBookmarks(const TableList<quarvex::Bookmark>* bookmarks, DecodeBudget& budget) {
  return Tables<quarvex::BOOKMARK>(bookmarks, budget, [](const quarvex::Bookmark& bookmark, DecodeBudget& budget) {
    // Recording, group and user tokens are three neighbouring lists of the same type, so their
    // order must be kept by hand. Start and end time are copied without a check that the start
    // comes first.
    return quarvex::BOOKMARK{bookmark.id(),
                             Text(bookmark.title(), budget),
                             Numbers<uint64_t>(bookmark.recordingtokens(), budget),
                             Numbers<uint64_t>(bookmark.grouptokens(), budget),
                             Numbers<uint64_t>(bookmark.usertokens(), budget),
                             bookmark.starttime(),
                             bookmark.endtime(),
                             Text(bookmark.message(), budget)};
  });
}

// Like ConvertMqtt, it yields a plain record even for a missing table, so callers have no null
// case to handle.
quarvex::LDAP_DETAILS ConvertLdap(const quarvex::LDAPDetails* ldap, DecodeBudget& budget) {
  quarvex::LDAP_DETAILS result;
  if (ldap == nullptr) {
    // `value2` is the port. It is the one member set for a missing table; the others keep their
    // starting values.
    result.value2 = kDefaultLdapPort;
    return result;
  }
  return {static_cast<uint8_t>(ldap->enabled()),
          Text(ldap->hostname(), budget),
          ldap->port(),
          ldap->ssl(),
          Text(ldap->basedn(), budget),
          Text(ldap->managerdn(), budget),
          Text(ldap->managerpassword(), budget),
          Text(ldap->usernameattribute(), budget),
          Text(ldap->userobjectclass(), budget)};
}

// Written as a loop and not with Tables, because converting a node's recordings can fail and the
// failure has to reach the caller. The result holds the error first and the list second; an error
// code of 0 means success.
Converted<quarvex::NODE> ConvertNodes(const TableList<quarvex::Node>* nodes, DecodeBudget& budget) {
  Converted<quarvex::NODE> result;
  // A missing list is a success with no nodes: the error stays as it is constructed, just as in
  // the normal return at the end.
  if (nodes == nullptr) return result;
  // The count comes from the received data, so it is charged before the reserve. The other way
  // round, memory for a huge count would be requested before the budget had its say.
  ChargeList(budget, nodes->size(), sizeof(quarvex::NODE));
  result.second.reserve(nodes->size());
  for (flatbuffers::uoffset_t i = 0; i < nodes->size(); ++i) {
    const quarvex::Node& node = *nodes->Get(i);
    std::vector<quarvex::RECORDING> recordings;
    // ConvertRecordings takes a reference, so a missing list must be caught here; such a node is
    // kept with no recordings.
    if (node.recordings() != nullptr) {
      Converted<quarvex::RECORDING> converted = ConvertRecordings(*node.recordings(), budget);
      // One bad recording fails the whole list. If the second of three nodes fails, the first one,
      // already converted, is dropped as well, the third is not read, and the caller gets the
      // error with an empty list.
      if (converted.first.code != 0) return {converted.first, {}};
      recordings = std::move(converted.second);
    }
    // The recordings are moved because the local vector is not used again; it is declared inside
    // the loop, so the next node starts with a fresh one.
    result.second.push_back(quarvex::NODE{node.token(), Text(node.address(), budget), Text(node.password(), budget),
                                          As<NodeState>(node.state()), Text(node.statemessage(), budget),
                                          std::move(recordings)});
  }
  return result;
}

std::vector<quarvex::CLIP> ConvertClips(const TableList<quarvex::Clip>* clips, DecodeBudget& budget) {
  return Tables<quarvex::CLIP>(clips, budget, [](const quarvex::Clip& clip, DecodeBudget& budget) {
    // Start, end and expiry time, size and MD5 text are copied as sent. Nothing here compares the
    // digest with a file or drops a clip whose expiry has passed.
    return quarvex::CLIP{clip.token(),   Text(clip.name(), budget), Numbers<uint64_t>(clip.recordingtokens(), budget),
                         clip.starttime(), clip.endtime(),          clip.expirytime(),
                         clip.size(),      Text(clip.md5(), budget)};
  });
}

std::vector<quarvex::TEXTANDFLOATS> ConvertEntries130(const TableList<quarvex::SubscribeResponseEntry130>* entries,
                                                      DecodeBudget& budget) {
  return Tables<quarvex::TEXTANDFLOATS>(
      entries, budget, [](const quarvex::SubscribeResponseEntry130& entry, DecodeBudget& budget) {
        // The inner braces fill two members of three numbers each, x, y and z and then the three
        // values after them; the last value stands alone. Moving a number across a brace would
        // change which group it belongs to.
        return quarvex::TEXTANDFLOATS{entry.token(),
                                      static_cast<uint8_t>(entry.enabled()),
                                      Text(entry.name(), budget),
                                      {entry.x(), entry.y(), entry.z()},
                                      {entry.value16(), entry.value18(), entry.value20()},
                                      entry.value22()};
      });
}

std::vector<quarvex::IOCHIP> ConvertChips(const TableList<quarvex::Chip>* chips, DecodeBudget& budget) {
  return Tables<quarvex::IOCHIP>(chips, budget, ConvertChip);
}

std::vector<quarvex::BYTEANDTEXT> ConvertEntries140(const TableList<quarvex::SubscribeResponseEntry140>* entries,
                                                    DecodeBudget& budget) {
  return Tables<quarvex::BYTEANDTEXT>(entries, budget,
                                      [](const quarvex::SubscribeResponseEntry140& entry, DecodeBudget& budget) {
                                        // The path is not required: an entry without one still
                                        // gets its type into the list.
                                        return quarvex::BYTEANDTEXT{entry.type(), Text(entry.path(), budget)};
                                      });
}

std::vector<quarvex::SHELLY_DEVICE> ConvertShellyDevices(const TableList<quarvex::ShellyDevice>* devices,
                                                         DecodeBudget& budget) {
  // Stricter than the presence tests for maps and disks, since a device whose source is present
  // but empty is refused too. The null test has to come first, because the size is read through
  // the same pointer.
  return KeptTables<quarvex::SHELLY_DEVICE>(
      devices, budget,
      [](const quarvex::ShellyDevice& device) { return device.source() != nullptr && device.source()->size() != 0; },
      ConvertShellyDevice);
}

std::vector<quarvex::RTMPOUTPUT> ConvertRtmpOutputs(const TableList<quarvex::RTMPOutput>* outputs,
                                                    DecodeBudget& budget) {
  return Tables<quarvex::RTMPOUTPUT>(outputs, budget, [](const quarvex::RTMPOutput& output, DecodeBudget& budget) {
    // The URI and the key remain two members and are not joined here. The recording is given by
    // its token, which is not looked up.
    return quarvex::RTMPOUTPUT{output.token(),
                               Text(output.name(), budget),
                               output.recordingtoken(),
                               Text(output.rtmpuri(), budget),
                               Text(output.rtmpkey(), budget),
                               As<RTMPOutputState>(output.state()),
                               Text(output.statemessage(), budget)};
  });
}

std::vector<quarvex::NETWORKINTERFACE> ConvertNetworkInterfaces(
    const TableList<quarvex::NetworkInterface>* interfaces, DecodeBudget& budget) {
  return Tables<quarvex::NETWORKINTERFACE>(interfaces, budget, ConvertNetworkInterface);
}

std::vector<quarvex::SCHEDULE> ConvertSchedules(const TableList<quarvex::Schedule>* schedules, DecodeBudget& budget) {
  // The converter below uses the switch list without a null test of its own, so this predicate
  // must stay as it is. An empty list passes and gives a schedule without switches.
  return KeptTables<quarvex::SCHEDULE>(
      schedules, budget, [](const quarvex::Schedule& schedule) { return schedule.schedule() != nullptr; },
      [](const quarvex::Schedule& schedule, DecodeBudget& budget) {
        std::vector<bool> switches;
        // Charged at one byte per switch, before the reserve. Common libraries pack vector<bool>
        // into bits, so 16 switches are charged as 16 while their storage needs about 2 bytes; the
        // charge errs on the high side.
        ChargeList(budget, schedule.schedule()->size(), 1);
        switches.reserve(schedule.schedule()->size());
        // Any byte other than 0 counts as on: 0, 1, 7 becomes off, on, on. The order is kept,
        // since a switch is known by its position alone.
        for (const uint8_t value : *schedule.schedule()) switches.push_back(value != 0);
        // The state is the one sent by the server; it is not worked out from the switches or the
        // current time.
        return quarvex::SCHEDULE{schedule.scheduletoken(), Text(schedule.name(), budget), std::move(switches),
                                 schedule.state()};
      });
}

std::vector<quarvex::SMTPSERVER> ConvertSmtpServers(const TableList<quarvex::SMTPServer>* servers,
                                                    DecodeBudget& budget) {
  return Tables<quarvex::SMTPSERVER>(servers, budget, [](const quarvex::SMTPServer& server, DecodeBudget& budget) {
    // Unlike MQTT and LDAP, no default port is filled in here: the port is whatever the table
    // gives. User name and password come before the sender's address and name, and these four are
    // all texts, so a swapped pair would compile.
    return quarvex::SMTPSERVER{server.token(),
                               Text(server.name(), budget),
                               Text(server.host(), budget),
                               server.port(),
                               Text(server.username(), budget),
                               Text(server.password(), budget),
                               Text(server.senderemail(), budget),
                               Text(server.sendername(), budget)};
  });
}

}  // namespace quarvex::client
