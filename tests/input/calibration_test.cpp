// Pad calibration: the stored text both ways, the scaling numbers, loading
// from the framework's top-level settings, and writing and resetting under a
// pad's candidate keys (a real virtual pad for the GUID).
#include "src/input/calibration.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "framework/lumek/framework.h"
#include "tests/framework/lumek_fixture.h"
#include "tests/input/virtual_pad_desc.h"

namespace {

const char* const kPlain = "0 -32768 32767 0 -32768 32767 0 -32768 32767 0 -32768 32767 0 32767 0 32767";

TEST(Calibration, TextFormAndChecks) {
  PadCalibration c;
  ASSERT_TRUE(input_parse_pad_calibration(kPlain, c));
  EXPECT_EQ(input_format_pad_calibration(c), kPlain);
  // Text: left trigger min, max, right min, max; the record: both minimums first.
  ASSERT_TRUE(input_parse_pad_calibration("1 0 2 1 0 2 1 0 2 1 0 2 10 20 30 40", c));
  EXPECT_EQ(c.values[12], 10);
  EXPECT_EQ(c.values[13], 30);
  EXPECT_EQ(c.values[14], 20);
  EXPECT_EQ(c.values[15], 40);
  EXPECT_EQ(input_format_pad_calibration(c), "1 0 2 1 0 2 1 0 2 1 0 2 10 20 30 40");
  const char* bad[] = {
      "40000 -32768 32767 0 -32768 32767 0 -32768 32767 0 -32768 32767 0 32767 0 32767",    // centre past max
      "0 -32768 32767 0 -32768 32767 0 -32768 32767 0 -32768 32767 0 32767 0",              // fifteen numbers
      "0 -32768 32767 0 -32768 32767 0 -32768 32767 0 -32768 32767 5 5 0 32767",            // trigger min = max
      "0 -32768 99999999999 0 -32768 32767 0 -32768 32767 0 -32768 32767 0 32767 0 32767",  // past 32 bits
      "0 0 32767 0 -32768 32767 0 -32768 32767 0 -32768 32767 0 32767 0 32767",             // min = centre
      "",
  };
  for (const char* text : bad) EXPECT_FALSE(input_parse_pad_calibration(text, c)) << text;
}

TEST(Calibration, Scaling) {
  struct Axis {
    int32_t centre, min, max, raw, want;
  };
  const Axis axes[] = {
      {1000, -30000, 31000, 1000, 0},
      {1000, -30000, 31000, 31000, 32767},
      {1000, -30000, 31000, -30000, -32767},
      {1000, -30000, 31000, -31000, -32768},
      {1000, -30000, 31000, 32767, 32767},
      {0, 0, 100, -5, 0},  // no span below the centre
      // Stored ends far outside the axis range: 64-bit arithmetic, no overflow.
      {0, INT32_MIN, INT32_MAX, 32767, 0},
      {0, -1, 1, 32767, 32767},
      {-2000000000, -2147483647, 2000000000, 32767, 16383},
  };
  for (const Axis& a : axes)
    EXPECT_EQ(input_scale_calibrated_axis(a.centre, a.min, a.max, a.raw), a.want) << a.centre << " " << a.raw;

  PadCalibration c;
  c.values[12] = 2000;   // left min
  c.values[14] = 30000;  // left max
  c.values[13] = 500;    // right min = max: raw passes unchanged
  c.values[15] = 500;
  EXPECT_EQ(input_scale_calibrated_trigger(c, 0, 1000), 0);
  EXPECT_EQ(input_scale_calibrated_trigger(c, 0, 16000), 16383);
  EXPECT_EQ(input_scale_calibrated_trigger(c, 0, 31000), 32767);
  EXPECT_EQ(input_scale_calibrated_trigger(c, 1, 1234), 1234);
  c.values[12] = INT32_MIN;
  c.values[14] = INT32_MAX;
  EXPECT_EQ(input_scale_calibrated_trigger(c, 0, 32767), 16383);
}

TEST(Calibration, CandidateKeys) {
  EXPECT_EQ(input_pad_calibration_keys_for("g", "AB 12/x", "/dev/input/event3"),
            (std::vector<std::string>{"g.serial.AB_12_x", "g"}));
  EXPECT_EQ(input_pad_calibration_keys_for("g", "", "/dev/input/event3"),
            (std::vector<std::string>{"g.path._dev_input_event3", "g"}));
  EXPECT_EQ(input_pad_calibration_keys_for("g", "", ""), (std::vector<std::string>{"g"}));
}

class CalibrationStore : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0);
    lumek::lumek_create(fw_);
    fw_.start(data_config());
  }
  void TearDown() override {
    fw_.shutdown();
    lumek::lumek_destroy(fw_);
    SDL_Quit();
    DataRoot::TearDown();
  }
  lumek::SettingsMap& top() { return fw_.context().top_level_settings; }
  lumek::Framework fw_;
};

