// The parts stock (state 38): everything the player owns, by part kind,
// with the garage that uses each item, its card, the part on the stand and
// its module line. It only looks: nothing but its own lists' order changes.
#include <algorithm>

#include "src/frontend/frontend.h"
#include "src/garage/garage_screens.h"
#include "src/input/pad_model.h"
#include "src/ui/menu_anims.h"
#include "src/ui/numbers.h"
#include "src/world/world.h"

namespace {

// Shows the owned parts as tabs by kind, then as a scrolling list with a card, a stand and a line
// of text. The update function builds the lists in phase 0, fades in during phase 1, picks a tab
// in phase 2, browses a list in phase 3 and fades out in phase 4 before setting the exit code.
// Column and row give the kind, and the kind with top plus cursor gives the entry that card, stand
// and text share. Code that moves the cursor or reorders a list must refresh the stand itself,
// because drawing does not.
constexpr const char* kStockFile = "stock_module";
constexpr uint32_t kStockWhite = 0xFFF0F0F0u, kStockGold = 0xFFFFD300u;
constexpr int32_t kVisibleRows = 6;
constexpr int32_t kFirstLineAddress = 2089272;  // the console game's address of the first module line

// By column (0..4) and row (0 upper, 1 lower).
constexpr int32_t kTabKinds[5][2] = {{0, 1}, {2, 4}, {3, 6}, {5, 7}, {-1, kStockLeaveKind}};
// Sprite ids in the same column and row order as the kinds. The -1 is the upper place of the last
// column, which has no tab.
constexpr int32_t kTabPlain[5][2] = {{2569, 2582}, {2565, 2572}, {2567, 2574}, {2584, 2592}, {-1, 2576}};
constexpr int32_t kTabLit[5][2] = {{2570, 2583}, {2566, 2573}, {2568, 2575}, {2585, 2593}, {-1, 2577}};
// Both rows slide to the shared kTabX positions from negative x. The first lower tab travels from
// -558 to 72, 630 units, against 560 for the upper one.
constexpr int32_t kUpperStart[5] = {-488, -403, -318, -233, -148};
constexpr int32_t kLowerStart[5] = {-558, -468, -378, -288, -198};
constexpr int32_t kTabX[5] = {72, 117, 162, 207, 252};
// Indexed by part kind 0 to 7, as kCards is. The leave tab's kind must not reach these tables;
// tabs_phase returns early for it and so does not open a list.
constexpr int32_t kHeaders[8] = {2616, 2619, 2614, 2615, 2617, 2620, 2618, 2621};
constexpr int32_t kCards[8] = {2606, 2609, 2613, 2613, 2607, 2610, 2608, 2612};
constexpr int32_t kClassMarks[6] = {2579, 2587, 2564, 2595, 2594, 2571};

// A kind outside 0 to 7 counts as an empty list.
int32_t entry_count(const StockModuleScreen& m) {
  return m.kind >= 0 && m.kind < 8 ? static_cast<int32_t>(m.lists[m.kind].entries.size()) : 0;
}

// The cursor counts from the top visible row, so top 4 with cursor 2 is entry 6. The result points
// into the list's vector and goes stale if the list is rebuilt; it is null for an empty list.
const GarageEntry* entry_under_cursor(const StockModuleScreen& m) {
  const int32_t i = m.top + m.cursor;
  if (m.kind < 0 || m.kind >= 8 || i < 0 || i >= entry_count(m)) return nullptr;
  return &m.lists[m.kind].entries[static_cast<size_t>(i)];
}

void show_entry(FrontEnd& fe, StockModuleScreen& m) {
  const GarageEntry* e = entry_under_cursor(m);
  // Part -1 tells the stand that there is no entry under the cursor, as with an empty list.
  garage_stand_show_part(fe.stand, m.kind, e ? e->part : -1);
}

// The item a card shows: the inventory item, or a made-up one for a paint.
InventoryItem card_item(const FrontEnd& fe, const StockModuleScreen& m, const GarageEntry& e) {
  // Kinds 6 and 7 are paints without an inventory slot, so they fall through to the made-up item,
  // as does an entry whose slot is out of range.
  if (m.kind < 6 && e.slot >= 0 && e.slot < kInventorySlots) return fe.world->garages.items[e.slot];
  InventoryItem item;
  item.garage = -1;  // in no garage
  item.kind = static_cast<int8_t>(m.kind);
  item.part = static_cast<int16_t>(e.part);
  return item;
}

bool paint_in_use(const Garages& g, int32_t kind, int32_t id) {
  // Paints carry no garage number of their own, so use is found by searching the garages: colour
  // for one kind, sticker for the other.
  for (const Garage& garage : g.garages)
    if ((kind == kPartColour ? garage.colour : garage.sticker) == id) return true;
  return false;
}

void draw_rows(FrontEnd& fe, Ui& ui, StockModuleScreen& m) {
  const GarageList& list = m.lists[m.kind];
  const int32_t n = entry_count(m);
  // Draws at most six rows from top onwards and stops early if the list ends first.
  for (int32_t r = 0; r < std::min(n, kVisibleRows); ++r) {
    const int32_t i = m.top + r;
    if (i >= n) break;
    const GarageEntry& e = list.entries[static_cast<size_t>(i)];
    const float y = 156.0f + 38.0f * static_cast<float>(r);
    GlyphText name;
    // Kind 4 takes its name from the inventory item itself, so two items of the same part can show
    // different names. Other kinds use the catalogue row's glyphs, and without a row the name
    // stays empty.
    if (m.kind == 4 && e.slot >= 0 && e.slot < kInventorySlots) {
      ui_glyphs_from_array(name, fe.world->garages.items[e.slot].name, 9);
    } else if (e.row) {
      ui_glyphs_from_array(name, e.row->glyphs.data(), static_cast<int32_t>(e.row->glyphs.size()));
    }
    ui.draw_glyphs(name, 81, y, 7, 18, 18, kStockWhite, 45, 0);
    if (m.kind <= 5) {
      // The garage digits are consecutive sprites, so garage 3 draws 2555. A garage of -1 means
      // the item is in none and draws nothing.
      if (e.garage >= 0 && e.garage <= 9) ui_draw_sprite(ui, 2552 + e.garage, 321, y, 264, kStockGold, 0, 1);
      if ((m.kind == 2 || m.kind == 3) && e.mark >= 0)
        ui_draw_sprite(ui, e.mark == 1 ? 2580 : 2588, 297, y, 264, kStockGold, 0, 1);
      if (e.class_mark <= 5)
        ui_draw_sprite(ui, kClassMarks[e.class_mark], 50, 152.0f + 38.0f * static_cast<float>(r), 264, 0xFFFFFFFFu, 0,
                       1);
    } else if (paint_in_use(fe.world->garages, m.kind, e.part)) {
      // A paint may be used by several garages at once, so it gets one general mark instead of a
      // garage number.
      ui_draw_sprite(ui, 2551, 321, y, 264, kStockGold, 0, 1);
    }
  }
}

void draw_card(FrontEnd& fe, Ui& ui, StockModuleScreen& m) {
  const GarageEntry* e = entry_under_cursor(m);
  if (!e) return;
  const InventoryItem item = card_item(fe, m, *e);
  const bool option = m.kind == 5;
  const int32_t back = option ? 2605 : 2602, front = option ? 2604 : 2601;
  const float bw = static_cast<float>(ui.sprite_width(back)), bh = static_cast<float>(ui.sprite_height(back));
  const float fw = static_cast<float>(ui.sprite_width(front)), fh = static_cast<float>(ui.sprite_height(front));
  // The images are set on each draw because kind 5 uses a different pair from the rest, while the
  // animations were started with one pair for all kinds.
  m.card_back.image = back;
  m.card.image = front;
  // Animations are placed by their centre, so half the sprite size is added to the left and top
  // edge: a card 200 wide is centred at x 477.
  ui.draw_anim(m.card_back, bw / 2 + 377, bh / 2 + (option ? 172 : 99), 5);
  // A true result from draw_anim ends the drawing here, so the picture and figures are left off
  // until the card animation lets them through.
  if (ui.draw_anim(m.card, fw / 2 + 377, fh / 2 + (option ? 172 : 99), 258)) return;
  // An option that reduces laser damage gets its own picture, 2611, in place of the usual 2610 for
  // kind 5.
  const int32_t image = option && fe.parts.item_laser_reduction(item) > 0 ? 2611 : kCards[m.kind];
  ui_draw_sprite(ui, image, 378, option ? 201 : 244, 259, 0xFFFFFFFFu, 0, 1);
  garage_draw_item_card(ui, fe.parts, item, option ? 565 : 560, option ? 202 : 246, 21, 452, 125, 260, false);
  if (m.kind == 4 || m.kind == 6 || m.kind == 7) ui_draw_sprite(ui, 2603, 445, 119, 262, 0xFFFFFFFFu, 0, 1);
}

void draw_list(FrontEnd& fe, Ui& ui, StockModuleScreen& m) {
  const float w = static_cast<float>(ui.sprite_width(2599)), h = static_cast<float>(ui.sprite_height(2599));
  // As with the card, a true result holds back everything that lies on the panel, the stand
  // included.
  if (ui.draw_anim(m.panel, w / 2 + 40, h / 2 + 118, 261)) return;
  ui_draw_framed_icon(ui, 281, 380, 263, 3132, 19);
  ui_draw_sprite(ui, kHeaders[m.kind], 117, 122, 262, 0xFFFFFFFFu, 0, 1);
  const int32_t n = entry_count(m);
  if (n > kVisibleRows) {
    if (m.top > 0) ui_draw_sprite(ui, 2549, 184, 136, 263, 0xFFFFFFFFu, kUiBlink, 1);
    // The lower arrow shows while entries remain below the window. With 8 entries it shows at top
    // 1, since 1 + 6 is less than 8, and goes at top 2.
    if (m.top + kVisibleRows < n) ui_draw_sprite(ui, 2548, 184, 371, 263, 0xFFFFFFFFu, kUiBlink, 1);
  }
  if (n > 0)
    ui_draw_sprite(ui, 2600, 43, 144.0f + 38.0f * static_cast<float>(m.cursor), 262, 0xFFFFFFFFu, kUiSoftPulse, 1);
  draw_rows(fe, ui, m);
  draw_card(fe, ui, m);
  garage_stand_draw(ui, fe.stand);
}

void draw(FrontEnd& fe, Ui& ui, StockModuleScreen& m, bool lit, bool list) {
  World& w = *fe.world;
  ui_draw_day_counter(ui, w, 264);
  ui_draw_money_counter(ui, w, 264);
  if (const LayoutTable* t = ui_find_table(ui, kStockFile, "stock_tab_header_sprites")) {
    // The table's slots are copied so that an empty one can be added at the end: the list is
    // passed as a bare pointer without a count, and the table itself must stay as loaded.
    std::vector<SpriteSlot> slots = t->sprite_slots;
    slots.push_back(SpriteSlot{});
    ui_draw_sprite_list(ui, slots.data());
  }
  // While a fade countdown is running the plate gets -1 in place of its start frame. Phase 1 sets
  // the countdown to -1 when it ends, which brings the real start frame into use.
  ui.draw_selected_garage_plate(w, m.countdown >= 0 ? -1 : m.plate_start, 378, 2, false);
  const int32_t upper[5] = {kTabPlain[0][0], kTabPlain[1][0], kTabPlain[2][0], kTabPlain[3][0], -1};
  const int32_t lower[5] = {kTabPlain[0][1], kTabPlain[1][1], kTabPlain[2][1], kTabPlain[3][1], kTabPlain[4][1]};
  ui.draw_slide_in(m.upper, 5, 24, 257, 212, kTabX, upper);
  ui.draw_slide_in(m.lower, 5, 24, 257, 257, kTabX, lower);
  const int32_t lit_image = kTabLit[m.column][m.row];
  const UiSlide& slide = m.row == 0 ? m.upper : m.lower;
  // The lit tab is drawn over the plain one at the slide's present x, so it follows the row while
  // that is still moving.
  if (lit_image >= 0)
    ui_draw_sprite(ui, lit_image, static_cast<float>(slide.x[m.column]), 212.0f + 45.0f * static_cast<float>(m.row),
                   258, kStockGold, lit ? kUiSoftPulse : 0u, 1);
  ui_timeline_draw(ui, m.timeline);
  ui_music_ticker_draw(ui, m.music);
  if (list) draw_list(fe, ui, m);
  ui.draw_ticker(m.line, kStockWhite, 263);
}

void tab_rects(Ui& ui, const StockModuleScreen& m, UiRect (&rects)[10]) {
  for (int32_t c = 0; c < 5; ++c) {
    for (int32_t r = 0; r < 2; ++r) {
      UiRect& out = rects[2 * c + r];
      // The place without a tab keeps this empty rectangle, so the array holds ten entries and the
      // index 2 * column + row stays valid.
      out = UiRect{0, 0, 0, 0, -1};
      const int32_t image = kTabPlain[c][r];
      if (image < 0) continue;
      const UiSlide& s = r == 0 ? m.upper : m.lower;
      ui_sprite_rect(out, ui, image, static_cast<float>(s.x[c]), 212.0f + 45.0f * static_cast<float>(r), false);
    }
  }
}

void tabs_phase(FrontEnd& fe, Ui& ui, StockModuleScreen& m) {
  ScreenRecord& s = fe.screen;
  // The last column has a lower tab only, so the row is forced to 1 here and again after a column
  // step that lands on it.
  if (m.column == 4) {
    m.row = 1;
  } else {
    frontend_menu_step_cursor(ui, m.row, 0, 2, 22, 0, 3, nullptr);
  }
  if (frontend_menu_step_cursor(ui, m.column, 0, 5, 23, 0, 4, nullptr) != 0 && m.column == 4) m.row = 1;
  UiRect rects[10];
  tab_rects(ui, m, rects);
  // The pointer works on one flat index over both rows: index 5 is column 2, row 1. It runs after
  // the pad steps and starts from the position they left.
  int32_t index = 2 * m.column + m.row;
  if (frontend_menu_step_cursor(ui, index, 0, 10, 64, 0, 4, rects) != 0) {
    m.column = index / 2;
    m.row = index % 2;
  }
  // The kind is worked out after all cursor input and before drawing and accepting, so both use
  // this frame's tab.
  m.kind = garage_stock_tab_kind(m.column, m.row);
  draw(fe, ui, m, true, false);
  if (frontend_menu_accept(ui, &rects[2 * m.column + m.row]) && m.kind >= 0) {
    ui_play_sound(ui, 0, 5);
    if (m.kind == kStockLeaveKind) {
      // Half of ui.cadence in frames: a cadence of 60 gives 30. Phase 4 tests before it
      // decrements, so it finishes on its 31st call.
      m.countdown = static_cast<int32_t>(ui.cadence * 0.5);
      ui.fade_out(static_cast<float>(m.countdown), 0);
      s.phase = 4;
      return;
    }
    // The cursor and top belong to the kind viewed before and might lie beyond the end of this
    // list.
    m.cursor = m.top = 0;
    ui_anim_init(m.panel, 2599, 5, 10);
    ui_anim_init(m.card, 2604, 6, 12);
    ui_anim_init(m.card_back, 2605, 6, 12);
    for (UiAnim* a : {&m.panel, &m.card, &m.card_back}) ui.anim_start(*a, 1, 1, false, 0, 0);
    garage_stock_module_line(ui, m);
    show_entry(fe, m);
    s.phase = 3;
  } else if (frontend_menu_cancel(ui) && m.kind != kStockLeaveKind) {
    // Cancel does not leave at once; it moves to the leave tab, which must then be accepted.
    m.column = 4;
    m.row = 1;
    m.kind = kStockLeaveKind;
    ui_play_sound(ui, 0, 4);
  }
}

void sort_list(FrontEnd& fe, Ui& ui, StockModuleScreen& m, int32_t key) {
  GarageList& list = m.lists[m.kind];
  // Sorting again by the same key flips the order between 0 and 1, while a new key starts at 0.
  list.sort(key, list.sort_key == key ? 1 - list.sort_order : 0);
  ui_play_sound(ui, 0, 5);
  // The cursor keeps its place while the entries move, so the stand must be given the entry that
  // is there now.
  show_entry(fe, m);
}

void list_phase(FrontEnd& fe, Ui& ui, StockModuleScreen& m) {
  const int32_t n = entry_count(m);
  int step = 0;
  input_pad_step_list(ui.pad, m.cursor, m.top, 0, n, kVisibleRows, 18, step);
  // The pointer is consulted only when the pad has not moved the cursor, so one frame does not
  // take both steps.
  if (step == 0) {
    UiRect rows[kVisibleRows], up, down;
    for (int32_t r = 0; r < kVisibleRows; ++r)
      ui_sprite_rect(rows[r], ui, 2600, 43, 144.0f + 38.0f * static_cast<float>(r), false);
    ui_sprite_rect(up, ui, 2549, 184, 136, false);
    ui_sprite_rect(down, ui, 2548, 184, 371, false);
    // The arrows can be clicked only from 7 entries up, the same condition under which they may be
    // drawn.
    step = frontend_menu_list_pointer(ui, m.cursor, m.top, n, kVisibleRows, 18, rows, n >= 7 ? &up : nullptr,
                                      n >= 7 ? &down : nullptr);
  }
  if (step != 0) {
    ui_play_sound(ui, 0, 3);
    garage_stock_module_line(ui, m);
    show_entry(fe, m);
  }
  garage_stand_update(ui, fe.stand);
  draw(fe, ui, m, false, true);
  if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    // The text and the stand part belong to the list, so both are cleared before the tabs return.
    ui_ticker_set_text(ui, m.line, "");
    fe.stand.clear();
    fe.screen.phase = 2;
  } else if (ui.pad.pressed & 0x400) {
    sort_list(fe, ui, m, GarageList::kByName);
  } else if (ui.pad.pressed & 0x800) {
    sort_list(fe, ui, m, GarageList::kByPrice);
  }
}

}  // namespace

