// UI layout variants: the records, the file ui_layouts/layouts.lisp (reader
// with diagnostics, writer), and the framework's keeping of the variants
// (save one variant, pick the variant that best fits a screen).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumek {

struct FrameworkContext;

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

// The editor's record, as far as the variant picker needs it: the variant the
// menus asked for last.
struct LayoutEditor {
  bool active = false;  // the editor is on: every device query is silenced
  bool request_pending = false;
  int32_t request_id = -1;
  int32_t request_width = 0;
  int32_t request_height = 0;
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
void layout_request_variant(FrameworkContext& context, int32_t id, int32_t width, int32_t height);

// The framework's operations on its variants.
UiLayout lumek_make_layout(int32_t id, std::string_view label, int32_t width, int32_t height);
void lumek_layout_add_object(UiLayout& layout, int32_t id, std::string_view label, float x, float y,
                             float w, float h);
const UiLayoutObject* lumek_layout_find_object(const UiLayout& layout, int32_t id);
const UiLayoutObject* lumek_layout_find_object_by_label(const UiLayout& layout, std::string_view label);
std::vector<UiLayout> lumek_load_ui_layouts();
bool lumek_save_ui_layout(const UiLayout& layout);
const UiLayout* lumek_pick_layout_variant(FrameworkContext& context, int32_t id, int32_t width,
                                          int32_t height);
void lumek_set_form_factor(FormFactor ff);
FormFactor lumek_form_factor();
int32_t lumek_new_layout_id();
int32_t lumek_random_object_id();

}  // namespace lumek
