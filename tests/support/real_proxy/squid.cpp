/*
 * Writes a password file and a squid configuration into the temp folder, then runs squid on a
 * loopback port with digest authentication required. StartOn makes one attempt on a given port,
 * and Start repeats it with new ports, up to five times. Each attempt rewrites both files, since
 * the port is part of the configuration. The logs stay in the folder for Logs and for the failure
 * text.
 */
#include "support/real_proxy/squid.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace real_proxy {

namespace fs = std::filesystem;

Squid::Squid(std::string username, std::string password)
    : username_(std::move(username)), password_(std::move(password)) {}

bool Squid::StartOn(uint16_t port) {
  const fs::path& d = dir_.path();
  {
    // The inner scope closes the file, so the credentials are on disk before squid's helper reads
    // them.
    std::ofstream passwd(d / "passwd");
    passwd << username_ << ":" << password_ << "\n";
  }
  std::ofstream conf(d / "squid.conf");
  conf << "http_port 127.0.0.1:" << port << "\n"
       << "pid_filename " << (d / "squid.pid").string() << "\n"
       << "cache_log " << (d / "cache.log").string() << "\n"
       << "access_log " << (d / "access.log").string() << "\n"
       << "coredump_dir " << d.string() << "\n"
       << "cache_store_log none\n"
       << "netdb_filename none\n"
       << "pinger_enable off\n"
       << "visible_hostname quarvex-test\n"
       << "shutdown_lifetime 0 seconds\n"
       << "cache deny all\n"
       << "auth_param digest program " << kDigestHelper << " " << (d / "passwd").string() << "\n"
       << "auth_param digest children 2 startup=1 idle=1\n"
       << "auth_param digest realm " << kRealm << "\n"
       << "acl authed proxy_auth REQUIRED\n"
       << "http_access allow authed\n"
       << "http_access deny all\n";
  // As root squid drops to its effective user, who must reach the folder and its files.
  if (::geteuid() == 0) {
    const passwd* user = ::getpwnam("proxy");
    if (user == nullptr) return false;
    conf << "cache_effective_user proxy\n";
    // Closed before squid starts, so that it reads the complete text; the other branch does the
    // same.
    conf.close();
    ::chmod(d.c_str(), 0755);
    // Covers what exists by now: the two files just written and, on a retry, earlier logs, which
    // squid must be able to append to.
    for (const auto& entry : fs::directory_iterator(d)) {
      if (::chown(entry.path().c_str(), user->pw_uid, user->pw_gid) != 0) return false;
    }
    if (::chown(d.c_str(), user->pw_uid, user->pw_gid) != 0) return false;
  } else {
    conf.close();
  }
  const fs::path log = d / "cache.log";
  // -N keeps squid in the foreground, so the forked child is squid itself and Daemon can watch and
  // signal it.
  if (!daemon_.Start({kBinary, "-N", "-f", (d / "squid.conf").string()}, d / "squid.out")) {
    return false;
  }
  const bool ready = WaitReady(
      daemon_,
      [&] {
        // The log line alone doesn't prove the port answers, and a connection alone could reach
        // another process that took it.
        return ReadFile(log).find("Accepting HTTP Socket connections") != std::string::npos &&
               Accepts(port);
      },
      std::chrono::seconds(30));
  if (!ready) daemon_.Stop();
  return ready;
}

std::string Squid::Logs() const {
  return ReadFile(dir_.path() / "cache.log") + ReadFile(dir_.path() / "access.log");
}

bool Squid::Start(std::string* why) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const uint16_t port = PickFreePort();
    if (StartOn(port)) {
      port_ = port;
      return true;
    }
  }
  if (why != nullptr) {
    *why = "squid did not start:\n" + ReadFile(dir_.path() / "squid.out") +
           ReadFile(dir_.path() / "cache.log");
  }
  return false;
}

}  // namespace real_proxy
