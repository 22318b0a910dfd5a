// The defeat record and the player-destroyed scene of the fight flow.
// Least form: the damage step calls both at each kill credit; they record
// nothing yet, and the issue that builds the fight flow grows them here.
#pragma once
#include <cstdint>

struct Fighter;
struct World;

// Notes that attacker destroyed victim.
void world_note_defeat(World& w, const Fighter& victim, const Fighter& attacker);
// Starts the scene shown when a seated fighter is destroyed by the fighter in
// slot `attacker`; `shown` is false when the killer's hit is not on record.
void world_start_defeat_scene(World& w, const Fighter& victim, int32_t attacker, bool shown);
