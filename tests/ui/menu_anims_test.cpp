// Menu animations: envelopes, the pop-in animation, slide-ins, the item ring
// with its pointer pick and cursor turns, scaled slots, and the talk hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/ui/menu_anims.h"
#include "tests/fixtures/talk_files.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

using ui_test::Files;
using ui_test::PackedUi;

struct MenuTest : ::testing::Test {
  Ui ui;
  void SetUp() override {
    ui_test::size_images(ui, 20, 20, 10);
  }
};

TEST(MenuEnvelopes, PopInAndScaleEnvelope) {
  struct Case {
    int32_t t;
    float pop_x, pop_y, env_x, env_y;
  };
  // a = 5, b = 10; the envelope's target (2, 0.5)
  const Case cases[] = {{0, 0, 0, 0, 0},          {1, 0.24f, 0.05f, 0.4f, 0.5f}, {5, 1.2f, 0.05f, 2, 0.5f},
                        {7, 1.12f, 0.43f, 1.6f, 0.7f}, {10, 1, 1, 1, 1},        {-3, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    UiScale p = ui_pop_in(5, 10, c.t), e = ui_scale_envelope(5, 10, c.t, 2, 0.5f);
    EXPECT_FLOAT_EQ(p.x, c.pop_x) << c.t;
    EXPECT_FLOAT_EQ(p.y, c.pop_y) << c.t;
    EXPECT_FLOAT_EQ(e.x, c.env_x) << c.t;
    EXPECT_FLOAT_EQ(e.y, c.env_y) << c.t;
  }
}

TEST_F(MenuTest, AnimGrowsThenSlidesHome) {
  UiAnim a;
  ui_anim_init(a, 3, 5, 10);
  ui.frame_counter = 100;
  ui.anim_start(a, 1, 1, true, 0, 0);
  struct Case {
    uint32_t after;
    float x, y, sx, sy;
    bool running;
  };
  const Case cases[] = {{3, 0, 0, 0.6f, 0.05f, true}, {7, 40, 20, 1, 0.43f, true}, {10, 100, 50, 1, 1, false},
                        {25, 100, 50, 1, 1, false}};
  for (const Case& c : cases) {
    ui.frame_counter = 100 + c.after;
    ui.clear_draw_list();
    EXPECT_EQ(ui.draw_anim(a, 100, 50, 300), c.running) << c.after;
    ASSERT_EQ(ui.sprites.size(), 1u);
    const SpriteQuad& q = ui.sprites[0];
    // Centred on its place: the place is the quad's middle.
    EXPECT_FLOAT_EQ(q.position[0] + q.size[0] / 2, c.x) << c.after;
    EXPECT_FLOAT_EQ(q.position[1] + q.size[1] / 2, c.y) << c.after;
    EXPECT_FLOAT_EQ(q.size[0], 20 * c.sx) << c.after;
    EXPECT_FLOAT_EQ(q.size[1], 10 * c.sy) << c.after;
  }
  // Never started: counts from -1, so it is over once the counter passes its end.
  UiAnim idle;
  ui_anim_init(idle, -1, 5, 10);
  ui.frame_counter = 8;
  EXPECT_TRUE(ui.draw_anim(idle, 0, 0, 300));
  ui.frame_counter = 9;
  EXPECT_FALSE(ui.draw_anim(idle, 0, 0, 300));
}

TEST_F(MenuTest, SlideInRecomputesItsStep) {
  UiSlide s;
  const int32_t starts[] = {0, -50}, targets[] = {212, 100}, images[] = {1, -1};
  ui_slide_init(s, 2, starts);
  ui.draw_slide_in(s, 2, 24, 300, 40, targets, images);  // not started
  EXPECT_TRUE(ui.sprites.empty());
  ui.frame_counter = 500;
  s.start_frame = 500;
  ui.draw_slide_in(s, 2, 24, 300, 40, targets, images);
  EXPECT_EQ(s.x[0], 8);  // 212 / 24, truncated
  EXPECT_EQ(s.x[1], -42);  // the same step as item 0
  EXPECT_EQ(ui.sprites.size(), 1u);  // item 1 has no image
  int32_t reached = -1;
  for (uint32_t e = 1; e <= 30; ++e) {
    ui.frame_counter = 500 + e;
    ui.draw_slide_in(s, 2, 24, 300, 40, targets, images);
    if (reached < 0 && s.x[0] == 212) reached = static_cast<int32_t>(e);
    ASSERT_LE(s.x[0], 212);
  }
  EXPECT_EQ(reached, 23);
  EXPECT_EQ(s.x[0], 212);
  EXPECT_EQ(s.x[1], 100);  // held at its own target
}

TEST_F(MenuTest, RingTurnsAndPicks) {
  const int32_t images[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  // Previous 7, current 0: one step forward, not seven back.
  ui_draw_item_ring(ui, images, 8, 0, 7, 8);
  ASSERT_EQ(ui.sprites.size(), 8u);
  EXPECT_EQ(ui.sprites[0].texture_ref, kUiImageBase + 7);  // k = -1 first
  EXPECT_FLOAT_EQ(ui.sprites[1].angle, static_cast<float>(M_PI / 4));  // front item, a whole step back
  EXPECT_FLOAT_EQ(ui.sprites[1].pivot[0], 10 + 159.5f);
  EXPECT_EQ(ui.sprites[1].layer, 3u);
  ui.clear_draw_list();
  ui_draw_item_ring(ui, images, 8, 7, 0, 4);
  EXPECT_FLOAT_EQ(ui.sprites[1].angle, static_cast<float>(-M_PI / 8));
  ui.clear_draw_list();
  ui_draw_item_ring(ui, images, 0, 0, 0, 0);  // an empty ring
  ui_draw_item_ring(ui, images, -3, 0, 0, 0);
  EXPECT_TRUE(ui.sprites.empty());
  ui_draw_item_ring(ui, images, 3, 1, 0, 0);  // fewer items: indices wrap
  EXPECT_EQ(ui.sprites.size(), 8u);

  // The ring centre is (262 + 10 + 159.5, 139 + 5 + 80.5); the front item covers 262..282.
  ui.pointer.visible = 1;
  ui.pointer.x = 270;
  ui.pointer.y = 145;
  EXPECT_EQ(ui.ring_pick(0), 0);
  const float cx = 431.5f, cy = 224.5f;
  auto turned = [&](float angle) {  // the front item's middle turned about the centre
    float dx = 272 - cx, dy = 144 - cy;
    ui.pointer.x = cx + std::cos(angle) * dx - std::sin(angle) * dy;
    ui.pointer.y = cy + std::sin(angle) * dx + std::cos(angle) * dy;
  };
  turned(static_cast<float>(M_PI / 4));
  EXPECT_EQ(ui.ring_pick(0), 1);
  turned(static_cast<float>(-M_PI / 4));
  EXPECT_EQ(ui.ring_pick(0), -1);
  ui.pointer.x = 200;  // between items
  ui.pointer.y = 60;
  EXPECT_EQ(ui.ring_pick(0), -99);
  ui.pointer.y = 305;
  EXPECT_EQ(ui.ring_pick(0), -99);
  ui.pointer.x = 270;
  ui.pointer.y = 145;
  ui.pointer.visible = 0;
  EXPECT_EQ(ui.ring_pick(0), -99);
}

TEST_F(MenuTest, RingStepByPressOrWheel) {
  ui.pointer.visible = 1;
  ui.frame_counter = 77;
  int32_t cursor = 0;
  // A press on the front item is left to the wheel; without wheel steps the press stays.
  ui.pointer.x = 270;
  ui.pointer.y = 145;
  ui.pointer.pressed = 1;
  EXPECT_EQ(ui.ring_step(cursor, 8, 0), 0);
  EXPECT_EQ(ui.pointer.pressed, 1);
  ui.pointer.wheel = -2;
  EXPECT_EQ(ui.ring_step(cursor, 8, 0), 1);
  EXPECT_EQ(cursor, 1);
  EXPECT_EQ(ui.pointer.pressed, 0);
  EXPECT_EQ(ui.blink_base, 77u);
  ui.pointer.wheel = 1;
  EXPECT_EQ(ui.ring_step(cursor, 8, 0), -1);
  EXPECT_EQ(ui.ring_step(cursor, 8, 0), -1);
  EXPECT_EQ(cursor, 7);
  // A press on the item one step back turns back, whatever the wheel says.
  ui.pointer.pressed = 1;
  ui.pointer.wheel = -1;
  const float cx = 431.5f, cy = 224.5f, a = static_cast<float>(-M_PI / 4);
  ui.pointer.x = cx + std::cos(a) * (272 - cx) - std::sin(a) * (144 - cy);
  ui.pointer.y = cy + std::sin(a) * (272 - cx) + std::cos(a) * (144 - cy);
  EXPECT_EQ(ui.ring_step(cursor, 8, 0), -1);
  EXPECT_EQ(cursor, 6);
  // One item: nothing turns.
  int32_t one = 0;
  ui.pointer.wheel = 1;
  EXPECT_EQ(ui.ring_step(one, 1, 0), 0);
  EXPECT_EQ(one, 0);
}

TEST_F(MenuTest, SlotsScaledCentredAndLookedUp) {
  SpriteSlot slot;
  slot.sprite = 2;
  slot.x = 100;
  slot.y = 100;
  slot.blend = 290;
  slot.color = 0xFF00FF00u;
  slot.z = 0.5f;
  slot.flags = 0x20;
  ui.draw_slot_centred(slot, 0.5f, 2);
  EXPECT_FLOAT_EQ(slot.x, 105);  // written back
  EXPECT_FLOAT_EQ(slot.y, 95);
  ASSERT_EQ(ui.sprites.size(), 1u);
  EXPECT_FLOAT_EQ(ui.sprites[0].size[0], 10);
  EXPECT_EQ(ui.sprites[0].layer, 290u);
  EXPECT_EQ(ui.sprites[0].flags, 0x24u);
  slot.sprite = -1;
  ui_draw_slot_scaled(ui, slot, 1, 1);
  EXPECT_EQ(ui.sprites.size(), 1u);

  PackedUi packed(Files{{"ui/layouts/menu.sexp", "(table items (layout SpriteSlot) (row (sprite 4) (x 9)))"}});
  SpriteSlot out;
  ui_table_slot(out, packed.ui, "menu", "items", 0);
  EXPECT_EQ(out.sprite, 4);
  ui_table_slot(out, packed.ui, "menu", "items", 1);  // n equal to the count
  EXPECT_EQ(out.sprite, -1);
  EXPECT_FLOAT_EQ(out.x, 0);
}

TEST(MenuTalk, StartStepAndFailures) {
  fixtures::DataFolder data("menu_talk_test");
  fixtures::write_talk_files(data, 8);
  Ui ui;
  std::string error;
  ASSERT_TRUE(talk_load_font_atlas(ui.font, data.root, error)) << error;
  ui.data_folder = data.root;
  ui.frame_counter = 41;
  TalkScript script;
  TalkRunner runner;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ui_talk_start(ui, script, runner, ""));
  EXPECT_FALSE(ui_talk_start(ui, script, runner, "talk_99"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("script talk_99: ", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1);  // one line only; the empty name printed nothing

  ASSERT_TRUE(ui_talk_start(ui, script, runner, "talk_30"));
  EXPECT_EQ(runner.state, 1);
  EXPECT_EQ(runner.seed, 42u);
  TalkView view;
  view.font = &ui.font;
  view.images = &ui.images;
  ui.blink_base = 30;
  ui.cadence = 30;
  for (int i = 0; i < 20; ++i) ui_talk_step(ui, view, script, runner);
  EXPECT_EQ(view.update_count, 11);
  EXPECT_EQ(view.cadence, 30);
  EXPECT_FALSE(ui.sprites.empty());  // "HELLO" appears letter by letter
}

}  // namespace
