#pragma once
// A concrete client for tests: every event callback appends one line of text, the callback's
// name followed by name=value for each argument, for example
//
//   APIChanged key="k1" enabled=true state=2 statemessage="running"
//   H264Frame token=7 ... signature=0a0b signaturesize=2 offsets=[0, 4] offsetcount=2 ...
//
// Texts are quoted with C escapes; enumerations print their number; a data pointer prints the
// bytes that the count after it names, in hexadecimal (the JPEG quantisation tables, which have
// no count, their 64 bytes); optionals print `none` or their value; records print through
// `operator<<` when one is visible and as `{...}` otherwise. It also counts Disconnect calls.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/optional/optional.hpp>

#include "client/client.h"

namespace quarvex::client::testing {

namespace recording {

// Walks "(a, b, c)", the stringified argument list of an event row.
class ArgumentNames {
 public:
  explicit ArgumentNames(std::string_view list) : rest_(list) {}

  std::string_view Next() {
    while (!rest_.empty() && (rest_.front() == '(' || rest_.front() == ',' || rest_.front() == ' ')) {
      rest_.remove_prefix(1);
    }
    size_t end = 0;
    while (end < rest_.size() && rest_[end] != ',' && rest_[end] != ')' && rest_[end] != ' ') ++end;
    const std::string_view name = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return name;
  }

 private:
  std::string_view rest_;
};

template <typename T>
concept Streamable = requires(std::ostream& os, const T& value) { os << value; };

inline void Put(std::ostream& os, bool value) { os << (value ? "true" : "false"); }

inline void Put(std::ostream& os, const std::string& text) {
  os << '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      os << '\\' << c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      static const char kDigits[] = "0123456789abcdef";
      os << "\\x" << kDigits[byte >> 4] << kDigits[byte & 15];
    } else {
      os << c;
    }
  }
  os << '"';
}

// Declared ahead so that the containers find each other whatever they nest.
template <typename T>
void Put(std::ostream& os, const T& value);
template <typename T>
void Put(std::ostream& os, const std::vector<T>& values);
template <typename A, typename B>
void Put(std::ostream& os, const std::pair<A, B>& pair);
template <typename T>
void Put(std::ostream& os, const boost::optional<T>& value);

template <typename T>
void Put(std::ostream& os, const std::vector<T>& values) {
  os << '[';
  bool first = true;
  for (const auto& value : values) {
    if (!first) os << ", ";
    first = false;
    Put(os, static_cast<T>(value));  // the cast turns a vector<bool> element into a bool
  }
  os << ']';
}

template <typename A, typename B>
void Put(std::ostream& os, const std::pair<A, B>& pair) {
  os << '(';
  Put(os, pair.first);
  os << ", ";
  Put(os, pair.second);
  os << ')';
}

template <typename T>
void Put(std::ostream& os, const boost::optional<T>& value) {
  if (value) {
    Put(os, *value);
  } else {
    os << "none";
  }
}

template <typename T>
void Put(std::ostream& os, const T& value) {
  if constexpr (std::is_enum_v<T>) {
    os << +static_cast<std::underlying_type_t<T>>(value);
  } else if constexpr (std::is_integral_v<T>) {
    os << +value;  // 8-bit values as numbers, not characters
  } else if constexpr (std::is_floating_point_v<T>) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    os << std::string_view(text, static_cast<size_t>(result.ptr - text));
  } else if constexpr (Streamable<T>) {
    os << value;
  } else {
    os << "{...}";
  }
}

inline void PutBytes(std::ostream& os, const uint8_t* data, size_t size) {
  if (data == nullptr) {
    os << "null";
    return;
  }
  std::ostringstream hex;
  hex << std::hex << std::setfill('0');
  for (size_t i = 0; i < size; ++i) hex << std::setw(2) << static_cast<unsigned>(data[i]);
  os << hex.str();
}

inline void PutArguments(std::ostream&, ArgumentNames&) {}

template <typename First, typename... Rest>
void PutArguments(std::ostream& os, ArgumentNames& names, const First& first, const Rest&... rest) {
  os << ' ' << names.Next() << '=';
  if constexpr (std::is_pointer_v<First>) {
    using Element = std::remove_cv_t<std::remove_pointer_t<First>>;
    size_t count = 64;  // a pointer without a count: a 64-byte quantisation table
    if constexpr (sizeof...(Rest) > 0) {
      const auto& next = std::get<0>(std::tie(rest...));
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(next)>, size_t>) count = next;
    }
    if constexpr (std::is_same_v<Element, uint8_t>) {
      PutBytes(os, first, count);
    } else if (first == nullptr) {
      os << "null";
    } else {
      Put(os, std::vector<Element>(first, first + count));
    }
  } else {
    Put(os, first);
  }
  PutArguments(os, names, rest...);
}

}  // namespace recording

class RecordingClient : public Client {
 public:
  RecordingClient(boost::asio::io_context& io_context, const boost::shared_ptr<std::recursive_mutex>& mutex)
      : Client(io_context, mutex) {}

  void Disconnect() override {
    {
      std::lock_guard<std::mutex> lock(linesmutex_);
      ++disconnects_;
    }
    Client::Disconnect();
  }

#define QUARVEX_RECORD_EVENT(Callback, event, parameters, arguments) \
  void Callback parameters override { Record(#Callback, #arguments QUARVEX_EVENT_ARGUMENTS arguments); }
  QUARVEX_CLIENT_EVENTS(QUARVEX_RECORD_EVENT, QUARVEX_RECORD_EVENT)
#undef QUARVEX_RECORD_EVENT

  // Every recorded line, in call order.
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(linesmutex_);
    return lines_;
  }

  // The lines of every callback but MessageReceived, which runs for every frame.
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    for (auto& line : Lines()) {
      if (line.rfind("MessageReceived", 0) != 0) events.push_back(std::move(line));
    }
    return events;
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(linesmutex_);
    lines_.clear();
  }

  int Disconnects() const {
    std::lock_guard<std::mutex> lock(linesmutex_);
    return disconnects_;
  }

  // Sets the sequence number of the request sent last, as if that many had been sent; only
  // on the thread that makes the requests and runs the I/O context.
  void SetSequence(uint16_t sequence) { sequence_ = sequence; }
  using Client::SetWriteStallPeriod;

  // The pending table of the request kind with this message number: how many requests wait
  // in it and its time-out in seconds; nothing when no kind has that number.
  struct PendingTableState {
    size_t size = 0;
    int32_t timeout = 0;
  };
  std::optional<PendingTableState> PendingTable(uint16_t message) const {
#define QUARVEX_TABLE_STATE(request)                                                     \
  if (message == kinds::request::message) {                                              \
    return PendingTableState{request##requests_.Size(), request##requests_.GetTimeout()}; \
  }
    QUARVEX_PENDING_TABLES(QUARVEX_TABLE_STATE)
#undef QUARVEX_TABLE_STATE
    return std::nullopt;
  }

 private:
  template <typename... Arguments>
  void Record(const char* callback, std::string_view names, const Arguments&... arguments) {
    std::ostringstream line;
    line << callback;
    recording::ArgumentNames list(names);
    recording::PutArguments(line, list, arguments...);
    std::lock_guard<std::mutex> lock(linesmutex_);
    lines_.push_back(line.str());
  }

  mutable std::mutex linesmutex_;
  std::vector<std::string> lines_;
  int disconnects_ = 0;
};

}  // namespace quarvex::client::testing
