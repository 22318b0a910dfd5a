#include "tools/extract/scripts/scripts_family.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "framework/lsexp/sexp_fields.h"
#include "platform/fs.h"
#include "src/cook/pack_cook.h"
#include "tools/extract/scripts/script_commands.h"

namespace {

constexpr int32_t kMusicShuffled = 202;
// Threads beside the file maker and the caller that write the files (and
// the first of them reads the glyph table before).
constexpr int32_t kWritingHelpers = 3;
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

// The family's files, made and written beside the caller's work. Their
// folder, then the names it expects, empty, are first made on a thread of
// its own while the arrays are found and the used-by pass runs (making a
// file is most of its writing's time, and the system makes one file at a
// time in a folder); a helper meanwhile runs the caller's side step. Then the texts are built and
// written by those threads and the caller at once, each taking the next
// file in name order. Only names that don't exist yet are made ahead, and a
// file that existed is written only once every file before it has been, so
// no older file changes after a failed one; files made here and not among
// those written in full from the first are removed again, as if never
// begun. A made file stays open for its writing when the process may hold
// that many files and a good many more. The threads hold what they share
// with the caller and end on their own: the caller waits for their work,
// not for their ends. helpers below 0: no thread at all, not even the file
// maker (one usable core, where threads would only take turns).
class FileWriter {
 public:
  FileWriter(std::vector<std::string> ahead, std::function<void()> folder, std::function<void()> side, int32_t helpers)
      : shared_(std::make_shared<Shared>(std::move(ahead), std::move(folder), std::move(side))) {
    // Fewer threads than asked: the caller makes, runs and writes what is
    // left. On one usable core, all of it: a thread would only take turns.
    if (helpers < 0) {
      shared_->make_folder();
      return;
    }
    shared_->making = true;
    shared_->makers = 1;
    try {
      std::thread([shared = shared_] {
        shared->make();
        shared->help();
      }).detach();
    } catch (const std::system_error&) {
      shared_->making = false;
      shared_->makers = 0;
      shared_->make_folder();
      return;
    }
    if (helpers < 1) return;
    // The first helper starts the others once the side step is done: their
    // starts are not the caller's time.
    try {
      std::thread([shared = shared_, helpers] {
        shared->run_side();
        for (int32_t k = 1; k < helpers; ++k) {
          try {
            std::thread([shared] { shared->help(); }).detach();
          } catch (const std::system_error&) {
            break;
          }
        }
        shared->help();
      }).detach();
    } catch (const std::system_error&) {
    }
  }
  ~FileWriter() {
    Shared& s = *shared_;
    s.make_folder();  // there however the family ends, as if made first
    {
      std::unique_lock lock(s.mutex);
      s.stop = true;
      s.wake.notify_all();
    }
    if (!s.side_claimed.exchange(true)) {  // not begun: no longer wanted
      std::lock_guard lock(s.mutex);
      s.side_done = true;
    }
    std::unique_lock lock(s.mutex);
    s.wake.wait(lock, [&] { return s.side_done && !s.making && s.busy == 0; });
    std::vector<char> kept(s.ahead.size());
    for (size_t i = 0; i < s.kept; ++i)
      if (s.slot_of[i] < s.ahead.size()) kept[s.slot_of[i]] = 1;
    for (size_t k = 0; k < s.ahead.size() + s.extra.size(); ++k) {
      const bool ahead = k < s.ahead.size();
      if (ahead ? kept[k] != 0 : s.file_of[k] < s.kept) continue;
      Slot& slot = s.slot(k);
      const int state = slot.state.load();
      if (state >= 0) ::close(state);
      if (slot.ours) ::unlink((ahead ? s.ahead[k] : s.paths[s.file_of[k]]).c_str());
    }
  }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Whether the file maker is still making the files ahead.
  bool making() {
    std::lock_guard lock(shared_->mutex);
    return shared_->making;
  }
  // Waits for the side step, running it here if no helper has begun it.
  void wait_side() {
    Shared& s = *shared_;
    s.run_side();
    std::unique_lock lock(s.mutex);
    s.wake.wait(lock, [&] { return s.side_done; });
  }
  // Builds and writes the files of paths (in name order; any may be among
  // those made ahead), text(i) giving file i's text (called on several
  // threads at once); the first file not written, or the number of files.
  size_t write(std::vector<std::string> paths, std::function<std::string(size_t)> text) {
    Shared& s = *shared_;
    s.make_folder();
    if (s.folder_failure) std::rethrow_exception(s.folder_failure);
    {
      std::lock_guard lock(s.mutex);
      s.paths = std::move(paths);
      s.ended.assign(s.paths.size(), 0);
      std::map<std::string_view, size_t> ahead;
      for (size_t k = 0; k < s.ahead.size(); ++k) ahead.emplace(s.ahead[k], k);
      s.file_of.assign(s.ahead.size(), SIZE_MAX);
      for (size_t i = 0; i < s.paths.size(); ++i) {
        const auto it = ahead.find(s.paths[i]);
        if (it != ahead.end() && s.file_of[it->second] == SIZE_MAX) {
          s.slot_of.push_back(it->second);
          s.file_of[it->second] = i;
        } else {
          s.slot_of.push_back(s.slots.size());
          s.file_of.push_back(i);
        }
      }
      // Slots past the ones made ahead are only this call's threads'.
      s.extra = std::vector<Slot>(s.file_of.size() - s.ahead.size());
      s.text = std::move(text);
      s.go = true;
    }
    s.wake.notify_all();
    s.work();
    std::unique_lock lock(s.mutex);
    s.wake.wait(lock, [&] { return s.finished == s.paths.size(); });
    s.kept = std::min(s.failed.load(), s.paths.size());
    if (s.failure) std::rethrow_exception(s.failure);
    return s.kept;
  }

