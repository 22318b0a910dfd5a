#include "src/effects/particle_draw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

#include "src/render/frame_records.h"

namespace {

// Quads behind the camera (and any without a depth) have this key; every
// drawn key has its top bit set.
constexpr uint32_t kDropped = 0;

// A depth's key, ascending far first: without the sign bit the bits of a
// float >= 0 grow with its value, and -0 ties +0 as it compares.
uint32_t depth_key(float depth) {
  uint32_t bits;
  std::memcpy(&bits, &depth, sizeof bits);
  return depth >= 0.0f ? ~(bits & 0x7fffffffu) : kDropped;
}

struct SortKey {
  uint32_t key;  // the depth's key less the least drawn key
  uint32_t index;
};
static_assert(sizeof(SortKey) == 8);

// The sort goes least significant digit first over only the bits in which
// drawn keys differ (a key less the least one): at most 31 bits, in at most
// three digits of at most 11 bits. Depths of one scene span a few octaves,
// so that is most often three digits of 9 bits or less, and few buckets to
// clear and sum.
constexpr int kMaxDigitBits = 11;
constexpr uint32_t kBuckets = uint32_t{1} << kMaxDigitBits;
constexpr uint32_t kDroppedBucket = kBuckets;  // the first pass's, past every drawn place

struct Digits {
  int passes = 0;
  int shift[3] = {};
  uint32_t mask[3] = {};  // 0 past the last pass
  explicit Digits(uint32_t range) {
    const int bits = range == 0 ? 0 : 32 - __builtin_clz(range);
    passes = (bits + kMaxDigitBits - 1) / kMaxDigitBits;
    const int width = passes == 0 ? 0 : (bits + passes - 1) / passes;
    for (int p = 0; p < passes; ++p) {
      shift[p] = p * width;
      mask[p] = (uint32_t{1} << width) - 1;
    }
  }
};

// One stable counting pass: element i goes to place[bucket(i)]++. Two (or
// four) at a time, each one's place taken past those before it in the group
// that share its bucket: one at a time, each element's place would wait for
// the store of the one before (equal keys lie side by side after the first
// pass). Four at a time pay in the middle pass, which only moves keys, and
// in the last, whose instance copies overlap better four deep; the first,
// which builds the keys, goes two at a time.
template <int kWays = 2, class Bucket, class Put>
void scatter(uint32_t n, uint32_t* place, Bucket bucket, Put put) {
  uint32_t i = 0;
  if constexpr (kWays == 4) {
    for (; i + 3 < n; i += 4) {
      const uint32_t b0 = bucket(i), b1 = bucket(i + 1), b2 = bucket(i + 2), b3 = bucket(i + 3);
      const uint32_t p0 = place[b0], p1 = place[b1] + (b0 == b1), p2 = place[b2] + (b0 == b2) + (b1 == b2),
                     p3 = place[b3] + (b0 == b3) + (b1 == b3) + (b2 == b3);
      place[b0] = p0 + 1;
      place[b1] = p1 + 1;
      place[b2] = p2 + 1;
      place[b3] = p3 + 1;
      put(i, p0);
      put(i + 1, p1);
      put(i + 2, p2);
      put(i + 3, p3);
    }
  }
  for (; i + 1 < n; i += 2) {
    const uint32_t b0 = bucket(i), b1 = bucket(i + 1);
    const uint32_t p0 = place[b0], p1 = place[b1] + (b0 == b1);
    place[b0] = p0 + 1;
    place[b1] = p1 + 1;
    put(i, p0);
    put(i + 1, p1);
  }
  if (i < n) put(i, place[bucket(i)]++);
}

float wrap_spin(float spin) {
  constexpr float kHalfTurn = std::numbers::pi_v<float>;
  if (spin >= -kHalfTurn && spin <= kHalfTurn) return spin;
  return std::remainder(spin, 2.0f * kHalfTurn);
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
    // Dividing by 1 changes no bit, and every affine view gives w = 1. Its
    // bits are compared: one integer test, where a float one also tests
    // for NaN.
    uint32_t w_bits;
    std::memcpy(&w_bits, &w, sizeof w_bits);
    if (w_bits != 0x3f800000u && w != 0.0f) p /= Lanes{w, w, w, w};
    return {p[0], p[1], p[2]};
  }
};

// The 22 atlas cells' u and v offsets (8 x 4 cells), and none for a cell
// off the atlas.
constexpr uint32_t kAtlasCells = 22;
struct CellOffsets {
  float uv[kAtlasCells + 1][2];
  constexpr CellOffsets() : uv() {
    for (uint32_t c = 0; c < kAtlasCells; ++c) {
      uv[c][0] = static_cast<float>(c % 8) * 0.125f;
      uv[c][1] = static_cast<float>(c / 8) * 0.25f;
    }
  }
  const float* of(int32_t cell) const {
    return uv[static_cast<uint32_t>(cell) < kAtlasCells ? static_cast<uint32_t>(cell) : kAtlasCells];
  }
};
constexpr CellOffsets kCellOffsets;
// Colour and alpha are read as one instance column.
static_assert(offsetof(FxBillboard, alpha) == offsetof(FxBillboard, colour) + 3 * sizeof(float));

