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

// A rectangle as x, y, w, h: fractions for layout objects, pixels once laid
// over a target.
struct LayoutRect {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  bool operator==(const LayoutRect&) const = default;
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

// The layout editor's editing state; layout_editor.h works on it.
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
  LayoutRect drag_box;  // the selection's bounding box when the drag began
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

// ---- the file ----

UiLayoutsFile parse_ui_layouts(std::string_view text);
// A file that cannot be opened gives one error naming the path.
UiLayoutsFile layout_load_file(const std::string& path);
// Replaces target with the file's layouts only when the file reads without
// an error; otherwise target is left as it was.
UiLayoutsFile layout_reload_file(std::vector<UiLayout>& target, const std::string& path);
std::string write_ui_layouts(const std::vector<UiLayout>& layouts);
// Through a temporary file and a rename (parent folders made first): a failed
// write never leaves a truncated file behind, and an old file that does not
// parse is kept aside as ".bad". False when nothing was written.
bool layout_save_file(const std::string& path, const std::vector<UiLayout>& layouts);
const char* layout_form_factor_name(FormFactor ff);
FormFactor layout_parse_form_factor(std::string_view name, std::vector<LayoutDiagnostic>* diagnostics);

// ---- objects of one layout (the first match where ids repeat) ----

void layout_upsert_object(UiLayout& layout, const UiLayoutObject& object);
// Every match goes, the rest keep their order; true when one went.
bool layout_remove_objects_by_id(UiLayout& layout, int32_t id);
bool layout_remove_objects_by_label(UiLayout& layout, std::string_view label);
const UiLayoutObject* layout_find_object(const UiLayout& layout, int32_t id);
const UiLayoutObject* layout_find_object_by_label(const UiLayout& layout, std::string_view label);

// ---- a list of variants, keyed by (id, width, height, form factor) ----

const UiLayout* layout_find_variant(const std::vector<UiLayout>& list, int32_t id, int32_t width, int32_t height,
                                    FormFactor ff);
// The variant of id nearest the requested size, preferring the form factor;
// none for a request of 0 or less. The aspect weighs 1000 per unit of
// width / height, the size one per pixel of distance.
const UiLayout* layout_pick_variant(const std::vector<UiLayout>& list, int32_t id, int32_t width, int32_t height,
                                    FormFactor ff);
// Replaces the first of the key and erases later ones, or appends.
void layout_upsert_variant(std::vector<UiLayout>& list, const UiLayout& layout);
void layout_clear_variants(std::vector<UiLayout>& list);

// ---- rectangles ----

// A fraction rectangle laid over a target rectangle.
LayoutRect layout_rect_to_target(const LayoutRect& target, const LayoutRect& fraction);
// Touching edges do not overlap.
bool layout_rects_overlap(const LayoutRect& a, const LayoutRect& b);
// All zero when they do not overlap.
LayoutRect layout_rect_intersection(const LayoutRect& a, const LayoutRect& b);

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
// Like lumek_random_object_id, drawn again while the layout has the id (at
// most 4,096 times, then taken as it is).
int32_t lumek_fresh_object_id(const UiLayout& layout);

}  // namespace lumek
