// The debug bar's three built-in windows: the loaded binds profiles, the
// loaded UI layouts, and the live video and resolution controls.
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/debug/debug.h"
#include "framework/lumek/framework.h"

namespace lumek {
namespace {

// Reset Render applies this size. As field defaults the numbers last only until the first drawn
// frame copies in the live sizes.
constexpr int32_t kDefaultWidth = 1280, kDefaultHeight = 720;
constexpr float kObjectTableHeight = 160.0f;

// What the video window keeps between frames: the fields hold what was typed
// or applied, the preset choices change only by this window's own actions.
struct VideoWindowState {
  // Set on the first frame that has a renderer, when the live sizes are copied in. Copying them
  // every frame would overwrite what the user is typing.
  bool fields_ready = false;
  int32_t window_w = kDefaultWidth, window_h = kDefaultHeight;
  int32_t render_w = kDefaultWidth, render_h = kDefaultHeight;
  int32_t render_preset = -1;  // -1: "Custom"
  int32_t window_preset = -1;
};

// One state for the whole process, so typed values and preset choices survive closing and
// reopening the window.
VideoWindowState& video_window_state() {
  static VideoWindowState s;
  return s;
}

// Sizes travel as one 64-bit number, width in the low half and height in the high half: 1280 x 720
// is (720 << 32) | 1280, from which low_half gives 1280 and high_half 720.
int32_t low_half(uint64_t size) { return static_cast<int32_t>(static_cast<uint32_t>(size)); }
int32_t high_half(uint64_t size) { return static_cast<int32_t>(static_cast<uint32_t>(size >> 32)); }

// Asks which form factor suits the size, given the current one, and calls the setter only when the
// answer differs.
void follow_form_factor(int32_t w, int32_t h) {
  const int32_t ff = static_cast<int32_t>(lumek_form_factor());
  const int32_t next = preset_follow_form_factor(w, h, ff);
  if (next != ff) lumek_set_form_factor(static_cast<FormFactor>(next));
}

// The render size from the fields; read back only when it took.
void apply_render(FrameworkContext& ctx, VideoWindowState& s) {
  if (lumek_set_render_size(ctx, s.render_w, s.render_h)) {
    // Reading back makes the fields show the size in effect instead of the size typed.
    const uint64_t r = lumek_render_size(ctx);
    s.render_w = low_half(r);
    s.render_h = high_half(r);
  }
  follow_form_factor(s.render_w, s.render_h);
  s.render_preset = preset_for_size(s.render_w, s.render_h);
}

// Unlike apply_render, this reads the size back whatever the setter returned, so the fields, form
// factor and preset all follow the live window, even after a refusal.
void apply_window(FrameworkContext& ctx, VideoWindowState& s) {
  lumek_set_window_size(ctx, s.window_w, s.window_h);
  const uint64_t win = lumek_window_size(ctx);
  s.window_w = low_half(win);
  s.window_h = high_half(win);
  follow_form_factor(s.window_w, s.window_h);
  s.window_preset = preset_for_size(s.window_w, s.window_h);
}

// A preset combo; returns the chosen row, -1 for "Custom", -2 for no choice.
int32_t preset_combo(const char* label, const char* custom_id, int32_t selected) {
  // Held in a local so that the pointer handed to BeginCombo stays valid.
  const std::string shown = selected >= 0 ? preset_display_label(selected) : "Custom";
  // -2 keeps a frame without a click apart from a click on "Custom", which is -1; callers do
  // nothing on -2.
  int32_t choice = -2;
  // BeginCombo returns false while the list is closed, and EndCombo may be called only after it
  // returned true.
  if (!ImGui::BeginCombo(label, shown.c_str())) return choice;
  for (const ResolutionPresetGroup& g : kResolutionPresetGroups) {
    ImGui::Separator();
    ImGui::TextDisabled("%s", g.name);
    // Rows are indices into the whole preset table, not into the group: a group with first 4 and
    // count 3 yields rows 4, 5 and 6. Callers index kResolutionPresets with the result directly.
    for (int32_t row = g.first; row < g.first + g.count; ++row) {
      // ImGui derives an item's identity from its label, so the row number keeps presets with
      // equal labels apart.
      ImGui::PushID(row);
      const bool is_selected = row == selected;
      if (ImGui::Selectable(preset_display_label(row).c_str(), is_selected)) choice = row;
      if (is_selected) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
  }
  // ImGui hides everything from "##" on but still counts it in the identity, so "Custom##window"
  // reads as "Custom".
  if (ImGui::Selectable(custom_id, selected == -1)) choice = -1;
  ImGui::EndCombo();
  return choice;
}

// Works on a copy and writes value only when the user picks an item, so callers can use the result
// as "changed". count must be at least 1, since std::clamp needs its lower bound not to exceed the
// upper.
bool combo(const char* label, int32_t& value, const char* const* items, int count) {
  int v = value;
  if (!ImGui::Combo(label, &v, items, count)) return false;
  value = std::clamp(v, 0, count - 1);
  return true;
}

// The buttons come before the combo, so a preset worked out by apply_render already shows in the
// combo in the same frame.
void render_section(FrameworkContext& ctx, VideoWindowState& s) {
  ImGui::Separator();
  ImGui::TextUnformatted("Render Resolution");
  // Typing changes only the stored field; no size is set until a button or a preset is used.
  ImGui::InputInt("Render Width", &s.render_w, 1, 100);
  ImGui::InputInt("Render Height", &s.render_h, 1, 100);
  if (ImGui::Button("Apply Render Resolution")) apply_render(ctx, s);
  ImGui::SameLine();
  if (ImGui::Button("Match Window Size##render")) {
    // Takes the live window size, not the window fields, which may hold numbers not yet applied.
    const uint64_t win = lumek_window_size(ctx);
    s.render_w = low_half(win);
    s.render_h = high_half(win);
    apply_render(ctx, s);
  }
  ImGui::SameLine();
  if (ImGui::Button("Reset Render##render")) {
    s.render_w = kDefaultWidth;
    s.render_h = kDefaultHeight;
    apply_render(ctx, s);
  }
  const int32_t row = preset_combo("Render Preset", "Custom", s.render_preset);
  if (row >= 0) {
    // The chosen row is stored as it is instead of being looked up from the size, so presets that
    // share a size stay distinct. The form factor likewise comes from the preset's own entry, not
    // from follow_form_factor.
    s.render_preset = row;
    const ResolutionPreset& p = kResolutionPresets[row];
    lumek_set_render_size(ctx, p.width, p.height);
    const uint64_t r = lumek_render_size(ctx);
    s.render_w = low_half(r);
    s.render_h = high_half(r);
    lumek_set_form_factor(static_cast<FormFactor>(p.form_factor));
  } else if (row == -1) {
    // Picking "Custom" changes only the label; size and form factor stay as they are.
    s.render_preset = -1;
  }
}

// Mirrors render_section for the window: fields wait for a button, while a preset takes effect at
// once and brings its own form factor.
void window_section(FrameworkContext& ctx, VideoWindowState& s) {
  ImGui::Separator();
  ImGui::TextUnformatted("Window");
  ImGui::InputInt("Window Width", &s.window_w, 1, 100);
  ImGui::InputInt("Window Height", &s.window_h, 1, 100);
  if (ImGui::Button("Apply Window Size")) apply_window(ctx, s);
  ImGui::SameLine();
  if (ImGui::Button("Match Render Size##window")) {
    // The live render size, not the render fields, for the same reason as in the other direction.
    const uint64_t r = lumek_render_size(ctx);
    s.window_w = low_half(r);
    s.window_h = high_half(r);
    apply_window(ctx, s);
  }
  const int32_t row = preset_combo("Window Preset", "Custom##window", s.window_preset);
  if (row >= 0) {
    s.window_preset = row;
    const ResolutionPreset& p = kResolutionPresets[row];
    lumek_set_window_size(ctx, p.width, p.height);
    const uint64_t win = lumek_window_size(ctx);
    s.window_w = low_half(win);
    s.window_h = high_half(win);
    lumek_set_form_factor(static_cast<FormFactor>(p.form_factor));
  } else if (row == -1) {
    s.window_preset = -1;
  }
}

// The combos start from the live values each frame, so changes made elsewhere show up here.
// ctx.video must not be null; debug_video_window checks that before calling.
void modes_section(FrameworkContext& ctx) {
  FrameworkVideo& v = *ctx.video;
  static const char* const kFormFactors[] = {"Desktop / TV", "Tablet / Handheld", "Phone / Portrait"};
  // Clamped because the value indexes a three-entry list: a 5 would show as entry 2.
  int32_t ff = std::clamp(static_cast<int32_t>(lumek_form_factor()), 0, 2);
  if (combo("Layout Form Factor", ff, kFormFactors, 3)) lumek_set_form_factor(static_cast<FormFactor>(ff));
  static const char* const kWindowModes[] = {"Windowed", "Borderless", "Fullscreen"};
  int32_t mode = std::clamp(v.window_mode, 0, 2);
  if (combo("Window Mode", mode, kWindowModes, 3)) lumek_set_window_mode(ctx, mode);
  static const char* const kScaleModes[] = {"Fit (letterbox)", "Stretch"};
  // Any mode other than stretch shows as "Fit". The row number itself goes to the setter as the
  // mode, so the list order has to match the enum values.
  int32_t scale = v.render_scale_mode == kRenderScaleStretch ? 1 : 0;
  if (combo("Render Scale", scale, kScaleModes, 2)) lumek_set_render_scale_mode(ctx, scale);
  static const char* const kSampleModes[] = {"Nearest (pixel)", "Linear (smooth)"};
  int32_t sample = v.render_sample_mode == kRenderSampleNearest ? 0 : 1;
  if (combo("Render Sampling", sample, kSampleModes, 2)) lumek_set_render_sample_mode(ctx, sample);
}

// Writes straight into the video state, with no apply step or setter in between.
void preview_section(FrameworkVideo& v) {
  ImGui::Separator();
  ImGui::TextUnformatted("Preview adjustments (debug)");
  ImGui::SliderFloat("Zoom", &v.preview_zoom, 0.5f, 3.0f, "%.2fx");
  // ImGui edits several floats through one array, so separate fields are copied in and, on a
  // change, copied back.
  float pan[2] = {v.preview_pan_x, v.preview_pan_y};
  if (ImGui::DragFloat2("Pan (pixels)", pan, 1.0f, -1000.0f, 1000.0f, "%.3f")) {
    v.preview_pan_x = pan[0];
    v.preview_pan_y = pan[1];
  }
  // The order left, right, top, bottom must be the same here and in the copy back below.
  float safe[4] = {v.safe_area_left, v.safe_area_right, v.safe_area_top, v.safe_area_bottom};
  if (ImGui::SliderFloat4("Safe area (pct of window)", safe, 0.0f, 0.25f, "%.3f")) {
    v.safe_area_left = safe[0];
    v.safe_area_right = safe[1];
    v.safe_area_top = safe[2];
    v.safe_area_bottom = safe[3];
  }
  if (ImGui::Button("Reset Preview Adjustments")) {
    // Zoom is a factor, so its neutral value is 1; the offsets and margins are neutral at 0.
    v.preview_zoom = 1.0f;
    v.preview_pan_x = v.preview_pan_y = 0.0f;
    v.safe_area_left = v.safe_area_right = v.safe_area_top = v.safe_area_bottom = 0.0f;
  }
}

// Label byte-wise, then id, then resolution area.
bool layout_order(const UiLayout* a, const UiLayout* b) {
  if (a->label != b->label) return a->label < b->label;
  if (a->id != b->id) return a->id < b->id;
  // Widened before multiplying, since 65536 x 65536 is 4294967296 and does not fit 32 bits.
  // Layouts of equal area compare as equal.
  return static_cast<int64_t>(a->width) * a->height < static_cast<int64_t>(b->width) * b->height;
}

void layout_variant_node(const UiLayout& l) {
  // The layout's address is the node's identity, which keeps two variants of the same size apart.
  if (!ImGui::TreeNode(&l, "%dx%d", l.width, l.height)) return;
  ImGui::Text("Objects: %zu", l.objects.size());
  const ImGuiTableFlags flags =
      ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable;
  // The fixed height makes long object lists scroll inside the table. EndTable belongs only to a
  // BeginTable that returned true.
  if (ImGui::BeginTable("obj_table", 5, flags, ImVec2(0.0f, kObjectTableHeight))) {
    // Keeps the header row in view while the objects scroll; it must be set before the first row.
    ImGui::TableSetupScrollFreeze(0, 1);
    for (const char* h : {"ID", "Label", "X", "Y", "Size"}) ImGui::TableSetupColumn(h);
    ImGui::TableHeadersRow();
    for (const UiLayoutObject& o : l.objects) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::Text("%d", o.id);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(o.label.c_str());
      ImGui::TableNextColumn();
      ImGui::Text("%.3f", static_cast<double>(o.x));
      ImGui::TableNextColumn();
      ImGui::Text("%.3f", static_cast<double>(o.y));
      ImGui::TableNextColumn();
      ImGui::Text("%.3fx%.3f", static_cast<double>(o.w), static_cast<double>(o.h));
    }
    ImGui::EndTable();
  }
  ImGui::TreePop();
}

}  // namespace

void debug_binds_window(FrameworkContext& ctx, bool* open) {
  // A null or false flag draws nothing. ImGui clears the flag when the user closes the window.
  if (!open || !*open) return;
  if (ImGui::Begin("Debug: Binds Profiles", open)) {
    if (ctx.binds_profiles.empty()) ImGui::TextUnformatted("No binds profiles loaded.");
    for (const BindsProfile& p : ctx.binds_profiles) {
      // The profile's id identifies the node, so a rename leaves it open or closed as it was. A
      // closed node must not reach TreePop.
      if (!ImGui::TreeNode(reinterpret_cast<void*>(static_cast<intptr_t>(p.id)), "%s (ID %d)", p.name.c_str(), p.id))
        continue;
      ImGui::Text("Button binds: %zu", p.button_binds.size());
      ImGui::Text("1D analog binds: %zu", p.analog_1d_binds.size());
      ImGui::Text("2D analog binds: %zu", p.analog_2d_binds.size());
      ImGui::TreePop();
    }
  }
  // Begin returns false for a collapsed window, yet End must still be called, so it stands outside
  // the if.
  ImGui::End();
}

void debug_layouts_window(FrameworkContext& ctx, bool* open) {
  if (!open || !*open) return;
  if (ImGui::Begin("Debug: UI Layouts", open)) {
    if (ctx.ui_layouts.empty()) ImGui::TextUnformatted("No layouts loaded.");
    // Sorting pointers leaves the context's own order alone. The list is rebuilt each frame, so no
    // pointer outlives a reload between frames.
    std::vector<const UiLayout*> sorted;
    sorted.reserve(ctx.ui_layouts.size());
    for (const UiLayout& l : ctx.ui_layouts) sorted.push_back(&l);
    // Stable, so layouts equal in label, id and area keep their loaded order.
    std::stable_sort(sorted.begin(), sorted.end(), layout_order);
    // Sorting made variants of one label and id neighbours; each pass takes one run [i, end).
    // Labels and ids A/1, A/1, A/2 give the runs [0, 2) and [2, 3).
    for (size_t i = 0; i < sorted.size();) {
      size_t end = i + 1;
      while (end < sorted.size() && sorted[end]->label == sorted[i]->label && sorted[end]->id == sorted[i]->id) ++end;
      const UiLayout& first = *sorted[i];
      // The key, not the position, identifies the node, so adding another layout does not disturb
      // which nodes are open.
      const std::string key = first.label + "_" + std::to_string(first.id);
      const std::string title = first.label + " (Layout ID " + std::to_string(first.id) + ")";
      if (ImGui::TreeNode(key.c_str(), "%s", title.c_str())) {
        for (size_t k = i; k < end; ++k) layout_variant_node(*sorted[k]);
        ImGui::TreePop();
      }
      i = end;
    }
  }
  ImGui::End();
}

void debug_video_window(FrameworkContext& ctx, bool* open) {
  if (!open || !*open) return;
  if (ImGui::Begin("Debug: Video & Resolution", open)) {
    // The sections below dereference ctx.video, so they run only past this test.
    if (!ctx.video || !ctx.video->renderer) {
      ImGui::TextUnformatted("Graphics subsystem unavailable.");
    } else {
      VideoWindowState& s = video_window_state();
      // Read before the sections run, so a size changed by a button appears in these two lines on
      // the next frame.
      const uint64_t win = lumek_window_size(ctx), ren = lumek_render_size(ctx);
      ImGui::Text("Window: %d x %d", low_half(win), high_half(win));
      ImGui::Text("Render: %d x %d", low_half(ren), high_half(ren));
      if (!s.fields_ready) {
        s.fields_ready = true;
        s.window_w = low_half(win);
        s.window_h = high_half(win);
        s.render_w = low_half(ren);
        s.render_h = high_half(ren);
      }
      render_section(ctx, s);
      window_section(ctx, s);
      modes_section(ctx);
      preview_section(*ctx.video);
    }
  }
  ImGui::End();
}

// The lambdas capture nothing; the context reaches them through the untyped user pointer, which
// each casts back to FrameworkContext.
void menu_draw_debug_bar(FrameworkContext& ctx) {
  DebugBuiltinWindows windows;
  windows.user = &ctx;
  windows.binds = [](void* user, bool* open) { debug_binds_window(*static_cast<FrameworkContext*>(user), open); };
  windows.layouts = [](void* user, bool* open) { debug_layouts_window(*static_cast<FrameworkContext*>(user), open); };
  windows.video = [](void* user, bool* open) { debug_video_window(*static_cast<FrameworkContext*>(user), open); };
  debug_draw_bar(windows);
}

}  // namespace lumek
