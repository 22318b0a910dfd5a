// Setting values, settings maps, the settings registry and the framework's
// settings files: game settings profiles, top-level settings, audio levels.
// Also the rules every framework list file shares (value text form, new ids).
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/core/safe_file.h"
#include "framework/lsexp/setting_value.h"
#include "framework/lsexp/sexp.h"

namespace lumek {

using lsexp::SettingValue;
using lsexp::SettingVec2;

enum : size_t { SETTING_INT = 0, SETTING_FLOAT = 1, SETTING_TEXT = 2, SETTING_VEC2 = 3 };

using SettingsMap = std::unordered_map<std::string, SettingValue>;

// Accessors: setters replace whatever the key held; getters give the stored
// content only for exactly their own alternative, else the caller's default.
void lumek_settings_set_int(SettingsMap& map, const std::string& key, int32_t value);
void lumek_settings_set_float(SettingsMap& map, const std::string& key, float value);
void lumek_settings_set_string(SettingsMap& map, const std::string& key, std::string_view value);
int32_t lumek_settings_get_int(const SettingsMap& map, const std::string& key, int32_t fallback);
float lumek_settings_get_float(const SettingsMap& map, const std::string& key, float fallback);
std::string lumek_settings_get_string(const SettingsMap& map, const std::string& key, std::string_view fallback);

struct SettingsProfile {
  int32_t id = -1;
  std::string name;
  SettingsMap values;

