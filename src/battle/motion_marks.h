// The marked key frames of a fighter's motion clip crossed in one world step,
// read by the battle sounds and the fight effects. Its own library (the
// battle's scene library) so that the effects can call it without linking
// the fight run.
//
// The walk follows the build's motion graph from its root: every leaf is a
// mark bit in walk order; a leaf whose clip track carries step-time keys
// sets its bit when a key lies in the step's clip time span, and a leaf
// without a track sets it on the sixth-step tick of a clip that asks for
// ticks. Arm nodes (kind 7) walk the two attachments' graphs with their own
// motion sets.
#pragma once
#include <cstdint>

struct World;
struct Fighter;

// The mark bits crossed between `previous` (the fighter in the World before
// the step) and `current` (the same fighter after it). 0 when the World has
// no BattleData, the fighter is out, its clip is not running or did not
// move, it is destroyed, or its build, clip or graph root is missing. Bits
// 32 and above are never set.
uint32_t battle_fighter_motion_marks(const World& world, const Fighter& previous, const Fighter& current);

// A clip was started or restarted during the fighter's last step.
bool battle_fighter_clip_restarted(const Fighter& f);
// The fighter's clip runs: its timing record has a track.
bool battle_fighter_clip_running(const Fighter& f);
