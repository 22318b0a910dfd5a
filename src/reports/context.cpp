// The report context: consent, folders, ids, the game's context of the
// moment, the user-name scrub and the buffers the crash writer reads.
#include <SDL.h>

#include <cstring>
#include <exception>
#include <random>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/time.h"
#include "src/app/build_info.h"
#include "src/app/run_log.h"
#include "src/reports/reports_internal.h"

namespace {

// Keeps the state that reports draw on and turns it into text. The setters store settings, the GPU
// and the game state under the ReportSettings lock and, while a session is active, have the
// context built again and published to static buffers, which a crash handler can read without
// locking or allocating. Live reports get theirs straight from report_build_context. The crash
// paths have to be set before a crash for the writer to find them, and scrub_user_paths replaces
// user names in paths with "~".
constexpr size_t kContextBytes = 65536;
constexpr size_t kPathBytes = 1024;

// Read by the crash writer without a lock: the main thread fills the spare
// buffer and then switches the index.
char g_context[2][kContextBytes];
// Holds 0 or 1. The buffers start zeroed, so a crash before the first publish reads an empty
// context.
std::atomic<uint32_t> g_context_index{0};
char g_crash_path[kPathBytes];
char g_fight_path[kPathBytes];
char g_log_path[kPathBytes];
char g_terminate_reason[512];

// size must be at least 1. Longer text is cut to size - 1 bytes, so the result is terminated in
// each case.
void copy_into(char* out, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

std::string cut(const std::string& text, size_t bytes) { return text.size() > bytes ? text.substr(0, bytes) : text; }

// Worked out once. Trailing separators go, so the prefix matches with or without one after it. A
// result under four bytes, such as "/", becomes empty, because replacing it everywhere would ruin
// ordinary text.
const std::string& home_prefix() {
  static const std::string prefix = [] {
    std::string home = platform_home_folder();
    while (home.size() >= 2 && (home.back() == '/' || home.back() == '\\')) home.pop_back();
    return home.size() >= 4 ? home : std::string();
  }();
  return prefix;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }
// A colon or white space ends a name just as a separator does, so in "/home/abc: not found" the
// name is "abc".
bool is_name_byte(char c) {
  return !is_separator(c) && c != ':' && c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r';
}

// The length of the match of ([/\\](?:home|Users|...)[/\\])[^/\\\s:]+ at
// i, with the group's length; 0 when none starts there.
size_t home_like_match(const std::string& t, size_t i, size_t& group) {
  if (i + 1 >= t.size()) return 0;
  // Each folder name starts with its own letter, so one is worth trying.
  const char* folder;
  switch (t[i + 1]) {
    case 'h':
      folder = "home";
      break;
    case 'U':
      folder = "Users";
      break;
    case 'u':
      folder = "users";
      break;
    case 'D':
      folder = "Documents and Settings";
      break;
    case 'm':
      folder = "media";
      break;
    case 'r':
      folder = "run/media";
      break;
    default:
      return 0;
  }
  const size_t n = std::strlen(folder);
  const size_t sep = i + 1 + n;
  // At least one name byte must follow the second separator, so "/home/" alone is no match.
  if (sep + 1 >= t.size() || t.compare(i + 1, n, folder) != 0 || !is_separator(t[sep]) || !is_name_byte(t[sep + 1])) {
    return 0;
  }
  size_t end = sep + 1;
  while (end < t.size() && is_name_byte(t[end])) ++end;
  // For "/home/abc/x" at 0, group is 6, the length of "/home/", and the result is 9, the length of
  // "/home/abc". The separator after the name stays outside the match.
  group = sep + 1 - i;
  return end - i;
}

}  // namespace

// Never freed, so code that runs during static destruction, or on a thread still alive at exit,
// can go on using it.
ReportSettings& report_settings_state() {
  static ReportSettings* s = new ReportSettings;
  return *s;
}

bool report_service_available() { return !report_settings_state().endpoint.empty(); }
bool report_enabled() {
  const ReportSettings& s = report_settings_state();
  return !s.endpoint.empty() && s.consent.load() == kConsentOn;
}
bool report_held() { return report_settings_state().held; }

bool report_should_ask() {
  const ReportSettings& s = report_settings_state();
  const char* ask = std::getenv("KESTRELGRIND_DEV_REPORT_ASK");
  // A value starting with 1 lifts the hold alone; the endpoint, the folder and a consent not yet
  // asked for are still required.
  const bool ignore_hold = ask && ask[0] == '1';
  return !s.endpoint.empty() && !s.reports_folder.empty() && (!s.held || ignore_hold) &&
         s.consent.load() == kConsentNotAsked;
}

int report_consent_state() { return report_settings_state().consent.load(); }
const std::string& report_folder() { return report_settings_state().reports_folder; }
std::string report_endpoint() { return report_settings_state().endpoint; }
std::string report_consent_path() { return report_folder() + "consent.txt"; }
std::string report_shot_path() { return report_folder().empty() ? std::string() : report_folder() + "shot.png"; }

double report_uptime() {
  const uint64_t start = report_settings_state().start_time;
  // A start time of 0 means the clock was never set, and gives 0 instead of a huge difference.
  return start == 0 ? 0.0 : static_cast<double>(platform_ticks_ns() - start) * 1e-9;
}

// The generator isn't thread-safe, so each draw is made under the lock. Ids are padded to 16 hex
// digits: 0xab becomes "00000000000000ab", which fills the 17 bytes with its terminator.
std::string report_new_id() {
  static std::mutex lock;
  static std::mt19937_64 generator = [] {
    uint64_t seed = 0;
    // The seed starts at 0, so if this call leaves it alone the time still makes it vary.
    platform_random_u64(&seed);
    return std::mt19937_64(seed ^ (static_cast<uint64_t>(std::time(nullptr)) << 20));
  }();
  uint64_t v;
  {
    std::lock_guard<std::mutex> hold(lock);
    v = generator();
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

void report_set_settings(ReportSettingsPairs pairs) {
  ReportSettings& s = report_settings_state();
  bool refresh;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.settings = std::move(pairs);
    refresh = s.session_active;
  }
  // Done after the lock is released: report_build_context takes the same lock, and a std::mutex
  // can't be locked twice by one thread.
  if (refresh) report_refresh_crash_context();
}

ReportSettingsPairs report_settings() {
  ReportSettings& s = report_settings_state();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.settings;
}

void report_set_gpu(const std::string& description) {
  ReportSettings& s = report_settings_state();
  bool refresh;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.gpu = description;
    refresh = s.session_active;
  }
  if (refresh) report_refresh_crash_context();
}

namespace {
// Bumped by every stored change, so a caller's own copy of what it stored
// last tells, without the lock, that nothing changed since.
std::atomic<uint64_t> g_game_state_generation{0};
struct LastGameState {
  // A starting value the counter doesn't reach in practice, so a thread's first call goes on to
  // the lock.
  uint64_t generation = UINT64_MAX;
  int32_t state = 0;
  bool fighting = false;
  std::string rules;
};
thread_local LastGameState t_last_game_state;
}  // namespace

// A call that repeats what this thread stored last returns before the lock while the generation
// stands still. Say thread A stores a change and moves the counter from 4 to 5: thread B's copy
// still says 4, so B's next call takes the lock and compares with the shared state, even with the
// same arguments as before.
void report_set_game_state(int32_t state, bool fighting, const std::string& rules) {
  LastGameState& last = t_last_game_state;
  if (last.generation == g_game_state_generation.load(std::memory_order_acquire) && last.state == state &&
      last.fighting == fighting && last.rules == rules) {
    return;
  }
  ReportSettings& s = report_settings_state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    last.generation = g_game_state_generation.load(std::memory_order_relaxed);
    last.state = state;
    last.fighting = fighting;
    last.rules = rules;
    // The shared state may hold these values already; then only the thread's copy is brought up to
    // date, with no bump and no refresh.
    if (s.game_state == state && s.fighting == fighting && s.rules == rules) return;
    s.game_state = state;
    s.fighting = fighting;
    s.rules = rules;
    // fetch_add returns the old value, so one more is the new generation. Without it this thread
    // would take its own change for someone else's.
    last.generation = g_game_state_generation.fetch_add(1, std::memory_order_release) + 1;
    if (!s.session_active) return;
  }
  report_refresh_crash_context();
}

