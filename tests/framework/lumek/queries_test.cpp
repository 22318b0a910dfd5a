#include <gtest/gtest.h>

#include "framework/lumek/framework.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

GamepadSnapshot pad(int32_t device) {
  GamepadSnapshot s;
  s.instance_id = static_cast<uint32_t>(device);
  return s;
}

// A context with snapshot values set by hand; the pad table only needs keys
// for the "no gamepad open" rule.
struct Snapshot : lumek_test::DataRoot {
  FrameworkContext ctx;
  void open_pads(std::initializer_list<int32_t> numbers) {
    for (int32_t n : numbers) {
      ctx.pads.emplace(n, nullptr);
      ctx.input.gamepads.push_back(pad(n));
    }
  }
  GamepadSnapshot& snap(size_t i) { return ctx.input.gamepads[i]; }
  void TearDown() override {
    ctx.pads.clear();
    DataRoot::TearDown();
  }
};

}  // namespace

TEST(AxisShaping, Values) {
  EXPECT_EQ(axis_value(0.25f, 1, 0.25f), 0.0f);
  EXPECT_FLOAT_EQ(axis_value(0.26f, 1, 0.25f), 0.26f);
  EXPECT_EQ(axis_value(0.8f, 2, 0), 1.0f);
  EXPECT_EQ(axis_value(-0.6f, 2, -1), -1.0f);
  StickValue v = axis2d_value({0.3f, 0.3f}, 1, 1, 0.5f);
  EXPECT_EQ(v.x, 0.0f);
  v = axis2d_value({0.5f, 0.9f}, 1, 2, 0.1f);
  EXPECT_EQ(v.x, 0.5f);
  EXPECT_EQ(v.y, 1.0f);
}

TEST_F(Snapshot, DeviceQueries) {
  open_pads({7, 9});
  snap(0).axes[4] = 0.4f;
  snap(1).axes[4] = 0.9f;
  EXPECT_FLOAT_EQ(lumek_device_axis_value(ctx, 0), 0.9f);
  EXPECT_FLOAT_EQ(lumek_device_axis_value_on(ctx, 0, DEVICE_GAMEPAD, 7), 0.4f);
  EXPECT_EQ(lumek_device_axis_value_on(ctx, 0, DEVICE_MOUSE, 7), 0.0f);
  EXPECT_EQ(lumek_device_axis_value_on(ctx, binds_make_device_axis(DEVICE_GAMEPAD, 9, 4), DEVICE_GAMEPAD, 7), 0.0f);

  snap(0).axes[0] = -0.7f;
  snap(1).axes[0] = 0.5f;
  snap(1).axes[1] = 0.5f;
  StickValue s = lumek_device_stick_value(ctx, 0);
  EXPECT_FLOAT_EQ(s.x, 0.5f);
  EXPECT_FLOAT_EQ(s.y, 0.5f);
  snap(1).axes[0] = 0.7f;
  snap(1).axes[1] = 0.0f;
  EXPECT_FLOAT_EQ(lumek_device_stick_value(ctx, 0).x, -0.7f);  // equal lengths: first met wins
  EXPECT_FLOAT_EQ(lumek_device_stick_value(ctx, binds_make_device_stick(DEVICE_GAMEPAD, 9, 0, 1)).x, 0.7f);

  // Explicit pad button codes.
  int32_t a_on_5 = binds_make_device_button(DEVICE_GAMEPAD, 5, 0);
  open_pads({5, 6});
  snap(2).buttons[0] = 1;
  EXPECT_FALSE(lumek_device_button_down_on(ctx, a_on_5, DEVICE_GAMEPAD, 6));
  EXPECT_TRUE(lumek_device_button_down_on(ctx, a_on_5, DEVICE_GAMEPAD, -1));
  EXPECT_TRUE(lumek_device_button_down(ctx, 111));
  EXPECT_TRUE(lumek_device_button_down_on(ctx, 111, DEVICE_GAMEPAD, 5));
  EXPECT_FALSE(lumek_device_button_down_on(ctx, 111, DEVICE_GAMEPAD, 6));
  EXPECT_FALSE(lumek_device_button_down_on(ctx, 111, DEVICE_KEYBOARD, 5));

  // Keyboard and mouse through the catalogue and explicit codes.
  ctx.input.keys[4] = 1;        // A
  ctx.input.mouse_buttons = 4;  // right
  EXPECT_TRUE(lumek_device_button_down(ctx, 0));
  EXPECT_TRUE(lumek_device_button_down(ctx, binds_make_device_button(DEVICE_KEYBOARD, kAnyDevice, 4)));
  EXPECT_TRUE(lumek_device_button_down(ctx, 107));
  EXPECT_FALSE(lumek_device_button_down(ctx, 106));
  EXPECT_FALSE(lumek_device_button_down(ctx, 132));

  // Wheel: three notches since the previous poll 0.3, twelve clamp to 1.
  ctx.input.wheel_this_poll = 3;
  EXPECT_FLOAT_EQ(lumek_device_axis_value(ctx, 2), 0.3f);
  ctx.input.wheel_this_poll = 12;
  EXPECT_EQ(lumek_device_axis_value(ctx, 2), 1.0f);
  EXPECT_EQ(lumek_device_axis_value(ctx, binds_make_device_axis(DEVICE_MOUSE, 0, 1)), 0.0f);

  // The layout editor silences everything, gamepads included.
  ctx.layout_editor.active = true;
  EXPECT_FALSE(lumek_device_button_down(ctx, 0));
  EXPECT_FALSE(lumek_device_button_down(ctx, 111));
  EXPECT_EQ(lumek_device_axis_value(ctx, 0), 0.0f);
  EXPECT_EQ(lumek_device_axis_value(ctx, 2), 0.0f);
  EXPECT_EQ(lumek_device_stick_value(ctx, 0).x, 0.0f);
}

