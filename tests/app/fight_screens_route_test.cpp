// A story fight in the real program under Xvfb: started in the battle
// state, ended through the door, then the result screen, the replay and
// back, and on to the night; its state lines, the result line against a
// python model of the settlement, and the story dump's money and booking.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/run_command.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

std::string binary() { return std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/duskmantle"; }

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// States in hexadecimal. In a fast run the press that completes the count
// also reaches the menu, which takes its first item, the replay.
constexpr const char* kRoute =
    "6 400 door    # the fight ends through the exit door\n"
    "1e 200 a      # the count completes, and REPLAY\n"
    "5 200 a       # back to the result\n"
    "1e 100 right  # NEXT\n"
    "1e 10 a\n"
    "18 60 quit\n";

TEST(FightScreensRoute, DoorResultReplayAndOnToTheNight) {
  fixtures::DataFolder data{"fight_screens_route_data"};
  fixtures::write_whole_data_folder(data);
  const std::string home = data.root + "_home", cooked = data.root + "_cooked", dump = data.root + "_story.txt";
  std::filesystem::create_directories(home);
  data.write("fight.route", kRoute);
  const std::string out = data.root + "_stdout.txt", err = data.root + "_stderr.txt";
  const std::string cmd = "env HOME=" + home + " XDG_DATA_HOME=" + home +
                          "/data SDL_AUDIODRIVER=dummy KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_DEV_FAST=8"
                          " KESTRELGRIND_DEV_ENTRY=1 KESTRELGRIND_STORY_DUMP=" +
                          dump + " KESTRELGRIND_LUMEK_ROOT=" + home + "/lumek " + binary() + " --data " + data.root +
                          " --cooked " + cooked + " --state 6 --frames 20000 --route " + data.path("fight.route") +
                          " >" + out + " 2>" + err;
  const int status = std::system(cmd.c_str());
  const std::string text = read_text(out);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text << read_text(err);

  std::vector<int> states;
  int prize = 0, repairs = 0, settlement = 0, money = 0;
  char how[16] = {};
  int results = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    unsigned s = 0;
    if (std::sscanf(line.c_str(), "state 0x%x ", &s) == 1) states.push_back(int(s));
    if (std::sscanf(line.c_str(), "result: %15s prize %d repairs %d settlement %d money %d", how, &prize, &repairs,
                    &settlement, &money) == 5)
      ++results;
  }
  EXPECT_EQ(states, (std::vector<int>{6, 30, 5, 30, 24})) << text;
  ASSERT_GE(results, 1) << text;
  EXPECT_STREQ(how, "returned");

  // The settlement as the story rules give it: the prize less the repairs,
  // never more lost than the money held.
  int model_status = -1;
  const std::string model = fixtures::command_output(
      fixtures::python() + " -",
      "p, r, m = " + std::to_string(prize) + ", " + std::to_string(repairs) + ", " + std::to_string(money) +
          "\ns = p - r\nif s < 0 and m < -s: s = -m\nprint(s, min(max(m + s, 0), 99999999))\n",
      &model_status);
  ASSERT_EQ(model_status, 0);
  int model_settlement = 0, model_money = 0;
  ASSERT_EQ(std::sscanf(model.c_str(), "%d %d", &model_settlement, &model_money), 2) << model;
  EXPECT_EQ(settlement, model_settlement);

  // The dump after the night: the money settled once, one battle booked.
  const std::string story = read_text(dump);
  EXPECT_NE(story.find("(money " + std::to_string(model_money) + ")"), std::string::npos) << story;
  EXPECT_NE(story.find("(battles 1)"), std::string::npos) << story;
  for (const std::string& d : {home, cooked, dump, out, err}) std::filesystem::remove_all(d);
}

}  // namespace
