// The PNG picture writer: the pixels come back byte for byte through
// ImageMagick and through the texture cook's loader, from one thread and
// from eight at once.
#include "tools/extract/png_writer/png_writer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "src/cook/cook_texture.h"
#include "tests/extract/models/writer_test_tools.h"
#include "tests/fixtures/data_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> picture(int32_t width, int32_t height, uint8_t seed) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(seed + i * 37 + (i >> 2) * 11);
  return rgba;
}

// The RGBA bytes ImageMagick reads from the file.
std::vector<uint8_t> convert_rgba(const std::string& path) {
  int status = 0;
  const std::string out = writer_tests::run("convert '" + path + "' -depth 8 rgba:-", &status);
  EXPECT_EQ(status, 0) << path;
  return std::vector<uint8_t>(out.begin(), out.end());
}

std::vector<uint8_t> cook_rgba(const std::string& path, int32_t width, int32_t height) {
  CookPicture p;
  std::string error;
  EXPECT_TRUE(cook_load_picture(path, p, error)) << error;
  EXPECT_EQ(p.width, width);
  EXPECT_EQ(p.height, height);
  return p.rgba;
}

TEST(PngWriter, PixelsReadBackByteForByte) {
  fixtures::DataFolder d("png-writer");
  struct Case {
    const char* name;
    int32_t width, height;
    std::vector<uint8_t> rgba;
  } cases[] = {
      {"red, half transparent", 1, 1, {255, 0, 0, 128}},
      // Rows exactly 12 bytes apart: a width that is no multiple of 4.
      {"three wide", 3, 5, picture(3, 5, 1)},
      {"wide", 257, 2, picture(257, 2, 9)},
  };
  for (const Case& c : cases) {
    const std::string path = d.path(std::string(c.name) + ".png");
    ASSERT_TRUE(cook_texture_write_png(path, c.width, c.height, c.rgba)) << c.name << ": " << SDL_GetError();
    EXPECT_EQ(convert_rgba(path), c.rgba) << c.name;
    EXPECT_EQ(cook_rgba(path, c.width, c.height), c.rgba) << c.name;
  }
}

TEST(PngWriter, RefusesWhatItCannotSave) {
  fixtures::DataFolder d("png-refuse");
  const std::vector<uint8_t> one = {1, 2, 3, 4};
  const std::string missing = d.path("no/such/folder/a.png");
  EXPECT_FALSE(cook_texture_write_png(missing, 1, 1, one));
  EXPECT_STRNE(SDL_GetError(), "");
  EXPECT_FALSE(fs::exists(d.path("no")));
  // A full disk: the file opens, its writes fail. A picture small enough to
  // sit in a stream's buffer until the close once came back as saved.
  SDL_ClearError();
  EXPECT_FALSE(cook_texture_write_png("/dev/full", 1, 1, one));
  EXPECT_STRNE(SDL_GetError(), "");

  struct Case {
    const char* name;
    int32_t width, height;
    size_t bytes;
  } cases[] = {
      {"negative width", -1, 1, 4},
      {"negative height", 1, -1, 4},
      {"a row wider than SDL's pitch", 0x20000000, 1, 4},
      {"fewer bytes than the picture", 3, 2, 23},
      {"no pixels", 0, 0, 0},
      {"no rows", 4, 0, 16},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> rgba(c.bytes, 7);
    const std::string path = d.path("refused.png");
    SDL_ClearError();
    EXPECT_FALSE(cook_texture_write_png(path, c.width, c.height, rgba)) << c.name;
    EXPECT_STRNE(SDL_GetError(), "") << c.name;
    EXPECT_FALSE(fs::exists(path)) << c.name;
  }
}

// The picture families save from several threads; each thread's picture
// comes back whole. The TSan build runs this too.
TEST(PngWriter, EightThreadsSaveAtOnce) {
  fixtures::DataFolder d("png-threads");
  constexpr int kThreads = 8, kEach = 6;
  std::vector<std::vector<uint8_t>> pictures;
  for (int t = 0; t < kThreads; ++t) pictures.push_back(picture(19 + t, 7, static_cast<uint8_t>(t * 31)));
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kEach; ++k) {
        const std::string path = d.path(std::to_string(t) + "_" + std::to_string(k) + ".png");
        if (!cook_texture_write_png(path, 19 + t, 7, pictures[static_cast<size_t>(t)])) ++failures[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[static_cast<size_t>(t)], 0);
    for (int k = 0; k < kEach; ++k) {
      const std::string path = d.path(std::to_string(t) + "_" + std::to_string(k) + ".png");
      EXPECT_EQ(cook_rgba(path, 19 + t, 7), pictures[static_cast<size_t>(t)]) << path;
    }
  }
  EXPECT_EQ(convert_rgba(d.path("7_5.png")), pictures[7]);
}

}  // namespace
