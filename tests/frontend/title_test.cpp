// The attract demo, the start prompt and the title menu on a front end the
// tests fill: cursors, timers at two cadences, cues, the grey versus item,
// the demo's tournament pick and the backdrop's float drift.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "src/frontend/title.h"
#include "src/world/pad.h"
#include "tests/frontend/screens_fixture.h"
#include "tests/fixtures/run_command.h"

namespace {

using screens_test::ScreenFixture;

constexpr uint16_t kDown = 0x2, kStart = 0x10, kBack = 0x20, kA = 0x100, kLeft = 0x4;

struct TitleTest : ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    // Items 0..4: lit 100 + 2i, plain 101 + 2i, placed 100 apart.
    numbers("title", "title_menu_sprites", {100, 101, 102, 103, 104, 105, 106, 107, 108, 109});
    numbers("title", "title_menu_at", {0, 0, 100, 0, 200, 0, 300, 0, 400, 0});
  }
  void title(int32_t from) {
    enter_as(21, from);
    title_screen_enter(fe, ui);
  }
};

TEST_F(TitleTest, MainCursorByPreviousState) {
  struct Case {
    int32_t from, cursor;
  } cases[] = {{6, 1}, {44, 1}, {26, 2}, {40, 0}, {17, 0}, {28, 0}};
  for (const Case& c : cases) {
    title(c.from);
    EXPECT_EQ(fe.screen.record<TitleScreen>().main_cursor, c.cursor) << c.from;
    EXPECT_EQ(fe.screen.record<TitleScreen>().sub_cursor, 3) << "no save in any slot: NEW GAME";
  }
  // A slot that does not load does not count as a save.
  fe.save_store.folder = root;
  audio_test::write_text(save_slot_path(fe.save_store, 1), "(not a save)");
  title(40);
  EXPECT_EQ(fe.screen.record<TitleScreen>().sub_cursor, 3);
}

TEST_F(TitleTest, PromptIdleAndTitleIdleAtTwoCadences) {
  for (int32_t cadence : {30, 60}) {
    ui.cadence = cadence;
    ui.fade_state = 0;
    enter_as(40, 2);
    title_return_enter(fe, ui);
    EXPECT_EQ(fe.screen.record<TitleScreen>().idle_timer, cadence * 30);
    steps(2 + cadence * 30 - 1, title_return_update);
    EXPECT_EQ(fe.screen.record<TitleScreen>().leave_mark, -1) << cadence;
    step(title_return_update);
    EXPECT_EQ(fe.screen.record<TitleScreen>().leave_mark, 1) << cadence;
    EXPECT_EQ(ui.fade_state, 1);
    steps(cadence / 2 + 2, title_return_update);
    EXPECT_EQ(fe.exit_code, 0) << "held black: to the attract demo";

    ui.fade_state = 0;
    title(26);
    const int32_t back_cues = plays(8);
    steps(2 + cadence * 75, title_screen_update);
    EXPECT_EQ(fe.exit_code, -1) << cadence;
    step(title_screen_update);
    EXPECT_EQ(fe.exit_code, 4) << cadence;
    EXPECT_EQ(fe.screen.record<TitleScreen>().leave_mark, 40);
    EXPECT_EQ(plays(8), back_cues) << "a timeout plays no cue";
  }
}

TEST_F(TitleTest, StartPromptPressGoesToTitleWithCue14) {
  ui.fade_state = 0;
  enter_as(40, 2);
  title_return_enter(fe, ui);
  steps(2, title_return_update);
  press(kStart);
  step(title_return_update);
  EXPECT_EQ(fe.exit_code, 1);
  EXPECT_EQ(fe.screen.record<TitleScreen>().leave_mark, 21);
  EXPECT_EQ(plays(14), 1);
  // The hand-over draws the prompt again, so the title shows no empty frame.
  ui.clear_draw_list();
  title_return_leave(fe, ui);
  EXPECT_EQ(drawn(3729).size(), 1u);
}

