// Camera rails: the reader of tables/camera_rails.sexp, the load from a core
// pack, scene camera evaluation, and the rail choice on a collision grid
// with a blocking wall.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "src/battle/battle_camera.h"
#include "src/battle/camera_rails.h"
#include "src/packs/pack_file.h"
#include "src/packs/scene_assets.h"
#include "tests/fixtures/battle_world.h"
#include "tests/tables/fight_test_packs.h"
#include "tests/world/stage/stage_fixtures.h"

namespace {

using battle_fixture::F;
using battle_fixture::V;

std::unique_ptr<CameraRails> read(const char* text) {
  auto r = std::make_unique<CameraRails>();
  camera_rails_read(*r, lsexp::sexp_parse(text));
  return r;
}

// A wall across x = 5 facing +x, in every cell of the grid: a segment from
// x > 5 to x < 5 is blocked.
BattleCollision wall_grid() {
  using stage_test::TriangleSpec;
  const TriangleSpec wall{V(5, -100, -100), V(5, 100, -100), V(5, 0, 200), V(1, 0, 0)};
  return stage_test::small_grid({wall}, {});
}

}  // namespace

TEST(CameraRailsReader, Forms) {
  auto r = read(
      "(rails 2 (points (1 2 3) (4.5 -5 6e1) junk) (zones (0 2) (1 1)))\n"
      "(rails 010 (points (9 9 9)))\n"  // base 0: octal 8, skipped
      "(rails -1 (points (9 9 9)))\n"
      "(rails 0x3 (points (1) ()) (zones (3) x (0x10 -2) (1 1) (2 2) (3 3) (4 4)))\n"
      "(rails 2 (points (7 8 9)) (zones (5 6)))\n"  // appends and overwrites zone 0 only
      "(other 2 (points (1 1 1)))\n"
      "(rails)\n");  // MODE missing: 0, no points
  ASSERT_EQ(r->rail_points[2].size(), 3u);
  EXPECT_FLOAT_EQ(r->rail_points[2][1].x, 4.5f);
  EXPECT_FLOAT_EQ(r->rail_points[2][1].z, 60.0f);
  EXPECT_FLOAT_EQ(r->rail_points[2][2].y, 8.0f);
  EXPECT_EQ(r->rail_zones[2][0][0], 5);
  EXPECT_EQ(r->rail_zones[2][0][1], 6);
  EXPECT_EQ(r->rail_zones[2][1][0], 1);
  ASSERT_EQ(r->rail_points[3].size(), 2u);
  EXPECT_FLOAT_EQ(r->rail_points[3][0].x, 1.0f);
  EXPECT_FLOAT_EQ(r->rail_points[3][0].y, 0.0f);
  EXPECT_FLOAT_EQ(r->rail_points[3][1].z, 0.0f);
  EXPECT_EQ(r->rail_zones[3][0][0], 3);
  EXPECT_EQ(r->rail_zones[3][0][1], 0);
  EXPECT_EQ(r->rail_zones[3][1][0], 16);
  EXPECT_EQ(r->rail_zones[3][1][1], -2);
  EXPECT_EQ(r->rail_zones[3][4][0], 3);  // the first five lists only
  EXPECT_TRUE(r->rail_points[0].empty());
  EXPECT_TRUE(r->rail_points[1].empty());
  for (int m = 4; m < 8; ++m) EXPECT_TRUE(r->rail_points[m].empty()) << m;
}

TEST(CameraRailsReader, LoadFromTheCorePack) {
  fight_test::FightPacks packs;
  packs.core_tables["tables/camera_rails.sexp"] = "(rails 1 (points (1 2 3)))";
  PackFile core = packs.core();
  auto r = std::make_unique<CameraRails>();
  std::string error;
  ASSERT_TRUE(load_camera_rails(*r, core, error)) << error;
  EXPECT_EQ(r->rails_loaded, 1);
  EXPECT_EQ(r->rail_points[1].size(), 1u);
  // Loading again starts from an empty record.
  ASSERT_TRUE(load_camera_rails(*r, core, error));
  EXPECT_EQ(r->rail_points[1].size(), 1u);
  core.destroy();

  packs.core_tables.erase("tables/camera_rails.sexp");
  core = packs.core();
  EXPECT_FALSE(load_camera_rails(*r, core, error));
  EXPECT_EQ(error, "pack core has no tables/camera_rails.sexp (run kg_extract --only scenes)");
  EXPECT_EQ(r->rails_loaded, 0);
  EXPECT_TRUE(r->rail_points[1].empty());
  core.destroy();
}

