/*
 * Provides Windows-style job objects by forking one watchdog process for each job. The job handle
 * is one end of a socket pair; limits and process descriptors travel over it as packets, and the
 * watchdog holds them until the other end is closed. That happens when the last copy of the
 * handle's descriptor goes away, through CloseHandle or because the owner ended, even by a crash.
 * The watchdog then kills the processes it holds if the kill-on-close limit is set.
 */
#include "platform/job_object.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// A handle is a descriptor plus one, so that a null handle never names one.
int FdOf(HANDLE handle) {
  // Descriptor 0 travels as handle 1. Null, negative and too large values give -1, which the
  // callers refuse as an invalid handle.
  auto value = reinterpret_cast<intptr_t>(handle);
  return value > 0 && value <= INT_MAX ? static_cast<int>(value - 1) : -1;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1); }

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

enum : uint32_t { kSetLimits = 1, kAssign = 2 };

struct Command {
  uint32_t kind;
  uint32_t value;
};

// The socket type tells a job from other descriptors, since CreateJobObjectA makes its pair with
// SOCK_SEQPACKET.
bool IsJob(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
         type == SOCK_SEQPACKET;
}

bool IsProcess(int fd) {
  if (fd < 0) return false;
  char link[64] = {};
  char target[64] = {};
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlink writes no terminating null; the zeroed buffer and the byte held back leave one for
  // strstr.
  ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 && std::strstr(target, "pidfd") != nullptr;
}

// The watchdog: only system calls from here on, as the parent may have had other threads.
[[noreturn]] void Watch(int fd) {
  // With the socket at 3, a single close_range from 4 up drops the inherited descriptors. Among
  // them may be handles of other jobs, whose watchdogs could not see their end while a copy stayed
  // open here.
  if (fd != 3) {
    dup2(fd, 3);
    fd = 3;
  }
  syscall(SYS_close_range, 4u, ~0u, 0u);
  // Not part of the caller's terminal job control: a Ctrl-C meant for it must not end us first.
  setsid();
  // A pidfd stays bound to its process, so a reused process number cannot direct the kill at
  // another one.
  int pidfds[1024];
  int count = 0;
  uint32_t limits = 0;
  for (;;) {
    Command command{};
    iovec data{&command, sizeof command};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the job handle is closed: the owner ended or closed it
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    int passed = -1;
    if (header != nullptr && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
      std::memcpy(&passed, CMSG_DATA(header), sizeof passed);
    }
    if (command.kind == kSetLimits) limits = command.value;
    if (command.kind == kAssign && passed >= 0) {
      if (count < 1024) {
        pidfds[count++] = passed;
      } else {
        close(passed);
      }
    }
  }
  // The limits are looked at only after the loop, so they may be set before or after the
  // assignments. Packets queued before the close are still received first.
  if (limits & JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE) {
    for (int i = 0; i < count; ++i) syscall(SYS_pidfd_send_signal, pidfds[i], SIGKILL, nullptr, 0u);
  }
  // Skips the exit handlers and stdio buffers copied from the parent, which are the parent's to
  // run and flush.
  _exit(0);
}

bool Send(int job, Command command, int passed_fd) {
  iovec data{&command, sizeof command};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  if (passed_fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &passed_fd, sizeof passed_fd);
  }
  ssize_t n;
  do {
    // Without MSG_NOSIGNAL, a watchdog that is gone would raise SIGPIPE in the caller instead of
    // returning an error.
    n = sendmsg(job, &message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof command);
}

}  // namespace

HANDLE CreateJobObjectA(void* attributes, LPCSTR name) {
  if (attributes != nullptr || name != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // The child's own copy of the owner's end would keep recvmsg from ever reporting the close.
    // Watch does not return, so the code below runs in the parent only.
    close(ends[0]);
    Watch(ends[1]);
  }
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return HandleOf(ends[0]);
}

BOOL SetInformationJobObject(HANDLE job, JOBOBJECTINFOCLASS info_class, void* info,
                             DWORD length) {
  int fd = FdOf(job);
  if (!IsJob(fd)) return Fail(ERROR_INVALID_HANDLE);
  if (info_class != JobObjectExtendedLimitInformation || info == nullptr ||
      length != sizeof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const auto* limits = static_cast<const JOBOBJECT_EXTENDED_LIMIT_INFORMATION*>(info);
  if (!Send(fd, {kSetLimits, limits->BasicLimitInformation.LimitFlags}, -1)) {
    return Fail(ERROR_GEN_FAILURE);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL AssignProcessToJobObject(HANDLE job, HANDLE process) {
  int job_fd = FdOf(job);
  int process_fd = FdOf(process);
  if (!IsJob(job_fd) || !IsProcess(process_fd)) return Fail(ERROR_INVALID_HANDLE);
  // The watchdog receives its own copy of the descriptor, so the caller may close the process
  // handle afterwards.
  if (!Send(job_fd, {kAssign, 0}, process_fd)) return Fail(ERROR_GEN_FAILURE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

HANDLE OpenProcess(DWORD /*desired_access*/, BOOL /*inherit_handle*/, DWORD process_id) {
  long fd = syscall(SYS_pidfd_open, static_cast<pid_t>(process_id), 0u);
  if (fd < 0) {
    SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // pidfd_open gives close-on-exec descriptors already.
  SetLastError(ERROR_SUCCESS);
  return HandleOf(static_cast<int>(fd));
}

BOOL CloseHandle(HANDLE handle) {
  int fd = FdOf(handle);
  if (fd < 0 || close(fd) != 0) return Fail(ERROR_INVALID_HANDLE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace platform
