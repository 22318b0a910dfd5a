/*
 * Records what a destruction means for the fight and the profile. One function handles victims
 * downed by a seated attacker, the other victims that are themselves seated, so a seated victim of
 * a seated attacker can go through both. They share the victim's battle slot, where each may set
 * the scene.
 */
#include "src/world/setup/fight_defeat.h"

#include "src/world/queries.h"
#include "src/world/scenes/slot_scenes.h"
#include "src/world/setup/fight_result.h"
#include "src/world/setup/setup_calls.h"
#include "src/world/setup/slot_endings.h"
#include "src/world/step_codes.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kDroneBody = 6, kRecordMax = 999999;
constexpr Fixed kReplayShotImmune = 0x3480000;  // 840 steps

// Stops at 999999 instead of counting on.
void count(int32_t& record) {
  if (record < kRecordMax) ++record;
}

}  // namespace

void world_note_defeat(World& w, const Fighter& v, const Fighter& a) {
  BattleState& bs = w.battle_state;
  if (!bs.live || a.seat == -1) return;
  BattleSlot& s = bs.slots[v.slot >= 0 && v.slot < 6 ? v.slot : 0];
  s.downed_by_player = 1;
  const RosterEntry& e = fighter_rumble_entrant(w, v);
  if (bs.front_state != kFrontFreePlay && bs.front_state != kFrontTestDrive && w.battle_phase != kPhaseReplay) {
    count(w.profile.kills);
    if (v.body_class == kDroneBody) count(w.profile.drones_shot_down);
  }
  if (e.ticket.role == 2) {
    bs.result.boss_destroyed = 1;
    // The boss flag is set for any role-2 victim, but the result and the scene only for a queue-1
    // entrant or on a special day.
    if (e.queue == 1 || world_day_rule_special(w)) {
      world_fight_result(w, a);
      s.scene = kSceneBossDown;
      s.scene_phase = 0;
    }
  }
  if (e.ticket.opponent >= 0) story_mark_ticket_beaten(w.story, e.ticket);
}

void world_start_defeat_scene(World& w, const Fighter& v, int32_t attacker, bool shown) {
  BattleState& bs = w.battle_state;
  if (!bs.live || v.seat == -1) return;
  BattleSlot& s = bs.slots[v.slot >= 0 && v.slot < 6 ? v.slot : 0];
  s.scene = kSceneDestroyed;
  s.scene_phase = 0;
  s.timer = 0;
  if (!shown || attacker < 0 || attacker >= kFighterCount) {
    // -1 marks that there is no attacker to show, and nobody is frozen.
    s.scene_arg = -1;
    return;
  }
  s.scene_arg = attacker;
  Fighter& a = w.fighters[attacker];
  a.combat.shot_immune = kReplayShotImmune;
  // The attacker's place and heading are stored in the victim's slot before the freeze.
  s.target = a.pos;
  s.target_facing = a.heading;
  world_freeze_fighter(w, attacker);
}
