#include "src/battle/model_pose.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DUSK_POSE_WIDE_STORES 1
#endif

#include "src/packs/scene_assets.h"

namespace {

constexpr int kStackTop = 63;  // the last level of a MatrixStack
constexpr float kQuarterTurn = 1.5707964f;
constexpr int kDanceClip = 28;

// One column of a Mat4 as four lanes. The column operations below work on
// whole columns: the same products and sums per element as element-wise
// code (no fused multiply-add), and a later copy of the matrix reads back
// whole stored columns rather than stalling on single-float stores.
typedef float Column __attribute__((vector_size(16)));

Column column(const float* m, int c) {
  Column v;
  std::memcpy(&v, m + 4 * c, sizeof v);
  return v;
}
void set_column(float* m, int c, Column v) { std::memcpy(m + 4 * c, &v, sizeof v); }

// The stack top post-multiplied in place: top x T(x, y, z), top x R(angle).
// Only the columns a translation or an axis turn touches are rewritten.
void translate_top(Mat4& m, float x, float y, float z) {
  set_column(m.m, 3, column(m.m, 0) * x + column(m.m, 1) * y + column(m.m, 2) * z + column(m.m, 3));
}

// Columns a and b become c·a + s·b and c·b - s·a: a turn with cosine c and
// sine s in the plane of the two axes.
void turn_columns(Mat4& m, int a, int b, float c, float s) {
  const Column u = column(m.m, a), v = column(m.m, b);
  set_column(m.m, a, c * u + s * v);
  set_column(m.m, b, c * v - s * u);
}

void rotate_top_x(Mat4& m, float angle) { turn_columns(m, 1, 2, std::cos(angle), std::sin(angle)); }
void rotate_top_y(Mat4& m, float angle) { turn_columns(m, 2, 0, std::cos(angle), std::sin(angle)); }
void rotate_top_z(Mat4& m, float angle) { turn_columns(m, 0, 1, std::cos(angle), std::sin(angle)); }

// A matrix as its four columns, with the same steps as above on values: the
// pose walk hands each node's matrix to its children as a value instead of
// copying it level by level through a MatrixStack in memory, and keeps only
// the stack's depth.
struct Frame {
  Column c[4];
};

Frame frame_of(const Mat4& m) { return {{column(m.m, 0), column(m.m, 1), column(m.m, 2), column(m.m, 3)}}; }
void put(float* m, const Frame& f) {
  for (int c = 0; c < 4; ++c) set_column(m, c, f.c[c]);
}
Mat4 mat4_of(const Frame& f) {
  Mat4 m;
  put(m.m, f);
  return m;
}

void translate(Frame& m, float x, float y, float z) { m.c[3] = m.c[0] * x + m.c[1] * y + m.c[2] * z + m.c[3]; }
void turn(Frame& m, int a, int b, float c, float s) {
  const Column u = m.c[a], v = m.c[b];
  m.c[a] = c * u + s * v;
  m.c[b] = c * v - s * u;
}
// mat4_project_point's sums and divisions, a column at a time.
Vec3 project(const Frame& m, const Vec3& p) {
  Column v = m.c[0] * p.x + m.c[1] * p.y + m.c[2] * p.z + m.c[3];
  if (v[3] != 0.0f) v = v / v[3];
  return {v[0], v[1], v[2]};
}

// The node list's visited marks: inline for graphs of ordinary size, on the
// heap only for a larger list.
class VisitMarks {
 public:
  VisitMarks(const VisitMarks&) = delete;
  VisitMarks& operator=(const VisitMarks&) = delete;
  explicit VisitMarks(size_t count) : count_(count) {
    if (count > kInline * 64) {
      heap_ = std::make_unique<uint64_t[]>((count + 63) / 64);
      bits_ = heap_.get();
    } else {
      std::memset(inline_, 0, (count + 63) / 64 * sizeof(uint64_t));
      bits_ = inline_;
    }
  }
  // False when i is outside the list or was marked before; marks it.
  bool mark(int64_t i) {
    if (i < 0 || static_cast<size_t>(i) >= count_) return false;
    uint64_t& word = bits_[i / 64];
    const uint64_t bit = uint64_t{1} << (i % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
  }

 private:
  static constexpr size_t kInline = 64;  // 4,096 nodes
  size_t count_;
  uint64_t inline_[kInline];
  std::unique_ptr<uint64_t[]> heap_;
  uint64_t* bits_;
};

struct Sample {
  Vec3 t;
  Vec3 r;
};

struct PoseWalk {
  const PoseContext& ctx;
  ModelPose& out;
  const GraphNode* const nodes;
  const size_t node_count;
  const Frame root;
  VisitMarks marks;
  int level = 0;  // the MatrixStack level in use; the root's is 0
  int part = 0;
  float root_x = 0, root_z = 0;

