// The World's stage part (77,704 bytes): the props with their doors, the
// stage objects, the supply craft and its crates, the camera shake and the
// stage event queue. The stage rules fill it; fight records store it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "src/world/fixed_math.h"

struct StageProps;  // the scenery's stage-props table, not owned

inline constexpr int kStagePropCount = 102;
inline constexpr int kStageEventCount = 64;

// Given by the fight set-up and kept in the stage part: 13 bytes, packed so
// that the stage part's own fields follow it directly.
struct __attribute__((packed)) StageSetup {
  int32_t selector = 0;  // stage 0..7
  uint8_t no_supplies = 0;
  uint8_t no_craft = 0;
  uint8_t crate_rule = 0;
  uint8_t doors_need_trigger = 0;
  int32_t tournament = 6;  // picks the crate pickup weights
  uint8_t no_crates = 0;
};

struct ShapeTriangle {
  FixedVec3 v0, v1, v2, normal;
};

struct StageProp {
  FixedXform placement;  // rest transform
  FixedXform xform;      // current transform, the door swing applied
  int32_t kind = 0;      // 0..8
  uint8_t phase = 0;     // animation phase 0..11
  uint8_t gap_65[3] = {};
  int32_t model = -1;
  int32_t alt = -1;  // replaces model once broken, -1 none
  int32_t timer = 0;
  uint32_t flags = 0;
  int32_t cell[3] = {};
  uint8_t gated = 0;
  uint8_t gap_85[3] = {};
  FixedVec3 home;
  ShapeTriangle shape[12];
  Fixed swing = 0;  // door swing, 16.16 radians
};

struct SupplyCraft {
  int32_t state = 0;       // 0 none, 8 arriving, 1 flying, 2 past ingress, 3 hovering, 4 falling, 6 run over, 7 held
  int32_t held_state = 0;  // keeps the state while held
  uint8_t phase = 0;
  uint8_t gap_09[3] = {};
  int32_t route = 0;
  int32_t segment = 0;
  int32_t segments = 0;
  Fixed t = 0;
  Fixed speed = 0;
  FixedVec3 route_pos;
  FixedVec3 prev_route_pos;
  FixedVec3 vel;
  int32_t ingress = 0;
  int32_t release_start = 0;
  int32_t release_end = 0;
  Fixed height = 0;
  Fixed rotor = 0;
  Fixed hatch = 0;
  int32_t hatch_phase = 0;
  int32_t crates_aboard = 3;
  uint8_t intact = 1;
  uint8_t gap_65[3] = {};
  int32_t fall_timer = 0;
  FixedXform pose;
  FixedVec3 centre;
  FixedVec3 prev_centre;
};

struct SupplyCrate {
  FixedVec3 pos;
  int32_t drop_delay = 0;
  int32_t timer = 0;
  int32_t state = 0;  // 0 aboard, 1 falling, 2 landed, 3 expiring, 4 gone
  int32_t kind = 0;   // 0..9
  Fixed spin = 0;
  uint8_t intact = 1;
  uint8_t marks[6] = {};
  uint8_t gap_27 = 0;
};

// Kinds of StageEvent.
enum : uint8_t {
  kStagePlayCue = 0,
  kStageStopCue = 1,
  kStageSpawnEffect = 2,
  kStageLightFlash = 3,
  kStageCraftArrive = 4,   // the supply craft arrives or flies on
  kStageCraftIngress = 5,  // the craft passes its ingress segment
  kStageCraftSmoke = 6,    // smoke of a falling craft
  kStageGetItem = 8,
};

struct StageEvent {
  uint8_t kind = 0;
  uint8_t gap_01[7] = {};  // never written
  int64_t step = 0;        // stamped at the end of the step
  int32_t a = 0;           // sound bank; get-item: the fighter slot
  int32_t b = 0;           // cue; get-item: the crate kind
  int32_t c = 0;           // flags; bit 1 plays a cue in 3-D at pos
  FixedVec3 pos;
  int32_t zero[2] = {};
};

struct StagePart {
  const StageProps* table = nullptr;
  StageSetup setup;
  uint8_t present = 0;  // world_init_stage ran
  uint8_t gap_16[2] = {};
  int32_t prop_count = 0;
  StageProp props[kStagePropCount];
  int32_t objects[4] = {-1, -1, -1, -1};
  SupplyCraft craft;
  SupplyCrate crates[3];
  int32_t hurt_flashes = 0;
  int32_t shake_steps = 0;
  int32_t shake_seat = -1;
  Fixed shake[3] = {};
  int32_t event_count = 0;
  uint8_t gap_events[4] = {};
  StageEvent events[kStageEventCount];
};

static_assert(sizeof(StageSetup) == 13);
static_assert(sizeof(StageProp) == 728 && offsetof(StageProp, shape) == 148);
static_assert(sizeof(SupplyCraft) == 180 && sizeof(SupplyCrate) == 40 && sizeof(StageEvent) == 48);
static_assert(offsetof(StagePart, setup) == 8 && offsetof(StagePart, present) == 21 &&
              offsetof(StagePart, props) == 28 && offsetof(StagePart, objects) == 74284 &&
              offsetof(StagePart, craft) == 74300 && offsetof(StagePart, crates) == 74480 &&
              offsetof(StagePart, event_count) == 74624 && offsetof(StagePart, events) == 74632);
static_assert(sizeof(StagePart) == 77704);
static_assert(std::has_unique_object_representations_v<StageProp>);
static_assert(std::has_unique_object_representations_v<SupplyCraft>);
static_assert(std::has_unique_object_representations_v<StagePart>);
