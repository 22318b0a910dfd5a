/*
 * Copies SDL's log messages into a file for the run while still passing them to the output
 * installed before. open_common hooks run_log_output into SDL, settles the folder, deletes surplus
 * old logs and opens the new one; from then on a message reaches the console first and the file
 * second. write_log_only adds lines that skip the console. They share one RunLog, whose mutex
 * keeps lines in the file whole. After close_run_log the log can't be opened again in the same
 * process.
 */
#include "src/app/run_log.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/app.h"
#include "platform/fs.h"
#include "platform/time.h"
#include "src/app/user_folder.h"

namespace {

struct RunLog {
  FILE* file = nullptr;
  std::string path;
  std::mutex mutex;
  SDL_LogOutputFunction previous_output = nullptr;
  void* previous_userdata = nullptr;
  uint64_t start_ns = 0;
};

// Built on first use and kept until the program exits, so the address given to SDL as userdata
// stays valid.
RunLog& run_log() {
  static RunLog log;
  return log;
}

// Info lines get neither word nor separator, so the message follows the time directly; a priority
// outside the list is marked "info: ".
void priority_word(int priority, const char** word, const char** sep) {
  *sep = ": ";
  switch (priority) {
    case SDL_LOG_PRIORITY_VERBOSE:
      *word = "verbose";
      return;
    case SDL_LOG_PRIORITY_DEBUG:
      *word = "debug";
      return;
    case SDL_LOG_PRIORITY_INFO:
      *word = "";
      *sep = "";
      return;
    case SDL_LOG_PRIORITY_WARN:
      *word = "warn";
      return;
    case SDL_LOG_PRIORITY_ERROR:
      *word = "error";
      return;
    case SDL_LOG_PRIORITY_CRITICAL:
      *word = "critical";
      return;
    default:
      *word = "info";
      return;
  }
}

// A line that the log alone receives: the cause after a failure's message.
void write_log_only(const char* line) {
  RunLog& log = run_log();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (!log.file) return;
  const double secs = static_cast<double>(platform_ticks_ns() - log.start_ns) * 1e-9;
  std::fprintf(log.file, "%9.3f %s\n", secs, line);
  std::fflush(log.file);
}

void log_message(const std::string& m) {
  if (!m.empty()) SDL_Log("%s", m.c_str());
}

void open_common(const std::string* folder_override, int argc, char** argv, int keep) {
  RunLog& log = run_log();
  // A second pass would save run_log_output as its own predecessor and recurse without end, so one
  // call gets through, even if it then opens no file.
  if (log.file || log.start_ns != 0) return;
  // Static because stdout keeps using the buffer after this function returns.
  static char stdout_buffer[65536];
  std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
  log.start_ns = platform_ticks_ns();
  if (log.start_ns == 0) log.start_ns = 1;  // 0 means "never opened"
  SDL_LogGetOutputFunction(&log.previous_output, &log.previous_userdata);
  SDL_LogSetOutputFunction(
      [](void* u, int c, SDL_LogPriority p, const char* m) { run_log_output(u, c, static_cast<int>(p), m); }, &log);

  // Runs before the logs folder is created, as that folder alone would make the current user
  // folder non-empty and stop the move. The message is held back so that it lands in the file too;
  // the early returns still log it.
  const std::string migration = folder_override ? std::string() : migrate_user_folder();
  if (const char* env = std::getenv("KESTRELGRIND_RUN_LOG"); env && env[0] == '0') {
    log_message(migration);
    return;
  }
  std::string folder;
  if (folder_override) {
    folder = *folder_override;
    if (!folder.empty() && folder.back() != '/') folder += '/';
  } else {
    const std::string pref = app_user_folder();
    if (pref.empty()) {
      log_message(migration);
      return;
    }
    folder = pref + "logs/";
  }
  if (!platform_create_directory(folder)) {
    log_message(migration);
    return;
  }
  std::vector<std::string> names;
  platform_glob_directory(folder, "run-*.log", &names);
  std::sort(names.begin(), names.end());
  // The zero-padded names sort oldest first. With keep at 3 and five old logs, drop is 3: two stay
  // and the new one makes three. A keep of 0 or less deletes nothing.
  if (keep > 0 && static_cast<int>(names.size()) >= keep) {
    const size_t drop = names.size() - static_cast<size_t>(keep) + 1;
    for (size_t i = 0; i < drop; ++i) platform_remove_path(folder + names[i]);
  }

  int64_t now = 0;
  PlatformDateTime dt;
  platform_wall_clock_ns(&now);
  platform_local_date_time(now, &dt);
  char name[64];
  std::snprintf(name, sizeof name, "run-%04d%02d%02d-%02d%02d%02d.log", dt.year, dt.month, dt.day, dt.hour, dt.minute,
                dt.second);
  const std::string path = folder + name;
  // Append mode, so two runs started in the same second share a file instead of the later one
  // erasing the earlier.
  FILE* f = std::fopen(path.c_str(), "a");
  if (!f) {
    log.path.clear();
    log_message(migration);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    log.file = f;
    log.path = path;
  }
  platform_set_log_line_writer(write_log_only);
  std::string command;
  for (int i = 0; i < argc; ++i) {
    if (i) command += ' ';
    command += argv[i];
  }
  const int v = platform_sdl_version();
  SDL_Log("run: %04d-%02d-%02d %02d:%02d:%02d, SDL %d.%d.%d (%s), %s", dt.year, dt.month, dt.day, dt.hour, dt.minute,
          dt.second, v / 1000000, (v / 1000) % 1000, v % 1000, SDL_GetRevision(), command.c_str());
  SDL_Log("run: this log is %s", log.path.c_str());
  log_message(migration);
}

}  // namespace

void run_log_output(void* userdata, int category, int priority, const char* message) {
  RunLog& log = *static_cast<RunLog*>(userdata);
  if (log.previous_output) {
    // Console output of several threads stays untorn.
    flockfile(stdout);
    log.previous_output(log.previous_userdata, category, static_cast<SDL_LogPriority>(priority), message);
    funlockfile(stdout);
  }
  std::lock_guard<std::mutex> lock(log.mutex);
  if (log.file) {
    const uint64_t now = platform_ticks_ns();
    const double secs = static_cast<double>(now - log.start_ns) * 1e-9;
    const char* word;
    const char* sep;
    priority_word(priority, &word, &sep);
    std::fprintf(log.file, "%9.3f %s%s%s\n", secs, word, sep, message);
    std::fflush(log.file);
  }
}

void open_run_log(int argc, char** argv, int keep) { open_common(nullptr, argc, argv, keep); }

void open_run_log_in(const std::string& log_folder, int argc, char** argv, int keep) {
  open_common(&log_folder, argc, argv, keep);
}

const std::string& app_run_log() { return run_log().path; }

void close_run_log() {
  RunLog& log = run_log();
  bool has_file;
  {
    // The lock ends before the SDL_Log below, because run_log_output takes the same mutex and
    // would deadlock.
    std::lock_guard<std::mutex> lock(log.mutex);
    has_file = log.file != nullptr;
  }
  if (has_file) SDL_Log("run: the end");
  platform_set_log_line_writer(nullptr);
  // If nothing was ever opened, no output was saved, and restoring would install a null one.
  if (log.start_ns != 0) SDL_LogSetOutputFunction(log.previous_output, log.previous_userdata);
  std::lock_guard<std::mutex> lock(log.mutex);
  if (log.file) {
    std::fclose(log.file);
    log.file = nullptr;
  }
}
