// The keep-VT strip: file names of machine names, the local time of a
// file's `written` against date(1), keeping a garage through the hangar and
// the replace question, the viewed machine, deleting the last card of a
// scrolled list, the missing machine and the strip's place between visits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "src/story/town_keep_vt.h"
#include "tests/fixtures/run_command.h"
#include "tests/story/menus/town_menus_fixture.h"

namespace {

using namespace town_menus_test;

TEST(KeepVtName, GlyphsBecomeASafeFileName) {
  // The font maps code points to glyphs and the name needs the reverse, so a bare Ui with a small
  // map is enough. Fullwidth letters fold to ASCII and 0x3000 to a plain space. Separators, dots,
  // control characters and glyphs without a code point become underscores. Other characters are
  // kept as UTF-8, and an empty name falls back to a fixed word.
  Ui ui;
  // Glyph 1 is named twice: the lower code point wins.
  ui.font.glyph_of = {{'A', 1}, {0xFF21, 1}, {0xFF22, 2}, {0x3000, 3}, {'/', 4},     {'.', 5},
                      {0x7, 6}, {0xE9, 7},   {0x4E00, 8}, {'|', 9},    {0xFF1A, 10}, {'-', 11}};
  const struct {
    int16_t name[9];
    const char* file;
  } cases[] = {
      {{1, 2, 3, 11, -1, -1, -1, -1, -1}, "AB -"},
      {{4, 5, 9, 10, 6, 1, -1, -1, -1}, "_____A"},
      {{7, 8, -1, -1, -1, -1, -1, -1, -1}, "\xC3\xA9\xE4\xB8\x80"},
      {{99, 98, 1, -1, -1, -1, -1, -1, -1}, "__A"},
      {{-1, -1, -1, -1, -1, -1, -1, -1, -1}, "Vantoor"},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, "AAAAAAAAA"},
  };
  for (const auto& c : cases) EXPECT_EQ(town_keep_vt_name(ui, c.name), std::string(c.file) + " for VS");
}

TEST(KeepVtTime, WrittenInLocalTimeMatchesDate) {
  // The expected text comes from date -u, so local time has to be UTC here; tzset() makes the C
  // library take up the changed variable.
  setenv("TZ", "UTC", 1);
  tzset();
  // Besides the epoch and a recent time, -86401 is one second before a day boundary ahead of 1970
  // (1969-12-30 23:59:59) and 4102444800 is the first second of 2100.
  for (int64_t n : {int64_t{0}, int64_t{1700000000}, int64_t{-86401}, int64_t{4102444800}}) {
    int32_t t[6];
    ASSERT_TRUE(town_keep_vt_local_time(n, t)) << n;
    char mine[64];
    // Month and year are compared as date prints them, so t[1] counts from 1 and t[0] is the full
    // year. The newline matches the one that ends date's output.
    std::snprintf(mine, sizeof mine, "%04d %02d %02d %02d %02d %02d\n", t[0], t[1], t[2], t[3], t[4], t[5]);
    EXPECT_EQ(mine, fixtures::command_output("date -u -d @" + std::to_string(n) + " '+%Y %m %d %H %M %S'")) << n;
  }
  // A file may hold any 64-bit value: a time the clock can't convert shows no date.
  int32_t t[6];
  EXPECT_FALSE(town_keep_vt_local_time(INT64_MAX, t));
  EXPECT_FALSE(town_keep_vt_local_time(INT64_MIN, t));
}

// Garage 0 holds one complete machine. Its body, leg and chip fields are indexes into `items`,
// whose parts are 3, 4 and 5, so a kept build must show body id 3 and chip id 5. Glyphs 1 and 2
// spell V and X, which gives the file name "VX for VS".
struct KeepVtTest : MenusFixture {
  KeepVtScreen& keep() { return fe.screen.record<KeepVtScreen>(); }
  void SetUp() override {
    MenusFixture::SetUp();
    if (HasFatalFailure()) return;
    set_cadence(43, 60);
    fe.save_store.folder = root + "/saves";
    ui.font.glyph_of = {{'V', 1}, {'X', 2}};
    Garages& g = world->garages;
    const int16_t kinds[3] = {0, 1, 4};
    for (int16_t i = 0; i < 3; ++i) {
      g.items[i].garage = 0;
      g.items[i].kind = kinds[i];
      g.items[i].part = static_cast<int16_t>(3 + i);
      g.items[i].tune = static_cast<int8_t>(i);
    }
    g.items[2].name[0] = 2;
    g.garages[0].body = 0;
    g.garages[0].leg = 1;
    g.garages[0].chip = 2;
    g.garages[0].name[0] = 1;
    g.garages[0].name[1] = 2;
    world->profile.name[0] = 2;
  }
  // Phase 2 alone isn't enough: the loop also waits for the fade to end, for at most 200 updates.
  // Messages on stderr are swallowed.
  void open(int32_t from) {
    testing::internal::CaptureStderr();
    enter(43, from);
    for (int i = 0; i < 200 && !(fe.screen.phase == 2 && ui.fade_state == 0); ++i) update();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(fe.screen.phase, 2);
  }
  void leave_state() {
    testing::internal::CaptureStdout();
    state_leave(fe, ui);
    testing::internal::GetCapturedStdout();
  }
  std::string file_of(const std::string& name) { return fe.save_store.folder + "/vs/" + name + ".sexp"; }
  // Writes a save straight into the store with a chosen `written`, so a test can see later whether
  // the screen wrote over it.
  void keep_file(const std::string& name, int64_t written) {
    VsSave s;
    s.name = name;
    s.written = written;
    std::string error;
    ASSERT_TRUE(vs_write_save(fe.save_store, s, error)) << error;
  }
};

