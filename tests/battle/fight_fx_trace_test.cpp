// The fight effects' trace of scripted shots in the real program under Xvfb:
// a versus fight on the armed whole data folder in which a battle script
// holds seat 0's arm trigger for two volleys, whose shots burst on the floor
// ahead. The "fx step" lines, the muzzle and impact events, match
// tests/battle/golden/fight_fx_shots.txt (DUSK_WRITE_GOLDEN=1 writes it
// again).
#include <gtest/gtest.h>

#include <string>

#include "tests/app/program_route.h"
#include "tests/fixtures/golden_text.h"
#include "tests/fixtures/run_command.h"

namespace {

struct FightFxTrace : program_route::ProgramRoute {
  FightFxTrace() : ProgramRoute("fight_fx_trace_data") {
    args = " --size 160x120 --vs 2";
    armed = true;
  }
};

TEST_F(FightFxTrace, ScriptedShotsPrintTheGoldenMuzzleAndImpactLines) {
  // 0x8000 is arm A's trigger in the versus seats' default button map: ten
  // steps raise the arm, then the volley fires and fires again after its
  // refire of 10.
  data.write("fire.pad", "24 0 0 0 0 0x8000\n");
  args += " --battle-script " + data.path("fire.pad");
  int code = -1;
  const std::string text = run("6 40 quit\n", "6", "KESTRELGRIND_DEV_FAST=8 KESTRELGRIND_FX_TRACE=1", code);
  ASSERT_EQ(code, 0) << text;
  const std::string lines = fixtures::lines_starting(text, "fx step ");
  EXPECT_NE(lines.find(" combat muzzle slot 0 "), std::string::npos) << text;
  EXPECT_NE(lines.find(" combat impact slot 0 "), std::string::npos) << text;
  const std::string path = fixtures::source_path(GOLDEN_DIR) + "/fight_fx_shots.txt";
  std::string golden;
  if (fixtures::golden_text(path, lines, golden)) GTEST_SKIP() << "wrote " << path;
  EXPECT_EQ(lines, golden);
}

}  // namespace
