// The report session: the context filled at start-up, the player's answer,
// the session's marker, hooks, thread and watchdog, and the shutdown.
#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/lsexp/sexp.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/time.h"
#include "src/app/run_log.h"
#include "src/reports/reports_internal.h"
#include "src/ui/ui.h"

namespace {

using namespace lsexp;

const char* consent_word(int consent) {
  return consent == kConsentOn ? "on" : consent == kConsentOff ? "off" : "not asked yet";
}

// The report server's address and token are settings beside the program,
// overridden by the environment; without them nothing is sent anywhere.
void read_server_settings(std::string& endpoint, std::string& token) {
  std::string path;
  ui_base_path(&path, "assets/reports.sexp");
  const std::string text = report_read_file(path);
  SexpDocument doc = sexp_parse(text);
  // Runs until the first index without a valid form. When a setting appears twice, the later form
  // wins.
  for (size_t i = 0;; ++i) {
    SexpRef form = sexp_doc_form(doc, i);
    if (!sexp_is_valid(form)) break;
    SexpRef value = sexp_arg(form, 0);
    if (sexp_atom_is(sexp_head(form), "endpoint")) endpoint = std::string(sexp_text(value));
    if (sexp_atom_is(sexp_head(form), "token")) token = std::string(sexp_text(value));
  }
  // A variable that is set but empty doesn't override the file.
  if (const char* url = std::getenv("KESTRELGRIND_REPORT_URL"); url && *url) endpoint = url;
  if (const char* t = std::getenv("KESTRELGRIND_REPORT_TOKEN"); t && *t) token = t;
}

// Only the first word counts, and only "yes" or "no" is an answer. A missing, empty or garbled
// file means the player hasn't been asked.
int read_consent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string word;
  if (!(in >> word)) return kConsentNotAsked;
  return word == "yes" ? kConsentOn : word == "no" ? kConsentOff : kConsentNotAsked;
}

}  // namespace

// Runs once a process. The settings are filled in before the consent is looked at, because a
// stored "yes" starts the session at once and that needs the id, folder and endpoint.
void report_startup(bool automated_run) {
  ReportSettings& s = report_settings_state();
  if (s.started) return;
  s.started = true;
  s.start_time = platform_ticks_ns();
  const char* reports = std::getenv("KESTRELGRIND_REPORTS");
  // An automated run is held unless the variable starts with '1'. A held run may still open a
  // session, but it gets no watchdog.
  s.held = automated_run && !(reports && reports[0] == '1');
  s.session_id = report_new_id();
  read_server_settings(s.endpoint, s.token);
  const std::string pref = platform_pref_path("Duskmantle", "Duskmantle");
  // The closing slash matters: the report paths are made by plain joining of text.
  if (!pref.empty()) s.reports_folder = pref + "reports/";
  // With no endpoint there is nowhere to send to, so the stored answer isn't read and no session
  // starts.
  if (s.endpoint.empty()) return;
  s.consent.store(s.reports_folder.empty() ? kConsentNotAsked : read_consent(report_consent_path()));
  SDL_Log("report: bug reports %s", consent_word(s.consent.load()));
  if (s.consent.load() == kConsentOn) report_start_session();
}

// Stores the player's answer and acts on it. Without a folder or an endpoint the call changes
// nothing.
void report_set_enabled(bool on) {
  ReportSettings& s = report_settings_state();
  if (s.reports_folder.empty() || s.endpoint.empty()) return;
  s.consent.exchange(on ? kConsentOn : kConsentOff);
  // The stream below creates a file but not its folder.
  platform_create_directory(s.reports_folder);
  {
    std::ofstream out(report_consent_path(), std::ios::binary | std::ios::trunc);
    out << (on ? "yes\n" : "no\n");
  }
  SDL_Log("report: bug reports %s", on ? "on" : "off");
  if (on) {
    report_start_session();
  } else {
    // A "no" also deletes reports kept from earlier. The session itself stays open until shutdown,
    // and the report thread checks the setting before it sends a queued report.
    clear_outbox();
  }
}

// Opens the session once; a later "yes" in the same run finds session_active set and returns.
void report_start_session() {
  ReportSettings& s = report_settings_state();
  if (s.session_active || s.reports_folder.empty() || s.endpoint.empty()) return;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.session_active = true;
  }
  // Made before the thread starts, because store_in_outbox() writes into this folder without
  // creating it.
  platform_create_directory(s.reports_folder + "outbox");
  s.marker_path = s.reports_folder + "running-" + s.session_id + ".txt";
  {
    // The marker stands for "this run hasn't ended cleanly"; settle_markers() of a later run reads
    // these keys. The block closes the file, so its text is written out before the next steps.
    std::ofstream out(s.marker_path, std::ios::binary | std::ios::trunc);
    out << "duskmantle-session 1\npid " << platform_process_id() << "\nsession " << s.session_id << "\nlog "
        << app_run_log() << "\n";
  }
  report_refresh_crash_context();
  // Both names carry the session id, which is how a later run matches a crash file and its fight
  // data to the marker.
  report_install_crash_hooks(s.reports_folder + "crash-" + s.session_id + ".txt",
                             s.reports_folder + "crash-" + s.session_id + ".fight");
  start_report_thread();
  if (!s.held) report_watchdog_start();
}

// The watchdog stops first, so the wait below can't be taken for a hang. The marker goes last: a
// process killed while waiting still counts as an unclean exit at the next start.
void report_shutdown() {
  ReportSettings& s = report_settings_state();
  if (!s.started || s.shut_down) return;
  s.shut_down = true;
  if (!s.session_active) return;
  report_watchdog_stop();
  wait_reports_idle(2.0);
  std::error_code ec;
  platform_remove_path(s.marker_path);
}