  PoseWalk(const PoseContext& c, ModelPose& o)
      : ctx(c),
        out(o),
        nodes(c.table->graph_nodes.data()),
        node_count(c.table->graph_nodes.size()),
        root(frame_of(c.root)),
        marks(node_count) {}

  const GraphNode* node(int32_t i) const {
    return i >= 0 && static_cast<size_t>(i) < node_count ? &nodes[static_cast<size_t>(i)] : nullptr;
  }
  // Takes a level unless the stack is full; a caller that gets false poses
  // nothing.
  bool push() {
    if (level >= kStackTop) return false;
    ++level;
    return true;
  }
  void pop() { --level; }
  void store(int32_t slot, const Frame& m) {
    if (slot < 0 || slot > 31) return;
    put(out.slots[32 * part + slot].m, m);
    out.slot_flags[32 * part + slot] = 1;
  }

  void walk(int32_t i, const NodeChannelList* tracks, const Frame& parent);
  void walk_chain(const GraphNode& n, const NodeChannelList* tracks, const Frame& parent);
  // n's children from `first` on m, on a level of their own; no level is
  // taken for no children.
  void walk_children_at(const GraphNode& n, size_t first, const Frame& m, const NodeChannelList* tracks) {
    if (first < n.children.size()) walk_children(n, first, m, tracks);
  }
  void walk_children(const GraphNode& n, size_t first, const Frame& m, const NodeChannelList* tracks);
};

const MotionTrack* channels_of(const NodeChannelList* tracks, int32_t index) {
  if (!tracks || index < 0 || static_cast<size_t>(index) >= tracks->size()) return nullptr;
  return &(*tracks)[static_cast<size_t>(index)];
}

[[gnu::always_inline]] inline Sample sample_node(const GraphNode& n, const MotionTrack* channels, float t) {
  Sample s{{n.translate[0], n.translate[1], n.translate[2]}, {n.rotate[0], n.rotate[1], n.rotate[2]}};
  if (!channels) return s;
  if (channels->flags & kChannelsRotation) {
    s.r = {battle_motion_track_value(channels->rotate[0], t), battle_motion_track_value(channels->rotate[1], t),
           battle_motion_track_value(channels->rotate[2], t)};
  }
  if (channels->flags & kChannelsTranslation) {
    s.t = {battle_motion_track_value(channels->translate[0], t), battle_motion_track_value(channels->translate[1], t),
           battle_motion_track_value(channels->translate[2], t)};
  }
  return s;
}

int fixed_pose_number(uint32_t flags) {
  if (flags & 0x400) return 0;
  if (flags & 0x800) return 1;
  if (flags & 0x2000) return 3;
  if (flags & 0x4000) return 4;
  if (flags & 0x8000) return 5;
  return 6;
}

// The mount a node with a matrix slot writes, -1 for none.
int mount_of(uint32_t flags) {
  if (flags & kGraphMount1) return 1;
  if (flags & kGraphMount0) return 0;
  if (flags & kGraphBody) return 4;
  if (flags & kGraphMount2) return 2;
  if (flags & kGraphMount3) return 3;
  return -1;
}

bool leg_class_keeps_roll(int32_t leg_class) {
  return leg_class == 2 || leg_class == 3 || leg_class == 4 || leg_class == 8 || leg_class == 9;
}

// Rotation about z, y and x. A zero angle is skipped (a turn by exactly 0
// leaves the matrix as it is); a NaN one is not.
void rotate_zyx(Mat4& m, const Vec3& r) {
  if (r.z != 0) rotate_top_z(m, r.z);
  if (r.y != 0) rotate_top_y(m, r.y);
  if (r.x != 0) rotate_top_x(m, r.x);
}
[[gnu::always_inline]] inline void rotate_zyx(Frame& m, const Vec3& r) {
  if (r.z != 0) turn(m, 0, 1, std::cos(r.z), std::sin(r.z));
  if (r.y != 0) turn(m, 2, 0, std::cos(r.y), std::sin(r.y));
  if (r.x != 0) turn(m, 1, 2, std::cos(r.x), std::sin(r.x));
}

Frame ik_aim(const Vec3& target, const Frame& start, Vec3& p);
void ik_two_bones(const Vec3& target, const Frame& start, float a, float b, float bend, Frame& upper, Frame& lower,
                  Frame& tip);
void ik_one_bone(const Vec3& target, const Frame& start, float a, Frame& upper, Frame& tip);

void PoseWalk::walk(int32_t i, const NodeChannelList* tracks, const Frame& parent) {
  if (!tracks) return;
  const GraphNode* np = node(i);
  if (!np || (np->flags & kGraphSkipped) || !marks.mark(i)) return;
  const GraphNode& n = *np;
  if (n.type == kGraphChainStart) {
    walk_chain(n, tracks, parent);
    return;
  }
  if (!push()) return;
  Sample s;
  bool root_motion = false;
  if (n.track >= 0) {
    s = sample_node(n, channels_of(tracks, n.track), ctx.time);
    if (n.flags == kGraphRootMotion) {
      root_motion = true;
      if (static_cast<uint32_t>(ctx.motion_state) >= 4) {
        root_x = -s.t.x;
        s.t.x = 0;
      } else {
        root_x = 0;
      }
      root_z = -s.t.z;
      s.t.z = 0;
    } else if (n.flags & kGraphBody) {
      s.r.y -= ctx.yaw_adjust;
      const bool keep_roll = ctx.motion_state == 10 || (ctx.motion_state == 2 && leg_class_keeps_roll(ctx.leg_class));
      if (!keep_roll) s.r.z += ctx.roll_adjust;
    }
  } else if (n.flags & kGraphFixedPoses) {
    const NodeChannelList* pose = ctx.fixed_poses[fixed_pose_number(n.flags)];
    s = sample_node(n, pose && !pose->empty() ? &pose->front() : nullptr, 0.0f);
  } else {
    s = sample_node(n, nullptr, 0.0f);
  }
  if (!root_motion) {
    if (n.flags & kGraphPitchOffset) {
      s.r.x -= ctx.pitch_offset;
    } else if (n.flags & kGraphPitchAdjust) {
      s.r.x -= std::clamp(ctx.pitch_adjust, -0.4f, 0.4f);
    } else if ((n.flags & (kGraphMount0 | kGraphMount1)) && ctx.body_class == 1) {
      s.r.x += kQuarterTurn;
    }
  }
  Frame m = parent;
  translate(m, s.t.x, s.t.y, s.t.z);
  rotate_zyx(m, s.r);
  if (n.matrix >= 0) {
    const int mount = mount_of(n.flags);
    if (mount >= 0) {
      put(out.mounts[mount].m, m);
      out.mount_flags[mount] = 1;
    }
    store(n.matrix, m);
  }
  for (int32_t entry : n.children) {
    int32_t child = entry;
    const NodeChannelList* child_tracks = tracks;
    if (n.type == kGraphJunction) {
      if (part == 1) {
        part = 2;
        child = ctx.arm_b_root;
        child_tracks = ctx.arm_b_tracks;
      } else {
        part = 1;
        child = ctx.arm_a_root;
        child_tracks = ctx.arm_a_tracks;
      }
    }
    if (child >= 0) walk(child, child_tracks, m);
  }
  if (n.type == kGraphJunction) part = 0;
  pop();
}

// The node of a list's first entry; null when the list is empty or the
// entry names no node.
const GraphNode* first_child(const PoseWalk& w, const GraphNode& n) {
  return n.children.empty() ? nullptr : w.node(n.children.front());
}

float length_of(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void PoseWalk::walk_chain(const GraphNode& n, const NodeChannelList* tracks, const Frame& parent) {
  const GraphNode* upper = first_child(*this, n);
  const GraphNode* lower = upper ? first_child(*this, *upper) : nullptr;
  if (!lower) return;
  const bool two_bones = lower->type != kGraphChainEnd;
  const GraphNode* tip = two_bones ? first_child(*this, *lower) : lower;
  if (!tip || !push()) return;
  Sample s = sample_node(n, channels_of(tracks, n.track), ctx.time);
  if (n.track >= 0 && n.flags == kGraphRootMotion) {
    root_z = s.t.z;
    s.t.z = 0;
  }
  Frame start = parent;
  translate(start, s.t.x, s.t.y, s.t.z);
  rotate_zyx(start, s.r);
  Vec3 target = {0, 0, 0};
  const MotionTrack* tip_channels = channels_of(tracks, tip->track);
  if (tip_channels && (tip_channels->flags & kChannelsTranslation)) {
    if (tip_channels->flags & kChannelsRotation) ++out.ik_tips;
    const Vec3 local = {battle_motion_track_value(tip_channels->translate[0], ctx.time) + root_x,
                        battle_motion_track_value(tip_channels->translate[1], ctx.time),
                        battle_motion_track_value(tip_channels->translate[2], ctx.time) + root_z};
    target = project(root, local);
  }
  const float a = length_of(lower->translate);
  Frame j1, j2, end;
  if (two_bones) {
    ik_two_bones(target, start, a, length_of(tip->translate), lower->rotate[2], j1, j2, end);
  } else {
    ik_one_bone(target, start, a, j1, j2);
  }
  walk_children_at(n, 1, start, tracks);
  store(upper->matrix, j1);
  walk_children_at(*upper, 1, j1, tracks);
  store(lower->matrix, j2);
  walk_children_at(*lower, two_bones ? 1 : 0, j2, tracks);
  if (two_bones) {
    store(tip->matrix, end);
    walk_children_at(*tip, 1, end, tracks);
  }
  pop();
}

void PoseWalk::walk_children(const GraphNode& n, size_t first, const Frame& m, const NodeChannelList* tracks) {
  if (!push()) return;
  for (size_t k = first; k < n.children.size(); ++k) {
    if (n.children[k] >= 0) walk(n.children[k], tracks, m);
  }
  pop();
}

// The target in start's space: the inverse of start applied to it as a
// projected point, in double precision, for the one point rather than by
// inverting the whole matrix. A singular start leaves the point as it is, as
// an identity inverse would.
Vec3 point_in(const Mat4& start, const Vec3& target) {
  const float* m = start.m;
  if (m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1) {
    // A rotation and a translation, as the walk builds them: the inverse is
    // the transposed rotation applied to the offset from the origin. The six
    // dot products are independent of each other, so all are taken.
    const double c[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
    const auto dot = [&c](int u, int v) { return c[u][0] * c[v][0] + c[u][1] * c[v][1] + c[u][2] * c[v][2]; };
    const auto near = [](double x) { return static_cast<int>(std::fabs(x) < 1e-6); };
    const bool rigid = (near(dot(0, 0) - 1.0) & near(dot(1, 1) - 1.0) & near(dot(2, 2) - 1.0) & near(dot(0, 1)) &
                        near(dot(0, 2)) & near(dot(1, 2))) != 0;
    if (rigid) {
      const double d[3] = {double{target.x} - m[12], double{target.y} - m[13], double{target.z} - m[14]};
      return {static_cast<float>(c[0][0] * d[0] + c[0][1] * d[1] + c[0][2] * d[2]),
              static_cast<float>(c[1][0] * d[0] + c[1][1] * d[1] + c[1][2] * d[2]),
              static_cast<float>(c[2][0] * d[0] + c[2][1] * d[1] + c[2][2] * d[2])};
    }
  }
  double a[4][5];
  const double t[4] = {target.x, target.y, target.z, 1.0};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = start.m[4 * c + r];
    a[r][4] = t[r];
  }
  for (int i = 0; i < 4; ++i) {
    int pivot = i;
    for (int r = i + 1; r < 4; ++r) {
      if (std::fabs(a[r][i]) > std::fabs(a[pivot][i])) pivot = r;
    }
    if (std::fabs(a[pivot][i]) < 1e-20) return target;
    if (pivot != i) std::swap(a[i], a[pivot]);
    for (int r = i + 1; r < 4; ++r) {
      const double f = a[r][i] / a[i][i];
      for (int c = i; c < 5; ++c) a[r][c] -= f * a[i][c];
    }
  }
  double x[4];
  for (int i = 3; i >= 0; --i) {
    double v = a[i][4];
    for (int c = i + 1; c < 4; ++c) v -= a[i][c] * x[c];
    x[i] = v / a[i][i];
  }
  const float w = static_cast<float>(x[3]);
  const Vec3 p = {static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2])};
  return w != 0 ? Vec3{p.x / w, p.y / w, p.z / w} : p;
}

// J1 of the IK: start turned so that its X axis points at the target; p is
// the target in start's space.
Frame ik_aim(const Vec3& target, const Frame& start, Vec3& p) {
  p = point_in(mat4_of(start), target);
  const float h2 = p.x * p.x + p.y * p.y;
  const float h = std::sqrt(h2);
  const float d2 = h2 + p.z * p.z;
  const float d = std::sqrt(d2);
  Frame j = start;
  if (h2 > 0) turn(j, 0, 1, p.x / h, p.y / h);  // yaw about Z
  if (d2 > 0) turn(j, 0, 2, h / d, p.z / d);    // pitch: X toward (h, 0, pz)
  return j;
}

void ik_two_bones(const Vec3& target, const Frame& start, float a, float b, float bend, Frame& upper, Frame& lower,
                  Frame& tip) {
  Vec3 p;
  upper = ik_aim(target, start, p);
  const float d = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  // Out of reach, or with no triangle to solve (the target at the start, a
  // bone of length 0, a NaN distance): straight along the aim.
  if (d >= a + b || !(d > 0) || !(a > 0) || !(b > 0)) {
    lower = upper;
    translate(lower, a, 0, 0);
    tip = lower;
    translate(tip, b, 0, 0);
    return;
  }
  const float cos_a = std::clamp((a * a + d * d - b * b) / (2 * a * d), -1.0f, 1.0f);
  const float cos_b = std::clamp((a * a + b * b - d * d) / (2 * a * b), -1.0f, 1.0f);
  const float sin_a = std::sqrt(1 - cos_a * cos_a);
  const float sin_b = std::sqrt(1 - cos_b * cos_b);
  const float s = bend >= 0 ? -1.0f : 1.0f;  // a NaN bend counts as negative
  turn(upper, 0, 1, cos_a, s * sin_a);
  lower = upper;
  translate(lower, a, 0, 0);
  turn(lower, 0, 1, -cos_b, -s * sin_b);
  tip = lower;
  translate(tip, b, 0, 0);
}

void ik_one_bone(const Vec3& target, const Frame& start, float a, Frame& upper, Frame& tip) {
  Vec3 p;
  upper = ik_aim(target, start, p);
  tip = upper;
  translate(tip, a, 0, 0);
}

// The entry matrices of one part set's model, and which nodes are drawn.
struct PartMatrices {
  std::vector<Mat4> matrices;
  std::vector<uint8_t> selected;
  void reset(size_t count) {
    matrices.assign(count, mat4_identity());
    selected.assign(count, 0);
  }
};

// Reused across frames so the fighters allocate nothing once warm.
PartMatrices& scratch() {
  static PartMatrices s;
  return s;
}

void emit_part_entries(const MachineModel& m, int part, const PartMatrices& pm, const Vec3& eye,
                       std::vector<DrawListEntry>& entries) {
  const SlotModel& model = m.part_sets[part].models.front();
  const std::vector<int32_t>& ids = m.part_meshes[part].mesh_ids;
  const int32_t mesh = ids.empty() ? -1 : ids.front();
  const size_t count = std::min(model.nodes.size(), pm.matrices.size());
  for (size_t i = 0; i < count; ++i) {
    const ModelNode& node = model.nodes[i];
    if (node.section_count <= 0 || !pm.selected[i]) continue;
    const Mat4 w = scene_mat4_product(pm.matrices[i], scene_node_local_matrix(node));
    const Vec3 at = {w.m[12] - eye.x, w.m[13] - eye.y, w.m[14] - eye.z};
    const float depth = mat4_vec3_length(at);
    for (int32_t j = 0; j < node.section_count; ++j) {
      const int64_t q = int64_t{node.first_section} + j;
      if (q < 0 || q >= static_cast<int64_t>(model.sections.size())) continue;
      DrawListEntry& e = entries.emplace_back();
      e.list = 4;
      e.depth = depth;
      e.key = 0;
      scene_part_entry_init(e, &model.sections[static_cast<size_t>(q)], mesh, m.paint_texture, w, 0);
    }
  }
}

// Body or legs: nodes with parts take part 0's slots in order from k.
void select_slots(const MachineModel& m, int part, const ModelPose& pose, int& k, const Vec3& eye,
                  std::vector<DrawListEntry>& entries) {
  if (!m.part_flags[part] || m.part_sets[part].models.empty()) return;
  const SlotModel& model = m.part_sets[part].models.front();
  PartMatrices& pm = scratch();
  pm.reset(model.nodes.size());
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    if (model.nodes[i].section_count <= 0) continue;
    if (k <= 31 && pose.slot_flags[k] == 1) {
      pm.matrices[i] = scene_pose_mat4(pose.slots[k]);
      pm.selected[i] = 1;
    }
    ++k;
  }
  emit_part_entries(m, part, pm, eye, entries);
}

