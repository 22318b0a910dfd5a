/*
 * Turns a fighter's clip, phase and turn angles into world frames by walking its build's node
 * graphs depth first. A PoseContext is filled from the Fighter first; the evaluation then builds a
 * root frame from position and heading, and nodes compose their local frames onto their parent's.
 * The walk carries the block being written and the root travel taken out of the clip, so the order
 * in which nodes are visited matters. Last step's frames in FighterPose are read for the
 * cross-fade before they are overwritten, so the pose has to persist between steps.
 */
#include "src/world/motion/pose.h"

#include <algorithm>
#include <vector>

#include "src/world/battle_data.h"
#include "src/world/combat/shots.h"
#include "src/world/fighter.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/machine/fighter_build.h"
#include "src/world/motion/clip.h"
#include "src/world/motion/leg_ik.h"
#include "src/world/motion/motion_internal.h"
#include "src/world/motion/rotation_blend.h"
#include "src/world/stage/collision_grid.h"

using namespace motion;

namespace {

__extension__ typedef __int128 Int128;

// One full turn is 2^32 angle units, so 0.4 / (2 * pi) * 2^32 gives 273426110.
constexpr int32_t kAimPitchLimit = 273426110;  // 0.4 radian
constexpr int32_t kArmPitchLimit = 546852220;  // 0.8 radian
constexpr Fixed kFootLift = 19661;             // 0.3 above the ground

// Close to sqrt(1 - (k + 1) / 10): the old pose's share over a cross-fade.
constexpr Fixed kBlendWeights[10] = {62173, 58617, 54831, 50764, 46341, 41449, 35896, 29309, 20724, 0};

FixedXform local_frame(Angle x, Angle y, Angle z, const FixedVec3& t) {
  FixedXform f;
  sim_mat3_from_euler(f.rot, x, y, z);
  f.t = t;
  return f;
}

struct Walker {
  const PoseContext& c;
  FighterPose& pose;
  const std::vector<BuildGraphNode>& nodes;
  FixedXform root;
  // Index into the pose's frame tables: 0 for the leg graph, 1 for arm graph A, 2 for arm graph B.
  // The arm switch in other() sets it and puts it back to 0.
  int32_t block = 0;
  // Travel taken off a root motion node for leg_chain() to add to its foot goals. The node that
  // sets it must be visited before the legs that use it.
  Fixed root_dx = 0, root_dz = 0;
  // A graph whose children lead back to a node (or an arm graph that reaches
  // another arm switch) would never end: the depth is bounded by the nodes.
  int32_t depth = 0;

  const FighterBuild& build() const { return *c.build; }
  int32_t count() const { return static_cast<int32_t>(std::min<size_t>(nodes.size(), INT32_MAX)); }
  bool valid(int32_t i) const { return i >= 0 && i < count(); }
  // First child of node i, or -1 when it has none or it is not a node.
  int32_t first_child(int32_t i) const {
    const std::vector<int32_t>& ch = nodes[i].children;
    return !ch.empty() && valid(ch[0]) ? ch[0] : -1;
  }

