/*
 * Builds small pack files on disk from table texts and fixture records, and loads them back for
 * tests of the fight tables. The texts begin as string maps, which a test can edit, along with
 * switches that leave single records out. Opening a library then turns the current state into
 * packs through one shared writer, so edits and switches have to be set before that call. The
 * packs go through the real writer and reader, and a failure in either is reported as a test
 * failure with its error text.
 */
#include "tests/tables/fight_test_packs.h"

#include "tests/fixtures/fight_tables.h"

namespace fight_test {

// The rows are uneven on purpose: numbers come in decimal, hexadecimal and leading-zero forms, the
// bodies hold a row with another head word, and second rows leave fields out. Some references run
// past the tables, such as body 4 in the second vantoor when only bodies 0 to 2 exist. Tournament
// ids 0, 12 and 40 leave gaps. Tests may depend on these cases, so tidying a text can remove what
// a test checks.
std::map<std::string, std::string> part_table_texts() {
  return {
      {"tables/bodies.sexp",
       ";; bodies\n(body (id 0) (body_class 2) (weight (curve 100 10 30 33 1)) (durability (curve 500 50 100 50 -1)))\n"
       "(body (id 1) (body_class 3) (weight (curve 120.5 0 0 99 1)) (durability (curve 600 0 0 99 1)))\n"
       "(other (id 9))\n(body (id 2) (body_class 0x10) (weight (curve 80 8 16 0 -1)))\n"},
      {"tables/legs.sexp",
       "(leg (id 0) (geometry 0) (speed (curve 40 4 8 33 -1)) (jump (curve 2 0 0 99 1)) (turn_deg (curve 3 0 0 99 1))"
       " (response_a (curve 9 0 0 99 1)) (weight (curve 90 9 18 33 -1)) (capacity (curve 500 0 0 99 1))"
       " (landing (curve 20 0 0 99 1)) (knockback_resist (curve 5 0 0 99 1)) (response_b (curve 1.5 0 0 99 1))"
       " (dodge_air (curve 2.5 0 0 99 1)) (slide_decay 0.75) (durability (curve 300 30 60 33 -1)))\n"
       "(leg (id 1) (geometry 2) (weight (curve 70 0 0 99 1)) (slide_decay 0.5))\n"},
      {"tables/arm_weapons.sexp",
       "(weapon (id 0) (geometry 3) (weight (curve 30 3 6 33 -1)) (behavior 1) (lock_rule 4) (shot_speed 12.5)"
       " (refire_frames 0x1F) (shots_min 010) (damage (curve 100 10 20 50 -1)) (spread_deg 12.5))\n"
       "(weapon (id 1) (geometry 4) (weight (curve 40 0 0 99 1)) (behavior 5) (lock_rule 2))\n"},
      {"tables/back_weapons.sexp",
       "(weapon (id 0) (geometry 7) (weight (curve 50 5 10 33 -1)) (behavior 6) (lock_rule 1))\n"
       "(weapon (id 1) (weight (curve 60 0 0 99 1)))\n"},
      {"tables/chips.sexp",
       "(chip (id 0) (weight (curve 1 0 0 99 1)) (lock_kind_a 2) (lock_range_a (curve 100 0 0 99 1)) (lock_rate 500)"
       " (crit_chance (curve 5 1 2 33 -1)))\n(chip (id 1) (weight (curve 2 0 0 99 1)))\n"},
      {"tables/options.sexp",
       "(option (id 0) (weight 3.5) (durability 100) (crit_chance 2.5) (break_resist 1.25) (laser_reduction 10)"
       " (camo_frames 600) (camo_recharge 1200))\n(option (id 1) (weight 4))\n"},
      {"tables/vantoors.sexp",
       "(vantoor (id 0) (body 1 10) (leg 0 -5) (chip 1 3) (weapon (arm_a 0 20) (arm_b 1 -20) (back_a 1 0) (back_b 1 1))"
       " (color 4) (sticker 12) (option 0 1 -1 -1 -1 -1 -1 -1 -1 -1))\n"
       "(vantoor (id 1) (body 4 10) (option 3 7))\n"},
      {"tables/opponents.sexp",
       "(opponent (id 0) (pilot 3) (loadout 7) (ai_profile 2) (level -40))\n(opponent (id 1))\n"},
      {"tables/pilots.sexp", "(pilot (id 0) (team 5))\n(pilot (id 1))\n"},
      {"tables/tournaments.sexp",
       "(tournament (id 0) (pickup_weights (score_100 1) (score_500 0.5) (score_1000 0.25) (score_10000 0)"
       " (repair_10 2) (repair_30 1) (repair_50 0.5) (refill_30 1) (refill_50 0.5) (refill_100 0.125)))\n"
       "(tournament (id 12))\n(tournament (id 40))\n"},
      {"tables/day_schedule.sexp", "(day (id 0) (tournament 1 2 3 4))\n(day (id 1) (tournament 5 6 7 8))\n"},
  };
}

// Starts from the part tables and adds the fixture's texts, so a key used in both would take the
// text assigned here.
std::map<std::string, std::string> core_table_texts() {
  std::map<std::string, std::string> t = part_table_texts();
  t["tables/ai.sexp"] = fixtures::fight_ai_text();
  t["tables/scene_cameras.sexp"] = fixtures::fight_scene_cameras_text();
  t["tables/scene_ending.sexp"] = fixtures::fight_scene_ending_text();
  t["tables/camera_rails.sexp"] = fixtures::fight_camera_rails_text();
  t["tables/stage_props.sexp"] = fixtures::fight_stage_props_text();
  // The leg-motions form is put in front of the fixture's leg sections to make one file. Its
  // entries are 150, the number in the name of the motion entry that make_pack writes.
  t["tables/fighter_assets.sexp"] =
      "(leg-motions 150 150 150 150 150 150 150 150 150 150 150 150 150 150 150 150 150"
      " 150 150 150 150)\n" +
      fixtures::fight_leg_sections_text();
  return t;
}

// The members' own initializers have already run here, so only the nav table and the build row are
// left to fill.
FightPacks::FightPacks() {
  stage_tables[fixtures::kFightNavFile] = fixtures::fight_nav_text(6);
  FighterBuildRow none;
  // -1 stands for no part; 0 would name the first row of a table.
  none.body = none.leg = -1;
  for (int32_t& w : none.weapons) w = -1;
  fighters.builds = {none};
}

// Collects the entries in a builder, writes them to a file in the fixture's folder and loads that
// file again. Using the same name twice writes to the same path.
std::unique_ptr<PackFile> FightPacks::make_pack(const std::string& name,
                                                const std::map<std::string, std::string>& tables, bool core_records,
                                                bool stage_records, bool with_motions) {
  PackBuilder b;
  for (const auto& [entry, text] : tables)
    b.add_entry(PACK_SEXP_TABLE, -1, entry, std::vector<uint8_t>(text.begin(), text.end()));
  // The three switches count only for a pack with core records, so they have no effect on the
  // stage and leg packs.
  if (core_records && with_manifest) b.add_manifest(PACK_MANIFEST, -1, "", manifest);
  if (core_records && with_stage_table) b.add_stage_table(PACK_STAGE_TABLE, -1, "", stages);
  if (core_records && with_fighter_table) b.add_fighter_table(PACK_FIGHTER_TABLE, -1, "", fighters);
  if (stage_records) b.add_collision_grid(PACK_COLLISION_GRID, grid.asset, "collision/0501.sexp", grid);
  if (with_motions) b.add_motion_set(PACK_MOTION_SET, motions.asset, "motion/0150.sexp", motions);
  const std::string path = dir.path(name + ".pack");
  uint64_t size = 0;
  std::string error;
  auto pack = std::make_unique<PackFile>();
  // EXPECT is used because ASSERT can't return from a function that has a return value. After a
  // failure the test goes on and gets the pack in whatever state the load left it.
  EXPECT_TRUE(b.write(path, dir.root, 0, size, error)) << error;
  EXPECT_TRUE(load_pack_file(path, *pack, error)) << error;
  return pack;
}

// Moves the pack out of the temporary pointer, which lives until the end of the statement.
PackFile FightPacks::core() { return std::move(*make_pack("core", core_tables, true, false, false)); }

// Builds from the tables and switches as they stand now; a later change needs another call to
// reach the library.
void FightPacks::open(PackLibrary& lib) {
  lib.core = core();
  if (with_stage_pack) lib.packs["stage_0"] = make_pack("stage_0", stage_tables, false, true, false);
  lib.packs["leg_0"] = make_pack("leg_0", {}, false, false, true);
}

// Only the map changes here, so the new text reaches a pack at the next core() or open(). The
// returned document is parsed from the same text, and a text that doesn't parse fails the test at
// this point.
lsexp::SexpDocument FightPacks::set_table(const std::string& name, const std::string& text) {
  core_tables[name] = text;
  lsexp::SexpDocument doc = lsexp::sexp_parse(text);
  EXPECT_TRUE(doc.ok) << name;
  return doc;
}

}  // namespace fight_test
