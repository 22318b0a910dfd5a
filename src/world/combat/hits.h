// Shot hits on fighters: gun shots along their last move, blasts with their
// sphere, beams along their line and their swept triangle, melee strikes
// within reach; the weapon damage (immunity, back hits, beam reduction,
// shield, critical and break rolls, stagger, knock-back) booked on the
// target for the damage step.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct Fighter;
struct WeaponSlot;
struct World;

// The slot of the fighter a gun shot or a beam's line hit, or -1; may shorten
// the shot and set bit 0 of its hit_flags.
int32_t world_shot_hit_fighters(World& w, int32_t shot, bool even);
// The beam's swept triangle (pos, trail_pos, origin) against the fighters
// other than `except`.
void world_beam_sweep_fighters(World& w, int32_t shot, int32_t except);
// The damage of weapon m's hit of `a` on target from attacker along dir (0
// when none); draws from the random index for the shield, critical and break
// rolls.
int32_t fighter_take_weapon_damage(World& w, Fighter& target, const WeaponSlot& m, Fighter& attacker, int32_t a,
                                   const FixedVec3& dir, bool back_test);
// Books a hit of `damage` (nothing for 0, a destroyed target or oneself).
void fighter_register_hit(World& w, Fighter& attacker, Fighter& target, int32_t weapon, int32_t damage,
                          uint8_t break_before);
// Whether triangle a, b, c touches the sphere (centre, radius); the contact point.
bool world_sweep_vs_sphere(const FixedVec3& a, const FixedVec3& b, const FixedVec3& c, const FixedVec3& centre,
                           Fixed radius, FixedVec3& out);
// a x b from exact products, each component rounded and saturated as sim_mul.
FixedVec3 sim_cross(const FixedVec3& a, const FixedVec3& b);
