#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/input/binds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumek;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static const ActionRegistry registry = [] {
    ActionRegistry r;
    for (int i = 0; i < 8; ++i) {
      r.add_button_action(i, "b", "c", 0);
      r.add_axis1d_action(i, "t", "c", 0);
      r.add_axis2d_action(i, "s", "c", 0);
    }
    return r;
  }();
  BindsLoadResult r = parse_and_validate_binds_profiles(text, registry, "binds_profiles");
  if (!r.ok) return 0;
  std::string once, twice;
  write_binds_profiles(r.profiles, "binds_profiles", once);
  BindsLoadResult back = parse_binds_profiles(once, "binds_profiles");
  if (!back.ok || back.profiles.size() != r.profiles.size()) std::abort();
  write_binds_profiles(back.profiles, "binds_profiles", twice);
  // NaN never compares equal, so a NaN field writes "nan" which reads back
  // as no float: its default. Only NaN-free texts must round-trip exactly.
  if (once != twice && once.find("nan") == std::string::npos) std::abort();
  return 0;
}
