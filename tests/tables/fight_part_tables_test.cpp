// The core pack's part and weapon tables as the fight reads them, the two
// weight queries and the integer curve, the last two against python models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "src/tables/fight_readers.h"
#include "src/tables/part_tables_load.h"
#include "src/tables/tables_internal.h"
#include "tests/tables/battle_data_dump.h"
#include "tests/tables/fight_test_packs.h"
#include "tests/fixtures/run_command.h"

namespace {

constexpr int32_t F(double v) { return static_cast<int32_t>(v * 65536); }

// Runs the python model over the lines; one answer a line back.
std::vector<std::string> run_model(const std::string& lines) {
  return fixtures::lines_of(fixtures::checked_output(fixtures::python_script("tests/tables/fight_model.py"), lines));
}

struct Loaded {
  PartTables parts;
  WeaponTables weapons;
  std::string error;
  bool parts_ok = false, weapons_ok = false;
};

Loaded load(fight_test::FightPacks& packs) {
  Loaded l;
  PackFile core = packs.core();
  l.parts_ok = tables_load_part_tables(l.parts, core, l.error);
  if (l.parts_ok) l.weapons_ok = tables_load_weapon_tables(l.weapons, core, l.error);
  core.destroy();
  return l;
}

// The fight's one-walk load of both: its error, and the dump of both tables
// (empty on an error).
std::pair<std::string, std::string> load_both(fight_test::FightPacks& packs) {
  BattleData d;
  std::string error;
  PackFile core = packs.core();
  const bool ok = tables_load_part_and_weapon_tables(d.part_tables, d.weapon_tables, core, error);
  core.destroy();
  return {error, ok ? battle_data_dump(d) : std::string()};
}

std::string dump_of(const Loaded& l) {
  BattleData d;
  d.part_tables = l.parts;
  d.weapon_tables = l.weapons;
  return battle_data_dump(d);
}

void expect_curve(const LevelCurve& c, int32_t base, int32_t at_mid, int32_t at_max, int32_t mid, int32_t negative) {
  EXPECT_EQ(c.base, base);
  EXPECT_EQ(c.at_mid, at_mid);
  EXPECT_EQ(c.at_max, at_max);
  EXPECT_EQ(c.mid, mid);
  EXPECT_EQ(c.negative, negative);
}

TEST(FightPartTables, RowsReadByHeadWithTheirFieldForms) {
  fight_test::FightPacks packs;
  Loaded l = load(packs);
  ASSERT_TRUE(l.parts_ok && l.weapons_ok) << l.error;
  const PartTables& p = l.parts;
  ASSERT_EQ(p.bodies.size(), 3u);  // the (other ...) row is neither read nor counted
  EXPECT_EQ(p.bodies[2].body_class, 16);
  expect_curve(p.bodies[1].weight, F(120.5), 0, 0, 99, 1);
  ASSERT_EQ(p.legs.size(), 2u);
  const FightLegRow& leg = p.legs[0];
  expect_curve(leg.turn_deg, F(3), 0, 0, 99, 1);        // turn_deg wins over response_a
  expect_curve(leg.dodge_ground, F(1.5), 0, 0, 99, 1);  // from response_b
  expect_curve(leg.dodge_air, F(2.5), 0, 0, 99, 1);
  EXPECT_EQ(leg.slide_decay, F(0.75));
  expect_curve(p.legs[1].speed, 0, 0, 0, 0, -1);  // no key: the empty curve
  EXPECT_EQ(p.arm_weights.size(), 2u);
  EXPECT_EQ(p.back_weights.size(), 2u);
  EXPECT_EQ(p.chip_weights.size(), 2u);
  EXPECT_EQ(p.option_weights, (std::vector<Fixed>{F(3.5), F(4)}));

  ASSERT_EQ(p.presets.size(), 2u);
  const BuildParts& a = p.presets[0];
  EXPECT_EQ(std::vector<int32_t>({a.body, a.body_tune, a.leg, a.leg_tune, a.chip, a.chip_tune}),
            (std::vector<int32_t>{1, 10, 0, -5, 1, 3}));
  EXPECT_EQ(std::vector<int32_t>(a.weapon, a.weapon + 4), (std::vector<int32_t>{0, 1, 1, 1}));
  EXPECT_EQ(std::vector<int32_t>(a.weapon_tune, a.weapon_tune + 4), (std::vector<int32_t>{20, -20, 0, 1}));
  EXPECT_EQ(a.color, 4);
  EXPECT_EQ(a.sticker, 12);
  const BuildParts& b = p.presets[1];  // (vantoor (body 4 10) (option 3 7))
  EXPECT_EQ(std::vector<int32_t>({b.body, b.body_tune, b.leg, b.leg_tune, b.chip, b.color, b.sticker}),
            (std::vector<int32_t>{4, 10, -1, 0, -1, 0, 0}));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(b.weapon[k], -1);
  EXPECT_EQ(std::vector<int32_t>(b.option, b.option + 10), (std::vector<int32_t>{3, 7, 0, 0, 0, 0, 0, 0, 0, 0}));

  const WeaponRow& w = l.weapons.arm[0];
  EXPECT_EQ(w.geometry, 3);
  EXPECT_EQ(w.refire_frames, 31);  // 0x1F
  EXPECT_EQ(w.shots_min, 8);       // 010 is octal
  EXPECT_EQ(w.spread_deg, 12);     // 12.5 stops at the point
  EXPECT_EQ(w.shot_speed, F(12.5));
  expect_curve(w.damage, F(100), F(10), F(20), 50, -1);
  expect_curve(w.stagger, 0, 0, 0, 0, -1);
  EXPECT_EQ(l.weapons.back[0].behavior, 6);
  EXPECT_EQ(l.weapons.chips[0].lock_rate, 500);
  expect_curve(l.weapons.chips[0].crit_chance, F(5), F(1), F(2), 33, -1);
  const OptionRow& o = l.weapons.options[0];
  EXPECT_EQ(std::vector<int32_t>(
                {o.durability, o.crit_chance, o.break_resist, o.laser_reduction, o.camo_frames, o.camo_recharge}),
            (std::vector<int32_t>{100, F(2.5), F(1.25), 10, 600, 1200}));
  ASSERT_EQ(l.weapons.body_durability.size(), 3u);
  expect_curve(l.weapons.body_durability[2], 0, 0, 0, 0, -1);
  ASSERT_EQ(l.weapons.leg_durability.size(), 2u);
  expect_curve(l.weapons.leg_durability[0], F(300), F(30), F(60), 33, -1);
}

TEST(FightPartTables, APresetWeaponPairWithoutValuesIsPartZero) {
  fight_test::FightPacks packs;
  packs.core_tables["tables/vantoors.sexp"] = "(vantoor (body 1 2) (weapon (arm_b)) (leg 0x10 010))\n";
  Loaded l = load(packs);
  ASSERT_TRUE(l.parts_ok) << l.error;
  const BuildParts& b = l.parts.presets[0];
  EXPECT_EQ(b.weapon[0], -1);
  EXPECT_EQ(b.weapon[1], 0);
  EXPECT_EQ(b.weapon_tune[1], 0);
  EXPECT_EQ(b.leg, 16);
  EXPECT_EQ(b.leg_tune, 8);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(b.option[k], -1);  // no (option ...) list
}

// A row's keys are taken as a keyed lookup takes them: the first list of a
// key counts, a list headed by a string or a list is no key, and the head
// word itself is none.
TEST(FightPartTables, APresetTakesTheFirstListOfEachKey) {
  fight_test::FightPacks packs;
  packs.core_tables["tables/vantoors.sexp"] =
      "(vantoor (\"body\" 9 9) ((body) 8 8) (body 3 4) (body 5 6) (color 2) (color 7)"
      " (weapon (back_a 1 1) (back_a 2 2)) (sticker) (chip 1 2 3))\n";
  Loaded l = load(packs);
  ASSERT_TRUE(l.parts_ok) << l.error;
  const BuildParts& b = l.parts.presets[0];
  EXPECT_EQ(std::vector<int32_t>(
                {b.body, b.body_tune, b.color, b.weapon[2], b.weapon_tune[2], b.sticker, b.chip, b.chip_tune, b.leg}),
            (std::vector<int32_t>{3, 4, 2, 1, 1, 0, 1, 2, -1}));
}

// A preset's four weapon pairs in order are read by index after one check of
// their nodes; against sexp_find key by key: in order, out of order, a pair
// repeated after the four, pairs of three values and of one, a misspelt or
// quoted key, a list among the values, a list heading the block, octal and
// hex values, and the block ending the document.
TEST(FightPartTables, PresetWeaponSlotsMatchTheKeyedLookup) {
  const std::string order = "(arm_a 1 2) (arm_b 3 4) (back_a 5 6) (back_b 7 8)";
  const std::string blocks[] = {
      "(weapon " + order + ")",
      "(weapon (arm_b 3 4) (arm_a 1 2) (back_a 5 6) (back_b 7 8))",
      "(weapon " + order + " (arm_a 9 9))",
      "(weapon (arm_a 1 2 3) (arm_b 3 4) (back_a 5 6) (back_b 7 8))",
      "(weapon (arm_a 1 2) (arm_b 3) (back_a 5 6) (back_b 7 8))",
      "(weapon (arm_c 1 2) (arm_b 3 4) (back_a 5 6) (back_b 7 8))",
      "(weapon (\"arm_a\" 1 2) (arm_b 3 4) (back_a 5 6) (back_b 7 8))",
      "(weapon (arm_a (1) 2) (arm_b 3 4) (back_a 5 6) (back_b 7 8))",
      "((weapon) " + order + ")",
      "(weapon (arm_a 0x10 010) (arm_b -3 +4) (back_a 5 6) (back_b 7 8))",
      "(weapon " + order + ")",
  };
  std::string text;
  for (const std::string& w : blocks) text += "(vantoor (body 1 2) " + w + ")\n";
  text += "(vantoor (body 1 2) (weapon " + order + "))";  // the last node the array's last
  fight_test::FightPacks packs;
  const lsexp::SexpDocument doc = packs.set_table("tables/vantoors.sexp", text);
  Loaded l = load(packs);
  ASSERT_TRUE(l.parts_ok) << l.error;
  ASSERT_EQ(l.parts.presets.size(), lsexp::sexp_doc_size(doc));
  const char* const keys[4] = {"arm_a", "arm_b", "back_a", "back_b"};
  for (size_t i = 0; i < l.parts.presets.size(); ++i) {
    const lsexp::SexpRef weapon = lsexp::sexp_find(lsexp::sexp_doc_form(doc, i), "weapon");
    const BuildParts& b = l.parts.presets[i];
    for (int k = 0; k < 4; ++k) {
      const lsexp::SexpRef pair = lsexp::sexp_find(weapon, keys[k]);
      const int32_t id = lsexp::sexp_is_valid(pair) ? fight_tables::node_int(lsexp::sexp_arg(pair, 0)) : -1;
      EXPECT_EQ(b.weapon[k], id) << "row " << i << " " << keys[k];
      EXPECT_EQ(b.weapon_tune[k], fight_tables::node_int(lsexp::sexp_arg(pair, 1))) << "row " << i << " " << keys[k];
    }
  }
  const BuildParts& hex = l.parts.presets[9];
  EXPECT_EQ(std::vector<int32_t>({hex.weapon[0], hex.weapon_tune[0], hex.weapon[1], hex.weapon_tune[1]}),
            (std::vector<int32_t>{16, 8, -3, 4}));
}

// Rows in the tables' own layout are read by index, every other row by the
// keyed lookup: both give what sexp_find finds, first key first.
TEST(FightPartTables, PresetRowsMatchTheKeyedLookup) {
  const std::string weapon = "(weapon (arm_a 11 12) (arm_b 13 14) (back_a 15 16) (back_b 17 18))";
  const std::string tail = " (chip 5 6) (color 7) (sticker 8) (option 21 22 23 24 25 26 27 28 29 30))";
  const std::string head = "(vantoor (id 0) (name \"a\") (unused_00 9) ";
  const std::string row = head + "(body 1 2) (leg 3 4) " + weapon + tail;
  const std::string rows[] = {
      row,
      "(vantoor (id 1) (name nil) (unused_00 9) (body -1 -99) (leg 010 0x1f) " + weapon +
          " (chip 5 6) (color -7) (sticker 99999999999) (option 1 2 3 4 5 6 7 8 9 -10))",
      head + "(body 1 2) (leg 3 4) (weapon (arm_b 3 4) (arm_a 1 2) (back_a 5 6) (back_b 7 8))" + tail,
      head + "(body 1 2 3) (leg 3 4) " + weapon + tail,
      head + "(body 1) (leg 3 4) " + weapon + tail,
      head + "(body (1) 2) (leg 3 4) " + weapon + tail,
      head + "(\"body\" 1 2) (leg 3 4) " + weapon + tail,
      head + "(leg 3 4) (body 1 2) " + weapon + tail,
      "(vantoor (id 0) (name \"a\") (body 9 8) (body 1 2) (leg 3 4) " + weapon + tail,
      "(vantoor (id 0) (name \"a\") (unused_00 9) (body 1 2) (leg 3 4) " + weapon +
          " (chip 5 6) (color 7) (sticker 8) (option 21 22 23 24 25 26 27 28 29))",
      row.substr(0, row.size() - 1) + " (body 40 41))",
      "(vantoor (id 0) (unused_00 9) (body 1 2) (leg 3 4) " + weapon + tail,
      "(vantoor (id 0) (name \"a\") (unused_00 9) (body 1 2) (leg 3 4) " + weapon + " (chip 5 6) (color 7))",
      "((vantoor) (id 0) (name \"a\") (unused_00 9) (body 1 2) (leg 3 4) " + weapon + tail,
      row,  // the last node the array's last
  };
  std::string text;
  for (const std::string& r : rows) text += r + "\n";
  fight_test::FightPacks packs;
  const lsexp::SexpDocument doc = packs.set_table("tables/vantoors.sexp", text);
  Loaded l = load(packs);
  ASSERT_TRUE(l.parts_ok) << l.error;
  ASSERT_EQ(l.parts.presets.size(), lsexp::sexp_doc_size(doc) - 1);  // the row headed by a list is no vantoor
  size_t i = 0;
  for (size_t form = 0; form < lsexp::sexp_doc_size(doc); ++form) {
    const lsexp::SexpRef r = lsexp::sexp_doc_form(doc, form);
    if (!lsexp::sexp_atom_is(lsexp::sexp_head(r), "vantoor")) continue;
    const BuildParts& b = l.parts.presets[i++];
    auto pair = [&](lsexp::SexpRef list, const char* key) {
      const lsexp::SexpRef p = lsexp::sexp_find(list, key);
      const int32_t id = lsexp::sexp_is_valid(p) ? fight_tables::node_int(lsexp::sexp_arg(p, 0)) : -1;
      return std::vector<int32_t>{id, fight_tables::node_int(lsexp::sexp_arg(p, 1))};
    };
    const lsexp::SexpRef w = lsexp::sexp_find(r, "weapon");
    const lsexp::SexpRef options = lsexp::sexp_find(r, "option");
    std::vector<int32_t> want;
    for (const char* key : {"body", "leg", "chip"}) {
      const std::vector<int32_t> v = pair(r, key);
      want.insert(want.end(), v.begin(), v.end());
    }
    for (const char* key : {"arm_a", "arm_b", "back_a", "back_b"}) {
      const std::vector<int32_t> v = pair(w, key);
      want.insert(want.end(), v.begin(), v.end());
    }
    want.push_back(fight_tables::node_int(lsexp::sexp_arg(lsexp::sexp_find(r, "color"), 0)));
    want.push_back(fight_tables::node_int(lsexp::sexp_arg(lsexp::sexp_find(r, "sticker"), 0)));
    for (uint32_t k = 0; k < 10; ++k)
      want.push_back(lsexp::sexp_is_valid(options) ? fight_tables::node_int(lsexp::sexp_arg(options, k)) : -1);
    std::vector<int32_t> got = {b.body, b.body_tune, b.leg, b.leg_tune, b.chip, b.chip_tune};
    for (int k = 0; k < 4; ++k) got.insert(got.end(), {b.weapon[k], b.weapon_tune[k]});
    got.insert(got.end(), {b.color, b.sticker});
    got.insert(got.end(), b.option, b.option + 10);
    EXPECT_EQ(got, want) << "row " << form << ": " << rows[form];
  }
  // The first row as the tables hold it, by value.
  const BuildParts& first = l.parts.presets[0];
  EXPECT_EQ(std::vector<int32_t>({first.body, first.leg_tune, first.weapon[3], first.sticker, first.option[9]}),
            (std::vector<int32_t>{1, 4, 17, 8, 30}));
  const BuildParts& odd = l.parts.presets[1];
  EXPECT_EQ(std::vector<int32_t>({odd.leg, odd.leg_tune, odd.sticker, odd.option[9]}),
            (std::vector<int32_t>{8, 31, INT32_MAX, -10}));
}

TEST(FightPartTables, WeaponRowsMatchTheKeyedLookup) {
  // The row as the tables hold it, key by key; each case changes some keys
  // (an empty key drops the list, a key not in the row adds one at the end).
  const std::vector<std::pair<std::string, std::string>> layout = {{"id", "0"},
                                                                   {"name", "\"gun\""},
                                                                   {"maker", "2 heavy"},
                                                                   {"geometry", "7"},
                                                                   {"weight", "(curve 1.5 0.25 3 33 -1)"},
                                                                   {"behavior", "1 fire"},
                                                                   {"delivery", "2 guided"},
                                                                   {"lock_rule", "4"},
                                                                   {"impact", "5"},
                                                                   {"impact_alt", "6"},
                                                                   {"muzzle_fx", "1"},
                                                                   {"shot_model", "255"},
                                                                   {"impact_fx", "9"},
                                                                   {"elevation_deg", "-1"},
                                                                   {"refire_frames", "65535"},
                                                                   {"shot_life", "120"},
                                                                   {"shot_speed", "12.5"},
                                                                   {"beam_length", "0.0625"},
                                                                   {"beam_rate", "250"},
                                                                   {"spread_deg", "3"},
                                                                   {"turn_min_deg", "1.75"},
                                                                   {"turn_deg", "(curve 2.5 1 0.5 50 1)"},
                                                                   {"shots_min", "-1"},
                                                                   {"shots", "(curve 3 1 2 40 1)"},
                                                                   {"damage_min", "10"},
                                                                   {"damage", "(curve 400 30 60 50 1)"},
                                                                   {"blast_radius_end", "(curve 8 1 2 30 1)"},
                                                                   {"blast_radius_start", "4"},
                                                                   {"impact_frames", "(curve 20 2 4 60 1)"},
                                                                   {"impact_damage", "(curve 90 3 6 70 1)"},
                                                                   {"resource_min", "2"},
                                                                   {"resource", "(curve 50 5 10 80 1)"},
                                                                   {"recharge_frames", "(curve 600 6 12 90 1)"},
                                                                   {"stagger", "(curve 7 1 1 10 1)"},
                                                                   {"knockback", "(curve 0.5 0.125 0.25 11 1)"},
                                                                   {"break_chance", "(curve 1.25 0.5 0.75 12 1)"},
                                                                   {"price", "(curve 1000 100 200 50 1)"}};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> change;  // key, new list text ("" drops it)
  };
  const Case cases[] = {
      {"the tables' layout", {}},
      {"odd values",
       {{"name", "(name nil)"},
        {"behavior", "(behavior 0x7 unknown)"},
        {"lock_rule", "(lock_rule 010)"},
        {"refire_frames", "(refire_frames 99999999999)"},
        {"shot_speed", "(shot_speed -0.5)"}}},
      {"behavior without its note", {{"behavior", "(behavior 3)"}}},
      {"delivery with two notes", {{"delivery", "(delivery 1 rotating fast)"}}},
      {"a curve with a sixth value", {{"weight", "(weight (curve 1 2 3 4 5 6))"}}},
      {"a short curve and a value after it", {{"damage", "(damage (curve 1 2 3 4) 7)"}}},
      {"a value run the curve's size", {{"shots", "(shots 1 2 3 4 5 6 7)"}}},
      {"a list as a value", {{"lock_rule", "(lock_rule (4))"}}},
      {"a string as a value", {{"beam_rate", "(beam_rate \"2.5\")"}}},
      {"a string as a key", {{"impact", "(\"impact\" 5)"}}},
      {"two keys swapped", {{"impact", "(impact_alt 16)"}, {"impact_alt", "(impact 15)"}}},
      {"a key twice, the second in another's place", {{"impact_alt", "(impact 8)"}}},
      {"a key missing", {{"price", ""}}},
      {"a key read missing", {{"spread_deg", ""}}},
      {"an extra key at the end", {{"zz", "(zz 1)"}}},
  };
  auto row_text = [&](const Case& c, bool keyed) {
    // keyed: an unknown key before the rest, which the key walk passes over
    // and which takes the row out of the layout.
    std::string t = keyed ? "(weapon (zz_first 0)" : "(weapon";
    std::vector<std::pair<std::string, std::string>> extra;
    for (const auto& [key, value] : layout) {
      std::string list = "(" + key + " " + value + ")";
      for (const auto& [k, v] : c.change)
        if (k == key) list = v;
      if (!list.empty()) t += " " + list;
    }
    for (const auto& [k, v] : c.change) {
      bool in_layout = false;
      for (const auto& kv : layout) in_layout |= kv.first == k;
      if (!in_layout) t += " " + v;
    }
    return t + ")\n";
  };
  std::string first_dump;
  for (const Case& c : cases) {
    std::string dumps[2];
    for (int keyed = 0; keyed < 2; ++keyed) {
      fight_test::FightPacks packs;
      packs.set_table("tables/arm_weapons.sexp", row_text(c, keyed == 1));
      const Loaded l = load(packs);
      ASSERT_TRUE(l.weapons_ok) << c.what << ": " << l.error;
      ASSERT_EQ(l.weapons.arm.size(), 1u) << c.what;
      dumps[keyed] = dump_of(l);
      if (&c == &cases[0] && keyed == 0) {
        // By value, so that a wrong offset in the layout shows.
        const WeaponRow& w = l.weapons.arm[0];
        EXPECT_EQ(
            std::vector<int32_t>({w.geometry, w.behavior, w.delivery, w.lock_rule, w.impact, w.impact_alt, w.muzzle_fx,
                                  w.shot_model, w.impact_fx, w.elevation_deg, w.refire_frames, w.shot_life,
                                  w.spread_deg, w.shots_min, w.damage_min, w.blast_radius_start, w.resource_min}),
            (std::vector<int32_t>{7, 1, 2, 4, 5, 6, 1, 255, 9, -1, 65535, 120, 3, -1, 10, 4, 2}));
        EXPECT_EQ(std::vector<Fixed>({w.shot_speed, w.beam_length, w.beam_rate, w.turn_min_deg}),
                  (std::vector<Fixed>{12 * 65536 + 32768, 4096, 250 * 65536, 65536 + 49152}));
        expect_curve(w.weight, 98304, 16384, 196608, 33, -1);
        expect_curve(w.damage, 400 * 65536, 30 * 65536, 60 * 65536, 50, 1);
        expect_curve(w.break_chance, 81920, 32768, 49152, 12, 1);
      }
    }
    EXPECT_EQ(dumps[0], dumps[1]) << c.what << ": " << row_text(c, false);
    if (&c == &cases[0]) {
      first_dump = dumps[0];
    } else if (std::string(c.what) == "odd values" || std::string(c.what) == "two keys swapped") {
      EXPECT_NE(dumps[0], first_dump) << c.what;  // the change is read at all
    }
  }
}

