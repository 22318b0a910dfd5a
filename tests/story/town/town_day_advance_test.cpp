// The night: its length by cadence, accept, the printed line-up, the wrap
// of the cycle, the covered screen, the night sound stopped by the leave,
// the shop's new stock and a run without an audio engine.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "src/story/music.h"
#include "tests/story/town/town_hub_fixture.h"

namespace {

using namespace town_hub_test;

struct NightTest : TownFixture {
  void SetUp() override {
    TownFixture::SetUp();
    if (HasFatalFailure()) return;
    fe.story_tables.days[1].tournament[0] = 3;
    fe.story_tables.days[1].tournament[1] = -1;
    fe.story_tables.days[1].tournament[2] = 7;
  }
  // Updates after the set-up until the night line is printed; its text.
  int updates_to_night(std::string& line, int limit = 1000) {
    testing::internal::CaptureStdout();
    int n = 0;
    while (n < limit && fe.screen.phase == 1) {
      update();
      ++n;
    }
    line = testing::internal::GetCapturedStdout();
    return n;
  }
};

TEST_F(NightTest, WaitsFourSecondsOfUpdatesThenPrintsTheLineUp) {
  for (int32_t cadence : {60, 30}) {
    world->story.day = 0;
    set_cadence(24, cadence);
    enter(24, 30);
    EXPECT_EQ(fe.screen.night_timer, 0);
    update();
    ASSERT_EQ(fe.screen.phase, 1);
    std::string line;
    EXPECT_EQ(updates_to_night(line), 4 * cadence + 1) << cadence;
    EXPECT_EQ(line, "night: day 1, line-up 3 -1 7\n");
    EXPECT_EQ(world->story.day, 1);
    EXPECT_EQ(world->story.lineup[1], -1);
    EXPECT_EQ(ui.fade_state, 2u);  // covered at once
    EXPECT_EQ(fe.exit_code, -1);
    update();
    EXPECT_EQ(fe.exit_code, 0);
    update();
    EXPECT_EQ(world->story.day, 1);  // the day moves once a visit
    int32_t next = -1;
    ASSERT_TRUE(state_next_rule(fe, 24, 0, next));
    EXPECT_EQ(next, 13);
  }
}

TEST_F(NightTest, AcceptEndsTheNightAtOnceAndTheLeaveStopsItsSound) {
  world->story.day = 59;
  world->story.map_spin_money = 100;
  ui.fade_state = 2;
  enter(24, 30);
  update();
  EXPECT_EQ(ui.fade_state, 0u);
  EXPECT_EQ(plays_of(0, 43), 1);
  EXPECT_TRUE(sounding(0, 43));
  press(kA);
  std::string line;
  EXPECT_EQ(updates_to_night(line), 1);
  EXPECT_EQ(world->story.day, 0);  // after day 59 comes day 0
  EXPECT_EQ(world->story.map_spin_money, 0);
  EXPECT_EQ(line.rfind("night: day 0, line-up ", 0), 0u) << line;
  state_leave(fe, ui);
  EXPECT_FALSE(sounding(0, 43));
}

TEST_F(NightTest, DrawsTheShopsStockOnce) {
  fe.jukebox.menu_seed = 1234;
  Jukebox expect_box = fe.jukebox;
  auto expect_world = std::make_unique<World>(*world);
  music_jukebox_shuffle(expect_box, expect_world->profile.music);
  enter(24, 30);
  update();
  EXPECT_EQ(std::memcmp(&world->profile, &expect_world->profile, sizeof world->profile), 0);
  std::string line;
  updates_to_night(line);
  EXPECT_EQ(std::memcmp(&world->profile, &expect_world->profile, sizeof world->profile), 0);
}

TEST_F(NightTest, RunsWithoutAnAudioEngine) {
  ui.audio = nullptr;
  enter(24, 30);
  update();
  std::string line;
  EXPECT_EQ(updates_to_night(line), 4 * ui.cadence + 1);
  EXPECT_EQ(world->story.day, 1);
  update();
  EXPECT_EQ(fe.exit_code, 0);
  state_leave(fe, ui);
}

}  // namespace
