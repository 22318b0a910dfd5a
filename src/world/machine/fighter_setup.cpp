/*
 * Turns an entrant's part ids and tunes into the starting state of a fighter. The main entry
 * clears the fighter, resolves the leg and body rows, derives movement, places the fighter and
 * starts its standing clip, then sets up the combat parts and finally the pose. That order
 * matters, since the parts step reads the seat, leg class, radius, position and heading written
 * before it. Movement and durability share the tuned curve evaluators, and over-capacity weight
 * lowers speed, turning, dodging and jumping through one factor. The viewer entry only picks an
 * entrant and hands over to the same path.
 */
#include "src/world/machine/fighter_setup.h"

#include <algorithm>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/machine/fighter_build.h"
#include "src/world/machine/weapon_slots.h"
#include "src/world/motion/pose_update.h"

namespace {

constexpr int32_t kDefaultButtons[8] = {5, 4, 1, 3, 7, 6, 0, 2};
constexpr int32_t kLegKinds[kLegClassCount] = {0, 1, 3, 5, 7, 0, 1, 2, 4, 6, 7, 0, 1, 3, 5, 6, 7, 1, 7, 7, 4};
constexpr int32_t kSeatedBodyFloor[7] = {6000, 4500, 7500, 9000, 9000, 10500, 100};
constexpr int32_t kStartState = 11, kStartClip = 28;  // standing start motion

// -1 or an empty table: none; another out-of-range id: row 0.
template <class T>
const T* row_at(const std::vector<T>& rows, int32_t id) {
  // The empty test has to come before the fallback, which reads rows[0]. Callers that have already
  // ruled out -1 and an empty table may dereference the result directly.
  if (id == -1 || rows.empty()) return nullptr;
  if (id < 0 || static_cast<size_t>(id) >= rows.size()) return &rows[0];
  return &rows[static_cast<size_t>(id)];
}

// n / d rounded to nearest, halves away from zero; d > 0.
int64_t div_nearest(int64_t n, int64_t d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }

Fixed clamp_fixed(int64_t v, int64_t lo, int64_t hi) { return static_cast<Fixed>(std::clamp(v, lo, hi)); }

// Speed in km/h (16.16) to units a step: 216 km/h is one unit at 60 steps.
Fixed per_step(Fixed kmh) { return kmh / 216 + (kmh % 216 >= 108 ? 1 : 0); }

// Needs the leg class and seat already set in `f`. It is called only with a row found in
// `parts.legs`, so that table has a first row to read for the jump factor, while the body table
// may still be empty.
void setup_movement(Fighter& f, const BattleData& data, const FightLegRow& leg, const EntrantBuild& build) {
  const PartTables& parts = data.part_tables;
  const int32_t t = build.leg_tune;
  f.weight = parts.build_weight(build);
  const Fixed cap = fighter_tuned_value(leg.capacity, t);
  const Fixed f_move = fighter_weight_factor(parts.frame_weight(build), f.weight, cap, t);
  // The jump factor weighs the first body and legs rows whatever the build.
  const uint32_t w0 = static_cast<uint32_t>(parts.bodies.empty() ? 0 : fighter_tuned_value(parts.bodies[0].weight, 0)) +
                      static_cast<uint32_t>(fighter_tuned_value(parts.legs[0].weight, 0));
  // The sum of the two first-row weights is made in unsigned arithmetic, so it wraps instead of
  // overflowing a signed value. Only the frame weight differs from the movement factor; total,
  // capacity and tune are the same.
  const Fixed f_jump = fighter_weight_factor(static_cast<Fixed>(w0), f.weight, cap, t);

  const Fixed v = sim_mul(f_move, fighter_tuned_value(leg.speed, t));
  const Fixed run_kmh = clamp_fixed(v, 0x140000, 0x7D00000);
  // Walking takes half of the unclamped speed and has its own limits, 10 to 1000 km/h against 20
  // to 2000 for running. A product of 12 km/h therefore runs at 20 but walks at 10.
  const Fixed walk_kmh = clamp_fixed(div_nearest(v, 2), 0xA0000, 0x3E80000);
  f.jump = clamp_fixed(sim_mul(f_jump, fighter_tuned_value(leg.jump, t)), 0x28000, 0x640000);
  const Fixed turn_deg = clamp_fixed(sim_mul(f_move, fighter_tuned_value(leg.turn_deg, t)), 0x199A, 0x5A0000);
  f.dodge_ground = clamp_fixed(sim_mul(f_move, fighter_tuned_value(leg.dodge_ground, t)), 0x199A, 0x1E0000);
  f.dodge_air = clamp_fixed(sim_mul(f_move, fighter_tuned_value(leg.dodge_air, t)), 0x199A, 0x1E0000);
  f.walk = per_step(walk_kmh);
  f.run = per_step(run_kmh);

  // A class with root motion plays its clips at the rate that covers the speed.
  const LegClassAssets& c = data.leg_classes[f.leg_class];
  f.walk_root = c.walk;
  f.walk_is_rate = c.walk != 0;
  f.run_is_rate = c.run != 0;
  // From here the field is a 16.16 playback rate instead of a distance a step: a walk of 0.5 over
  // a root motion of 0.25 gives 2.0. The matching is_rate flag tells readers which of the two it
  // holds, and a zero root motion skips the division.
  if (c.walk != 0) f.walk = sim_mul_div(f.walk, kFixedOne, c.walk);
  if (c.run != 0) f.run = sim_mul_div(f.run, kFixedOne, c.run);
  // Taken after the conversion above, so for a class with running root motion the cap is a rate
  // too. Computer fighters get the lower factor.
  f.speed_cap = sim_mul(f.run, f.seat == -1 ? 91750 : 0x20000);  // 1.4 and 2.0

  const int64_t j = f.jump;
  // The product is rounded to 16.16 and then shifted up 16 more bits, because the integer root of
  // a value scaled by 2^32 comes out in 16.16. For a jump of 10.0 the value is about 0.544, its
  // root 0.738, and jump_speed ends near 0.322. The constant 3568 is twice the 1784 used below.
  const uint64_t z = static_cast<uint64_t>(((j * 3568 + 0x8000) >> 16) << 16);
  const int64_t g = (static_cast<int64_t>(sim_isqrt_round(z)) * 26214 + 0x8000) >> 16;  // 0.4 of the root
  f.jump_speed = static_cast<Fixed>(1784 + g);
  const Fixed m = static_cast<Fixed>((j * 55050 + 0x8000) >> 16);  // 0.84 of the height
  f.jump_thrust = sim_mul(sim_mul_div(m, kFixedOne, f.jump_speed), 1784);
  f.jump_speed_half = static_cast<Fixed>(div_nearest(f.jump_speed, 2));
  // Converts 16.16 degrees to an angle where 180 degrees is 2^31: the multiplier over 2^22 is 2^31
  // / 180 / 65536, and 0x200000 rounds. The upper clamp of 90 degrees lands at about 2^30, well
  // inside the signed range.
  f.turn_rate = f.air_turn_rate = static_cast<Angle>((int64_t{turn_deg} * 763549742 + 0x200000) >> 22);
  f.landing = fighter_tuned_value(leg.landing, t);
  f.knockback_resist = fighter_tuned_value(leg.knockback_resist, t);

  const Fixed s0 = leg.slide_decay;
  // A decay of 0 or less leaves the slide fields as the reset made them. Otherwise, with r the
  // root of the decay, the ratio is 2r / (r + 1) and the step a tenth of it: a decay of 0.25 gives
  // r 0.5, ratio 0.667 and step 0.067.
  if (s0 >= 1) {
    f.slide_root = static_cast<Fixed>(sim_isqrt_round(static_cast<uint64_t>(s0) << 16));
    f.slide_ratio = sim_mul_div(2 * f.slide_root, kFixedOne, f.slide_root + kFixedOne);
    f.slide_step = static_cast<Fixed>(((int64_t{f.slide_ratio} * 13107 + 0x8000) >> 16) / 2);
  }
}

// Tuned body durability in whole units, raised to a floor for seated fighters only. A missing body
// or an empty table returns 0 before the floor is applied, so no floor stands in for an absent
// part.
int32_t body_durability(const Fighter& f, const BattleData& data, const EntrantBuild& build, int32_t body_class) {
  const std::vector<LevelCurve>& curves = data.weapon_tables.body_durability;
  if (build.body == -1 || curves.empty()) return 0;
  const int32_t g = fighter_tuned_whole(*row_at(curves, build.body), build.body_tune);
  // A class outside the seven floors takes the last one's 100.
  const int32_t floor = f.seat == -1 ? 0 : body_class >= 0 && body_class <= 6 ? kSeatedBodyFloor[body_class] : 100;
  return std::max(g, floor);
}

int32_t leg_durability(const Fighter& f, const BattleData& data, const EntrantBuild& build) {
  const std::vector<LevelCurve>& curves = data.weapon_tables.leg_durability;
  if (build.leg == -1 || curves.empty()) return 0;
  const int32_t g = fighter_tuned_whole(*row_at(curves, build.leg), build.leg_tune);
  // Unlike the body, legs have a floor for computer fighters as well, and it is the higher one:
  // 2000, or 600 for leg class 20, against 100 for a seated fighter.
  const int32_t floor = f.seat != -1 ? 100 : f.leg_class == 20 ? 600 : 2000;
  return std::max(g, floor);
}

}  // namespace

