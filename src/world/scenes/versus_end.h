// Versus match end, decided inside the world so that it records and replays
// with the fight. Once a step (after the battle state, before the fighters)
// world_vs_match_step watches which fighters are still in the match; when
// fewer than two sides are left it waits 120 steps, runs the end menu on
// the seats' pads for as long as it takes, waits 30 more, tallies wins and
// losses per seat and leaves the menu's result code for the front end.
//
// The menu reads the World's own copies of the seats' button and stick
// words (vs.seat_buttons, vs.seat_sticks), repeated here, not the step's
// repeat words, so a replay steps the cursor the same way.
#pragma once
#include <cstdint>

#include "src/world/step_input.h"

struct World;

// vs.state values.
enum VsState : int32_t {
  kVsFighting = 0,
  kVsDecided = 1,  // waiting before the menu
  kVsMenu = 2,
  kVsChosen = 3,  // waiting before the tally
  kVsTally = 4,
  kVsLeave = 5,  // set by the front end: leave without a choice
  kVsDone = 6,
};

inline constexpr uint16_t kVsAccept = 0x110;  // start or A
inline constexpr uint16_t kVsCancel = 0x220;  // back or B

// Nothing unless vs.enabled is 1.
void world_vs_match_step(World& w, const StepInput& in);
// Whether some seat 0..3 held by an active fighter has a bit of mask in the
// step's pressed word.
bool world_vs_seat_pressed(const World& w, const StepInput& in, uint16_t mask);
