// The garage hub (state 4): the workshop of one garage. A 6 x 2 menu of
// categories, part lists with put-on and take-off, paints, the strip, the
// name and the machine details. The working copy is written back into the
// Garages on every menu tick, after every change and when the screen leaves.
#include <algorithm>

#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/garage/garage_screens.h"
#include "src/input/pad_model.h"
#include "src/ui/menu_anims.h"
#include "src/world/world.h"

namespace {

// Runs one garage's workshop as a phase machine: garage_hub_screen hands the tick to the function
// of the current phase, which draws, reads input and sets the next phase. The machine being edited
// is h.assemble.work, a copy taken in opening; write_back puts it into the Garages and then renews
// the lists and status. Menu cells are positions, while lists, help lines and enabled flags go by
// category, with garage_hub_category translating between them. Leaving goes through a fade whose
// end makes the last write-back and hands over the exit code.
constexpr const char* kHubFile = "garage";
// Indexed by column * 2 + row, so each pair of values is one column: column 1, row 1 is index 3
// and gives category 4.
constexpr int32_t kCellCategory[12] = {0, 1, 2, 4, 3, 6, 5, 7, 8, 9, 10, 11};
constexpr int32_t kName = 8, kStrip = 9, kSpec = 10, kExit = 11;
constexpr int32_t kHubVisibleRows = 6;
constexpr UiRect kNoRect{0, 0, 0, 0, -1};

// The order matters: garage_hub_screen tests the range kMenu to kPartCard to decide whether the
// machine can be dragged, so place a new phase accordingly.
enum HubPhase : int32_t {
  kOpening = 0,
  kFadingIn = 1,
  kMenu = 2,
  kSideChoice = 3,
  kPartList = 4,
  kPartCard = 5,
  kDroppedNotice = 6,
  kStripQuestion = 7,
  kBackToMenu = 8,
  kLeaveName = 9,
  kLeaveSpec = 10,
  kLeaveExit = 11,
  kFadingOut = 12,
  kDone = 13,
};

Garages& garages_of(FrontEnd& fe) { return fe.world->garages; }
InventoryItems items_of(FrontEnd& fe) { return InventoryItems(fe.world->garages.items); }

int32_t category_of(const GarageHubScreen& h) { return garage_hub_category(h.column, h.row); }

// Loads one of five sets into help from index 0: set 0 has a line per category, sets 1 and 2 a
// line per weapon side, 3 and 4 a single line. Entries beyond the set's count keep their old text,
// so set 0 must be loaded again before the menu reads help by category.
void set_help(Ui& ui, GarageHubScreen& h, int32_t set) {
  static const int32_t kFirst[5] = {0, 12, 14, 16, 17};
  static const int32_t kCount[5] = {12, 2, 2, 1, 1};
  std::vector<std::string> lines;
  ui_table_strings(lines, ui, kHubFile, "assemble_lines", kCount[set], kFirst[set]);
  for (int32_t i = 0; i < kCount[set]; ++i) ui_ticker_set_text(ui, h.help[i], lines[static_cast<size_t>(i)]);
}

void show_machine(FrontEnd& fe, GarageHubScreen& h) {
  BuildRow row;
  garage_build_row(row, fe.parts, items_of(fe), h.assemble.work);
  garage_stand_show(fe.stand, row);
}

// The copy goes in first because garage_status works on the Garages, not on the working copy. A
// garage number outside 0 to 9 changes nothing.
void write_back(FrontEnd& fe, GarageHubScreen& h) {
  AssembleState& a = h.assemble;
  Garages& g = garages_of(fe);
  if (a.garage < 0 || a.garage >= kGarageCount) return;
  g.garages[a.garage] = a.work;
  garage_lists_refresh(a, g);
  a.status = garage_status(fe.parts, g, a.garage);
}

// Goes by the status already held in the assembly. Callers run it before write_back, so that the
// status worked out there sees the cleared selection.
void drop_lost_selection(FrontEnd& fe, GarageHubScreen& h) {
  Garages& g = garages_of(fe);
  if (g.selected == h.assemble.garage && (h.assemble.status & kGarageCoreMissing)) g.selected = -1;
}

// Takes x from the slide, so pointer hits follow the icons while they move in. The image numbers
// must stay equal to kUnlit in the drawing code, or the hit areas take the size of other icons.
UiRect cell_rect(Ui& ui, const GarageHubScreen& h, int32_t row, int32_t column) {
  static const int32_t kUnlit[2][6] = {{1007, 995, 1001, 1027, 1025, 1035}, {1023, 1010, 1012, 1037, 1014, 1018}};
  UiRect r;
  ui_sprite_rect(r, ui, kUnlit[row][column], static_cast<float>(h.menu_slide[row].x[column]),
                 212.0f + 45.0f * static_cast<float>(row), false);
  return r;
}

// Needs a fresh status, so it follows write_back. Without a core the name is also emptied in the
// working copy, and reaches the Garages with the next write_back.
void update_enabled(GarageHubScreen& h) {
  std::fill(std::begin(h.enabled), std::end(h.enabled), 1);
  AssembleState& a = h.assemble;
  if (!(a.status & kGarageCore)) {
    a.work.name[0] = -1;
    h.enabled[kName] = h.enabled[kSpec] = 0;
  }
  if (a.status & kGarageEmpty) h.enabled[kName] = h.enabled[kStrip] = h.enabled[kSpec] = 0;
  // Class marks 3 to 6 close the colour category; garage_hub_draw leaves out the swatch for the
  // same range.
  if (a.class_mark >= 3 && a.class_mark <= 6) h.enabled[6] = 0;
}

// Called for an accepted category of whatever kind, before menu_phase picks the next phase.
// box_cursor starts at 1, the answer that does not strip, so accepting the question straight away
// leaves the garage as it is.
void open_list(Ui& ui, GarageHubScreen& h, int32_t c) {
  AssembleState& a = h.assemble;
  a.side = a.cursor = a.top = 0;
  h.box_cursor = 1;
  set_help(ui, h, c == 2 ? 1 : c == 3 ? 2 : 3);
  h.list_time = static_cast<int32_t>(ui.frame_counter);
  garage_card_anim_start(ui, h, 0);
}

void menu_phase(FrontEnd& fe, Ui& ui, GarageHubScreen& h) {
  ScreenRecord& s = fe.screen;
  // These two steps move row and column separately. The third takes the cells as one index from 0
  // to 11 with their rectangles, and is split again: index 8 gives row 1, column 2, which is
  // category 6.
  frontend_menu_step_cursor(ui, h.row, 0, 2, 0x16, 0, 3, nullptr);
  frontend_menu_step_cursor(ui, h.column, 0, 6, 0x17, 0, 4, nullptr);
  UiRect cells[12];
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 6; ++c) cells[r * 6 + c] = cell_rect(ui, h, r, c);
  int32_t index = h.row * 6 + h.column;
  if (frontend_menu_step_cursor(ui, index, 0, 12, 0x40, 0, 4, cells) != 0) {
    h.row = index / 6;
    h.column = index % 6;
  }
  const int32_t c = category_of(h);
  h.assemble.list = c;
  drop_lost_selection(fe, h);
  write_back(fe, h);
  update_enabled(h);
  garage_hub_draw(fe, ui, h, 1);
  ui.draw_ticker(h.help[c], 0xFFF0F0F0u, 263);
  if (frontend_menu_accept(ui, &cells[h.row * 6 + h.column])) {
    if (!h.enabled[c]) {
      ui_play_sound(ui, 0, 8);
      return;
    }
    ui_play_sound(ui, 0, 5);
    open_list(ui, h, c);
    switch (c) {
      case 2:
      case 3:
        s.phase = kSideChoice;
        break;
      case kName:
        s.phase = kLeaveName;
        break;
      case kStrip:
        ui_message_box_reset(h.strip_box);
        s.phase = kStripQuestion;
        break;
      case kSpec:
        s.phase = kLeaveSpec;
        break;
      case kExit:
        s.phase = kLeaveExit;
        break;
      default:
        s.phase = kPartList;
        break;
    }
  } else if (frontend_menu_cancel(ui) && c != kExit) {
    ui_play_sound(ui, 0, 4);
    // Cancel does not leave at once: it moves to the exit cell, where an accept is still needed.
    h.column = 5;
    h.row = 1;
    h.assemble.list = kExit;
  }
}

