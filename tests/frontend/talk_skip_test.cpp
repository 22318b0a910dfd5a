// Talk skipping, the developer overrides, the talk chain and the story dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/packs/pack_library.h"
#include "src/saves/saves.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/start_tables.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

const char* const kDevVars[] = {"KESTRELGRIND_DEV_BUILDS", "KESTRELGRIND_DEV_MONEY",  "KESTRELGRIND_DEV_CARRY",
                                "KESTRELGRIND_DEV_DROP",   "KESTRELGRIND_DEV_WON",    "KESTRELGRIND_DEV_BEATEN",
                                "KESTRELGRIND_DEV_DAY",    "KESTRELGRIND_TALK_CHAIN", "KESTRELGRIND_STORY_DUMP"};

struct SkipFixture : ::testing::Test {
  std::unique_ptr<World> world = std::make_unique<World>();
  FrontEnd fe;
  Ui ui;

  void SetUp() override {
    for (const char* v : kDevVars) unsetenv(v);
    fe.world = world.get();
    fe.story_tables = fixtures::sample_story_tables();
    fe.roster_tables = fixtures::sample_roster_tables();
  }
  void TearDown() override {
    for (const char* v : kDevVars) unsetenv(v);
  }
  // One enabled talk row: leaving `src` for `dst` plays `talk`.
  void talk_row(int row, int talk, int src, int dst, int repeat = 1) {
    std::vector<EventTrigger>& t = fe.story_tables.triggers;
    for (EventTrigger& r : t) r.enabled = r.state == talk ? 0 : r.enabled;
    t[static_cast<size_t>(row)] = EventTrigger{};
    t[static_cast<size_t>(row)].state = talk;
    t[static_cast<size_t>(row)].src = src;
    t[static_cast<size_t>(row)].dst = dst;
    t[static_cast<size_t>(row)].repeat = static_cast<int8_t>(repeat);
  }
};

// ---- skipping ----

TEST_F(SkipFixture, AChainThatComesBackToItselfEndsOnItsSecondVisit) {
  for (EventTrigger& r : fe.story_tables.triggers) r.enabled = 0;
  // A repeatable row whose destination is its own talk: the chain's end
  // leads back to the talk, but the memory is gone by then, so the row does
  // not fire again and the skipping stops short of its limit.
  talk_row(0, 0x30, 1, 0x30, -1);
  fe.conversations_skipped = true;
  fe.current = 1;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  state_change(fe, ui, 0x30);
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // No script here: each visit's load tells its failure.
  size_t visits = 0;
  for (size_t at = 0; (at = err.find("talk: can't open", at)) != std::string::npos; ++at) ++visits;
  EXPECT_EQ(visits, 2u) << err;
  EXPECT_EQ(err.find("skip chain stopped"), std::string::npos) << err;
  EXPECT_NE(err.find("front end: no state 0x9f to enter\n"), std::string::npos) << err;
  EXPECT_EQ(fe.pending, 40);
  EXPECT_EQ(ui.fade_state, 2u) << "skipped talks leave the screen black";
}

TEST_F(SkipFixture, SkippingNeedsTheSettingOrTheOneShotAndAnEnabledRow) {
  for (EventTrigger& r : fe.story_tables.triggers) r.enabled = 0;
  talk_row(0, 0x30, 1, 2);
  struct Case {
    bool setting, once, enabled;
    int entered;
  } cases[] = {
      {false, false, true, 0x30},
      {true, false, true, 2},  // the script fails to load here: it counts as skipped
      {false, true, true, 2},
      {true, false, false, 0x30},
  };
  for (const Case& c : cases) {
    // As when leaving 1 for 2 played the talk.
    world->story = StoryProgress{};
    world->story.talk_src = 1;
    world->story.talk_dst = 2;
    world->story.events_done[0] = 1;
    fe.story_tables.triggers[0].enabled = c.enabled;
    fe.conversations_skipped = c.setting;
    fe.skip_talk_once = c.once;
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_skip_talk_states(fe, ui, 0x30), c.entered) << c.setting << c.once << c.enabled;
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fe.skip_talk_once) << "consumed whatever followed";
  }
}

