/*
 * Runs the selected extract families one after another and, if all of them succeed, puts
 * manifest.sexp in the data folder. Each pass hands a writer the source and the output, writes out
 * the manifest it fills and keeps that file's bytes, so the join at the end can take them from
 * memory. The closing steps depend on their order: the joined gate is staged, the flush takes it
 * to the disk along with the families' files, and only then is it renamed into place. Progress and
 * cancelling go through the shared ExtractProgress record.
 */
#include "tools/extract/driver/extract_driver.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/time.h"
#include "tools/extract/audio/audio_family.h"
#include "tools/extract/collision/collision_family.h"
#include "tools/extract/fighters/fighters_family.h"
#include "tools/extract/models/models_family.h"
#include "tools/extract/motion/motion_family.h"
#include "tools/extract/nav/nav_family.h"
#include "tools/extract/skeletons/skeletons_family.h"
#include "tools/extract/tables/tables_family.h"
#include "tools/extract/scripts/scripts_family.h"
#include "tools/extract/text/text_family.h"
#include "tools/extract/textures/systemdata_family.h"
#include "tools/extract/textures/textures_family.h"
#include "tools/extract/ui/ui_family.h"
#include "tools/extract/world/world_families.h"

namespace {

// The weights add up to 998; textures carry most of the bar.
const ExtractFamily kFamilies[] = {
    {"textures", "Pictures", write_textures_family, 820, 1304},
    {"systemdata", "Pictures", write_systemdata_family, 2, 0},
    {"models", "Models", write_models_family, 3, 226},
    {"stages", "Stages", write_stages_family, 2, 0},
    {"stage-props", "Stages", write_stage_props_family, 1, 0},
    {"fighters", "Machines", write_fighters_family, 1, 0},
    {"skeletons", "Machines", write_skeletons_family, 1, 0},
    {"motion", "Animation", write_motion_family, 3, 124},
    {"tables", "Game tables", cook_table_write_family, 1, 0},
    {"effects", "Effects", write_effects_family, 1, 0},
    {"audio", "Sound and music", write_audio_family, 74, 0},
    {"text", "Text", write_text_family, 5, 0},
    {"scripts", "Story scripts", write_scripts_family, 1, 0},
    {"collision", "Stages", write_collision_family, 1, 4},
    {"nav", "Stages", write_nav_family, 1, 159},
    {"ui", "Menus", write_ui_family, 80, 0},
    {"scenes", "Scenes", write_scenes_family, 1, 0},
};
// A row's index is also its index in g_test_writers and selected, and the number stored in
// progress->family. Row order matters: text has to run before scripts, which takes the reads that
// text leaves in the output.
constexpr size_t kFamilyCount = std::size(kFamilies);

ExtractFamilyWriter g_test_writers[kFamilyCount] = {};
ExtractFlush g_test_flush = nullptr;
std::atomic<uint64_t> g_last_flush_ns{0};

// Its own step with its own timing line: its cost follows the size of what
// the families wrote, not the driver's work.
bool flush_output(const ExtractOutput& output) {
  const ExtractFlush flush = g_test_flush ? g_test_flush : platform_flush_file_system;
  std::string why;
  const uint64_t start = platform_ticks_ns();
  const bool ok = flush(output.root, why);
  const uint64_t elapsed = platform_ticks_ns() - start;
  // Stored whether or not the flush succeeded, so a failed one is timed as well.
  g_last_flush_ns.store(elapsed);
  std::printf("extract: flush to disk in %.1f s\n", static_cast<double>(elapsed) / 1e9);
  std::fflush(stdout);
  if (!ok) std::fprintf(stderr, "extract: %s\n", why.c_str());
  return ok;
}

}  // namespace

const ExtractFamily* import_family_table() { return kFamilies; }
size_t import_family_count() { return kFamilyCount; }

// The bounds check also covers the -1 that progress->family holds before the first row: as a
// size_t it lies far past the table and gives an empty name.
const char* import_family_name(size_t row) { return row < kFamilyCount ? kFamilies[row].name : ""; }
const char* import_family_group(size_t row) { return row < kFamilyCount ? kFamilies[row].group : ""; }

bool import_is_family_name(const std::string& name) {
  return std::any_of(std::begin(kFamilies), std::end(kFamilies),
                     [&](const ExtractFamily& f) { return name == f.name; });
}

void import_set_family_writer_for_test(size_t row, ExtractFamilyWriter writer) {
  if (row < kFamilyCount) g_test_writers[row] = writer;
}

void import_set_flush_for_test(ExtractFlush flush) { g_test_flush = flush; }
uint64_t import_last_flush_ns() { return g_last_flush_ns.load(); }