void side_phase(FrontEnd& fe, Ui& ui, GarageHubScreen& h) {
  AssembleState& a = h.assemble;
  // Side 0 lies right of x and side 1 left, at 140 and 95 for list 2. These places must match
  // where garage_draw_side_choice comes to rest; y 170 is its 215 less a rise of 45.
  const float x = a.list == 2 ? 117.5f : 162.5f;
  UiRect sides[2];
  ui_sprite_rect(sides[0], ui, 999, x + 22.5f, 170, false);
  ui_sprite_rect(sides[1], ui, 997, x - 22.5f, 170, false);
  frontend_menu_step_cursor(ui, a.side, 0, 2, 0x17, 0, 4, sides);
  garage_hub_draw(fe, ui, h, 0);
  ui.draw_ticker(h.help[a.side], 0xFFF0F0F0u, 263);
  garage_draw_side_choice(ui, h);
  ui_draw_framed_icon(ui, 130, 301, 262, 3133, 19);
  if (frontend_menu_accept(ui, &sides[a.side])) {
    ui_play_sound(ui, 0, 5);
    set_help(ui, h, 3);
    garage_card_anim_start(ui, h, 0);
    fe.screen.phase = kPartList;
  } else if (frontend_menu_cancel(ui)) {
    set_help(ui, h, 0);
    ui_play_sound(ui, 0, 8);
    fe.screen.phase = kBackToMenu;
  }
}

