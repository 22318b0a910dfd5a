#include "platform/stack.h"

#ifdef _WIN32

bool platform_reserve_main_stack(uint64_t) { return true; }

#else
#include <sys/resource.h>

// Linux grows the main thread's stack on demand and checks RLIMIT_STACK when
// it faults, so raising the soft limit now still counts for this process.
// The mapping gap below the stack is laid out at exec with at least 128 MiB,
// which leaves room for a few MiB more.
bool platform_reserve_main_stack(uint64_t bytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return false;
  auto covers = [bytes](rlim_t v) { return v == RLIM_INFINITY || static_cast<uint64_t>(v) >= bytes; };
  if (covers(limit.rlim_cur)) return true;
  bool enough = covers(limit.rlim_max);
  limit.rlim_cur = enough ? static_cast<rlim_t>(bytes) : limit.rlim_max;
  if (setrlimit(RLIMIT_STACK, &limit) != 0) return false;
  return enough;
}

#endif
