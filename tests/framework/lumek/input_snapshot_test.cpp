// The input poll: the mouse mapped over the window and the presented render
// target (checked against the float32 model in tests/framework/models), pads
// through SDL2's virtual joysticks, and the wheel axis over polls.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "framework/lumek/framework.h"
#include "framework/lumek/menu_input.h"
#include "tests/framework/lumek_fixture.h"
#include "tests/framework/models/run_model.h"
#include "tests/input/virtual_pad_desc.h"

using namespace lumek;
using model_test::hex;

namespace {

// One row feeds both sides of the comparison: set() copies it into the context and model_line()
// prints the same values for the model. The tests fill it by position, so a new or moved field has
// to be matched in every row and in the order model_line() prints.
struct MapCase {
  int32_t ww, wh, rw, rh, mode;
  float left, right, top, bottom, zoom, pan_x, pan_y;
  int32_t x, y;
};

// A video object with a real (software) renderer and no window.
struct MappedVideo : ::testing::Test {
  // The surface is 8 x 8 although the cases speak of windows of 1280 x 720. That works because the
  // mapping takes its sizes from the fields set() fills in; the renderer just has to exist.
  void SetUp() override {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA8888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    ctx.video = std::make_unique<FrameworkVideo>();
    ctx.video->renderer = renderer;
  }
  // The video object holds a raw pointer to the renderer, and the renderer draws on the surface,
  // so they go in that order. The fixture keeps its own renderer pointer, so a test may null the
  // one in ctx.video without leaking it.
  void TearDown() override {
    ctx.video.reset();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
  // Fills in inputs alone. The mapped results of the previous case stay in ctx.input, so
  // menu_map_mouse has to overwrite them for the next comparison to pass.
  void set(const MapCase& c) {
    FrameworkVideo& v = *ctx.video;
    v.window_width = c.ww, v.window_height = c.wh, v.render_width = c.rw, v.render_height = c.rh;
    v.render_scale_mode = c.mode;
    v.safe_area_left = c.left, v.safe_area_right = c.right, v.safe_area_top = c.top, v.safe_area_bottom = c.bottom;
    v.preview_zoom = c.zoom, v.preview_pan_x = c.pan_x, v.preview_pan_y = c.pan_y;
    ctx.input.mouse_x = c.x;
    ctx.input.mouse_y = c.y;
  }
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  FrameworkContext ctx;
};

// Floats go through hex because std::to_string prints six decimals: 0.05f would reach the model as
// 0.050000, which need not be the same float32, and the results are compared exactly.
std::string model_line(const MapCase& c) {
  std::string s;
  for (int32_t i : {c.ww, c.wh, c.rw, c.rh, c.mode}) s += std::to_string(i) + " ";
  for (float f : {c.left, c.right, c.top, c.bottom, c.zoom, c.pan_x, c.pan_y}) s += hex(f) + " ";
  return s + std::to_string(c.x) + " " + std::to_string(c.y) + "\n";
}

// There is no tolerance here. NaN never equals itself under ==, so the case with a NaN pan needs
// the explicit test to match a NaN from the model.
bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

TEST_F(MappedVideo, MouseMappingMatchesTheModel) {
  const MapCase cases[] = {
      // Fit, 1280 x 720 over 640 x 480: the target spans x 160 .. 1120.
      {1280, 720, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 1, 0, 0, 640, 360},
      {1280, 720, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 1, 0, 0, 160, 0},
      {1280, 720, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 1, 0, 0, 1120, 720},
      {1280, 720, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 1, 0, 0, 100, 300},
      {1280, 720, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 1, 0, 0, 1121, 300},
      // Letterboxed: a square window over 4:3.
      {800, 800, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 1, 0, 0, 400, 100},
      {800, 800, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 1, 0, 0, 400, 99},
      // Stretch: x reaches RW - 1 only at W.
      {1280, 720, 640, 480, kRenderScaleStretch, 0.3f, 0, 0, 0, 3, 50, 0, 1280, 360},
      {1280, 720, 640, 480, kRenderScaleStretch, 0, 0, 0, 0, 1, 0, 0, 1279, 719},
      {1280, 720, 640, 480, kRenderScaleStretch, 0, 0, 0, 0, 1, 0, 0, -5, 9000},
      // Safe areas; below 0 is none, above 0.45 is 0.45; too little room is 4 pixels.
      {1280, 720, 640, 480, kRenderScaleFit, 0.1f, 0.05f, 0.2f, 0, 1, 0, 0, 500, 400},
      {1280, 720, 640, 480, kRenderScaleFit, -0.3f, 0, -1, 0, 1, 0, 0, 700, 200},
      {1280, 720, 640, 480, kRenderScaleFit, 0.9f, 0.9f, 0.5f, 0.5f, 1, 0, 0, 640, 360},
      {1280, 720, 640, 480, kRenderScaleFit, 0.9f, 0.9f, 0.5f, 0.5f, 1, 0, 0, 641, 361},
      // Zoom below 0.1 counts as 0.1; zoom above 1; pan.
      {1280, 720, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 0.01f, 0, 0, 630, 355},
      {1280, 720, 640, 480, kRenderScaleFit, 0, 0, 0, 0, -2, 0, 0, 640, 340},
      {1280, 720, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 2.5f, 0, 0, 100, 700},
      {1280, 720, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 1, 40.5f, -20.25f, 333, 77},
      // A window under 2 pixels divides by 2; a render target under 2 maps the window only.
      {1, 0, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 1, 0, 0, 1, 1},
      {1280, 720, 1, 480, kRenderScaleFit, 0, 0, 0, 0, 1, 0, 0, 640, 360},
      {1280, 720, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 1, 0, 0, -40, 2000},
      // A pan that is not a number places the target nowhere.
      {1280, 720, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 1, NAN, 0, 640, 360},
  };
  std::string input;
  for (const MapCase& c : cases) input += model_line(c);
  // All cases travel in one input, so the model runs once and answers one line per case. The size
  // check below keeps out[k] paired with cases[k].
  const std::vector<std::string> out = model_test::run_model("mouse_map.py", input);
  ASSERT_EQ(out.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    set(cases[k]);
    menu_map_mouse(ctx);
    const InputSnapshot& in = ctx.input;
    // The model's line holds six coordinates, in the order of got, and then the over-the-target
    // flag as a number, where anything but 0 means true.
    const std::vector<float> want = model_test::model_floats(out[k]);
    ASSERT_EQ(want.size(), 7u) << out[k];
    const float got[6] = {in.mouse_window_norm[0], in.mouse_window_norm[1], in.mouse_render_px[0],
                          in.mouse_render_px[1],   in.mouse_render_norm[0], in.mouse_render_norm[1]};
    for (int f = 0; f < 6; ++f)
      EXPECT_TRUE(same(got[f], want[static_cast<size_t>(f)]))
          << "case " << k << " field " << f << ": " << got[f] << " model " << want[static_cast<size_t>(f)];
    EXPECT_EQ(in.mouse_over_render, want[6] != 0.0f) << "case " << k;
  }
  // The worked example, in plain numbers.
  set(cases[0]);
  menu_map_mouse(ctx);
  // The target is 960 wide from x 160, so mouse x 640 is (640 - 160) / 960 = 0.5 of the way
  // across, and 0.5 * 639 = 319.5. Vertically, 0.5 * 479 = 239.5. The factor is the size less one.
  EXPECT_EQ(ctx.input.mouse_render_px[0], 319.5f);
  EXPECT_EQ(ctx.input.mouse_render_px[1], 239.5f);
  set(cases[2]);
  menu_map_mouse(ctx);
  // The far corner of the target, 1120, 720, is fraction 1 on both axes and lands on the last
  // pixel, 639, 479, not on 640, 480.
  EXPECT_EQ(ctx.input.mouse_render_px[0], 639.0f);
  EXPECT_EQ(ctx.input.mouse_render_px[1], 479.0f);
  set(cases[3]);
  menu_map_mouse(ctx);
  // Mouse x 100 lies in the side band, left of the target's edge at 160.
  EXPECT_FALSE(ctx.input.mouse_over_render);
}

TEST_F(MappedVideo, WithoutVideoOrRendererTheMappedFieldsStayZero) {
  set({1280, 720, 640, 480, kRenderScaleFit, 0, 0, 0, 0, 1, 0, 0, 640, 360});
  menu_map_mouse(ctx);
  // The mapping has to succeed first; otherwise the zeros checked below could be values that were
  // never written.
  ASSERT_TRUE(ctx.input.mouse_over_render);
  ctx.video->renderer = nullptr;
  menu_map_mouse(ctx);
  EXPECT_FALSE(ctx.input.mouse_over_render);
  EXPECT_EQ(ctx.input.mouse_render_px[0], 0.0f);
  EXPECT_EQ(ctx.input.mouse_window_norm[0], 0.0f);
  ctx.video.reset();
  // The call without a renderer already left 0 here, so a stale 5 is planted to show that the call
  // without a video object clears the field too.
  ctx.input.mouse_render_px[0] = 5;
  menu_map_mouse(ctx);
  EXPECT_EQ(ctx.input.mouse_render_px[0], 0.0f);
  EXPECT_EQ(ctx.input.mouse_x, 640);  // the position itself stays
}

namespace {

class PadPoll : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    lumek_create(fw);
    fw.start(data_config());
  }
  // The pad table holds SDL controller handles, so the framework shuts down while SDL is still
  // running and SDL_Quit comes after it.
  void TearDown() override {
    fw.shutdown();
    lumek_destroy(fw);
    SDL_Quit();
    DataRoot::TearDown();
  }
  // The framework learns of added and removed pads through these events, so a test has to pump
  // after attaching or detaching one before it looks at ctx.pads or polls.
  void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) fw.handle_event(e);
  }
  // The event goes straight to the framework, past SDL's queue, so it counts at once and needs no
  // pump. SDL_zero matters because the fields not set here would otherwise be indeterminate.
  void wheel(int32_t y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    fw.handle_event(e);
  }
  Framework fw;
};

}  // namespace

