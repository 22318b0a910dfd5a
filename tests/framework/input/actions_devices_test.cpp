/*
 * Checks the registry of bindable actions and the catalogue of physical inputs. ActionRegistry
 * keeps button, 1D and 2D actions in separate lists, each looked up by id. Catalogue buttons are
 * numbered 0 to 131, and one lookup turns such a number into a name while another gives its kind
 * and code. The binds_make_device functions instead pack a device and an input into one integer
 * with bit 29 set, far above the catalogue's range.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/input/binds.h"

using namespace lumek;

TEST(ActionRegistry, ListsAreSeparateAndDuplicatesRefused) {
  ActionRegistry r;
  EXPECT_TRUE(r.add_button_action(5, "Accept", "Menu", 0));
  EXPECT_TRUE(r.add_axis1d_action(5, "Throttle", "Drive", 3));
  // An id can be taken once per list, even under another label, and the first registration stays.
  // The 1D action above could reuse id 5 because its list is separate.
  EXPECT_FALSE(r.add_button_action(5, "Other", "X", 1));
  ASSERT_NE(r.find_button_action(5), nullptr);
  EXPECT_EQ(r.find_button_action(5)->label, "Accept");
  EXPECT_EQ(r.find_axis1d_action(5)->flags, 3);
  EXPECT_EQ(r.button_actions().size(), 1u);
  EXPECT_EQ(r.find_axis2d_action(5), nullptr);
  EXPECT_FALSE(r.has_axis2d_action(5));
  EXPECT_TRUE(r.add_button_action(2, "B", "Menu", 0));
  EXPECT_EQ(r.button_actions()[1].id, 2);  // registration order
}

// The cases sit mostly at the ends of each run, where an inserted or missing row would shift the
// names. Numbers outside the table, 132 and -1, fall back to "Gamepad".
TEST(DeviceInputs, CatalogueNames) {
  struct Case {
    int32_t n;
    const char* name;
  } cases[] = {{0, "Keyboard A"},
               {25, "Keyboard Z"},
               {26, "Keyboard 0"},
               {27, "Keyboard 1"},
               {35, "Keyboard 9"},
               {36, "Keyboard F1"},
               {47, "Keyboard F12"},
               {48, "Keypad 0"},
               {57, "Keypad 9"},
               {58, "Keypad ."},
               {64, "Keypad ="},
               {65, "Keyboard Up"},
               {76, "Keyboard Right Meta"},
               {82, "Keyboard Enter"},
               {91, "Keyboard Pause"},
               {96, "Keyboard \\\\"},
               {99, "Keyboard `"},
               {102, "Keyboard /"},
               {105, "Keyboard Menu"},
               {106, "Mouse Left"},
               {110, "Mouse X2"},
               {111, "Gamepad A"},
               {121, "Gamepad RB"},
               {122, "D-Pad Up"},
               {125, "D-Pad Right"},
               {126, "Gamepad Misc"},
               {131, "Gamepad Touchpad"},
               {132, "Gamepad"},
               {-1, "Gamepad"}};
  for (const Case& c : cases) EXPECT_STREQ(device_button_name(c.n), c.name) << c.n;
  // The name ends in two backslash characters: nine for "Keyboard " plus two makes 11.
  EXPECT_EQ(std::string(device_button_name(96)).size(), 11u);
  // A packed code is not unpacked here. It is just a number outside the table, so it gets the
  // fallback name.
  EXPECT_STREQ(device_button_name(binds_make_device_button(DEVICE_KEYBOARD, kAnyDevice, 4)), "Gamepad");
}

// The code is not a fixed offset from the number: 26 gives 39 but 27 gives 30. The mouse codes
// listed are single bits, 4, 2 and 16.
TEST(DeviceInputs, CatalogueTableRows) {
  struct Case {
    int32_t n, kind, code;
  } cases[] = {{0, 0, 4},    {26, 0, 39},   {27, 0, 30},  {36, 0, 58},  {48, 0, 98},  {49, 0, 89}, {59, 0, 84},
               {64, 0, 103}, {68, 0, 79},   {69, 0, 225}, {76, 0, 231}, {82, 0, 40},  {84, 0, 76}, {92, 0, 45},
               {97, 0, 51},  {105, 0, 118}, {107, 1, 4},  {108, 1, 2},  {110, 1, 16}, {111, 2, 0}, {131, 2, 20}};
  for (const Case& c : cases) {
    const DeviceButtonRow* row = device_button_table_find(c.n);
    ASSERT_NE(row, nullptr) << c.n;
    EXPECT_EQ(row->kind, c.kind) << c.n;
    EXPECT_EQ(row->code, c.code) << c.n;
  }
  // The row lookup returns null past the end, where the name lookup gives a fallback, so callers
  // must check it.
  EXPECT_EQ(device_button_table_find(132), nullptr);
}

TEST(DeviceInputs, KindNamesAndLists) {
  // A number its kind does not know gets that kind's general name, here for 7 and below for -4. An
  // unknown kind, such as 9, is treated as a button, so its number 0 reads "Keyboard A".
  EXPECT_STREQ(binds_device_input_name(1, 7), "Analog 1D");
  EXPECT_STREQ(binds_device_input_name(1, 2), "Mouse Wheel");
  EXPECT_STREQ(binds_device_input_name(2, 1), "Right Stick");
  EXPECT_STREQ(binds_device_input_name(2, -4), "Analog 2D");
  EXPECT_STREQ(binds_device_input_name(0, 106), "Mouse Left");
  EXPECT_STREQ(binds_device_input_name(9, 0), "Keyboard A");
  EXPECT_STREQ(binds_input_kind_name(0), "Button");
  EXPECT_STREQ(binds_input_kind_name(1), "Analog 1D");
  EXPECT_STREQ(binds_input_kind_name(2), "Analog 2D");
  EXPECT_STREQ(binds_input_kind_name(5), "Button");
  const auto& a = binds_device_inputs_by_kind(0);
  const auto& b = binds_device_inputs_by_kind(0);
  // Both calls must return the same list object, not a fresh copy each time.
  EXPECT_EQ(&a, &b);
  ASSERT_EQ(a.size(), 132u);
  EXPECT_EQ(a[131].number, 131);
  EXPECT_STREQ(a[131].name, "Gamepad Touchpad");
  ASSERT_EQ(binds_device_inputs_by_kind(1).size(), 3u);
  EXPECT_STREQ(binds_device_inputs_by_kind(2)[2].name, "Mouse XY");
}

TEST(DeviceInputs, ExplicitCodeLayout) {
  int32_t s = binds_make_device_stick(DEVICE_GAMEPAD, 3, 2, 3);
  // The device index starts at bit 16, the fourth argument at bit 8 and the third in the low byte.
  // The field at bit 26 is 2 for this stick, 1 for the mouse axis below and 0 for the keyboard
  // button.
  EXPECT_EQ(s, 0x20000000 | (2 << 26) | (3 << 16) | (3 << 8) | 2);
  EXPECT_EQ(binds_make_device_button(DEVICE_KEYBOARD, kAnyDevice, 4), 0x23FF0004);
  // Oversized values are cut to their field: 0x7FF keeps ten bits and becomes 0x3FF, and 0x12345
  // keeps sixteen and becomes 0x2345. The stick below keeps eight bits of each part, so 0x1FF
  // becomes 0xFF and 0x101 becomes 0x01.
  EXPECT_EQ(binds_make_device_axis(DEVICE_MOUSE, 0x7FF, 0x12345), 0x20000000 | (1 << 26) | 0x03FF0000 | 0x2345);
  EXPECT_EQ(binds_make_device_stick(DEVICE_GAMEPAD, 1, 0x1FF, 0x101), 0x20000000 | (2 << 26) | (1 << 16) | 0x01FF);
}
