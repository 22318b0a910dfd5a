// The world step: advances the World by one 60 Hz step. The order of work
// is part of the replay contract: every rule reads what the rules before it
// wrote, the event queues fill in this order and the random index advances
// in it. Without BattleData the step flies the free camera instead.
#pragma once
#include <cstdint>

struct World;
struct Fighter;
struct StepInput;

// Returns the World's new step counter. Never fails.
int64_t world_step(World& w, const StepInput& in);
// The versus match is on and has been decided or is past its end.
bool world_vs_match_over(const World& w);
// Clears the battle state's pending script once the front end reports the
// request count it finished.
void world_script_acknowledge(World& w, int32_t script_done);
// Copies the tracked shot's position and the tracked fighter's target point;
// an index outside the pool or the fighters reads as invalid.
void fighter_update_track_points(World& w, Fighter& f);
// In the refill phase: every empty weapon slot 0..3 gets its full resource
// back, with a cue each.
void fighter_refill_weapons_when_empty(World& w, Fighter& f);
// The free camera's flight for one input.
void world_fly_camera(World& w, const StepInput& in);