TEST_F(PadPoll, AxesButtonsAndUnplug) {
  SDL_VirtualJoystickDesc desc = input_test::virtual_pad_desc("Poll pad");
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  // Two numbers name the same pad: the device index is what attach and detach work with, while the
  // instance id is the key in ctx.pads and the id in the snapshot.
  const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
  pump();
  FrameworkContext& ctx = fw.context();
  ASSERT_EQ(ctx.pads.count(instance), 1u);
  SDL_Joystick* joy = SDL_GameControllerGetJoystick(ctx.pads.at(instance));
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_RIGHTX, 0);
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
  // SDL applies virtual axis and button values at its next joystick update, which polling events
  // triggers. Without this pump poll_input would still read the old state.
  pump();
  fw.poll_input();
  ASSERT_EQ(ctx.input.gamepads.size(), 1u);
  const GamepadSnapshot& p = ctx.input.gamepads[0];
  EXPECT_EQ(p.instance_id, static_cast<uint32_t>(instance));
  EXPECT_EQ(p.axes[0], 1.0f);
  // Both directions divide by 32767 and nothing clamps the result, so the lowest raw value,
  // -32768, comes out just below -1. Code that reads these axes must allow for that.
  EXPECT_EQ(p.axes[1], -32768.0f / 32767.0f);
  EXPECT_LT(p.axes[1], -1.0f);
  EXPECT_NEAR(p.axes[1], -1.00003f, 1e-5f);
  EXPECT_EQ(p.axes[2], 0.0f);
  EXPECT_EQ(p.buttons[SDL_CONTROLLER_BUTTON_A], 1);
  EXPECT_EQ(p.buttons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT], 1);
  // The snapshot has room for more buttons than SDL names; the surplus slots up to index 25 must
  // read 0.
  for (int b = SDL_CONTROLLER_BUTTON_MAX; b < 26; ++b) EXPECT_EQ(p.buttons[b], 0) << b;
  const GamepadSnapshot* storage = ctx.input.gamepads.data();
  fw.poll_input();
  EXPECT_EQ(ctx.input.gamepads.data(), storage);  // kept between polls

  // Detaching queues a removal event, and it takes both the pump and the next poll before the
  // snapshot list is empty.
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  pump();
  fw.poll_input();
  EXPECT_TRUE(ctx.input.gamepads.empty());
}

