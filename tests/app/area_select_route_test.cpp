// The area select in the real program under Xvfb: from state 3 the route
// chooses area 0, the own machine and gate 1, pays the fee and enters the
// fight; a second run enters a rule-4 tournament with a rented machine, whose
// build is one of loadout rows 84 to 87 in the story dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "src/story/story.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/start_tables.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

using fixtures::state_lines;

std::string binary() { return std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/duskmantle"; }

struct AreaRoute : ::testing::Test {
  fixtures::DataFolder data{"area_select_route_data"};
  std::string home = data.root + "_home", cooked = data.root + "_cooked", out_dir = data.root + "_out";
  StoryTables story = fixtures::sample_story_tables();
  RosterTables roster = fixtures::sample_roster_tables();

  void SetUp() override {
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(out_dir);
    fixtures::write_whole_data_folder(data);
  }
  void TearDown() override {
    if (HasFailure()) return;  // what the run left stays to look at
    for (const std::string& d : {home, cooked, out_dir}) std::filesystem::remove_all(d);
  }
  // Runs to the end; stdout and stderr together.
  std::string run(const std::string& route, const std::string& env, int& code) {
    data.write("area.route", route);
    const std::string cmd = "env HOME=" + home + " XDG_DATA_HOME=" + home +
                            "/data SDL_AUDIODRIVER=dummy KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_DEV_FAST=8 "
                            "KESTRELGRIND_LUMEK_ROOT=" +
                            home + "/lumek KESTRELGRIND_STORY_DUMP=" + out_dir + "/story.dump " + env + " " + binary() +
                            " --data " + data.root + " --cooked " + cooked + " --state 3 --frames 3000 --route " +
                            data.path("area.route") + " >" + out_dir + "/stdout.txt 2>" + out_dir + "/stderr.txt";
    const int status = std::system(cmd.c_str());
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return fixture_read_file(out_dir + "/stdout.txt") + fixture_read_file(out_dir + "/stderr.txt");
  }
};

// Waits are updates of the state since the last step: the intro runs 59,
// the slide to the command menu 9.
TEST_F(AreaRoute, TheOwnMachineEntersAtGateOneAndPaysTheFee) {
  // Day 0's area 0 holds tournament 20 (rule 17, fee 1014); no loadout of
  // the fixture passes rule 17, so the rule lets any machine in and the legs
  // carry any load; garage 0 holds loadout 1.
  const int32_t t = story.days[0].tournament[0];
  const int32_t rule = story.tournaments[static_cast<size_t>(t)].rule;
  TournamentRule& r = story.rules[static_cast<size_t>(rule)];
  r.body_class = 7;
  r.leg_classes[0] = 8;
  r.extra = -1;
  for (PartRow& leg : roster.legs) leg.capacity.base = 1e7f;
  fixtures::write_start_tables(data, roster, story);
  int code = -1;
  const std::string text = run("3 70 a\n3 20 a\n3 10 right\n3 5 a\n6 30 quit\n", "KESTRELGRIND_DEV_BUILDS=1", code);
  ASSERT_EQ(code, 0) << text;
  char line[80];
  std::snprintf(line, sizeof line, "area select: tournament %d area 0 gate 1 entry\n", t);
  EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(state_lines(text), (std::vector<int>{0x3, 0x6})) << text;
  const std::string dump = fixture_read_file(out_dir + "/story.dump");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(dump, m, std::regex("\\(money (-?[0-9]+)\\)"))) << dump;
  EXPECT_EQ(std::stol(m[1].str()), kStartMoney - r.entry_fee);
}

TEST_F(AreaRoute, ARentedMachineComesFromLoadoutsEightyFourToEightySeven) {
  // Day 15's area 0 holds tournament 27 under rule 4, which rents machines.
  ASSERT_EQ(story.tournaments[static_cast<size_t>(story.days[15].tournament[0])].rule, 4);
  int code = -1;
  const std::string text = run("3 70 a\n3 20 down\n3 5 a\n3 10 a\n6 30 quit\n", "KESTRELGRIND_DEV_DAY=15", code);
  ASSERT_EQ(code, 0) << text;
  char line[80];
  std::snprintf(line, sizeof line, "area select: tournament %d area 0 gate 0 rental\n", story.days[15].tournament[0]);
  EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(state_lines(text).back(), 0x6) << text;
  const std::string dump = fixture_read_file(out_dir + "/story.dump");
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(dump, m,
                        std::regex("\\(rumble 0[^]*?\\(roster 0 \\(player 0\\)[^]*?\\(build \\(f_00 -?[0-9]+\\) "
                                   "\\(body (-?[0-9]+) (-?[0-9]+)\\) \\(leg (-?[0-9]+) (-?[0-9]+)\\)")))
      << dump;
  int found = -1;
  for (int row = 84; row <= 87; ++row) {
    const BuildRecord& b = roster.loadouts[static_cast<size_t>(row)];
    if (b.body.id == std::stoi(m[1].str()) && b.body.tune == std::stoi(m[2].str()) &&
        b.leg.id == std::stoi(m[3].str()) && b.leg.tune == std::stoi(m[4].str()))
      found = row;
  }
  EXPECT_GE(found, 84) << m[0].str();
}

}  // namespace
