// A crash handler may be the first code to touch the process-wide fight
// record: this program touches it nowhere else, so the handler below is its
// first user, and it must find the record made without allocating.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "src/versus/fightrec.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

long g_in_handler = -1;
size_t g_written = 0;

void on_signal(int) {
  const long before = g_allocations.load();
  fightrec_flush_crash(&g_written, [](void* ctx, const void*, size_t n) { *static_cast<size_t*>(ctx) += n; });
  g_in_handler = g_allocations.load() - before;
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
