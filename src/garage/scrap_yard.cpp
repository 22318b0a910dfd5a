// The used-machine market's entry, phase machine, top menu, message boxes
// with their action codes and money rule.
#include "src/garage/scrap_yard.h"

#include <algorithm>
#include <cstdlib>

#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/input/pad_model.h"
#include "src/story/story.h"
#include "src/world/world.h"

namespace {

// Runs a shop screen one step per update call: the phase in fe.screen picks the handler, and
// s.mode picks the page that setup, timeline and fade-in work on. Page changes go through a
// fade-out, a setup once the fade is complete, and a fade-in that chooses the page's first phase.
// Message boxes carry an action code in s.box_action, which is run when the box is accepted and
// sets the next phase or opens another box. Leaving saves cursors and mode in the FrontEnd, so
// that entry can restore the page on return.
constexpr const char* kScrapFile = "scrap_yard";

enum ScrapPhase : int32_t {
  kEntry = 0,
  kScrapFadeIn = 1,
  kScrapMenu = 2,
  kScrapModeChange = 3,
  kScrapLeaving = 4,
  kOkBox = 5,
  kChoiceBox = 6,
  kScrapTabs = 7,
  kScrapList = 8,
  kChips = 9,
  kChipConfirm = 10,
  kUsedList = 11,
  kUsedMenu = 12,
  kScrapGarageChoice = 13,
  kScrapDone = 14,
};

void scrap_fade_out(Ui& ui) { ui.fade_out(static_cast<float>(ui.cadence) * 0.5f, 0); }

// Reads s.mode, so callers set the mode first.
void open_timeline(Ui& ui, ScrapYardScreen& s) {
  ui_timeline_open(ui, s.timeline, s.mode != 0 ? "level_meter_a" : "level_meter_b");
}

// The image number is column 3 of the table's first row, so that row needs at least four numbers;
// -1 when the table, the row or the column is missing.
int32_t menu_ring_image(Ui& ui) {
  const LayoutTable* t = ui_find_table(ui, kScrapFile, "scrap_yard_menu_rows");
  if (!t || t->row_numbers.empty() || t->row_numbers[0].size() <= 3) return -1;
  return static_cast<int32_t>(t->row_numbers[0][3]);
}

void set_menu_line(Ui& ui, ScrapYardScreen& s, int32_t i) {
  ui_ticker_set(ui, s.menu_lines[i], 85, 211, shop_wild_table_string(ui, "scrap_yard_menu_lines", i), 85, 211, 265,
                229);
}

// Runs once, before the stand is first updated. Coming back from screen 22 or 36 reopens the page
// that was left instead of the top menu; menu_cursor is then mode - 1, the inverse of the step
// menu_phase makes.
void entry(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  for (int32_t set : {1680, 1678, 1682, 1683}) ui.use_texture_set(set, -1);
  for (int32_t i = 0; i < 6; ++i) set_menu_line(ui, s, i);
  for (int32_t i = 0; i < kScrapYardBoxes; ++i) {
    MessageBox box;
    ui_message_box_from_table(box, ui, kScrapFile, "scrap_yard_boxes", i);
    frontend_assign_message_box(s.boxes[i], box);
  }
  frontend_play_state_music(fe, ui, 15);
  garage_stand_load_layout(ui, fe.stand, kStandMarket);
  s.mode = 0;
  const int32_t from = fe.previous;
  if ((from == 22 && fe.market_saved_mode == 3) || from == 36) {
    s.mode = 3;
    s.menu_cursor = s.menu_shown = 2;
    shop_wild_setup_mode(fe, ui, s);
    // Clamped only after shop_wild_setup_mode, against the used_offers of this visit, since the
    // saved cursor comes from an earlier one.
    s.used_cursor = std::clamp(fe.market_saved_used, 0, static_cast<int32_t>(s.used_offers.size()));
    s.header_x = s.header_delay = 0;
  } else if (from == 22) {
    s.mode = 2;
    s.menu_cursor = s.menu_shown = 1;
    shop_wild_setup_mode(fe, ui, s);
  }
  open_timeline(ui, s);
  s.card_frames = static_cast<int32_t>(static_cast<float>(ui.cadence) * 0.5f);
  ui.fade_in(static_cast<float>(ui.cadence) * 0.5f);
  if (from == 41) ui_play_sound(ui, 0, 25);
  // -1 until the fade-in ends; fade_in_phase then stores the frame counter here.
  s.plate_start = -1;
  fe.screen.phase = kScrapFadeIn;
}

void fade_in_phase(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  shop_wild_draw(fe, ui, s, kScrapFadeIn);
  if (ui.fade_state != 0) return;
  s.plate_start = static_cast<int32_t>(ui.frame_counter);
  ui_music_ticker_start(ui, s.music, 0, s.mode != 0 ? 419 : 339, 23);
  // Indexed by mode: 0 is the top menu, 1 and 4 open the tabs, 2 and 5 the chips, 3 the used
  // machines.
  constexpr int32_t kPhaseOf[6] = {kScrapMenu, kScrapTabs, kChips, kUsedList, kScrapTabs, kChips};
  fe.screen.phase = kPhaseOf[std::clamp(s.mode, 0, 5)];
  // Coming from screen 36, mode 3 goes past the list to the menu of the machine under the restored
  // cursor.
  if (s.mode == 3 && fe.previous == 36) {
    s.submenu_cursor = 0;
    fe.screen.phase = kUsedMenu;
  }
}

// menu_cursor is the chosen line and menu_shown the one the ring last settled on; a difference
// between them starts a turn. The cursor can't be stepped during a turn, but accept still works
// and takes menu_cursor.
void menu_phase(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  if (!s.ring_turning) {
    if (frontend_menu_step_cursor(ui, s.menu_cursor, 0, 6, 23, -1, -1, nullptr) == 0)
      ui.ring_step(s.menu_cursor, 6, menu_ring_image(ui));
  }
  if (s.menu_cursor != s.menu_shown && !s.ring_turning) {
    ui_play_sound(ui, 0, 23);
    set_menu_line(ui, s, s.menu_cursor);
    s.ring_turning = 1;
    s.ring_frames = 0;
  } else if (s.ring_turning && s.ring_frames++ > 7) {
    s.ring_turning = 0;
    s.ring_frames = 0;
    s.menu_shown = s.menu_cursor;
  }
  shop_wild_draw(fe, ui, s, kScrapMenu);
  const bool pick = ui.pointer.pressed && ui.ring_pick(menu_ring_image(ui)) == 0;
  if (!input_pad_accept_pressed(ui.pad) && !pick) {
    if (frontend_menu_cancel(ui)) {
      s.menu_shown = s.menu_cursor;
      s.menu_cursor = 5;
    }
    return;
  }
  if (s.menu_cursor == 5) {
    ui_play_sound(ui, 0, 26);
    s.exit_code = 0;
    scrap_fade_out(ui);
    fe.screen.phase = kScrapLeaving;
    return;
  }
  ui_play_sound(ui, 0, 5);
  if (s.menu_cursor == 4) {
    shop_wild_make_sell_lists(fe, s);
    // List 4 holds the chips (kind 4). With none to sell, box 26 opens and its action -2 returns
    // to this menu, so mode 5 isn't entered.
    if (s.sell_lists[4].entries.empty()) {
      shop_wild_open_box(s, 26, -2);
      fe.screen.phase = kOkBox;
      return;
    }
  }
  shop_wild_fade_to_mode(ui, s, s.menu_cursor + 1);
  fe.screen.phase = kScrapModeChange;
}

void mode_change_phase(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  shop_wild_draw(fe, ui, s, kScrapModeChange);
  // The page is swapped only when the fade-out is complete, so the change isn't seen. The mode
  // must be set before the setup and the timeline, which depend on it.
  if (ui.fade_state != 2) return;
  s.mode = s.next_mode;
  shop_wild_setup_mode(fe, ui, s);
  open_timeline(ui, s);
  ui.fade_in(static_cast<float>(ui.cadence) * 0.5f);
  fe.screen.phase = kScrapFadeIn;
}

void ok_box_phase(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  shop_wild_draw(fe, ui, s, kOkBox);
  MessageBox& box = s.boxes[s.box];
  ui.draw_message_box_ok(box);
  UiRect ok;
  ui_message_box_ok_rect(ok, ui, box);
  if (!frontend_menu_accept(ui, &ok)) return;
  ui_play_sound(ui, 0, 5);
  // Reset before the action runs, because the action may open this same box again or move s.box to
  // another.
  ui_message_box_reset(box);
  switch (s.box_action) {
    case 100:
      fe.market_saved_mode = 3;
      if (fe.world && s.new_item >= 0 && s.new_item < kInventorySlots)
        frontend_set_name_target(fe, 2, std::span<int16_t>(fe.world->garages.items[s.new_item].name));
      shop_wild_leave_with(fe, ui, s, 2);
      // Set again because shop_wild_leave_with has just saved s.mode over it; entry needs 3 here
      // to reopen the used machines on return from screen 22.
      fe.market_saved_mode = 3;
      break;
    case 101:
      // The phase stays kOkBox, so box 30 is shown next and its action 7 leaves with code 3.
      shop_wild_open_box(s, 30, 7);
      break;
    case 102:
      shop_wild_open_box(s, 20, 9);
      fe.screen.phase = kChoiceBox;
      break;
    case -2:
      fe.screen.phase = kScrapMenu;
      break;
    default:
      shop_wild_box_action(fe, ui, s, s.box_action);
      break;
  }
}

// Choice 0 accepts and 1 declines. The choice rectangles are passed on only once box.done is set.
// Cancel just moves the cursor to 1; a further accept closes the box.
void choice_box_phase(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  shop_wild_draw(fe, ui, s, kChoiceBox);
  MessageBox& box = s.boxes[s.box];
  UiRect choices[2];
  ui_message_box_choice_rects(ui, box, choices);
  frontend_menu_step_cursor(ui, s.choice, 0, 2, 19, 0, 4, box.done ? choices : nullptr);
  ui.draw_message_box_choice(box, s.choice == 1);
  if (frontend_menu_accept(ui, box.done ? &choices[s.choice] : nullptr)) {
    ui_message_box_reset(box);
    // Set before the action so that the action, or the decline branches below, can overwrite it; a
    // box opened without a phase of its own is then shown as an OK box.
    fe.screen.phase = kOkBox;
    if (s.choice == 0) {
      shop_wild_box_action(fe, ui, s, s.box_action);
    } else if (s.box_action == 9) {
      shop_wild_open_box(s, 30, -1);
      s.box_action = 100;
    } else if (s.box_action == 12) {
      fe.screen.phase = kChips;
    } else {
      fe.screen.phase = kScrapList;
    }
  } else if (frontend_menu_cancel(ui) && s.choice != 1) {
    s.choice = 1;
    ui_play_sound(ui, 0, 4);
  }
}

}  // namespace

