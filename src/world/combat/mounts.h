// Weapon mounts and muzzles: weapon ids to mounts, and where a mount's muzzle
// is and which way it fires, from the build's muzzle points and the weapon
// part's node frames of the pose update.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct Fighter;
struct WeaponSlot;
struct World;

// The mount of weapon id (fighter id / 5, mount id % 5); null for an id
// outside 0..29, which only a World read from outside can hold.
WeaponSlot* world_weapon_slot(World& w, int32_t id);
const WeaponSlot* world_weapon_slot(const World& w, int32_t id);
// Frame of muzzle point j of mount k (0..3): the node's forward and up
// re-orthonormalised, the point carried into world space. False without
// battle data or build, for k or j out of range, or a node without a frame.
bool world_mount_frame(const World& w, const Fighter& f, int32_t k, int32_t j, FixedXform& out);
// Frame of m's current muzzle; back mounts with lock rule 0 or 1 turn to the
// aim or track point. False when a wall stands between the body and the
// muzzle (never for melee weapons).
bool world_weapon_muzzle(const World& w, const Fighter& f, const WeaponSlot& m, FixedXform& out);
// Optionally advances m to its next muzzle point (round robin), takes that
// muzzle's frame and optionally queues a muzzle event. out stays unwritten on
// failure; the muzzle index stays advanced.
bool fighter_next_muzzle(World& w, const Fighter& f, WeaponSlot& m, FixedXform& out, bool emit_event, bool advance);
