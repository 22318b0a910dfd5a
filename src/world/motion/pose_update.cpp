/*
 * Runs the pose part of a fighter's step and hangs the weapon parts and hit points on the result.
 * The graph is evaluated first, because the weapon blocks need its cockpit and mount frames and
 * the hit points need its node frames. Back weapons follow the cockpit and are pitched at their
 * target; arm weapons follow their arm's mounts. A second entry point poses a fighter from its
 * position and heading alone, setting default aim points and part placements before the same
 * evaluation.
 */
#include "src/world/motion/pose_update.h"

#include <algorithm>

#include "src/world/battle_data.h"
#include "src/world/combat/shots.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/fighter.h"
#include "src/world/machine/fighter_build.h"
#include "src/world/motion/clip.h"
#include "src/world/motion/motion_internal.h"
#include "src/world/motion/pose.h"

using namespace motion;

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

constexpr int32_t kMountAims = 0x100;  // MountPoint::node bit: the part follows the aim
constexpr Fixed kRollLimit = 103802;   // radians a step
constexpr Fixed kInversePi = 20861;

int32_t part_count(const FighterBuild& b, int k) {
  // Parts past the sixteenth are ignored by every loop here. The limit is applied before the cast,
  // so a large size cannot wrap.
  return static_cast<int32_t>(std::min<size_t>(b.mounts[k].size(), 16));
}

FixedXform part_frame(const FixedVec3& angles, const FixedVec3& offset) {
  FixedXform x;
  // Part angles travel in a FixedVec3 but are raw 32-bit angles, not 16.16 numbers, so they are
  // cast and not converted.
  sim_mat3_from_euler(x.rot, static_cast<Angle>(angles.x), static_cast<Angle>(angles.y), static_cast<Angle>(angles.z));
  x.t = offset;
  return x;
}

// A part hangs from an earlier part of its slot, or from the slot's base.
const FixedXform& part_parent(const FighterPose& p, int k, const MountPoint& m, int32_t i, const FixedXform& base) {
  // The unsigned compare also sends a negative id to the base. For part 3, id 1 hangs from part 1,
  // while id 3 or -1 hangs from the base; only frames composed earlier in the same loop are read.
  return static_cast<uint32_t>(m.id) < static_cast<uint32_t>(i) ? p.part_nodes[k][m.id] : base;
}

FixedVec3 row(const FixedMat3& m, int r) { return FixedVec3{m.m[r][0], m.m[r][1], m.m[r][2]}; }

void block_step(Fighter& f, const FighterBuild& b, int k) {
  fighter_block_play(f.combat.weapons[k], b.blocks[k], f.seat != -1, f.pose.block_offsets[k], f.pose.block_angles[k],
                     part_count(b, k));
}

// The back weapon's elevation toward its target, relative to the cockpit's tilt.
void aim_back_weapon(Fighter& f, int p) {
  // Back weapons are slots 2 and 3, while the pose's back aim arrays are indexed 0 and 1.
  const int k = 2 + p;
  FighterPose& pose = f.pose;
  const FixedVec3 target = f.combat.lock_rule_1[k] == 1 ? f.combat.track_point : f.aim_point;
  const FixedXform& c = pose.cockpit_frame;
  const FixedVec3 from_target{wrap_sub(c.t.x, target.x), wrap_sub(c.t.y, target.y), wrap_sub(c.t.z, target.z)};
  pose.back_aim_frames[p] = FixedXform{};
  sim_frame_from_dir(pose.back_aim_frames[p].rot, from_target, row(c.rot, 1));
  const FixedVec3 d{wrap_sub(target.x, c.t.x), wrap_sub(target.y, c.t.y), wrap_sub(target.z, c.t.z)};
  Angle e = sim_vector_angle(FixedVec3{d.x, 0, d.z}, d);
  // The angle between the target direction and its horizontal projection has no sign, so a target
  // below is negated here.
  if (d.y < 0) e = 0u - e;
  const FixedVec3 fwd = row(c.rot, 2);
  const Angle j = sim_vector_angle(FixedVec3{fwd.x, 0, fwd.z}, fwd);
  // The cockpit's tilt is unsigned as well, so its sign comes from the forward row. With the
  // target 30 degrees up, a nose 10 degrees down gives 40 and a nose 10 degrees up gives 20,
  // before the weapon's own elevation is added.
  const Angle elevation = (fwd.y <= 0 ? e + j : e - j) + f.combat.weapons[k].elevation;
  pose.back_elevation[p] = elevation;
  f.combat.weapons[k].pitch = elevation;
}

