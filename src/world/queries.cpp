/*
 * Answers questions about fighters, weapons, crates, the tournament and the story by reading the
 * World directly, so callers need not know its layout. Nothing is cached: each answer reflects the
 * World at the moment of the call. Clearing the raising marks is the one write made here, though
 * the AI context hands out pointers through which its holder can change the World.
 */
#include "src/world/queries.h"

#include "src/world/ai/ai_driver.h"
#include "src/world/combat/combat_step.h"
#include "src/world/world.h"

int32_t world_fighter_durability(const World& w, int i) {
  const Fighter& f = w.fighters[i];
  return f.active ? f.combat.durability : 0;
}

int32_t world_fighter_durability_max(const World& w, int i) { return w.fighters[i].combat.durability_max; }

// A bitwise AND of the two bytes, so a fighter that left play reads 0 even if its alive mark is
// still set.
uint8_t world_fighter_alive(const World& w, int i) {
  return static_cast<uint8_t>(w.fighters[i].combat.alive & w.fighters[i].active);
}

void fighter_target_point(FixedVec3& out, const Fighter& f) { out = f.combat.target_point; }

bool world_fighter_hit_recently(const World& w, int i, int j) {
  // At step 100 a hit recorded at 98, 99 or 100 counts and one at 97 does not.
  return w.fighters[i].combat.last_hit_step[j] >= w.step - 2;
}

Fixed world_weapon_ammo(const World& w, int i, int k) {
  const WeaponSlot& s = w.fighters[i].combat.weapons[k];
  // Stricter than world_weapon_reach, which accepts any non-zero usable: a slot with usable 2
  // reports a reach but no ammo.
  return s.usable == 1 ? s.ammo : 0;
}

void world_weapon_reach(const World& w, int i, int k, Fixed& min, Fixed& max) {
  const WeaponSlot& s = w.fighters[i].combat.weapons[k];
  if (!s.usable) {
    min = max = 0;
    return;
  }
  min = s.range_min;
  max = w.debug_weapon_reach > 0 ? w.debug_weapon_reach : s.range_max;
}

uint8_t world_fighter_weapon_raising(const World& w, int i, int k) { return w.fighters[i].combat.triggers[k].raising; }

void world_fighter_clear_raising(World& w, int i) {
  for (TriggerRecord& t : w.fighters[i].combat.triggers) t.raising = 0;
}

int32_t world_fighter_camo_state(const World& w, int i) { return w.fighters[i].camo.camo_state; }

bool world_fighter_camo_active(const World& w, int i) {
  // Subtracting 1 unsigned wraps state 0 to the largest value, so one comparison rejects 0,
  // negative states and those above 4.
  return static_cast<uint32_t>(w.fighters[i].camo.camo_state) - 1u < 4u;
}

// Division drops the fraction: a 16.16 capacity of 2.75 gives 2.
int32_t world_fighter_camo_whole(const World& w, int i) { return w.fighters[i].camo.camo_capacity / 65536; }

void world_fighter_lock_box(const World& w, int i, Fixed& width, Fixed& height) {
  width = w.fighters[i].combat.lock_box_a[0];
  height = w.fighters[i].combat.lock_box_a[1];
}

int32_t world_nearest_crate(const World& w, const FixedVec3& point, int fighter, Fixed radius) {
  return world_nearest_crate(w.stage, point, fighter, radius);
}

void world_crate_pos(FixedVec3& out, const World& w, int c) { out = w.stage.crates[c].pos; }
int32_t world_crate_state(const World& w, int c) { return w.stage.crates[c].state; }
int32_t world_crate_kind(const World& w, int c) { return w.stage.crates[c].kind; }

const RosterEntry& world_rumble_entrant(const World& w, int a) {
  return w.rumble[story_slot_of_area(w.story.area_selected)].roster[a];
}

const RosterEntry& world_rumble_entrant_view(const World& w, int a) { return world_rumble_entrant(w, a); }

const RosterEntry& fighter_rumble_entrant(const World& w, const Fighter& f) { return world_rumble_entrant(w, f.slot); }

bool world_story_state_flag(const StoryProgress& story, uint32_t a) {
  if (a > 159) return false;
  // Flags are packed 32 to a word: flag 37 is bit 5 of word 1. The limit of 159 keeps the index
  // within words 0..4.
  return (story.events_done[a / 32] >> (a % 32)) & 1u;
}

// The context holds pointers into w and its battle data rather than copies, so it must not outlive
// them. The empty tables are static so that their pointer stays valid after the return.
AiContext sim_ai_context(World& w, int a) {
  AiContext c;
  c.world = &w;
  c.index = a;
  c.fighter = &w.fighters[a];
  c.ai = &w.ai[a];
  c.hud = &w.huds[a];
  static const AiTables kNoTables;  // a World without a fight reads empty tables
  c.tables = w.battle_data ? &w.battle_data->ai : &kNoTables;
  return c;
}
