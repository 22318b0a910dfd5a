// The BINDINGS page on a started framework with the game's actions and
// default binds: key names, the listener and its events, clearing, analog
// rows, players' own profiles and DEFAULT, and the binds file.
#include "src/settings/pcconfig_binds.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>

#include "framework/lumek/framework.h"
#include "src/frontend/frontend.h"
#include "src/input/registration.h"
#include "src/input/seat_pads.h"
#include "src/settings/install_settings.h"
#include "src/ui/ui_kit.h"
#include "tests/framework/lumek_fixture.h"

namespace {

// Drives the bindings page the way a player would: a row is accepted to start the listener,
// made-up SDL events go in through pcconfig_binds_event, and the outcome is read from the screen's
// status, the rows' built text and the framework's binds profiles. The cursor picks the row that a
// bound or cleared input applies to, so tests set it before sending events. Row numbers index the
// page's items, while action numbers are what the profiles store; the two differ, as with pause at
// row 11 and action 4.
constexpr int32_t kPauseRow = 11, kDashRow = 9, kMoveStickRow = 29, kMouseAimRow = 31, kDefaultRow = 35;
constexpr int32_t kPauseAction = 4, kDashAction = 6;

// Sets the scancode, modifiers and repeat flag and leaves the rest zero, keysym.sym included, so
// code that read the keycode instead of the scancode would see no key.
SDL_Event key_down(SDL_Scancode sc, bool repeat = false, uint16_t mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// Inverts input_decode_bind by trying each device button in turn, since profiles hold catalogue
// codes and not SDL scancodes. The first match wins; -1 means the catalogue has no such input.
int32_t catalogue_code(int32_t kind, int32_t code) {
  for (int32_t c = 0; c < lumek::kDeviceButtonCount; ++c) {
    DecodedBind d;
    if (input_decode_bind(c, d) && d.kind == kind && d.code == code) return c;
  }
  return -1;
}

// Looks for the exact pair of action and code, so one code held by two actions is found under each
// of them.
bool has_bind(const lumek::BindsProfile& p, int32_t action, int32_t code) {
  for (const lumek::ButtonBind& b : p.button_binds)
    if (b.action == action && b.device_button == code) return true;
  return false;
}

// Each test gets its own data root, framework and front end. The page is entered directly, with
// the focus on its items, instead of being reached through the menus.
class PcConfigBinds : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    lumek::lumek_create(fw);
    // The framework has to be created before it starts and started before the game's input is
    // registered on it. If the start fails, the rest of SetUp and the test body are skipped, but
    // TearDown still runs.
    ASSERT_TRUE(fw.start(data_config()));
    input_register_game_input(fw);
    settings.framework = &fw;
    fe = std::make_unique<FrontEnd>();
    ui = std::make_unique<Ui>();
    fe->install_settings = &settings;
    fe->pc_art.loaded = true;
    // Letters get empty glyphs and digits get none. The names expected for the 1 and F1 keys, KEY
    // and F KEY, go with that, so adding digits here would change what those cases test.
    for (char c = 'A'; c <= 'Z'; ++c) fe->pc_art.label_font.glyphs[uint8_t(c)] = PcArtGlyph{};
    pcconfig_reset_screen(fe->pc_config);
    s().page = kPcPageBindings;
    s().focus_items = true;
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the framework goes down before the data root it was started on.
    fw.shutdown();
    lumek::lumek_destroy(fw);
    DataRoot::TearDown();
  }
  PcConfigScreen& s() { return fe->pc_config; }
  bool event(const SDL_Event& e) { return pcconfig_binds_event(*fe, *ui, e); }
  // The cursor is set as well as the row passed, because the event that follows is bound to the
  // cursor's row. The assertion ends only this helper, not the calling test.
  void listen_on(int32_t row) {
    s().cursor = row;
    pcconfig_accept_binds_item(*fe, row);
    ASSERT_TRUE(s().listening);
  }
  lumek::Framework fw;
  InstallSettings settings;
  std::unique_ptr<FrontEnd> fe;
  std::unique_ptr<Ui> ui;
};