Fixed fighter_weight_factor(Fixed frame, Fixed total, Fixed capacity, int32_t tune) {
  if (total == 0) return kFixedOne;
  // The zero test above guards this division and the capacity one below. The root is taken of the
  // ratio times 65536 so that it stays in 16.16.
  const int32_t q = sim_mul_div(frame, kFixedOne, total);
  const Fixed s = q != 0 ? static_cast<Fixed>(sim_isqrt_round(static_cast<uint64_t>(int64_t{q} * 65536))) : 0;
  // A tune of 99 scales the root by 0.9, and a negative tune raises it above the plain root.
  const Fixed f = sim_mul(s, kFixedOne - sim_mul_div(tune, kFixedOne, 990));
  if (capacity >= total) return f;
  const Fixed g = sim_mul_div(capacity, kFixedOne, total);
  Fixed p = g;
  // Nine multiplications on top of the initial copy make the tenth power, so a small excess costs
  // a lot: capacity at 0.9 of the total leaves about 0.35 of the factor.
  for (int i = 0; i < 9; ++i) p = sim_mul(g, p);
  return sim_mul(f, p);
}

void fighter_button_map(uint16_t map[11], const int32_t buttons[8]) {
  static constexpr uint16_t kBits[8] = {0x100, 0x200, 0x400, 0x800, 0x4000, 0x8000, 0x2000, 0x1000};
  // A button number outside 0..7 gives an empty mask, which leaves that control unbound. Repeated
  // numbers are kept, so two controls can share a mask.
  auto bit = [&](int i) -> uint16_t { return buttons[i] >= 0 && buttons[i] <= 7 ? kBits[buttons[i]] : 0; };
  // The order differs from the input: entry 4 takes button 6, and entries 5, 9 and 10 are fixed
  // masks that `buttons` can't change. With the default layout, entry 0 is button 5, mask 0x8000.
  const uint16_t out[11] = {bit(0), bit(1), bit(2), bit(3), bit(6), 0x40, bit(4), bit(5), bit(7), 1, 2};
  std::copy(out, out + 11, map);
}

