#include "src/battle/draw_lists.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Emission {
  const SlotModel& model;
  int32_t mesh;
  int32_t texture_base;
  int32_t list;
  uint32_t flags;
  const Mat4& view;
  std::vector<DrawListEntry>& entries;
};

// mat4_project_point, which every emitted node's depth pays twice: where w
// comes out exactly 1 (any affine matrix) its divides change nothing and are
// left out.
Vec3 project_point(const Vec3& p, const Mat4& m) {
  const float* e = m.m;
  const float w = e[3] * p.x + e[7] * p.y + e[11] * p.z + e[15];
  if (w != 1.0f) {
    Vec3 out;
    mat4_project_point(&out, p, m);
    return out;
  }
  return {e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12], e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
          e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14]};
}

#if defined(__SSE2__)
template <int K>
__m128 lane(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K));
}

// m x (x, y, z, 1) with w in the fourth lane: project_point's products and
// sums in its order, four rows at a time.
__m128 transform(const Mat4& m, __m128 x, __m128 y, __m128 z) {
  const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m.m), x), _mm_mul_ps(_mm_loadu_ps(m.m + 4), y));
  return _mm_add_ps(_mm_add_ps(r, _mm_mul_ps(_mm_loadu_ps(m.m + 8), z)), _mm_loadu_ps(m.m + 12));
}
#endif

float node_depth(const Vec3& centre, const Mat4& world, const Mat4& view) {
#if defined(__SSE2__)
  // Where both w come out 1 (the usual case), project_point's rows four
  // lanes at a time; otherwise its divides, one row at a time.
  const __m128 in_world = transform(world, _mm_set1_ps(centre.x), _mm_set1_ps(centre.y), _mm_set1_ps(centre.z));
  const __m128 in_view = transform(view, lane<0>(in_world), lane<1>(in_world), lane<2>(in_world));
  if (_mm_cvtss_f32(lane<3>(in_world)) == 1.0f && _mm_cvtss_f32(lane<3>(in_view)) == 1.0f) {
    const __m128 q = _mm_mul_ps(in_view, in_view);
    return std::sqrt(_mm_cvtss_f32(q) + _mm_cvtss_f32(lane<1>(q)) + _mm_cvtss_f32(lane<2>(q)));
  }
#endif
  const Vec3 v = project_point(project_point(centre, world), view);
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);  // mat4_vec3_length, inline
}

Vec3 node_centre(const ModelNode& node) { return {node.center[0], node.center[1], node.center[2]}; }

// Groups 0 (opaque), 1 (translucent) and 2 (the rest) of the node's parts,
// in that order; a group reaching past the model's parts is left out, but
// the next one still starts after it.
int32_t node_part_groups(const SlotModel& model, const ModelNode& node, uint32_t flags, ModelPartGroup out[3]) {
  static constexpr uint32_t kKeys[3] = {kDrawKeyOpaque, kDrawKeyTranslucent, kDrawKeyMiddle};
  const int32_t counts[3] = {node.opaque_count, node.middle_count,
                             node.section_count - node.middle_count - node.opaque_count};
  const bool present[3] = {counts[0] != 0, counts[1] != 0, counts[2] > 0};
  const bool farthest = (flags & kDrawFarthest) != 0;
  int32_t n = 0, offset = 0;
  for (int group = 0; group < 3; ++group) {
    if (!present[group]) continue;
    const int64_t start = int64_t{node.first_section} + offset;
    offset += counts[group];
    if (start < 0 || start + counts[group] > static_cast<int64_t>(model.sections.size())) continue;
    out[n++] = {farthest ? kDrawKeyMiddle : kKeys[group], &model.sections[static_cast<size_t>(start)], counts[group]};
  }
  return n;
}

float entry_depth(uint32_t flags, float depth) {
  return (flags & kDrawFarthest) != 0 ? std::numeric_limits<float>::infinity() : depth;
}

