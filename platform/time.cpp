/*
 * Builds the tick counter and the delay on SDL's performance counter, and takes wall-clock and
 * calendar time from the C library. The condition variable measures its waits on the monotonic
 * clock, so setting the system time neither shortens nor stretches them.
 */
#include "platform/time.h"

#include <SDL.h>
#include <pthread.h>

#include <ctime>

uint64_t platform_ticks_ns() {
  static const uint64_t start = SDL_GetPerformanceCounter();
  static const uint64_t f = SDL_GetPerformanceFrequency();
  const uint64_t c = SDL_GetPerformanceCounter() - start;
  // Sound starts read this per cue: a nanosecond counter (Linux's) needs no
  // division.
  if (f == 1000000000ull) return c;
  // Split so that c * 1e9 cannot overflow for long runs.
  return (c / f) * 1000000000ull + (c % f) * 1000000000ull / f;
}

void platform_delay_precise_ns(uint64_t ns) {
  const uint64_t end = platform_ticks_ns() + ns;
  for (;;) {
    const uint64_t now = platform_ticks_ns();
    if (now >= end) return;
    // SDL_Delay may oversleep, so the last 2 ms are spent polling the clock.
    if (end - now > 2000000ull) {
      SDL_Delay(1);
    }
  }
}

bool platform_wall_clock_ns(int64_t* out) {
  timespec ts{};
  if (!out || clock_gettime(CLOCK_REALTIME, &ts) != 0) {
    SDL_SetError("clock_gettime failed");
    return false;
  }
  *out = static_cast<int64_t>(ts.tv_sec) * 1000000000ll + ts.tv_nsec;
  return true;
}

bool platform_local_date_time(int64_t ns, PlatformDateTime* out) {
  if (!out) {
    SDL_SetError("no date-time record");
    return false;
  }
  int64_t secs = ns / 1000000000ll;
  int64_t rem = ns % 1000000000ll;
  // Division truncates toward zero, so -1 ns gives 0 seconds and remainder -1; this turns it into
  // second -1 and 999999999 ns.
  if (rem < 0) {
    rem += 1000000000ll;
    secs -= 1;
  }
  const time_t t = static_cast<time_t>(secs);
  tm lt{};
  if (!localtime_r(&t, &lt)) {
    SDL_SetError("localtime_r failed");
    return false;
  }
  out->year = lt.tm_year + 1900;
  out->month = lt.tm_mon + 1;
  out->day = lt.tm_mday;
  out->hour = lt.tm_hour;
  out->minute = lt.tm_min;
  out->second = lt.tm_sec;
  out->nanosecond = static_cast<int>(rem);
  out->day_of_week = lt.tm_wday;
  out->utc_offset = static_cast<int>(lt.tm_gmtoff);
  return true;
}

static_assert(sizeof(pthread_cond_t) <= sizeof(PlatformCondition::storage));

PlatformCondition::PlatformCondition() {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Must be the clock that wait_ns reads, since pthread_cond_timedwait takes an absolute deadline.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(reinterpret_cast<pthread_cond_t*>(storage), &attr);
  pthread_condattr_destroy(&attr);
}

PlatformCondition::~PlatformCondition() { pthread_cond_destroy(reinterpret_cast<pthread_cond_t*>(storage)); }

void PlatformCondition::wait_ns(void* native_mutex, uint64_t ns) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // The nanoseconds may carry: 10.7 s plus 1.6 s gives nsec 1300000000, so the deadline becomes 12
  // s and 300000000 ns.
  const uint64_t nsec = static_cast<uint64_t>(t.tv_nsec) + ns % 1000000000ull;
  t.tv_sec += static_cast<time_t>(ns / 1000000000ull + nsec / 1000000000ull);
  t.tv_nsec = static_cast<long>(nsec % 1000000000ull);
  // The result is dropped, so timeouts, notifications and spurious wakeups look alike and the
  // caller must recheck its own state.
  pthread_cond_timedwait(reinterpret_cast<pthread_cond_t*>(storage), static_cast<pthread_mutex_t*>(native_mutex), &t);
}

void PlatformCondition::notify_all() { pthread_cond_broadcast(reinterpret_cast<pthread_cond_t*>(storage)); }