// The two answers are used apart: changed shows the machine again, accepted picks the sound. When
// parts were dropped, the notice replaces the phase the caller had set. The write-back comes last
// so that the lists and status follow the new working copy.
void toggle_candidate(FrontEnd& fe, Ui& ui, GarageHubScreen& h) {
  bool changed = false;
  int32_t dropped = 0;
  const bool accepted = fe.parts.toggle_part(garages_of(fe), h.assemble, changed, dropped);
  if (changed) {
    ui_play_sound(ui, 0, 29);
    show_machine(fe, h);
  }
  ui_play_sound(ui, 0, accepted ? 5 : 8);
  if (accepted && dropped > 0) {
    ui_message_box_reset(h.notice_box);
    fe.screen.phase = kDroppedNotice;
  }
  write_back(fe, h);
}

void list_phase(FrontEnd& fe, Ui& ui, GarageHubScreen& h) {
  AssembleState& a = h.assemble;
  GarageList& list = a.lists[a.list];
  const int32_t count = static_cast<int32_t>(list.entries.size());
  int step = 0;
  input_pad_step_list(ui.pad, a.cursor, a.top, 0, count, kHubVisibleRows, 0x12, step);
  if (step != 0) {
    ui_play_sound(ui, 0, 3);
    ui.blink_base = ui.frame_counter;
  }
  UiRect rows[kHubVisibleRows];
  for (int32_t i = 0; i < kHubVisibleRows; ++i) rows[i] = garage_list_row_rect(i);
  const int32_t shown = std::min(count, kHubVisibleRows);
  const int32_t pick = ui.pointer.pick_rect(rows, shown);
  // The pointer may move the list when the pad did not move it this tick and no row is held, so a
  // drag across the arrows does not scroll. The arrows count from 7 entries up.
  if (step == 0 && !h.pressed) {
    UiRect up, down;
    ui_sprite_rect(up, ui, 971, 184, 136, false);
    ui_sprite_rect(down, ui, 970, 184, 371, false);
    if (frontend_menu_list_pointer(ui, a.cursor, a.top, count, kHubVisibleRows, 0x12, rows, count >= 7 ? &up : nullptr,
                                   count >= 7 ? &down : nullptr) != 0) {
      ui_play_sound(ui, 0, 3);
      ui.blink_base = ui.frame_counter;
    }
  }
  if (pick >= 0 && ui.pointer.pressed) {
    h.pressed = 1;
    h.pressed_row = pick;
    a.cursor = pick;
  }
  garage_hub_draw(fe, ui, h, 2);
  garage_draw_sort_marks(ui, h);
  garage_draw_part_list(fe, ui, h);
  ui.draw_ticker(h.help[0], 0xFFF0F0F0u, 263);
  bool accept = false, dropped_on = false;
  if (ui.pointer.released && h.pressed) {
    h.pressed = 0;
    // A release on the row where the press began is a click and asks for the card. A release over
    // the category's menu cell, or at x 340 and beyond, is a drop: it also toggles the part at
    // once. Elsewhere the press is forgotten.
    if (pick >= 0 && pick == h.pressed_row) {
      accept = true;
    } else {
      const UiRect cell = cell_rect(ui, h, h.row, h.column);
      if (ui.pointer.over_rect(cell) || ui.pointer.x >= 340) accept = dropped_on = true;
    }
  } else {
    accept = input_pad_accept_pressed(ui.pad);
  }
  if (!accept) {
    if (frontend_menu_cancel(ui)) {
      ui_play_sound(ui, 0, 8);
      if (a.list == 2 || a.list == 3) {
        set_help(ui, h, a.list == 2 ? 1 : 2);
        h.list_time = static_cast<int32_t>(ui.frame_counter);
        fe.screen.phase = kSideChoice;
      } else {
        set_help(ui, h, 0);
        fe.screen.phase = kBackToMenu;
      }
    } else if (ui.pad.pressed & 0x400) {
      ui_play_sound(ui, 0, 5);
      // Coming from the price key the order starts at 1; choosing the name again flips it. A list
      // at price, order 0 goes to name 1, then name 0.
      list.sort(GarageList::kByName, list.sort_key == GarageList::kByPrice ? 1 : 1 - list.sort_order);
    } else if (ui.pad.pressed & 0x800) {
      ui_play_sound(ui, 0, 5);
      list.sort(GarageList::kByPrice, list.sort_key == GarageList::kByName ? 1 : 1 - list.sort_order);
    }
    return;
  }
  const int32_t at = a.top + a.cursor;
  if (at >= count || !fe.parts.can_fit(items_of(fe), a, list.entries[static_cast<size_t>(at)])) {
    ui_play_sound(ui, 0, 8);
    return;
  }
  set_help(ui, h, 4);
  // The card takes 8 frames from card_time to appear, so a time set 8 frames back shows it
  // complete at once after a drop.
  h.card_time = static_cast<int32_t>(ui.frame_counter) - (dropped_on ? 8 : 0);
  garage_card_anim_start(ui, h, 1);
  fe.screen.phase = kPartCard;
  ui_play_sound(ui, 0, 5);
  // Must follow the phase change above, since a toggle that drops parts moves on to
  // kDroppedNotice.
  if (dropped_on) toggle_candidate(fe, ui, h);
}

