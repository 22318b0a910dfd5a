// Problem reports: opt-in consent, the game's context of the moment, the
// rate-limited queue, a background thread that posts JSON bodies and keeps
// failed ones in an outbox, crash hooks that leave a crash file for the next
// run, and a hang watchdog. Nothing leaves the machine unless the player
// agreed and an endpoint is configured (assets/reports.sexp or
// KESTRELGRIND_REPORT_URL).
#pragma once
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/time.h"

struct FrontEnd;
struct Ui;
union SDL_Event;
struct PlatformFault;

using ReportSettingsPairs = std::vector<std::pair<std::string, std::string>>;

enum ConsentState : int32_t { kConsentNotAsked = 0, kConsentOn = 1, kConsentOff = 2 };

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

// ---- context ----------------------------------------------------------------
bool report_service_available();
bool report_enabled();
bool report_held();
bool report_should_ask();
int report_consent_state();
const std::string& report_folder();
std::string report_endpoint();
std::string report_consent_path();
std::string report_shot_path();
double report_uptime();
std::string report_new_id();
// The install settings' effective values as (key, value) texts.
void report_set_settings(ReportSettingsPairs pairs);
// A copy of the pairs stored last.
ReportSettingsPairs report_settings();
void report_set_gpu(const std::string& description);
void report_set_game_state(int32_t state, bool fighting, const std::string& rules);
nlohmann::json report_build_context();
const nlohmann::json& report_system_info();
void report_refresh_crash_context();
std::string scrub_user_paths(const std::string& text);
void report_publish_crash_context(const std::string& text);
void report_crash_context_text(const char** text, size_t* length);
void report_set_crash_paths(const std::string& crash_path, const std::string& fight_path);
const char* report_crash_path_buffer();
const char* report_fight_path_buffer();
const char* report_log_path_buffer();
const char* report_terminate_reason();
void report_install_terminate_handler();
void report_terminate_handler();
// "0x" and the lower-case hex digits without leading zeros; out holds 19 bytes.
void report_format_hex(char* out, uint64_t value);
[[noreturn]] void report_crash_on_purpose();
// Compact JSON: sorted keys, raw UTF-8, invalid sequences as U+FFFD.
std::string report_json_text(const nlohmann::json& value);

// ---- record and queue -------------------------------------------------------
void report_make(QueuedReport& out, const std::string& kind, const std::string& message);
bool report_allowed(ReportSettings& settings, const std::string& kind, std::string& refusal);
bool report_queue(const std::string& kind, const std::string& message, const std::vector<uint8_t>& fight,
                  const std::vector<std::string>& stack);
void report_player_report(std::string& text, const std::string& note, const std::string& picture_path,
                          const std::vector<uint8_t>& fight);
// Tests of report_queue's callers watch every call here, whatever the
// consent; null stops watching.
using ReportQueueObserver = void (*)(const std::string& kind, const std::string& message);
void report_observe_queue(ReportQueueObserver observer);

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
void wait_reports_idle(double seconds);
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
bool report_install_crash_hooks(const std::string& crash_path, const std::string& fight_path);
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
void report_frame_heartbeat();
// Allows the hang watchdog `seconds` more before a missing frame counts as
// a hang (long loads ask for it); any thread. Cleared by the next frame.
void report_grant_hang_allowance(double seconds);
// The allowance granted last, in nanoseconds.
int64_t report_hang_allowance_ns();
void report_watchdog_start();
void report_watchdog_stop();
// One wake of the watchdog at `now`: true when this wake sees a hang, with
// its length in seconds. Holds the thread's memory of its previous wake and
// whether it already reported.
struct WatchdogTrack {
  uint64_t previous_wake = 0;
  bool reported = false;
};
bool watchdog_wake(WatchdogTrack& track, HangWatchdog& dog, uint64_t now, double& seconds);

// ---- session ----------------------------------------------------------------
void report_startup(bool automated_run);
void report_set_enabled(bool on);
void report_start_session();
void report_shutdown();

// The bug-report screen's hooks in the front end's tick and event router.
// Least form: the screen never opens, so the update and draw do nothing and
// no event is taken; it publishes the game state every tick.
std::string report_screen_shot_request(const FrontEnd& front_end);
void report_screen_update(FrontEnd& fe, Ui& ui);
void report_screen_draw(FrontEnd& fe, Ui& ui);
bool report_screen_event(FrontEnd& fe, Ui& ui, const SDL_Event& event);
