/*
 * Cooks small fixture plans with cook_packs and cook_named_packs, then checks the packs on disk,
 * the stats, the error text and the console output. A cooking test makes a fixture with a data
 * folder, a cache path and a plan, picks settings and a list of packs, and reads the results back
 * through pack_path, load_pack_file or pack_is_fresh. The tests share no state, but steps inside
 * one build on each other: the staleness checks need the full cook that comes first. Cancelling
 * goes through an atomic flag whose address is put in the settings.
 */
#include "src/cook/pack_cook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "src/cook/pack_plan.h"
#include "src/packs/pack_library.h"
#include "tests/fixtures/cook_pack_fixture.h"

namespace fs = std::filesystem;

namespace {

// The pointers lead into plan.packs, so the plan must outlive the list and its pack vector must
// not grow while the list is in use. Plan order is kept, which the failure test relies on.
std::vector<const PlanPack*> all_packs(const PackPlan& plan) {
  std::vector<const PlanPack*> out;
  for (const PlanPack& p : plan.packs) out.push_back(&p);
  return out;
}

CookSettings settings_for(const CookFixture& f, int threads) {
  CookSettings s;
  s.data_dir = f.data;
  s.cache_dir = f.cache;
  s.threads = threads;
  s.quiet = true;
  return s;
}

// Names come out in plan order, not in the order the sources changed, so battle stands before
// leg_0 even when leg_0 was edited first.
std::vector<std::string> stale_names(const CookFixture& f) {
  CookSettings s = settings_for(f, 1);
  std::vector<std::string> out;
  for (const PlanPack& p : f.plan.packs) {
    if (!pack_is_fresh(s, f.plan, p)) out.push_back(p.name);
  }
  return out;
}

}  // namespace

TEST(PackCook, OneAndEightWorkersWriteIdenticalPacks) {
  CookFixture f = make_cook_fixture("cook_same", 3);
  fixture_settle_times(f.data);
  std::map<std::string, std::string> first;
  for (int threads : {1, 8}) {
    // Clearing the cache makes the second run write its packs afresh, so the comparison can't pass
    // on files left by the first.
    fs::remove_all(f.cache);
    CookSettings s = settings_for(f, threads);
    CookStats stats;
    std::string error;
    ASSERT_TRUE(cook_packs(s, f.plan, &f.plan, all_packs(f.plan), stats, error)) << error;
    EXPECT_EQ(stats.plan_packs, 5);
    EXPECT_EQ(stats.packs_cooked, 5);
    // With 3 textures a pack, the core pack's one and three in each of the four others make 13.
    EXPECT_EQ(stats.textures, 1 + 4 * 3);
    int64_t total = 0;
    for (const PlanPack& p : f.plan.packs) {
      std::string bytes = fixture_read_file(pack_path(f.cache, p.name));
      ASSERT_FALSE(bytes.empty()) << p.name;
      total += static_cast<int64_t>(bytes.size());
      // The single-worker run must come first: it fills the map that the run with eight workers is
      // compared against, byte for byte.
      if (threads == 1)
        first[p.name] = bytes;
      else
        EXPECT_EQ(first[p.name], bytes) << p.name;
      EXPECT_FALSE(fs::exists(pack_path(f.cache, p.name) + ".tmp"));
    }
    EXPECT_EQ(stats.bytes_written, total);
    EXPECT_GT(stats.seconds, 0.0);
  }

  // The written packs carry their items, textures (with kind words) and plan hash.
  PackFile stage;
  std::string error;
  ASSERT_TRUE(load_pack_file(pack_path(f.cache, "stage_0"), stage, error)) << error;
  // Index 2 is stage_0. The header keeps the hash of the pack's plan entry, which lets a later
  // plan change show up as a stale pack.
  EXPECT_EQ(stage.header.plan_hash, pack_plan_hash(f.plan, f.plan.packs[2]));
  ASSERT_EQ(stage.entries.size(), 4u);
  EXPECT_EQ(stage.entries[0].kind, PACK_SEXP_TABLE);
  EXPECT_EQ(stage.string_at(stage.entries[0].name), "tables/stage_0.sexp");
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(stage.entries[i].kind, PACK_TEXTURE);
    // The pictures are 8 by 8, so a full chain has the levels 8, 4, 2 and 1, which gives the 4
    // expected in the third word.
    EXPECT_EQ(stage.entries[i].kind_word1, 8);
    EXPECT_EQ(stage.entries[i].kind_word2, 8);
    // Kind 0 items get a mip chain, kind 1 items one level.
    EXPECT_EQ(stage.entries[i].kind_word3, i % 2 ? 4 : 1);
  }
  PackFile core;
  ASSERT_TRUE(load_pack_file(pack_path(f.cache, "core"), core, error)) << error;
  ASSERT_NE(find_pack_entry(core, PACK_PLAN, -1), nullptr);
  EXPECT_NE(find_pack_entry(core, PACK_MANIFEST, -1), nullptr);
  // The plan item brings the plan's five sources into the core pack.
  EXPECT_EQ(core.stamps.size(), 1u + 1u + 5u);
}