  void set_int(const std::string& key, int32_t value);
  void set_float(const std::string& key, float value);
  void set_string(const std::string& key, std::string_view value);
  void set_vec2(const std::string& key, float x, float y);
  int32_t get_int(const std::string& key, int32_t fallback) const;
  float get_float(const std::string& key, float fallback) const;
  std::string get_string(const std::string& key, std::string_view fallback) const;
  std::pair<float, float> get_vec2(const std::string& key, float fallback_x, float fallback_y) const;
};

// Text forms. A float is written as printf's %g; a whole number has no point.
std::string lumek_format_float(float value);
void profile_write_setting_value(std::string& out, const SettingValue& value);

// The (key "k" value) children of a values list into a map; a later key wins.
void lumek_read_values_list(lsexp::SexpRef values, SettingsMap& out);
// "<indent>(key "k" value)\n" for every key, in ascending byte order.
void lumek_write_values_list(std::string& out, const SettingsMap& values, std::string_view indent);

// New ids. Each id kind has its own per-thread MT19937.
enum class IdKind { game_settings, input_settings, user_profile, ui_layout, layout_object, binds_profile };
std::mt19937& lumek_id_generator(IdKind kind);
// Draws from [lowest, 99999999] while taken() says yes; after the 4,096th
// collision one more draw is returned unchecked. draws (optional) counts.
int32_t lumek_draw_unique_id(std::mt19937& gen, const std::function<bool(int32_t)>& taken, int* draws = nullptr,
                             int32_t lowest = 10000000);
int32_t lumek_draw_new_id(IdKind kind, const std::unordered_set<int32_t>& used);

// Registry.
enum class SettingScope : int32_t { top_level = 0, profile = 1 };
// Any other value is shown read-only.
enum class SettingKind : int32_t { toggle = 0, number = 1, choice = 2, text = 3, action = 4 };

struct SettingChoice {
  std::string value;
  std::string label;
};

struct SettingDef {
  SettingScope scope = SettingScope::top_level;
  std::string key;
  std::string label;
  std::string help;
  std::vector<std::string> categories;
  int32_t order = 0;
  SettingKind kind = SettingKind::toggle;
  float min = 0.0f;
  float max = 1.0f;
  float step = 0.0f;
  int32_t entry_length = 0;
  float display_scale = 1.0f;
  float display_offset = 0.0f;
  int32_t display_decimals = 3;
  std::vector<SettingChoice> choices;
  std::string action;  // what an action row does, named for the menus
  SettingValue default_value = int32_t{0};
};

// Constructors of definitions, one per kind: every other field keeps its
// value when not set. A float row may be typed up to 8 characters long.
SettingDef menu_setting_bool(SettingScope scope, std::string key, std::string label, std::string help,
                             std::vector<std::string> categories, bool default_on);
SettingDef menu_setting_float(SettingScope scope, std::string key, std::string label, std::string help,
                              std::vector<std::string> categories, float min, float max, float step,
                              float default_value);
// Choice rows are top-level.
SettingDef menu_setting_choice_list(std::string key, std::string label, std::string help,
                                    std::vector<std::string> categories, std::vector<SettingChoice> choices,
                                    std::string default_value);
SettingDef menu_setting_choice(std::string key, std::string label, std::string help,
                               std::vector<std::string> categories, const SettingChoice* choices, size_t count,
                               std::string default_value);
// Appends the names, in order.
void menu_setting_add_categories(SettingDef& def, const char* const* names, size_t count);

const std::vector<SettingDef>& lumek_settings_registry();
// Adds the rows to the registry (a taken key is replaced in place) and
// writes the defaults of missing keys into the top-level settings file and
// every game settings profile.
void lumek_settings_register_defs(const std::vector<SettingDef>& defs);
// A whole-number float reads back as an int: where the registry's default of
// that key (of that scope) is a float, such an int is taken as the float.
// True when anything changed.
bool lumek_settings_take_ints_as_floats(SettingsMap& map, SettingScope scope);
// The rows the "Profiles" settings page adds to its category: "Player Name",
// "Settings Profile Name", "Reset Profile" and "Delete Profile", made on
// first use and kept until exit.
const std::vector<SettingDef>& lumek_builtin_profile_defs();
// The framework's own 26 rows, display-mode choices given by the caller.
std::vector<SettingDef> lumek_framework_setting_defs(const std::vector<SettingChoice>& display_modes);

// Game settings profiles: settings_profiles/game_settings.lisp.
std::vector<SettingsProfile> load_game_settings();
SettingsProfile profile_find_game_settings(int32_t id);
bool profile_save_game_settings(const SettingsProfile& profile);
int32_t new_settings_id();
SettingsProfile profile_make_default_game_settings();
SettingsProfile profile_make_new_game_settings();
std::string write_game_settings(const std::vector<SettingsProfile>& profiles);

// Top-level settings: settings_profiles/top_level_game_settings.lisp.
SettingsMap load_top_level_settings();
bool profile_save_top_level_settings(const SettingsMap& map);
std::string write_top_level_settings(const SettingsMap& map);

// Shared by the list files: path of a file under the data root, and the
// head list of a file's text (null ref, message printed, on a parse failure).
// unreadable (optional) is set when a file is there but cannot be read, so
// that a save fails instead of taking it for an empty list; such a file is
// named in SDL's log (the run log), with why.
std::string lumek_settings_file(std::string_view relative);
bool lumek_read_list_file(const std::string& path, std::string_view head, std::string_view tag,
                          lsexp::SexpDocument& doc, lsexp::SexpRef& list, bool* unreadable = nullptr);

// Saving one profile into a list file: refuse an id of 0 or less, an empty
// name or a name another id holds in the file's list; replace the first entry
// with the id, else append; write the whole list through the safe writer.
template <class T, class Write>
bool lumek_save_into_list(const T& entry, std::vector<T> list, const std::string& path, std::string_view tag,
                          Write write) {
  if (entry.id <= 0 || entry.name.empty()) return false;
  for (const T& e : list)
    if (e.id != entry.id && e.name == entry.name) return false;
  bool replaced = false;
  for (T& e : list) {
    if (e.id == entry.id) {
      e = entry;
      replaced = true;
      break;
    }
  }
  if (!replaced) list.push_back(entry);
  return lumek_write_file_safely(path, write(list), tag);
}

}  // namespace lumek
