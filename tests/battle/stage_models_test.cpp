// The stage models' views of the World's stage part, the sky ship's steps
// and what the frame's draw emits for craft, crates, moon and sky ship.
#include "src/battle/stage_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "src/battle/draw_lists.h"
#include "src/battle/scene_frame.h"
#include "src/render/render.h"
#include "src/world/stage.h"
#include "src/world/stage_props.h"

namespace {

// Steps a StagePart by hand and checks what the stage models draw from it.
// scene_update_stage_objects turns the fixed-point state, where 65536 is one, into previous and
// current values, and scene_draw_stage_models blends the two and adds DrawListEntry records. The
// Stage helper gives each model its own number as mesh id, so a list of mesh ids shows which
// models were drawn and in what order. The sky ship is advanced by the same update call, but
// scene_init_sky_ship must run first, once its route is in place.
constexpr Fixed kOne = 65536;

// One node owning one section is enough for a single draw entry, so entries can be counted as
// models.
SlotModel one_node_model() {
  SlotModel m;
  m.vertices.resize(4);
  m.indices = {0, 1, 2};
  m.sections.resize(1);
  ModelNode n;
  n.section_count = 1;
  m.nodes = {n};
  return m;
}

// A stage whose one loaded set holds a one-node model for every number in
// `numbers`, each with its number as mesh id.
struct Stage {
  StageProps props;
  StageModels models;
  CameraMatrices camera;
  std::vector<DrawListEntry> entries;
  Renderer renderer;
  explicit Stage(int32_t selector, const std::vector<int32_t>& numbers = {}) {
    props.sky_routes[selector] = 0;
    // The count is one less than the number of segments in the route: the ship flies segments 0 to
    // count, so count 1 needs the two entries below.
    props.sky_route_counts[selector] = 1;
    RouteSegment seg;
    // The four points lie at x = 0, 10, 20 and 30, which makes the path a straight line along +x.
    for (int k = 0; k < 4; ++k) seg.p[k] = {k * 10 * kOne, 0, 0};
    props.routes = {{seg, seg}};
    for (int n = 0; n < 2; ++n) {
      // The second number of each pair is the night model, picked by the lowest bit of the
      // selector.
      props.craft_body_models[n] = 500 + n;
      props.craft_wreck_models[n] = 510 + n;
      props.craft_rotor_models[n] = 520 + n;
      props.craft_hatch_a_models[n] = 530 + n;
      props.craft_hatch_b_models[n] = 540 + n;
    }
    for (int i = 0; i < 20; ++i) props.crate_models[i] = 600 + i;
    for (int i = 0; i < 30; ++i) props.moon_textures[i] = 700 + i;
    // models points at this object's own props, so a Stage must not be copied or moved: the copy
    // would still point into the old one.
    models.props = &props;
    models.selector = selector;
    models.night = selector & 1;
    LoadedModelSet set;
    for (int32_t n : numbers) {
      // The index is taken before the push_back below, so it is the place the model is about to
      // get in set 0.
      models.model_map[n] = {0, static_cast<int32_t>(set.models.models.size())};
      set.models.models.push_back(one_node_model());
      // mesh_ids runs parallel to the models, so both lists must grow together.
      set.meshes.mesh_ids.push_back(n);
    }
    models.sets.push_back(std::move(set));
    models.glow_quad = one_node_model();
    models.glow_quad_mesh = 77;
    // This comes after the routes and the selector are set, because it starts the ship from them.
    scene_init_sky_ship(models);
    mat4_identity(&camera.view);
    mat4_identity(&camera.projection);
  }
  std::vector<int32_t> drawn() {
    // The draw call adds to the list, so entries of an earlier call would be counted again.
    entries.clear();
    // A blend of 1 draws the current state; tests about motion between two steps call the draw
    // themselves with 0.5.
    scene_draw_stage_models(models, renderer, camera, {0, 0, 0}, 1.0f, entries);
    std::vector<int32_t> meshes;
    for (const DrawListEntry& e : entries) meshes.push_back(e.mesh);
    return meshes;
  }
};

std::unique_ptr<StagePart> stage_part() { return std::make_unique<StagePart>(); }

// The pose has no rotation and sits at (x, 2, -0.5), so each axis of the translation can be told
// apart.
FixedXform moved(Fixed x) {
  FixedXform f;
  for (int a = 0; a < 3; ++a) f.rot.m[a][a] = kOne;
  f.t = {x, 2 * kOne, -kOne / 2};
  return f;
}

TEST(StageModelMath, FixedMatricesLerpAndBillboards) {
  FixedXform x = moved(3 * kOne);
  x.rot.m[0][1] = kOne / 2;
  const Mat4 m = scene_fixed_matrix_to_float(x);
  // The off-diagonal half at row 0, column 1 must arrive in m[1]; a transposed copy would put it
  // in m[4].
  EXPECT_FLOAT_EQ(m.m[1], 0.5f);
  EXPECT_FLOAT_EQ(m.m[3], 0.0f);
  EXPECT_FLOAT_EQ(m.m[12], 3.0f);
  EXPECT_FLOAT_EQ(m.m[13], 2.0f);
  EXPECT_FLOAT_EQ(m.m[14], -0.5f);
  EXPECT_FLOAT_EQ(m.m[15], 1.0f);
  Mat4 a, b;
  mat4_identity(&a);
  mat4_translation(&b, 4, 0, 0);
  EXPECT_FLOAT_EQ(scene_lerp_matrix(a, b, 0.25f).m[12], 1.0f);
  // Seen from (0, 0, 10), a point at the origin faces +z; s moves it along the view line.
  const Mat4 bb = scene_billboard_matrix({0, 0, 0}, {0, 0, 10}, -2.0f);
  // A negative shift moves the quad toward the camera: -2 takes it from z = 0 to z = 2.
  EXPECT_NEAR(bb.m[14], 2.0f, 1e-6f);  // toward the camera
  EXPECT_NEAR(bb.m[0], 1.0f, 1e-6f);
  EXPECT_NEAR(bb.m[5], 1.0f, 1e-6f);
}

TEST(MoonPicture, TheDayWrapsIntoThirtyPicturesEvenBelowZero) {
  struct Case {
    int32_t day, picture;
  } cases[] = {{0, 0}, {29, 29}, {30, 0}, {61, 1}, {-1, 29}, {-30, 0}, {-31, 29}, {INT32_MIN, 22}};
  // The remainder in C++ keeps the sign of the day, so negative days need a turn added: -31 leaves
  // -1 and gives 29, INT32_MIN leaves -8 and gives 22. -30 must give 0 and not 30.
  for (const Case& c : cases) EXPECT_EQ(scene_moon_picture(c.day), c.picture) << c.day;
}

TEST(StageObjectsView, HiddenObjectsAndCountChangesDoNotSweep) {
  Stage s(0, {42});
  auto part = stage_part();
  part->prop_count = 2;
  part->props[0].model = 42;
  part->props[0].xform = moved(0);
  part->props[1].model = 42;
  // Flag 0x20 hides the object: it keeps its place in the list but adds no draw entry.
  part->props[1].flags = 0x20;
  scene_update_stage_objects(s.models, *part);
  part->props[0].xform = moved(8 * kOne);
  scene_update_stage_objects(s.models, *part);
  ASSERT_EQ(s.models.objects.size(), 2u);
  EXPECT_FLOAT_EQ(s.models.objects[0].previous.m[12], 0.0f);
  EXPECT_FLOAT_EQ(s.models.objects[0].current.m[12], 8.0f);
  EXPECT_EQ(s.models.objects[1].visible, 0);
  s.entries.clear();
  scene_draw_stage_models(s.models, s.renderer, s.camera, {0, 0, 0}, 0.5f, s.entries);
  ASSERT_EQ(s.entries.size(), 1u);
  // Halfway between x = 0 and x = 8.
  EXPECT_FLOAT_EQ(s.entries[0].matrix.m[12], 4.0f);
  part->prop_count = 3;
  part->props[0].xform = moved(20 * kOne);
  scene_update_stage_objects(s.models, *part);
  // When the count changes, the previous pose is set to the current one. Otherwise the object
  // would sweep from 8 to 20 over a change that may have put another object in its place.
  EXPECT_FLOAT_EQ(s.models.objects[0].previous.m[12], 20.0f);
}

TEST(StageCraft, StatesDecideWhatIsDrawn) {
  struct Case {
    int32_t state;
    int32_t selector;
    std::vector<int32_t> meshes;
  } cases[] = {
      {0, 0, {}},
      {6, 0, {}},
      {7, 1, {77}},  // the moon's glow at night
      {4, 1, {511, 77}},
      {1, 0, {500, 530, 540, 520}},
      {3, 1, {501, 531, 541, 1198, 521, 77}},
  };
  for (const Case& c : cases) {
    // The set holds the numbers of both day and night, so a mesh missing from the result was left
    // out by the state and not for want of a model.
    Stage s(c.selector, {500, 501, 510, 511, 520, 521, 530, 531, 540, 541, 1198});
    // The sky ship is grounded so that the result holds just the craft and the moon's glow.
    s.models.sky.flying = 0;
    auto part = stage_part();
    part->craft.state = c.state;
    scene_update_stage_objects(s.models, *part);
    EXPECT_EQ(s.drawn(), c.meshes) << c.state;
  }
  Stage hidden(0, {500});
  hidden.models.sky.flying = 0;
  auto part = stage_part();
  part->craft.state = 1;
  // no_craft wins over state 1, which would otherwise draw the body, hatches and rotor.
  part->setup.no_craft = 1;
  scene_update_stage_objects(hidden.models, *part);
  EXPECT_TRUE(hidden.drawn().empty());
}

TEST(StageCraft, TheRotorUnwrapsForwardAndAReturningCraftDoesNotSweep) {
  Stage s(0);
  auto part = stage_part();
  part->craft.state = 0;
  part->craft.pose = moved(0);
  scene_update_stage_objects(s.models, *part);
  part->craft.state = 1;
  part->craft.pose = moved(30 * kOne);
  part->craft.rotor = static_cast<Fixed>(6.2f * kOne);
  scene_update_stage_objects(s.models, *part);
  // Without this the craft would slide in from x = 0, where it was last held while hidden.
  EXPECT_FLOAT_EQ(s.models.craft_previous.m[12], 30.0f);  // shown again: no sweep
  part->craft.rotor = static_cast<Fixed>(0.1f * kOne);
  scene_update_stage_objects(s.models, *part);
  // The angle went from 6.2 to 0.1 past a full turn. Lowering the previous angle by 2 pi to about
  // -0.083 keeps the blend turning forward; otherwise it would spin back by 6.1.
  EXPECT_NEAR(s.models.rotor_previous, 6.2f - 6.2831855f, 1e-4f);
  EXPECT_GT(s.models.rotor_current, s.models.rotor_previous);
}

TEST(StageCraft, TheNightLightBlinksOnAFiftyStepCycle) {
  Stage night(1), day(0);
  auto part = stage_part();
  part->craft.state = 1;
  for (int step = 1; step <= 51; ++step) {
    scene_update_stage_objects(night.models, *part);
    scene_update_stage_objects(day.models, *part);
    if (step == 50) {
      EXPECT_NEAR(night.models.blink, 1.0f - 50 * 0.07f, 1e-4f);
    }
  }
  // Each step takes 0.07 off, and after 50 steps the 3.5 is given back: step 50 stands at -2.5,
  // and step 51 at -2.57 + 3.5 = 0.93.
  EXPECT_NEAR(night.models.blink, 1.0f - 51 * 0.07f + 3.5f, 1e-4f);
  EXPECT_FLOAT_EQ(day.models.blink, 1.0f);
  part->craft.state = 4;
  scene_update_stage_objects(night.models, *part);
  // In state 4, the wreck, the light stops and keeps its last value.
  EXPECT_NEAR(night.models.blink, 1.0f - 51 * 0.07f + 3.5f, 1e-4f);
}

TEST(StageCrates, ActiveCratesDrawTheirModelAndAGlow) {
  // Crate models come in pairs per type, day then night: type 5 at night is 600 + 2 * 5 + 1 = 611.
  Stage s(1, {600 + 2 * 5 + 1});
  s.models.sky.flying = 0;
  auto part = stage_part();
  part->craft.crates_aboard = 1;
  part->crates[0] = {{kOne, 0, 0}, 0, 0, 2, 5, kOne, 1, {}, 0};  // shown, type 5
  part->crates[1] = {{0, 0, 0}, 0, 0, 4, 1, 0, 1, {}, 0};        // gone
  part->crates[2] = {{0, 0, 0}, 0, 0, 1, 9, 0, 1, {}, 0};        // past the crate number
  scene_update_stage_objects(s.models, *part);
  part->crates[0].pos.x = 3 * kOne;
  scene_update_stage_objects(s.models, *part);
  s.entries.clear();
  scene_draw_stage_models(s.models, s.renderer, s.camera, {0, 0, 20}, 0.5f, s.entries);
  // The crate, its glow, then the moon (night).
  ASSERT_EQ(s.entries.size(), 3u);
  EXPECT_EQ(s.entries[0].mesh, 611);
  // Halfway between x = 1 and x = 3, the positions of the two updates.
  EXPECT_FLOAT_EQ(s.entries[0].matrix.m[12], 2.0f);
  EXPECT_FLOAT_EQ(s.entries[0].matrix.m[0], 2.5f);
  EXPECT_EQ(s.entries[1].mesh, 77);
  EXPECT_EQ(s.entries[1].list, 9);
  EXPECT_EQ(s.entries[1].texture_base, 319);
  EXPECT_EQ(s.entries[1].flags, 0x8020u);
  // The cast truncates: 0.8415 * 96 = 80.78 becomes 80. In the line below the shift binds before
  // the |, so the alpha lands in the top byte.
  const uint32_t alpha = static_cast<uint32_t>(static_cast<int>(std::fabs(std::sin(1.0f)) * 96.0f));
  EXPECT_EQ(s.entries[1].colour, 0xA0A0A0u | alpha << 24);
  EXPECT_EQ(s.entries[2].flags, 0x2008020u);
}

TEST(StageMoon, TheMoonPictureFollowsTheFrameEvenForANegativeDay) {
  Stage s(3);
  s.models.sky.flying = 0;
  s.props.moon_points[1][2] = -10.0f;
  struct Case {
    int32_t frame, picture;
  } cases[] = {{0, 700}, {31, 701}, {-1, 729}};
  for (const Case& c : cases) {
    s.models.moon_frame = c.frame;
    s.drawn();
    ASSERT_EQ(s.entries.size(), 1u);
    EXPECT_EQ(s.entries[0].texture_base, c.picture) << c.frame;
    // m[0] and m[2] belong to the quad's x axis, so the sum of their squares gives its width of 80
    // whichever way it is turned about the vertical.
    EXPECT_FLOAT_EQ(
        s.entries[0].matrix.m[0] * s.entries[0].matrix.m[0] + s.entries[0].matrix.m[2] * s.entries[0].matrix.m[2],
        80.0f * 80.0f);
  }
  Stage day(2);
  day.models.sky.flying = 0;
  // Selector 2 is even and so a day stage, which draws no moon.
  EXPECT_TRUE(day.drawn().empty());
}

TEST(SkyShip, TheScreenTurnsOffAndOnAndItsPictureAdvances) {
  Stage s(0);
  auto part = stage_part();
  // The screen is on for 2000 steps and off for 2000. Step 4001 begins the next turn, and the
  // picture moves on as the screen comes back on.
  for (int step = 1; step <= 4001; ++step) {
    scene_update_stage_objects(s.models, *part);
    if (step == 2000) {
      EXPECT_EQ(s.models.sky.screen_on, 1);
    }
    if (step == 2001) {
      EXPECT_EQ(s.models.sky.screen_on, 0);
    }
    if (step == 4000) {
      EXPECT_EQ(s.models.sky.screen_on, 0);
    }
  }
  EXPECT_EQ(s.models.sky.screen_on, 1);
  EXPECT_EQ(s.models.sky.screen_picture, 1);
  // Four more screen-on turns: picture 4 after four, 0 after five from the start.
  for (int step = 0; step < 3 * 4000; ++step) scene_update_stage_objects(s.models, *part);
  EXPECT_EQ(s.models.sky.screen_picture, 4);
  for (int step = 0; step < 4000; ++step) scene_update_stage_objects(s.models, *part);
  // Five turns lead back to picture 0, so there are five pictures.
  EXPECT_EQ(s.models.sky.screen_picture, 0);
}

TEST(SkyShip, ItFollowsItsRouteAndWrapsPastTheSegmentCount) {
  Stage s(0);
  auto part = stage_part();
  EXPECT_FLOAT_EQ(s.models.sky.position.x, 0.0f);
  scene_update_stage_objects(s.models, *part);
  EXPECT_FLOAT_EQ(s.models.sky.position.x, 0.0f);  // the old t
  EXPECT_FLOAT_EQ(s.models.sky.t, 0.0015f);
  int wraps = 0;
  int32_t last = 0;
  // At 0.0015 a step a segment takes about 667 steps and the two together about 1334, so 2100
  // steps pass the end once and stop short of a second time.
  for (int step = 0; step < 3 * 700; ++step) {
    scene_update_stage_objects(s.models, *part);
    if (s.models.sky.segment < last) ++wraps;
    last = s.models.sky.segment;
  }
  // Segment count 1: segments 0 and 1, then back to 0.
  EXPECT_EQ(wraps, 1);
  // The travel along +x gives a matrix whose translation is the position.
  EXPECT_FLOAT_EQ(s.models.sky.current.m[12], s.models.sky.position.x);
}

TEST(SkyShip, ARouteOutsideTheListOrWithoutSegmentsLeavesItUnmovedAndUndrawn) {
  for (int32_t route : {5, -1, 1}) {
    Stage s(0, {1214, 1215});
    s.props.routes.push_back({});  // route 1: no segments
    s.props.sky_routes[0] = route;
    // The constructor has already started the ship on route 0, so it must be started again for the
    // changed route to count.
    scene_init_sky_ship(s.models);
    auto part = stage_part();
    scene_update_stage_objects(s.models, *part);
    EXPECT_FLOAT_EQ(s.models.sky.t, 0.0f) << route;
    EXPECT_TRUE(s.drawn().empty()) << route;
  }
  Stage s(0, {1214, 1215, 1229});
  // Model 1229 is loaded as well but must not appear by day.
  EXPECT_EQ(s.drawn(), (std::vector<int32_t>{1214, 1215}));  // day models only
}

TEST(StageModelDraw, OverridesAreWrittenIntoEveryEntry) {
  Stage s(0, {9});
  scene_draw_stage_model(s.models, 9, s.camera.view, 8, 0x20, s.camera, s.entries, 33, 44, 0x112233);
  scene_draw_stage_model(s.models, 10, s.camera.view, 8, 0, s.camera, s.entries, -1, -1, -1);  // not in the map
  // Model 10 isn't in the map, so its call adds nothing and doesn't fail.
  ASSERT_EQ(s.entries.size(), 1u);
  // The override replaces the model's own mesh id, which would be 9.
  EXPECT_EQ(s.entries[0].mesh, 33);
  EXPECT_EQ(s.entries[0].texture_override, 44);
  EXPECT_EQ(s.entries[0].colour, 0x112233u);
  EXPECT_EQ(s.entries[0].list, 8);
}

}  // namespace
