// One AI opponent's state (376 bytes). Fight records store it byte for byte,
// so pads and fields nothing reads keep their places as explicit members.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "src/world/fixed_math.h"

// A weapon as the AI sees it.
struct AiWeapon {
  // Only the value 1 counts as filled. Entries are packed from index 0, so an entry's index is not
  // its weapon slot.
  uint8_t active = 0;
  // Spelled-out alignment bytes that put slot at offset 4; implicit padding would fail the
  // unique-representation assert below.
  uint8_t gap_01[3] = {};
  int32_t slot = 0;  // weapon slot 0..3
  // Set when dist lies within the weapon's reach and cleared when the entry fires. A range check
  // that fails does not clear it.
  uint8_t in_range = 0;
  uint8_t gap_09 = 0;
  // Thinks left until the next firing decision; it runs down only while the target passes the
  // sight test.
  int16_t fire_wait = 0;
  // Counts on below zero and blocks while the value before the decrement is 0 or more, so 2 holds
  // back three in-range decisions. Neither firing nor holding refills it.
  int16_t burst_wait = 0;
  // Bit 1 is the aim roll, redrawn by sim_ai_roll_aims and dropped by sim_ai_clear_aims.
  int16_t aim_flags = 0;
  int32_t behavior = 0;
  // 2 and 3 ask for a reticle lock on the current target, 1 asks for the melee lock but only with
  // behaviour 6, and other values ask for nothing.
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
  // Fighter index, also used to index the HUD's locked_on; negative means no target, so test it
  // before indexing.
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
  // Compared with each weapon's reach, the lower bound included and the upper one excluded.
  Fixed dist = 0;
  Fixed flat_dist = 0;
  uint8_t blocked = 0;
  uint8_t gap_55[3] = {};
  // The value 3 raises the firing odds by half.
  int32_t behind = 0;
  int32_t health_band = 0;
  int32_t last_durability = 0;
  Fixed view_yaw_limit = 0;
  Fixed view_pitch_limit = 0;
  AiWeapon weapons[4];
  // Indexed by weapon slot, not by position in weapons. A 1 left at the end of sim_ai_fire_weapons
  // presses flag 0x40 shifted left by the slot, so slot 2 gives 0x100.
  uint8_t fire_request[4] = {};
  // Recounted after each firing decision and read by the following range checks as their limit.
  int32_t firing_count = 0;
  int32_t level_square = 0;  // set at reset, nothing reads it
  int16_t fire_chance = 0;
  int16_t fire_wait_base = 0;
  int16_t level_wait = 0;  // set at reset, nothing reads it
  // Falls to 0 at level 70 and is negative from level 73, where (2100 - 2190) / 70 truncates to
  // -1.
  int16_t burst_wait_base = 0;
  // Thinks of camouflage left, counted only while camouflage is on; camo_wait counts only while it
  // is off.
  int16_t camo_hold = 0;
  int16_t camo_wait = 0;
  int16_t camo_wait_base = 0;
  int16_t camo_chance = 0;
  // Kept within 0..65536, where 65536 stands for the whole camouflage time.
  Fixed camo_share = 0;
  uint8_t out_of_ammo = 0;
  uint8_t gap_ed = 0;
  // This chance and the next two are out of 255, come from one stat band row and are all 0 at
  // level 0 or below.
  int16_t boost_chance = 0;
  int16_t jump_chance = 0;
  int16_t dodge_chance = 0;
  Fixed ledge_y = 0;
  int32_t node_kind = 3;
  // Multiples of 15 open the camouflage code's check for fighters locking this one.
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
  // Bits by weapon behaviour: 1 for 5, 2 for 1, 4 for 0 and 8 for 2. A set bit cuts the fire wait
  // short and makes the odds 256 of 256, but range, burst wait and lock rule still apply.
  uint32_t fire_permits = 0;
  int32_t crate = -1;
  int16_t crate_steps = 0;
  int16_t attack_steps = 0;
  int16_t attack_hits = 0;
  // While above 0 this keeps behaviour 5 weapons firing; it does not hold them back. Loaded from
  // hold_fire_base 3, it fires them on that think and the next two.
  int16_t hold_fire = 0;
  int16_t hold_fire_base = 0;
  int16_t strafe_chance = 0;
  uint8_t evade_all = 0;
  uint8_t strafe_side = 0;
  // Once set, it lets camouflage start without the wait or the chance; sim_ai_camouflage sets it
  // but does not clear it.
  uint8_t camo_alarm = 0;
  // Non-zero stops the level's chance from starting camouflage, leaving only camo_alarm to do so.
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
// The four 24-byte weapons span 108..203, which is why fire_request sits at 204. Growing AiWeapon
// would move each field after it.
static_assert(sizeof(AiState) == 376 && offsetof(AiState, weapons) == 108 && offsetof(AiState, route_valid) == 316);
// Fails if the compiler adds hidden padding, whose undefined bytes would make equal states differ
// when stored or compared as bytes.
static_assert(std::has_unique_object_representations_v<AiState>);
// Pins single offsets because swapping two fields of equal size would leave the total of 376
// unchanged and still misread stored records.
static_assert(offsetof(AiState, flags) == 0 && offsetof(AiState, state) == 4 && offsetof(AiState, think_state) == 8 &&
              offsetof(AiState, mode) == 12 && offsetof(AiState, search_move) == 16 && offsetof(AiState, step) == 20 &&
              offsetof(AiState, spare_word) == 24 && offsetof(AiState, pause_draw) == 28 &&
              offsetof(AiState, level) == 32 && offsetof(AiState, profile) == 36 && offsetof(AiState, target) == 40 &&
              offsetof(AiState, sight_target) == 44 && offsetof(AiState, memory_target) == 48 &&
              offsetof(AiState, memory_steps) == 52 && offsetof(AiState, reckless_count) == 54 &&
              offsetof(AiState, preferred_range) == 56 && offsetof(AiState, move_y) == 60 &&
              offsetof(AiState, turn) == 64 && offsetof(AiState, look_y) == 68 && offsetof(AiState, strafe) == 72 &&
              offsetof(AiState, dist) == 76 && offsetof(AiState, flat_dist) == 80 && offsetof(AiState, blocked) == 84 &&
              offsetof(AiState, behind) == 88 && offsetof(AiState, health_band) == 92 &&
              offsetof(AiState, last_durability) == 96 && offsetof(AiState, view_yaw_limit) == 100 &&
              offsetof(AiState, view_pitch_limit) == 104 && offsetof(AiState, weapons) == 108 &&
              offsetof(AiState, fire_request) == 204 && offsetof(AiState, firing_count) == 208 &&
              offsetof(AiState, level_square) == 212 && offsetof(AiState, fire_chance) == 216 &&
              offsetof(AiState, fire_wait_base) == 218 && offsetof(AiState, level_wait) == 220 &&
              offsetof(AiState, burst_wait_base) == 222 && offsetof(AiState, camo_hold) == 224 &&
              offsetof(AiState, camo_wait) == 226 && offsetof(AiState, camo_wait_base) == 228 &&
              offsetof(AiState, camo_chance) == 230 && offsetof(AiState, camo_share) == 232 &&
              offsetof(AiState, out_of_ammo) == 236 && offsetof(AiState, boost_chance) == 238 &&
              offsetof(AiState, jump_chance) == 240 && offsetof(AiState, dodge_chance) == 242 &&
              offsetof(AiState, ledge_y) == 244 && offsetof(AiState, node_kind) == 248 &&
              offsetof(AiState, think_count) == 252 && offsetof(AiState, timer) == 256 &&
              offsetof(AiState, rk_timer) == 258 && offsetof(AiState, settle_timer) == 260 &&
              offsetof(AiState, hold_count) == 262 && offsetof(AiState, sub_timer) == 264 &&
              offsetof(AiState, wait_count) == 266 && offsetof(AiState, since_jump) == 268 &&
              offsetof(AiState, recover_steps) == 270 && offsetof(AiState, spare_half) == 272 &&
              offsetof(AiState, reroute_count) == 274 && offsetof(AiState, player_unhurt) == 276 &&
              offsetof(AiState, player_durability) == 280 && offsetof(AiState, special) == 284 &&
              offsetof(AiState, fire_permits) == 288 && offsetof(AiState, crate) == 292 &&
              offsetof(AiState, crate_steps) == 296 && offsetof(AiState, attack_steps) == 298 &&
              offsetof(AiState, attack_hits) == 300 && offsetof(AiState, hold_fire) == 302 &&
              offsetof(AiState, hold_fire_base) == 304 && offsetof(AiState, strafe_chance) == 306 &&
              offsetof(AiState, evade_all) == 308 && offsetof(AiState, strafe_side) == 309 &&
              offsetof(AiState, camo_alarm) == 310 && offsetof(AiState, camo_always) == 311 &&
              offsetof(AiState, spare_byte) == 312 && offsetof(AiState, route_valid) == 316 &&
              offsetof(AiState, route_node) == 320 && offsetof(AiState, route_current) == 324 &&
              offsetof(AiState, route_segment) == 328 && offsetof(AiState, route_segments) == 332 &&
              offsetof(AiState, route_t) == 336 && offsetof(AiState, route_point) == 340 &&
              offsetof(AiState, last_sticks) == 352 && offsetof(AiState, last_flags) == 368 &&
              offsetof(AiState, prev_contact) == 372);
// The same guard for the entry layout, which repeats four times inside AiState.
static_assert(offsetof(AiWeapon, slot) == 4 && offsetof(AiWeapon, in_range) == 8 &&
              offsetof(AiWeapon, fire_wait) == 10 && offsetof(AiWeapon, burst_wait) == 12 &&
              offsetof(AiWeapon, aim_flags) == 14 && offsetof(AiWeapon, behavior) == 16 &&
              offsetof(AiWeapon, lock_rule) == 20);
