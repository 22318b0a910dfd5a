// The talk drawing against independent python models (talk_model.py): the
// layer sort against Python's stable sorted, the skip hint's characters under
// NFKC, and a canvas frame composited by a model of the canvas, compared to
// the tool's picture with ImageMagick.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/ui/talk_draw.h"
#include "src/ui/talk_layout.h"
#include "src/story/talk_session.h"
#include "src/ui/talk_text.h"
#include "src/story/talk_tool.h"
#include "tests/fixtures/run_command.h"

namespace {

namespace fs = std::filesystem;

// A folder for the files passed to the outside programs. The process ID keeps parallel test runs
// apart, but two objects in one process share the folder, and the first to go deletes it, so keep
// only one alive at a time.
class Scratch {
 public:
  Scratch() {
    dir_ = fs::temp_directory_path() / ("dusk_talk_model_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  ~Scratch() { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

// Without the environment variable, the script is looked for two levels above the working
// directory. The arguments go to a shell as they stand, so a caller has to quote any that contain
// spaces.
std::string model(const std::string& args) {
  const char* root = std::getenv("DUSK_SOURCE_DIR");
  return std::string("/usr/bin/python3 ") + (root ? root : "../..") + "/tests/story/talk_model.py " + args;
}

// Output and status of a shell command.
std::pair<std::string, int> run(const std::string& cmd) {
  int status = -1;
  // The error stream is merged in because ImageMagick's compare prints its count there, and so
  // that a Python traceback shows up in the failure message.
  std::string out = fixtures::command_output(cmd + " 2>&1", &status);
  return {out, status};
}

// A linear congruential generator, so each run tests the same lists. The low 8 bits are shifted
// out because they repeat after short periods, which would show in the remainder taken by the
// caller. From seed 7 the first result is 13397077, which picks entry 14 of the 23 layers below.
uint32_t next(uint32_t& x) {
  x = x * 1103515245u + 12345u;
  return x >> 8;
}

// The model gets the layers in the order of the pushes, then the sorted list, and checks one
// against the other. With 300 items on 23 layers many must tie, so an unstable sort would show.
// The sizes include both 128 and 129.
TEST(TalkModel, LayerSortMatchesStableSorted) {
  const int32_t layers[] = {0,  8,    9, 5,     257, 258,    4095, 4096,      5000,      32766,    32767, 32768,
                            -1, -300, 3, 65536, 260, 0x7FFF, 1,    INT32_MIN, INT32_MAX, 4096 + 7, 259};
  Scratch s;
  uint32_t seed = 7;
  for (size_t n : {size_t{5}, size_t{100}, size_t{128}, size_t{129}, size_t{300}}) {
    std::vector<SpriteItem> list;
    std::ofstream out(s.path("sort.txt"));
    out << "appended";
    for (size_t i = 0; i < n; ++i) {
      SpriteItem it = talk_sprite_item();
      it.order = -7;  // overwritten by the push
      // The field is unsigned but the layers here are signed, so -1 is stored as 0xFFFFFFFF. It is
      // cast back when written, so that the model sorts signed numbers.
      it.layer = static_cast<uint32_t>(layers[next(seed) % std::size(layers)]);
      talk_draw_list_push(list, it);
      out << ' ' << static_cast<int32_t>(it.layer);
    }
    out << '\n';
    talk_draw_list_sort(list);
    // The order is the number the push gave the item. It lets the model tell items of the same
    // layer apart.
    for (const SpriteItem& it : list) out << "sorted " << static_cast<int32_t>(it.layer) << ' ' << it.order << '\n';
    // The file must be closed before the model runs, or part of the text could still be in the
    // buffer.
    out.close();
    const auto [text, status] = run(model("sort " + s.path("sort.txt")));
    EXPECT_EQ(status, 0) << n << ": " << text;
  }
}

TEST(TalkModel, SkipHintIsFullWidthAscii) {
  // Every full-width form and the ideographic space get a glyph of their
  // own; the items' source cells lead back to the characters.
  FontAtlas font;
  font.atlas_width = font.atlas_height = 18 * 16;
  font.left.assign(120, 0);
  font.advance.assign(120, 16);
  std::vector<uint32_t> char_of(120, 0);
  // Printable ASCII from 0x21 to 0x7E lies 0xFEE0 below its full-width form, so B, 0x42, becomes
  // 0xFF22 and gets glyph 34. Glyph 0 is left without a character, so that a failed lookup can be
  // noticed.
  for (uint32_t c = 0x21; c < 0x7F; ++c) {
    font.glyph_of[c + 0xFEE0u] = static_cast<int32_t>(c - 0x20);
    char_of[c - 0x20] = c + 0xFEE0u;
  }
  font.glyph_of[0x3000] = 100;
  char_of[100] = 0x3000;
  TalkView view;
  view.font = &font;
  Scratch s;
  for (bool all : {false, true}) {
    std::vector<SpriteItem> draw;
    talk_draw_skip_hint(view, all, draw);
    std::string utf8;
    for (const SpriteItem& it : draw) {
      // Turns the source cell back into a glyph ID, with 18-pixel cells and 16 to a row. Glyph 34
      // starts at 36, 36, which is row 2, column 2, and 2 * 16 + 2 = 34.
      const int g = static_cast<int>(it.uv0[1] / 18) * 16 + static_cast<int>(it.uv0[0] / 18);
      const uint32_t cp = char_of.at(static_cast<size_t>(g));
      ASSERT_NE(cp, 0u) << g;
      // Three bytes are right for each character that can occur here, 0x3000 and 0xFF01 to 0xFF5E.
      // 0xFF22 becomes EF BC A2.
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
    // The stream is a temporary, so it is closed at the end of this statement, before the model
    // reads the file.
    std::ofstream(s.path("hint.txt"), std::ios::binary) << utf8;
    const std::string plain = all ? "Esc/Back: skip   Hold: skip all" : "Esc/Back: skip";
    const auto [text, status] = run(model("hint " + s.path("hint.txt") + " '" + plain + "'"));
    EXPECT_EQ(status, 0) << text;
  }
}

// A w x h picture of opaque, distinct texels; `alpha` for every texel.
void write_picture(const std::string& path, int w, int h, uint8_t alpha) {
  // Returns void because the ASSERT macros need it; a failure ends this helper but not the test
  // that called it.
  SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surf, nullptr);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(surf->pixels) + y * surf->pitch;
    for (int x = 0; x < w; ++x) {
      // Red tells the column and green the row, so a wrong texel shows up as a wrong colour. In
      // the 8 x 8 picture the values pass 255 and wrap: column 7 gives 390, stored as 134.
      row[x * 4 + 0] = static_cast<uint8_t>(40 + 50 * x);
      row[x * 4 + 1] = static_cast<uint8_t>(30 + 60 * y);
      row[x * 4 + 2] = static_cast<uint8_t>(200 - 13 * (x + y));
      row[x * 4 + 3] = alpha;
    }
  }
  ASSERT_EQ(IMG_SavePNG(surf, path.c_str()), 0) << SDL_GetError();
  SDL_FreeSurface(surf);
}

// A sprite of -1 makes a plain coloured rectangle. The texture size is set to 1 so that it isn't
// 0, which the canvas test uses to mean no sheet.
SpriteItem item(int sprite, float x, float y, float w, float h, uint32_t colour, uint32_t layer) {
  SpriteItem it = talk_sprite_item();
  it.texture_ref = sprite;
  it.position[0] = x;
  it.position[1] = y;
  it.size[0] = w;
  it.size[1] = h;
  it.colour = colour;
  it.layer = layer;
  it.uv_size[0] = it.uv_size[1] = 1;
  return it;
}

// Takes the source square from the default start up to src, on a sheet of the given side. A sheet
// of 0 makes an item that must not draw.
SpriteItem picture_item(int sprite, float src, float sheet, float x, float y, float w, float h, uint32_t colour,
                        float opacity, uint32_t layer) {
  SpriteItem it = item(sprite, x, y, w, h, colour, layer);
  it.uv1[0] = it.uv1[1] = src;
  it.uv_size[0] = it.uv_size[1] = sheet;
  it.opacity = opacity;
  return it;
}

// Floats go to the model as their bit pattern, so 300.7f arrives exactly and no decimal rounding
// can shift an edge by a pixel. 1.0f is written as 3f800000.
std::string hex_bits(float f) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", std::bit_cast<uint32_t>(f));
  return buf;
}

// The same items go to the canvas and, through a text file, to the model, and the two pictures
// must not differ in a single pixel. The list mixes fractional edges, clipping, tints, half alpha
// and items that must draw nothing.
TEST(TalkModel, CanvasFrameMatchesTheModelPixelForPixel) {
  Scratch s;
  write_picture(s.path("four.png"), 4, 4, 255);
  write_picture(s.path("half.png"), 8, 8, 128);
  const TextureRequests requests = {{700, s.path("four.png")}, {701, s.path("half.png")}};
  std::vector<SpriteItem> draw;
  auto push = [&](SpriteItem it) { talk_draw_list_push(draw, it); };
  // Appended out of drawing order; the canvas sorts.
  push(item(-1, 0, 0, 672, 496, 0x40000000u, 0x7FFF));                 // the fade overlay: the whole canvas
  push(picture_item(700, 4, 4, 200, 200, 2, 2, 0xFFFFFFFFu, 1, 257));  // 2 x 2 from 4 x 4: texels 1 and 3
  push(picture_item(701, 8, 8, 300.7f, 100.2f, 37, 23, 0xFFFFC080u, 0.75f, 4096));  // half alpha, tinted
  push(picture_item(700, 4, 4, 400, 300, 64, 64, 0xFFFFFFFFu, 0.5f, 5));
  push(item(-1, 20.5f, 30.25f, 100.4f, 50.6f, 0x80FF0000u, 257));        // cut at x 32
  push(item(-1, 0, 0, 640, 480, 0xFF204060u, 0));                        // framed backdrop
  push(item(-1, 500, 400, 300, 300, 0xC000FF00u, 4097));                 // class 14: only the canvas clips
  push(picture_item(702, 4, 4, 100, 100, 50, 50, 0xFFFFFFFFu, 1, 257));  // no request: nothing
  push(picture_item(700, 4, 0, 100, 100, 50, 50, 0xFFFFFFFFu, 1, 257));  // no sheet: nothing
  push(item(-1, 150, 150, -20, 20, 0xFFFFFFFFu, 257));                   // negative width: nothing
  push(item(-1, 60, 400, 30, 30, 0x00FFFFFFu, 257));                     // no alpha: nothing

  std::ofstream items(s.path("frame.txt"));
  // Must name the same colour as the render call below. The items follow in the order they were
  // pushed, so the model has to sort them by layer itself.
  items << "background ff102030\n";
  for (const auto& [slot, path] : requests) items << "request " << slot << ' ' << path << '\n';
  for (const SpriteItem& it : draw) {
    items << "item " << it.texture_ref;
    for (float f : {it.uv0[0], it.uv0[1], it.uv1[0], it.uv1[1], it.uv_size[0], it.uv_size[1], it.position[0],
                    it.position[1], it.size[0], it.size[1]}) {
      items << ' ' << hex_bits(f);
    }
    char colour[16];
    std::snprintf(colour, sizeof colour, "%08x", it.colour);
    items << ' ' << colour << ' ' << hex_bits(it.opacity) << ' ' << static_cast<int32_t>(it.layer) << '\n';
  }
  items.close();

  TalkCanvas canvas;
  talk_canvas_render(canvas, requests, draw, 0xFF102030u);
  std::string error;
  ASSERT_TRUE(talk_canvas_save_png(canvas, s.path("ours.png"), 1, error)) << error;
  const auto [made, made_status] = run(model("canvas " + s.path("frame.txt") + " " + s.path("model.png")));
  // Stop here if the model failed: without its picture, the comparison below would say nothing
  // about the canvas.
  ASSERT_EQ(made_status, 0) << made;
  // The AE metric counts the pixels that differ, so equal pictures print 0.
  const auto [ae, status] = run("compare -metric AE " + s.path("ours.png") + " " + s.path("model.png") + " null:");
  EXPECT_EQ(status, 0) << ae;
  EXPECT_EQ(ae, "0") << "pixels that differ";
  // Alone, the 2 x 2 from 4 x 4 shows the texels at 1 and 3 of each axis.
  std::vector<SpriteItem> alone = {picture_item(700, 4, 4, 200, 200, 2, 2, 0xFFFFFFFFu, 1, 257)};
  talk_canvas_render(canvas, requests, alone, 0xFF000000u);
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      // Four bytes for each pixel and 640 pixels to a row. For i = 0 and j = 1 the texel is column
      // 3, row 1, so the bytes must be 190, 90 and 148.
      const uint8_t* px = canvas.pixels.data() + ((200 + i) * 640 + 200 + j) * 4;
      const int tx = 1 + 2 * j, ty = 1 + 2 * i;
      EXPECT_EQ(px[0], 40 + 50 * tx) << i << j;
      EXPECT_EQ(px[1], 30 + 60 * ty) << i << j;
      EXPECT_EQ(px[2], 200 - 13 * (tx + ty)) << i << j;
    }
  }
}