TEST(CameraRails, SceneEvaluate) {
  SceneCamera s;
  s.valid = 1;
  const float keys[8] = {0.1f, 40, 1, 2, 3, 4, 5, 6};
  for (int k = 0; k < 8; ++k) {
    s.curves[k].present = 1;
    s.curves[k].values = {keys[k]};  // constant curves
  }
  ScenePlayback p;
  p.camera = &s;
  p.yaw = 1.5707964f;  // ignored unless relative
  p.origin[0] = 100;
  p.base_eye[0] = -1;
  p.base_target[2] = -2;
  CameraView c;
  for (float blend : {1.0f, 0.0f, 0.5f}) {
    p.blend = blend;
    camera_scene_evaluate(c, p);
    EXPECT_FLOAT_EQ(c.eye[0], -1 * (1 - blend) + 1 * blend);
    EXPECT_FLOAT_EQ(c.target[2], -2 * (1 - blend) + 6 * blend);
    EXPECT_FLOAT_EQ(c.fov, 40);
    EXPECT_FLOAT_EQ(c.roll, 0.1f);
    EXPECT_EQ(c.look_at, 1);
    EXPECT_EQ(c.scene.camera, &s);
  }
  // Relative: turned by the yaw about y, then placed at the origin.
  s.relative = 1;
  p.blend = 1;
  camera_scene_evaluate(c, p);
  EXPECT_NEAR(c.eye[0], 3 + 100, 1e-5);  // c x + s z + o.x with c 0, s 1
  EXPECT_NEAR(c.eye[1], 2, 1e-5);
  EXPECT_NEAR(c.eye[2], -1, 1e-5);  // c z - s x
  p.camera = nullptr;
  camera_scene_evaluate(c, p);
  EXPECT_EQ(c.look_at, 0);
  EXPECT_EQ(c.fov, 52.0f);
}

TEST(CameraRails, ChoiceOnTheGrid) {
  auto w = battle_fixture::fight_world();
  auto data = std::make_shared<BattleData>();
  data->collision = wall_grid();
  w->battle_data = data;
  Fighter& f = w->fighters[0];
  f.pos = V(0, 0, 0);
  f.radius = F(1);
  f.camera.view_offset = V(0, 0, 0);
  f.combat.hit_centre = V(0, 1, 0);
  auto rails = std::make_unique<CameraRails>();
  rails->rails_loaded = 1;
  // Rail 0 (selectors 0 and 1 have only zone 0). Points 0, 1 and 4 lie
  // behind the wall; 2 and 3 tie at distance 4 on the open side.
  rails->rail_points[0] = {{10, 1, 0}, {8, 1, 0}, {0, 1, 4}, {-4, 1, 0}, {6, 1, 0}, {-7, 1, 0}, {-30, 1, 0}};
  struct Case {
    const char* name;
    int32_t first, end;
    int32_t point;
  } cases[] = {
      {"tie: the higher index, the other never tried", 0, 7, 3},
      {"both blocked: the nearest anyway", 0, 2, 1},
      {"nearest blocked: the next", 4, 6, 5},
      {"empty zone", 3, 3, 0},
      {"first past the points", 8, 9, 0},
      {"end clamped to the points", 6, 99, 6},
      {"negative first counts as 0", -2, 3, 2},
  };
  BattleCamera cam;
  for (const Case& c : cases) {
    rails->rail_zones[0][0][0] = c.first;
    rails->rail_zones[0][0][1] = c.end;
    cam.rail_timer[0] = 0;
    CameraView v;
    camera_rail_view(v, cam, *rails, *w, 0, 100.0f);
    EXPECT_EQ(cam.rail_point[0], c.point) << c.name;
    const RailPoint& p = rails->rail_points[0][c.point];
    EXPECT_NEAR(v.eye[0], p.x, 1e-4) << c.name;  // nearer than the limit: on the point
    EXPECT_NEAR(v.eye[2], p.z, 1e-4) << c.name;
  }
  // With all three candidates blocked the nearest is used.
  rails->rail_points[0] = {{10, 1, 0}, {8, 1, 0}, {12, 1, 0}};
  rails->rail_zones[0][0][0] = 0;
  rails->rail_zones[0][0][1] = 3;
  cam.rail_timer[0] = 0;
  CameraView v;
  camera_rail_view(v, cam, *rails, *w, 0, 5.0f);
  EXPECT_EQ(cam.rail_point[0], 1);
  // A point farther than the limit: the eye 5 from the target towards it.
  EXPECT_NEAR(v.eye[0], 5, 1e-4);
  EXPECT_NEAR(v.eye[1], 1, 1e-4);
  // The choice holds for 60 calls, then is made again.
  rails->rail_points[0][0] = {0, 1, 1};
  for (int call = 1; call < 60; ++call) {
    camera_rail_view(v, cam, *rails, *w, 0, 5.0f);
    ASSERT_EQ(cam.rail_point[0], 1) << call;
  }
  EXPECT_EQ(cam.rail_timer[0], 0);
  camera_rail_view(v, cam, *rails, *w, 0, 5.0f);
  EXPECT_EQ(cam.rail_point[0], 0);
  // No points: D behind the target along -z.
  rails->rail_points[0].clear();
  camera_rail_view(v, cam, *rails, *w, 0, 5.0f);
  EXPECT_NEAR(v.eye[2], -5, 1e-5);
  EXPECT_NEAR(v.target[1], 1, 1e-5);
}

TEST(CameraRails, MoveAndFree) {
  auto a = std::make_unique<CameraRails>();
  auto b = std::make_unique<CameraRails>();
  b->rails_loaded = 1;
  b->rail_points[4] = {{1, 2, 3}};
  b->rail_zones[4][2][1] = 7;
  b->scene_cameras[9].valid = 1;
  b->scene_cameras[9].curves[3].values = {1, 2};
  camera_rails_move(*a, *b);
  EXPECT_EQ(a->rails_loaded, 1);
  EXPECT_EQ(a->rail_points[4].size(), 1u);
  EXPECT_EQ(a->rail_zones[4][2][1], 7);
  EXPECT_EQ(a->scene_cameras[9].curves[3].values.size(), 2u);
  camera_rails_free(*a);
  EXPECT_TRUE(a->rail_points[4].empty());
  EXPECT_TRUE(a->scene_cameras[9].curves[3].values.empty());
}