void emit_weapon(const MachineModel& m, int w, const ModelPose& pose, const Vec3& eye,
                 std::vector<DrawListEntry>& entries) {
  static constexpr int kMounts[4] = {2, 3, 4, 4};
  const int part = kMachineArmA + w;
  if (!m.part_flags[part] || m.part_sets[part].models.empty()) return;
  const SlotModel& model = m.part_sets[part].models.front();
  PartMatrices& pm = scratch();
  pm.reset(model.nodes.size());
  if (pose.block_counts[w] > 0) {
    const size_t n = std::min({static_cast<size_t>(pose.block_counts[w]), model.nodes.size(), size_t{16}});
    for (size_t j = 0; j < n; ++j) {
      pm.matrices[j] = scene_pose_mat4(pose.blocks[16 * w + static_cast<int>(j)]);
      pm.selected[j] = 1;
    }
  } else if (pose.mount_flags[kMounts[w]] == 1) {
    MatrixStack stack;
    stack.index = 0;
    stack.entries[0] = scene_pose_mat4(pose.mounts[kMounts[w]]);
    if (!model.nodes.empty()) scene_eval_item_hierarchy(model, 0, stack, pm.matrices);
    std::fill(pm.selected.begin(), pm.selected.end(), 1);
  } else {
    return;
  }
  emit_part_entries(m, part, pm, eye, entries);
}

