#include "src/effects/particle_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "src/render/frame_records.h"

namespace {

struct SortKey {
  uint32_t key;  // the depth's bits inverted: ascending keys are far first
  uint32_t index;
};
static_assert(sizeof(SortKey) == 8);

// Least significant digit first, 10 + 10 + 11 bits (the key's top bit is
// always set), each pass stable. The top digit takes the exponent and three
// bits more: depths of one scene share few exponents, and a digit of few
// values makes each count wait on the one before.
constexpr int kDigitShift[3] = {0, 10, 20};
constexpr uint32_t kDigitMask[3] = {0x3ff, 0x3ff, 0x7ff};
constexpr size_t kBuckets = 2048;

// The key of a depth already known to be >= 0: without the sign bit, the
// bits of such floats grow with the value, and -0 ties +0 as it compares.
uint32_t depth_key(float depth) {
  uint32_t bits;
  std::memcpy(&bits, &depth, sizeof bits);
  return ~(bits & 0x7fffffffu);
}

uint32_t digit(uint32_t key, int pass) { return (key >> kDigitShift[pass]) & kDigitMask[pass]; }

// Each digit's bucket counts over the quads that are drawn, turned into the
// buckets' first places by `place`.
struct Counts {
  uint32_t c[3][kBuckets] = {};
  uint32_t live = 0;  // quads at depths >= 0
  void clear() {
    std::memset(c, 0, sizeof c);
    live = 0;
  }
  void add(float depth) {
    const uint32_t k = depth_key(depth), drawn = depth >= 0.0f;
    for (int pass = 0; pass < 3; ++pass) c[pass][digit(k, pass)] += drawn;
    live += drawn;
  }
  // False when every key has the same digit, so the pass would move nothing.
  bool place(int pass, uint32_t n) {
    uint32_t sum = 0;
    bool moves = false;
    for (size_t b = 0; b <= kDigitMask[pass]; ++b) {
      const uint32_t count = c[pass][b];
      moves |= count != 0 && count != n;
      c[pass][b] = sum;
      sum += count;
    }
    return moves;
  }
};

float wrap_spin(float spin) {
  constexpr float kPi = std::numbers::pi_v<float>;
  if (spin >= -kPi && spin <= kPi) return spin;
  return std::remainder(spin, 2.0f * kPi);
}

// The view's columns, read once a pass. Four lanes make the same sums, in
// the same order and rounding, as mat4_project_point's four rows.
using Lanes = float __attribute__((vector_size(16)));
struct ViewColumns {
  Lanes c0, c1, c2, c3;
  explicit ViewColumns(const Mat4& view) {
    std::memcpy(&c0, view.m, sizeof c0);
    std::memcpy(&c1, view.m + 4, sizeof c1);
    std::memcpy(&c2, view.m + 8, sizeof c2);
    std::memcpy(&c3, view.m + 12, sizeof c3);
  }
  Vec3 project(float px, float py, float pz) const {
    Lanes p = c0 * px + c1 * py + c2 * pz + c3;
    const float w = p[3];
    if (w != 0.0f) p /= Lanes{w, w, w, w};
    return {p[0], p[1], p[2]};
  }
};

// Quads and depths by index: the billboards', then the streak copies'.
struct Working {
  std::vector<FxQuadInstance> quads = std::vector<FxQuadInstance>(kFxMaxBillboards);
  std::vector<float> depths = std::vector<float>(kFxMaxBillboards);
  std::vector<SortKey> keys = std::vector<SortKey>(kFxMaxBillboards);
  std::vector<SortKey> scratch = std::vector<SortKey>(kFxMaxBillboards);
  Counts counts;
};

}  // namespace