TEST_F(SkipFixture, ASkippedTalkRunsAlikeOnEveryFrame) {
  fixtures::DataFolder d("talk-dry-run");
  d.write("text/talk.sexp", "(text 1 \"HELLO\")\n");
  d.write("scripts/talk_30.sexp", "(script talk_30 (state 0x30) (text 1 (speed 2)) (wait 30) (end))\n");
  ui.data_folder = d.root;
  fe.talk_view.font = &ui.font;
  for (EventTrigger& r : fe.story_tables.triggers) r.enabled = 0;
  talk_row(0, 0x30, 1, 2);
  auto skipped_line = [&](uint32_t frame) {
    world->story = StoryProgress{};
    world->story.talk_src = 1;
    world->story.talk_dst = 2;
    world->story.events_done[0] = 1;
    fe.skip_talk_once = true;
    ui.frame_counter = frame;
    testing::internal::CaptureStdout();
    EXPECT_EQ(state_skip_talk_states(fe, ui, 0x30), 2);
    return testing::internal::GetCapturedStdout();
  };
  // The dry run's fast input passes the text and the wait at once, and the
  // end comes on the second step; a frame count with its top bit set must
  // not make the talk non-interactive.
  fe.tick = 1234567;
  fe.states[0x30].name = "talk-0x30";
  const std::string first = skipped_line(0);
  char expected[96];
  std::snprintf(expected, sizeof expected, "state 0x%x %s skipped (%d frames unseen, update %d)\n", 0x30u,
                fe.states[0x30].name.c_str(), 2, fe.tick);
  EXPECT_EQ(first, expected);
  EXPECT_EQ(skipped_line(0x80000001u), first);
}

