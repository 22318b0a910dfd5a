// The scenery load on a renderer under Xvfb: the meshes and textures it
// leaves live are the ones the fixture implies, and a second fight after the
// first one's group was released leaves the same figures.
#include <gtest/gtest.h>

#include <set>

#include "src/battle/scenery.h"
#include "src/packs/pack_library.h"
#include "tests/fixtures/stage_assets.h"
#include "tests/fixtures/whole_data_folder.h"
#include "tests/render/gpu_fixture.h"

namespace {

class SceneryGpu : public render_test::GpuTest {};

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

TEST_F(SceneryGpu, TheLoadUploadsEachCountedMeshAndPictureOnceAndASecondFightRepeatsIt) {
  open(320, 240);
  fixtures::DataFolder d("scenery_gpu");
  fixtures::write_whole_data_folder(d);
  PackLibrary packs;
  std::string error;
  ASSERT_TRUE(packs.open(d.root, d.root + "/cache", error)) << error;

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

}  // namespace