void card_phase(FrontEnd& fe, Ui& ui, GarageHubScreen& h) {
  garage_hub_draw(fe, ui, h, 2);
  garage_draw_category_page(fe, ui, h);
  ui.draw_ticker(h.help[0], 0xFFF0F0F0u, 263);
  const UiRect page{0, 100, 640, 420, -1};
  if (frontend_menu_accept(ui, &page)) {
    toggle_candidate(fe, ui, h);
  } else if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    set_help(ui, h, 3);
    fe.screen.phase = kPartList;
  }
}

void notice_phase(FrontEnd& fe, Ui& ui, GarageHubScreen& h) {
  ui.blink_base = ui.frame_counter;
  garage_hub_draw(fe, ui, h, 2);
  garage_draw_category_page(fe, ui, h);
  ui.draw_message_box_ok(h.notice_box);
  UiRect ok;
  ui_message_box_ok_rect(ok, ui, h.notice_box);
  if (frontend_menu_accept(ui, &ok)) {
    ui_play_sound(ui, 0, 5);
    ui_message_box_reset(h.notice_box);
    fe.screen.phase = kPartCard;
  }
}

// Clears the working copy and frees the list entries that still carry this garage's number. The
// selection is cleared here directly, because the status that drop_lost_selection tests may date
// from before the strip. The next menu tick writes the emptied copy back.
void strip_garage(FrontEnd& fe, Ui& ui, GarageHubScreen& h) {
  AssembleState& a = h.assemble;
  garage_clear(a.work);
  for (GarageList& list : a.lists)
    for (GarageEntry& e : list.entries)
      if (e.garage == a.garage) e.garage = -1;
  if (garages_of(fe).selected == a.garage) garages_of(fe).selected = -1;
  fe.parts.sync_assembly(garages_of(fe), a);
  show_machine(fe, h);
  ui_play_sound(ui, 0, 41);
}