void fx_draw_particles(const std::vector<FxBillboard>& billboards, float factor, const Mat4& view,
                       std::vector<FxQuadInstance>& out) {
  thread_local Working w;
  const ViewColumns rows(view);
  Counts& counts = w.counts;
  counts.clear();
  FxQuadInstance* quads = w.quads.data();
  float* depths = w.depths.data();
  const size_t taken = std::min<size_t>(billboards.size(), kFxMaxBillboards);
  size_t streaks = 0;
  Vec3 leader = {0, 0, 0}, streak = {0, 0, 0};
  float satellite = 1.0f;
  for (size_t i = 0; i < taken; ++i) {
    const FxBillboard& b = billboards[i];
    const float spin = wrap_spin(b.spin);
    float size = b.kind == 1 ? b.size * 3.5f : b.size;
    Vec3 cam;
    float depth;
    int32_t copies = 0;
    if (b.kind == 2) {
      const Vec3 point = {b.position.x * b.size, b.position.y * b.size, b.position.z * b.size};
      cam = {leader.x + point.x * satellite, leader.y + point.y * satellite, leader.z + point.z * satellite};
      depth = cam.z;
      size *= satellite;
    } else {
      const Vec3 point = {b.second.x + (b.position.x - b.second.x) * factor,
                          b.second.y + (b.position.y - b.second.y) * factor,
                          b.second.z + (b.position.z - b.second.z) * factor};
      cam = rows.project(point.x, point.y, -point.z);
      depth = cam.z;
      switch (b.kind) {
        case 1:
          depth = cam.z - 1.0f;
          leader = cam;
          satellite = cam.z > 30.0f ? 3.0f : std::max(10.0f, cam.z) * 0.1f;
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
    }
    float* v = quads[i].values;
    v[0] = cam.x, v[1] = cam.y, v[2] = cam.z;
    v[3] = b.additive ? 0.0f : 1.0f;
    v[4] = b.colour[0], v[5] = b.colour[1], v[6] = b.colour[2], v[7] = b.alpha;
    const bool on_atlas = b.cell >= 0 && b.cell <= 21;
    v[8] = on_atlas ? static_cast<float>(b.cell % 8) * 0.125f : 0.0f;
    v[9] = on_atlas ? static_cast<float>(b.cell / 8) * 0.25f : 0.0f;
    v[10] = size * std::cos(spin);
    v[11] = size * std::sin(spin);
    depths[i] = depth;
    counts.add(depth);
    if (copies > 0 && taken + streaks + static_cast<size_t>(copies) < kFxMaxBillboards) {
      const float n = static_cast<float>(copies);
      const Vec3 step = {(cam.x - streak.x) / n, (cam.y - streak.y) / n, (cam.z - streak.z) / n};
      for (int32_t c = 1; c <= copies; ++c) {
        const size_t at = taken + streaks++;
        FxQuadInstance& s = quads[at];
        s = quads[i];
        const float k = static_cast<float>(c);
        s.values[0] = cam.x - step.x * k;
        s.values[1] = cam.y - step.y * k;
        s.values[2] = cam.z - step.z * k;
        depths[at] = s.values[2];
        counts.add(s.values[2]);
      }
    }
  }
  // Quads behind the camera (and any without a depth) are never drawn, so
  // they leave at the first pass. That pass takes them latest first, so the
  // stable sort leaves the later of two equal depths first. The last pass
  // that moves anything writes the instances themselves.
  const uint32_t live = counts.live;
  counts.place(0, live);
  const bool moves[3] = {true, counts.place(1, live), counts.place(2, live)};
  const int last = moves[2] ? 2 : moves[1] ? 1 : 0;
  // Every element is overwritten, so only growth pays for initialising.
  out.resize(live);
  FxQuadInstance* drawn = out.data();
  uint32_t* place = counts.c[0];
  SortKey* sorted = w.keys.data();
  SortKey* spare = w.scratch.data();
  for (size_t i = taken + streaks; i-- > 0;) {
    if (!(depths[i] >= 0.0f)) continue;
    const uint32_t k = depth_key(depths[i]);
    if (last == 0)
      drawn[place[digit(k, 0)]++] = quads[i];
    else
      sorted[place[digit(k, 0)]++] = {k, static_cast<uint32_t>(i)};
  }
  if (last == 2 && moves[1]) {
    place = counts.c[1];
    for (uint32_t i = 0; i < live; ++i) spare[place[digit(sorted[i].key, 1)]++] = sorted[i];
    std::swap(sorted, spare);
  }
  if (last > 0) {
    place = counts.c[last];
    for (uint32_t i = 0; i < live; ++i) drawn[place[digit(sorted[i].key, last)]++] = quads[sorted[i].index];
  }
}

void fx_emit_billboards(const std::vector<FxQuadInstance>& quads, int32_t texture, const Mat4& projection,
                        FrameArena& arena) {
  if (quads.empty()) return;
  const size_t first = (arena.instances.size() + sizeof(FxQuadInstance) - 1) / sizeof(FxQuadInstance);
  // Only the gap up to a whole record is zeroed; the records are copied
  // straight in.
  arena.instances.resize(first * sizeof(FxQuadInstance), 0);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(quads.data());
  arena.instances.insert(arena.instances.end(), bytes, bytes + quads.size() * sizeof(FxQuadInstance));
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
