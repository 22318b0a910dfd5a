// The tables family on synthetic executables: the full-size sample's files
// against the start tables' texts byte for byte, read back by the roster
// loader and, cooked, by the fight's part loaders; the notes and edge values
// of single rows; and the family's stops when a file can't be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "src/packs/pack_library.h"
#include "src/tables/part_tables_load.h"
#include "src/tables/ai_tables.h"
#include "src/tables/roster_tables.h"
#include "src/tables/story_tables.h"
#include "tests/extract/tables/tables_test_util.h"
#include "tests/fixtures/table_xbe.h"
#include "tests/fixtures/whole_data_folder.h"
#include "tests/tables/battle_data_dump.h"
#include "tools/extract/tables/part_tables.h"
#include "tools/extract/tables/roster_tables.h"
#include "tools/extract/tables/tables_family.h"

namespace {

namespace fs = std::filesystem;

// The result of one family run: the writer's return value, the two captured streams and the
// manifest it filled. The forms stay readable after a failed run too, which the blocked-file test
// relies on to see how far the family got.
struct FamilyRun {
  bool ok = false;
  std::string out, err;
  FamilyManifest manifest;
};

// Runs the whole family into root with both streams captured, so that a test can compare the
// messages as exact text. It asserts nothing itself, because some tests expect ok to be false. The
// manifest needs its family name before the writer gets it.
FamilyRun run_family(const ExtractSource& source, const std::string& root) {
  ExtractOutput output;
  output.root = root;
  FamilyRun run;
  run.manifest.family = "tables";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.ok = cook_table_write_family(source, output, run.manifest);
  std::fflush(stdout);
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

// The sample executable, built once: every table at its row count.
const ExtractSource& sample_source() {
  // The function-local static runs the lambda on the first call, and later calls return the same
  // object. It is handed out as const, so a test that has to change the source, such as the one
  // that sets a disc path, opens its own.
  static ExtractSource* source = [] {
    auto* s = new ExtractSource;
    std::string error;
    // ASSERT macros can't be used in a lambda that returns a value, so a failure is recorded with
    // ADD_FAILURE and the source is returned anyway. The failure is reported in whichever test
    // asks for the sample first.
    if (!fixtures::open_table_source(*s, fixtures::sample_tables_xbe(), error)) ADD_FAILURE() << error;
    return s;
  }();
  return *source;
}

// The expected records are built once and shared. Tests use them in two ways: turned into file
// texts for the byte comparison, and directly, field by field, against what a loader read back.
const RosterTables& sample_roster() {
  static const RosterTables r = fixtures::sample_roster_tables();
  return r;
}
const StoryTables& sample_story() {
  static const StoryTables s = fixtures::sample_story_tables();
  return s;
}

TEST(TablesFamily, FullSizeFilesEqualTheFixturesTexts) {
  fixtures::DataFolder d("tables_family");
  FamilyRun run = run_family(sample_source(), d.root);
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.err, "");
  // No disc: no track is on it.
  EXPECT_EQ(run.out, "tables: 0 of 202 music files on the disc\ntables: 30 files, 0 characters with no Unicode\n");
  const std::vector<fixtures::TableFileText> want = fixtures::family_table_files(sample_roster(), sample_story());
  // This has to stop the test on a mismatch, since the loop indexes both lists with the same i.
  // The comparison is by position, so the order in which the family writes its files is checked
  // along with their content.
  ASSERT_EQ(run.manifest.forms.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const std::string path = d.path("tables/" + want[i].name + ".sexp");
    // Comparing inside EXPECT_TRUE keeps a failure short: it names the path, where EXPECT_EQ would
    // print both file texts in full.
    EXPECT_TRUE(read_file(path) == fixtures::table_file_text(want[i])) << path << " differs from the start tables";
    EXPECT_EQ(run.manifest.forms[i], fixtures::table_manifest_form(want[i]));
  }
  // The row lines themselves (the byte check above says where, these what).
  std::istringstream teams(read_file(d.path("tables/teams.sexp")));
  std::string line;
  // rfind with position 0 can match at the start of the line and nowhere else, so it works as a
  // prefix test. The trailing space in "(team " keeps out a form whose name merely begins with
  // team.
  int rows = 0;
  while (std::getline(teams, line)) rows += line.rfind("(team ", 0) == 0;
  EXPECT_EQ(rows, 85);  // the none team and 84 under a header of 84
}

// A folder copy holding 89 of the tracks, their names in mixed case.
TEST(TablesFamily, CountsTheTracksTheCopyHolds) {
  fixtures::DataFolder copy("tables_copy"), d("tables_copy_out");
  int held = 0;
  // Even numbers are taken until 89 files exist, so the copy holds tracks 000, 002 and so on up to
  // 176. Multiples of four get a lower-case name and the others a mixed one: 0 gives bgm000.adx
  // and 2 gives Bgm002.ADX. A match that minded the case would miss them.
  for (int i = 0; i < 202 && held < 89; i += 2) {
    if (i % 50 == 49) continue;  // no track
    char name[24];
    std::snprintf(name, sizeof name, i % 4 == 0 ? "bgm%03d.adx" : "Bgm%03d.ADX", i);
    copy.write(std::string("Media/sound/") + name, "x");
    ++held;
  }
  // A file that is no track must not raise the count: the folder now holds 90 files and the
  // expected number is still 89.
  copy.write("Media/sound/readme.txt", "x");
  ExtractSource source;
  std::string error;
  ASSERT_TRUE(fixtures::open_table_source(source, fixtures::sample_tables_xbe(), error)) << error;
  // The disc is a plain folder here. The source was opened for this test alone, so setting the
  // path doesn't reach the shared sample, whose tests expect 0 files on the disc.
  source.disc.path = copy.root;
  FamilyRun run = run_family(source, d.root);
  EXPECT_EQ(run.out, "tables: 89 of 202 music files on the disc\ntables: 30 files, 0 characters with no Unicode\n");
  const std::string text = read_file(d.path("tables/music_files.sexp"));
  // The flags in the written table are counted separately from the printed summary, so the two
  // must agree. Each search starts one character past the last hit, which is what moves the loop
  // forward.
  size_t on = 0;
  for (size_t at = text.find("(on_disc 1)"); at != std::string::npos; at = text.find("(on_disc 1)", at + 1)) ++on;
  EXPECT_EQ(on, 89u);
  // The file in the copy is called bgm000.adx, but the row must carry the table's own upper-case
  // spelling.
  EXPECT_NE(text.find("(music_file (id 0) (file \"BGM000.ADX\") (on_disc 1))"), std::string::npos);
}

// These keys name the fields that count as equal. A field added to RosterCurve or PartRow has to
// be added here as well, or a difference in it goes unnoticed.
auto curve_key(const RosterCurve& c) { return std::tuple(c.base, c.at_mid, c.at_max, c.mid, c.negative, c.valid); }
auto part_key(const PartRow& p) {
  return std::tuple(p.class_id, curve_key(p.weight), curve_key(p.price), curve_key(p.durability), curve_key(p.capacity),
                    p.flat_weight, p.flat_price, p.camo_frames);
}

// The size assertion returns from this helper alone, so after a mismatch in one table the caller
// still goes on to compare the next. It also keeps the loop from indexing past the end of want.
void expect_parts(const std::vector<PartRow>& got, const std::vector<PartRow>& want, const char* table) {
  ASSERT_EQ(got.size(), want.size()) << table;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(part_key(got[i]), part_key(want[i])) << table << " row " << i;
}

// The manifest of a folder whose tables/ holds the family's files and the
// start tables the family doesn't write yet (rest, one form a line).
void write_manifest(const fixtures::DataFolder& d, const FamilyManifest& family, const std::string& rest) {
  // The family's forms come first, one a line, and rest follows unchanged. The forms carry no line
  // break of their own, so one is added here, while rest must already end its lines.
  std::string text = ";; manifest\n";
  for (const std::string& f : family.forms) text += f + "\n";
  d.write("manifest.sexp", text + rest);
}

TEST(TablesFamily, TheRosterLoaderReadsBackTheRecordsPutIn) {
  fixtures::DataFolder d("tables_roster");
  FamilyRun run = run_family(sample_source(), d.root);
  // The forms become the manifest the loader is given, so a short list would show up later as a
  // confusing load error. Stopping here points at the writer instead.
  ASSERT_EQ(run.manifest.forms.size(), 30u);
  write_manifest(d, run.manifest, "");
  RosterTables r;
  std::string error;
  ASSERT_TRUE(tables_load_roster(r, d.root, error)) << error;
  const RosterTables& s = sample_roster();
  ASSERT_EQ(r.opponents.size(), s.opponents.size());
  for (size_t i = 0; i < r.opponents.size(); ++i) {
    const OpponentEntry &a = r.opponents[i], &b = s.opponents[i];
    EXPECT_EQ(std::tie(a.pilot, a.loadout, a.ai_profile, a.level), std::tie(b.pilot, b.loadout, b.ai_profile, b.level));
  }
  ASSERT_EQ(r.pilots.size(), s.pilots.size());
  // The records are compared as one block of bytes. The size check just before must be a stopping
  // one, since memcmp reads as many bytes as the loaded list has, from both lists.
  EXPECT_EQ(std::memcmp(r.pilots.data(), s.pilots.data(), r.pilots.size() * sizeof(PilotRecord)), 0);
  ASSERT_EQ(r.loadouts.size(), s.loadouts.size());
  EXPECT_EQ(std::memcmp(r.loadouts.data(), s.loadouts.data(), r.loadouts.size() * sizeof(BuildRecord)), 0);
  EXPECT_EQ(r.loadout_names, s.loadout_names);
  EXPECT_EQ(r.identity_names, s.identity_names);
  EXPECT_EQ(r.identity_sprites, s.identity_sprites);
  EXPECT_EQ(r.team_names, s.team_names);
  EXPECT_EQ(r.tournament_names, s.tournament_names);
  EXPECT_EQ(r.rule_names, s.rule_names);
  EXPECT_EQ(r.rule_subtitles, s.rule_subtitles);
  expect_parts(r.bodies, s.bodies, "bodies");
  expect_parts(r.legs, s.legs, "legs");
  expect_parts(r.arm_weapons, s.arm_weapons, "arm_weapons");
  expect_parts(r.back_weapons, s.back_weapons, "back_weapons");
  expect_parts(r.chips, s.chips, "chips");
  expect_parts(r.options, s.options, "options");
}

// Compares flat records byte by byte, so T must hold no pointers or containers and no padding that
// could differ. The event triggers have padding, which is why they go through a key of their own
// and not through here.
template <typename T>
void expect_rows(const std::vector<T>& got, const std::vector<T>& want, const char* table) {
  ASSERT_EQ(got.size(), want.size()) << table;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(T)), 0) << table << " " << i;
}

