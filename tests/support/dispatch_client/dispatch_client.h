#pragma once
// A client for the tests of the receive dispatch: one recording table per request kind,
// named as the client's pending tables are (they hide the protocol client's own), and the
// recording test double's event callbacks, the server log and the goodbye kept apart. Every
// record a table receives is kept in that table and noted in one log shared by all tables, so
// that a test sees both what a table got and that no other table got anything.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "client/dispatch_buffers.h"
#include "client/enumerations.h"
#include "client/response_kinds.h"
#include "client/response_records.h"
#include "support/recording_client/recording_client.h"

namespace quarvex::client::testing {

struct Completion {
  uint16_t message;  // the number of the table's request kind
  uint16_t sequence;
  Error error;
};

template <typename T>
class RecordingTable {
 public:
  RecordingTable(uint16_t message, std::vector<Completion>& log) : message_(message), log_(log) {}

  void Set(uint16_t sequence, T record) {
    log_.push_back({message_, sequence, record.error});
    records_.emplace_back(sequence, std::move(record));
  }

  const std::vector<std::pair<uint16_t, T>>& Records() const { return records_; }
  void Clear() { records_.clear(); }

 private:
  uint16_t message_;
  std::vector<Completion>& log_;
  std::vector<std::pair<uint16_t, T>> records_;
};

struct LogLine {
  uint64_t time;
  Severity severity;
  std::string message;
  bool operator==(const LogLine&) const = default;
};

// Constructed before the client that runs on it.
struct OwnIoContext {
  boost::asio::io_context own_io_context_;
};

class DispatchClient : private OwnIoContext, public RecordingClient {
 public:
  DispatchClient() : RecordingClient(own_io_context_, nullptr) {}

  // The receive dispatch over this client's tables, instantiated once (dispatch_client.cpp).
  void HandleMessage(bool error, bool compressed, uint16_t message, uint16_t sequence, const uint8_t* data,
                     size_t size);

  void HandleMessage(bool error, bool compressed, uint16_t message, uint16_t sequence,
                     const std::vector<uint8_t>& body) {
    HandleMessage(error, compressed, message, sequence, body.empty() ? nullptr : body.data(), body.size());
  }

  void ServerLogMessage(uint64_t time, Severity severity, const std::string& message) override {
    serverlog_.push_back({time, severity, message});
  }
  void Goodbye() override { ++goodbyes_; }

  // Event callbacks and completions together: nothing at all happened when this is 0.
  size_t Outcomes() const {
    return completions_.size() + serverlog_.size() + static_cast<size_t>(goodbyes_) + Events().size();
  }

  std::vector<Completion> completions_;
  std::vector<LogLine> serverlog_;
  int goodbyes_ = 0;
  DispatchBuffers buffers_;

#define QUARVEX_DISPATCH_TABLE(number, Request, request, RECORD, shape, reply, timeout) \
  RecordingTable<RECORD> request##requests_{number, completions_};
  QUARVEX_REQUEST_KINDS(QUARVEX_DISPATCH_TABLE)
#undef QUARVEX_DISPATCH_TABLE
};

}  // namespace quarvex::client::testing
