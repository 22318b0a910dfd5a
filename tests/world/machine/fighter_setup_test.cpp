// Machine set-up: the whole fighter of a hand-made fight against an exact
// re-derivation (fighter_setup_model.py), and the rules' edge cases.
#include "src/world/machine/fighter_setup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/machine/fighter_build.h"
#include "tests/fixtures/run_command.h"

namespace fighter_setup_test {

// Sets up fighters from a small hand-made fight and compares them with a Python model that derives
// the same numbers separately. Decimal inputs become 16.16 by rounding halves away from zero, so
// 2.5 is 163,840. The fight data and a build of part indices and tunes go into fighter_setup, and
// the resulting fields are printed as text that must equal the model's output exactly. Further
// tests change one thing at a time, such as missing legs, the seat or a limit, and the last ones
// call the helper rules directly. Data is built afresh in each test, so changes do not carry over.
Fixed fx(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
LevelCurve curve(double base, double at_mid = 0, double at_max = 0, int32_t mid = 99, int32_t negative = 1) {
  return {fx(base), fx(at_mid), fx(at_max), mid, negative};
}

// The fight the model re-derives; keep the two in step.
std::unique_ptr<BattleData> model_fight() {
  auto d = std::make_unique<BattleData>();
  PartTables& p = d->part_tables;
  // Body 0 has class 2, which has its own durability floor, while class 9 lies outside the floors
  // and is used for the fallback.
  p.bodies = {{2, curve(100, 10, 30, 33, 1)}, {9, curve(50)}};
  FightLegRow leg;
  // The geometry number selects the leg class assets, so the radius, walk and timing have to be
  // filled in under the same 3 below.
  leg.geometry = 3;
  leg.speed = curve(200, 20, 60, 33, -1);
  leg.jump = curve(10);
  leg.turn_deg = curve(3);
  leg.weight = curve(90, 9, 18, 33, -1);
  leg.capacity = curve(150);
  leg.landing = curve(20);
  leg.knockback_resist = curve(5);
  leg.dodge_ground = curve(2.5);
  leg.dodge_air = curve(1.5);
  // Not a curve, so this value is the same at each tune.
  leg.slide_decay = fx(0.75);
  p.legs = {leg};
  p.chip_weights = {curve(1)};
  p.option_weights = {fx(3.5), fx(4)};
  ChipRow chip;
  chip.lock_kind_a = 1;
  chip.lock_range_a = curve(500);
  chip.lock_rate = 300;
  chip.lock_kind_b = 2;
  chip.lock_range_b = curve(250, 100, 200, 50, -1);
  chip.lock_time = 45;
  chip.lock_hit = curve(30, 3, 9, 33, -1);
  chip.crit_chance = curve(5, 1, 2, 33, -1);
  chip.shield_chance = curve(20, 10, 30, 33, 1);
  chip.break_resist = curve(3);
  WeaponTables& w = d->weapon_tables;
  w.chips = {chip};
  w.options = {{100, fx(2.5), fx(1.25), 10, 600, 1200}, {50, 0, 0, 95, 0, 0}};
  w.body_durability = {curve(500, 50, 100, 50, -1)};
  w.leg_durability = {curve(300, 30, 60, 33, -1)};
  LegClassAssets& c = d->leg_classes[3];
  c.radius = fx(1.25);
  c.walk = fx(2);
  // Set-up starts the fighter on clip 28, so this is the timing entry that its clip fields are
  // read from.
  c.timing[28] = {1, 0x8000, 0x10000, 0x20000};
  return d;
}

// One tune is negative and two are positive, so both directions of the level curves are exercised,
// and both option slots are filled. The Python model relies on these same choices.
EntrantBuild model_build() {
  EntrantBuild b;
  b.body = 0;
  b.body_tune = 10;
  b.leg = 0;
  b.leg_tune = -5;
  b.chip = 0;
  b.chip_tune = 3;
  b.option[0] = 0;
  b.option[1] = 1;
  return b;
}

// Prints names and raw values in a fixed order. Since the text is compared as a whole, a new,
// renamed or moved field has to change in the model's output too. The int() casts make the flags
// print as numbers, because a byte type would stream as a character.
std::string fields(const Fighter& f) {
  const FighterCombat& c = f.combat;
  std::ostringstream o;
  o << "leg_class " << f.leg_class << "\nbody_class " << f.body_class << "\nleg_kind " << f.leg_kind << "\nradius "
    << f.radius << "\nweight " << f.weight << "\ndodge_ground " << f.dodge_ground << "\ndodge_air " << f.dodge_air
    << "\nwalk " << f.walk << "\nrun " << f.run << "\nwalk_is_rate " << int(f.walk_is_rate) << "\nrun_is_rate "
    << int(f.run_is_rate) << "\nwalk_root " << f.walk_root << "\nspeed_cap " << f.speed_cap << "\njump " << f.jump
    << "\njump_speed " << f.jump_speed << "\njump_thrust " << f.jump_thrust << "\njump_speed_half " << f.jump_speed_half
    << "\nturn_rate " << f.turn_rate << "\nlanding " << f.landing << "\nknockback_resist " << f.knockback_resist
    << "\nslide_root " << f.slide_root << "\nslide_ratio " << f.slide_ratio << "\nslide_step " << f.slide_step
    << "\nclip_timing " << f.clip_start << " " << f.loop_start << " " << f.loop_end << " " << f.clip_length
    << "\ndurability " << c.durability << "\nlock " << c.lock_kind_a << " " << c.lock_kind_b << " " << c.lock_range_a
    << " " << c.lock_range_b << " " << c.lock_rate << " " << c.lock_time << "\ncrit_chance " << c.crit_chance
    << "\nbreak_resist " << c.break_resist << "\nlaser_reduction " << c.laser_reduction << "\nshield_chance "
    << c.shield_chance << "\ncamo " << f.camo.camo_state << " " << f.camo.camo_capacity << " "
    << f.camo.camo_recharge_time << "\nlock_hit " << f.lock_hit << "\nlock_box_a " << c.lock_box_a[0] << " "
    << c.lock_box_a[1] << "\nlock_box_b " << c.lock_box_b[0] << " " << c.lock_box_b[1] << "\nhit " << c.hit_centre.x
    << " " << c.hit_centre.y << " " << c.hit_centre.z << " " << c.hit_radius << "\nfacing " << c.facing.x << " "
    << c.facing.y << " " << c.facing.z << "\nview " << f.camera.camera_eye.x << " " << f.camera.camera_eye.y << " "
    << f.camera.camera_eye.z << "\n";
  return o.str();
}

// Runs the script on each call and returns what it printed; no expected text is stored beside the
// test.
std::string run_model() {
  return fixtures::checked_output(fixtures::python_script("tests/world/machine/fighter_setup_model.py"));
}

bool same(const FixedVec3& a, const FixedVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

const FighterPlacement kPlace{{fx(1.5), fx(2), fx(-3)}, 0x40000000u};

TEST(FighterSetup, EveryFieldMatchesTheExactModel) {
  const auto data = model_fight();
  Fighter f;
  // The arguments after the data are slot 2, seat 0, the parts, build id 7 and the placement. A
  // negative seat stands for a computer fighter.
  fighter_setup(f, *data, 2, 0, model_build(), 7, kPlace);
  EXPECT_EQ(fields(f), run_model());
  EXPECT_EQ(f.active, 1);
  EXPECT_EQ(f.slot, 2);
  EXPECT_EQ(f.build_id, 7);
  // The script's output has only one turn rate, so its equality with the air rate is checked here.
  EXPECT_EQ(f.turn_rate, f.air_turn_rate);
  EXPECT_EQ(f.state, 11);
  EXPECT_EQ(f.clip, 28);
  EXPECT_TRUE(same(f.pos, kPlace.pos));
  // The previous position starts equal to the current one, so the fighter has not moved before its
  // first update.
  EXPECT_TRUE(same(f.prev_pos, kPlace.pos));
  EXPECT_EQ(f.heading, kPlace.heading);
  EXPECT_EQ(f.camera.view_yaw, kPlace.heading);
  EXPECT_TRUE(same(f.camera.camera_target, f.camera.camera_eye));
  EXPECT_TRUE(same(f.combat.target_point, f.combat.hit_centre));
}

TEST(FighterSetup, PreviousContentsAreReset) {
  const auto data = model_fight();
  Fighter dirty;
  dirty.vel = {5, 6, 7};
  dirty.combat.kills = 9;
  dirty.control_options = 0xFF;
  fighter_setup(dirty, *data, 2, 0, model_build(), 7, kPlace);
  Fighter clean;
  fighter_setup(clean, *data, 2, 0, model_build(), 7, kPlace);
  // Comparing bytes also catches leftovers in fields that no other test names. It covers padding
  // as well, so set-up has to leave that the same in both objects.
  EXPECT_EQ(std::memcmp(&dirty, &clean, sizeof(Fighter)), 0);
}

TEST(FighterSetup, WithoutLegsTheMovementStaysAtZero) {
  const auto data = model_fight();
  EntrantBuild b = model_build();
  // Only the legs are removed. The weight is still expected to be 0, although the body, chip and
  // options have weights of their own.
  b.leg = -1;
  Fighter f;
  fighter_setup(f, *data, 0, 0, b, 0, kPlace);
  EXPECT_EQ(f.leg_class, 0);
  for (Fixed v : {f.weight, f.walk, f.run, f.jump, f.jump_speed, f.dodge_ground, f.speed_cap, f.landing, f.slide_root})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(f.turn_rate, 0u);
}

// Durability floors: seated by body class (a class outside the seven floors
// takes 100), computer 0 for the body, 2,000 for legs (600 for class 20).
TEST(FighterSetup, DurabilityFloors) {
  auto data = model_fight();
  // Zero curves leave the floors to decide the result, and without options nothing is added to the
  // sum.
  data->weapon_tables.body_durability = {curve(0)};
  data->weapon_tables.leg_durability = {curve(0)};
  data->weapon_tables.options.clear();
  // The expected value is the body floor plus the leg floor: body class 2 with a seat gives 7,500
  // + 100, and the same parts under a computer give 0 + 2,000. The leg floor also depends on the
  // seat, at 100 for a seated fighter.
  struct Case {
    int32_t body, seat, geometry, want;
  } cases[] = {{0, 0, 3, 7500 + 100}, {1, 0, 3, 100 + 100}, {0, -1, 3, 0 + 2000}, {0, -1, 20, 0 + 600}};
  for (const Case& c : cases) {
    data->part_tables.legs[0].geometry = c.geometry;
    EntrantBuild b = model_build();
    b.body = c.body;
    Fighter f;
    fighter_setup(f, *data, 0, c.seat, b, 0, kPlace);
    EXPECT_EQ(f.combat.durability, c.want) << c.body << " " << c.seat << " " << c.geometry;
    EXPECT_EQ(f.combat.durability_max, c.want);
  }
  data->part_tables.bodies[1].body_class = -4;  // below the floors too
  EntrantBuild b = model_build();
  b.body = 1;
  Fighter f;
  fighter_setup(f, *data, 0, 0, b, 0, kPlace);
  EXPECT_EQ(f.combat.durability, 200);
}

TEST(FighterSetup, NoPartsGiveNoChipNoCamouflageAndTheDefaultMap) {
  const auto data = model_fight();
  Fighter f;
  fighter_setup(f, *data, 1, -1, EntrantBuild{}, 3, kPlace);
  EXPECT_EQ(f.camo.camo_state, 11);
  EXPECT_EQ(f.lock_hit, 25);
  EXPECT_EQ(f.combat.shield_chance, 0);
  // Floors apply only to fitted parts: a computer fighter's legs would bring 2,000, but without
  // legs the total stays 0.
  EXPECT_EQ(f.combat.durability, 0);
  const uint16_t want[11] = {0x8000, 0x4000, 0x200, 0x800, 0x100, 0x40, 0x1000, 0x2000, 0x400, 1, 2};
  EXPECT_EQ(std::memcmp(f.button_map, want, sizeof want), 0);
  Fixed box[2];
  // With no chip the box must equal the one for kind 0 at range 0, so the expected value comes
  // from the same helper.
  fighter_lock_box(0, 0, false, box);
  EXPECT_EQ(f.combat.lock_box_a[0], box[0]);
}

TEST(FighterSetup, ButtonMapOfOtherNumbers) {
  const int32_t buttons[8] = {0, 1, 2, 3, 4, 5, 6, 9};
  uint16_t map[11];
  fighter_button_map(map, buttons);
  // Eight numbers lead to eleven entries. The last two, 1 and 2, are the same as in the default
  // map.
  const uint16_t want[11] = {0x100, 0x200, 0x400, 0x800, 0x2000, 0x40, 0x4000, 0x8000, 0, 1, 2};
  EXPECT_EQ(std::memcmp(map, want, sizeof want), 0);
}

TEST(FighterSetup, LockBoxes) {
  struct Case {
    // The range is 16.16, so 999 << 16 means 999.0. Sizes are shares of a 320 by 240 screen: 40 /
    // 240 x 65,536 = 10,922.67 rounds to 10,923. For kind 0 the longer range gives the larger box.
    int32_t kind, range;
    bool b;
    Fixed w, h;
  } cases[] = {
      {0, 0, false, 8192, 10923},           // 40/320, 40/240
      {0, 999 << 16, false, 24576, 32768},  // 120/320, 120/240
      {7, 0, false, 8192, 10923},           // an unknown kind reads kind 0
      {1, 999 << 16, true, 43008, 19115},   // 210/320, 70/240
      {2, 0, true, 9216, 36864},            // 45/320, 135/240
  };
  for (const Case& c : cases) {
    Fixed out[2];
    fighter_lock_box(c.kind, c.range, c.b, out);
    EXPECT_EQ(out[0], c.w) << c.kind << " " << c.range;
    EXPECT_EQ(out[1], c.h) << c.kind << " " << c.range;
  }
}

TEST(FighterSetup, WeightFactor) {
  // A total weight of 0 gives 1.0 whatever the first argument is, so no division by zero can
  // happen.
  EXPECT_EQ(fighter_weight_factor(5, 0, 0, 0), kFixedOne);
  // Within capacity: sqrt(frame / total) * (1 - tune / 990), no penalty.
  EXPECT_EQ(fighter_weight_factor(fx(25), fx(100), fx(100), 0), 0x8000);
  // The arguments are frame, total, capacity and tune. Here sqrt(25 / 100) = 0.5 and the tune
  // takes off 99 / 990 = 0.1, which is 6,554 in 16.16.
  EXPECT_EQ(fighter_weight_factor(fx(25), fx(100), fx(200), 99), sim_mul(0x8000, kFixedOne - 6554));
  // Over it: times (capacity / total)^10, each product rounded.
  Fixed p = 0x8000;
  // The start value counts as the first power, so nine more products make the tenth: 65,536 /
  // 1,024 = 64.
  for (int i = 0; i < 9; ++i) p = sim_mul(0x8000, p);
  EXPECT_EQ(p, 64);
  // Capacity 50 under a total of 100 is a ratio of 0.5, so the factor is 0.5 x 64 = 32 raw.
  EXPECT_EQ(fighter_weight_factor(fx(25), fx(100), fx(50), 0), sim_mul(0x8000, 64));
}

TEST(FighterSetup, TunedWholeDropsTheFractionAndCaps) {
  EXPECT_EQ(fighter_tuned_whole(curve(1.75), 0), 1);
  // The base and the tune bonus are each just under 32,768, so their sum does not fit a 32-bit
  // 16.16 value. It has to be added in a wider type to give 65,535.
  EXPECT_EQ(fighter_tuned_whole({INT32_MAX, INT32_MAX, INT32_MAX, 33, 1}, 99), 65535);
  EXPECT_EQ(fighter_tuned_whole({0, 0, 0, 99, 0}, 0), 0);
  EXPECT_EQ(fighter_tuned_whole({INT32_MAX, INT32_MAX, INT32_MAX, 1, 99999}, -99), 100000000);
  // A downward tune on a base of 0 ends at 0 rather than below it.
  EXPECT_EQ(fighter_tuned_value(curve(0, 10, 40, 33, -1), -33), 0);
}

TEST(FighterSetup, ViewerEntryTakesEntrantZeroOutOfRange) {
  auto data = model_fight();
  // Preset 1 is empty, so choosing the wrong preset would show in the comparison.
  data->part_tables.presets = {model_build(), EntrantBuild{}};
  Fighter a, b;
  // Index 5 is past the two presets, so the parts come from preset 0, while the build id stays 5
  // as in the direct call below.
  fighter_setup_viewer(a, *data, 0, 0, 5, kPlace);
  fighter_setup(b, *data, 0, 0, model_build(), 5, kPlace);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(Fighter)), 0);
}

}  // namespace fighter_setup_test
