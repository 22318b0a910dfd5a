// Builds the pack plan: every asset of the data folder sorted into its pack
// by the fixed naming rules, in one pass over the catalogue readers' results.
#include "src/cook/pack_plan.h"

#include <algorithm>
#include <cstring>

#include "src/cook/plan/plan_readers.h"
#include "src/packs/pack_file.h"

namespace {

void add_item(PlanPack& pack, int32_t kind, int32_t asset, std::string name, int32_t untextured = 0) {
  pack.items.push_back(PlanItem{kind, asset, std::move(name), untextured});
}

// Lets a motion or sticker list be shorter than the model list it runs beside: the -1 is ignored
// by pack_plan_place_asset.
int32_t at_or_none(const std::vector<int32_t>& list, size_t i) { return i < list.size() ? list[i] : -1; }

// Strips the folder and the extension: "ui/layouts/title.sexp" gives "title". A dot counts only
// after the last slash, so "a.b/c" gives "c" and not an end that lies before the start.
std::string layout_stem(const std::string& file) {
  size_t slash = file.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = file.rfind('.');
  size_t end = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : file.size();
  return file.substr(start, end - start);
}

void reset(PackPlan& plan) { plan = PackPlan(); }

}  // namespace

// Finds a pack by name or appends it, so packs stand in the order they are first asked for. The
// reference points into the vector and may dangle as soon as another call adds a pack.
PlanPack& pack_plan_get_pack(PlanBuilder& builder, std::string_view name) {
  for (PlanPack& p : builder.plan->packs) {
    if (p.name == name) return p;
  }
  builder.plan->packs.push_back(PlanPack{std::string(name), {}});
  return builder.plan->packs.back();
}

// Turns one catalogue asset into items of the named pack. Negative and unknown ids are ignored
// before the pack is looked up, so they never create an empty pack. Callers can therefore pass
// table values straight through.
void pack_plan_place_asset(PlanBuilder& builder, std::string_view pack_name, int32_t asset, int32_t untextured) {
  if (asset < 0) return;
  auto found = builder.index.find(asset);
  if (found == builder.index.end()) return;
  const CatalogAsset& a = *found->second;
  PlanPack& pack = pack_plan_get_pack(builder, pack_name);
  if (a.kind == "model-set") {
    add_item(pack, PLAN_MODEL_SET, asset, a.file, untextured);
  } else if (a.kind == "motion-set") {
    add_item(pack, PLAN_MOTION_SET, asset, a.file, untextured);
  } else if (a.kind == "texture-set") {
    // A texture set has no item of its own; it becomes one item per texture, all carrying the
    // set's asset id.
    for (const PlanTexture& t : a.textures) add_item(pack, PLAN_TEXTURE, asset, t.file, 0);
  } else {
    add_item(pack, PLAN_COLLISION_GRID, asset, a.file, untextured);
  }
  // An asset may be placed in several packs, but its manifest row names only the first one. The
  // order of the placement calls in build_pack_plan therefore decides which pack the manifest
  // gives.
  if (builder.placed.insert(asset).second) builder.plan->manifest[asset].pack = pack.name;
  if (a.kind == "model-set" && untextured == 0) {
    // pack may move when the texture set's pack is new; pass the name by value.
    pack_plan_place_asset(builder, std::string(pack_name), a.texture_set, 0);
  }
}

// Entry i goes to the pack named prefix plus i, so "leg_" with the third id fills "leg_2". The
// models are placed as untextured, which keeps their texture sets out of the part packs.
void pack_plan_place_part_list(PlanBuilder& builder, std::string_view prefix, const std::vector<int32_t>& ids) {
  for (size_t i = 0; i < ids.size(); ++i) {
    pack_plan_place_asset(builder, std::string(prefix) + std::to_string(i), ids[i], 1);
  }
}

