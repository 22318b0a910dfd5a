// Clocks that SDL2 lacks: nanosecond ticks, a precise delay, wall-clock time
// and its local calendar form.
#pragma once

#include <cstdint>

struct PlatformDateTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int nanosecond = 0;
  int day_of_week = 0;  // 0-6, Sunday first
  int utc_offset = 0;   // seconds east of UTC
};

// Monotonic nanoseconds since the first call; works before SDL_Init.
uint64_t platform_ticks_ns();
// Returns after at least ns: coarse sleeps while more than 2 ms remain, then spins.
void platform_delay_precise_ns(uint64_t ns);
// Nanoseconds since 1970-01-01 UTC.
bool platform_wall_clock_ns(int64_t* out);
bool platform_local_date_time(int64_t ns, PlatformDateTime* out);

// A condition on the monotonic clock, for a thread that sleeps in steps and
// may be woken early. Unlike std::condition_variable's clockwait, the wait
// goes through pthread_cond_timedwait, which time-scaling test tools see.
struct PlatformCondition {
  PlatformCondition();
  ~PlatformCondition();
  PlatformCondition(const PlatformCondition&) = delete;
  PlatformCondition& operator=(const PlatformCondition&) = delete;
  // Waits at most ns with mutex (a locked std::mutex's native handle) held
  // around the wait, as a condition variable does.
  void wait_ns(void* native_mutex, uint64_t ns);
  void notify_all();
  alignas(8) unsigned char storage[64];
};
