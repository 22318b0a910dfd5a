// The per-frame passes: trail ribbons, particle instances and their draw
// item, and the queued and first-person models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numeric>

#include "src/battle/draw_lists.h"
#include "src/battle/hud.h"
#include "src/effects/effects_system.h"
#include "src/render/frame_records.h"
#include "src/render/mat4.h"
#include "src/render/render.h"
#include "tests/fixtures/effect_assets.h"

namespace {

EffectsPtr make_pass_fx() {
  EffectsPtr fx;
  std::string error;
  EXPECT_TRUE(fx_create(fx, error)) << error;
  fx_start_fight(*fx, 0, 1);
  return fx;
}

// ---- trails ----

struct Trails : ::testing::Test {
  EffectsPtr fx = make_pass_fx();
  std::vector<ModelVertex> ribbon = fixtures::effect_strip_model(0, 32).vertices;
  std::vector<ModelVertex> build(int32_t slot, const Vec3& eye = {0, 0, 10}) {
    std::vector<ModelVertex> v = ribbon;
    fx_trail_build(fx->trails[slot], 1.0f, eye, v);
    return v;
  }
  static float gap(const ModelVertex& a, const ModelVertex& b) {
    const float dx = a.position[0] - b.position[0], dy = a.position[1] - b.position[1],
                dz = a.position[2] - b.position[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
};

TEST_F(Trails, AShortTrailHidesTheSegmentsBeforeItsLength) {
  const int32_t t = fx_trail_start(*fx, {0, 0, 0}, 8, 3);
  ASSERT_EQ(t, 0);
  for (int i = 1; i <= 40; ++i) fx_trail_push(*fx, t, {0, static_cast<float>(i), 0});
  EXPECT_EQ(fx->trails[t].count, 33);
  const auto v = build(t);
  for (int j = 0; j < 24; ++j)
    for (int c = 0; c < 4; ++c) {
      const ModelVertex& x = v[static_cast<size_t>(4 * j + c)];
      EXPECT_EQ(x.position[1], 40.0f) << j;
      EXPECT_EQ(x.colour[3], 0) << j;
      EXPECT_EQ(x.colour[0], 0) << j;
    }
  // Segment 24 starts on the head with the ramp at point 24.
  const float dw = (0.1f - 1.5f) / 33.0f;
  EXPECT_NEAR(gap(v[96], v[97]), 2.0f * (0.1f - dw * 24.0f), 1e-4f);
  EXPECT_EQ(v[96].colour[3], static_cast<uint8_t>(static_cast<int32_t>(255.0f - 255.0f / 33.0f * 24.0f)));
  EXPECT_EQ(v[96].colour[0], 0xFF);
}

TEST_F(Trails, TwoPushesMakeOneSegmentAndAPoint) {
  const int32_t t = fx_trail_start(*fx, {0, 0, 0}, 32, -1);
  fx_trail_push(*fx, t, {0, 1, 0});
  fx_trail_push(*fx, t, {0, 2, 0});
  const auto v = build(t);
  const float tail = 1.5f * 2.0f / 33.0f, dw = (0.1f - tail) / 2.0f;
  EXPECT_NEAR(gap(v[0], v[1]), 0.2f, 1e-5f);
  EXPECT_NEAR(gap(v[2], v[3]), 2.0f * (0.1f - dw), 1e-5f);
  EXPECT_NEAR(gap(v[4], v[5]), 2.0f * (0.1f - dw), 1e-5f);
  EXPECT_EQ(gap(v[6], v[7]), 0.0f);  // ends in a point on the last pushed point
  EXPECT_EQ(v[0].colour[3], 255);
  EXPECT_EQ(v[2].colour[3], 127);
  EXPECT_EQ(v[6].colour[3], 0);
  EXPECT_EQ(v[6].position[1], 0.0f);
  for (size_t k = 8; k < v.size(); ++k) EXPECT_EQ(v[k].colour[3], 0) << k;
  EXPECT_EQ(gap(v[8], v[9]), 0.0f);
}

TEST_F(Trails, CloseNeighboursTakeTheDirectionFromTheNewerPoint) {
  const int32_t t = fx_trail_start(*fx, {0.01f, 0, 0}, 32, -1);
  fx_trail_push(*fx, t, {0, 0, 0});
  fx_trail_push(*fx, t, {0, 1, 0});
  const auto v = build(t, {0, 0, 10});
  // Segment 1 at point (0, 0, 0): the side is across the vertical run.
  EXPECT_GT(std::fabs(v[4].position[0]), 0.01f);
  EXPECT_NEAR(v[4].position[1], 0.0f, 1e-6f);
}

TEST_F(Trails, AnEndingTrailFadesOverThirtyUpdatesThenFrees) {
  const int32_t t = fx_trail_start(*fx, {0, 0, 0}, 32, 5);
  fx_trail_push(*fx, t, {0, 1, 0});
  fx_trail_push(*fx, t, {0, 2, 0});
  fx_trail_end(*fx, t);
  fx_trail_end(*fx, 50);
  fx_trail_push(*fx, -1, {0, 0, 0});
  fx_step_trails(*fx);
  EXPECT_EQ(build(t)[0].colour[3], static_cast<uint8_t>(static_cast<int32_t>(29.0f / 30.0f * 255.0f)));
  for (int i = 2; i <= 30; ++i) fx_step_trails(*fx);
  EXPECT_EQ(fx->trails[t].live, 1);
  EXPECT_EQ(build(t)[0].colour[3], 0);
  fx_step_trails(*fx);
  EXPECT_EQ(fx->trails[t].live, 0);
  EXPECT_EQ(fx->trails[t].owner, -1);
}

TEST_F(Trails, ANegativeLengthStaysInsideTheHistory) {
  const int32_t t = fx_trail_start(*fx, {0, 0, 0}, -5, -1);
  fx_trail_push(*fx, t, {0, 1, 0});
  const auto v = build(t);
  EXPECT_EQ(v[0].position[1], 1.0f);
}

TEST_F(Trails, AllSlotsLiveGivesNoTrail) {
  for (int i = 0; i < kFxTrails; ++i) EXPECT_EQ(fx_trail_start(*fx, {0, 0, 0}, 32, i), i);
  EXPECT_EQ(fx_trail_start(*fx, {0, 0, 0}, 32, 99), -1);
}

TEST_F(Trails, DrawKindsPickTextureFlagsAndColour) {
  Renderer renderer;  // no device: the mesh updates are refused, the items still made
  fx->assets.trail_vertices = ribbon;
  for (auto& models : fx->assets.trail_models) models = fixtures::effect_strip_model(0, 32);
  for (int s = 0; s < kFxTrailSlots; ++s) fx->assets.trail_meshes[0][static_cast<size_t>(s)] = 10 + s;
  struct Case {
    int32_t kind;
    int32_t texture;
    uint32_t flags, colour;
  };
  const Case cases[] = {{0, 365, 0x200000u, 0xFFFFFFFFu},
                        {1, 77, 0x200000u, 0xFFFFFFFFu},
                        {2, -1, 0x8020u, 0x40102030u},
                        {5, 365, 0x200000u, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    fx_start_fight(*fx, 0, 1);
    const int32_t t = fx_trail_start(*fx, {0, 0, 0}, 32, -1);
    fx->trails[t].kind = c.kind;
    fx->trails[t].texture = 77;
    fx->trails[t].colour = 0x40102030u;
    std::vector<DrawListEntry> items;
    fx_draw_trails(*fx, renderer, 1.0f, kFxIdentity, {0, 0, 0}, 6, items);  // view 6 uses view 0
    ASSERT_EQ(items.size(), 1u) << c.kind;
    EXPECT_EQ(items[0].texture_base, c.texture) << c.kind;
    EXPECT_EQ(items[0].flags, c.flags) << c.kind;
    EXPECT_EQ(items[0].colour, c.colour) << c.kind;
    EXPECT_EQ(items[0].mesh, 10) << c.kind;
  }
  fx->assets.trail_meshes[0][0] = -1;
  std::vector<DrawListEntry> items;
  fx_draw_trails(*fx, renderer, 1.0f, kFxIdentity, {0, 0, 0}, 0, items);
  EXPECT_TRUE(items.empty());
}

// Trails of mixed kinds on models of several nodes and part groups, drawn in
// two views one after the other: each trail's items are those its own
// emission of its kind's model makes, with its mesh, texture and colour.
TEST_F(Trails, EachTrailsItemsAreItsOwnEmissionOfItsKindsModel) {
  Renderer renderer;
  fx->assets.trail_vertices = ribbon;
  for (int kind = 0; kind < 3; ++kind) {
    SlotModel& m = fx->assets.trail_models[kind];
    m = SlotModel{};
    m.sections.resize(6);
    m.nodes.resize(3);
    m.nodes[0].section_count = 3, m.nodes[0].opaque_count = 1, m.nodes[0].middle_count = kind == 1 ? 0 : 1;
    m.nodes[0].center[0] = 1.0f + static_cast<float>(kind), m.nodes[0].half[1] = 2.0f;
    m.nodes[1].parent = 0, m.nodes[1].first_section = 3, m.nodes[1].section_count = 2;
    m.nodes[1].translation[2] = -3.0f, m.nodes[1].center[1] = 0.5f;
    m.nodes[2].parent = -1, m.nodes[2].first_section = 5, m.nodes[2].section_count = 1, m.nodes[2].scale[0] = 2.0f;
  }
  for (int s = 0; s < kFxTrailSlots; ++s) fx->assets.trail_meshes[1][static_cast<size_t>(s)] = 40 + s;
  const int32_t kinds[] = {0, 2, 1, 2, 5, 1, 0};
  for (size_t i = 0; i < std::size(kinds); ++i) {
    const int32_t t = fx_trail_start(*fx, {0, 0, 0}, 32, -1);
    fx->trails[t].kind = kinds[i];
    fx->trails[t].texture = 70 + static_cast<int32_t>(i);
    fx->trails[t].colour = 0x10203000u + static_cast<uint32_t>(i);
  }
  fx->assets.trail_meshes[1][3] = -1;  // a trail without a mesh makes no items
  for (const Mat4& view : {mat4_translation(0, 0, -5), mat4_translation(2, -1, -9)}) {
    std::vector<DrawListEntry> items, want;
    fx_draw_trails(*fx, renderer, 1.0f, view, {0, 0, 0}, 1, items);
    for (size_t i = 0; i < std::size(kinds); ++i) {
      if (i == 3) continue;
      const int32_t kind = kinds[i] <= 2 ? kinds[i] : 0;
      const int32_t texture = kind == 0 ? 365 : kind == 1 ? 70 + static_cast<int32_t>(i) : -1;
      const size_t from = want.size();
      scene_emit_model_items(fx->assets.trail_models[kind], 40 + static_cast<int32_t>(i), texture, kFxIdentity, 9,
                             kind == 2 ? 0x8020u : 0x200000u, view, want);
      for (size_t e = from; e < want.size(); ++e) want[e].colour = kind == 2 ? 0x10203000u + i : 0xFFFFFFFFu;
    }
    ASSERT_EQ(items.size(), want.size());
    for (size_t e = 0; e < want.size(); ++e) {
      const DrawListEntry &a = items[e], &b = want[e];
      EXPECT_TRUE(a.list == b.list && a.key == b.key && a.parts == b.parts && a.part_count == b.part_count &&
                  a.mesh == b.mesh && a.texture_base == b.texture_base && a.texture_override == b.texture_override &&
                  a.flags == b.flags && a.colour == b.colour)
          << e;
      EXPECT_EQ(std::memcmp(&a.depth, &b.depth, sizeof a.depth), 0) << e;
      EXPECT_EQ(std::memcmp(a.matrix.m, b.matrix.m, sizeof a.matrix.m), 0) << e;
      EXPECT_EQ(std::memcmp(&a.box_centre, &b.box_centre, sizeof(Vec3)), 0) << e;
      EXPECT_EQ(std::memcmp(&a.box_half, &b.box_half, sizeof(Vec3)), 0) << e;
      EXPECT_EQ(std::memcmp(a.extra, b.extra, sizeof a.extra), 0) << e;
    }
  }
}

// The ribbon as the rules read, one segment and one side at a time: the
// reference for the four-lane build.
Vec3 ref_sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3 ref_side(const Vec3* p, int32_t k, const Vec3& eye) {
  Vec3 d = ref_sub(p[k], p[std::min(k + 1, kFxTrailPoints - 1)]);
  if (k > 0 && std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 0.1f) d = ref_sub(p[k - 1], p[k]);
  Vec3 c, n;
  mat4_vec3_cross(&c, ref_sub(p[k], eye), d);
  mat4_vec3_normalize(&n, c);
  return n;
}

void ref_put(ModelVertex& v, const Vec3& p, const Vec3& s, float w, uint8_t alpha) {
  v.position[0] = p.x + s.x * w;
  v.position[1] = p.y + s.y * w;
  v.position[2] = -(p.z + s.z * w);
  v.colour[0] = v.colour[1] = v.colour[2] = 0xFF;
  v.colour[3] = alpha;
}

void reference_ribbon(const FxTrail& t, float factor, const Vec3& eye, std::vector<ModelVertex>& v) {
  if (v.size() < 4) return;
  const int32_t q = static_cast<int32_t>(v.size() / 4);
  const int32_t segments = std::min(std::max(q, 1), 32);
  Vec3 p[kFxTrailPoints];
  std::copy(std::begin(t.points), std::end(t.points), p);
  const Vec3 h = {t.previous_head.x + factor * (t.points[0].x - t.previous_head.x),
                  t.previous_head.y + factor * (t.points[0].y - t.previous_head.y),
                  t.previous_head.z + factor * (t.points[0].z - t.previous_head.z)};
  if (t.length <= 32)
    for (int32_t k = 0; k <= std::clamp(32 - t.length, 0, 32); ++k) p[k] = h;
  const float n = t.count <= 0 ? 1.0f : static_cast<float>(t.count);
  const float tail = t.tail_width * static_cast<float>(t.count) / 33.0f;
  const float f = static_cast<float>(30 - t.fade) / 30.0f;
  const float da = (t.head_alpha - t.tail_alpha) / n, dw = (t.head_width - tail) / n;
  const auto alpha = [&](int32_t k) { return t.head_alpha - da * static_cast<float>(k); };
  const auto width = [&](int32_t k) { return t.head_width - dw * static_cast<float>(k); };
  const auto byte = [&](float a) { return static_cast<uint8_t>(static_cast<int32_t>(f * a)); };
  for (int32_t j = 0; j < segments; ++j) {
    ModelVertex* quad = &v[static_cast<size_t>(4 * j)];
    if (j < 32 - t.length) {
      for (int c = 0; c < 4; ++c) {
        ref_put(quad[c], p[0], {0, 0, 0}, 0.0f, 0);
        std::fill(std::begin(quad[c].colour), std::end(quad[c].colour), uint8_t{0});
      }
      continue;
    }
    const Vec3 s0 = ref_side(p, j, eye);
    const Vec3 s1 = j == q - 1 ? s0 : ref_side(p, j + 1, eye);
    float w0 = 0, w1 = 0, a0 = 0, a1 = 0;
    if (j < t.count - 1) {
      w0 = width(j), w1 = width(j + 1), a0 = alpha(j), a1 = alpha(j + 1);
    } else if (j == t.count - 1) {
      w0 = width(j), a0 = alpha(j);
    }
    ref_put(quad[0], p[j], s0, w0, byte(a0));
    ref_put(quad[1], p[j], s0, -w0, byte(a0));
    ref_put(quad[2], p[j + 1], s1, w1, byte(a1));
    ref_put(quad[3], p[j + 1], s1, -w1, byte(a1));
  }
}

// Templates of several sizes with every attribute set, trails of every shape
// fed and aged between frames, four eyes and three head factors: each build
// into one buffer that took its template once (as the draw does) equals, to
// the byte, the reference on a fresh copy of the template.
TEST_F(Trails, BuildsIntoOneBufferMatchTheReferenceToTheByte) {
  uint32_t r = 3;
  const auto rnd = [&](float span) { return static_cast<float>(effects_random(r) % 2001) * span / 1000.0f - span; };
  // 128 vertices, a last quad before 32 (25), spare vertices (130, 7), more
  // quads than segments (200), one quad, and too few to build.
  std::vector<std::vector<ModelVertex>> templates = {ribbon};
  for (size_t size : {100, 130, 200, 4, 7, 3}) {
    std::vector<ModelVertex> t(size);
    for (ModelVertex& v : t) {
      for (float& x : v.position) x = rnd(5);
      for (float& x : v.normal) x = rnd(1);
      for (float& x : v.uv) x = rnd(1);
      for (uint8_t& c : v.colour) c = static_cast<uint8_t>(effects_random(r));
    }
    templates.push_back(t);
  }
  // Length 32 on a wobbling path with repeated points, 8, two pushes, a
  // negative length, one past 32, 0, a styled fading kind-2 one, one of
  // signed zeros, one whose steps lie either side of 0.1, and one started
  // later.
  const int32_t lengths[] = {32, 8, 32, -5, 40, 0, 32, 32, 32};
  std::vector<int32_t> slots;
  for (int32_t length : lengths) slots.push_back(fx_trail_start(*fx, {rnd(3), rnd(3), rnd(3)}, length, -1));
  fx->trails[slots[7]] = {};
  fx->trails[slots[7]].live = 1;
  for (Vec3& p : fx->trails[slots[7]].points) p = {-0.0f, -0.0f, -0.0f};
  fx->trails[slots[7]].previous_head = {-0.0f, -0.0f, -0.0f};
  const float tenth = 0.1f, diagonal = 0.0707106781f;
  const Vec3 steps[] = {{tenth, 0, 0},
                        {std::nextafter(tenth, 0.0f), 0, 0},
                        {std::nextafter(tenth, 1.0f), 0, 0},
                        {diagonal, diagonal, 0},
                        {std::nextafter(diagonal, 0.0f), diagonal, 0},
                        {std::nextafter(diagonal, 1.0f), diagonal, 0},
                        {std::nextafter(diagonal, 0.0f), std::nextafter(diagonal, 0.0f), 0}};
  for (int i = 0; i < 33; ++i)
    fx_trail_push(*fx, slots[8], i % 2 ? Vec3{0, 0, 0} : steps[static_cast<size_t>(i / 2) % std::size(steps)]);
  for (int i = 0; i < 20; ++i) {
    const float s = static_cast<float>(i);
    fx_trail_push(*fx, slots[0], i % 5 == 4 ? fx->trails[slots[0]].points[0] : Vec3{s, std::sin(s), 0.5f * s});
    fx_trail_push(*fx, slots[1], {rnd(4), rnd(4), rnd(4)});
    if (i < 2) fx_trail_push(*fx, slots[2], {0, s + 1, 0});
    if (i < 3) fx_trail_push(*fx, slots[7], {-0.0f, 0.05f * s, -0.0f});  // closer than 0.1
    fx_trail_push(*fx, slots[3], {s, 0, -s});
    fx_trail_push(*fx, slots[4], {0, s, s});
    fx_trail_push(*fx, slots[5], {s, s, 0});
    fx_trail_push_styled(*fx, slots[6], {s, 2, 0.01f * s}, 77, 2, 0x80FF0000u, 0.8f, 0.1f, 200.0f, 30.0f);
  }
  fx_trail_end(*fx, slots[6]);
  const Vec3 eyes[] = {{0, 0, 10}, {3, -2, 5}, {-7, 1, -4}, fx->trails[slots[0]].points[9]};
  std::vector<std::vector<uint8_t>> buffers;
  for (const auto& t : templates) {
    buffers.emplace_back(t.size() * sizeof(ModelVertex));
    std::memcpy(buffers.back().data(), t.data(), buffers.back().size());
  }
  for (int frame = 0; frame < 6; ++frame) {
    // Between frames the trails move on, fade, and one starts.
    fx_trail_push(*fx, slots[0], {static_cast<float>(frame), 1, -1});
    fx_trail_push_styled(*fx, slots[6], {0, 2, static_cast<float>(frame)}, 77, 2, 0x80FF0000u, 0.8f, 0.1f, 200.0f,
                         30.0f);
    fx_step_trails(*fx);
    if (frame == 3) slots.push_back(fx_trail_start(*fx, {1, 1, 1}, 16, -1));
    if (frame > 3) fx_trail_push(*fx, slots.back(), {1, 1 + static_cast<float>(frame), 1});
    for (const float factor : {0.0f, 0.5f, 1.0f})
      for (const Vec3& eye : eyes)
        for (size_t k = 0; k < templates.size(); ++k)
          for (int32_t s : slots) {
            const FxTrail& t = fx->trails[s];
            fx_trail_write(t, factor, eye, buffers[k].data(), templates[k].size());
            std::vector<ModelVertex> want = templates[k];
            reference_ribbon(t, factor, eye, want);
            ASSERT_EQ(std::memcmp(buffers[k].data(), want.data(), buffers[k].size()), 0)
                << "frame " << frame << " trail " << s << " template " << templates[k].size() << " factor " << factor
                << " eye " << eye.x;
          }
  }
  // The list form is the same build.
  std::vector<ModelVertex> v = ribbon, want = ribbon;
  fx_trail_build(fx->trails[slots[1]], 0.25f, eyes[1], v);
  reference_ribbon(fx->trails[slots[1]], 0.25f, eyes[1], want);
  EXPECT_EQ(std::memcmp(v.data(), want.data(), v.size() * sizeof(ModelVertex)), 0);
}

// ---- particles ----

FxBillboard billboard(float x, float y, float z, int32_t kind = 0, float size = 1.0f) {
  FxBillboard b{};
  b.position = b.second = {x, y, z};
  b.size = size;
  b.colour[0] = 0.25f, b.colour[1] = 0.5f, b.colour[2] = 0.75f;
  b.alpha = 1.0f;
  b.kind = kind;
  return b;
}

// Billboards are given (x, y, -depth): the identity camera negates z.
TEST(ParticleDraw, SortsFarFirstLaterFirstOnTiesAndDropsNegativeDepths) {
  std::vector<FxBillboard> list;
  uint32_t r = 7;
  for (int i = 0; i < 300; ++i) {
    const float depth = static_cast<float>(effects_random(r) % 40) - 5.0f;  // ties and negatives
    list.push_back(billboard(static_cast<float>(i), 0, -depth));
  }
  std::vector<FxQuadInstance> quads;
  fx_draw_particles(list, 1.0f, kFxIdentity, quads);
  std::vector<int> expected;
  for (int i = 0; i < 300; ++i)
    if (-list[static_cast<size_t>(i)].position.z >= 0) expected.push_back(i);
  std::sort(expected.begin(), expected.end(), [&](int a, int b) {
    const float da = -list[static_cast<size_t>(a)].position.z, db = -list[static_cast<size_t>(b)].position.z;
    return std::make_pair(-da, -a) < std::make_pair(-db, -b);
  });
  std::vector<int> got;
  for (const FxQuadInstance& q : quads) got.push_back(static_cast<int>(q.values[0]));
  EXPECT_EQ(got, expected);
}

// Draws one billboard at each depth (a depth of 0 keeps its sign, x and y
// being negative for -0) and checks the order against the rule, far first
// and the later of equal depths first, and each kept depth to the bit.
void expect_depth_order(const std::vector<float>& depths) {
  Mat4 view = kFxIdentity;
  view.m[14] = -0.0f;  // with x, y < 0 a depth of 0 stays -0
  std::vector<FxBillboard> list;
  for (size_t i = 0; i < depths.size(); ++i) {
    const float depth = depths[i];
    const float side = depth == 0.0f && !std::signbit(depth) ? 1.0f : -1.0f;
    FxBillboard b = billboard(side, side, depth == 0.0f ? 0.0f : -depth);
    b.colour[0] = static_cast<float>(i);
    list.push_back(b);
  }
  std::vector<FxQuadInstance> quads;
  fx_draw_particles(list, 1.0f, view, quads);
  std::vector<int> expected;
  for (size_t i = 0; i < depths.size(); ++i)
    if (depths[i] >= 0.0f) expected.push_back(static_cast<int>(i));
  std::sort(expected.begin(), expected.end(), [&](int a, int b) {
    const float da = depths[static_cast<size_t>(a)], db = depths[static_cast<size_t>(b)];
    return da > db || (da == db && a > b);
  });
  ASSERT_EQ(quads.size(), expected.size());
  for (size_t k = 0; k < quads.size(); ++k) {
    const int i = expected[k];
    ASSERT_EQ(quads[k].values[4], static_cast<float>(i)) << "place " << k;
    const float want = depths[static_cast<size_t>(i)], got = quads[k].values[2];
    EXPECT_EQ(std::memcmp(&want, &got, sizeof got), 0) << "place " << k;
  }
}

// A full list mixing signed zeros (equal), subnormals, the largest floats,
// NaN and negative depths (both dropped) with spread depths; and lists whose
// depths differ only in their lowest, middle or highest bits, some with
// dropped depths among them. The sort takes only the bits in which drawn
// depths differ, so these make one, two and three passes, passes skipped
// for a digit that no depth changes (whole numbers leave the low bits 0),
// and no pass at all (one depth drawn, or one value).
TEST(ParticleDraw, SortMatchesTheDepthRuleOnSpecialDepths) {
  const float special[] = {0.0f,        -0.0f,   1e-40f,        2e-45f, 1.17549435e-38f, 1.0f,
                           1.00000012f, 3.4e38f, std::nanf(""), -1.0f,  -1e-40f,         40.0f};
  std::vector<float> full;
  uint32_t r = 3;
  for (int i = 0; i < kFxMaxBillboards; ++i) {
    const uint32_t pick = effects_random(r);
    full.push_back(pick % 3 ? special[pick % std::size(special)]
                            : static_cast<float>(effects_random(r) % 100000) * 0.001f);
  }
  expect_depth_order(full);
  // Depths a number of ulps above 1.
  auto above_one = [](uint32_t ulps) {
    const uint32_t bits = 0x3f800000u + ulps;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  };
  const float dropped[] = {-2.0f, std::nanf(""), -0.5f};
  for (const bool with_dropped : {false, true}) {
    for (const uint32_t step : {1u, 1024u, 1u << 21, 1u << 23}) {  // 1 + step ulps x 0..4
      std::vector<float> close;
      for (int i = 0; i < 41; ++i) {
        const uint32_t pick = effects_random(r);
        close.push_back(with_dropped && pick % 4 == 0 ? dropped[pick % 3] : above_one(step * (pick % 5)));
      }
      SCOPED_TRACE(testing::Message() << "step " << step << (with_dropped ? " with dropped" : ""));
      expect_depth_order(close);
    }
    // 17 bits in two digits that both move; 27 bits in three digits of 9,
    // the middle one the same for every depth.
    std::vector<float> two, outer;
    for (int i = 0; i < 300; ++i) {
      const uint32_t pick = static_cast<uint32_t>(effects_random(r)) << 15 | static_cast<uint32_t>(effects_random(r));
      const bool drop = with_dropped && pick % 7 == 0;
      two.push_back(drop ? dropped[pick % 3] : above_one(pick % (1u << 17)));
      outer.push_back(drop ? dropped[pick % 3] : above_one((pick >> 9) % 256 << 18 | pick % 512));
    }
    two.push_back(above_one(0)), two.push_back(above_one((1u << 17) - 1));
    outer.push_back(above_one(0)), outer.push_back(above_one(255u << 18 | 511));
    SCOPED_TRACE(with_dropped ? "with dropped" : "");
    expect_depth_order(two);
    expect_depth_order(outer);
  }
  expect_depth_order({2.0f, -1.0f, 2.0f, std::nanf(""), 2.0f, 2.0f});
  expect_depth_order({-1.0f, 3.0f, -2.0f});
  expect_depth_order({-1.0f, std::nanf("")});
  expect_depth_order({});
}

TEST(ParticleDraw, InstanceFieldsCellsAndInterpolation) {
  FxBillboard b = billboard(2, 0, -8);
  b.second = {0, 0, -4};
  b.cell = 9;
  b.spin = 2.0f * 3.14159265f + 0.5f;  // brought into [-pi, pi]
  b.additive = 1;
  FxBillboard off_atlas = billboard(0, 0, -1);
  off_atlas.cell = 22;
  std::vector<FxQuadInstance> quads;
  fx_draw_particles({b, off_atlas}, 0.5f, kFxIdentity, quads);
  ASSERT_EQ(quads.size(), 2u);
  const float* v = quads[0].values;
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_FLOAT_EQ(v[2], 6.0f);
  EXPECT_EQ(v[3], 0.0f);
  EXPECT_EQ(v[4], 0.25f);
  EXPECT_EQ(v[8], 0.125f);
  EXPECT_EQ(v[9], 0.25f);
  EXPECT_NEAR(v[10], std::cos(0.5f), 1e-5f);
  EXPECT_NEAR(v[11], std::sin(0.5f), 1e-5f);
  EXPECT_EQ(quads[1].values[8], 0.0f);
  EXPECT_EQ(quads[1].values[9], 0.0f);
  EXPECT_EQ(quads[1].values[3], 1.0f);
}

TEST(ParticleDraw, SatellitesCircleTheirLeaderScaledByItsDistance) {
  // A satellite before any leader sits around the camera's origin.
  std::vector<FxBillboard> list = {billboard(1, 0, 0, FX_MODE_SATELLITE, 0.5f), billboard(0, 0, -20, FX_MODE_LEADER),
                                   billboard(1, 0, 0, FX_MODE_SATELLITE, 0.5f)};
  std::vector<FxQuadInstance> quads;
  fx_draw_particles(list, 1.0f, kFxIdentity, quads);
  ASSERT_EQ(quads.size(), 3u);
  // Order: satellite at 20 (index 2), leader at depth 19, first satellite at 0.
  EXPECT_FLOAT_EQ(quads[0].values[0], 1.0f);  // 0.5 x factor 2
  EXPECT_FLOAT_EQ(quads[0].values[2], 20.0f);
  EXPECT_FLOAT_EQ(quads[0].values[10], 1.0f);
  EXPECT_FLOAT_EQ(quads[1].values[10], 3.5f);  // the leader's size x 3.5
  EXPECT_FLOAT_EQ(quads[2].values[0], 0.5f);
  EXPECT_FLOAT_EQ(quads[2].values[2], 0.0f);
}

TEST(ParticleDraw, StreaksFillTowardsTheirAnchorWithinTheCap) {
  std::vector<FxQuadInstance> quads;
  fx_draw_particles({billboard(0, 0, -10, 3), billboard(0, 0, -25, 4)}, 1.0f, kFxIdentity, quads);
  ASSERT_EQ(quads.size(), 17u);
  EXPECT_FLOAT_EQ(quads[0].values[2], 25.0f);
  EXPECT_FLOAT_EQ(quads[1].values[2], 24.0f);
  // The last copy on the anchor comes after the anchor (later on a tie).
  EXPECT_FLOAT_EQ(quads[15].values[2], 10.0f);
  fx_draw_particles({billboard(0, 0, -10, 5), billboard(0, 0, -16, 6)}, 1.0f, kFxIdentity, quads);
  EXPECT_EQ(quads.size(), 5u);
  // 2,424 billboards leave room for 15 copies; 2,425 don't.
  for (size_t taken : {2424u, 2425u}) {
    std::vector<FxBillboard> list(taken - 1, billboard(0, 0, -1));
    list.push_back(billboard(0, 0, -2, 4));
    fx_draw_particles(list, 1.0f, kFxIdentity, quads);
    EXPECT_EQ(quads.size(), taken == 2424 ? 2439u : 2425u);
  }
  std::vector<FxBillboard> many(2500, billboard(0, 0, -1));
  fx_draw_particles(many, 1.0f, kFxIdentity, quads);
  EXPECT_EQ(quads.size(), 2440u);
}

// The kinds the tests above leave out, each against another billboard's
// depth: 9 sorts 2 nearer and keeps its place, 7 and 8 make a streak of 3
// copies, kinds past the table (and negative ones) draw plain.
TEST(ParticleDraw, NearerAndThirdStreakKindsAndUnknownKindsDrawPlain) {
  struct Case {
    std::vector<FxBillboard> list;
    std::vector<float> depths;  // of the quads in order
  };
  const Case cases[] = {
      {{billboard(0, 0, -10, FX_MODE_NEAR), billboard(0, 0, -9)}, {9, 10}},
      {{billboard(0, 0, -10, FX_MODE_NEAR), billboard(0, 0, -7.5f)}, {10, 7.5f}},
      {{billboard(0, 0, -10, 7), billboard(0, 0, -16, 8)}, {16, 14, 12, 10, 10}},
      {{billboard(0, 0, -5, 10), billboard(0, 0, -6, -1), billboard(0, 0, -4, 1 << 30)}, {6, 5, 4}},
  };
  for (const Case& c : cases) {
    std::vector<FxQuadInstance> quads;
    fx_draw_particles(c.list, 1.0f, kFxIdentity, quads);
    std::vector<float> got;
    for (const FxQuadInstance& q : quads) got.push_back(q.values[2]);
    EXPECT_EQ(got, c.depths);
    for (const FxQuadInstance& q : quads) EXPECT_EQ(q.values[10], 1.0f);  // no kind's size but the leader's
  }
}

TEST(ParticleDraw, EmitAppendsInstancesOnWholeUnitsAndOneItem) {
  FrameArena arena;
  Mat4 projection;
  mat4_scaling(&projection, 2, 3, 4);
  fx_emit_billboards({}, 5, projection, arena);
  EXPECT_TRUE(arena.items.empty());
  arena.instances.resize(50, 0xAB);
  arena.data.resize(3);
  std::vector<FxQuadInstance> quads(3);
  quads[1].values[0] = 42.0f;
  fx_emit_billboards(quads, -1, projection, arena);
  ASSERT_EQ(arena.items.size(), 1u);
  const DrawItem& item = arena.items[0];
  EXPECT_EQ(item.program, DrawProgram::particles);
  EXPECT_EQ(item.first, 2u);
  EXPECT_EQ(item.count, 3u);
  EXPECT_EQ(item.texture_set.slots[0].texture, 0);
  ASSERT_EQ(arena.instances.size(), 5u * 48u);
  EXPECT_EQ(arena.instances[60], 0);  // the gap is zero
  float x;
  std::memcpy(&x, arena.instances.data() + 3 * 48, 4);
  EXPECT_EQ(x, 42.0f);
  EXPECT_EQ(item.data_size, 64u);
  EXPECT_EQ(item.data_offset, 16u);
  EXPECT_EQ(std::memcmp(arena.data.data() + item.data_offset, projection.m, 64), 0);
}

// ---- queued and first-person models ----

struct OverlayModels : ::testing::Test {
  EffectsPtr fx = make_pass_fx();
  SlotModel glow = fixtures::effect_quad_model(0, 1.0f);
  void SetUp() override {
    EffectModelSet s;
    s.set.first_slot = 1245;
    for (int i = 0; i < 21; ++i) {
      SlotModel m = fixtures::effect_quad_model(i, 1.0f);
      m.sections.push_back(m.sections[0]);
      s.set.models.push_back(m);
      s.meshes.mesh_ids.push_back(200 + i);
      fx->assets.model_ids.push_back({1245 + i, 0, i});
    }
    fx->assets.model_sets.push_back(std::move(s));
  }
};

TEST_F(OverlayModels, TheFirstMeterWidensOnlyPastFourThirds) {
  SceneHud hud;
  hud.on = 1;
  HudModelItem item;
  item.model = 1245;
  item.colour = 0xFF334455u;
  item.fill = 0.5f;
  hud.model_items = {item};
  hud.cell_offsets[0][0] = 0.25f;
  hud.cell_offsets[0][1] = 0.75f;
  for (float aspect : {16.0f / 9.0f, 4.0f / 3.0f}) {
    std::vector<DrawListEntry> items;
    fx_draw_models(*fx, hud, glow, -1, aspect, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NEAR(items[0].matrix.m[0], aspect > 1.5f ? 1.3333334f : 1.0f, 1e-5f);
    EXPECT_EQ(items[0].list, 11);
    EXPECT_EQ(items[0].flags, 0x20u);
    EXPECT_EQ(items[0].colour, 0xFF334455u);
    EXPECT_EQ(items[0].extra[5], 0.25f);
    EXPECT_EQ(items[0].extra[6], 0.75f);
  }
  EXPECT_EQ(fx->assets.model_sets[0].set.models[0].sections[1].power, 0.5f);
}

TEST_F(OverlayModels, SpriteItemsNeedAMeshAndATexture) {
  SceneHud hud;
  hud.on = 1;
  HudModelItem unknown;
  unknown.model = 77;
  hud.model_items = {unknown};
  HudSpriteItem drawn, hidden;
  drawn.texture = 9;
  drawn.colour = 0x80FFFFFFu;
  hidden.texture = -1;
  hud.sprite_items = {drawn, hidden};
  std::vector<DrawListEntry> items;
  fx_draw_models(*fx, hud, glow, -1, 1.0f, items);
  EXPECT_TRUE(items.empty());
  fx_draw_models(*fx, hud, glow, 4, 1.0f, items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].texture_override, 9);
  EXPECT_EQ(items[0].mesh, 4);
  EXPECT_EQ(items[0].colour, 0x80FFFFFFu);
  hud.on = 0;
  items.clear();
  fx_draw_models(*fx, hud, glow, 4, 1.0f, items);
  EXPECT_TRUE(items.empty());
}

TEST_F(OverlayModels, QueuedModelsAreDimmedAndQuadsFaceTheEye) {
  fx->assets.quad_models[1] = fixtures::effect_quad_model(0, 1.0f);
  fx->assets.quad_mesh = 8;
  fx->dim_factor = 0.5f;
  Mat4 turned;
  mat4_rotation_y(&turned, 1.0f);
  turned.m[14] = 10.0f;
  fx->queued_models = {{1250, kFxIdentity, 0}, {300, turned, 1}};
  std::vector<DrawListEntry> items;
  fx_draw_queued_models(*fx, kFxIdentity, {0, 0, 0}, items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].colour, 0xFF808080u);
  EXPECT_EQ(items[0].flags, 0u);
  EXPECT_EQ(items[0].mesh, 205);
  EXPECT_EQ(items[1].texture_base, 300);
  EXPECT_EQ(items[1].flags, 0x8020u);
  // Facing the eye whatever the matrix's turn: the z column runs along the
  // view line.
  EXPECT_NEAR(items[1].matrix.m[10], 1.0f, 1e-5f);
  EXPECT_NEAR(items[1].matrix.m[8], 0.0f, 1e-5f);
}

}  // namespace
