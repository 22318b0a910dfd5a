// The cook's readers of the data folder: the catalogue the plan is built
// from, and one reader per item kind that turns a file into the record the
// packs carry. Each call owns what it reads; none keeps state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/cook/cook_settings.h"
#include "src/cook/pack_plan.h"
#include "src/packs/pack_records.h"

// ---- catalogue: manifest.sexp and ui/images.sexp ----

struct CatalogAsset {
  int32_t id = -1;
  std::string kind;
  std::string file;  // a texture set's folder
  std::string source_stem;
  int32_t slot_a = -1;
  int32_t slot_b = 0;
  int32_t texture_set = -1;
  std::vector<PlanTexture> textures;  // texture sets only
};

struct CatalogNavGraph {
  std::string file;
  std::vector<int32_t> selectors;
};

struct ManifestCatalog {
  std::vector<CatalogAsset> assets;
  std::vector<std::string> ui_layouts;
  std::vector<std::string> ui_timelines;
  std::vector<std::string> tables;
  std::vector<std::string> text_files;
  std::string font_file;
  std::string font_map;
  std::vector<CatalogNavGraph> nav_graphs;
};

struct UiImageEntry {
  std::string file;  // relative to ui/images
  std::vector<std::string> screens;
  bool standard = false;
};

bool catalog_load_manifest(const CookSettings& settings, ManifestCatalog& catalog, std::string& error);
bool catalog_load_ui_images(const CookSettings& settings, std::vector<UiImageEntry>& images, std::string& error);
int32_t catalog_node_int(lsexp::SexpRef node);
// The sanitised stem of a manifest (source S) text.
std::string catalog_source_stem(std::string_view source);

// ---- stage table: tables/stage_scene.sexp ----

bool read_stage_scene(StageTable& table, const CookSettings& settings, std::string& error);

// ---- collision grids: collision/<asset>.sexp ----

bool pack_cook_read_collision_sexp(const std::string& path, CollisionGrid& grid, std::string& error);

// ---- fighter table: tables/vt_graphs.sexp and tables/fighter_assets.sexp ----

using GraphNodeIndex = std::map<uint32_t, int32_t>;  // node id to position in graph_nodes

bool catalog_load_fighter_assets(FighterTable& table, const CookSettings& settings, std::string& error);
std::vector<int32_t> pack_read_int_list(lsexp::SexpRef form);
std::vector<int32_t> pack_read_graph_list(lsexp::SexpRef form, const GraphNodeIndex& index);
std::vector<int32_t> pack_read_class_table(lsexp::SexpRef form);
void pack_read_weapon_block(lsexp::SexpRef form, WeaponBlock& block);
float pack_atom_float(lsexp::SexpRef node);

// ---- motion sets: motion/<set>.sexp ----

inline constexpr uint32_t kMotionMaxClip = 4096;

bool pack_cook_read_motion_sexp(const std::string& path, MotionSet& set, std::string& error);
bool pack_read_motion_curve(lsexp::SexpRef node, MotionCurve& curve);
void pack_read_motion_axes(lsexp::SexpRef node, MotionCurve (&axes)[3]);

// ---- glTF models ----

bool read_gltf_model(const std::string& data_dir, const std::string& file, ModelSet& set, std::string& error);
double pack_gltf_extra_number(std::string_view extras, std::string_view key, double fallback);
void pack_gltf_extra_numbers(std::string_view extras, std::string_view key, double* values, int count);