struct HierarchyWalk {
  const SlotModel& model;
  MatrixStack& stack;
  std::vector<Mat4>& out;
  VisitMarks marks;

  // The first node after i whose parent is `parent`; -1 for none.
  int32_t next_with_parent(int32_t i, int32_t parent) const {
    for (size_t j = static_cast<size_t>(i) + 1; j < model.nodes.size(); ++j) {
      if (model.nodes[j].parent == parent) return static_cast<int32_t>(j);
    }
    return -1;
  }

  // Node i and its later siblings on the current top. The siblings share
  // the top, so they iterate here: only the children take a level each.
  void walk(int32_t i) {
    while (i >= 0 && marks.mark(i)) {
      if (stack.index >= kStackTop) return;
      const ModelNode& node = model.nodes[static_cast<size_t>(i)];
      mat4_stack_push(&stack);
      Mat4& top = *mat4_stack_top(&stack);
      translate_top(top, node.translation[0], node.translation[1], node.translation[2]);
      rotate_zyx(top, {node.euler[0], node.euler[1], node.euler[2]});
      if (static_cast<size_t>(i) < out.size()) out[static_cast<size_t>(i)] = top;
      walk(next_with_parent(i, i));
      mat4_stack_pop(&stack);
      i = next_with_parent(i, node.parent);
    }
  }
};

}  // namespace

