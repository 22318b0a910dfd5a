// The bug-report form and the consent question on a Ui with the fixture PC
// art, sending to a report server on 127.0.0.1.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "src/frontend/frontend.h"
#include "src/reports/report_screen.h"
#include "src/settings/install_settings.h"
#include "src/settings/pcconfig.h"
#include "src/settings/pcconfig_pages.h"
#include "src/settings/pcconfig_screen.h"
#include "tests/fixtures/pc_art_fixture.h"
#include "tests/fixtures/report_server.h"
#include "tests/reports/report_test_util.h"

namespace {

using json = nlohmann::json;

struct ReportScreenTest : testing::Test {
  fixtures::ReportServer server;
  std::string folder;
  std::unique_ptr<FrontEnd> fe = std::make_unique<FrontEnd>();
  std::unique_ptr<Ui> ui = std::make_unique<Ui>();
  InstallSettings settings;

  void SetUp() override {
    folder = report_test::fresh_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
    report_test::point_reports_at(folder, server.url());
    report_settings_state().last_report_time = -1e9;
    pc_art_fixture_images(*ui);
    fe->pc_art.loaded = true;
    fe->install_settings = &settings;
    fe->current = 26;
  }
  ReportScreen& screen() { return fe->report_screen; }
  // One front-end tick of the screen with these pad words pressed.
  void tick(uint16_t pressed = 0, uint16_t repeat = 0) {
    ui->pad = PadState{};
    ui->pad.pressed = pressed;
    ui->pad.repeat = repeat ? repeat : pressed;
    report_screen_update(*fe, *ui);
  }
  bool key(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    return report_screen_event(*fe, *ui, e);
  }
  bool text(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, t, sizeof e.text.text);
    return report_screen_event(*fe, *ui, e);
  }
};

TEST_F(ReportScreenTest, TypedAndPickedLettersKeepToTheSetAndTheLimit) {
  struct Case {
    std::string typed, note;
  } cases[] = {
      {"hello!", "HELLO"},
      {"a-b/c: 1+2, x.y", "A-B/C: 1+2, X.Y"},
      {"\xC3\xA9t\xC3\xA9?", "T"},
      {std::string(181, 'q'), std::string(180, 'Q')},
  };
  for (const Case& c : cases) {
    ReportScreen s;
    report_screen_type_text(s, c.typed);
    EXPECT_EQ(s.note, c.note) << c.typed;
  }
  report_screen_open(*fe, false);
  EXPECT_TRUE(text("abc"));
  EXPECT_EQ(screen().note, "ABC");
  EXPECT_TRUE(key(SDLK_BACKSPACE));
  EXPECT_EQ(screen().note, "AB");
  // The picker: right twice from A is C, typed by A; X deletes.
  tick(kPadRight);
  tick(kPadRight);
  EXPECT_EQ(screen().picker, 2);
  tick(kPadA);
  EXPECT_EQ(screen().note, "ABC");
  tick(0, kPadA);  // A held: the auto-repeat types again
  EXPECT_EQ(screen().note, "ABCC");
  tick(0x400);
  EXPECT_EQ(screen().note, "ABC");
  tick(kPadLeft);
  tick(kPadLeft);
  tick(kPadLeft);  // wraps to the last letter
  EXPECT_EQ(screen().picker, 42);
  // A click on cell 36 types the space.
  ui->pointer.visible = 1;
  ui->pointer.x = 12 * 36 + 70;
  ui->pointer.y = 185;
  ui->pad = PadState{};
  ui->pointer.pressed = 1;
  report_screen_update(*fe, *ui);
  EXPECT_EQ(screen().note, "ABC ");
  EXPECT_EQ(screen().picker, 36);
  EXPECT_EQ(ui->pointer.pressed, 0);  // the state under the form sees no click
  // The 181st picked letter is ignored.
  screen().note.assign(180, 'Z');
  tick(kPadA);
  EXPECT_EQ(screen().note.size(), 180u);
}

