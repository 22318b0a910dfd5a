// Destruction bookkeeping, run by the damage step for each attacker that
// hurt a destroyed fighter: the kill records and beaten marks, and the
// scene that shows a seated fighter's machine destroyed.
#pragma once
#include <cstdint>

struct Fighter;
struct World;

// Notes that a seated attacker destroyed victim: the slot's player-downed
// mark, the profile's kill records (not in free play, test drive or
// replays), a role-2 entrant's boss flag and special-venue scene, and the
// opponent's beaten mark.
void world_note_defeat(World& w, const Fighter& victim, const Fighter& attacker);
// Starts scene 7 on a seated victim's slot; when `shown`, the fighter in
// slot `attacker` is frozen where it stood for the replay of its last hit.
void world_start_defeat_scene(World& w, const Fighter& victim, int32_t attacker, bool shown);
