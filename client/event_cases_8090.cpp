// The event cases of the numbers 8090 to 8118: event actions, user devices, MQTT, media
// profiles and the video encoder, displays, cloud reporting, bookmarks, the API, the state
// list entry and global messages, and LDAP.

#include "client/enumerations.h"
#include "client/event_case_reading.h"
#include "client/schema/bookmarks_generated.h"
#include "client/schema/displays_generated.h"
#include "client/schema/event_actions_generated.h"
#include "client/schema/media_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/state_generated.h"
#include "client/schema/users_generated.h"
#include "client/state_entities.h"

namespace quarvex::client {

using namespace events;

namespace {

// 8090 and 8091 share the nested table and its rules.
template <typename Event, typename Call>
void ReadEventAction(const Event& event, DecodeBudget& budget, Call call) {
  // The accessor of a nested table gives null when the message leaves the table out. The event
  // then ends here and the client's callback does not run.
  const quarvex::EventAction* action = event.eventaction();
  if (action == nullptr) return;
  // The values go to the callback in this order, as the lambdas of 8090 and 8091 forward the pack
  // unchanged. Reordering them here changes both events at once, and both callbacks must accept
  // the same list. C++ leaves the order in which the arguments are evaluated open, so nothing may
  // depend on which of them uses the budget first.
  call(action->token(), Text(action->name(), budget),
       Tables<quarvex::EVENTACTIONINPUT>(action->eventactioninputs(), budget, ConvertEventActionInput),
       Tables<quarvex::EVENTACTIONOUTPUT>(action->eventactionoutputs(), budget, ConvertEventActionOutput),
       action->enabled());
}

// 8093 to 8095: the whole device, also when it is removed.
template <typename Event, typename Call>
void ReadUserDevice(const Event& event, DecodeBudget& budget, Call call) {
  // A missing device table drops the event, for a removal as well, since 8095 takes this path too
  // and has no token outside the nested table.
  const quarvex::UserDevice* device = event.userdevice();
  if (device == nullptr) return;
  call(device->usertoken(), Text(device->platform(), budget), Text(device->device(), budget), device->lastseen());
}

// The fields of 8105 and 8106 lie in the event table itself, with no nested display table to test.
// The template works for both because their accessors have the same names. The name, location and
// address must all be present. The test is for presence, not content, so a string of length zero
// passes.
template <typename Event, typename Call>
void ReadDisplay(const Event& display, DecodeBudget& budget, Call call) {
  if (display.name() == nullptr || display.location() == nullptr || display.address() == nullptr) return;
  call(display.token(), Text(display.name(), budget), Text(display.location(), budget),
       Text(display.address(), budget));
}

// Shared by 8113 and 8114. The bookmark table is required, but its title, message and three token
// lists are passed to their converters untested, so a bookmark lacking one of them is not dropped
// here.
template <typename Event, typename Call>
void ReadBookmark(const Event& event, DecodeBudget& budget, Call call) {
  const quarvex::Bookmark* bookmark = event.bookmark();
  if (bookmark == nullptr) return;
  // The recording, group and user tokens are three lists of the same type side by side. Swapping
  // two of them would still compile and would hand the callback the wrong tokens.
  call(bookmark->id(), Text(bookmark->title(), budget), Numbers<uint64_t>(bookmark->recordingtokens(), budget),
       Numbers<uint64_t>(bookmark->grouptokens(), budget), Numbers<uint64_t>(bookmark->usertokens(), budget),
       bookmark->starttime(), bookmark->endtime(), Text(bookmark->message(), budget));
}

}  // namespace

// The generic lambda lets the reader stay independent of the callback's name. Its arguments are
// references to temporaries made for the call, which end once the reader's call expression is
// complete, so no reference to them may be kept.
QUARVEX_EVENT_CASE(8090, EventActionAdded) {
  ReadEventAction(table, budget, [&](const auto&... arguments) { client.EventActionAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8091, EventActionChanged) {
  ReadEventAction(table, budget, [&](const auto&... arguments) { client.EventActionChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8092, EventActionRemoved) { client.EventActionRemoved(table.eventactiontoken()); }

QUARVEX_EVENT_CASE(8093, UserDeviceAdded) {
  ReadUserDevice(table, budget, [&](const auto&... arguments) { client.UserDeviceAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8094, UserDeviceChanged) {
  ReadUserDevice(table, budget, [&](const auto&... arguments) { client.UserDeviceChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8095, UserDeviceRemoved) {
  ReadUserDevice(table, budget, [&](const auto&... arguments) { client.UserDeviceRemoved(arguments...); });
}

// Carries the connection settings together with the state, all from one nested table, and is
// dropped without it. 8097 reports the state and its message alone, straight from the event table.
QUARVEX_EVENT_CASE(8096, MQTTChanged) {
  const quarvex::MQTTDetails* mqtt = table.mqtt();
  if (mqtt == nullptr) return;
  client.MQTTChanged(Text(mqtt->hostname(), budget), mqtt->port(), Text(mqtt->username(), budget),
                     Text(mqtt->password(), budget), As<quarvex::MQTTState>(mqtt->state()),
                     Text(mqtt->statemessage(), budget));
}

QUARVEX_EVENT_CASE(8097, MQTTStateChanged) {
  client.MQTTStateChanged(As<quarvex::MQTTState>(table.state()), Text(table.statemessage(), budget));
}

// A media profile's token is a string, so it can be absent and is tested like the name. The video
// source and encoder tokens are passed on as they are stored.
QUARVEX_EVENT_CASE(8098, MediaProfileAdded) {
  if (table.token() == nullptr || table.name() == nullptr) return;
  client.MediaProfileAdded(Text(table.token(), budget), Text(table.name(), budget), table.mediavideosourcetoken(),
                           table.mediavideoencodertoken());
}

QUARVEX_EVENT_CASE(8099, MediaProfileNameChanged) {
  client.MediaProfileNameChanged(Text(table.token(), budget), Text(table.name(), budget));
}

QUARVEX_EVENT_CASE(8100, MediaProfileRemoved) {
  if (table.token() == nullptr) return;
  client.MediaProfileRemoved(Text(table.token(), budget));
}

// The encoding name decides whether the event is delivered. Both configurations are converted and
// handed over whatever that name says, so the callback receives an H.264 and an MJPG argument each
// time.
QUARVEX_EVENT_CASE(8101, MediaVideoEncoderChanged) {
  if (table.encodingname() == nullptr) return;
  client.MediaVideoEncoderChanged(table.token(), Text(table.encodingname(), budget), table.width(), table.height(),
                                  table.framerate(), table.bitrate(),
                                  ConvertH264Configuration(table.h264configuration()),
                                  ConvertMjpgConfiguration(table.mjpgconfiguration()));
}

QUARVEX_EVENT_CASE(8105, DisplayAdded) {
  ReadDisplay(table, budget, [&](const auto&... arguments) { client.DisplayAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8106, DisplayChanged) {
  ReadDisplay(table, budget, [&](const auto&... arguments) { client.DisplayChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8107, DisplayRemoved) { client.DisplayRemoved(table.token()); }

QUARVEX_EVENT_CASE(8108, DisplayLayoutPaneStateChanged) {
  client.DisplayLayoutPaneStateChanged(table.displaytoken(), table.layouttoken(), table.panetoken(),
                                       As<quarvex::DisplayLayoutPaneState>(table.state()),
                                       Text(table.statemessage(), budget), table.deviceidentifier(),
                                       table.recordingtoken(), table.recordingtrackid());
}

// Starts from the state of a display that never reported one; a present state table replaces
// all of it, its message too (empty when the table has none).
QUARVEX_EVENT_CASE(8109, DisplayStateChanged) {
  // These five values are what the callback receives when the event has no state table: identifier
  // 0, the connection state with value 0, no layouts and active layout 0.
  uint64_t identifier = 0;
  quarvex::DisplayConnectionState connection{};
  // The default message is the name of the connection state with value 0, not an empty text, so it
  // agrees with the default of `connection` above.
  std::string statemessage = EnumNameDisplayConnectionState(quarvex::DisplayConnectionState{});
  std::vector<quarvex::DISPLAYLAYOUT> layouts;
  uint64_t activelayouttoken = 0;
  if (const quarvex::DisplayState* state = table.state()) {
    identifier = state->identifier();
    connection = As<quarvex::DisplayConnectionState>(state->state());
    statemessage = Text(state->statemessage(), budget);
    layouts = Tables<quarvex::DISPLAYLAYOUT>(state->layouts(), budget, ConvertDisplayLayout);
    activelayouttoken = state->activelayouttoken();
  }
  // Stands outside the condition, so the callback runs with or without a state table. The display
  // token comes from the event table and is therefore passed in both cases.
  client.DisplayStateChanged(table.token(), identifier, connection, statemessage, layouts, activelayouttoken);
}

QUARVEX_EVENT_CASE(8110, CloudReportingChanged) { client.CloudReportingChanged(table.cloudreporting()); }

// The stored byte is read as a truth value: the callback takes a bool.
QUARVEX_EVENT_CASE(8112, Entry102Changed) {
  // Entry102Changed reaches the client as StatusNotification, a callback that does not bear the
  // event's name. A kind of 0 gives false, while 1 or 2 gives true.
  client.StatusNotification(table.kind() != 0, static_cast<uint32_t>(table.computecapabilitymajor()),
                            static_cast<uint32_t>(table.computecapabilityminor()));
}

QUARVEX_EVENT_CASE(8113, BookmarkAdded) {
  ReadBookmark(table, budget, [&](const auto&... arguments) { client.BookmarkAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8114, BookmarkChanged) {
  ReadBookmark(table, budget, [&](const auto&... arguments) { client.BookmarkChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8115, BookmarkRemoved) { client.BookmarkRemoved(table.id()); }

QUARVEX_EVENT_CASE(8116, APIChanged) {
  client.APIChanged(Text(table.key(), budget), table.enabled(), As<quarvex::APIState>(table.state()),
                    Text(table.statemessage(), budget));
}

QUARVEX_EVENT_CASE(8117, GlobalMessage) {
  // A message that is absent is dropped, but one that is present with length zero is still
  // delivered, through the callback TextNotification.
  if (table.globalmessage() == nullptr) return;
  client.TextNotification(Text(table.globalmessage(), budget));
}

QUARVEX_EVENT_CASE(8118, LDAPChanged) {
  if (table.ldap() == nullptr) return;
  client.LDAPChanged(ConvertLdap(table.ldap(), budget));
}

}  // namespace quarvex::client
