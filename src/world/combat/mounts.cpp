/*
 * Finds weapon slots by id and works out where a mount's muzzle is and which way it points.
 * fighter_next_muzzle may move to the next muzzle, then calls world_weapon_muzzle, which takes the
 * posed frame from world_mount_frame, aims it and checks the way to it. Without battle data there
 * is no build, so these calls fail and leave `out` unchanged.
 */
#include "src/world/combat/mounts.h"

#include "src/world/combat/shots.h"
#include "src/world/combat/weapon_behavior.h"
#include "src/world/events.h"
#include "src/world/fighter.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/machine/fighter_build.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/world.h"
#include "src/world/wrap_math.h"

namespace {

const FighterBuild* build_of(const World& w, const Fighter& f) {
  return w.battle_data ? fighter_find_build(*w.battle_data, f.build_id) : nullptr;
}

}  // namespace

WeaponSlot* world_weapon_slot(World& w, int32_t id) {
  if (id < 0 || id >= 30) return nullptr;
  // Ids run five to a fighter: 17 is fighter 3, slot 2.
  return &w.fighters[id / 5].combat.weapons[id % 5];
}

const WeaponSlot* world_weapon_slot(const World& w, int32_t id) {
  if (id < 0 || id >= 30) return nullptr;
  return &w.fighters[id / 5].combat.weapons[id % 5];
}

bool world_mount_frame(const World& w, const Fighter& f, int32_t k, int32_t j, FixedXform& out) {
  // The unsigned cast turns a negative k into a huge number, so one comparison covers both ends.
  if (j < 0 || static_cast<uint32_t>(k) > 3) return false;
  const FighterBuild* b = build_of(w, f);
  if (!b) return false;
  const std::vector<AttachPoint>& points = b->muzzles[k];
  if (static_cast<size_t>(j) >= points.size()) return false;
  const AttachPoint& p = points[static_cast<size_t>(j)];
  const int32_t count = f.pose.part_node_count[k];
  if (p.node < 0 || p.node >= count || p.node >= 16) return false;
  const FixedXform& n = f.pose.part_nodes[k][p.node];
  const Fixed(&r)[3][3] = n.rot.m;
  FixedXform frame;
  sim_frame_from_dir(frame.rot, FixedVec3{r[2][0], r[2][1], r[2][2]}, FixedVec3{r[1][0], r[1][1], r[1][2]});
  const Fixed t[3] = {n.t.x, n.t.y, n.t.z};
  Fixed pos[3];
  for (int c = 0; c < 3; ++c) {
    // Rows of the rotation are the node's axes, so the attach offset is weighted by rows and then
    // added to the node's position.
    const SimWide sum = SimWide{p.position.x} * r[0][c] + SimWide{p.position.y} * r[1][c] + SimWide{p.position.z} * r[2][c];
    pos[c] = wrap_add(t[c], sim_round16_wide(sum));
  }
  frame.t = {pos[0], pos[1], pos[2]};
  out = frame;
  return true;
}

bool world_weapon_muzzle(const World& w, const Fighter& f, const WeaponSlot& m, FixedXform& out) {
  FixedXform frame;
  if (!world_mount_frame(w, f, m.slot, m.muzzle, frame)) return false;
  // Without a weapon, rule 2 leaves the mount's own direction in place. Rule 1 aims slots 2 and 3
  // at the track point and rule 0 at the aim point.
  const uint32_t rule = m.weapon ? static_cast<uint32_t>(m.weapon->lock_rule) : 2u;
  if ((m.slot == 2 || m.slot == 3) && rule < 2) {
    const FixedVec3 q = rule == 1 ? f.combat.track_point : f.aim_point;
    // A target exactly at the muzzle gives no direction, so the frame is kept.
    if (q.x != frame.t.x || q.y != frame.t.y || q.z != frame.t.z) {
      const FixedVec3 up{frame.rot.m[1][0], frame.rot.m[1][1], frame.rot.m[1][2]};
      sim_frame_from_dir(frame.rot, FixedVec3{wrap_sub(q.x, frame.t.x), wrap_sub(q.y, frame.t.y), wrap_sub(q.z, frame.t.z)},
                         up);
    }
  }
  if (!m.weapon || m.weapon->behavior != kMelee) {
    const FixedVec3 body{f.pos.x, wrap_add(f.pos.y, f.radius), f.pos.z};
    FixedVec3 hit;
    // Refuses a muzzle cut off from the body's centre by the stage, as when it pokes through a
    // wall. battle_data is set here, because world_mount_frame fails without it.
    if (world_grid_line_test(w.battle_data->collision, body, frame.t, hit, false)) return false;
  }
  out = frame;
  return true;
}

bool fighter_next_muzzle(World& w, const Fighter& f, WeaponSlot& m, FixedXform& out, bool emit_event, bool advance) {
  if (static_cast<uint32_t>(m.slot) >= 4) return false;
  const FighterBuild* b = build_of(w, f);
  if (!b || b->muzzles[m.slot].empty()) return false;
  const auto count = static_cast<int64_t>(b->muzzles[m.slot].size());
  // Wraps round: with 3 muzzles, 2 is followed by 0. The new index stays even if the frame below
  // is refused.
  if (advance) m.muzzle = static_cast<int32_t>((int64_t{m.muzzle} + 1) % count);
  FixedXform frame;
  if (!world_weapon_muzzle(w, f, m, frame)) return false;
  if (emit_event) {
    world_push_combat_event(w, kEventMuzzle, f.slot, m.slot, frame.t, m.muzzle,
                            FixedVec3{frame.rot.m[2][0], frame.rot.m[2][1], frame.rot.m[2][2]}, 0, 0);
  }
  out = frame;
  return true;
}
