// Damage and part state: the step's hit record turned into durability,
// destruction, kill credit and score, the stagger clip, part breaks,
// battle-chatter bits and the per-step housekeeping of the record. The
// camouflage device runs at the start and its cues at the end.
#pragma once
#include <cstdint>

struct Fighter;
struct World;

void fighter_damage_step(World& w, Fighter& f);
// Chatter bits for durability falling to half or a quarter under damage b.
void fighter_damage_thresholds(World& w, Fighter& f, int32_t b);
// Chatter bits of victim's destruction by attacker.
void fighter_kill_chatter(World& w, Fighter& victim, Fighter& attacker);
// Mean remaining ammunition of the usable ammunition weapons (1.0 with none)
// and the bit for it falling to half.
void fighter_update_ammo_fraction(Fighter& f);
// Chatter bits of a break roll; back: a back slot was chosen.
void fighter_break_chatter(Fighter& f, bool back);
