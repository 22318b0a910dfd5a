// Virtual pads and scripted input on SDL2's real virtual joysticks and event
// queue: what a scripted frame leaves in the queue or on the pad.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "src/input/virtual_pads.h"
#include "src/input/virtual_pads_internal.h"

namespace {

// The environment variables that script the input. They are cleared before and after each test, so
// neither the shell nor an earlier test can add entries.
const char* const kVariables[] = {"KESTRELGRIND_PADS",        "KESTRELGRIND_MOUSE_MOVE", "KESTRELGRIND_MOUSE_WHEEL",
                                  "KESTRELGRIND_MOUSE_CLICK", "KESTRELGRIND_KEY_PRESS",  "KESTRELGRIND_TEXT",
                                  "KESTRELGRIND_PAD_UNPLUG",  "KESTRELGRIND_PAD_SPIN",   "KESTRELGRIND_PAD_PRESS"};

// Runs scripted input against a live SDL. A test sets variables, attaches pads if it needs them,
// then steps frames with inject() and checks the returned events or the state of an opened
// controller.
class VirtualPads : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariables) unsetenv(v);
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    // The virtual pads belong to SDL's joystick subsystem, so they are detached before SDL_Quit()
    // takes it down.
    input_close_virtual_pads();
    SDL_Quit();
    for (const char* v : kVariables) unsetenv(v);
  }
  // Attaches as many pads as the variable asks for and returns what was printed meanwhile, which
  // is empty when no pad is attached.
  std::string attach(const char* pads) {
    setenv("KESTRELGRIND_PADS", pads, 1);
    testing::internal::CaptureStdout();
    input_attach_virtual_pads();
    return testing::internal::GetCapturedStdout();
  }
  // Plays one scripted frame, then drains the queue so that nothing carries over to the next call.
  // Device, joystick and controller events are dropped, which leaves mouse, key and text events
  // for the exact counts in the tests; pad state is read from the controller instead.
  std::vector<SDL_Event> inject(int32_t frame) {
    input_inject_scripted(frame);
    std::vector<SDL_Event> out;
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type != SDL_JOYDEVICEADDED && e.type != SDL_CONTROLLERDEVICEADDED && e.type != SDL_JOYDEVICEREMOVED &&
          e.type != SDL_CONTROLLERDEVICEREMOVED && e.type != SDL_JOYAXISMOTION && e.type != SDL_JOYBUTTONDOWN &&
          e.type != SDL_JOYBUTTONUP && e.type != SDL_CONTROLLERAXISMOTION && e.type != SDL_CONTROLLERBUTTONDOWN &&
          e.type != SDL_CONTROLLERBUTTONUP)
        out.push_back(e);
    return out;
  }
  // The pad at device index `index` as the game reads it.
  SDL_GameController* controller(int index) {
    SDL_GameController* c = SDL_GameControllerOpen(index);
    opened_.push_back(c);
    return c;
  }
  // Forgetting the pointers after closing them keeps a second call from closing the same
  // controller twice.
  void close_controllers() {
    for (SDL_GameController* c : opened_) SDL_GameControllerClose(c);
    opened_.clear();
  }
  std::vector<SDL_GameController*> opened_;
};

TEST_F(VirtualPads, AttachCountsAndPrints) {
  // Asking for 7 pads yields 4, the upper limit.
  std::string out = attach("7");
  EXPECT_EQ(SDL_NumJoysticks(), 4);
  std::string want;
  for (int k = 0; k < 4; ++k)
    want += "virtual pad " + std::to_string(k) + ": joystick " +
            std::to_string(static_cast<unsigned>(SDL_JoystickGetDeviceInstanceID(k))) + "\n";
  EXPECT_EQ(out, want);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(SDL_IsGameController(k));
  input_close_virtual_pads();
  EXPECT_EQ(SDL_NumJoysticks(), 0);
  // Zero, a negative count and text that is no number all attach nothing and print nothing.
  for (const char* none : {"0", "-2", "pads"}) {
    EXPECT_EQ(attach(none), "") << none;
    EXPECT_EQ(SDL_NumJoysticks(), 0) << none;
  }
}

