// Problem reports: opt-in consent, the game's context of the moment, the
// rate-limited queue, a background thread that posts JSON bodies and keeps
// failed ones in an outbox, crash hooks that leave a crash file for the next
// run, and a hang watchdog. Nothing leaves the machine unless the player
// agreed and an endpoint is configured (assets/reports.sexp or
// KESTRELGRIND_REPORT_URL). The service's own records live in
// reports_internal.h, so the game's callers compile without JSON or threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using ReportSettingsPairs = std::vector<std::pair<std::string, std::string>>;

enum ConsentState : int32_t { kConsentNotAsked = 0, kConsentOn = 1, kConsentOff = 2 };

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
std::string scrub_user_paths(const std::string& text);
// "0x" and the lower-case hex digits without leading zeros; out holds 19 bytes.
void report_format_hex(char* out, uint64_t value);
[[noreturn]] void report_crash_on_purpose();

// ---- queue ------------------------------------------------------------------
bool report_queue(const std::string& kind, const std::string& message, const std::vector<uint8_t>& fight,
                  const std::vector<std::string>& stack);
void report_player_report(std::string& text, const std::string& note, const std::string& picture_path,
                          const std::vector<uint8_t>& fight);
// Tests of report_queue's callers watch every call here, whatever the
// consent; null stops watching.
using ReportQueueObserver = void (*)(const std::string& kind, const std::string& message);
void report_observe_queue(ReportQueueObserver observer);
void wait_reports_idle(double seconds);

// ---- crash hooks and hang watchdog -------------------------------------------
bool report_install_crash_hooks(const std::string& crash_path, const std::string& fight_path);
void report_frame_heartbeat();
// Allows the hang watchdog `seconds` more before a missing frame counts as
// a hang (long loads ask for it); any thread. Cleared by the next frame.
void report_grant_hang_allowance(double seconds);
// The allowance granted last, in nanoseconds.
int64_t report_hang_allowance_ns();
void report_watchdog_start();
void report_watchdog_stop();

// ---- session ----------------------------------------------------------------
void report_startup(bool automated_run);
void report_set_enabled(bool on);
void report_start_session();
void report_shutdown();
