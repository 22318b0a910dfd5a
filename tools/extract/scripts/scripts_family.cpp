#include "tools/extract/scripts/scripts_family.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/pack_cook.h"
#include "tools/extract/scripts/script_commands.h"

namespace {

constexpr int32_t kMusicShuffled = 202;
constexpr uint8_t kPredicateLast = 74, kTournamentLast = 55, kStageLast = 3, kRuleLast = 27, kNightLast = 1;

// One row of the console's event policy table.
struct PolicyRow {
  int32_t state = 0;
  uint32_t from = 0, to = 0;
  int8_t prereq_first = 0, prereq_last = 0, repeat = 0;
  uint8_t predicate = 0, tournament = 0, stage = 0, rule = 0, night = 0, enabled = 0;
  int8_t background = 0;
  int8_t cast[6] = {};
  int16_t music = 0;
  float volume = 0;
};

PolicyRow read_policy_row(const XbeImage& xbe, int32_t row) {
  uint8_t b[EVENT_POLICY_ROW_SIZE];
  xbe.read_bytes(EVENT_POLICY_ADDRESS + EVENT_POLICY_ROW_SIZE * static_cast<uint32_t>(row), b, sizeof b);
  PolicyRow r;
  std::memcpy(&r.state, b + 0, 4);
  std::memcpy(&r.from, b + 4, 4);
  std::memcpy(&r.to, b + 8, 4);
  r.prereq_first = static_cast<int8_t>(b[12]);
  r.prereq_last = static_cast<int8_t>(b[13]);
  r.repeat = static_cast<int8_t>(b[14]);
  r.predicate = b[15];
  r.tournament = b[16];
  r.stage = b[17];
  r.rule = b[18];
  r.night = b[19];
  r.enabled = b[20];
  r.background = static_cast<int8_t>(b[22]);
  for (int k = 0; k < 6; ++k) r.cast[k] = static_cast<int8_t>(b[23 + k]);
  std::memcpy(&r.music, b + 30, 2);
  std::memcpy(&r.volume, b + 32, 4);
  return r;
}

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

std::string trigger_line(int32_t index, const PolicyRow& r) {
  std::string line = "  (trigger " + std::to_string(index) + " (from " + hex(r.from) + ") (to " + hex(r.to) + ")";
  if (r.enabled == 0) line += " (help-only)";
  if (r.prereq_first != 0 || r.prereq_last != 0) {
    line += r.prereq_first == r.prereq_last
                ? " (needs " + std::to_string(r.prereq_first) + ")"
                : " (needs-range " + std::to_string(r.prereq_first) + " " + std::to_string(r.prereq_last) + ")";
  }
  if (r.repeat == 1)
    line += " (once)";
  else if (r.repeat == -1)
    line += " (repeatable)";
  else
    line += " (repeat " + std::to_string(r.repeat) + ")";
  auto piece = [&](const char* key, uint8_t value, uint8_t last) {
    if (value <= last) line += std::string(" (") + key + " " + std::to_string(value) + ")";
  };
  piece("predicate", r.predicate, kPredicateLast);
  piece("tournament", r.tournament, kTournamentLast);
  piece("area", r.stage, kStageLast);
  piece("rule", r.rule, kRuleLast);
  piece("night", r.night, kNightLast);
  return line + ")\n";
}

std::string policy_line(const PolicyRow& r, const std::vector<std::string>& backgrounds,
                        const std::vector<std::string>& cast) {
  std::string line = "  (policy (background ";
  line += r.background >= 0 && r.background < SCRIPT_BACKGROUNDS ? backgrounds[static_cast<size_t>(r.background)]
                                                                 : std::string("none");
  line += ") (cast";
  for (const int8_t c : r.cast) {
    if (c < 0) break;
    line += " " + (c < SCRIPT_CAST_NAMES ? cast[static_cast<size_t>(c)] : std::to_string(c));
  }
  line += ") (music ";
  line += r.music == kMusicShuffled ? "shuffled" : r.music == -1 ? "keep" : std::to_string(r.music);
  char volume[32];
  std::snprintf(volume, sizeof volume, "%.9g", static_cast<double>(r.volume));
  return line + ") (volume " + volume + "))\n";
}

std::string script_form(const ExtractSource& source, const FontGlyphTable& font, const EventScript& script,
                        const std::vector<PolicyRow>& policy, const std::vector<std::string>& backgrounds,
                        const std::vector<std::string>& cast, int32_t& commands) {
  std::string text = "\n(script " + script.name + " (address " + hex(script.address) + ") (commands " +
                     std::to_string(script.commands.size()) + ")";
  text += script.state >= 0 ? " (state " + hex(static_cast<uint32_t>(script.state)) + ")\n" : std::string("\n");
  if (script.state >= 0) {
    bool first = true;
    for (size_t row = 0; row < policy.size(); ++row) {
      if (policy[row].state != script.state) continue;
      text += trigger_line(static_cast<int32_t>(row), policy[row]);
      if (first) text += policy_line(policy[row], backgrounds, cast);
      first = false;
    }
  }
  if (!script.used_by.empty()) {
    text += "  (used-by";
    for (const std::string& u : script.used_by) text += " " + u;
    text += ")\n";
  }
  return text + write_script_commands(source.xbe, font, cast, script, commands) + ")\n";
}

std::string file_header(const std::string& file) {
  const std::string family = file.rfind("talk_", 0) == 0 ? "talk" : file;
  return ";; Event scripts of the console game (docs/text-and-scripts.md): commands in order, text pairs merged,\n"
         ";; a label wherever the interpreter's walk restarts (after each wait). Texts by id in\n"
         ";; data/text/" +
         family + ".sexp; the comment is that text for reading.\n";
}

// The family's files, written in name order on a thread of their own. Each
// name is first made, empty, while the used-by pass runs (making a file is
// most of its writing's time, and the system's), then each file is written
// once its text is handed over, beside the forms of the next ones. Only
// names that don't exist yet are made ahead, so no older file changes
// before its turn; files made ahead and never reached (a write failed before
// them) are removed again, as if never begun. A made file stays open for its
// writing when the process may hold that many files and a good many more.
// The thread holds what it shares with the caller and ends on its own: the
// caller waits for its work, not for its end.
class FileWriter {
 public:
  explicit FileWriter(std::vector<std::string> paths) : shared_(std::make_shared<Shared>(std::move(paths))) {
    try {
      std::thread([shared = shared_] { shared->run(); }).detach();
      threaded_ = true;
    } catch (const std::system_error&) {
      // No thread: each file is written in its turn, by hand().
    }
  }
  ~FileWriter() {
    Shared& s = *shared_;
    {
      std::unique_lock lock(s.mutex);
      s.stop = true;
      s.wake.notify_all();
      if (threaded_) s.wake.wait(lock, [&] { return s.ended; });
    }
    for (size_t i = s.reached; i < s.paths.size(); ++i) {
      if (s.made[i] == kNotMade) continue;
      if (s.made[i] >= 0) ::close(s.made[i]);
      ::unlink(s.paths[i].c_str());
    }
  }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // The text of the next file (in path order).
  void hand(std::string text) {
    Shared& s = *shared_;
    if (!threaded_) {
      const size_t i = s.handed++;
      if (s.failed == s.paths.size() && !s.write(i, text)) s.failed = i;
      return;
    }
    {
      std::lock_guard lock(s.mutex);
      s.texts[s.handed++] = std::move(text);
    }
    s.wake.notify_all();
  }
  // After the last hand(): waits for the writes; the first file not written,
  // or the number of files.
  size_t finish() {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    if (threaded_) s.wake.wait(lock, [&] { return s.written == s.handed || s.failed != s.paths.size(); });
    return s.failed;
  }

