// The options menu and the sound settings on small tables: the rows and
// their hit boxes, the cursor by the state the menu came from, the exit by
// options_return, back, the defaults, the level limits and the sound test's
// banks.
#include "src/frontend/options.h"

#include "src/settings/pcconfig_help.h"

#include "tests/frontend/screen_fixture.h"

namespace options_test {

constexpr uint16_t kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8, kA = 0x100, kB = 0x200;

struct Options : fixtures::ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    // Rows at x 100 from y 100, 40 apart: row i at 80 + 40 i.
    table("options", "options_item_positions").numbers = {100, 100, 0, 140, 0, 0, 0, 0, 0, 0, 0, 0};
    table("options", "options_item_sprites").numbers.assign(12, 1);
    // The sound rows: image 1 (100 x 20) at x 200, y 100 + 40 i.
    table("sound_config", "sound_config_items").numbers.assign(8, 1);
    table("sound_config", "sound_config_items_at").numbers = {200, 100, 200, 140, 200, 180, 200, 220};
    ui.images.images.resize(2);
    ui.images.images[1].x1 = 100;
    ui.images.images[1].y1 = 20;
  }
  const OptionsScreen& r() const { return fe.screen.record<OptionsScreen>(); }
  void press(uint16_t b) { update({.pressed = b, .repeat = b}); }
  void open(int32_t from) {
    enter(26, from);
    ASSERT_TRUE(run_to_phase(2));
  }
  // Runs the fade out; the exit code once the screen is held black.
  int32_t leave_code() {
    for (int i = 0; i < 100 && fe.exit_code < 0; ++i) update();
    return fe.exit_code;
  }
};

TEST_F(Options, CursorByPreviousStateAndExitByOptionsReturn) {
  struct Case {
    int32_t from, cursor;
  } cursors[] = {{0, 3}, {16, 2}, {35, 1}, {160, 5}, {21, 0}, {39, 0}, {13, 0}};
  for (const Case& c : cursors) {
    open(c.from);
    EXPECT_EQ(r().cursor, c.cursor) << c.from;
  }
  struct Exit {
    int32_t opened_from, code, next;
  } exits[] = {{21, 3, 21}, {39, 4, 39}};
  for (const Exit& c : exits) {
    fe.exit_code = -1;
    open(c.opened_from);
    // A trip through a sub-screen keeps where the menu returns to.
    fe.exit_code = -1;
    open(35);
    EXPECT_EQ(fe.options_return, c.opened_from);
    for (int i = 0; i < 5; ++i) press(kDown);
    ASSERT_EQ(r().cursor, 6);
    press(kA);
    EXPECT_EQ(leave_code(), c.code);
    int32_t next = -1;
    ASSERT_TRUE(state_next_rule(fe, 26, c.code, next));
    EXPECT_EQ(next, c.next);
  }
  EXPECT_EQ(options_exit_code(0), 0);
  EXPECT_EQ(options_exit_code(26), 0);
}

TEST_F(Options, DayAndMoneyOnlyWhenOpenedDuringTheStory) {
  ui.images.images.resize(3760);
  // The day badge (image 3751) and the money mark (3754).
  auto counters = [&] {
    int n = 0;
    for (const SpriteQuad& q : ui.sprites)
      n += q.texture_ref == kUiImageBase + 3751 || q.texture_ref == kUiImageBase + 3754;
    return n;
  };
  open(21);
  update();
  EXPECT_EQ(counters(), 0);
  open(39);
  update();
  EXPECT_EQ(counters(), 2);
  // The sub-screens follow where the menu returns to.
  enter(35, 26);
  ASSERT_TRUE(run_to_phase(2));
  EXPECT_EQ(counters(), 2);
  enter(16, 26);
  ASSERT_TRUE(run_to_phase(2));
  EXPECT_EQ(counters(), 2);
  fe.options_return = 21;
  update();
  EXPECT_EQ(counters(), 0);
}

TEST_F(Options, RowsLeadToTheirScreensByClickAndBackGoesToExitFirst) {
  struct Case {
    int32_t row, code;
  } rows[] = {{1, 0}, {2, 1}, {3, 2}, {5, 5}};
  for (const Case& c : rows) {
    fe.exit_code = -1;
    open(21);
    // A click inside row c.row's 192 x 40 box moves there and accepts.
    const float y = 80.0f + 40.0f * static_cast<float>(c.row);
    update({.x = 110, .y = y + 5});
    EXPECT_EQ(r().cursor, c.row);
    update({.click = true, .x = 110, .y = y + 5});
    EXPECT_EQ(fe.screen.phase, 6) << c.row;
    EXPECT_EQ(leave_code(), c.code) << c.row;
  }
  // A click beside the box leaves the cursor and does not accept.
  fe.exit_code = -1;
  open(21);
  update({.click = true, .x = 100 + 192 + 1, .y = 125});
  EXPECT_EQ(r().cursor, 0);
  EXPECT_EQ(fe.screen.phase, 2);

  press(kB);
  EXPECT_EQ(r().cursor, 6);
  EXPECT_EQ(fe.screen.phase, 2);
  press(kB);
  EXPECT_EQ(r().cursor, 6);
  EXPECT_EQ(fe.screen.phase, 2);
  press(kA);
  EXPECT_EQ(fe.screen.phase, 6);
}

