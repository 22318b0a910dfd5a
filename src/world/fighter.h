// One fighter of the World (11,224 bytes). Fight records store it byte for
// byte and the world digest folds it group by group (combat, camouflage,
// pose, view and the rest), so every field keeps its place and width and
// every gap is an explicit zero member. The rules of each group write the
// fields; this header holds only the layout and the constructor's values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "src/world/fixed_math.h"

struct WeaponRow;  // a weapon row of the fight's BattleData

// A weapon mount of a fighter: 0 and 1 arm weapons, 2 and 3 back weapons,
// 4 the built-in blast weapon.
struct WeaponSlot {
  const WeaponRow* weapon = nullptr;  // not owned; none for an empty slot
  int32_t weapon_id = -1;             // row index, -1 empty, 36 for slot 4
  int32_t slot = 0;                   // mount 0..3; slot 4 holds 0
  uint8_t fitted = 0;
  uint8_t usable = 0;  // 1: the weapon can act
  uint8_t gap_12[2] = {};
  int32_t weight = 0;  // 16.16
  Angle elevation = 0;
  int32_t refire_frames = 0;
  int32_t shot_life = 0;
  Fixed shot_speed = 0;
  Fixed beam_length = 0;  // a beam's length; an accelerating shot's top speed
  Fixed beam_rate = 0;    // a beam's growth; an accelerating shot's acceleration
  Angle spread = 0;
  Angle turn = 0;  // homing turn a step
  int32_t shots = 0;
  int32_t damage = 0;
  Fixed blast_radius_end = 0;
  Fixed blast_radius_start = 0;
  Fixed impact_frames = 0;
  Fixed impact_damage = 0;
  int32_t resource = 0;  // whole units of ammunition or beam energy
  Fixed recharge_frames = 0;
  Fixed stagger = 0;
  Fixed knockback = 0;
  Fixed break_chance = 0;
  int32_t lock_target = -1;  // fighter the launched shot homes on
  uint8_t burst_on = 0;
  uint8_t gap_69[3] = {};
  int32_t burst_count = 0;
  int32_t burst_gap = 0;
  int32_t shot = -1;  // live melee or beam shot in combat.shots
  int32_t reload = 0;
  int32_t muzzle = 0;
  Fixed ammo = 0;
  Angle pitch = 0;  // a back weapon's launch angle
  Fixed range_max = 0;
  Fixed range_min = 0;
  Fixed block_frame = 0;
  Fixed block_frame_start = 0;
  Fixed block_clip_end = 0;
  int32_t block_state = 0;  // 0 closed, 1 opening, 2 middle, 3 held open, 4 closing
  int32_t block_state_next = 0;
  Fixed block_hold = 0;
};

struct TriggerRecord {
  uint32_t trigger_code = 0;  // 0 idle, 3 the first ready step, 2 while ready
  int32_t raise = 0;          // 0..10
  uint8_t raising = 0;
  uint8_t aims = 0;
  uint8_t gap_0a[2] = {};
};

struct LockSlot {
  int32_t target = -1;  // fighter, -1 free
  Fixed timer = 0;      // steps
  int32_t kind = -1;    // 0 mount 2, 1 mount 3, -1 melee
};

// A point the pose evaluation tracks: kind, where it is, where it was, its
// direction and the node it follows.
struct HitPoint {
  int32_t kind = -1;
  FixedVec3 pos;
  FixedVec3 prev_pos;
  FixedVec3 dir;
  int32_t block = -1;
  int32_t slot = -1;
};

struct FighterCamera {
  int32_t camera_type = 1;   // 0 cockpit, 1 chase, 2..4 fixed offsets, 5 stage cameras
  int32_t camera_next = 1;   // the type being blended to
  int32_t camera_blend = 0;  // steps left of a 40-step blend
  int32_t stage_camera_timer = 0;
  int32_t stage_camera = 0;
  Angle view_yaw = 0;
  Angle view_pitch = 0;
  Angle aim_pitch = 0;
  Fixed aim_pitch_rate = 0;  // filter of the look input
  int32_t pitch_reset_steps = 0;
  Angle pitch_reset_from = 0;
  uint8_t turning = 0;
  uint8_t gap_2d[3] = {};
  Angle turn_applied = 0;  // moved from body_turn into heading this step
  int32_t quick_turn_cooldown = 0;
  Angle quick_turn_left = 0;
  FixedVec3 view_offset;  // cockpit point - pos
  FixedVec3 camera_eye;
  FixedVec3 camera_target;
  FixedVec3 camera_shake;
  FixedVec3 camera_up{0, kFixedOne, 0};
};

