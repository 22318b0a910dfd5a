// Route test commands: the route runner's kill, die and door requests,
// applied inside the step so a recorded fight replays them. They act
// through the damage record the weapons fill, so a killed fighter dies by
// the ordinary damage rules with the kill credited.
#pragma once
#include <cstdint>

struct World;

// Bits of StepInput::test_commands.
enum : uint32_t {
  kTestKill = 0x01,     // destroy the preferred computer opponent
  kTestKillAll = 0x02,  // destroy every computer opponent that qualifies
  kTestDie = 0x04,      // destroy the player, credited to the nearest fighter
  kTestDoor = 0x08,     // move the player onto the nearest door point
  kTestWinHold = 0x10,  // keep the player immune for at least two steps
};

// Applies the command word to the player (the first active fighter at seat
// 0). Nothing happens for a word of 0, without battle data or a stage, or
// without a player.
void world_apply_test_commands(World& w, uint32_t commands);