TEST(FightPartTables, EachMissingOrEmptyTableFailsWithItsText) {
  struct Case {
    const char* table;
    const char* text;  // nullptr: the entry is removed
    const char* error;
  };
  const Case cases[] = {
      {"tables/bodies.sexp", nullptr, "pack core has no tables/bodies.sexp"},
      {"tables/legs.sexp", "(leg (id 0)", "can't parse tables/legs.sexp"},
      {"tables/arm_weapons.sexp", nullptr, "pack core has no tables/arm_weapons.sexp"},
      {"tables/chips.sexp", nullptr, "pack core has no tables/chips.sexp"},
      {"tables/options.sexp", nullptr, "pack core has no tables/options.sexp"},
      {"tables/vantoors.sexp", nullptr, "pack core has no tables/vantoors.sexp"},
      {"tables/bodies.sexp", "(other (id 0))\n", "part tables empty in the core pack"},
      {"tables/legs.sexp", "", "part tables empty in the core pack"},
      {"tables/vantoors.sexp", "(loadout (id 0))\n", "part tables empty in the core pack"},
      {"tables/back_weapons.sexp", "(weapon_x (id 0))\n", "weapon tables missing in the core pack"},
  };
  for (const Case& c : cases) {
    fight_test::FightPacks packs;
    if (c.text) {
      packs.core_tables[c.table] = c.text;
    } else {
      packs.core_tables.erase(c.table);
    }
    Loaded l = load(packs);
    EXPECT_FALSE(l.parts_ok && l.weapons_ok) << c.table;
    EXPECT_EQ(l.error, c.error) << c.table;
    EXPECT_EQ(load_both(packs).first, c.error) << c.table;
  }
}

