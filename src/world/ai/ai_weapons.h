// The AI's weapons, camouflage and reactions: per-level set-up at reset,
// the ammunition check before the states and the firing after them.
// Least form for the parts that wait on the weapons and camouflage rules:
// sim_ai_setup_weapons leaves every entry inactive, and sim_ai_camouflage
// and sim_ai_fire_weapons do nothing yet; the issue that builds them grows
// them here. sim_ai_react is a least form too (it presses nothing yet).
#pragma once

struct AiContext;

void sim_ai_set_fire_params(AiContext& c);
void sim_ai_setup_weapons(AiContext& c);
void sim_ai_set_camo_params(AiContext& c);
void sim_ai_set_stat_bands(AiContext& c);
// Drops the fire request of each active entry's slot.
void sim_ai_clear_fire_requests(AiContext& c);
// Drops the requests of empty slots (slots 2 and 3 read each other's
// ammunition) and notes whether all four slots are empty.
void sim_ai_check_ammo(AiContext& c);
void sim_ai_camouflage(AiContext& c);
// Rolls aim bit 0 of each active entry at a chance of the level.
void sim_ai_roll_aims(AiContext& c);
void sim_ai_clear_aims(AiContext& c);
bool sim_ai_has_behavior6(const AiContext& c);
// Marks the active entries whose slot reaches dist (never unmarks).
void sim_ai_check_ranges(AiContext& c);
// Jump, boost and dodge presses by the fighter's motion.
void sim_ai_react(AiContext& c);
void sim_ai_fire_weapons(AiContext& c);