void strip_phase(FrontEnd& fe, Ui& ui, GarageHubScreen& h) {
  UiRect choices[2] = {kNoRect, kNoRect};
  // Until the box is done both answers keep the zero rectangle. Answer 0 strips, answer 1 keeps
  // the garage, and both return through kBackToMenu.
  if (h.strip_box.done) ui_message_box_choice_rects(ui, h.strip_box, choices);
  frontend_menu_step_cursor(ui, h.box_cursor, 0, 2, 0x11, 0, 4, choices);
  garage_hub_draw(fe, ui, h, 2);
  ui.draw_message_box_choice(h.strip_box, h.box_cursor == 1);
  if (frontend_menu_accept(ui, &choices[h.box_cursor])) {
    if (h.box_cursor == 0) {
      strip_garage(fe, ui, h);
    } else {
      ui_play_sound(ui, 0, 5);
    }
    set_help(ui, h, 0);
    fe.screen.phase = kBackToMenu;
  } else if (frontend_menu_cancel(ui) && h.box_cursor != 1) {
    ui_play_sound(ui, 0, 4);
    h.box_cursor = 1;
  }
}

void leave_for_spec(FrontEnd& fe, GarageHubScreen& h) {
  const Garage& w = h.assemble.work;
  garage_build_row(fe.spec_build, fe.parts, items_of(fe), w);
  std::copy(std::begin(w.name), std::end(w.name), fe.spec_name);
  const InventoryItem* chip = garage_slot_item(items_of(fe), w.chip);
  if (chip) {
    std::copy(std::begin(chip->name), std::end(chip->name), fe.spec_chip_name);
  } else {
    fe.spec_chip_name[0] = -1;
  }
}

void start_fade_out(FrontEnd& fe, Ui& ui, GarageHubScreen& h, int32_t exit_code) {
  h.exit_code = exit_code;
  // Half the cadence, in ticks: a cadence of 60 gives 30. kFadingOut tests the count before
  // lowering it, so the phase ends on its 31st tick.
  h.countdown = static_cast<int32_t>(ui.cadence * 0.5);
  ui.fade_out(static_cast<float>(h.countdown), 0);
  fe.screen.phase = kFadingOut;
}

// Order counts here: the lists are made before they are marked, and the working copy is filled
// before build_class and show_machine use the assembly.
void opening(FrontEnd& fe, Ui& ui, GarageHubScreen& h) {
  ui.use_texture_set(1680, -1);
  ui.use_texture_set(1641, -1);
  ui.use_texture_set(1682, -1);
  ui_timeline_open(ui, h.timeline, "level_meter_a");
  AssembleState& a = h.assemble;
  Garages& g = garages_of(fe);
  garage_make_lists(fe.parts, g, a.lists);
  garage_mark_equipped(g, a.lists);
  h.row = 0;
  h.column = h.came_from == 36 ? 5 : h.came_from == 22 ? 4 : 0;
  a.list = garage_hub_category(h.column, 0);
  std::fill(std::begin(h.enabled), std::end(h.enabled), 1);
  a.garage = fe.build_index >= 0 && fe.build_index <= 9 ? fe.build_index : 0;
  a.status = garage_status(fe.parts, g, a.garage);
  a.work = g.garages[a.garage];
  fe.parts.build_class(items_of(fe), a);
  garage_stand_load_layout(ui, fe.stand, kStandHub);
  show_machine(fe, h);
  h.plate_time = -1;
  garage_hub_slide_init(ui, h);
  h.list_time = h.card_time = -1;
  set_help(ui, h, 0);
  h.exit_code = 0;
  MessageBox box;
  ui_message_box_from_table(box, ui, kHubFile, "garage_strip_confirm_boxes", 0);
  frontend_assign_message_box(h.strip_box, box);
  ui_message_box_from_table(box, ui, kHubFile, "garage_strip_confirm_boxes", 1);
  frontend_assign_message_box(h.notice_box, box);
  frontend_play_state_music(fe, ui, 3);
  h.countdown = static_cast<int32_t>(ui.cadence * 0.5);
  ui.fade_in(static_cast<float>(h.countdown));
  fe.screen.phase = kFadingIn;
}

}  // namespace