// Option 45 sells at its full price. The divisor byte is read as signed, and values below 1 are
// passed as 0: a byte of 200 reads as -56 and becomes 0. Halves are truncated, so 101 sells for 50
// before the division.
int32_t parts_shop_price(const PartsCatalog& c, uint8_t shop_divisor, int32_t kind, int32_t id, int32_t tune,
                         bool selling) {
  int64_t p = c.price(kind, id, tune);
  // Halved in single precision, as the market always did: 33,554,435 sells
  // for 16,777,218 where double arithmetic gives 16,777,217.
  if (selling && !(kind == 5 && id == 45)) p = static_cast<int64_t>(static_cast<float>(p) * 0.5f);
  return garage_divide_price(p, static_cast<int8_t>(shop_divisor) < 1 ? 0 : shop_divisor);
}

// The same divisor rule on the whole machine's summed price, with no halving.
int32_t shop_wild_used_price(const PartsCatalog& c, uint8_t shop_divisor, const BuildRow& build) {
  return garage_divide_price(c.build_price(build), static_cast<int8_t>(shop_divisor) < 1 ? 0 : shop_divisor);
}

// Looks at every garage record, whether or not it holds a machine; kinds other than 6 and 7 give
// false.
bool garage_paint_in_use(const World& w, int32_t kind, int32_t id) {
  if (kind != 6 && kind != 7) return false;
  for (const Garage& g : w.garages.garages)
    if ((kind == 6 ? g.colour : g.sticker) == id) return true;
  return false;
}