const nlohmann::json& report_system_info() {
  static const nlohmann::json info = [] {
    nlohmann::json j = nlohmann::json::object();
    j["os"] = cut(scrub_user_paths(platform_os_description()), 200);
    j["platform"] = SDL_GetPlatform();
    j["cores"] = SDL_GetCPUCount();
    j["ram_mb"] = SDL_GetSystemRAM();
    return j;
  }();
  return info;
}

nlohmann::json report_build_context() {
  ReportSettings& s = report_settings_state();
  const BuildInfo& b = app_build_info();
  nlohmann::json c = nlohmann::json::object();
  c["session"] = s.session_id;
  c["build"] = {{"version", b.version},
                {"commit", b.commit},
                {"date", b.date},
                {"release", b.release},
                {"label", app_build_banner()}};
  // A copy, because the GPU is added below and the static object is shared and const.
  nlohmann::json system = report_system_info();
  nlohmann::json game = nlohmann::json::object();
  nlohmann::json settings = nlohmann::json::object();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    system["gpu"] = cut(s.gpu, 300);
    game["state"] = s.game_state;
    game["fighting"] = s.fighting;
    game["rules"] = cut(s.rules, 200);
    for (const auto& [key, value] : s.settings) settings[key] = cut(value, 64);
  }
  c["system"] = std::move(system);
  c["game"] = std::move(game);
  c["settings"] = std::move(settings);
  return c;
}

