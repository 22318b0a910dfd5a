// The smaller effect kinds drawn on the software Vulkan device under Xvfb,
// validation layers on, against golden captures: a charge beam, a decal and
// a bubble column in one frame; the lens flare at full alpha; two views of
// which only the interference seat's shows lines; the developer switch's
// effect set after twelve updates with a trail and an impact mark; and two
// views that each see one trail of their own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "src/battle/draw_lists.h"
#include "src/battle/scene_frame.h"
#include "src/battle/scenery.h"
#include "src/battle/split_views.h"
#include "src/effects/effects_system.h"
#include "src/effects/trails.h"
#include "src/packs/pack_library.h"
#include "src/render/frame_records.h"
#include "src/world/part_tables.h"
#include "src/world/world.h"
#include "tests/fixtures/whole_data_folder.h"
#include "tests/render/gpu_fixture.h"
#include "tests/fixtures/run_command.h"

namespace {

class KindsCapture : public render_test::GpuTest {
 protected:
  void load() {
    open(640, 480);
    folder = std::make_unique<fixtures::DataFolder>("effect_kinds_capture");
    fixtures::write_whole_data_folder(*folder);
    std::string error;
    ASSERT_TRUE(packs.open(folder->root, folder->root + "/cache", error)) << error;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    r.set_upload_group(1);
    const bool scenery = scene_load_scenery(*s, r, packs, 0, 0, error, {});
    const bool created = scenery && fx_create(fx, error);
    const bool assets = created && fx_load_assets(*fx, packs, *s, r, error);
    r.set_upload_group(0);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(assets) << error;
    fx_start_fight(*fx, 0, 0);
    s->effects = fx.get();
    s->safe_area = 1;
    const float* at = s->fighter_start;
    camera.eye[0] = at[0];
    camera.eye[1] = at[1] + 6;
    camera.eye[2] = at[2] - 15;
    camera.pitch = -0.3f;
  }
  // A point `d` from the fighter start, in the effects' scene coordinates.
  Vec3 near_start(float dx, float dy, float dz) const {
    const float* at = s->fighter_start;
    return {at[0] + dx, at[1] + dy, -(at[2] + dz)};
  }
  void TearDown() override {
    s.reset();
    fx.reset();
    r.release_group(1);
    GpuTest::TearDown();
  }
  // The frame of `views`, captured as `name`; the pixels that differ from
  // the golden capture of that name.
  long frame_vs_golden(const std::string& name, const SceneView* views, int count) {
    const std::string path = dir + "/" + name + ".png";
    EXPECT_TRUE(draw_scene(*s, r, views, count, nullptr, 10.0f, 0.5f, path)) << SDL_GetError();
    const std::string golden = fixtures::source_path(GOLDEN_DIR) + "/" + name + ".png";
    if (std::getenv("DUSK_UPDATE_GOLDEN"))
      std::filesystem::copy_file(path, golden, std::filesystem::copy_options::overwrite_existing);
    return render_test::compare_ae(path, golden, "2%");
  }
  long frame_vs_golden(const std::string& name) {
    SceneView view;
    view.camera = camera;
    return frame_vs_golden(name, &view, 1);
  }
  std::unique_ptr<fixtures::DataFolder> folder;
  PackLibrary packs;
  std::unique_ptr<Scenery> s = std::make_unique<Scenery>();
  EffectsPtr fx;
  CameraView camera;
};

TEST_F(KindsCapture, AChargeBeamADecalAndABubbleColumn) {
  ASSERT_NO_FATAL_FAILURE(load());
  auto w = std::make_unique<World>();
  w->battle_data = std::make_shared<BattleData>();
  WeaponRow beam;
  beam.behavior = 5;
  WeaponSlot& m = w->fighters[0].combat.weapons[0];
  m.weapon = &beam;
  m.shot = 0;
  m.reload = 8;
  Shot& shot = w->combat.shots[0];
  shot.state = 1;
  shot.weapon = 0;
  shot.radius = 6 << 16;
  const Vec3 beam_at = near_start(-3, 3, -5);
  shot.pos = {static_cast<Fixed>(beam_at.x * 65536), static_cast<Fixed>(beam_at.y * 65536),
              static_cast<Fixed>(-beam_at.z * 65536)};
  shot.orient.m[0][2] = -0x10000;  // right along -z, up y, forward along x
  shot.orient.m[1][1] = 0x10000;
  shot.orient.m[2][0] = 0x10000;
  fx_step_shots(*fx, *w);
  fx_step_shots(*fx, *w);
  Mat4 decal = kFxIdentity;
  const Vec3 decal_at = near_start(3, -2, -2);  // its plane 2 above: on the start's ground
  decal.m[12] = decal_at.x;
  decal.m[13] = decal_at.y;
  decal.m[14] = decal_at.z;
  fx_add_decal(*fx, decal);
  for (int u = 0; u < 10; ++u) fx_step_decals(*fx, *w);
  FxBubble& b = fx->bubbles.columns[0];
  b.current = b.previous = near_start(-4, -2, 2);
  b.size = 1.5f;
  b.alpha = 0.3f;
  b.visible = 1;
  EXPECT_EQ(frame_vs_golden("kinds_fight"), 0);
  // The three kinds all reached the frame's scene items.
  int beams = 0, decals = 0, bubbles = 0;
  for (const DrawListEntry& e : s->entries) {
    beams += e.list == 9 && (e.flags & 0x8000u) && e.colour == 0xFFFFFFFFu;
    decals += e.list == 6 && e.extra[9] > 0.0f;
    bubbles += e.list == 9 && e.colour == 0x64FFFFFFu && e.extra[5] == 0.3f;
  }
  EXPECT_GE(beams, 1);
  EXPECT_GE(decals, 1);
  EXPECT_GE(bubbles, 1);
}

TEST_F(KindsCapture, TheLensFlareAtFullAlpha) {
  ASSERT_NO_FATAL_FAILURE(load());
  fx->table.flare_cells[0] = {0, 0, 64, 64};
  fx->table.flare_cells[1] = {64, 0, 128, 64};
  fx->table.flare_cells[2] = {0, 64, 64, 128};
  fx->table.flare_pieces = {{0, 0.5f, 1.0f, 0xFF8040u}, {2, 1.0f, 0.5f, 0x40FF80u}};
  fx->light_direction = {0.3f, 0.2f, 1.0f};
  fx->view_matrix = kFxIdentity;
  fx->depth_probe = 1.0f;
  LensFlare& f = fx->lens_flare;
  f.state = f.previous_state = 1;
  f.visible = 1;
  fx_step_screen_sprites(*fx);
  ASSERT_GT(fx->screen_sprites.size(), 3u);
  EXPECT_EQ(fx->screen_sprites[0].colour >> 24, f.target);
  EXPECT_EQ(frame_vs_golden("kinds_flare"), 0);
}

TEST_F(KindsCapture, OnlyTheInterferenceSeatsViewShowsLines) {
  setenv("KESTRELGRIND_FX", "-1,45,8,1,1", 1);
  ASSERT_NO_FATAL_FAILURE(load());
  World w;
  fx_step_screen_seat(*fx, w);
  unsetenv("KESTRELGRIND_FX");
  ASSERT_EQ(fx->interference_seat, 1);
  for (int n = 0; n < 8; ++n) {
    fx_screen_line_add(*fx, 40.0f * n, 10, 0, 0);
    fx_screen_line_add(*fx, 40.0f * n + 20, 10, 0, 1);
  }
  fx_step_screen_sprites(*fx);
  const SplitViews split = battle_build_split_views(0x3, false);
  SceneView views[2];
  RenderRect hud[2], scene[2];
  for (int j = 0; j < 2; ++j) {
    const SplitView& v = split.views[j];
    views[j].camera = camera;
    views[j].seat = v.seat;
    std::copy(v.scene_rect, v.scene_rect + 4, views[j].rect);
    std::copy(v.hud_rect, v.hud_rect + 4, views[j].safe_rect);
    hud[j] = {v.hud_rect[0], v.hud_rect[1], v.hud_rect[2], v.hud_rect[3]};
    scene[j] = {v.scene_rect[0], v.scene_rect[1], v.scene_rect[2], v.scene_rect[3]};
  }
  r.set_views(hud, scene, 2);
  EXPECT_EQ(frame_vs_golden("kinds_two_views", views, 2), 0);
  r.set_views(nullptr, nullptr, 0);
  // The lines are the only difference from the same frame without them.
  std::vector<SpriteQuad> sprites;
  std::vector<TextureRef> textures;
  FxScreenView top;
  top.own_seat = views[0].seat == fx->interference_seat;
  fx_emit_screen_sprites(*fx, sprites, textures, &top);
  EXPECT_TRUE(sprites.empty());
}

// KESTRELGRIND_FX=3,10 starts effect set 3 in front of fighter 0 on updates
// 1 and 11; after twelve updates its billboards and sprites share the frame
// with a trail and an impact mark.
TEST_F(KindsCapture, TheSwitchsEffectSetATrailAndAMarkAfterTwelveUpdates) {
  setenv("KESTRELGRIND_FX", "3,10", 1);
  ASSERT_NO_FATAL_FAILURE(load());
  auto previous = std::make_unique<World>(), w = std::make_unique<World>();
  w->battle_data = std::make_shared<BattleData>();
  Fighter& f0 = w->fighters[0];
  f0.active = 1;
  const float* at = s->fighter_start;
  f0.pos = {static_cast<Fixed>(at[0] * 65536), static_cast<Fixed>(at[1] * 65536),
            static_cast<Fixed>((at[2] - 4) * 65536)};
  const int32_t trail = fx_trail_start(*fx, near_start(3, 1, -8), 32, -1);
  ASSERT_GE(trail, 0);
  Mat4 mark = kFxIdentity;
  const Vec3 mark_at = near_start(-3, -2, 0);
  mark.m[12] = mark_at.x;
  mark.m[13] = mark_at.y;
  mark.m[14] = mark_at.z;
  fx_add_decal(*fx, mark);
  for (int64_t step = 1; fx->update_count < 12; ++step) {
    *previous = *w;
    w->step = step;
    fx_step(*fx, *previous, *w);
    if (step & 1) fx_trail_push(*fx, trail, near_start(3 - 0.4f * static_cast<float>(fx->update_count), 1.5f, -8));
  }
  unsetenv("KESTRELGRIND_FX");
  EXPECT_GT(fx->pool.billboards.size(), 0u);
  EXPECT_GT(fx_pool_live_count(fx->pool), 0);
  EXPECT_EQ(frame_vs_golden("kinds_switch_set"), 0);
}

// Two views back to back from the fighter start, each facing one trail: a
// view draws its own rewrite of every trail's mesh, so neither is left with
// the other's ribbon.
TEST_F(KindsCapture, TwoViewsEachSeeTheirOwnTrail) {
  ASSERT_NO_FATAL_FAILURE(load());
  const int32_t east = fx_trail_start(*fx, near_start(8, 1, -2), 32, -1);
  const int32_t west = fx_trail_start(*fx, near_start(-8, 1, 2), 32, -1);
  ASSERT_GE(east, 0);
  ASSERT_GE(west, 0);
  for (int k = 0; k < 12; ++k) {
    const float d = 0.35f * static_cast<float>(k);
    fx_trail_push(*fx, east, near_start(8, 1 + 0.2f * d, d - 2));
    fx_trail_push(*fx, west, near_start(-8, 1 + 0.2f * d, 2 - d));
    fx_step_trails(*fx);
  }
  const SplitViews split = battle_build_split_views(0x3, false);
  SceneView views[2];
  RenderRect hud[2], scene[2];
  const float* at = s->fighter_start;
  for (int j = 0; j < 2; ++j) {
    const SplitView& v = split.views[j];
    views[j].camera.eye[0] = at[0];
    views[j].camera.eye[1] = at[1] + 2;
    views[j].camera.eye[2] = at[2];
    views[j].camera.yaw = j == 0 ? 1.5708f : -1.5708f;
    views[j].seat = v.seat;
    std::copy(v.scene_rect, v.scene_rect + 4, views[j].rect);
    std::copy(v.hud_rect, v.hud_rect + 4, views[j].safe_rect);
    hud[j] = {v.hud_rect[0], v.hud_rect[1], v.hud_rect[2], v.hud_rect[3]};
    scene[j] = {v.scene_rect[0], v.scene_rect[1], v.scene_rect[2], v.scene_rect[3]};
  }
  r.set_views(hud, scene, 2);
  EXPECT_EQ(frame_vs_golden("kinds_two_trails", views, 2), 0);
  r.set_views(nullptr, nullptr, 0);
}

}  // namespace
