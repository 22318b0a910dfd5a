// The AI's weapons, camouflage and reactions: per-level set-up at reset,
// the ammunition check before the states, the camouflage decision after
// them, the firing after the stick scaling, and the aim rolls, range checks
// and jump, boost and dodge reactions the state steps call. The order of the
// draws in each is part of the replay contract.
#pragma once

struct AiContext;

void sim_ai_set_fire_params(AiContext& c);
// One entry per weapon of the fighter's build (arm a, arm b, back a, back b),
// packed, with its behaviour and lock rule; draws two spreads per weapon.
void sim_ai_setup_weapons(AiContext& c);
void sim_ai_set_camo_params(AiContext& c);
void sim_ai_set_stat_bands(AiContext& c);
// Drops the fire request of each active entry's slot.
void sim_ai_clear_fire_requests(AiContext& c);
// Drops the requests of empty slots (slots 2 and 3 read each other's
// ammunition) and notes whether all four slots are empty.
void sim_ai_check_ammo(AiContext& c);
// Starts and ends camouflage by the level's waits, chances and share.
void sim_ai_camouflage(AiContext& c);
// The firing decision of the think; presses the fire flags it requests.
void sim_ai_fire_weapons(AiContext& c);
// Redraws each active entry's aim bit by the level.
void sim_ai_roll_aims(AiContext& c);
void sim_ai_clear_aims(AiContext& c);
bool sim_ai_has_behavior6(const AiContext& c);
// Marks the entries whose weapon reaches dist (while few are firing).
void sim_ai_check_ranges(AiContext& c);
// A jump, boost or dodge by the stat-band chances.
void sim_ai_react(AiContext& c);