// What each draw kind does: kind 1 leads the satellites of kind 2 (and is
// drawn 3.5 times as large), kinds 3, 5 and 7 anchor the streak that kinds
// 4, 6 and 8 fill with copies. Other kinds draw as kind 0. A table rather
// than a switch: the loop then takes a few well-predicted branches.
struct KindRule {
  float nearer = 0.0f;  // taken off the sort depth (x - 0 is x to the bit)
  int32_t copies = 0;   // streak copies
  bool leads = false, circles = false, anchors = false;
};
constexpr uint32_t kKindCount = 10;
constexpr KindRule kKindRules[kKindCount] = {
    {},                               // 0 plain
    {.nearer = 1.0f, .leads = true},  // 1 leader
    {.circles = true},                // 2 satellite
    {.anchors = true},                // 3 streak anchor
    {.copies = 15},                   // 4 its fill
    {.anchors = true},                // 5 streak anchor
    {.copies = 3},                    // 6 its fill
    {.anchors = true},                // 7 streak anchor
    {.copies = 3},                    // 8 its fill
    {.nearer = 2.0f},                 // 9 drawn nearer
};

// Quads and keys by index: the billboards', then the streak copies'.
struct Working {
  std::vector<FxQuadInstance> quads = std::vector<FxQuadInstance>(kFxMaxBillboards);
  std::vector<uint32_t> keys = std::vector<uint32_t>(kFxMaxBillboards);
  std::vector<float> turns = std::vector<float>(2 * kFxMaxBillboards);  // cos, sin of each billboard's spin
  std::vector<SortKey> sorted = std::vector<SortKey>(kFxMaxBillboards);
  std::vector<SortKey> spare = std::vector<SortKey>(kFxMaxBillboards);
  uint32_t counts[3][kBuckets + 1];  // each digit's bucket counts, then next places
};

// The calling thread's working lists. Out of line: inlined, a
// position-independent build would look the thread's storage up again at
// every use of a member inside the loops.
[[gnu::noinline]] Working& working() {
  thread_local Working w;
  return w;
}

}  // namespace

