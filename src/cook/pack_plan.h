// The pack plan: which packs exist and what goes into each. Built fresh from
// the data folder for every cook run; stored in the core pack as one entry.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/cook/cook_settings.h"
#include "src/packs/pack_records.h"

enum PlanItemKind : int32_t {
  PLAN_TEXTURE = 0,
  PLAN_UI_IMAGE = 1,
  PLAN_MODEL_SET = 2,
  PLAN_MOTION_SET = 3,
  PLAN_COLLISION_GRID = 4,
  PLAN_SEXP_TABLE = 5,
  PLAN_ASSET_MANIFEST = 6,
  PLAN_STAGE_TABLE = 7,
  PLAN_FIGHTER_TABLE = 8,
  PLAN_PACK_PLAN = 9,
  PLAN_PC_ART = 10,
};

struct PlanItem {
  int32_t kind = PLAN_TEXTURE;  // a PlanItemKind
  int32_t asset = -1;           // manifest asset id, -1 for none
  std::string name;             // data-folder relative source; empty for kinds 6 to 9
  int32_t untextured = 0;       // 1 only for part model sets
};

struct PlanPack {
  std::string name;
  std::vector<PlanItem> items;
};

struct PlanTexture {
  std::string file;  // texture set folder + "/" + file
  std::string format;
  int32_t width = -1;
  int32_t height = -1;
};

struct PackPlan {
  std::vector<PlanPack> packs;        // creation order; "core" first
  std::vector<PlanTexture> textures;  // sorted ascending by file
  std::vector<std::string> sources;
  AssetManifest manifest;
  StageTable stages;
  FighterTable fighters;
};

struct CatalogAsset;
struct ManifestCatalog;
struct UiImageEntry;

// Working state of one build_pack_plan call.
struct PlanBuilder {
  const ManifestCatalog* catalog = nullptr;
  const std::vector<UiImageEntry>* images = nullptr;
  PackPlan* plan = nullptr;
  std::map<int32_t, const CatalogAsset*> index;
  std::set<int32_t> placed;
};

bool build_pack_plan(const CookSettings& settings, PackPlan& plan, std::string& error);
// The data-folder files build_pack_plan reads itself, which become the plan's sources.
const std::vector<std::string>& pack_plan_source_files();

PlanPack& pack_plan_get_pack(PlanBuilder& builder, std::string_view name);
void pack_plan_place_asset(PlanBuilder& builder, std::string_view pack, int32_t asset, int32_t untextured);
void pack_plan_place_part_list(PlanBuilder& builder, std::string_view prefix, const std::vector<int32_t>& ids);

const PlanPack* pack_plan_find_pack(const PackPlan& plan, std::string_view name);
const PlanTexture* pack_plan_find_texture(const PackPlan& plan, std::string_view file);

// The bytes a pack's plan hash covers (the whole payload for "core").
std::string pack_plan_hash_bytes(const PackPlan& plan, const PlanPack& pack);
uint64_t pack_plan_hash(const PackPlan& plan, const PlanPack& pack);
