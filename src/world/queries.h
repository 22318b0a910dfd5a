// Read-only accessors over the World (and one clearing operation) for the
// AI, the lock-on and combat rules, the set-up, the HUD, the effects and the
// cameras. Fighters are 0..5 and weapon slots 0..4; the accessors do not
// check these ranges.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct World;
struct Fighter;
struct RosterEntry;
struct StoryProgress;
struct AiContext;

int32_t world_fighter_durability(const World& w, int i);  // 0 when inactive
int32_t world_fighter_durability_max(const World& w, int i);
uint8_t world_fighter_alive(const World& w, int i);  // alive AND active
void fighter_target_point(FixedVec3& out, const Fighter& f);
// Fighter i was hit by attacker j at this step or the two before.
bool world_fighter_hit_recently(const World& w, int i, int j);
Fixed world_weapon_ammo(const World& w, int i, int k);  // 0 unless usable is 1
// The slot's reach when usable is non-zero (a positive debug_weapon_reach
// replaces the maximum), else 0 and 0.
void world_weapon_reach(const World& w, int i, int k, Fixed& min, Fixed& max);
uint8_t world_fighter_weapon_raising(const World& w, int i, int k);
void world_fighter_clear_raising(World& w, int i);
int32_t world_fighter_camo_state(const World& w, int i);
bool world_fighter_camo_active(const World& w, int i);  // states 1..4
int32_t world_fighter_camo_whole(const World& w, int i);
void world_fighter_lock_box(const World& w, int i, Fixed& width, Fixed& height);
// The class of the current tournament: -1 without a slot or story tables,
// else by the tournament's kind (see tournament_class.cpp).
int32_t world_tournament_class(const World& w);
// The stage's nearest-crate test on a copy of the point.
int32_t world_nearest_crate(const World& w, const FixedVec3& point, int fighter, Fixed radius);
void world_crate_pos(FixedVec3& out, const World& w, int c);
int32_t world_crate_state(const World& w, int c);  // 4 once collected
int32_t world_crate_kind(const World& w, int c);
// Entrant a (0..5) of the current tournament's RumbleContext. The slot comes
// through story_slot_of_area, so an area outside 0..7 (the viewer's --stage,
// a damaged save) reads context 0.
const RosterEntry& world_rumble_entrant(const World& w, int a);
const RosterEntry& world_rumble_entrant_view(const World& w, int a);
const RosterEntry& fighter_rumble_entrant(const World& w, const Fighter& f);
// Bit a of the story's per-state flags; false above 159.
bool world_story_state_flag(const StoryProgress& story, uint32_t a);
// The AI context of fighter a: the World, a, the fighter, its AiState and
// FighterHud and the BattleData's AI tables.
AiContext sim_ai_context(World& w, int a);