  void walk(int32_t i, const BuildMotionClip* clip, int32_t arm, const FixedXform& parent);
  void walk_children(int32_t i, size_t first, const BuildMotionClip* clip, const FixedXform& frame) {
    // By reference: the graph is read-only, and a copy would allocate in the step.
    const std::vector<int32_t>& children = nodes[i].children;
    for (size_t k = first; k < children.size(); ++k) walk(children[k], clip, -1, frame);
  }
  void store(const BuildGraphNode& n, const FixedXform& frame) {
    // A matrix index outside 0..19 means the node only passes its frame on to its children. The
    // written bit is not cleared between evaluations, which is how store_named() knows that an old
    // frame exists to fade from.
    if (n.matrix < 0 || n.matrix >= 20) return;
    pose.node_frames[block][n.matrix] = frame;
    pose.node_written[block] |= uint32_t{1} << n.matrix;
    pose.block_count[block] += 1;
  }
  void marker(const BuildGraphNode& n, const FixedXform& parent);
  void leg_chain(int32_t j, const BuildMotionClip* clip, const FixedXform& parent);
  void other(int32_t i, const BuildMotionClip* clip, int32_t arm, const FixedXform& parent);
  void local_values(const BuildGraphNode& n, const BuildMotionClip* clip, FixedVec3& t, Angle r[3]);
  void aim_arm(const BuildGraphNode& n, int32_t arm, const FixedXform& parent, FixedXform& frame);
  void store_named(const BuildGraphNode& n, FixedXform& frame);
};

void Walker::walk(int32_t i, const BuildMotionClip* clip, int32_t arm, const FixedXform& parent) {
  if (clip == nullptr || !valid(i) || depth > count()) return;
  ++depth;
  const BuildGraphNode& n = nodes[i];
  // The marker flag wins over the node type, and a marker's children are not walked.
  if (n.flags & kNodeMarker) {
    marker(n, parent);
  } else if (n.type == kNodeLegChain) {
    leg_chain(i, clip, parent);
  } else {
    other(i, clip, arm, parent);
  }
  --depth;
}

void Walker::marker(const BuildGraphNode& n, const FixedXform& parent) {
  const int32_t m = pose.marker_count;
  pose.marker_count = m + 1;
  // The count goes on rising past six, but only markers 0..5 have a hit point, at 14..19.
  if (m < 0 || m > 5) return;
  HitPoint& h = pose.hit_points[14 + m];
  h.kind = 4;
  h.prev_pos = h.pos;
  sim_xform_point(h.pos, n.translate, parent);
}

void Walker::local_values(const BuildGraphNode& n, const BuildMotionClip* clip, FixedVec3& t, Angle r[3]) {
  if (n.track < 0) {
    if (n.flags & kNodePartClips) {
      // Body part clips play at their own clocks.
      int32_t part_clip = 6, clock = 2;
      // The first matching bit wins. With only 0x10000 set no test matches, so clip 6 runs on
      // clock 2, which clips 3 to 5 share.
      if (n.flags & 0x400) {
        part_clip = 0, clock = 0;
      } else if (n.flags & 0x800) {
        part_clip = 1, clock = 1;
      } else if (n.flags & 0x2000) {
        part_clip = 3;
      } else if (n.flags & 0x4000) {
        part_clip = 4;
      } else if (n.flags & 0x8000) {
        part_clip = 5;
      }
      const BuildMotionTrack* track = fighter_clip_track(fighter_motion_clip(build().body_motions, part_clip), 0);
      fighter_sample_track(n, track, c.part_times[clock], t, r);
    } else {
      fighter_sample_track(n, nullptr, 0, t, r);
    }
    // A node without a track therefore gets neither the root travel handling nor the body turn and
    // lean below.
    return;
  }
  fighter_sample_track(n, fighter_clip_track(clip, n.track), c.phase, t, r);
  if (n.flags == kNodeRootMotion) {
    // The root's travel is taken out of the clip and given to the feet.
    if (c.state > 3) {
      root_dx = wrap_sub(0, t.x);
      t.x = 0;
    } else {
      // Up to state 3 the sideways travel stays in the node, so the feet are given none.
      root_dx = 0;
    }
    // With a root z of 2.0, root_dz becomes -2.0 and the node stays at 0; a foot track at z 2.5
    // then gets its goal 0.5 from the root, keeping its distance to the body.
    root_dz = wrap_sub(0, t.z);
    t.z = 0;
  }
  if (n.flags & kNodeCockpit) {
    r[1] += c.body_turn;
    const int32_t lc = build().leg_class;
    // Lean rolls the cockpit node except in state 10 and, for these five leg classes, in state 2.
    const bool straight_run = c.state == 2 && (lc == 2 || lc == 3 || lc == 4 || lc == 8 || lc == 9);
    if (c.state != 10 && !straight_run) r[2] += sim_angle_from_radians(c.lean);
  }
}

// Builds a second frame for the node from the arm's aim clip at phase 0, turns it to the target if
// the node carries a mount, and blends the clip's frame toward it by the arm's raise weight.
void Walker::aim_arm(const BuildGraphNode& n, int32_t arm, const FixedXform& parent, FixedXform& frame) {
  const BuildMotionClip* aim_clip =
      arm == 0 ? fighter_motion_clip(build().arm_a_motions, 21) : fighter_motion_clip(build().arm_b_motions, 22);
  FixedVec3 t2;
  Angle r2[3];
  fighter_sample_track(n, fighter_clip_track(aim_clip, n.track), 0, t2, r2);
  // Body class 1 gets the same quarter turn here as in other(), so the two frames being blended
  // agree in orientation.
  const bool side_mount = (n.flags & (kNodeMountA | kNodeMountB)) != 0;
  const Angle a = side_mount && build().body_class == 1 ? r2[0] + kQuarterTurn : r2[0];
  FixedXform aimed;
  sim_xform_compose(aimed, local_frame(a, r2[1], r2[2], t2), parent);
  if (n.flags & 0xF0) {
    const FixedVec3 d = {wrap_sub(c.arm_target[arm].x, aimed.t.x), wrap_sub(c.arm_target[arm].y, aimed.t.y),
                         wrap_sub(c.arm_target[arm].z, aimed.t.z)};
    if (side_mount) {
      sim_frame_from_dir(aimed.rot, d, FixedVec3{0, kFixedOne, 0});
    } else {
      // Back mounts pitch down toward the target's distance ahead.
      const Fixed ahead = sim_round16_wide(Int128{sim_sin(c.heading)} * d.x + Int128{sim_cos(c.heading)} * d.z);
      // Stays 0 when the target is neither above, below, ahead nor behind, where there is no angle
      // to take. A target 10 ahead and 5 below gives about 0.46 radian downward; 5 ahead and 10
      // below gives about 1.11, cut to 0.8.
      int32_t g = 0;
      if (d.y != 0 || ahead != 0)
        g = std::clamp(as_signed(sim_atan2(-int64_t{d.y}, ahead)), -kArmPitchLimit, kArmPitchLimit);
      const Fixed sg = sim_sin(static_cast<Angle>(g)), cg = sim_cos(static_cast<Angle>(g));
      FixedXform tilt;
      tilt.rot.m[0][0] = kFixedOne;
      tilt.rot.m[1][1] = cg, tilt.rot.m[1][2] = sg, tilt.rot.m[2][1] = -sg, tilt.rot.m[2][2] = cg;
      sim_xform_compose(aimed, tilt, aimed);
    }
  }
  sim_xform_blend(frame, frame, aimed, c.arm_weight[arm]);
}

void Walker::store_named(const BuildGraphNode& n, FixedXform& frame) {
  const int32_t b = block, s = n.matrix;
  // The slot still holds last step's frame here, because store() overwrites it only at the end. A
  // slot never written has nothing to fade from and takes the new frame as it is.
  if (c.blend > 0 && (pose.node_written[b] >> s & 1)) {
    FixedXform old = pose.node_frames[b][s];
    // Before anything is stored in block 0 this step, the horizontal gap between new and old frame
    // is measured; later nodes shift their old frames by it. The fade thus mixes poses without
    // dragging the body back to last step's place. Height is not shifted, so it fades too.
    if (pose.block_count[0] == 0) {
      pose.blend_offset[0] = wrap_sub(frame.t.x, old.t.x);
      pose.blend_offset[1] = wrap_sub(frame.t.z, old.t.z);
    }
    old.t.x = wrap_add(old.t.x, pose.blend_offset[0]);
    old.t.z = wrap_add(old.t.z, pose.blend_offset[1]);
    sim_xform_blend(frame, frame, old, c.blend);
  }
  // One role per node from this chain: mount B is tested first, then A, the cockpit, C and D.
  // fighter_arm_blocks() later uses C and D as the arm weapons' bases and A and B as their aim.
  const int32_t f = n.flags;
  int mount = -1;
  if (f & kNodeMountB) {
    mount = 1;
  } else if (f & kNodeMountA) {
    mount = 0;
  } else if (f & kNodeCockpit) {
    pose.cockpit_frame = frame;
    pose.cockpit_valid = 1;
    pose.cockpit_point = frame.t;
  } else if (f & kNodeMountC) {
    mount = 2;
  } else if (f & kNodeMountD) {
    mount = 3;
  }
  if (mount >= 0) {
    pose.mount_frames[mount] = frame;
    pose.mount_valid[mount] = 1;
  }
  if (f & kNodeFrame8) {
    pose.node8_frame = frame;
    pose.node8_valid = 1;
  }
  // Bits 18..30 name hit points 0..12 and bit 31 names point 13; 0x100000, bit 20, is point 2.
  // Only the block and slot are noted here, and fighter_place_hit_points() works out the positions
  // after the walk.
  const auto bits = static_cast<uint32_t>(f);
  for (int k = 0; k < 13; ++k) {
    if (bits >> (18 + k) & 1) {
      pose.hit_points[k].block = b;
      pose.hit_points[k].slot = s;
    }
  }
  if (bits >> 31) {
    pose.hit_points[13].block = b;
    pose.hit_points[13].slot = s;
  }
  store(n, frame);
}

void Walker::other(int32_t i, const BuildMotionClip* clip, int32_t arm, const FixedXform& parent) {
  const BuildGraphNode& n = nodes[i];
  FixedVec3 t;
  Angle r[3];
  local_values(n, clip, t, r);
  Angle h = r[0];
  // These adjustments exclude one another: a wheel node ignores the aim pitch, and a node with
  // either flag skips the quarter turn of body class 1.
  if (n.flags & kNodeWheelRoll) {
    h = r[0] - c.roll;
  } else if (n.flags & kNodeAimPitch) {
    h = static_cast<Angle>(std::clamp(as_signed(r[0] + c.aim_pitch), -kAimPitchLimit, kAimPitchLimit));
  } else if ((n.flags & (kNodeMountA | kNodeMountB)) && build().body_class == 1) {
    h = r[0] + kQuarterTurn;
  }
  FixedXform frame;
  sim_xform_compose(frame, local_frame(h, r[1], r[2], t), parent);
  if (arm >= 0 && n.track >= 0) aim_arm(n, arm, parent, frame);
  // Fading changes the frame in place, so the children below inherit the blended frame, not the
  // raw one.
  if (n.matrix >= 0 && n.matrix < 20) store_named(n, frame);
  if (n.type == kNodeArmSwitch) {
    const size_t children = n.children.size();
    for (size_t k = 0; k < children; ++k) {
      // The switch's children are only counted, not walked: each stands for one arm graph. Block 0
      // leads to side 0 and block 1, then block 1 leads to side 1 and block 2. The arm plays the
      // same clip number from its own motion set, and an arm with no raise weight passes -1 so
      // that no aiming is done.
      const int32_t side = block == 1 ? 1 : 0;
      block = side + 1;
      const BuildMotionSet& set = side == 0 ? build().arm_a_motions : build().arm_b_motions;
      const int32_t graph = side == 0 ? build().arm_a_graph : build().arm_b_graph;
      walk(graph, fighter_motion_clip(set, c.clip), c.arm_weight[side] >= 1 ? side : -1, frame);
    }
    block = 0;
    return;
  }
  for (int32_t child : n.children) walk(child, clip, arm, frame);
}

// The first children of joint, hip and knee form the chain; other children hang from the solved
// frames. If a link is missing, the whole chain is skipped with everything attached to it. Chain
// frames go through store() directly, so they take no part in the cross-fade.
void Walker::leg_chain(int32_t j, const BuildMotionClip* clip, const FixedXform& parent) {
  const BuildGraphNode& jn = nodes[j];
  const int32_t k = first_child(j);
  if (k < 0) return;
  const int32_t kn = first_child(k);
  if (kn < 0) return;
  // In a one-bone leg the knee node is itself the tip, and no further child is needed.
  const bool one_bone = nodes[kn].type == kNodeOneBone;
  const int32_t tip = one_bone ? kn : first_child(kn);
  if (tip < 0) return;
  const BuildGraphNode& knee = nodes[kn];
  const BuildGraphNode& tn = nodes[tip];
  FixedVec3 t;
  Angle r[3];
  fighter_sample_track(jn, jn.track >= 0 ? fighter_clip_track(clip, jn.track) : nullptr, c.phase, t, r);
  if (jn.track >= 0 && jn.flags == kNodeRootMotion) {
    root_dz = t.z;
    t.z = 0;
  }
  FixedXform jf;
  sim_xform_compose(jf, local_frame(r[0], r[1], r[2], t), parent);
  const Fixed a = sim_vec3_length(knee.translate);
  const Fixed b = sim_vec3_length(tn.translate);
  FixedVec3 goal;
  // Default goal: the leg stretched straight along the joint's x axis, so bones of 2.0 and 1.5 put
  // it 3.5 out.
  sim_xform_point(goal, FixedVec3{wrap_add(a, b), 0, 0}, jf);
  const BuildMotionTrack* tip_track = tn.track >= 0 ? fighter_clip_track(clip, tn.track) : nullptr;
  if (tip_track != nullptr && (tip_track->flags & kTrackTranslateBits)) {
    const FixedVec3 foot{wrap_add(sim_curve_eval(tip_track->translate[0], c.phase), root_dx),
                         sim_curve_eval(tip_track->translate[1], c.phase),
                         wrap_add(sim_curve_eval(tip_track->translate[2], c.phase), root_dz)};
    // The foot track is relative to the fighter's root, not to the parent node, so body movement
    // above the hip does not carry the foot along.
    sim_xform_point(goal, foot, root);
  }
  FixedXform hip, knee_frame, foot_frame;
  if (one_bone) {
    fighter_aim_bone(goal, jf, a, hip, knee_frame);
  } else {
    // On loaded ground a line from the joint's rest position to the goal is tested, and a hit
    // moves the goal to just above the surface: a hit at y 2.0 gives 2.3. One-bone legs skip this.
    if (c.on_ground == 1 && c.data->collision.loaded == 1) {
      FixedVec3 h0, hit;
      sim_xform_point(h0, jn.translate, parent);
      if (world_grid_line_test(c.data->collision, h0, goal, hit, false))
        goal = FixedVec3{hit.x, wrap_add(hit.y, kFootLift), hit.z};
    }
    fighter_solve_two_bone_ik(goal, jf, a, b, knee.bend_sign, hip, knee_frame, foot_frame);
  }
  // Starts at child 1 because child 0 is the next link of the chain, which is solved rather than
  // walked.
  walk_children(j, 1, clip, jf);
  store(nodes[k], hip);
  walk_children(k, 1, clip, hip);
  store(knee, knee_frame);
  if (one_bone) {
    walk_children(kn, 0, clip, knee_frame);
    return;
  }
  walk_children(kn, 1, clip, knee_frame);
  store(tn, foot_frame);
  walk_children(tip, 1, clip, foot_frame);
}

}  // namespace

