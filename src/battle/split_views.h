// Split-screen views: how the 640 x 480 screen is shared by the one to four
// seats of a versus fight. Each view shows one lobby seat's fighter, lays
// its HUD out in a safe rectangle and draws its scene in a scene rectangle;
// without the safe-area flag the scene rectangles are stretched so that the
// views together fill the screen, leaving gaps of about 4.3 units between
// them. Rectangles are x, y, w, h in 640 x 480 units, y down.
#pragma once
#include <cstdint>

struct SplitView {
  int32_t seat = 0;                        // lobby seat 0..3 whose fighter the view shows
  float hud_rect[4] = {32, 16, 576, 448};  // the view's safe rectangle
  float scene_rect[4] = {0, 0, 640, 480};  // where its scene is drawn
};

// A plain value; the battle run keeps a copy for the fight.
struct SplitViews {
  int32_t layout = 1;  // views the layout was made for, 1..4
  int32_t count = 1;   // views in use, always `layout`
  SplitView views[4];
};

// The views of the seats in `seat_mask` (bits 0..3; higher bits ignored),
// in seat order: one full view (seat 0 when the mask is empty), two halves
// one above the other, or three or four quadrants, each seat in its own
// corner. With `safe_area` every scene stays inside its safe rectangle.
SplitViews battle_build_split_views(uint32_t seat_mask, bool safe_area);
// The first of the views in use showing `seat`, or -1.
int32_t battle_split_view_of_seat(const SplitViews& views, int32_t seat);
