// Lock-on: the reticle's glide toward the target under the reticle box, the
// track point under it, and on even steps the back-mount locks (kind 0 for
// mount 2, kind 1 for mount 3) and the melee lock; the fighter's lock state
// is copied into its hud every step.
#pragma once
#include <cstdint>

struct Fighter;
struct World;

void fighter_lock_on_step(World& w, Fighter& f);