int32_t import_progress_permille(const ExtractProgress& progress) {
  const int64_t e = progress.expected.load();
  int64_t part = 0;
  // asked is capped at expected, so a writer that asks for more than its row says can't pass its
  // share. With share 821, expected 1304 and asked 652, part is 652 * 821 / 1304 = 410. A row that
  // expects 0 adds nothing until it has finished.
  if (e > 0) part = std::min<int64_t>(progress.asked.load(), e) * progress.share.load() / e;
  return static_cast<int32_t>(std::min<int64_t>(progress.overall.load() + part, 1000));
}

bool import_run_extract(const ExtractSource& source, ExtractOutput& output, const std::vector<std::string>& families,
                        ExtractProgress* progress, std::string& error) {
  // The writers reach the progress record through output. overall and stop aren't reset here, so
  // the caller has to pass a record that starts at zero and not stopped.
  output.progress = progress;
  // What one family leaves for a later one belongs to this run's source
  // alone: none comes in from an earlier run, none is kept past this one.
  output.text_scripts_reads.reset();
  struct DropReads {
    ExtractOutput& output;
    ~DropReads() { output.text_scripts_reads.reset(); }
  } drop_reads{output};
  g_last_flush_ns.store(0);
  bool selected[kFamilyCount] = {};
  int32_t total = 0;
  for (size_t i = 0; i < kFamilyCount; ++i) {
    // The loop goes by table row, so a name given twice still runs once. When no name matches, no
    // family runs, but the flush and the join below still do, over the manifests already in the
    // folder.
    selected[i] = families.empty() || std::find(families.begin(), families.end(), kFamilies[i].name) != families.end();
    if (selected[i]) total += kFamilies[i].weight;
  }
  if (total < 2) total = 1;

  int32_t finished = 0;
  std::vector<WrittenManifest> written;
  for (size_t i = 0; i < kFamilyCount; ++i) {
    if (!selected[i]) continue;
    const ExtractFamily& row = kFamilies[i];
    if (progress) {
      if (progress->stop.load()) {
        error = "stopped";
        return false;
      }
      progress->family.store(static_cast<int32_t>(i));
      // asked is cleared before the new expected is stored; the other way round, the bar could
      // measure the last family's count against this one's total.
      progress->asked.store(0);
      progress->expected.store(row.expected_assets);
      // In a full run total is 998, so textures is worth 820 * 1000 / 998 = 821 per mille.
      progress->share.store(row.weight * 1000 / total);
    }
    FamilyManifest manifest;
    manifest.family = row.name;
    const ExtractFamilyWriter writer = g_test_writers[i] ? g_test_writers[i] : row.writer;
    const uint64_t start = platform_ticks_ns();
    const bool ok = writer(source, output, manifest);
    const uint64_t elapsed = platform_ticks_ns() - start;
    std::printf("extract: %s in %.1f s (%d assets asked)\n", row.name, static_cast<double>(elapsed) / 1e9,
                progress ? progress->asked.load() : -1);
    std::fflush(stdout);
    // Tested before ok, so a writer that gave up because of the stop is reported as stopped and
    // not as a failed family.
    if (progress && progress->stop.load()) {
      error = "stopped";
      return false;
    }
    std::string bytes;
    if (!ok || !import_write_family_manifest(output, manifest, &bytes)) {
      error = std::string("the ") + row.name + " family failed";
      return false;
    }
    written.push_back({row.name, std::move(bytes)});
    finished += row.weight;
    if (progress) {
      // Clearing expected first takes the running part out of the bar, so a reading begun after it
      // doesn't add this family's share to an overall that already holds it.
      progress->expected.store(0);
      progress->overall.store(finished * 1000 / total);
    }
  }

  // The gate vouches for every file it lists, so they reach the disk first.
  // Its temporary file goes to the disk in the same flush; it is written
  // from the manifests' own bytes, not joined in memory first.
  const std::string gate = output.root + "/manifest.sexp";
  std::string why;
  // pieces point into written and read, so both must stay unchanged until the staging is done.
  std::vector<std::string> read;
  std::vector<PlatformBytes> pieces;
  bool joined = import_join_pieces(output, &written, read, pieces);
  joined = joined && platform_stage_file(gate, pieces.data(), pieces.size(), why);
  if (joined && !flush_output(output)) {
    platform_discard_staged_file(gate);
    joined = false;
  }
  // The rename is not synced: a power cut that undoes it leaves what a cut
  // just before it would leave, and the next start imports again.
  if (!joined || !platform_commit_staged_file(gate, why)) {
    error = "can't write " + gate;
    return false;
  }
  // finished equals total after the last selected family, so overall is already 1000 by then; this
  // store matters when no row was selected.
  if (progress) progress->overall.store(1000);
  return true;
}
