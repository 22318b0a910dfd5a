// The stage lighting table read from a core pack, and the frame values made
// from a selector's record on a story day.
#include "src/battle/stage_lighting.h"

#include <gtest/gtest.h>

#include "src/render/frame_records.h"
#include "tests/fixtures/scene_packs.h"
#include "tests/fixtures/stage_assets.h"

namespace {

// Checks the stage lighting in two halves. The Lighting fixture packs a text as the core pack's
// table and runs load_stage_lighting on it, to see which record fields it sets, defaults or leaves
// alone. The LightingParams tests fill a StageLighting by hand and call
// scene_stage_lighting_params, which turns a selector and a story day into a FrameLighting and the
// FrameParams of the frame.
struct Lighting : ::testing::Test {
  fixtures::DataFolder dir{"stage_lighting"};
  StageLighting lighting;
  // Loads the text as the core pack's table; false with the reader's message.
  bool load(const std::string& text, std::string& error) {
    PackBuilder b;
    b.add_entry(PACK_SEXP_TABLE, -1, "tables/stage_lighting.sexp", std::vector<uint8_t>(text.begin(), text.end()));
    auto core = fixtures::make_scene_pack(dir, "core", b);
    // When the pack can't be made the result is false and the error text stays as it was.
    return core && load_stage_lighting(*core, lighting, error);
  }
  void load(const std::string& text) {
    std::string error;
    // ASSERT needs a function returning void, hence this overload. It leaves just this helper, so
    // the calling test still runs on after a failure.
    ASSERT_TRUE(load(text, error)) << error;
  }
};

TEST_F(Lighting, TheImportsTextFillsEveryRecord) {
  load(fixtures::stage_lighting_text());
  EXPECT_FLOAT_EQ(lighting.point_range, 0.01f);
  EXPECT_FLOAT_EQ(lighting.point_position.y, -1000.0f);
  EXPECT_FLOAT_EQ(lighting.point_height_scale, 100.0f);
  const StageLightingRecord& night = lighting.records[1];
  EXPECT_EQ(night.fog_kind, 1);
  EXPECT_EQ(night.fog_colour, 0x806040u);
  EXPECT_FLOAT_EQ(night.fog_end, 300.0f);
  EXPECT_FLOAT_EQ(night.light_direction.x, 0.5f);
  EXPECT_FLOAT_EQ(night.light_direction.z, -0.5f);
  EXPECT_FLOAT_EQ(night.diffuse, 0.8f);
  EXPECT_EQ(night.shadow_colour, 0x40000000u);
  EXPECT_EQ(night.lamp_count, 2);
  EXPECT_EQ(night.lamp_ranges[0][1], 2);
  ASSERT_EQ(night.lamps.size(), 2u);
  EXPECT_FLOAT_EQ(night.lamps[1].position.z, -6.0f);
  EXPECT_FLOAT_EQ(night.lamps[1].colour.z, 1.0f);
  EXPECT_EQ(lighting.records[4].heat_wave, 1);
  EXPECT_TRUE(lighting.records[0].lamps.empty());
}

TEST_F(Lighting, FormsOutsideTheSelectorsAreSkippedAndMissingFieldsReadAbsent) {
  // The first three forms have selector 8, none and -1, and the fourth has another head, so none
  // of them may fill a record. Selector 3 comes without fields. Selector 5 comes twice, once in
  // hex.
  load(
      "(lighting (selector 8) (fog (kind 2)))\n(lighting (fog (kind 2)))\n(lighting (selector -1) (dof-level 3))\n"
      "(other (selector 3))\n(lighting (selector 3))\n(lighting (selector 0x5) (heat-wave 7) (tint 1 2 3)"
      " (lamps (count 1) (ranges (1 2) (3 4)) (lamp (position 1 2 3)) (note 1)))\n"
      "(lighting (selector 5) (lamps (lamp (colour 1 1 1))))\n");
  const StageLightingRecord fresh;
  // These are the selectors that no accepted form names, so their records must still equal a fresh
  // one.
  for (int s : {0, 1, 2, 4, 6, 7}) {
    EXPECT_EQ(lighting.records[s].fog_kind, fresh.fog_kind) << s;
    EXPECT_FLOAT_EQ(lighting.records[s].dof_level, 80.0f) << s;
    EXPECT_EQ(lighting.records[s].light_colour, 0xFFFFFFu) << s;
  }
  // A form without fields isn't the same as no form: light_colour becomes 0 here, while an
  // untouched record keeps 0xFFFFFF. dof_level is 80 in both.
  const StageLightingRecord& r = lighting.records[3];
  EXPECT_FLOAT_EQ(r.fog_end, 1.0f);
  EXPECT_FLOAT_EQ(r.light_direction.x, 0.0f);
  EXPECT_FLOAT_EQ(r.light_direction.y, 0.0f);
  EXPECT_EQ(r.light_colour, 0u);
  EXPECT_FLOAT_EQ(r.diffuse, 1.0f);
  EXPECT_FLOAT_EQ(r.ambient, 0.25f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(r.tint[k], 0);
  EXPECT_EQ(r.gamma_high[0], 0);
  EXPECT_FLOAT_EQ(r.dof_level, 80.0f);
  EXPECT_EQ(r.heat_wave, 0);
  // Two forms for one selector: fields again, lamps appended; ranges not given keep theirs.
  const StageLightingRecord& five = lighting.records[5];
  // The second form has no heat-wave, tint or count, so the 7, the 3 and the 1 of the first go
  // back to 0.
  EXPECT_EQ(five.heat_wave, 0);
  EXPECT_EQ(five.tint[2], 0);
  EXPECT_EQ(five.lamp_count, 0);
  EXPECT_EQ(five.lamp_ranges[1][0], 3);
  EXPECT_EQ(five.lamp_ranges[1][1], 4);
  // lamp_count is read from the text and not from the list: it is 0 here beside two lamps.
  ASSERT_EQ(five.lamps.size(), 2u);
  EXPECT_FLOAT_EQ(five.lamps[0].position.y, 2.0f);
  EXPECT_FLOAT_EQ(five.lamps[1].colour.x, 1.0f);
}

TEST_F(Lighting, AMissingOrBrokenTableFailsWithTheReadersMessage) {
  std::string error;
  EXPECT_FALSE(load("(lighting (selector 1)", error));
  EXPECT_EQ(error, "can't parse tables/stage_lighting.sexp");
  // load always adds the table, so this case builds an empty pack and calls the reader directly.
  PackBuilder b;
  auto core = fixtures::make_scene_pack(dir, "empty", b);
  ASSERT_TRUE(core);
  EXPECT_FALSE(load_stage_lighting(*core, lighting, error));
  EXPECT_EQ(error, "pack empty has no tables/stage_lighting.sexp");
}

TEST(LightingParams, NightFogFollowsTheDayAsAReal) {
  StageLighting l;
  l.records[1].fog_colour = 0xFF8040;
  l.records[1].fog_end = 370.0f;
  // Record 0 gets the same values as record 1, so a difference between the rows comes from the
  // selector and day alone.
  l.records[0] = l.records[1];
  struct Case {
    int32_t selector;
    uint32_t day;
    float fog_r, fog_end;
  } cases[] = {
      {1, 15, 0.0f, 70.0f},
      {1, 0, 1.0f, 370.0f},
      {1, 30, 1.0f, 370.0f},
      {1, 7, static_cast<float>(static_cast<int>(255 * (23.0f / 15.0f - 1.0f))) / 255.0f,
       300.0f * (23.0f / 15.0f - 1.0f) + 70.0f},
      {0, 15, 1.0f, 370.0f},  // day selectors keep the record's
      {9, 15, 0.0f, 70.0f},   // selector 9 is record 1
  };
  for (const Case& c : cases) {
    FrameLighting out;
    FrameParams frame;
    // The night factor falls from 1 on day 0 to 0 on day 15 and is back at 1 on day 30. Day 7
    // gives 23 / 15 - 1 = 0.5333, so the fog ends at 300 * 0.5333 + 70 = 230.
    scene_stage_lighting_params(l, c.selector, c.day, out, frame);
    EXPECT_NEAR(frame.fog_colour[0], c.fog_r, 1e-6f) << c.selector << " day " << c.day;
    EXPECT_NEAR(frame.fog_end, c.fog_end, 1e-3f) << c.selector << " day " << c.day;
    // The selector is cut to its low three bits, so 9 reads record 1. The output points into the
    // table, which must outlive it.
    EXPECT_EQ(out.record, &l.records[c.selector & 7]);
  }
  FrameLighting out;
  FrameParams frame;
  scene_stage_lighting_params(l, 1, 7, out, frame);
  // As a float the factor falls just under 8 / 15, so 255 times it is a little below 136 and
  // truncation leaves 135. Whole-number division would make the factor 0.
  EXPECT_NEAR(frame.fog_colour[0] * 255.0f, 135.0f, 0.01f);  // 0.5333 of 255, truncated; not black
}

TEST(LightingParams, DepthOfFieldAndHeatFollowTheTenDayCycle) {
  StageLighting l;
  l.records[2].dof_level = 60.0f;
  l.records[2].heat_wave = 1;
  struct Case {
    uint32_t day;
    float o;
  } cases[] = {{0, 0.0f}, {5, 1.0f}, {3, 0.6f}, {13, 0.6f}, {8, 0.4f}};
  for (const Case& c : cases) {
    FrameLighting out;
    FrameParams frame;
    EXPECT_TRUE(scene_stage_lighting_params(l, 2, c.day, out, frame));
    // On day 5 this is (60 - 10) * 0.0005 + 0.95 = 0.975, against 0.98 on day 0.
    EXPECT_NEAR(frame.focus, (60.0f - 10.0f * c.o) * 0.0005f + 0.95f, 1e-6f) << c.day;
    EXPECT_NEAR(frame.haze_params[0], c.o + 1.0f, 1e-6f) << c.day;
    EXPECT_NEAR(frame.haze_params[1], 3.0f * c.o, 1e-6f) << c.day;
    EXPECT_EQ(frame.depth_of_field, 1);
    EXPECT_EQ(frame.heat_haze, 1);
  }
}

TEST(LightingParams, GammaTintFogModeAndLight) {
  StageLighting l;
  // r refers to the record inside l, so later changes through it reach the next call.
  StageLightingRecord& r = l.records[4];
  r.gamma_low[0] = 16;
  r.gamma_high[0] = 235;
  r.gamma_high[1] = 0;
  r.tint[0] = 0x80;
  r.tint[1] = 0x1FF;
  r.tint[2] = 2;
  r.tint[3] = 3;
  r.light_direction = {0, 0, 0};
  r.light_colour = 0x336699;
  r.diffuse = 0.5f;
  r.ambient = 2.0f;
  l.point_colour = 0x123456;
  FrameLighting out;
  FrameParams frame;
  EXPECT_FALSE(scene_stage_lighting_params(l, 4, 0, out, frame));
  for (int x : {0, 15}) EXPECT_EQ(frame.levels_red[x], 0) << x;
  // Values between the limits pass unchanged and aren't stretched: 100 stays 100. Below 16 they
  // drop to 0, and above 235 they jump to 255.
  for (int x : {16, 100, 235}) EXPECT_EQ(frame.levels_red[x], x) << x;
  for (int x : {236, 255}) EXPECT_EQ(frame.levels_red[x], 255) << x;
  EXPECT_EQ(frame.levels_green[0], 0);
  EXPECT_EQ(frame.levels_green[1], 255);
  EXPECT_EQ(frame.levels_green[255], 255);
  // tint[0] lands in the top byte and tint[3] in the lowest; 0x1FF fills its own byte as 0xFF
  // without spilling into the next.
  EXPECT_EQ(frame.tint, 0x80FF0203u);
  // Dividing by a zero length would give NaN, so the zero vector has to be passed through.
  EXPECT_FLOAT_EQ(out.light_direction.x, 0.0f);  // a zero direction stays zero
  EXPECT_FLOAT_EQ(out.light_colour[0], 0.5f * 0x33 / 255.0f);
  // Blue is the low byte, 0x99, so this is 2 * 153 / 255 = 1.2: the ambient colour isn't held to
  // 1.
  EXPECT_FLOAT_EQ(out.ambient_colour[2], 2.0f * 0x99 / 255.0f);
  for (const FramePointLight& p : out.points) EXPECT_EQ(p.colour, 0x123456u);
  struct Mode {
    int32_t kind;
    float mode;
  } modes[] = {{0, 0}, {1, 3}, {2, 1}, {3, 2}, {7, 3}, {-1, 3}};
  // Kinds 0, 2 and 3 have modes of their own. Kind 1 gives 3, and so do the unknown kinds 7 and
  // -1.
  for (const Mode& m : modes) {
    r.fog_kind = m.kind;
    scene_stage_lighting_params(l, 4, 0, out, frame);
    EXPECT_FLOAT_EQ(frame.fog_mode, m.mode) << m.kind;
  }
  r.light_direction = {0, 3, 4};
  scene_stage_lighting_params(l, 4, 0, out, frame);
  // The direction is brought to length 1: (0, 3, 4) has length 5, and 4 / 5 is 0.8.
  EXPECT_FLOAT_EQ(out.light_direction.z, 0.8f);
}

}  // namespace