TEST_F(Options, VibrationAndDefaults) {
  options.vibration = 1;
  world->profile.camera_view = 3;
  world->profile.button_config = PlayerButtons{1, 1, 1, {0, 1, 2, 3, 4, 5, 6, 7}};
  options.music_volume = 10;
  options.screen_shift[0] = 5;
  open(39);
  EXPECT_EQ(r().vibration_choice, 1);
  // Vibration: choose yes (0) and accept.
  press(kA);
  ASSERT_EQ(fe.screen.phase, 3);
  for (int i = 0; i < 10 && !fe.screen.record<OptionsScreen>().boxes[2].done; ++i) update();
  press(kLeft);
  press(kA);
  EXPECT_EQ(fe.screen.phase, 2);
  EXPECT_EQ(options.vibration, 0);
  // Defaults: back on the question means no.
  for (int i = 0; i < 4; ++i) press(kDown);
  press(kA);
  ASSERT_EQ(fe.screen.phase, 4);
  for (int i = 0; i < 10 && !fe.screen.record<OptionsScreen>().boxes[0].done; ++i) update();
  press(kLeft);
  EXPECT_EQ(r().defaults_choice, 0);
  press(kB);
  EXPECT_EQ(r().defaults_choice, 1);
  press(kLeft);
  press(kA);
  EXPECT_EQ(fe.screen.phase, 5);
  EXPECT_EQ(options.music_volume, 255);
  EXPECT_EQ(options.se_volume, 225);
  EXPECT_EQ(options.screen_shift[0], 0);
  EXPECT_EQ(world->profile.button_config.control, 0);
  EXPECT_EQ(world->profile.button_config.buttons[0], 5);
  EXPECT_EQ(world->profile.button_config.buttons[7], 2);
  EXPECT_EQ(world->profile.camera_view, 3);
  EXPECT_EQ(r().vibration_choice, 0);
}

TEST(SoundTest, BanksAndCuesOfTheNumbers) {
  struct Case {
    int32_t n, bank, cue;
  } cases[] = {{0, 3, 0}, {50, 3, 50}, {51, 2, 0}, {53, 2, 2}, {54, 1, 0}, {101, 1, 47}, {102, 0, 0}, {149, 0, 47}};
  for (const Case& c : cases) {
    int32_t bank = -1, cue = -1;
    sound_config_test_cue(c.n, bank, cue);
    EXPECT_EQ(bank, c.bank) << c.n;
    EXPECT_EQ(cue, c.cue) << c.n;
  }
}

TEST_F(Options, SoundLevelsStopAtTheEndsTheTestWrapsAndLeaveWritesBack) {
  options.music_volume = 254;
  options.se_volume = 1;
  // Left before its first update, the screen never read the levels: they stay.
  enter(35, 26);
  state_leave(fe, ui);
  EXPECT_EQ(options.music_volume, 254);
  EXPECT_EQ(options.se_volume, 1);
  enter(35, 26);
  EXPECT_EQ(fe.screen.previous, 26);
  ASSERT_TRUE(run_to_phase(2));
  SoundConfigScreen& s = fe.screen.record<SoundConfigScreen>();
  update({.repeat = kRight});
  update({.repeat = kRight});
  EXPECT_EQ(s.values[0], 255);
  press(kDown);
  update({.repeat = kLeft});
  update({.repeat = kLeft});
  EXPECT_EQ(s.values[1], 0);
  press(kDown);
  ASSERT_EQ(s.cursor, 2);
  press(kLeft);  // a fresh press wraps
  EXPECT_EQ(s.values[2], 149);
  press(kRight);
  EXPECT_EQ(s.values[2], 0);
  // The wheel over the current row changes its value, not the row.
  press(kUp);
  ASSERT_EQ(s.cursor, 1);
  update({.x = 500, .y = 145, .wheel = 3});  // right of the image, inside the widened row
  EXPECT_EQ(s.cursor, 1);
  EXPECT_EQ(s.values[1], 3);
  // Over another row the pointer takes the cursor there and the wheel waits.
  update({.x = 500, .y = 105, .wheel = -1});
  EXPECT_EQ(s.cursor, 0);
  EXPECT_EQ(s.values[0], 255);
  EXPECT_EQ(s.values[1], 3);
  // Back goes to exit; the levels reach the record when the screen is left.
  press(kB);
  EXPECT_EQ(s.cursor, 3);
  EXPECT_EQ(options.music_volume, 254);
  state_leave(fe, ui);
  EXPECT_EQ(options.music_volume, 255);
  EXPECT_EQ(options.se_volume, 3);
}

}  // namespace options_test

namespace options_test {

TEST(OptionsHelp, PcConfigLineIsFullWidthAfterItsLead) {
  const std::string sp = "\xE3\x80\x80";  // U+3000
  EXPECT_EQ(pcconfig_full_width("A b~\x7F", 1),
            sp + "\xEF\xBC\xA1" + sp + "\xEF\xBD\x82\xEF\xBD\x9E\x7F" + sp + sp + sp + sp);
  const std::string line = pcconfig_options_help_text();
  std::string lead;
  for (int i = 0; i < 30; ++i) lead += sp;
  EXPECT_EQ(line.substr(0, lead.size()), lead);
  EXPECT_EQ(line.substr(lead.size(), 3), "\xEF\xBC\xB3");  // the full-width S of "Set"
}

}  // namespace options_test
