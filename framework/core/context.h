// The framework's central object: what the framework keeps between calls.
#pragma once

#include <memory>
#include <vector>

#include "framework/core/config.h"
#include "framework/input/binds.h"
#include "framework/layouts/layouts.h"
#include "framework/mods/mods.h"
#include "framework/profiles/profiles.h"
#include "framework/sessions/sessions.h"
#include "framework/settings/settings.h"

namespace lumek {

struct FrameworkContext {
  FrameworkConfig config;

  SettingsMap top_level_settings;
  std::vector<SettingsProfile> game_settings_profiles;
  std::vector<InputSettingsProfile> input_settings_profiles;
  std::vector<UserProfile> user_profiles;
  std::vector<BindsProfile> binds_profiles;
  std::vector<UiLayout> ui_layouts;
  LayoutEditor layout_editor;
  float master_volume = 1.0f;
  float music_volume = 1.0f;
  float sfx_volume = 1.0f;

  SessionState session;
  std::unique_ptr<ModsState> mods;  // absent until the mods code creates it

  // Each replaces its member wholesale from the file; always true.
  bool reload_top_level_settings();
  bool reload_game_settings();
  bool reload_input_settings();
  bool reload_user_profiles();
  bool reload_ui_layouts();
};

}  // namespace lumek
