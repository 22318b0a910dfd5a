/*
 * Follows layouts from text to the screen: parsing and writing them, saving one into the file and
 * loading it back, picking the variant for a size, and keeping the editor on the current one. The
 * parser and writer tests work on strings alone, and the save test on a file below the fixture's
 * data root. The others fill ctx.ui_layouts by hand and read the outcome from ctx.layout_editor,
 * where a pick can leave a request and layout_frame_update sets the current index and the editing
 * state. That state carries over between calls on one context, so the steps within a test depend
 * on their order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "framework/lumek/context.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

constexpr const char* kLayouts = "ui_layouts/layouts.lisp";

// Comparing the whole list checks the wording, the number and the order of the diagnostics at
// once.
std::vector<std::string> messages(const UiLayoutsFile& f) {
  std::vector<std::string> out;
  for (const LayoutDiagnostic& d : f.diagnostics) out.push_back(d.message);
  return out;
}

std::string layout_form(const std::string& inner) { return "(ui_layouts (layout " + inner + "))"; }

TEST(LayoutsFile, RootAndLayoutFields) {
  // Empty text lacks the root and fails, whereas a root without layouts is a valid, empty file.
  UiLayoutsFile f = parse_ui_layouts("");
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(messages(f), std::vector<std::string>{"missing ui_layouts root"});
  f = parse_ui_layouts("(other)");
  EXPECT_FALSE(f.ok);
  f = parse_ui_layouts("(ui_layouts)");
  EXPECT_TRUE(f.ok);
  EXPECT_TRUE(f.layouts.empty());
  f = parse_ui_layouts("(ui_layouts (layout");
  EXPECT_FALSE(f.ok);
  ASSERT_FALSE(f.diagnostics.empty());
  EXPECT_EQ(f.diagnostics[0].severity, 1u);

  struct Case {
    const char* fields;
    bool kept;
    FormFactor ff;
    std::vector<std::string> diags;
  };
  // The other fields a layout needs. Without them even a good id gives a malformed layout, as the
  // check after the loop shows.
  const char* res = " (label L) (resolution (width 640) (height 480))";
  // A bad form factor costs only a diagnostic and falls back to desktop, and an empty one not even
  // that; names are matched with their case. A bad id drops the layout, though the file still
  // reads as ok. The id must be a bare integer, not a string, and fit 32 bits: 4294967296 is 2^32.
  const Case cases[] = {
      {"(id 1)", true, FormFactor::desktop, {}},
      {"(id 1) (form_factor phone)", true, FormFactor::phone, {}},
      {"(id 1) (form_factor \"phone\")", true, FormFactor::phone, {}},
      {"(id 1) (form_factor Phone)", true, FormFactor::desktop, {"unknown form_factor 'Phone'; defaulting to desktop"}},
      {"(id 1) (form_factor (x))",
       true,
       FormFactor::desktop,
       {"layout form_factor is not an atom/string; defaulting to desktop"}},
      {"(id 1) (form_factor)", true, FormFactor::desktop, {}},
      {"(id +42)", true, FormFactor::desktop, {}},
      {"(id \"1\")", false, FormFactor::desktop, {"skipping malformed layout"}},
      {"(id 4294967296)", false, FormFactor::desktop, {"skipping malformed layout"}},
  };
  for (const Case& c : cases) {
    f = parse_ui_layouts(layout_form(std::string(c.fields) + res));
    EXPECT_TRUE(f.ok) << c.fields;
    EXPECT_EQ(f.layouts.size(), c.kept ? 1u : 0u) << c.fields;
    // EXPECT_EQ above does not stop the test, so an empty list has to be kept from being indexed
    // here.
    if (c.kept && !f.layouts.empty()) {
      EXPECT_EQ(f.layouts[0].form_factor, c.ff) << c.fields;
    }
    EXPECT_EQ(messages(f), c.diags) << c.fields;
  }
  f = parse_ui_layouts(layout_form("(id +42)"));
  EXPECT_EQ(messages(f), std::vector<std::string>{"skipping malformed layout"});
  f = parse_ui_layouts(layout_form(std::string("(id +42)") + res));
  EXPECT_EQ(f.layouts[0].id, 42);
}

TEST(LayoutsFile, ObjectsAndDuplicates) {
  // Object 1 has no label and the x of object 3 is too large for a float, so both are skipped with
  // a message, while junk and () pass without one. A negative height is accepted. The second
  // layout repeats the key of the first and is kept, with a diagnostic.
  UiLayoutsFile f = parse_ui_layouts(
      "(ui_layouts"
      " (layout (id 7) (label \"Main\") (resolution (width 1280) (height 720))"
      "  (objects (object (id 1) (x 0) (y 0) (w 1) (h 1))"
      "           (object (id 2) (label ok) (x 0.25) (y 2.5e-1) (w 1) (h -3))"
      "           (object (id 3) (label big) (x 1e99) (y 0) (w 1) (h 1)) junk ()))"
      " (layout (id 7) (label Dup) (resolution (width 1280) (height 720))))");
  EXPECT_TRUE(f.ok);
  ASSERT_EQ(f.layouts.size(), 2u);
  ASSERT_EQ(f.layouts[0].objects.size(), 1u);
  EXPECT_EQ(f.layouts[0].objects[0], (UiLayoutObject{2, "ok", 0.25f, 0.25f, 1, -3}));
  EXPECT_EQ(messages(f), (std::vector<std::string>{
                             "skipping malformed object in layout Main", "skipping malformed object in layout Main",
                             "duplicate layout variant 7:1280x720:desktop; latest wins on update"}));
}

TEST(LayoutsFile, WriterTextAndRoundTrip) {
  // The label holds a quote, a backslash and a line break, which the writer escapes, and a
  // two-byte UTF-8 character, which it writes as it is.
  UiLayout l = lumek_make_layout(-5, "Lab\"el\\x\ny\xC3\xA9", 640, 480);
  l.form_factor = FormFactor::tablet;
  // Floats are written with six significant digits, so 1/3 becomes 0.333333 and 1234567 becomes
  // 1.23457e+06. Reading back therefore gives 0.333333f, not the original value.
  lumek_layout_add_object(l, 3, "a", 0.5f, 1.0f / 3, 0.00001f, 1234567.0f);
  UiLayout empty = lumek_make_layout(1, "E", 0, -1);
  // A value without a name is written as desktop.
  empty.form_factor = static_cast<FormFactor>(9);
  const std::string text = write_ui_layouts({l, empty});
  EXPECT_EQ(text,
            "(ui_layouts\n"
            "  (layout\n    (id -5)\n    (label \"Lab\\\"el\\\\x\\ny\xC3\xA9\")\n"
            "    (resolution (width 640) (height 480))\n    (form_factor tablet)\n    (objects\n"
            "      (object (id 3) (label \"a\") (x 0.5) (y 0.333333) (w 1e-05) (h 1.23457e+06))\n"
            "    )\n  )\n"
            "  (layout\n    (id 1)\n    (label \"E\")\n    (resolution (width 0) (height -1))\n"
            "    (form_factor desktop)\n    (objects\n    )\n  )\n"
            ")\n");
  EXPECT_EQ(write_ui_layouts({}), "(ui_layouts\n)\n");
  UiLayoutsFile back = parse_ui_layouts(text);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.layouts.size(), 2u);
  EXPECT_EQ(back.layouts[0].label, l.label);
  EXPECT_EQ(back.layouts[0].form_factor, FormFactor::tablet);
  EXPECT_EQ(back.layouts[0].objects[0].y, 0.333333f);
}

class Layouts : public lumek_test::DataRoot {};

TEST_F(Layouts, SaveAddsAndReplacesVariants) {
  // An id of 0 and an empty label are both refused, and a refused save must not create the file.
  EXPECT_FALSE(lumek_save_ui_layout(lumek_make_layout(0, "x", 1, 1)));
  EXPECT_FALSE(lumek_save_ui_layout(lumek_make_layout(5, "", 1, 1)));
  EXPECT_FALSE(exists(kLayouts));

  UiLayout a = lumek_make_layout(5, "A", 1280, 720);
  lumek_layout_add_object(a, 1, "one", 0, 0, 1, 1);
  ASSERT_TRUE(lumek_save_ui_layout(a));
  UiLayout b = lumek_make_layout(5, "B", 1920, 1080);
  // The same id with another resolution is a separate variant, so the file now holds two.
  ASSERT_TRUE(lumek_save_ui_layout(b));
  ASSERT_EQ(lumek_load_ui_layouts().size(), 2u);
  lumek_layout_add_object(b, 2, "two", 0.5f, 0.5f, 0.1f, 0.1f);
  // The id is already in use, so this replaces object 2 instead of adding another: one object is
  // left, with width 0.2.
  lumek_layout_add_object(b, 2, "two again", 0.5f, 0.5f, 0.2f, 0.2f);
  // This key is already on file. The save replaces that variant in place and leaves the other one
  // as it was.
  ASSERT_TRUE(lumek_save_ui_layout(b));
  std::vector<UiLayout> all = lumek_load_ui_layouts();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1], b);
  ASSERT_EQ(all[1].objects.size(), 1u);
  EXPECT_EQ(lumek_layout_find_object_by_label(all[1], "two again")->w, 0.2f);
  EXPECT_EQ(lumek_layout_find_object(all[1], 1), nullptr);

  FrameworkContext ctx;
  ctx.reload_ui_layouts();
  EXPECT_EQ(ctx.ui_layouts.size(), 2u);
  // Both saved variants have id 5, so a new layout must get a different one.
  for (int i = 0; i < 20; ++i) EXPECT_NE(lumek_new_layout_id(), 5);
  for (int i = 0; i < 200; ++i) {
    int32_t id = lumek_random_object_id();
    EXPECT_GE(id, 1);
    EXPECT_LE(id, 99999999);
  }

  // A file that does not read gives no layouts; saving over it keeps it aside.
  write(kLayouts, "(ui_layouts (layout");
  EXPECT_TRUE(lumek_load_ui_layouts().empty());
  // Keeps what the save writes to stderr out of the test's output; the text itself is not checked.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(lumek_save_ui_layout(a));
  testing::internal::GetCapturedStderr();
  // The unreadable text survives unchanged under the added suffix .bad.
  EXPECT_EQ(read(std::string(kLayouts) + ".bad"), "(ui_layouts (layout");
}

class PickVariant : public ::testing::Test {
 protected:
  // The form factor is set without a context and so outlives the fixture. Left on phone or tablet,
  // it would change what the next test picks.
  void TearDown() override { lumek_set_form_factor(FormFactor::desktop); }
  UiLayout variant(int32_t id, const char* label, int32_t w, int32_t h, FormFactor ff) {
    UiLayout l = lumek_make_layout(id, label, w, h);
    l.form_factor = ff;
    return l;
  }
  // The pointer leads into ctx.ui_layouts and is good only until that list changes. A pick can
  // also leave a request in ctx.layout_editor, which the tests read afterwards.
  const char* pick(int32_t id, int32_t w, int32_t h) {
    const UiLayout* l = lumek_pick_layout_variant(ctx, id, w, h);
    return l ? l->label.c_str() : "none";
  }
  FrameworkContext ctx;
};

TEST_F(PickVariant, FormFactorFirstThenScore) {
  ctx.ui_layouts = {variant(1, "desk", 1280, 720, FormFactor::desktop),
                    variant(1, "phone", 720, 1280, FormFactor::phone), variant(2, "only", 10, 10, FormFactor::phone)};
  EXPECT_STREQ(pick(1, 1920, 1080), "desk");
  EXPECT_TRUE(ctx.layout_editor.request_pending);
  EXPECT_EQ(ctx.layout_editor.request_id, 1);
  // The request carries the size of the chosen variant, not the 1920x1080 that was asked for.
  EXPECT_EQ(ctx.layout_editor.request_width, 1280);
  lumek_set_form_factor(FormFactor::phone);
  // The only phone variant wins although it is upright and the wanted size is wide: the form
  // factor is decided before any score.
  EXPECT_STREQ(pick(1, 1920, 1080), "phone");
  EXPECT_EQ(ctx.layout_editor.request_width, 720);
  EXPECT_EQ(ctx.layout_editor.request_height, 1280);
  lumek_set_form_factor(FormFactor::tablet);
  EXPECT_STREQ(pick(1, 1920, 1080), "desk");  // nearest among all
  EXPECT_STREQ(pick(3, 1920, 1080), "none");

  // A single candidate comes back at once, whatever the size, with no request.
  ctx.layout_editor = LayoutEditor{};
  EXPECT_STREQ(pick(2, 1920, 0), "only");
  EXPECT_FALSE(ctx.layout_editor.request_pending);
  // Id 1 has several candidates, so a score is needed, and a size with a zero in it gives none.
  // Nothing is picked and no request is left.
  EXPECT_STREQ(pick(1, 1920, 0), "none");
  EXPECT_STREQ(pick(1, 0, 0), "none");
  EXPECT_FALSE(ctx.layout_editor.request_pending);
}

TEST_F(PickVariant, EqualScoresKeepTheEarlier) {
  ctx.ui_layouts = {variant(4, "first", 1280, 720, FormFactor::desktop),
                    variant(4, "second", 1280, 720, FormFactor::desktop),
                    variant(4, "far", 640, 480, FormFactor::desktop)};
  EXPECT_STREQ(pick(4, 1366, 768), "first");
  // An exact match wins from the last place, so position counts only between equal scores.
  EXPECT_STREQ(pick(4, 640, 480), "far");
}

}  // namespace

namespace {

class ActiveLayout : public ::testing::Test {
 protected:
  static UiLayout variant(int32_t id, const char* label, int32_t w, int32_t h, FormFactor ff = FormFactor::desktop) {
    UiLayout l = lumek_make_layout(id, label, w, h);
    l.form_factor = ff;
    return l;
  }
  // Needs a list that is not empty and a current index inside it.
  const std::string& current() { return ctx.ui_layouts[static_cast<size_t>(ctx.layout_editor.current)].label; }
  // The video is created on first use, so a test can run frames without one until it calls this.
  // The size stays for later frames.
  void render_size(int32_t w, int32_t h) {
    if (!ctx.video) ctx.video = std::make_unique<FrameworkVideo>();
    ctx.video->render_width = w;
    ctx.video->render_height = h;
  }
  FrameworkContext ctx;
};

TEST_F(ActiveLayout, FollowsTheRequestElseTheNearestRenderSize) {
  ctx.ui_layouts = {variant(1, "big", 1920, 1080), variant(1, "hd", 1280, 720)};
  layout_frame_update(ctx, 0.0f);  // no video, no request: stays
  EXPECT_EQ(current(), "big");
  render_size(1280, 720);
  layout_frame_update(ctx, 0.0f);
  EXPECT_EQ(current(), "hd");

  // Replaces the list while the render size of 1280x720 remains, which both entries match exactly.
  ctx.ui_layouts = {variant(2, "desk", 1280, 720), variant(2, "tab", 1280, 720, FormFactor::tablet)};
  layout_frame_update(ctx, 0.0f);
  EXPECT_EQ(current(), "desk");  // equal distances: the first wins

  ctx.ui_layouts = {variant(5, "a", 1920, 1080), variant(5, "b", 1280, 720), variant(6, "c", 640, 480)};
  // A request has to match id and size exactly. This one does not, so the render size decides, and
  // it is not bound to the requested id: 640x480 is nearest to 700x500 and belongs to id 6.
  layout_request_variant(ctx, 5, 1000, 1000);  // matches nothing
  render_size(700, 500);
  layout_frame_update(ctx, 0.0f);
  EXPECT_EQ(current(), "c");
  layout_request_variant(ctx, 5, 1920, 1080);
  for (int32_t w : {1280, 640}) {  // chosen again each frame, whatever the render size
    // At 640x480 the nearest layout would be "c", but the matching request goes first.
    render_size(w, 480);
    layout_frame_update(ctx, 0.0f);
    EXPECT_EQ(current(), "a");
  }

  // With follow off the choice stays, clamped into the list.
  ctx.layout_editor.follow = false;
  ctx.layout_editor.current = 9;
  layout_frame_update(ctx, 0.0f);
  // Index 9 in a list of three becomes the last one, 2.
  EXPECT_EQ(ctx.layout_editor.current, 2);
}

TEST_F(ActiveLayout, EditingStateFollowsTheCurrentLayout) {
  LayoutEditor& e = ctx.layout_editor;
  ctx.ui_layouts = {variant(1, "hd", 1280, 720), variant(1, "big", 1920, 1080)};
  e.status_time = 1.0f;
  layout_frame_update(ctx, 0.4f);
  EXPECT_TRUE(e.has_active);
  EXPECT_EQ(std::make_tuple(e.active_id, e.active_width, e.active_height), std::make_tuple(1, 1280, 720));
  // Taking up a layout records it at once, which gives undo its starting point.
  ASSERT_EQ(e.state.history.size(), 1u);
  EXPECT_EQ(e.state.history[0], ctx.ui_layouts[0]);
  EXPECT_FLOAT_EQ(e.status_time, 0.6f);

  // The same layout keeps its history; another layout starts a fresh one.
  e.state.history.push_back(ctx.ui_layouts[0]);
  // Filled by hand, so that the switch below has something to reset. The frame in between must
  // leave it alone.
  e.state.selection = {0, 2};
  e.state.primary = 2;
  e.label_buffer_object = 3;
  layout_frame_update(ctx, 0.8f);
  EXPECT_EQ(e.state.history.size(), 2u);
  EXPECT_EQ(e.status_time, 0.0f);  // runs out, never below 0
  // With follow on, the frame would choose the layout itself and could undo the index set by hand.
  e.follow = false;
  e.current = 1;
  layout_frame_update(ctx, 0.0f);
  EXPECT_EQ(e.active_width, 1920);
  // The switch records the new layout as the only snapshot, so undo cannot bring the previous
  // layout back into this one.
  EXPECT_EQ(e.state.history.size(), 1u);
  EXPECT_TRUE(e.state.selection.empty());
  EXPECT_EQ(e.state.primary, -1);
  EXPECT_EQ(e.label_buffer_object, -1);

  // With no layouts left there is nothing to clamp the index to. The editor drops its active
  // layout and returns to the id -1 and size 0 by 0.
  ctx.ui_layouts.clear();
  layout_frame_update(ctx, 0.0f);
  EXPECT_FALSE(e.has_active);
  EXPECT_EQ(std::make_tuple(e.active_id, e.active_width, e.active_height), std::make_tuple(-1, 0, 0));
}

}  // namespace