// The fight's load walks each table once for both: the same values as the
// two loads one after the other, over the fixture's rows (repeated keys,
// missing keys, fallback keys, rows of other heads) and over tables whose
// weight, durability and behaviour keys are missing, repeated or come last.
TEST(FightPartTables, BothInOneWalkMatchTheTwoLoads) {
  fight_test::FightPacks plain;
  fight_test::FightPacks odd;
  odd.core_tables["tables/bodies.sexp"] =
      "(body (durability (curve 9 1 2 50 1)) (weight (curve 3 0 0 50 1)) (body_class 4) (weight 7))\n"
      "(body (body_class 2))\n(other (weight (curve 1 1 1 50 1)))\n";
  odd.core_tables["tables/chips.sexp"] = "(chip (lock_rate 5) (weight (curve 2 0 0 50 1)) (weight 1))\n(chip)\n";
  odd.core_tables["tables/options.sexp"] = "(option (weight 2.5) (weight 3))\n(option (durability 4))\n";
  odd.core_tables["tables/arm_weapons.sexp"] =
      "(weapon (geometry 2) (damage (curve 5 0 0 50 1)) (weight (curve 1.5 0 0 50 1)))\n(weapon (weight))\n";
  for (fight_test::FightPacks* packs : {&plain, &odd}) {
    const Loaded l = load(*packs);
    ASSERT_TRUE(l.parts_ok && l.weapons_ok) << l.error;
    const auto [error, both] = load_both(*packs);
    EXPECT_EQ(error, "");
    EXPECT_EQ(both, dump_of(l));
  }
}

