// Report records and the two ways in: automatic reports under the rate
// limits, and the player's own.
#include <SDL.h>

#include <cstdio>
#include <filesystem>

#include "src/app/run_log.h"
#include "src/reports/reports_internal.h"

namespace {

// Decides which reports are taken and hands those to enqueue_report. Automatic ones come through
// report_queue and must pass report_allowed; the player's come through report_player_report and
// share only the time gap. Both settle the limits under the ReportSettings lock and release it
// before report_make, which needs that lock itself to read the context.
constexpr double kReportGap = 10.0;  // seconds between two accepted reports
constexpr int32_t kReportsPerSession = 6;
constexpr const char* kTooSoon = "A report just went. Try again in a few seconds.";

std::atomic<ReportQueueObserver> g_observer{nullptr};

// Moves a file, across volumes when a rename can't.
bool move_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (!ec) return true;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return false;
  // A source that can't be removed still counts as success, since the copy is in place.
  std::filesystem::remove(from, ec);
  return true;
}

}  // namespace

// Must be called without the ReportSettings lock. The context and uptime are taken now, so they
// describe the moment of the report and not of its sending.
void report_make(QueuedReport& out, const std::string& kind, const std::string& message) {
  out = QueuedReport{};
  out.kind = kind;
  out.message = message.size() > 500 ? message.substr(0, 500) : message;
  out.context = report_build_context();
  out.log_path = app_run_log();
  out.uptime = static_cast<int64_t>(report_uptime());
}

// The caller holds s.lock. Acceptance is recorded at once, so two threads can't both pass with the
// same kind; a refusal changes nothing.
bool report_allowed(ReportSettings& s, const std::string& kind, std::string& refusal) {
  const double now = report_uptime();
  // After a report at 20.0 seconds, one at 29.9 is refused and one at 30.0 goes on to the next
  // check.
  if (now - s.last_report_time < kReportGap) {
    refusal = kTooSoon;
    return false;
  }
  if (s.kinds_sent.count(kind) || s.reports_counted >= kReportsPerSession) {
    refusal = "already sent one";
    return false;
  }
  s.last_report_time = now;
  s.kinds_sent.insert(kind);
  ++s.reports_counted;
  return true;
}

void report_observe_queue(ReportQueueObserver observer) { g_observer.store(observer); }

bool report_queue(const std::string& kind, const std::string& message, const std::vector<uint8_t>& fight,
                  const std::vector<std::string>& stack) {
  // Comes before consent and limits, so the observer hears of refused reports too. The pointer is
  // loaded once, so clearing it meanwhile can't lead to a null call.
  if (ReportQueueObserver observe = g_observer.load()) observe(kind, message);
  if (!report_enabled() || report_held()) return false;
  ReportSettings& s = report_settings_state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    std::string refusal;
    if (!report_allowed(s, kind, refusal)) return false;
  }
  QueuedReport r;
  report_make(r, kind, message);
  r.fight = fight;
  r.stack = stack;
  SDL_Log("report: %s queued: %s", kind.c_str(), scrub_user_paths(message).c_str());
  enqueue_report(std::move(r));
  return true;
}

// Leaves text empty when the report was queued; otherwise text says why not.
void report_player_report(std::string& text, const std::string& note, const std::string& picture_path,
                          const std::vector<uint8_t>& fight) {
  if (!report_enabled()) {
    text = "Bug reports are off. Turn them on in PC CONFIG, GAME.";
    return;
  }
  ReportSettings& s = report_settings_state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    const double now = report_uptime();
    if (now - s.last_report_time < kReportGap) {
      text = kTooSoon;
      return;
    }
    // Automatic reports now wait out the gap as well, but the player's use up none of the six.
    s.last_report_time = now;
  }
  QueuedReport r;
  report_make(r, "manual", "");
  r.note = note.size() > 1000 ? note.substr(0, 1000) : note;
  if (!picture_path.empty()) {
    // The new id keeps the pictures of two waiting reports apart. build_report_json deletes the
    // file after encoding it.
    r.shot_path = report_folder() + "shot-" + report_new_id() + ".png";
    // If the move fails, the report goes without its picture.
    if (!move_file(picture_path, r.shot_path)) r.shot_path.clear();
  }
  r.fight = fight;
  SDL_Log("report: the player's own queued (%zu letters%s%s)", note.size(), picture_path.empty() ? "" : ", a picture",
          fight.empty() ? "" : ", the fight");
  enqueue_report(std::move(r));
  text.clear();
}