std::string report_json_text(const nlohmann::json& value) {
  // An indent of -1 puts everything on one line, with newlines inside strings escaped. The crash
  // file relies on that, as its reader takes the context from a single line. Invalid UTF-8 is
  // replaced, where the default would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void report_refresh_crash_context() { report_publish_crash_context(report_json_text(report_build_context())); }

// Works in two passes: the user's own home folder becomes "~", then other home-like folders keep
// their start and lose the name. With home "/home/abc", the text "/home/abc/a /Users/xyz/b"
// becomes "~/a /Users/~/b". The home pass comes first, because the other would leave "/home/~" and
// hide the match.
std::string scrub_user_paths(const std::string& text) {
  const std::string& home = home_prefix();
  std::string replaced;
  if (!home.empty() && text.find(home) != std::string::npos) {
    replaced = text;
    size_t from = 0;
    for (size_t at; (at = replaced.find(home, from)) != std::string::npos;) {
      // Each replacement shortens the text, since the prefix has at least four bytes, so the loop
      // ends.
      replaced.replace(at, home.size(), "~");
      // Earlier text held no match, so a new one can only overlap the "~".
      from = at + 1 > home.size() ? at + 1 - home.size() : 0;
    }
  }
  const std::string& t = home.empty() || replaced.empty() ? text : replaced;
  std::string out;
  out.reserve(t.size());
  const size_t n = t.size();
  size_t copied = 0;
  for (size_t i = 0; i < n;) {
    // Only a separator can start a match.
    const char c = t[i];
    if (c != '/' && c != '\\') {
      ++i;
      continue;
    }
    size_t group = 0;
    const size_t length = home_like_match(t, i, group);
    if (length == 0) {
      ++i;
      continue;
    }
    // Copies all since the last match up to and including the folder part; only the name is
    // swapped for "~".
    out.append(t, copied, i + group - copied);
    out += '~';
    i += length;
    copied = i;
  }
  out.append(t, copied, n - copied);
  return out;
}

// Fills and terminates the spare buffer before the index moves, so a crash during the copy still
// finds the previous text whole. Only one thread may publish at a time, or two would fill the same
// buffer. Text over 65535 bytes is cut.
void report_publish_crash_context(const std::string& text) {
  const uint32_t target = 1 - g_context_index.load();
  const size_t n = std::min(text.size(), kContextBytes - 1);
  std::memcpy(g_context[target], text.data(), n);
  g_context[target][n] = 0;
  g_context_index.store(target);
}

void report_crash_context_text(const char** text, size_t* length) {
  // The mask keeps the subscript at 0 or 1 whatever the index holds.
  const char* buffer = g_context[g_context_index.load() & 1];
  *text = buffer;
  *length = std::strlen(buffer);
}

void report_set_crash_paths(const std::string& crash_path, const std::string& fight_path) {
  copy_into(g_crash_path, kPathBytes, crash_path);
  copy_into(g_fight_path, kPathBytes, fight_path);
  // The log's path is copied at this moment; a later change shows only after another call.
  copy_into(g_log_path, kPathBytes, app_run_log());
}
const char* report_crash_path_buffer() { return g_crash_path; }
const char* report_fight_path_buffer() { return g_fight_path; }
const char* report_log_path_buffer() { return g_log_path; }
const char* report_terminate_reason() { return g_terminate_reason; }

// Rethrowing is how the handler gets at the exception's text. It is stored before abort(), so
// write_crash_file can add it to the reason. A terminate handler must not return.
void report_terminate_handler() {
  if (std::current_exception()) {
    try {
      throw;
    } catch (const std::exception& e) {
      copy_into(g_terminate_reason, sizeof g_terminate_reason, e.what());
    } catch (...) {
      copy_into(g_terminate_reason, sizeof g_terminate_reason, "an exception that isn't a std::exception");
    }
  } else {
    copy_into(g_terminate_reason, sizeof g_terminate_reason, "std::terminate");
  }
  std::abort();
}

void report_install_terminate_handler() { std::set_terminate(report_terminate_handler); }

// out needs 19 bytes: "0x", up to 16 digits and the terminator. Digits come out lowest first and
// are then reversed, and the do loop runs once for 0, giving "0x0". It calls no library function,
// so a signal handler can use it.
void report_format_hex(char* out, uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char digits[16];
  int n = 0;
  do {
    digits[n++] = kDigits[value & 15];
    value >>= 4;
  } while (value);
  out[0] = '0';
  out[1] = 'x';
  for (int i = 0; i < n; ++i) out[2 + i] = digits[n - 1 - i];
  out[2 + n] = 0;
}

void report_crash_on_purpose() {
  SDL_Log("report: crashing on purpose (KESTRELGRIND_DEV_CRASH)");
  // volatile makes the address a run-time value and keeps the store in place.
  static volatile uintptr_t where = 0x10;
  *reinterpret_cast<volatile int*>(where) = 1;
  // Ends the process should the write not fault.
  __builtin_trap();
}