LevelCurve curve(double base, double at_mid, double at_max, int32_t mid, int32_t negative) {
  return {F(base), F(at_mid), F(at_max), mid, negative};
}

TEST(FightPartTables, CurveEdgeCases) {
  // (curve 0 2 6 33 -1): 2 + (66 - 33) x (6 - 2) / 66 = 4 at 66; the negated addition clamps to 0.
  EXPECT_EQ(fighter_tuned_value(curve(0, 2, 6, 33, -1), 66), F(4));
  EXPECT_EQ(fighter_tuned_value(curve(0, 2, 6, 33, -1), -66), 0);
  // No fifth value: negative 0, so every negative tune gives the base.
  EXPECT_EQ(fighter_tuned_value(curve(10, 5, 8, 33, 0), -50), F(10));
  EXPECT_EQ(fighter_tuned_value(curve(0, 0, 0, 0, -1), 99), 0);
}

std::string curve_fields(const LevelCurve& c) {
  return std::to_string(c.base) + " " + std::to_string(c.at_mid) + " " + std::to_string(c.at_max) + " " +
         std::to_string(c.mid) + " " + std::to_string(c.negative);
}

// keyed_curve reads a curve laid out as the reader lays it out by index after
// one check of its ten nodes; against the same curve read through the
// reader's links: curves short and long, with a list among the values, headed
// otherwise, a key list headed by a list, no value, and one that ends the
// document (its last node the array's last).
TEST(FightPartTables, KeyedCurvesMatchTheLinkWalk) {
  const char* const rows[] = {"(k (curve 1.5 2 3 4 5))",
                              "(k (curve 1 2 3 4))",
                              "(k (curve 1 2 3 4) 7)",
                              "(k (curve 1 2 3 4 5 6))",
                              "(k (curve 1 (x) 3 4 5))",
                              "(k (\"curve\" 1 2 3 4 5))",
                              "(k (curves 1 2 3 4 5))",
                              "(k (curv 1 2 3 4 5))",
                              "(k curve 1 2 3 4 5)",
                              "(k)",
                              "(k (curve))",
                              "(k (curve 1 2 3 4 5) extra)",
                              "((k) (curve 7 8 9 10 11))",
                              "(k (curve 0x10 -2 3. 4 -5))",
                              "(k (curve 9 8 7 6 5))"};
  std::string text;
  for (const char* r : rows) text += std::string(r) + "\n";
  const lsexp::SexpDocument doc = lsexp::sexp_parse(text);
  ASSERT_TRUE(doc.ok);
  ASSERT_EQ(lsexp::sexp_doc_size(doc), std::size(rows));
  auto by_links = [](lsexp::SexpRef keyed) {
    LevelCurve c;
    const lsexp::SexpRef v = lsexp::sexp_next(lsexp::sexp_head(keyed));
    if (!lsexp::sexp_is_list(v) || !lsexp::sexp_atom_is(lsexp::sexp_head(v), "curve")) {
      c.negative = -1;
      return c;
    }
    lsexp::SexpRef a = lsexp::sexp_next(lsexp::sexp_head(v));
    c.base = fight_tables::node_fixed(a);
    c.at_mid = fight_tables::node_fixed(a = lsexp::sexp_next(a));
    c.at_max = fight_tables::node_fixed(a = lsexp::sexp_next(a));
    c.mid = fight_tables::node_int(a = lsexp::sexp_next(a));
    c.negative = fight_tables::node_int(lsexp::sexp_next(a));
    return c;
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const lsexp::SexpRef keyed = lsexp::sexp_doc_form(doc, i);
    EXPECT_EQ(curve_fields(fight_tables::keyed_curve(keyed)), curve_fields(by_links(keyed))) << rows[i];
  }
  EXPECT_EQ(curve_fields(fight_tables::keyed_curve(lsexp::sexp_doc_form(doc, 0))),
            curve_fields(curve(1.5, 2, 3, 4, 5)));
  EXPECT_EQ(fight_tables::keyed_curve(lsexp::SexpRef{}).negative, -1);
  EXPECT_EQ(fight_tables::keyed_curve(lsexp::SexpRef{doc.storage.get(), -1}).negative, -1);
}

