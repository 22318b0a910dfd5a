// Small rules the AI's handlers share: the effective level, chances and
// spreads drawn from the World's random index, the state change and the
// transition pick, action flags, and the threat listing the evasion walks.
// Every draw here advances the World's `random`; where it happens is part of
// the replay contract.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct World;
struct AiContext;
struct SightEntry;

// 99 in the alternate battle mode (battle_phase 1), else the AiState's level.
int32_t sim_ai_level(const AiContext& c);
// a out of b, both read as signed 16-bit: true for b <= 0 or a >= b, false
// for a <= 0, else one draw decides.
bool sim_ai_chance(AiContext& c, int32_t a, int32_t b);
// a stretched by a drawn factor 1 .. 1 + b / 10 (truncated toward zero).
int32_t sim_ai_spread(AiContext& c, int32_t a, int32_t b);
// A weighted pick over ai_search_move_weights; always draws once.
int32_t sim_ai_pick_search_move(AiContext& c);
// The entrant kind of fighter i: the role word of its rumble entrant's
// ticket (-1 none, 0 regular, 1 pool, 2 fixed opponent).
int32_t sim_ai_entrant_kind(const World& w, int i);
// Its aggression class: -1 for a negative kind, 2 for kinds 0, 1, 10 and
// 19, else the ticket word after the kind (its first pool word).
int32_t sim_ai_entrant_class(const World& w, int i);
void sim_ai_set_state(AiContext& c, int32_t s);
// The next state by the entrant's profile and the transition tables, or -1
// while the state settles or nothing calls for a change.
int32_t sim_ai_pick_transition(AiContext& c);
void sim_ai_press(AiContext& c, uint32_t bits);
void sim_ai_release(AiContext& c, uint32_t bits);
bool sim_ai_in_state4(const AiContext& c);
bool sim_ai_in_state5(const AiContext& c);
// The fighter's aim pitch, negated, as 16.16 radians.
Fixed sim_ai_aim_pitch(const AiContext& c);
// A 32-bit angle as 16.16 radians, rounded halves away from zero.
Fixed sim_ai_angle_radians(uint32_t a);
// The own sight entry of sight_target, null when there is none.
const SightEntry* sim_ai_target_sight(const AiContext& c);
// The route timer pattern of a battle slot (slot 0 outside 0..5).
uint16_t sim_ai_slot_route_timer(int32_t slot);
// The timer of state s at the AiState's level (the unsigned low half, halved).
int16_t sim_ai_state_timer(const AiContext& c, int32_t s);

struct ThreatEntry {
  int32_t shot = -1;
  FixedVec3 pos;
  FixedVec3 prev_pos;
  FixedVec3 vel;
  int32_t owner = -1;
  uint16_t noticed_by = 0;
};

struct ThreatListing {
  ThreatEntry missiles_at_me[9];
  int32_t missile_count = 0;
  ThreatEntry nearby[29];
  int32_t nearby_count = 0;
  ThreatEntry melee_near[4];
  int32_t melee_count = 0;
  ThreatEntry beams[4];
  int32_t beam_count = 0;
};

// Copies fighter a's threat lists with the shots' positions and owners.
// A count above its list's cap reads as the cap, a negative one as 0, and a
// shot outside the pool as an empty entry: the lists are read before the
// combat step rebuilds them, so they may come from a stored record.
bool world_list_threats(const World& w, int a, ThreatListing& out);
// Marks that fighter a reacted to shot i (nothing for i >= 1024 or a >= 6).
void world_mark_threat_seen(World& w, uint32_t i, uint32_t a);