// Treats the item's part as a chip id without checking its kind, so the slot must hold a chip. At
// most 8 glyphs are copied over a name first filled with -1, so a three-glyph name is followed by
// -1. A part outside the chip table leaves the old name.
void garage_name_item_after_chip(FrontEnd& fe, int32_t slot) {
  if (!fe.world || slot < 0 || slot >= kInventorySlots) return;
  InventoryItem& item = fe.world->garages.items[slot];
  const int32_t chip = item.part;
  if (chip < 0 || static_cast<size_t>(chip) >= fe.parts.chips.size()) return;
  std::fill(std::begin(item.name), std::end(item.name), int16_t{-1});
  const std::vector<int16_t>& glyphs = fe.parts.chips[static_cast<size_t>(chip)].name.glyphs;
  for (size_t i = 0; i < glyphs.size() && i < 8 && glyphs[i] != -1; ++i) item.name[i] = glyphs[i];
}

int32_t shop_wild_part_box(Ui& ui, uint32_t class_mark) {
  // Class 2 reads number 3 and "any" (7) reads number 8; the unknown mark 8 masks to 0 and so
  // shares number 1 with class 0. Box 6 stands in for a missing or out-of-range entry.
  const int32_t n = static_cast<int32_t>(class_mark & 7) + 1;
  const LayoutTable* t = ui_find_table(ui, kScrapFile, "scrap_yard_box_places");
  const int32_t box = t && static_cast<size_t>(n) < t->numbers.size() && n < 9
                          ? static_cast<int32_t>(t->numbers[static_cast<size_t>(n)])
                          : -1;
  return box >= 0 && box < kScrapYardBoxes ? box : 6;
}

