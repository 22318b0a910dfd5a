/*
 * Runs a disc import on a background thread and lets another thread follow it. The worker opens
 * the source, checks the free space, extracts into data_dir and cooks into cooked_dir, storing the
 * atomic phase as it goes; the bar and the progress text are worked out from that phase and the
 * extract progress. The manifest in data_dir is the gate: it goes before extraction starts, and
 * again after a stop or a failed extract. A failure's text is stored under message_lock before the
 * phase turns failed, so a reader that sees failed finds its message in place.
 */
#include "src/import/setup_worker.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/fs.h"
#include "src/cook/pack_cook.h"
#include "tools/extract/source/extract_source.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kAfterReadingBytes = 67108864;  // 64 MiB
constexpr uint64_t kFullVolumeBytes = 268435456;   // 256 MiB: below it a failure is the volume's

uint64_t (*g_free_bytes_for_test)(const std::string&) = nullptr;
const ReleaseIdentity* g_identity_for_test = nullptr;

void set_phase(SetupState& state, SetupPhase phase) { state.phase.store(static_cast<int32_t>(phase)); }

// In GB of 10^9 bytes. atof gives 0 for text that isn't a number, and a need of 0 lets every
// folder pass the check.
double need_gb() {
  const char* v = std::getenv("KESTRELGRIND_DEV_SETUP_NEED_GB");
  return v ? std::atof(v) : 3.6;
}

// The removal reaches the disk before the families rewrite the folder: else a
// power cut could bring the old gate back over a half-written folder.
void remove_gate(const SetupState& state) {
  platform_remove_file_lasting((fs::path(state.data_dir) / "manifest.sexp").string());
}

// Asked after the extract and after the cook, before their results are looked at, so a cancelled
// stage ends as stopped and not as a failure. The gate is removed before the phase tells the other
// thread that the worker is through.
bool stopped(SetupState& state) {
  if (!state.progress.stop.load()) return false;
  remove_gate(state);
  set_phase(state, SetupPhase::stopped);
  return true;
}

}  // namespace

SetupPhase setup_phase(const SetupState& state) { return static_cast<SetupPhase>(state.phase.load()); }

void setup_start_worker(SetupState& state, const std::string& path) {
  // Assigning to a std::thread that is still joinable ends the program, so the earlier worker has
  // to be joined even when it finished long ago.
  if (state.worker.joinable()) state.worker.join();
  state.source_path = path;
  ExtractProgress& p = state.progress;
  p.overall.store(0);
  p.family.store(-1);
  p.expected.store(0);
  p.asked.store(0);
  p.stop.store(false);
  // Set before the thread exists, so a window that polls right after this call doesn't see the
  // last run's final phase.
  set_phase(state, SetupPhase::opening);
  // std::thread copies its arguments, and SetupState can't be copied (it holds a mutex and
  // atomics); std::ref makes the worker share the caller's state.
  state.worker = std::thread(setup_worker, std::ref(state));
}

void setup_cancel(SetupState& state) {
  state.progress.stop.store(true);
  if (state.worker.joinable()) state.worker.join();
}

void setup_fail(SetupState& state, SetupMessage message) {
  // Logged first, because the strings are moved out of message below.
  SDL_Log("setup: %s: %s", message.title.c_str(), message.text.c_str());
  {
    std::lock_guard<std::mutex> lock(state.message_lock);
    state.message_title = std::move(message.title);
    state.message_text = std::move(message.text);
  }
  set_phase(state, SetupPhase::failed);
}

// Returns copies made under the lock, so a later failure can't change the strings while the caller
// draws them.
SetupMessage setup_copy_message(SetupState& state) {
  std::lock_guard<std::mutex> lock(state.message_lock);
  return {state.message_title, state.message_text};
}

int setup_bar_permille(const SetupState& state) {
  switch (setup_phase(state)) {
    case SetupPhase::reading:
      // Progress 500 gives 500 * 940 / 1000 = 470. The rest of the bar is left for the fixed 960
      // of preparing and the 1000 of done.
      return import_progress_permille(state.progress) * 940 / 1000;
    case SetupPhase::preparing:
      return 960;
    case SetupPhase::done:
      return 1000;
    // Waiting, opening, failed and stopped all show an empty bar, so it drops back to 0 when a run
    // fails midway.
    default:
      return 0;
  }
}

std::string setup_progress_text(const SetupState& state) {
  switch (setup_phase(state)) {
    case SetupPhase::opening:
      return "Opening the disc...";
    case SetupPhase::reading: {
      const int32_t family = state.progress.family.load();
      // The start sets family to -1. Cast to size_t that would be a huge index, so the plain text
      // stands in until a family is set.
      if (family < 0) return "Reading the disc...";
      return std::string("Reading the disc: ") + import_family_group(static_cast<size_t>(family));
    }
    case SetupPhase::preparing:
      return "Preparing the game's files...";
    case SetupPhase::done:
      return "Done.";
    default:
      return "";
  }
}

void setup_set_identity_for_test(const ReleaseIdentity* identity) { g_identity_for_test = identity; }

void setup_set_free_bytes_for_test(uint64_t (*query)(const std::string& folder)) { g_free_bytes_for_test = query; }

uint64_t setup_free_bytes(const std::string& folder) {
  if (g_free_bytes_for_test) return g_free_bytes_for_test(folder);
  std::error_code ec;
  fs::path path = fs::absolute(folder, ec);
  // All ones is about 1.8e10 GB in the space check and lies above both byte limits used by the
  // worker.
  if (ec) return UINT64_MAX;
  // A data folder not made yet: ask about the nearest folder that exists.
  while (!path.empty() && fs::status(path, ec).type() == fs::file_type::not_found) {
    const fs::path parent = path.parent_path();
    // The parent of a root is the root itself; without this the loop would not end when even the
    // root doesn't exist.
    if (parent == path) break;
    path = parent;
  }
  const fs::space_info space = fs::space(path, ec);
  return ec ? UINT64_MAX : static_cast<uint64_t>(space.available);
}