// Wraps in both directions: column -1, row 0 gives -2, which becomes index 10, so values off the
// grid still hit the table.
int32_t garage_hub_category(int32_t column, int32_t row) {
  const int32_t i = ((column * 2 + row) % 12 + 12) % 12;
  return kCellCategory[i];
}

UiRect garage_list_row_rect(int32_t i) {
  const float y = 160.0f + 38.0f * static_cast<float>(i);
  return UiRect{43, y, 280, y + 38, -1};
}

void garage_hub_enter(FrontEnd& fe, Ui&) { fe.screen.record<GarageHubScreen>().came_from = fe.previous; }

void garage_hub_screen(FrontEnd& fe, Ui& ui) {
  if (!fe.world) return;
  ScreenRecord& s = fe.screen;
  GarageHubScreen& h = s.record<GarageHubScreen>();
  // The stand gets its layout in opening, so it is not updated before that. Its drag area is set
  // for the menu, side choice, list and card, and emptied for questions and fades.
  if (s.phase != kOpening) {
    fe.stand.drag_rect = s.phase >= kMenu && s.phase <= kPartCard ? UiRect{340, 96, 640, 330, -1} : kNoRect;
    garage_stand_update(ui, fe.stand);
  }
  switch (s.phase) {
    case kOpening:
      opening(fe, ui, h);
      break;
    case kFadingIn:
      ui.blink_base = ui.frame_counter;
      garage_hub_draw(fe, ui, h, 1);
      ui.draw_ticker(h.help[category_of(h)], 0xFFF0F0F0u, 263);
      if (h.countdown-- <= 0) {
        ui_music_ticker_start(ui, h.music, 0, 419, 23);
        h.plate_time = static_cast<int32_t>(ui.frame_counter);
        s.phase = kMenu;
      }
      break;
    case kMenu:
      menu_phase(fe, ui, h);
      break;
    case kSideChoice:
      side_phase(fe, ui, h);
      break;
    case kPartList:
      list_phase(fe, ui, h);
      break;
    case kPartCard:
      card_phase(fe, ui, h);
      break;
    case kDroppedNotice:
      notice_phase(fe, ui, h);
      break;
    case kStripQuestion:
      strip_phase(fe, ui, h);
      break;
    case kBackToMenu:
      garage_hub_draw(fe, ui, h, 0);
      // The assembly is synced here, before menu_phase writes the working copy back on the next
      // tick.
      fe.parts.sync_assembly(garages_of(fe), h.assemble);
      s.phase = kMenu;
      break;
    case kLeaveName:
      garage_hub_draw(fe, ui, h, 0);
      fe.build_index = h.assemble.garage;
      write_back(fe, h);
      start_fade_out(fe, ui, h, 2);
      break;
    case kLeaveSpec:
      garage_hub_draw(fe, ui, h, 0);
      leave_for_spec(fe, h);
      start_fade_out(fe, ui, h, 1);
      break;
    case kLeaveExit:
      garage_hub_draw(fe, ui, h, 0);
      start_fade_out(fe, ui, h, 0);
      break;
    case kFadingOut:
      ui.blink_base = ui.frame_counter;
      garage_hub_draw(fe, ui, h, 0);
      if (h.countdown-- <= 0) {
        drop_lost_selection(fe, h);
        write_back(fe, h);
        ui_stop_music(ui);
        fe.exit_code = h.exit_code;
        s.phase = kDone;
      }
      break;
    default:
      garage_hub_draw(fe, ui, h, 0);
      break;
  }
}

// Saves nothing: the last write-back belongs to the end of kFadingOut.
void garage_hub_leave(FrontEnd& fe, Ui& ui) {
  ui_stop_music(ui);
  fe.stand.clear();
  ui.backdrop_colour = 0xFF000000u;
}