Mat4 scene_pose_mat4(const Mat4f& m) { return std::bit_cast<Mat4>(m); }
Mat4f scene_pose_mat4f(const Mat4& m) { return std::bit_cast<Mat4f>(m); }

PoseContext& scene_pose_context_init(PoseContext& ctx, const MachineModel& model, int32_t clip, float time,
                                     const Mat4& root) {
  ctx.table = model.table;
  ctx.root_node = model.leg_root;
  ctx.arm_a_root = model.arm_a_root;
  ctx.arm_b_root = model.arm_b_root;
  ctx.tracks = battle_motion_by_id(model.leg_motions, clip);
  ctx.arm_a_tracks = battle_motion_by_id(model.arm_a_motions, clip);
  ctx.arm_b_tracks = battle_motion_by_id(model.arm_b_motions, clip);
  for (int k = 0; k < 7; ++k) ctx.fixed_poses[k] = battle_motion_by_id(model.body_motions, k);
  ctx.time = time;
  ctx.motion_state = 11;
  ctx.body_class = model.classes[kMachineBody];
  ctx.leg_class = model.classes[kMachineLegs];
  ctx.yaw_adjust = ctx.roll_adjust = ctx.pitch_adjust = ctx.pitch_offset = 0;
  ctx.root = root;
  return ctx;
}