const PlanPack* pack_plan_find_pack(const PackPlan& plan, std::string_view name) {
  for (const PlanPack& p : plan.packs) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Binary search, valid only because build_pack_plan leaves plan.textures sorted by file. Returns
// null when no texture has exactly that name.
const PlanTexture* pack_plan_find_texture(const PackPlan& plan, std::string_view file) {
  auto it = std::lower_bound(plan.textures.begin(), plan.textures.end(), file,
                             [](const PlanTexture& t, std::string_view f) { return std::string_view(t.file) < f; });
  if (it != plan.textures.end() && it->file == file) return &*it;
  return nullptr;
}

// The core pack is hashed over the payload of the plan as a whole, every other pack over its own
// bytes.
std::string pack_plan_hash_bytes(const PackPlan& plan, const PlanPack& pack) {
  if (pack.name == "core") return pack_plan_payload(plan);
  return pack_plan_pack_bytes(pack);
}

uint64_t pack_plan_hash(const PackPlan& plan, const PlanPack& pack) {
  std::string bytes = pack_plan_hash_bytes(plan, pack);
  return pack_hash64(bytes.data(), bytes.size());
}

const std::vector<std::string>& pack_plan_source_files() {
  static const std::vector<std::string> files = {"manifest.sexp", "tables/stage_scene.sexp",
                                                 "tables/fighter_assets.sexp", "tables/vt_graphs.sexp",
                                                 "ui/images.sexp"};
  return files;
}

// The plan is reset first, but a reader that fails midway returns with it partly filled, so
// callers must use it only on true. The placement order below matters: it sets the pack order, the
// pack named in each manifest row, and what is left for the cab_ packs at the end.
bool build_pack_plan(const CookSettings& settings, PackPlan& plan, std::string& error) {
  reset(plan);
  ManifestCatalog catalog;
  if (!catalog_load_manifest(settings, catalog, error)) return false;
  if (!read_stage_scene(plan.stages, settings, error)) return false;
  if (!catalog_load_fighter_assets(plan.fighters, settings, error)) return false;
  std::vector<UiImageEntry> images;
  if (!catalog_load_ui_images(settings, images, error)) return false;
  plan.sources = pack_plan_source_files();

  PlanBuilder b;
  b.catalog = &catalog;
  b.images = &images;
  b.plan = &plan;
  for (const CatalogAsset& a : catalog.assets) {
    // The index keeps pointers into catalog.assets, so that vector must not grow or be reordered
    // while the builder is in use.
    b.index[a.id] = &a;
    AssetManifestRow& row = plan.manifest[a.id];
    row.kind = a.kind;
    row.file = a.file;
    row.slot_a = a.slot_a;
    row.slot_b = a.slot_b;
    row.texture_set = a.texture_set;
    // Textures of all sets are gathered here and sorted once after the loop, as
    // pack_plan_find_texture needs.
    plan.textures.insert(plan.textures.end(), a.textures.begin(), a.textures.end());
  }
  // std::string compares as unsigned bytes, a prefix first.
  std::stable_sort(plan.textures.begin(), plan.textures.end(),
                   [](const PlanTexture& x, const PlanTexture& y) { return x.file < y.file; });

  {
    // Holding this reference is sound only because nothing in the block asks for a new pack;
    // add_item just grows the item list of core. Being asked for first, core is also the first
    // pack of the plan.
    PlanPack& core = pack_plan_get_pack(b, "core");
    for (int32_t kind : {PLAN_ASSET_MANIFEST, PLAN_STAGE_TABLE, PLAN_FIGHTER_TABLE, PLAN_PACK_PLAN}) {
      add_item(core, kind, -1, "");
    }
    for (const std::string& f : catalog.tables) add_item(core, PLAN_SEXP_TABLE, -1, f);
    add_item(core, PLAN_SEXP_TABLE, -1, "ui/images.sexp");
    add_item(core, PLAN_PC_ART, -1, "pc_art.sexp");
    for (const std::string& f : catalog.ui_timelines) add_item(core, PLAN_SEXP_TABLE, -1, f);
    if (!catalog.font_file.empty()) {
      add_item(core, PLAN_UI_IMAGE, -1, catalog.font_file);
      add_item(core, PLAN_SEXP_TABLE, -1, catalog.font_map);
    }
    for (const UiImageEntry& im : images) {
      // Standard images go to core as plain textures; the same image can also appear as a UI image
      // in the pack of each screen that lists it.
      if (im.standard) add_item(core, PLAN_TEXTURE, -1, "ui/images/" + im.file);
    }
  }

  pack_plan_place_asset(b, "core", 213, 0);
  pack_plan_place_asset(b, "core", 214, 0);
  for (int32_t id : {194, 216, 184, 185, 1557, 1589}) pack_plan_place_asset(b, "battle", id, 0);
  for (const char* name : {"bump_light", "yurayuraTest", "wave02", "muteki01"}) {
    add_item(pack_plan_get_pack(b, "battle"), PLAN_TEXTURE, -1, std::string("textures/systemdata/") + name + ".png");
  }

  for (int n = 0; n < 8; ++n) {
    std::string pack = "stage_" + std::to_string(n);
    pack_plan_place_asset(b, pack, plan.stages.stages[n].model_set, 0);
    pack_plan_place_asset(b, pack, plan.stages.stages[n].collision, 0);
  }
  for (const CatalogNavGraph& g : catalog.nav_graphs) {
    for (int32_t s : g.selectors) {
      // Only selectors 0 to 7 have a stage pack. A graph that lists several selectors is repeated
      // in each of their packs.
      if (s < 0 || s > 7) continue;
      add_item(pack_plan_get_pack(b, "stage_" + std::to_string(s)), PLAN_SEXP_TABLE, -1, g.file);
    }
  }

  const FighterTable& f = plan.fighters;
  pack_plan_place_part_list(b, "body_", f.body_models);
  pack_plan_place_part_list(b, "leg_", f.leg_models);
  pack_plan_place_part_list(b, "arm_a_", f.arm_a_models);
  pack_plan_place_part_list(b, "arm_b_", f.arm_b_models);
  pack_plan_place_part_list(b, "back_a_", f.back_a_models);
  pack_plan_place_part_list(b, "back_b_", f.back_b_models);
  for (size_t i = 0; i < f.body_models.size(); ++i) {
    std::string pack = "body_" + std::to_string(i);
    // The sticker model is placed as untextured like the body itself, so it does not pull in its
    // texture set either.
    pack_plan_place_asset(b, pack, at_or_none(f.body_sticker_models, i), 1);
    pack_plan_place_asset(b, pack, at_or_none(f.body_motions, i), 0);
  }
  for (size_t i = 0; i < f.leg_models.size(); ++i) {
    std::string pack = "leg_" + std::to_string(i);
    pack_plan_place_asset(b, pack, at_or_none(f.leg_motions, i), 0);
    // The arm motion lists hold two entries per leg: leg 3 takes entries 6 and 7 of both lists.
    // Entries past the end of a list come back as -1 and are skipped.
    pack_plan_place_asset(b, pack, at_or_none(f.arm_a_motions, 2 * i), 0);
    pack_plan_place_asset(b, pack, at_or_none(f.arm_b_motions, 2 * i), 0);
    pack_plan_place_asset(b, pack, at_or_none(f.arm_a_motions, 2 * i + 1), 0);
    pack_plan_place_asset(b, pack, at_or_none(f.arm_b_motions, 2 * i + 1), 0);
  }
  for (size_t p = 0; p < f.part_paints.size(); ++p) {
    std::string pack = "paint_" + std::to_string(p);
    for (int32_t id : f.part_paints[p]) pack_plan_place_asset(b, pack, id, 0);
  }

  for (const std::string& file : catalog.ui_layouts) {
    add_item(pack_plan_get_pack(b, "screen_" + layout_stem(file)), PLAN_SEXP_TABLE, -1, file);
  }
  // Remembers which images some screen has claimed, so that the loop after this one picks up only
  // the rest.
  std::set<std::string> on_screen;
  for (const UiImageEntry& im : images) {
    for (const std::string& screen : im.screens) {
      add_item(pack_plan_get_pack(b, "screen_" + screen), PLAN_UI_IMAGE, -1, "ui/images/" + im.file);
      on_screen.insert(im.file);
    }
  }
  for (const UiImageEntry& im : images) {
    if (im.standard || on_screen.count(im.file)) continue;
    // The group is the first folder of the path: "icons/a.png" goes to ui_icons. Without a slash,
    // find returns npos and the whole file name becomes the group.
    std::string group = im.file.substr(0, im.file.find('/'));
    add_item(pack_plan_get_pack(b, "ui_" + group), PLAN_UI_IMAGE, -1, "ui/images/" + im.file);
  }
  for (const std::string& file : catalog.text_files) add_item(pack_plan_get_pack(b, "text"), PLAN_SEXP_TABLE, -1, file);

  // Catches assets that no rule above has placed, so it must stay after all of them. Model sets
  // come first because each pulls its texture set into its own cab_ pack; by the time texture sets
  // are reached, only those no model has claimed are left.
  for (const char* kind : {"model-set", "motion-set", "collision-grid", "texture-set"}) {
    for (const CatalogAsset& a : catalog.assets) {
      if (a.kind != kind || b.placed.count(a.id)) continue;
      pack_plan_place_asset(b, "cab_" + a.source_stem, a.id, 0);
    }
  }

  // Drops repeats within a pack, which arise for example when two model sets share a texture set.
  // Kind and name decide, and the first item stays, so its asset id and untextured flag win. Items
  // without a name are all kept, since the four generated tables of core have empty names.
  for (PlanPack& p : plan.packs) {
    std::set<std::pair<int32_t, std::string>> seen;
    std::vector<PlanItem> kept;
    kept.reserve(p.items.size());
    for (PlanItem& it : p.items) {
      if (!it.name.empty() && !seen.insert({it.kind, it.name}).second) continue;
      kept.push_back(std::move(it));
    }
    p.items = std::move(kept);
  }
  return true;
}
