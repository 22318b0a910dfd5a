#include "src/battle/draw_lists.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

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

// mat4_project_point, which every emitted node pays twice: where w comes
// out exactly 1 (any affine matrix) its divides change nothing and are left
// out.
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

float node_depth(const Emission& e, const ModelNode& node, const Mat4& world) {
  const Vec3 centre = {node.center[0], node.center[1], node.center[2]};
  const Vec3 v = project_point(project_point(centre, world), e.view);
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);  // mat4_vec3_length, inline
}

void append_group(const Emission& e, const ModelNode& node, const Mat4& world, int32_t& offset, int32_t count,
                  float depth, int group) {
  const int64_t start = int64_t{node.first_section} + offset;
  offset += count;
  if (start < 0 || start + count > static_cast<int64_t>(e.model.sections.size())) return;
  static constexpr uint32_t kKeys[3] = {kDrawKeyOpaque, kDrawKeyTranslucent, kDrawKeyMiddle};
  // Built in place: an entry made aside and copied in stalls on its reload.
  DrawListEntry& entry = e.entries.emplace_back();
  entry.list = e.list;
  const bool farthest = (e.flags & kDrawFarthest) != 0;
  entry.depth = farthest ? std::numeric_limits<float>::infinity() : depth;
  entry.key = farthest ? kDrawKeyMiddle : kKeys[group];
  entry.parts = &e.model.sections[static_cast<size_t>(start)];
  entry.part_count = count;
  entry.mesh = e.mesh;
  entry.texture_base = e.texture_base;
  entry.matrix = world;
  entry.flags = e.flags;
  entry.box_centre = {node.center[0], node.center[1], node.center[2]};
  entry.box_half = {node.half[0], node.half[1], node.half[2]};
}

void append_groups(const Emission& e, const ModelNode& node, const Mat4& world) {
  const float depth = node_depth(e, node, world);
  int32_t offset = 0;
  if (node.opaque_count != 0) append_group(e, node, world, offset, node.opaque_count, depth, 0);
  if (node.middle_count != 0) append_group(e, node, world, offset, node.middle_count, depth, 1);
  const int32_t rest = node.section_count - node.middle_count - node.opaque_count;
  if (rest > 0) append_group(e, node, world, offset, rest, depth, 2);
}

bool plain_node(const ModelNode& n) {
  for (int k = 0; k < 3; ++k)
    if (n.translation[k] != 0.0f || n.euler[k] != 0.0f || n.scale[k] != 1.0f) return false;
  return true;
}

// parent x the node's local matrix. A node with no transform of its own (the
// roots of most effect models) has the identity as its local matrix, and
// the product with it changes a finite parent only by making -0 +0, so that
// is all this does for one.
Mat4 node_world(const Mat4& parent, const ModelNode& node) {
  if (plain_node(node)) {
    uint32_t exponents = 0;  // all ones in an element's exponent: inf or NaN
    for (float v : parent.m) exponents |= ~std::bit_cast<uint32_t>(v) & 0x7F800000u ? 0u : 1u;
    if (exponents == 0) {
      Mat4 w;
      for (int k = 0; k < 16; ++k) w.m[k] = parent.m[k] + 0.0f;
      return w;
    }
  }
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
