// The pad record's bytes against an independent python model, the repeat
// cadences, and the menus' cursor and list steppers.
#include "src/input/pad_model.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstring>
#include <string>
#include <vector>
#include "tests/fixtures/run_command.h"

namespace {

// One call of input_update_pad_state and one line of the model's input. The order in a list
// matters, since a single PadState is carried through all of its steps.
struct Step {
  int cadence;
  PadSample sample;
};

// Dumps the record in memory order, two digits a byte, so layout and byte order count as well as
// values: a 16-bit 0x0013 reads 1300 on a little-endian machine.
std::string hex(const PadState& p) {
  static const char digits[] = "0123456789abcdef";
  const auto* b = reinterpret_cast<const unsigned char*>(&p);
  std::string out;
  for (size_t i = 0; i < sizeof p; ++i) {
    out += digits[b[i] >> 4];
    out += digits[b[i] & 15];
  }
  return out;
}

// Analog values past the eighth are dropped, and entries not given keep PadSample's defaults.
PadSample sample(uint16_t buttons = 0, std::vector<uint8_t> analog = {}, int16_t lx = 0, int16_t ly = 0, int16_t rx = 0,
                 int16_t ry = 0) {
  PadSample s;
  s.connected = 1;
  s.buttons = buttons;
  for (size_t i = 0; i < analog.size() && i < 8; ++i) s.analog[i] = analog[i];
  s.left_x = lx, s.left_y = ly, s.right_x = rx, s.right_y = ry;
  return s;
}

// Runs the steps through the game's code and the python model; the records
// must agree byte for byte after every step.
void expect_model_agrees(const std::vector<Step>& steps) {
  std::string in_path = testing::TempDir() + "pad_model_in.txt";
  FILE* in = std::fopen(in_path.c_str(), "w");
  ASSERT_NE(in, nullptr);
  for (const Step& s : steps) {
    // The model gets cadence, connected, buttons, the analog bytes and the four stick axes by
    // position, so a change of order here needs the same change in the python script.
    std::fprintf(in, "%d %d %d", s.cadence, s.sample.connected, s.sample.buttons);
    for (uint8_t a : s.sample.analog) std::fprintf(in, " %d", a);
    std::fprintf(in, " %d %d %d %d\n", s.sample.left_x, s.sample.left_y, s.sample.right_x, s.sample.right_y);
  }
  // Closing writes out the buffered lines; the script started below reads the file by path and
  // could otherwise see it cut short.
  std::fclose(in);
  std::string cmd = fixtures::python_script(PAD_MODEL_SCRIPT) + " < " + in_path;
  const std::vector<std::string> model = fixtures::lines_of(fixtures::checked_output(cmd));
  // Kept outside the loop because edges and repeats depend on earlier steps; one wrong byte can
  // therefore fail later steps too.
  PadState pad;
  for (size_t i = 0; i < steps.size(); ++i) {
    input_update_pad_state(pad, steps[i].sample, steps[i].cadence);
    ASSERT_LT(i, model.size()) << "model ended at step " << i;
    EXPECT_EQ(hex(pad), model[i]) << "step " << i;
  }
}

TEST(PadModel, BytesAgreeWithTheModel) {
  std::vector<Step> steps;
  // Analog 62 still reads as released and 63 as pressed; the sticks are likewise tried at 63 and
  // 64 in both signs.
  steps.push_back({60, sample(0x13, {62, 63, 0, 255, 0, 0, 62, 63}, 63, -63, 64, -64)});
  steps.push_back({60, sample(0x10, {0, 63}, 64, 0, -64, 30000)});
  PadSample gone;  // connected 0: all 54 bytes zero
  steps.push_back({60, gone});
  for (int i = 0; i < 30; ++i) steps.push_back({60, sample(0, {255})});     // held A at cadence 60
  for (int i = 0; i < 30; ++i) steps.push_back({30, sample(0, {0, 255})});  // held B at 30
  for (int i = 0; i < 25; ++i) steps.push_back({60, sample(0, {}, 63 + 0x6000, 0, 0, -(63 + 0x5FFF))});
  // The button and stick stay held across these blocks, so the cadence, zero included, changes in
  // the middle of a hold.
  for (int c : {0, 1, 5, 7, 59, 61})
    for (int i = 0; i < 12; ++i) steps.push_back({c, sample(0x1, {}, 0, 20000)});
  expect_model_agrees(steps);
}

// Holds analog A on a fresh pad and returns the steps at which its repeat bit was set. The digital
// buttons stay 0, so the bit comes from the analog byte alone.
std::vector<int> repeat_steps(int cadence, int n, uint8_t analog_a) {
  PadState pad;
  std::vector<int> out;
  for (int i = 0; i < n; ++i) {
    input_update_pad_state(pad, sample(0, {analog_a}), cadence);
    if (pad.repeat & kPadA) out.push_back(i);
  }
  return out;
}

TEST(PadModel, RepeatCadences) {
  // The press itself counts at step 0 and the first repeat comes 20 steps later; after that one
  // comes every 2 steps at cadence 60 and every 4 at 30.
  EXPECT_EQ(repeat_steps(60, 27, 255), (std::vector<int>{0, 20, 22, 24, 26}));
  EXPECT_EQ(repeat_steps(30, 33, 255), (std::vector<int>{0, 20, 24, 28, 32}));
  EXPECT_TRUE(repeat_steps(60, 5, 62).empty());
  PadState far;
  for (int i = 0; i < 4; ++i) {
    input_update_pad_state(far, sample(0, {}, 63 + 0x6000), 60);
    EXPECT_EQ(far.left_dirs, kPadRight);
  }
  PadState pad;
  input_update_pad_state(pad, sample(0xC0, {0, 0, 0, 0, 0, 0, 255, 255}), 60);
  EXPECT_TRUE(input_pad_trigger_chord_held(pad));
  // Dropping bit 0x80 ends the chord although both analog bytes stay at 255.
  input_update_pad_state(pad, sample(0x40, {0, 0, 0, 0, 0, 0, 255, 255}), 60);
  EXPECT_FALSE(input_pad_trigger_chord_held(pad));
  PadState menu;
  input_update_pad_state(menu, sample(0x10), 60);
  EXPECT_TRUE(input_pad_accept_pressed(menu) && input_pad_start_pressed(menu));
  EXPECT_FALSE(input_pad_cancel_pressed(menu) || input_pad_back_pressed(menu));
  input_update_pad_state(menu, sample(0x10), 60);
  EXPECT_FALSE(input_pad_accept_pressed(menu));
  input_update_pad_state(menu, sample(0, {0, 255}), 60);
  EXPECT_TRUE(input_pad_cancel_pressed(menu) && !input_pad_back_pressed(menu));
  input_clear_pad_state(menu);
  EXPECT_EQ(menu.connected, 1);
  EXPECT_EQ(menu.buttons, 0);
}

PadState with(uint16_t pressed, uint16_t repeat = 0, uint16_t left_pressed = 0, uint16_t left_repeat = 0) {
  PadState p;
  p.pressed = pressed;
  p.repeat = repeat;
  p.left_pressed = left_pressed;
  p.left_repeat = left_repeat;
  return p;
}

TEST(PadModel, StepCursor) {
  struct Case {
    PadState pad;
    int cursor, first, count;
    unsigned flags;
    int want_cursor, want_step;
  };
  // The step stays +1 or -1 across a wrap, while an empty list reports the whole jump to first, 0
  // - 3 = -3. D-pad and stick add up: 1 + 1 takes the cursor from 1 to 3.
  const Case cases[] = {
      {with(kPadDown), 2, 0, 5, 0, 3, 1},
      {with(kPadDown), 4, 0, 5, 0, 4, 0},                                // clamped at the end
      {with(kPadUp), 0, 0, 1, kStepWrap, 0, 0},                          // one item never wraps
      {with(kPadDown), 4, 0, 5, kStepWrapFresh, 0, 1},                   // fresh press wraps to first
      {with(0, kPadDown), 4, 0, 5, kStepWrapFresh | kStepRepeat, 4, 0},  // auto-repeat does not
      {with(0, kPadDown), 4, 0, 5, kStepWrap | kStepRepeat, 0, 1},
      {with(kPadUp), 0, 0, 5, kStepWrap, 4, -1},
      {with(kPadRight), 1, 0, 5, kStepHorizontal, 2, 1},
      {with(kPadRight), 1, 0, 5, 0, 1, 0},  // vertical ignores right
      {with(kPadDown, 0, kPadDown), 1, 0, 5, kStepLeftStick, 3, 2},
      {with(kPadDown, 0, kPadDown), 1, 0, 5, kStepLeftStick | kStepIgnoreDpad, 2, 1},
      {with(kPadDown), 3, 0, 0, kStepWrap, 0, -3},   // count 0: only `first`
      {with(kPadDown), 3, 0, -4, kStepWrap, 0, -3},  // a negative count counts as 0
      {with(kPadUp), 12, 10, 3, 0, 11, -1},
  };
  for (const Case& c : cases) {
    int cursor = c.cursor;
    EXPECT_EQ(input_pad_step_cursor(c.pad, cursor, c.first, c.count, c.flags), c.want_step)
        << c.cursor << " flags " << c.flags;
    EXPECT_EQ(cursor, c.want_cursor) << c.cursor << " flags " << c.flags;
  }
}

TEST(PadModel, StepList) {
  struct Case {
    uint16_t pressed;
    int row, top, count, visible;
    unsigned flags;
    int want_row, want_top, want_step, want_index;
  };
  // The index is (top + row) mod count: 7 + 3 of 10 gives 0. With a count of 0 or less it is plain
  // top + row. The view scrolls when the row is already at its edge, otherwise the row moves.
  const Case cases[] = {
      {kPadDown, 3, 6, 10, 4, kStepWrapFresh, 3, 7, 1, 0},  // the view scrolls past the last row
      {kPadDown, 1, 0, 10, 4, 0, 2, 0, 1, 2},
      {kPadUp, 0, 3, 10, 4, 0, 0, 2, -1, 2},
      {kPadUp, 0, 0, 10, 4, kStepWrap, 0, 9, -1, 9},
      {kPadDown, 2, 0, 3, 5, kStepWrap, 0, 0, 1, 0},  // whole list shown
      {kPadUp, 0, 0, 3, 5, kStepWrap, 2, 0, -1, 2},
      {kPadDown, 2, 1, 0, 4, kStepWrap, 2, 1, 0, 3},  // count 0: no move, no division
      {kPadDown, 2, 1, -3, 4, kStepWrap, 2, 1, 0, 3},
      {0, 1, 2, 10, 4, 0, 1, 2, 0, 3},
  };
  for (const Case& c : cases) {
    PadState pad = with(c.pressed);
    // No case expects 99, so the cases that want 0 prove the stepper writes step even when nothing
    // moves.
    int row = c.row, top = c.top, step = 99;
    int index = input_pad_step_list(pad, row, top, 0, c.count, c.visible, c.flags, step);
    EXPECT_EQ(row, c.want_row) << c.row << "/" << c.top << "/" << c.count;
    EXPECT_EQ(top, c.want_top) << c.row << "/" << c.top << "/" << c.count;
    EXPECT_EQ(step, c.want_step) << c.row << "/" << c.top << "/" << c.count;
    EXPECT_EQ(index, c.want_index) << c.row << "/" << c.top << "/" << c.count;
  }
}

}  // namespace