void sim_xform_point(FixedVec3& out, const FixedVec3& p, const FixedXform& x) {
  // The point and the translation are copied before out is written, so a point can be transformed
  // in place.
  const FixedVec3 in = p;
  Fixed v[3];
  const Fixed t[3] = {x.t.x, x.t.y, x.t.z};
  for (int j = 0; j < 3; ++j)
    v[j] = wrap_add(
        sim_round16_wide(Int128{in.x} * x.rot.m[0][j] + Int128{in.y} * x.rot.m[1][j] + Int128{in.z} * x.rot.m[2][j]),
        t[j]);
  out = FixedVec3{v[0], v[1], v[2]};
}

Fixed sim_vec3_length(const FixedVec3& v) {
  // Each square is at most 2^62, so three of them fit an unsigned 64-bit sum but not a signed one.
  // The root of 16.16 squares is again 16.16: (3.0, 4.0, 0) gives 5.0.
  const uint64_t s = static_cast<uint64_t>(int64_t{v.x} * v.x) + static_cast<uint64_t>(int64_t{v.y} * v.y) +
                     static_cast<uint64_t>(int64_t{v.z} * v.z);
  return static_cast<Fixed>(std::min<uint64_t>(sim_isqrt_round(s), INT32_MAX));
}

Fixed fighter_pose_blend_weight(int32_t s) {
  if (s < 1 || s > 20) return 0;
  // Two steps share each entry: 1 and 2 use the first, about 0.95, while 19 and 20 use the last,
  // 0.
  return kBlendWeights[(s + 1) / 2 - 1];
}