PoseContext& scene_pose_context_from_dance(PoseContext& ctx, const DanceClip& clip, const MachineModel& model,
                                           float time, const Mat4& base) {
  const float n = static_cast<float>(std::max(clip.ticks, 1));
  float w = std::fmod(std::fmod(time, n) + n, n);
  if (!(w >= 0 && w < n)) w = 0;  // a NaN time, or a wrap that rounds up to n
  const int64_t i0 = static_cast<int64_t>(w);
  const int64_t i1 = i0 >= static_cast<int64_t>(n) ? static_cast<int64_t>(n) : i0 + 1;
  const float f = w - static_cast<float>(i0);
  float acc[6] = {};
  const size_t c_count = clip.channels.size();
  for (size_t c = 0; c < c_count; ++c) {
    const DanceChannel& ch = clip.channels[c];
    if (ch.part != 3 || ch.component < 0 || ch.component > 5) continue;
    const size_t a = static_cast<size_t>(i0) * c_count + c, b = static_cast<size_t>(i1) * c_count + c;
    const float y0 = a < clip.values.size() ? clip.values[a] : 0.0f;
    const float y1 = b < clip.values.size() ? clip.values[b] : 0.0f;
    acc[ch.component] += y0 + (y1 - y0) * f;
  }
  // The dance turns its root about z, x, y: not the graph nodes' order.
  Mat4 root = base;
  translate_top(root, acc[3], acc[4], acc[5]);
  rotate_top_z(root, acc[2]);
  rotate_top_x(root, acc[0]);
  rotate_top_y(root, acc[1]);
  scene_pose_context_init(ctx, model, kDanceClip, w, root);
  ctx.tracks = &clip.legs_tracks;
  ctx.arm_a_tracks = model.arm_a_root >= 0 ? &clip.arm_a_tracks : nullptr;
  ctx.arm_b_tracks = model.arm_b_root >= 0 ? &clip.arm_b_tracks : nullptr;
  return ctx;
}

