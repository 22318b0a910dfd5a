// The slot store on temporary folders: a write makes the folder and loads
// back, the saves count, and every failed write leaves the old slot, the
// count and no temporary behind. Run as root: a read-only folder does not
// stop root, so the failures come from paths that cannot be files.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "src/saves/saves.h"
#include "src/world/world.h"

namespace {

namespace fs = std::filesystem;

// Drives the slot store through real files: a world and options with known values are written to a
// slot, then the file, the loaded image and the world's own saves count are checked. A successful
// write changes the world as well as the disk, so the order of write, capture and compare matters.
// Each fixture case works below its own root, named by process id and test name, which is wiped
// before and after. The choice of the newest slot is checked last, on images in memory alone.
struct SaveStoreTest : ::testing::Test {
  fs::path root = fs::path(::testing::TempDir()) / ("save_store_" + std::to_string(::getpid()) + "_" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::unique_ptr<World> world = std::make_unique<World>();
  GameOptions options;

  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(root);
    // One value in each part of the image (story, garages, profile, rumble, options), so a part
    // dropped on the way to the file or back shows up in the compare.
    world->story.money = 4321;
    world->garages.selected = 2;
    world->profile.wins = 8;
    world->rumble[1].entrants = 3;
    options.se_volume = 99;
  }
  void TearDown() override { fs::remove_all(root); }

  // Gives an empty string when the file cannot be opened, so a missing file looks the same as an
  // empty one.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(SaveStoreTest, WriteMakesTheFolderAndLoadsBack) {
  const SaveStore store{(root / "not" / "there" / "saves").string()};
  std::string error;
  // The two clock readings bracket the write; its stamp has to fall between them, both ends
  // included.
  const int64_t before = std::time(nullptr);
  ASSERT_TRUE(save_write_slot(store, 1, *world, options, error)) << error;
  const int64_t after = std::time(nullptr);
  EXPECT_TRUE(fs::exists(save_slot_path(store, 1)));
  EXPECT_FALSE(fs::exists(save_slot_path(store, 1) + ".tmp"));
  EXPECT_EQ(world->profile.saves, 1);

  auto loaded = std::make_unique<SaveImage>();
  ASSERT_EQ(save_load_slot(store, 1, *loaded, error), kSaveLoaded) << error;
  EXPECT_EQ(loaded->valid, 1);
  EXPECT_GE(loaded->written, before);
  EXPECT_LE(loaded->written, after);
  auto captured = std::make_unique<SaveImage>();
  // Captured after the write, when the world's saves count is already 1 as in the file. Captured
  // earlier, it would hold 0 and the compare would fail.
  save_capture_image(*captured, *world, options, loaded->written);
  // Compares from the story to the end of the image in one go, padding included, so parts placed
  // after the story are covered without being named.
  EXPECT_EQ(std::memcmp(&loaded->story, &captured->story, sizeof(SaveImage) - offsetof(SaveImage, story)), 0);
  EXPECT_EQ(loaded->profile.saves, 1);
  EXPECT_EQ(loaded->options.se_volume, 99);
}

TEST_F(SaveStoreTest, TheSavesCountStopsAt9999) {
  const SaveStore store{root.string()};
  // Pairs of count before and after. 9998 goes up to 9999 and 9999 stays, while 120000 is pulled
  // down to the cap. Only the upper end is limited: -3 simply becomes -2.
  const int32_t cases[][2] = {{0, 1}, {41, 42}, {9998, 9999}, {9999, 9999}, {120000, 9999}, {-3, -2}};
  for (const auto& c : cases) {
    world->profile.saves = c[0];
    std::string error;
    ASSERT_TRUE(save_write_slot(store, 0, *world, options, error)) << error;
    EXPECT_EQ(world->profile.saves, c[1]) << c[0];
    // The file must hold the raised count, not the one from before the write. From the second pair
    // on, this also replaces an existing slot.
    EXPECT_NE(read(save_slot_path(store, 0)).find("(saves " + std::to_string(c[1]) + ")"), std::string::npos);
  }
}

TEST_F(SaveStoreTest, LoadResults) {
  const SaveStore store{root.string()};
  auto image = std::make_unique<SaveImage>();
  std::string error;
  EXPECT_EQ(save_load_slot(store, 2, *image, error), kSaveNoFile);
  EXPECT_EQ(error, "");
  std::ofstream(save_slot_path(store, 1)) << "hello";
  EXPECT_EQ(save_load_slot(store, 1, *image, error), kSaveUnreadable);
  EXPECT_EQ(error, save_slot_path(store, 1) + ": the save is missing forms");
  EXPECT_EQ(image->valid, 0);
  // A folder where the slot file should be cannot be opened as one.
  fs::create_directories(save_slot_path(store, 0));
  // Drops the message of the slot 1 load, so the text checked below comes from this load.
  error.clear();
  EXPECT_EQ(save_load_slot(store, 0, *image, error), kSaveUnreadable);
  EXPECT_EQ(error, "can't open " + save_slot_path(store, 0));
}

TEST_F(SaveStoreTest, FailedWritesLeaveEverythingAsItWas) {
  std::ofstream(root / "plain") << "a file, not a folder";
  const fs::path busy = root / "busy";
  // Here the temporary can be written and only the rename fails, so this case is the one that
  // needs the temporary removed afterwards.
  fs::create_directories(busy / "slot2.sexp");
  std::ofstream(busy / "slot2.sexp" / "inside") << "kept";
  struct Case {
    std::string folder;
    int slot;
  } cases[] = {
      {(root / "plain" / "saves").string(), 0},  // the temporary cannot be made
      {busy.string(), 2},                        // the rename onto a folder that holds a file fails
  };
  for (const Case& c : cases) {
    const SaveStore store{c.folder};
    // A count raised for the attempt has to be back at 17 after the failure, not left at 18.
    world->profile.saves = 17;
    std::string error;
    EXPECT_FALSE(save_write_slot(store, c.slot, *world, options, error));
    EXPECT_EQ(error, "can't write " + save_slot_path(store, c.slot));
    EXPECT_EQ(world->profile.saves, 17);
    EXPECT_FALSE(fs::exists(save_slot_path(store, c.slot) + ".tmp"));
  }
  // What stood in the way must survive too: neither the folder's content nor the plain file may be
  // replaced.
  EXPECT_EQ(read(busy / "slot2.sexp" / "inside"), "kept");
  EXPECT_EQ(read(root / "plain"), "a file, not a folder");
}

// In the first case index 1 has the latest time, 900, but is not valid, so 200 at index 2 wins. In
// the last, -5 beats -9 and the invalid 0 is passed over, so a search that starts from a best time
// of 0 would wrongly find nothing.
TEST(SaveNewest, LatestWrittenValidImageTiesToTheLowerIndex) {
  auto images = std::make_unique<SaveImage[]>(3);
  struct Case {
    uint8_t valid[3];
    int64_t written[3];
    int want;
  } cases[] = {{{1, 0, 1}, {100, 900, 200}, 2},
               {{1, 1, 1}, {200, 100, 200}, 0},
               {{0, 0, 0}, {1, 2, 3}, -1},
               {{0, 1, 1}, {0, -5, -9}, 1}};
  for (const Case& c : cases) {
    // The images are reused from case to case, so both fields are set each time.
    for (int i = 0; i < 3; ++i) {
      images[i].valid = c.valid[i];
      images[i].written = c.written[i];
    }
    EXPECT_EQ(save_newest_slot(images.get(), 3), c.want);
  }
}

}  // namespace
