// Slot endings: the scripted ways a fighter slot's scene ends a fight, run
// step by step by the slot-scene dispatcher through enter, run and finish
// handlers: scene 7 (the player's machine destroyed, with the destroyer's
// replay), scenes 8..18 (the ending sequence on the scene camera paths) and
// scenes 19..23 (a special opponent down, everyone else parked). Also the
// shared steps other scenes use: freezing and parking fighters and holding
// or rerouting the supply craft.
#pragma once
#include <cstdint>

struct BattleData;
struct BattleSlot;
struct Fighter;
struct StagePart;
struct World;

// Scene 7.
int32_t fighter_defeat_enter(World& w, Fighter& f);  // always 0
void fighter_defeat_run(World& w, Fighter& f);
void fighter_defeat_finish(World& w, Fighter& f);
// Scenes 8..18.
void fighter_ending_enter(World& w, Fighter& f);
void fighter_ending_run(World& w, Fighter& f);
void fighter_ending_next(World& w, Fighter& f);
// Scenes 19..23.
void fighter_downed_enter(World& w, Fighter& f);
void fighter_downed_run(World& w, Fighter& f);
void fighter_downed_finish(World& w, Fighter& f);

// Holds fighter a still: its AI held, its commands and the AI's last
// commands cleared.
void world_freeze_fighter(World& w, int a);
// Parks every other active fighter not yet parked whose roster place is
// filled, remembering which in f's slot; unpark releases exactly those.
void world_park_others(World& w, const Fighter& f);
void world_unpark_others(World& w, const Fighter& f);
// Holds the supply craft in place; false when it was already held.
bool world_craft_hold(StagePart& stage);
// Lets a held craft go on, with its sound cue again; false when not held.
bool world_craft_release(StagePart& stage);
// A new craft run on ending route r (0..6, others 0) at half the route's
// ending speed; the crates stay as they are.
void world_craft_start_route(StagePart& stage, int32_t r);
void world_craft_stop(StagePart& stage);
// Moves f along its slot scene's camera path at the slot timer; `distance`
// is how far it moved and `turn` how far it turned (both 0 without a path).
void fighter_follow_scene_path(const BattleData& data, Fighter& f, const BattleSlot& s, int32_t& distance,
                               int32_t& turn);
