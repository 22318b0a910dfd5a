// The fight effects in the real program under Xvfb: a two-seat fight on the
// whole data folder (the story fight of the fixture has no opponent) in
// which the route destroys the first seat's machine, captured after the
// kill, with the wreck's fire and smoke over the fight, against a golden
// capture beside this file (tests/app/golden/fight_after_kill.png;
// DUSK_UPDATE_GOLDENS=1 writes it again), with the validation layers silent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/app/program_route.h"
#include "tests/fixtures/capture_checks.h"
#include "tests/fixtures/run_command.h"

namespace fight_effects_shot_test {

struct FightEffectsShot : program_route::ProgramRoute {
  FightEffectsShot() : ProgramRoute("fight_effects_shot_data") { args = " --size 480x360 --vs 2"; }
};

// Pixels that may differ beyond a 3 % colour distance: the software device's
// rounding at billboard edges.
constexpr long kAllowedPixels = 200;

// The most emitters that any "fx update" line after the route's kill reports.
int emitters_after_kill(const std::string& text) {
  std::istringstream in(text);
  bool killed = false;
  int most = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("route: ", 0) == 0 && line.find(": die") != std::string::npos) killed = true;
    int update = 0, emitters = 0;
    if (killed && std::sscanf(line.c_str(), "fx update %d: %d emitters", &update, &emitters) == 2)
      most = std::max(most, emitters);
  }
  return most;
}

TEST_F(FightEffectsShot, TheFightAfterTheKillMatchesItsGoldenCapture) {
  const program_route::ValidationOn validation(out_dir);
  int code = -1;
  // "die" gives the first seat's whole durability to the nearest machine,
  // the other seat's, once the entry scenes are over.
  const std::string text = run("6 800 die\n6 40 shot:after_kill.png\n6 2 quit\n", "6",
                               "KESTRELGRIND_DEV_FAST=8 KESTRELGRIND_FX_TRACE=1", code);
  ASSERT_EQ(code, 0) << text;
  EXPECT_EQ(render_test::validation_errors(validation.log), "");
  EXPECT_GT(emitters_after_kill(text), 0) << text;
  const std::string shot = out_dir + "/after_kill.png", golden = fixtures::source_path(GOLDEN_DIR) + "/fight_after_kill.png";
  ASSERT_TRUE(std::filesystem::exists(shot)) << text;
  if (std::getenv("DUSK_UPDATE_GOLDENS")) {
    std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "wrote " << golden;
  }
  const long differing = render_test::compare_ae(shot, golden, "3%");
  EXPECT_GE(differing, 0);
  EXPECT_LE(differing, kAllowedPixels) << shot << " against " << golden;
}

}  // namespace fight_effects_shot_test
