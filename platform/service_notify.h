#pragma once
// Service state-change notifications, shaped as SecHost's SubscribeServiceChangeNotifications:
// a thread of this layer watches the unit's PropertiesChanged signals and calls the callback
// with the SERVICE_NOTIFY_* flag of each new ActiveState. Reach these through
// LoadLibraryA("SecHost.dll") and GetProcAddress (platform/module.h), as they may be absent.

#include <string_view>

#include "platform/service_control.h"
#include "platform/types.h"

namespace platform {

constexpr DWORD SC_EVENT_STATUS_CHANGE = 2;

constexpr DWORD SERVICE_NOTIFY_STOPPED = 0x01;
constexpr DWORD SERVICE_NOTIFY_START_PENDING = 0x02;
constexpr DWORD SERVICE_NOTIFY_STOP_PENDING = 0x04;
constexpr DWORD SERVICE_NOTIFY_RUNNING = 0x08;
constexpr DWORD SERVICE_NOTIFY_CONTINUE_PENDING = 0x10;
constexpr DWORD SERVICE_NOTIFY_PAUSE_PENDING = 0x20;
constexpr DWORD SERVICE_NOTIFY_PAUSED = 0x40;

struct ServiceNotification;
using PSC_NOTIFICATION_REGISTRATION = ServiceNotification*;
using PSC_NOTIFICATION_CALLBACK = void (*)(DWORD notify, PVOID context);

// 0 and a registration in *registration, or an error number. The callback runs on the
// registration's own thread, once per change of the unit's state; flags 0 when systemd only
// says the state changed without its value.
DWORD SubscribeServiceChangeNotifications(SC_HANDLE service, DWORD event_type,
                                          PSC_NOTIFICATION_CALLBACK callback, PVOID context,
                                          PSC_NOTIFICATION_REGISTRATION* registration);

// Ends the registration. Returns only after a callback that is running has returned; no
// callback runs afterwards. Called from inside the callback, it returns at once and the
// registration ends when that callback returns.
void UnsubscribeServiceChangeNotifications(PSC_NOTIFICATION_REGISTRATION registration);

using SubscribeServiceChangeNotificationsFn = decltype(&SubscribeServiceChangeNotifications);
using UnsubscribeServiceChangeNotificationsFn = decltype(&UnsubscribeServiceChangeNotifications);

// The notification flag of an ActiveState value.
DWORD NotifyFlagOf(std::string_view active_state);

}  // namespace platform