namespace {

#if DUSK_POSE_WIDE_STORES
// The identity in `count` (at least 1) matrices from `m`. A ModelPose is
// only float-aligned, and a 32-byte store that splits a cache line costs
// about two: whole-matrix stores ran a third slower on half the addresses a
// heap pose gets. So the first and last matrix are stored whole and the rest
// in 32-byte stores on 32-byte boundaries, each holding the identity's
// floats from its offset in a matrix (`head` is whole floats).
__attribute__((target("avx"))) void identity_fill(Mat4f* m, size_t count) {
  alignas(32) static constexpr float kTwice[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                                   1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const __m256 lo = _mm256_load_ps(kTwice), hi = _mm256_load_ps(kTwice + 8);
  _mm256_storeu_ps(m[0].m, lo);
  _mm256_storeu_ps(m[0].m + 8, hi);
  _mm256_storeu_ps(m[count - 1].m, lo);
  _mm256_storeu_ps(m[count - 1].m + 8, hi);
  auto* const bytes = reinterpret_cast<unsigned char*>(m);
  const size_t size = count * sizeof(Mat4f);
  const size_t head = (32 - reinterpret_cast<uintptr_t>(bytes) % 32) % 32;
  const __m256 a = _mm256_loadu_ps(kTwice + head / sizeof(float)),
               b = _mm256_loadu_ps(kTwice + head / sizeof(float) + 8);
  size_t at = head;
  for (; at + 256 <= size; at += 256) {  // four matrices a turn: the loop's steps were a third of the work
    float* const f = reinterpret_cast<float*>(bytes + at);
    for (int k = 0; k < 64; k += 16) {
      _mm256_store_ps(f + k, a);
      _mm256_store_ps(f + k + 8, b);
    }
  }
  for (; at + 64 <= size; at += 64) {
    _mm256_store_ps(reinterpret_cast<float*>(bytes + at), a);
    _mm256_store_ps(reinterpret_cast<float*>(bytes + at + 32), b);
  }
  if (at + 32 <= size) _mm256_store_ps(reinterpret_cast<float*>(bytes + at), a);
}

// A default ModelPose's bytes in place, the flags in wide stores too (a
// memset of them is a rep stos).
__attribute__((target("avx"))) void reset_pose_wide(ModelPose& out) {
  identity_fill(out.slots, std::size(out.slots));
  identity_fill(out.mounts, std::size(out.mounts));
  identity_fill(out.blocks, std::size(out.blocks));
  static_assert(sizeof out.slot_flags % 32 == 0);
  for (size_t k = 0; k < sizeof out.slot_flags; k += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.slot_flags + k), _mm256_setzero_si256());
  }
  std::memset(out.mount_flags, 0, sizeof out.mount_flags);
  std::memset(out.gap_19a5, 0, sizeof out.gap_19a5);
  out.ik_tips = 0;
  std::memset(out.block_counts, 0, sizeof out.block_counts);
}

