// A fixture screen (backdrop, blur, extend, left, right and centre rules)
// submitted through the Ui to the software Vulkan device under Xvfb, compared
// pixel for pixel with a picture painted from the output quads through the
// renderer's sprite mapping, at 4:3 and 16:9; and a gallery of the text
// widgets on flat white textures, painted the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "src/packs/pack_file.h"
#include "src/packs/pack_library.h"
#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/ui_text_files.h"
#include "tests/render/gpu_fixture.h"
#include "tests/ui/ui_pack_fixture.h"

namespace ui_capture_test {

using render_test::Pixels;

const char* kScreen =
    "(screen fixture (states 1) (backdrop 0xFF000040)"
    " (size 100 60 blur 12 0.5)"
    " (size 640 20 extend clamp)"
    " (region 0 0 160 480 left)"
    " (region 480 0 640 480 right))";

SpriteDraw solid(float x, float y, float w, float h, uint32_t colour) {
  SpriteDraw d;
  d.sprite = -1;  // untextured
  d.src[2] = w;
  d.src[3] = h;
  d.src_size[0] = w;
  d.src_size[1] = h;
  d.pos[0] = x;
  d.pos[1] = y;
  d.colour = colour;
  return d;
}

// The renderer's mapping of an unrotated whole-screen quad of class 12 (or the
// stretched backdrop) into a W x H window, and its clip by placement.
struct Mapping {
  float W, H, s, ox, oy, m, hud_shift;
  Mapping(int w, int h, const ViewFit& f)
      : W(float(w)), H(float(h)), s(f.scale), ox(f.offset_x), oy(f.offset_y), m(f.widen), hud_shift(f.hud_shift) {}

  // Quads whose alpha comes to 0 are skipped as the renderer skips them;
  // the rest are painted flat, so they must be opaque and unturned.
  void paint(Pixels& px, const SpriteQuad& q) const {
    if (uint8_t(int64_t(float(q.colour >> 24) * q.opacity)) == 0) return;
    EXPECT_EQ(q.colour >> 24, 0xFFu);
    EXPECT_EQ(q.opacity, 1.0f);
    EXPECT_EQ(q.angle, 0.0f);
    const float wl = std::min(32.0f, m) + m, wt = std::min(16.0f, m);
    float x = q.position[0], y = q.position[1];
    if (!(q.flags & 0x10)) x = std::floor(x), y = std::floor(y);
    float vx, vy, vw, vh, Sx, Sy, bx, by;
    float cl, ct, cr, cb;  // clip
    if (q.flags & 0x10000000) {
      vx = 0, vy = 0, vw = W, vh = H, Sx = 640, Sy = 480, bx = x, by = y;
      cl = 0, ct = 0, cr = W, cb = H;
    } else {
      Sx = 576 + 2 * wl, Sy = 448 + 2 * wt;
      vx = ox + s * (32 - wl), vy = oy + s * (16 - wt), vw = s * Sx, vh = s * Sy;
      bx = x - 32 + wl, by = y - 16 + wt;
      if (q.placement == 4) {
        cl = vx, ct = vy, cr = vx + vw, cb = vy + vh;
      } else {
        float c = 32 + (q.placement == 2 ? -hud_shift : q.placement == 3 ? hud_shift : 0);
        cl = ox + s * c, ct = oy + s * 16, cr = cl + s * 576, cb = ct + s * 448;
      }
    }
    // Edges land on the rasteriser's 1/256-pixel grid (lavapipe's 8 sub-pixel bits).
    auto edge = [](float origin, float scale, float v, float S) {
      return std::round((origin + scale * (v * S / (S - 1) + 0.5f)) * 256) / 256;
    };
    float x0 = edge(vx, vw / Sx, bx, Sx), x1 = edge(vx, vw / Sx, bx + q.size[0], Sx);
    float y0 = edge(vy, vh / Sy, by, Sy), y1 = edge(vy, vh / Sy, by + q.size[1], Sy);
    int sx0 = int(std::clamp(std::floor(cl), 0.0f, W)), sy0 = int(std::clamp(std::floor(ct), 0.0f, H));
    int sx1 = int(std::min(W, std::ceil(cr))), sy1 = int(std::min(H, std::ceil(cb)));
    for (int j = sy0; j < sy1; ++j) {
      float cy = float(j) + 0.5f;
      if (cy < y0 || cy >= y1) continue;
      for (int i = sx0; i < sx1; ++i) {
        float cx = float(i) + 0.5f;
        if (cx < x0 || cx >= x1) continue;
        uint8_t* p = &px.rgba[(size_t(j) * px.w + i) * 4];
        p[0] = uint8_t(q.colour >> 16), p[1] = uint8_t(q.colour >> 8), p[2] = uint8_t(q.colour), p[3] = 255;
      }
    }
  }
};

class UiCapture : public render_test::GpuTest {
 protected:
  // Draws the fixture screen at w x h; returns the capture and fills want.
  // Captures the Ui's output at w x h and compares it with the painted one.
  Pixels capture(Ui& ui, int w, int h, const std::string& tag) {
    FrameParams p;
    FrameArena a;
    std::string name = tag + "_" + std::to_string(w) + ".png", want_name = "want_" + name;
    Pixels px = frame(p, a, name);
    Mapping map(w, h, r.view_fit(-1));
    Pixels want = render_test::make_picture(w, h, [](int, int) { return 0u; });
    for (const SpriteQuad& q : ui.output) map.paint(want, q);
    EXPECT_TRUE(render_test::save_png(want, dir + "/" + want_name));
    EXPECT_EQ(render_test::compare_ae(dir + "/" + name, dir + "/" + want_name), 0);
    return px;
  }