TEST(TablesFamily, TheStoryLoaderReadsBackItsTables) {
  fixtures::DataFolder d("tables_story");
  FamilyRun run = run_family(sample_source(), d.root);
  write_manifest(d, run.manifest, "");
  StoryTables got;
  std::string error;
  ASSERT_TRUE(tables_load_story(got, d.root, error)) << error;
  const StoryTables& s = sample_story();
  ASSERT_EQ(got.triggers.size(), s.triggers.size());
  // The cast array goes into the key as a vector because std::tuple would take a raw array as a
  // pointer, and the comparison would then be between addresses instead of the members.
  const auto trigger_key = [](const EventTrigger& t) {  // field by field: the record has padding
    return std::tuple(t.state, t.src, t.dst, t.prereq_first, t.prereq_last, t.repeat, t.predicate, t.tournament,
                      t.stage, t.rule, t.night, t.enabled, t.background,
                      std::vector<int8_t>(std::begin(t.cast), std::end(t.cast)), t.music, t.volume);
  };
  for (size_t i = 0; i < s.triggers.size(); ++i)
    EXPECT_EQ(trigger_key(got.triggers[i]), trigger_key(s.triggers[i])) << i;
  expect_rows(got.tournaments, s.tournaments, "tournaments");
  expect_rows(got.rules, s.rules, "rules");
  expect_rows(got.days, s.days, "days");
  expect_rows(got.pools, s.pools, "pools");
  // Both sides are fixed arrays inside the struct, so sizeof covers the whole array and no length
  // check is needed first.
  EXPECT_EQ(std::memcmp(got.class_tournaments, s.class_tournaments, sizeof s.class_tournaments), 0);
  EXPECT_EQ(std::memcmp(got.area_ranker_tournaments, s.area_ranker_tournaments, sizeof s.area_ranker_tournaments), 0);
  EXPECT_EQ(got.first_ranker_tournament, s.first_ranker_tournament);
}

