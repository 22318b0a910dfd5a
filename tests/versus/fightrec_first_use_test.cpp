// A crash handler may be the first code to touch the process-wide fight
// record: this program touches it nowhere else, so the handler below is its
// first user, and it must find the record made without allocating.
#include <gtest/gtest.h>
#include <signal.h>

#include "src/versus/fightrec.h"
#include "tests/fixtures/counting_new.h"

namespace {

long g_in_handler = -1;
size_t g_written = 0;

void on_signal(int) {
  const long before = fixtures::new_calls();
  fightrec_flush_crash(&g_written, [](void* ctx, const void*, size_t n) { *static_cast<size_t*>(ctx) += n; });
  g_in_handler = fixtures::new_calls() - before;
}

TEST(FightRecordFirstUse, CrashHandlerFindsTheRecordWithoutAllocating) {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, nullptr), 0);
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_EQ(g_in_handler, 0);
  EXPECT_EQ(g_written, 0u);  // never armed: nothing to write
}

}  // namespace
