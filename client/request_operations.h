#pragma once
// The request operations of the client, one row per request kind, in groups:
//
//   X(Operation, request, (parameters), (arguments))
//
//   Operation   the operation's name (`AddFile`), as in the request-kind list
//   request     the same in lower case, naming the kind's traits and its pending table
//   parameters  the future overload's parameter list; the callback overload takes the same
//               followed by the callback, and the send builder `Send<Operation>` the same
//   arguments   the parameters' names in order, to pass them on to the send builder
//
// From these rows the client declares both overloads and the send builder of every kind, and
// each group's source defines the overloads with QUARVEX_DEFINE_REQUEST_OPERATIONS; only the
// send builders are written by hand. A group's header includes what its parameters need.

#include "client/requests/add.h"
#include "client/requests/authentication.h"
#include "client/requests/change.h"
#include "client/requests/core.h"
#include "client/requests/device.h"
#include "client/requests/display.h"
#include "client/requests/event_action.h"
#include "client/requests/query.h"
#include "client/requests/recording.h"
#include "client/requests/remove.h"
#include "client/requests/settings.h"
#include "client/requests/stream.h"
#include "client/requests/subscription.h"
#include "client/requests/track.h"

#define QUARVEX_REQUEST_OPERATIONS(X)                                                                    \
  QUARVEX_REQUESTS_CORE(X)                                                                               \
  QUARVEX_REQUESTS_ADD(X)                                                                                \
  QUARVEX_REQUESTS_CHANGE(X)                                                                             \
  QUARVEX_REQUESTS_EVENT_ACTION(X)                                                                       \
  QUARVEX_REQUESTS_RECORDING(X)                                                                          \
  QUARVEX_REQUESTS_TRACK(X)                                                                              \
  QUARVEX_REQUESTS_AUTHENTICATION(X)                                                                     \
  QUARVEX_REQUESTS_STREAM(X)                                                                             \
  QUARVEX_REQUESTS_QUERY(X)                                                                              \
  QUARVEX_REQUESTS_REMOVE(X)                                                                             \
  QUARVEX_REQUESTS_SETTINGS(X)                                                                           \
  QUARVEX_REQUESTS_DISPLAY(X)                                                                            \
  QUARVEX_REQUESTS_DEVICE(X)                                                                             \
  QUARVEX_REQUESTS_SUBSCRIPTION(X)

// (a, b) -> (a, b, callback); () -> (callback).
#define QUARVEX_WITH_CALLBACK_(request, ...) \
  (__VA_ARGS__ __VA_OPT__(, ) RequestCallback<kinds::request::Response> callback)
#define QUARVEX_CALLBACK_PARAMETERS(request, parameters) \
  QUARVEX_WITH_CALLBACK_I(request, QUARVEX_REQUEST_UNPAREN parameters)
#define QUARVEX_REQUEST_UNPAREN(...) __VA_ARGS__
#define QUARVEX_WITH_CALLBACK_I(request, ...) QUARVEX_WITH_CALLBACK_(request, __VA_ARGS__)

// Inside the client's class: both overloads public, the send builder private.
#define QUARVEX_DECLARE_REQUEST_OPERATION(Operation, request, parameters, arguments) \
  boost::unique_future<kinds::request::Response> Operation parameters;               \
  boost::weak_ptr<ConnectionBlock> Operation QUARVEX_CALLBACK_PARAMETERS(request, parameters);
#define QUARVEX_DECLARE_SEND_BUILDER(Operation, request, parameters, arguments) void Send##Operation parameters;

// In a group's source: the two overloads of every row of the group, over the client's one
// Request pair.
#define QUARVEX_DEFINE_REQUEST_OPERATION(Operation, request, parameters, arguments)                              \
  boost::unique_future<kinds::request::Response> Client::Operation parameters {                                  \
    return Request(request##requests_, [&] { Send##Operation arguments; });                                       \
  }                                                                                                               \
  boost::weak_ptr<ConnectionBlock> Client::Operation QUARVEX_CALLBACK_PARAMETERS(request, parameters) {           \
    return Request(request##requests_, [&] { Send##Operation arguments; }, callback);                            \
  }
#define QUARVEX_DEFINE_REQUEST_OPERATIONS(GROUP) GROUP(QUARVEX_DEFINE_REQUEST_OPERATION)
