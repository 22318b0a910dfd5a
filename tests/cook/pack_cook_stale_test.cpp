// The whole path from a data folder: plan, stale packs, cook, library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "src/cook/pack_cook.h"
#include "src/cook/pack_cook_internal.h"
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

// The caller's string may hold text from before: the result is the cook's,
// for the cook itself and for the library that runs it.
TEST(PackCookStale, AGoodCookSucceedsWhateverTheErrorStringHeld) {
  fixtures::DataFolder d("cook_stale_earlier");
  write_least_folder(d);
  CookSettings s;
  s.data_dir = d.root;
  s.cache_dir = d.root + "/cache_a";
  s.quiet = true;
  CookStats stats;
  std::string error = "earlier: text";
  EXPECT_TRUE(pack_cook_stale(s, stats, error));
  EXPECT_EQ(stats.packs_cooked, 2);
  EXPECT_EQ(error, "earlier: text");

  PackLibrary lib;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(lib.open(d.root, d.root + "/cache_b", error));
  testing::internal::GetCapturedStdout();
  EXPECT_NE(find_pack_entry(lib.core, PACK_PLAN, -1), nullptr);
}

// A damaged core pack passes every check of the pack format; its digest
// finds it at open, and the library names it and cooks it again.
TEST(PackCookStale, LibraryCooksADamagedCorePackAgain) {
  fixtures::DataFolder d("cook_stale_damaged");
  write_least_folder(d);
  const std::string cache = d.root + "/cache";
  std::string error;
  std::string plan;
  {
    PackLibrary lib;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(lib.open(d.root, cache, error)) << error;
    testing::internal::GetCapturedStdout();
    const PackEntry* e = find_pack_entry(lib.core, PACK_PLAN, -1);
    ASSERT_NE(e, nullptr);
    ASSERT_GT(e->data_size, 0u);
    plan.assign(reinterpret_cast<const char*>(lib.core.entry_data(*e)), e->data_size);
    std::string bytes = fixture_read_file(lib.core.path);
    for (uint64_t i = 0; i < e->data_size; ++i) bytes[e->data_offset + i] ^= 0x5a;
    std::ofstream(lib.core.path, std::ios::binary | std::ios::trunc) << bytes;
  }
  const uint64_t battle_before = fixture_file_id(cache + "/battle.pack");

  PackLibrary lib;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const bool opened = lib.open(d.root, cache, error);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "packs: damaged pack " + cache + "/core.pack, cooking it again\n");
  ASSERT_TRUE(opened) << error;
  const PackEntry* e = find_pack_entry(lib.core, PACK_PLAN, -1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(lib.core.entry_data(*e)), e->data_size), plan);
  EXPECT_EQ(fixture_file_id(cache + "/battle.pack"), battle_before);
}

namespace {

std::string g_race_root;

// Appends a byte to a file, so its size moves whatever the clock's grain.
void touch_longer(const std::string& rel) {
  std::FILE* f = std::fopen((g_race_root + "/" + rel).c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fputc('\n', f);
  std::fclose(f);
}

// Edits, between the cook's read and the pack's write, a table the plan
// builder read for the core pack and a picture the battle pack cooked.
void edit_sources_before_write(const PackJob& job) {
  if (job.pack->name == "core") touch_longer("tables/stage_scene.sexp");
  if (job.pack->name == "battle") touch_longer("textures/systemdata/wave02.png");
}

}  // namespace

TEST(PackCookStale, ASourceEditedWhileItsPackCooksLeavesThePackStale) {
  fixtures::DataFolder d("cook_stale_race");
  write_least_folder(d);
  g_race_root = d.root;
  CookSettings s;
  s.data_dir = d.root;
  s.cache_dir = d.root + "/cache";
  s.threads = 1;
  s.quiet = true;
  CookStats stats;
  std::string error;
  pack_cook_set_write_hook(edit_sources_before_write);
  const bool cooked = pack_cook_stale(s, stats, error);
  pack_cook_set_write_hook(nullptr);
  ASSERT_TRUE(cooked) << error;
  EXPECT_EQ(stats.packs_cooked, 2);

  // Both packs hold bytes older than their sources: the next start cooks them again.
  PackPlan plan;
  ASSERT_TRUE(build_pack_plan(s, plan, error)) << error;
  for (const PlanPack& p : plan.packs) EXPECT_FALSE(pack_is_fresh(s, plan, p)) << p.name;
  CookStats again;
  ASSERT_TRUE(pack_cook_stale(s, again, error)) << error;
  EXPECT_EQ(again.packs_cooked, 2);
  // Cooked without an edit in between, they stay fresh.
  for (const PlanPack& p : plan.packs) EXPECT_TRUE(pack_is_fresh(s, plan, p)) << p.name;
  CookStats settled;
  ASSERT_TRUE(pack_cook_stale(s, settled, error)) << error;
  EXPECT_EQ(settled.packs_cooked, 0);
}
