// The layout editor's Dear ImGui window: the layouts list, the current
// layout's resolution and form factor, duplicating and creating layouts, and
// the selected objects' fields. Changes stay in memory until Ctrl+S.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/debug/debug.h"
#include "framework/layouts/layout_editor.h"
#include "framework/lumek/framework.h"

namespace lumek {
namespace {

constexpr float kWindowPosition = 18.0f;
constexpr float kWindowAlpha = 0.93f;
constexpr float kNarrowField = 160.0f, kWideField = 320.0f;
constexpr int kListRows = 6;
constexpr int32_t kNewLayoutWidth = 1920, kNewLayoutHeight = 1080;
// Fractions of the layout: a new object spans 0.4 to 0.6 across and 0.4 to 0.5 down.
constexpr float kNewObjectX = 0.4f, kNewObjectY = 0.4f, kNewObjectW = 0.2f, kNewObjectH = 0.1f;
const ImVec4 kStatusColour(0.6f, 1.0f, 0.7f, 1.0f);

// Indexed by the form factor's numeric value, and also the combo's item list, so the order must
// match the enum.
const char* const kFormFactorNames[] = {"Desktop", "Tablet", "Phone"};

// Outside the three known values a form factor lists as desktop.
const char* form_factor_name(FormFactor ff) {
  const int32_t i = static_cast<int32_t>(ff);
  return i >= 0 && i <= 2 ? kFormFactorNames[i] : kFormFactorNames[0];
}

// Reads like "Main (ID 7) 1920x1080 [Desktop]".
std::string layout_entry(const UiLayout& l) {
  return l.label + " (ID " + std::to_string(l.id) + ") " + std::to_string(l.width) + "x" + std::to_string(l.height) +
         " [" + form_factor_name(l.form_factor) + "]";
}

// Reads like "jump (#12)", or "#12" without a label.
std::string object_entry(const UiLayoutObject& o) {
  return o.label.empty() ? "#" + std::to_string(o.id) : o.label + " (#" + std::to_string(o.id) + ")";
}

void adopt_new_layout(FrameworkContext& ctx, UiLayout layout, const char* status) {
  // The append may move every layout in memory, so references that callers hold into
  // ctx.ui_layouts must not be used after this call.
  ctx.ui_layouts.push_back(std::move(layout));
  layout_editor_clear_selection(ctx);
  layout_editor_activate(ctx, ctx.ui_layouts.back());
  ctx.layout_editor.current = static_cast<int32_t>(ctx.ui_layouts.size()) - 1;
  layout_set_status(ctx, status);
}

void layouts_list(FrameworkContext& ctx) {
  LayoutEditor& e = ctx.layout_editor;
  // The getter hands out pointers into these strings, so they have to outlive the ListBox call.
  std::vector<std::string> entries;
  entries.reserve(ctx.ui_layouts.size());
  for (const UiLayout& l : ctx.ui_layouts) entries.push_back(layout_entry(l));
  // Captures nothing, so that it converts to the plain function pointer ListBox takes; the strings
  // arrive through data.
  auto getter = [](void* data, int i, const char** out) {
    *out = (*static_cast<std::vector<std::string>*>(data))[static_cast<size_t>(i)].c_str();
    return true;
  };
  int current = e.current;
  if (ImGui::ListBox("Layouts", &current, getter, &entries, static_cast<int>(entries.size()), kListRows)) {
    e.current = current;
    e.follow = false;  // a choice by hand stays
  }
}

// Resolution and form factor; a resolution edit re-keys the editing state.
void layout_fields(FrameworkContext& ctx, UiLayout& l) {
  LayoutEditor& e = ctx.layout_editor;
  ImGui::Separator();
  ImGui::Text("Objects: %zu", l.objects.size());
  ImGui::Text("Layout: %dx%d", l.width, l.height);
  ImGui::PushID("layout");  // "Width" and "Height" recur for the object
  // A field reports a change while it is still being typed in, but an undo step should cover the
  // whole edit. Typing 1920 may update the width several times, yet done is set once, when the
  // field is left.
  bool done = false;
  int value = l.width;
  ImGui::SetNextItemWidth(kNarrowField);
  if (ImGui::InputInt("Width", &value, 1, 100)) {
    l.width = layout_resolution_field(value);
    e.changed = true;
  }
  // This asks about the item drawn last, so it must directly follow its own field.
  done |= ImGui::IsItemDeactivatedAfterEdit();
  value = l.height;
  ImGui::SetNextItemWidth(kNarrowField);
  if (ImGui::InputInt("Height", &value, 1, 100)) {
    l.height = layout_resolution_field(value);
    e.changed = true;
  }
  done |= ImGui::IsItemDeactivatedAfterEdit();
  // A stored value outside the three names would give the combo an invalid index. The layout
  // itself changes only if the user picks an entry.
  int ff = std::clamp(static_cast<int>(l.form_factor), 0, 2);
  ImGui::SetNextItemWidth(kNarrowField);
  if (ImGui::Combo("Form factor", &ff, kFormFactorNames, 3)) {
    l.form_factor = static_cast<FormFactor>(std::clamp(ff, 0, 2));
    e.changed = true;
    done = true;  // a combo's choice is its whole edit
  }
  ImGui::PopID();
  if (done) layout_editor_record(ctx, l);
}

void layout_buttons(FrameworkContext& ctx, const UiLayout& l) {
  if (ImGui::Button("Duplicate layout")) {
    // The copy keeps the source's objects and size but gets its own id, by which layouts are told
    // apart.
    UiLayout copy = l;
    copy.id = lumek_new_layout_id();
    copy.label += "_copy";
    adopt_new_layout(ctx, std::move(copy), "Layout duplicated");
    // The argument l may be dangling after the append, so nothing further is done with it.
    return;
  }
  ImGui::SameLine();
  if (ImGui::Button("New layout")) {
    const int32_t id = lumek_new_layout_id();
    // These defaults are used only when there is no video state to take a render size from.
    int32_t w = kNewLayoutWidth, h = kNewLayoutHeight;
    if (ctx.video) {
      const uint64_t size = lumek_render_size(ctx);
      // The size is packed with the width in the low 32 bits and the height in the high 32, so
      // 1920x1080 arrives as 1080 << 32 | 1920.
      w = static_cast<int32_t>(static_cast<uint32_t>(size));
      h = static_cast<int32_t>(static_cast<uint32_t>(size >> 32));
    }
    adopt_new_layout(ctx, lumek_make_layout(id, "Layout_" + std::to_string(id), w, h), "Layout created");
  }
}

void objects_list(FrameworkContext& ctx, UiLayout& l) {
  LayoutEditor& e = ctx.layout_editor;
  const ImVec2 size(kWideField, kListRows * ImGui::GetTextLineHeightWithSpacing());
  if (ImGui::BeginListBox("Layout objects", size)) {
    for (size_t i = 0; i < l.objects.size(); ++i) {
      const int32_t index = static_cast<int32_t>(i);
      // Dear ImGui derives an item's identity from its text; the position keeps objects with equal
      // text apart.
      ImGui::PushID(index);
      if (ImGui::Selectable(object_entry(l.objects[i]).c_str(), layout_editor_is_selected(ctx, index)))
        layout_editor_select_only(ctx, index);
      ImGui::PopID();
    }
    ImGui::EndListBox();
  }
  if (ImGui::Button("Add object")) {
    const int32_t id = lumek_random_object_id();
    // Appended even when the random id is taken: nothing existing is replaced.
    l.objects.push_back({id, "object_" + std::to_string(id), kNewObjectX, kNewObjectY, kNewObjectW, kNewObjectH});
    // The new object is last, so its position is the count less one.
    layout_editor_select_only(ctx, static_cast<int32_t>(l.objects.size()) - 1);
    e.changed = true;
    // A button press is a complete edit, so it becomes an undo step at once.
    layout_editor_record(ctx, l);
  }
}

bool float_field(const char* label, float current, float& out) {
  // Always set, because the caller reuses one variable for four fields and must not see the
  // previous field's number.
  out = current;
  ImGui::SetNextItemWidth(kWideField);
  return ImGui::InputFloat(label, &out, 0.01f, 0.1f, "%.3f");
}

// Edits the one selected object in place. The caller guarantees that primary is a valid position.
// Edits to the id and the label are recorded for undo once their field is left.
void single_object_fields(FrameworkContext& ctx, UiLayout& l, int32_t primary) {
  LayoutEditor& e = ctx.layout_editor;
  UiLayoutObject& o = l.objects[static_cast<size_t>(primary)];
  // Refilled only when another object is shown. A label longer than the buffer is cut in the
  // buffer alone, with one byte kept for the terminator; the object keeps its full label until the
  // field is edited.
  if (e.label_buffer_object != primary) {
    const size_t n = std::min(o.label.size(), sizeof e.label_buffer - 1);
    std::memcpy(e.label_buffer, o.label.data(), n);
    e.label_buffer[n] = '\0';
    e.label_buffer_object = primary;
  }
  ImGui::Separator();
  ImGui::TextUnformatted("Selected object");
  ImGui::PushID("object");
  bool changed = false, record = false;
  int id = o.id;
  ImGui::SetNextItemWidth(kWideField);
  if (ImGui::InputInt("Object ID", &id, 1, 100)) {
    o.id = id;
    changed = true;
  }
  record |= ImGui::IsItemDeactivatedAfterEdit();
  ImGui::SetNextItemWidth(kWideField);
  if (ImGui::InputText("Label", e.label_buffer, sizeof e.label_buffer)) {
    o.label = e.label_buffer;
    e.label_buffer_object = primary;
    changed = true;
  }
  record |= ImGui::IsItemDeactivatedAfterEdit();
  ImGui::Text("Pos: x %.3f y %.3f", static_cast<double>(o.x), static_cast<double>(o.y));
  ImGui::Text("Size: w %.3f h %.3f", static_cast<double>(o.w), static_cast<double>(o.h));
  float v = 0;
  const bool x = float_field("X", o.x, v);
  if (x) layout_object_set_x(o, v);
  const bool y = float_field("Y", o.y, v);
  if (y) layout_object_set_y(o, v);
  const bool w = float_field("Width", o.w, v);
  if (w) layout_object_set_w(o, v);
  const bool h = float_field("Height", o.h, v);
  if (h) layout_object_set_h(o, v);
  // All four fields are drawn by now. Chaining the calls themselves with || would skip the later
  // fields in a frame where an earlier one changed.
  changed |= x || y || w || h;
  ImGui::PopID();
  if (changed) e.changed = true;
  // The float fields are left to the next recorded change or drag.
  if (record) layout_editor_record(ctx, l);
}

void multi_object_table(FrameworkContext& ctx, const UiLayout& l) {
  const std::vector<int32_t> selection = layout_editor_selection(ctx);  // Solo changes it
  ImGui::Separator();
  ImGui::TextUnformatted("Selected objects");
  ImGui::Text("%d objects selected.", static_cast<int>(selection.size()));
  // EndTable may be called only if BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable("multi_objects", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) return;
  // Five names for the five columns; the unnamed one holds the Solo buttons.
  for (const char* h : {"Label", "ID", "Pos", "Size", ""}) ImGui::TableSetupColumn(h);
  ImGui::TableHeadersRow();
  for (int32_t i : selection) {
    // The selection stores positions, so one that lies past the end of the list is skipped rather
    // than read.
    if (i < 0 || static_cast<size_t>(i) >= l.objects.size()) continue;
    const UiLayoutObject& o = l.objects[static_cast<size_t>(i)];
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(o.label.empty() ? "<unnamed>" : o.label.c_str());
    ImGui::TableNextColumn();
    ImGui::Text("#%d", o.id);
    ImGui::TableNextColumn();
    ImGui::Text("x%.3f y%.3f", static_cast<double>(o.x), static_cast<double>(o.y));
    ImGui::TableNextColumn();
    ImGui::Text("w%.3f h%.3f", static_cast<double>(o.w), static_cast<double>(o.h));
    ImGui::TableNextColumn();
    // Dear ImGui hides the text from ## on but uses it for identity: "Solo##3" shows as Solo and
    // stays distinct from the other rows.
    const std::string solo = "Solo##" + std::to_string(i);
    if (ImGui::SmallButton(solo.c_str())) layout_editor_select_only(ctx, i);
  }
  ImGui::EndTable();
}

void selection_fields(FrameworkContext& ctx, UiLayout& l) {
  LayoutEditor& e = ctx.layout_editor;
  const int32_t primary = layout_editor_primary(ctx);
  if (layout_editor_selection_count(ctx) == 1 && primary >= 0 && static_cast<size_t>(primary) < l.objects.size()) {
    single_object_fields(ctx, l, primary);
    return;
  }
  // Without a single object to edit, the cached label is dropped, so selecting the same object
  // later reads its label again.
  if (e.label_buffer_object != -1) {
    e.label_buffer[0] = '\0';
    e.label_buffer_object = -1;
  }
  if (layout_editor_selection_count(ctx) >= 2) multi_object_table(ctx, l);
}

void status_line(FrameworkContext& ctx, float dt) {
  LayoutEditor& e = ctx.layout_editor;
  if (e.status.empty() || e.status_time <= 0.0f) return;
  // Counted down before drawing, so a message with 0.01 seconds left and a dt of 0.016 is shown
  // one last time and is gone the next frame.
  e.status_time = std::max(e.status_time - dt, 0.0f);
  ImGui::Separator();
  ImGui::TextColored(kStatusColour, "%s", e.status.c_str());
}

void panel_contents(FrameworkContext& ctx, float dt) {
  LayoutEditor& e = ctx.layout_editor;
  ImGui::TextUnformatted("Ctrl+L toggle | Ctrl+S save | G snap");
  ImGui::Text("Grid %.3f (%s)", static_cast<double>(e.state.grid), e.state.snap ? "snap ON" : "snap OFF");
  if (!layout_has_layouts(ctx)) {
    ImGui::TextUnformatted("No layouts loaded.");
    return;
  }
  ImGui::Checkbox("Follow active layout", &e.follow);
  layouts_list(ctx);
  // Held by position: the buttons below append, which moves the list.
  layout_current(ctx);
  // The call above is made for its clamp, which leaves e.current a valid position whatever it held
  // before.
  const size_t shown = static_cast<size_t>(e.current);
  layout_fields(ctx, ctx.ui_layouts[shown]);
  layout_buttons(ctx, ctx.ui_layouts[shown]);
  if (ctx.video) {
    const uint64_t size = lumek_render_size(ctx);
    ImGui::Text("Render target: %dx%d", static_cast<int32_t>(static_cast<uint32_t>(size)),
                static_cast<int32_t>(static_cast<uint32_t>(size >> 32)));
  }
  // If a button above added a layout, shown still names the earlier one for the rest of this
  // frame. The selection was emptied when the new layout was adopted.
  objects_list(ctx, ctx.ui_layouts[shown]);
  selection_fields(ctx, ctx.ui_layouts[shown]);
  status_line(ctx, dt);
}

}  // namespace

void layout_editor_panel(FrameworkContext& ctx, float dt) {
  LayoutEditor& e = ctx.layout_editor;
  if (!e.active || !debug_ui_in_frame()) return;
  // Applies only on the window's first appearance, so the user can move it afterwards.
  ImGui::SetNextWindowPos(ImVec2(kWindowPosition, kWindowPosition), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(kWindowAlpha);
  // The close button switches the editor off.
  if (ImGui::Begin("Layout Editor", &e.active, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    panel_contents(ctx, dt);
  else
    e.status_time = std::max(e.status_time - dt, 0.0f);  // collapsed: the message still runs out
  // Needed whatever Begin returned, unlike the table and list box calls, which are ended only when
  // they opened.
  ImGui::End();
}

}  // namespace lumek