TEST_F(TitleTest, VersusGreyAndRefusedBelowTwoPads) {
  ui.fade_state = 0;
  title(6);  // cursor on versus
  steps(2, title_screen_update);
  ASSERT_EQ(fe.screen.phase, 2);
  ASSERT_EQ(drawn(103).size(), 1u);
  EXPECT_EQ(drawn(103)[0].colour, 0xFF404040u);
  EXPECT_EQ(drawn(101)[0].colour, 0xFFFFFFFFu);
  press(kA);
  step(title_screen_update);
  EXPECT_EQ(plays(8), 1);
  EXPECT_EQ(plays(5), 0);
  EXPECT_EQ(fe.screen.phase, 2);
  EXPECT_EQ(fe.exit_code, -1);

  ui.pad_count = 2;
  step(title_screen_update);
  EXPECT_EQ(drawn(103)[0].colour, 0xFFFFFFFFu);
  press(kA);
  step(title_screen_update);
  EXPECT_EQ(plays(5), 1);
  EXPECT_EQ(fe.screen.phase, 4);
  steps(40, title_screen_update);
  EXPECT_EQ(fe.exit_code, 2);
}

TEST_F(TitleTest, BackLeavesAtOnceWithCue8AndMenuFlow) {
  ui.fade_state = 0;
  title(40);
  step(title_screen_update);
  EXPECT_EQ(fe.screen.phase, 2) << "from the prompt: no fade";
  press(kBack);
  step(title_screen_update);
  EXPECT_EQ(fe.exit_code, 4);
  EXPECT_EQ(plays(8), 1);
  EXPECT_EQ(ui.fade_state, 0) << "no fade to the prompt";

  // Start opens the sub menu; down moves to LOAD (cue 3); back returns.
  title(40);
  step(title_screen_update);
  press(kA);
  step(title_screen_update);
  EXPECT_EQ(fe.screen.phase, 3);
  press(kDown);
  step(title_screen_update);
  EXPECT_EQ(fe.screen.record<TitleScreen>().sub_cursor, 4);
  EXPECT_EQ(plays(3), 1);
  press(kBack);
  step(title_screen_update);
  EXPECT_EQ(fe.screen.phase, 2);
  EXPECT_EQ(plays(8), 2);
  press(kA);
  step(title_screen_update);
  press(kA);
  step(title_screen_update);  // LOAD
  steps(40, title_screen_update);
  EXPECT_EQ(fe.exit_code, 1);
}

TEST_F(TitleTest, NewGameResetsTheOptions) {
  options = GameOptions{10, 20, {3, 4}, 1, 1};
  ui.fade_state = 0;
  title(40);
  step(title_screen_update);
  press(kA);
  step(title_screen_update);
  press(kA);
  step(title_screen_update);
  EXPECT_EQ(fe.screen.record<TitleScreen>().pending_exit, 0);
  EXPECT_EQ(options.music_volume, 255);
  EXPECT_EQ(options.se_volume, 225);
  EXPECT_EQ(options.screen_shift[0], 0);
  EXPECT_EQ(options.vibration, 0);
  EXPECT_EQ(world->story.money, 20000);
  steps(40, title_screen_update);
  EXPECT_EQ(fe.exit_code, 0);
}

TEST_F(TitleTest, DemoTimerDirectionsAndButtons) {
  numbers("attract", "attract_demo_tournaments", {7, 8, 9, 10, 11, 12});
  numbers("attract", "attract_next_areas", {1, 2, 3, 4, 5, 0, 0, 0});
  for (int32_t cadence : {30, 60}) {
    ui.cadence = cadence;
    ui.fade_state = 2;
    world->story.area_selected = 7;
    enter_as(1, 2);
    step(attract_screen_update);
    EXPECT_EQ(fe.demo_timer, cadence * 60);
    EXPECT_EQ(world->story.area_selected, 0);
    EXPECT_GE(fe.demo_tournament, 7);
    EXPECT_LE(fe.demo_tournament, 12);
    EXPECT_EQ(fe.fight.fight_request, 2);
    steps(3, attract_screen_update);
    EXPECT_EQ(fe.screen.phase, 1) << "waits for the run loop to take the request";
    fe.fight.fight_request = 0;  // a failed start: the demo runs on
    step(attract_screen_update);
    steps(cadence / 2 + 1, attract_screen_update);
    ASSERT_EQ(fe.screen.phase, 3);
    const int32_t left = fe.demo_timer;
    press(kLeft | kDown);
    step(attract_screen_update);
    EXPECT_EQ(fe.exit_code, -1) << "directions alone do not end the demo";
    EXPECT_EQ(drawn(3729).size(), 1u);
    steps(left - 2, attract_screen_update);
    EXPECT_EQ(fe.screen.phase, 3);
    step(attract_screen_update);
    EXPECT_EQ(fe.screen.phase, 4);
    steps(cadence / 2 + 2, attract_screen_update);
    EXPECT_EQ(fe.exit_code, 0);
  }
  enter_as(1, 2);
  ui.fade_state = 0;
  fe.screen.phase = 3;
  fe.demo_timer = 100;
  press(kBack);
  step(attract_screen_update);
  EXPECT_EQ(fe.exit_code, 1);
  EXPECT_EQ(fe.screen.phase, 5);

  world->story.area_selected = 3;
  attract_screen_leave(fe, ui);
  EXPECT_EQ(world->story.area_selected, 4);
  EXPECT_EQ(fe.fight.end_fight, 1);
  EXPECT_EQ(fe.demo_tournament, -1);
}

