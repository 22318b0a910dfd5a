// What the framework window shows, read back from the X server (xwd) and
// checked with ImageMagick rather than through SDL's own pixel readback.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"
#include "tests/fixtures/run_command.h"

namespace lumek {
namespace {

namespace fs = std::filesystem;

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Runs a shell command; gives its standard output and error, and its exit status.
std::string run(const std::string& command, int* status = nullptr) {
  return fixtures::command_output(command + " 2>&1", status);
}

// The pixels of a w x h area of a picture file, row by row, from ImageMagick's text form.
std::vector<Rgb> pixels(const fs::path& picture, int x, int y, int w, int h) {
  std::string text = run("convert '" + picture.string() + "' -crop " + std::to_string(w) + "x" + std::to_string(h) +
                         "+" + std::to_string(x) + "+" + std::to_string(y) + " +repage -depth 8 txt:-");
  std::vector<Rgb> px(static_cast<size_t>(w) * h, Rgb{-1, -1, -1});
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    int px_x = 0, px_y = 0;
    Rgb c;
    if (line.empty() || line[0] == '#') continue;
    if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &px_x, &px_y, &c.r, &c.g, &c.b) != 5) continue;
    if (px_x >= 0 && px_x < w && px_y >= 0 && px_y < h) px[static_cast<size_t>(px_y) * w + px_x] = c;
  }
  return px;
}

// ImageMagick's count of differing pixels, or -1 when compare gave no number.
long differing_pixels(const fs::path& a, const fs::path& b) {
  std::string out = run("compare -metric AE '" + a.string() + "' '" + b.string() + "' null:");
  char* end = nullptr;
  double n = std::strtod(out.c_str(), &end);
  return end == out.c_str() ? -1 : static_cast<long>(n);
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("lumek_screen_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "assets" / "fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", root / "assets" / "fonts" / "DejaVuSans.ttf");
    FrameworkConfig config;
    config.assets_root = (root / "assets").string();
    config.data_root = (root / "data").string();
    lumek_resolve_roots(config);
    lumek_ensure_folders();
    ctx.config.apply_window_mode = 0;
  }
  void TearDown() override {
    lumek_stop_video(ctx);
    SDL_Quit();
    fs::remove_all(root);
  }
  fs::path root;
  FrameworkContext ctx;
};

// Four 16 x 16 quadrants: top left, top right, bottom left, bottom right.
const Rgb kQuadrants[4] = {{200, 30, 40}, {20, 180, 60}, {30, 60, 220}, {250, 240, 10}};

SDL_Texture* quadrant_texture(SDL_Renderer* renderer) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  for (int q = 0; q < 4; ++q) {
    SDL_Rect area{(q % 2) * 16, (q / 2) * 16, 16, 16};
    const Rgb& c = kQuadrants[q];
    SDL_FillRect(
        s, &area,
        SDL_MapRGBA(s->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b), 255));
  }
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
  SDL_FreeSurface(s);
  return t;
}

std::string rgb_text(const Rgb& c) {
  return "'rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")'";
}

TEST_F(ScreenTest, WindowShowsTextAndTexture) {
  ASSERT_TRUE(lumek_start_video(ctx));
  ASSERT_NE(ctx.video->font, nullptr);
  SDL_Window* window = ctx.video->window;
  SDL_Renderer* r = ctx.video->renderer;
  // Without a window manager the window is mapped where SDL put it; let the map land first.
  for (int i = 0; i < 20; ++i) {
    SDL_PumpEvents();
    SDL_Delay(15);
  }
  int wx = 0, wy = 0, ww = 0, wh = 0;
  SDL_GetWindowPosition(window, &wx, &wy);
  SDL_GetWindowSize(window, &ww, &wh);
  ASSERT_GE(ww, 700);
  ASSERT_GE(wh, 300);

  SDL_Texture* texture = quadrant_texture(r);
  ASSERT_NE(texture, nullptr);
  const char* line = "Duskmantle 1234";
  int tw = 0, th = 0;
  ASSERT_EQ(TTF_SizeUTF8(lumek_shared_ui_font(), line, &tw, &th), 0);
  ASSERT_GT(tw, 60);
  for (int frame = 0; frame < 2; ++frame) {
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_Rect at{100, 200, 32, 32};
    SDL_RenderCopy(r, texture, nullptr, &at);
    lumek_draw_text(r, line, 300, 100, 0xFFFFFFFFu);
    SDL_RenderPresent(r);
    SDL_PumpEvents();
    SDL_Delay(50);
  }
  SDL_DestroyTexture(texture);

  const fs::path screen = root / "screen.xwd";
  int status = -1;
  std::string out = run("xwd -root -silent -out '" + screen.string() + "'", &status);
  ASSERT_EQ(status, 0) << out;

  // The texture, pixel for pixel, against a reference ImageMagick makes from the same colours.
  const fs::path ref = root / "ref.png", crop = root / "crop.png", shifted = root / "shifted.png";
  out = run("convert -size 16x16 \\( xc:" + rgb_text(kQuadrants[0]) + " xc:" + rgb_text(kQuadrants[1]) +
                " +append \\) \\( xc:" + rgb_text(kQuadrants[2]) + " xc:" + rgb_text(kQuadrants[3]) +
                " +append \\) -append '" + ref.string() + "'",
            &status);
  ASSERT_EQ(status, 0) << out;
  auto cut = [&](int x, int y, const fs::path& to) {
    std::string o = run("convert '" + screen.string() + "' -crop 32x32+" + std::to_string(x) + "+" + std::to_string(y) +
                            " +repage '" + to.string() + "'",
                        &status);
    EXPECT_EQ(status, 0) << o;
  };
  cut(wx + 100, wy + 200, crop);
  cut(wx + 101, wy + 200, shifted);
  EXPECT_EQ(differing_pixels(ref, crop), 0);
  EXPECT_GE(differing_pixels(ref, shifted), 32);  // one column off is seen

  // Each quadrant's colour at its place on the root window, and black around the texture.
  std::vector<Rgb> tex = pixels(screen, wx + 99, wy + 199, 34, 34);
  for (int q = 0; q < 4; ++q) {
    int cx = 1 + (q % 2) * 16 + 8, cy = 1 + (q / 2) * 16 + 8;
    EXPECT_EQ(tex[static_cast<size_t>(cy) * 34 + cx], kQuadrants[q]) << "quadrant " << q;
  }
  for (int i = 0; i < 34; ++i) {
    EXPECT_EQ(tex[i], Rgb{}) << "above, column " << i;
    EXPECT_EQ(tex[static_cast<size_t>(i) * 34], Rgb{}) << "left, row " << i;
  }

  // The text line: light pixels inside its measured box, nothing lit around it.
  const int margin = 20;
  std::vector<Rgb> area = pixels(screen, wx + 300 - margin, wy + 100 - margin, tw + 2 * margin, th + 2 * margin);
  const int aw = tw + 2 * margin;
  int inside = 0, outside = 0, unread = 0;
  for (int y = 0; y < th + 2 * margin; ++y)
    for (int x = 0; x < aw; ++x) {
      const Rgb& c = area[static_cast<size_t>(y) * aw + x];
      if (c.r < 0) ++unread;
      bool in_box = x >= margin && x < margin + tw && y >= margin && y < margin + th;
      if (in_box && c.r > 200 && c.g > 200 && c.b > 200) ++inside;
      if (!in_box && (c.r > 0 || c.g > 0 || c.b > 0)) ++outside;
    }
  EXPECT_EQ(unread, 0);
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace lumek
