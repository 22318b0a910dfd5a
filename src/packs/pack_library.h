// The store of cooked data that main builds once and hands to every loader.
// Keeps the core pack and its stored plan open for the run, serves other
// packs by name, and cooks a missing or stale pack on the spot. Main thread
// only; no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "src/cook/cook_settings.h"
#include "src/cook/pack_plan.h"
#include "src/packs/pack_file.h"

struct DataHashStats {
  uint64_t hash = 0;
  int32_t packs = 0;
  int32_t entries = 0;
  uint64_t bytes = 0;  // payload bytes folded
};

struct PackLibrary {
  std::string data_dir;
  std::string cache_dir;
  PackFile core;
  // As stored in the core pack: packs, textures and sources only.
  PackPlan plan;
  std::map<std::string, std::unique_ptr<PackFile>> packs;

  PackLibrary() = default;
  PackLibrary(const PackLibrary&) = delete;
  PackLibrary& operator=(const PackLibrary&) = delete;
  ~PackLibrary();

  bool open(const std::string& data_folder, const std::string& cache_folder, std::string& error);
  // Valid until the pack is dropped or the library destroyed; null on failure.
  PackFile* get(const std::string& name, std::string& error);
  void drop(const std::string& name);
  bool compute_data_hash(DataHashStats& stats, std::string& error);
  void log_data_hash();
};

CookSettings cook_settings_from_library(const PackLibrary& library);
// True when the loaded pack matches its digest (check_pack_digest). A
// damaged pack is named on standard error and removed, so the cook that
// follows writes it again and does not name it twice.
bool pack_digest_holds(const PackFile& pack);
// True when the cached pack loads, carries the plan's hash for it, holds its
// digest and its sources are unchanged (stamp times that alone moved are
// rewritten on disk).
bool pack_is_fresh(const CookSettings& settings, const PackPlan& plan, const PlanPack& pack);
// The same check, keeping the loaded pack in `file` (destroy it when false).
bool load_fresh_pack(const CookSettings& settings, const PackPlan& plan, const PlanPack& pack, PackFile& file);
uint64_t data_hash_fold_pack(uint64_t h, const PackFile& pack, DataHashStats& stats);
