// The scene cameras (fixed-point and float readings) and the scene ending.
#include <gtest/gtest.h>

#include "src/tables/scene_tables.h"
#include "tests/tables/fight_test_packs.h"

namespace fight_scene_tables_test {

// Writes small camera and ending tables as text, puts them in a test core pack, runs the three
// scene loaders and checks what they store. The camera text goes through two loaders, one keeping
// curve values in fixed point for battle and one keeping them as floats, so one table can check
// both readings. The last test calls the loaders one by one to see each failure alone. F gives
// 16.16 fixed point, cut toward zero: F(2.5) is 163840.
constexpr int32_t F(double v) { return static_cast<int32_t>(v * 65536); }

struct Scenes {
  BattleSceneCameras battle;
  SceneCamera cameras[kSceneCount];
  SceneEnding ending;
  std::string error;
  bool ok = false;
};

// The loaders run in this order and stop at the first failure, so error holds that loader's
// message and later tables stay as constructed. The pack is destroyed before the return, so the
// results must not point into it.
Scenes load(const std::string& cameras, const std::string& ending) {
  fight_test::FightPacks packs;
  packs.core_tables["tables/scene_cameras.sexp"] = cameras;
  packs.core_tables["tables/scene_ending.sexp"] = ending;
  PackFile core = packs.core();
  Scenes s;
  s.ok = tables_load_battle_scene_cameras(s.battle, core, s.error) &&
         tables_load_scene_cameras(s.cameras, core, s.error) && tables_load_scene_ending(s.ending, core, s.error);
  core.destroy();
  return s;
}

const char kCurve[] = "(curve 0x4000 (times 0 70000 -1) (values 1.5 -0.25))";

TEST(FightSceneTables, BothReadingsOfTheSceneTable) {
  const std::string c = kCurve;
  const std::string cameras =
      "(scene 47 (camera (duration 9)))\n(scene -1 (camera (duration 9)))\n"
      "(scene (camera (duration 4)))\n"  // no STATE: scene 0
      "(scene 0x3 (relative 2) (camera (duration 30) (curves " +
      c + " " + c + " (noise 1) " + c + " " + c +
      ")))\n"
      "(scene 5 (camera (duration 12) (curves)) (root (translate " +
      c + " " + c + " " + c + ") (rotate x " + c +
      ")))\n"
      "(scene 6 (root (flags 0x7e0) (translate (none) " +
      c +
      ")))\n"
      "(scene 7 (relative 0) (camera))\n";
  Scenes s = load(cameras, "");
  ASSERT_TRUE(s.ok) << s.error;
  // The rows for scenes 47 and -1 carry duration 9; neither stops the load nor ends up in scene 0.
  EXPECT_EQ(s.battle.durations[0], 4);
  EXPECT_EQ(s.battle.durations[3], 30);
  EXPECT_FALSE(s.battle.entries[3].present);  // a camera without a root
  EXPECT_TRUE(s.cameras[3].valid);
  EXPECT_TRUE(s.cameras[3].relative);
  // Curve slots go by position: (noise 1) is no curve but still uses up slot 2, so the curves land
  // in 0, 1, 3 and 4.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.cameras[3].curves[i].present, i != 2 && i < 5) << i;
  const MotionCurve& fc = s.cameras[3].curves[0];
  EXPECT_EQ(fc.kind, 0x4000u);
  EXPECT_EQ(fc.times, (std::vector<int16_t>{0, 4464, -1}));  // 70000 cut to 16 bits
  EXPECT_EQ(fc.values, (std::vector<float>{1.5f, -0.25f}));

  const BattleSceneCamera& e = s.battle.entries[5];
  EXPECT_TRUE(e.present);
  EXPECT_TRUE(e.has_rotate);
  EXPECT_EQ(e.translate_z.values, (std::vector<Fixed>{F(1.5), F(-0.25)}));
  // The word x takes the first rotate slot, so the one curve after it lands in rotate_y.
  EXPECT_EQ(e.rotate_y.times, (std::vector<int16_t>{0, 4464, -1}));
  // A root without a camera: the battle table has it with duration 0; the presentation skips it.
  EXPECT_TRUE(s.battle.entries[6].present);
  EXPECT_FALSE(s.battle.entries[6].has_rotate);
  EXPECT_FALSE(s.battle.entries[6].translate_x.present);  // (none) is no curve form
  EXPECT_TRUE(s.battle.entries[6].translate_y.present);
  EXPECT_EQ(s.battle.durations[6], 0);
  EXPECT_FALSE(s.cameras[6].valid);
  EXPECT_TRUE(s.cameras[7].valid);
  EXPECT_FALSE(s.cameras[7].relative);
}

TEST(FightSceneTables, EndingShotsAndBeeps) {
  // Left without its closing bracket, which is added where the ending text is joined.
  std::string twenty = "(beeps";
  for (int i = 0; i < 20; ++i) twenty += " " + std::to_string(i);
  const std::string ending =
      "(shot 0x12 (length 2.5) (fade-in 0.5) (capture -1) (paper 1 2 3 4 5 6 7) (script 0x1A2B)"
      " (script-at 12))\n(shot 7 (route 3))\n(shot 19 (route 3))\n(shot)\n"
      "(shot 0x8 (length 1) (script 0))\n" +
      twenty + ")\n(beeps 99)\n";
  Scenes s = load("", ending);
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_TRUE(s.ending.loaded);
  // Shot numbers start at 8: 0x12 is 18, and 18 - 8 gives index 10. Shots 7 and 19 fall outside
  // the table.
  const EndingShot& last = s.ending.shots[10];
  EXPECT_EQ(last.length, F(2.5));
  EXPECT_EQ(last.capture, F(-1));
  EXPECT_EQ(last.route, 0);  // a shot form without (route ...) reads 0
  // The script number is not kept: 0x1A2B reads as 1 and 0 as 0.
  EXPECT_EQ(last.script, 1);
  EXPECT_EQ(last.script_at, F(12));
  EXPECT_EQ(std::vector<int32_t>(
                {last.paper_a, last.paper_fa, last.paper_b, last.paper_fb, last.paper_c, last.paper_fc, last.paper_fd}),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(s.ending.shots[0].script, 0);
  EXPECT_EQ(s.ending.shots[0].paper_a, 0);
  const EndingShot& absent = s.ending.shots[1];  // no form: the defaults
  EXPECT_EQ(absent.route, -1);
  EXPECT_EQ(absent.paper_a, -1);
  // Twenty beeps are given and the first 16 kept; the later (beeps 99) neither replaces them nor
  // adds to them.
  EXPECT_EQ(s.ending.beep_count, 16);
  EXPECT_EQ(s.ending.beeps[15], 15);
}

TEST(FightSceneTables, MissingTablesNameTheExtraction) {
  fight_test::FightPacks packs;
  packs.core_tables.erase("tables/scene_cameras.sexp");
  packs.core_tables["tables/scene_ending.sexp"] = "(shot 8";
  PackFile core = packs.core();
  BattleSceneCameras battle;
  SceneCamera cameras[kSceneCount];
  SceneEnding ending;
  std::string error;
  EXPECT_FALSE(tables_load_battle_scene_cameras(battle, core, error));
  EXPECT_EQ(error, "pack core has no tables/scene_cameras.sexp (run kg_extract --only scenes)");
  error.clear();
  EXPECT_FALSE(tables_load_scene_cameras(cameras, core, error));
  EXPECT_EQ(error, "pack core has no tables/scene_cameras.sexp (run kg_extract --only scenes)");
  error.clear();
  // A leftover count shows that a failed load still puts the ending back to its defaults.
  ending.beep_count = 3;
  EXPECT_FALSE(tables_load_scene_ending(ending, core, error));
  EXPECT_EQ(error, "can't parse tables/scene_ending.sexp (run kg_extract --only scenes)");
  EXPECT_EQ(ending.beep_count, 0);
  EXPECT_EQ(ending.shots[4].route, -1);
  core.destroy();
}

}  // namespace fight_scene_tables_test
