#pragma once
// Job objects limited to what kill-on-close needs, and process handles.
//
// A process handle is a pidfd; a job handle is one end of a socket whose other end a small
// watchdog process holds. Assigned processes travel to the watchdog as pidfds. When the last
// copy of the job handle closes, which the kernel does when this process ends in any way, the
// watchdog reads end-of-file and, with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE set, sends SIGKILL to
// every assigned process. Unlike Windows, children of an assigned process are not in the job.

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace platform {

struct JOBOBJECT_BASIC_LIMIT_INFORMATION {
  int64_t PerProcessUserTimeLimit;
  int64_t PerJobUserTimeLimit;
  DWORD LimitFlags;
  size_t MinimumWorkingSetSize;
  size_t MaximumWorkingSetSize;
  DWORD ActiveProcessLimit;
  uintptr_t Affinity;
  DWORD PriorityClass;
  DWORD SchedulingClass;
};

struct IO_COUNTERS {
  ULONGLONG ReadOperationCount;
  ULONGLONG WriteOperationCount;
  ULONGLONG OtherOperationCount;
  ULONGLONG ReadTransferCount;
  ULONGLONG WriteTransferCount;
  ULONGLONG OtherTransferCount;
};

struct JOBOBJECT_EXTENDED_LIMIT_INFORMATION {
  JOBOBJECT_BASIC_LIMIT_INFORMATION BasicLimitInformation;
  IO_COUNTERS IoInfo;
  size_t ProcessMemoryLimit;
  size_t JobMemoryLimit;
  size_t PeakProcessMemoryUsed;
  size_t PeakJobMemoryUsed;
};

enum JOBOBJECTINFOCLASS { JobObjectExtendedLimitInformation = 9 };

constexpr DWORD JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE = 0x2000;
constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_SET_QUOTA = 0x0100;
constexpr DWORD PROCESS_ALL_ACCESS = 0x1FFFFF;

// `attributes` must be null (default security); named jobs are not supported.
HANDLE CreateJobObjectA(void* attributes, LPCSTR name);
// Only JobObjectExtendedLimitInformation; only the kill-on-close limit has an effect.
BOOL SetInformationJobObject(HANDLE job, JOBOBJECTINFOCLASS info_class, void* info,
                             DWORD length);
BOOL AssignProcessToJobObject(HANDLE job, HANDLE process);

// A handle to the process with that id (a pidfd); null when there is none.
HANDLE OpenProcess(DWORD desired_access, BOOL inherit_handle, DWORD process_id);
// Closes a job or process handle.
BOOL CloseHandle(HANDLE handle);

}  // namespace platform
