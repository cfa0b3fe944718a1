#pragma once
// A private configuration folder for one case: XDG_CONFIG_HOME points at it while the case
// runs (the autostart entries go there), and it is removed afterwards. With `nobus`, the
// system bus address points at nothing, so no service manager is reached.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/temp_dir/temp_dir.h"

namespace testsupport {

class ConfigHome {
 public:
  explicit ConfigHome(bool nobus = false) {
    ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    if (nobus) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
  }

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  test_support::TempDir dir_;
};

}  // namespace testsupport
