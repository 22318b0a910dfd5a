// The report thread: settles what earlier runs left (markers, crash files,
// the outbox), then posts the queued reports; failed ones wait in the
// outbox for the next starts.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "src/app/run_log.h"
#include "src/reports/reports_internal.h"

namespace fs = std::filesystem;

namespace {

// Reports the queue holds before enqueue_report() drops further ones.
constexpr size_t kMaxQueued = 8;
constexpr size_t kMaxOutbox = 10;
// Posts a report gets in all. The count is carried in the outbox file's name, so it goes on across
// runs.
constexpr int kMaxTries = 3;

// Counts on the steady clock, so a change of the system time can't move the shutdown deadline that
// is compared with it.
int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sixteen lowercase hex digits leave no room for a slash or a dot, so an id that passes can be put
// into a file name without reaching another folder.
bool report_is_session_id(const std::string& text) {
  return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// An earlier run's log, named by a file anyone may have written, is read
// (and sent) only when it lies in this run's log folder.
std::string trusted_log_path(const std::string& path) {
  const std::string& mine = app_run_log();
  if (mine.empty() || path.empty()) return {};
  // Normalised first, so that "logs/../other/x.log" is compared by the folder it really ends in.
  const fs::path p = fs::path(path).lexically_normal();
  if (p.parent_path() != fs::path(mine).lexically_normal().parent_path() || p.filename().string().rfind("..", 0) == 0) {
    return {};
  }
  return p.string();
}

// The error_code form of remove doesn't throw, and a file that is already gone is no error.
void remove_quietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

std::string outbox_folder() { return report_folder() + "outbox/"; }

// A marker still there after its run is gone means the run didn't reach the end of
// report_shutdown(). With a crash file beside it, settle_crash_files() reports it; without one, an
// "unclean exit" report is made here.
void settle_markers(const std::string& session) {
  const std::string folder = report_folder();
  for (const std::string& path : list_report_files(folder, "running-", ".txt")) {
    SessionMarkerInfo m;
    read_session_marker(report_read_file(path), m);
    // The session names files to delete: only an id of ours may.
    if (!report_is_session_id(m.session) || m.session == session) continue;
    // A marker with this process's own id but another session comes from an ended run whose id the
    // system has given out again, so it needs no state query.
    if (m.pid != platform_process_id()) {
      const PlatformProcessState state = platform_process_state(m.pid);
      if (state != PlatformProcessState::kGone) continue;  // still running, or not ours to ask
    }
    // Removed before the report is sent, so the same unclean exit isn't reported again at the next
    // start.
    remove_quietly(path);
    if (fs::exists(folder + "crash-" + m.session + ".txt")) continue;
    QueuedReport r;
    r.kind = "crash";
    r.message =
        "unclean exit: the last session ended with no crash file and no clean exit (ended on the spot, killed, "
        "or a crash no handler saw)";
    r.context = report_build_context();
    // The context is built in this run, so the session is set back to the one that ended.
    r.context["session"] = m.session;
    r.log_path = trusted_log_path(m.log_path);
    const std::string fight_path = folder + "crash-" + m.session + ".fight";
    const std::string fight = report_read_file(fight_path);
    r.fight.assign(fight.begin(), fight.end());
    remove_quietly(fight_path);
    send_or_requeue(std::move(r));
  }
}

void settle_crash_files(const std::string& session) {
  const std::string folder = report_folder();
  const std::vector<std::string> files = list_report_files(folder, "crash-", ".txt");
  const size_t n = files.size();
  // Only the last three files in name order are sent; the older names are just deleted. With five
  // files, indexes 2, 3 and 4 pass i + 3 >= n, while 0 and 1 don't. This session's own file is
  // left alone but counts among the n.
  for (size_t i = 0; i < n; ++i) {
    const std::string stem = fs::path(files[i]).stem().string();
    if (stem == "crash-" + session) continue;
    const std::string fight_path = folder + stem + ".fight";
    CrashFileInfo info;
    if (i + 3 >= n && read_crash_file(files[i], info)) {
      QueuedReport r;
      r.kind = "crash";
      r.message = info.reason;
      r.stack = info.stack;
      // The false argument makes a parse failure give a discarded value instead of an exception.
      // That value is no object, so this run's context takes its place.
      nlohmann::json context = nlohmann::json::parse(info.context, nullptr, false);
      r.context = context.is_object() ? std::move(context) : report_build_context();
      r.log_path = trusted_log_path(info.log_path);
      const std::string fight = report_read_file(fight_path);
      r.fight.assign(fight.begin(), fight.end());
      SDL_Log("report: last time's crash (%s) goes now", scrub_user_paths(info.reason).c_str());
      send_or_requeue(std::move(r));
    }
    remove_quietly(files[i]);
    remove_quietly(fight_path);
  }
}

// Posts the kept reports in name order. Files older than 30 days, and empty or unreadable ones,
// are deleted unsent. A report that is accepted, or refused for good, leaves the outbox.
void settle_outbox() {
  const auto cutoff = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  for (const std::string& path : list_report_files(outbox_folder(), "", ".json")) {
    std::string id;
    int tries = 0;
    parse_outbox_name(fs::path(path).stem().string(), id, tries);
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    const std::string text = report_read_file(path);
    if ((!ec && written < cutoff) || text.empty()) {
      remove_quietly(path);
      continue;
    }
    const int status = post_report(text, "kept report");
    // Only now: a run killed during the post still finds the file.
    remove_quietly(path);
    // Removing the old file first also frees its place under the outbox limit. The report returns
    // with a higher count: "ab.1.json" is read as tries 2 and stored as "ab.2.json"; failing once
    // more makes it 3, and it is dropped.
    if (report_status_retryable(status)) {
      store_in_outbox(text, id, tries);
      // After one such failure the server is likely out of reach, so the other files wait for a
      // later start without using up a try.
      return;
    }
  }
}

// Works on one report at a time until a stop is asked for and the queue is empty, so a stop still
// drains what is queued. The lock is let go while a report is built, posted or filed; otherwise
// enqueue_report() would block its caller for the length of a post.
void report_thread_main(std::string session) {
  report_reserve_crash_stack();
  if (!report_held()) report_settle_earlier_runs(session);
  ReportService& s = report_service_state();
  std::unique_lock<std::mutex> hold(s.lock);
  for (;;) {
    while (s.queue.empty() && !s.stop) s.work.wait(hold);
    if (s.queue.empty()) break;
    QueuedReport r = std::move(s.queue.front());
    s.queue.pop_front();
    // Read under the lock, since wait_reports_idle() sets both fields under it. Once the deadline
    // is over, a report is filed with 0 tries because it was never posted.
    const bool past_deadline = s.stop && s.deadline < steady_now_ns();
    hold.unlock();
    if (past_deadline) {
      nlohmann::json body;
      build_report_json(body, r);
      std::string text;
      fit_report_size(text, body);
      store_in_outbox(text, body["id"].get<std::string>(), 0);
    } else if (report_enabled()) {
      send_or_requeue(std::move(r));
    }
    hold.lock();
  }
  s.finished = true;
  s.done.notify_all();
}

}  // namespace

ReportService& report_service_state() {
  // Made on first use and never destroyed: a report thread that wait_reports_idle() had to detach
  // may still use it while the process ends.
  static ReportService* s = new ReportService;
  return *s;
}

// Reads the lines report_start_session() writes. Unknown lines, such as the heading, are passed
// over, and a repeated key takes its last value. The result says only whether a session was named;
// a missing pid or log leaves that field as it was.
bool read_session_marker(const std::string& text, SessionMarkerInfo& out) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("pid ", 0) == 0) {
      out.pid = std::strtoul(line.c_str() + 4, nullptr, 10);
    } else if (line.rfind("session ", 0) == 0) {
      out.session = line.substr(8);
    } else if (line.rfind("log ", 0) == 0) {
      out.log_path = line.substr(4);
    }
  }
  return !out.session.empty();
}