bool wide_stores() {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
}
#endif

// `out` as a default ModelPose; the walk then overwrites what it poses.
void reset_pose(ModelPose& out) {
#if DUSK_POSE_WIDE_STORES
  if (wide_stores()) {
    reset_pose_wide(out);
    return;
  }
#endif
  static const ModelPose initial;
  out = initial;
}

}  // namespace

void scene_eval_model_pose(const PoseContext& ctx, ModelPose& out) {
  reset_pose(out);
  if (ctx.table && ctx.root_node >= 0) {
    PoseWalk walk(ctx, out);
    walk.walk(ctx.root_node, ctx.tracks, walk.root);
  }
}

void scene_ik_tip_matrices(const Vec3& target, const Mat4& start, float a, float b, float bend, Mat4& upper,
                           Mat4& lower, Mat4& tip) {
  Frame u, l, t;
  ik_two_bones(target, frame_of(start), a, b, bend, u, l, t);
  upper = mat4_of(u);
  lower = mat4_of(l);
  tip = mat4_of(t);
}

void scene_aim_bone_matrices(const Vec3& target, const Mat4& start, float a, Mat4& upper, Mat4& tip) {
  Frame u, t;
  ik_one_bone(target, frame_of(start), a, u, t);
  upper = mat4_of(u);
  tip = mat4_of(t);
}

void scene_eval_item_hierarchy(const SlotModel& model, int32_t i, MatrixStack& stack, std::vector<Mat4>& out) {
  if (i < 0 || static_cast<size_t>(i) >= model.nodes.size()) return;
  HierarchyWalk walk{model, stack, out, VisitMarks(model.nodes.size())};
  walk.walk(i);
}

void scene_build_model_items(const MachineModel& model, const ModelPose& pose, const Vec3& eye,
                             std::vector<DrawListEntry>& entries, bool body_and_legs) {
  if (body_and_legs) {
    int k = 0;
    select_slots(model, kMachineBody, pose, k, eye, entries);
    select_slots(model, kMachineLegs, pose, k, eye, entries);
  }
  for (int w = 0; w < 4; ++w) emit_weapon(model, w, pose, eye, entries);
}

void scene_emit_attachment_items(const MachineModel& model, const ModelPose& pose, int32_t list, uint32_t flags,
                                 uint32_t colour, std::vector<DrawListEntry>& entries) {
  if (model.sticker_set.models.empty() || model.sticker_meshes.mesh_ids.empty() || pose.mount_flags[4] == 0) return;
  const size_t first = entries.size();
  scene_emit_model_items(model.sticker_set.models.front(), model.sticker_meshes.mesh_ids.front(), 0,
                         scene_pose_mat4(pose.mounts[4]), list, flags | kDrawColour, mat4_identity(), entries);
  for (size_t i = first; i < entries.size(); ++i) {
    entries[i].texture_override = model.sticker_texture;
    entries[i].colour = colour;
  }
}
