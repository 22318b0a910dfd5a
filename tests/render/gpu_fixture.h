// A renderer on an SDL window under Xvfb with the Khronos validation layer
// (synchronisation validation on) logging into a file the test scans.
#pragma once
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "src/render/render.h"
#include "tests/fixtures/capture_checks.h"

namespace render_test {

// Each run writes under one folder per process; a run whose tests all pass
// removes it, a failing one keeps it for the captures and validation logs.
inline std::filesystem::path run_dir() {
  return std::filesystem::temp_directory_path() / ("dusk_render_" + std::to_string(getpid()));
}

class RunDirCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    if (::testing::UnitTest::GetInstance()->failed_test_count() != 0) return;
    std::error_code ec;
    std::filesystem::remove_all(run_dir(), ec);
  }
};

inline const bool kRunDirCleanupAdded = (::testing::AddGlobalTestEnvironment(new RunDirCleanup), true);

inline std::string temp_dir() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::filesystem::path dir = run_dir() / name;
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

struct Pixels {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * w + x) * 4]; }
  uint32_t rgb(int x, int y) const {
    const uint8_t* p = at(x, y);
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

inline Pixels load_png(const std::string& path) {
  Pixels px;
  SDL_Surface* s = IMG_Load(path.c_str());
  if (!s) return px;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(s);
  if (!c) return px;
  px.w = c->w;
  px.h = c->h;
  px.rgba.resize(size_t(c->w) * c->h * 4);
  for (int y = 0; y < c->h; ++y) {
    std::memcpy(&px.rgba[size_t(y) * c->w * 4], static_cast<uint8_t*>(c->pixels) + size_t(y) * c->pitch,
                size_t(c->w) * 4);
  }
  SDL_FreeSurface(c);
  return px;
}

inline bool save_png(const Pixels& px, const std::string& path) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(px.rgba.data()), px.w, px.h, 32, px.w * 4,
                                                      SDL_PIXELFORMAT_ABGR8888);
  bool ok = s && IMG_SavePNG(s, path.c_str()) == 0;
  if (s) SDL_FreeSurface(s);
  return ok;
}

// A w x h picture filled by colour_at(x, y) -> 0xRRGGBB.
template <typename F>
Pixels make_picture(int w, int h, F colour_at) {
  Pixels px{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t c = colour_at(x, y);
      uint8_t* q = &px.rgba[(size_t(y) * w + x) * 4];
      q[0] = uint8_t(c >> 16);
      q[1] = uint8_t(c >> 8);
      q[2] = uint8_t(c);
      q[3] = 255;
    }
  }
  return px;
}

// SDL video stays up for the whole test program: one X connection, and no
// silent fall-back to the offscreen driver when a reconnect is refused.
inline bool ensure_video() {
  static bool ok = [] {
    if (std::getenv("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
      SDL_Delay(200);
    }
    return false;
  }();
  return ok;
}

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_set_error_box_enabled(false);
    dir = temp_dir();
    log = enable_validation(dir);
    ASSERT_TRUE(ensure_video()) << SDL_GetError();
  }

  // Opens a w x h window and starts the renderer on it.
  void open(int w, int h, VideoSettings video = VideoSettings{}) {
    video.vsync = false;
    for (int attempt = 0; attempt < 3 && !window; ++attempt) {
      window = SDL_CreateWindow("render test", 0, 0, w, h, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
      if (!window) SDL_Delay(200);
    }
    ASSERT_NE(window, nullptr) << SDL_GetError();
    for (int i = 0; i < 10; ++i) {
      SDL_PumpEvents();
      SDL_Delay(5);
    }
    r.video = video;
    std::string err;
    ASSERT_TRUE(r.start(window, &err)) << err;
  }

  // Draws one frame and returns its capture.
  Pixels frame(const FrameParams& p, const FrameArena& a, const std::string& name = "frame.png") {
    std::string path = dir + "/" + name;
    std::remove(path.c_str());
    EXPECT_TRUE(r.draw_frame(p, a, path)) << SDL_GetError();
    return load_png(path);
  }

  void TearDown() override {
    r.stop();
    if (window) SDL_DestroyWindow(window);
    std::string errors = validation_errors(log);
    if (expect_validation_errors) {
      EXPECT_NE(errors, "") << "the validation log " << log << " caught nothing";
    } else {
      EXPECT_EQ(errors, "") << "validation log " << log;
    }
    unsetenv("KESTRELGRIND_VK_VALIDATION");
  }

  std::string dir, log;
  bool expect_validation_errors = false;
  SDL_Window* window = nullptr;
  Renderer r;
};

}  // namespace render_test