// The fight's part, weapon and AI tables of a cooked folder, as their dump.
std::string cooked_fight_tables(const fixtures::DataFolder& d, BattleData& data) {
  PackLibrary lib;
  std::string error;
  // The cache lies under the folder's own root, so the two folders compared by the caller don't
  // share cooked packs.
  EXPECT_TRUE(lib.open(d.root, d.root + "/cache", error)) << error;
  PackFile* core = lib.get("core", error);
  EXPECT_NE(core, nullptr) << error;
  // EXPECT_NE doesn't leave the function, and ASSERT can't be used in one that returns a string,
  // so the null pack is caught by hand before it is dereferenced below.
  if (core == nullptr) return {};
  EXPECT_TRUE(tables_load_part_and_weapon_tables(data.part_tables, data.weapon_tables, *core, error)) << error;
  // The AI loader takes the weapon tables as an argument, so it must come after the call that
  // fills them.
  EXPECT_TRUE(tables_load_ai(data.ai, *core, lib, 0, error, data.weapon_tables)) << error;
  return battle_data_dump(data);
}

// Two folders start out the same, and one gets its tables replaced by the family's output. Both
// are then cooked and loaded, and their dumps must match, which shows that the written files
// survive cooking as well as the fixture's own do.
TEST(TablesFamily, CookedIntoTheCorePackTheFightReadsTheSameTables) {
  fixtures::DataFolder d("tables_cook"), plain("tables_cook_plain");
  fixtures::write_whole_data_folder(d);
  fixtures::write_whole_data_folder(plain);
  // The family's files over the folder's, its forms in place of theirs.
  const std::vector<fixtures::TableFileText> family = fixtures::family_table_files(sample_roster(), sample_story());
  // The fixture's copies are removed first. Otherwise a file the family failed to write would be
  // hidden by the one already there.
  for (const fixtures::TableFileText& f : family) fs::remove(d.path("tables/" + f.name + ".sexp"));
  FamilyRun run = run_family(sample_source(), d.root);
  ASSERT_EQ(run.manifest.forms.size(), family.size());
  std::istringstream manifest(fixtures::whole_manifest_text());
  std::string line, rest;
  while (std::getline(manifest, line)) {
    bool theirs = false;
    // A line is dropped when it equals one of the family's forms exactly. Those forms come back
    // through the run's manifest, so keeping the line would list the same file twice.
    for (const fixtures::TableFileText& f : family) theirs |= line == fixtures::table_manifest_form(f);
    if (!theirs) rest += line + "\n";
  }
  write_manifest(d, run.manifest, rest);

  BattleData got, want;
  const std::string dump = cooked_fight_tables(d, got);
  EXPECT_EQ(dump, cooked_fight_tables(plain, want));
  // And against the records themselves.
  const RosterTables& s = sample_roster();
  ASSERT_EQ(got.part_tables.bodies.size(), s.bodies.size());
  for (size_t i = 0; i < s.bodies.size(); ++i) {
    EXPECT_EQ(got.part_tables.bodies[i].body_class, s.bodies[i].class_id) << i;
    // The loaded weight is fixed point with 16 fraction bits, so the record's number is scaled by
    // 65536 before comparing: a base of 1.5 would be expected as 98304.
    EXPECT_EQ(got.part_tables.bodies[i].weight.base, static_cast<Fixed>(s.bodies[i].weight.base * 65536)) << i;
  }
  EXPECT_EQ(got.part_tables.legs.size(), s.legs.size());
  EXPECT_EQ(got.part_tables.option_weights.size(), s.options.size());
  EXPECT_EQ(got.weapon_tables.arm.size(), s.arm_weapons.size());
  EXPECT_EQ(got.weapon_tables.back.size(), s.back_weapons.size());
  // The loaded presets may outnumber the sample's loadouts, so the check asks for at least that
  // many, and the loop compares just the leading ones.
  ASSERT_GE(got.part_tables.presets.size(), s.loadouts.size());
  for (size_t i = 0; i < s.loadouts.size(); ++i) {
    EXPECT_EQ(got.part_tables.presets[i].body, s.loadouts[i].body.id) << i;
    EXPECT_EQ(got.part_tables.presets[i].chip_tune, s.loadouts[i].chip.tune) << i;
  }
  // The AI rows (the dump above compares them whole with the fixture's
  // file): read up to the weights' -1, every timing row filled.
  EXPECT_EQ(got.ai.search_move_weights, (std::vector<int32_t>{30, 20, 10}));
  EXPECT_EQ(std::memcmp(got.ai.level_timing, want.ai.level_timing, sizeof got.ai.level_timing), 0);
}

