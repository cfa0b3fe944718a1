// The event cases of the numbers 8119 to 8151: system time, nodes, file statistics, user
// messages, server settings, I/O, Shelly devices, RTMP outputs, network interfaces,
// schedules and SMTP servers.

#include "client/event_case_reading.h"
#include "client/schema/devices_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/state_entities.h"

namespace quarvex::client {

using namespace events;

namespace {

// Every address element is kept, one without its text too (as an empty address with its
// prefix length); an absent address table is the default address.
quarvex::NETWORKINTERFACEADDRESS ConvertEventAddress(const quarvex::NetworkInterfaceAddress* address,
                                                     DecodeBudget& budget) {
  // Covers the single IPv4 and IPv6 address fields of an interface, whose tables may be missing.
  // The interface is still delivered then, with a default address in that place.
  if (address == nullptr) return {};
  // The cast is written out because braces reject an implicit narrowing conversion.
  return {Text(address->address(), budget), static_cast<int32_t>(address->prefixlength())};
}

// Shared by 8142 and 8143. It passes the callback one finished structure instead of a list of
// arguments, which is why their lambdas name its type and take a single parameter.
template <typename Event, typename Call>
void ReadNetworkInterface(const Event& event, DecodeBudget& budget, Call call) {
  const quarvex::NetworkInterface* interface = event.networkinterface();
  if (interface == nullptr) return;
  // The structure is filled by position, so this order must match its declaration. Neighbouring
  // flags such as the IPv4 and IPv6 ones could be swapped without an error from the compiler. The
  // lambda at the end turns each list element from a reference into the pointer that
  // ConvertEventAddress takes, so the null branch there is not reached for list elements.
  call(quarvex::NETWORKINTERFACE{
      interface->token(), Text(interface->name(), budget), Text(interface->macaddress(), budget),
      interface->enabled(), interface->wireless(), interface->ipv4enabled(), interface->ipv6enabled(),
      Texts(interface->gateways(), budget), interface->ipv4dhcp(), ConvertEventAddress(interface->ipv4address(), budget),
      Text(interface->ipv4dhcpserver(), budget), interface->ipv6dhcp(),
      ConvertEventAddress(interface->ipv6address(), budget),
      Tables<quarvex::NETWORKINTERFACEADDRESS>(interface->addresses(), budget,
                                               [](const quarvex::NetworkInterfaceAddress& address,
                                                  DecodeBudget& budget) { return ConvertEventAddress(&address, budget); })});
}

template <typename Event, typename Call>
void ReadRtmpOutput(const Event& event, DecodeBudget& budget, Call call) {
  const quarvex::RTMPOutput* output = event.rtmpoutput();
  if (output == nullptr) return;
  // The URI and the key are separate texts next to each other, and both callbacks depend on this
  // order. The state is converted to its enumeration, and its message follows it.
  call(output->token(), Text(output->name(), budget), output->recordingtoken(), Text(output->rtmpuri(), budget),
       Text(output->rtmpkey(), budget), As<quarvex::RTMPOutputState>(output->state()),
       Text(output->statemessage(), budget));
}

// A schedule needs its flags, one per byte.
template <typename Event, typename Call>
void ReadSchedule(const Event& event, DecodeBudget& budget, Call call) {
  // Two things may be missing here: the schedule table, and the vector of flags inside it that has
  // the same name. Either drops the event. A vector that is present but empty passes and gives an
  // empty list of flags.
  const quarvex::Schedule* schedule = event.schedule();
  if (schedule == nullptr || schedule->schedule() == nullptr) return;
  const auto* stored = schedule->schedule();
  // The length comes from the message, so it is charged to the budget, at one byte an element,
  // before memory is reserved for that many flags.
  ChargeList(budget, stored->size(), 1);
  std::vector<bool> flags;
  flags.reserve(stored->size());
  for (flatbuffers::uoffset_t i = 0; i < stored->size(); ++i) {
    // Reads the stored byte itself and compares it with 0, so each value other than 0 counts as
    // set: the bytes 0, 1, 2 become false, true, true. Adding `i` to the data pointer finds the
    // element because each takes one byte.
    flags.push_back(flatbuffers::ReadScalar<uint8_t>(stored->Data() + i) != 0);
  }
  call(schedule->nodetoken(), schedule->scheduletoken(), Text(schedule->name(), budget), flags, schedule->state());
}

template <typename Event, typename Call>
void ReadSmtpServer(const Event& event, DecodeBudget& budget, Call call) {
  const quarvex::SMTPServer* server = event.smtpserver();
  if (server == nullptr) return;
  // The node token comes before the server's own token. 8151 keeps these positions, so the
  // server's token is the second argument in all three SMTP server events.
  call(server->nodetoken(), server->token(), Text(server->name(), budget), Text(server->host(), budget),
       server->port(), Text(server->username(), budget), Text(server->password(), budget),
       Text(server->senderemail(), budget), Text(server->sendername(), budget));
}

template <typename Event, typename Call>
void ReadIOLine(const Event& event, DecodeBudget& budget, Call call) {
  // The chip name, line and value lie in the event table itself, so there is no nested table to
  // test and the callback is called for input and output lines alike.
  call(Text(event.chipname(), budget), event.line(), event.value());
}

}  // namespace

// The system time has no body and runs whatever the error bit says.
void EventCase<8119>::Handle(Client& client, bool, FrameBody&) { client.SystemTimeChanged(); }

QUARVEX_EVENT_CASE(8120, NodeAdded) {
  client.NodeAdded(table.token(), Text(table.address(), budget), Text(table.password(), budget),
                   As<quarvex::NodeState>(table.state()), Text(table.statemessage(), budget));
}

QUARVEX_EVENT_CASE(8121, NodeRemoved) { client.NodeRemoved(table.token()); }

QUARVEX_EVENT_CASE(8122, NodeStateChanged) {
  client.NodeStateChanged(table.token(), As<quarvex::NodeState>(table.state()), Text(table.statemessage(), budget));
}

QUARVEX_EVENT_CASE(8123, FileStatistics) {
  // The entry lambda leaves its budget parameter unnamed: an entry is built from three plain
  // values, with no text or list to convert. The parameter must stay, as Tables is given
  // converters that take a budget.
  client.FileStatistics(quarvex::FILESSTATISTICS{
      table.time(), Tables<quarvex::FILESSTATISTICSENTRY>(
                        table.filestatistics(), budget, [](const quarvex::FileStatisticsEntry& entry, DecodeBudget&) {
                          return quarvex::FILESSTATISTICSENTRY{entry.token(), entry.firstvalue(), entry.secondvalue()};
                        })});
}

QUARVEX_EVENT_CASE(8124, SendUserMessage) {
  // The image goes through as a list of bytes rather than as text, so zero bytes in it are
  // ordinary data. The origin is expressed in the input types of the event actions.
  client.SendUserMessage(table.time(), Text(table.message(), budget), Numbers<uint8_t>(table.image(), budget),
                         As<quarvex::EventActionInputType>(table.origineventtype()), table.recordingtoken());
}

QUARVEX_EVENT_CASE(8125, DVLAAPIKeyChanged) { client.DVLAAPIKeyChanged(Text(table.dvlaapikey(), budget)); }

QUARVEX_EVENT_CASE(8126, QuarvexHTTPPortsChanged) {
  // The ports are read as 16-bit numbers, which covers the whole range from 0 to 65535.
  client.QuarvexHTTPPortsChanged(Numbers<uint16_t>(table.quarvexhttpports(), budget));
}

QUARVEX_EVENT_CASE(8127, UPNPEnabledChanged) { client.UPNPEnabledChanged(table.enabled()); }

QUARVEX_EVENT_CASE(8128, IOChanged) {
  client.IOChanged(Tables<quarvex::IOCHIP>(table.chips(), budget, ConvertChip));
}

QUARVEX_EVENT_CASE(8129, IOStateChanged) {
  client.IOStateChanged(As<quarvex::IOState>(table.state()), Text(table.statemessage(), budget));
}

QUARVEX_EVENT_CASE(8130, IOInputLineStateChanged) {
  ReadIOLine(table, budget, [&](const auto&... arguments) { client.IOInputLineStateChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8131, IOOutputLineStateChanged) {
  ReadIOLine(table, budget, [&](const auto&... arguments) { client.IOOutputLineStateChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8133, ShellyDeviceAdded) {
  const quarvex::ShellyDevice* device = table.shellydevice();
  // The device is tested before it is dereferenced for the conversion, and the order of the two
  // tests matters, since the second reads through the pointer. A device without its source is
  // dropped as well.
  if (device == nullptr || device->source() == nullptr) return;
  client.ShellyDeviceAdded(ConvertShellyDevice(*device, budget));
}

QUARVEX_EVENT_CASE(8134, ShellyDeviceRemoved) { client.ShellyDeviceRemoved(table.shellydevicetoken()); }

QUARVEX_EVENT_CASE(8135, ShellyDeviceStateChanged) {
  client.ShellyDeviceStateChanged(table.shellydevicetoken(), table.state());
}

QUARVEX_EVENT_CASE(8136, ShellyDeviceInputStateChanged) {
  client.ShellyDeviceInputStateChanged(table.shellydevicetoken(), table.id(), table.state());
}

QUARVEX_EVENT_CASE(8137, ShellyDeviceOutputStateChanged) {
  // Temperature and override are wrapped as optional values, unlike the id and state, so an output
  // that reports no temperature can be told from one that reports 0.
  client.ShellyDeviceOutputStateChanged(table.shellydevicetoken(), table.id(), table.state(),
                                        Optional(table.temperature()), Optional(table.override()));
}

QUARVEX_EVENT_CASE(8138, RTMPOutputAdded) {
  ReadRtmpOutput(table, budget, [&](const auto&... arguments) { client.RTMPOutputAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8139, RTMPOutputChanged) {
  ReadRtmpOutput(table, budget, [&](const auto&... arguments) { client.RTMPOutputChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8140, RTMPOutputRemoved) { client.RTMPOutputRemoved(table.token()); }

QUARVEX_EVENT_CASE(8141, TelegramBotTokenChanged) {
  client.TelegramBotTokenChanged(Text(table.telegrambottoken(), budget));
}

QUARVEX_EVENT_CASE(8142, NetworkInterfaceAdded) {
  ReadNetworkInterface(table, budget,
                       [&](const quarvex::NETWORKINTERFACE& interface) { client.NetworkInterfaceAdded(interface); });
}

QUARVEX_EVENT_CASE(8143, NetworkInterfaceChanged) {
  ReadNetworkInterface(table, budget,
                       [&](const quarvex::NETWORKINTERFACE& interface) { client.NetworkInterfaceChanged(interface); });
}

QUARVEX_EVENT_CASE(8144, NetworkInterfaceRemoved) { client.NetworkInterfaceRemoved(table.token()); }

QUARVEX_EVENT_CASE(8145, ScheduleAdded) {
  ReadSchedule(table, budget, [&](const auto&... arguments) { client.ScheduleAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8146, ScheduleChanged) {
  ReadSchedule(table, budget, [&](const auto&... arguments) { client.ScheduleChanged(arguments...); });
}

// The removed schedule and SMTP server carry no node token: the first argument is 0.
QUARVEX_EVENT_CASE(8147, ScheduleRemoved) { client.ScheduleRemoved(0, table.token()); }

// Unlike the removal in 8147, this event carries the node token as well. It passes on the state
// without the flags, so a state change does not resend the schedule.
QUARVEX_EVENT_CASE(8148, ScheduleStateChanged) {
  client.ScheduleStateChanged(table.nodetoken(), table.scheduletoken(), table.state());
}

QUARVEX_EVENT_CASE(8149, SMTPServerAdded) {
  ReadSmtpServer(table, budget, [&](const auto&... arguments) { client.SMTPServerAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8150, SMTPServerChanged) {
  ReadSmtpServer(table, budget, [&](const auto&... arguments) { client.SMTPServerChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8151, SMTPServerRemoved) { client.SMTPServerRemoved(0, table.token()); }

}  // namespace quarvex::client
