// The scenery load on a renderer under Xvfb: the meshes and textures it
// leaves live are the ones the fixture implies, and a second fight after the
// first one's group was released leaves the same figures.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "src/battle/scene_frame.h"
#include "src/battle/scenery.h"
#include "src/battle/texture_sets.h"
#include "src/render/frame_records.h"
#include "src/packs/pack_library.h"
#include "tests/fixtures/pose_rig.h"
#include "tests/fixtures/stage_assets.h"
#include "tests/fixtures/whole_data_folder.h"
#include "tests/render/gpu_fixture.h"

namespace {

class SceneryGpu : public render_test::GpuTest {
 protected:
  // A 320 x 240 window and the whole sample folder's packs.
  void open_fight_folder(const char* name) {
    open(320, 240);
    folder = std::make_unique<fixtures::DataFolder>(name);
    fixtures::write_whole_data_folder(*folder);
    std::string error;
    ASSERT_TRUE(packs.open(folder->root, folder->root + "/cache", error)) << error;
  }
  std::unique_ptr<fixtures::DataFolder> folder;
  PackLibrary packs;
};

// One fight's load in upload group 1.
RenderMemoryStats load_fight(Renderer& r, PackLibrary& packs) {
  const RenderMemoryStats before = render_memory_stats(r);
  auto s = std::make_unique<Scenery>();
  std::string error;
  r.set_upload_group(1);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const bool ok = scene_load_scenery(*s, r, packs, 0, 0, error, {});
  ::testing::internal::GetCapturedStdout();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  r.set_upload_group(0);
  EXPECT_TRUE(ok) << error;
  EXPECT_EQ(printed, "");  // every picture the load asks for is there
  for (int32_t id : s->effect_textures) EXPECT_GE(id, 0);
  EXPECT_GE(s->stage_models.glow_quad_mesh, 0);
  EXPECT_GE(s->stage_models.screen_mesh_a, 0);
  RenderMemoryStats after = render_memory_stats(r);
  after.live_meshes -= before.live_meshes;
  after.live_textures -= before.live_textures;
  return after;
}

// Pixels of a 320 x 240 capture outside (32, 16, 576, 448) of 640 x 480
// that are not `clear`.
long pixels_outside_safe_area(const render_test::Pixels& px, uint32_t clear) {
  long outside = 0;
  for (int y = 0; y < px.h; ++y) {
    for (int x = 0; x < px.w; ++x) {
      const bool inside = x >= 16 && x < 16 + 288 && y >= 8 && y < 8 + 224;
      if (!inside && px.rgb(x, y) != clear) ++outside;
    }
  }
  return outside;
}

TEST_F(SceneryGpu, TheLoadUploadsEachCountedMeshAndPictureOnceAndASecondFightRepeatsIt) {
  ASSERT_NO_FATAL_FAILURE(open_fight_folder("scenery_gpu"));

  // Meshes: the stage's triangle, the machine's body, legs and arm, the props
  // quad, the five day craft models, the sky quad, model set 214's 29 quads,
  // the glow quad and the two screen copies.
  const int32_t meshes = 1 + 3 + 1 + 5 + 1 + 29 + 1 + 2;
  // Textures: the stage model's picture (its set has no numbers), the four
  // effect pictures and sets 1557 and 1589 of "battle", and the glow, moon
  // and sky-screen pictures by number, each name once.
  const int32_t textures = 1 + 4 + 4 + static_cast<int32_t>(fixtures::stage_asset_numbers().pictures.size());
  const RenderMemoryStats first = load_fight(r, packs);
  EXPECT_EQ(first.live_meshes, meshes);
  EXPECT_EQ(first.live_textures, textures);
  r.release_group(1);
  const RenderMemoryStats second = load_fight(r, packs);
  EXPECT_EQ(second.live_meshes, first.live_meshes);
  EXPECT_EQ(second.live_textures, first.live_textures);
  r.release_group(1);
}

TEST_F(SceneryGpu, AFightFrameDrawsTheStageInsideTheSafeArea) {
  ASSERT_NO_FATAL_FAILURE(open_fight_folder("scene_frame_gpu"));
  std::string error;
  auto s = std::make_unique<Scenery>();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(scene_load_scenery(*s, r, packs, 0, 0, error, {})) << error;
  ::testing::internal::GetCapturedStdout();
  s->safe_area = 1;
  CameraView camera;
  camera.eye[0] = s->fighter_start[0];
  camera.eye[1] = s->fighter_start[1] + 20;
  camera.eye[2] = s->fighter_start[2] - 60;
  camera.pitch = -0.3f;
  const std::string path = dir + "/safe.png";
  ASSERT_TRUE(scene_draw(*s, r, camera, nullptr, 10.0f, 0.5f, path)) << SDL_GetError();
  EXPECT_FALSE(s->arena.items.empty());  // the stage's parts
  // Every item's constant block lies inside the arena.
  for (const DrawItem& item : s->arena.items) {
    EXPECT_LE(size_t{item.data_offset} + item.data_size, s->arena.data.size());
    EXPECT_EQ(item.data_offset % 16, 0u);
  }
  const render_test::Pixels px = render_test::load_png(path);
  ASSERT_EQ(px.w, 320);
  // Outside the safe area, the clear colour.
  EXPECT_EQ(pixels_outside_safe_area(px, 0), 0);
}

// The loaded machine of slot 0 on a two-node graph of our own (body on
// slot 0, legs one and a half units up on slot 1) and an empty idle clip,
// seen from four units away along -x.
struct PosedFight {
  std::unique_ptr<Scenery> s = std::make_unique<Scenery>();
  CameraView camera;
  bool load(Renderer& r, PackLibrary& packs, std::string& error) {
    ::testing::internal::CaptureStdout();
    const bool ok = scene_load_scenery(*s, r, packs, 0, 0, error, {});
    ::testing::internal::GetCapturedStdout();
    if (!ok) return false;
    s->fighters.graph_nodes = {pose_rig_node(0, 0, -1, {}, 0, {1}), pose_rig_node(0, 0, -1, {0, 1.5f, 0}, 1, {})};
    MachineModel& m = s->fighter_models[0];
    m.table = &s->fighters;
    m.leg_root = 0;
    m.leg_motions = pose_rig_motions({});
    const float* at = s->fighter_start;
    camera.eye[0] = at[0] + 6;
    camera.eye[1] = at[1] + 1;
    camera.eye[2] = at[2] - 1;
    camera.yaw = -1.5707964f;
    return true;
  }
};

TEST_F(SceneryGpu, AFightFrameShowsThePosedMachine) {
  ASSERT_NO_FATAL_FAILURE(open_fight_folder("scene_frame_fighter"));
  std::string error;
  PosedFight fight;
  ASSERT_TRUE(fight.load(r, packs, error)) << error;
  const std::string with = dir + "/fighter.png", without = dir + "/no_fighter.png";
  ASSERT_TRUE(scene_draw(*fight.s, r, fight.camera, nullptr, 10.0f, 0.5f, with)) << SDL_GetError();
  EXPECT_GE(fight.s->lists[4].size(), 2u);  // body and legs
  // Every block of the frame lies inside the arena.
  for (const DrawItem& item : fight.s->arena.items) {
    EXPECT_LE(size_t{item.data_offset} + item.data_size, fight.s->arena.data.size());
  }
  fight.s->fighter_models[0].table = nullptr;  // the slot holds no machine
  ASSERT_TRUE(scene_draw(*fight.s, r, fight.camera, nullptr, 10.0f, 0.5f, without)) << SDL_GetError();
  EXPECT_TRUE(fight.s->lists[4].empty());
  EXPECT_GT(render_test::compare_ae(with, without), 50);
}

TEST_F(SceneryGpu, TheDanceClearsWhiteAroundTheSafeArea) {
  ASSERT_NO_FATAL_FAILURE(open_fight_folder("scene_frame_dance"));
  std::string error;
  PosedFight fight;
  ASSERT_TRUE(fight.load(r, packs, error)) << error;
  DanceClip dance;
  dance.ticks = 44;
  fight.s->dance = &dance;
  fight.s->dance_white = 1;
  fight.s->safe_area = 1;
  const std::string path = dir + "/dance.png";
  ASSERT_TRUE(scene_draw(*fight.s, r, fight.camera, nullptr, 10.0f, 0.5f, path)) << SDL_GetError();
  const render_test::Pixels px = render_test::load_png(path);
  ASSERT_EQ(px.w, 320);
  EXPECT_EQ(pixels_outside_safe_area(px, 0xFFFFFF), 0);
}

// A stage object on layer 7 is a shadow volume: where it covers the lit
// stage the frame's darkening quad dims the picture. With the object kept
// out of every zone the list stays empty and the frame is the plain one.
TEST_F(SceneryGpu, AShadowVolumeDarkensTheStageOnlyWhenListSevenHoldsIt) {
  ASSERT_NO_FATAL_FAILURE(open_fight_folder("scene_frame_volume"));
  std::string error;
  auto s = std::make_unique<Scenery>();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(scene_load_scenery(*s, r, packs, 0, 0, error, {})) << error;
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(s->stage_scene.row, nullptr);
  ASSERT_FALSE(s->stage_scene.models.models.empty());
  // The stage's model, a triangle, made a wide white wall ten units ahead
  // of the camera and shown as a stage object.
  CameraView camera;
  SlotModel& wall = s->stage_scene.models.models.front();
  std::vector<ModelVertex> v = wall.vertices;
  ASSERT_EQ(v.size(), 3u);
  const float corners[3][2] = {{-40, -30}, {40, -30}, {0, 40}};
  for (int i = 0; i < 3; ++i) {
    v[static_cast<size_t>(i)].position[0] = corners[i][0];
    v[static_cast<size_t>(i)].position[1] = corners[i][1];
    v[static_cast<size_t>(i)].position[2] = 10;
    for (uint8_t& c : v[static_cast<size_t>(i)].colour) c = 255;
  }
  wall.vertices = v;
  ASSERT_TRUE(r.update_mesh(s->stage_scene.meshes.mesh_ids.front(), scene_model_vertex_bytes(v)));
  StageRow row = *s->stage_scene.row;
  StageObject shown;
  shown.model = s->stage_scene.models.first_slot;
  shown.lods[0] = shown.model;
  shown.lods[1] = shown.lods[2] = -1;
  shown.layer = 2;
  shown.submit = 1;
  for (int32_t& z : shown.zones) z = 1;
  row.objects.push_back(shown);
  s->stage_scene.row = &row;
  const std::string plain = dir + "/plain.png", dark = dir + "/volume.png", hidden = dir + "/volume_hidden.png";
  ASSERT_TRUE(scene_draw(*s, r, camera, nullptr, 10.0f, 0.5f, plain)) << SDL_GetError();
  EXPECT_TRUE(s->lists[7].empty());

  // The same model again on layer 7, a volume over the wall.
  StageObject volume = shown;
  volume.layer = 7;
  row.objects.push_back(volume);
  ASSERT_TRUE(scene_draw(*s, r, camera, nullptr, 10.0f, 0.5f, dark)) << SDL_GetError();
  EXPECT_FALSE(s->lists[7].empty());
  const auto brightness = [](const render_test::Pixels& px) {
    uint64_t sum = 0;
    for (size_t i = 0; i < px.rgba.size(); i += 4) sum += px.rgba[i] + px.rgba[i + 1] + px.rgba[i + 2];
    return sum;
  };
  const render_test::Pixels lit = render_test::load_png(plain), dimmed = render_test::load_png(dark);
  ASSERT_EQ(lit.w, 320);
  ASSERT_EQ(dimmed.w, 320);
  EXPECT_GT(brightness(lit), 0u) << "the stage is in view";
  EXPECT_LT(brightness(dimmed), brightness(lit));
  EXPECT_GT(render_test::compare_ae(plain, dark), 50);

  for (int32_t& z : row.objects.back().zones) z = 0;
  ASSERT_TRUE(scene_draw(*s, r, camera, nullptr, 10.0f, 0.5f, hidden)) << SDL_GetError();
  EXPECT_TRUE(s->lists[7].empty());
  EXPECT_EQ(render_test::compare_ae(plain, hidden), 0);
  s->stage_scene.row = nullptr;  // the copy goes before the scenery
}

}  // namespace
