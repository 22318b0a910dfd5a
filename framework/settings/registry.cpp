/*
 * Keeps the process-wide list of setting definitions and brings stored settings into line with it.
 * Registering merges definitions by key, then loads the stored settings, turns ints into floats
 * where the default is a float, fills in missing or mistyped values and saves the maps that gained
 * a default. The menu_setting functions build single definitions, and two more functions return
 * the framework's own lists without registering them, so a caller has to pass those on. The type
 * held by default_value matters throughout, because it decides which stored values are accepted.
 */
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
  // Both checks are needed: the definition must want a float and the stored value must be an int.
  // A missing key, a string or an existing float is left alone and gives false.
  if (d.default_value.index() != SETTING_FLOAT) return false;
  auto it = map.find(d.key);
  if (it == map.end() || it->second.index() != SETTING_INT) return false;
  it->second = static_cast<float>(std::get<int32_t>(it->second));
  return true;
}

// Gives the key its default when missing or of another alternative.
bool fill_default(SettingsMap& map, const SettingDef& d) {
  auto it = map.find(d.key);
  // Compares the type held, not the value, so a user's own choice of the right type is kept even
  // if it lies outside the definition's range.
  if (it != map.end() && it->second.index() == d.default_value.index()) return false;
  map[d.key] = d.default_value;
  return true;
}

}  // namespace

// This is the live list, not a copy. A later registration can replace entries or reallocate the
// vector, so references to single definitions should not be held across one.
const std::vector<SettingDef>& lumek_settings_registry() { return registry(); }

bool lumek_settings_take_ints_as_floats(SettingsMap& map, SettingScope scope) {
  bool changed = false;
  // The conversion stands to the left of the ||, so it runs for each matching definition even
  // after changed has become true. Swapping the operands would stop converting after the first
  // hit.
  for (const SettingDef& d : registry())
    if (d.scope == scope) changed = take_int_as_float(map, d) || changed;
  return changed;
}

