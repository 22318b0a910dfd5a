// town_trophy_draw of a loaded 200-part model against the three scene calls
// it wraps (scene_emit_model_items, scene_sort_draw_list,
// scene_build_mesh_pass) made on the same model directly, interleaved in one
// run (@ratio, goal at most 1.1), and the allocations of a draw once the
// first has grown the storage (@allocs_per_draw, goal 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "src/battle/mesh_passes.h"
#include "src/battle/trophy_scene.h"
#include "src/render/render.h"
#include "src/story/town_trophies.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/counting_new.h"

namespace {

// The draw is handed only 5000, so the manifest row's slot_a and the model set's first must both
// hold it, and the manifest, the models and the scene's meshes must share the key 3100.
constexpr int32_t kAsset = 3100, kFirst = 5000;
constexpr int kNodes = 20, kPartsPerNode = 10;

// 20 nodes in a chain, ten textured parts each, every box visible.
SlotModel two_hundred_parts() {
  SlotModel m;
  m.slot = 0;
  for (int n = 0; n < kNodes; ++n) {
    ModelNode node;
    // Node 0 gets parent -1 and so starts the chain; each later node hangs from the one before,
    // which must already be in the list.
    node.parent = n - 1;
    node.translation[1] = 0.1f;
    node.euler[1] = 0.05f;
    // Node 3 owns sections 30 to 39. This holds because the inner loop pushes ten sections per
    // node in the same order.
    node.first_section = n * kPartsPerNode;
    node.section_count = kPartsPerNode;
    node.opaque_count = kPartsPerNode / 2;
    node.half[0] = node.half[1] = node.half[2] = 1;
    m.nodes.push_back(node);
    for (int p = 0; p < kPartsPerNode; ++p) {
      ModelSection s;
      // Texture numbers run 0 to 3, the four that the benchmark registers in the scenery below.
      s.tex[0] = p % 4;
      s.triangle_count = 2;
      s.first_triangle = 2 * p;
      s.half[0] = s.half[1] = s.half[2] = 0.5f;
      m.sections.push_back(s);
    }
  }
  return m;
}

void BM_TrophyDrawVsSceneCalls(benchmark::State& state) {
  Renderer renderer;  // no device: the passes build items all the same
  renderer.target_width = 640;
  renderer.target_height = 480;
  Ui ui;
  ui.renderer = &renderer;
  TrophyModels t;
  t.calls = &battle_trophy_scene_calls();
  t.manifest_read = 1;
  AssetManifestRow row;
  row.kind = "model-set";
  row.slot_a = kFirst;
  row.slot_b = 1;
  t.manifest[kAsset] = row;
  TrophyModelSet& set = t.models[kAsset];
  set.loaded = 1;
  set.first = kFirst;
  set.set.models.push_back(two_hundred_parts());
  t.scene = std::make_shared<TrophyScene>();
  TrophyScene& scene = *t.scene;
  // Mesh id 7 is also what the direct calls pass to scene_emit_model_items, so both sides build
  // for the same mesh.
  scene.meshes[kAsset].mesh_ids = {7};
  // A section's texture number is resolved in two steps, number to name and name to id: 2 gives
  // "trophy/2.png", which gives 12.
  for (int32_t k = 0; k < 4; ++k) {
    const std::string name = "trophy/" + std::to_string(k) + ".png";
    scene.scenery.texture_numbers[k] = name;
    scene.scenery.textures.ids[name] = 10 + k;
  }
  const float position[3] = {0, -0.5f, -3}, rotation[3] = {-0.3f, 0.1f, 0.05f};
  const float spin = 0.4f;

  // The direct calls, in the draw's pass context.
  const ScenePassContext ctx = battle_trophy_pass(renderer, scene.scenery, kTrophyLateLayer);
  const Mat4 matrix = town_trophy_model_matrix(position, rotation, spin);
  std::vector<DrawListEntry> entries;
  DrawList list;
  FrameArena direct;
  auto calls = [&] {
    direct.clear();
    entries.clear();
    scene_emit_model_items(set.set.models[0], 7, 0, matrix, kTrophyLateLayer, 0, ctx.view, entries);
    list.clear();
    // The list points into entries, so it is filled only once the emit is done; a push that grew
    // the vector would leave earlier pointers dangling.
    for (const DrawListEntry& e : entries) list.push_back(&e);
    scene_sort_draw_list(list);
    scene_build_mesh_pass(ctx, list, direct);
  };
  auto draw = [&] {
    // Without this clear the items of successive draws would pile up, and the final size would no
    // longer be that of one draw.
    ui.arena.clear();
    town_trophy_draw(ui, t, kFirst, position, rotation, spin, kTrophyLateLayer);
  };
  draw();  // grows the storage
  calls();
  long allocations = 0;
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const long before = fixtures::new_calls();
    const auto t0 = std::chrono::steady_clock::now();
    draw();
    const auto t1 = std::chrono::steady_clock::now();
    // Read before calls() runs, so allocations on the direct side are not charged to the draw.
    allocations += fixtures::new_calls() - before;
    calls();
    const auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
    benchmark::DoNotOptimize(ui.arena.items.data());
    benchmark::DoNotOptimize(direct.items.data());
  }
  const double draws = static_cast<double>(state.iterations());
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
  state.counters["allocs_per_draw"] = static_cast<double>(allocations) / draws;
  state.counters["draw_us"] = ours / draws * 1e6;
  state.counters["calls_us"] = peer / draws * 1e6;
  state.counters["items"] = static_cast<double>(ui.arena.items.size());
  // Both arenas still hold the last iteration's items. Differing counts mean the two sides did
  // different work, which makes the ratio meaningless, so the run is reported as an error.
  if (ui.arena.items.size() != direct.items.size()) state.SkipWithError("the draw and the calls built different items");
}
BENCHMARK(BM_TrophyDrawVsSceneCalls);

}  // namespace

BENCHMARK_MAIN();
