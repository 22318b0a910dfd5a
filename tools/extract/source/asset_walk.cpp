/*
 * Runs a formatter over the assets of one kind, on worker threads if asked, and writes the results
 * in asset order. Workers run just the formatter; files, manifest forms and the after-asset
 * callback are handled on the calling thread, which takes outcomes oldest first. A refused asset
 * is reported and the walk goes on, while a failed write ends it. The byte readers at the end give
 * 0 for reads past the data.
 */
#include "tools/extract/source/asset_walk.h"

#include "tools/extract/source/extract_workers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

bool extract_asset_selected(const ExtractOutput& output, int32_t asset) {
  return output.only_assets.empty() ||
         std::find(output.only_assets.begin(), output.only_assets.end(), asset) != output.only_assets.end();
}

namespace {

// Takes one outcome on the walking thread; false after a failed write.
bool take(const ExtractOutput& output, FamilyManifest& manifest, const AssetWalk& walk, AssetText&& t,
          int32_t& written) {
  // A refusal counts as handled: nothing is written or added to the count, but the walk continues
  // and the after-asset callback still runs.
  if (t.refused) {
    std::fputs(t.refusal.c_str(), stderr);
    return true;
  }
  if (!extract_write_text_file(output.root, t.path, t.text)) {
    std::fprintf(stderr, "%s: can't write %s\n", walk.family, t.path.c_str());
    return false;
  }
  manifest.forms.push_back(std::move(t.form));
  ++written;
  return true;
}

}  // namespace

int32_t extract_walk_assets(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest,
                            const AssetWalk& walk, const AssetFormatter& format) {
  const int32_t workers = std::max(walk.workers, int32_t{1});
  std::optional<ExtractWorkers> pool;
  if (workers > 1) pool.emplace(workers);
  struct Pending {
    int32_t asset;
    std::future<AssetText> outcome;
  };
  std::deque<Pending> pending;
  // Bounds the finished texts held in memory: with 4 workers, at most 8 assets are outstanding
  // before the oldest is taken.
  const size_t in_flight = static_cast<size_t>(workers) * 2;
  int32_t written = 0;
  bool ok = true;
  auto take_oldest = [&] {
    Pending p = std::move(pending.front());
    pending.pop_front();
    // Waits even after a failed write; the outcome is then dropped, but its task has finished.
    AssetText t = p.outcome.get();
    if (ok) ok = take(output, manifest, walk, std::move(t), written);
    if (ok && walk.after_asset) walk.after_asset(p.asset);
  };
  for (size_t a = 0; a < source.assets.size() && ok; ++a) {
    if (source.assets[a].kind != walk.kind) continue;
    const int32_t asset = static_cast<int32_t>(a);
    if (output.progress) {
      // Counted before the stop and selection tests, so skipped assets of this kind are included.
      // After a stop, assets already queued are still taken and written.
      output.progress->asked.fetch_add(1);
      if (output.progress->stop.load()) continue;
    }
    if (!extract_asset_selected(output, asset)) continue;
    if (!pool) {
      ok = take(output, manifest, walk, format(source, asset), written);
      if (ok && walk.after_asset) walk.after_asset(asset);
      continue;
    }
    while (pending.size() >= in_flight && ok) take_oldest();
    if (!ok) break;
    // The task refers to the caller's source and formatter, so the walk must not return before the
    // queue is drained. The shared pointer keeps the queued lambda copyable, as a packaged task
    // can't be copied.
    auto task =
        std::make_shared<std::packaged_task<AssetText()>>([&source, &format, asset] { return format(source, asset); });
    pending.push_back({asset, task->get_future()});
    pool->add([task] { (*task)(); });
  }
  while (!pending.empty()) take_oldest();
  return ok ? written : -1;
}

uint32_t asset_u32(const std::vector<uint8_t>& bytes, uint64_t offset) {
  // Subtracting after the range test avoids the wrap that offset + 4 could have near the 64-bit
  // limit. With 10 bytes, offset 6 is read and offset 7 gives 0.
  if (offset >= bytes.size() || bytes.size() - offset < 4) return 0;
  uint32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

uint8_t asset_u8(const std::vector<uint8_t>& bytes, uint64_t offset) {
  return offset < bytes.size() ? bytes[offset] : 0;
}

float asset_f32(const std::vector<uint8_t>& bytes, uint64_t offset) {
  const uint32_t v = asset_u32(bytes, offset);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

bool extract_write_text_file(const std::string& root, const std::string& path, const std::string& text) {
  const std::filesystem::path file = std::filesystem::path(root) / path;
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return !out.fail();
}