struct FighterCombat {
  uint8_t alive = 1;
  uint8_t gap_01[3] = {};
  int32_t durability = 0;
  int32_t durability_max = 0;
  Fixed crit_chance = 0;
  Fixed shield_chance = 0;
  Fixed break_resist = 0;
  Fixed laser_reduction = 0;
  int32_t lock_kind_a = 0;
  int32_t lock_kind_b = 0;
  int32_t lock_range_a = 0;
  int32_t lock_range_b = 0;
  int32_t lock_rate = 0;  // 0..999
  int32_t lock_time = 0;  // steps a lock takes
  TriggerRecord triggers[4];
  uint8_t gap_64[4] = {};
  WeaponSlot weapons[5];
  uint8_t lock_rule_1[4] = {};
  uint8_t part_broken[4] = {};
  int32_t arm_attack_clip[2] = {23, 24};
  // The damage record.
  FixedVec3 hit_centre;
  Fixed hit_radius = 0;
  int32_t damage_from[6] = {};
  FixedVec3 facing;
  Fixed stagger = 0;
  Fixed immune = 0;       // steps without damage
  Fixed shot_immune = 0;  // steps in which shots pass
  uint8_t break_roll = 0;
  uint8_t gap_401[3] = {};
  uint32_t break_side = 0;
  int32_t last_hit_weapon[6] = {-1, -1, -1, -1, -1, -1};
  int64_t last_hit_step[6] = {-100, -100, -100, -100, -100, -100};
  Fixed reticle_dx = 0;
  Fixed reticle_dy = 0;
  Fixed reticle_dw = 0;
  Fixed lock_box_a[2] = {};  // half width and height of the reticle box
  Fixed lock_box_b[2] = {};  // and of the lock box
  LockSlot locks[24];
  LockSlot melee_lock;
  uint8_t melee_locked = 0;
  uint8_t gap_599[3] = {};
  int32_t lock_pick[2] = {-1, -1};
  int32_t lock_count[2] = {};
  int32_t lock_max[2] = {};
  int32_t lock_candidates[6] = {};
  int32_t lock_candidate_count = 0;
  uint8_t lock_started[6] = {};
  uint8_t locked_on[6] = {};
  FixedVec3 target_point;
  FixedVec3 track_point;  // world point under the reticle
  uint8_t melee_armed = 0;
  uint8_t melee_swing = 0;
  uint8_t gap_5f6[2] = {};
  FixedVec3 melee_point;
  int32_t track_shot = -1;
  int32_t track_fighter = -1;
  uint8_t track_shot_valid = 0;
  uint8_t track_fighter_valid = 0;
  uint8_t gap_60e[2] = {};
  FixedVec3 track_shot_pos;
  FixedVec3 track_fighter_pos;
  Fixed hit_clip_end = 0;
  int32_t score = 0;
  int32_t kills = 0;
  int32_t streak = 0;
  Fixed streak_timer = 0;
  int32_t kill_points = 0;
  Fixed ammo_fraction = kFixedOne;
  uint8_t gap_end[4] = {};
};

struct FighterCamo {
  int32_t camo_state = 11;  // 0 ready, 1..4 on, 5..10 stopping and recharging, 11 no device
  Fixed camo_timer = 0;
  Fixed camo_left = 0;
  Fixed camo_recharge = 0;
  Fixed camo_capacity = 0;
  Fixed camo_recharge_time = 0;
  uint8_t camo_auto = 0;
  uint8_t gap_19[3] = {};
  Fixed camo_delay = 0;
  int32_t camo_spare = 0;  // kept with the device, never written
};

// The articulated pose output and the weapon block frames.
struct FighterPose {
  FixedXform node_frames[3][20];  // legs and body, arm a, arm b
  uint32_t node_written[3] = {};
  FixedXform mount_frames[4];
  FixedXform cockpit_frame;
  FixedXform node8_frame;
  uint8_t mount_valid[4] = {};
  uint8_t cockpit_valid = 0;
  uint8_t node8_valid = 0;
  uint8_t gap_c72[2] = {};
  FixedVec3 cockpit_point;
  HitPoint hit_points[20];
  int32_t marker_count = 0;
  Fixed blend_offset[2] = {};
  int32_t block_count[3] = {};
  FixedXform part_nodes[4][16];
  int32_t part_node_count[4] = {};
  FixedVec3 block_offsets[4][16];
  FixedVec3 block_angles[4][16];
  FixedXform back_aim_frames[2];
  Angle back_elevation[2] = {};
  int32_t block_aim_part[2] = {};
};

