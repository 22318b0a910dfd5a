// Draw-list entries: part groups, sorting, buckets and the box tests.
#include "src/battle/draw_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

Mat4 identity() {
  Mat4 m;
  mat4_identity(&m);
  return m;
}

// The node's run splits into g0 opaque sections, then g1 middle ones, then the rest. Nothing here
// clips it to `parts`, so a case can place it before the first section or past the last.
SlotModel one_node_model(int32_t parts, int32_t first, int32_t count, int32_t g0, int32_t g1) {
  SlotModel model;
  model.sections.resize(static_cast<size_t>(parts));
  ModelNode node;
  node.first_section = first;
  node.section_count = count;
  node.opaque_count = g0;
  node.middle_count = g1;
  model.nodes.push_back(node);
  return model;
}

// In the overrun case the opaque run takes parts 0 and 1, the middle run would be 2 to 4 of only 4
// parts, and the rest would start at 5, so one entry is left. With first part -2 the opaque run,
// -2 to -1, is dropped and the rest starts at -2 + 2 = 0.
TEST(DrawListEmission, PartGroupsTakeTheirKeysAndDropRunsPastTheEnd) {
  struct Case {
    const char* name;
    int32_t parts, first, count, g0, g1;
    uint32_t flags;
    std::vector<std::pair<uint32_t, int32_t>> want;  // (key, part count); the run starts follow
    std::vector<int32_t> starts;
  } cases[] = {
      {"rest only", 3, 0, 3, 0, 0, 0, {{0x550000, 3}}, {0}},
      {"all three groups", 6, 0, 6, 1, 2, 0, {{0x150000, 1}, {0x950000, 2}, {0x550000, 3}}, {0, 1, 3}},
      // Groups past the last part are dropped whole.
      {"overrun drops later groups", 4, 0, 6, 2, 3, 0, {{0x150000, 2}}, {0}},
      // The dropped group still advances the offset for the next one.
      {"negative first part", 4, -2, 3, 2, 0, 0, {{0x550000, 1}}, {0}},
      {"farthest flag", 3, 0, 3, 1, 1, kDrawFarthest, {{0x550000, 1}, {0x550000, 1}, {0x550000, 1}}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SlotModel model = one_node_model(c.parts, c.first, c.count, c.g0, c.g1);
    std::vector<DrawListEntry> entries;
    scene_emit_model_items(model, 7, 3, identity(), 2, c.flags, identity(), entries);
    ASSERT_EQ(entries.size(), c.want.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].key, c.want[i].first);
      EXPECT_EQ(entries[i].part_count, c.want[i].second);
      // Entries point into the model's own section array, so the difference is the run's first
      // part, and the model has to outlive its entries.
      EXPECT_EQ(entries[i].parts - model.sections.data(), c.starts[i]);
      EXPECT_EQ(entries[i].mesh, 7);
      EXPECT_EQ(entries[i].texture_base, 3);
      EXPECT_EQ(entries[i].texture_override, -1);
      EXPECT_EQ(entries[i].colour, 0xFFFFFFFFu);
      if (c.flags & kDrawFarthest) {
        EXPECT_TRUE(std::isinf(entries[i].depth));
      }
    }
  }
}

