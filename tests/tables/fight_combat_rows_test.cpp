// The whole data folder's weapon and chip files, read by the fight's loader,
// hold the rows of combat_rows.h field for field: the loaded fights and the
// in-memory ones fire the same weapons.
#include <gtest/gtest.h>

#include "src/tables/part_tables_load.h"
#include "tests/fixtures/combat_rows.h"
#include "tests/fixtures/start_tables.h"
#include "tests/tables/fight_test_packs.h"

namespace {

// Loads generated weapon and chip tables through tables_load_weapon_tables and compares the result
// with the fixtures' expected rows. The test puts three generated files in place of the default
// ones, loads them from one core pack, then looks up each expected row by its number. Single
// values are compared directly and level curves through expect_curve, which checks the three
// points and prints the field's name on a mismatch.
void expect_curve(const LevelCurve& a, const LevelCurve& b, const char* what) {
  EXPECT_EQ(a.base, b.base) << what;
  EXPECT_EQ(a.at_mid, b.at_mid) << what;
  EXPECT_EQ(a.at_max, b.at_max) << what;
}

TEST(FightCombatRows, TheDataFolderHoldsTheCombatRows) {
  fight_test::FightPacks packs;
  for (const fixtures::TableFileText& f :
       fixtures::start_table_files(fixtures::sample_roster_tables(), fixtures::sample_story_tables()))
    if (f.name == "arm_weapons" || f.name == "back_weapons" || f.name == "chips")
      packs.core_tables["tables/" + f.name + ".sexp"] = fixtures::table_file_text(f);
  PackFile core = packs.core();
  WeaponTables t;
  std::string error;
  ASSERT_TRUE(tables_load_weapon_tables(t, core, error)) << error;
  // The rows are read after the pack is destroyed, so the loaded tables must not point into it.
  core.destroy();
  for (const fixtures::CombatWeaponRow& d : fixtures::combat_weapon_rows()) {
    const std::vector<WeaponRow>& rows = d.back ? t.back : t.arm;
    // Stops the test before a bad index is used. A negative row turns into a huge size_t and fails
    // here too.
    ASSERT_LT(static_cast<size_t>(d.row), rows.size());
    const WeaponRow& got = rows[static_cast<size_t>(d.row)];
    const WeaponRow& w = d.w;
    // Names the table and row in each failure, such as "arm 3", since the checks below are the
    // same for all rows.
    SCOPED_TRACE((d.back ? "back " : "arm ") + std::to_string(d.row));
    // Fields are compared one by one, so a field added to WeaponRow goes unchecked until it gets a
    // line here.
    EXPECT_EQ(got.behavior, w.behavior);
    EXPECT_EQ(got.delivery, w.delivery);
    EXPECT_EQ(got.refire_frames, w.refire_frames);
    EXPECT_EQ(got.shot_life, w.shot_life);
    EXPECT_EQ(got.shot_speed, w.shot_speed);
    EXPECT_EQ(got.beam_length, w.beam_length);
    EXPECT_EQ(got.beam_rate, w.beam_rate);
    EXPECT_EQ(got.spread_deg, w.spread_deg);
    EXPECT_EQ(got.turn_min_deg, w.turn_min_deg);
    EXPECT_EQ(got.shots_min, w.shots_min);
    EXPECT_EQ(got.damage_min, w.damage_min);
    EXPECT_EQ(got.resource_min, w.resource_min);
    EXPECT_EQ(got.blast_radius_start, w.blast_radius_start);
    expect_curve(got.turn_deg, w.turn_deg, "turn_deg");
    expect_curve(got.shots, w.shots, "shots");
    expect_curve(got.damage, w.damage, "damage");
    expect_curve(got.blast_radius_end, w.blast_radius_end, "blast_radius_end");
    expect_curve(got.resource, w.resource, "resource");
    expect_curve(got.recharge_frames, w.recharge_frames, "recharge_frames");
  }
  for (const fixtures::CombatChipRow& d : fixtures::combat_chip_rows()) {
    // Chips have a single table, so the row number alone finds the entry.
    ASSERT_LT(static_cast<size_t>(d.row), t.chips.size());
    const ChipRow& got = t.chips[static_cast<size_t>(d.row)];
    SCOPED_TRACE("chip " + std::to_string(d.row));
    EXPECT_EQ(got.lock_kind_a, d.c.lock_kind_a);
    EXPECT_EQ(got.lock_kind_b, d.c.lock_kind_b);
    EXPECT_EQ(got.lock_rate, d.c.lock_rate);
    EXPECT_EQ(got.lock_time, d.c.lock_time);
    expect_curve(got.lock_range_a, d.c.lock_range_a, "lock_range_a");
    expect_curve(got.lock_range_b, d.c.lock_range_b, "lock_range_b");
    expect_curve(got.lock_hit, d.c.lock_hit, "lock_hit");
    expect_curve(got.crit_chance, d.c.crit_chance, "crit_chance");
    expect_curve(got.shield_chance, d.c.shield_chance, "shield_chance");
  }
}

}  // namespace