TEST(PackCook, StalenessFollowsSourcesPlanAndDeletedPacks) {
  CookFixture f = make_cook_fixture("cook_stale", 1);
  CookSettings s = settings_for(f, 4);
  CookStats stats;
  std::string error;
  ASSERT_TRUE(cook_packs(s, f.plan, &f.plan, all_packs(f.plan), stats, error)) << error;
  EXPECT_TRUE(stale_names(f).empty());

  // A changed source makes only the pack that reads it stale.
  fixture_write_file(f.data, "tables/leg_0.sexp", "(leg_0 (value 99))\n");
  EXPECT_EQ(stale_names(f), std::vector<std::string>{"leg_0"});
  // A changed picture likewise.
  fixture_write_png(f.data, "textures/battle/t0.png", 8, 77);
  EXPECT_EQ(stale_names(f), (std::vector<std::string>{"battle", "leg_0"}));
  // Both stale packs can go through the named cook because neither is core. Cooking just these two
  // is enough to make the whole plan fresh again.
  ASSERT_TRUE(cook_named_packs(s, f.plan, {"battle", "leg_0"}, stats, error)) << error;
  EXPECT_TRUE(stale_names(f).empty());

  // A plan change touches that pack and the core pack, which stores the plan.
  PlanItem extra;
  extra.kind = PLAN_SEXP_TABLE;
  extra.name = "tables/core.sexp";
  // Only the plan in memory changes here, no file does. The item is added to stage_0, and core
  // follows because its stored plan no longer matches.
  f.plan.packs[2].items.push_back(extra);
  EXPECT_EQ(stale_names(f), (std::vector<std::string>{"core", "stage_0"}));
  // The full list is cooked this time, since core is stale and the named cook refuses it.
  ASSERT_TRUE(cook_packs(s, f.plan, &f.plan, all_packs(f.plan), stats, error)) << error;

  // A deleted pack is stale.
  fs::remove(pack_path(f.cache, "cab_props"));
  EXPECT_EQ(stale_names(f), std::vector<std::string>{"cab_props"});
}

// The refused name is the second in both lists, after a good one. The cache folder must still not
// exist, which shows that the names are checked before the first pack is started.
TEST(PackCook, NamedPacksRefuseCoreAndUnknownNamesBeforeCooking) {
  CookFixture f = make_cook_fixture("cook_named", 1);
  CookSettings s = settings_for(f, 2);
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{"battle", "core"}, std::vector<std::string>{"leg_0", "nope"}}) {
    CookStats stats;
    std::string error;
    EXPECT_FALSE(cook_named_packs(s, f.plan, names, stats, error));
    EXPECT_EQ(error, "no pack " + names[1] + " in the plan");
    EXPECT_FALSE(fs::exists(f.cache));
  }
  // Without tables the core pack's table items are refused.
  CookStats stats;
  std::string error;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cook_packs(s, f.plan, nullptr, {&f.plan.packs[0]}, stats, error));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "core: the core pack is cooked only from data/'s tables (cook_all)");
}

// Three workers may hit the two failures in either order, yet the error string must hold the one
// for stage_0, which comes earlier in the list. Both failures go to stderr.
TEST(PackCook, FailedPacksReportInListOrderAndOthersAreWritten) {
  CookFixture f = make_cook_fixture("cook_fail", 2);
  fs::remove(f.data + "/tables/stage_0.sexp");        // a table item
  fs::remove(f.data + "/textures/cab_props/t1.png");  // a required texture
  CookSettings s = settings_for(f, 3);
  s.quiet = false;
  CookStats stats;
  std::string error;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cook_packs(s, f.plan, &f.plan, all_packs(f.plan), stats, error));
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "stage_0: can't read " + f.data + "/tables/stage_0.sexp");
  EXPECT_NE(err.find("cook: stage_0: can't read " + f.data + "/tables/stage_0.sexp\n"), std::string::npos);
  EXPECT_NE(err.find("cook: cab_props: can't load " + f.data + "/textures/cab_props/t1.png"), std::string::npos);
  EXPECT_FALSE(fs::exists(pack_path(f.cache, "stage_0")));
  EXPECT_FALSE(fs::exists(pack_path(f.cache, "cab_props")));
  EXPECT_TRUE(fs::exists(pack_path(f.cache, "leg_0")));
  // The 7 counts jobs, not successes: cab_props adds both of its textures although t1.png is
  // missing.
  EXPECT_EQ(stats.packs_cooked, 3);
  // The failed table stops its pack before its textures: 1 + 3 x 2 texture jobs.
  EXPECT_EQ(stats.textures, 7);
  // Searching with rfind from position 0 tests for a prefix, so the rest of the output may vary.
  EXPECT_EQ(out.rfind("cook: 5 of 5 packs to " + f.cache + " on 3 threads\n", 0), 0u) << out;
  EXPECT_NE(out.find("cook: 3 packs, 7 textures, "), std::string::npos) << out;
}

