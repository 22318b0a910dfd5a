// The fight's battle state (the World part "battle_state", 1,648 bytes):
// its phase fields, the six battle slots with their scenes, the fight result,
// the letterbox and the battle-state event queue.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "src/world/battle_data.h"
#include "src/world/fixed_math.h"

struct BattleSlot {
  Fixed timer = 0;
  FixedVec3 target;
  Angle target_facing = 0;
  Angle target_heading = 0;
  int32_t scene =
      0;  // 0 fighting, 1..5 entry, 6 door exit, 7 player destroyed, 8..18 ending, 19..23 special down, 24..46 lessons
  int32_t scene_phase = 1;  // 0 enter, 1 run, other values finish
  int32_t scene_arg = 0;
  Fixed entry_wait = 0;
  Fixed progress_a = 0;
  Fixed progress_b = 0;
  Fixed scene_wait = 0;
  uint8_t release[6] = {};
  uint8_t ai_hold = 0;
  uint8_t gap_3b = 0;
  int32_t door_state = 0;
  uint8_t downed_by_player = 0;
  uint8_t parked = 0;
  uint8_t gap_42[2] = {};
  int32_t retire_steps = 0;
  EntrantBuild build;
  int32_t build_id = 0;
  uint8_t gap_b4[4] = {};
};

struct BattleEvent {
  uint8_t kind = 0;  // 0 sound cue, 1 music track, 2 tournament music, 3 scene text
  uint8_t gap_01[7] = {};
  int64_t step = 0;
  int32_t value = 0;
  int32_t flag = 0;
};

struct BattleResult {
  uint8_t returned = 0;  // the player's machine came back
  uint8_t rental = 0;
  uint8_t boss_destroyed = 0;  // a role-2 entrant destroyed by a seated fighter
  uint8_t gap_03 = 0;
  int32_t kills = 0;
  int32_t steps = 0;
  int32_t money_before = 0;
  int32_t prize = 0;
  int32_t weapon_repair[4] = {};
  int32_t frame_repair = 0;
  int32_t repairs = 0;
  int32_t broken_weapons = 0;
  uint8_t tournament_won_before = 0;
  uint8_t gap_31[3] = {};
};

struct BattleState {
  uint8_t live = 0;
  uint8_t gap_01[3] = {};
  int32_t front_state = 6;  // 6 battle, 10 ending_data, 42 free_play, 47 test_drive
  int32_t rumble_slot = 0;
  int32_t mode = 0;  // 0 running, 1 ended, 2 player destroyed, 3 endless
  int32_t steps = 0;
  Fixed refill_wait = 0;
  int32_t letterbox = 0;  // 0 hidden, 1 shown, 2 sliding in, 3 sliding out
  Fixed letterbox_pos = 0;
  uint8_t boss_entry_done = 0;
  uint8_t gap_21[3] = {};
  int32_t human_count = 0;
  int32_t pending_entrant = -1;
  int32_t seat_entry_point[4] = {};
  int32_t venue_entry_point = 0;
  int32_t lesson_set = 0;
  int32_t script_request = 0;
  int32_t script_request_count = 0;
  uint8_t script_pending = 0;
  uint8_t gap_4d[3] = {};
  BattleResult result;
  uint8_t continue_fight = 0;
  uint8_t gap_85[3] = {};
  int32_t shown_fighter = 0;
  int32_t shown_steps = 0;
  uint8_t shown_valid = 0;
  uint8_t gap_91[3] = {};
  BattleSlot slots[6];
  uint8_t gap_4e4[4] = {};
  BattleEvent events[16];
  int32_t event_count = 0;
  uint8_t gap_end[4] = {};
};

static_assert(sizeof(BattleSlot) == 184 && offsetof(BattleSlot, build) == 72 && offsetof(BattleSlot, build_id) == 176);
static_assert(sizeof(BattleEvent) == 24 && sizeof(BattleResult) == 52);
static_assert(offsetof(BattleState, result) == 80 && offsetof(BattleState, slots) == 148 &&
              offsetof(BattleState, events) == 1256 && offsetof(BattleState, event_count) == 1640);
static_assert(sizeof(BattleState) == 1648);
static_assert(std::has_unique_object_representations_v<BattleSlot>);
static_assert(std::has_unique_object_representations_v<BattleState>);
