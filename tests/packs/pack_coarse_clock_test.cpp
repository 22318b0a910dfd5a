// Source stamps on a file system that keeps whole seconds: ext4 with 128-byte
// inodes, loop-mounted from an image. An edit of the same size within the
// second of the cook's read leaves size and time as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "src/packs/pack_file.h"
#include "tests/packs/pack_test_util.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::floor;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class CoarseClockTest : public PackTest {
 protected:
  void SetUp() override {
    PackTest::SetUp();
    image = dir + ".img";
    const char* skip = nullptr;
    std::error_code ec;
    if (geteuid() != 0) skip = "not root";
    if (!skip) {
      std::ofstream(image, std::ios::binary).close();
      fs::resize_file(image, 8 << 20, ec);
      if (ec || !run("mkfs.ext4 -q -F -I 128 " + image)) skip = "mkfs.ext4 -I 128 failed";
    }
    if (!skip && !run("mount -o loop " + image + " " + dir)) skip = "mount -o loop failed";
    if (skip) GTEST_SKIP() << "no ext4 image with 1-second file times to test on (" << skip << ")";
    mounted = true;
  }

  void TearDown() override {
    if (mounted && !run("umount " + dir)) run("umount -l " + dir);
    fs::remove(image);
    PackTest::TearDown();
  }

  // Runs the steps within one second of the clock, from just after its
  // start; false when every try ran over into the next second. The files'
  // times come from the kernel's coarse clock, which lags by a few ticks:
  // 50 ms in, the steps' files are stamped with this second, not the last.
  template <typename Steps>
  bool in_one_second(Steps steps) const {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::this_thread::sleep_until(floor<seconds>(system_clock::now()) + seconds(1) + milliseconds(50));
      const auto start = floor<seconds>(system_clock::now());
      steps(attempt);
      if (floor<seconds>(system_clock::now()) == start) return true;
    }
    return false;
  }

  SourceStamp stat(const std::string& rel) const {
    SourceStamp s;
    EXPECT_TRUE(stat_source_file(file(rel), s, false)) << rel;
    return s;
  }

  std::string image;
  bool mounted = false;
};

TEST_F(CoarseClockTest, TheFileSystemKeepsWholeSeconds) {
  write_file("probe", "x");
  EXPECT_EQ(stat("probe").time % 1'000'000'000, 0);
}

// The cook notes a source, reads it and writes its pack, all within one
// second. An edit of the same size after the write, or between the read and
// the write, leaves the size and time the next check sees as they were: it
// must go by the bytes. Not edited, the source stays fresh (hashed, not
// cooked again), and its stamp is not settled while an edit could still keep
// its time.
TEST_F(CoarseClockTest, WithinTheSecondOfTheReadTheBytesDecide) {
  enum Edit { kAfterWrite, kBeforeWrite, kNone };
  for (Edit edit : {kAfterWrite, kBeforeWrite, kNone}) {
    PackFile pack;
    SourceStamp read, edited;
    ASSERT_TRUE(in_one_second([&](int attempt) {
      const std::string name = "a" + std::to_string(edit) + std::to_string(attempt) + ".sexp";
      write_file(name, "(a 1)");
      PackBuilder b;
      b.note_before_read(dir, name);
      b.sources = {name};
      read = stat(name);
      if (edit == kBeforeWrite) write_file(name, "(a 2)");
      write_and_load(b, "p" + std::to_string(edit) + std::to_string(attempt), pack);
      if (edit == kAfterWrite) write_file(name, "(a 2)");
      edited = stat(name);
    })) << "the steps never fit in one second";
    EXPECT_EQ(edited.size, read.size);
    EXPECT_EQ(edited.time, read.time);  // all the check sees of an edit
    const std::vector<uint8_t> written = read_bytes(pack.path);
    EXPECT_EQ(refresh_pack_stamps(pack, dir), edit == kNone) << "edit " << edit;
    if (edit != kNone) continue;
    EXPECT_TRUE(refresh_pack_stamps(pack, dir));
    EXPECT_EQ(read_bytes(pack.path), written);
  }
}

}  // namespace
