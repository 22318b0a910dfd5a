// The roster load: a round trip of every table through the import's text,
// the row rules, the readers' edge cases and the failure order.
#include <cstring>
#include <filesystem>
#include <tuple>

#include "tests/tables/tables_test_util.h"

namespace {

// Tuples let one EXPECT_EQ compare a whole row field by field, without looking at padding bytes.
auto curve_key(const RosterCurve& c) { return std::tuple(c.base, c.at_mid, c.at_max, c.mid, c.negative, c.valid); }
// Only the fields listed here are compared, so a field added to PartRow stays unchecked until it
// is added here too.
auto part_key(const PartRow& p) {
  return std::tuple(p.class_id, curve_key(p.weight), curve_key(p.price), curve_key(p.durability), curve_key(p.capacity),
                    p.flat_weight, p.flat_price, p.camo_frames);
}
auto opponent_key(const OpponentEntry& o) { return std::tuple(o.pilot, o.loadout, o.ai_profile, o.level); }

// Compares raw memory, padding included, so it suits only plain row types whose unused bytes match
// too. The empty check keeps a possibly null data() pointer away from memcmp.
template <class T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// ASSERT_EQ leaves only this helper, not the calling test, but it does keep the loop from indexing
// past the shorter table.
void expect_parts(const std::vector<PartRow>& got, const std::vector<PartRow>& want, const char* table) {
  ASSERT_EQ(got.size(), want.size()) << table;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(part_key(got[i]), part_key(want[i])) << table << " row " << i;
}

using RosterLoad = TablesFolder;

// The sample roster is the source of the files on disk, so a field lost on either the writing or
// the reading side shows up as a difference.
TEST_F(RosterLoad, EveryTableReadsBackWhatTheImportWrote) {
  RosterTables r = load_roster();
  ASSERT_EQ(r.opponents.size(), 1187u);
  for (size_t i = 0; i < r.opponents.size(); ++i)
    EXPECT_EQ(opponent_key(r.opponents[i]), opponent_key(sample_roster.opponents[i])) << i;
  EXPECT_TRUE(same_bytes(r.pilots, sample_roster.pilots));
  EXPECT_TRUE(same_bytes(r.loadouts, sample_roster.loadouts));
  EXPECT_EQ(r.loadouts.size(), 1190u);
  EXPECT_EQ(r.loadout_names, sample_roster.loadout_names);
  EXPECT_EQ(r.identity_names, sample_roster.identity_names);
  EXPECT_EQ(r.identity_sprites, sample_roster.identity_sprites);
  EXPECT_EQ(r.team_names, sample_roster.team_names);
  // 84 teams and the none row, which takes index 0 and moves each team to its id plus one.
  EXPECT_EQ(r.team_names.size(), 85u);
  EXPECT_EQ(r.tournament_names, sample_roster.tournament_names);
  EXPECT_EQ(r.rule_names, sample_roster.rule_names);
  EXPECT_EQ(r.rule_subtitles, sample_roster.rule_subtitles);
  expect_parts(r.bodies, sample_roster.bodies, "bodies");
  expect_parts(r.legs, sample_roster.legs, "legs");
  expect_parts(r.arm_weapons, sample_roster.arm_weapons, "arm_weapons");
  expect_parts(r.back_weapons, sample_roster.back_weapons, "back_weapons");
  expect_parts(r.chips, sample_roster.chips, "chips");
  expect_parts(r.options, sample_roster.options, "options");
}

// The highest accepted id is 3, so the table gets four rows. Rows 0 and 2 are gaps and keep the
// defaults, with ai_profile 4, while a row that is given but leaves a field out reads 0 there, as
// row 1 does. The second row with id 1 replaces the first one.
TEST_F(RosterLoad, OpponentRowsGrowToTheirIdsAndTheLaterRowWins) {
  write_table("opponents.sexp",
              "(opponent (id 3) (pilot 7) (loadout 8) (ai_profile 9) (level 0x10))\n"
              "(opponent (id 1) (pilot 1) (level 010))\n"
              "(opponent (id 1) (pilot 2) (level -0x10))\n"
              "(opponent (id 0x10) (pilot 5))\n"  // hexadecimal ids are no ids
              "(opponent (pilot 6))\n"            // no id: dropped
              "(opponent (id -1) (pilot 6))\n"
              "(opponent (id -7) (pilot 6))\n"
              "(pilot (id 5) (identity 1))\n");  // another table's row word
  RosterTables r = load_roster();
  ASSERT_EQ(r.opponents.size(), 4u);
  EXPECT_EQ(opponent_key(r.opponents[0]), std::tuple(0, 0, 4, 0));
  EXPECT_EQ(opponent_key(r.opponents[1]), std::tuple(2, 0, 0, -16));
  EXPECT_EQ(opponent_key(r.opponents[2]), std::tuple(0, 0, 4, 0));
  EXPECT_EQ(opponent_key(r.opponents[3]), std::tuple(7, 8, 9, 16));
}

// Keys are found as sexp_find finds them: the first list of that head, also
// past the 64 fields a row's field table holds.
TEST_F(RosterLoad, TheFirstListOfAKeyWinsInShortAndLongRows) {
  // Neither the string "level" nor the bare word counts as a key, so (level 5 6) is the first
  // match and its first value, 5, is taken. The 70 filler fields then push pilot beyond the field
  // table, where the first of two lists still has to win.
  std::string wide = "(opponent (id 1) (\"level\" 9) level (level 5 6) (level 7)";
  for (int i = 0; i < 70; ++i) wide += " (f" + std::to_string(i) + " 1)";
  write_table("opponents.sexp", wide + " (pilot 3) (pilot 4))\n(opponent (id 0) (ai_profile 2) (ai_profile 1))\n");
  RosterTables r = load_roster();
  ASSERT_EQ(r.opponents.size(), 2u);
  EXPECT_EQ(opponent_key(r.opponents[1]), std::tuple(3, 0, 0, 5));
  EXPECT_EQ(r.opponents[0].ai_profile, 2);
}

// 65535 is the last id taken, which makes a table of 65536 rows. A skipped id must not grow the
// table, or the first row here would ask for two billion entries.
TEST_F(RosterLoad, IdsAboveTheBoundAreSkippedWithOneLineEach) {
  write_table(
      "opponents.sexp",
      "(opponent (id 2000000000) (pilot 1))\n(opponent (id 65536) (pilot 1))\n(opponent (id 65535) (pilot 3))\n");
  write_table("teams.sexp", "(team (id 70000) (name \"far\"))\n(team (id 2) (name \"near\"))\n");
  // Capturing has to begin before the load, since the messages are printed while the files are
  // read.
  testing::internal::CaptureStderr();
  RosterTables r = load_roster();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.opponents.size(), 65536u);
  EXPECT_EQ(r.opponents[65535].pilot, 3);
  // Team 2 sits at index 3 behind the none row, so there are four names, and id 70000 added none.
  EXPECT_EQ(r.team_names.size(), 4u);
  const std::string folder = data.root + "/tables/";
  // The whole output is compared, so an extra message or a change in the order of files or rows
  // fails too.
  EXPECT_EQ(err, "tables: " + folder + "opponents.sexp: id 2000000000 skipped (ids stop at 65535)\n" +
                     "tables: " + folder + "opponents.sexp: id 65536 skipped (ids stop at 65535)\n" +
                     "tables: " + folder + "teams.sexp: id 70000 skipped (ids stop at 65535)\n");
}

