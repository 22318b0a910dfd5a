/*
 * Follows gamepads from being plugged in to triggering an action, using SDL virtual joysticks in
 * place of hardware. SDL queues device events, pump() hands them to the framework, which opens or
 * drops pads, and poll_input() takes the snapshot that the button, axis and action queries are
 * checked against. It is one long test whose steps build on each other: the pads held and the
 * devices of player 0 carry over from step to step.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "framework/lumek/framework.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

// Attaches a virtual pad and returns its device index, or a negative value on failure. The
// descriptor is zeroed first and then given its version, which SDL checks. The controller type
// with the full set of axes and buttons lets SDL treat it as a game controller.
int attach_pad() {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Test Pad";
  return SDL_JoystickAttachVirtualEx(&desc);
}

// A device index shifts when another pad is unplugged, while the instance id stays with its pad.
// The framework's device numbers are instance ids, so the tests convert early.
SDL_JoystickID instance_of(int device_index) { return SDL_JoystickGetDeviceInstanceID(device_index); }

class Gamepads : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    SDL_Quit();
    DataRoot::TearDown();
  }
  // Delivers the queued device events to the framework, as the run loop does.
  void pump(Framework& fw) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) fw.handle_event(e);
  }
  FrameworkConfig cfg() const {
    FrameworkConfig c;
    c.data_root = root_.string();
    return c;
  }
};

std::vector<int32_t> pad_numbers(const FrameworkContext& ctx) {
  std::vector<int32_t> out;
  for (DeviceRef d : ctx.devices)
    if (lumek_device_ref_kind(d) == DEVICE_GAMEPAD) out.push_back(lumek_device_ref_number(d));
  return out;
}

}  // namespace

TEST_F(Gamepads, DetectComeAndGo) {
  int i0 = attach_pad();
  int i1 = attach_pad();
  ASSERT_GE(i0, 0) << SDL_GetError();
  ASSERT_GE(i1, 0);
  ASSERT_TRUE(SDL_IsGameController(i0));
  SDL_JoystickID id0 = instance_of(i0), id1 = instance_of(i1);

  Framework fw;
  lumek_create(fw);
  fw.start(cfg());
  FrameworkContext& ctx = fw.context();
  testing::internal::CaptureStderr();
  ctx.ensure_defaults();
  std::string log = testing::internal::GetCapturedStderr();
  // The four sources are the keyboard, the mouse and the two virtual pads.
  EXPECT_NE(log.find("[input] Detected 4 input sources (2 gamepads)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[input] Gamepad added and opened (device " + std::to_string(id0) + ")\n"), std::string::npos);
  EXPECT_EQ(pad_numbers(ctx), (std::vector<int32_t>{id0, id1}));
  const DeviceRef pad0 = lumek_make_device_ref(DEVICE_GAMEPAD, id0);
  EXPECT_TRUE(ctx.player_has_device(0, pad0));
  // Keyboard plus one pad: the second pad is opened but not given to player 0, who already holds
  // one.
  EXPECT_EQ(ctx.session.local_players[0].devices.size(), 2u);

  // The added events already queued for the two pads change nothing.
  testing::internal::CaptureStderr();
  pump(fw);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ctx.pads.size(), 2u);

  auto names = fw.controller_names();
  ASSERT_EQ(names.size(), 2u);
  // The names come in ascending order of device number.
  EXPECT_LT(names[0].device, names[1].device);
  EXPECT_EQ(names[0].name, "Test Pad");

  // Values reach the snapshot after the joystick update.
  SDL_Joystick* joy = SDL_JoystickFromInstanceID(id0);
  ASSERT_NE(joy, nullptr);
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  // Setting a virtual button or axis only stores the value; SDL makes it readable at this update,
  // so it has to come before the poll.
  SDL_JoystickUpdate();
  fw.poll_input();
  ASSERT_EQ(ctx.input.gamepads.size(), 2u);
  // Code 111 is how the A button appears here. It must read as down on the first pad only, and the
  // full axis value 32767 must scale to 1.0.
  EXPECT_TRUE(lumek_device_button_down_on(ctx, 111, DEVICE_GAMEPAD, id0));
  EXPECT_FALSE(lumek_device_button_down_on(ctx, 111, DEVICE_GAMEPAD, id1));
  EXPECT_FLOAT_EQ(lumek_device_axis_value_on(ctx, 1, DEVICE_GAMEPAD, id0), 1.0f);

  ActionRegistry reg;
  reg.add_button_action(3, "a", "c", 0);
  fw.register_actions(reg);
  // A copy is edited and stored back under the same id, so player 0, who uses this profile, gets
  // the bind from code 111 to action 3.
  BindsProfile b = ctx.binds_profiles[0];
  b.add_button_bind({111, 3});
  ASSERT_TRUE(fw.store_binds_profile(b));
  EXPECT_TRUE(fw.action_pressed(0, 3));

  // Unplug player 0's pad: it is dropped; a new pad goes to player 0 again.
  testing::internal::CaptureStderr();
  ASSERT_EQ(SDL_JoystickDetachVirtual(i0), 0);
  pump(fw);
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(
      log.find("[input] Gamepad removed (device " + std::to_string(id0) + ", instance " + std::to_string(id0) + ")\n"),
      std::string::npos)
      << log;
  EXPECT_FALSE(ctx.player_has_device(0, pad0));
  EXPECT_EQ(pad_numbers(ctx), (std::vector<int32_t>{id1}));
  fw.poll_input();
  EXPECT_FALSE(fw.action_pressed(0, 3));

  int i2 = attach_pad();
  ASSERT_GE(i2, 0);
  pump(fw);
  // The newest pad stands last in SDL's list, so its instance id is read from the highest index.
  SDL_JoystickID id2 = instance_of(SDL_NumJoysticks() - 1);
  EXPECT_TRUE(ctx.player_has_device(0, lumek_make_device_ref(DEVICE_GAMEPAD, id2)));
  int i3 = attach_pad();
  ASSERT_GE(i3, 0);
  pump(fw);
  EXPECT_EQ(ctx.pads.size(), 3u);
  EXPECT_EQ(ctx.session.local_players[0].devices.size(), 2u);  // the fourth pad goes to nobody

  // Refresh with one pad unplugged first.
  SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
  testing::internal::CaptureStderr();
  // The queue is not pumped between the detach and this call, so the refresh must find the loss by
  // itself and go from three pads to two.
  fw.refresh_input_sources();
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[input] Input sources refreshed: 3 -> 2 gamepads\n"), std::string::npos) << log;
  pump(fw);

  // Shutdown closes the pads while SDL runs; the handle outlives SDL_Quit.
  fw.shutdown();
  EXPECT_TRUE(ctx.pads.empty());
  SDL_Quit();
  // The pads were already closed by the shutdown, so destroying the handle after SDL_Quit has none
  // left to close.
  lumek_destroy(fw);
}
