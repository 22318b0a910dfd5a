/*
 * Checks how a World is folded into hashes: the number of values per record, which edits show in
 * the battle hash, the world hash and the named parts, and the exact digests and printed lines.
 * Most tests start from fresh(), change some members and compare with an untouched World or with
 * numbers worked out elsewhere. The digests are held against two Python models run as commands,
 * whose output lines_by_name() splits into names and values, while hex() brings the digests made
 * here into the same form. The value counts are tied together as well: the literals of the first
 * test reappear in the models' own count lines.
 */
#include "src/versus/world_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include "src/versus/world_hash_internal.h"
#include "src/world/world.h"
#include "tests/fixtures/run_command.h"

namespace {

// Made on the heap because a World is large: its hash alone takes in over ninety thousand values.
// Members start at their defaults, which are not all zero, as the controls case below shows by
// setting one to 0.
std::unique_ptr<World> fresh() { return std::make_unique<World>(); }

TEST(WorldHashFolds, EachRecordFoldsItsValueCount) {
  std::map<std::string, uint64_t> got;
  for (const FoldCountRow& r : fightrec_fold_counts()) got[r.record] = r.folds;
  // Every declared member folds once, so the counts are the records' own:
  // - Fighter 2833: the record's field groups leave out `roll`, the wheel
  //   roll that the pose update writes and the pose evaluation reads; it is
  //   a member of the fighter like any other and folds, one more value than
  //   a count taken from the groups alone (2832).
  // - battle_state 393: its field list (without result and letterbox) adds
  //   up to 393 (22 values of its own, six slots of 51, 16 events of 4, the
  //   event count); no member is left for a 394th value.
  // The battle hash therefore folds 76,827 values and the world hash 90,341.
  const std::map<std::string, uint64_t> want = {{"camera", 5},
                                                {"Fighter", 2833},
                                                {"Fighter.camera", 30},
                                                {"Fighter.combat", 410},
                                                {"WeaponSlot", 41},
                                                {"Fighter.camo", 9},
                                                {"Fighter.pose", 2234},
                                                {"Shot", 36},
                                                {"ThreatLists", 50},
                                                {"CombatEvent", 13},
                                                {"FighterHud", 77},
                                                {"lock_warnings", 12},
                                                {"AiState", 123},
                                                {"vs", 69},
                                                {"rules", 3},
                                                {"StageSetup", 7},
                                                {"StageProp", 182},
                                                {"SupplyCraft", 45},
                                                {"SupplyCrate", 15},
                                                {"StageEvent", 10},
                                                {"stage", 19314},
                                                {"BattleSlot", 51},
                                                {"BattleEvent", 4},
                                                {"battle_state", 393},
                                                {"battle_state.result", 15},
                                                {"battle_state.letterbox", 2},
                                                {"battle", 76827},
                                                {"world_front", 22}};
  // A record missing from the returned rows is created here with 0, so it fails as a wrong count
  // under its name instead of throwing.
  for (const auto& [name, n] : want) EXPECT_EQ(got[name], n) << name;
  // The progress folds (story, garages, profile, four rumble contexts, four
  // button records) add 2753 + 3860 + 215 + 4 x 1655 + 4 x 11 values.
  EXPECT_EQ(got["battle"] + got["world_front"] + 2753 + 3860 + 215 + 4 * 1655 + 4 * 11, 90341u);
}

// One edit and where it must show. diff holds the names of the changed parts, separated by spaces,
// in the order they are reported. It is empty with both flags true for values that the hashes fold
// but no named part covers, such as the shot cursor.
struct Change {
  const char* what;
  std::function<void(World&)> edit;
  bool battle_changes;
  bool world_changes;
  const char* diff;
};

// Pointers and gap bytes must leave everything as it was: an address can differ from run to run,
// so folding one would give equal worlds different hashes. The profile, phase, result, letterbox
// and controls count for the world hash alone. A nested change is reported for the inner part and
// for the record that folds it, so a pose edit names fighters[3].pose and fighters[3]; the result
// and letterbox are parts of their own and leave battle_state unnamed.
TEST(WorldHash, ChangesShowWhereTheyShould) {
  // Only its address is used, as a non-null value for links of other types, so the code under test
  // must not follow them. Being static, it can be named in the lambdas without a capture, which
  // they need since their capture lists are empty.
  static const BattleData data;
  const Change cases[] = {
      {"weapon row link",
       [](World& w) { w.fighters[2].combat.weapons[1].weapon = reinterpret_cast<const WeaponRow*>(&data); }, false,
       false, ""},
      {"battle data", [](World& w) { w.battle_data = std::make_shared<BattleData>(); }, false, false, ""},
      {"scenery link", [](World& w) { w.stage.table = reinterpret_cast<const StageProps*>(&data); }, false, false, ""},
      {"table links",
       [](World& w) {
         w.story_tables = reinterpret_cast<const StoryTables*>(&data);
         w.roster_tables = reinterpret_cast<const RosterTables*>(&data);
       },
       false, false, ""},
      {"gap bytes",
       [](World& w) {
         // One gap byte each in a fighter, the world and the combat record, all set to values
         // other than 0 so that folding any of them would show.
         w.fighters[0].gap_01[0] = 9;
         w.gap_1c[0] = 1;
         w.combat.gap_end[0] = 3;
       },
       false, false, ""},
      {"pilot name", [](World& w) { w.profile.name[0] = 33; }, false, true, "profile"},
      {"debug reach", [](World& w) { w.debug_weapon_reach = 5; }, true, true, ""},
      {"shot cursor", [](World& w) { w.combat.next_shot = 5; }, true, true, ""},
      {"combat event count", [](World& w) { w.combat.event_count = 1; }, true, true, ""},
      {"battle phase", [](World& w) { w.battle_phase = 2; }, false, true, "battle_phase"},
      {"result", [](World& w) { w.battle_state.result.kills = 1; }, false, true, "battle_state.result"},
      {"letterbox", [](World& w) { w.battle_state.letterbox_pos = 7; }, false, true, "battle_state.letterbox"},
      {"pose", [](World& w) { w.fighters[3].pose.marker_count = 1; }, true, true, "fighters[3].pose fighters[3]"},
      {"battle event", [](World& w) { w.battle_state.events[2].value = 1; }, true, true,
       "battle_state battle_state.events"},
      {"stage crate", [](World& w) { w.stage.crates[1].kind = 4; }, true, true, "stage.crates stage"},
      {"slot", [](World& w) { w.battle_state.slots[5].build.color = 3; }, true, true,
       "battle_state.slots[5] battle_state"},
      {"controls", [](World& w) { w.player_controls[3] = 0; }, false, true, "player_controls"},
  };
  const auto base = fresh();
  const uint64_t hb = fightrec_hash_battle(*base), hw = fightrec_hash_world(*base);
  for (const Change& c : cases) {
    // Every case gets a new World; edits made to a shared one would add up and blur which of them
    // changed a hash.
    auto w = fresh();
    c.edit(*w);
    EXPECT_EQ(fightrec_hash_battle(*w) != hb, c.battle_changes) << c.what;
    EXPECT_EQ(fightrec_hash_world(*w) != hw, c.world_changes) << c.what;
    EXPECT_EQ(fightrec_diff_world_parts(*base, *w), c.diff) << c.what;
  }
}

// Splits each line at its last space, since a name may hold spaces itself: "count story 2753"
// gives the key "count story" and the value "2753". Lines without a space are skipped, a last line
// without a line break is still taken, and a repeated name keeps its later value.
std::map<std::string, std::string> lines_by_name(const std::string& text) {
  std::map<std::string, std::string> m;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    const size_t cut = line.rfind(' ');
    if (cut != std::string::npos) m[line.substr(0, cut)] = line.substr(cut + 1);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return m;
}

std::string hex(uint64_t v) {
  // Sixteen digits and the closing zero. The padding with zeros matters because the digests are
  // compared as text.
  char b[17];
  std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
  return b;
}

// Python folds plain integers mod 2^64: sign extension, the seat-by-seat
// order of vs and the progress entries of a fresh World come out alike.
TEST(WorldHash, DigestEntriesMatchAPythonModel) {
  // The first model is given the path of the second as an argument, in quotes so that a source
  // folder with spaces stays one argument.
  const auto mine =
      lines_by_name(fixtures::checked_output(fixtures::python_script("tests/versus/world_hash_model.py") + " '" +
                                             fixtures::source_dir() + "/tests/world/world_hash_model.py'"));
  const auto fresh_model =
      lines_by_name(fixtures::checked_output(fixtures::python_script("tests/world/world_hash_model.py")));
  // Stops here if a script printed nothing, before at() would throw on the first missing name.
  ASSERT_FALSE(mine.empty());
  ASSERT_FALSE(fresh_model.empty());

  auto w = fresh();
  // The first model is handed none of these values, so it holds them itself; a change here needs
  // the same change in the script. The negative ones test sign extension: -3 has to fold as 2^64 -
  // 3, not as 2^32 - 3.
  w->step = -3;
  w->camera.pos = {1, -2, 3};
  w->camera.yaw = 0xFFFFFFFFu;
  w->camera.pitch = 5;
  w->lock_warnings[0].countdown = -1;
  w->lock_warnings[1].on = 1;
  // Each seat gets its own numbers, buttons from 65535 down to 65532 and sticks from 1 to 4. With
  // equal values, a fold that took all buttons first and then all sticks could give the right
  // digest by chance.
  for (int seat = 0; seat < 4; ++seat) {
    w->vs.seat_buttons[seat].previous = static_cast<uint16_t>(65535 - seat);
    w->vs.seat_sticks[seat].now = static_cast<uint16_t>(seat + 1);
  }
  w->vs.confirm_cursor = 1;
  w->rules.teams = 1;
  WorldDigest d;
  fightrec_digest_world(*w, d);
  std::map<std::string, std::string> got;
  for (const WorldDigestEntry& e : d) got[e.name] = hex(e.digest);
  for (const char* name : {"step", "camera", "lock_warnings", "vs", "rules"})
    EXPECT_EQ(got[name], mine.at(name)) << name;
  // None of these parts is edited above, so the model of a fresh World still applies to them.
  for (const char* name : {"story", "garages", "profile", "rumble", "player_buttons"})
    EXPECT_EQ(got[name], fresh_model.at(name)) << name;
  // The same numbers that the fold count test adds up by hand. Rumble and player_buttons are
  // counted for a single context and a single record, which is why the sum there takes each four
  // times.
  EXPECT_EQ(mine.at("count story"), "2753");
  EXPECT_EQ(mine.at("count garages"), "3860");
  EXPECT_EQ(mine.at("count profile"), "215");
  EXPECT_EQ(mine.at("count rumble"), "1655");
  EXPECT_EQ(mine.at("count player_buttons"), "11");
}

TEST(WorldHash, DigestAndDump) {
  auto w = fresh();
  WorldDigest d;
  fightrec_digest_world(*w, d);
  // An ASSERT because fixed positions up to 72 are read below. The positions also pin the order: a
  // fighter's pose at 4 comes before the fighter itself at 6, the order in which the differing
  // parts are named.
  ASSERT_EQ(d.size(), 73u);
  EXPECT_EQ(d[0].name, "step");
  EXPECT_EQ(d[4].name, "fighters[0].pose");
  EXPECT_EQ(d[6].name, "fighters[0]");
  EXPECT_EQ(d[49].name, "battle_state.slots[5]");
  EXPECT_EQ(d[72].name, "player_controls");
  EXPECT_EQ(fightrec_diff_world_parts(*w, *w), "");

  testing::internal::CaptureStdout();
  fightrec_dump_world_parts(*w);
  const std::string out = testing::internal::GetCapturedStdout();
  // One line for each of the 73 entries, with the entry's position, name and digest.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 73);
  char want[64];
  std::snprintf(want, sizeof want, "part 0 step %016llx\n", static_cast<unsigned long long>(d[0].digest));
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), want);
}

TEST(WorldHash, HashLineOnlyWhenDue) {
  auto w = fresh();
  w->step = 120;
  // Each value guards a different check. 0 would divide by zero, -60 divides 120 evenly and would
  // pass a bare remainder test, and 7 leaves 120 - 119 = 1.
  for (int every : {0, -60, 7}) {
    testing::internal::CaptureStdout();
    fightrec_print_hash(*w, every);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << every;
  }
  testing::internal::CaptureStdout();
  // Both 1 and 60 divide 120, so the same line is due twice. The interval itself isn't printed,
  // and the world hash stands before the battle hash.
  fightrec_print_hash(*w, 1);
  fightrec_print_hash(*w, 60);
  char line[80];
  std::snprintf(line, sizeof line, "hash 120 %016llx %016llx\n",
                static_cast<unsigned long long>(fightrec_hash_world(*w)),
                static_cast<unsigned long long>(fightrec_hash_battle(*w)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(line) + line);
}

}  // namespace
