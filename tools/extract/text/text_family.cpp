#include "tools/extract/text/text_family.h"

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "src/cook/pack_cook.h"
#include "tools/extract/scripts/scripts_family.h"
#include "tools/extract/source/extract_source.h"
#include "tools/extract/text/font_files.h"
#include "tools/extract/text/text_lines.h"
#include "tools/extract/text/xbe_strings.h"

namespace {

// The font step and the event-text step, which need nothing of the
// strings: mostly the system's time (the picture's compression, the file
// writes), so each runs on a thread of its own beside the strings'
// collection, and what it needs of the executable but not of the glyph
// table is read while that is. The event text is written only after the
// font step has succeeded, as if the steps ran in turn. Each step's forms
// go to a manifest of its own. Shared with the threads, which signal done
// and end on their own: the caller waits for the steps, not for the ends.
// The glyph table and each step are taken by whoever comes first, their
// thread or one that waits for them: on a busy machine a thread may start
// well after its work is wanted, and then finds it taken and ends.
struct Step {
  FamilyManifest manifest;
  bool ok = false;
  std::exception_ptr failure;
  bool done = false;
  std::atomic<bool> taken{false};
  std::function<void()> body;  // sets ok; set before any thread starts
};

struct FontAndLines {
  // The font map's glyph lines (most of its making) are made once the glyph
  // table is read, beside the atlas's reading and encoding; the folder, by
  // the font step's thread before anything is written in it.
  Step folder_step, map_step, font_step, lines_step;
  std::string glyph_lines;
  std::vector<EventScript> found;  // the event arrays, once the lines are written
  size_t scripts = 0;
  int32_t lines = 0;
  std::mutex mutex;
  std::condition_variable changed;
  // The glyph table's reading, and its outcome.
  std::atomic<bool> font_taken{false};
  std::function<void()> read_font;  // calls tell_font; set before any thread starts
  bool font_read = false, font_ok = false;
  std::string font_error;
  std::exception_ptr font_failure;

  void tell_font(bool ok_, std::string error, std::exception_ptr failure_) {
    {
      std::lock_guard lock(mutex);
      font_read = true;
      font_ok = ok_;
      font_error = std::move(error);
      font_failure = std::move(failure_);
    }
    changed.notify_all();
  }
  void take_font() {
    if (!font_taken.exchange(true)) read_font();
  }
  bool wait_for_font() {
    take_font();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return font_read; });
    return font_ok;
  }
  // Runs step's body unless taken, and marks it done.
  void take(Step& step) {
    if (step.taken.exchange(true)) return;
    try {
      step.body();
    } catch (...) {
      step.failure = std::current_exception();
    }
    {
      std::lock_guard lock(mutex);
      step.done = true;
    }
    changed.notify_all();
  }
  bool wait_step(Step& step) {
    take(step);
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return step.done; });
    return step.ok && !step.failure;
  }
};

void write_font(const ExtractSource& source, const std::string& folder, const FontGlyphTable& font, FontAndLines& out) {
  const FontAtlasSheet atlas = cook_text_read_font_atlas(source);
  // Nothing is written or reported before the glyph table is there.
  if (!out.wait_for_font() || !out.wait_step(out.map_step)) return;
  out.wait_step(out.folder_step);
  out.font_step.ok = cook_text_write_font(source, folder, font, atlas, out.glyph_lines, out.font_step.manifest);
}

void write_lines(const ExtractSource& source, const std::string& folder, const FontGlyphTable& font,
                 FontAndLines& out) {
  std::vector<EventScript> scripts;
  std::string error;
  const bool found = cook_find_event_scripts(source.xbe, scripts, error);
  if (!out.wait_for_font()) return;
  EventTextFiles lines;
  if (found) lines = cook_text_event_lines(source.xbe, font, scripts);
  if (!out.wait_step(out.font_step)) return;
  if (!found) {
    std::fprintf(stderr, "text: %s\n", error.c_str());
    return;
  }
  if (!cook_text_write_event_lines(folder, lines, out.lines_step.manifest)) return;
  out.scripts = scripts.size();
  out.lines = lines.total;
  out.found = std::move(scripts);
  out.lines_step.ok = true;
}

bool write_strings(const std::string& folder, const std::vector<XbeTextString>& strings, FamilyManifest& manifest,
                   int32_t& table_count, int32_t& loose_count) {
  const std::string tables = cook_text_tables_file(strings, table_count);
  const std::string loose = cook_text_strings_file(strings, loose_count);
  if (!cook_text_write_file(folder + "/tables.sexp", tables) ||
      !cook_text_write_file(folder + "/strings.sexp", loose)) {
    std::fprintf(stderr, "text: can't write the strings\n");
    return false;
  }
  manifest.forms.push_back("(text-strings (file \"text/tables.sexp\") (strings " + std::to_string(table_count) + "))");
  manifest.forms.push_back("(text-strings (file \"text/strings.sexp\") (strings " + std::to_string(loose_count) + "))");
  return true;
}

}  // namespace

