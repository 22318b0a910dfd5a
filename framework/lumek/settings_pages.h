// The framework's settings menus: the settings list page of each category
// with its value callbacks, the categories page, the profile and binds
// profile lists, the binds editor, the action mappings and the input
// chooser. Their states are public so that hosts and tests can read what a
// page holds; the pages themselves are reached through their page ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/lumek/framework.h"

namespace lumek {

// What every paged list page state starts with: the page of rows shown, the
// number of pages (at least 1) and "Page n / N" ("Page 0 / 0" for none).
struct PagedListState {
  int32_t page = 0;
  int32_t page_count = 1;
  std::string page_label;
};

struct SettingsListState : PagedListState {
  std::string count_label;
  std::vector<SettingsViewEntry> rows;
  std::vector<int32_t> visible;
  std::string search;
  std::string applied_search;
  SettingsProfile* settings_profile = nullptr;
  UserProfile* user_profile = nullptr;
  std::string player_name;
  SettingValue player_name_value;
  SettingValue profile_name_value;
  std::string category;
  std::vector<std::string> edit_texts;
  int32_t delete_presses = 0;
  int32_t reset_presses = 0;
  std::string width_text = "1920";
  std::string height_text = "1080";
  bool resolution_pending = false;
  int32_t resolution_row = -1;
};

// The page of a category, registered in this context's stack on first ask
// (ids 0x10000 | n, at most 48 categories; past that an earlier page).
uint32_t menu_settings_category_page(FrameworkContext& ctx, const std::string& name);
// Null for an id no category was given.
const std::string* menu_settings_page_category(uint32_t id);
void menu_settings_init(void* state);
void menu_settings_destroy(void* state);
void menu_settings_build(MenuBuild& out, MenuContext& mctx);

// Ids of the thirteen value callbacks, in registration order (0 before).
enum SettingsCallback : int32_t {
  kSettingsToggle,
  kSettingsSliderUp,
  kSettingsSliderDown,
  kSettingsChoicePrev,
  kSettingsChoiceNext,
  kSettingsPageStep,
  kSettingsApplyWindowMode,
  kSettingsApplyFullscreenMode,
  kSettingsApplyRenderResolution,
  kSettingsDeleteProfile,
  kSettingsResetProfile,
  kSettingsCommitText,
  kSettingsCommitNumber,
  kSettingsCallbackCount
};
uint32_t menu_settings_callback_id(SettingsCallback which);
// Kept by the registration of the value callbacks.
void menu_settings_set_callback_ids(const uint32_t (&ids)[kSettingsCallbackCount]);

// Texts of the list page, shared with the callbacks.
// y = v * scale + offset, "%.0f" for precision 0 or less, else "%.*f".
std::string menu_settings_number_text(const SettingDef& def, float v);
// A string as it is, a float "%.2f", an int "On"/"Off", else empty.
std::string menu_settings_value_text(const SettingValue* value);
// "WxH" (split at the first 'x', both above 0); false when it does not read.
bool menu_settings_read_resolution(const std::string& text, int32_t& w, int32_t& h);
// A choice value as a number: strtof's, else "off", "none", "unlimited" as 0.
bool menu_settings_choice_number(const std::string& text, float& out);

struct CategoryEntry {
  std::string name;
  uint32_t page_id = 0;
  int32_t count = 0;
  int64_t rank = 11;
};
struct SettingsCategoriesState : PagedListState {
  std::string count_label;
  std::vector<CategoryEntry> entries;
  std::vector<int32_t> visible;
  std::string search;
  std::string applied_search;
};
int64_t menu_category_rank(const std::string& name);
void menu_categories_build(MenuBuild& out, MenuContext& mctx);

// "Profiles" and "Binds Profiles": -1 in `visible` is the create entry.
struct ProfileListState : PagedListState {
  std::string count_label;
  std::vector<int32_t> visible;
  std::string search;
  std::string applied_search;
};

struct BindsEditorEntry {
  int32_t kind = 0;  // 0 profile name, 1 action, 2 reset
  int32_t action_id = 0;
  int32_t input_kind = 0;
  std::string label;
  std::string category;
};
struct BindsEditorState : PagedListState {
  std::string subtitle;
  std::vector<int32_t> visible;
  std::string search;
  std::string applied_search;
  std::vector<BindsEditorEntry> entries;
  std::string name_edit;
};

struct ActionBindEntry {
  uint8_t kind = 0;  // 0 a bind, 1 a "New Mapping" row
  int32_t bind_index = -1;
  int32_t device_input = 0;
  std::string label;
};
struct ActionBindsState : PagedListState {
  std::string subtitle;
  std::string title;
  std::vector<ActionBindEntry> entries;
  int32_t action_id = -1;
  int32_t input_kind = 0;
};

struct InputChoice {
  int32_t device_input = -1;  // -1: "None"
  const char* name = nullptr;
};
struct InputChooserState : PagedListState {
  std::string subtitle;
  std::vector<int32_t> visible;
  std::string search;
  std::string applied_search;
  int32_t input_kind = 0;
  std::vector<InputChoice> entries;
};

// The binds edit target: [0] profile id, [1] input kind, [2] action id,
// [3] bind index.
inline int32_t& binds_edit_profile_id(FrameworkContext& ctx) { return ctx.binds_editor_selection[0]; }
inline int32_t& binds_edit_input_kind(FrameworkContext& ctx) { return ctx.binds_editor_selection[1]; }
inline int32_t& binds_edit_action_id(FrameworkContext& ctx) { return ctx.binds_editor_selection[2]; }
inline int32_t& binds_edit_bind_index(FrameworkContext& ctx) { return ctx.binds_editor_selection[3]; }

}  // namespace lumek