TEST_F(PadPoll, WheelAxisReadsTheNotchesSinceThePreviousPoll) {
  FrameworkContext& ctx = fw.context();
  const DeviceAxis kWheel = 2;
  fw.poll_input();
  EXPECT_EQ(lumek_device_axis_value(ctx, kWheel), 0.0f);
  // Twelve notches at 0.1 each would be 1.2, so the value read after the poll also shows the clamp
  // to 1.
  for (int i = 0; i < 12; ++i) wheel(1);
  EXPECT_EQ(ctx.input.wheel, 12);
  EXPECT_EQ(lumek_device_axis_value(ctx, kWheel), 0.0f);  // until the poll
  fw.poll_input();
  EXPECT_EQ(lumek_device_axis_value(ctx, kWheel), 1.0f);
  fw.poll_input();  // the first poll after the last notch
  EXPECT_EQ(lumek_device_axis_value(ctx, kWheel), 0.0f);
  EXPECT_EQ(ctx.input.wheel, 12);  // the running sum stays
  // Three notches back give -0.3 for this poll, while the running sum goes from 12 to 9.
  wheel(-3);
  fw.poll_input();
  EXPECT_FLOAT_EQ(lumek_device_axis_value(ctx, kWheel), -0.3f);
  EXPECT_EQ(ctx.input.wheel, 9);
  // A flipped wheel counts the other way.
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 2;
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  fw.handle_event(e);
  fw.poll_input();
  // The flipped event's 2 counts as -2: the axis reads -0.2 and the sum drops from 9 to 7.
  EXPECT_FLOAT_EQ(lumek_device_axis_value(ctx, kWheel), -0.2f);
  EXPECT_EQ(ctx.input.wheel, 7);
}
