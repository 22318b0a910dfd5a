// The scene frame's CPU work and the pose walk against what they are held to:
//   - the frame build (everything before the renderer's submit) of four views
//     of six posed machines, as a share of the 16.7 ms frame of 60 Hz, and
//     the allocations of a frame once the first one has grown the storage;
//   - scene_eval_model_pose of the pose rig against the same count of GLM
//     matrix products and inverses as its walk does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <glm/glm.hpp>
#include <memory>

#include "src/battle/model_pose.h"
#include "src/battle/scene_frame.h"
#include "src/battle/scenery.h"
#include "src/render/render.h"
#include "tests/fixtures/counting_new.h"
#include "tests/fixtures/pose_rig.h"

namespace {

constexpr double kFramePeriod = 1.0 / 60.0;

void BM_FrameBuild(benchmark::State& state) {
  PoseRig rig;
  rig.model.sticker_set.models.push_back(pose_rig_model(1));
  rig.model.sticker_meshes.mesh_ids = {30};
  rig.model.part_sets[kMachineBody].models.push_back(pose_rig_model(1));
  rig.model.part_meshes[kMachineBody].mesh_ids.push_back(31);
  rig.table.graph_nodes[1].remap = 0;
  auto s = std::make_unique<Scenery>();
  for (MachineModel& m : s->fighter_models) m = rig.model;
  auto fighters = std::make_unique<FighterView[]>(6);
  for (int k = 0; k < 6; ++k) {
    FighterView& fv = fighters[k];
    fv.active = 1;
    fv.camo_state = k == 5 ? 3 : 0;  // one camouflaged machine
    PoseContext ctx;
    mat4_translation(&ctx.root, 3.0f * k, 0, 10);
    scene_pose_context_init(ctx, rig.model, 28, 0, ctx.root);
    scene_eval_model_pose(ctx, fv.pose);
  }
  SceneView views[4];
  for (int v = 0; v < 4; ++v) {
    views[v].rect[0] = 320.0f * (v % 2);
    views[v].rect[1] = 240.0f * (v / 2);
    views[v].rect[2] = 320;
    views[v].rect[3] = 240;
    views[v].camera.yaw = 0.1f * v;
  }
  Renderer renderer;  // no device: the build needs none
  renderer.target_width = 1280;
  renderer.target_height = 960;
  auto params = std::make_unique<FrameParams>();
  scene_build_frame(*s, renderer, views, 4, fighters.get(), 0, 0, *params);  // grows the storage
  const long first = fixtures::new_calls();
  scene_build_frame(*s, renderer, views, 4, fighters.get(), 0, 0, *params);
  state.counters["allocs_second_frame"] = static_cast<double>(fixtures::new_calls() - first);
  long allocations = 0;
  double seconds = 0;
  float time = 1;
  for (auto _ : state) {
    const long calls = fixtures::new_calls();
    const auto start = std::chrono::steady_clock::now();
    scene_build_frame(*s, renderer, views, 4, fighters.get(), time, 0.5f, *params);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    allocations += fixtures::new_calls() - calls;
    time += 1;
    benchmark::DoNotOptimize(s->arena.items.data());
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["frame_share"] = seconds / frames / kFramePeriod;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  state.counters["items"] = static_cast<double>(s->arena.items.size());
}
BENCHMARK(BM_FrameBuild);

void BM_ModelPose(benchmark::State& state) {
  PoseRig rig;
  PoseContext ctx;
  Mat4 root;
  mat4_identity(&root);
  scene_pose_context_init(ctx, rig.model, 28, 0, root);
  auto pose = std::make_unique<ModelPose>();
  for (auto _ : state) {
    ctx.time += 1;
    scene_eval_model_pose(ctx, *pose);
    benchmark::DoNotOptimize(pose.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ModelPose);

// The rig's walk: root 1, body 2, junction 1, the two arms 1 each, and per
// leg chain 4 for its start, 2 for the aim, 1 for the bend and 3 for the
// lower joint and the tip: 26 products and the two chain starts' inverses.
void BM_GlmPoseProducts(benchmark::State& state) {
  glm::mat4 m(1.0f), step = glm::mat4(glm::mat3(0.8f, 0.6f, 0, -0.6f, 0.8f, 0, 0, 0, 1));
  step[3] = glm::vec4(0.5f, 1, 0, 1);
  for (auto _ : state) {
    for (int i = 0; i < 26; ++i) m = m * step;
    glm::mat4 a = glm::inverse(m), b = glm::inverse(a);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    m = b;
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_GlmPoseProducts);

}  // namespace

BENCHMARK_MAIN();
