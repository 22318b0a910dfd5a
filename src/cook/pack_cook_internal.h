// The pack cook's own records and steps, shared by pack_cook.cpp and
// cook_pack.cpp and the tests. Not for other callers: they use pack_cook.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/cook/pack_cook.h"
#include "src/packs/pack_file.h"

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
  std::vector<std::optional<SourceStamp>> picture_stamps;  // per texture, taken before its picture was read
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
  // The plan's own sources as they were before build_pack_plan read them;
  // null when the plan was read back from the core pack.
  const std::unordered_map<std::string, SourceStamp>* plan_stamps = nullptr;
  std::atomic<int64_t> bytes{0};
  std::atomic<int32_t> packs{0};

  bool cancelled() const { return settings->cancel && settings->cancel->load(std::memory_order_relaxed); }
};

// Cooks one job's items into its builder and collects its textures; a pack
// without textures is finished at once.
void cook_pack(PackJob& job, const CookSettings& settings, const PackPlan& plan, const PackPlan* tables);
// Adds the cooked textures and writes the pack; run by whichever thread
// finishes the pack.
void cook_finish_pack(PackJob& job);

// cook_packs with the stamps of the plan's sources taken before the plan was
// built (null for none), which the core pack then carries.
bool cook_packs_noted(const CookSettings& settings, const PackPlan& plan, const PackPlan* tables,
                      const std::vector<const PlanPack*>& packs,
                      const std::unordered_map<std::string, SourceStamp>* plan_stamps, CookStats& stats,
                      std::string& error);

// A test seam: called by cook_finish_pack right before the pack is written,
// on the thread that writes it; null (the default) calls nothing.
using PackWriteHook = void (*)(const PackJob& job);
void pack_cook_set_write_hook(PackWriteHook hook);