// Merges the definitions, then checks stored settings against the whole registry, not just the new
// entries. Each call loads the top-level settings again, and the profiles too once a profile
// definition is registered, so passing many definitions in one call is cheaper than passing them
// singly.
void lumek_settings_register_defs(const std::vector<SettingDef>& defs) {
  std::vector<SettingDef>& reg = registry();
  for (const SettingDef& d : defs) {
    bool replaced = false;
    for (SettingDef& have : reg) {
      if (have.key == d.key) {
        // A known key keeps its position in the list and takes the new definition. If one batch
        // holds a key twice, the later definition wins at the earlier one's place.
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
    // Must come before fill_default. With a default of 0.8 and a stored int 1, this makes the
    // value 1.0; in the other order the int would count as the wrong type and be overwritten with
    // 0.8.
    take_int_as_float(top, d);
    changed = fill_default(top, d) || changed;
  }
  // Only a filled default leads to a write, so starting with complete settings does not touch the
  // store.
  if (changed) profile_save_top_level_settings(top);

  bool any_profile = false;
  // Profiles are loaded only if some definition applies to them.
  for (const SettingDef& d : reg) any_profile = any_profile || d.scope == SettingScope::profile;
  if (!any_profile) return;
  for (SettingsProfile& p : load_game_settings()) {
    bool set = false;
    for (const SettingDef& d : reg) {
      if (d.scope != SettingScope::profile) continue;
      take_int_as_float(p.values, d);
      set = fill_default(p.values, d) || set;
    }
    // Decided per profile, so one that already has every value is not written again.
    if (set) profile_save_game_settings(p);
  }
}

namespace {

SettingDef ordered(SettingDef d, int32_t order) {
  d.order = order;
  return d;
}

// Builds each choice from its label: the stored value is the text before the first space, so
// "1280x720 (720p)" gives the value "1280x720". A new label must therefore start with the size
// followed by a space. A label without a space would serve whole as its own value.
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

namespace {

// Sets the fields that the builders below share. The caller still has to set default_value with
// the right type, since registration compares stored values against that type.
SettingDef named(SettingScope scope, SettingKind kind, std::string key, std::string label, std::string help,
                 std::vector<std::string> categories) {
  SettingDef d;
  d.scope = scope;
  d.kind = kind;
  d.key = std::move(key);
  d.label = std::move(label);
  d.help = std::move(help);
  d.categories = std::move(categories);
  return d;
}

}  // namespace

SettingDef menu_setting_bool(SettingScope scope, std::string key, std::string label, std::string help,
                             std::vector<std::string> categories, bool default_on) {
  SettingDef d =
      named(scope, SettingKind::toggle, std::move(key), std::move(label), std::move(help), std::move(categories));
  // Toggles are stored as the ints 0 and 1, not as bool, so a stored value must be an int to
  // survive fill_default.
  d.default_value = int32_t{default_on ? 1 : 0};
  return d;
}

// The range and step are recorded as given, and neither the default nor a stored value is clamped
// to them here. The default is a float, which is what lets whole numbers stored as ints be taken
// over instead of reset.
SettingDef menu_setting_float(SettingScope scope, std::string key, std::string label, std::string help,
                              std::vector<std::string> categories, float min, float max, float step,
                              float default_value) {
  SettingDef d =
      named(scope, SettingKind::number, std::move(key), std::move(label), std::move(help), std::move(categories));
  d.min = min;
  d.max = max;
  d.step = step;
  d.entry_length = 8;
  d.default_value = default_value;
  return d;
}

// Takes no scope: choices made here are top-level settings. The default is a choice's value, not
// its label, and it is not checked against the list.
SettingDef menu_setting_choice_list(std::string key, std::string label, std::string help,
                                    std::vector<std::string> categories, std::vector<SettingChoice> choices,
                                    std::string default_value) {
  SettingDef d = named(SettingScope::top_level, SettingKind::choice, std::move(key), std::move(label), std::move(help),
                       std::move(categories));
  d.choices = std::move(choices);
  d.default_value = std::move(default_value);
  return d;
}

SettingDef menu_setting_choice(std::string key, std::string label, std::string help,
                               std::vector<std::string> categories, const SettingChoice* choices, size_t count,
                               std::string default_value) {
  std::vector<SettingChoice> list;
  // A null array gives an empty list whatever the count says.
  if (choices) list.assign(choices, choices + count);
  return menu_setting_choice_list(std::move(key), std::move(label), std::move(help), std::move(categories),
                                  std::move(list), std::move(default_value));
}

// Appends to the categories already present. A null array adds nothing and null entries are
// skipped, but a name already in the list is added again.
void menu_setting_add_categories(SettingDef& def, const char* const* names, size_t count) {
  for (size_t i = 0; names && i < count; ++i)
    if (names[i]) def.categories.emplace_back(names[i]);
}

// Builds a new list on each call, because the fullscreen choices come from the caller. Definitions
// not wrapped in ordered keep the order that SettingDef starts with. Top-level and profile
// settings are mixed in the one list, and the scope in each definition tells registration which
// store it belongs to.
std::vector<SettingDef> lumek_framework_setting_defs(const std::vector<SettingChoice>& display_modes) {
  const auto T = SettingScope::top_level;
  const auto P = SettingScope::profile;
  const std::vector<std::string> audio{"Audio"}, video{"Video"}, controls{"Controls"};
  static const char* const kDebug[] = {"Debug"};
  // Adds "Debug" behind the "Video" category, so these settings carry both.
  auto video_debug = [&](SettingDef d) {
    menu_setting_add_categories(d, kDebug, 1);
    return d;
  };
  std::vector<SettingDef> d;
  d.push_back(menu_setting_choice_list("lumek.localization.language", "Language", "Sets the UI language.", {"Profiles"},
                                       {{"en", "English"}, {"es", "Spanish"}, {"fr", "French"}}, "en"));
  d.push_back(ordered(
      menu_setting_float(T, "lumek.audio.master_volume", "Master Volume",
                         "Controls the overall output volume for engine-managed audio.", audio, 0, 1, 0.01f, 1.0f),
      -100));
  d.push_back(ordered(menu_setting_float(T, "lumek.audio.music_volume", "Music Volume", "Controls the music mix level.",
                                         audio, 0, 1, 0.01f, 0.8f),
                      -99));
  d.push_back(ordered(menu_setting_float(T, "lumek.audio.sfx_volume", "SFX Volume",
                                         "Controls the volume for sound effects.", audio, 0, 1, 0.01f, 1.0f),
                      -98));
  d.push_back(menu_setting_float(T, "lumek.audio.ui_volume", "UI Volume", "Adjusts menu and interface sound effects.",
                                 audio, 0, 1, 0.01f, 0.75f));
  d.push_back(menu_setting_choice_list(
      "lumek.audio.output_device", "Output Device", "Selects the preferred audio output device.", audio,
      {{"default", "System Default"}, {"headset", "Headset"}, {"speakers", "Speakers"}}, "default"));
  d.push_back(menu_setting_choice_list(
      "lumek.video.window_mode", "Display Mode", "Choose how the window is presented.", video,
      {{"fullscreen", "Fullscreen"}, {"borderless", "Borderless"}, {"windowed", "Windowed"}}, "fullscreen"));
  d.push_back(ordered(
      menu_setting_bool(T, "lumek.video.vsync", "V-Sync", "Synchronize frames with monitor refresh.", video, true),
      10));
  d.push_back(ordered(
      menu_setting_choice_list("lumek.video.window_resolution", "Window Size",
                               "Size of the application window in windowed mode.", video, resolutions(), "1280x720"),
      20));
  // The default is the value "desktop", so the caller's display_modes needs an entry with that
  // value for the default to be among the choices.
  d.push_back(ordered(menu_setting_choice_list("lumek.video.fullscreen_display_mode", "Fullscreen Display Mode",
                                               "Display resolution and refresh used by exclusive fullscreen.", video,
                                               display_modes, "desktop"),
                      30));
  d.push_back(ordered(menu_setting_bool(T, "lumek.video.match_render_to_window", "Match Render To Window",
                                        "Use the window size as the internal render resolution.", video, true),
                      40));
  d.push_back(ordered(
      menu_setting_choice_list("lumek.video.render_resolution", "Render Resolution",
                               "Target internal render resolution when not matched.", video, resolutions(), "1280x720"),
      50));
  d.push_back(ordered(menu_setting_choice_list("lumek.video.render_scale_mode", "Render Scale",
                                               "How to scale render resolution to window.", video,
                                               {{"fit", "Fit (letterbox)"}, {"stretch", "Stretch"}}, "fit"),
                      60));
  d.push_back(
      ordered(menu_setting_choice_list("lumek.video.render_sample_mode", "Render Sampling",
                                       "How to sample the internal render texture when it is scaled.", video,
                                       {{"nearest", "Nearest (pixel)"}, {"linear", "Linear (smooth)"}}, "nearest"),
              65));
  // The values are strings like those of the other choices, so "0" for off is text, and a stored
  // int 0 would be replaced by the default.
  d.push_back(ordered(
      menu_setting_choice_list(
          "lumek.video.frame_cap", "Render Rate Limit", "Limit how often frames are rendered and presented.", video,
          {{"0", "Off"}, {"30", "30"}, {"60", "60"}, {"120", "120"}, {"144", "144"}, {"240", "240"}}, "0"),
      70));
  d.push_back(ordered(video_debug(menu_setting_bool(T, "lumek.video.show_fps", "FPS Counter",
                                                    "Display the current frames-per-second.", video, false)),
                      80));
  const char* const kSides[] = {"left", "right", "top", "bottom"};
  const char* const kSideLabels[] = {"Left", "Right", "Top", "Bottom"};
  // Makes one setting per side. For k = 1 the key is "lumek.video.safe_area_right", the label
  // "Safe Area Right" and the order 100 + 10 * 1 = 110. The two arrays must list the sides in the
  // same sequence, or keys and labels would disagree.
  for (int k = 0; k < 4; ++k)
    d.push_back(ordered(menu_setting_float(T, std::string("lumek.video.safe_area_") + kSides[k],
                                           std::string("Safe Area ") + kSideLabels[k],
                                           std::string("Inset from the ") + kSides[k] + " edge to avoid overscan.",
                                           video, 0, 0.2f, 0.005f, 0.0f),
                        100 + 10 * k));
  d.push_back(
      ordered(video_debug(menu_setting_float(T, "lumek.video.preview_zoom", "Zoom",
                                             "Preview zoom adjustment for debugging.", video, 0.5f, 3, 0.01f, 1.0f)),
              200));
  d.push_back(ordered(
      video_debug(menu_setting_float(T, "lumek.video.preview_pan_x", "Pan X",
                                     "Preview pan X offset in pixels for debugging.", video, -1000, 1000, 1, 0.0f)),
      210));
  d.push_back(ordered(
      video_debug(menu_setting_float(T, "lumek.video.preview_pan_y", "Pan Y",
                                     "Preview pan Y offset in pixels for debugging.", video, -1000, 1000, 1, 0.0f)),
      220));
  // From here on the settings have profile scope, so registration checks them in each loaded
  // profile instead of in the top-level settings.
  d.push_back(ordered(menu_setting_float(P, "lumek.input.mouse_sensitivity", "Mouse Sensitivity",
                                         "Scales mouse look speed.", controls, 0.1f, 10, 0.1f, 1.0f),
                      -100));
  d.push_back(menu_setting_float(P, "lumek.input.vibration_strength", "Vibration Strength",
                                 "Scale controller rumble output.", controls, 0, 1, 0.05f, 0.8f));
  d.push_back(menu_setting_bool(P, "lumek.input.invert_y_axis", "Invert Y-Axis", "Flip vertical look direction.",
                                controls, false));
  return d;
}

}  // namespace lumek

namespace lumek {

// Built once on first use and shared afterwards, so callers get a reference to the same constant
// list. These rows are not added to the registry here, and registration fills no defaults for them
// unless a caller passes them to lumek_settings_register_defs.
const std::vector<SettingDef>& lumek_builtin_profile_defs() {
  static const std::vector<SettingDef> defs = [] {
    // Text rows give a text length, while action rows give an action name and a length of 0. The
    // default is a string for both kinds, so an action row has a string-typed value too.
    auto row = [](const char* key, const char* label, const char* help, SettingKind kind, int32_t order,
                  int32_t text_max, const char* action) {
      SettingDef d;
      d.scope = SettingScope::profile;
      d.key = key;
      d.label = label;
      d.help = help;
      d.categories = {"Profiles"};
      d.order = order;
      d.kind = kind;
      d.entry_length = text_max;
      d.action = action;
      d.default_value = std::string();
      return d;
    };
    return std::vector<SettingDef>{
        row("__lumek.profile.owner_name", "Player Name", "Name shown for this user profile.", SettingKind::text, -200,
            24, ""),
        row("__lumek.settings_profile_name", "Settings Profile Name", "Label for the active settings profile.",
            SettingKind::text, -190, 32, ""),
        row("__lumek.profile.reset", "Reset Profile", "Reset this profile to defaults.", SettingKind::action, 910, 0,
            "profile_reset"),
        row("__lumek.profile.delete", "Delete Profile", "Permanently delete this profile.", SettingKind::action, 900, 0,
            "profile_delete"),
    };
  }();
  return defs;
}

}  // namespace lumek