void append_entry(std::vector<DrawListEntry>& entries, int32_t list, uint32_t flags, int32_t mesh, int32_t texture_base,
                  const ModelNode& node, const Mat4& world, const ModelPartGroup& g, float depth) {
  // Braced, not emplace_back's parenthesised aggregate form, which the fuzz
  // build's clang lacks.
  entries.push_back(DrawListEntry{list, entry_depth(flags, depth), g.key, g.parts, g.count, mesh, texture_base, -1,
                                  world, flags, 0xFFFFFFFFu, node_centre(node),
                                  Vec3{node.half[0], node.half[1], node.half[2]}});
}

void append_groups(const Emission& e, const ModelNode& node, const Mat4& world) {
  const float depth = node_depth(node_centre(node), world, e.view);
  ModelPartGroup groups[3];
  const int32_t n = node_part_groups(e.model, node, e.flags, groups);
  for (int32_t g = 0; g < n; ++g)
    append_entry(e.entries, e.list, e.flags, e.mesh, e.texture_base, node, world, groups[g], depth);
}

bool plain_node(const ModelNode& n) {
  for (int k = 0; k < 3; ++k)
    if (n.translation[k] != 0.0f || n.euler[k] != 0.0f || n.scale[k] != 1.0f) return false;
  return true;
}

// The identity as a local matrix changes a finite parent only by making -0
// +0; false, and nothing written, when an element is infinite or NaN.
bool plain_node_world(const Mat4& parent, Mat4& out) {
#if defined(__SSE2__)
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  __m128 c[4], not_finite = _mm_setzero_ps();  // all ones in an element's exponent
  for (int k = 0; k < 4; ++k) {
    c[k] = _mm_loadu_ps(parent.m + 4 * k);
    const __m128i e = _mm_and_si128(_mm_castps_si128(c[k]), exponent);
    not_finite = _mm_or_ps(not_finite, _mm_castsi128_ps(_mm_cmpeq_epi32(e, exponent)));
  }
  if (_mm_movemask_ps(not_finite) != 0) return false;
  for (int k = 0; k < 4; ++k) _mm_storeu_ps(out.m + 4 * k, _mm_add_ps(c[k], _mm_setzero_ps()));
  return true;
#else
  uint32_t exponents = 0;  // all ones in an element's exponent: inf or NaN
  for (float v : parent.m) exponents |= ~std::bit_cast<uint32_t>(v) & 0x7F800000u ? 0u : 1u;
  if (exponents != 0) return false;
  for (int k = 0; k < 16; ++k) out.m[k] = parent.m[k] + 0.0f;
  return true;
#endif
}

// parent x the node's local matrix. A node with no transform of its own (the
// roots of most effect models) skips the product.
Mat4 node_world(const Mat4& parent, const ModelNode& node) {
  Mat4 w;
  if (plain_node(node) && plain_node_world(parent, w)) return w;
  return scene_mat4_product(parent, scene_node_local_matrix(node));
}

// The first node after `after` whose parent is `parent`; -1 for none.
int32_t next_with_parent(const SlotModel& model, size_t after, int32_t parent) {
  for (size_t i = after + 1; i < model.nodes.size(); ++i) {
    if (model.nodes[i].parent == parent) return static_cast<int32_t>(i);
  }
  return -1;
}

void emit_node(const Emission& e, int32_t index, const Mat4& parent_world) {
  // Siblings iterate here and children recurse, so the depth is the tree's.
  while (index >= 0) {
    const ModelNode& node = e.model.nodes[static_cast<size_t>(index)];
    const Mat4 world = node_world(parent_world, node);
    if (node.section_count != 0) append_groups(e, node, world);
    const int32_t child = next_with_parent(e.model, static_cast<size_t>(index), index);
    if (child >= 0) emit_node(e, child, world);
    index = next_with_parent(e.model, static_cast<size_t>(index), node.parent);
  }
}

}  // namespace

