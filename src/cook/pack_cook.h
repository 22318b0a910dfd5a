// The pack cook: finds the missing or stale packs of the plan and cooks them
// on the calling thread plus workers, in two phases (one job per pack, then
// one job per texture across all packs). A pack is written by the thread that
// finishes its last texture; nothing half-written is ever left in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/cook/cook_settings.h"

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

// Each call returns true when every pack it took on was written; otherwise
// error holds "cancelled" or the first failing pack's name, ": " and its
// message (each failure is also printed as a "cook:" line). The string is
// written only while it is empty; text it held before the call is kept and
// does not make a good cook fail.

// Builds the plan from the data folder and cooks its missing or stale packs
// (every pack with settings.force).
bool pack_cook_stale(const CookSettings& settings, CookStats& stats, std::string& error);
// Cooks the named packs of a plan read back from the core pack; "core" or a
// name the plan lacks fails with "no pack <name> in the plan" before any cook.
bool cook_named_packs(const CookSettings& settings, const PackPlan& plan, const std::vector<std::string>& names,
                      CookStats& stats, std::string& error);
// Cooks the given packs of the plan; tables feeds the core pack's table
// items and may be null when no such pack is among them.
bool cook_packs(const CookSettings& settings, const PackPlan& plan, const PackPlan* tables,
                const std::vector<const PlanPack*>& packs, CookStats& stats, std::string& error);

// Worker count for a settings' thread field: as given above 0, otherwise the
// active processors, 1 to 16.
int32_t cook_worker_count(int32_t threads);
// The processors this process may run on (its affinity mask), at most
// cook_worker_count(0): a helper thread past them only waits for a turn,
// and its start costs the caller as much as a small task.
int32_t cook_usable_cores();
