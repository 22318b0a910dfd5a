// A story fight in the real program under Xvfb: started in the battle
// state, ended through the door, then the result screen, the replay and
// back, and on to the night; its state lines, the result line against a
// python model of the settlement, and the story dump's money and booking;
// the result screen's development trophy against a golden capture.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/capture_checks.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/whole_data_folder.h"

namespace fight_screens_route_test {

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

// No pixels are compared: the window is the screen's own 640 x 480, a
// quarter of the default's to draw.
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
                          " --cooked " + cooked + " --state 6 --frames 20000 --size 640x480 --route " +
                          data.path("fight.route") + " >" + out + " 2>" + err;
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

// Pixels of the trophy capture that may differ from the golden one beyond a
// 2 % colour distance: lavapipe's rasterisation of the turned quad's edges.
constexpr long kTrophyShotPixels = 400;

// The result screen entered straight with KESTRELGRIND_DEV_TROPHY=0: the
// fixture's trophy 0 (model 5000, a grey quad) spins over the backdrop
// fight, with the validation layers on and silent.
TEST(FightScreensRoute, TheDevelopmentTrophyDrawsTheFixtureTrophy) {
  fixtures::DataFolder data{"dev_trophy_data"};
  fixtures::write_whole_data_folder(data);
  const std::string home = data.root + "_home", cooked = data.root + "_cooked", vk = data.root + "_vk";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(vk);
  const std::string log = render_test::enable_validation(vk);
  const std::string shot = data.root + "_trophy.png", out = data.root + "_stdout.txt", err = data.root + "_stderr.txt";
  const std::string cmd = "env HOME=" + home + " XDG_DATA_HOME=" + home +
                          "/data SDL_AUDIODRIVER=dummy KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_DEV_TROPHY=0"
                          " KESTRELGRIND_LUMEK_ROOT=" +
                          home + "/lumek " + binary() + " --data " + data.root + " --cooked " + cooked +
                          " --state 1e --frames 120 --capture " + shot + " >" + out + " 2>" + err;
  const int status = std::system(cmd.c_str());
  unsetenv("KESTRELGRIND_VK_VALIDATION");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(out) << read_text(err);
  std::istringstream told(read_text(err));
  for (std::string line; std::getline(told, line);)  // no failure of the manifest or the set
    EXPECT_TRUE(line.rfind("trophies: ", 0) && line.rfind("trophy ", 0)) << line;

  const std::string golden = fixtures::source_path(GOLDEN_DIR) + "/dev_trophy.png";
  if (std::getenv("DUSK_UPDATE_GOLDEN"))
    std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
  const long differing = render_test::compare_ae(shot, golden, "2%");
  EXPECT_GE(differing, 0) << "compare failed on " << shot;
  EXPECT_LE(differing, kTrophyShotPixels) << shot;
  // The trophy itself: grey where the quad stands, black beside it.
  int pixel_status = -1;
  const std::string pixels = fixtures::command_output(
      "convert '" + shot + "' -format '%[pixel:p{740,650}] %[pixel:p{1000,650}]' info:", "", &pixel_status);
  EXPECT_EQ(pixel_status, 0);
  const size_t space = pixels.find(' ');
  ASSERT_NE(space, std::string::npos) << pixels;
  EXPECT_EQ(pixels.substr(space + 1), "srgba(0,0,0,1)") << pixels;
  EXPECT_NE(pixels.substr(0, space), pixels.substr(space + 1)) << pixels;
  EXPECT_EQ(render_test::validation_errors(log), "") << log;
  for (const std::string& d : {home, cooked, vk, shot, out, err}) std::filesystem::remove_all(d);
}

}  // namespace fight_screens_route_test