void fighter_pose_context(PoseContext& out, const Fighter& f, const BattleData& data) {
  out.data = &data;
  out.build = fighter_find_build(data, f.build_id);
  out.clip = f.clip;
  out.phase = f.phase;
  out.state = f.state;
  out.pos = f.pos;
  out.heading = f.heading;
  out.body_turn = f.body_turn;
  out.aim_pitch = f.camera.aim_pitch;
  out.roll = f.roll;
  out.lean = f.lean;
  out.part_times[0] = f.part_time_a;
  out.part_times[1] = f.part_time_b;
  out.part_times[2] = f.part_time_c;
  out.on_ground = f.on_ground;
  out.blend = fighter_pose_blend_weight(f.pose_blend_step);
  for (int k = 0; k < 2; ++k) {
    const TriggerRecord& t = f.combat.triggers[k];
    // Raise counts in tenths, rounded to nearest: 3 gives 19661, or 0.3. A trigger record that
    // does not aim leaves the arm to its clip.
    out.arm_weight[k] = t.aims == 1 && t.raise > 0 ? static_cast<Fixed>((int64_t{t.raise} * kFixedOne + 5) / 10) : 0;
    out.arm_target[k] = f.combat.lock_rule_1[k] == 1 ? f.combat.track_point : f.aim_point;
  }
}

void fighter_eval_pose(const PoseContext& c, FighterPose& pose) {
  // Cleared before the early return, so a build without a graph shows no markers. A zero count in
  // block 0 also makes store_named() measure a new fade offset.
  pose.marker_count = 0;
  for (int32_t& n : pose.block_count) n = 0;
  if (c.build == nullptr || c.data == nullptr || c.build->leg_graph < 0) return;
  const Fixed s = sim_sin(c.heading), co = sim_cos(c.heading);
  FixedXform root;
  // Rows are the fighter's axes in the world: row 2, forward, is (sin, 0, cos), so heading 0 faces
  // +z.
  root.rot.m[0][0] = co, root.rot.m[0][2] = -s;
  root.rot.m[1][1] = kFixedOne;
  root.rot.m[2][0] = s, root.rot.m[2][2] = co;
  root.t = c.pos;
  Walker w{c, pose, c.data->graph_nodes, root};
  w.walk(c.build->leg_graph, fighter_motion_clip(c.build->leg_motions, c.clip), -1, root);
}
