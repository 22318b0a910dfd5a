// Pad calibration on an SDL virtual gamepad: choosing the pad, the rest and
// edge steps, short travel, forgetting, unplugging and the stored record.
#include "src/settings/pcconfig_calibration.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "framework/lumek/framework.h"
#include "src/frontend/frontend.h"
#include "src/input/registration.h"
#include "src/settings/install_settings.h"
#include "src/ui/ui_kit.h"
#include "tests/framework/lumek_fixture.h"

namespace {

// Checks how measured stick and trigger extremes become a pad's calibration record, first from
// hand-filled numbers, then through the screen with a virtual SDL pad. The fixture owns the
// framework, settings and record map. A test plugs the pad in, starts calibration and calls tick,
// which sets the axes, lets SDL update and runs the options screen once. The screen goes from a
// rest sample through an edge step to a stored record, found in the map by the pad's instance id.
// Each side of a stick keeps 97%: 1200 - 0.97 * 32200 = -30034 and 1200 + 0.97 * 30800 = 31076.
TEST(PcConfigCalibrationRecord, KeepsNinetySevenPercentOfTheTravel) {
  PcConfigScreen s;
  for (int a = 0; a < 4; ++a) s.centre[a] = 1200, s.low[a] = -31000, s.high[a] = 32000;
  s.trigger_rest[0] = 500, s.trigger_high[0] = 30000;  // travel 29500
  s.trigger_rest[1] = 0, s.trigger_high[1] = 10000;    // too little: the full range
  const PadCalibration r = pcconfig_make_calibration(s);
  EXPECT_EQ(r.centre(0), 1200);
  EXPECT_EQ(r.minimum(0), -30034);
  EXPECT_EQ(r.maximum(0), 31076);
  EXPECT_EQ(r.trigger_min(0), 500 + 885);
  EXPECT_EQ(r.trigger_max(0), 500 + 28615);
  EXPECT_EQ(r.trigger_min(1), 0);
  EXPECT_EQ(r.trigger_max(1), 32767);
}

class PcConfigCalibration : public lumek_test::DataRoot {
 protected:
  // The controller subsystem must be up before a pad can be attached. The settings point at this
  // fixture's own framework and map, so a record stored by the screen can be looked up in map.
  void SetUp() override {
    DataRoot::SetUp();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    lumek::lumek_create(fw);
    ASSERT_TRUE(fw.start(data_config()));
    input_register_game_input(fw);
    settings.framework = &fw;
    settings.calibration = &map;
    fe = std::make_unique<FrontEnd>();
    ui = std::make_unique<Ui>();
    fe->install_settings = &settings;
    fe->pc_art.loaded = true;
    pcconfig_reset_screen(fe->pc_config);
  }
  // The pad goes first, while the controller subsystem still runs; the framework is shut down
  // before it is destroyed.
  void TearDown() override {
    unplug();
    fw.shutdown();
    lumek::lumek_destroy(fw);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    DataRoot::TearDown();
  }
  void plug() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Test Pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    pad = SDL_GameControllerOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    joy = SDL_GameControllerGetJoystick(pad);
  }
  // Does nothing when no pad is open, so a test may unplug by itself and TearDown can still call
  // this afterwards.
  void unplug() {
    if (!pad) return;
    // Detaching takes a device index, not an instance id, so the index is looked up at this point.
    const int index = platform_index();
    SDL_GameControllerClose(pad);
    pad = nullptr;
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    SDL_GameControllerUpdate();
  }
  int platform_index() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickIsVirtual(i)) return i;
    return -1;
  }
  // All four stick axes at v, the triggers at t; one runner tick.
  void tick(int16_t v, int16_t t, uint16_t menu = 0) {
    for (int a = 0; a < 4; ++a) SDL_JoystickSetVirtualAxis(joy, a, v);
    // SDL maps a virtual trigger axis from -32768..32767 onto 0..32767.
    const auto raw = static_cast<int16_t>(2 * int32_t(t) - 32767);
    // Axes 4 and 5 are SDL's two triggers. For t = 500 raw is -31767, which SDL turns back into
    // (-31767 + 32768) / 2 = 500.
    SDL_JoystickSetVirtualAxis(joy, 4, raw);
    SDL_JoystickSetVirtualAxis(joy, 5, raw);
    SDL_GameControllerUpdate();
    // The press goes straight into the UI's pad state instead of through SDL, and the reset after
    // the run makes it last a single tick.
    ui->pad.pressed = menu;
    pcconfig_run_options(*fe, *ui);
    ui->pad = PadState{};
  }
  PcConfigScreen& s() { return fe->pc_config; }
  lumek::Framework fw;
  PadCalibrationMap map;
  InstallSettings settings;
  std::unique_ptr<FrontEnd> fe;
  std::unique_ptr<Ui> ui;
  SDL_GameController* pad = nullptr;
  // Belongs to pad and may be used only while pad is open.
  SDL_Joystick* joy = nullptr;
};