 private:
  // A slot's state: its descriptor, or one of these.
  static constexpr int kUnclaimed = -1, kClaimed = -2, kMadeClosed = -3, kNotMade = -4, kDone = -5;
  static constexpr size_t kSpareFiles = 1024;

  struct Slot {
    std::atomic<int> state{kUnclaimed};
    char ours = 0;  // made here, set before the state shows it
  };

  struct Shared {
    Shared(std::vector<std::string> a, std::function<void()> f, std::function<void()> s)
        : ahead(std::move(a)), folder(std::move(f)), side(std::move(s)), slots(ahead.size()) {
      rlimit files{};
      keep_open = ::getrlimit(RLIMIT_NOFILE, &files) == 0 &&
                  (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= ahead.size() + kSpareFiles);
    }

    Slot& slot(size_t k) { return k < ahead.size() ? slots[k] : extra[k - ahead.size()]; }
    // Makes the folder before any file in it: the file maker as it begins,
    // or whoever needs it first; the others wait for it.
    void make_folder() {
      if (folder_claimed.exchange(true)) {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return folder_made; });
        return;
      }
      std::exception_ptr thrown;
      try {
        if (folder) folder();
      } catch (...) {
        thrown = std::current_exception();
      }
      std::lock_guard lock(mutex);
      folder_failure = thrown;
      folder_made = true;
      wake.notify_all();
    }
    void run_side() {
      if (side_claimed.exchange(true)) return;
      if (side) side();
      std::lock_guard lock(mutex);
      side_done = true;
      wake.notify_all();
    }
    // Makes path unless it exists; false on a failure other than that.
    bool make_one(Slot& slot, const std::string& path) {
      const int fd = platform_open_new_file(path);
      if (fd >= 0) {
        slot.ours = 1;
        if (!keep_open) ::close(fd);
        slot.state.store(keep_open ? fd : kMadeClosed);
        return true;
      }
      const int why = errno;
      slot.state.store(kNotMade);
      return why == EEXIST;
    }
    // File i's slot, made unless somebody has (not when skipping); its state.
    int claim(size_t i, bool skipping) {
      Slot& slot = this->slot(slot_of[i]);
      int seen = kUnclaimed;
      if (slot.state.compare_exchange_strong(seen, kClaimed)) {
        if (skipping)
          slot.state.store(kNotMade);
        else
          make_one(slot, paths[i]);
      }
      while ((seen = slot.state.load()) == kClaimed) std::this_thread::yield();
      return seen;
    }
    void make() {
      make_folder();
      make_ahead();
      std::lock_guard lock(mutex);
      if (--makers == 0) {
        making = false;
        wake.notify_all();
      }
    }
    // The files ahead not yet taken, until one fails other than by existing.
    void make_ahead() {
      for (size_t k; !stop.load(std::memory_order_relaxed) && !ahead_failed.load(std::memory_order_relaxed) &&
                     (k = next_ahead.fetch_add(1)) < ahead.size();) {
        int seen = kUnclaimed;
        if (slots[k].state.compare_exchange_strong(seen, kClaimed) && !make_one(slots[k], ahead[k]))
          ahead_failed.store(true);
      }
    }
    // Joins the file maker while it is still making, then waits for the
    // caller's texts and takes files. Only a maker still at it lets one
    // join, so once making ends nobody makes a file ahead again.
    void help() {
      bool joined = false;
      {
        std::lock_guard lock(mutex);
        if (making) {
          ++makers;
          joined = true;
        }
      }
      if (joined) make();
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return go || stop; });
        if (!go) return;
        ++busy;
      }
      work();
      std::lock_guard lock(mutex);
      --busy;
      wake.notify_all();
    }
    void work() {
      for (size_t i; (i = next.fetch_add(1)) < paths.size();) {
        const bool skipping = failed.load() < i;
        const int made = claim(i, skipping);
        bool ok = true;
        if (!skipping) {
          std::string body;
          try {
            body = text(i);
          } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
            ok = false;
          }
          if (ok && made == kNotMade) {
            // An older file (or one that could not be made ahead): its turn
            // comes only after every file before it is written.
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return prefix >= i || failed.load() < i; });
          }
          if (!ok || failed.load() < i) {
            if (made >= 0) ::close(made);
          } else {
            ok = made >= 0             ? cook_text_write_open_file(made, body)
                 : made == kMadeClosed ? cook_text_write_made_file(paths[i], body)
                                       : cook_text_write_file(paths[i], body);
          }
          slot(slot_of[i]).state.store(kDone);
        }
        std::lock_guard lock(mutex);
        if (!ok) {
          for (size_t seen = failed.load(); i < seen && !failed.compare_exchange_weak(seen, i);) {
          }
        }
        ended[i] = 1;
        while (prefix < paths.size() && ended[prefix]) ++prefix;
        ++finished;
        wake.notify_all();
      }
    }

    const std::vector<std::string> ahead;
    std::function<void()> folder, side;
    bool keep_open = false;
    std::vector<Slot> slots;  // of the ones made ahead
    std::atomic<bool> folder_claimed{false}, side_claimed{false}, stop{false};
    std::atomic<size_t> next{0}, failed{SIZE_MAX};
    std::atomic<size_t> next_ahead{0};  // the next file ahead to make
    std::atomic<bool> ahead_failed{false};
    std::mutex mutex;
    std::condition_variable wake;
    // Set by write() before go:
    std::vector<std::string> paths;
    std::vector<Slot> extra;      // of the other files, after the ones made ahead
    std::vector<size_t> slot_of;  // by file
    std::vector<size_t> file_of;  // by slot, SIZE_MAX for one made ahead in vain
    std::function<std::string(size_t)> text;
    // Under the mutex:
    std::vector<char> ended;  // the file's turn is over
    size_t prefix = 0, finished = 0;
    size_t kept = 0;             // files written in full from the first: none unless write() ran
    std::exception_ptr failure;  // from a text
    std::exception_ptr folder_failure;
    int32_t busy = 0;
    int32_t makers = 0;  // threads making files ahead
    bool making = false, go = false, side_done = false, folder_made = false;
  };

  std::shared_ptr<Shared> shared_;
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
  // The folder and the files the arrays name (each family beside talk has
  // one, each talk state its own), made ahead while the arrays are found;
  // the glyph table, needed only by the forms, is read beside them and the
  // used-by pass.
  std::vector<std::string> ahead;
  for (const char* family : {"bark", "bio", "maker"}) ahead.push_back(folder + "/" + family + ".sexp");
  std::set<std::string> talk;
  for (const TalkStateArray& row : TALK_STATE_ARRAYS) {
    char name[32];
    std::snprintf(name, sizeof name, "/talk_%02x.sexp", static_cast<uint32_t>(row.state));
    talk.insert(folder + name);
  }
  ahead.insert(ahead.end(), talk.begin(), talk.end());
  // The text family's reads of this executable, when it left them: the same
  // table and arrays, already read.
  std::shared_ptr<const TextScriptsReads> reads = std::move(output.text_scripts_reads);
  if (reads && reads->xbe != &source.xbe) reads.reset();
  FontGlyphTable read_font;
  const FontGlyphTable& font = reads ? reads->font : read_font;
  std::string font_error;
  bool font_read = reads != nullptr;
  const int32_t threads = cook_worker_count(0);
  FileWriter writer(
      std::move(ahead),
      [&folder] {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
      },
      [&] {
        if (!reads) font_read = read_font_glyph_order(source.xbe, read_font, font_error);
      },
      cook_usable_cores() < 2 ? -1 : std::min<int32_t>(kWritingHelpers, threads - 1));
  std::vector<EventScript> scripts;
  std::string error;
  if (reads) {
    scripts = reads->scripts;
  } else if (!cook_find_event_scripts(source.xbe, scripts, error, threads)) {
    writer.wait_side();  // its failure is the one reported when both fail
    std::fprintf(stderr, "scripts: %s\n", (font_read ? error : font_error).c_str());
    return false;
  }
  // Each file's scripts in list order, the files in name order.
  std::map<std::string, std::vector<const EventScript*>> files;
  for (const EventScript& script : scripts)
    files[script.family == "talk" ? script.name : script.family].push_back(&script);
  std::vector<std::string> paths;
  std::vector<std::pair<const std::string*, const std::vector<const EventScript*>*>> by_index;
  for (const auto& [name, file] : files) {
    paths.push_back(folder + "/" + name + ".sexp");
    by_index.emplace_back(&name, &file);
  }
  // The file maker keeps a core busy while it makes the files: a scan thread
  // more than the free cores only waits for the ones it was shut out of.
  cook_script_add_used_by(source.xbe, scripts, writer.making() ? std::max(1, threads - 1) : threads);
  writer.wait_side();
  if (!font_read) {
    std::fprintf(stderr, "scripts: %s\n", font_error.c_str());
    return false;
  }
  const std::vector<std::string> cast = cook_script_cast_names(source);
  std::vector<std::string> backgrounds;
  for (int32_t k = 0; k < SCRIPT_BACKGROUNDS; ++k)
    backgrounds.push_back(cook_script_actor_name(
        source.assets, source.xbe.read_s32(SCRIPT_BACKGROUNDS_ADDRESS + SCRIPT_BACKGROUND_SIZE * k)));
  std::vector<PolicyRow> policy;
  for (int32_t row = 0; row < EVENT_POLICY_ROWS; ++row) policy.push_back(read_policy_row(source.xbe, row));

  std::vector<int32_t> file_commands(by_index.size());
  const size_t written = writer.write(std::move(paths), [&](size_t i) {
    std::string text = file_header(*by_index[i].first);
    for (const EventScript* script : *by_index[i].second)
      text += script_form(source, font, *script, policy, backgrounds, cast, file_commands[i]);
    return text;
  });
  int32_t commands = 0;
  for (const int32_t c : file_commands) commands += c;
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
