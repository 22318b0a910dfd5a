// Problem reports. Least form: reports are kept in memory for the run (and
// logged) instead of being sent; sessions, consent and the watchdog come later.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FrontEnd;
struct Ui;
union SDL_Event;

struct QueuedReport {
  std::string kind;
  std::string message;       // ends with the replay note when the fight was left out
  std::string replay;        // the packed fight record in base64, empty without one
  int64_t replay_bytes = 0;  // the record's size before packing
};

void report_startup(int argc, char** argv, bool held);
bool report_queue(const std::string& kind, const std::string& message, const std::string& attachment,
                  const std::vector<std::string>& log_lines);
void report_set_gpu(const std::string& description);
// The install settings' effective values as (key, value) texts, replacing
// the earlier ones under the report context's lock; every report carries them.
using ReportSettingsPairs = std::vector<std::pair<std::string, std::string>>;
void report_set_settings(ReportSettingsPairs pairs);
// A copy of the pairs stored last.
ReportSettingsPairs report_settings();
void report_frame_heartbeat();
// Allows the hang watchdog `seconds` more before a missing frame counts as
// a hang (long loads ask for it); any thread.
void report_grant_hang_allowance(double seconds);
// The allowance granted last, in nanoseconds.
int64_t report_hang_allowance_ns();
std::string report_screen_shot_request(const FrontEnd& front_end);
void report_shutdown();
// What report_queue has taken in this process, oldest first.
const std::vector<QueuedReport>& report_queued();
// Whether reports can be sent: never while they stay in memory.
bool report_service_available();

// The bug-report screen's hooks in the front end's tick and event router.
// Least form: the screen never opens (there is nothing to send to), so the
// update and draw do nothing and no event is taken.
void report_screen_update(FrontEnd& fe, Ui& ui);
void report_screen_draw(FrontEnd& fe, Ui& ui);
bool report_screen_event(FrontEnd& fe, Ui& ui, const SDL_Event& event);
void report_clear_queued();

// The body's replay field from a fight record (nothing for an empty one): the
// packed record in base64 with its plain size, or, when it fails to pack or
// packs above 1.5 MiB, a note with the packed size on the message.
void report_replay_field(const std::vector<uint8_t>& fight, QueuedReport& report);
std::string base64_encode(const std::vector<uint8_t>& bytes);

// Least form of the crash hooks: the fight file. On SIGSEGV, SIGBUS, SIGILL,
// SIGFPE or SIGABRT a handler on its own signal stack writes the fight in
// progress to `fight_path` with write(2), deletes the file when it stayed
// empty, and lets the signal end the process. The crash file, the stack
// trace and the report context come with the reports' crash hooks.
bool report_install_fight_hooks(const std::string& fight_path, std::string& error);