TEST_F(PcConfigCalibration, NoPadOnlyPlaysTheCue) {
  EXPECT_EQ(pcconfig_pad_item_text(*fe), "NO PAD");
  EXPECT_FALSE(pcconfig_choose_pad(*fe, +1));
  pcconfig_start_calibration(*fe, *ui);
  EXPECT_FALSE(s().calibrating);
}

TEST_F(PcConfigCalibration, RestThenEdgesStoreTheRecord) {
  plug();
  EXPECT_EQ(pcconfig_pad_item_text(*fe), "PAD 1");
  EXPECT_FALSE(pcconfig_choose_pad(*fe, +1));  // one pad: stays
  pcconfig_start_calibration(*fe, *ui);
  ASSERT_TRUE(s().calibrating);
  const SDL_JoystickID id = SDL_JoystickInstanceID(joy);
  EXPECT_EQ(s().calib_pad, id);
  EXPECT_EQ(pcconfig_calibration_help(*fe).rfind("Let go of both sticks", 0), 0u);
  // A straight away: the tick's own sample is the rest.
  tick(1200, 500, kPadA);
  ASSERT_EQ(s().calib_step, 1);
  EXPECT_EQ(s().centre[0], 1200);
  EXPECT_EQ(s().trigger_rest[0], 500);
  // Too little turn keeps the step.
  tick(8000, 500, kPadA);
  EXPECT_EQ(s().calib_step, 1);
  EXPECT_EQ(pcconfig_calibration_help(*fe), "Turn both sticks all the way round their edges first, then press A.");
  // These two ticks press nothing; they only widen the extremes to -31000 and 32000, with a
  // trigger top of 30000. The next tick's zeros lie inside that span, so pressing A there leaves
  // the extremes alone.
  tick(-31000, 500);
  tick(32000, 30000);
  tick(0, 0, kPadA);
  ASSERT_EQ(s().calib_step, 2);
  EXPECT_TRUE(s().calib_message.empty());
  const std::optional<PadCalibration> rec = input_find_pad_calibration(map, id);
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->minimum(0), -30034);
  EXPECT_EQ(rec->maximum(0), 31076);
  EXPECT_EQ(rec->trigger_min(1), 1385);
  // The key is in the top-level settings: a fresh load finds it.
  PadCalibrationMap reread;
  input_load_pad_calibration(reread, fw);
  EXPECT_FALSE(reread.entries.empty());
  // Drawing the page with the record shows the sticks and triggers.
  ui->images.images.assign(2600, UiImage{});
  for (UiImage& im : ui->images.images) im.x1 = 8, im.y1 = 8;
  pcconfig_draw_calibration(*fe, *ui);
  EXPECT_FALSE(ui->sprites.empty());
  // Y forgets it.
  tick(0, 0, 0x800);
  EXPECT_FALSE(input_find_pad_calibration(map, id).has_value());
  EXPECT_EQ(s().calib_step, 0);
  EXPECT_EQ(pcconfig_calibration_help(*fe), "This pad reads as it came again. Let go of the sticks, then press A.");
}

TEST_F(PcConfigCalibration, BackDeleteAndUnplugging) {
  plug();
  pcconfig_start_calibration(*fe, *ui);
  tick(0, 0, kPadB);
  EXPECT_FALSE(s().calibrating);
  pcconfig_start_calibration(*fe, *ui);
  SDL_Event del{};
  del.type = SDL_KEYDOWN;
  del.key.keysym.scancode = SDL_SCANCODE_DELETE;
  EXPECT_TRUE(pcconfig_reset_calibration_event(*fe, *ui, del));
  EXPECT_FALSE(s().calib_message.empty());
  unplug();
  // Runs the screen directly, because tick would set axes on a joystick that has just been closed.
  pcconfig_run_options(*fe, *ui);
  EXPECT_FALSE(s().calibrating);
}

}  // namespace
