// A versus build whose file can't reach the disk (libfiu failing fsync, or
// any later step of the write): false, "can't write " and the final path,
// no temporary left, and the earlier file of the name as it was.
#include <fiu-control.h>
#include <fiu.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/versus/vs_files.h"
#include "tests/fixtures/data_folder.h"

namespace {

int failures_left = 0;
int fail_once(const char*, int*, void**, unsigned int*) { return failures_left-- > 0 ? 1 : 0; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class VsWriteFault : public testing::TestWithParam<const char*> {};

TEST_P(VsWriteFault, LeavesTheEarlierFileWhole) {
  ASSERT_EQ(fiu_init(0), 0);
  fixtures::DataFolder saves("vs_fiu");
  const SaveStore store{saves.root};
  VsSave s;
  s.name = "held";
  s.written = 1;
  std::string error;
  ASSERT_TRUE(vs_write_save(store, s, error)) << error;
  const std::string before = read_file(vs_save_path(store.folder, "held"));

  s.written = 2;
  failures_left = 1;
  ASSERT_EQ(fiu_enable_external(GetParam(), 1, reinterpret_cast<void*>(static_cast<intptr_t>(EIO)), 0, fail_once), 0);
  const bool ok = vs_write_save(store, s, error);
  fiu_disable(GetParam());
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "can't write " + vs_save_path(store.folder, "held"));
  EXPECT_EQ(read_file(vs_save_path(store.folder, "held")), before);
  EXPECT_FALSE(std::filesystem::exists(vs_save_path(store.folder, "held") + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(Points, VsWriteFault,
                         testing::Values("posix/io/sync/fsync", "posix/io/rw/write", "posix/io/oc/close",
                                         "posix/io/dir/rename"));

}  // namespace