// A mostly empty executable with single values put where a note or a width
// shows; the part and roster writers run on it directly.
struct EdgeRows : TableXbeWriter {
  std::string err;

  // Values must be put into xbe before this is called. The writers are checked with EXPECT because
  // an ASSERT would return with the capture still running, and the next capture in the process
  // would then abort. Both writers share one writer object, so its counts add up over the two
  // calls.
  void write() {
    open();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cook_table_write_parts(writer));
    EXPECT_TRUE(cook_table_write_rosters(writer));
    err = testing::internal::GetCapturedStderr();
  }
  // The rows of tables/<file>.sexp, continuation lines joined.
  std::vector<std::string> rows(const std::string& file) {
    const std::string text = read_file(out.path("tables/" + file + ".sexp"));
    std::vector<std::string> out_rows;
    // A row starts at a bracket in the first column, so the header text before the first such line
    // is skipped. When no further row follows, end is npos; the substring then runs to the end of
    // the text and the loop stops.
    for (size_t at = text.find("\n("); at != std::string::npos;) {
      const size_t end = text.find("\n(", at + 1);
      std::string r = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      // Two characters go, the line break and one space. A continuation line indented by two
      // spaces therefore keeps one, and "a\n  b" becomes "a b", which lets the tests search for
      // text that spans lines.
      for (size_t nl; (nl = r.find("\n ")) != std::string::npos;) r.erase(nl, 2);
      if (!r.empty() && r.back() == '\n') r.pop_back();
      out_rows.push_back(std::move(r));
      at = end;
    }
    return out_rows;
  }
  // Here id is the position in the file, not the number in the row: in teams, position 0 holds id
  // -1. A position past the end gives an empty string, so a search for expected text fails instead
  // of reading out of range.
  std::string row(const std::string& file, int id) {
    const std::vector<std::string> r = rows(file);
    return static_cast<size_t>(id) < r.size() ? r[static_cast<size_t>(id)] : std::string();
  }
};