// An empty list succeeds silently even with quiet off, and still fills in the plan's pack count.
TEST(PackCook, QuietAndNothingToCookPrintNothing) {
  CookFixture f = make_cook_fixture("cook_quiet", 1);
  CookSettings s = settings_for(f, 2);
  s.quiet = false;
  CookStats stats;
  std::string error;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(cook_packs(s, f.plan, &f.plan, {}, stats, error));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(stats.plan_packs, 5);
  EXPECT_EQ(stats.packs_cooked, 0);
  s.quiet = true;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(cook_packs(s, f.plan, &f.plan, all_packs(f.plan), stats, error)) << error;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(stats.packs_cooked, 5);
}

// A positive count is taken as given, even 64, which is above the limit of 16 for the automatic
// choice. Zero and negative counts both ask for the automatic one.
TEST(PackCook, WorkerCount) {
  EXPECT_EQ(cook_worker_count(1), 1);
  EXPECT_EQ(cook_worker_count(64), 64);
  int32_t automatic = cook_worker_count(0);
  EXPECT_GE(automatic, 1);
  EXPECT_LE(automatic, 16);
  EXPECT_EQ(cook_worker_count(-3), automatic);
}

TEST(PackCook, CancelBeforeStartWritesNothing) {
  CookFixture f = make_cook_fixture("cook_cancel0", 1);
  std::atomic<bool> cancel{true};
  CookSettings s = settings_for(f, 4);
  s.cancel = &cancel;
  CookStats stats;
  std::string error = "earlier";
  EXPECT_FALSE(cook_packs(s, f.plan, &f.plan, all_packs(f.plan), stats, error));
  EXPECT_EQ(error, "cancelled");
  EXPECT_EQ(stats.packs_cooked, 0);
  // is_empty throws on a path that doesn't exist, so this also needs the cook to have made the
  // cache folder before it saw the flag.
  EXPECT_TRUE(fs::is_empty(f.cache));
}

TEST(PackCookConcurrent, CancelMidCookReturnsPromptly) {
  // Many large pictures: the cook runs for seconds unless it stops.
  CookFixture f = make_cook_fixture("cook_cancel", 4, 192, 10);
  std::atomic<bool> cancel{false};
  CookSettings s = settings_for(f, 4);
  s.cancel = &cancel;
  CookStats stats;
  std::string error;
  // Lets the canceller leave its loop if the cook ends before either pack appears; without it the
  // join could wait forever.
  std::atomic<bool> done{false};
  std::chrono::steady_clock::time_point set_at;
  std::thread canceller([&] {
    // Wait for the first pack on disk, so the texture phase is under way.
    while (!done.load() && !fs::exists(pack_path(f.cache, "core")) && !fs::exists(pack_path(f.cache, "battle"))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The time is stored before the flag is raised, and the main thread reads it only after the
    // join, so the plain variable needs no lock.
    set_at = std::chrono::steady_clock::now();
    cancel.store(true);
  });
  bool ok = cook_packs(s, f.plan, &f.plan, all_packs(f.plan), stats, error);
  // Taken before the join, so the time spent waiting for the canceller is not counted against the
  // cook.
  auto returned = std::chrono::steady_clock::now();
  done.store(true);
  canceller.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "cancelled");
  EXPECT_LT(stats.packs_cooked, static_cast<int32_t>(f.plan.packs.size()));
  // Only the textures already begun finish: far less than the whole cook.
  EXPECT_LT(std::chrono::duration<double>(returned - set_at).count(), 2.0);
  // Nothing half-written stays behind.
  for (const auto& e : fs::directory_iterator(f.cache)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}