 private:
  static constexpr int kNotMade = -1, kMadeClosed = -2;
  static constexpr size_t kSpareFiles = 1024;

  struct Shared {
    explicit Shared(std::vector<std::string> p)
        : paths(std::move(p)), made(paths.size(), kNotMade), texts(paths.size()) {
      rlimit files{};
      keep_open = ::getrlimit(RLIMIT_NOFILE, &files) == 0 &&
                  (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= paths.size() + kSpareFiles);
    }
    void run() {
      make();
      for (size_t i = 0; i < paths.size(); ++i) {
        std::string text;
        {
          std::unique_lock lock(mutex);
          wake.wait(lock, [&] { return stop || handed > i; });
          if (stop) break;
          text = std::move(texts[i]);
        }
        const bool ok = write(i, text);
        std::lock_guard lock(mutex);
        if (ok)
          written = i + 1;
        else
          failed = i;
        // The caller waits only for the last write or a failure.
        if (!ok || written == paths.size()) wake.notify_all();
        if (!ok) break;
      }
      std::lock_guard lock(mutex);
      ended = true;
      wake.notify_all();
    }
    void make() {
      for (size_t i = 0; i < paths.size(); ++i) {
        {
          std::lock_guard lock(mutex);
          if (stop) return;
        }
        const int fd = ::open(paths[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
          made[i] = keep_open ? fd : kMadeClosed;
          if (!keep_open) ::close(fd);
        } else if (errno != EEXIST) {
          return;  // this one and the rest fail or succeed in their turn
        }
      }
    }
    bool write(size_t i, const std::string& text) {
      reached = i + 1;
      if (made[i] >= 0) return cook_text_write_open_file(std::exchange(made[i], kMadeClosed), text);
      return made[i] == kMadeClosed ? cook_text_write_made_file(paths[i], text) : cook_text_write_file(paths[i], text);
    }

    const std::vector<std::string> paths;
    bool keep_open = false;
    // Each file's descriptor, kNotMade or kMadeClosed, and the files written
    // or tried: the writing thread's until it has ended.
    std::vector<int> made;
    size_t reached = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::string> texts;  // handed, not yet taken
    size_t handed = 0, written = 0;
    size_t failed = paths.size();
    bool stop = false, ended = false;
  };