// Gives this step's change of the wheel roll: distance divided by pi, taken as radians, negated
// and limited. Travelling 1.0 gives about -0.318; wheel nodes subtract the roll, so their pitch
// grows.
Angle roll_step(const Fighter& f) {
  int64_t c;
  if (f.on_ground == 1) {
    const int64_t dx = int64_t{f.pos.x} - f.prev_pos.x, dy = int64_t{f.pos.y} - f.prev_pos.y,
                  dz = int64_t{f.pos.z} - f.prev_pos.z;
    const auto len = static_cast<uint64_t>(
        sim_isqrt_round128(static_cast<UInt128>(Int128{dx} * dx + Int128{dy} * dy + Int128{dz} * dz)));
    int64_t d = static_cast<int64_t>(std::min<uint64_t>(len, INT32_MAX));
    if (f.state == 1 || f.state == 3) d = -d;
    // Below 328, about 0.005, a fighter hardly moves, so turning on the spot still rolls the
    // wheels. Distances negated for states 1 and 3 fall under this test too.
    if (f.state == 12 || d < 328) d += std::abs(int64_t{sim_mul(f.turn, 6554)});  // a tenth of the turn input
    c = sim_round16_wide(Int128{d} * kInversePi);
  } else {
    // Halves the vertical move with ties away from zero, so up and down stay symmetric: 3 gives 2
    // and -3 gives -2.
    const Fixed half =
        static_cast<Fixed>(f.move_y >= 0 ? (int64_t{f.move_y} + 1) >> 1 : -((1 - int64_t{f.move_y}) >> 1));
    c = sim_mul(half, kInversePi);
  }
  return sim_angle_from_radians(static_cast<Fixed>(std::clamp<int64_t>(-c, -kRollLimit, kRollLimit)));
}

}  // namespace

void fighter_back_blocks(Fighter& f, const FighterBuild& b, bool hold) {
  FighterPose& pose = f.pose;
  for (int p = 0; p < 2; ++p) {
    const int k = 2 + p;
    pose.part_node_count[k] = 0;
    // Body class 2 has its back parts composed even with no weapon fitted, but without clip or
    // aim.
    const bool fitted = b.weapon_fitted[k] == 1;
    if (!(fitted || b.body_class == 2) || pose.cockpit_valid != 1) continue;
    // The clip writes the part angles first; the aim then replaces the x angle of the aiming
    // parts. In the other order the clip would undo the aim. On hold the angles stay as they were,
    // yet the parts are still composed below and follow the cockpit.
    if (!hold && fitted) {
      block_step(f, b, k);
      aim_back_weapon(f, p);
      pose.block_aim_part[p] = 0;
      for (int32_t i = 0; i < part_count(b, k); ++i) {
        if (b.mounts[k][i].node & kMountAims) {
          // A positive x turn pitches down, so the elevation is negated. If several parts aim, the
          // last one's index is kept.
          pose.block_angles[k][i].x = static_cast<Fixed>(0u - pose.back_elevation[p]);
          pose.block_aim_part[p] = i;
        }
      }
    } else {
      pose.block_aim_part[p] = 0;
    }
    if (b.mounts[k].empty()) continue;
    const int32_t n = part_count(b, k);
    for (int32_t i = 0; i < n; ++i) {
      const FixedXform parent = part_parent(pose, k, b.mounts[k][i], i, pose.cockpit_frame);
      sim_xform_compose(pose.part_nodes[k][i], part_frame(pose.block_angles[k][i], pose.block_offsets[k][i]), parent);
    }
    pose.part_node_count[k] = n;
  }
}

void fighter_arm_blocks(Fighter& f, const FighterBuild& b, bool hold) {
  FighterPose& pose = f.pose;
  for (int s = 0; s < 2; ++s) {
    pose.part_node_count[s] = 0;
    if (b.weapon_fitted[s] != 1 || b.mounts[s].empty()) continue;
    if (!hold) block_step(f, b, s);
    // Without a base mount there is nothing to hang the parts on, and the count stays 0.
    if (pose.mount_valid[2 + s] != 1) continue;
    const FixedXform q = pose.mount_frames[2 + s];
    // With no aim mount the base stands in, so the relative aim below has no turn and no offset.
    const FixedXform a = pose.mount_valid[s] == 1 ? pose.mount_frames[s] : q;
    // The aiming parts take the arm's aim relative to the base mount.
    FixedMat3 qt;
    // The transpose of a rotation is its inverse, so aim is the arm's frame seen from the base:
    // composing it onto the base gives back the arm's frame.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) qt.m[i][j] = q.rot.m[j][i];
    FixedXform aim;
    sim_mat3_mul(aim.rot, a.rot, qt);
    const int64_t d[3] = {int64_t{a.t.x} - q.t.x, int64_t{a.t.y} - q.t.y, int64_t{a.t.z} - q.t.z};
    Fixed o[3];
    for (int j = 0; j < 3; ++j)
      o[j] = sim_round16_wide(Int128{d[0]} * qt.m[0][j] + Int128{d[1]} * qt.m[1][j] + Int128{d[2]} * qt.m[2][j]);
    aim.t = FixedVec3{o[0], o[1], o[2]};
    const int32_t n = part_count(b, s);
    for (int32_t i = 0; i < n; ++i) {
      const MountPoint& m = b.mounts[s][i];
      const FixedXform local =
          (m.node & kMountAims) ? aim : part_frame(pose.block_angles[s][i], pose.block_offsets[s][i]);
      const FixedXform parent = part_parent(pose, s, m, i, q);
      sim_xform_compose(pose.part_nodes[s][i], local, parent);
    }
    pose.part_node_count[s] = n;
  }
}