// The skip loads its scripts for the dry run alone; each still takes the
// steps of its whole script, portraits and all, and a later talk of the
// chain the steps of its own.
TEST_F(SkipFixture, ASkippedTalkTakesTheStepsOfItsWholeScript) {
  fixtures::DataFolder d("talk-skip-steps");
  d.write("text/talk.sexp", "(text 1 \"HELLO{press}\")\n(text 2 \"HE\")\n");
  const char* const bodies[] = {
      "(text 1 (speed 3) (flags 0x80000000)) (portrait 0 0 (fade-in)) (page-wait) (delay 5) (wait 4)"
      " (sprite 2 (at 1 2)) (text 2 (speed 0)) (page-wait) (op 11 3) (wait 0) (text 1 (speed 1)) (end)",
      "(text 2 (speed 2)) (wait 1) (page-wait) (page-wait) (text 1) (wait 2)",
  };
  ui.data_folder = d.root;
  fe.talk_view.font = &ui.font;
  for (EventTrigger& r : fe.story_tables.triggers) r.enabled = 0;
  talk_row(0, 0x30, 1, 2);
  talk_row(1, 0x31, 1, 2);
  std::string expected;
  for (int i = 0; i < 2; ++i) {
    const int state = 0x30 + i;
    const std::string name = "talk_3" + std::to_string(i);
    d.write("scripts/" + name + ".sexp", "(script " + name + " " + bodies[i] + ")\n");
    TalkScript whole;
    std::string error;
    ASSERT_TRUE(talk_load_script(whole, ui.font, d.root, name, error)) << error;
    ASSERT_FALSE(whole.texts.empty());
    fe.states[state].name = name;
    char line[96];
    std::snprintf(line, sizeof line, "state 0x%x %s skipped (%d frames unseen, update %d)\n",
                  static_cast<unsigned>(state), name.c_str(), talk_dry_run(whole, fe.talk_view, 0), fe.tick);
    expected += line;
  }
  world->story = StoryProgress{};
  world->story.talk_src = 1;
  world->story.talk_dst = 2;
  world->story.events_done[0] = 1;
  fe.conversations_skipped = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(state_skip_talk_states(fe, ui, 0x30), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

// ---- the overrides ----

TEST(IntList, StopsAtTheFirstTextThatIsNoNumber) {
  struct Case {
    const char* text;
    std::vector<int32_t> values;
  } cases[] = {
      {"3,x,4", {3}}, {"99,2", {99, 2}}, {"", {}}, {" 7, 8", {7, 8}}, {"5,,6", {5}}, {"1;2", {1}}, {"-3,0x4", {-3, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(frontend_parse_int_list(c.text), c.values) << c.text;
}

TEST_F(SkipFixture, DevBuildsFillGaragesFromPresetsInOrder) {
  fe.parts.vantoors.resize(2);
  fe.parts.vantoors[0].body = 5;
  fe.parts.vantoors[1].body = 6;
  fe.parts.vantoors[1].chip = 8;
  world->garages.unlocked = 0;
  // 9 and -1 name no preset and use up no garage.
  setenv("KESTRELGRIND_DEV_BUILDS", "1,9,-1,0", 1);
  frontend_apply_dev_overrides(fe);
  const Garages& g = world->garages;
  EXPECT_EQ(g.unlocked, 3u);
  EXPECT_EQ(g.selected, 0);
  EXPECT_EQ(g.items[g.garages[0].body].part, 6);
  EXPECT_EQ(g.items[g.garages[0].chip].part, 8);
  EXPECT_EQ(g.items[g.garages[1].body].part, 5);
  EXPECT_EQ(g.garages[1].chip, -1);

  // With no preset named the selection is cleared.
  setenv("KESTRELGRIND_DEV_BUILDS", "7", 1);
  frontend_apply_dev_overrides(fe);
  EXPECT_EQ(world->garages.selected, -1);
}

// The presets of the cooked whole data folder, read as the front end reads
// them: preset 0 is armed and its legs carry it.
TEST_F(SkipFixture, DevBuildsFromTheCookedFolderGiveAReadySelectedGarage) {
  fixtures::DataFolder d("dev_builds_catalog");
  fixtures::write_whole_data_folder(d);
  PackLibrary packs;
  std::string error;
  ASSERT_TRUE(packs.open(d.root, d.root + "/cache", error)) << error;
  ASSERT_TRUE(load_ui_images(ui, d.root, packs, error)) << error;
  ASSERT_TRUE(fe.parts.load(ui, error)) << error;
  save_default_garages(world->garages);
  setenv("KESTRELGRIND_DEV_BUILDS", "0", 1);
  frontend_apply_dev_overrides(fe);
  EXPECT_EQ(world->garages.selected, 0);
  EXPECT_EQ(garage_status(fe.parts, world->garages, 0), kGarageCore | kGarageSelected | kGarageReady);
  EXPECT_TRUE(garage_core_ready(world->garages, 0));
}

TEST_F(SkipFixture, WonDayMoneyAndBeaten) {
  setenv("KESTRELGRIND_DEV_WON", "class", 1);
  testing::internal::CaptureStdout();
  frontend_apply_dev_story(fe);
  // A won text that names nothing still builds the day's line-up.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("dev: day 0, line-up"), std::string::npos);
  for (int8_t w : world->story.tournament_won) EXPECT_EQ(w, 0);

  setenv("KESTRELGRIND_DEV_WON", "story", 1);
  setenv("KESTRELGRIND_DEV_DAY", "-1", 1);
  setenv("KESTRELGRIND_DEV_BEATEN", "1", 1);
  testing::internal::CaptureStdout();
  frontend_apply_dev_story(fe);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(world->story.day, 59);
  EXPECT_EQ(world->story.tournament_won[3], 1);
  EXPECT_EQ(world->story.tournament_won[48], 1);
  EXPECT_EQ(world->story.tournament_won[11], 0);
  EXPECT_NE(out.find(", beaten\n"), std::string::npos) << out;

  for (const char* v : kDevVars) unsetenv(v);
  setenv("KESTRELGRIND_DEV_DAY", "61", 1);
  testing::internal::CaptureStdout();
  frontend_apply_dev_story(fe);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(world->story.day, 1);

  unsetenv("KESTRELGRIND_DEV_DAY");
  setenv("KESTRELGRIND_DEV_MONEY", "-5", 1);
  testing::internal::CaptureStdout();
  frontend_apply_dev_story(fe);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "money alone builds no line-up";
  EXPECT_EQ(world->story.money, -5);
}

TEST_F(SkipFixture, CarryAndDrop) {
  struct Carry {
    const char* text;
    int value;
    int mask;
  } carries[] = {{"5", 5, 0}, {"7,5", 7, 5}};
  for (const Carry& c : carries) {
    setenv("KESTRELGRIND_DEV_CARRY", c.text, 1);
    frontend_apply_dev_overrides(fe);
    const StoryCarry& k = world->story.carry;
    EXPECT_EQ(k.carry_valid, 1);
    EXPECT_EQ(k.carry_durability, c.value);
    for (int p = 0; p < 4; ++p) {
      const bool b = (c.mask >> p) & 1;
      EXPECT_EQ(k.carry_broken[p], b) << c.text << p;
      EXPECT_EQ(k.carry_fitted[p], !b) << c.text << p;
      EXPECT_EQ(k.carry_ammo[p], b ? 0u : 0x30000u) << c.text << p;
    }
  }
  unsetenv("KESTRELGRIND_DEV_CARRY");

  struct Drop {
    const char* text;
    bool body, legs, arms, backs, chip;
  } drops[] = {
      {"backs and chip", false, false, false, true, true},
      {"back", false, false, false, false, false},
      {"body,legs,arms", true, true, true, false, false},
  };
  for (const Drop& d : drops) {
    Garages& gs = world->garages;
    gs = Garages{};
    Garage& g = gs.garages[0];
    int16_t slot = 0;
    for (int16_t* s : {&g.body, &g.leg, &g.arm[0], &g.arm[1], &g.back[0], &g.back[1], &g.chip}) {
      *s = slot;
      gs.items[slot].garage = 0;
      gs.items[slot].kind = 1;
      ++slot;
    }
    setenv("KESTRELGRIND_DEV_DROP", d.text, 1);
    frontend_apply_dev_overrides(fe);
    const bool dropped[7] = {d.body, d.legs, d.arms, d.arms, d.backs, d.backs, d.chip};
    const int16_t slots[7] = {g.body, g.leg, g.arm[0], g.arm[1], g.back[0], g.back[1], g.chip};
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(slots[i], dropped[i] ? -1 : i) << d.text << i;
      EXPECT_EQ(gs.items[i].garage, dropped[i] ? -1 : 0) << d.text << i;
      EXPECT_EQ(gs.items[i].kind, 1) << "the part stays in stock";
    }
  }
}

// ---- the talk chain ----

TEST_F(SkipFixture, TalkChainNeedsAllSixFields) {
  TalkChainRequest r;
  EXPECT_FALSE(frontend_parse_talk_chain("30 31 won 1-3 done 0", r));
  EXPECT_FALSE(frontend_parse_talk_chain(nullptr, r));
  ASSERT_TRUE(frontend_parse_talk_chain("30 31 won 1-3 done 0-2", r));
  EXPECT_EQ(r.from, 0x30);
  EXPECT_EQ(r.to, 0x31);

  for (EventTrigger& t : fe.story_tables.triggers) t.enabled = 0;
  talk_row(5, 0x40, 0x30, 0x31);
  fe.story_tables.triggers[5].prereq_first = 1;
  fe.story_tables.triggers[5].prereq_last = 2;
  setenv("KESTRELGRIND_TALK_CHAIN", "30 31 won 1-3 done 0-2", 1);
  frontend_apply_talk_chain(fe, ui);
  EXPECT_EQ(world->story.money, 20000);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(world->story.tournament_won[i], i >= 1 && i <= 3) << i;
  EXPECT_EQ(world->story.events_done[0] & 0x7u, 0x7u);
  EXPECT_EQ(fe.pending, 0x40) << "the triggers judge the step from 0x30 to 0x31";
}

// ---- the story dump ----

TEST_F(SkipFixture, StoryDumpReplacesTheFileWholeOrReportsAndKeepsTheOld) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("frontend_dump_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "dump.txt").string();
  std::ofstream(path) << "old\n";
  fe.current = 0x28;
  fe.previous = 0x2;
  world->story.events_done[0] = 0x5;
  setenv("KESTRELGRIND_STORY_DUMP", path.c_str(), 1);
  EXPECT_TRUE(frontend_write_story_dump(fe));
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  // The save text of the progress follows, with the game options and time 0.
  GameOptions options;
  options.vibration = 1;
  fe.game_options = &options;
  world->story.talk_src = 0x40;  // the dump's line, never the save's
  EXPECT_TRUE(frontend_write_story_dump(fe));
  text.str("");
  text << std::ifstream(path).rdbuf();
  auto image = std::make_unique<SaveImage>();
  save_capture_image(*image, *world, options, 0);
  world->story.talk_src = 159;
  EXPECT_EQ(text.str(),
            "state 0x28 previous 0x2\n"
            "talk_src 0x40 talk_dst 0x9f class_wins_at_entry 0 ranker_wins_at_entry 0\n"
            "done rows 0 2\n" +
                save_format_text(*image));
  EXPECT_NE(text.str().find("(vibration 1)"), std::string::npos);
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  // A folder in the way: the rename fails, the folder stays and the line says so.
  const std::string blocked = (dir / "taken").string();
  fs::create_directories(blocked + "/inside");
  setenv("KESTRELGRIND_STORY_DUMP", blocked.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(frontend_write_story_dump(fe));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "story dump: can't write " + blocked + "\n");
  EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
  EXPECT_FALSE(fs::exists(blocked + ".tmp"));

  setenv("KESTRELGRIND_STORY_DUMP", (dir / "no" / "such" / "dump").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(frontend_write_story_dump(fe));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("story dump: can't write"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