void fighter_lock_box(int32_t kind, int32_t range, bool table_b, Fixed out[2]) {
  static constexpr int32_t kA[3][4] = {{40, 120, 40, 120}, {60, 180, 20, 60}, {20, 60, 60, 180}};
  static constexpr int32_t kB[3][4] = {{70, 160, 70, 160}, {135, 210, 45, 70}, {45, 70, 135, 210}};
  const int32_t* row = (table_b ? kB : kA)[kind >= 0 && kind <= 2 ? kind : 0];
  // A range of 999.0 becomes exactly 1.0 here. Each side then runs from its low to its high
  // column: kind 0 of the first table at full range gives 120 / 320 = 0.375 and 120 / 240 = 0.5.
  // An unknown kind uses row 0.
  const int64_t frac = div_nearest(range, 999);  // the 16.16 range over 0..999
  auto size = [&](int32_t lo, int32_t hi) {
    const int64_t p = std::clamp<int64_t>((int64_t{hi - lo} << 16) * frac >> 16, INT32_MIN, INT32_MAX);
    return static_cast<int32_t>(static_cast<uint32_t>(lo << 16) + static_cast<uint32_t>(p));
  };
  out[0] = static_cast<Fixed>(div_nearest(size(row[0], row[1]), 320));
  out[1] = static_cast<Fixed>(div_nearest(size(row[2], row[3]), 240));
}