// Emission takes shortcuts for untransformed nodes and affine matrices; the
// entries must still hold, bit for bit, the full products' matrix and depth.
TEST(DrawListEmission, MatricesAndDepthsAreTheFullProductsBitForBit) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Negative zeros tell a real product from a copied matrix: -0.0f + 0.0f is +0.0f in IEEE
  // arithmetic, so summing all terms can change a sign bit that a shortcut would carry over.
  Mat4 signed_zeros = identity();
  signed_zeros.m[1] = -0.0f, signed_zeros.m[4] = -0.0f, signed_zeros.m[12] = 3.5f, signed_zeros.m[14] = -0.0f;
  Mat4 scaled = signed_zeros;
  scaled.m[0] = -2.25f, scaled.m[5] = 1e-30f, scaled.m[13] = -7.0f;
  // Breaks the affine bottom row: w becomes 0.5 * x, which is 0.75 for the plain node's centre x
  // of 1.5, so leaving out the divide would show in the depth.
  Mat4 projective = scaled;
  projective.m[3] = 0.5f, projective.m[15] = 0.0f;
  // Infinity * 0 is NaN, so a shortcut that skips the zero factors of an untransformed node would
  // give other bits than the full product.
  Mat4 with_inf = scaled, with_nan = scaled;
  with_inf.m[8] = inf;
  with_nan.m[6] = nan;
  Mat4 perspective = identity();
  perspective.m[11] = -1.0f, perspective.m[15] = 0.0f, perspective.m[14] = -0.2f;
  ModelNode plain;
  plain.center[0] = 1.5f, plain.center[1] = -0.0f, plain.center[2] = 4.0f;
  ModelNode moved = plain;
  moved.translation[1] = 2.0f, moved.euler[2] = 0.7f, moved.scale[0] = 3.0f;
  for (const ModelNode& root_node : {plain, moved}) {
    SlotModel model;
    model.sections.resize(1);
    model.nodes = {root_node, plain};  // a plain child under the root
    for (ModelNode& n : model.nodes) n.section_count = n.opaque_count = 1;
    model.nodes[1].parent = 0;
    for (const Mat4& root : {signed_zeros, scaled, projective, with_inf, with_nan}) {
      for (const Mat4& view : {identity(), perspective}) {
        std::vector<DrawListEntry> entries;
        scene_emit_model_items(model, 1, 0, root, 2, 0, view, entries);
        ASSERT_EQ(entries.size(), 2u);
        Mat4 world = root;
        for (size_t i = 0; i < 2; ++i) {
          // Chains root * local 0, then that * local 1. The running matrix is right only because
          // node 1's parent is node 0; a second child of the root would need its parent's matrix
          // kept.
          world = scene_mat4_product(world, scene_node_local_matrix(model.nodes[i]));
          Vec3 in_world, in_view;
          // These numbers repeat plain.center, which `moved` copies, so they have to change
          // together.
          mat4_project_point(&in_world, {1.5f, -0.0f, 4.0f}, world);
          mat4_project_point(&in_view, in_world, view);
          const float depth = mat4_vec3_length(in_view);
          // Compared as bytes because == takes -0.0f for 0.0f and never matches a NaN with itself,
          // and both occur in these matrices.
          EXPECT_EQ(std::memcmp(&entries[i].matrix, &world, sizeof world), 0) << "node " << i;
          EXPECT_EQ(std::memcmp(&entries[i].depth, &depth, sizeof depth), 0) << "node " << i;
        }
      }
    }
  }
}

// Every member, floats by their bits (the padding aside).
void expect_same_entry(const DrawListEntry& a, const DrawListEntry& b) {
  const auto bits = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  EXPECT_EQ(a.list, b.list);
  EXPECT_TRUE(bits(a.depth, b.depth)) << a.depth << " " << b.depth;
  EXPECT_EQ(a.key, b.key);
  EXPECT_EQ(a.parts, b.parts);
  EXPECT_EQ(a.part_count, b.part_count);
  EXPECT_EQ(a.mesh, b.mesh);
  EXPECT_EQ(a.texture_base, b.texture_base);
  EXPECT_EQ(a.texture_override, b.texture_override);
  EXPECT_TRUE(bits(a.matrix, b.matrix));
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.colour, b.colour);
  EXPECT_TRUE(bits(a.box_centre, b.box_centre));
  EXPECT_TRUE(bits(a.box_half, b.box_half));
  EXPECT_TRUE(bits(a.extra, b.extra));
}

// One emitter made per model serves every root after it: each emit appends
// what scene_emit_model_items appends for that root, shortcut or not.
TEST(DrawListEmission, AnEmitterAppendsWhatTheWholeWalkAppends) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  Mat4 turned = identity();
  turned.m[0] = -0.75f, turned.m[2] = -0.0f, turned.m[3] = -0.0f, turned.m[8] = -1.5f, turned.m[12] = 2.0f;
  turned.m[14] = -9.0f;
  Mat4 projective = turned;
  projective.m[3] = 0.5f, projective.m[15] = 0.0f;
  Mat4 with_inf = turned, with_nan = turned;
  with_inf.m[13] = -inf;
  with_nan.m[5] = nan;
  Mat4 perspective = identity();
  perspective.m[11] = -1.0f, perspective.m[15] = 0.0f, perspective.m[14] = -0.2f;
  Mat4 moved_view = identity();
  moved_view.m[12] = 0.25f, moved_view.m[14] = -30.0f;

  ModelNode lone;
  lone.center[0] = 0.5f, lone.center[1] = -0.0f, lone.center[2] = 3.0f;
  lone.half[0] = 1.0f, lone.half[1] = 2.0f, lone.half[2] = 0.5f;
  // 1 opaque and 2 middle of 6 sections leave 3 for the rest: three entries. With only 2 parts the
  // middle run, 1 to 2, already passes the end.
  lone.section_count = 6, lone.opaque_count = 1, lone.middle_count = 2;
  ModelNode moved = lone, no_parts = lone, child = lone;
  moved.euler[1] = 0.3f;
  no_parts.section_count = no_parts.opaque_count = no_parts.middle_count = 0;
  child.parent = 0;
  struct Case {
    const char* name;
    int32_t parts;
    std::vector<ModelNode> nodes;
    size_t entries;  // for each root
  } cases[] = {
      {"lone plain node, three groups", 6, {lone}, 3},
      {"lone plain node, the later groups past the parts", 2, {lone}, 1},
      {"lone plain node without parts", 0, {no_parts}, 0},
      {"lone node with a transform of its own", 6, {moved}, 3},
      {"plain root with a child", 6, {lone, child}, 6},
      {"no nodes", 6, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlotModel model;
    model.sections.resize(static_cast<size_t>(c.parts));
    model.nodes = c.nodes;
    for (uint32_t flags : {0u, kDrawFarthest | kDrawColour}) {
      // Made once per flag set and used for 5 roots * 3 views = 15 emits, so anything one emit
      // left behind in the emitter, say from the infinite root, would show in a later one.
      ModelEmitter emitter;
      scene_model_emitter_init(emitter, model, 4, 7, 9, flags);
      for (const Mat4& root : {identity(), turned, projective, with_inf, with_nan}) {
        for (const Mat4& view : {identity(), perspective, moved_view}) {
          std::vector<DrawListEntry> want, got;
          scene_emit_model_items(model, 4, 7, root, 9, flags, view, want);
          scene_model_emitter_emit(emitter, root, view, got);
          // Pins the count itself, since two empty lists would also agree with each other.
          ASSERT_EQ(want.size(), c.entries);
          ASSERT_EQ(got.size(), want.size());
          for (size_t i = 0; i < got.size(); ++i) expect_same_entry(got[i], want[i]);
        }
      }
    }
  }
}