// Splits "<id>.<tries>" and returns the count as it will stand after the coming post, so "ab.1"
// gives id "ab" and tries 2.
void parse_outbox_name(const std::string& stem, std::string& id, int& tries) {
  const size_t dot = stem.rfind('.');
  if (dot == std::string::npos) {
    id = stem;
    // A name without a count gets one above kMaxTries, so the report is posted once and not stored
    // again if that fails.
    tries = 4;
    return;
  }
  id = stem.substr(0, dot);
  const std::string digits = stem.substr(dot + 1);
  int n = 0;
  // Nine digits at most always fit an int, so stoi can't throw. Anything else counts as 0 earlier
  // tries.
  bool number = !digits.empty() && digits.size() <= 9;
  for (char c : digits) number = number && c >= '0' && c <= '9';
  if (number) n = std::stoi(digits);
  tries = n + 1;
}

// The order matters: settle_markers() looks for the crash files that settle_crash_files() deletes.
// The outbox comes last, so a report that fails in the first two steps is tried again here in the
// same run.
void report_settle_earlier_runs(const std::string& session) {
  settle_markers(session);
  settle_crash_files(session);
  settle_outbox();
}

void start_report_thread() {
  ReportService& s = report_service_state();
  std::string session;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    static bool once = false;  // one thread a process, also after shutdown
    if (once) return;
    once = true;
    // Set before the thread exists, so reports queued from now on are accepted and wait for it.
    s.started = true;
  }
  const nlohmann::json context = report_build_context();
  if (context.contains("session") && context["session"].is_string()) session = context["session"];
  s.thread = std::thread(report_thread_main, std::move(session));
}

