/*
 * Tests the way from a PNG file to compressed texture blocks: loading the picture, choosing BC1,
 * BC3 or BC7, building the mip levels and encoding 4 x 4 blocks. Most tests write a picture into a
 * folder made anew for each test and call cook_asset on it; format choice, mip averaging and block
 * encoding are also called directly on pictures in memory. Encoders are initialised once for the
 * whole suite, before any test runs. Expected sizes are worked out by hand, and block contents are
 * compared with separate encodings.
 */
#include "src/cook/cook_texture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "src/cook/bc1.h"
#include "src/cook/pack_plan.h"
#include "tests/cook/bc_test_util.h"
#include "tests/cook/cook_test_png.h"
#include "tests/fixtures/data_folder.h"

namespace {

class CookTexture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<std::thread> threads;
    // Four threads call the initialiser at once on purpose, since it has to stand concurrent first
    // calls.
    for (int i = 0; i < 4; ++i) threads.emplace_back(cook_init_encoders);
    for (auto& t : threads) t.join();
  }
  void SetUp() override { dir_ = fixtures::make_temp_dir("cook_texture"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string png(const std::string& name, const TestPicture& pic) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(write_test_png(path, pic.width, pic.height, pic.rgba));
    return path;
  }
  std::string dir_;
};

TestPicture solid(int w, int h, uint8_t alpha) {
  TestPicture p = make_test_picture("gradient", w, h);
  // Alpha is the fourth byte of each pixel, so the loop starts at 3 and leaves the gradient's
  // colours alone.
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = alpha;
  return p;
}

}  // namespace

TEST_F(CookTexture, FormatChoice) {
  const TestPicture opaque = solid(8, 4, 255);
  TestPicture translucent = solid(8, 4, 255);
  // Byte 7 is the second pixel's alpha; a single pixel at 254 is enough to make the picture count
  // as translucent.
  translucent.rgba[7] = 254;
  struct Case {
    const TestPicture* pic;
    const char* format;  // null: no record
    int w, h;
    int32_t expect;
  };
  // An opaque picture gets BC1 whatever the record says. A translucent one gets BC3 only if the
  // record says exactly DXT1 or DXT5 and its size equals the picture's 8 x 4; otherwise it gets
  // BC7.
  const Case cases[] = {
      {&opaque, "DXT5", 8, 4, COOK_FORMAT_BC1},       {&opaque, nullptr, 0, 0, COOK_FORMAT_BC1},
      {&translucent, nullptr, 0, 0, COOK_FORMAT_BC7}, {&translucent, "DXT1", 8, 4, COOK_FORMAT_BC3},
      {&translucent, "DXT5", 8, 4, COOK_FORMAT_BC3},  {&translucent, "DXT5", 8, 8, COOK_FORMAT_BC7},
      {&translucent, "DXT5", 4, 4, COOK_FORMAT_BC7},  {&translucent, "DXT5x", 8, 4, COOK_FORMAT_BC7},
      {&translucent, "DXT3", 8, 4, COOK_FORMAT_BC7},  {&translucent, "", 8, 4, COOK_FORMAT_BC7},
  };
  for (const Case& c : cases) {
    CookPicture pic{c.pic->width, c.pic->height, c.pic->rgba};
    std::string_view f = c.format ? c.format : "";
    // A null pointer means no record at all, which is not the same input as a record with an empty
    // format, so the two are passed differently.
    EXPECT_EQ(cook_choose_format(pic, c.format ? &f : nullptr, c.w, c.h), c.expect) << (c.format ? c.format : "-");
  }
  CookPicture empty;
  // Without pixels there is no translucent one, so an empty picture counts as opaque.
  EXPECT_EQ(cook_choose_format(empty, nullptr, 0, 0), COOK_FORMAT_BC1);
}