// Columns of two rows: column 1, row 1 gives index 3 and so tab 5. Positions off the grid give tab
// 7, which has no part kind.
int32_t shop_wild_grid_tab(int32_t column, int32_t row) {
  constexpr int32_t kScrapTabs[8] = {0, 1, 2, 5, 3, 6, 4, 7};
  const int32_t i = column * 2 + row;
  return i >= 0 && i < 8 ? kScrapTabs[i] : 7;
}

// Kind 4 is absent because chips have their own phase; -1 means no kind.
int32_t shop_wild_tab_kind(int32_t tab) {
  constexpr int32_t kKinds[7] = {0, 1, 2, 3, 5, 6, 7};
  return tab >= 0 && tab < 7 ? kKinds[tab] : -1;
}

std::string shop_wild_table_string(Ui& ui, const std::string& table, int32_t n) {
  std::vector<std::string> out;
  ui_table_strings(out, ui, kScrapFile, table, 1, n);
  return out.empty() ? std::string{} : out[0];
}

// Doesn't change the phase: the caller picks kOkBox or kChoiceBox. The cursor starts on 1, so
// accepting at once declines.
void shop_wild_open_box(ScrapYardScreen& s, int32_t n, int32_t action) {
  s.box = std::clamp(n, 0, kScrapYardBoxes - 1);
  s.box_action = action;
  s.choice = 1;
  ui_message_box_reset(s.boxes[s.box]);
}

// Only starts the fade; the caller must also set kScrapModeChange, which takes next_mode over.
void shop_wild_fade_to_mode(Ui& ui, ScrapYardScreen& s, int32_t mode) {
  s.next_mode = mode;
  scrap_fade_out(ui);
}

// Overwrites market_saved_mode with the current mode, so a caller wanting another value sets it
// afterwards. The exit code reaches the front end only when the fade completes.
void shop_wild_leave_with(FrontEnd& fe, Ui& ui, ScrapYardScreen& s, int32_t code) {
  fe.market_saved_cursor = s.menu_cursor;
  fe.market_saved_used = s.used_cursor;
  fe.market_saved_mode = s.mode;
  s.exit_code = code;
  scrap_fade_out(ui);
  fe.screen.phase = kScrapLeaving;
}

bool shop_wild_selling(const ScrapYardScreen& s) { return s.mode == 4 || s.mode == 5; }

// Returns the live list, not a copy; a list_kind outside 0..7 falls back to the buy list even when
// selling.
GarageList& shop_wild_page_list(ScrapYardScreen& s) {
  return shop_wild_selling(s) && s.list_kind >= 0 && s.list_kind < 8 ? s.sell_lists[s.list_kind] : s.buy_list;
}

