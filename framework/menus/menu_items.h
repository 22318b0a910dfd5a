// Where a slider or a choice item puts its boxes inside the item's
// rectangle: the runtime hit-tests clicks against them and the drawing fills
// them, so both read the one layout here.
#pragma once

#include "framework/layouts/layouts.h"
#include "framework/menus/menu_stack.h"

namespace lumek {

// An item's rectangle is its layout object laid over the page.
using MenuRect = LayoutRect;

struct MenuSliderLayout {
  bool has_value_box = false;  // the item edits a text (`text` with `text_max` > 0)
  MenuRect value_box;
  bool has_arrows = false;  // `has_arrows` = 1
  MenuRect left_arrow, right_arrow;
  // The track runs from x0 to x1 at y; an item too narrow for its boxes gets
  // a track of no length at x0 rather than one running backwards.
  float track_x0 = 0.0f, track_x1 = 0.0f, track_y = 0.0f;
};

struct MenuChoiceLayout {
  MenuRect left_arrow, right_arrow;
  MenuRect value_area;        // where the value text goes
  bool has_text_box = false;  // `text` with `text_max` > 0
  MenuRect text_box;
  bool has_text2_box = false;  // also `text2` with `text2_max` > 0: it takes the first box's place
  MenuRect text2_box;
};

MenuSliderLayout menu_slider_layout(const MenuItem& item, const MenuRect& rect);
MenuChoiceLayout menu_choice_layout(const MenuItem& item, const MenuRect& rect);
// Edges count as inside.
bool menu_rect_contains(float x, float y, const MenuRect& rect);

}  // namespace lumek
