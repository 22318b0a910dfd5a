// The town hub in the real program under Xvfb: a walk from the town map
// through the club, the schedule and the host's talk and back, the night
// from state 24 with its line-up and covered screen, and the spin toy
// turned by a real mouse drag (xdotool) through the story dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/start_tables.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

using fixtures::command_output;
using fixtures::state_lines;

std::string binary() { return std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/duskmantle"; }

// A story dump's number field, -1 when missing.
long dump_field(const std::string& dump, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(dump, m, std::regex("\\(" + key + " (-?[0-9]+)\\)"))) return -1;
  return std::stol(m[1].str());
}

struct TownRoute : ::testing::Test {
  fixtures::DataFolder data{"town_hub_route_data"};
  std::string home = data.root + "_home", cooked = data.root + "_cooked", out_dir = data.root + "_out";

  void SetUp() override {
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(out_dir);
    fixtures::write_whole_data_folder(data);
  }
  void TearDown() override {
    if (HasFailure()) return;  // what the run left stays to look at
    for (const std::string& d : {home, cooked, out_dir}) std::filesystem::remove_all(d);
  }
  std::string command(const std::string& route, const std::string& state, const std::string& env) {
    data.write("town.route", route);
    return "env HOME=" + home + " XDG_DATA_HOME=" + home +
           "/data SDL_AUDIODRIVER=dummy KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_LUMEK_ROOT=" + home + "/lumek " + env +
           " " + binary() + " --data " + data.root + " --cooked " + cooked + " --state " + state +
           " --frames 20000 --route " + data.path("town.route") + " --capture " + out_dir + "/end.png";
  }
  // Runs to the end; stdout and stderr together.
  std::string run(const std::string& route, const std::string& state, const std::string& env, int& code) {
    const std::string cmd = command(route, state, env) + " >" + out_dir + "/stdout.txt 2>" + out_dir + "/stderr.txt";
    const int status = std::system(cmd.c_str());
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return fixture_read_file(out_dir + "/stdout.txt") + fixture_read_file(out_dir + "/stderr.txt");
  }
};

// States in hexadecimal: 0x29 the map, 0x8 the club, 0x20 the schedule,
// 0x13 the host's talk. Waits are the state's updates since the last step.
const char* kWalk =
    "29 40 left     # spot 1, the club\n"
    "29 12 a\n"
    "8 40 right\n"
    "8 12 right\n"
    "8 12 right     # item 3, the schedule\n"
    "8 12 a\n"
    "20 40 b        # cancel: the exit button\n"
    "20 5 a\n"
    "8 40 left\n"
    "8 12 left      # item 1, the host's talk\n"
    "8 12 a\n"
    "13 40 b        # its way out\n"
    "13 10 a\n"
    "8 40 b         # cancel to the way back to the map\n"
    "8 12 a\n"
    "29 40 quit\n";

TEST_F(TownRoute, WalksFromTheMapThroughTheClubAndBack) {
  int code = -1;
  const std::string text = run(kWalk, "29", "KESTRELGRIND_DEV_FAST=8", code);
  ASSERT_EQ(code, 0) << text;
  EXPECT_EQ(state_lines(text), (std::vector<int>{0x29, 0x8, 0x20, 0x8, 0x13, 0x8, 0x29})) << text;
}

TEST_F(TownRoute, TheNightBuildsDayOnesLineUpUnderACoveredScreen) {
  const StoryTables story = fixtures::sample_story_tables();
  int32_t lineup[3];
  for (int k = 0; k < 3; ++k) lineup[k] = story.days[1].tournament[k] < 0 ? -1 : story.days[1].tournament[k];
  int code = -1;
  const std::string text = run("18 100 shot:night.png\nd 20 quit\n", "18", "", code);
  ASSERT_EQ(code, 0) << text;
  char line[96];
  std::snprintf(line, sizeof line, "night: day 1, line-up %d %d %d\n", lineup[0], lineup[1], lineup[2]);
  EXPECT_NE(text.find(line), std::string::npos) << text;
  const std::vector<int> states = state_lines(text);
  ASSERT_GE(states.size(), 2u) << text;
  EXPECT_EQ(states[0], 0x18);
  EXPECT_EQ(states[1], 0xd);
  const std::string shot = out_dir + "/night.png";
  ASSERT_TRUE(std::filesystem::exists(shot)) << text;
  EXPECT_EQ(command_output("convert " + shot + " -format '%[fx:maxima]' info:"), "0");
}

TEST_F(TownRoute, AMouseDragRoundTheMarkerPaysTheDaysHundred) {
  const std::string dump = out_dir + "/story.dump";
  // The route's first step runs once the map's fade-in is over; the drag
  // waits for its line. Route steps wait while the screen fades.
  const std::string cmd =
      command("29 40 -\n29 3600 quit\n", "29", "KESTRELGRIND_DEV_MONEY=5000 KESTRELGRIND_STORY_DUMP=" + dump);
  // The marker rests at spot 0, (300, 103) of the screen: (600, 206) in the
  // 1280 x 960 window. Sixteen circles 50 pixels out, where ten pay the
  // hundred, so a turn lost to a stalled frame still pays it; 15 degrees a
  // move and slow enough that a stall still sees less than half a turn
  // between two samples.
  std::string drag = "for i in $(seq 1200); do grep -q 'in state 0x29: -' " + out_dir +
                     "/stdout.txt 2>/dev/null && break; sleep 0.1; done; "
                     "xdotool search --sync --name '^Duskmantle$' windowfocus --sync %1 mousemove --window %1 600 206 "
                     "sleep 0.5 mousedown 1 sleep 0.3";
  for (int k = 0; k <= 16 * 24; ++k) {
    const double a = k * 3.14159265358979 / 12;
    char step[64];
    std::snprintf(step, sizeof step, " mousemove --window %%1 %d %d sleep 0.08", int(600 + 50 * std::cos(a)),
                  int(206 + 50 * std::sin(a)));
    drag += step;
  }
  drag += " mouseup 1";
  const std::string both = "(" + cmd + " >" + out_dir + "/stdout.txt 2>" + out_dir + "/stderr.txt & " + drag + " >" +
                           out_dir + "/xdotool.txt 2>&1; wait)";
  ASSERT_EQ(std::system(both.c_str()), 0);
  const std::string text = fixture_read_file(out_dir + "/stdout.txt") + fixture_read_file(out_dir + "/stderr.txt") +
                           fixture_read_file(out_dir + "/xdotool.txt");
  const std::string story = fixture_read_file(dump);
  EXPECT_EQ(dump_field(story, "map-spin-money"), 100) << text << story;
  EXPECT_EQ(dump_field(story, "money"), 5100) << text;
}

}  // namespace
