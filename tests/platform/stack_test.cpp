#include "platform/stack.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

struct StackCase {
  const char* name;
  rlim_t soft;
  rlim_t hard;
  bool want_result;
  rlim_t want_soft;
};

// Each case changes the process's limits, so it runs in a child whose exit
// status says what the helper did: bit 0 the result, bit 1 the soft limit.
int run_case(const StackCase& c) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{c.soft, c.hard};
    if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(100);
    bool ok = platform_reserve_main_stack(8 * kMiB);
    rlimit now{};
    getrlimit(RLIMIT_STACK, &now);
    _exit((ok ? 1 : 0) | (now.rlim_cur == c.want_soft ? 2 : 0) | (now.rlim_max == c.hard ? 4 : 0));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PlatformStack, RaisesTheSoftLimitOnlyAsFarAsNeededAndAllowed) {
  rlimit mine{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &mine), 0);
  // A child may lower its hard limit but not raise it beyond ours.
  rlim_t hard = mine.rlim_max;
  const StackCase cases[] = {
      {"low soft limit is raised to 8 MiB", 1 * kMiB, hard, true, 8 * kMiB},
      {"exactly 8 MiB stays", 8 * kMiB, hard, true, 8 * kMiB},
      {"a deeper limit is never lowered", 64 * kMiB, hard, true, 64 * kMiB},
      {"unlimited stays unlimited", RLIM_INFINITY, RLIM_INFINITY, true, RLIM_INFINITY},
      {"a hard limit below 8 MiB gives what it allows and says so", 1 * kMiB, 4 * kMiB, false, 4 * kMiB},
  };
  for (const StackCase& c : cases) {
    if (hard != RLIM_INFINITY && (c.hard == RLIM_INFINITY || c.hard > hard || c.soft > hard)) continue;
    EXPECT_EQ(run_case(c), (c.want_result ? 1 : 0) | 2 | 4) << c.name;
  }
}

}  // namespace
