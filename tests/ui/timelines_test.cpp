// Timelines: the file as read, the player's frame lengths and loop, and the
// placements' scale, turn, colour and backdrop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/ui/timelines.h"
#include "tests/fixtures/ui_text_files.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

using ui_test::Files;
using ui_test::PackedUi;

// The fixture's meter: parts at depths 1 to 4 (images 10 to 13); the first
// frame has a background and three placements, so three slots; frame 2 moves
// the first part, frame 3 places a part of depth 9 that is not in the list
// and the part of depth 4, which has no slot.
std::string three_frames(int fps) { return fixtures::level_meter_text(fps); }

struct TimelineTest : ::testing::Test {
  PackedUi packed{Files{{"ui/timelines/fps60.sexp", three_frames(60)},
                        {"ui/timelines/fps30.sexp", three_frames(30)},
                        {"ui/timelines/fps0.sexp", three_frames(0)},
                        {"ui/timelines/fps120.sexp", three_frames(120)},
                        {"ui/timelines/bare.sexp", "(timeline (frame (background 0xFF00FF00)))"},
                        {"ui/timelines/none.sexp", "(other)"}}};
  Ui& ui = packed.ui;
  void SetUp() override { ui_test::size_images(ui, 20, 10, 4); }
  // Frame index shown by each of n draws: the first slot's x scale tells
  // frames 0 (2) and 1 (1, after the move) apart.
  std::string scales(TimelinePlayer& p, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      ui.clear_draw_list();
      ui_timeline_draw(ui, p);
      out += ui.sprites.empty() ? '-' : static_cast<char>('0' + static_cast<int>(ui.sprites[0].size[0] / 10));
    }
    return out;
  }
};

TEST_F(TimelineTest, ReadAsWritten) {
  const Timeline* t = load_timeline(ui, "fps60");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t, load_timeline(ui, "fps60"));  // cached
  EXPECT_EQ(t->fps, 60);
  EXPECT_EQ(t->sprites, (std::vector<int32_t>{10, 11, 12, 13, -1, -1, -1}));
  ASSERT_EQ(t->frames.size(), 3u);
  EXPECT_EQ(t->frames[0].entry_count, 4);
  EXPECT_TRUE(t->frames[0].has_background);
  EXPECT_EQ(t->frames[0].background, 0xFF112233u);
  EXPECT_EQ(t->frames[1].entry_count, 2);  // the unknown entry counts
  EXPECT_EQ(t->frames[1].placements[0].move, 1);
  EXPECT_FLOAT_EQ(t->frames[2].placements[0].a, 0);  // a zero matrix
  EXPECT_EQ(load_timeline(ui, "bare")->fps, 60);

  testing::internal::CaptureStderr();
  EXPECT_EQ(load_timeline(ui, "absent"), nullptr);
  EXPECT_EQ(load_timeline(ui, "absent"), nullptr);  // tried again, told once a load
  EXPECT_EQ(load_timeline(ui, "none"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ui: no pack holds ui/timelines/absent.sexp\n");
  TimelinePlayer p;
  ui_timeline_open(ui, p, "absent");
  EXPECT_FALSE(p.loaded);
  ui_timeline_draw(ui, p);
  EXPECT_TRUE(ui.sprites.empty());
}

TEST_F(TimelineTest, FrameLengthsAndLoop) {
  struct Case {
    const char* name;
    const char* shown;  // frame 0 one call longer, then each frame's calls, then the loop again
  };
  const Case cases[] = {
      {"fps60", "22112211"},
      {"fps30", "2221111222"},
      // fps 0 reads 60; fps 120 cannot make a frame shorter than one call
      {"fps0", "22112211"},
      {"fps120", "22112211"},
  };
  for (const Case& c : cases) {
    TimelinePlayer p;
    ui_timeline_open(ui, p, c.name);
    ASSERT_TRUE(p.loaded);
    EXPECT_EQ(scales(p, static_cast<int>(std::string(c.shown).size())), c.shown) << c.name;
  }
  EXPECT_EQ(timeline_frame_calls(20), 3);
}

TEST_F(TimelineTest, PlacementsScaleTurnTintAndSlots) {
  TimelinePlayer p;
  ui_timeline_open(ui, p, "fps60");
  ui.backdrop_colour = 0;
  ui_timeline_draw(ui, p);
  EXPECT_EQ(ui.backdrop_colour, 0xFF112233u);
  ASSERT_EQ(p.slots.size(), 3u);  // the part of depth 4 has no slot
  ASSERT_EQ(ui.sprites.size(), 3u);
  const SpriteQuad& big = ui.sprites[0];
  EXPECT_FLOAT_EQ(big.size[0], 20);
  EXPECT_FLOAT_EQ(big.angle, 0);
  EXPECT_FLOAT_EQ(big.position[0], 90);  // centred on its place
  EXPECT_EQ(big.colour, 0xFFFF0000u);
  EXPECT_EQ(big.layer, 261u);
  EXPECT_FLOAT_EQ(ui.sprites[1].angle, static_cast<float>(M_PI / 2));
  EXPECT_FLOAT_EQ(ui.sprites[1].size[0], 10);
  EXPECT_EQ(ui.sprites[1].colour, 0x000000FFu);

  // Frame 1: a move to (0, 0) of a placed part keeps its place, drops scale and turn.
  ui_timeline_draw(ui, p);
  ui_timeline_draw(ui, p);
  ui.clear_draw_list();
  ui_timeline_draw(ui, p);  // frame 2 changes nothing that is drawn
  EXPECT_FLOAT_EQ(p.slots[0].pos[0], 100);
  EXPECT_FLOAT_EQ(p.slots[0].scale[0], 1);
  EXPECT_EQ(p.slots[0].colour, 0xFF0000FFu);
  EXPECT_EQ(ui.sprites.size(), 3u);

  // A frame with only a background still sets the backdrop.
  TimelinePlayer bare;
  ui_timeline_open(ui, bare, "bare");
  ui.clear_draw_list();
  ui_timeline_draw(ui, bare);
  EXPECT_EQ(ui.backdrop_colour, 0xFF00FF00u);
  EXPECT_TRUE(ui.sprites.empty());
}

}  // namespace