TEST_F(CookTexture, CookAssetLevelsAndSizes) {
  struct Case {
    int w, h;
    bool mips;
    int levels;
    size_t bytes;  // BC1
  };
  // Each side halves, rounding down but not below 1, until both are 1, and each level is rounded
  // up to whole blocks of 8 bytes. For 5 x 3 that is 2 blocks, then 1 for 2 x 1 and 1 for 1 x 1: 4
  // blocks, 32 bytes.
  const Case cases[] = {{5, 3, true, 3, 32},
                        {1, 1, true, 1, 8},
                        {5, 3, false, 1, 16},
                        {7, 5, true, 3, 48},
                        {16, 2, true, 5, (4 + 2 + 1 + 1 + 1) * 8},
                        {2, 9, true, 4, (3 + 1 + 1 + 1) * 8}};
  for (const Case& c : cases) {
    const std::string path = png("p.png", solid(c.w, c.h, 255));
    CookedTexture t;
    std::string err;
    ASSERT_TRUE(cook_asset(path, nullptr, c.mips, t, err)) << err;
    EXPECT_EQ(t.format, COOK_FORMAT_BC1);
    EXPECT_EQ(t.width, c.w);
    EXPECT_EQ(t.height, c.h);
    EXPECT_EQ(t.levels, c.levels) << c.w << "x" << c.h;
    EXPECT_EQ(t.blocks.size(), c.bytes) << c.w << "x" << c.h;
  }
  // The record matches the picture's 8 x 8, so its DXT5 leads to BC3, at 16 bytes a block over
  // four levels.
  PlanTexture rec{"set/p.png", "DXT5", 8, 8};
  TestPicture tp = make_test_picture("alpha_ramp", 8, 8);
  const std::string path = png("a.png", tp);
  CookedTexture t;
  std::string err;
  ASSERT_TRUE(cook_asset(path, &rec, true, t, err));
  EXPECT_EQ(t.format, COOK_FORMAT_BC3);
  EXPECT_EQ(t.levels, 4);
  EXPECT_EQ(t.blocks.size(), 16u * (4 + 1 + 1 + 1));
  // Now the record's size disagrees with the picture, which turns the choice to BC7. The same t is
  // reused, so 64 bytes, 4 blocks of 16, also shows that the earlier levels were replaced and not
  // added to.
  rec.height = 4;
  ASSERT_TRUE(cook_asset(path, &rec, false, t, err));
  EXPECT_EQ(t.format, COOK_FORMAT_BC7);
  EXPECT_EQ(t.blocks.size(), 64u);
}

TEST_F(CookTexture, EdgeBlocksRepeatLastColumnAndRow) {
  const TestPicture pic = make_test_picture("noise", 6, 5, 3);
  const std::string path = png("e.png", pic);
  CookedTexture t;
  std::string err;
  ASSERT_TRUE(cook_asset(path, nullptr, false, t, err));
  ASSERT_EQ(t.blocks.size(), 4u * 8);
  for (int by = 0; by < 2; ++by)
    for (int bx = 0; bx < 2; ++bx) {
      uint8_t block[64], expect[8];
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          // Coordinates past the edge fall back to the last column, 5, and the last row, 4. In the
          // right-hand blocks x runs 4, 5, 5, 5, and in the lower blocks y stays at 4.
          const int x = std::min(4 * bx + i, 5), y = std::min(4 * by + j, 4);
          std::memcpy(block + 4 * (4 * j + i), pic.rgba.data() + (y * 6 + x) * 4, 4);
        }
      // The comparison is byte for byte, so it holds only while the cook encodes with settings
      // equivalent to these.
      bc_encode_bc1(10, expect, block, false, false, nullptr);
      EXPECT_EQ(0, std::memcmp(expect, t.blocks.data() + 8 * (by * 2 + bx), 8)) << bx << "," << by;
    }
}

