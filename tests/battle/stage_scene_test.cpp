// The stage's scene: zones, animation phases, animated copies and the
// objects' draw with zone words and levels of detail.
#include "src/battle/stage_scene.h"

#include <gtest/gtest.h>

#include "src/battle/draw_lists.h"
#include "src/battle/scene_frame.h"
#include "src/render/render.h"

namespace {

// Checks the path from an eye position and a row of stage objects to draw list entries. The
// selector and the eye give a zone, and an object whose word for that zone is 0 is left out. The
// distance to a reference model then picks the level of detail. Animated copies have to be built
// before the draw, which then takes the copy's mesh and flags instead of the set's. The draw tests
// share a fixture whose scene points at its own row, so changing the row is enough to change the
// next draw.
TEST(StageZones, EachStageKindHasItsOwnRules) {
  struct Case {
    int32_t selector;
    float x, y, z;
    int32_t zone;
  } cases[] = {
      {4, 0, 5, 0, 1},
      {4, 0, 15, 0, 2},
      {4, 0, 30, 0, 3},
      {5, 0, 5, 40, 0},
      {4, -150, 0, 0, 4},
      {2, 30.522f, 0, -59.5941f, 1},
      {3, 30.522f, -10, -59.5941f, 0},
      {2, 30.522f, -30, -59.5941f, 2},
      {2, 100, -50, 0, 4},
      {2, 100, 0, 0, 1},
      {2, 100, -20, 0, 3},
      {0, 0, 5, 0, 0},
      {7, 0, 5, 0, 0},
      {-1, 0, 5, 0, 0},
      {-3, 30.522f, -30, -59.5941f, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scene_stage_zone(c.selector, c.x, c.y, c.z), c.zone) << c.selector << " " << c.x << " " << c.y;
}

TEST(StagePhases, RotationWrapsTogetherAndFadeRestarts) {
  StageAnimation a;
  // One step of 0.00025 carries this past a full turn to about 0.00015. The previous value is
  // shifted by the same turn to about -0.0001, so the difference between them stays one step.
  a.rotation = 6.2831855f - 0.0001f;
  a.fade = 0.005f;
  a.scroll_a = 0.9999f;
  a.dirty = 0;
  scene_advance_stage_phases(a);
  EXPECT_LT(a.rotation, 0.001f);
  EXPECT_LT(a.rotation_previous, 0.0f);  // both moved by a whole turn
  EXPECT_NEAR(a.rotation - a.rotation_previous, 0.00025f, 1e-6f);
  EXPECT_FLOAT_EQ(a.fade, 1.0f);
  EXPECT_NEAR(a.scroll_a, 0.00015f, 1e-5f);
  EXPECT_NEAR(a.scroll_b, 0.0005f, 1e-7f);
  EXPECT_EQ(a.dirty, 1);
  // The boundary case: 0.005 fell below zero and restarted at 1, while 0.01 lands on 0 and has to
  // stay there for this step.
  a.fade = 0.01f;
  scene_advance_stage_phases(a);
  EXPECT_FLOAT_EQ(a.fade, 0.0f);
}

// The index list names vertices 0 to 2, so callers pass at least three. The flag, layer and
// texture values are nonzero so that a copy which changes or clears them shows it.
SlotModel model_at(float cx, int vertices) {
  SlotModel m;
  m.centre[0] = cx;
  m.vertices.resize(static_cast<size_t>(vertices));
  for (int i = 0; i < vertices; ++i) m.vertices[static_cast<size_t>(i)].uv[0] = 1.0f;
  m.indices = {0, 1, 2};
  ModelSection s;
  s.flags = 1;
  s.layer[0] = 3;
  s.tex[0] = 9;
  m.sections = {s};
  ModelNode n;
  n.section_count = 1;
  m.nodes = {n};
  return m;
}

// A model of -1 means no such level. Every zone word starts at 1, so a test can move the eye
// through any zone and hide an object just by zeroing words.
StageObject object(int32_t near, int32_t animate, int32_t mid = -1, int32_t far = -1) {
  StageObject o;
  o.model = near;
  o.animate = animate;
  o.lods[0] = near;
  o.lods[1] = mid;
  o.lods[2] = far;
  o.layer = 2;
  for (int32_t& z : o.zones) z = 1;
  return o;
}

TEST(StageAnimationBuild, TheFirstObjectOfAModelWinsAndKindsChangeTheirCopies) {
  ModelSet set;
  set.first_slot = 100;
  set.models = {model_at(0, 5), model_at(0, 3), model_at(0, 4), model_at(0, 4)};
  StageRow row;
  // Seven objects give four copies: the second and last repeat model 100, and 99 lies below the
  // set's first slot. The copies keep the row's order, so kinds 5 and 6 are at 1 and 2.
  row.objects = {object(100, 3), object(100, 4), object(101, 5), object(102, 6),
                 object(103, 8), object(99, 3),  object(100, 2)};
  Renderer renderer;
  StageAnimation a;
  // Stale entries, which the build has to replace rather than append to.
  a.meshes.resize(3);
  scene_build_stage_animation(a, row, set, {11, 12, 13, 14}, renderer);
  ASSERT_EQ(a.meshes.size(), 4u);
  EXPECT_EQ(a.meshes[0].kind, 3);
  EXPECT_EQ(scene_find_animated_mesh(a, 0), &a.meshes[0]);
  EXPECT_EQ(a.meshes[0].mesh, -1);  // its own upload, refused here
  EXPECT_EQ(a.meshes[3].kind, 8);
  EXPECT_EQ(a.meshes[3].mesh, 14);  // shares the set's mesh
  const AnimatedMesh& five = a.meshes[1];
  EXPECT_EQ(five.flags, 0x80000u);
  // The model's own flag 1 is kept and 0x400 is added to it.
  EXPECT_EQ(five.copy.sections[0].flags, 0x401u);
  EXPECT_EQ(five.copy.sections[0].tex[0], 0);
  EXPECT_EQ(five.copy.sections[0].layer[0], 3u);
  EXPECT_FLOAT_EQ(five.copy.vertices[2].uv[0], 1.5625f);
  const AnimatedMesh& six = a.meshes[2];
  EXPECT_EQ(six.flags, 0x400000u);
  EXPECT_EQ(six.copy.sections[0].layer[0], 0x800u);
  EXPECT_FLOAT_EQ(six.copy.vertices[3].uv[0], 50.0f);
  EXPECT_FLOAT_EQ(six.copy.vertices[3].uv[1], 50.0f);
  EXPECT_FLOAT_EQ(six.base[3].uv[0], 1.0f);  // the base stays the model's
  EXPECT_EQ(scene_find_animated_mesh(a, 7), nullptr);
  EXPECT_FLOAT_EQ(a.fade, 1.0f);
}

// Slots 10 to 13 map to meshes 20 to 23, so a mesh id tells which model was chosen. Only slot 10
// has its centre at x = 100; the others sit at 0.
struct SceneDraw : ::testing::Test {
  StageScene scene;
  StageRow row;
  CameraMatrices camera;
  std::vector<DrawListEntry> entries;
  void SetUp() override {
    mat4_identity(&camera.view);
    mat4_identity(&camera.projection);
    scene.selector = 4;
    scene.models.first_slot = 10;
    scene.models.models = {model_at(100, 3), model_at(0, 3), model_at(0, 3), model_at(0, 3)};
    scene.meshes.mesh_ids = {20, 21, 22, 23};
    scene.lod_mid = 120.0f;
    scene.lod_far = 200.0f;
    scene.texture_base = 40;
    scene.row = &row;
  }
  int32_t drawn_mesh(const Vec3& eye) {
    entries.clear();
    // -99 stands for nothing drawn, since -1 is a real result for a copy whose upload was refused.
    scene_draw_stage_scene(scene, eye, camera, entries);
    return entries.empty() ? -99 : entries[0].mesh;
  }
};

TEST_F(SceneDraw, LevelsOfDetailByTheReferenceModelsCentre) {
  row.objects = {object(10, 0, 11, 12)};
  EXPECT_EQ(drawn_mesh({100, 0, 0}), 20);
  // The eye is at x = -20, exactly 120 from model 10 but 20 from model 11, so measuring from the
  // drawn model's own centre would fail here.
  EXPECT_EQ(drawn_mesh({100 - 120.0f, 0, 0}), 21);
  EXPECT_EQ(drawn_mesh({100 - 200.0f, 0, 0}), 22);  // exactly far: the far model
  // At distance 300 the far level is wanted but absent, so the draw falls back to the middle one,
  // and below to the near one.
  row.objects = {object(10, 0, 11, -1)};
  EXPECT_EQ(drawn_mesh({-200, 0, 0}), 21);
  row.objects = {object(10, 0, -1, -1)};
  EXPECT_EQ(drawn_mesh({-200, 0, 0}), 20);
  row.objects = {object(50, 0, 11, 12)};  // a reference outside the set: the near model
  // The distance is measured from the object's model field but the near mesh comes from lods[0],
  // so the two are set apart here.
  row.objects[0].lods[0] = 13;
  EXPECT_EQ(drawn_mesh({-200, 0, 0}), 23);
  row.objects = {object(60, 0)};  // a chosen model outside the set is skipped
  EXPECT_EQ(drawn_mesh({0, 0, 0}), -99);
}

TEST_F(SceneDraw, ZoneWordsHideAndSubmitAndAnimationSetTheFlags) {
  row.objects = {object(10, 0), object(11, 0), object(12, 2)};
  for (int32_t& z : row.objects[0].zones) z = 0;
  row.objects[1].zones[1] = 0;
  row.objects[1].submit = 1;
  // The object of kind 2 is drawn turned by twice this value, hence the 1.0 in the expected
  // matrix.
  scene.animation.rotation_drawn = 0.5f;
  entries.clear();
  scene_draw_stage_scene(scene, {0, 30, 0}, camera, entries);  // zone 3
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].mesh, 21);
  EXPECT_EQ(entries[0].flags, 0u);
  EXPECT_EQ(entries[0].texture_base, 40);
  EXPECT_EQ(entries[0].list, 2);
  EXPECT_EQ(entries[1].flags, 0x2000000u);
  Mat4 turned;
  mat4_rotation_y(&turned, 1.0f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(entries[1].matrix.m[i], turned.m[i], 1e-6f) << i;
  entries.clear();
  // Object 1 has a zero word for zone 1, so only the turning object is left.
  scene_draw_stage_scene(scene, {0, 5, 0}, camera, entries);  // zone 1
  EXPECT_EQ(entries.size(), 1u);

  Renderer renderer;
  row.objects = {object(10, 7)};
  scene_build_stage_animation(scene.animation, row, scene.models, scene.meshes.mesh_ids, renderer);
  entries.clear();
  scene_draw_stage_scene(scene, {0, 0, 0}, camera, entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].flags, 0x208000u);  // the unsubmitted flag cleared first
  EXPECT_EQ(entries[0].mesh, -1);          // its own mesh
  scene.row = nullptr;
  entries.clear();
  scene_draw_stage_scene(scene, {0, 0, 0}, camera, entries);
  EXPECT_TRUE(entries.empty());
}

}  // namespace
