// The pack cook: finds the missing or stale packs of the plan and cooks them
// on the calling thread plus workers, in two phases (one job per pack, then
// one job per texture across all packs). A pack is written by the thread that
// finishes its last texture; nothing half-written is ever left in place.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "src/cook/cook_settings.h"
#include "src/packs/pack_file.h"

struct PackPlan;
struct PlanPack;

// One cooked picture: the blocks of every mip level, largest level first.
struct CookedTexture {
  int32_t format = 0;  // 1 BC1, 2 BC3, 3 BC7
  int32_t width = 0;
  int32_t height = 0;
  int32_t levels = 0;
  std::vector<uint8_t> blocks;
};

// What a cook run reports back; the caller zeroes it first.
struct CookStats {
  int32_t plan_packs = 0;
  int32_t packs_cooked = 0;
  int32_t textures = 0;  // texture jobs run, failed and skipped ones included
  int64_t bytes_written = 0;
  double seconds = 0.0;
};

struct TextureJob {
  std::string file;  // data-folder path of the picture
  bool mips = false;
  bool optional = false;  // a failure skips the texture instead of failing the pack
};

struct PackCookRun;

// The cook's record of one pack, owned by the run.
struct PackJob {
  const PlanPack* pack = nullptr;
  PackBuilder builder;
  std::vector<TextureJob> textures;
  std::vector<CookedTexture> results;
  std::vector<std::string> texture_errors;
  std::atomic<int32_t> remaining{0};
  std::string error;
  PackCookRun* run = nullptr;  // the shared state of the run this job belongs to
};

struct TextureTask {
  uint32_t pack = 0;     // index in the job list
  uint32_t texture = 0;  // index in that job's textures
};

// Shared state of one cook_packs call, read by every worker.
struct PackCookRun {
  const CookSettings* settings = nullptr;
  const PackPlan* plan = nullptr;
  std::atomic<int64_t> bytes{0};
  std::atomic<int32_t> packs{0};

  bool cancelled() const { return settings->cancel && settings->cancel->load(std::memory_order_relaxed); }
};

bool pack_cook_stale(const CookSettings& settings, CookStats& stats, std::string& error);
bool cook_named_packs(const CookSettings& settings, const PackPlan& plan, const std::vector<std::string>& names,
                      CookStats& stats, std::string& error);
bool cook_packs(const CookSettings& settings, const PackPlan& plan, const PackPlan* tables,
                const std::vector<const PlanPack*>& packs, CookStats& stats, std::string& error);

// Cooks one job's items into its builder and collects its textures; a pack
// without textures is finished at once.
void cook_pack(PackJob& job, const CookSettings& settings, const PackPlan& plan, const PackPlan* tables);
// Adds the cooked textures and writes the pack; run by whichever thread
// finishes the pack.
void cook_finish_pack(PackJob& job);

// Worker count for a settings' thread field: as given above 0, otherwise the
// active processors, 1 to 16.
int32_t cook_worker_count(int32_t threads);