// SDL2's own mapping of the virtual pad matches the control names, and the
// triggers rest released.
TEST_F(VirtualPads, ControlTableMatchesTheMapping) {
  attach("1");
  SDL_GameController* pad = controller(0);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  SDL_GameControllerUpdate();
  EXPECT_EQ(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 0);  // -32768 raw: released
  struct Row {
    const char* name;
    int button;  // -1: an axis
    // Read only when button is -1; button rows leave it at its default.
    SDL_GameControllerAxis axis;
    int16_t pressed;
  };
  // SDL's vertical axes grow downwards, so pushing a stick up, "ly+" or "ry+", reads -32768. The
  // triggers have no negative side and read 0 to 32767.
  const Row rows[] = {
      {"a", SDL_CONTROLLER_BUTTON_A, {}, 1},
      {"b", SDL_CONTROLLER_BUTTON_B, {}, 1},
      {"x", SDL_CONTROLLER_BUTTON_X, {}, 1},
      {"y", SDL_CONTROLLER_BUTTON_Y, {}, 1},
      {"start", SDL_CONTROLLER_BUTTON_START, {}, 1},
      {"back", SDL_CONTROLLER_BUTTON_BACK, {}, 1},
      {"up", SDL_CONTROLLER_BUTTON_DPAD_UP, {}, 1},
      {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, {}, 1},
      {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, {}, 1},
      {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {}, 1},
      {"lb", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {}, 1},
      {"rb", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {}, 1},
      {"ls", SDL_CONTROLLER_BUTTON_LEFTSTICK, {}, 1},
      {"rs", SDL_CONTROLLER_BUTTON_RIGHTSTICK, {}, 1},
      {"lt", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767},
      {"rt", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767},
      {"lx+", -1, SDL_CONTROLLER_AXIS_LEFTX, 32767},
      {"lx-", -1, SDL_CONTROLLER_AXIS_LEFTX, -32768},
      {"ly+", -1, SDL_CONTROLLER_AXIS_LEFTY, -32768},
      {"ly-", -1, SDL_CONTROLLER_AXIS_LEFTY, 32767},
      {"rx+", -1, SDL_CONTROLLER_AXIS_RIGHTX, 32767},
      {"rx-", -1, SDL_CONTROLLER_AXIS_RIGHTX, -32768},
      {"ry+", -1, SDL_CONTROLLER_AXIS_RIGHTY, -32768},
      {"ry-", -1, SDL_CONTROLLER_AXIS_RIGHTY, 32767},
  };
  // Rows are ten frames apart, so one control is released before the next goes down: the first is
  // held on frames 10 and 11 and released on 12, and the next starts at 20.
  int frame = 10;
  for (const Row& r : rows) {
    // The fields are frame, pad, control name and frames to hold, as in "10:0:a:2".
    std::string entry = std::to_string(frame) + ":0:" + r.name + ":2";
    setenv("KESTRELGRIND_PAD_PRESS", entry.c_str(), 1);
    // Controller state is refreshed before it is read. Buttons give 0 or 1 and axes a signed
    // 16-bit value, so both fit the one pressed column.
    auto read = [&] {
      SDL_GameControllerUpdate();
      return r.button >= 0 ? SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(r.button))
                           : SDL_GameControllerGetAxis(pad, r.axis);
    };
    inject(frame);
    EXPECT_EQ(read(), r.pressed) << r.name;
    inject(frame + 1);
    EXPECT_EQ(read(), r.pressed) << r.name << " still held";
    inject(frame + 2);
    EXPECT_EQ(read(), 0) << r.name << " released";
    frame += 10;
  }
}

TEST_F(VirtualPads, PressHoldsAndIgnoresUnknowns) {
  attach("1");
  SDL_GameController* pad = controller(0);
  auto left_trigger = [&] {
    SDL_GameControllerUpdate();
    return SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  };
  // A hold of 5 from frame 30 covers frames 30 to 34 and lets go on 35. Without a hold field the
  // press lasts one frame: down on 40, up on 41.
  setenv("KESTRELGRIND_PAD_PRESS", "30:0:lt:5,40:0:lt,50:0:zz:1,50:1:a:1,50:0:a:1", 1);
  inject(30);
  EXPECT_EQ(left_trigger(), 32767);
  // Frames 31 to 33 are never injected; the press has to survive the gap.
  inject(34);
  EXPECT_EQ(left_trigger(), 32767);
  inject(35);
  EXPECT_EQ(left_trigger(), 0);
  inject(40);
  EXPECT_EQ(left_trigger(), 32767);
  inject(41);
  EXPECT_EQ(left_trigger(), 0);
  inject(50);  // an unknown name and pad 1 (beyond the list) do nothing; pad 0's A still goes down
  SDL_GameControllerUpdate();
  EXPECT_EQ(SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A), 1);
}