Mat4 scene_mat4_product(const Mat4& a, const Mat4& b) {
  Mat4 out;
  mat4_mul(&out, b, a);
  return out;
}

Mat4 scene_node_local_matrix(const ModelNode& node) {
  Mat4 t, rx, ry, rz, s;
  mat4_translation(&t, node.translation[0], node.translation[1], node.translation[2]);
  mat4_rotation_x(&rx, node.euler[0]);
  mat4_rotation_y(&ry, node.euler[1]);
  mat4_rotation_z(&rz, node.euler[2]);
  mat4_scaling(&s, node.scale[0], node.scale[1], node.scale[2]);
  return scene_mat4_product(scene_mat4_product(scene_mat4_product(scene_mat4_product(t, rz), ry), rx), s);
}

void scene_emit_model_items(const SlotModel& model, int32_t mesh, int32_t texture_base, const Mat4& root, int32_t list,
                            uint32_t flags, const Mat4& view, std::vector<DrawListEntry>& entries) {
  if (model.nodes.empty()) return;
  const Emission e{model, mesh, texture_base, list, flags, view, entries};
  const ModelNode& first = model.nodes[0];
  const Mat4 world = node_world(root, first);
  append_groups(e, first, world);
  const int32_t child = next_with_parent(model, 0, 0);
  if (child >= 0) emit_node(e, child, world);
  const int32_t sibling = next_with_parent(model, 0, first.parent);
  if (sibling >= 0) emit_node(e, sibling, root);
}

void scene_model_emitter_init(ModelEmitter& out, const SlotModel& model, int32_t mesh, int32_t texture_base,
                              int32_t list, uint32_t flags) {
  out = ModelEmitter{};
  out.model = &model;
  out.mesh = mesh;
  out.texture_base = texture_base;
  out.list = list;
  out.flags = flags;
  // Later nodes hang off node 0 or follow it as siblings: only a lone node
  // is one entry run per root.
  out.lone_plain_node = model.nodes.size() == 1 && plain_node(model.nodes[0]);
  if (!out.lone_plain_node) return;
  const ModelNode& node = model.nodes[0];
  out.group_count = node_part_groups(model, node, flags, out.groups);
  DrawListEntry& e = out.entry;
  e.list = list;
  e.depth = entry_depth(flags, 0.0f);
  e.mesh = mesh;
  e.texture_base = texture_base;
  e.flags = flags;
  e.box_centre = node_centre(node);
  e.box_half = {node.half[0], node.half[1], node.half[2]};
}

void scene_model_emitter_emit(const ModelEmitter& m, const Mat4& root, const Mat4& view,
                              std::vector<DrawListEntry>& entries) {
  Mat4 world;
  if (!m.lone_plain_node || !plain_node_world(root, world)) {
    scene_emit_model_items(*m.model, m.mesh, m.texture_base, root, m.list, m.flags, view, entries);
    return;
  }
  if (m.group_count == 0) return;
  const bool farthest = (m.flags & kDrawFarthest) != 0;
  const float depth = farthest ? 0.0f : node_depth(m.entry.box_centre, world, view);
  for (int32_t g = 0; g < m.group_count; ++g) {
    // Copied from the prepared entry, made long before: no reload stall,
    // and no clearing first.
    DrawListEntry& e = entries.emplace_back(m.entry);
    if (!farthest) e.depth = depth;
    e.key = m.groups[g].key;
    e.parts = m.groups[g].parts;
    e.part_count = m.groups[g].count;
    e.matrix = world;
  }
}

void scene_part_entry_init(DrawListEntry& entry, const ModelSection* part, int32_t mesh, int32_t texture_override,
                           const Mat4& matrix, uint32_t flags) {
  entry.parts = part;
  entry.part_count = 1;
  entry.mesh = mesh;
  entry.texture_base = 0;
  entry.texture_override = texture_override;
  entry.matrix = matrix;
  entry.flags = flags;
  entry.colour = 0xFFFFFFFFu;
  std::fill(std::begin(entry.extra), std::end(entry.extra), 0.0f);
}

