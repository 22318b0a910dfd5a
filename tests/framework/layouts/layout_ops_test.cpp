// The operations on a layout's objects, on a list of variants and on
// rectangles, and the reload that keeps the list when the file is bad.
#include <gtest/gtest.h>

#include "framework/layouts/layouts.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

UiLayout variant(int32_t id, const char* label, int32_t w, int32_t h, FormFactor ff = FormFactor::desktop) {
  UiLayout l = lumek_make_layout(id, label, w, h);
  l.form_factor = ff;
  return l;
}

// Keeps the stored order, so a comparison also shows that a removal did not reorder the rest.
std::vector<int32_t> ids(const UiLayout& l) {
  std::vector<int32_t> out;
  for (const UiLayoutObject& o : l.objects) out.push_back(o.id);
  return out;
}

std::vector<std::string> labels(const std::vector<UiLayout>& list) {
  std::vector<std::string> out;
  for (const UiLayout& l : list) out.push_back(l.label);
  return out;
}

using ReloadFile = lumek_test::DataRoot;

}  // namespace

// The list is carried from one case to the next, so the order of the cases matters: the failing
// reads come first and must each leave "kept" in place, then a good read replaces it.
TEST_F(ReloadFile, ReplacesOnlyOnASuccessfulRead) {
  const std::string file = path("ui_layouts/layouts.lisp").string();
  std::vector<UiLayout> list = {variant(1, "kept", 640, 480)};
  struct Case {
    const char* text;  // null: no file
    bool ok;
    std::vector<std::string> after;
  };
  // A malformed layout inside a readable file is skipped and does not fail the read: of the two
  // layouts in the fourth text only "new" arrives. A root without layouts is a success as well,
  // and empties the list, unlike a missing or broken file.
  const Case cases[] = {
      {nullptr, false, {"kept"}},
      {"(ui_layouts (layout", false, {"kept"}},
      {"(other)", false, {"kept"}},
      {"(ui_layouts (layout (id 2) (label \"new\") (resolution (width 1) (height 1))) (layout (id x)))", true, {"new"}},
      {"(ui_layouts)", true, {}},
  };
  for (const Case& c : cases) {
    // Clears what the previous case wrote. Removing a file that does not exist is no error, so the
    // first pass needs no special case.
    std::filesystem::remove(file);
    if (c.text) write("ui_layouts/layouts.lisp", c.text);
    const UiLayoutsFile f = layout_reload_file(list, file);
    EXPECT_EQ(f.ok, c.ok) << (c.text ? c.text : "(none)");
    EXPECT_EQ(labels(list), c.after) << (c.text ? c.text : "(none)");
    if (!c.text) {
      ASSERT_EQ(f.diagnostics.size(), 1u);
      EXPECT_EQ(f.diagnostics[0].message, "failed to open layout file: " + file);
    }
  }
}

