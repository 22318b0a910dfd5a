// The effects' per-frame draws against plain work of the same size, in the
// same run:
// - the particle pass (fx_draw_particles + fx_emit_billboards) over a list
//   filled to the 2,440 cap by billboards and their streak copies, against
//   std::stable_sort of the same 8-byte keys plus a copy of the instances:
//   at most 1.5x (the "ratio" counter);
// - fx_draw_trails for 50 trails in 4 views, against 200 update_mesh calls
//   of the unchanged template with their copies into mapped memory: at most
//   1.3x;
// - fx_step_shots plus fx_draw_shots with all 1,024 shot slots flying,
//   against copying the 1,024 World shots into a float array: at most 3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "src/battle/draw_lists.h"
#include "src/effects/effects_system.h"
#include "src/effects/fx_geometry.h"
#include "src/render/frame_records.h"
#include "src/render/render.h"
#include "src/world/part_tables.h"
#include "src/world/world.h"

namespace {

using Clock = std::chrono::steady_clock;

// 2,440 instances: 2,280 billboards, every 16th a kind-4 streak of 15
// copies until the cap, at depths spread over the view.
std::vector<FxBillboard> capped_billboards() {
  std::vector<FxBillboard> list;
  uint32_t r = 11;
  for (int i = 0; i < 2280; ++i) {
    FxBillboard b{};
    const float z = -1.0f - static_cast<float>(effects_random(r) % 4000) * 0.01f;
    b.position = {static_cast<float>(effects_random(r) % 200) * 0.1f - 10.0f, 1.0f, z};
    b.second = {b.position.x - 0.1f, b.position.y, b.position.z + 0.1f};
    b.size = 0.5f;
    b.alpha = 1.0f;
    b.cell = i % 22;
    b.kind = i % 16 == 15 ? 4 : i % 16 == 14 ? 3 : 0;
    b.spin = 0.3f;
    list.push_back(b);
  }
  return list;
}

struct Key {
  float depth;
  uint32_t index;
};

void BM_ParticleDrawVsStableSort(benchmark::State& state) {
  const std::vector<FxBillboard> list = capped_billboards();
  std::vector<FxQuadInstance> quads;
  FrameArena arena;
  fx_draw_particles(list, 0.5f, kFxIdentity, quads);
  const std::vector<FxQuadInstance> source = quads;
  // The pass's output is in depth order, and a stable sort of keys already
  // in order does no sorting: the peer takes the same keys in an order that
  // is as unsorted as the pass's input (a fixed shuffle).
  std::vector<Key> keys(source.size()), work;
  for (size_t i = 0; i < source.size(); ++i) keys[i] = {source[i].values[2], static_cast<uint32_t>(i)};
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  std::vector<FxQuadInstance> copy(source.size());
  Clock::duration ours{}, peer{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    fx_draw_particles(list, 0.5f, kFxIdentity, quads);
    arena.clear();
    fx_emit_billboards(quads, 1, kFxIdentity, arena);
    benchmark::DoNotOptimize(arena.instances.data());
    const auto t1 = Clock::now();
    work = keys;
    std::stable_sort(work.begin(), work.end(), [](const Key& a, const Key& b) { return a.depth > b.depth; });
    for (size_t i = 0; i < work.size(); ++i) copy[i] = source[work[i].index];
    benchmark::DoNotOptimize(copy.data());
    const auto t2 = Clock::now();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  state.counters["instances"] = static_cast<double>(quads.size());
  state.counters["ratio"] = peer.count() > 0 ? static_cast<double>(ours.count()) / peer.count() : 0;
}
BENCHMARK(BM_ParticleDrawVsStableSort)->Unit(benchmark::kMicrosecond);

// Measured on a renderer without a device, which refuses every update at
// once. With a device each update_mesh copies the vertices into mapped
// memory, on both sides alike: the peer does that copy itself, one region of
// a host buffer a mesh, and the ribbon side is charged the same copies. The
// ratio is then (rebuild + copies) / (calls + copies).
void BM_TrailDrawVsUpdateMesh(benchmark::State& state) {
  EffectsPtr fx;
  std::string error;
  if (!fx_create(fx, error)) return state.SkipWithError(error.c_str());
  fx_start_fight(*fx, 0, 1);
  Renderer renderer;
  EffectsAssets& a = fx->assets;
  a.trail_vertices.resize(128);
  for (size_t v = 0; v < a.trail_vertices.size(); ++v) a.trail_vertices[v].position[0] = static_cast<float>(v);
  for (SlotModel& m : a.trail_models) {
    m.sections.resize(1);
    m.nodes.resize(1);
    m.nodes[0].section_count = 1;
  }
  for (auto& view : a.trail_meshes)
    for (size_t s = 0; s < view.size(); ++s) view[s] = static_cast<int32_t>(s) + 1;
  for (int t = 0; t < kFxTrails; ++t) {
    const int32_t slot = fx_trail_start(*fx, {0, 0, 0}, 32, t);
    for (int p = 0; p < 33; ++p) fx_trail_push(*fx, slot, {static_cast<float>(t), static_cast<float>(p), 0});
  }
  std::vector<DrawListEntry> items;
  std::vector<uint8_t> bytes(a.trail_vertices.size() * sizeof(ModelVertex));
  std::memcpy(bytes.data(), a.trail_vertices.data(), bytes.size());
  std::vector<uint8_t> mapped(4 * kFxTrails * bytes.size());
  Clock::duration ours{}, peer{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int view = 0; view < 4; ++view) {
      items.clear();
      fx_draw_trails(*fx, renderer, 0.5f, kFxIdentity, {0, 0, 10}, view, items);
    }
    benchmark::DoNotOptimize(items.data());
    const auto t1 = Clock::now();
    for (int view = 0; view < 4; ++view) {
      for (int s = 0; s < kFxTrails; ++s) {
        benchmark::DoNotOptimize(renderer.update_mesh(s + 1, bytes));
        std::memcpy(mapped.data() + static_cast<size_t>(view * kFxTrails + s) * bytes.size(), bytes.data(),
                    bytes.size());
      }
    }
    benchmark::DoNotOptimize(mapped.data());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  // The ribbon side's update_mesh calls would make the same copies as the peer's.
  state.counters["ratio"] = peer.count() > 0 ? static_cast<double>((ours + peer).count()) / peer.count() : 0;
}
BENCHMARK(BM_TrailDrawVsUpdateMesh)->Unit(benchmark::kMicrosecond);

// Every slot a flying shot of one of fighter 0's two guns, drawn by a shot
// look whose model is a one-node, one-section model: one item a shot. The
// peer turns each shot's 35 words into floats (x 2^-16), the same bytes the
// snapshot reads.
void BM_ShotsVsCopy(benchmark::State& state) {
  EffectsPtr fx;
  std::string error;
  if (!fx_create(fx, error)) return state.SkipWithError(error.c_str());
  fx_start_fight(*fx, 0, 1);
  fx->table.shot_looks.resize(1);
  fx->table.shot_looks[0].model = 980;
  fx->table.shot_looks[0].quad = -1;
  fx->table.shot_looks[0].scale = 1.0f;
  EffectModelSet set;
  set.set.first_slot = 980;
  SlotModel model;
  model.sections.resize(1);
  model.nodes.resize(1);
  model.nodes[0].section_count = 1;
  model.nodes[0].opaque_count = 1;
  set.set.models.push_back(model);
  set.meshes.mesh_ids.push_back(1);
  fx->assets.model_sets.push_back(std::move(set));
  fx->assets.model_ids.push_back({980, 0, 0});
  auto world = std::make_unique<World>();
  world->battle_data = std::make_shared<BattleData>();
  WeaponRow gun;
  for (int k = 0; k < 2; ++k) world->fighters[0].combat.weapons[k].weapon = &gun;
  uint32_t r = 5;
  for (int i = 0; i < kShotCount; ++i) {
    Shot& s = world->combat.shots[i];
    s.state = 1;
    s.weapon = i & 1;
    s.life = 30 << 16;
    for (int k = 0; k < 3; ++k) s.orient.m[k][k] = 0x10000;
    s.pos = {effects_random(r) << 4, effects_random(r) << 2, -(effects_random(r) << 4)};
  }
  static_assert(sizeof(Shot) == 140);
  std::vector<float> words(static_cast<size_t>(kShotCount) * 35);
  std::vector<DrawListEntry> items;
  fx_step_shots(*fx, *world);
  Clock::duration ours{}, peer{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    fx_step_shots(*fx, *world);
    items.clear();
    fx_draw_shots(*fx, 0.5f, kFxIdentity, {0, 0, 10}, items);
    benchmark::DoNotOptimize(items.data());
    const auto t1 = Clock::now();
    for (int i = 0; i < kShotCount; ++i) {
      int32_t w[35];
      std::memcpy(w, &world->combat.shots[i], sizeof w);
      for (int k = 0; k < 35; ++k) words[static_cast<size_t>(35 * i + k)] = static_cast<float>(w[k]) * (1.0f / 65536);
    }
    benchmark::DoNotOptimize(words.data());
    const auto t2 = Clock::now();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  state.counters["items"] = static_cast<double>(items.size());
  state.counters["ratio"] = peer.count() > 0 ? static_cast<double>(ours.count()) / peer.count() : 0;
}
BENCHMARK(BM_ShotsVsCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
