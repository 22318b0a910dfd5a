#include <utility>

#include "framework/settings/settings.h"

namespace lumek {
namespace {

// Process-wide, made on first use, never shrunk.
std::vector<SettingDef>& registry() {
  static std::vector<SettingDef> defs;
  return defs;
}

// Where the definition's default is a float, a stored int is that float.
bool take_int_as_float(SettingsMap& map, const SettingDef& d) {
  if (d.default_value.index() != SETTING_FLOAT) return false;
  auto it = map.find(d.key);
  if (it == map.end() || it->second.index() != SETTING_INT) return false;
  it->second = static_cast<float>(std::get<int32_t>(it->second));
  return true;
}

// Gives the key its default when missing or of another alternative.
bool fill_default(SettingsMap& map, const SettingDef& d) {
  auto it = map.find(d.key);
  if (it != map.end() && it->second.index() == d.default_value.index()) return false;
  map[d.key] = d.default_value;
  return true;
}

}  // namespace

const std::vector<SettingDef>& lumek_settings_registry() { return registry(); }

bool lumek_settings_take_ints_as_floats(SettingsMap& map, SettingScope scope) {
  bool changed = false;
  for (const SettingDef& d : registry())
    if (d.scope == scope) changed = take_int_as_float(map, d) || changed;
  return changed;
}

void lumek_settings_register_defs(const std::vector<SettingDef>& defs) {
  std::vector<SettingDef>& reg = registry();
  for (const SettingDef& d : defs) {
    bool replaced = false;
    for (SettingDef& have : reg) {
      if (have.key == d.key) {
        have = d;
        replaced = true;
        break;
      }
    }
    if (!replaced) reg.push_back(d);
  }

  SettingsMap top = load_top_level_settings();
  bool changed = false;
  for (const SettingDef& d : reg) {
    if (d.scope != SettingScope::top_level) continue;
    take_int_as_float(top, d);
    changed = fill_default(top, d) || changed;
  }
  if (changed) profile_save_top_level_settings(top);

  bool any_profile = false;
  for (const SettingDef& d : reg) any_profile = any_profile || d.scope == SettingScope::profile;
  if (!any_profile) return;
  for (SettingsProfile& p : load_game_settings()) {
    bool set = false;
    for (const SettingDef& d : reg) {
      if (d.scope != SettingScope::profile) continue;
      take_int_as_float(p.values, d);
      set = fill_default(p.values, d) || set;
    }
    if (set) profile_save_game_settings(p);
  }
}

namespace {

SettingDef base_row(SettingScope scope, SettingKind kind, const char* key, const char* label, const char* help,
                    std::vector<std::string> cats, int32_t order) {
  SettingDef d;
  d.scope = scope;
  d.key = key;
  d.label = label;
  d.help = help;
  d.categories = std::move(cats);
  d.order = order;
  d.kind = kind;
  return d;
}

SettingDef number_row(SettingScope scope, const char* key, const char* label, const char* help,
                      std::vector<std::string> cats, int32_t order, float def, float lo, float hi, float step) {
  SettingDef d = base_row(scope, SettingKind::number, key, label, help, std::move(cats), order);
  d.min = lo;
  d.max = hi;
  d.step = step;
  d.entry_length = 8;
  d.default_value = def;
  return d;
}

SettingDef toggle_row(SettingScope scope, const char* key, const char* label, const char* help,
                      std::vector<std::string> cats, int32_t order, int32_t def) {
  SettingDef d = base_row(scope, SettingKind::toggle, key, label, help, std::move(cats), order);
  d.default_value = def;
  return d;
}

SettingDef choice_row(const char* key, const char* label, const char* help, std::vector<std::string> cats,
                      int32_t order, const char* def, std::vector<SettingChoice> choices) {
  SettingDef d = base_row(SettingScope::top_level, SettingKind::choice, key, label, help, std::move(cats), order);
  d.choices = std::move(choices);
  d.default_value = std::string(def);
  return d;
}

std::vector<SettingChoice> resolutions() {
  static const char* const kLabels[] = {"1280x720 (720p)",
                                        "1366x768 (16:9)",
                                        "1920x1080 (1080p)",
                                        "2560x1440 (1440p)",
                                        "3840x2160 (4K)",
                                        "7680x4320 (8K)",
                                        "1280x800 (16:10)",
                                        "1440x900 (16:10)",
                                        "1680x1050 (16:10)",
                                        "1920x1200 (WUXGA)",
                                        "2560x1600 (WQXGA)",
                                        "2880x1800 (Retina)",
                                        "2560x1080 (21:9)",
                                        "3440x1440 (UWQHD)",
                                        "5120x2160 (5K2K)",
                                        "3840x1080 (32:9)",
                                        "5120x1440 (DQHD)",
                                        "640x480 (SD Consoles)",
                                        "480x272 (PSP)",
                                        "480x270 (PSP Crop)",
                                        "320x240 (N64/PS1)",
                                        "256x192 (Nintendo DS)",
                                        "240x160 (GBA)",
                                        "160x144 (Game Boy)",
                                        "720x1280 (HD Phone)",
                                        "1080x1920 (FHD Phone)",
                                        "1080x2340 (19.5:9)",
                                        "1080x2400 (20:9)",
                                        "1170x2532 (iPhone 12/13)",
                                        "1179x2556 (iPhone 14/15)",
                                        "1440x3200 (QHD+ Phone)",
                                        "1536x2048 (iPad)",
                                        "1668x2388 (iPad Pro 11\")",
                                        "2048x2732 (iPad Pro 12.9\")",
                                        "1600x2560 (Android Tablet)"};
  std::vector<SettingChoice> out;
  for (const char* l : kLabels) {
    std::string label = l;
    out.push_back({label.substr(0, label.find(' ')), label});
  }
  return out;
}

}  // namespace

std::vector<SettingDef> lumek_framework_setting_defs(const std::vector<SettingChoice>& display_modes) {
  const auto T = SettingScope::top_level;
  const auto P = SettingScope::profile;
  std::vector<SettingDef> d;
  d.push_back(choice_row("lumek.localization.language", "Language", "Sets the UI language.", {"Profiles"}, 0, "en",
                         {{"en", "English"}, {"es", "Spanish"}, {"fr", "French"}}));
  d.push_back(number_row(T, "lumek.audio.master_volume", "Master Volume",
                         "Controls the overall output volume for engine-managed audio.", {"Audio"}, -100, 1.0f, 0, 1,
                         0.01f));
  d.push_back(number_row(T, "lumek.audio.music_volume", "Music Volume", "Controls the music mix level.", {"Audio"}, -99,
                         0.8f, 0, 1, 0.01f));
  d.push_back(number_row(T, "lumek.audio.sfx_volume", "SFX Volume", "Controls the volume for sound effects.", {"Audio"},
                         -98, 1.0f, 0, 1, 0.01f));
  d.push_back(number_row(T, "lumek.audio.ui_volume", "UI Volume", "Adjusts menu and interface sound effects.",
                         {"Audio"}, 0, 0.75f, 0, 1, 0.01f));
  d.push_back(choice_row("lumek.audio.output_device", "Output Device", "Selects the preferred audio output device.",
                         {"Audio"}, 0, "default",
                         {{"default", "System Default"}, {"headset", "Headset"}, {"speakers", "Speakers"}}));
  d.push_back(choice_row("lumek.video.window_mode", "Display Mode", "Choose how the window is presented.", {"Video"}, 0,
                         "fullscreen",
                         {{"fullscreen", "Fullscreen"}, {"borderless", "Borderless"}, {"windowed", "Windowed"}}));
  d.push_back(
      toggle_row(T, "lumek.video.vsync", "V-Sync", "Synchronize frames with monitor refresh.", {"Video"}, 10, 1));
  d.push_back(choice_row("lumek.video.window_resolution", "Window Size",
                         "Size of the application window in windowed mode.", {"Video"}, 20, "1280x720", resolutions()));
  d.push_back(choice_row("lumek.video.fullscreen_display_mode", "Fullscreen Display Mode",
                         "Display resolution and refresh used by exclusive fullscreen.", {"Video"}, 30, "desktop",
                         display_modes));
  d.push_back(toggle_row(T, "lumek.video.match_render_to_window", "Match Render To Window",
                         "Use the window size as the internal render resolution.", {"Video"}, 40, 1));
  d.push_back(choice_row("lumek.video.render_resolution", "Render Resolution",
                         "Target internal render resolution when not matched.", {"Video"}, 50, "1280x720",
                         resolutions()));
  d.push_back(choice_row("lumek.video.render_scale_mode", "Render Scale", "How to scale render resolution to window.",
                         {"Video"}, 60, "fit", {{"fit", "Fit (letterbox)"}, {"stretch", "Stretch"}}));
  d.push_back(choice_row("lumek.video.render_sample_mode", "Render Sampling",
                         "How to sample the internal render texture when it is scaled.", {"Video"}, 65, "nearest",
                         {{"nearest", "Nearest (pixel)"}, {"linear", "Linear (smooth)"}}));
  d.push_back(choice_row("lumek.video.frame_cap", "Render Rate Limit",
                         "Limit how often frames are rendered and presented.", {"Video"}, 70, "0",
                         {{"0", "Off"}, {"30", "30"}, {"60", "60"}, {"120", "120"}, {"144", "144"}, {"240", "240"}}));
  d.push_back(toggle_row(T, "lumek.video.show_fps", "FPS Counter", "Display the current frames-per-second.",
                         {"Video", "Debug"}, 80, 0));
  d.push_back(number_row(T, "lumek.video.safe_area_left", "Safe Area Left",
                         "Inset from the left edge to avoid overscan.", {"Video"}, 100, 0.0f, 0, 0.2f, 0.005f));
  d.push_back(number_row(T, "lumek.video.safe_area_right", "Safe Area Right",
                         "Inset from the right edge to avoid overscan.", {"Video"}, 110, 0.0f, 0, 0.2f, 0.005f));
  d.push_back(number_row(T, "lumek.video.safe_area_top", "Safe Area Top", "Inset from the top edge to avoid overscan.",
                         {"Video"}, 120, 0.0f, 0, 0.2f, 0.005f));
  d.push_back(number_row(T, "lumek.video.safe_area_bottom", "Safe Area Bottom",
                         "Inset from the bottom edge to avoid overscan.", {"Video"}, 130, 0.0f, 0, 0.2f, 0.005f));
  d.push_back(number_row(T, "lumek.video.preview_zoom", "Zoom", "Preview zoom adjustment for debugging.",
                         {"Video", "Debug"}, 200, 1.0f, 0.5f, 3, 0.01f));
  d.push_back(number_row(T, "lumek.video.preview_pan_x", "Pan X", "Preview pan X offset in pixels for debugging.",
                         {"Video", "Debug"}, 210, 0.0f, -1000, 1000, 1));
  d.push_back(number_row(T, "lumek.video.preview_pan_y", "Pan Y", "Preview pan Y offset in pixels for debugging.",
                         {"Video", "Debug"}, 220, 0.0f, -1000, 1000, 1));
  d.push_back(number_row(P, "lumek.input.mouse_sensitivity", "Mouse Sensitivity", "Scales mouse look speed.",
                         {"Controls"}, -100, 1.0f, 0.1f, 10, 0.1f));
  d.push_back(number_row(P, "lumek.input.vibration_strength", "Vibration Strength", "Scale controller rumble output.",
                         {"Controls"}, 0, 0.8f, 0, 1, 0.05f));
  d.push_back(
      toggle_row(P, "lumek.input.invert_y_axis", "Invert Y-Axis", "Flip vertical look direction.", {"Controls"}, 0, 0));
  return d;
}

}  // namespace lumek