TEST(LayoutObjects, RemoveByIdAndLabel) {
  UiLayout l = variant(1, "L", 640, 480);
  // Id 1 comes twice. Adding an object with an id already in use does not append a second one, so
  // four objects result from five calls.
  for (auto [id, label] : {std::pair{1, "a"}, {2, "b"}, {1, "c"}, {3, "a"}, {4, ""}})
    lumek_layout_add_object(l, id, label, 0, 0, 0.1f, 0.1f);
  l.objects.push_back({1, "d", 0, 0, 0, 0});  // a repeated id, as the reader keeps them
  ASSERT_EQ(ids(l), (std::vector<int32_t>{1, 2, 3, 4, 1}));
  EXPECT_FALSE(layout_remove_objects_by_id(l, 9));
  // Both objects with id 1 go, the first and the last of the list.
  EXPECT_TRUE(layout_remove_objects_by_id(l, 1));
  EXPECT_EQ(ids(l), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_FALSE(layout_remove_objects_by_label(l, "A"));  // bytes, not case
  EXPECT_TRUE(layout_remove_objects_by_label(l, "a"));
  // The empty label is matched like any other and removes the object with id 4.
  EXPECT_TRUE(layout_remove_objects_by_label(l, ""));
  EXPECT_EQ(ids(l), (std::vector<int32_t>{2}));
}

TEST(LayoutVariants, FindPickUpsertClear) {
  std::vector<UiLayout> list = {variant(7, "first", 1280, 720), variant(7, "tablet", 1280, 720, FormFactor::tablet),
                                variant(7, "second", 1280, 720), variant(8, "other", 1280, 720)};
  // The key of a variant is id, width, height and form factor together. "first" and "second" share
  // one, and the earlier is found.
  const UiLayout* f = layout_find_variant(list, 7, 1280, 720, FormFactor::desktop);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->label, "first");
  EXPECT_EQ(layout_find_variant(list, 7, 1280, 720, FormFactor::tablet)->label, "tablet");
  EXPECT_EQ(layout_find_variant(list, 7, 1280, 721, FormFactor::desktop), nullptr);

  // The first of the key is replaced whole, later ones of the key go.
  UiLayout upd = variant(7, "updated", 1280, 720);
  lumek_layout_add_object(upd, 5, "o", 0.1f, 0.2f, 0.3f, 0.4f);
  layout_upsert_variant(list, upd);
  // "second" had the same key and is gone, "tablet" differs in its form factor and stays. The
  // updated layout keeps the place of the one it replaced.
  EXPECT_EQ(labels(list), (std::vector<std::string>{"updated", "tablet", "other"}));
  EXPECT_EQ(list[0], upd);
  // A key not yet in the list is appended.
  layout_upsert_variant(list, variant(9, "appended", 1, 1));
  EXPECT_EQ(labels(list).back(), "appended");
  layout_clear_variants(list);
  EXPECT_TRUE(list.empty());

  struct Pick {
    std::vector<UiLayout> list;
    int32_t w, h;
    FormFactor ff;
    const char* want;  // null: none
  };
  // The form factor filters before the score: for desktop "fhd" wins over a tablet layout of
  // exactly the wanted size. With no phone layout in the list, all are candidates, and there the
  // exact size wins. For 1366x768 both 16:9 sizes fit the aspect about equally, so the nearer
  // 1280x720 is chosen.
  const Pick picks[] = {
      {{variant(1, "hd", 1280, 720)}, 0, 720, FormFactor::desktop, nullptr},
      {{variant(1, "hd", 1280, 720)}, 1280, -1, FormFactor::desktop, nullptr},
      {{}, 1280, 720, FormFactor::desktop, nullptr},
      {{variant(1, "hd", 1280, 720)}, 1280, 720, FormFactor::desktop, "hd"},
      {{variant(2, "hd", 1280, 720)}, 1280, 720, FormFactor::desktop, nullptr},  // another id
      // A candidate without a size is never chosen, not even alone.
      {{variant(1, "zero", 0, 720)}, 1280, 720, FormFactor::desktop, nullptr},
      {{variant(1, "zero", 0, 720), variant(1, "far", 64, 64)}, 1280, 720, FormFactor::desktop, "far"},
      {{variant(1, "fhd", 1920, 1080), variant(1, "hd", 1280, 720)}, 1366, 768, FormFactor::desktop, "hd"},
      {{variant(1, "tab", 1280, 720, FormFactor::tablet), variant(1, "fhd", 1920, 1080)},
       1280,
       720,
       FormFactor::desktop,
       "fhd"},
      {{variant(1, "tab", 1280, 720, FormFactor::tablet), variant(1, "fhd", 1920, 1080)},
       1280,
       720,
       FormFactor::phone,
       "tab"},
      // The aspect term leads: 4:3 at 800x600 beats 16:9 at 1280x720 for 1024x768.
      {{variant(1, "wide", 1280, 720), variant(1, "svga", 800, 600)}, 1024, 768, FormFactor::desktop, "svga"},
      // Equal scores: the first.
      {{variant(1, "a", 1280, 720), variant(1, "b", 1280, 720)}, 1366, 768, FormFactor::desktop, "a"},
  };
  for (const Pick& p : picks) {
    const UiLayout* got = layout_pick_variant(p.list, 1, p.w, p.h, p.ff);
    // EXPECT_STREQ accepts two null pointers as equal, so "none" needs no branch.
    EXPECT_STREQ(got ? got->label.c_str() : nullptr, p.want) << p.w << "x" << p.h;
  }
}

TEST(LayoutRects, TargetOverlapIntersection) {
  // x = 100 + 0.25 * 640 = 260, y = 50 + 0.5 * 480 = 290, w = 0.5 * 640 = 320, h = 0.25 * 480 =
  // 120.
  EXPECT_EQ(layout_rect_to_target({100, 50, 640, 480}, {0.25f, 0.5f, 0.5f, 0.25f}), (LayoutRect{260, 290, 320, 120}));
  struct Case {
    LayoutRect a, b;
    bool overlap;
    LayoutRect meet;
  };
  // Overlap needs a shared area, so rectangles that only touch do not overlap. Where there is
  // none, the intersection is the zero rectangle and not one of negative size.
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, true, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {10, 0, 10, 10}, false, {}},  // touching edges
      {{0, 0, 10, 10}, {0, 10, 10, 10}, false, {}},
      {{0, 0, 10, 10}, {2, 2, 3, 3}, true, {2, 2, 3, 3}},  // inside
      {{0, 0, 10, 10}, {20, 20, 1, 1}, false, {}},
      {{0, 0, 0, 0}, {0, 0, 10, 10}, false, {}},  // empty
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout_rects_overlap(c.a, c.b), c.overlap) << c.b.x << "," << c.b.y;
    // The answer must not depend on the order of the arguments.
    EXPECT_EQ(layout_rects_overlap(c.b, c.a), c.overlap);
    EXPECT_EQ(layout_rect_intersection(c.a, c.b), c.meet) << c.b.x << "," << c.b.y;
  }
}

TEST(LayoutIds, FreshObjectIdAvoidsTheLayoutsIds) {
  UiLayout l = variant(1, "L", 1, 1);
  for (int i = 0; i < 200; ++i) {
    const int32_t id = lumek_fresh_object_id(l);
    ASSERT_GE(id, 1);
    ASSERT_LE(id, 99999999);
    ASSERT_EQ(layout_find_object(l, id), nullptr);
    // Each id joins the layout, so every further draw has one more to avoid.
    l.objects.push_back({id, "", 0, 0, 0, 0});
  }
}