TEST_F(CookTexture, RepeatedBlocksEncodeAsOnTheirOwn) {
  // One flat colour (runs of equal blocks, one across a row's end, and flat
  // blocks again after others), a block that differs only in its last pixel
  // and one of noise met twice, apart: every block of each format as the
  // picture of that block alone encodes it.
  const TestPicture noise = make_test_picture("noise", 4, 4, 5);
  for (const int32_t format : {COOK_FORMAT_BC1, COOK_FORMAT_BC3, COOK_FORMAT_BC7}) {
    CookPicture pic{16, 12, std::vector<uint8_t>(16 * 12 * 4)};
    for (size_t i = 0; i < pic.rgba.size(); i += 4) {
      // BC1 is tested opaque; the other two formats get a partial alpha so that their alpha data
      // matters too.
      const uint8_t px[4] = {90, 140, 200, static_cast<uint8_t>(format == COOK_FORMAT_BC1 ? 255 : 180)};
      std::memcpy(&pic.rgba[i], px, 4);
    }
    auto at = [&](int x, int y) { return &pic.rgba[static_cast<size_t>(y * 16 + x) * 4]; };
    // This block shares its first 15 pixels with its flat neighbours, so reusing an encoded block
    // after comparing anything less than all 64 bytes would show up here.
    at(7, 3)[0] = 255;  // block (1, 0)'s last pixel
    at(7, 3)[1] = 0;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        // The noise goes into blocks (2, 1) and (1, 2), numbers 6 and 9 in row order, with flat
        // blocks between them.
        std::memcpy(at(8 + i, 4 + j), &noise.rgba[static_cast<size_t>(j * 4 + i) * 4], 4);
        std::memcpy(at(4 + i, 8 + j), &noise.rgba[static_cast<size_t>(j * 4 + i) * 4], 4);
      }
    CookedTexture whole;
    cook_encode_picture(pic, format, false, whole);
    const size_t size = format == COOK_FORMAT_BC1 ? 8 : 16;
    ASSERT_EQ(whole.blocks.size(), 12 * size);
    for (int by = 0; by < 3; ++by)
      for (int bx = 0; bx < 4; ++bx) {
        CookPicture one{4, 4, std::vector<uint8_t>(64)};
        // Cuts the block out of the 16-pixel-wide picture row by row, 4 pixels or 16 bytes at a
        // time.
        for (int j = 0; j < 4; ++j) std::memcpy(&one.rgba[static_cast<size_t>(j) * 16], at(4 * bx, 4 * by + j), 16);
        CookedTexture alone;
        cook_encode_picture(one, format, false, alone);
        EXPECT_EQ(0,
                  std::memcmp(alone.blocks.data(), whole.blocks.data() + size * static_cast<size_t>(by * 4 + bx), size))
            << "format " << format << " block " << bx << "," << by;
      }
  }
}

TEST_F(CookTexture, MipAveragesClampAtOddEdges) {
  CookPicture level{3, 1, {}};
  // Three pixels in one row. The third has alpha 0 and lies outside the only 2 x 2 group, so the
  // averaged alpha must stay 255.
  level.rgba = {10, 0, 0, 255, 20, 0, 0, 255, 31, 0, 0, 0};
  CookPicture next;
  cook_next_mip(level, next);
  ASSERT_EQ(next.width, 1);
  ASSERT_EQ(next.height, 1);
  // columns 0 and 1, rows 0 and 0 (clamped): (10 + 20 + 10 + 20 + 2) >> 2
  EXPECT_EQ(next.rgba[0], 15);
  EXPECT_EQ(next.rgba[3], 255);
}