TEST_F(PcConfigBinds, KeyNamesAgainstSdlsOwn) {
  struct Case {
    SDL_Scancode sc;
    const char* name;
  } cases[] = {
      {SDL_SCANCODE_LSHIFT, "L SHIFT"}, {SDL_SCANCODE_RSHIFT, "R SHIFT"},      {SDL_SCANCODE_RETURN, "ENTER"},
      {SDL_SCANCODE_LEFT, "LEFT"},      {SDL_SCANCODE_ESCAPE, "ESC"},          {SDL_SCANCODE_PAGEDOWN, "PG DOWN"},
      {SDL_SCANCODE_SPACE, "SPACE"},    {SDL_SCANCODE_SEMICOLON, "SEMICOLON"}, {SDL_SCANCODE_1, "KEY"},
      {SDL_SCANCODE_F1, "F KEY"},
  };
  for (const Case& c : cases) EXPECT_EQ(pcconfig_key_name(fe->pc_art, c.sc), c.name) << c.sc;
  // Letter keys keep SDL's own name, upper-cased.
  std::string q = SDL_GetScancodeName(SDL_SCANCODE_Q);
  // The cast keeps toupper defined, as it must not be given a negative char.
  for (char& ch : q) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(pcconfig_key_name(fe->pc_art, SDL_SCANCODE_Q), q);
}

TEST_F(PcConfigBinds, AKeyBoundWhereAnotherActionHasItKeepsBoth) {
  const int32_t space = catalogue_code(kPcBindKey, SDL_SCANCODE_SPACE);
  // A code of -1 would make the has_bind checks below meaningless, so the test stops here.
  ASSERT_GE(space, 0);
  listen_on(kDashRow);
  EXPECT_EQ(s().status, "Press a key, mouse button or pad button. Escape stops.");
  EXPECT_EQ(s().listen_ticks, 360);
  EXPECT_TRUE(event(key_down(SDL_SCANCODE_SPACE)));
  listen_on(kPauseRow);
  EXPECT_TRUE(event(key_down(SDL_SCANCODE_SPACE)));
  EXPECT_FALSE(s().listening);
  EXPECT_EQ(s().cooldown, 20);
  // Only the start of the status is compared, as the names of the other actions follow it; DASH is
  // then searched for separately.
  EXPECT_EQ(s().status.rfind("Bound. It also does: ", 0), 0u) << s().status;
  EXPECT_NE(s().status.find("DASH"), std::string::npos) << s().status;
  const lumek::BindsProfile* p = fw.find_binds_profile(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "Player 1");
  EXPECT_TRUE(has_bind(*p, kPauseAction, space));
  EXPECT_TRUE(has_bind(*p, kDashAction, space));
  // Binding writes the file at once, with no separate save step.
  EXPECT_TRUE(exists("binds_profiles/default.lisp"));
  EXPECT_NE(pcconfig_build_binds_item(*fe, kPauseRow).value.find("SPACE"), std::string::npos);
  // Delete clears the keys, Shift+Delete the pad buttons.
  EXPECT_TRUE(event(key_down(SDL_SCANCODE_DELETE)));
  EXPECT_EQ(s().status, "The keys are cleared.");
  EXPECT_TRUE(pcconfig_build_binds_item(*fe, kPauseRow).value.empty());
  EXPECT_TRUE(event(key_down(SDL_SCANCODE_DELETE, false, KMOD_LSHIFT)));
  EXPECT_EQ(s().status, "The pad buttons are cleared.");
  EXPECT_TRUE(pcconfig_build_binds_item(*fe, kPauseRow).value2.empty());
}

TEST_F(PcConfigBinds, ListenerEventsEscapeWheelRepeatAndPad) {
  listen_on(kPauseRow);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  EXPECT_TRUE(event(wheel));
  // The wheel and a repeated key are taken, so they go no further, yet neither is bound nor ends
  // the listening. Mouse motion is left for others to handle.
  EXPECT_TRUE(event(key_down(SDL_SCANCODE_A, true)));  // a repeat
  EXPECT_TRUE(s().listening);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  EXPECT_FALSE(event(motion));
  // Escape is taken as the stop key and not as a binding: the status is emptied, and the same
  // cooldown of 20 starts as after a bind.
  EXPECT_TRUE(event(key_down(SDL_SCANCODE_ESCAPE)));
  EXPECT_FALSE(s().listening);
  EXPECT_TRUE(s().status.empty());
  EXPECT_EQ(s().cooldown, 20);
  listen_on(kPauseRow);
  SDL_Event pad{};
  pad.type = SDL_CONTROLLERBUTTONDOWN;
  pad.cbutton.button = SDL_CONTROLLER_BUTTON_X;
  EXPECT_TRUE(event(pad));
  EXPECT_EQ(s().status.rfind("Bound", 0), 0u);
  // Pad buttons show in value2, the keyboard's keys in value.
  EXPECT_NE(pcconfig_build_binds_item(*fe, kPauseRow).value2.find("X"), std::string::npos);
  // An input off the action rows can't be bound.
  s().cursor = 0;
  pcconfig_bind_event(*fe, *ui, kPcBindKey, SDL_SCANCODE_B);
  EXPECT_EQ(s().status, "That can't be bound.");
  // The listener runs out after 360 ticks of the runner.
  listen_on(kPauseRow);
  // The count starts at 360, so 359 ticks leave one and the listener is still open; the next tick
  // closes it.
  for (int i = 0; i < 359; ++i) pcconfig_run_options(*fe, *ui);
  EXPECT_TRUE(s().listening);
  pcconfig_run_options(*fe, *ui);
  EXPECT_FALSE(s().listening);
  EXPECT_EQ(s().status, "Stopped listening.");
  EXPECT_FALSE(event(key_down(SDL_SCANCODE_A)));  // not listening, not an action key: not taken
}

