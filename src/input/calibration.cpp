/*
 * Stretches raw stick and trigger readings to the full range by a pad's measured ends, and keeps
 * those measurements as text settings. Loading parses each setting under the prefix into the map.
 * A lookup builds the pad's key list from its GUID, serial and path, caches it by joystick id and
 * takes the first key that has an entry. Writing uses the same list and changes the map and the
 * settings together before saving.
 */
#include "src/input/calibration.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "framework/lumek/framework.h"
#include "platform/gamepads.h"

namespace {

constexpr int kValueCount = 16;
// Text order of the trigger values: left min, left max, right min, right max.
constexpr int kTriggerTextOrder[4] = {12, 14, 13, 15};

// Stick values keep their place. Text position 13 (left max) goes to index 14 and position 14
// (right min) to index 13. Parsing and formatting both go through here, which keeps them in step.
int record_index_of_text(int i) { return i < 12 ? i : kTriggerTextOrder[i - 12]; }

bool read_int32(std::string_view text, size_t& at, int32_t& out) {
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  // The copy ends in a null, which strtoll needs and a string_view doesn't promise. 24 characters
  // leave ample room for the 11 of -2147483648.
  std::string piece(text.substr(at, 24));
  const char* begin = piece.c_str();
  char* end = nullptr;
  // strtoll reports overflow through errno but doesn't clear it on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  const long long v = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  at += static_cast<size_t>(end - begin);
  out = static_cast<int32_t>(v);
  return true;
}

// The strict order keeps both spans of each axis and each trigger's span above zero; the scale
// functions divide by them.
bool well_formed(const PadCalibration& c) {
  for (int a = 0; a < 4; ++a)
    if (!(c.minimum(a) < c.centre(a) && c.centre(a) < c.maximum(a))) return false;
  return c.trigger_min(0) < c.trigger_max(0) && c.trigger_min(1) < c.trigger_max(1);
}

std::string cleaned(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                      ch == '.' || ch == '_';
    if (!keep) ch = '_';
  }
  return out;
}

}  // namespace

// Fills a local record first, so out keeps its old value on failure. Text after the sixteenth
// number isn't looked at.
bool input_parse_pad_calibration(std::string_view text, PadCalibration& out) {
  PadCalibration c;
  size_t at = 0;
  for (int i = 0; i < kValueCount; ++i)
    if (!read_int32(text, at, c.values[record_index_of_text(i)])) return false;
  if (!well_formed(c)) return false;
  out = c;
  return true;
}

std::string input_format_pad_calibration(const PadCalibration& record) {
  std::string out;
  for (int i = 0; i < kValueCount; ++i) {
    if (i) out += ' ';
    out += std::to_string(record.values[record_index_of_text(i)]);
  }
  return out;
}

std::vector<std::string> input_pad_calibration_keys_for(const std::string& guid, std::string_view serial,
                                                        std::string_view path) {
  if (!serial.empty()) return {guid + ".serial." + cleaned(serial), guid};
  if (!path.empty()) return {guid + ".path." + cleaned(path), guid};
  return {guid};
}

void input_load_pad_calibration(PadCalibrationMap& map, lumek::Framework& framework) {
  map.entries.clear();
  map.pad_keys.clear();
  const std::string_view prefix = kCalibrationPrefix;
  for (const auto& [key, value] : framework.context().top_level_settings) {
    const std::string* text = std::get_if<std::string>(&value);
    // The size test also skips a setting named by the bare prefix, whose key would be empty.
    if (!text || key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
    PadCalibration c;
    if (input_parse_pad_calibration(*text, c)) map.entries[key.substr(prefix.size())] = c;
  }
}

// The reference points into map.pad_keys. Adding other pads leaves it valid, but the next load
// clears the map under it.
const std::vector<std::string>& input_pad_calibration_key(PadCalibrationMap& map, int32_t pad) {
  auto it = map.pad_keys.find(pad);
  if (it != map.pad_keys.end()) return it->second;
  const int index = platform_joystick_index_for_id(pad);
  char guid[40] = {};
  SDL_GUIDToString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
  const char* serial = nullptr;
  // SDL gives a serial only for an open controller. The list is cached, so the pad has to be open
  // at its first lookup for the serial to count.
  if (SDL_GameController* open = SDL_GameControllerFromInstanceID(pad)) serial = SDL_GameControllerGetSerial(open);
  const char* path = index >= 0 ? SDL_GameControllerPathForIndex(index) : nullptr;
  return map.pad_keys[pad] = input_pad_calibration_keys_for(guid, serial ? serial : "", path ? path : "");
}

std::optional<PadCalibration> input_find_pad_calibration(PadCalibrationMap& map, int32_t pad) {
  // With nothing stored, the device queries are skipped and no key list is cached.
  if (map.entries.empty()) return std::nullopt;
  for (const std::string& key : input_pad_calibration_key(map, pad)) {
    auto it = map.entries.find(key);
    if (it != map.entries.end()) return it->second;
  }
  return std::nullopt;
}

void input_write_pad_calibration(PadCalibrationMap& map, lumek::Framework& framework, int32_t pad,
                                 const std::optional<PadCalibration>& record) {
  const std::vector<std::string> keys = input_pad_calibration_key(map, pad);
  lumek::SettingsMap& top = framework.context().top_level_settings;
  // Pads of one model can share a GUID, so a pad with a serial leaves the bare GUID entry alone.
  // One known by its path is also stored under the GUID, which lets it be found on another port.
  const bool serial_first = !keys.empty() && keys[0].find(".serial.") != std::string::npos;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string setting = kCalibrationPrefix + keys[i];
    if (!record) {
      map.entries.erase(keys[i]);
      top.erase(setting);
    } else if (i == 0 || !serial_first) {
      map.entries[keys[i]] = *record;
      lumek::lumek_settings_set_string(top, setting, input_format_pad_calibration(*record));
    }
  }
  if (!lumek::profile_save_top_level_settings(top))
    std::fprintf(stderr, "settings: couldn't write the pad's calibration\n");
}

int32_t input_scale_calibrated_axis(int32_t centre, int32_t minimum, int32_t maximum, int32_t raw) {
  // 64-bit throughout: stored ends may lie far outside the axis range.
  const int64_t d = static_cast<int64_t>(raw) - centre;
  // Each side of the centre has its own span. With centre 1000, minimum -30000 and maximum 31000,
  // raw 16000 gives 15000 * 32767 / 30000 = 16383, and raw -14500 gives -15500 * 32767 / 31000 =
  // -16383.
  const int64_t span = d < 0 ? static_cast<int64_t>(centre) - minimum : static_cast<int64_t>(maximum) - centre;
  if (span <= 0) return 0;
  const int64_t v = d * 32767 / span;
  // The measured minimum itself gives -32767; a reading beyond it can give -32768, the lowest axis
  // value.
  if (v < -32767) return -32768;
  if (v > 32767) return 32767;
  return static_cast<int32_t>(v);
}

int32_t input_scale_calibrated_trigger(const PadCalibration& record, int which, int32_t raw) {
  const int64_t lo = record.trigger_min(which), hi = record.trigger_max(which);
  if (hi <= lo) return raw;
  // With a range of 2000 to 30000, raw 16000 gives 14000 * 32767 / 28000 = 16383; raw 1500 comes
  // out negative and is clamped to 0.
  const int64_t v = (static_cast<int64_t>(raw) - lo) * 32767 / (hi - lo);
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 32767));
}
