// The battle screen's letterbox drawn through the Ui on the software Vulkan
// device under Xvfb (validation layers on), against pictures ImageMagick
// paints from the bars' places alone. The bars are stretch quads of the
// whole-screen class, whose 640 x 480 space the renderer lays over the whole
// target from (-32, -16) (the safe area's origin, as for every stretch quad):
// at slide 0 the top bar ends at 48 units and the bottom one starts at 432,
// at slide 30.0 at 80 and 400, which lands 16 units higher on the target; an
// on word of 0 draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/story/town_battle.h"
#include "src/ui/ui_kit.h"
#include "src/world/battle_state.h"
#include "tests/fixtures/run_command.h"
#include "tests/render/gpu_fixture.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;  // two pixels a unit

// The first target row below a stretch quad's edge at y units: the
// renderer's normalised corner (y - 16 - 239.5) / 239.5 + 1 / 480 covers
// the rows whose centres lie above it.
int row_below(float y) {
  const float ndc = (y - 16 - 239.5f) / 239.5f + 1.0f / 480;
  return static_cast<int>(std::ceil((ndc + 1) / 2 * kHeight - 0.5f));
}
const char* const kUnder = "#204060";  // a solid sprite under the bars

class LetterboxCapture : public render_test::GpuTest {};

TEST_F(LetterboxCapture, BarsCoverTheirUnitsOfTheScreen) {
  open(kWidth, kHeight);
  const struct {
    const char* name;
    int32_t on;
    Fixed slide;
    float top_end, bottom_start;  // units: where the bars end and begin
  } cases[] = {
      {"slide_0", 2, 0, 48, 432},
      {"slide_30", 1, 30 << 16, 80, 400},
      {"off", 0, 30 << 16, 0, 480},
  };
  for (const auto& c : cases) {
    const std::string white = "tex/white.png";
    ui_test::PackedUi packed({}, {white});  // the veil image is a solid white picture
    Ui& ui = packed.ui;
    ui.renderer = &r;
    ui.images.images.resize(kUiVeilImage + 1);
    ui.images.images[kUiVeilImage].x1 = 32;
    ui.images.images[kUiVeilImage].y1 = 32;
    ui.image_files.assign(kUiVeilImage + 1, white);
    SpriteDraw under;
    under.sprite = -1;  // untextured
    under.src[2] = under.src_size[0] = 640;
    under.src[3] = under.src_size[1] = 480;
    under.colour = 0xFF204060u;
    ui_submit_sprite(ui, under);
    BattleState bs;
    bs.letterbox = c.on;
    bs.letterbox_pos = c.slide;
    town_draw_letterbox(ui, bs);
    ui_submit_frame(ui);
    const std::string shot = dir + "/" + c.name + ".png", want = dir + "/want_" + c.name + ".png";
    frame(FrameParams{}, FrameArena{}, std::string(c.name) + ".png");
    std::string paint =
        "convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " 'xc:" + kUnder + "'";
    // Under the bars the inner area (32..608 x 16..464 units) holds the solid sprite.
    paint += " -fill black -draw 'rectangle 0,0 " + std::to_string(kWidth - 1) + ",31'" + " -draw 'rectangle 0,928 " +
             std::to_string(kWidth - 1) + "," + std::to_string(kHeight - 1) + "' -draw 'rectangle 0,0 63," +
             std::to_string(kHeight - 1) + "' -draw 'rectangle 1216,0 " + std::to_string(kWidth - 1) + "," +
             std::to_string(kHeight - 1) + "'";
    if (c.on != 0) {
      paint += " -draw 'rectangle 0,0 " + std::to_string(kWidth - 1) + "," + std::to_string(row_below(c.top_end) - 1) +
               "' -draw 'rectangle 0," + std::to_string(row_below(c.bottom_start)) + " " + std::to_string(kWidth - 1) +
               "," + std::to_string(kHeight - 1) + "'";
    }
    int status = -1;
    fixtures::command_output(paint + " '" + want + "'", "", &status);
    ASSERT_EQ(status, 0) << paint;
    EXPECT_EQ(render_test::compare_ae(shot, want), 0) << c.name << ": " << shot;
  }
}

}  // namespace
