// The slot write under libfiu's POSIX faults, in process (the preload
// wraps libc, which AddressSanitizer forbids, so it runs unsanitised): a
// failing write, sync, rename or close leaves the old slot byte for byte,
// no temporary, the saves count as it was and the store's one message.
#include <fiu-control.h>
#include <fiu.h>
#include <gtest/gtest.h>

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

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SaveStoreFiu, EachFailingCallKeepsTheOldSlot) {
  if (fiu_init(0) != 0) GTEST_SKIP() << "libfiu did not start";
  const fs::path root = fs::path(::testing::TempDir()) / ("save_fiu_" + std::to_string(::getpid()));
  fs::create_directories(root);
  const SaveStore store{root.string()};
  auto world = std::make_unique<World>();
  std::string error;
  ASSERT_TRUE(save_write_slot(store, 0, *world, GameOptions{}, error)) << error;
  const std::string old = read(save_slot_path(store, 0));
  world->story.money = 777;
  for (const char* point : {"posix/io/rw/write", "posix/io/sync/fsync", "posix/io/dir/rename", "posix/io/oc/close"}) {
    const int32_t saves = world->profile.saves;
    error.clear();
    fiu_enable(point, 1, nullptr, 0);
    const bool written = save_write_slot(store, 0, *world, GameOptions{}, error);
    fiu_disable(point);
    EXPECT_FALSE(written) << point;
    EXPECT_EQ(error, "can't write " + save_slot_path(store, 0)) << point;
    EXPECT_EQ(read(save_slot_path(store, 0)), old) << point;
    EXPECT_FALSE(fs::exists(save_slot_path(store, 0) + ".tmp")) << point;
    EXPECT_EQ(world->profile.saves, saves) << point;
  }
  ASSERT_TRUE(save_write_slot(store, 0, *world, GameOptions{}, error)) << error;
  EXPECT_NE(read(save_slot_path(store, 0)).find("(money 777)"), std::string::npos);
  fs::remove_all(root);
}

}  // namespace
