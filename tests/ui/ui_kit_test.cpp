// Sprite requests and their quads, the draw flags' timing, the fade, the
// submit's texture table and picture offset, on a device-less renderer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/packs/pack_file.h"
#include "src/packs/pack_library.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/data_folder.h"

namespace {

// A Ui with images 0 (16 x 8) and 3708 (the veil, 8 x 8) in its table.
struct UiFixture : ::testing::Test {
  Renderer renderer;
  Ui ui;
  void SetUp() override {
    renderer.target_width = 1280;
    renderer.target_height = 960;
    ui.renderer = &renderer;
    ui.images.images.resize(3709);
    ui.images.images[0].x1 = 16;
    ui.images.images[0].y1 = 8;
    ui.images.images[3708].x1 = 8;
    ui.images.images[3708].y1 = 8;
  }
  SpriteDraw request(float x, float y, uint32_t flags) {
    SpriteDraw d;
    ui_sprite_draw(d, ui, 0);
    d.pos[0] = x;
    d.pos[1] = y;
    d.flags = flags;
    return d;
  }
};

TEST_F(UiFixture, DefaultRequestAndOutOfTableImage) {
  SpriteDraw d;
  ui_sprite_draw(d, ui, 0);
  EXPECT_EQ(d.sprite, 0x10000);
  EXPECT_EQ(d.src[2], 16);
  EXPECT_EQ(d.src_size[1], 8);
  EXPECT_EQ(d.layer, 257u);
  EXPECT_EQ(d.flags, 4u);
  ui_sprite_draw(d, ui, 5000);
  EXPECT_EQ(d.sprite, -2);
  ui_submit_sprite(ui, d);
  EXPECT_TRUE(ui.sprites.empty());
  EXPECT_EQ(ui.sprite_width(5000), 0);
  EXPECT_EQ(ui.sprite_width(0), 16);
}

TEST_F(UiFixture, QuadCentringSourceAndScale) {
  struct Case {
    uint32_t flags;
    float src[4];
    float src_size[2];
    float scale;
    float x, y, w, h, u0, u1;
  };
  const Case cases[] = {
      // top-left placement
      {0x4, {0, 0, 16, 8}, {16, 8}, 1, 100, 50, 16, 8, 0, 16},
      // centred by the scaled source rectangle
      {0xC, {0, 0, 16, 8}, {16, 8}, 2, 84, 42, 32, 16, 0, 16},
      // centred by src_size (a sheet of 64 x 32) times scale
      {0x8, {0, 0, 16, 8}, {64, 32}, 2, 36, 18, 32, 16, 0, 16},
      // fractional source: corners truncated, the centring uses the untruncated width
      {0xC, {1.5f, 0, 10.75f, 8}, {16, 8}, 1, 95.375f, 46, 9, 8, 1, 10},
  };
  for (const Case& c : cases) {
    SpriteDraw d = request(100, 50, c.flags);
    std::copy(c.src, c.src + 4, d.src);
    d.src_size[0] = c.src_size[0];
    d.src_size[1] = c.src_size[1];
    d.scale[0] = d.scale[1] = c.scale;
    SpriteQuad q = ui_build_quad(ui, d);
    SCOPED_TRACE(c.flags);
    EXPECT_FLOAT_EQ(q.position[0], c.x);
    EXPECT_FLOAT_EQ(q.position[1], c.y);
    EXPECT_FLOAT_EQ(q.size[0], c.w);
    EXPECT_FLOAT_EQ(q.size[1], c.h);
    EXPECT_FLOAT_EQ(q.uv0[0], c.u0);
    EXPECT_FLOAT_EQ(q.uv1[0], c.u1);
    EXPECT_EQ(q.view, -1);
    EXPECT_EQ(q.placement, 0);
    EXPECT_EQ(q.alpha_left, 1);
  }
}

TEST_F(UiFixture, SubmitStampsOrderAndOverlayRaisesLowLayers) {
  ui_submit_sprite(ui, request(0, 0, 4));
  ui.overlay = true;
  ui_submit_sprite(ui, request(0, 0, 4));
  SpriteDraw high = request(0, 0, 4);
  high.layer = 0x1000;
  ui_submit_sprite(ui, high);
  ASSERT_EQ(ui.sprites.size(), 3u);
  EXPECT_EQ(ui.sprites[0].layer, 257u);
  EXPECT_EQ(ui.sprites[1].layer, 0x7101u);
  EXPECT_EQ(ui.sprites[1].flags, 0x20000004u);
  EXPECT_EQ(ui.sprites[2].layer, 0x1000u);
  EXPECT_EQ(ui.sprites[2].flags & 0x20000000u, 0x20000000u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ui.sprites[i].order, i);
}

TEST_F(UiFixture, ClippedSprites) {
  // A 16 x 8 sprite at scale 2 (32 x 16) at (100, 100).
  struct Case {
    float x, y, cx0, cy0, cx1, cy1;
    bool kept;
    float px, py, w, h, u0, v0, u1, v1;
  };
  const Case cases[] = {
      {100, 100, 110, 0, 640, 480, true, 110, 100, 22, 16, 5, 0, 16, 8},  // left
      {100, 100, 0, 104, 640, 480, true, 100, 104, 32, 12, 0, 2, 16, 8},  // top
      {100, 100, 0, 0, 120, 480, true, 100, 100, 20, 16, 0, 0, 10, 8},    // right
      {100, 100, 0, 0, 640, 110, true, 100, 100, 32, 10, 0, 0, 16, 5},    // bottom
      {100, 100, 200, 0, 300, 480, false, 0, 0, 0, 0, 0, 0, 0, 0},        // wholly outside
      {-10, 100, 50, 0, 50, 480, true, 0, 100, 22, 16, 5, 0, 16, 8},      // x0 >= x1: the whole screen
  };
  for (const Case& c : cases) {
    ui.sprites.clear();
    SpriteDraw d = request(c.x, c.y, 4);
    d.scale[0] = d.scale[1] = 2;
    ui_submit_sprite_clipped(ui, d, c.cx0, c.cy0, c.cx1, c.cy1);
    SCOPED_TRACE(testing::Message() << c.cx0 << " " << c.cy0 << " " << c.cx1 << " " << c.cy1);
    ASSERT_EQ(ui.sprites.size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    const SpriteQuad& q = ui.sprites[0];
    EXPECT_FLOAT_EQ(q.position[0], c.px);
    EXPECT_FLOAT_EQ(q.position[1], c.py);
    EXPECT_FLOAT_EQ(q.size[0], c.w);
    EXPECT_FLOAT_EQ(q.size[1], c.h);
    EXPECT_FLOAT_EQ(q.uv0[0], c.u0);
    EXPECT_FLOAT_EQ(q.uv0[1], c.v0);
    EXPECT_FLOAT_EQ(q.uv1[0], c.u1);
    EXPECT_FLOAT_EQ(q.uv1[1], c.v1);
  }
}

TEST_F(UiFixture, BlinkTimingAtCadence60And30) {
  SpriteDraw d = request(0, 0, 0x4004);
  ui.cadence = 60;
  ui.blink_base = 1000;
  auto visible = [&](uint32_t frame) {
    ui.frame_counter = 1000 + frame;
    return ui_build_quad(ui, d).opacity == 1.0f;
  };
  for (uint32_t f = 0; f <= 20; ++f) EXPECT_TRUE(visible(f)) << f;
  for (uint32_t f = 21; f <= 59; ++f) EXPECT_FALSE(visible(f)) << f;
  for (uint32_t f = 60; f <= 80; ++f) EXPECT_TRUE(visible(f)) << f;
  EXPECT_TRUE(visible(81));  // the 81-frame wave starts again
  EXPECT_FALSE(visible(81 + 21));
  // Frame counter below the base: the unsigned difference still gives a wave value.
  ui.frame_counter = 10;
  float t = ui_pulse_wave(ui);
  EXPECT_GE(t, 0.0f);
  EXPECT_LE(t, 1.0f);
  // At cadence 30, P = 40 and the wave is 41 frames long.
  ui.cadence = 30;
  ui.blink_base = 0;
  ui.frame_counter = 0;
  EXPECT_FLOAT_EQ(ui_pulse_wave(ui), 1.0f);
  ui.frame_counter = 20;
  EXPECT_FLOAT_EQ(ui_pulse_wave(ui), 0.0f);
  ui.frame_counter = 41;
  EXPECT_FLOAT_EQ(ui_pulse_wave(ui), 1.0f);
}

TEST_F(UiFixture, PulseFlagsAndOpacity) {
  ui.cadence = 60;
  ui.blink_base = 0;
  ui.frame_counter = 20;  // t = |40/80 - 1| = 0.5
  struct Case {
    uint32_t flags;
    float opacity;
  } cases[] = {{0x20, 0.5f}, {0x2000, 0.65f}, {0x4000, 1.0f}, {0x100, 0}, {0x200, 1}, {0x120, 0.5f}, {0, 0.25f}};
  for (const auto& c : cases) {
    SpriteDraw d = request(0, 0, c.flags);
    d.opacity = 0.25f;
    EXPECT_FLOAT_EQ(ui_build_quad(ui, d).opacity, c.opacity) << c.flags;
  }
}

// Quads kept from an earlier frame come back as the same requests made now:
// numbered after what the list holds and with this frame's pulse and blink.
TEST_F(UiFixture, KeptQuadsSubmitAsTheirRequestsWouldNow) {
  const uint32_t flags[] = {0x4, 0x20, 0x2000, 0x4000, 0x120, 0x100, 0x200};
  std::vector<SpriteQuad> kept;
  ui.frame_counter = 3;
  for (uint32_t f : flags) kept.push_back(ui_build_quad(ui, request(2, 5, f)));
  for (int frame : {20, 41, 77}) {
    ui.frame_counter = uint32_t(frame);
    ui.clear_draw_list();
    ui_submit_sprite(ui, request(0, 0, 4));
    for (uint32_t f : flags) ui_submit_sprite(ui, request(2, 5, f));
    const std::vector<SpriteQuad> want = ui.sprites;
    ui.clear_draw_list();
    ui_submit_sprite(ui, request(0, 0, 4));
    ui_submit_quads(ui, kept.data(), kept.size());
    ASSERT_EQ(ui.sprites.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(ui.sprites[i].order, want[i].order) << frame << " " << i;
      EXPECT_EQ(ui.sprites[i].opacity, want[i].opacity) << frame << " " << i;
      EXPECT_EQ(ui.sprites[i].flags, want[i].flags) << frame << " " << i;
    }
  }
}

TEST_F(UiFixture, FadeStatesAndVeil) {
  EXPECT_FALSE(ui.fade_in(10));  // only from held
  ASSERT_TRUE(ui.fade_out(0, 0x123456));
  EXPECT_FALSE(ui.fade_out(5, 0));  // already running: nothing changes
  EXPECT_EQ(ui.fade_colour, 0x123456u);
  ui.draw_fade();  // started with 0: held at once, already opaque
  EXPECT_EQ(ui.fade_state, 2u);
  ASSERT_EQ(ui.sprites.size(), 1u);
  const SpriteQuad& veil = ui.sprites[0];
  EXPECT_EQ(veil.colour, 0xFF123456u);
  EXPECT_EQ(veil.layer, 0x7FFFu);
  EXPECT_EQ(veil.flags, 0x10000004u);
  EXPECT_FLOAT_EQ(veil.position[0], -32);
  EXPECT_FLOAT_EQ(veil.size[0], 8 * 22);
  ASSERT_TRUE(ui.fade_in(4));
  // At cadence 30 two frames a tick: alpha 1, 0.5, then 0 and idle.
  ui.cadence = 30;
  ui.sprites.clear();
  ui.draw_fade();
  ui.draw_fade();
  ui.draw_fade();
  EXPECT_EQ(ui.fade_state, 0u);
  ASSERT_EQ(ui.sprites.size(), 3u);
  EXPECT_EQ(ui.sprites[0].colour >> 24, 255u);
  EXPECT_EQ(ui.sprites[1].colour >> 24, 127u);
  EXPECT_EQ(ui.sprites[2].colour >> 24, 0u);
  ui.sprites.clear();
  ui.draw_fade();  // idle draws nothing
  EXPECT_TRUE(ui.sprites.empty());
}

// A 40-frame fade ends at every cadence, however the state table set it.
TEST_F(UiFixture, FadeEndsAtAnyCadence) {
  struct Case {
    int32_t cadence;
    int ticks;  // ticks until held
  } cases[] = {{60, 41}, {30, 21}, {0, 2}, {-30, 2}, {61, 41}, {120, 41}};
  for (const auto& c : cases) {
    Ui u;
    u.cadence = c.cadence;
    ASSERT_TRUE(u.fade_out(40, 0));
    int ticks = 0;
    while (u.fade_state != 2 && ticks < 1000) u.draw_fade(), ++ticks;
    EXPECT_EQ(ticks, c.ticks) << c.cadence;
  }
  EXPECT_EQ(ui_frames_per_update(0), 60);
  EXPECT_EQ(ui_frames_per_update(120), 1);
}

TEST_F(UiFixture, SpriteRectsAndSlotRows) {
  UiRect r;
  ui_sprite_rect(r, ui, 0, 100, 100, true);
  EXPECT_FLOAT_EQ(r.x0, 92);
  EXPECT_FLOAT_EQ(r.y1, 104);
  EXPECT_EQ(r.image, 0);
  SpriteSlot rows[3];
  rows[0].sprite = 0;
  rows[0].x = 5;
  rows[0].blend = 300;
  rows[0].flags = 0x8;
  rows[1].sprite = 9999;  // outside the table: skipped
  rows[2].sprite = -1;
  SpriteSlot list[] = {rows[0], rows[1], rows[0], rows[2]};
  ui_draw_sprite_list(ui, list);
  ASSERT_EQ(ui.sprites.size(), 2u);
  EXPECT_EQ(ui.sprites[0].layer, 300u);
  EXPECT_EQ(ui.sprites[0].flags, 0xCu);
  EXPECT_FLOAT_EQ(ui.sprites[0].position[0], -3);
}

TEST_F(UiFixture, PictureOffsetSkipsVeilAndWholeWindow) {
  ui.image_files = {"ui/images/a.png"};
  ui.picture_offset[0] = 10;
  ui.picture_offset[1] = -4;
  ui_submit_sprite(ui, request(100, 100, 4));
  SpriteDraw veil = request(100, 100, 4);
  veil.layer = 0x7FFF;
  ui_submit_sprite(ui, veil);
  ui_submit_sprite(ui, request(100, 100, 0x10000004));
  testing::internal::CaptureStderr();
  ui_submit_frame(ui);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ui: no pack holds ui/images/a.png\n");
  ASSERT_EQ(ui.output.size(), 3u);
  EXPECT_FLOAT_EQ(ui.output[0].position[0], 110);
  EXPECT_FLOAT_EQ(ui.output[0].position[1], 96);
  EXPECT_FLOAT_EQ(ui.output[1].position[0], 100);
  EXPECT_FLOAT_EQ(ui.output[2].position[0], 100);
  EXPECT_EQ(renderer.picture_offset[0], 10);
  // The table reaches the highest image id drawn, every entry reset.
  EXPECT_EQ(ui.textures.size(), 0x10001u);
  EXPECT_EQ(ui.textures[0x10000].texture, -1);
}

// Texture resolve through the packs: one cache entry per file, one line per
// missing texture, the movie picture over sprite 549.
TEST(UiTextures, ResolveOncePerFile) {
  fixtures::DataFolder data("ui_textures_test");
  PackBuilder b;
  std::vector<uint8_t> blocks(8, 0);
  PackBuilderEntry& e = b.add_entry(PACK_TEXTURE, -1, "tex/a.png", std::move(blocks));
  e.record.kind_word0 = 1;
  e.record.kind_word1 = 4;
  e.record.kind_word2 = 4;
  e.record.kind_word3 = 1;
  std::string path = data.root + "/core.pack", error;
  uint64_t size = 0;
  ASSERT_TRUE(b.write(path, data.root, 0, size, error)) << error;
  PackLibrary packs;
  ASSERT_TRUE(load_pack_file(path, packs.core, error)) << error;
  packs.core.name = "core";
  Renderer renderer;
  Ui ui;
  ui.renderer = &renderer;
  ui.packs = &packs;
  ui.data_folder = data.root;
  ui.file_packs["tex/a.png"] = "core";
  ui.file_packs["tex/b.png"] = "core";
  ui.sprite_files[10] = data.root + "/tex/a.png";
  ui.sprite_files[11] = data.root + "/tex/a.png";
  ui.sprite_files[12] = data.root + "/tex/b.png";  // in the map, not in the pack
  ui.sprite_files[13] = data.root + "/tex/c.png";  // in no pack
  ui.movie_picture = TextureRef{77, 320, 240};
  testing::internal::CaptureStderr();
  ui_submit_frame(ui);
  ui_submit_frame(ui);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "ui: no texture tex/b.png in its pack\nui: no pack holds tex/c.png\n");
  EXPECT_EQ(ui.texture_cache.size(), 3u);
  ASSERT_GE(ui.textures.size(), 550u);
  EXPECT_EQ(ui.textures[10].width, 4);
  EXPECT_EQ(ui.textures[11].width, 4);
  EXPECT_EQ(ui.textures[12].texture, -1);
  EXPECT_EQ(ui.textures[549].texture, 77);
  EXPECT_TRUE(ui.screen_packs.empty());  // the core pack is never a screen pack
}

}  // namespace
