// The marked key frames of a fighter's motion clip crossed in one world step,
// read by the battle sounds and the fight effects. Its own library (the
// battle's scene library) so that the effects can call it without linking
// the fight run.
//
// Least form: the clip walk comes with the battle sounds; until then no clip
// crosses a mark and the mask is 0.
#pragma once
#include <cstdint>

struct World;
struct Fighter;

// The mark bits crossed between `previous` (the fighter in the World before
// the step) and `current` (the same fighter after it); 0 when the World has
// no BattleData or the build or the clip is missing.
uint32_t battle_fighter_motion_marks(const World& world, const Fighter& previous, const Fighter& current);