TEST(FightPartTables, TunedValueMatchesTheIntegerModel) {
  std::vector<LevelCurve> curves = {curve(0, 2, 6, 33, -1),  curve(100, 10, 30, 33, 1), curve(3.3, -1.7, 7.1, 50, 2),
                                    curve(1, 1, 1, 99, -1),  curve(1, 5, 9, 0, 1),      curve(7, 3, 11, -20, 1),
                                    curve(5, 2, 4, 150, -3), curve(0, 0.5, 0.5, 98, 1)};
  curves.push_back({INT32_MAX, INT32_MAX, INT32_MIN, 1, INT32_MIN});
  curves.push_back({INT32_MIN, INT32_MIN, INT32_MAX, 98, INT32_MAX});
  const int32_t tunes[] = {0, 1, -1, 32, 33, 34, -33, 50, 66, -66, 98, 99, -99, 1000, INT32_MIN, INT32_MAX};
  std::string lines;
  std::vector<int32_t> got;
  for (const LevelCurve& c : curves) {
    for (int32_t t : tunes) {
      lines += "T " + curve_fields(c) + " " + std::to_string(t) + "\n";
      got.push_back(fighter_tuned_value(c, t));
    }
  }
  const std::vector<std::string> want = run_model(lines);
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(std::to_string(got[i]), want[i]) << i;
}

TEST(FightPartTables, WeightsMatchTheModelOverTheRowRules) {
  PartTables t;
  for (int i = 0; i < 20; ++i) t.bodies.push_back({i, curve(100 + i, 10, 30, 33, -1)});
  FightLegRow leg;
  leg.weight = curve(90, 9, 18, -20, 1);  // a negative knee: tune 0 is not the base
  t.legs = {leg, leg};
  t.legs[1].weight = curve(70, 0, 0, 99, 1);
  t.arm_weights = {curve(30, 3, 6, 33, -1), curve(40, 0, 0, 99, 1)};
  t.back_weights = {curve(50, 5, 10, 33, -1)};
  t.chip_weights = {curve(1.5, 0.5, 1, 50, 1)};
  t.option_weights = {F(3.5), F(4), F(0.25)};

  auto build = [](std::vector<int32_t> v) {
    BuildParts b;
    static_assert(sizeof(BuildParts) == 26 * sizeof(int32_t));
    v.resize(26, -1);
    std::memcpy(static_cast<void*>(&b), v.data(), sizeof b);
    return b;
  };
  const std::vector<int32_t> none(26, -1);
  std::vector<BuildParts> builds = {
      build(none),                                                                    // weighs 0
      build({3, 50, -1, 0}),                                                          // a body and no legs
      build({99, 0, 1, 0}),                                                           // body 99 of 20 is body 0
      build({-2, 0, 1, 0}),                                                           // and so is -2
      build({3, 50, 0, -50, 0, 10, 0, 1, 0, 5, 20, -20, 99, -99, 0, 0, 0, 1, 2, 9}),  // option 9 is option 0
      build({3, 0, 0, 0, 0, 10, 0, 1, 0, 5, 20, -20, 99, -99, 0, 0, 0, 1, 2, 9}),
  };
  auto table_line = [&](const PartTables& p) {
    std::string s;
    auto curves = [&](const std::vector<LevelCurve>& cs) {
      s += " " + std::to_string(cs.size());
      for (const LevelCurve& c : cs) s += " " + curve_fields(c);
    };
    std::vector<LevelCurve> bodies, legs;
    for (const FightBodyRow& r : p.bodies) bodies.push_back(r.weight);
    for (const FightLegRow& r : p.legs) legs.push_back(r.weight);
    curves(bodies);
    curves(legs);
    curves(p.arm_weights);
    curves(p.back_weights);
    curves(p.chip_weights);
    s += " " + std::to_string(p.option_weights.size());
    for (Fixed w : p.option_weights) s += " " + std::to_string(w);
    return s;
  };
  PartTables no_options = t;
  no_options.option_weights.clear();
  std::string lines;
  std::vector<std::string> got;
  for (const PartTables* p : {&t, &no_options}) {
    for (const BuildParts& b : builds) {
      std::string line = "W" + table_line(*p);
      const int32_t* v = &b.body;
      for (int k = 0; k < 26; ++k) line += " " + std::to_string(v[k]);
      lines += line + "\n";
      got.push_back(std::to_string(p->build_weight(b)) + " " + std::to_string(p->frame_weight(b)));
    }
  }
  const std::vector<std::string> want = run_model(lines);
  ASSERT_EQ(want, got);
  EXPECT_EQ(t.build_weight(builds[0]), 0);
  EXPECT_EQ(t.frame_weight(builds[1]), 0);
  EXPECT_GT(t.build_weight(builds[1]), 0);
  EXPECT_EQ(t.build_weight(builds[2]), t.build_weight(builds[3]));
  EXPECT_EQ(t.frame_weight(builds[4]), t.frame_weight(builds[5]));  // tunes do not enter
}

