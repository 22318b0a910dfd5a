// UI layout variants: the records, the file ui_layouts/layouts.lisp (reader
// with diagnostics, writer), and the framework's keeping of the variants
// (save one variant; the pick of the variant that best fits a screen and the
// editor work on the context, in framework/lumek).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumek {

enum class FormFactor : int32_t { desktop = 0, tablet = 1, phone = 2 };

struct UiLayoutObject {
  int32_t id = 0;
  std::string label;
  float x = 0, y = 0, w = 0, h = 0;  // fractions of the rectangle laid over
  bool operator==(const UiLayoutObject&) const = default;
};

struct UiLayout {
  int32_t id = 0;
  std::string label;
  int32_t width = 0;
  int32_t height = 0;
  FormFactor form_factor = FormFactor::desktop;
  std::vector<UiLayoutObject> objects;
  bool operator==(const UiLayout&) const = default;
};

struct LayoutDiagnostic {
  uint32_t severity = 0;  // 0 warning, 1 error
  std::string message;
  int32_t line = 1;
  int32_t column = 1;
};

struct UiLayoutsFile {
  bool ok = false;
  std::vector<UiLayout> layouts;
  std::vector<LayoutDiagnostic> diagnostics;
};

// The layout editor's editing state. Only its record is here yet: the
// interaction that fills it (selection, drags, snapping, undo) is not built.
struct LayoutEditorState {
  bool modified = false;
  bool snap = true;
  float grid = 0.2f;               // grid step, a fraction 0.01 .. 0.5
  std::vector<int32_t> selection;  // ascending, no duplicates
  int32_t primary = -1;
  std::vector<UiLayoutObject> clipboard;
  bool button_was_down = false;
  bool drag_active = false;
  bool drag_changed = false;
  int32_t drag_mode = 0;
  float drag_start_x = 0, drag_start_y = 0;
  float drag_box[4] = {};
  std::vector<UiLayoutObject> drag_objects;
  std::vector<int32_t> drag_selection;
  std::vector<UiLayout> history;  // undo snapshots, oldest first
  std::vector<UiLayout> redo;
};

// The layout editor's switch, the layout it shows and the variant the menus
// asked for last.
struct LayoutEditor {
  bool active = false;  // the editor is on: every device query is silenced
  int32_t current = 0;  // index into the context's layouts; readers clamp it
  std::string status;
  float status_time = 0.0f;
  bool follow = true;
  char label_buffer[128] = {};
  int32_t label_buffer_object = -1;
  bool has_active = false;
  int32_t active_id = -1, active_width = 0, active_height = 0;
  bool changed = false;
  bool request_pending = false;
  int32_t request_id = -1;
  int32_t request_width = 0;
  int32_t request_height = 0;
  float view[4] = {};  // where the render target was last shown, window pixels
  LayoutEditorState state;
};

UiLayoutsFile parse_ui_layouts(std::string_view text);
UiLayoutsFile layout_load_file(const std::string& path);
std::string write_ui_layouts(const std::vector<UiLayout>& layouts);
bool layout_save_file(const std::string& path, const std::vector<UiLayout>& layouts);
const char* layout_form_factor_name(FormFactor ff);
FormFactor layout_parse_form_factor(std::string_view name, std::vector<LayoutDiagnostic>* diagnostics);

void layout_upsert_object(UiLayout& layout, const UiLayoutObject& object);
const UiLayoutObject* layout_find_object(const UiLayout& layout, int32_t id);
const UiLayoutObject* layout_find_object_by_label(const UiLayout& layout, std::string_view label);

// The framework's operations on its variants.
UiLayout lumek_make_layout(int32_t id, std::string_view label, int32_t width, int32_t height);
void lumek_layout_add_object(UiLayout& layout, int32_t id, std::string_view label, float x, float y, float w, float h);
const UiLayoutObject* lumek_layout_find_object(const UiLayout& layout, int32_t id);
const UiLayoutObject* lumek_layout_find_object_by_label(const UiLayout& layout, std::string_view label);
std::vector<UiLayout> lumek_load_ui_layouts();
bool lumek_save_ui_layout(const UiLayout& layout);
void lumek_set_form_factor(FormFactor ff);
FormFactor lumek_form_factor();
int32_t lumek_new_layout_id();
int32_t lumek_random_object_id();

}  // namespace lumek