// Row i of a table starts at its base plus i times the row size. The sizes used below are 64 bytes
// for bodies, 192 for legs, 200 for arms, 8 for opponents, 28 for pilots, 16 for identities, and 4
// for kinds and teams. Pilot 7 is thus at kPilots + 196.
constexpr uint32_t kBodies = 0x1B5B88, kLegs = 0x1B5F88, kArms = 0x1BAE48, kOptions = 0x1C1F90;
constexpr uint32_t kBuilds = 0x19F920, kOpponents = 0x1B1008, kPilots = 0x1C9920, kIdentities = 0x1C5AF8;
constexpr uint32_t kKinds = 0x1C98D8, kTeams = 0x20C1F0, kReactions = 0x1B3520;

TEST_F(EdgeRows, NotesWidthsNamesAndComments) {
  xbe.put_u8(kBodies + 4, 0xFF);
  xbe.put_u8(kBodies + 64 + 4, 7);
  xbe.put_u32(kBodies + 64, xbe.put_text("Body"));
  // Values 20 and 21 sit on either side of the last known geometry: the first must be named and
  // the second noted as unknown. The behaviors 6 and 7 further down test their limit the same way.
  xbe.put_u32(kLegs + 8, 20);
  xbe.put_u32(kLegs + 192 + 8, 21);
  xbe.put_u32(kLegs + 2 * 192 + 4, 0xFFFFFFFF);
  xbe.put_u32(kLegs + 2 * 192 + 8, 0xFFFFFFFF);
  xbe.put_u32(kArms + 4, 7);
  xbe.put_u32(kArms + 8, 0xFFFFFFFF);
  xbe.put_u8(kArms + 0x1C, 3);
  xbe.put_u8(kArms + 0x1D, 2);
  // The same bits go into seven 16-bit fields to show which are signed. Five must come out as -1,
  // while refire_frames and shot_life must read 65535.
  for (uint32_t at : {0x24u, 0x26u, 0x28u, 0x50u, 0x5Au, 0x6Cu, 0x7Eu}) xbe.put_u16(kArms + at, 0xFFFF);
  xbe.put_u32(kArms + 200 + 4, 0xFFFFFFF0);
  xbe.put_u8(kArms + 200 + 0x1C, 0xFF);
  xbe.put_u8(kArms + 200 + 0x1D, 3);
  xbe.put_u8(kArms + 2 * 200 + 0x1C, 6);
  xbe.put_u8(kArms + 3 * 200 + 0x1C, 7);
  // 0.1f has no exact binary form, so this checks that the number is written as the short 0.1 and
  // not with the digits of its stored value.
  xbe.put_f32(kArms + 0x2C, 0.1f);
  xbe.put_u8(kOptions + 0x20, 0xFF);
  xbe.put_u8(kOptions + 0x21, 0xFF);
  xbe.put_u16(kOptions + 0x22, 0xFFFF);
  xbe.put_u16(kBuilds + 2, 0xFFFF);
  xbe.put_u8(kBuilds + 4, static_cast<uint8_t>(-5));
  // Pilot 7 flies identity 995 (past the table) in identity 3's machine,
  // whose name holds a pair the code table lacks.
  xbe.put_u16(kPilots + 7 * 28, 995);
  xbe.put_u16(kPilots + 7 * 28 + 2, 3);
  xbe.put_u32(kIdentities + 3 * 16, xbe.put_raw_string("Z\x88\x41"));
  xbe.put_u16(kOpponents, 0xFFFF);  // opponent 0: no pilot
  xbe.put_u16(kOpponents + 8, 7);
  xbe.put_u32(kKinds + 16 * 4, xbe.put_text("cpu"));
  xbe.put_u32(kKinds + 4, xbe.put_text("man"));
  // The kinds have ids 0 to 16. Identity 4 uses the last one, identity 5 is one past it, identity
  // 6 has -1 and identity 7 an ordinary kind. The two outside the table must be written without a
  // comment.
  xbe.put_u32(kIdentities + 4 * 16 + 12, 16);
  xbe.put_u32(kIdentities + 5 * 16 + 12, 17);
  xbe.put_u32(kIdentities + 6 * 16 + 12, 0xFFFFFFFF);
  xbe.put_u32(kIdentities + 7 * 16 + 12, 1);
  xbe.put_u32(0x206E20, xbe.put_text("no team"));
  xbe.put_u32(kTeams + 4, xbe.put_text("Reds"));
  xbe.put_u32(kReactions, 0x1F0040);
  // Index 34 is the last of the 35 values in a reaction row, so the expected text ends with it and
  // the closing brackets. The values between the two set here are zero and must appear as nil.
  xbe.put_u32(kReactions + 34 * 4, 0xABCDEF01);
  write();

  struct Case {
    const char* file;
    int id;
    std::vector<std::string> has;
  } cases[] = {
      {"bodies", 0, {"(name nil)", "(body_class -1 unknown)"}},
      {"bodies", 1, {"(name \"Body\")", "(body_class 7 object)"}},
      {"legs", 0, {"(maker 0 hl)", "(geometry 20 dr_3roller)", "(slide_decay 0))"}},
      {"legs", 1, {"(geometry 21 unknown)"}},
      {"legs", 2, {"(maker -1 unknown)", "(geometry -1 unknown)"}},
      {"arm_weapons",
       0,
       {"(maker 7 object)", "(geometry -1)", "(behavior 3 fire)", "(delivery 2 guided)", "(elevation_deg -1)",
        "(refire_frames 65535)", "(shot_life 65535)", "(shots_min -1)", "(damage_min -1)", "(blast_radius_start -1)",
        "(resource_min -1)", "(shot_speed 0.1)", "(turn_deg (curve 0 0 0 0 0))"}},
      {"arm_weapons", 1, {"(maker -16 unknown)", "(behavior 255 unknown)", "(delivery 3 unknown)"}},
      {"arm_weapons", 2, {"(behavior 6 melee)", "(delivery 0 straight)"}},
      {"arm_weapons", 3, {"(behavior 7 unknown)"}},
      {"options", 0, {"(laser_reduction 255)", "(unused_21 255)", "(camo_frames -1)", "(weight 0)"}},
      {"vantoors", 0, {"(name nil)", "(body -1 -5)", "(option 0 0 0 0 0 0 0 0 0 0))"}},
      {"opponents", 0, {"(pilot -1) (loadout 0) (ai_profile 0) (level 0))"}},
      {"opponents", 1, {"(pilot 7)", ") ;  / Z\xEF\xBF\xBD"}},
      {"pilots", 7, {"(identity 995) (vantoor_identity 3)", ") ;  / Z\xEF\xBF\xBD"}},
      {"identities", 3, {"(name \"Z\xEF\xBF\xBD\")"}},
      {"identities", 4, {"(kind 16)) ; cpu"}},
      {"identities", 7, {"(kind 1)) ; man"}},
      {"teams", 0, {"(team (id -1) (name \"no team\"))"}},
      {"teams", 1, {"(team (id 0) (name nil))"}},
      {"teams", 2, {"(team (id 1) (name \"Reds\"))"}},
      {"reaction_profiles", 0, {"(barks 0x1f0040 nil", "nil 0xabcdef01))"}},
  };
  // The expected pieces are looked up one by one, so their order within a row isn't checked.
  // Pieces that end in a double bracket also pin the end of the form.
  for (const Case& c : cases) {
    const std::string r = row(c.file, c.id);
    for (const std::string& h : c.has) EXPECT_NE(r.find(h), std::string::npos) << c.file << " " << c.id << ": " << r;
  }
  // Rows whose notes find nothing have no comment.
  for (auto [file, id] : {std::pair{"identities", 5},
                          {"identities", 6},
                          {"identities", 0},
                          {"opponents", 0},
                          {"opponents", 2},
                          {"pilots", 0}})
    EXPECT_EQ(row(file, id).find(" ; "), std::string::npos) << file << " " << id;
  // The unmapped pair counts where the names are written and where the two
  // notes read them.
  EXPECT_EQ(writer.unmapped_chars, 3);
  EXPECT_EQ(err,
            "tables: no Unicode for Shift-JIS 8841\n"
            "tables: no Unicode for Shift-JIS 8841\n"
            "tables: no Unicode for Shift-JIS 8841\n");
  EXPECT_EQ(writer.files_written, 15);
}

