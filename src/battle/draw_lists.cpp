#include "src/battle/draw_lists.h"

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

float node_depth(const Emission& e, const ModelNode& node, const Mat4& world) {
  const Vec3 centre = {node.center[0], node.center[1], node.center[2]};
  Vec3 in_world, in_view;
  mat4_project_point(&in_world, centre, world);
  mat4_project_point(&in_view, in_world, e.view);
  return mat4_vec3_length(in_view);
}

void append_group(const Emission& e, const ModelNode& node, const Mat4& world, int32_t& offset, int32_t count,
                  float depth, int group) {
  const int64_t start = int64_t{node.first_section} + offset;
  offset += count;
  if (start < 0 || start + count > static_cast<int64_t>(e.model.sections.size())) return;
  static constexpr uint32_t kKeys[3] = {kDrawKeyOpaque, kDrawKeyTranslucent, kDrawKeyMiddle};
  DrawListEntry entry;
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
  e.entries.push_back(entry);
}

void append_groups(const Emission& e, const ModelNode& node, const Mat4& world) {
  const float depth = node_depth(e, node, world);
  int32_t offset = 0;
  if (node.opaque_count != 0) append_group(e, node, world, offset, node.opaque_count, depth, 0);
  if (node.middle_count != 0) append_group(e, node, world, offset, node.middle_count, depth, 1);
  const int32_t rest = node.section_count - node.middle_count - node.opaque_count;
  if (rest > 0) append_group(e, node, world, offset, rest, depth, 2);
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
    const Mat4 world = scene_mat4_product(parent_world, scene_node_local_matrix(node));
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
  const Mat4 world = scene_mat4_product(root, scene_node_local_matrix(first));
  append_groups(e, first, world);
  const int32_t child = next_with_parent(model, 0, 0);
  if (child >= 0) emit_node(e, child, world);
  const int32_t sibling = next_with_parent(model, 0, first.parent);
  if (sibling >= 0) emit_node(e, sibling, root);
}