TEST(DrawListEmission, PartEntryInitResetsTheTail) {
  // The fields set here start with values the init would not write, so the checks show which are
  // kept (list, depth and key, left to the caller) and which are overwritten.
  DrawListEntry e;
  e.list = 3;
  e.depth = 5;
  e.key = 9;
  e.part_count = 4;
  e.texture_base = 8;
  e.colour = 1;
  e.extra[9] = 2;
  ModelSection part;
  Mat4 m = identity();
  m.m[12] = 4;
  scene_part_entry_init(e, &part, 11, 22, m, 0x20);
  EXPECT_EQ(e.list, 3);
  EXPECT_EQ(e.depth, 5);
  EXPECT_EQ(e.key, 9u);
  EXPECT_EQ(e.parts, &part);
  EXPECT_EQ(e.part_count, 1);
  EXPECT_EQ(e.mesh, 11);
  EXPECT_EQ(e.texture_base, 0);
  EXPECT_EQ(e.texture_override, 22);
  EXPECT_EQ(e.matrix.m[12], 4);
  EXPECT_EQ(e.flags, 0x20u);
  EXPECT_EQ(e.colour, 0xFFFFFFFFu);
  EXPECT_EQ(e.extra[9], 0);
}

// The reference order for the sort: keys ascending, then depth in a direction taken from bits
// 0xC00000. 0x950000 and 0x550000 each have one of them set and go farthest first; 0x150000 has
// neither and goes nearest first. NaN depths would break the strict weak ordering std::stable_sort
// requires.
bool part_order(const DrawListEntry* a, const DrawListEntry* b) {
  if (a->key != b->key) return a->key < b->key;
  if (a->key & 0xC00000u) return a->depth > b->depth;
  return a->depth < b->depth;
}

TEST(DrawListSort, GroupsAndDirectionsFollowTheKeys) {
  std::vector<DrawListEntry> entries(7);
  const std::pair<uint32_t, float> kd[] = {{0x950000, 1}, {0x550000, 2}, {0x150000, 9}, {0x550000, 8},
                                           {0x150000, 1}, {0x950000, 5}, {0x550000, 0}};
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].key = kd[i].first;
    entries[i].depth = kd[i].second;
  }
  entries[6].depth = std::numeric_limits<float>::infinity();  // emitted with the farthest flag
  DrawList list;
  for (const auto& e : entries) list.push_back(&e);
  scene_sort_draw_list(list);
  // Indices into entries: the 0x150000 pair by depths 1, 9; then 0x550000 by infinity, 8, 2; then
  // 0x950000 by 5, 1.
  const std::vector<size_t> want = {4, 2, 6, 3, 1, 5, 0};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(list[i], &entries[want[i]]) << i;
}

TEST(DrawListSort, MatchesStableSortOnRandomKeysAndDepths) {
  std::mt19937 rng(63);
  const uint32_t keys[] = {0x150000, 0x550000, 0x950000, 0x400000, 0xC50000, 0x10, 0xFFFFFFFF};
  for (size_t n : {0u, 1u, 2u, 7u, 8u, 9u, 17u, 64u, 1000u, 4097u}) {
    std::vector<DrawListEntry> entries(n);
    for (auto& e : entries) {
      e.key = keys[rng() % 7];
      e.depth = static_cast<float>(rng() % 12);  // many ties: stability shows
    }
    DrawList mine, want;
    for (const auto& e : entries) mine.push_back(&e);
    want = mine;
    scene_sort_draw_list(mine);
    std::stable_sort(want.begin(), want.end(), part_order);
    // Pointers are compared, not values, so two tied entries that swapped places fail too.
    EXPECT_EQ(mine, want) << n;
  }
}