void fx_draw_particles(const std::vector<FxBillboard>& billboards, float factor, const Mat4& view,
                       std::vector<FxQuadInstance>& out) {
  Working& w = working();
  const ViewColumns rows(view);
  FxQuadInstance* quads = w.quads.data();
  uint32_t* keys = w.keys.data();
  const size_t taken = std::min<size_t>(billboards.size(), kFxMaxBillboards);
  size_t streaks = 0;
  // Read through a pointer of its own: through the vector, its begin would
  // be read again after every store.
  const FxBillboard* from = billboards.data();
  // The spins' cosines and sines first: the library call leaves no vector
  // register alive, so the main loop keeps its state without it.
  float* turns = w.turns.data();
  for (size_t i = 0; i < taken; ++i) {
    const float spin = wrap_spin(from[i].spin);
    turns[2 * i] = std::cos(spin);
    turns[2 * i + 1] = std::sin(spin);
  }
  uint32_t least = ~0u, most = 0;
  auto keep = [&](size_t at, float depth) {
    const uint32_t k = depth_key(depth);
    keys[at] = k;
    least = std::min(least, k == kDropped ? ~0u : k);
    most = std::max(most, k);
  };
  Vec3 leader = {0, 0, 0}, streak = {0, 0, 0};
  float satellite = 1.0f;
  for (size_t i = 0; i < taken; ++i) {
    const FxBillboard& b = from[i];
    const KindRule& rule = kKindRules[static_cast<uint32_t>(b.kind) < kKindCount ? b.kind : 0];
    float size = rule.leads ? b.size * 3.5f : b.size;
    Vec3 cam;
    float depth;
    if (rule.circles) {
      const Vec3 point = {b.position.x * b.size, b.position.y * b.size, b.position.z * b.size};
      cam = {leader.x + point.x * satellite, leader.y + point.y * satellite, leader.z + point.z * satellite};
      depth = cam.z;
      size *= satellite;
    } else {
      const Vec3 point = {b.second.x + (b.position.x - b.second.x) * factor,
                          b.second.y + (b.position.y - b.second.y) * factor,
                          b.second.z + (b.position.z - b.second.z) * factor};
      cam = rows.project(point.x, point.y, -point.z);
      depth = cam.z - rule.nearer;
      if (rule.leads) {
        leader = cam;
        satellite = cam.z > 30.0f ? 3.0f : std::max(10.0f, cam.z) * 0.1f;
      }
      if (rule.anchors) streak = cam;
    }
    const int32_t copies = rule.copies;
    const Lanes head = {cam.x, cam.y, cam.z, b.additive ? 0.0f : 1.0f};
    Lanes tint;
    std::memcpy(&tint, b.colour, sizeof tint);
    const float* uv = kCellOffsets.of(b.cell);
    const Lanes tail = {uv[0], uv[1], size * turns[2 * i], size * turns[2 * i + 1]};
    float* v = quads[i].values;
    std::memcpy(v, &head, sizeof head);
    std::memcpy(v + 4, &tint, sizeof tint);
    std::memcpy(v + 8, &tail, sizeof tail);
    keep(i, depth);
    if (copies > 0 && taken + streaks + static_cast<size_t>(copies) < kFxMaxBillboards) {
      const float n = static_cast<float>(copies);
      const Vec3 step = {(cam.x - streak.x) / n, (cam.y - streak.y) / n, (cam.z - streak.z) / n};
      // Copies of the billboard's columns but the place, from the columns
      // still at hand: read back, the instance would wait on its stores.
      for (int32_t c = 1; c <= copies; ++c) {
        const size_t at = taken + streaks++;
        const float k = static_cast<float>(c);
        const Lanes place = {cam.x - step.x * k, cam.y - step.y * k, cam.z - step.z * k, head[3]};
        float* s = quads[at].values;
        std::memcpy(s, &place, sizeof place);
        std::memcpy(s + 4, &tint, sizeof tint);
        std::memcpy(s + 8, &tail, sizeof tail);
        keep(at, place[2]);
      }
    }
  }
  const size_t count = taken + streaks;
  const Digits d(least <= most ? most - least : 0);
  auto& c = w.counts;
  for (int p = 0; p < 3; ++p) std::memset(c[p], 0, (d.mask[p] + 1) * sizeof c[p][0]);
  uint32_t live = 0;
  {
    // Digits past the last pass count into bucket 0 of their unused tables.
    const int s0 = d.shift[0], s1 = d.shift[1], s2 = d.shift[2];
    const uint32_t m0 = d.mask[0], m1 = d.mask[1], m2 = d.mask[2];
    for (size_t i = 0; i < count; ++i) {
      if (keys[i] == kDropped) continue;
      const uint32_t k = keys[i] - least;
      ++c[0][(k >> s0) & m0];
      ++c[1][(k >> s1) & m1];
      ++c[2][(k >> s2) & m2];
      ++live;
    }
  }
  // Each bucket's first place. A pass whose digit is the same for every key
  // would move nothing, so it is skipped.
  bool moves[3] = {};
  for (int p = 0; p < d.passes; ++p) {
    uint32_t sum = 0;
    bool one_bucket = false;
    for (uint32_t b = 0; b <= d.mask[p]; ++b) {
      const uint32_t n = c[p][b];
      one_bucket |= n == live;
      c[p][b] = sum;
      sum += n;
    }
    moves[p] = !one_bucket;
  }
  int first = 0;
  while (first < d.passes && !moves[first]) ++first;
  int last = d.passes - 1;
  while (last > first && !moves[last]) --last;
  // The first pass takes the quads latest first, so the stable sort leaves
  // the later of two equal depths first. Dropped quads go past the drawn
  // ones there and no further. The last pass writes the instances.
  const uint32_t n = static_cast<uint32_t>(count);
  auto latest = [n](uint32_t i) { return n - 1 - i; };
  // Every element is overwritten, so only growth pays for initialising.
  out.resize(first == last ? count : live);
  FxQuadInstance* drawn = out.data();
  if (first == d.passes) {  // one depth, or none drawn
    size_t at = 0;
    for (size_t i = count; i-- > 0;)
      if (keys[i] != kDropped) drawn[at++] = quads[i];
    return;
  }
  // Shifts and masks by value: read through the struct, each would be read
  // again after every store into the counts.
  const int shift0 = d.shift[first];
  const uint32_t mask0 = d.mask[first];
  auto first_bucket = [=](uint32_t i) {
    const uint32_t k = keys[latest(i)];
    return k == kDropped ? kDroppedBucket : ((k - least) >> shift0) & mask0;
  };
  c[first][kDroppedBucket] = live;
  if (first == last) {
    scatter(n, c[first], first_bucket, [&](uint32_t i, uint32_t at) { drawn[at] = quads[latest(i)]; });
    out.resize(live);  // the dropped quads' places
    return;
  }
  SortKey* sorted = w.sorted.data();
  SortKey* spare = w.spare.data();
  scatter(n, c[first], first_bucket, [&](uint32_t i, uint32_t at) {
    sorted[at] = {keys[latest(i)] - least, latest(i)};
  });
  for (int p = first + 1; p < last; ++p) {
    if (!moves[p]) continue;
    const int shift = d.shift[p];
    const uint32_t mask = d.mask[p];
    scatter<4>(
        live, c[p], [=](uint32_t i) { return (sorted[i].key >> shift) & mask; },
        [&](uint32_t i, uint32_t at) { spare[at] = sorted[i]; });
    std::swap(sorted, spare);
  }
  const int shift = d.shift[last];
  const uint32_t mask = d.mask[last];
  scatter<4>(
      live, c[last], [=](uint32_t i) { return (sorted[i].key >> shift) & mask; },
      [&](uint32_t i, uint32_t at) { drawn[at] = quads[sorted[i].index]; });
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