TEST(FightPartTables, HeadingsAndFloatsMatchTheModel) {
  const float floats[] = {1.5707964f,
                          -1.5707964f,
                          0.0f,
                          -0.0f,
                          3.1415927f,
                          1e-40f,
                          0.5f / 65536,
                          1.5f / 65536,
                          40000.0f,
                          -32768.0f,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          6.2831855f,
                          -100.25f};
  std::string lines;
  std::vector<std::string> got;
  for (float f : floats) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const Fixed h = lsexp::sexp_float_to_fixed(f);
    lines += "F " + std::to_string(bits) + "\nA " + std::to_string(h) + "\n";
    got.push_back(std::to_string(h));
    got.push_back(std::to_string(fight_tables::fixed_radians_to_angle(h)));
  }
  EXPECT_EQ(run_model(lines), got);
  EXPECT_EQ(fight_tables::fixed_radians_to_angle(102944), 1073744870u);
  EXPECT_EQ(fight_tables::fixed_radians_to_angle(INT32_MAX), 812504898u);
  EXPECT_EQ(static_cast<int32_t>(fight_tables::fixed_radians_to_angle(INT32_MIN)), -812515328);
}

// xorshift64: the number tests' random texts, the same on every run.
struct XorShift {
  uint64_t seed;
  uint64_t operator()() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  }
};

// Every text of 1 to max_size characters over the alphabet.
std::vector<std::string> texts_over(const std::string& alphabet, size_t max_size) {
  std::vector<std::string> texts;
  for (size_t size = 1; size <= max_size; ++size) {
    std::vector<size_t> at(size, 0);
    std::string t(size, alphabet[0]);
    while (true) {
      for (size_t i = 0; i < size; ++i) t[i] = alphabet[at[i]];
      texts.push_back(t);
      size_t i = 0;
      while (i < size && ++at[i] == alphabet.size()) at[i++] = 0;
      if (i == size) break;
    }
  }
  return texts;
}

// The plain-decimal paths of node_fixed against sexp_atom_to_fixed (strtof)
// and of the start tables' text_float against strtof, bit for bit: edge
// texts, then random decimals of 1..7 integer and 0..9 fraction
// digits, most between 256 and 32768, where a float ulp is a fixed step or
// more, so a float rounded apart shows.
TEST(FightPartTables, FixedTextMatchesTheStrtofPath) {
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "-0.0",
                                    "5.",
                                    "0.1",
                                    "+5",
                                    ".5",
                                    "-",
                                    "1e3",
                                    "0x10",
                                    "inf",
                                    "nan",
                                    "00000001.5",
                                    "8388608.5",
                                    "8388609.5",
                                    "16777217",
                                    "32767.99999",
                                    "32768",
                                    "-32768.00001",
                                    "9999999.99999999",
                                    "0.00001525878",
                                    "0.000007629394",
                                    "1.000000005",
                                    "123.456.7",
                                    "12a",
                                    "32767",
                                    "-32768",
                                    "-32769",
                                    "65535",
                                    "65536",
                                    "9999999",
                                    "-9999999",
                                    "-5."};
  // A point alone, a second point or a stray byte after the point, and 16
  // characters past the sign against 17.
  for (const char* t :
       {".", "-.", "1..2", "1.2a", "-1.-2", "0000001.00000001", "-0000001.00000001", "00000001.00000001"})
    texts.push_back(t);
  XorShift next{0x9E3779B97F4A7C15ull};
  for (int i = 0; i < 200000; ++i) {
    const int int_digits = i % 4 == 0 ? 1 + static_cast<int>(next() % 7) : 3 + static_cast<int>(next() % 3);
    const int frac_digits = static_cast<int>(next() % 10);
    std::string t = next() % 2 ? "-" : "";
    uint64_t top = int_digits == 5 ? 3 : 9;
    t += std::to_string(1 + next() % top);
    for (int k = 1; k < int_digits; ++k) t += static_cast<char>('0' + next() % 10);
    if (frac_digits) t += '.';
    for (int k = 0; k < frac_digits; ++k) t += static_cast<char>('0' + next() % 10);
    texts.push_back(t);
  }
  // Binary fractions f / 2^s written out exactly (s digits, a few with
  // trailing zeros), which a float holds when f is short enough: the whole
  // number path; 2^24 and beyond, or 5^k not dividing, the rounding one.
  for (int i = 0; i < 50000; ++i) {
    const int s = 1 + static_cast<int>(next() % 8);
    const uint64_t whole = i % 3 == 0 ? next() % 256 : next() % 10000000;
    const uint64_t f = next() % (uint64_t{1} << s);
    uint64_t digits = f;
    for (int k = 0; k < s; ++k) digits *= 5;  // f / 2^s = f * 5^s / 10^s
    std::string frac = std::to_string(digits);
    frac.insert(0, static_cast<size_t>(s) - frac.size(), '0');
    if (i % 7 == 0 && s < 8) frac += '0';
    texts.push_back((next() % 2 ? "-" : "") + std::to_string(whole) + "." + frac);
  }
  std::string doc_text = "(v";
  for (const std::string& t : texts) doc_text += " " + t;
  doc_text += ")";
  const lsexp::SexpDocument doc = lsexp::sexp_parse(doc_text);
  ASSERT_TRUE(doc.ok);
  int mismatches = 0, float_mismatches = 0;
  uint32_t k = 0;
  fight_tables::for_each_value(lsexp::sexp_doc_form(doc, 0), [&](lsexp::SexpRef v) {
    const Fixed want_fixed = lsexp::sexp_atom_to_fixed(v);
    if (fight_tables::node_fixed(v) != want_fixed && ++mismatches <= 5)
      ADD_FAILURE() << texts[k] << ": " << fight_tables::node_fixed(v) << " vs " << want_fixed;
    // The readers of a run take their own inline path.
    const Fixed in_run = fight_tables::node_fixed_in_run(*v.storage, static_cast<uint32_t>(v.index));
    if (in_run != want_fixed && ++mismatches <= 5)
      ADD_FAILURE() << texts[k] << ": in a run " << in_run << " vs " << want_fixed;
    const float got = tables_detail::text_float(v), want = std::strtof(texts[k].c_str(), nullptr);
    if (std::memcmp(&got, &want, sizeof got) != 0 && ++float_mismatches <= 5)
      ADD_FAILURE() << texts[k] << ": text_float " << got << " vs strtof " << want;
    ++k;
  });
  EXPECT_EQ(k, texts.size());
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(float_mismatches, 0);
}

