// Three per-fighter rules of the fight step, run after the motion step in
// this order: the crates a fighter collected turn into score, repair or
// ammunition; a seated player's lock-on warning blinks on for 20 steps and
// off for 2 while another fighter holds a lock slot on it; and a fighter that
// has moved clear of every entry point and later stands on one leaves the
// fight through that door (its slot's scene 6), unless the day's tournament
// runs under the special venue rule. The stage's doors_need_trigger is no
// stand-in for that rule: a versus fight sets it too.
#pragma once
#include <cstdint>

struct Fighter;
struct World;

// The effect of each crate kind: kinds 0..3 score, 4..6 repair in tenths of
// the maximum durability, 7..9 ammunition in tenths of the weapon's resource.
inline constexpr int32_t kCrateEffect[10] = {100, 500, 1000, 10000, 1, 3, 5, 3, 5, 10};

void fighter_apply_crates(World& w, Fighter& f);
void fighter_lock_warning_step(World& w, Fighter& f);
void fighter_exit_door_step(World& w, Fighter& f);