int32_t garage_stock_tab_kind(int32_t column, int32_t row) {
  if (column < 0 || column > 4 || row < 0 || row > 1) return -1;
  return kTabKinds[column][row];
}

int32_t garage_stock_line_index(double start, int32_t part) {
  const int32_t index = (static_cast<int32_t>(start) - kFirstLineAddress) / 4 + part;
  return index < 0 ? -1 : index;
}

void garage_stock_module_line(Ui& ui, StockModuleScreen& m) {
  // The text stays empty when there is no entry, table or line, and the ticker is still set, so
  // the previous item's line does not linger.
  std::string text;
  const GarageEntry* e = entry_under_cursor(m);
  const LayoutTable* starts = e ? ui_find_table(ui, kStockFile, "stock_module_kind_starts") : nullptr;
  if (starts && static_cast<size_t>(m.kind) < starts->numbers.size()) {
    const int32_t index = garage_stock_line_index(starts->numbers[static_cast<size_t>(m.kind)], e->part);
    if (index >= 0) {
      std::vector<std::string> lines;
      ui_table_strings(lines, ui, kStockFile, "stock_module_lines", 1, index);
      if (!lines.empty()) text = lines.front();
    }
  }
  ui_ticker_set_text(ui, m.line, text);
}

void garage_stock_module_enter(FrontEnd& fe, Ui&) { fe.screen.record<StockModuleScreen>().came_from = fe.previous; }