TEST_F(CalibrationStore, LoadWriteAndReset) {
  lumek::lumek_settings_set_string(top(), std::string(kCalibrationPrefix) + "abc", kPlain);
  lumek::lumek_settings_set_string(top(), std::string(kCalibrationPrefix) + "broken", "1 2 3");
  lumek::lumek_settings_set_string(top(), kCalibrationPrefix, kPlain);  // nothing after the prefix
  lumek::lumek_settings_set_int(top(), std::string(kCalibrationPrefix) + "number", 5);
  PadCalibrationMap map;
  input_load_pad_calibration(map, fw_);
  ASSERT_EQ(map.entries.size(), 1u);
  EXPECT_EQ(map.entries.count("abc"), 1u);

  // A pad without a serial: written under its path key and its bare GUID.
  map.pad_keys[7] = {"g.path.p", "g"};
  PadCalibration c;
  ASSERT_TRUE(input_parse_pad_calibration(kPlain, c));
  input_write_pad_calibration(map, fw_, 7, c);
  EXPECT_EQ(lumek::lumek_settings_get_string(top(), std::string(kCalibrationPrefix) + "g.path.p", ""), kPlain);
  EXPECT_EQ(lumek::lumek_settings_get_string(top(), std::string(kCalibrationPrefix) + "g", ""), kPlain);
  ASSERT_TRUE(input_find_pad_calibration(map, 7).has_value());

  // A pad with a serial: its serial key only. Reset drops every candidate,
  // also the bare GUID an older run wrote.
  map.pad_keys[8] = {"h.serial.s", "h"};
  input_write_pad_calibration(map, fw_, 8, c);
  EXPECT_EQ(top().count(std::string(kCalibrationPrefix) + "h"), 0u);
  lumek::lumek_settings_set_string(top(), std::string(kCalibrationPrefix) + "h", kPlain);
  map.entries["h"] = c;
  input_write_pad_calibration(map, fw_, 8, std::nullopt);
  EXPECT_EQ(top().count(std::string(kCalibrationPrefix) + "h.serial.s"), 0u);
  EXPECT_EQ(top().count(std::string(kCalibrationPrefix) + "h"), 0u);
  EXPECT_FALSE(input_find_pad_calibration(map, 8).has_value());

  // Saved: a fresh load from the file finds pad 7's record.
  ASSERT_TRUE(fw_.context().reload_top_level_settings());
  input_load_pad_calibration(map, fw_);
  EXPECT_EQ(map.entries.count("g.path.p"), 1u);
  EXPECT_EQ(map.entries.count("h.serial.s"), 0u);
}

TEST_F(CalibrationStore, RealPadKeyedByGuid) {
  SDL_VirtualJoystickDesc desc = input_test::virtual_pad_desc("Calibrated pad");
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0);
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  char guid[40];
  SDL_GUIDToString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
  PadCalibrationMap map;
  const std::vector<std::string>& keys = input_pad_calibration_key(map, id);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back(), guid);
  map.entries[guid] = PadCalibration{};
  EXPECT_TRUE(input_find_pad_calibration(map, id).has_value());
  SDL_JoystickDetachVirtual(index);
}

}  // namespace
