// The debug overlay's rules that need no window: the UI scale, the
// resolution presets and the form-factor follow-up, the editor overlay's
// grid and handles, and the editor window's field clamps.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/debug/debug.h"
#include "framework/layouts/layout_editor.h"

using namespace lumek;

namespace {

TEST(DebugScale, RoundsIntoOneToThree) {
  const struct { float in, out; } cases[] = {{0.4f, 1}, {1.5f, 2}, {1.6f, 2}, {2.5f, 3}, {7, 3}, {-2, 1}, {NAN, 1}};
  for (const auto& c : cases) {
    debug_ui_set_scale(c.in);
    EXPECT_EQ(debug_ui_scale(), c.out) << c.in;
  }
  debug_ui_set_scale(1);
  debug_ui_add_scale(0.6f);
  EXPECT_EQ(debug_ui_scale(), 2);
  debug_ui_add_scale(-5);
  EXPECT_EQ(debug_ui_scale(), 1);
}

TEST(DebugPresets, SizeToRowAndLabels) {
  EXPECT_EQ(preset_for_size(1280, 720), 0);  // never the Switch row
  EXPECT_EQ(preset_for_size(720, 1280), 25);
  EXPECT_EQ(preset_for_size(1600, 2560), 35);
  EXPECT_EQ(preset_for_size(1000, 1000), -1);
  EXPECT_EQ(preset_display_label(0), "[PC] 1280x720 (720p)");
  EXPECT_EQ(preset_display_label(6), "[Tab] 1280x800 (16:10)");
  EXPECT_EQ(preset_display_label(17), "[Tab] 1280x720 (Switch HD)");
  EXPECT_EQ(preset_display_label(18), "[PC] 640x480 (SD Consoles)");
  EXPECT_EQ(preset_display_label(24), "[Mob] 160x144 (Game Boy)");
  EXPECT_EQ(preset_display_label(33), "[Tab] 1668x2388 (iPad Pro 11\")");
  // The groups cover the table once, in order.
  int32_t next = 0;
  for (const ResolutionPresetGroup& g : kResolutionPresetGroups) {
    EXPECT_EQ(g.first, next) << g.name;
    next += g.count;
  }
  EXPECT_EQ(next, kResolutionPresetCount);
}

TEST(DebugPresets, FormFactorFollowsTheAppliedSize) {
  constexpr int32_t desktop = 0, tablet = 1, phone = 2;
  // The HD Phone preset made it phone; then Apply with each size in turn.
  int32_t ff = kResolutionPresets[preset_for_size(720, 1280)].form_factor;
  EXPECT_EQ(ff, phone);
  ff = preset_follow_form_factor(1280, 720, ff);
  EXPECT_EQ(ff, tablet);  // narrower than 1501
  ff = preset_follow_form_factor(1920, 1080, phone);
  EXPECT_EQ(ff, desktop);
  EXPECT_EQ(preset_follow_form_factor(1500, 1500, phone), tablet);  // square counts as landscape
  EXPECT_EQ(preset_follow_form_factor(1501, 900, phone), desktop);
  EXPECT_EQ(preset_follow_form_factor(1920, 1080, tablet), tablet);  // not phone: stays
  EXPECT_EQ(preset_follow_form_factor(600, 900, desktop), phone);    // a portrait window
  EXPECT_EQ(preset_follow_form_factor(0, 900, desktop), desktop);
  EXPECT_EQ(preset_follow_form_factor(900, -1, phone), phone);
}

TEST(LayoutOverlayGeometry, HandlesAroundARectangle) {
  const auto h = layout_handle_rects({100, 50, 200, 100});
  const LayoutDrawHandle want[] = {
      {5, {94, 44, 12, 12}}, {6, {294, 44, 12, 12}}, {7, {94, 144, 12, 12}}, {8, {294, 144, 12, 12}},
      {3, {191, 47, 18, 6}}, {4, {191, 147, 18, 6}}, {1, {97, 91, 6, 18}},   {2, {297, 91, 6, 18}},
  };
  for (size_t i = 0; i < h.size(); ++i) {
    EXPECT_EQ(h[i].number, want[i].number) << i;
    EXPECT_EQ(h[i].rect, want[i].rect) << i;
  }
  // Edge handles shrink to a side shorter than 18.
  const auto small = layout_handle_rects({0, 0, 10, 4});
  EXPECT_EQ(small[4].rect, (LayoutRect{0, -3, 10, 6}));
  EXPECT_EQ(small[6].rect, (LayoutRect{-3, 0, 6, 4}));
}

TEST(LayoutOverlayGeometry, GridLinesAndLabels) {
  const LayoutGrid g = layout_grid_geometry(0.3f, 10.5f, 20.5f, 200, 100);
  // ceil(1 / 0.3) + 1 = 5 lines a way; the last one sits on the far edge.
  ASSERT_EQ(g.lines.size(), 10u);
  EXPECT_FLOAT_EQ(g.lines[1].x0, 10.5f + 0.3f * 200);
  EXPECT_FLOAT_EQ(g.lines[4].x0, 210.5f);
  EXPECT_FLOAT_EQ(g.lines[4].y1, 120.5f);
  EXPECT_FLOAT_EQ(g.lines[9].y0, 120.5f);
  EXPECT_FLOAT_EQ(g.lines[9].x1, 210.5f);
  // Vertical lines: a top label each, a bottom one for the inner three;
  // horizontal inner lines: a left and a right label.
  ASSERT_EQ(g.labels.size(), 5u + 3u + 3u * 2u);
  EXPECT_EQ(g.labels[0].x, 10);  // t = 0 clamped to the left edge
  EXPECT_EQ(g.labels[0].y, 22);
  EXPECT_EQ(g.labels[1].x, 10 + 60 - 14);
  EXPECT_EQ(g.labels[2].y, 20 + 100 - 18);
  EXPECT_EQ(g.labels[7].x, 10 + 200 - 28);  // t = 1 clamped to the right
  const LayoutGridLabel& left = g.labels[8];
  EXPECT_EQ(left.x, 12);
  EXPECT_EQ(left.y, 20 + 30 - 8);
  EXPECT_EQ(g.labels[9].x, 10 + 200 - 60);
  // The step is kept within 0.01 .. 0.5; a view without area has no grid.
  EXPECT_EQ(layout_grid_geometry(0.001f, 0, 0, 100, 100).lines.size(), 2u * 101u);
  EXPECT_EQ(layout_grid_geometry(0.9f, 0, 0, 100, 100).lines.size(), 2u * 3u);
  EXPECT_TRUE(layout_grid_geometry(0.2f, 0, 0, 0, 100).lines.empty());
  EXPECT_TRUE(layout_grid_geometry(0.2f, 0, 0, 100, 0).labels.empty());
  // Narrow views keep the labels at the left.
  EXPECT_EQ(layout_grid_geometry(0.5f, 0, 0, 20, 20).labels[2].x, 0);
}

TEST(LayoutEditorFields, ClampsOfTheWindowFields) {
  EXPECT_EQ(layout_resolution_field(0), 1);
  EXPECT_EQ(layout_resolution_field(-30), 1);
  EXPECT_EQ(layout_resolution_field(1920), 1920);
  UiLayoutObject o{1, "o", 0.2f, 0.1f, 0.7f, 0.3f};
  layout_object_set_x(o, 0.5f);
  EXPECT_FLOAT_EQ(o.x, 0.3f);
  layout_object_set_x(o, -1);
  EXPECT_EQ(o.x, 0);
  layout_object_set_x(o, 0.2f);
  layout_object_set_w(o, 2);
  EXPECT_EQ(o.w, 1);
  EXPECT_EQ(o.x, 0);
  layout_object_set_w(o, 0);
  EXPECT_FLOAT_EQ(o.w, 0.01f);
  layout_object_set_y(o, 0.9f);
  EXPECT_FLOAT_EQ(o.y, 0.7f);
  layout_object_set_h(o, 0.5f);
  EXPECT_FLOAT_EQ(o.h, 0.5f);
  EXPECT_FLOAT_EQ(o.y, 0.5f);
}

}  // namespace
