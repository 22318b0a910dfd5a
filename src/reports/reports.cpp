// Least form of problem reports: nothing leaves the machine yet.
#include "src/reports/reports.h"

#include <SDL.h>

#include <atomic>
#include <mutex>

#include "src/versus/fightrec.h"

namespace {
struct ReportContext {
  bool started = false;
  bool shut_down = false;
  std::mutex lock;  // guards the GPU text and the settings pairs
  std::string gpu;
  ReportSettingsPairs settings;
  // Kept in memory in order of arrival until report_clear_queued empties it.
  std::vector<QueuedReport> queued;
};
ReportContext& context() {
  static ReportContext c;
  return c;
}
// Constant-initialised, so any thread may read it from the first frame on.
constinit std::atomic<int64_t> g_hang_allowance_ns{0};
}  // namespace

void report_startup(int, char**, bool) { context().started = true; }

// Keeps the report and returns true whatever it is given. The fight and stack arguments are
// ignored; the replay field is filled from fightrec_copy_for_report instead. The log line uses
// kind and message because r has been moved from by then.
bool report_queue(const std::string& kind, const std::string& message, const std::string&,
                  const std::vector<std::string>&) {
  QueuedReport r{kind, message, {}, 0};
  report_replay_field(fightrec_copy_for_report(nullptr), r);
  context().queued.push_back(std::move(r));
  SDL_Log("report: %s: %s (kept, not sent)", kind.c_str(), message.c_str());
  return true;
}

void report_set_gpu(const std::string& description) {
  ReportContext& c = context();
  std::lock_guard<std::mutex> hold(c.lock);
  c.gpu = description;
}

void report_set_settings(ReportSettingsPairs pairs) {
  ReportContext& c = context();
  std::lock_guard<std::mutex> hold(c.lock);
  c.settings = std::move(pairs);
}

// Returns a copy made under the lock, so the caller can read it while another thread stores new
// pairs.
ReportSettingsPairs report_settings() {
  ReportContext& c = context();
  std::lock_guard<std::mutex> hold(c.lock);
  return c.settings;
}
void report_frame_heartbeat() {}

// Replaces the earlier allowance instead of adding to it. 1.5 seconds gives 1500000000; zero,
// negative and NaN give 0. From 9.2e18 ns up it stores INT64_MAX, because casting a double beyond
// the int64_t range is undefined.
void report_grant_hang_allowance(double seconds) {
  const double ns = seconds > 0 ? seconds * 1e9 : 0.0;
  g_hang_allowance_ns.store(ns < 9.2e18 ? static_cast<int64_t>(ns) : INT64_MAX);
}
int64_t report_hang_allowance_ns() { return g_hang_allowance_ns.load(); }
std::string report_screen_shot_request(const FrontEnd&) { return {}; }

// Has an effect once, and only after report_startup.
void report_shutdown() {
  ReportContext& c = context();
  if (!c.started || c.shut_down) return;
  c.shut_down = true;
}

// A reference to the live list: queuing or clearing reports can invalidate its elements.
const std::vector<QueuedReport>& report_queued() { return context().queued; }
void report_clear_queued() { context().queued.clear(); }

bool report_service_available() { return false; }

void report_screen_update(FrontEnd&, Ui&) {}
void report_screen_draw(FrontEnd&, Ui&) {}
bool report_screen_event(FrontEnd&, Ui&, const SDL_Event&) { return false; }