TEST_F(PcConfigBinds, AnalogRowsCycleTheirChoices) {
  // The values expected after each step. The order is LS, RS, NONE and it wraps both ways: three
  // steps forward return to LS, and one step back from there gives NONE.
  const char* move[] = {"RS", "NONE", "LS", "NONE"};
  const int32_t steps[] = {+1, +1, +1, -1};
  EXPECT_EQ(pcconfig_build_binds_item(*fe, kMoveStickRow).value, "LS");
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(pcconfig_change_binds_item(*fe, kMoveStickRow, steps[i]));
    EXPECT_EQ(pcconfig_build_binds_item(*fe, kMoveStickRow).value, move[i]) << i;
  }
  // The starting value is read and not assumed, so the two-step round trip holds whether the
  // default is ON or OFF.
  const std::string aim = pcconfig_build_binds_item(*fe, kMouseAimRow).value;
  EXPECT_TRUE(pcconfig_change_binds_item(*fe, kMouseAimRow, +1));
  EXPECT_NE(pcconfig_build_binds_item(*fe, kMouseAimRow).value, aim);
  EXPECT_TRUE(pcconfig_change_binds_item(*fe, kMouseAimRow, +1));
  EXPECT_EQ(pcconfig_build_binds_item(*fe, kMouseAimRow).value, aim);  // ON and OFF only
  s().cursor = kMouseAimRow;
  // On an analog row Delete switches the choice off, where on an action row it clears the keys.
  EXPECT_TRUE(event(key_down(SDL_SCANCODE_DELETE)));
  EXPECT_EQ(pcconfig_build_binds_item(*fe, kMouseAimRow).value, "OFF");
}

TEST_F(PcConfigBinds, PlayerThreeGetsAProfileOfTheirOwnAndDefaultRestores) {
  // Row 0 picks the player: two steps from player 1 reach player 3. Choosing a player creates no
  // bindings, as the help text checked below still points to player 1's.
  EXPECT_TRUE(pcconfig_change_binds_item(*fe, 0, +1));
  EXPECT_TRUE(pcconfig_change_binds_item(*fe, 0, +1));
  EXPECT_EQ(pcconfig_build_binds_item(*fe, 0).value, "3");
  EXPECT_EQ(pcconfig_build_binds_item(*fe, 0).help,
            "Player 3 plays with player 1's bindings until one is changed here.");
  // The first change gives player 3 a profile, even though it passes -1 instead of a catalogue
  // code.
  pcconfig_rebind_action(*fe, kPauseAction, false, -1);
  const lumek::BindsProfile* p3 = fw.find_binds_profile(3);
  ASSERT_NE(p3, nullptr);
  EXPECT_EQ(p3->name, "Player 3");
  EXPECT_EQ(pcconfig_build_binds_item(*fe, 0).help, "Player 3's own bindings, for VS.");
  pcconfig_accept_binds_item(*fe, kDefaultRow);
  EXPECT_EQ(s().status, "Every binding is back as it was.");
  // Looked up again after DEFAULT, so the checks don't rely on the earlier pointer still being
  // valid.
  p3 = fw.find_binds_profile(3);
  const lumek::BindsProfile* d = fw.find_binds_profile(100);
  ASSERT_TRUE(p3 && d);
  EXPECT_EQ(p3->name, "Player 3");
  // The button binds must equal those of profile 100, while the name stays the player's own.
  EXPECT_EQ(p3->button_binds, d->button_binds);
  EXPECT_FALSE(pcconfig_change_binds_item(*fe, 5, +1));  // an action row: no step
}

}  // namespace