bool setup_check_free_space(const std::string& folder) {
  return static_cast<double>(setup_free_bytes(folder)) / 1e9 >= need_gb();
}

SetupMessage setup_out_of_space_message(const std::string& folder) {
  // snprintf cuts the text at 511 characters, so a very long folder path shortens the message.
  char text[512];
  std::snprintf(text, sizeof text,
                "Setup needs about %.1f GB free on the drive that holds %s, and there is only %.1f GB. Free some "
                "space, then drag the disc in again.",
                need_gb(), folder.c_str(), static_cast<double>(setup_free_bytes(folder)) / 1e9);
  return {"Out of space", text};
}

SetupMessage setup_source_message(int32_t kind, const std::string& error) {
  switch (static_cast<SourceFailure>(kind)) {
    case SourceFailure::unreadable:
      return {"That can't be opened", error};
    case SourceFailure::archive:
      return {"This file is still packed",
              "It's a .zip, .7z or .rar archive. Unpack it first, then drag the .iso inside it onto this window."};
    case SourceFailure::other_game:
      return {"This isn't Kestrel Grind",
              "That's another Xbox game: " + error + ". Drag a copy of your Kestrel Grind disc instead."};
    case SourceFailure::other_release:
      return {"This copy of Kestrel Grind can't be read yet",
              "It's Kestrel Grind, but not the North American (USA) release, which is the only one Duskmantle "
              "reads so far."};
    case SourceFailure::damaged:
      return {"The image is damaged",
              "Part of it is missing or can't be read; it may have been cut short while it was copied. Make a new "
              "copy of your disc and try again."};
    // Also takes SourceFailure::none and numbers without a case of their own.
    default:
      return {"This isn't Kestrel Grind",
              "It isn't an Xbox disc image or a Kestrel Grind game folder. Drag the disc image (.iso) you made from "
              "your disc, or the folder that holds default.xbe and Media."};
  }
}

void setup_worker(SetupState& state) {
  ExtractSource source;
  SourceFailure kind = SourceFailure::none;
  std::string error;
  const bool opened = g_identity_for_test
                          ? import_open_source(source, state.source_path, "", "", *g_identity_for_test, kind, error)
                          : import_open_source(source, state.source_path, "", "", kind, error);
  if (!opened) {
    SDL_Log("setup: %s", error.c_str());
    setup_fail(state, setup_source_message(static_cast<int32_t>(kind), error));
    return;
  }
  SDL_Log("setup: %s, into %s", disc_describe(source.disc).c_str(), state.data_dir.c_str());
  // Checked before the gate is removed, so too little space at this point leaves an earlier
  // import's manifest in place.
  if (!setup_check_free_space(state.data_dir)) {
    setup_fail(state, setup_out_of_space_message(state.data_dir));
    return;
  }

  set_phase(state, SetupPhase::reading);
  std::error_code ec;
  fs::create_directories(state.data_dir, ec);
  remove_gate(state);
  ExtractOutput output;
  output.root = state.data_dir;
  const bool extracted = import_run_extract(source, output, {}, &state.progress, error);
  if (stopped(state)) return;
  // A reported success with under 64 MiB left counts as a failure too. With 50 MiB left, for
  // example, the run fails here, and since 50 is also below 256 the player is told about space.
  if (!extracted || setup_free_bytes(state.data_dir) < kAfterReadingBytes) {
    remove_gate(state);
    // Decides what to blame: a failed extract with 200 MiB left is put down to the drive, one with
    // 300 MiB left to the disc image or game folder.
    if (setup_free_bytes(state.data_dir) < kFullVolumeBytes) {
      setup_fail(state, setup_out_of_space_message(state.data_dir));
    } else {
      setup_fail(state, {source.disc.is_image ? "The image is damaged" : "The game folder is damaged",
                         "Some of the game's files couldn't be read. Make a new copy of your disc and try again."});
    }
    // The extract's own error text goes to the log only; the player gets the general message
    // chosen above.
    SDL_Log("setup: %s", error.c_str());
    return;
  }

  set_phase(state, SetupPhase::preparing);
  CookSettings settings;
  settings.data_dir = state.data_dir;
  settings.cache_dir = state.cooked_dir;
  settings.threads = 0;
  settings.force = false;
  settings.quiet = true;
  // The same flag that setup_cancel sets, so one cancel covers both the extract and the cook.
  settings.cancel = &state.progress.stop;
  CookStats stats;
  std::string cook_error;
  const bool cooked = pack_cook_stale(settings, stats, cook_error);
  // A stop that arrives just as the cook succeeds still wins: the gate goes and the phase ends as
  // stopped, not done.
  if (stopped(state)) return;
  if (cooked) {
    SDL_Log("setup: done, %d packs cooked in %.1f s", stats.packs_cooked, stats.seconds);
    set_phase(state, SetupPhase::done);
    return;
  }
  // The cooked folder may lie on another volume than the data folder, so the space is asked for
  // again there.
  if (setup_free_bytes(state.cooked_dir) < kFullVolumeBytes) {
    remove_gate(state);
    setup_fail(state, setup_out_of_space_message(state.cooked_dir));
  } else {
    // The gate stays: the pack library cooks what is missing when it opens.
    setup_fail(state, {"Setup couldn't finish", "Preparing the game's files failed: " + cook_error});
  }
}
