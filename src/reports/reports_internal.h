// The report service's own records: the context, the queued report, the
// report thread and outbox, the body and upload, the crash file and the hang
// watchdog. For src/reports and its tests; the game calls reports.h.
#pragma once
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/time.h"
#include "src/reports/reports.h"

struct PlatformFault;

// The process-wide report context, made on first use and never destroyed.
struct ReportSettings {
  std::mutex lock;  // GPU text, settings pairs, game state, rules, rate limits
  std::string reports_folder;
  std::string session_id;
  std::string endpoint;
  std::string token;  // sent only in X-Duskmantle-Token
  std::atomic<int32_t> consent{kConsentNotAsked};
  bool held = false;
  bool started = false;
  bool session_active = false;
  bool shut_down = false;
  ReportSettingsPairs settings;
  std::string gpu;
  int32_t game_state = -1;
  bool fighting = false;
  std::string rules = "retail";
  std::set<std::string> kinds_sent;
  int32_t reports_counted = 0;
  double last_report_time = -1e9;
  std::string marker_path;
  uint64_t start_time = 0;
};
ReportSettings& report_settings_state();

// One report on its way to the report thread.
struct QueuedReport {
  std::string kind;
  std::string message;
  std::string note;
  std::string shot_path;
  std::vector<uint8_t> fight;
  std::vector<std::string> stack;
  nlohmann::json context;
  std::string log_path;
  int64_t uptime = 0;
};

nlohmann::json report_build_context();
const nlohmann::json& report_system_info();
void report_refresh_crash_context();
void report_publish_crash_context(const std::string& text);
void report_crash_context_text(const char** text, size_t* length);
void report_set_crash_paths(const std::string& crash_path, const std::string& fight_path);
const char* report_crash_path_buffer();
const char* report_fight_path_buffer();
const char* report_log_path_buffer();
const char* report_terminate_reason();
void report_install_terminate_handler();
void report_terminate_handler();
// Compact JSON: sorted keys, raw UTF-8, invalid sequences as U+FFFD.
std::string report_json_text(const nlohmann::json& value);

// ---- record and queue -------------------------------------------------------
void report_make(QueuedReport& out, const std::string& kind, const std::string& message);
bool report_allowed(ReportSettings& settings, const std::string& kind, std::string& refusal);

// ---- report thread and outbox ----------------------------------------------
struct ReportService {
  std::mutex lock;
  std::condition_variable work;
  std::condition_variable done;
  std::deque<QueuedReport> queue;
  bool stop = false;
  bool finished = false;
  bool started = false;
  int64_t deadline = 0;
  std::thread thread;
};
ReportService& report_service_state();
void start_report_thread();
void enqueue_report(QueuedReport report);
void clear_outbox();
std::vector<std::string> list_report_files(const std::string& folder, const std::string& prefix,
                                           const std::string& suffix);
std::string report_read_file(const std::string& path);
void store_in_outbox(const std::string& text, const std::string& id, int tries);
void send_or_requeue(QueuedReport report);
bool report_status_retryable(int status);
// The earlier runs' markers, crash files and outbox (the report thread's
// first steps); session is this run's id.
void report_settle_earlier_runs(const std::string& session);
struct SessionMarkerInfo {
  unsigned long pid = 0;
  std::string session;
  std::string log_path;
};
bool read_session_marker(const std::string& text, SessionMarkerInfo& out);
// "<id>.<tries>.json" stem: the next try count and the id.
void parse_outbox_name(const std::string& stem, std::string& id, int& tries);

// ---- body and upload --------------------------------------------------------
void build_report_json(nlohmann::json& out, QueuedReport& report);
void fit_report_size(std::string& out, nlohmann::json& body);
int post_report(const std::string& body, const std::string& label);
int http_post_json(const std::string& url, const std::string& body, double seconds, std::string& error);
std::string base64_encode(const std::vector<uint8_t>& bytes);
std::string base64_encode(const std::string& bytes);
std::string encode_shot_base64(const std::string& path);

// ---- crash hooks and crash file ---------------------------------------------
struct CrashFileInfo {
  std::string reason;
  std::string log_path;
  std::string context;
  std::vector<std::string> stack;
};
bool report_reserve_crash_stack();
// Writes the crash file and the fight file from the crashing thread; fault
// is null for the hooks without one (abort, a pure virtual call).
void write_crash_file(const PlatformFault* fault, const char* hook_reason);
bool read_crash_file(const std::string& path, CrashFileInfo& info);
bool read_crash_text(const std::string& text, CrashFileInfo& info);

// ---- hang watchdog ----------------------------------------------------------
struct HangWatchdog {
  std::mutex lock;
  PlatformCondition wake;
  std::thread thread;
  bool started = false;
  bool stop = false;
  std::atomic<int64_t> last_frame{0};
  std::atomic<uint64_t> allowance{0};
};
HangWatchdog& report_watchdog_state();
// One wake of the watchdog at `now`: true when this wake sees a hang, with
// its length in seconds. Holds the thread's memory of its previous wake and
// whether it already reported.
struct WatchdogTrack {
  uint64_t previous_wake = 0;
  bool reported = false;
};
bool watchdog_wake(WatchdogTrack& track, HangWatchdog& dog, uint64_t now, double& seconds);