void garage_stock_module_update(FrontEnd& fe, Ui& ui) {
  if (!fe.world) return;
  ScreenRecord& s = fe.screen;
  StockModuleScreen& m = s.record<StockModuleScreen>();
  switch (s.phase) {
    case 0:
      ui.use_texture_set(1680, -1);
      ui.use_texture_set(1671, -1);
      ui.use_texture_set(1682, -1);
      ui_timeline_open(ui, m.timeline, "level_meter_a");
      garage_make_lists(fe.parts, fe.world->garages, m.lists);
      // Marking works on the lists just made, so it has to follow garage_make_lists.
      garage_mark_equipped(fe.world->garages, m.lists);
      ui_slide_init(m.upper, 5, kUpperStart);
      ui_slide_init(m.lower, 5, kLowerStart);
      // One start frame for both slides keeps the two rows in step.
      m.upper.start_frame = m.lower.start_frame = static_cast<int32_t>(ui.frame_counter);
      frontend_play_state_music(fe, ui, fe.current);
      garage_stand_load_layout(ui, fe.stand, kStandStock);
      m.countdown = static_cast<int32_t>(ui.cadence * 0.5);
      ui.fade_in(static_cast<float>(m.countdown));
      s.phase = 1;
      break;
    case 1:
      draw(fe, ui, m, false, false);
      if (m.countdown-- <= 0) {
        m.countdown = -1;
        m.plate_start = static_cast<int32_t>(ui.frame_counter);
        ui_music_ticker_start(ui, m.music, 0, 419, 23);
        s.phase = 2;
      }
      break;
    case 2:
      tabs_phase(fe, ui, m);
      break;
    case 3:
      list_phase(fe, ui, m);
      break;
    case 4:
      draw(fe, ui, m, false, false);
      if (m.countdown-- <= 0) {
        ui_stop_music(ui);
        // The exit code is set once, after the fade; phase 5 falls to the default case, which just
        // keeps drawing.
        fe.exit_code = 0;
        s.phase = 5;
      }
      break;
    default:
      draw(fe, ui, m, false, false);
      break;
  }
}

void garage_stock_module_leave(FrontEnd& fe, Ui& ui) {
  // Clears the stand and stops the music here too, so leaving from a phase other than 4 has the
  // same result.
  fe.stand.clear();
  ui_stop_music(ui);
  ui.backdrop_colour = 0xFF000000u;
}
