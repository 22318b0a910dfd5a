// One person playing on this machine, and the device reference that names
// their input devices.
#pragma once

#include <cstdint>
#include <vector>

namespace lumek {

// Low 32 bits: device kind (0 keyboard, 1 mouse, 2 gamepad); high 32 bits:
// the framework's device number of a gamepad.
using DeviceRef = uint64_t;

struct LocalPlayer {
  int32_t user_profile_id = -1;
  int32_t binds_profile_id = -1;
  int32_t input_settings_profile_id = -1;
  uint8_t flag = 0;
  std::vector<DeviceRef> devices;
};

}  // namespace lumek