bool write_text_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  const std::string folder = output.root + "/text";
  const int32_t threads = cook_worker_count(0);
  FontGlyphTable font;
  const auto first = std::make_shared<FontAndLines>();
  first->folder_step.body = [&folder] {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  };
  first->map_step.body = [&font, &first = *first] {
    if (!first.wait_for_font()) return;
    first.glyph_lines = cook_text_font_glyph_lines(font);
    first.map_step.ok = true;
  };
  first->font_step.body = [&source, &folder, &font, &first = *first] { write_font(source, folder, font, first); };
  first->lines_step.body = [&source, &folder, &font, &first = *first] { write_lines(source, folder, font, first); };
  // The glyph table beside finding the strings and the pointers to them;
  // the steps below and the strings' texts wait for it.
  first->read_font = [&source, &font, &first = *first] {
    std::string error;
    bool ok = false;
    std::exception_ptr failure;
    try {
      ok = read_font_glyph_order(source.xbe, font, error);
    } catch (...) {
      failure = std::current_exception();
    }
    first.tell_font(ok, std::move(error), failure);
  };
  // Threads that find their work taken end at once. One that runs the font
  // step cleans up after it: a failed picture save leaves SDL's error text
  // in the thread's storage. The font step's thread starts the event
  // text's, whose start is then not the caller's time. On one usable core
  // there are none: they would only take turns with the caller.
  const auto lines_thread = [first] {
    first->take(first->lines_step);
    SDL_TLSCleanup();
  };
  if (cook_usable_cores() > 1) {
    try {
      std::thread([first] {
        first->take_font();
        first->take(first->map_step);
      }).detach();
      std::thread([first, lines_thread] {
        try {
          std::thread(lines_thread).detach();
        } catch (const std::system_error&) {
          // taken by one that waits for it
        }
        first->take(first->folder_step);
        first->take(first->font_step);
        SDL_TLSCleanup();
      }).detach();
    } catch (const std::system_error&) {
      // Fewer threads: the rest is taken below.
    }
  }
  // Collected meanwhile, reported only after the steps before it: their
  // failures come first and end the family.
  std::vector<XbeTextString> strings;
  std::string strings_error;
  std::exception_ptr strings_failure;
  bool collected = false;
  try {
    collected = extract_xbe_strings_then(
        source.xbe, [&]() -> const FontGlyphTable* { return first->wait_for_font() ? &font : nullptr; }, strings,
        strings_error, threads);
  } catch (...) {
    strings_failure = std::current_exception();
  }
  // Read or failed, the table is done with before anything returns.
  const bool font_ok = first->wait_for_font();
  first->wait_step(first->folder_step);  // there however the family ends, as if made first
  first->wait_step(first->map_step);
  first->wait_step(first->font_step);
  first->wait_step(first->lines_step);
  if (first->font_failure) std::rethrow_exception(first->font_failure);
  if (first->folder_step.failure) std::rethrow_exception(first->folder_step.failure);
  if (!font_ok) {
    std::fprintf(stderr, "text: %s\n", first->font_error.c_str());
    return false;
  }
  if (first->map_step.failure) std::rethrow_exception(first->map_step.failure);
  for (Step* step : {&first->font_step, &first->lines_step}) {
    for (std::string& form : step->manifest.forms) manifest.forms.push_back(std::move(form));
    if (step->failure) std::rethrow_exception(step->failure);
    if (!step->ok) return false;
  }
  if (strings_failure) std::rethrow_exception(strings_failure);
  if (!collected) {
    std::fprintf(stderr, "text: %s\n", strings_error.c_str());
    return false;
  }
  int32_t table_count = 0, loose_count = 0;
  if (!write_strings(folder, strings, manifest, table_count, loose_count)) return false;
  std::printf(
      "text: %zu glyphs (%d named by font_unicode_order, %zu disagree with CP932), %zu scripts, %d lines, %d table "
      "strings, %d loose strings\n",
      font.glyphs.size(), font.named, font.disagreeing.size(), first->scripts, first->lines, table_count, loose_count);
  // Every step is done with the table and the arrays: the scripts family
  // takes them from here.
  auto reads = std::make_shared<TextScriptsReads>();
  reads->xbe = &source.xbe;
  reads->font = std::move(font);
  reads->scripts = std::move(first->found);
  output.text_scripts_reads = std::move(reads);
  return true;
}