TEST_F(ReportScreenTest, KeysTheFormTakesAndPassesOn) {
  EXPECT_FALSE(key(SDLK_a));  // closed: nothing is taken
  EXPECT_FALSE(text("a"));
  report_screen_open(*fe, false);
  struct Case {
    SDL_Keycode sym;
    bool consumed;
  } cases[] = {{SDLK_LEFT, false}, {SDLK_UP, false}, {SDLK_F5, true}, {SDLK_a, true}};
  for (const Case& c : cases) EXPECT_EQ(key(c.sym), c.consumed) << c.sym;
  EXPECT_EQ(screen().row, 0);
  EXPECT_FALSE(key(SDLK_RETURN));  // the game's binds see Return too
  EXPECT_EQ(screen().row, 2);
  EXPECT_EQ(screen().focus, 0);
  EXPECT_TRUE(key(SDLK_ESCAPE));
  EXPECT_EQ(screen().mode, kReportClosed);
}

TEST_F(ReportScreenTest, RowsSkipThePictureWithoutOne) {
  struct Case {
    bool picture;
    int32_t after_down, after_two_downs, after_up;
  } cases[] = {{false, 2, 2, 0}, {true, 1, 2, 1}};
  for (const Case& c : cases) {
    report_screen_open(*fe, c.picture);
    if (c.picture) {
      tick();  // the picture's tick
      screen().picture_phase = kPictureTaken;
    }
    tick(kPadDown);
    EXPECT_EQ(screen().row, c.after_down) << c.picture;
    tick(kPadDown);
    EXPECT_EQ(screen().row, c.after_two_downs) << c.picture;
    tick(kPadUp);
    EXPECT_EQ(screen().row, c.after_up) << c.picture;
    report_screen_close(*fe);
  }
  // On the picture row left toggles the choice; B closes the form.
  report_screen_open(*fe, true);
  tick();
  tick(kPadDown);
  tick(kPadLeft);
  EXPECT_FALSE(screen().picture_chosen);
  tick(kPadB);
  EXPECT_EQ(screen().mode, kReportClosed);
}

TEST_F(ReportScreenTest, WithReportsOffTheFormShowsWhyAndCloses) {
  report_settings_state().consent.store(kConsentOff);
  report_screen_open(*fe, false);
  EXPECT_EQ(screen().mode, kReportForm);
  EXPECT_EQ(screen().message, "BUG REPORTS ARE OFF. TURN THEM ON IN PC CONFIG, GAME.");
  EXPECT_FALSE(text("abc"));  // not taken while the message shows
  for (int i = 0; i < 119; ++i) tick(kPadA | kPadStart);
  EXPECT_EQ(screen().mode, kReportForm);
  EXPECT_EQ(screen().note, "");
  tick();
  EXPECT_EQ(screen().mode, kReportClosed);
  // Without an endpoint the form never opens.
  report_settings_state().endpoint.clear();
  report_screen_open(*fe, false);
  EXPECT_EQ(screen().mode, kReportClosed);
}

TEST_F(ReportScreenTest, TheQuestionAsksOnceOnTheTitle) {
  report_settings_state().consent.store(kConsentNotAsked);
  tick();
  EXPECT_EQ(screen().mode, kReportClosed);  // not the title
  fe->current = 21;
  ui->fade_state = 3;
  tick();
  EXPECT_EQ(screen().mode, kReportClosed);  // a fade runs
  ui->fade_state = 0;
  tick();
  ASSERT_EQ(screen().mode, kReportQuestion);
  tick(kPadRight);
  EXPECT_EQ(screen().focus, 1);
  tick(kPadRight);  // wraps to YES
  EXPECT_EQ(screen().focus, 0);
  tick(kPadB);  // B on YES still says no
  EXPECT_EQ(screen().mode, kReportClosed);
  EXPECT_EQ(report_consent_state(), kConsentOff);
  report_settings_state().consent.store(kConsentNotAsked);
  tick();
  EXPECT_EQ(screen().mode, kReportClosed);  // once a run
  report_settings_state().consent.store(kConsentOn);
}