TEST_F(VirtualPads, SpinDrawsTwoTurnsThenHoldsThenRests) {
  attach("1");
  SDL_GameController* pad = controller(0);
  // Start frame 100, pad 0, 120 frames of drawing. The circles therefore end at frame 220, the
  // sticks then hold a diagonal for 60 frames, up to 279, and from 280 everything rests.
  setenv("KESTRELGRIND_PAD_SPIN", "100:0:120", 1);
  struct Want {
    int frame;
    int16_t x, y, trigger;
  };
  // About 23169, the stick value on a 45 degree diagonal. The wants pair it with a negative y, so
  // the hold points right and up.
  const int16_t diag = static_cast<int16_t>(0.7071f * 32767.0f);
  // Frame 115: an eighth of the way, a = pi/2 (sin 1: SDL y +32767); 130: a = pi.
  const Want wants[] = {{99, 0, 0, 0},           {100, 32767, 0, 32767},    {115, 0, 32767, 32767},
                        {130, -32767, 0, 32767}, {220, diag, -diag, 32767}, {279, diag, -diag, 32767},
                        {280, 0, 0, 0}};
  for (const Want& w : wants) {
    inject(w.frame);
    SDL_GameControllerUpdate();
    // Both sticks trace the same path. The tolerance of 1 absorbs rounding from float to the
    // 16-bit axis value.
    for (auto [ax, ay] : {std::pair{SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY},
                          std::pair{SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY}}) {
      EXPECT_NEAR(SDL_GameControllerGetAxis(pad, ax), w.x, 1) << w.frame;
      EXPECT_NEAR(SDL_GameControllerGetAxis(pad, ay), w.y, 1) << w.frame;
    }
    // Released triggers read -32767 raw, which SDL's mapping reports as 0.
    EXPECT_NEAR(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT), w.trigger, 1) << w.frame;
    EXPECT_NEAR(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), w.trigger, 1) << w.frame;
  }
}

TEST_F(VirtualPads, UnplugOnceAndPressesEndThere) {
  attach("2");
  close_controllers();
  // Pad 0 is pulled on frame 5. Naming it again on frame 6, or naming pad 9, which was never
  // attached, must neither print nor remove the remaining pad.
  setenv("KESTRELGRIND_PAD_UNPLUG", "5:0,6:0,6:9", 1);
  testing::internal::CaptureStdout();
  inject(5);
  inject(6);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "virtual pad 0: pulled out\n");
  EXPECT_EQ(SDL_NumJoysticks(), 1);
  setenv("KESTRELGRIND_PAD_PRESS", "7:0:a:1", 1);
  inject(7);  // the unplugged pad's entry ends quietly
}

TEST_F(VirtualPads, EventsInOrderPerFrame) {
  // The variables are set in a different order from the one expected below: within a frame the
  // wheel comes first, then the click, then the key.
  setenv("KESTRELGRIND_KEY_PRESS", "10:Space,12:Return,12:NoSuchKey", 1);
  setenv("KESTRELGRIND_MOUSE_CLICK", "10:3", 1);
  setenv("KESTRELGRIND_MOUSE_WHEEL", "10:-1.5", 1);
  std::vector<SDL_Event> ten = inject(10);
  // One wheel event, a button down and up, and a key down and up. Clicks and key presses are
  // released within the same frame.
  ASSERT_EQ(ten.size(), 5u);
  EXPECT_EQ(ten[0].type, SDL_MOUSEWHEEL);
  // The whole-number field cuts -1.5 towards zero to -1, while preciseY keeps the fraction.
  EXPECT_EQ(ten[0].wheel.y, -1);
  EXPECT_FLOAT_EQ(ten[0].wheel.preciseY, -1.5f);
  EXPECT_EQ(ten[1].type, SDL_MOUSEBUTTONDOWN);
  EXPECT_EQ(ten[1].button.button, 3);
  EXPECT_EQ(ten[2].type, SDL_MOUSEBUTTONUP);
  EXPECT_EQ(ten[3].type, SDL_KEYDOWN);
  EXPECT_EQ(ten[3].key.keysym.scancode, SDL_SCANCODE_SPACE);
  EXPECT_EQ(ten[3].key.state, SDL_PRESSED);
  EXPECT_EQ(ten[4].type, SDL_KEYUP);
  EXPECT_EQ(ten[4].key.keysym.scancode, SDL_SCANCODE_SPACE);
  EXPECT_TRUE(inject(11).empty());
  std::vector<SDL_Event> twelve = inject(12);
  // Two keys, each with a down and an up. A name SDL doesn't know still sends its pair, with the
  // unknown scancode, so indexes 0 and 2 are the two downs.
  ASSERT_EQ(twelve.size(), 4u);
  EXPECT_EQ(twelve[0].key.keysym.scancode, SDL_SCANCODE_RETURN);
  EXPECT_EQ(twelve[2].key.keysym.scancode, SDL_SCANCODE_UNKNOWN);
}