TEST_F(RosterLoad, LoadoutListsFillByPosition) {
  // In the second row the slot words x, y and w mean nothing; only the position in the weapon list
  // counts. The bare z still uses up the third place, so (w 9 8) lands in the fourth slot, back_b.
  write_table("vantoors.sexp",
              "(vantoor (id 0) (body 3 -5) (leg 4) (option 3 4) (weapon (arm_a 5 10)) (name nil))\n"
              "(vantoor (id 1) (weapon (x) (y 2 3) z (w 9 8)) (chip 0x7fff 0x80) (color -2) (name \"B\"))\n"
              "(vantoor (id -1) (name \"dropped\"))\n");
  RosterTables r = load_roster();
  ASSERT_EQ(r.loadouts.size(), 2u);
  const BuildRecord& a = r.loadouts[0];
  EXPECT_EQ(std::tuple(a.body.id, a.body.tune, a.leg.id, a.leg.tune), std::tuple(3, -5, 4, 0));
  EXPECT_EQ(std::tuple(a.arm_a.id, a.arm_a.tune), std::tuple(5, 10));
  // Slots the weapon list doesn't reach are empty, with id -1, not row 0.
  for (const BuildPart* p : {&a.arm_b, &a.back_a, &a.back_b}) EXPECT_EQ(std::tuple(p->id, p->tune), std::tuple(-1, 0));
  // A short option list behaves differently from a short weapon list: the places it doesn't give
  // read 0, not -1.
  const int16_t options[10] = {3, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(a.option, options, sizeof options), 0);
  const BuildRecord& b = r.loadouts[1];
  EXPECT_EQ(std::tuple(b.arm_a.id, b.arm_a.tune), std::tuple(0, 0));  // a slot list without an id
  EXPECT_EQ(std::tuple(b.arm_b.id, b.arm_b.tune), std::tuple(2, 3));
  EXPECT_EQ(b.back_a.id, -1);  // an atom is no slot list
  EXPECT_EQ(std::tuple(b.back_b.id, b.back_b.tune), std::tuple(9, 8));
  // 0x80 is 128, which doesn't fit the signed 8-bit tune and becomes -128, while 0x7fff still fits
  // the 16-bit id.
  EXPECT_EQ(std::tuple(b.chip.id, b.chip.tune, b.color), std::tuple(0x7fff, -128, -2));
  EXPECT_EQ(r.loadout_names, (std::vector<std::string>{"", "B"}));
}