namespace {

bool draw_before(const DrawListEntry* a, const DrawListEntry* b) {
  if (a->key != b->key) return a->key < b->key;
  // NaN makes both comparisons false, so it is never before.
  if ((a->key & 0xC00000u) != 0) return a->depth > b->depth;
  return a->depth < b->depth;
}

}  // namespace

void scene_sort_draw_list(DrawList& list) {
  // Bottom-up merge sort over runs of 8 sorted by insertion. The scratch
  // buffer keeps its capacity, so frames after the first do not allocate.
  // Every loop is bounded by index, so a NaN depth (which breaks a strict
  // weak order) cannot run a pass off the list.
  thread_local DrawList scratch;
  const size_t n = list.size();
  if (n < 2) return;
  constexpr size_t kRun = 8;
  for (size_t lo = 0; lo < n; lo += kRun) {
    const size_t hi = std::min(n, lo + kRun);
    for (size_t i = lo + 1; i < hi; ++i) {
      const DrawListEntry* e = list[i];
      size_t j = i;
      while (j > lo && draw_before(e, list[j - 1])) {
        list[j] = list[j - 1];
        --j;
      }
      list[j] = e;
    }
  }
  if (n <= kRun) return;
  scratch.resize(n);
  const DrawListEntry** from = list.data();
  const DrawListEntry** to = scratch.data();
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(n, lo + width);
      const size_t hi = std::min(n, lo + 2 * width);
      size_t i = lo, j = mid, k = lo;
      // Right only when strictly before: equal entries keep their order.
      while (i < mid && j < hi) to[k++] = draw_before(from[j], from[i]) ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != list.data()) std::copy(from, from + n, list.data());
}

void scene_bucket_draw_lists(const std::vector<DrawListEntry>& entries, DrawLists& lists) {
  for (DrawList& l : lists) l.clear();
  for (const DrawListEntry& e : entries) {
    if (e.list >= 0 && e.list < kDrawListCount) lists[static_cast<size_t>(e.list)].push_back(&e);
  }
}

bool scene_box_visible(const Vec3& centre, const Vec3& half, const Mat4& matrix, const Mat4& view_projection) {
  if (half.x == 0 && half.y == 0 && half.z == 0) return true;
  const Mat4 c = scene_mat4_product(view_projection, matrix);
  // Bit per side: x > 1, x < -1, y > 1, y < -1, z > 1, z < -1; a side that
  // every corner is outside of culls the box.
  unsigned all_out = 0x3F;
  for (int k = 0; k < 8; ++k) {
    const float p[3] = {centre.x + ((k & 1) ? half.x : -half.x), centre.y + ((k & 2) ? half.y : -half.y),
                        centre.z + ((k & 4) ? half.z : -half.z)};
    float q[4];
    for (int r = 0; r < 4; ++r) {
      q[r] = c.m[r] * p[0] + c.m[4 + r] * p[1] + c.m[8 + r] * p[2] + c.m[12 + r];
    }
    unsigned out = 0;
    for (int r = 0; r < 3; ++r) {
      float v = q[r];
      if (q[3] != 0) {
        v /= std::fabs(q[3]);
      } else {
        v = v >= 0 ? 2.0f : -2.0f;
      }
      if (v > 1) out |= 1u << (2 * r);
      if (v < -1) out |= 2u << (2 * r);
    }
    all_out &= out;
    if (all_out == 0) return true;
  }
  return false;
}

bool scene_point_in_box(const Vec3& point, const Vec3& centre, const Vec3& half) {
  return std::fabs(point.x - centre.x) < half.x && std::fabs(point.y - centre.y) < half.y &&
         std::fabs(point.z - centre.z) < half.z;
}