// SDL2's motion counts are whole: fractions are carried to the next push.
TEST_F(VirtualPads, MouseMoveCarriesFractions) {
  // In x, 0.5 gives 0 with 0.5 carried, then 1 with nothing carried, then 0. In y, -0.75 gives 0,
  // then -1.5 gives -1 and carries -0.5, then -1.25 gives -1. Frame 4 doesn't parse and sends no
  // event, hence five results for six frames. On frame 5 x reaches 1.5 and sends 1, while the huge
  // y sends 0.
  setenv("KESTRELGRIND_MOUSE_MOVE", "1:0.5:-0.75,2:0.5:-0.75,3:0.5:-0.75,4:inf:1,5:1:99999999999,6:0:0.25", 1);
  std::vector<int> xs, ys;
  for (int f = 1; f <= 6; ++f)
    for (const SDL_Event& e : inject(f)) {
      ASSERT_EQ(e.type, SDL_MOUSEMOTION);
      xs.push_back(e.motion.xrel);
      ys.push_back(e.motion.yrel);
    }
  // An absurd total is dropped with its carry.
  EXPECT_EQ(xs, (std::vector<int>{0, 1, 0, 1, 0}));
  EXPECT_EQ(ys, (std::vector<int>{0, -1, -1, 0, 0}));
}

TEST_F(VirtualPads, LongTextSplitsAtCharacters) {
  // 30 ASCII bytes then two-byte characters: the first event stops before a
  // sequence that would straddle 31 bytes.
  std::string text = std::string(30, 'a') + "\xC3\xA9\xC3\xA9" + "z";
  // An SDL text event holds 32 bytes including the closing zero. After 30 letters the next
  // character would need bytes 31 and 32, so it moves whole to the second event. The second entry
  // of the frame is not joined to the first and gets its own event.
  setenv("KESTRELGRIND_TEXT", ("3:" + text + ",3:second").c_str(), 1);
  std::vector<SDL_Event> got = inject(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::string(got[0].text.text), std::string(30, 'a'));
  EXPECT_EQ(std::string(got[1].text.text), "\xC3\xA9\xC3\xA9z");
  EXPECT_EQ(std::string(got[2].text.text), "second");
}

// fields is the number of leading fields that parsed, so 0 means that not even the frame was a
// number. A number that is not finite or doesn't fit 32 bits makes it -1 instead.
TEST(ScriptedParse, Fields) {
  struct Case {
    ScriptedFormat format;
    const char* text;
    int fields;
  };
  // Optional fields may be left off: a spin takes three to six and a press three or four. An empty
  // control name is not counted, so "30:0:" stops at 2. The smallest 32-bit value is accepted,
  // while one above the largest is not.
  const Case cases[] = {
      {ScriptedFormat::kMouseMove, "12:1.5:-2", 3},      {ScriptedFormat::kMouseMove, "12:1.5", 2},
      {ScriptedFormat::kMouseMove, "x:1:1", 0},          {ScriptedFormat::kMouseMove, "12:nan:1", -1},
      {ScriptedFormat::kMouseClick, "2147483648:1", -1}, {ScriptedFormat::kMouseClick, "-2147483648:1", 2},
      {ScriptedFormat::kPadSpin, "100:0:120", 3},        {ScriptedFormat::kPadSpin, "100:0:120:0.5:0.1:-0.1", 6},
      {ScriptedFormat::kPadSpin, "100:0:120:inf", -1},   {ScriptedFormat::kPadPress, "30:0:lt:5", 4},
      {ScriptedFormat::kPadPress, "30:0:lt", 3},         {ScriptedFormat::kPadPress, "30:0:", 2},
      {ScriptedFormat::kKeyPress, "10:Left Shift", 2},
  };
  for (const Case& c : cases) {
    std::vector<ScriptedEntry> e = input_parse_scripted(c.format, c.text);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].fields, c.fields) << c.text;
  }
  // The empty item between the two commas keeps its place as an entry with no fields, so three
  // entries come back.
  std::vector<ScriptedEntry> two = input_parse_scripted(ScriptedFormat::kPadPress, "30:1:start:4,,31:0:a");
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[0].ints[1], 1);
  EXPECT_EQ(two[0].text, "start");
  // ints counts the whole-number fields alone: frame, pad, hold. The name between them goes to
  // text and takes no index.
  EXPECT_EQ(two[0].ints[2], 4);
  EXPECT_EQ(two[1].fields, 0);
  // Text is cut to 31 bytes, here from 40.
  EXPECT_EQ(input_parse_scripted(ScriptedFormat::kKeyPress, "1:" + std::string(40, 'k'))[0].text.size(), 31u);
}

}  // namespace
