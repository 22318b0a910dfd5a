/*
 * Turns the step's command word into direct changes to the World. The first active seat-0 fighter
 * is found, then immunity, kill, die and door are applied in that fixed order, the last three only
 * while that fighter is fit to fight. The kill and die requests leave durability alone: they pick
 * a victim and write its damage_from, last_hit_weapon and last_hit_step entries, and the
 * destruction itself is left to whatever reads that record.
 */
#include "src/world/scenes/test_commands.h"

#include "src/world/motion/motion_states.h"
#include "src/world/queries.h"
#include "src/world/rumble.h"
#include "src/world/stage/collision_grid_internal.h"
#include "src/world/step_codes.h"
#include "src/world/world.h"

using namespace stage_math;

namespace {

constexpr Fixed kWinImmune = 2 * kFixedOne;
constexpr int kKillAllRounds = 6;

// Same range as kSceneLessonFirst to kSceneLessonLast; keep the two in step.
bool in_lesson(int32_t scene) { return scene >= 24 && scene <= 46; }

// Walk-ins, door exits and endings make the player unfit, so a command can't break into those
// scripts; lessons are let through because the player fights in them.
bool player_qualifies(const World& w, int p) {
  const Fighter& f = w.fighters[p];
  const BattleSlot& s = w.battle_state.slots[p];
  return f.active == 1 && s.parked == 0 && f.combat.durability > 0 && (s.scene == 0 || in_lesson(s.scene)) &&
         f.state != kStateDestroyed;
}

// The chosen mark is needed because a credited victim keeps its durability until the damage is
// applied and would otherwise be picked again in the next round.
bool kill_candidate(const World& w, int i, const bool chosen[kFighterCount]) {
  const Fighter& f = w.fighters[i];
  const BattleSlot& s = w.battle_state.slots[i];
  return !chosen[i] && f.active == 1 && s.parked == 0 && f.combat.durability > 0 && s.scene == 0 &&
         f.combat.immune <= 0 && f.state != kStateDestroyed && f.seat == -1;
}

// The weapon the kill is credited to: the first usable of slots 0..2, else 3.
int32_t credited_weapon(const Fighter& f) {
  for (int k = 0; k < 3; ++k)
    if (f.combat.weapons[k].usable) return k;
  return 3;
}

// Puts the victim's whole durability on the attacker's damage entry.
void credit_test_kill(World& w, Fighter& victim, int attacker) {
  FighterCombat& c = victim.combat;
  // Added to what is already recorded, so earlier hits by this attacker in the same record are
  // kept.
  c.damage_from[attacker] = wadd(c.damage_from[attacker], c.durability);
  c.last_hit_weapon[attacker] = credited_weapon(w.fighters[attacker]);
  c.last_hit_step[attacker] = w.step;
}

Fixed distance(const FixedVec3& a, const FixedVec3& b) {
  // Widened before subtracting, since the difference of two 32-bit coordinates may not fit in 32
  // bits.
  const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y, dz = int64_t{a.z} - b.z;
  return isqrt32(static_cast<uint64_t>(wadd64(wadd64(wmul(dx, dx), wmul(dy, dy)), wmul(dz, dz))));
}

// Kind 2 first, then flag 1, then the lowest slot.
bool preferred_over(const RosterEntry& later, const RosterEntry& current) {
  // Equal rank returns false, so the earlier slot stays. With a queue-1 entrant in slot 2 and
  // fixed ones in slots 4 and 5, the pick goes from 2 to 4 and stays there.
  if (current.ticket.role == kTicketFixed) return false;
  return later.ticket.role == kTicketFixed || (later.queue == 1 && current.queue != 1);
}

void kill_opponents(World& w, int p, bool all) {
  bool chosen[kFighterCount] = {};
  // A single kill is one round; kill-all repeats the same choice until no candidate is left.
  for (int round = 0; round < (all ? kKillAllRounds : 1); ++round) {
    int pick = -1;
    for (int i = 0; i < kFighterCount; ++i) {
      if (!kill_candidate(w, i, chosen)) continue;
      if (pick < 0 || preferred_over(world_rumble_entrant(w, i), world_rumble_entrant(w, pick))) pick = i;
    }
    if (pick < 0) return;
    chosen[pick] = true;
    credit_test_kill(w, w.fighters[pick], p);
  }
}

// Any other active fighter with durability left can get the credit, seated or not. With none the
// request does nothing, and at equal distance the lower slot wins.
void kill_player(World& w, int p) {
  Fighter& pl = w.fighters[p];
  int nearest = -1;
  Fixed best = 0;
  for (int i = 0; i < kFighterCount; ++i) {
    const Fighter& f = w.fighters[i];
    if (i == p || f.active != 1 || f.combat.durability <= 0) continue;
    const Fixed d = distance(f.pos, pl.pos);
    if (nearest < 0 || d < best) {
      nearest = i;
      best = d;
    }
  }
  if (nearest >= 0) credit_test_kill(w, pl, nearest);
}

void move_to_door(World& w, int p) {
  const std::vector<EntryPoint>& doors = w.battle_data->entry_points;
  if (doors.empty()) return;
  Fighter& f = w.fighters[p];
  size_t pick = 0;
  Fixed best = distance(FixedVec3{doors[0].x, doors[0].y, doors[0].z}, f.pos);
  for (size_t i = 1; i < doors.size(); ++i) {
    const Fixed d = distance(FixedVec3{doors[i].x, doors[i].y, doors[i].z}, f.pos);
    if (d < best) {
      pick = i;
      best = d;
    }
  }
  BattleSlot& s = w.battle_state.slots[p];
  // Raised only from 0, so a door already in a later state isn't set back.
  if (s.door_state == 0) s.door_state = 1;
  const EntryPoint& e = doors[pick];
  f.pos = FixedVec3{e.x, e.y, e.z};
  f.vel = FixedVec3{};
  // The hit centre sits one radius above the foot point and has to move with pos, or the two would
  // disagree until it is next recomputed.
  f.combat.hit_centre = FixedVec3{e.x, wadd(e.y, f.radius), e.z};
}

}  // namespace

void world_apply_test_commands(World& w, uint32_t commands) {
  if (commands == 0 || !w.battle_data || !w.stage.present) return;
  int p = -1;
  for (int i = 0; i < kFighterCount && p < 0; ++i)
    if (w.fighters[i].active == 1 && w.fighters[i].seat == 0) p = i;
  if (p < 0) return;
  Fighter& pl = w.fighters[p];
  // Only raises the value, so a longer immunity already running isn't cut short.
  if ((commands & kTestWinHold) && pl.combat.immune < kWinImmune) pl.combat.immune = kWinImmune;
  if ((commands & (kTestKill | kTestKillAll)) && player_qualifies(w, p))
    kill_opponents(w, p, (commands & kTestKillAll) != 0);
  if ((commands & kTestDie) && player_qualifies(w, p)) kill_player(w, p);
  if ((commands & kTestDoor) && player_qualifies(w, p)) move_to_door(w, p);
}
