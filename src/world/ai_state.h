// One AI opponent's state (376 bytes). Fight records store it byte for byte,
// so pads and fields nothing reads keep their places as explicit members.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "src/world/fixed_math.h"

// A weapon as the AI sees it.
struct AiWeapon {
  uint8_t active = 0;
  uint8_t gap_01[3] = {};
  int32_t slot = 0;  // weapon slot 0..3
  uint8_t in_range = 0;
  uint8_t gap_09 = 0;
  int16_t fire_wait = 0;
  int16_t burst_wait = 0;
  int16_t aim_flags = 0;
  int32_t behavior = 0;
  int32_t lock_rule = 0;
};

struct AiState {
  uint32_t flags = 0;  // bit 1 reckless
  int32_t state = 0;   // 0..6
  int32_t think_state = 0;
  int32_t mode = 0;
  int32_t search_move = 0;
  uint8_t step = 0;  // sub-state 0..30
  uint8_t gap_15[3] = {};
  int32_t spare_word = 0;  // -1 after reset, holds nothing else
  int32_t pause_draw = 0;
  int32_t level = 0;
  int32_t profile = 0;
  int32_t target = -1;
  int32_t sight_target = -1;
  int32_t memory_target = -1;
  int16_t memory_steps = 0;
  int16_t reckless_count = 0;
  Fixed preferred_range = 0;
  Fixed move_y = 0;
  Fixed turn = 0;
  Fixed look_y = 0;
  Fixed strafe = 0;
  Fixed dist = 0;
  Fixed flat_dist = 0;
  uint8_t blocked = 0;
  uint8_t gap_55[3] = {};
  int32_t behind = 0;
  int32_t health_band = 0;
  int32_t last_durability = 0;
  Fixed view_yaw_limit = 0;
  Fixed view_pitch_limit = 0;
  AiWeapon weapons[4];
  uint8_t fire_request[4] = {};
  int32_t firing_count = 0;
  int32_t level_square = 0;  // set at reset, nothing reads it
  int16_t fire_chance = 0;
  int16_t fire_wait_base = 0;
  int16_t level_wait = 0;  // set at reset, nothing reads it
  int16_t burst_wait_base = 0;
  int16_t camo_hold = 0;
  int16_t camo_wait = 0;
  int16_t camo_wait_base = 0;
  int16_t camo_chance = 0;
  Fixed camo_share = 0;
  uint8_t out_of_ammo = 0;
  uint8_t gap_ed = 0;
  int16_t boost_chance = 0;
  int16_t jump_chance = 0;
  int16_t dodge_chance = 0;
  Fixed ledge_y = 0;
  int32_t node_kind = 3;
  int32_t think_count = 0;
  int16_t timer = 0;
  int16_t rk_timer = 0;
  int16_t settle_timer = 0;
  int16_t hold_count = 0;
  int16_t sub_timer = 0;
  int16_t wait_count = 0;
  int16_t since_jump = 0;
  int16_t recover_steps = 0;
  int16_t spare_half = 0;  // always 0
  int16_t reroute_count = 0;
  int32_t player_unhurt = 0;
  int32_t player_durability = 0;
  uint32_t special = 0;  // 2 ram, 4 crate run, 8 rk_aim, 16 rk_hold
  uint32_t fire_permits = 0;
  int32_t crate = -1;
  int16_t crate_steps = 0;
  int16_t attack_steps = 0;
  int16_t attack_hits = 0;
  int16_t hold_fire = 0;
  int16_t hold_fire_base = 0;
  int16_t strafe_chance = 0;
  uint8_t evade_all = 0;
  uint8_t strafe_side = 0;
  uint8_t camo_alarm = 0;
  uint8_t camo_always = 0;
  uint8_t spare_byte = 0;  // always 0
  uint8_t gap_139[3] = {};
  uint8_t route_valid = 0;
  uint8_t gap_13d[3] = {};
  int32_t route_node = 0;
  int32_t route_current = -1;
  int32_t route_segment = 0;
  int32_t route_segments = 0;
  int32_t route_t = 0;
  FixedVec3 route_point;
  Fixed last_sticks[4] = {};
  uint32_t last_flags = 0;
  uint32_t prev_contact = 0;
};

static_assert(sizeof(AiWeapon) == 24);
static_assert(sizeof(AiState) == 376 && offsetof(AiState, weapons) == 108 && offsetof(AiState, route_valid) == 316);
static_assert(std::has_unique_object_representations_v<AiState>);