TEST_F(Snapshot, MouseRenderPosition) {
  float x = 0, y = 0;
  ctx.input.mouse_render_px[0] = -3;
  ctx.input.mouse_render_px[1] = 700;
  EXPECT_FALSE(lumek_mouse_render_position(ctx, 640, 480, x, y));
  ctx.input.mouse_over_render = true;
  ASSERT_TRUE(lumek_mouse_render_position(ctx, 640, 480, x, y));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 479.0f);
  EXPECT_FALSE(lumek_mouse_render_position(ctx, 1, 480, x, y));
}

TEST_F(Snapshot, ActionQueriesPerPlayer) {
  ActionRegistry reg;
  reg.add_button_action(0, "a", "c", 0);
  reg.add_axis1d_action(0, "t", "c", 0);
  reg.add_axis2d_action(0, "s", "c", 0);
  Framework fw;
  lumek_create(fw);
  FrameworkConfig cfg;
  cfg.data_root = root_.string();
  fw.start(cfg);
  fw.register_actions(reg);
  FrameworkContext& c = fw.context();
  c.ensure_defaults();
  fw.add_local_player();
  BindsProfile b = c.binds_profiles[0];
  b.add_button_bind({0, 0});                    // Keyboard A
  b.add_button_bind({111, 0});                  // Gamepad A
  b.add_axis1d_bind({1, 0, -1.0f, 0.0f});       // right trigger, inverted
  b.add_axis1d_bind({0, 0, 1.0f, 0.1f});        // left trigger
  b.add_axis2d_bind({0, 0, 1.0f, 1.0f, 0.2f});  // left stick
  ASSERT_TRUE(fw.store_binds_profile(b));
  // Player 0: keyboard and pad 3; player 1: keyboard; a third with the mouse
  // only (a player left with no device is given the keyboard again).
  c.session.local_players[0].devices.push_back(lumek_make_device_ref(DEVICE_GAMEPAD, 3));
  int32_t third = fw.add_local_player();
  c.session.local_players[third].devices = {lumek_make_device_ref(DEVICE_MOUSE, 0)};
  c.pads.emplace(3, nullptr);
  c.pads.emplace(4, nullptr);
  GamepadSnapshot p3 = pad(3), p4 = pad(4);
  p4.buttons[0] = 1;
  p4.axes[4] = 1.0f;
  p3.axes[5] = 0.8f;
  p4.axes[0] = 0.15f;
  p4.axes[1] = 0.6f;
  c.input.gamepads = {p3, p4};

  EXPECT_FALSE(fw.action_pressed(0, 0));  // pad 4 is nobody's
  EXPECT_FALSE(fw.action_pressed(9, 0));
  c.input.gamepads[0].buttons[0] = 1;
  EXPECT_TRUE(fw.action_pressed(0, 0));
  EXPECT_FALSE(fw.action_pressed(1, 0));
  c.input.keys[4] = 1;
  EXPECT_TRUE(fw.action_pressed(1, 0));
  EXPECT_FALSE(fw.action_pressed(third, 0));

  // Inverted right trigger gives -0.8: signed, so it never reaches 0.5.
  EXPECT_FALSE(fw.action_axis1d_reached(0, 0, 0.5f));
  c.input.gamepads[0].axes[4] = 0.6f;
  EXPECT_TRUE(fw.action_axis1d_reached(0, 0, 0.5f));
  EXPECT_FALSE(fw.action_axis1d_reached(1, 0, 0.5f));

  // The 2-D query reads every pad: the dead zone applies per axis.
  StickValue v = fw.action_axis2d_value(third, 0);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_FLOAT_EQ(v.y, 0.6f);
  fw.shutdown();
  c.pads.clear();
}
