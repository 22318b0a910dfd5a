/*
 * Checks the arithmetic of the drawing helpers: circle placement, the view transform of a centred
 * box, and colour conversion, packing and brightening. Apart from the packing test, each test
 * walks a table of inputs and expected results and prints inputs on failure, so the failing row
 * can be found. The helpers work on plain numbers, so no framework object or window is set up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/lumek/framework.h"

namespace lumek {
namespace {

TEST(DrawHelpersTest, CentreCircle) {
  struct Case {
    int32_t w, h;
    float radius, x, y;
  };
  const Case cases[] = {
      {800, 600, 48.0f, 400.0f, 300.0f},
      {7, 3, 0.24f, 3.5f, 1.5f},           // odd sizes give half-pixel centres
      {640, 1000, 51.2f, 320.0f, 500.0f},  // the smaller side sets the radius
      {0, 10, 0.0f, 0.0f, 5.0f},
  };
  for (const Case& c : cases) {
    // The radius is 0.08 of the smaller side: 600 gives 48, 3 gives 0.24, and a zero width gives a
    // zero radius.
    CentreCircle got = lumek_centre_circle(c.w, c.h);
    EXPECT_FLOAT_EQ(got.radius, c.radius) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(got.x, c.x) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(got.y, c.y) << c.w << "x" << c.h;
  }
}

TEST(DrawHelpersTest, ViewRect) {
  struct Case {
    float x, y, hx, hy, s, ox, oy;
    ViewRect want;
  };
  // The corner is (x - hx) * s + ox and the size is 2 * hx * s. In the first row that is (10 - 2)
  // * 2 + 5 = 21 and 2 * 2 * 2 = 8.
  const Case cases[] = {
      {10, 20, 2, 3, 2, 5, 7, {21, 41, 8, 12}},
      {10, 20, 2, 3, 1, 0, 0, {8, 17, 4, 6}},  // identity view: centre minus half size
      {-4, 6, 1, 0.5f, 0.5f, 100, -50, {97.5f, -47.25f, 1, 0.5f}},
      {3, 3, 1, 1, 0, 9, 8, {9, 8, 0, 0}},  // zero scale collapses onto the offset
  };
  for (const Case& c : cases) {
    ViewRect r = lumek_view_rect(c.x, c.y, c.hx, c.hy, c.s, c.ox, c.oy);
    EXPECT_FLOAT_EQ(r.x, c.want.x) << c.x << "," << c.y << " s " << c.s;
    EXPECT_FLOAT_EQ(r.y, c.want.y) << c.x << "," << c.y << " s " << c.s;
    EXPECT_FLOAT_EQ(r.w, c.want.w) << c.x << "," << c.y << " s " << c.s;
    EXPECT_FLOAT_EQ(r.h, c.want.h) << c.x << "," << c.y << " s " << c.s;
  }
}

TEST(DrawHelpersTest, UnitToByteRoundsAndClamps) {
  struct Case {
    float f;
    int want;
  };
  // The value is scaled by 255 before rounding: 0.5 becomes 127.5 and then 128, while 0.998
  // becomes 254.49 and then 254. NaN fails every ordered comparison, so its result of 0 needs a
  // row of its own.
  const Case cases[] = {
      {-0.1f, 0},
      {-0.0f, 0},
      {0.0f, 0},
      {0.4f / 255, 0},
      {1.5f / 255, 2},  // halves round away from zero
      {0.5f, 128},
      {0.2f, 51},
      {0.998f, 254},
      {1.0f, 255},
      {2.0f, 255},
      {std::numeric_limits<float>::infinity(), 255},
      {-std::numeric_limits<float>::infinity(), 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(lumek_unit_to_byte(c.f), c.want) << c.f;
}

TEST(DrawHelpersTest, PackRgbaPutsRedInTheLowestByte) {
  // Alpha is passed as a ready byte and lands on top: 0x40, then blue 00, green 80, red FF.
  EXPECT_EQ(lumek_pack_rgba(1.0f, 0.5f, 0.0f, 0x40), 0x400080FFu);
  EXPECT_EQ(lumek_pack_rgba(0.0f, 0.0f, 1.0f, 0xFF), 0xFFFF0000u);
  // Each channel goes through the same rounding and clamping.
  EXPECT_EQ(lumek_pack_rgba(-1.0f, 3.0f, 0.2f, 0), 0x0033FF00u);
}

TEST(DrawHelpersTest, BrightenColourClampsEachChannel) {
  struct Case {
    float r, g, b, amount;
    RgbColour want;
  };
  const Case cases[] = {
      {0.2f, 0.9f, -0.5f, 0.25f, {0.45f, 1.0f, 0.0f}},
      {0.5f, 0.5f, 0.8f, -0.7f, {0.0f, 0.0f, 0.1f}},
      {0.3f, 0.6f, 1.5f, 0.0f, {0.3f, 0.6f, 1.0f}},  // out-of-range input is clamped even without a change
  };
  for (const Case& c : cases) {
    RgbColour got = lumek_brighten_colour(c.r, c.g, c.b, c.amount);
    EXPECT_FLOAT_EQ(got.r, c.want.r) << c.amount;
    EXPECT_FLOAT_EQ(got.g, c.want.g) << c.amount;
    // Subtracting 0.7 from 0.8 cancels the leading digits and leaves a relatively larger rounding
    // error, hence the absolute tolerance for blue.
    EXPECT_NEAR(got.b, c.want.b, 1e-6f) << c.amount;
  }
}

}  // namespace
}  // namespace lumek
