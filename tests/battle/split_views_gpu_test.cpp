// The versus draw on a renderer under Xvfb: two and four views of the whole
// sample folder's stage (its one triangle in front of every seat's camera),
// captured at 640 x 480 so that a unit is a pixel. The gaps between the
// scene rectangles keep the clear colour (ImageMagick's count of differing
// pixels against black, within 5 %), and every view has drawn inside its
// own rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "src/app/state.h"
#include "src/battle/battle.h"
#include "src/battle/split_views.h"
#include "src/packs/pack_library.h"
#include "tests/fixtures/whole_data_folder.h"
#include "tests/render/gpu_fixture.h"

namespace {

class SplitGpu : public render_test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(open(640, 480));
    folder = std::make_unique<fixtures::DataFolder>("split_views_gpu");
    fixtures::write_whole_data_folder(*folder);
    std::string error;
    ASSERT_TRUE(packs.open(folder->root, folder->root + "/cache", error)) << error;
    battle->scenery = std::make_unique<Scenery>();
    ::testing::internal::CaptureStdout();
    r.set_upload_group(1);
    const bool ok = scene_load_scenery(*battle->scenery, r, packs, 0, 0, error, {});
    r.set_upload_group(0);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << error;
    // Every seat looks at the stage's triangle, which fills its view.
    for (CameraView* c : {state->battle_view.previous.seat_cameras, state->battle_view.current.seat_cameras})
      for (int k = 0; k < 4; ++k) {
        c[k].eye[0] = 1.0f;
        c[k].eye[1] = 0.4f;
        c[k].eye[2] = 0.5f;
        c[k].yaw = 3.14159265f;
      }
  }
  void TearDown() override {
    battle->scenery.reset();
    r.release_group(1);
    GpuTest::TearDown();
  }
  render_test::Pixels draw(uint32_t mask, const std::string& name) {
    battle->split_views = battle_build_split_views(mask, false);
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(battle_draw_split(*battle, *state, r, 0.5f, path)) << SDL_GetError();
    return render_test::load_png(path);
  }
  // Differing pixels of the w x h block at (x, y) against black.
  long gap_pixels(const render_test::Pixels& px, int x, int y, int w, int h, const std::string& name) {
    const render_test::Pixels block =
        render_test::make_picture(w, h, [&](int i, int j) { return px.rgb(x + i, y + j); });
    const render_test::Pixels black = render_test::make_picture(w, h, [](int, int) { return 0u; });
    const std::string a = dir + "/" + name + "_gap.png", b = dir + "/" + name + "_black.png";
    EXPECT_TRUE(render_test::save_png(block, a) && render_test::save_png(black, b));
    return render_test::compare_ae(a, b, "5%");
  }
  // Lit pixels inside a scene rectangle.
  static long lit(const render_test::Pixels& px, const float (&rect)[4]) {
    long n = 0;
    for (int y = static_cast<int>(std::ceil(rect[1])); y < static_cast<int>(rect[1] + rect[3]); ++y)
      for (int x = static_cast<int>(std::ceil(rect[0])); x < static_cast<int>(rect[0] + rect[2]); ++x)
        if (px.rgb(x, y) != 0) ++n;
    return n;
  }
  std::unique_ptr<fixtures::DataFolder> folder;
  PackLibrary packs;
  std::unique_ptr<State> state = std::make_unique<State>();
  std::unique_ptr<BattleRun> battle = std::make_unique<BattleRun>();
};

// The gap between the upper and lower scene rectangles (237.84 to 242.16)
// and between the left and right ones (317.76 to 322.24). The frame's post
// filter spreads a pixel's worth of each edge and a faint glow (under 5 %)
// into it, so the rows and columns checked are the three that keep their
// distance: rows 238 to 240, columns 318 to 320.
constexpr int kGapRow = 238, kGapColumn = 318, kGapSize = 3;

TEST_F(SplitGpu, TwoViewsLeaveTheGapRowsClear) {
  const render_test::Pixels px = draw(0x3, "two.png");
  ASSERT_EQ(px.w, 640);
  ASSERT_EQ(px.h, 480);
  EXPECT_EQ(gap_pixels(px, 0, kGapRow, 640, kGapSize, "two_rows"), 0);
  for (int v = 0; v < 2; ++v) EXPECT_GT(lit(px, battle->split_views.views[v].scene_rect), 0) << v;
}

TEST_F(SplitGpu, FourViewsLeaveTheGapRowsAndColumnsClear) {
  const render_test::Pixels px = draw(0xF, "four.png");
  ASSERT_EQ(px.w, 640);
  EXPECT_EQ(gap_pixels(px, 0, kGapRow, 640, kGapSize, "four_rows"), 0);
  EXPECT_EQ(gap_pixels(px, kGapColumn, 0, kGapSize, 480, "four_columns"), 0);
  for (int v = 0; v < 4; ++v) EXPECT_GT(lit(px, battle->split_views.views[v].scene_rect), 0) << v;
}

}  // namespace