TEST_F(CookTexture, BadPicturesFailWithTheirPath) {
  const TestPicture pic = make_test_picture("gradient", 16, 16);
  const std::string good = png("good.png", pic);
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    const char* name;
    std::string content;
  };
  std::string corrupt = bytes;
  // The damage starts at byte 40, which leaves the signature and the header chunk, 33 bytes
  // together, intact; the failure has to come from later data.
  for (size_t i = 40; i < corrupt.size(); i += 7) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
  // Contents with zero bytes are built with an explicit length, because a plain C string would end
  // at the first zero.
  const Case cases[] = {
      {"empty.png", ""},
      {"truncated.png", bytes.substr(0, bytes.size() / 2)},
      {"header.png", bytes.substr(0, 8)},
      {"corrupt.png", corrupt},
      {"text.png", "not a picture at all"},
      // Headers of other formats: one decodes to no pixels at all, one
      // claims a 3.4 GB surface in 29 bytes (both found by fuzzing).
      {"nopixels.png", std::string("gimp xcf z\ncf \n")},
      {"bmp.png", std::string("BM\xaePNG\r\n\x1a\n\0\0I\0\0\0r\r\xb6\n\xcf\0\0\xff\xff\xff\x10\x02\x04", 29)},
      // A PNG that states a side too large for any texture.
      {"huge.png", bytes.substr(0, 16) + std::string("\0\0\x20\x01\0\0\0\x10", 8) + bytes.substr(24)}};
  for (const Case& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // cook_asset opens it.
    std::ofstream(path, std::ios::binary) << c.content;
    CookedTexture t;
    // 42 is a marker: a failed cook must leave the caller's format as it was.
    t.format = 42;
    std::string err;
    EXPECT_FALSE(cook_asset(path, nullptr, true, t, err)) << c.name;
    EXPECT_EQ(err.rfind("can't load " + path + ": ", 0), 0u) << err;
    // Some reason must follow the path, even where the decoder gives little to report.
    EXPECT_GT(err.size(), ("can't load " + path + ": ").size()) << c.name;
    EXPECT_EQ(t.format, 42);
  }
  {
    // A chunk that claims more bytes than the file holds (the fuzzer's
    // timeout: libpng skipped up to 2 GB of stale buffer per such chunk).
    const std::string path = dir_ + "/cut.png";
    // The extra chunk header goes in right after the header chunk and claims 0x100000 bytes, 1
    // MiB, far more than this small file has left.
    std::ofstream(path, std::ios::binary) << bytes.substr(0, 33) + std::string("\0\x10\0\0zzZz", 8) + bytes.substr(33);
    CookedTexture t;
    std::string err;
    EXPECT_FALSE(cook_asset(path, nullptr, false, t, err));
    EXPECT_EQ(err, "can't load " + path + ": the PNG is cut short");
    // The end chunk takes 12 bytes: length, type and checksum of 4 each, with no data.
    std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() - 12);  // no end chunk
    EXPECT_FALSE(cook_asset(path, nullptr, false, t, err));
    EXPECT_EQ(err, "can't load " + path + ": the PNG is cut short");
  }
  {
    CookedTexture t;
    std::string err;
    EXPECT_FALSE(cook_asset(dir_ + "/huge.png", nullptr, false, t, err));
    // Bytes 16 to 23 hold width and height, big-endian: 0x2001 is 8193, one over the limit, and
    // 0x10 is 16. The header's checksum no longer fits, yet the size is what gets reported.
    EXPECT_EQ(err, "can't load " + dir_ + "/huge.png: the picture is 8193 x 16 pixels, more than 8192 on a side");
  }
  CookedTexture t;
  std::string err;
  EXPECT_FALSE(cook_asset(dir_ + "/missing.png", nullptr, false, t, err));
  EXPECT_EQ(err.rfind("can't load " + dir_ + "/missing.png: ", 0), 0u);
}

TEST_F(CookTexture, ConcurrentCooksGiveTheSameBlocks) {
  const std::string path = png("c.png", make_test_picture("alpha_ramp", 24, 20));
  CookedTexture ref;
  std::string err;
  ASSERT_TRUE(cook_asset(path, nullptr, true, ref, err));
  // Sized before the threads start, so that each thread writes to its own element and none of them
  // moves.
  std::vector<CookedTexture> out(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      std::string e;
      // The result is not checked here; the block comparison after the joins covers it.
      cook_asset(path, nullptr, true, out[i], e);
    });
  for (auto& th : threads) th.join();
  for (const CookedTexture& t : out) EXPECT_EQ(t.blocks, ref.blocks);
}

#if defined(__SANITIZE_THREAD__)
// SDL2 is not built with ThreadSanitizer, so the locks of its shared format
// cache are invisible to it; its own accesses are reported as races.
extern "C" const char* __tsan_default_suppressions() { return "race:libSDL2\n"; }
#endif
