// Camouflage: the device's state machine (ready, fading in, active, fading
// out, broken, recharging), its break on a hit and its sound cues. Stepped at
// the start of the damage step; the cues are queued at its end.
#pragma once

struct Fighter;
struct World;

// One step of the device: one-step states move on, the switch request (flag
// bit 3, or the automatic device while the slot is fighting) is taken, then
// the timers run.
void fighter_camo_step(World& w, Fighter& f);
// A hit or the destruction interrupts a fading or active device; true when
// the state changed.
bool fighter_camo_break(Fighter& f);
// The step's start, stop and break cues for a seated fighter still standing.
void fighter_camo_cues(World& w, const Fighter& f);
