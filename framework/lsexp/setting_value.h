// The tagged value of lumek's settings files: int (tag 0), float (1),
// text (2) or 2-D vector (3). Accessors never convert between alternatives.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace lsexp {

struct SettingVec2 {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const SettingVec2&) const = default;
};

// The variant's index is the tag.
using SettingValue = std::variant<int32_t, float, std::string, SettingVec2>;

}  // namespace lsexp
