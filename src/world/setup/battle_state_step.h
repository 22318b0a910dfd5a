// Battle state and phases: the fight-wide state reset at every fight start,
// the per-step event queue for the presentation, and the slot builds.
#pragma once
#include <cstdint>

#include "src/world/battle_lineup.h"

struct World;

// Once a step: clears the event queue, then in a live fight changes the
// shown fighter of a test fight, moves the letterbox, refills roster places
// with drawn replacements, retires opponents gone long enough and hands
// their tickets back.
void world_battle_state_step(World& w);
// Resets the battle state for a new fight (battle_phase already set): keeps
// the seat and venue entry points, the lesson choice, the script request
// count and the result's rental byte; queues the tournament's fixed opponent
// when the World links the story and roster tables.
void world_reset_battle_state(World& w, int32_t front_state);
// Queues one event of this step; a 17th is dropped.
void world_push_battle_event(World& w, uint8_t kind, int32_t value, int32_t flag);
// Slot a's build; slot 0's for a outside 0..5.
EntrantBuild& world_slot_build(World& w, int a);
