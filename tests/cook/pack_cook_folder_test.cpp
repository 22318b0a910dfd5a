// The stale cook over a whole data folder: every pack the plan builder
// makes, worker counts, and what a change makes stale.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "src/cook/pack_cook.h"
#include "src/cook/pack_plan.h"
#include "src/packs/pack_library.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/whole_data_folder.h"

namespace fs = std::filesystem;

namespace {

CookSettings settings_for(const fixtures::DataFolder& d, const std::string& cache, int threads) {
  CookSettings s;
  s.data_dir = d.root;
  s.cache_dir = d.root + "/" + cache;
  s.threads = threads;
  s.quiet = true;
  return s;
}

PackPlan plan_of(const CookSettings& s) {
  PackPlan plan;
  std::string error;
  EXPECT_TRUE(build_pack_plan(s, plan, error)) << error;
  return plan;
}

std::vector<std::string> pack_names(const PackPlan& plan) {
  std::vector<std::string> out;
  for (const PlanPack& p : plan.packs) out.push_back(p.name);
  return out;
}

// The packs of a freshly built plan that the cache does not hold fresh.
std::vector<std::string> stale_names(const CookSettings& s) {
  PackPlan plan = plan_of(s);
  std::vector<std::string> out;
  for (const PlanPack& p : plan.packs) {
    if (!pack_is_fresh(s, plan, p)) out.push_back(p.name);
  }
  return out;
}

// Cooks what is stale; returns the number of packs cooked, -1 on failure.
int cook_stale(const CookSettings& s) {
  CookStats stats;
  std::string error;
  bool ok = pack_cook_stale(s, stats, error);
  EXPECT_TRUE(ok) << error;
  return ok ? stats.packs_cooked : -1;
}

int count_kind(const PackFile& p, uint32_t kind) {
  return static_cast<int>(
      std::count_if(p.entries.begin(), p.entries.end(), [&](const PackEntry& e) { return e.kind == kind; }));
}

}  // namespace

TEST(PackCookFolder, PlanHasEveryKindOfPackAndTheCookWritesThemAll) {
  fixtures::DataFolder d("cook_folder_all");
  fixtures::write_whole_data_folder(d);
  CookSettings s = settings_for(d, "cache", 4);
  PackPlan plan = plan_of(s);
  EXPECT_EQ(pack_names(plan),
            (std::vector<std::string>{
                "core",       "battle",        "stage_0",       "body_0",    "body_2",           "leg_0",
                "arm_a_0",    "arm_b_0",       "back_a_30",     "back_b_30", "screen_portraits", "screen_font",
                "screen_hud", "screen_battle", "screen_result", "ui_shop",   "ui_menu",          "text",
                "cab_",       "cab_cab",       "cab_menu"}));
  // Eleven pictures of the stage, cab and UI sets, 38 of the stage assets,
  // 7 of the effect texture sets.
  ASSERT_EQ(plan.textures.size(), 56u);
  EXPECT_EQ(plan.textures[0].file, "textures/0040_stage/00.png");
  EXPECT_EQ(plan.textures[2].file, "textures/0901_cab/00.png");

  CookStats stats;
  std::string error;
  ASSERT_TRUE(pack_cook_stale(s, stats, error)) << error;
  EXPECT_EQ(stats.plan_packs, 21);
  EXPECT_EQ(stats.packs_cooked, 21);
  // core 2 (the standard image, the font's atlas), battle 4 + 4 (texture sets 1557 and 1589), stage 2 (the
  // model's picture is its set's), ui 1 + 5, cab 1 + 8 (the talk sets' three), cab_ 34 (set 1555, the glow,
  // moon and sky-screen pictures, and the 7 effect texture sets).
  EXPECT_EQ(stats.textures, 68);

  std::map<std::string, PackFile> packs;
  for (const PlanPack& p : plan.packs) {
    ASSERT_TRUE(load_pack_file(pack_path(s.cache_dir, p.name), packs[p.name], error)) << p.name << ": " << error;
    EXPECT_EQ(packs[p.name].header.plan_hash, pack_plan_hash(plan, p)) << p.name;
  }
  EXPECT_NE(find_pack_entry(packs["core"], PACK_PLAN, -1), nullptr);
  EXPECT_NE(find_pack_entry(packs["core"], PACK_FIGHTER_TABLE, -1), nullptr);
  EXPECT_EQ(count_kind(packs["battle"], PACK_TEXTURE), 8);
  const PackFile& stage = packs["stage_0"];
  EXPECT_NE(find_pack_entry(stage, PACK_MODEL_SET, 500), nullptr);
  EXPECT_NE(find_pack_entry(stage, PACK_COLLISION_GRID, 501), nullptr);
  EXPECT_EQ(count_kind(stage, PACK_TEXTURE), 2);
  ModelSet model;
  ASSERT_TRUE(stage.read_model_set(500, model, error)) << error;
  EXPECT_EQ(model.models.at(0).sections.at(0).texture, "textures/0040_stage/00.png");
  // Part packs carry untextured models and no pictures.
  for (const char* part : {"body_0", "leg_0", "arm_a_0", "back_a_30"}) {
    EXPECT_EQ(count_kind(packs[part], PACK_MODEL_SET), 1) << part;
    EXPECT_EQ(count_kind(packs[part], PACK_TEXTURE), 0) << part;
  }
  ASSERT_TRUE(packs["body_0"].read_model_set(100, model, error)) << error;
  EXPECT_EQ(model.models.at(0).sections.at(0).texture, "");
  EXPECT_EQ(count_kind(packs["leg_0"], PACK_MOTION_SET), 2);
  EXPECT_NE(find_pack_entry(packs["cab_cab"], PACK_MOTION_SET, 999), nullptr);
  EXPECT_EQ(count_kind(packs["cab_cab"], PACK_TEXTURE), 1);
  EXPECT_EQ(count_kind(packs["cab_menu"], PACK_TEXTURE), 8);
  // The start tables go to core with the other tables.
  EXPECT_NE(packs["core"].find_named(PACK_SEXP_TABLE, "tables/vantoors.sexp"), nullptr);
  EXPECT_NE(packs["core"].find_named(PACK_SEXP_TABLE, "tables/music.sexp"), nullptr);
  // The number fonts' layout file is a screen pack of its own, the loose
  // strings go to the text pack and the timelines stay in core.
  EXPECT_NE(packs["screen_font"].find_named(PACK_SEXP_TABLE, "ui/layouts/font.sexp"), nullptr);
  EXPECT_NE(packs["screen_hud"].find_named(PACK_SEXP_TABLE, "ui/layouts/hud.sexp"), nullptr);
  EXPECT_NE(packs["screen_battle"].find_named(PACK_SEXP_TABLE, "ui/layouts/battle.sexp"), nullptr);
  EXPECT_NE(packs["text"].find_named(PACK_SEXP_TABLE, "text/strings.sexp"), nullptr);
  for (const char* name : {"ui/timelines/level_meter_a.sexp", "ui/timelines/level_meter_b.sexp"})
    EXPECT_NE(packs["core"].find_named(PACK_SEXP_TABLE, name), nullptr) << name;
  for (auto& [name, p] : packs) p.destroy();

  EXPECT_TRUE(stale_names(s).empty());
  EXPECT_EQ(cook_stale(s), 0);
}

