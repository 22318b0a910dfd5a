// The framework's start configuration: a plain value the context copies.
#pragma once

#include <cstdint>
#include <string>

namespace lumek {

struct FrameworkConfig {
  uint8_t feature_flags[4] = {0, 0, 0, 0};
  std::string project_root;  // empty: LUM_PROJECT_ROOT or "."
  std::string data_root;     // empty: project root / "data"
  std::string demo_root;
  std::string tools_root;
  std::string assets_root;
  std::string app_name = "Lumek";
  int32_t window_width = 1280;
  int32_t window_height = 720;
  int32_t render_width = 1280;
  int32_t render_height = 720;
  uint8_t utility_window = 0;
  uint8_t always_on_top = 0;
  uint8_t resizable = 1;
  uint8_t apply_window_mode = 1;
  uint8_t fps_overlay = 1;
};

}  // namespace lumek