int32_t fighter_place_hit_points(Fighter& f, const BattleData& d, const FighterBuild& b) {
  // A leg class past the table's classes uses class 0.
  const int32_t lc = b.leg_class >= 0 && b.leg_class < kLegClassCount ? b.leg_class : 0;
  const LegAttachment* attach = d.leg_classes[lc].attachments;
  FighterPose& pose = f.pose;
  for (int i = 0; i < 14; ++i) {
    HitPoint& h = pose.hit_points[i];
    const int32_t blk = h.block, slot = h.slot;
    // A point whose node was not found or never written is switched off. Point 13 is the
    // exception: it falls back to the fighter's radius, so a head height is still returned.
    if (blk < 0 || blk > 2 || slot < 0 || slot >= 20 || !(pose.node_written[blk] >> slot & 1)) {
      h.kind = -1;
      if (i == 13) {
        h.kind = 3;
        h.pos = FixedVec3{0, f.radius, 0};
        f.head = f.radius;
        return f.head;
      }
      continue;
    }
    if (i == 8 && b.body_class == 1) {
      h.kind = -1;
      continue;
    }
    // The old position must be saved before the new one is written, so the two span the step.
    h.prev_pos = h.pos;
    h.kind = attach[i].selector;
    const FixedXform& node = pose.node_frames[blk][slot];
    FixedVec3 p;
    sim_xform_point(p, attach[i].a, node);
    if (h.kind != 0 && h.kind != 3) {
      FixedVec3 v;
      // A zero translation makes this a pure rotation of the attachment's second vector, whose end
      // becomes the position and whose unit vector becomes the direction.
      sim_xform_point(v, attach[i].b, FixedXform{node.rot, FixedVec3{}});
      h.pos = FixedVec3{wrap_add(p.x, v.x), wrap_add(p.y, v.y), wrap_add(p.z, v.z)};
      int32_t dir[3];
      sim_fixed_normalize(dir, v.x, v.y, v.z, kFixedOne);
      h.dir = FixedVec3{dir[0], dir[1], dir[2]};
    } else {
      // Here point 13 is kept relative to the fighter: a node at y 7 over a fighter at y 5 gives a
      // head height of 2.
      h.pos = i == 13 ? FixedVec3{wrap_sub(p.x, f.pos.x), wrap_sub(p.y, f.pos.y), wrap_sub(p.z, f.pos.z)} : p;
    }
  }
  f.head = pose.hit_points[13].pos.y;
  return f.head;
}

int32_t fighter_pose_update(Fighter& f, const BattleData& d, bool hold) {
  const FighterBuild* b = fighter_find_build(d, f.build_id);
  if (b == nullptr) return 0;
  // Counts a running fade up to 20, then to -1, where it rests. This comes before the context is
  // filled, because the blend weight is taken from the new value.
  if (f.pose_blend_step >= 0) f.pose_blend_step = f.pose_blend_step < 20 ? f.pose_blend_step + 1 : -1;
  PoseContext c;
  fighter_pose_context(c, f, d);
  fighter_eval_pose(c, f.pose);
  fighter_back_blocks(f, *b, hold);
  fighter_arm_blocks(f, *b, hold);
  // Added after the evaluation, so the wheels show this step's travel in the next pose.
  f.roll += roll_step(f);
  return fighter_place_hit_points(f, d, *b);
}

int32_t fighter_pose_place(Fighter& f, const BattleData& d) {
  const FighterBuild* b = fighter_find_build(d, f.build_id);
  if (b == nullptr) return 0;
  FixedVec3 a;
  sim_rotate_y(a, FixedVec3{0, 0, 64 * kFixedOne}, f.heading);
  // Both aim points go 64.0 ahead at the height of the radius, since the arm and back weapon aim
  // read them during the evaluation below.
  f.aim_point = FixedVec3{wrap_add(f.pos.x, a.x), wrap_add(wrap_add(f.pos.y, f.radius), a.y), wrap_add(f.pos.z, a.z)};
  f.combat.track_point = f.aim_point;
  for (int k = 0; k < 4; ++k) {
    for (int32_t i = 0; i < part_count(*b, k); ++i) {
      const MountPoint& m = b->mounts[k][i];
      // Parts start from the placement in the build, so any that the block clips leave alone still
      // have a valid offset and angle.
      f.pose.block_offsets[k][i] = m.position;
      f.pose.block_angles[k][i] = FixedVec3{static_cast<Fixed>(m.rotation[0]), static_cast<Fixed>(m.rotation[1]),
                                            static_cast<Fixed>(m.rotation[2])};
    }
  }
  // Neither the fade counter nor the roll advances here, so placing a fighter does not count as a
  // step for them.
  PoseContext c;
  fighter_pose_context(c, f, d);
  fighter_eval_pose(c, f.pose);
  fighter_back_blocks(f, *b, false);
  fighter_arm_blocks(f, *b, false);
  return fighter_place_hit_points(f, d, *b);
}
