// The result screen through the front end: headers and the trophy table,
// the counters and money roll against a python model of the count, the
// trip to the replay and back, and the one booking.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/story/town_result.h"
#include "src/world/pad.h"
#include "tests/fixtures/run_command.h"
#include "tests/frontend/screens_fixture.h"

namespace {

// Plays the result screen update by update on the ScreenFixture's world and front end, then
// compares what is left in them with fixed figures or a model. A test fills the world's
// BattleResult first, because enter_from already runs the updates that read it; run_to_menu then
// steps the count to its end and hands back the money's path. World and front end outlive an
// entry, so the looping tests reset the World for each case, while the replay trip keeps it to
// show what a second entry does with a settled result.
struct TownResultTest : screens_test::ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    // The figures below rest on 30 updates a second: half a second is 15 updates, and the python
    // model sets the same cadence.
    ui.cadence = 30;
  }
  BattleResult& result() { return world->battle_state.result; }
  ResultScreen& screen() { return fe.screen.record<ResultScreen>(); }
  // Enters from `from` and runs the delay and the set-up.
  void enter_from(int32_t from) {
    // State 30 is the result screen. Coming from 6 is the end of the fight, coming from 5 is the
    // return from the replay, which must not settle the money again.
    enter_as(30, from);
    town_result_enter(fe, ui);
    steps(18, town_result_update);
  }
  // Runs until the menu phase; the story's money after every update.
  std::vector<int64_t> run_to_menu(int limit = 2000) {
    std::vector<int64_t> money;
    // The limit ends the loop if the screen never reaches phase 5. The update that enters phase 5
    // is still recorded, so the last money value appears there too.
    for (int i = 0; i < limit && fe.screen.phase != 5; ++i) {
      step(town_result_update);
      money.push_back(world->story.money);
    }
    return money;
  }
};

// python3 reading the model's program from its standard input.
std::string run_model(const std::string& program) {
  int status = -1;
  const std::string out = fixtures::command_output(fixtures::python() + " -", program, &status);
  // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value. The
  // status starts at -1, so a command that never sets it fails here.
  EXPECT_EQ(status, 0) << program;
  return out;
}

TEST_F(TownResultTest, HeadersByKillsAndTheFixedOpponent) {
  const struct {
    uint8_t returned, boss;
    int32_t kills, header;
  } cases[] = {
      {0, 0, 50, 0}, {1, 0, 0, -1}, {1, 0, 1, 1},  {1, 0, 5, 2},
      {1, 0, 20, 3}, {1, 1, 0, 4},  {1, 1, 20, 5}, {1, 1, 40, 6},
  };
  for (const auto& c : cases) {
    *world = World{};
    result().returned = c.returned;
    result().boss_destroyed = c.boss;
    result().kills = c.kills;
    result().tournament_won_before = 1;  // no trophy lookup
    // Entering prints a settlement line; it is captured and dropped to keep the test's output
    // quiet.
    testing::internal::CaptureStdout();
    enter_from(6);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(screen().header, c.header) << int(c.returned) << " " << int(c.boss) << " " << c.kills;
    EXPECT_EQ(screen().trophy, -1);
    EXPECT_EQ(fe.fight.fight_request, 2);
  }
}

TEST_F(TownResultTest, TrophyTableReadsPairsAndAMissingTableShowsNone) {
  // Covers the reader's edge cases: 0x1f reads as 31 and 010 as octal 8, a missing number becomes
  // 0, so (7) gives {7, 0} and () gives {0, 0}, the bare x is skipped, and a second trophy-map
  // list adds to the first.
  const lsexp::SexpDocument doc =
      lsexp::sexp_parse("(other (1 2))\n(trophy-map (3 1) (0x1f 010) (7) () x)\n(trophy-map (9 -2))\n");
  const std::vector<std::pair<int32_t, int32_t>> pairs = town_read_trophy_map(doc);
  const std::vector<std::pair<int32_t, int32_t>> expect = {{3, 1}, {31, 8}, {7, 0}, {0, 0}, {9, -2}};
  EXPECT_EQ(pairs, expect);
  // This Ui has no packs: the table can't be read, and no trophy shows.
  testing::internal::CaptureStderr();
  EXPECT_EQ(town_trophy_of_tournament(ui, 3), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("result: "), std::string::npos) << err;
  EXPECT_NE(err.find("(kg_extract --only scenes)"), std::string::npos) << err;
}

