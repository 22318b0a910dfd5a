// Fault injection with libfiu's POSIX preload: open, write, fsync, close and
// rename fail inside the unmodified cook, which must leave the old pack or
// none, and no temporary file behind.
#include <fiu-control.h>
#include <fiu.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/cook/cook_texture.h"
#include "src/cook/pack_cook.h"
#include "src/cook/pack_plan.h"
#include "tests/fixtures/cook_pack_fixture.h"

namespace fs = std::filesystem;

namespace {

// A pack with only a table that needs no data file, so the pack's own write
// is the only file the cook opens, writes or renames.
PackPlan table_plan(int32_t kind) {
  PackPlan plan;
  PlanItem item;
  item.kind = kind;
  plan.packs.push_back({"stage_0", {item}});
  return plan;
}

bool cook(const std::string& root, const PackPlan& plan, std::string& error) {
  CookSettings s;
  s.data_dir = root + "/data";
  s.cache_dir = root + "/cache";
  s.threads = 1;
  s.quiet = true;
  CookStats stats;
  return cook_packs(s, plan, &plan, {&plan.packs[0]}, stats, error);
}

int calls_before_failure = 0;
// Lets the first calls through, then fails every later one.
int fail_after(const char*, int*, void**, unsigned int*) { return calls_before_failure-- > 0 ? 0 : 1; }

}  // namespace

class PackCookFault : public testing::TestWithParam<std::tuple<const char*, int>> {
 protected:
  void SetUp() override {
    ASSERT_EQ(fiu_init(0), 0);
    cook_init_encoders();
    root = (fs::temp_directory_path() / ("dusk_cook_fault_" + std::to_string(getpid()))).string();
    fs::remove_all(root);
    fs::create_directories(root + "/data");
    fs::create_directories(root + "/cache");
  }
  void TearDown() override { fs::remove_all(root); }

  // Cooks with the failure point armed; expects a failed write.
  void cook_failing(const PackPlan& plan) {
    const auto& [point, pass] = GetParam();
    calls_before_failure = pass;
    ASSERT_EQ(fiu_enable_external(point, 1, nullptr, 0, fail_after), 0);
    std::string error;
    bool ok = cook(root, plan, error);
    fiu_disable(point);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.rfind("stage_0: can't write " + root + "/cache/stage_0.pack", 0), 0u) << error;
    EXPECT_FALSE(fs::exists(root + "/cache/stage_0.pack.tmp"));
  }

  std::string root;
};

TEST_P(PackCookFault, FailedWriteLeavesNoPack) {
  cook_failing(table_plan(PLAN_STAGE_TABLE));
  EXPECT_FALSE(fs::exists(root + "/cache/stage_0.pack"));
}

TEST_P(PackCookFault, FailedWriteKeepsTheOldPack) {
  PackPlan old_plan = table_plan(PLAN_STAGE_TABLE);
  std::string error;
  ASSERT_TRUE(cook(root, old_plan, error)) << error;
  std::string before = fixture_read_file(root + "/cache/stage_0.pack");
  ASSERT_FALSE(before.empty());
  cook_failing(table_plan(PLAN_FIGHTER_TABLE));
  EXPECT_EQ(fixture_read_file(root + "/cache/stage_0.pack"), before);
  // With the fault gone the new pack replaces it.
  ASSERT_TRUE(cook(root, table_plan(PLAN_FIGHTER_TABLE), error)) << error;
  EXPECT_NE(fixture_read_file(root + "/cache/stage_0.pack"), before);
}

// Failing the open, the first or a later write, the sync, the close and the rename.
INSTANTIATE_TEST_SUITE_P(
    Points, PackCookFault,
    testing::Values(std::make_tuple("posix/io/oc/open", 0), std::make_tuple("posix/io/rw/write", 0),
                    std::make_tuple("posix/io/rw/write", 1), std::make_tuple("posix/io/sync/fsync", 0),
                    std::make_tuple("posix/io/oc/close", 0), std::make_tuple("posix/io/dir/rename", 0)));

namespace {

std::vector<std::string> calls;
int spy(const char* name, int*, void**, unsigned int*) {
  calls.emplace_back(name);
  return 0;
}

}  // namespace

// A power cut leaves the old pack or the new: the file reaches the disk
// before the rename, and the folder after it; its digest follows the same way.
TEST(PackCookSync, SyncsThePackBeforeTheRenameAndTheFolderAfter) {
  ASSERT_EQ(fiu_init(0), 0);
  const std::string root = (fs::temp_directory_path() / ("dusk_cook_sync_" + std::to_string(getpid()))).string();
  fs::remove_all(root);
  fs::create_directories(root + "/data");
  PackPlan plan = table_plan(PLAN_STAGE_TABLE);
  calls.clear();
  fiu_enable_external("posix/io/sync/fsync", 1, nullptr, 0, spy);
  fiu_enable_external("posix/io/dir/rename", 1, nullptr, 0, spy);
  std::string error;
  const bool ok = cook(root, plan, error);
  fiu_disable("posix/io/sync/fsync");
  fiu_disable("posix/io/dir/rename");
  fs::remove_all(root);
  EXPECT_TRUE(ok) << error;
  const std::vector<std::string> one_file = {"posix/io/sync/fsync", "posix/io/dir/rename", "posix/io/sync/fsync"};
  std::vector<std::string> pack_and_digest = one_file;
  pack_and_digest.insert(pack_and_digest.end(), one_file.begin(), one_file.end());
  EXPECT_EQ(calls, pack_and_digest);
}