// The word reader of short decimals against the character loop, field by
// field: every text of up to six characters over digits, sign, point and a
// letter, and random ones of seven and eight, each with random bytes (points,
// signs and digits among them) past its end in the word.
TEST(FightPartTables, DecimalWordMatchesTheLoop) {
  XorShift next{0x2545F4914F6CDD1Dull};
  std::vector<std::string> texts = texts_over("0159-.a", 6);
  const std::string digits_and_marks = "0123456789-.";
  for (int i = 0; i < 100000; ++i) {
    std::string t(7 + i % 2, ' ');
    for (char& c : t) c = next() % 16 ? digits_and_marks[next() % 10] : digits_and_marks[10 + next() % 2];
    texts.push_back(t);
  }
  int mismatches = 0;
  for (const std::string& t : texts) {
    unsigned char bytes[8];
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(next() % 3 ? digits_and_marks[next() % 12] : next());
    std::memcpy(bytes, t.data(), t.size());
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    fight_tables::PlainDecimal want, got;
    const bool want_ok = fight_tables::plain_decimal(t, want);
    const bool got_ok = fight_tables::plain_decimal_word(word, t.size(), got);
    const bool same =
        want_ok == got_ok &&
        (!want_ok || (want.digits == got.digits && want.whole == got.whole && want.int_digits == got.int_digits &&
                      want.frac_digits == got.frac_digits && want.negative == got.negative));
    if (!same && ++mismatches <= 5)
      ADD_FAILURE() << '"' << t << "\": " << want_ok << " " << want.digits << " " << want.int_digits << "."
                    << want.frac_digits << " vs " << got_ok << " " << got.digits << " " << got.int_digits << "."
                    << got.frac_digits;
  }
  EXPECT_EQ(mismatches, 0);
  // Texts whose eight bytes would run past the source's end take the loop:
  // documents shorter than eight bytes, and the last value of a longer one.
  for (const char* text : {"-12.25", "7.5", "(v 1.5 -2.75)", "(v 12.5 0.25)", "(v 12.5 -1.75 0.25)"}) {
    const lsexp::SexpDocument doc = lsexp::sexp_parse(text);
    ASSERT_TRUE(doc.ok) << text;
    const lsexp::SexpRef form = lsexp::sexp_doc_form(doc, 0);
    std::vector<lsexp::SexpRef> values;
    if (lsexp::sexp_is_list(form))
      fight_tables::for_each_value(form, [&](lsexp::SexpRef v) { values.push_back(v); });
    else
      values.push_back(form);
    for (const lsexp::SexpRef v : values) {
      EXPECT_EQ(fight_tables::node_fixed(v), lsexp::sexp_atom_to_fixed(v)) << text << ": " << lsexp::sexp_text(v);
      EXPECT_EQ(fight_tables::node_fixed_in_run(*v.storage, static_cast<uint32_t>(v.index)),
                lsexp::sexp_atom_to_fixed(v))
          << text << ": " << lsexp::sexp_text(v);
    }
  }
}

// text_long's inline decimal path against strtol base 0 at its edges: a
// leading 0 is octal, ten digits leave the short form, a sign alone or a
// list reads 0.
TEST(FightPartTables, LongTextMatchesStrtol) {
  const std::vector<std::string> texts = {
      "0",          "-0",          "7",           "-7",         "010",
      "-010",       "08",          "0x1F",        "-0x1f",      "123456789",
      "-123456789", "1234567890",  "-2147483649", "4294967296", "99999999999",
      "-",          "+5",          "12a",         "1.5",        "999999999",
      "-999999999", "00000000001", "1e3",         "\"7\"",      "9223372036854775808"};
  std::string doc_text = "(v";
  for (const std::string& t : texts) doc_text += " " + t;
  doc_text += " (5))";
  const lsexp::SexpDocument doc = lsexp::sexp_parse(doc_text);
  ASSERT_TRUE(doc.ok);
  size_t k = 0;
  fight_tables::for_each_value(lsexp::sexp_doc_form(doc, 0), [&](lsexp::SexpRef v) {
    if (k == texts.size()) {
      EXPECT_EQ(tables_detail::text_long(v), 0) << "a list";
    } else {
      const std::string text(lsexp::sexp_text(v));  // a string's text without its quotes
      EXPECT_EQ(tables_detail::text_long(v), static_cast<int64_t>(std::strtol(text.c_str(), nullptr, 0))) << texts[k];
    }
    ++k;
  });
  EXPECT_EQ(k, texts.size() + 1);
}

