// The item contract's builder defaults and the boxes sliders and choices lay
// out inside their rectangles.
#include <gtest/gtest.h>

#include "framework/menus/menu_items.h"

using namespace lumek;

namespace {

// Alpha counts too, so a default that differs only in opacity fails.
bool same_colour(MenuRgba a, MenuRgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

// Only id, kind and label are set below, so the other values checked are what a builder gets by
// leaving a field alone.
TEST(MenuItems, BuilderDefaults) {
  MenuItem it;
  it.id = 7;
  it.kind = static_cast<uint8_t>(MenuItemKind::button);
  it.label = "Play";
  EXPECT_TRUE(same_colour(it.box_colour, {24, 24, 32, 255}));
  EXPECT_TRUE(same_colour(it.ink_colour, {220, 220, 230, 255}));
  EXPECT_TRUE(same_colour(it.accent_colour, {120, 170, 255, 255}));
  EXPECT_TRUE(same_colour(it.value_colour, {180, 180, 200, 255}));
  EXPECT_EQ(std::make_tuple(it.min, it.max, it.precision), std::make_tuple(0.0f, 1.0f, 2));
  EXPECT_EQ(std::make_tuple(it.show_bar, it.edit_on_confirm, it.confirm_sound), std::make_tuple(1, 1, 1));
  EXPECT_EQ(std::make_tuple(it.detail_right, it.has_arrows, it.align_right, it.wrap_text), std::make_tuple(0, 0, 0, 0));
  EXPECT_EQ(std::make_tuple(it.display_scale, it.display_offset), std::make_tuple(1.0f, 0.0f));
  for (const MenuAction* a : {&it.activate, &it.on_left, &it.on_right, &it.on_back})
    EXPECT_EQ(a->kind, static_cast<uint8_t>(MenuActionKind::none));
  EXPECT_EQ(it.nav_up + it.nav_down + it.nav_left + it.nav_right, 0u);
  // The numeric values are pinned, so an enumerator inserted ahead of these two fails here.
  EXPECT_EQ(static_cast<int>(MenuItemKind::entry), 2);
  EXPECT_EQ(static_cast<int>(MenuActionKind::toggle_bool), 6);
}

TEST(MenuItems, SliderLayout) {
  std::string text;
  MenuItem it;
  it.kind = static_cast<uint8_t>(MenuItemKind::slider);
  it.text = &text;
  it.text_max = 8;
  it.has_arrows = 1;
  // The layout is packed from the right: the right arrow ends at 356 + 32 = 388, 12 short of the
  // edge, and each arrow takes 32 plus a gap of 8. The value box therefore ends at 308, and the
  // track stops 6 before the box, at 190.
  MenuSliderLayout s = menu_slider_layout(it, {0, 0, 400, 60});
  ASSERT_TRUE(s.has_value_box && s.has_arrows);
  EXPECT_EQ(s.value_box, (MenuRect{196, 12, 112, 24}));  // 276 before the arrows' 80
  EXPECT_EQ(s.right_arrow, (MenuRect{356, 31, 32, 21}));
  EXPECT_EQ(s.left_arrow, (MenuRect{316, 31, 32, 21}));
  EXPECT_EQ(std::make_tuple(s.track_x0, s.track_x1, s.track_y), std::make_tuple(32.0f, 190.0f, 46.0f));

  MenuItem plain;
  s = menu_slider_layout(plain, {0, 0, 400, 60});
  EXPECT_FALSE(s.has_value_box || s.has_arrows);
  EXPECT_EQ(std::make_tuple(s.track_x0, s.track_x1), std::make_tuple(32.0f, 360.0f));

  // A value box is not pushed left of the item; a text without room to edit is no box.
  s = menu_slider_layout(it, {100, 0, 120, 60});
  // Packed from the right the box would start at 100 + 120 - 12 - 112 - 80 = 16, left of the item,
  // so it stops at the item's own inset, 100 + 12.
  EXPECT_EQ(s.value_box.x, 112.0f);
  it.text_max = 0;
  EXPECT_FALSE(menu_slider_layout(it, {0, 0, 400, 60}).has_value_box);

  // Too narrow for its arrows: a track of no length, not one running backwards.
  it.text_max = 8;
  // Here even the usual inset of 32 gives way: both ends sit 8 inside the item's left edge at 10.
  s = menu_slider_layout(it, {10, 0, 100, 60});
  EXPECT_EQ(s.track_x0, 18.0f);
  EXPECT_EQ(s.track_x1, 18.0f);
}

TEST(MenuItems, ChoiceLayoutAndContains) {
  MenuItem it;
  it.kind = static_cast<uint8_t>(MenuItemKind::choice);
  MenuChoiceLayout c = menu_choice_layout(it, {0, 0, 400, 60});
  EXPECT_EQ(c.right_arrow, (MenuRect{344, 24, 44, 24}));
  EXPECT_EQ(c.left_arrow, (MenuRect{294, 24, 44, 24}));
  EXPECT_EQ(c.value_area.x, 16.0f);
  EXPECT_EQ(c.value_area.w, 272.0f);
  EXPECT_FLOAT_EQ(c.value_area.h, 21.0f);
  EXPECT_FLOAT_EQ(c.value_area.y, 33.0f);  // between 0.55 and 0.8 of the height
  EXPECT_FALSE(c.has_text_box);

  std::string a, b;
  it.text = &a;
  it.text_max = 4;
  c = menu_choice_layout(it, {0, 0, 400, 60});
  ASSERT_TRUE(c.has_text_box);
  EXPECT_FALSE(c.has_text2_box);
  EXPECT_EQ(c.text_box.x, 400.0f - 80.0f - 12.0f);
  it.text2 = &b;
  it.text2_max = 4;
  c = menu_choice_layout(it, {0, 0, 400, 60});
  ASSERT_TRUE(c.has_text2_box);
  // The second box takes the place the first had alone, and the first moves left by a width of 80
  // and a gap of 10: 308 - 90 = 218.
  EXPECT_EQ(c.text2_box.x, 308.0f);
  EXPECT_EQ(c.text_box.x, 218.0f);

  const MenuRect r{10, 10, 20, 20};
  EXPECT_TRUE(menu_rect_contains(10, 10, r));
  // Both edges are inclusive: 10 + 20 = 30 is still inside, so two rectangles that share an edge
  // both contain it.
  EXPECT_TRUE(menu_rect_contains(30, 30, r));
  EXPECT_FALSE(menu_rect_contains(30.01f, 20, r));
  EXPECT_FALSE(menu_rect_contains(20, 9.99f, r));
}
