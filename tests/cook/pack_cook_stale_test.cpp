// The whole path from a data folder: plan, stale packs, cook, library.
#include <gtest/gtest.h>

#include <filesystem>

#include "src/cook/pack_cook.h"
#include "src/cook/pack_plan.h"
#include "src/packs/pack_library.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/data_folder.h"

namespace {

// The least folder the plan builder accepts: empty tables, plus the battle
// pack's four system pictures.
void write_least_folder(const fixtures::DataFolder& d) {
  d.write("manifest.sexp", "");
  d.write("ui/images.sexp", "");
  d.write("tables/stage_scene.sexp", fixtures::stage_scene_text(StageTable{}));
  d.write("tables/vt_graphs.sexp", "");
  d.write("tables/fighter_assets.sexp", fixtures::fighter_assets_text(FighterTable{}));
  uint32_t seed = 1;
  for (const char* name : {"bump_light", "yurayuraTest", "wave02", "muteki01"}) {
    fixture_write_png(d.root, std::string("textures/systemdata/") + name + ".png", 8, seed++);
  }
}

}  // namespace

TEST(PackCookStale, CooksWhatIsStaleAndTheLibraryOpensIt) {
  fixtures::DataFolder d("cook_stale_least");
  write_least_folder(d);
  CookSettings s;
  s.data_dir = d.root;
  s.cache_dir = d.root + "/cache";
  s.threads = 2;
  CookStats stats;
  std::string error;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(pack_cook_stale(s, stats, error)) << error;
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("cook: 2 of 2 packs to " + s.cache_dir + " on 2 threads\n", 0), 0u) << out;
  EXPECT_EQ(stats.packs_cooked, 2);
  EXPECT_EQ(stats.textures, 4);

  // Nothing stale: no line, success.
  CookStats again;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(pack_cook_stale(s, again, error)) << error;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(again.plan_packs, 2);
  EXPECT_EQ(again.packs_cooked, 0);

  // force rewrites every pack.
  s.force = true;
  s.quiet = true;
  CookStats forced;
  ASSERT_TRUE(pack_cook_stale(s, forced, error)) << error;
  EXPECT_EQ(forced.packs_cooked, 2);

  // A changed picture of the battle pack: the library finds the core fresh
  // and cooks the battle pack when it is asked for.
  fixture_write_png(d.root, "textures/systemdata/wave02.png", 8, 40);
  PackLibrary lib;
  ASSERT_TRUE(lib.open(d.root, s.cache_dir, error)) << error;
  EXPECT_EQ(lib.plan.packs.size(), 2u);
  CookSettings check = cook_settings_from_library(lib);
  EXPECT_FALSE(pack_is_fresh(check, lib.plan, lib.plan.packs[1]));
  PackFile* battle = lib.get("battle", error);
  ASSERT_NE(battle, nullptr) << error;
  EXPECT_TRUE(pack_is_fresh(check, lib.plan, lib.plan.packs[1]));
}

TEST(PackCookStale, LibraryOnAnEmptyCacheCooksEverything) {
  fixtures::DataFolder d("cook_stale_open");
  write_least_folder(d);
  PackLibrary lib;
  std::string error;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(lib.open(d.root, d.root + "/cache", error)) << error;
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::exists(d.root + "/cache/core.pack"));
  EXPECT_TRUE(std::filesystem::exists(d.root + "/cache/battle.pack"));
  EXPECT_NE(find_pack_entry(lib.core, PACK_PLAN, -1), nullptr);
}