TEST(DrawListSort, NanDepthsStayInBoundsAndKeepEveryEntry) {
  std::vector<DrawListEntry> entries(300);
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].key = 0x550000;
    entries[i].depth = (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(i % 17);
  }
  DrawList list;
  for (const auto& e : entries) list.push_back(&e);
  scene_sort_draw_list(list);
  DrawList sorted = list;
  // NaN leaves no defined order to expect, so only a permutation is asked for. Sorting by address
  // restores the order of the entries array, and a lost or doubled pointer would differ from
  // `all`.
  std::sort(sorted.begin(), sorted.end());
  DrawList all;
  for (const auto& e : entries) all.push_back(&e);
  EXPECT_EQ(sorted, all);
}

TEST(DrawListBuckets, EntriesGoToTheirListsInOrderAndStrayNumbersAreDropped) {
  std::vector<DrawListEntry> entries(6);
  // -1 and 17 fall outside lists 0 to 16, leaving 4 of the 6 entries; the two for list 2 check
  // that their order is kept.
  const int32_t lists[] = {2, 16, -1, 2, 17, 0};
  for (size_t i = 0; i < 6; ++i) entries[i].list = lists[i];
  DrawLists buckets;
  buckets[5].push_back(&entries[0]);  // stale from an earlier view
  scene_bucket_draw_lists(entries, buckets);
  EXPECT_EQ(buckets[2], (DrawList{&entries[0], &entries[3]}));
  EXPECT_EQ(buckets[16], (DrawList{&entries[1]}));
  EXPECT_EQ(buckets[0], (DrawList{&entries[5]}));
  EXPECT_TRUE(buckets[5].empty());
  size_t total = 0;
  for (const auto& l : buckets) total += l.size();
  EXPECT_EQ(total, 4u);
}

// Zero extents count as visible wherever the box stands, even at 100 on each axis: no size means
// no culling, not an empty box.
TEST(DrawListBoxes, VisibilityAgainstTheClipCube) {
  struct Case {
    const char* name;
    Vec3 centre, half;
    float w;  // the view-projection's w row constant (0: w = 0 for every corner)
    bool visible;
  } cases[] = {
      {"zero extents anywhere", {100, 100, 100}, {0, 0, 0}, 1, true},
      {"inside", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, 1, true},
      {"straddles the near plane", {0, 0, -1}, {0.5f, 0.5f, 0.5f}, 1, true},
      {"behind the far plane", {0, 0, 3}, {0.5f, 0.5f, 0.5f}, 1, false},
      {"left of the view", {-3, 0, 0}, {0.5f, 0.5f, 0.5f}, 1, false},
      {"above the view", {0, 3, 0}, {0.5f, 0.5f, 0.5f}, 1, false},
      {"w zero, all positive", {3, 3, 3}, {0.5f, 0.5f, 0.5f}, 0, false},
      {"w zero, signs mixed", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mat4 vp = identity();
    // Each corner keeps its x, y and z and gets w = c.w. At w = 1 the near-plane box spans z -1.5
    // to -0.5, which crosses -1 but would lie wholly outside a cube starting at 0. At w = 0 only
    // signs are left: corners from 2.5 to 3.5 share one side, those from -0.5 to 0.5 don't.
    vp.m[15] = c.w;
    EXPECT_EQ(scene_box_visible(c.centre, c.half, identity(), vp), c.visible);
  }
  // The node matrix moves the box before the test; a negative w divides by |w|.
  Mat4 far = identity();
  far.m[14] = 10;
  EXPECT_FALSE(scene_box_visible({0, 0, 0}, {1, 1, 1}, far, identity()));
  Mat4 flip = identity();
  flip.m[15] = -1;
  EXPECT_FALSE(scene_box_visible({0, 0, 3}, {0.5f, 0.5f, 0.5f}, identity(), flip));
}

// The box spans 0 to 2, 1 to 3 and 2 to 4. Zero half-extents leave nothing strictly inside, so
// even the centre fails, unlike the visibility test, which passes boxes without extents.
TEST(DrawListBoxes, PointInBoxIsStrict) {
  const Vec3 c{1, 2, 3}, h{1, 1, 1};
  EXPECT_TRUE(scene_point_in_box({1.5f, 2, 3}, c, h));
  EXPECT_FALSE(scene_point_in_box({2, 2, 3}, c, h));  // on the face
  EXPECT_FALSE(scene_point_in_box({1, 2, 4.5f}, c, h));
  EXPECT_FALSE(scene_point_in_box({1, 2, 3}, c, {0, 0, 0}));
}

}  // namespace
