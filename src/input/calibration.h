// Pad calibration: a worn pad may rest off centre or never reach the ends of
// its travel. The options screen measures each pad; the measurements live in
// the framework's top-level settings under "kestrelgrind.input.calibration."
// + the pad's key, are loaded once at start, and the seat pads apply them to
// every stick and trigger reading of that pad before the dead zones.
//
// A pad is keyed across runs and ports by its GUID and its serial number, or
// without one its device path: the key list is [guid.serial.S, guid],
// [guid.path.P, guid] or [guid], serial and path cleaned to letters, digits,
// '-', '.' and '_' (anything else becomes '_').
//
// Stored text: sixteen decimal numbers separated by one space: per stick axis
// (left x, left y, right x, right y) centre, minimum, maximum, then left
// trigger min, max, right trigger min, max. The record holds both trigger
// minimums first.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumek {
class Framework;
}

struct PadCalibration {
  // Per stick axis a (0 left x, 1 left y, 2 right x, 3 right y): centre, min,
  // max at 3a..3a+2; then left and right trigger minimum, left and right
  // trigger maximum. Raw values are SDL's axis readings.
  int32_t values[16] = {};
  int32_t centre(int axis) const { return values[3 * axis]; }
  int32_t minimum(int axis) const { return values[3 * axis + 1]; }
  int32_t maximum(int axis) const { return values[3 * axis + 2]; }
  int32_t trigger_min(int which) const { return values[12 + which]; }
  int32_t trigger_max(int which) const { return values[14 + which]; }
};

struct PadCalibrationMap {
  std::map<std::string, PadCalibration> entries;         // key after the prefix
  std::map<int32_t, std::vector<std::string>> pad_keys;  // joystick id -> its key list, until the next load
};

inline constexpr const char* kCalibrationPrefix = "kestrelgrind.input.calibration.";

// Empties the map and reads every well-formed stored calibration; malformed
// values (fewer than sixteen numbers, numbers past 32 bits, an axis centre not
// strictly inside its ends, a trigger minimum not below its maximum) are
// skipped and the pad reads uncalibrated.
void input_load_pad_calibration(PadCalibrationMap& map, lumek::Framework& framework);

// The first of the pad's keys that the map holds; none when no key matches.
std::optional<PadCalibration> input_find_pad_calibration(PadCalibrationMap& map, int32_t pad);

// Stores (a record) or resets (none) the pad's calibration in the map and the
// top-level settings, which are saved. A pad with a serial is written under
// its serial key only, one without under each of its keys; a reset removes
// every key of the pad. A failed save prints one line on stderr.
void input_write_pad_calibration(PadCalibrationMap& map, lumek::Framework& framework, int32_t pad,
                                 const std::optional<PadCalibration>& record);

// The pad's key list (cached per joystick instance id).
const std::vector<std::string>& input_pad_calibration_key(PadCalibrationMap& map, int32_t pad);

// One stick axis through its calibration: -32768..32767, 0 at the centre.
int32_t input_scale_calibrated_axis(int32_t centre, int32_t minimum, int32_t maximum, int32_t raw);
// A trigger (0 left, 1 right) through its calibration: 0..32767; raw as it is
// when the record's maximum is not above its minimum.
int32_t input_scale_calibrated_trigger(const PadCalibration& record, int which, int32_t raw);

// The text form both ways; parsing checks the numbers' range and the ends.
bool input_parse_pad_calibration(std::string_view text, PadCalibration& out);
std::string input_format_pad_calibration(const PadCalibration& record);
// The key list from a pad's GUID text, serial and path (either may be empty).
std::vector<std::string> input_pad_calibration_keys_for(const std::string& guid, std::string_view serial,
                                                        std::string_view path);
