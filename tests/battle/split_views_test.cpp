// The split-screen layout against a single-precision model of it
// (split_views_model.py), and the seat lookups.
#include "src/battle/split_views.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/fixtures/run_command.h"

namespace {

// Checks how battle_build_split_views turns a mask of seats into view rectangles. ours and model
// bring the layout and a Python script's answer into the same text, with floats as bit patterns,
// so a match is exact to the last bit. A table of written-out rectangles then fixes the values
// themselves, and the last test covers the empty mask and the search for a seat's view.
uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// The model's lines for a mask: the count, then "seat x y w h" in float32 hex.
std::string model(uint32_t mask) {
  return fixtures::command_output(fixtures::python_script("tests/battle/split_views_model.py") + " " +
                                  std::to_string(mask));
}

// The text must follow the script's format to the character. Views past the count are left out, as
// they still carry default seats.
std::string ours(const SplitViews& s) {
  std::string out = std::to_string(s.count) + "\n";
  for (int i = 0; i < s.count; ++i) {
    char line[128];
    const float* r = s.views[i].scene_rect;
    std::snprintf(line, sizeof line, "%d %08x %08x %08x %08x\n", s.views[i].seat, bits(r[0]), bits(r[1]), bits(r[2]),
                  bits(r[3]));
    out += line;
  }
  return out;
}

TEST(SplitViews, EveryMaskMatchesTheSinglePrecisionModel) {
  for (uint32_t mask = 0; mask < 16; ++mask) {
    const SplitViews s = battle_build_split_views(mask, false);
    EXPECT_EQ(ours(s), model(mask)) << mask;
    // This holds for mask 0 too, where both are 1.
    EXPECT_EQ(s.layout, s.count);
    // Bits above seat 3 change nothing.
    EXPECT_EQ(ours(battle_build_split_views(mask | 0xF0u, false)), ours(s)) << mask;
  }
}

TEST(SplitViews, TheTableOfRectangles) {
  struct Row {
    uint32_t mask;
    int view;
    int32_t seat;
    float hud[4], scene[4];
  };
  // Views follow rising seat numbers: 0xD holds seats 0, 2 and 3, which become views 0, 1 and 2.
  // Scene rectangles touch the screen's edges: 480 - 237.8378 gives the lower top edge 242.1622,
  // leaving a gap of about 4.32 rows.
  const Row rows[] = {
      {0x4, 0, 2, {32, 16, 576, 448}, {0, 0, 640, 480}},
      {0xA, 0, 1, {32, 16, 576, 220}, {0, 0, 640, 237.8378f}},
      {0xA, 1, 3, {32, 240, 576, 220}, {0, 242.1622f, 640, 237.8378f}},
      {0xD, 0, 0, {32, 16, 284, 220}, {0, 0, 317.7622f, 237.8378f}},
      {0xD, 1, 2, {32, 240, 284, 220}, {0, 242.1622f, 317.7622f, 237.8378f}},
      {0xD, 2, 3, {320, 240, 284, 220}, {322.2378f, 242.1622f, 317.7622f, 237.8378f}},
      {0xF, 1, 1, {320, 16, 284, 220}, {322.2378f, 0, 317.7622f, 237.8378f}},
  };
  for (const Row& r : rows) {
    const SplitView& v = battle_build_split_views(r.mask, false).views[r.view];
    EXPECT_EQ(v.seat, r.seat) << r.mask;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(v.hud_rect[k], r.hud[k]) << r.mask << " " << k;
      // The table gives four decimals, so the tolerance is half of the last one; the HUD's whole
      // numbers can be compared exactly.
      EXPECT_NEAR(v.scene_rect[k], r.scene[k], 5e-5) << r.mask << " " << k;
    }
    // With the safe area every scene stays in its safe rectangle.
    const SplitView& safe = battle_build_split_views(r.mask, true).views[r.view];
    EXPECT_EQ(std::memcmp(safe.scene_rect, r.hud, sizeof r.hud), 0) << r.mask;
  }
}

TEST(SplitViews, EmptyMaskAndSeatLookups) {
  const SplitViews none = battle_build_split_views(0, false);
  // An empty mask still gives one full view, for seat 0, so the drawing code has a view to show.
  EXPECT_EQ(none.layout, 1);
  EXPECT_EQ(none.count, 1);
  EXPECT_EQ(none.views[0].seat, 0);
  const SplitViews two = battle_build_split_views(0xA, false);
  EXPECT_EQ(battle_split_view_of_seat(two, 3), 1);
  // 0xA holds seats 1 and 3, so seat 1 is view 0; the result is a view index and not a seat.
  EXPECT_EQ(battle_split_view_of_seat(two, 1), 0);
  EXPECT_EQ(battle_split_view_of_seat(two, 0), -1);  // view 2's default seat is past the count
  EXPECT_EQ(battle_split_view_of_seat(two, 2), -1);
}

}  // namespace
