// One person playing on this machine, and the device reference that names
// their input devices.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/profiles/profiles.h"

namespace lumek {

// Low 32 bits: device kind (0 keyboard, 1 mouse, 2 gamepad); high 32 bits:
// the framework's device number of a gamepad (its SDL instance id).
using DeviceRef = uint64_t;

constexpr DeviceRef lumek_make_device_ref(int32_t kind, int32_t number) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(number)) << 32) | static_cast<uint32_t>(kind);
}
constexpr int32_t lumek_device_ref_kind(DeviceRef r) { return static_cast<int32_t>(r & 0xFFFFFFFFu); }
constexpr int32_t lumek_device_ref_number(DeviceRef r) { return static_cast<int32_t>(r >> 32); }
constexpr uint64_t lumek_device_ref_value(DeviceRef r) { return r; }

struct LocalPlayer {
  int32_t user_profile_id = -1;
  int32_t binds_profile_id = -1;
  int32_t input_settings_profile_id = -1;
  uint8_t flag = 0;
  std::vector<DeviceRef> devices;
  bool operator==(const LocalPlayer&) const = default;
};

struct LocalPlayerView {
  bool has_user_profile = false;
  UserProfile user_profile;
  int32_t user_profile_id = -1;
  int32_t binds_profile_id = -1;
  int32_t input_settings_profile_id = -1;
  std::vector<DeviceRef> devices;
};

inline constexpr size_t kMaxLocalPlayers = 32;

}  // namespace lumek