TEST_F(ReportScreenTest, ThePictureIsTakenWithoutTheFormAndSentWithTheNote) {
  start_report_thread();
  report_screen_open(*fe, true);
  EXPECT_FALSE(report_screen_capturing(*fe));
  ui->clear_draw_list();
  tick(kPadA);
  EXPECT_TRUE(report_screen_capturing(*fe));
  EXPECT_EQ(ui->pad.pressed, 0);
  report_screen_draw(*fe, *ui);
  EXPECT_TRUE(ui->sprites.empty());  // the captured frame holds no form
  const std::string shot = report_screen_shot_request(*fe);
  ASSERT_EQ(shot, folder + "shot.png");
  EXPECT_EQ(report_screen_shot_request(*fe), "");  // asked once
  EXPECT_FALSE(report_screen_capturing(*fe));
  // The run loop saves the frame there.
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 16, 12, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(picture, nullptr);
  SDL_FillRect(picture, nullptr, SDL_MapRGBA(picture->format, 200, 40, 10, 255));
  ASSERT_EQ(IMG_SavePNG(picture, shot.c_str()), 0);
  SDL_FreeSurface(picture);
  ui->clear_draw_list();
  report_screen_draw(*fe, *ui);
  ASSERT_FALSE(ui->sprites.empty());
  for (const SpriteQuad& q : ui->sprites) EXPECT_EQ(q.layer, 32765u);
  ASSERT_TRUE(text("door sticks"));
  tick(kPadStart);  // Start on the note row sends at once
  EXPECT_EQ(screen().message, "SENT. THANK YOU.");
  EXPECT_EQ(screen().note, "");
  ASSERT_TRUE(server.wait_hits(1, 10));
  const json body = json::parse(server.hits()[0].body);
  EXPECT_EQ(body["kind"], "manual");
  EXPECT_EQ(body["note"], "DOOR STICKS");
  EXPECT_TRUE(body.contains("shot"));
  // A second note right away is refused and kept for another try.
  screen().message_timer = 0;
  ASSERT_TRUE(text("again"));
  tick(kPadStart);
  EXPECT_EQ(screen().message, "A report just went. Try again in a few seconds.");
  EXPECT_EQ(screen().note, "AGAIN");
  for (int i = 0; i < 130; ++i) tick();
  EXPECT_EQ(screen().mode, kReportForm);  // the note keeps the form open
  tick(kPadB);
  EXPECT_EQ(screen().mode, kReportClosed);
  wait_reports_idle(2.0);
}

// Before the first report there is no reports folder: the picture's request
// makes it, and a picture the run loop could not save is left out.
TEST_F(ReportScreenTest, ThePictureMakesTheReportsFolderOrGoesWithout) {
  std::filesystem::remove_all(folder);
  report_screen_open(*fe, true);
  tick(kPadA);
  ASSERT_TRUE(report_screen_capturing(*fe));
  EXPECT_EQ(report_screen_shot_request(*fe), folder + "shot.png");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(screen().picture_phase, kPictureTaken);
  report_screen_shot_failed(*fe);
  EXPECT_EQ(screen().picture_phase, kPictureNone);
  EXPECT_EQ(screen().mode, kReportForm);
}

TEST_F(ReportScreenTest, ThePauseAndPcConfigOpenTheForm) {
  fe->fight.fight_running = 1;
  fe->fight.fight_paused = 1;
  ASSERT_EQ(pcconfig_pause_entry_count(), 4);
  ui->pad.pressed = kPadA;
  pcconfig_activate_pause_entry(*fe, *ui, 3);
  EXPECT_EQ(screen().mode, kReportForm);
  EXPECT_TRUE(screen().picture_allowed);
  EXPECT_EQ(ui->pad.pressed, 0);
  report_screen_close(*fe);
  // The back button in either layout; not while the overlay is open.
  for (bool one_column : {true, false}) {
    ui->pad = PadState{};
    ui->pad.pressed = kPadBack;
    pcconfig_pause_entries_update(*fe, *ui, one_column);
    EXPECT_EQ(screen().mode, kReportForm) << one_column;
    EXPECT_TRUE(screen().picture_allowed);
    report_screen_close(*fe);
  }
  fe->overlay_open = true;
  ui->pad.pressed = kPadBack;
  pcconfig_pause_entries_update(*fe, *ui, true);
  EXPECT_EQ(screen().mode, kReportClosed);
  fe->overlay_open = false;
  // PC CONFIG's REPORT A BUG row opens it without a picture.
  PcConfigScreen& s = fe->pc_config;
  s.page = kPcPageGame;
  s.focus_items = true;
  for (int32_t row = 0; row < pcconfig_item_count(kPcPageGame); ++row)
    if (pcconfig_is_report_item(kPcPageGame, row)) s.cursor = row;
  ASSERT_TRUE(pcconfig_is_report_item(kPcPageGame, s.cursor));
  ui->pad = PadState{};
  ui->pad.pressed = kPadA;
  pcconfig_run_options(*fe, *ui);
  EXPECT_EQ(screen().mode, kReportForm);
  EXPECT_FALSE(screen().picture_allowed);
}

}  // namespace