// Nothing is put into the tables here, so this shows that blank rows are still written and
// numbered. A writer that skipped empty records would shift the ids that other tables refer to.
TEST_F(EdgeRows, EveryRowIsWrittenWithItsIdAndTheHeaderCount) {
  write();
  struct Count {
    const char* file;
    const char* head;
    int rows, lines;
  } counts[] = {{"bodies", "body", 16, 16},
                {"legs", "leg", 43, 43},
                {"chips", "chip", 96, 96},
                {"arm_weapons", "weapon", 76, 76},
                {"back_weapons", "weapon", 69, 69},
                {"options", "option", 107, 107},
                {"colors", "color", 57, 57},
                {"stickers", "sticker", 206, 206},
                {"vantoors", "vantoor", 1190, 1190},
                {"opponents", "opponent", 1187, 1187},
                {"pilots", "pilot", 1060, 1060},
                {"identity_kinds", "identity_kind", 17, 17},
                {"identities", "identity", 990, 990},
                {"teams", "team", 84, 85},
                {"reaction_profiles", "reaction_profile", 67, 67}};
  for (const Count& c : counts) {
    const std::string text = read_file(out.path(std::string("tables/") + c.file + ".sexp"));
    EXPECT_NE(text.find(" in the retail XBE, " + std::to_string(c.rows) + " rows."), std::string::npos) << c.file;
    const std::vector<std::string> r = rows(c.file);
    ASSERT_EQ(r.size(), static_cast<size_t>(c.lines)) << c.file;
    for (int i = 0; i < c.lines; ++i) {
      // The teams file opens with the none team as id -1, so its ids run one behind the position.
      // That extra row is also why it has 85 lines under a header of 84.
      const int id = std::string(c.file) == "teams" ? i - 1 : i;
      EXPECT_EQ(r[static_cast<size_t>(i)].rfind("(" + std::string(c.head) + " (id " + std::to_string(id) + ")", 0), 0u)
          << c.file << " " << i;
    }
  }
}