  Pixels draw(int w, int h, Pixels* want, std::vector<SpriteQuad>* out) {
    open(w, h);
    Ui ui;
    ui.renderer = &r;
    std::string error;
    EXPECT_TRUE(load_anchors_text(ui.anchor_screens, kScreen, "fixture", error)) << error;
    ui.set_screen(1);
    ui_submit_sprite(ui, solid(270, 60, 100, 60, 0xFF8080FFu));  // blur
    ui_submit_sprite(ui, solid(0, 200, 640, 20, 0xFF00FF00u));   // extend
    ui_submit_sprite(ui, solid(40, 300, 40, 40, 0xFFFF0000u));   // left
    ui_submit_sprite(ui, solid(560, 300, 40, 40, 0xFFFFFF00u));  // right
    ui_submit_sprite(ui, solid(300, 300, 40, 40, 0xFF00FFFFu));  // centre
    ui_submit_frame(ui);
    *out = ui.output;
    Pixels px = capture(ui, w, h, "ui");
    *want = render_test::load_png(dir + "/want_ui_" + std::to_string(w) + ".png");
    return px;
  }
};

TEST_F(UiCapture, FourThreeShowsTheInnerArea) {
  Pixels want;
  std::vector<SpriteQuad> out;
  Pixels px = draw(1280, 960, &want, &out);
  ASSERT_EQ(px.w, 1280);
  // Backdrop, the blur sprite alone, the bar (already past the inner area:
  // no fills), left, right, centre.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(px.rgb(1122, 640), 0x000040u);  // the right sprite's first lit column is 1123
  EXPECT_EQ(px.rgb(1123, 640), 0xFFFF00u);
}

TEST_F(UiCapture, WideWindowMovesTheHudAndCoversTheSideRoom) {
  Pixels want;
  std::vector<SpriteQuad> out;
  Pixels px = draw(1920, 1080, &want, &out);
  ASSERT_EQ(px.w, 1920);
  ASSERT_EQ(out.size(), 9u);  // with the blur cover
  EXPECT_NEAR(out[7].position[0], 666.67f, 0.01f);
  // 666.67 floors to 666 and lands at 1741.7: the first lit column is 1742.
  EXPECT_EQ(px.rgb(1741, 700), 0x40407Fu);
  EXPECT_EQ(px.rgb(1742, 700), 0xFFFF00u);
  EXPECT_EQ(px.rgb(0, 460), 0x00FF00u);  // the bar is extended to the window's edges
  EXPECT_EQ(px.rgb(1919, 460), 0x00FF00u);
}

// A two-colour glyph line, a separated number, an open box with OK, a
// ticker and a timeline frame in one 1280 x 960 frame.
TEST_F(UiCapture, TextWidgetGallery) {
  open(1280, 960);
  const std::string white = "tex/white.png";
  ui_test::PackedUi packed(
      ui_test::Files{{"ui/layouts/font.sexp", fixtures::number_fonts_text()},
                     {"ui/timelines/level_meter_a.sexp", fixtures::level_meter_text(60)}},
      {white});
  Ui& ui = packed.ui;
  ui.renderer = &r;
  std::string error;
  ASSERT_TRUE(load_anchors_text(ui.anchor_screens, "(screen gallery (states 1) (backdrop 0xFF000040))", "gallery",
                                error))
      << error;
  ui.set_screen(1);
  ui.font.left.assign(40, 0);
  ui.font.advance.assign(40, 18);
  ui.font.advance[31] = 10;
  ui.font.glyph_of['A'] = 30;
  ui.font.glyph_of['B'] = 31;
  ui.sprite_files[kGlyphAtlasSprite] = white;
  ui_test::size_images(ui, 3800, 8, 8);
  ui.image_files.assign(3800, white);
  for (int32_t i : {3725, 3726}) ui.images.images[size_t(i)].x1 = 200, ui.images.images[size_t(i)].y1 = 100;
  for (int32_t i : {3099, 3100}) ui.images.images[size_t(i)].x1 = 40, ui.images.images[size_t(i)].y1 = 20;

  ui.draw_glyphs({30, 31, 30, -10, 31, 30, 31}, 60, 110, 0, 18, 18, 0xFFFF8000u, 10, 0);
  EXPECT_EQ(ui_draw_number(ui, 0x4, 1234567, 0, 60, 150, 257, 0xFF80FF80u, 9, 0, 1, 0), -78);  // 7 digits, 2 separators
  MessageBox box;
  box.loaded = true;
  box.lines[0] = {30, 31, 30, 31};
  box.blend = 10;
  const size_t before_box = ui.sprites.size();
  for (int i = 0; i < 6; ++i) {
    ui.draw_message_box(box);
    ui.sprites.resize(before_box);  // the opening frames are not shown
  }
  ASSERT_TRUE(box.done);
  ui.draw_message_box_ok(box);
  TextTicker ticker;
  ui_ticker_set(ui, ticker, 0, 420, "ABABBA", 100, 410, 540, 440);
  ui.draw_ticker(ticker, 0xFFFFFF00u, 40);
  TimelinePlayer meter;
  ui_timeline_open(ui, meter, "level_meter_a");
  ASSERT_TRUE(meter.loaded);
  ui_timeline_draw(ui, meter);
  ui_submit_frame(ui);

  Pixels px = capture(ui, 1280, 960, "gallery");
  ASSERT_EQ(px.w, 1280);
  // 4:3 at twice the size: screen (x, y) is window (2x, 2y). The glyph line
  // turns from orange to cyan after three glyphs (18, 10, 18 wide).
  EXPECT_EQ(px.rgb(2 * 60 + 1, 2 * 110 + 1), 0xFF8000u);
  EXPECT_EQ(px.rgb(2 * 106 + 1, 2 * 110 + 1), 0x66EEEEu);
  EXPECT_EQ(px.rgb(2 * 320, 2 * 240), 0xFFFFFFu);  // inside the box
  EXPECT_EQ(px.rgb(2 * 100, 2 * 50), 0xFF0000u);   // the meter's red part
}

// Textures are uploaded once per file however many sprite numbers name it,
// and a missing one is reported once.
TEST_F(UiCapture, OneUploadPerFile) {
  open(640, 480);
  PackBuilder b;
  PackBuilderEntry& e = b.add_entry(PACK_TEXTURE, -1, "tex/a.png", std::vector<uint8_t>(8, 0xFF));  // one BC1 block
  e.record.kind_word0 = 1;
  e.record.kind_word1 = 4;
  e.record.kind_word2 = 4;
  e.record.kind_word3 = 1;
  std::string path = dir + "/core.pack", error;
  uint64_t size = 0;
  ASSERT_TRUE(b.write(path, dir, 0, size, error)) << error;
  PackLibrary packs;
  ASSERT_TRUE(load_pack_file(path, packs.core, error)) << error;
  packs.core.name = "core";
  Ui ui;
  ui.renderer = &r;
  ui.packs = &packs;
  ui.data_folder = dir;
  ui.file_packs = {{"tex/a.png", "core"}, {"tex/b.png", "core"}};
  ui.sprite_files = {{10, dir + "/tex/a.png"}, {11, dir + "/tex/a.png"}, {12, dir + "/tex/b.png"}};
  int32_t before = render_memory_stats(r).live_textures;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) ui_submit_frame(ui);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ui: no texture tex/b.png in its pack\n");
  EXPECT_EQ(render_memory_stats(r).live_textures, before + 1);
  EXPECT_GE(ui.textures[10].texture, 1);
  EXPECT_EQ(ui.textures[11].texture, ui.textures[10].texture);
  EXPECT_EQ(ui.textures[12].texture, -1);
}

}  // namespace ui_capture_test
