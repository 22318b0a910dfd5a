// The stage part's life: world_init_stage builds it at the start of a fight
// from the stage-props table and the set-up's StageSetup, drawing from the
// World's random index; world_stage_step advances the props (breaking,
// vanishing, door swings), the supply craft and crates, the hurt flashes and
// the camera shake once per step. The presentation only reads the part.
//
// A prop rests in phase 0. Hits (prop_tests.h) start a phase by its kind:
// kind 0 breaks once and rests in phase 11; kind 1 breaks on the first hit
// (360 steps in phase 4) and vanishes on the second; kinds 2 to 5 vanish at
// once; kind 7 breaks and comes back after 360 steps; kind 8 rests in 11. A
// door (kind 6) opens from phase 7 over 61 steps, stays open until its timer
// reaches 300 and closes over 60 steps in phase 9.
#pragma once
#include <cstdint>

#include "src/world/battle_data.h"
#include "src/world/stage.h"
#include "src/world/stage_props.h"

// Prop flag bits.
enum : uint32_t {
  kPropHit = 0x01,
  kPropTouched = 0x02,
  kPropGone = 0x10,
  kPropGoneToo = 0x20,
  kPropOpening = 0x40,
  kPropClosing = 0x80,
  kPropOpen = 0x200,  // passable for fighters
  kPropBroken = 0x400,
  kPropTriggered = 0x800,
  kPropHeldShut = 0x1000,
};

// Prop phases.
enum : uint8_t {
  kPhaseRest = 0,
  kPhaseDoorStart = 7,
  kPhaseDoorOpen = 8,
  kPhaseDoorClose = 9,
  kPhaseStill = 11,
};

inline constexpr int32_t kPropKindDoor = 6;

// Rebuilds the stage part. A selector outside 0..7 or a missing table
// places nothing and starts no craft.
void world_init_stage(StagePart& stage, const StageProps* table, const StageSetup& setup, int32_t& random);
// Fills the next prop slot from a placement row of the selector.
void world_place_prop(StagePart& stage, const PropPlacement& row, const SelectorProps& selector);
// One step; the flashes and shake move on even steps only. grid: none when
// the World has no BattleData.
void world_stage_step(StagePart& stage, int32_t& random, int64_t step, const BattleCollision* grid);
void world_prop_step(StagePart& stage, int prop);
// xform from placement and the door swing.
void world_prop_apply_swing(StageProp& prop);
// The other half of a door: the previous prop when gated, else the next;
// -1 when that slot is outside the props in use.
int world_prop_partner(const StagePart& stage, int prop);