void fighter_camo_reset(Fighter& f, int32_t frames, int32_t recharge_frames) {
  f.camo = FighterCamo{};
  f.camo.camo_state = frames <= 0 ? 11 : 0;
  // Shifting as unsigned lets a large frame count wrap without overflowing a signed value.
  f.camo.camo_capacity = static_cast<Fixed>(static_cast<uint32_t>(frames) << 16);
  f.camo.camo_recharge_time = static_cast<Fixed>(static_cast<uint32_t>(recharge_frames) << 16);
  // This also overwrites the lock_hit of the fighter, so a chip's own value has to be written
  // after this call.
  f.lock_hit = 25;
}

void fighter_setup_parts(Fighter& f, const BattleData& data, const EntrantBuild& build) {
  const WeaponTables& tables = data.weapon_tables;
  FighterCombat& c = f.combat;
  fighter_weapon_slots_reset(f);

  const FightBodyRow* body = row_at(data.part_tables.bodies, build.body);
  // The sum is kept in 64 bits across body, legs and options and is clamped once at the end, so a
  // negative option offsets the others before any limit applies.
  int64_t d = body_durability(f, data, build, body ? body->body_class : 0);
  d += leg_durability(f, data, build);
  if (!tables.options.empty()) {
    for (int32_t id : build.option) {
      if (id != -1) d += row_at(tables.options, id)->durability;
    }
  }
  c.durability = c.durability_max = static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
  c.alive = 1;

  const ChipRow* chip = row_at(tables.chips, build.chip);
  const int32_t u = build.chip_tune;
  Fixed shield = 0;
  if (chip) {
    c.lock_kind_a = chip->lock_kind_a;
    c.lock_rate = chip->lock_rate;
    c.lock_kind_b = chip->lock_kind_b;
    c.lock_time = chip->lock_time;
    c.lock_range_a = fighter_tuned_value(chip->lock_range_a, u);
    c.lock_range_b = fighter_tuned_value(chip->lock_range_b, u);
    c.crit_chance = fighter_tuned_value(chip->crit_chance, u);
    c.break_resist = fighter_tuned_value(chip->break_resist, u);
    shield = fighter_tuned_value(chip->shield_chance, u);
  }
  int64_t laser = 0, frames = 0, recharge = 0;
  for (int32_t id : build.option) {
    const OptionRow* o = row_at(tables.options, id);
    if (!o) continue;
    // Option bonuses add to the chip's tuned values with 32-bit wrapping, whereas the laser and
    // camouflage totals are summed in 64 bits.
    c.crit_chance = static_cast<Fixed>(static_cast<uint32_t>(c.crit_chance) + static_cast<uint32_t>(o->crit_chance));
    c.break_resist = static_cast<Fixed>(static_cast<uint32_t>(c.break_resist) + static_cast<uint32_t>(o->break_resist));
    laser += o->laser_reduction;
    frames += o->camo_frames;
    recharge += o->camo_recharge;
  }
  fighter_camo_reset(f, static_cast<int32_t>(frames), static_cast<int32_t>(recharge));
  // Has to follow the camouflage reset, which puts 25 here; without a chip that 25 remains.
  if (chip) f.lock_hit = fighter_tuned_whole(chip->lock_hit, u);
  // Whole percent to a 16.16 fraction, rounded: 50 becomes 32768. The shield chance below is
  // already 16.16 percent, so it is limited to 100.0 and only divided.
  c.laser_reduction = static_cast<Fixed>(((std::clamp<int64_t>(laser, 0, 100) << 16) + 50) / 100);
  c.shield_chance = std::clamp(shield, 0, 0x640000) / 100;
  fighter_lock_box(c.lock_kind_a, c.lock_range_a, false, c.lock_box_a);
  fighter_lock_box(c.lock_kind_b, c.lock_range_b, true, c.lock_box_b);
  fighter_weapon_slots_setup(f, data, build);

  // The hit sphere sits one radius above the position, so both must be set before this step.
  c.hit_centre = {f.pos.x, f.pos.y + f.radius, f.pos.z};
  c.hit_radius = sim_mul(f.radius, 45875);  // 0.7
  sim_rotate_y(c.facing, FixedVec3{0, 0, kFixedOne}, f.heading);
  c.target_point = c.hit_centre;
}