TEST_F(KeepVtTest, TheHangarsGarageIsKeptAndAKeptNameAsksBeforeReplacing) {
  fe.hangar_garage = 0;
  // Coming from state 14 with a garage set keeps that garage at once, without a button press.
  open(14);
  EXPECT_EQ(keep().step, kKeepKept);
  ASSERT_TRUE(std::filesystem::exists(file_of("VX for VS")));
  ASSERT_EQ(keep().saves.size(), 1u);
  const VsSave& s = keep().saves[0];
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.build.body.id, 3);
  EXPECT_EQ(s.build.chip.id, 5);
  EXPECT_EQ(s.chip_name[0], 2);
  EXPECT_EQ(s.pilot[0], 2);
  const int64_t first = s.written;
  EXPECT_LE(std::abs(first - static_cast<int64_t>(std::time(nullptr))), 5);
  leave_state();
  // Again: the name is kept already; declining writes nothing.
  keep_file("VX for VS", 12345);
  open(14);
  EXPECT_EQ(keep().step, kKeepAskReplace);
  EXPECT_EQ(keep().choice, 1);
  held(kA);
  EXPECT_EQ(keep().step, kKeepButton);
  ASSERT_EQ(keep().saves.size(), 1u);
  EXPECT_EQ(keep().saves[0].written, 12345);
  leave_state();
  // Replacing writes it anew.
  open(14);
  held(kLeft);
  held(kA);
  EXPECT_EQ(keep().step, kKeepKept);
  EXPECT_NE(keep().saves[0].written, 12345);
}

TEST_F(KeepVtTest, NoCompleteMachineShowsBoxFourteenAndStays) {
  // A garage without a chip isn't complete. Accept on the keep button then shows the notice, and
  // the next accept returns to the cards with no exit code set.
  world->garages.garages[0].chip = -1;
  open(39);
  EXPECT_EQ(keep().step, kKeepButton);
  EXPECT_EQ(keep().column, 1);
  table("keep_vt", "keep_vt_sprites").sprite_slots.assign(30, SpriteSlot{600, 100, 100, 257, 0xFFFFFFFFu, 1, 0});
  ui.pad.pressed = ui.pad.repeat = ui.pad.buttons = kA;
  update();
  EXPECT_EQ(keep().step, kKeepNoMachine);
  held(kA);
  EXPECT_EQ(keep().step, kKeepCards);
  EXPECT_EQ(fe.exit_code, -1);
}

TEST_F(KeepVtTest, ViewingAKeptBuildFillsTheViewedMachine) {
  VsSave s;
  s.name = "one";
  s.written = 5;
  s.build.body = {7, 2, 0};
  s.build.arm_b = {9, 1, 0};
  s.build.option[3] = 44;
  s.mech[0] = 1;
  s.chip_name[0] = 2;
  std::string error;
  ASSERT_TRUE(vs_write_save(fe.save_store, s, error));
  open(39);
  // Puts the cursor on the first card by hand. The first accept opens the card's question, the
  // second takes its default answer, which is to view.
  keep().step = kKeepCards;
  keep().column = 0;
  held(kA);
  ASSERT_EQ(keep().step, kKeepAskBuild);
  held(kA);  // view
  ASSERT_TRUE(run_to_phase(3));
  EXPECT_EQ(fe.exit_code, kKeepExitSpec);
  EXPECT_EQ(fe.spec_build.body, 7);
  EXPECT_EQ(fe.spec_build.body_tune, 2);
  EXPECT_EQ(fe.spec_build.arm_b, 9);
  EXPECT_EQ(fe.spec_build.options[3], 44);
  EXPECT_EQ(fe.spec_name[0], 1);
  EXPECT_EQ(fe.spec_chip_name[0], 2);
  int32_t next = -1;
  // The exit code alone picks the next state: from 43 the viewing exit leads to 36, the details
  // screen.
  ASSERT_TRUE(state_next_rule(fe, 43, fe.exit_code, next));
  EXPECT_EQ(next, 36);
  // Back from the details screen: the strip where it was left.
  leave_state();
  open(36);
  EXPECT_EQ(keep().column, 0);
  EXPECT_EQ(keep().row, 0);
  EXPECT_EQ(keep().chosen, 0);
  EXPECT_EQ(keep().intro_time, kKeepVtIntroEnd);
}

TEST_F(KeepVtTest, DeletingTheLastCardOfAScrolledListMovesTheStripBack) {
  for (int i = 0; i < 7; ++i) keep_file("m" + std::to_string(i), 100 + i);
  open(39);
  ASSERT_EQ(keep().saves.size(), 7u);
  KeepVtScreen& r = keep();
  // Top 2 and row 4 make card 2 + 4 = 6, the last of seven. Both tops are set alike so that no
  // scroll is under way.
  r.top = r.target_top = 2;
  r.row = 4;
  r.column = 0;
  r.step = kKeepCards;
  held(kA);
  ASSERT_EQ(r.step, kKeepAskBuild);
  held(kRight);  // delete
  held(kA);
  ASSERT_EQ(r.step, kKeepAskDelete);
  held(kLeft);  // from "no" to "delete"
  held(kA);
  EXPECT_EQ(r.step, kKeepCards);
  EXPECT_FALSE(std::filesystem::exists(file_of("m6")));
  EXPECT_EQ(r.saves.size(), 6u);
  // Six cards in a window of five rows allow a top of at most 6 - 5 = 1, so the strip has to
  // scroll back from 2.
  EXPECT_EQ(r.target_top, 1);
  EXPECT_EQ(r.scroll_state, 1);
  updates(10);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.scroll_state, 0);
}

}  // namespace