void enqueue_report(QueuedReport report) {
  ReportService& s = report_service_state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // A report is dropped silently when the service isn't running or kMaxQueued reports already
    // wait; the caller is never held up.
    if (s.started && !s.finished && s.queue.size() < kMaxQueued) s.queue.push_back(std::move(report));
  }
  s.work.notify_one();
}

// Asks the thread to finish and waits for it up to the given time, plus half a second after filing
// what is left. The service takes no more reports afterwards.
void wait_reports_idle(double seconds) {
  ReportService& s = report_service_state();
  std::unique_lock<std::mutex> hold(s.lock);
  if (!s.started) return;
  const int64_t ms = static_cast<int64_t>(seconds * 1000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  s.stop = true;
  // The same deadline in the form the thread compares: 2.0 seconds give 2000 ms, or 2,000,000,000
  // ns from now.
  s.deadline = steady_now_ns() + ms * 1000000;
  s.work.notify_one();
  const auto finished = [&] { return s.finished; };
  if (!s.done.wait_until(hold, deadline, finished)) {
    // A post in progress outlasts the deadline: what is still queued is
    // filed here, so it survives the process ending under the thread.
    std::deque<QueuedReport> left;
    // Taking the whole queue under the lock means that no report is both filed here and handled by
    // the thread.
    left.swap(s.queue);
    hold.unlock();
    for (QueuedReport& r : left) {
      nlohmann::json body;
      build_report_json(body, r);
      std::string text;
      fit_report_size(text, body);
      store_in_outbox(text, body["id"].get<std::string>(), 0);
    }
    hold.lock();
    s.done.wait_until(hold, deadline + std::chrono::milliseconds(500), finished);
  }
  if (s.finished) {
    // The thread sets finished as its last step, so the join is short.
    hold.unlock();
    s.thread.join();
    hold.lock();
  } else {
    // A post may run for up to 20 seconds, so the thread is let go. Destroying or replacing a
    // std::thread that is still joinable would end the program.
    s.thread.detach();
  }
  s.started = false;
}

void clear_outbox() {
  for (const std::string& path : list_report_files(outbox_folder(), "", ".json")) remove_quietly(path);
}

// Lists the regular files whose name starts with the prefix and whose last extension equals the
// suffix; an empty prefix takes every name. The list is complete before a caller starts deleting,
// and a folder error just ends it.
std::vector<std::string> list_report_files(const std::string& folder, const std::string& prefix,
                                           const std::string& suffix) {
  std::vector<std::string> out;
  std::error_code ec;
  if (folder.empty()) return out;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0 || it->path().extension().string() != suffix) continue;
    out.push_back(it->path().string());
  }
  // Directory order isn't specified; sorting makes "the last three" and the order of posting the
  // same on each run.
  std::sort(out.begin(), out.end());
  return out;
}

// A missing file and an empty one both give an empty string.
std::string report_read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the report as "<id>.<tries>.json", the form parse_outbox_name() reads. When the outbox is
// full, the new report is dropped and the old ones stay.
void store_in_outbox(const std::string& text, const std::string& id, int tries) {
  if (tries >= kMaxTries || report_folder().empty()) {
    SDL_Log("report: tried %d times; dropped", tries);
    return;
  }
  if (list_report_files(outbox_folder(), "", ".json").size() >= kMaxOutbox) {
    SDL_Log("report: the outbox is full; this one is dropped");
    return;
  }
  std::ofstream out(outbox_folder() + id + "." + std::to_string(tries) + ".json", std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Status 0 means that no HTTP answer came. Request timeout, too many requests and server errors
// may pass with time; another refusal, such as 400, would come again for the same body, so it is
// final.
bool report_status_retryable(int status) { return status == 0 || status == 408 || status == 429 || status >= 500; }

void send_or_requeue(QueuedReport report) {
  nlohmann::json body;
  build_report_json(body, report);
  std::string text;
  fit_report_size(text, body);
  const int status = post_report(text, report.kind);
  // Stored with 1, as the post just made counts as the first try.
  if (report_status_retryable(status)) store_in_outbox(text, body["id"].get<std::string>(), 1);
}
