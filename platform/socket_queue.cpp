/*
 * Asks the kernel for a TCP socket's unacknowledged send-queue bytes and turns every failure into
 * an empty result.
 */
#include "platform/socket_queue.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace platform {

std::optional<size_t> UnacknowledgedBytes(int handle) {
  int bytes = 0;
  if (handle < 0 || ::ioctl(handle, SIOCOUTQ, &bytes) != 0 || bytes < 0) return std::nullopt;
  return static_cast<size_t>(bytes);
}

}  // namespace platform