TEST(PackCookFolder, OneAndEightWorkersWriteIdenticalPacks) {
  fixtures::DataFolder d("cook_folder_same");
  fixtures::write_whole_data_folder(d, 16);
  fixture_settle_times(d.root);
  CookSettings one = settings_for(d, "cache1", 1);
  CookSettings eight = settings_for(d, "cache8", 8);
  ASSERT_EQ(cook_stale(one), 21);
  ASSERT_EQ(cook_stale(eight), 21);
  for (const PlanPack& p : plan_of(one).packs) {
    std::string a = fixture_read_file(pack_path(one.cache_dir, p.name));
    ASSERT_FALSE(a.empty()) << p.name;
    EXPECT_EQ(a, fixture_read_file(pack_path(eight.cache_dir, p.name))) << p.name;
  }
}

TEST(PackCookFolder, ChangesMakeExactlyTheAffectedPacksStale) {
  fixtures::DataFolder d("cook_folder_stale");
  fixtures::write_whole_data_folder(d);
  CookSettings s = settings_for(d, "cache", 4);
  ASSERT_EQ(cook_stale(s), 21);

  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> stale;
  };
  const std::vector<Case> cases = {
      {"a motion set", [&] { d.write("motion/0150.sexp", fixtures::whole_motion_text(150, 2.0f)); }, {"leg_0"}},
      {"a stage picture", [&] { fixture_write_png(d.root, "textures/0040_stage/01.png", 8, 77); }, {"stage_0"}},
      {"a part model's buffer",
       [&] {
         std::string bin = fixture_read_file(d.path("models/mechs/0130.bin"));
         bin[0] = static_cast<char>(bin[0] ^ 1);
         d.write("models/mechs/0130.bin", bin);
       },
       {"arm_a_0", "arm_b_0"}},
      {"a table", [&] { d.write("tables/rules.sexp", "(rules (rounds 5))\n"); }, {"core"}},
      {"a start table", [&] { d.write("tables/chips.sexp", "(chip (id 0))\n"); }, {"core"}},
      // A plan change: the cab texture set gains a picture. The core pack
      // stores the plan and reads the manifest; only the cab pack's items move.
      {"the plan",
       [&] {
         fixture_write_png(d.root, "textures/0901_cab/01.png", 8, 91);
         d.write("manifest.sexp", fixtures::whole_manifest_text(1));
       },
       {"core", "cab_cab"}},
      {"a deleted pack", [&] { fs::remove(pack_path(s.cache_dir, "body_0")); }, {"body_0"}},
      {"two deleted packs",
       [&] {
         fs::remove(pack_path(s.cache_dir, "battle"));
         fs::remove(pack_path(s.cache_dir, "ui_shop"));
       },
       {"battle", "ui_shop"}},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(stale_names(s), c.stale) << c.what;
    EXPECT_EQ(cook_stale(s), static_cast<int>(c.stale.size())) << c.what;
    EXPECT_TRUE(stale_names(s).empty()) << c.what;
  }
  PackFile cab;
  std::string error;
  ASSERT_TRUE(load_pack_file(pack_path(s.cache_dir, "cab_cab"), cab, error)) << error;
  EXPECT_EQ(count_kind(cab, PACK_TEXTURE), 2);
  cab.destroy();
}
