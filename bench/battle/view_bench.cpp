// The battle view's two hot paths against what they are held to, in the
// same run: BattleView::update of a six-fighter World against a memcpy of
// the two snapshots it writes, and the six fighter blends of a frame against
// the same blends done with GLM's quaternions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>

#include "src/battle/battle_view.h"
#include "tests/fixtures/battle_world.h"

namespace {

// Times filling a BattleView from two fixture worlds, then blending its six fighters for a frame,
// each next to a peer doing comparable work. The update is set against two raw snapshot copies.
// The two blend benchmarks start from the same view, built by two_steps, and step alpha the same
// way, so their times can be compared directly. Worlds, views and output arrays are made before
// the loops and stay out of the timing.
void BM_ViewUpdate(benchmark::State& state) {
  const std::unique_ptr<World> p = battle_fixture::fight_world(0), c = battle_fixture::fight_world(1);
  auto view = std::make_unique<BattleView>();
  for (auto _ : state) {
    view->update(*p, *c);
    benchmark::DoNotOptimize(view.get());
    benchmark::ClobberMemory();
  }
}

void BM_SnapshotMemcpy(benchmark::State& state) {
  auto from = std::make_unique<BattleView>(), to = std::make_unique<BattleView>();
  for (auto _ : state) {
    std::memcpy(&to->previous, &from->previous, sizeof(BattleSnapshot));
    std::memcpy(&to->current, &from->current, sizeof(BattleSnapshot));
    benchmark::DoNotOptimize(to.get());
    benchmark::ClobberMemory();
  }
}

// The worlds are temporaries that die at the end of the update statement; the benchmarks read just
// the returned view.
std::unique_ptr<BattleView> two_steps() {
  auto view = std::make_unique<BattleView>();
  view->update(*battle_fixture::fight_world(0), *battle_fixture::fight_world(1));
  return view;
}

void BM_SixFighterBlends(benchmark::State& state) {
  const std::unique_ptr<BattleView> view = two_steps();
  auto out = std::make_unique<FighterView[]>(6);
  float alpha = 0.0f;
  for (auto _ : state) {
    // The first frame uses 0.01. A value at or below 0.99 may still step up, so alpha peaks at
    // about 1 and then restarts at 0, staying in the range glm::lerp accepts.
    alpha = alpha > 0.99f ? 0.0f : alpha + 0.01f;
    for (int i = 0; i < 6; ++i) battle_view_fighter(out[i], *view, i, alpha);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
}

// Both sides are column-major: column 2, row 1 comes from m[9]. The translation in 12 to 14 is
// left to glm_blend.
glm::mat3 rotation(const Mat4f& m) {
  glm::mat3 g;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) g[c][r] = m.m[4 * c + r];
  return g;
}

void glm_blend(Mat4f& out, const Mat4f& a, const Mat4f& b, float alpha) {
  const glm::quat q1 = glm::quat_cast(rotation(a));
  glm::quat q2 = glm::quat_cast(rotation(b));
  // q and -q are the same rotation; flipping one when the dot product is negative blends along the
  // shorter arc.
  if (glm::dot(q1, q2) < 0.0f) q2 = -q2;
  // A straight lerp shortens the quaternion, so it is normalized before it becomes a matrix again.
  const glm::mat3 r = glm::mat3_cast(glm::normalize(glm::lerp(q1, q2, alpha)));
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) out.m[4 * c + k] = r[c][k];
    out.m[4 * c + 3] = 0.0f;
  }
  // Translation blends linearly: from 2 to 6 at alpha 0.25 gives 3.
  for (int k = 12; k < 15; ++k) out.m[k] = a.m[k] + (b.m[k] - a.m[k]) * alpha;
  out.m[15] = 1.0f;
}

// The same work with GLM doing the matrix blends: the copy of the current
// view, the scalar blends and every matrix both steps hold.
void glm_fighter(FighterView& out, const FighterView& f, const FighterView& t, float a) {
  // Copying the current step first means that whatever is not blended below, including a fighter
  // inactive in either step, keeps its current value.
  out = t;
  if (f.active != 1 || t.active != 1) return;
  for (int k = 0; k < 3; ++k) out.position[k] = f.position[k] + (t.position[k] - f.position[k]) * a;
  out.yaw = f.yaw + (t.yaw - f.yaw) * a;
  out.clip_time = f.clip_time + (t.clip_time - f.clip_time) * a;
  for (int k = 0; k < 96; ++k)
    if (f.pose.slot_flags[k] == 1 && t.pose.slot_flags[k] == 1)
      glm_blend(out.pose.slots[k], f.pose.slots[k], t.pose.slots[k], a);
  for (int k = 0; k < 5; ++k)
    if (f.pose.mount_flags[k] == 1 && t.pose.mount_flags[k] == 1)
      glm_blend(out.pose.mounts[k], f.pose.mounts[k], t.pose.mounts[k], a);
  // Group w starts at 16 * w, so 5 matrices in group 2 are entries 32 to 36. Groups whose count
  // changed between steps have no one-to-one pairs and keep the copy.
  for (int w = 0; w < 4; ++w)
    if (f.pose.block_counts[w] == t.pose.block_counts[w])
      for (int k = 0; k < t.pose.block_counts[w]; ++k)
        glm_blend(out.pose.blocks[16 * w + k], f.pose.blocks[16 * w + k], t.pose.blocks[16 * w + k], a);
}

void BM_SixGlmBlends(benchmark::State& state) {
  const std::unique_ptr<BattleView> view = two_steps();
  auto out = std::make_unique<FighterView[]>(6);
  float alpha = 0.0f;
  for (auto _ : state) {
    alpha = alpha > 0.99f ? 0.0f : alpha + 0.01f;
    for (int i = 0; i < 6; ++i) glm_fighter(out[i], view->previous.fighters[i], view->current.fighters[i], alpha);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_ViewUpdate);
BENCHMARK(BM_SnapshotMemcpy);
BENCHMARK(BM_SixFighterBlends);
BENCHMARK(BM_SixGlmBlends);
BENCHMARK_MAIN();
