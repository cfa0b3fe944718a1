/*
 * Launches microsocks on a freshly picked port, trying up to five ports until one accepts
 * connections. `port_` is set only on success. All attempts append to one log, which is quoted on
 * failure.
 */
#include "support/real_proxy/microsocks.h"

namespace real_proxy {

Microsocks::Microsocks(std::string username, std::string password)
    : username_(std::move(username)), password_(std::move(password)) {}

bool Microsocks::Start(std::string* why) {
  const auto log = dir_.path() / "microsocks.out";
  for (int attempt = 0; attempt < 5; ++attempt) {
    const uint16_t port = PickFreePort();
    if (!daemon_.Start({kBinary, "-i", "127.0.0.1", "-p", std::to_string(port), "-u", username_,
                        "-P", password_},
                       log)) {
      // Not even forked, or no log file: another port wouldn't help.
      break;
    }
    // A lost race for the port makes microsocks exit, which ends the wait early.
    if (WaitReady(daemon_, [&] { return Accepts(port); }, std::chrono::seconds(10))) {
      port_ = port;
      return true;
    }
    daemon_.Stop();
  }
  if (why != nullptr) *why = "microsocks did not start:\n" + ReadFile(log);
  return false;
}

}  // namespace real_proxy
