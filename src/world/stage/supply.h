// The supply craft and its crates. On stages with supplies a craft flies a
// route of Bezier segments from the stage-props table, hovers to drop up to
// three crates 100 steps apart and flies on; crates fall, spin and vanish
// after 1,801 steps on the ground unless a fighter collects them or a shot
// breaks them. A shot craft falls for at most 1,002 steps, then the run is
// over; once every crate is back aboard a new run starts on a new route.
//
// Craft states: 8 arriving -> 1 flying -> 2 past ingress -> 3 hovering ->
// 1 flying on -> 6 run over; 4 shot down; 7 held from outside; 0 none.
#pragma once
#include <cstdint>

#include "src/world/battle_data.h"
#include "src/world/stage.h"
#include "src/world/stage_props.h"

enum : int32_t {
  kCraftNone = 0,
  kCraftFlying = 1,
  kCraftIngress = 2,
  kCraftHovering = 3,
  kCraftFalling = 4,
  kCraftRunOver = 6,
  kCraftHeld = 7,
  kCraftArriving = 8,
};

enum : int32_t {
  kCrateAboard = 0,
  kCrateFalling = 1,
  kCrateLanded = 2,
  kCrateExpiring = 3,
  kCrateGone = 4,
};

inline constexpr int32_t kCrateGroundSteps = 1801;

// The craft reset onto route choice rc at `speed`, arriving at the route's
// first point; false (the craft left reset) when the stage lacks the route.
bool world_craft_take_route(StagePart& stage, const RouteChoice& rc, Fixed speed);
// A new run: route, craft and crates reset, crate kinds drawn.
void world_supply_start(StagePart& stage, int32_t& random);
// One step of the craft and the crates; grid may be null.
void world_supply_step(StagePart& stage, int32_t& random, const BattleCollision* grid);
void world_craft_follow_route(StagePart& stage);
// The craft is shot down; false when there is none or it already falls.
bool world_shoot_craft(StagePart& stage);
