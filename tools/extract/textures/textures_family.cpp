/*
 * Turns texture sets into folders of PNG files and one text form per set. The calling thread walks
 * the asset table and queues one task per wanted set, and extract_set does the reading, decoding
 * and saving. A SetOutcome travels back through a future, and taking the oldest future first
 * restores asset order. Since take_outcome runs on the walking thread alone, the manifest and the
 * counts need no lock.
 */
#include "tools/extract/textures/textures_family.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/pack_cook.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/png_writer/png_writer.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/extract_source.h"
#include "tools/extract/source/extract_workers.h"
#include "tools/extract/textures/texture_set.h"

namespace {

// What one set came to, handed back to the walking thread.
struct SetOutcome {
  enum Kind { WRITTEN, UNREAD, WRITE_FAILED } kind = WRITTEN;
  std::string text;  // the form, the cause of an unread set, or the path that failed
  int32_t pictures = 0;
};

// Leaves the outer parenthesis open: extract_set appends one texture_line per picture and then the
// closing one. The slots field appears only when the asset has exactly two parameters.
std::string form_head(const ExtractSource& source, int32_t asset, const std::string& dir) {
  std::string form = "(texture-set (asset " + std::to_string(asset) + ") (source " +
                     lsexp::sexp_quote_string(import_asset_source(source, asset)) + ")";
  const std::vector<int32_t>& params = source.assets[static_cast<size_t>(asset)].params;
  if (params.size() == 2) form += " (slots " + std::to_string(params[0]) + " " + std::to_string(params[1]) + ")";
  return form + " (dir " + lsexp::sexp_quote_string(dir) + ")";
}

std::string texture_line(size_t index, const std::string& file, const DecodedTexture& t) {
  return "\n  (texture (index " + std::to_string(index) + ") (file " + lsexp::sexp_quote_string(file) + ") (size " +
         std::to_string(t.width) + " " + std::to_string(t.height) + ") (format " + t.format + ") (disc-levels " +
         std::to_string(t.disc_levels) + "))";
}

// Reads, decodes and saves one set; safe on any thread (the source is
// read-only, the PNG writer keeps no state).
SetOutcome extract_set(const ExtractSource& source, const std::string& root, int32_t asset) {
  SetOutcome out;
  const std::vector<uint8_t> bytes = import_read_asset(source, asset);
  if (bytes.empty()) {
    out.kind = SetOutcome::UNREAD;
    out.text = "unreadable";
    return out;
  }
  std::string error;
  const std::vector<DecodedTexture> set = cook_texture_parse_set(bytes, error);
  // An empty result is the only sign of a failed decode, and the parser's message then becomes the
  // logged cause.
  if (set.empty()) {
    out.kind = SetOutcome::UNREAD;
    out.text = error;
    return out;
  }
  const std::string dir = "textures/" + import_asset_dir_name(source, asset);
  std::error_code ec;
  std::filesystem::create_directories(root + "/" + dir, ec);  // a failure shows as the first failed write
  std::string form = form_head(source, asset, dir);
  for (size_t k = 0; k < set.size(); ++k) {
    char file[32];
    // Two digits are a minimum, not a limit: index 7 gives 07.png and index 123 gives 123.png.
    std::snprintf(file, sizeof file, "%02zu.png", k);
    const DecodedTexture& t = set[k];
    // The first failed save ends the set. Pictures already saved stay on disk, and text carries
    // the failed path instead of a form.
    if (!cook_texture_write_png(root + "/" + dir + "/" + file, t.width, t.height, t.pixels)) {
      out.kind = SetOutcome::WRITE_FAILED;
      out.text = dir + "/" + file;
      return out;
    }
    form += texture_line(k, file, t);
  }
  out.text = form + ")";
  out.pictures = static_cast<int32_t>(set.size());
  return out;
}

struct Counts {
  int32_t sets = 0, pictures = 0, unread = 0;
};

// The outcome doesn't say which asset it belongs to, so the number waits beside its future.
struct Pending {
  int32_t asset = 0;
  std::future<SetOutcome> outcome;
};

// Logs or records one finished set, in asset order; false on a failed write.
bool take_outcome(int32_t asset, const SetOutcome& o, FamilyManifest& manifest, Counts& counts) {
  switch (o.kind) {
    case SetOutcome::UNREAD:
      std::fprintf(stderr, "textures: asset %d: %s\n", static_cast<int>(asset), o.text.c_str());
      ++counts.unread;
      return true;
    case SetOutcome::WRITE_FAILED:
      std::fprintf(stderr, "textures: can't write %s\n", o.text.c_str());
      return false;
    case SetOutcome::WRITTEN:
      manifest.forms.push_back(o.text);
      ++counts.sets;
      counts.pictures += o.pictures;
      return true;
  }
  return true;
}

}  // namespace

bool write_textures_family_on(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest,
                              int32_t workers) {
  // Zero or a negative count becomes 1, which keeps in_flight at 2 or more.
  workers = std::max(workers, int32_t{1});
  // Sets in flight beyond the workers keep them busy while the oldest is
  // taken; few enough that `asked` follows the work.
  const size_t in_flight = static_cast<size_t>(workers) * 2;
  // Stays empty for one worker; the loop then extracts each set inline and queues nothing.
  std::optional<ExtractWorkers> pool;
  // SDL keeps a failed save's error text per thread, and frees it only
  // for threads of its own.
  if (workers > 1) pool.emplace(workers, [] { SDL_TLSCleanup(); });
  std::deque<Pending> pending;
  Counts counts;
  bool ok = true;
  auto take_oldest = [&] {
    Pending p = std::move(pending.front());
    pending.pop_front();
    // After a failure the remaining outcomes are waited for but neither logged nor recorded, so
    // nothing follows the failed set in the manifest. The wait still matters, because the tasks
    // refer to source.
    if (ok)
      ok = take_outcome(p.asset, p.outcome.get(), manifest, counts);
    else
      p.outcome.wait();
  };
  for (size_t a = 0; a < source.assets.size() && ok; ++a) {
    if (source.assets[a].kind != ASSET_KIND_TEXTURE_SET) continue;
    const int32_t asset = static_cast<int32_t>(a);
    if (output.progress) {
      // Counted before the stop and wanted-asset tests, so skipped sets are included. A stop
      // request doesn't leave the loop: later sets are still counted, and sets already queued are
      // finished and recorded.
      output.progress->asked.fetch_add(1);
      if (output.progress->stop.load()) continue;
    }
    if (!extract_wants_asset(output, asset)) continue;
    if (!pool) {
      ok = take_outcome(asset, extract_set(source, output.root, asset), manifest, counts);
      continue;
    }
    while (pending.size() >= in_flight && ok) take_oldest();
    if (!ok) break;
    // A packaged_task can be moved but not copied; the shared pointer gives the queued lambda a
    // copyable handle that keeps the task alive until it has run. The root is copied into the
    // task, while source is held by reference and must outlive it.
    auto task = std::make_shared<std::packaged_task<SetOutcome()>>(
        [&source, root = output.root, asset] { return extract_set(source, root, asset); });
    pending.push_back({asset, task->get_future()});
    pool->add([task] { (*task)(); });
  }
  while (!pending.empty()) take_oldest();
  if (!ok) return false;
  std::printf("textures: %d sets, %d pictures, %d sets unread\n", counts.sets, counts.pictures, counts.unread);
  return true;
}

bool write_textures_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  return write_textures_family_on(source, output, manifest, cook_worker_count(0));
}
