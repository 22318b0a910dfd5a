/*
 * Answers questions about processes, the system and its random source through POSIX and Linux
 * calls, turning each failure into a plain return value.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

PlatformProcessState platform_process_state(uint64_t pid) {
  if (pid < 1 || pid > static_cast<uint64_t>(INT_MAX)) return PlatformProcessState::kGone;
  // Signal 0 delivers nothing and only tests the target; EPERM means that the process exists but
  // may not be signalled.
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return PlatformProcessState::kRunning;
  return errno == EPERM ? PlatformProcessState::kDenied : PlatformProcessState::kGone;
}

uint64_t platform_process_id() { return static_cast<uint64_t>(::getpid()); }

std::string platform_os_description() {
  struct utsname u;
  if (::uname(&u) != 0) return {};
  return std::string(u.sysname) + " " + u.release;
}

bool platform_random_u64(uint64_t* out) {
  uint64_t v = 0;
  // A short read counts as failure too, and *out then keeps its old value.
  if (::getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) return false;
  *out = v;
  return true;
}

int32_t platform_usable_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<int32_t>(CPU_COUNT(&set));
}
