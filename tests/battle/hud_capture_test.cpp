// The HUD's letterbox on the software Vulkan device under Xvfb, over a white
// screen. The renderer lays a whole-window quad of layer 0x7fff from
// (-32, -16) (its half-pixel mapping scales by 240 / 239.5), so at fade 30
// the bars of a 32 x 32 image 3708 blacken rows 0-64 and 385-479 of the
// 640 x 480 screen exactly, the 64 and 96 units they travel while fading;
// fully out at fade 0 they leave the screen white.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "src/battle/hud.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/battle_world.h"
#include "tests/fixtures/hud_files.h"
#include "tests/render/gpu_fixture.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

class HudCapture : public render_test::GpuTest {
 protected:
  // The overlays of `hud` over a white screen, captured; the number of
  // pixels that differ from a white screen whose rows [top, bottom) are black.
  long letterbox_diff(Ui& ui, HudState& hud, const World& world, const std::string& name, int top_rows,
                      int bottom_from) {
    ui.sprites.clear();
    SpriteDraw white;
    white.sprite = -1;
    white.src[2] = white.src_size[0] = 640;
    white.src[3] = white.src_size[1] = 480;
    white.flags = kUiCentreBySource | kUiWholeWindow;
    ui_submit_sprite(ui, white);
    hud_draw_overlays(hud, ui, world, 0.5f);
    ui_submit_frame(ui);
    FrameParams p;
    FrameArena a;
    frame(p, a, name + ".png");
    const std::string want = dir + "/want_" + name + ".png";
    std::string cmd = "convert -size 640x480 xc:white -fill black";
    if (top_rows > 0) cmd += " -draw 'rectangle 0,0 639," + std::to_string(top_rows - 1) + "'";
    if (bottom_from < 480) cmd += " -draw 'rectangle 0," + std::to_string(bottom_from) + " 639,479'";
    cmd += " '" + want + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return render_test::compare_ae(dir + "/" + name + ".png", want);
  }
};

TEST_F(HudCapture, LetterboxBarsCoverTheirRowsExactly) {
  open(640, 480);
  ui_test::PackedUi packed(fixtures::hud_files(), {"ui/images/bar.png"});
  Ui& ui = packed.ui;
  ui.renderer = &r;
  ui_test::size_images(ui, 3709, 16, 16);
  UiImage& bar = ui.images.images[3708];
  bar.x1 = bar.y1 = bar.sheet_width = bar.sheet_height = 32;
  ui.image_files.assign(3709, "");
  ui.image_files[3708] = "ui/images/bar.png";
  auto world = battle_fixture::fight_world();
  HudState hud;
  std::string error;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(hud_init(hud, ui, *world, error)) << error;
  testing::internal::GetCapturedStderr();
  hud_set_fade(hud, 1);
  hud.fade = hud.fade_prev = 30;
  EXPECT_EQ(letterbox_diff(ui, hud, *world, "in", 65, 385), 0);
  hud_set_fade(hud, 3);
  hud.fade = hud.fade_prev = 0;
  EXPECT_EQ(letterbox_diff(ui, hud, *world, "out", 0, 480), 0);
}

}  // namespace