// Actions can chain through boxes: 9 selects the garage and opens box 21, whose OK runs 8, which
// opens box 30 with action 100, which leaves with code 2.
void shop_wild_box_action(FrontEnd& fe, Ui& ui, ScrapYardScreen& s, int32_t action) {
  int32_t& phase = fe.screen.phase;
  switch (action) {
    case 1:
      phase = kScrapTabs;
      break;
    case 2:
      shop_wild_fade_to_mode(ui, s, 0);
      phase = kScrapModeChange;
      break;
    case 3:
      phase = kChips;
      break;
    case 4:
      shop_wild_setup_mode(fe, ui, s);
      phase = kChips;
      break;
    case 5:
      phase = kUsedList;
      break;
    case 6:
      phase = kScrapGarageChoice;
      break;
    case 7:
      if (fe.world && s.new_item >= 0 && s.new_item < kInventorySlots)
        frontend_set_name_target(fe, 2, std::span<int16_t>(fe.world->garages.items[s.new_item].name));
      fe.market_saved_item = s.new_item;
      shop_wild_leave_with(fe, ui, s, 3);
      break;
    case 8:
      shop_wild_open_box(s, 30, -1);
      s.box_action = 100;
      phase = kOkBox;
      break;
    case 9:
      if (fe.world) fe.world->garages.selected = s.garage_cursor;
      shop_wild_open_box(s, 21, 8);
      phase = kOkBox;
      break;
    case 10:
      shop_wild_buy_entry(fe, s);
      // Action 0 has no case, so it lands in the default branch and returns to the list.
      shop_wild_open_box(s, 13, 0);
      phase = kOkBox;
      break;
    case 11:
      shop_wild_sell_entry(fe, s);
      shop_wild_open_box(s, 25, 0);
      phase = kOkBox;
      break;
    case 12:
      shop_wild_open_box(s, 29, 13);
      phase = kOkBox;
      break;
    case 13:
      // Sets no phase here; the next one is whatever shop_wild_sell_chip leaves.
      shop_wild_sell_chip(fe, s);
      break;
    default:
      // After a sale that empties the page, box 24 sends the player back to the tabs through
      // action 1.
      if (shop_wild_selling(s) && shop_wild_page_list(s).entries.empty()) {
        shop_wild_open_box(s, 24, 1);
        phase = kOkBox;
      } else {
        phase = kScrapList;
      }
      break;
  }
}

void shop_scrap_yard_enter(FrontEnd&, Ui&) {}

void shop_scrap_yard_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& r = fe.screen;
  ScrapYardScreen& s = r.record<ScrapYardScreen>();
  // Skipped on the first call because entry has yet to load the stand's layout. The drag area
  // follows the phase the frame began with, and is empty outside the three phases listed.
  if (r.phase != kEntry) {
    fe.stand.drag_rect = r.phase == kScrapList       ? UiRect{360, 80, 640, 330, -1}
                         : r.phase == kUsedList ? UiRect{430, 80, 640, 420, -1}
                         : r.phase == kUsedMenu ? UiRect{470, 80, 640, 420, -1}
                                                : UiRect{0, 0, 0, 0, -1};
    garage_stand_update(ui, fe.stand);
  }
  switch (r.phase) {
    case kEntry:
      entry(fe, ui, s);
      break;
    case kScrapFadeIn:
      fade_in_phase(fe, ui, s);
      break;
    case kScrapMenu:
      menu_phase(fe, ui, s);
      break;
    case kScrapModeChange:
      mode_change_phase(fe, ui, s);
      break;
    case kScrapLeaving:
      shop_wild_draw(fe, ui, s, kScrapLeaving);
      // fe.exit_code is published only at full fade; kScrapDone then just keeps drawing through
      // the default case.
      if (ui.fade_state == 2) {
        s.music.active = 0;
        ui_stop_music(ui);
        fe.exit_code = s.exit_code;
        r.phase = kScrapDone;
      }
      break;
    case kOkBox:
      ok_box_phase(fe, ui, s);
      break;
    case kChoiceBox:
      choice_box_phase(fe, ui, s);
      break;
    case kScrapTabs:
      shop_wild_tabs_update(fe, ui, s);
      break;
    case kScrapList:
      shop_wild_list_update(fe, ui, s);
      break;
    case kChips:
      shop_wild_chips_update(fe, ui, s);
      break;
    case kChipConfirm:
      shop_wild_chip_confirm_update(fe, ui, s);
      break;
    case kUsedList:
      shop_wild_used_list_update(fe, ui, s);
      break;
    case kUsedMenu:
      shop_wild_used_menu_update(fe, ui, s);
      break;
    case kScrapGarageChoice:
      shop_wild_garage_choice_update(fe, ui, s);
      break;
    default:
      shop_wild_draw(fe, ui, s, r.phase);
      break;
  }
}

void shop_scrap_yard_leave(FrontEnd& fe, Ui& ui) {
  fe.stand.clear();
  ui_stop_music(ui);
  ui.backdrop_colour = 0xFF000000u;
}