TEST(AttractDemoPick, NonNegativeRemainder) {
  const std::vector<double> t = {10, 11, 12, 13, 14, 15};
  struct Case {
    int32_t r, want;
  } cases[] = {{0, 10}, {5, 15}, {6, 10}, {32767, 11}, {-1, 15}, {-6, 10}, {-7, 15}, {INT32_MIN, 14}};
  for (const Case& c : cases) EXPECT_EQ(attract_demo_pick(t, c.r), c.want) << c.r;
  EXPECT_EQ(attract_demo_pick({1, 2, 3, 4, 5}, 3), -1);
  EXPECT_EQ(attract_demo_pick({1, 2, 3, 4, 5, 6, 7}, 3), -1);
}

// The strips drift in float steps of 0.2; Python's float32 model gives the
// same whole parts (a double would be one short after 100 steps).
TEST(TitleBackdrop, ScrollMatchesFloat32Model) {
  const int counts[] = {100, 1000, 3200, 3300, 5000};
  std::string cmd = fixtures::python_script(DUSK_TEST_MODELS "/backdrop_scroll.py");
  for (int n : counts) cmd += " " + std::to_string(n);
  int status = -1;
  const std::string out = fixtures::command_output(cmd, &status);
  ASSERT_EQ(status, 0) << out;
  std::istringstream lines(out);
  Ui ui;
  LayoutTable backdrop;
  backdrop.name = "title_backdrop_sprites";
  ui.layout_cache["title"].push_back(backdrop);
  for (int n : counts) {
    int got_n = 0, single = 0, wide = 0;
    lines >> got_n >> single >> wide;
    ASSERT_EQ(got_n, n);
    float scroll = 0;
    for (int i = 0; i < n; ++i) title_draw_backdrop(ui, scroll);
    EXPECT_EQ(static_cast<int>(scroll), single) << n;
    if (n == 100) {
      EXPECT_EQ(wide, 19);
    }
  }
}

}  // namespace

namespace {

// The front door through the tick and the dispatch: the prompt, the title,
// NEW GAME and the new game's states up to the opening movie.
struct RouteTest : ScreenFixture {
  std::string log;
  void ticks(int n, uint16_t first_press = 0) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < n; ++i) {
      ui.clear_draw_list();
      if (i == 0) press(first_press);
      frontend_tick(fe, ui);
      ui.pad = PadState{};
    }
    log += testing::internal::GetCapturedStdout();
  }
  std::vector<int> states() const {
    std::vector<int> out;
    for (size_t at = log.find("state 0x"); at != std::string::npos; at = log.find("state 0x", at + 1))
      out.push_back(std::stoi(log.substr(at + 8), nullptr, 16));
    return out;
  }
};

TEST_F(RouteTest, PromptTitleNewGameToTheOpeningMovie) {
  fe.pending = 40;
  ui.fade_state = 0;
  ticks(4);
  ticks(3, kStart);
  ticks(2);
  ticks(1, kA);  // START opens the sub menu on NEW GAME
  EXPECT_EQ(fe.current, 21);
  EXPECT_EQ(fe.screen.phase, 3);
  EXPECT_EQ(fe.screen.record<TitleScreen>().sub_cursor, 3);
  ticks(80, kA);
  const std::vector<int> want = {40, 21, 28, 9, 46, 25};
  std::vector<int> got = states();
  if (got.size() > want.size()) got.resize(want.size());
  EXPECT_EQ(got, want) << log;
  EXPECT_TRUE(fe.new_game);
}

}  // namespace