TEST_F(TownResultTest, CountersAndMoneyRollAsThePythonModel) {
  // First case: repairs are 38 + 250 = 288, the settlement 12345 - 288 = 12057, and the money
  // climbs from 1000 to 13057 by 803 an update, the sixteenth adding the last 12. Second case: the
  // loss of 1000 is cut to the 500 held, falling 33 at a time to 0. Third case: 333 an update
  // meets the cap of 99999999 after three.
  const struct {
    int32_t money, prize, weapon[4], frame;
  } cases[] = {
      {1000, 12345, {30, 0, 7, 1}, 250},
      {500, 0, {900, 0, 0, 0}, 100},      // a loss larger than the money: ends at 0
      {99999000, 5000, {0, 0, 0, 0}, 0},  // the cap
      {10, 1, {0, 0, 0, 0}, 0},           // a target of 1 rises in one update
  };
  for (const auto& c : cases) {
    *world = World{};
    BattleResult& r = result();
    r.returned = 1;
    r.money_before = c.money;
    world->story.money = c.money;
    r.prize = c.prize;
    // The repairs total holds the frame and all four weapons; the screen counts it up as the last
    // of its seven figures.
    int32_t total = c.frame;
    for (int i = 0; i < 4; ++i) {
      r.weapon_repair[i] = c.weapon[i];
      total += c.weapon[i];
    }
    r.frame_repair = c.frame;
    r.repairs = total;
    testing::internal::CaptureStdout();
    enter_from(6);
    const std::string line = testing::internal::GetCapturedStdout();
    const std::vector<int64_t> money = run_to_menu();
    std::ostringstream program;
    // In the model nothing rolls until the count reaches 140, 70 updates at 2 each. Then one
    // figure moves per update, in order, by a fifteenth of its target but at least 1: 12345 rises
    // by 823, while 7 rises by 1. Zero targets take no update. Money moves only once all seven
    // stand, and one further update finds it on target and ends the count.
    program << "import math\n"
            << "cad, step = 30, 2\n"
            << "money, prize, weapon, frame, total = " << c.money << ", " << c.prize << ", [" << c.weapon[0] << ","
            << c.weapon[1] << "," << c.weapon[2] << "," << c.weapon[3] << "], " << c.frame << ", " << total << "\n"
            << "s = prize - sum(weapon) - frame\n"
            << "if s < 0 and money < -s: s = -money\n"
            << "target = min(max(money + s, 0), 99999999)\n"
            << "print('result: returned prize %d repairs %d settlement %d money %d' % (prize, total, s, money))\n"
            << "targets = [prize] + weapon + [frame, total]\n"
            << "shown = [0] * 7\n"
            << "out = []\n"
            << "for fade in range(9): out.append(money)\n"  // the fade-in set-up, then 15 frames at 2 a step
            << "count = 0.0\n"
            << "while True:\n"
            << "    count = min(count + step, 3600)\n"
            << "    done = False\n"
            << "    if count >= 140:\n"
            << "        moved = False\n"
            << "        for i, v in enumerate(targets):\n"
            << "            if shown[i] != v:\n"
            << "                rise = max(1, min(v, math.trunc(v / (cad * 0.5))))\n"
            << "                shown[i] = min(v, shown[i] + rise)\n"
            << "                moved = True\n"
            << "                break\n"
            << "        if not moved:\n"
            << "            if money == target: done = True\n"
            << "            else:\n"
            << "                h = cad * 0.5\n"
            << "                d = s if abs(s) <= h else math.trunc(s / h)\n"
            << "                money = max(target, money + d) if s < 0 else min(target, money + d)\n"
            << "    out.append(money)\n"
            << "    if done: break\n"
            << "print(' '.join(str(m) for m in out))\n";
    std::istringstream model(run_model(program.str()));
    std::string model_line, model_money;
    std::getline(model, model_line);
    std::getline(model, model_money);
    // The whole captured text must equal one line, so a second settlement printed on entry would
    // fail too. Its money is the sum before the roll.
    EXPECT_EQ(line, model_line + "\n") << c.prize;
    std::ostringstream ours;
    for (size_t i = 0; i < money.size(); ++i) ours << (i ? " " : "") << money[i];
    EXPECT_EQ(ours.str(), model_money) << c.prize;
    EXPECT_EQ(screen().prize, static_cast<uint32_t>(c.prize));
    EXPECT_EQ(screen().repairs, static_cast<uint32_t>(total));
  }
}

