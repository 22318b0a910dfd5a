/*
 * Computes the boxes inside a slider or choice item from its rectangle, mixing shares of its size
 * with fixed pixel limits, and tests points against such boxes. Nothing is stored, so equal input
 * gives equal boxes.
 */
#include "framework/menus/menu_items.h"

#include <algorithm>

namespace lumek {
namespace {

bool edits_text(const std::string* text, int32_t max) { return text != nullptr && max > 0; }

}  // namespace

MenuSliderLayout menu_slider_layout(const MenuItem& item, const MenuRect& r) {
  MenuSliderLayout out;
  float reserved = 0.0f;
  if (edits_text(item.text, item.text_max)) {
    out.has_value_box = true;
    const float bw = std::min(120.0f, 0.28f * r.w);
    out.value_box = {r.x + r.w - bw - 12.0f, r.y + 0.2f * r.h, bw, 24.0f};
    reserved = bw + 18.0f;
  }
  float arrows = 0.0f;
  if (item.has_arrows == 1) {
    out.has_arrows = true;
    const float s = std::min(24.0f, 0.35f * r.h);
    out.right_arrow = {r.x + r.w - 44.0f, r.y + r.h - s - 8.0f, 32.0f, s};
    out.left_arrow = out.right_arrow;
    out.left_arrow.x -= 40.0f;
    arrows = 80.0f;
  }
  if (out.has_value_box)
    out.value_box.x = std::max(out.value_box.x - arrows, r.x + 12.0f);
  else
    reserved = 0.1f * r.w;
  out.track_x0 = r.x + 0.08f * r.w;
  out.track_x1 = std::max(r.x + r.w - (arrows + reserved), out.track_x0);
  out.track_y = r.y + r.h - 14.0f;
  return out;
}

MenuChoiceLayout menu_choice_layout(const MenuItem& item, const MenuRect& r) {
  MenuChoiceLayout out;
  const float aw = std::min(44.0f, 0.12f * r.w), ah = std::min(24.0f, 0.4f * r.h);
  out.right_arrow = {r.x + r.w - aw - 12.0f, r.y + r.h - ah - 12.0f, aw, ah};
  out.left_arrow = {r.x + r.w - 2.0f * aw - 18.0f, out.right_arrow.y, aw, ah};
  const float vx = r.x + 16.0f;
  const float vh = std::min(0.35f * r.h, 26.0f);
  // The value sits above the arrows where possible, but never higher than 55% of the height: at
  // 400x100 the arrows allow 34, so 55 is used.
  const float vy = std::max(r.y + 0.55f * r.h, std::min(out.left_arrow.y - vh - 0.04f * r.h, r.y + 0.8f * r.h));
  out.value_area = {vx, vy, std::max(out.left_arrow.x - 6.0f - vx, 20.0f), vh};
  if (edits_text(item.text, item.text_max)) {
    out.has_text_box = true;
    const float w1 = std::min(110.0f, 0.2f * r.w);
    out.text_box = {r.x + r.w - w1 - 12.0f, r.y + 0.18f * r.h, w1, 24.0f};
    if (edits_text(item.text2, item.text2_max)) {
      out.has_text2_box = true;
      out.text2_box = out.text_box;
      // The first box moves left by its width plus a gap of 10.
      out.text_box.x -= w1 + 10.0f;
    }
  }
  return out;
}

bool menu_rect_contains(float x, float y, const MenuRect& r) {
  return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

}  // namespace lumek