int32_t fighter_setup(Fighter& f, const BattleData& data, int32_t slot, int32_t seat, const EntrantBuild& build,
                      int32_t build_id, const FighterPlacement& place) {
  // Clearing first means that a build without legs keeps default movement values, as the movement
  // step is then skipped.
  f = Fighter{};
  f.active = 1;
  f.slot = slot;
  f.seat = seat;
  f.build_id = build_id;
  f.control_options = 0;
  fighter_button_map(f.button_map, kDefaultButtons);

  const PartTables& parts = data.part_tables;
  const FightLegRow* leg = row_at(parts.legs, build.leg);
  const FightBodyRow* body = row_at(parts.bodies, build.body);
  // Falling back to class 0 keeps the index inside both kLegKinds and the leg class table,
  // including for a build without legs, which still takes its radius and clip timing from class 0.
  f.leg_class = leg && leg->geometry >= 0 && leg->geometry < kLegClassCount ? leg->geometry : 0;
  f.body_class = body ? body->body_class : 0;
  f.leg_kind = kLegKinds[f.leg_class];
  f.radius = data.leg_classes[f.leg_class].radius;
  if (leg) setup_movement(f, data, *leg, build);

  f.pos = f.prev_pos = place.pos;
  f.heading = f.camera.view_yaw = place.heading;
  f.state = kStartState;
  f.clip = kStartClip;
  const LegMotionTiming& timing = data.leg_classes[f.leg_class].timing[kStartClip];
  f.clip_start = timing.track;
  f.loop_start = timing.phase_a;
  f.loop_end = timing.phase_b;
  f.clip_length = timing.phase_end;
  // Eye and target start at the same point, one unit above the placement.
  f.camera.camera_eye = f.camera.camera_target = {place.pos.x, place.pos.y + kFixedOne, place.pos.z};

  fighter_setup_parts(f, data, build);
  // Comes last because the pose is placed from the finished fighter; its value is the result of
  // the whole set-up.
  return fighter_pose_place(f, data);
}

int32_t fighter_setup_viewer(Fighter& f, const BattleData& data, int32_t slot, int32_t seat, int32_t entrant,
                             const FighterPlacement& place) {
  const std::vector<EntrantBuild>& e = data.entrants();
  // Declared const so that the branches below share one type and the reference binds to an
  // existing build without a copy. It serves only when there are no entrants.
  const EntrantBuild none;
  const EntrantBuild& build = entrant >= 0 && static_cast<size_t>(entrant) < e.size() ? e[static_cast<size_t>(entrant)]
                              : e.empty()                                             ? none
                                                                                      : e[0];
  return fighter_setup(f, data, slot, seat, build, entrant, place);
}