// An English name is used when it has text, otherwise the plain name: identity 0 has an empty
// name_en and gets "N", identity 3 gets "E". The word nil counts as no name.
TEST_F(RosterLoad, NamesTeamsAndPilotCurves) {
  write_table("identities.sexp",
              "(identity (id 0) (name \"N\") (name_en \"\") (sprite 12))\n"
              "(identity (id 1) (name \"N\") (sprite 0x10))\n"
              "(identity (id 2) (name nil) (name_en nil))\n"
              "(identity (id 3) (name \"nil\") (name_en E))\n");
  write_table("teams.sexp", "(team (id -1) (name \"none\"))\n(team (id 3) (name \"third\"))\n");
  write_table("pilots.sexp",
              "(pilot (id 0) (team -1) (destruction_value (curve 0x10 -5 99999999999 255 -1)) (reaction 4))\n"
              "(pilot (id 1) (destruction_value 12))\n");
  RosterTables r = load_roster();
  EXPECT_EQ(r.identity_names, (std::vector<std::string>{"N", "N", "", "E"}));
  EXPECT_EQ(r.identity_sprites, (std::vector<int32_t>{12, 16, 0, 0}));
  // Id -1 is accepted for teams, unlike the other tables, and fills index 0. Team 3 lands at index
  // 4, and the gap between them holds empty names.
  EXPECT_EQ(r.team_names, (std::vector<std::string>{"none", "", "", "", "third"}));
  ASSERT_EQ(r.pilots.size(), 2u);
  const PilotRecord& p = r.pilots[0];
  // 99999999999 is more than 32 bits hold; what stays is 99999999999 - 23 * 2^32 = 1215752191. A
  // mid of 255 stays positive because the field is unsigned.
  EXPECT_EQ(std::tuple(p.team, p.base, p.at_mid, p.at_max, p.mid, p.negative, p.reaction),
            std::tuple(-1, 16, -5, static_cast<int32_t>(1215752191), 255, -1, 4));
  const PilotRecord& q = r.pilots[1];
  // A pilot's curve is read only from a list, so the plain number 12 gives zeros. Part curves
  // differ: there a plain number becomes the base.
  EXPECT_EQ(std::tuple(q.base, q.at_mid, q.at_max, q.mid, q.negative), std::tuple(0, 0, 0, 0, 0));
}

TEST_F(RosterLoad, PartCurvesAndOptionValues) {
  // A plain number gives a base with negative 1, but a list that ends early reads 0 for its
  // missing values, negative included. The list's head word isn't checked, as (c 1 2 3 0x10 -1)
  // shows. The valid flag tells a field without a value, which isn't valid, from nil, which is a
  // valid 0.
  struct Case {
    const char* field;
    RosterCurve want;
  } cases[] = {
      {"(weight 12.5)", {12.5f, 0, 0, 0, 1, true}},
      {"(weight (curve 10 5))", {10, 5, 0, 0, 0, true}},
      {"(weight (c 1 2 3 0x10 -1))", {1, 2, 3, 16, -1, true}},
      {"(weight)", {0, 0, 0, 0, 1, false}},
      {"(weight nil)", {0, 0, 0, 0, 1, true}},
      {"", {0, 0, 0, 0, 1, false}},
  };
  for (const Case& c : cases) {
    write_table("chips.sexp", "(chip (id 0) " + std::string(c.field) + ")\n");
    RosterTables r = load_roster();
    ASSERT_EQ(r.chips.size(), 1u);
    EXPECT_EQ(curve_key(r.chips[0].weight), curve_key(c.want)) << c.field;
    EXPECT_EQ(r.chips[0].class_id, -1);
  }
  // Options store whole numbers, so 12.9 is cut to 12 and not rounded up. Row 0 is a gap and must
  // equal a default PartRow.
  write_table("options.sexp", "(option (id 1) (weight 12.9) (price -3) (camo_frames 0x20) (durability 5))\n");
  RosterTables r = load_roster();
  ASSERT_EQ(r.options.size(), 2u);
  EXPECT_EQ(part_key(r.options[0]), part_key(PartRow{}));
  EXPECT_EQ(std::tuple(r.options[1].flat_weight, r.options[1].flat_price, r.options[1].camo_frames),
            std::tuple(12, -3, 32));
  // The durability given in the text doesn't become a curve for an option.
  EXPECT_FALSE(r.options[1].durability.valid);
}

