/*
 * Holds the fixed catalogue of 132 device buttons and answers questions about it: a number gives a
 * name, or a kind and code, and a kind gives the list of its inputs. Rows are built once, in a set
 * order, and both the name lookup and the number-to-code table read from them. The rows and the
 * table are made during start-up and only read after that. The three makers at the end bypass the
 * catalogue and pack kind, device and code into one integer.
 */
#include <array>
#include <string>
#include <unordered_map>

#include "framework/input/binds.h"

namespace lumek {
namespace {

struct CatalogueRow {
  const char* name;
  int32_t kind;
  int32_t code;
};

// A row's position is its catalogue number, so reordering or inserting rows changes what saved
// binds mean. Letters take 0 to 25, digits 26 to 35 with zero first, F1 to F12 36 to 47, the
// keypad digits 48 to 57, and the fixed rows run from 58 to 131.
std::vector<CatalogueRow> build_catalogue() {
  std::vector<CatalogueRow> rows;
  rows.reserve(kDeviceButtonCount);
  // Names are built once and kept for the life of the process.
  static std::vector<std::string> made;
  // The rows point into these strings, and a short string may keep its text inside the string
  // object, so the vector must not reallocate. The loops keep 26 + 9 + 12 + 9 = 56 names, within
  // the 64 reserved; raise the reserve before adding more than eight.
  made.reserve(64);
  auto keep = [](std::string s) -> const char* {
    made.push_back(std::move(s));
    return made.back().c_str();
  };
  for (int i = 0; i < 26; ++i) rows.push_back({keep(std::string("Keyboard ") + char('A' + i)), 0, 4 + i});
  // Zero stands apart because its code, 39, follows nine's 38 instead of preceding one's 30.
  rows.push_back({"Keyboard 0", 0, 39});
  for (int i = 1; i <= 9; ++i) rows.push_back({keep(std::string("Keyboard ") + char('0' + i)), 0, 29 + i});
  for (int i = 1; i <= 12; ++i) rows.push_back({keep("Keyboard F" + std::to_string(i)), 0, 57 + i});
  rows.push_back({"Keypad 0", 0, 98});
  for (int i = 1; i <= 9; ++i) rows.push_back({keep(std::string("Keypad ") + char('0' + i)), 0, 88 + i});
  // The mouse codes are single bits (1, 2, 4, 8, 16), while keyboard and gamepad codes are plain
  // numbers.
  const CatalogueRow fixed[] = {
      {"Keypad .", 0, 99},
      {"Keypad /", 0, 84},
      {"Keypad *", 0, 85},
      {"Keypad -", 0, 86},
      {"Keypad +", 0, 87},
      {"Keypad Enter", 0, 88},
      {"Keypad =", 0, 103},
      {"Keyboard Up", 0, 82},
      {"Keyboard Down", 0, 81},
      {"Keyboard Left", 0, 80},
      {"Keyboard Right", 0, 79},
      {"Keyboard Left Shift", 0, 225},
      {"Keyboard Right Shift", 0, 229},
      {"Keyboard Left Ctrl", 0, 224},
      {"Keyboard Right Ctrl", 0, 228},
      {"Keyboard Left Alt", 0, 226},
      {"Keyboard Right Alt", 0, 230},
      {"Keyboard Left Meta", 0, 227},
      {"Keyboard Right Meta", 0, 231},
      {"Keyboard Escape", 0, 41},
      {"Keyboard Tab", 0, 43},
      {"Keyboard Caps Lock", 0, 57},
      {"Keyboard Space", 0, 44},
      {"Keyboard Backspace", 0, 42},
      {"Keyboard Enter", 0, 40},
      {"Keyboard Insert", 0, 73},
      {"Keyboard Delete", 0, 76},
      {"Keyboard Home", 0, 74},
      {"Keyboard End", 0, 77},
      {"Keyboard Page Up", 0, 75},
      {"Keyboard Page Down", 0, 78},
      {"Keyboard Print Screen", 0, 70},
      {"Keyboard Scroll Lock", 0, 71},
      {"Keyboard Pause", 0, 72},
      {"Keyboard -", 0, 45},
      {"Keyboard =", 0, 46},
      {"Keyboard [", 0, 47},
      {"Keyboard ]", 0, 48},
      {"Keyboard \\\\", 0, 49},
      {"Keyboard ;", 0, 51},
      {"Keyboard '", 0, 52},
      {"Keyboard `", 0, 53},
      {"Keyboard ,", 0, 54},
      {"Keyboard .", 0, 55},
      {"Keyboard /", 0, 56},
      {"Keyboard Num Lock", 0, 83},
      {"Keyboard Application", 0, 101},
      {"Keyboard Menu", 0, 118},
      {"Mouse Left", 1, 1},
      {"Mouse Right", 1, 4},
      {"Mouse Middle", 1, 2},
      {"Mouse X1", 1, 8},
      {"Mouse X2", 1, 16},
      {"Gamepad A", 2, 0},
      {"Gamepad B", 2, 1},
      {"Gamepad X", 2, 2},
      {"Gamepad Y", 2, 3},
      {"Gamepad Back", 2, 4},
      {"Gamepad Guide", 2, 5},
      {"Gamepad Start", 2, 6},
      {"Gamepad L3", 2, 7},
      {"Gamepad R3", 2, 8},
      {"Gamepad LB", 2, 9},
      {"Gamepad RB", 2, 10},
      {"D-Pad Up", 2, 11},
      {"D-Pad Down", 2, 12},
      {"D-Pad Left", 2, 13},
      {"D-Pad Right", 2, 14},
      {"Gamepad Misc", 2, 15},
      {"Gamepad Paddle 1", 2, 16},
      {"Gamepad Paddle 2", 2, 17},
      {"Gamepad Paddle 3", 2, 18},
      {"Gamepad Paddle 4", 2, 19},
      {"Gamepad Touchpad", 2, 20},
  };
  for (const CatalogueRow& r : fixed) rows.push_back(r);
  return rows;
}

const std::vector<CatalogueRow>& catalogue() {
  static const std::vector<CatalogueRow> rows = build_catalogue();
  return rows;
}

// Made before main work starts (static initialisation of this unit), so no
// first-use race can arise later.
struct ButtonTable {
  std::unordered_map<int32_t, DeviceButtonRow> rows;
  // Keys are row positions, so the table and device_button_name agree on what a number means.
  ButtonTable() {
    const auto& cat = catalogue();
    for (size_t i = 0; i < cat.size(); ++i)
      rows.try_emplace(static_cast<int32_t>(i), DeviceButtonRow{cat[i].kind, cat[i].code});
  }
};

const ButtonTable& device_button_table() {
  static const ButtonTable table;
  return table;
}
[[maybe_unused]] const ButtonTable& g_table_made_early = device_button_table();

}  // namespace

const char* device_button_name(int32_t number) {
  // Explicit codes also lie outside this range and get the general name.
  if (number < 0 || number >= kDeviceButtonCount) return "Gamepad";
  return catalogue()[static_cast<size_t>(number)].name;
}

const DeviceButtonRow* device_button_table_find(int32_t number) {
  const auto& rows = device_button_table().rows;
  auto it = rows.find(number);
  return it == rows.end() ? nullptr : &it->second;
}

// The same number means different inputs per kind: 0 is Left Stick for 2-D, Left Trigger for 1-D
// and Keyboard A for buttons.
const char* binds_device_input_name(int32_t kind, int32_t number) {
  if (kind == INPUT_ANALOG_2D) {
    static const char* names[] = {"Left Stick", "Right Stick", "Mouse XY"};
    return number >= 0 && number <= 2 ? names[number] : "Analog 2D";
  }
  if (kind == INPUT_ANALOG_1D) {
    static const char* names[] = {"Left Trigger", "Right Trigger", "Mouse Wheel"};
    return number >= 0 && number <= 2 ? names[number] : "Analog 1D";
  }
  return device_button_name(number);
}

const char* binds_input_kind_name(int32_t kind) {
  if (kind == INPUT_ANALOG_1D) return "Analog 1D";
  if (kind == INPUT_ANALOG_2D) return "Analog 2D";
  return "Button";
}

const std::vector<DeviceInputEntry>& binds_device_inputs_by_kind(int32_t kind) {
  if (kind == INPUT_ANALOG_2D) {
    static const std::vector<DeviceInputEntry> list = {{0, "Left Stick"}, {1, "Right Stick"}, {2, "Mouse XY"}};
    return list;
  }
  if (kind == INPUT_ANALOG_1D) {
    static const std::vector<DeviceInputEntry> list = {{0, "Left Trigger"}, {1, "Right Trigger"}, {2, "Mouse Wheel"}};
    return list;
  }
  static const std::vector<DeviceInputEntry> list = [] {
    std::vector<DeviceInputEntry> l;
    for (int32_t n = 0; n < kDeviceButtonCount; ++n) l.push_back({n, device_button_name(n)});
    return l;
  }();
  return list;
}

// Sets bit 29, the kind from bit 26 up and the device in bits 16 to 25. Kind 1 with device 0x3FF
// gives 0x20000000 + 0x04000000 + 0x03FF0000 = 0x27FF0000. The device is masked so a large one
// cannot spill into the kind; the kind itself is not masked and has to be 0 to 7.
static int32_t explicit_head(int32_t kind, int32_t device) {
  uint32_t v =
      0x20000000u | (static_cast<uint32_t>(kind) << 26) | ((static_cast<uint32_t>(device) << 16) & 0x03FF0000u);
  return static_cast<int32_t>(v);
}

DeviceButton binds_make_device_button(int32_t kind, int32_t device, int32_t code) {
  // Masking keeps the code inside its 16 bits: a negative one would otherwise set the bits of the
  // head too.
  return explicit_head(kind, device) | (code & 0xFFFF);
}
DeviceAxis binds_make_device_axis(int32_t kind, int32_t device, int32_t axis) {
  return explicit_head(kind, device) | (axis & 0xFFFF);
}
DeviceStick binds_make_device_stick(int32_t kind, int32_t device, int32_t x_axis, int32_t y_axis) {
  // x goes in bits 0 to 7 and y in bits 8 to 15: axes 2 and 3 give 0x0302.
  return explicit_head(kind, device) | (x_axis & 0xFF) | ((y_axis & 0xFF) << 8);
}

}  // namespace lumek