struct Fighter {
  // Identity and commands.
  uint8_t active = 0;
  uint8_t gap_01[3] = {};
  int32_t slot = 0;  // battle slot: indexes huds, lock_warnings, battle_state.slots, rumble entrants
  int32_t seat = 0;  // 0..3, -1 a computer fighter
  uint32_t control_options = 0;
  uint16_t button_map[11] = {0, 0, 0, 0, 0, 0x40, 0, 0, 0, 1, 2};
  uint8_t gap_26[2] = {};
  uint32_t dodge_tap_state = 0;
  int32_t dodge_tap_timer = 0;
  Fixed move_y = 0;
  Fixed turn = 0;
  Fixed look_y = 0;
  Fixed strafe = 0;
  uint32_t flags = 0;
  uint8_t input_locks_on = 0;
  uint8_t input_touched = 0;
  uint8_t input_lock[4] = {};  // move_y, turn, look_y, strafe
  uint8_t gap_4a[2] = {};
  uint32_t flags_mask = 0;
  int32_t input_restriction = 0;
  // Build values.
  int32_t build_id = 0;
  int32_t leg_class = 0;
  int32_t body_class = 0;
  int32_t leg_kind = 0;
  Fixed radius = 0;
  Fixed weight = 0;
  Fixed walk = 0;
  Fixed run = 0;
  uint8_t walk_is_rate = 0;
  uint8_t run_is_rate = 0;
  uint8_t gap_76[2] = {};
  Fixed walk_root = 0;
  Fixed jump = 0;
  Fixed jump_speed = 0;
  Fixed jump_thrust = 0;
  Fixed jump_speed_half = 0;
  Angle turn_rate = 0;
  Angle air_turn_rate = 0;
  Fixed dodge_ground = 0;
  Fixed dodge_air = 0;
  Fixed speed_cap = 0;
  Fixed landing = 0;
  Fixed knockback_resist = 0;
  Fixed slide_root = 0;
  Fixed slide_ratio = 0;
  Fixed slide_step = 0;
  Fixed head = 0;
  // Motion.
  FixedVec3 pos;
  FixedVec3 prev_pos;
  FixedVec3 vel;
  FixedVec3 prev_vel;
  FixedVec3 thrust;  // the second velocity of the step
  FixedVec3 push;
  FixedVec3 drift;
  FixedVec3 vel_copy;
  FixedVec3 slide_vel;
  FixedVec3 aim_point;
  FixedVec3 dodge_vel;
  FixedVec3 launch_vel;
  Angle heading = 0;
  Angle prev_heading = 0;
  Angle body_turn = 0;
  Angle body_turn_start = 0;
  Fixed lean = 0;
  uint8_t on_ground = 0;
  uint8_t airborne = 0;
  uint8_t grounded_once = 0;
  uint8_t walk_backward = 0;
  uint8_t at_speed = 0;
  uint8_t landed = 0;
  uint8_t slide_turned = 0;
  uint8_t dodge_glide = 0;
  uint8_t thrust_on = 0;
  uint8_t thrust_over = 0;
  uint8_t thrust_released = 0;
  uint8_t ground_mark = 0;  // asks the effects for a ground decal under the machine
  uint32_t contact = 0;
  int32_t state = 11;  // motion state
  int32_t mode = 0;
  int32_t clip = 28;
  int32_t prev_clip = -1;
  Fixed phase = 0;
  Fixed prev_phase = 0;
  // The current clip's timing record (set-up's clip_timing): enabled or
  // start, then loop start, loop end and length.
  int32_t clip_start = 0;
  Fixed loop_start = 0;
  Fixed loop_end = 0;
  Fixed clip_length = 0;
  Fixed motion_count = 0;
  Fixed air_steps = 0;
  Fixed turn_smooth = 0;
  Fixed thrust_left = 0;
  Fixed thrust_accel = 0;
  Fixed thrust_accel_held = 0;
  int32_t air_delay = 0;
  int64_t launch_step = 0;
  int32_t gone_steps = 0;
  // View.
  FighterCamera camera;
  // Motion tail.
  int32_t motion_steps = 0;
  uint8_t scene_active = 0;
  uint8_t gap_scene[7] = {};
  FighterCombat combat;
  FighterCamo camo;
  // Crates.
  int32_t lock_hit = 25;
  int32_t crate_kinds[3] = {-1, -1, -1};
  FixedVec3 crate_positions[3];
  FighterPose pose;
  int32_t pose_blend_step = -1;
  Fixed part_time_a = 0;
  Fixed part_time_b = 0;
  Fixed part_time_c = 0;
  uint32_t part_flags = 0;      // bits 8 and 9 hold part_time_b open
  Angle roll = 0;               // the wheel roll
  uint64_t chatter_events = 0;  // per-step chatter bits
};

static_assert(sizeof(WeaponSlot) == 168);
static_assert(sizeof(TriggerRecord) == 12 && sizeof(LockSlot) == 12 && sizeof(HitPoint) == 48);
static_assert(sizeof(FighterCamera) == 120 && sizeof(FighterCamo) == 36);
static_assert(sizeof(FighterPose) == 8920);
static_assert(sizeof(Fighter) == 11224 && alignof(Fighter) == 8);
static_assert(offsetof(Fighter, camera) == 444 && offsetof(Fighter, combat) == 576 && offsetof(Fighter, camo) == 2184 &&
              offsetof(Fighter, pose) == 2272 && offsetof(Fighter, chatter_events) == 11216);
static_assert(std::has_unique_object_representations_v<WeaponSlot>);
static_assert(std::has_unique_object_representations_v<FighterCombat>);
static_assert(std::has_unique_object_representations_v<FighterPose>);
static_assert(std::has_unique_object_representations_v<Fighter>);
