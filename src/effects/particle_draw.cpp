#include "src/effects/particle_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "src/render/frame_records.h"

namespace {

struct SortKey {
  float depth;
  uint32_t index;
};
static_assert(sizeof(SortKey) == 8);

// Far first; of two equal depths the later instance first.
bool before(const SortKey& a, const SortKey& b) {
  return a.depth > b.depth || (a.depth == b.depth && a.index > b.index);
}

// Bottom-up merge sort with one scratch buffer; runs of 16 by insertion.
void sort_keys(std::vector<SortKey>& keys, std::vector<SortKey>& scratch) {
  const size_t n = keys.size();
  constexpr size_t kRun = 16;
  for (size_t lo = 0; lo < n; lo += kRun) {
    const size_t hi = std::min(n, lo + kRun);
    for (size_t i = lo + 1; i < hi; ++i) {
      const SortKey k = keys[i];
      size_t j = i;
      for (; j > lo && before(k, keys[j - 1]); --j) keys[j] = keys[j - 1];
      keys[j] = k;
    }
  }
  if (n <= kRun) return;
  scratch.resize(n);
  SortKey* from = keys.data();
  SortKey* to = scratch.data();
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
      size_t a = lo, b = mid, o = lo;
      while (a < mid && b < hi) to[o++] = before(from[b], from[a]) ? from[b++] : from[a++];
      while (a < mid) to[o++] = from[a++];
      while (b < hi) to[o++] = from[b++];
    }
    std::swap(from, to);
  }
  if (from != keys.data()) std::memcpy(keys.data(), from, n * sizeof(SortKey));
}

float wrap_spin(float spin) {
  constexpr float kPi = std::numbers::pi_v<float>;
  if (spin >= -kPi && spin <= kPi) return spin;
  return std::remainder(spin, 2.0f * kPi);
}

struct Working {
  std::vector<FxQuadInstance> quads, streaks;
  std::vector<float> depths, streak_depths;
  std::vector<SortKey> keys, scratch;
};

}  // namespace

void fx_draw_particles(const std::vector<FxBillboard>& billboards, float factor, const Mat4& view,
                       std::vector<FxQuadInstance>& out) {
  thread_local Working w;
  out.clear();
  w.quads.clear();
  w.streaks.clear();
  w.depths.clear();
  w.streak_depths.clear();
  const size_t taken = std::min<size_t>(billboards.size(), kFxMaxBillboards);
  Vec3 leader = {0, 0, 0}, streak = {0, 0, 0};
  float satellite = 1.0f;
  for (size_t i = 0; i < taken; ++i) {
    const FxBillboard& b = billboards[i];
    Vec3 point;
    if (b.kind == 2)
      point = {b.position.x * b.size, b.position.y * b.size, b.position.z * b.size};
    else
      point = {b.second.x + (b.position.x - b.second.x) * factor, b.second.y + (b.position.y - b.second.y) * factor,
               b.second.z + (b.position.z - b.second.z) * factor};
    const float spin = wrap_spin(b.spin);
    float size = b.kind == 1 ? b.size * 3.5f : b.size;
    Vec3 cam = {0, 0, 0};
    if (b.kind != 2) mat4_project_point(&cam, {point.x, point.y, -point.z}, view);
    float depth = cam.z;
    int32_t copies = 0;
    switch (b.kind) {
      case 1:
        depth = cam.z - 1.0f;
        leader = cam;
        satellite = cam.z > 30.0f ? 3.0f : std::max(10.0f, cam.z) * 0.1f;
        break;
      case 2:
        cam = {leader.x + point.x * satellite, leader.y + point.y * satellite, leader.z + point.z * satellite};
        depth = cam.z;
        size *= satellite;
        break;
      case 3:
      case 5:
      case 7:
        streak = cam;
        break;
      case 4:
        copies = 15;
        break;
      case 6:
      case 8:
        copies = 3;
        break;
      case 9:
        depth = cam.z - 2.0f;
        break;
      default:
        break;
    }
    FxQuadInstance q;
    float* v = q.values;
    v[0] = cam.x, v[1] = cam.y, v[2] = cam.z;
    v[3] = b.additive ? 0.0f : 1.0f;
    v[4] = b.colour[0], v[5] = b.colour[1], v[6] = b.colour[2], v[7] = b.alpha;
    if (b.cell >= 0 && b.cell <= 21) {
      v[8] = static_cast<float>(b.cell % 8) * 0.125f;
      v[9] = static_cast<float>(b.cell / 8) * 0.25f;
    }
    v[10] = size * std::cos(spin);
    v[11] = size * std::sin(spin);
    if (copies > 0 && taken + w.streaks.size() + static_cast<size_t>(copies) < kFxMaxBillboards) {
      const float n = static_cast<float>(copies);
      const Vec3 step = {(cam.x - streak.x) / n, (cam.y - streak.y) / n, (cam.z - streak.z) / n};
      for (int32_t c = 1; c <= copies; ++c) {
        FxQuadInstance s = q;
        const float k = static_cast<float>(c);
        s.values[0] = cam.x - step.x * k;
        s.values[1] = cam.y - step.y * k;
        s.values[2] = cam.z - step.z * k;
        w.streaks.push_back(s);
        w.streak_depths.push_back(s.values[2]);
      }
    }
    w.quads.push_back(q);
    w.depths.push_back(depth);
  }
  w.quads.insert(w.quads.end(), w.streaks.begin(), w.streaks.end());
  w.depths.insert(w.depths.end(), w.streak_depths.begin(), w.streak_depths.end());
  // Quads behind the camera (and any without a depth) are never drawn, so
  // they leave before the sort.
  w.keys.clear();
  for (size_t i = 0; i < w.depths.size(); ++i)
    if (w.depths[i] >= 0.0f) w.keys.push_back({w.depths[i], static_cast<uint32_t>(i)});
  sort_keys(w.keys, w.scratch);
  out.reserve(w.keys.size());
  for (const SortKey& k : w.keys) out.push_back(w.quads[k.index]);
}

void fx_emit_billboards(const std::vector<FxQuadInstance>& quads, int32_t texture, const Mat4& projection,
                        FrameArena& arena) {
  if (quads.empty()) return;
  const size_t first = (arena.instances.size() + sizeof(FxQuadInstance) - 1) / sizeof(FxQuadInstance);
  arena.instances.resize((first + quads.size()) * sizeof(FxQuadInstance), 0);
  std::memcpy(arena.instances.data() + first * sizeof(FxQuadInstance), quads.data(),
              quads.size() * sizeof(FxQuadInstance));
  DrawItem item;
  item.program = DrawProgram::particles;
  item.first = static_cast<uint32_t>(first);
  item.count = static_cast<uint32_t>(quads.size());
  // One premultiplied blend serves both additive (weight 0) and alpha quads;
  // they test depth and write none.
  item.blend = BlendMode::premultiplied;
  item.depth_test = 1;
  item.depth_write = 0;
  item.texture_set.slots[0].texture = texture < 0 ? 0 : texture;
  item.data_offset = arena.push(projection.m, sizeof(projection.m));
  item.data_size = sizeof(projection.m);
  arena.items.push_back(item);
}
