// The lobby in the real program under Xvfb with two SDL virtual pads: both
// join, the start question is answered yes, seat 1 takes the first preset
// and seat 2 the stored build of the save folder, pair 1 variant 1 is
// chosen and the fight starts in state 6 with those builds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/versus/vs_files.h"
#include "tests/fixtures/fight_tables.h"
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

// frame:pad:button:hold. The state is entered on the first frame and the
// fixture's states run at 60 updates a second: joining opens at update 122,
// the build pick at about 370, the area select at about 555.
constexpr const char* kPresses =
    "150:0:a:3,160:1:a:3,"                              // both pads join
    "200:0:a:3,230:0:a:3,"                              // start, then yes
    "400:0:a:3,"                                        // seat 1: the first preset
    "410:1:right:3,420:1:right:3,430:1:right:3,"        // seat 2: on to the stored build
    "460:1:a:3,490:0:a:3,"                              // ready, then yes
    "620:0:right:3,680:0:a:3,720:0:right:3,760:0:a:3";  // pair 1, variant 1

TEST(VersusLobbyRun, TwoPadsJoinPickAndStartTheFight) {
  fixtures::DataFolder data{"versus_lobby_run_data"};
  fixtures::write_whole_data_folder(data);
  // Area 3 (pair 1, variant 1) as the sample folder adds stages.
  StageTable stages = fixtures::whole_stage_table();
  std::string manifest = read_text(data.path("manifest.sexp")) + fixtures::write_whole_stage(data, 3, stages);
  const std::string nav_form = fixtures::fight_nav_manifest_form();
  if (const size_t at = manifest.find(nav_form); at != std::string::npos)
    manifest.replace(at, nav_form.size(), fixtures::fight_nav_manifest_form(24, "0 3"));
  data.write(fixtures::kFightNavFile, fixtures::fight_nav_text(24, "0 3"));
  data.write("manifest.sexp", manifest);
  data.write("tables/stage_scene.sexp", fixtures::stage_scene_text(stages));
  const std::string home = data.root + "_home", cooked = data.root + "_cooked", saves = data.root + "_saves";
  std::filesystem::create_directories(home);
  VsSave stored;
  stored.name = "duel";
  stored.written = 1700000000;
  stored.build.back_a.id = stored.build.back_b.id = -1;
  std::string error;
  ASSERT_TRUE(vs_write_save(SaveStore{saves}, stored, error)) << error;
  const std::string out = data.root + "_stdout.txt", err = data.root + "_stderr.txt";
  const std::string cmd = "env HOME=" + home + " XDG_DATA_HOME=" + home +
                          "/data SDL_AUDIODRIVER=dummy KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_PADS=2"
                          " KESTRELGRIND_PAD_PRESS=" +
                          kPresses + " KESTRELGRIND_SAVE_DIR=" + saves + " KESTRELGRIND_LUMEK_ROOT=" + home +
                          "/lumek " + binary() + " --data " + data.root + " --cooked " + cooked +
                          " --state 2c --frames 1100 >" + out + " 2>" + err;
  const int status = std::system(cmd.c_str());
  const std::string text = read_text(out);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text << read_text(err);

  std::vector<std::string> joins, slots;
  std::vector<int> states;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    unsigned s = 0;
    if (std::sscanf(line.c_str(), "state 0x%x ", &s) == 1) states.push_back(static_cast<int>(s));
    if (line.rfind("vs: Pad", 0) == 0) joins.push_back(line.substr(0, line.find(" (update")));
    if (line.rfind("vs: slot", 0) == 0) slots.push_back(line);
  }
  EXPECT_EQ(joins, (std::vector<std::string>{"vs: Pad 1 joins as seat 1", "vs: Pad 2 joins as seat 2"})) << text;
  ASSERT_GE(states.size(), 2u) << text;
  EXPECT_EQ(states[0], 44);
  EXPECT_EQ(states[1], 6) << text;
  ASSERT_EQ(slots.size(), 2u) << text << read_text(err);
  // Seat 1 plays the first preset (the layout's loadout, 0 in the fixture);
  // seat 2 the stored build, numbered after the roster's loadouts.
  EXPECT_EQ(slots[0], "vs: slot 0 seat 0 build 0");
  EXPECT_EQ(slots[1].rfind("vs: slot 1 seat 1 build ", 0), 0u);
  EXPECT_NE(slots[1], "vs: slot 1 seat 1 build 0") << "the stored build, not a preset";
  EXPECT_NE(text.find("\nstage 3 "), std::string::npos) << "pair 1 variant 1\n" << text;
}

}  // namespace