// A folder where a file should go: the files before it stay with their
// forms, the rest are not written, and no summary is printed (the music
// writer's count comes before its first write).
TEST(TablesFamily, AFileThatCantBeWrittenEndsTheFamily) {
  // forms is the number of files written before the blocked one, so it depends on the family's
  // order: bodies and legs come before chips, giving 2. Adding or moving a table means changing
  // these numbers. music_line is set from music_files onward, when the count has already been
  // printed.
  struct Case {
    const char* blocked;
    size_t forms;
    std::vector<const char*> absent;
    bool music_line = false;
  } cases[] = {
      {"vantoors", 8, {"opponents", "pilots", "identities", "teams"}},
      {"chips", 2, {"arm_weapons", "back_weapons", "options", "colors", "stickers", "vantoors"}},
      {"identity_kinds", 11, {"identities", "teams", "reaction_profiles"}},
      {"tournament_rules", 16, {"opponent_pools", "day_schedule", "music_files", "states"}},
      {"day_schedule", 18, {"shop_stock", "tournament_groups", "music_files", "states"}},
      {"music_files", 21, {"music", "states", "event_triggers", "ai"}, true},
      {"movies", 25, {"ending_subtitles", "wren_talk", "impact_fx", "ai"}, true},
      {"ai", 29, {}, true},
  };
  for (const Case& c : cases) {
    fixtures::DataFolder d("tables_blocked");
    const std::string blocked = d.path(std::string("tables/") + c.blocked + ".sexp");
    // A directory can't be opened as a file for writing, so this forces the failure at one chosen
    // table. The call also creates the tables folder above it.
    fs::create_directories(blocked);
    FamilyRun run = run_family(sample_source(), d.root);
    EXPECT_FALSE(run.ok) << c.blocked;
    EXPECT_EQ(run.err, "tables: can't write " + blocked + "\n");
    EXPECT_EQ(run.out, c.music_line ? "tables: 0 of 202 music files on the disc\n" : "") << c.blocked;
    ASSERT_EQ(run.manifest.forms.size(), c.forms) << c.blocked;
    for (const std::string& form : run.manifest.forms) {
      // Cuts the path out of the form: the + 1 steps over the opening quote, and the text up to
      // the closing quote is the path relative to the root, such as tables/bodies.sexp.
      const size_t q = form.find("\"tables/") + 1;
      const std::string file = form.substr(q, form.find('"', q) - q);
      EXPECT_TRUE(fs::is_regular_file(d.path(file))) << file;
    }
    for (const char* absent : c.absent)
      EXPECT_FALSE(fs::exists(d.path(std::string("tables/") + absent + ".sexp"))) << c.blocked << ": " << absent;
  }
}

}  // namespace