// The fight's integer reader against strtol base 0 saturated to 32 bits on
// every text of up to four characters over digits, signs, the hex and
// point marks and a letter (leading zeros, "-0", "08", "0x", a sign alone
// or doubled, a sign after a digit), then on the longer edges; a text the
// short form takes must read as strtol reads it.
TEST(FightPartTables, IntTextMatchesStrtol) {
  std::vector<std::string> texts = {
      "",    "123456789", "-123456789",  "1234567890", "-2147483648", "2147483647", "2147483648", "-2147483649",
      "099", "-0099",     "00000000001", "999999999",  "-999999999",  "12345",      "-1234"};
  for (const std::string& t : texts_over("01789-+x.a", 4)) texts.push_back(t);
  int mismatches = 0;
  for (const std::string& t : texts) {
    const long want_long = std::strtol(t.c_str(), nullptr, 0);
    const auto want = static_cast<int32_t>(std::clamp<long>(want_long, INT32_MIN, INT32_MAX));
    int32_t short_value = 0;
    const bool short_form = fight_tables::strtol_short_decimal(t, short_value);
    if ((fight_tables::text_int(t) != want || (short_form && short_value != want)) && ++mismatches <= 5)
      ADD_FAILURE() << '"' << t << "\": " << fight_tables::text_int(t) << " vs strtol " << want;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace

// The load's inline lookups against the reader's own: row_find and
// row_find_int against sexp_find and sexp_find_int, RowKeys against
// sexp_find key by key, over rows with repeated keys (the first wins),
// lists headed by a string, a list or nothing, bare atoms equal to a key,
// a row headed by the key, keys that are prefixes of others, and rows past
// sixteen children (where the reader answers from a sorted key index).
TEST(FightPartTables, InlineLookupsAgreeWithTheReader) {
  std::string long_row = "(long";
  for (int i = 0; i < 40; ++i) long_row += " (k" + std::to_string(i % 13) + " " + std::to_string(i) + ")";
  long_row += " (weight 1) (weight 2) (\"weigh\" 3) (weigh x) (weights 0x10))";
  const std::string text =
      "(weight (weight 5) (weight 6) (body 1 2))\n"
      "(row (\"weight\" 1) weight (weight) (weight -2147483648) ((weight) 9) () (body))\n"
      "(row (weight \"12\") (weight 7) (a 2147483648) (b +12) (c -) (d 1.5) (e 007))\n"
      "(row (a -2147483648) (b 0000000000012) (c 999999999) (d -1234567890) (e 12x))\n"
      "(row (option 1 2 3) (option 4) (color 99999999999) (weapon (arm_a 1 2)))\n"
      "atom\n\"string\"\n()\n" +
      long_row + "\n";
  const lsexp::SexpDocument doc = lsexp::sexp_parse(text);
  ASSERT_TRUE(doc.ok);
  constexpr std::array<std::string_view, 14> kKeys = {"weight", "weigh", "weights", "body",  "a",  "b",   "c",
                                                      "d",      "e",     "option",  "color", "k3", "k12", "zz"};
  static const fight_tables::RowKeys<14> kRowKeys(kKeys);
  std::vector<lsexp::SexpRef> rows;
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i) rows.push_back(lsexp::sexp_doc_form(doc, i));
  rows.push_back(lsexp::SexpRef{});                       // no document
  rows.push_back(lsexp::SexpRef{doc.storage.get(), -1});  // none
  rows.push_back(lsexp::sexp_child(rows[0], 1));          // (weight 5), its own head the key
  rows.push_back(lsexp::sexp_child(rows[4], 1));          // (option 1 2 3), a run of atoms
  for (const lsexp::SexpRef row : rows) {
    lsexp::SexpRef found[14];
    kRowKeys.find(row, found);
    for (size_t k = 0; k < kKeys.size(); ++k) {
      SCOPED_TRACE(std::string(kKeys[k]) + " in form " + std::to_string(row.index));
      const lsexp::SexpRef want = lsexp::sexp_find(row, kKeys[k]);
      EXPECT_EQ(fight_tables::row_find(row, kKeys[k]).index, want.index);
      EXPECT_EQ(found[k].index, want.index);
      EXPECT_EQ(fight_tables::row_find_int(row, kKeys[k]), lsexp::sexp_find_int(row, kKeys[k]));
      // Walks by index where the values lie in a run, by links past it; the
      // value readers read a run's nodes unchecked, the rest by their refs.
      for (uint32_t count = 0; count < 4; ++count) {
        fight_tables::ChildWalk w = fight_tables::walk_from(want, 1, count);
        fight_tables::ChildWalk wi = w, wf = w;
        for (uint32_t a = 0; a < 5; ++a) {
          const lsexp::SexpRef v = lsexp::sexp_arg(want, a);
          EXPECT_EQ(w.take().index, v.index) << count;
          EXPECT_EQ(wi.take_int(), fight_tables::node_int(v)) << count;
          EXPECT_EQ(wf.take_fixed(), fight_tables::node_fixed(v)) << count;
        }
      }
      EXPECT_EQ(fight_tables::keyed_int(want), fight_tables::node_int(lsexp::sexp_arg(want, 0)));
      EXPECT_EQ(fight_tables::keyed_fixed(want), fight_tables::node_fixed(lsexp::sexp_arg(want, 0)));
    }
  }
}

// RowKeys keeps two keys a slot; three of one length and end bytes crowd
// one, and the list is then scanned whole. Either way the first list wins.
TEST(FightPartTables, RowKeysWithCrowdedSlotsAgreeWithTheReader) {
  const lsexp::SexpDocument doc =
      lsexp::sexp_parse("(r (axb 1) (ayb 2) (azb 3) (ayb 4) (awb 5) (a 6) (ab 7))\n(r (azb 8) (ab 9) (a 10) (axb 11))");
  ASSERT_TRUE(doc.ok);
  constexpr std::array<std::string_view, 5> kCrowded = {"axb", "ayb", "azb", "a", "ab"};
  constexpr std::array<std::string_view, 2> kPair = {"azb", "axb"};
  static const fight_tables::RowKeys<5> kCrowdedKeys(kCrowded);
  static const fight_tables::RowKeys<2> kPairKeys(kPair);
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i) {
    const lsexp::SexpRef row = lsexp::sexp_doc_form(doc, i);
    lsexp::SexpRef a[5], b[2];
    kCrowdedKeys.find(row, a);
    kPairKeys.find(row, b);
    for (size_t k = 0; k < kCrowded.size(); ++k) EXPECT_EQ(a[k].index, lsexp::sexp_find(row, kCrowded[k]).index);
    for (size_t k = 0; k < kPair.size(); ++k) EXPECT_EQ(b[k].index, lsexp::sexp_find(row, kPair[k]).index);
  }
}

// node_int's plain-decimal path against strtol base 0 saturated to 32 bits.
TEST(FightPartTables, IntTextMatchesTheStrtolPath) {
  const char* const texts[] = {"0",           "-0",          "7",          "-7",         "007",        "0x1F",
                               "123456789",   "-123456789",  "1234567890", "2147483647", "2147483648", "-2147483648",
                               "-2147483649", "99999999999", "12.5",       "+5",         "-",          "1e3",
                               "12ab",        "--1",         "9",          "-999999999", "0755",       "00"};
  std::string doc_text = "(v";
  for (const char* t : texts) doc_text += std::string(" ") + t;
  doc_text += " \"42\" (1))";
  const lsexp::SexpDocument doc = lsexp::sexp_parse(doc_text);
  ASSERT_TRUE(doc.ok);
  size_t k = 0;
  fight_tables::for_each_value(lsexp::sexp_doc_form(doc, 0), [&](lsexp::SexpRef v) {
    const std::string t(lsexp::sexp_text(v));
    const long long want =
        std::clamp<long long>(t.empty() ? 0 : std::strtol(t.c_str(), nullptr, 0), INT32_MIN, INT32_MAX);
    EXPECT_EQ(fight_tables::node_int(v), want) << t;
    ++k;
  });
  EXPECT_EQ(k, std::size(texts) + 2);
  EXPECT_EQ(fight_tables::node_int(lsexp::SexpRef{}), 0);
}

// Texts of one to three characters (read without the loop up to two)
// against strtol for node_int and text_long, and against the reader's
// decimal rule for keyed_decimal.
TEST(FightPartTables, ShortIntTextsMatchBothRules) {
  const std::string alphabet = "0123456789-+x.a";
  std::vector<std::string> texts;
  for (const char a : alphabet) {
    texts.emplace_back(1, a);
    for (const char b : alphabet) {
      texts.push_back(std::string{a, b});
      for (const char c : std::string("0-9x")) texts.push_back(std::string{a, b, c});
    }
  }
  std::string values = "(v", keyed = "(r";
  for (const std::string& t : texts) {
    values += " " + t;
    keyed += " (k " + t + ")";
  }
  const lsexp::SexpDocument doc = lsexp::sexp_parse(values + ")\n" + keyed + ")");
  ASSERT_TRUE(doc.ok);
  size_t k = 0;
  fight_tables::for_each_value(lsexp::sexp_doc_form(doc, 0), [&](lsexp::SexpRef v) {
    const std::string& t = texts[k++];
    ASSERT_EQ(lsexp::sexp_text(v), t);
    const long long want = std::clamp<long long>(std::strtol(t.c_str(), nullptr, 0), INT32_MIN, INT32_MAX);
    EXPECT_EQ(fight_tables::node_int(v), want) << t;
    EXPECT_EQ(tables_detail::text_long(v), static_cast<int64_t>(std::strtol(t.c_str(), nullptr, 0))) << t;
  });
  EXPECT_EQ(k, texts.size());
  k = 0;
  fight_tables::for_each_value(lsexp::sexp_doc_form(doc, 1), [&](lsexp::SexpRef list) {
    EXPECT_EQ(fight_tables::keyed_decimal(list), lsexp::sexp_decimal_int(lsexp::sexp_arg(list, 0))) << texts[k];
    ++k;
  });
  EXPECT_EQ(k, texts.size());
}
