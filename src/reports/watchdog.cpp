// The hang watchdog: a thread that wakes every half second and queues one
// "hang" report when no frame came for 15 s plus the granted allowance.
#include <SDL.h>

#include <chrono>
#include <cmath>

#include "platform/time.h"
#include "src/reports/reports_internal.h"
#include "src/versus/fightrec.h"

namespace {

constexpr uint64_t kHangNs = 15'000'000'000ull;
// Ten times the half-second wake: a gap this long means the watchdog itself didn't run.
constexpr uint64_t kHeldUpNs = 5'000'000'000ull;

void watchdog_main() {
  report_reserve_crash_stack();
  HangWatchdog& dog = report_watchdog_state();
  WatchdogTrack track;
  // The first gap is measured from the thread's start.
  track.previous_wake = platform_ticks_ns();
  std::unique_lock<std::mutex> hold(dog.lock);
  while (!dog.stop) {
    dog.wake.wait_ns(hold.mutex()->native_handle(), 500'000'000);
    double seconds = 0;
    if (watchdog_wake(track, dog, platform_ticks_ns(), seconds)) {
      // Let go while the report is made, so that report_watchdog_stop() can set its flag
      // meanwhile.
      hold.unlock();
      SDL_Log("report: no frame for %.0f s: a hang", seconds);
      const std::string whole = std::to_string(static_cast<int64_t>(seconds));
      report_queue("hang", "no frame for " + whole + " seconds", fightrec_copy_for_report(nullptr), {});
      hold.lock();
    }
  }
}

}  // namespace

HangWatchdog& report_watchdog_state() {
  static HangWatchdog* dog = new HangWatchdog;
  return *dog;
}

// Decides at one wake whether the frames hang, and puts the length in seconds. Until the first
// frame (last_frame 0) nothing counts as a hang, and track.reported limits it to one report. With
// an allowance of 10 s the limit is 25 s, so a wake at 24.8 s is quiet and one at 25.3 s reports.
bool watchdog_wake(WatchdogTrack& track, HangWatchdog& dog, uint64_t now, double& seconds) {
  const int64_t last = dog.last_frame.load();
  bool hang = false;
  if (last != 0 && now - track.previous_wake > kHeldUpNs) {
    // The watchdog itself was held up (sleep, suspend): the clock restarts.
    dog.last_frame.store(static_cast<int64_t>(now));
  } else if (last != 0 && !track.reported) {
    const uint64_t since = now - static_cast<uint64_t>(last);
    const uint64_t allowance = dog.allowance.load();
    // Held at the maximum, because a huge allowance plus 15 s would wrap round to a tiny limit.
    const uint64_t limit = allowance > UINT64_MAX - kHangNs ? UINT64_MAX : allowance + kHangNs;
    // A frame may be stamped just after now was read. The difference then wraps to a huge number,
    // which is negative when read as signed and so isn't taken for a hang.
    if (static_cast<int64_t>(since) >= 0 && since >= limit) {
      seconds = static_cast<double>(since) * 1e-9;
      track.reported = true;
      hang = true;
    }
  }
  track.previous_wake = now;
  return hang;
}

void report_frame_heartbeat() {
  HangWatchdog& dog = report_watchdog_state();
  dog.last_frame.store(static_cast<int64_t>(platform_ticks_ns()));
  // An allowance lasts only until the next frame.
  dog.allowance.store(0);
}

// Negative and NaN seconds give no allowance. Values near or above 2^64 ns, about 1.84e19, become
// the maximum, since converting them would be undefined.
void report_grant_hang_allowance(double seconds) {
  const double ns = seconds > 0 ? seconds * 1e9 : 0.0;
  report_watchdog_state().allowance.store(ns < 1.8e19 ? static_cast<uint64_t>(ns) : UINT64_MAX);
}

// Held at INT64_MAX, so the largest allowance doesn't turn negative.
int64_t report_hang_allowance_ns() {
  const uint64_t ns = report_watchdog_state().allowance.load();
  return ns > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(ns);
}

void report_watchdog_start() {
  HangWatchdog& dog = report_watchdog_state();
  std::lock_guard<std::mutex> hold(dog.lock);
  if (dog.started) return;
  dog.started = true;
  // The new thread takes the same lock first, so it begins its loop only once this call has
  // returned.
  dog.thread = std::thread(watchdog_main);
}

void report_watchdog_stop() {
  HangWatchdog& dog = report_watchdog_state();
  {
    std::lock_guard<std::mutex> hold(dog.lock);
    if (!dog.started) return;
    dog.stop = true;
  }
  dog.wake.notify_all();
  // Joined without the lock, because the thread needs it to come out of its wait and see the flag.
  dog.thread.join();
  std::lock_guard<std::mutex> hold(dog.lock);
  dog.started = false;
}