  std::shared_ptr<Shared> shared_;
  bool threaded_ = false;
};

}  // namespace

std::string cook_script_actor_name(const std::vector<AssetEntry>& assets, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= assets.size()) return std::to_string(index);
  std::string name = assets[static_cast<size_t>(index)].disc_path;
  const size_t slash = name.rfind('\\');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  if (name.size() >= 5 && name.compare(name.size() - 4, 4, "_tex") == 0) name.erase(name.size() - 4);
  const bool prefixed = (name.size() >= 5 && name.rfind("talk_", 0) == 0) ||
                        (name.size() >= 3 && (name.rfind("mht", 0) == 0 || name.rfind("sht", 0) == 0));
  const size_t underscore = name.find('_');
  if (prefixed && underscore != std::string::npos) name.erase(0, underscore + 1);
  return name.empty() ? std::to_string(index) : name;
}

std::vector<std::string> cook_script_cast_names(const ExtractSource& source) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < SCRIPT_CAST_NAMES; ++i) {
    std::string name =
        cook_script_actor_name(source.assets, source.xbe.read_s32(SCRIPT_ACTORS_ADDRESS + SCRIPT_ACTOR_SIZE * i));
    for (const std::string& earlier : names)
      if (name == earlier) name += "2";
    names.push_back(std::move(name));
  }
  return names;
}

bool write_scripts_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  const std::string folder = output.root + "/scripts";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  FontGlyphTable font;
  std::vector<EventScript> scripts;
  std::string error;
  // The arrays first, for the files' names (the glyph table's failure is
  // still the one reported when both fail).
  if (!cook_find_event_scripts(source.xbe, scripts, error)) {
    read_font_glyph_order(source.xbe, font, error);
    std::fprintf(stderr, "scripts: %s\n", error.c_str());
    return false;
  }
  // Each file's scripts in list order, the files in name order.
  std::map<std::string, std::vector<const EventScript*>> files;
  for (const EventScript& script : scripts)
    files[script.family == "talk" ? script.name : script.family].push_back(&script);
  std::vector<std::string> paths;
  for (const auto& [name, file] : files) paths.push_back(folder + "/" + name + ".sexp");
  FileWriter writer(paths);
  if (!read_font_glyph_order(source.xbe, font, error)) {
    std::fprintf(stderr, "scripts: %s\n", error.c_str());
    return false;
  }
  cook_script_add_used_by(source.xbe, scripts, cook_worker_count(0));
  const std::vector<std::string> cast = cook_script_cast_names(source);
  std::vector<std::string> backgrounds;
  for (int32_t k = 0; k < SCRIPT_BACKGROUNDS; ++k)
    backgrounds.push_back(cook_script_actor_name(
        source.assets, source.xbe.read_s32(SCRIPT_BACKGROUNDS_ADDRESS + SCRIPT_BACKGROUND_SIZE * k)));
  std::vector<PolicyRow> policy;
  for (int32_t row = 0; row < EVENT_POLICY_ROWS; ++row) policy.push_back(read_policy_row(source.xbe, row));

  int32_t commands = 0;
  for (const auto& [name, file] : files) {
    std::string text = file_header(name);
    for (const EventScript* script : file)
      text += script_form(source, font, *script, policy, backgrounds, cast, commands);
    writer.hand(std::move(text));
  }
  const size_t written = writer.finish();
  size_t k = 0;
  for (const auto& [name, file] : files) {
    if (k++ == written) {
      std::fprintf(stderr, "scripts: can't write %s/%s.sexp\n", folder.c_str(), name.c_str());
      return false;
    }
    manifest.forms.push_back("(scripts (file " + lsexp::sexp_quote_string("scripts/" + name + ".sexp") + ") (scripts " +
                             std::to_string(file.size()) + "))");
  }
  std::printf("scripts: %zu scripts in %zu files, %d commands (text pairs counted once)\n", scripts.size(),
              files.size(), commands);
  return true;
}