// The list has to follow the loader's own order, because each pass expects the tables before the
// missing file to be filled and those from it on to be empty. A table added to the load needs a
// place both here and in the sizes below.
TEST_F(RosterLoad, EachMissingFileEndsTheLoadAfterTheTablesBeforeIt) {
  const char* files[] = {"opponents.sexp", "pilots.sexp",      "vantoors.sexp",         "identities.sexp",
                         "teams.sexp",     "tournaments.sexp", "tournament_rules.sexp", "bodies.sexp",
                         "legs.sexp",      "arm_weapons.sexp", "back_weapons.sexp",     "chips.sexp",
                         "options.sexp"};
  for (size_t k = 0; k < std::size(files); ++k) {
    // Puts the full set of files back. Without it the files removed in earlier passes would still
    // be gone, and the error would name the first of them.
    SetUp();
    std::filesystem::remove(data.path(std::string("tables/") + files[k]));
    RosterTables r;
    std::string error;
    EXPECT_FALSE(tables_load_roster(r, data.root, error));
    EXPECT_EQ(error, "can't open " + data.root + "/tables/" + files[k]);
    const size_t filled[] = {r.opponents.size(),      r.pilots.size(),       r.loadouts.size(),
                             r.identity_names.size(), r.team_names.size(),   r.tournament_names.size(),
                             r.rule_names.size(),     r.bodies.size(),       r.legs.size(),
                             r.arm_weapons.size(),    r.back_weapons.size(), r.chips.size(),
                             r.options.size()};
    for (size_t j = 0; j < std::size(files); ++j)
      EXPECT_EQ(filled[j] > 0, j < k) << files[k] << " missing, " << files[j];
  }
  // A table or the manifest (read for the tables' row counts) that doesn't
  // parse.
  for (const char* file : {"tables/legs.sexp", "manifest.sexp"}) {
    SetUp();
    // One closing bracket short, so the text can't be parsed.
    data.write(file, "(leg (id 0)");
    RosterTables r;
    std::string error;
    EXPECT_FALSE(tables_load_roster(r, data.root, error));
    // Checks only the start of the message, since what follows the path is the parser's own
    // detail.
    EXPECT_EQ(error.rfind("can't parse " + data.path(file), 0), 0u) << error;
  }
}

// A table cut at a form boundary still parses; where the manifest names its
// row count, fewer rows refuse the load before any of the file's rows are
// taken. The whole sample loads under the import's manifest, its 85 team
// rows passing the 84 named (the none row comes on top).
TEST_F(RosterLoad, ATableWithFewerRowsThanTheManifestNamesIsRefused) {
  // The complete tables are loaded once with this manifest first, so the refusals below come from
  // the cut and not from the manifest.
  data.write("manifest.sexp", fixtures::start_tables_manifest_text());
  EXPECT_EQ(load_roster().opponents.size(), 1187u);
  // Each case gives the file, the rows left in it and the rows the manifest names. Most are a
  // single row short, which catches a check that lets small losses through.
  const CutTable cases[] = {{"opponents.sexp", 593, 1187},
                            {"pilots.sexp", 1059, 1060},
                            {"teams.sexp", 83, 84},
                            {"tournament_rules.sexp", 0, 28},
                            {"options.sexp", 106, 107}};
  for (const CutTable& c : cases) {
    RosterTables r;
    // The load writes into r through the capture, so the table can be looked at once the helper
    // returns.
    expect_cut_refused(c, [&](std::string& error) { return tables_load_roster(r, data.root, error); });
    // Selects the opponents case, the first file read, where a refused load must have left its
    // table empty.
    if (c.rows == 593) {
      EXPECT_TRUE(r.opponents.empty());
    }
  }
}

TEST_F(RosterLoad, AnEmptyOpponentsLoadoutsOrPilotsTableFailsAfterTheWholeRead) {
  for (const char* file : {"opponents.sexp", "vantoors.sexp", "pilots.sexp"}) {
    SetUp();
    // Parses without error but holds no row with the table's own word, so the file gives no rows.
    write_table(file, "(someone (id 0))\n");
    RosterTables r;
    std::string error;
    EXPECT_FALSE(tables_load_roster(r, data.root, error));
    EXPECT_EQ(error, "roster tables empty (kg_extract --only tables)") << file;
    // The options are read last, so their full 107 rows show that the empty table didn't end the
    // load early.
    EXPECT_EQ(r.options.size(), 107u);
  }
}

}  // namespace