TEST_F(TownResultTest, AcceptCompletesTheCountAndTheReplayTripBooksOnce) {
  BattleResult& r = result();
  r.returned = 1;
  r.money_before = 100;
  world->story.money = 100;
  r.prize = 5000;
  r.repairs = 0;
  r.steps = 999;
  testing::internal::CaptureStdout();
  enter_from(6);
  // Ten updates reach the count but stay far short of the point where figures start to roll, so
  // the full sums below can come only from the accept.
  steps(10, town_result_update);  // into the count
  ASSERT_EQ(fe.screen.phase, 4);
  press(kPadA);
  step(town_result_update);
  EXPECT_EQ(fe.screen.phase, 5);
  EXPECT_EQ(world->story.money, 5100);
  EXPECT_EQ(screen().prize, 5000u);
  // The replay item, then the fade-out and exit code 0.
  press(kPadA);
  step(town_result_update);
  EXPECT_EQ(fe.screen.phase, 6);
  for (int i = 0; i < 40 && fe.exit_code < 0; ++i) step(town_result_update);
  EXPECT_EQ(fe.exit_code, 0);
  town_result_leave(fe, ui);
  EXPECT_EQ(world->profile.battles, 0);  // not booked on the way to the replay
  EXPECT_EQ(fe.fight.end_fight, 1);

  // Back from the replay: the rows complete at once, the money stays.
  enter_from(5);
  // The prize is still in the result here, so paying it a second time would show as 10100.
  const std::vector<int64_t> money = run_to_menu();
  for (int64_t m : money) EXPECT_EQ(m, 5100);
  EXPECT_EQ(screen().prize, 5000u);
  EXPECT_EQ(screen().count_time, 3600.0f);
  // Right moves the cursor off the replay item; accepting item 1 gives exit code 1, and leaving
  // with that code is what books the battle.
  press(kPadRight);
  step(town_result_update);
  EXPECT_EQ(screen().cursor, 1);
  press(kPadA);
  step(town_result_update);
  for (int i = 0; i < 40 && fe.exit_code < 0; ++i) step(town_result_update);
  EXPECT_EQ(fe.exit_code, 1);
  town_result_leave(fe, ui);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(world->profile.battles, 1);
  EXPECT_EQ(world->profile.total_earned, 5000);
  EXPECT_EQ(world->battle_state.result.prize, 0);  // the booking clears the result
}

TEST_F(TownResultTest, TrophyPoseMovesFromStartToEnd) {
  float p[3], r[3];
  town_result_trophy_pose(4, 10, p, r);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_FLOAT_EQ(p[1], -0.6f);
  EXPECT_FLOAT_EQ(r[0], -0.25f);
  town_result_trophy_pose(6, -45, p, r);  // past the end: held there
  EXPECT_FLOAT_EQ(p[0], 3.2f);
  EXPECT_FLOAT_EQ(p[2], -0.7f);
  EXPECT_FLOAT_EQ(r[2], 0.07f);
  town_result_trophy_pose(0, -15, p, r);
  EXPECT_FLOAT_EQ(p[0], 2.3f);
  EXPECT_FLOAT_EQ(p[1], -0.95f);
}

}  // namespace
