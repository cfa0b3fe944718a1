#pragma once
// A scripted TCP peer on 127.0.0.1 (port picked by the OS) that plays a fake proxy or
// server: each accepted connection runs a script of expect/send steps and records the
// exact bytes it received. Runs on its own thread with blocking sockets; every wait is
// bounded, so a misbehaving client fails the test instead of hanging it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake_proxy {

struct Step {
  enum Kind { kExpect, kExpectHeader, kSend, kEcho, kClose, kHold, kGate };
  Kind kind;
  size_t count = 0;    // kExpect: bytes to read
  std::string bytes;   // kSend: bytes to write
  bool split = false;  // kSend: one byte per TCP segment

  static Step Expect(size_t count);
  static Step ExpectHeader();  // reads up to and including the empty line "\r\n\r\n"
  static Step Send(std::string bytes, bool one_byte_segments = false);
  static Step Echo();   // echoes every byte until the client closes
  static Step Close();  // closes the connection now
  static Step Hold();   // keeps the connection open, silent, until the client closes
  static Step Gate();   // waits until the test calls ScriptedPeer::Release
};
using Script = std::vector<Step>;

// Bytes from a list of byte values: Bytes({0x05, 0x00}).
std::string Bytes(std::initializer_list<int> values);

class ScriptedPeer {
 public:
  // Connection i runs scripts[i], the last script for every further connection.
  explicit ScriptedPeer(std::vector<Script> scripts);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  uint16_t port() const { return port_; }

  // Waits until `count` connections have ended their scripts; false on time-out.
  bool WaitForConnections(size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until the current connection has received at least `count` bytes.
  bool WaitForReceived(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Gates reached so far by all connections; Release lets the oldest waiting one pass.
  size_t GatesReached() const;
  void Release();

  size_t Accepted() const;
  // What each connection received so far, in order of acceptance.
  std::vector<std::string> Received() const;
  // True when every step of every finished connection was played as written.
  bool AllScriptsCompleted() const;

 private:
  void Run();
  bool Play(int fd, const Script& script, size_t index);
  bool ReadSome(int fd, std::string& into, size_t index);
  void Append(size_t index, const char* data, size_t size);

  std::vector<Script> scripts_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};  // written to stop the thread
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> received_;
  size_t finished_ = 0;
  bool all_completed_ = true;
  size_t gates_reached_ = 0;
  size_t gates_released_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace fake_proxy