// A white opaque texel tints and covers by the item's colour and alpha
// exactly (v / 255 is 1 at 255), so a white picture over a ramp of every
// byte must give the bytes of an untextured item of that colour: the
// textured blend against the colour tables, at every destination byte,
// including opacities past 1 whose sums fall below 0 or pass 255.
TEST(TalkCanvasModel, WhitePictureDrawsAsItsColourAlone) {
  Scratch s;
  SDL_Surface* ramp = SDL_CreateRGBSurfaceWithFormat(0, 256, 4, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Surface* white = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_TRUE(ramp && white);
  for (int y = 0; y < 4; ++y) {
    auto* row = static_cast<uint8_t*>(ramp->pixels) + y * ramp->pitch;
    for (int x = 0; x < 256; ++x) {
      row[x * 4 + 0] = static_cast<uint8_t>(x);
      row[x * 4 + 1] = static_cast<uint8_t>(255 - x);
      // Red and green run through all the bytes in opposite directions. Seven is odd, so blue also
      // meets each of the 256 values once in a row, and the row shifts its start by 64.
      row[x * 4 + 2] = static_cast<uint8_t>(x * 7 + y * 64);
      row[x * 4 + 3] = 255;
    }
  }
  std::memset(white->pixels, 255, 4);
  ASSERT_EQ(IMG_SavePNG(ramp, s.path("ramp.png").c_str()), 0) << SDL_GetError();
  ASSERT_EQ(IMG_SavePNG(white, s.path("white.png").c_str()), 0) << SDL_GetError();
  SDL_FreeSurface(ramp);
  SDL_FreeSurface(white);
  const TextureRequests requests = {{800, s.path("ramp.png")}, {801, s.path("white.png")}};
  const SpriteItem base = picture_item(800, 256, 256, 100, 100, 256, 4, 0xFFFFFFFFu, 1, 3);
  TalkCanvas plain, textured, under;
  std::vector<SpriteItem> alone = {base};
  talk_canvas_render(under, requests, alone, 0xFF000000u);
  // Row 101 of the canvas is row 1 of the ramp, where red equals the column, 77. Without this
  // check a ramp that failed to load would leave both pictures over plain black, and they could
  // still agree.
  EXPECT_EQ(under.pixels[(101 * 640 + 100 + 77) * 4], 77) << "the ramp is drawn";
  int cases = 0;
  for (const uint32_t colour : {0xFFFFFFFFu, 0x80FF4020u, 0xC0123456u, 0x01FFFFFFu, 0xFF000000u}) {
    // The larger opacities push the coverage past 1: alpha 0x80 at 3.0 gives about 1.5, so the
    // share left for the ramp is negative and the results have to be clamped.
    for (const float opacity : {0.25f, 0.5f, 1.0f, 1.6f, 3.0f, 300.0f}) {
      std::vector<SpriteItem> a = {base, item(-1, 100, 100, 256, 4, colour, 4)};
      a[1].opacity = opacity;
      // Same rectangle, colour, opacity and layer as the plain item; only the white texture
      // differs. Layer 4 puts both above the ramp on layer 3.
      std::vector<SpriteItem> b = {base, picture_item(801, 1, 1, 100, 100, 256, 4, colour, opacity, 4)};
      talk_canvas_render(plain, requests, a, 0xFF000000u);
      talk_canvas_render(textured, requests, b, 0xFF000000u);
      // Checks that the item changed the picture at all. Fainter colours are left out, since alpha
      // 0x01 at a low opacity can round away to nothing.
      if (colour >> 24 >= 0x80) {
        EXPECT_NE(plain.pixels, under.pixels) << std::hex << colour << ' ' << opacity;
      }
      size_t differ = 0;
      for (size_t i = 0; i < plain.pixels.size(); ++i) differ += plain.pixels[i] != textured.pixels[i];
      EXPECT_EQ(differ, 0u) << std::hex << colour << ' ' << opacity;
      ++cases;
    }
  }
  // Five colours times six opacities. Change it along with either list.
  EXPECT_EQ(cases, 30);
}

}  // namespace
