/*
 * Turns a mask of lobby seats into a set of screen rectangles. The seats are gathered in ascending
 * order, each view is placed with equal HUD and scene rectangles, and fill_screen then enlarges
 * the scene rectangles alone unless the safe area is wanted.
 */
#include "src/battle/split_views.h"

#include <algorithm>

namespace {

constexpr float kScreenW = 640.0f, kScreenH = 480.0f;
constexpr float kFull[4] = {32, 16, 576, 448};
constexpr float kHalves[2][4] = {{32, 16, 576, 220}, {32, 240, 576, 220}};
constexpr float kQuadrants[4][4] = {{32, 16, 284, 220}, {320, 16, 284, 220}, {32, 240, 284, 220}, {320, 240, 284, 220}};

void place(SplitView& v, int32_t seat, const float (&rect)[4]) {
  v.seat = seat;
  std::copy(rect, rect + 4, v.hud_rect);
  std::copy(rect, rect + 4, v.scene_rect);
}

// Stretches the scene rectangles so that the views' bounding box fills the screen.
void fill_screen(SplitViews& s) {
  float x0 = kScreenW, y0 = kScreenH, x1 = 0, y1 = 0;
  for (int i = 0; i < s.count; ++i) {
    const float* r = s.views[i].hud_rect;
    x0 = std::min(x0, r[0]);
    y0 = std::min(y0, r[1]);
    x1 = std::max(x1, r[0] + r[2]);
    y1 = std::max(y1, r[1] + r[3]);
  }
  if (!(x0 < x1) || !(y0 < y1)) return;
  // Two halves span x 32 to 608 and y 16 to 460, so the scales are 640/576 and 480/444; the lower
  // scene then starts at (240 - 16) * 1.081, about 242.
  const float sx = kScreenW / (x1 - x0), sy = kScreenH / (y1 - y0);
  for (int i = 0; i < s.count; ++i) {
    const float* h = s.views[i].hud_rect;
    float* r = s.views[i].scene_rect;
    r[0] = (h[0] - x0) * sx;
    r[1] = (h[1] - y0) * sy;
    r[2] = h[2] * sx;
    r[3] = h[3] * sy;
  }
}

}  // namespace

SplitViews battle_build_split_views(uint32_t seat_mask, bool safe_area) {
  SplitViews s;
  int32_t seats[4];
  int n = 0;
  for (int32_t seat = 0; seat < 4; ++seat)
    if (seat_mask & (1u << seat)) seats[n++] = seat;
  s.layout = s.count = n == 0 ? 1 : n;
  if (n <= 1) {
    place(s.views[0], n == 1 ? seats[0] : 0, kFull);
  } else if (n == 2) {
    place(s.views[0], seats[0], kHalves[0]);
    place(s.views[1], seats[1], kHalves[1]);
  } else {
    // Views are packed but corners go by seat: with seats 0, 1 and 3, views[2] shows seat 3 at the
    // lower right.
    for (int k = 0; k < n; ++k) place(s.views[k], seats[k], kQuadrants[seats[k]]);
  }
  if (!safe_area) fill_screen(s);
  return s;
}

int32_t battle_split_view_of_seat(const SplitViews& s, int32_t seat) {
  for (int32_t i = 0; i < s.count && i < 4; ++i)
    if (s.views[i].seat == seat) return i;
  return -1;
}
