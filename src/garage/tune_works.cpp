// The tuning shop's sub-states: the ring menu, part tuning (tabs, list,
// level editor, confirmation) and chip tuning on the chip carousel.
#include "src/garage/tune_works.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/input/pad_model.h"
#include "src/story/story.h"
#include "src/world/world.h"

namespace {

// Runs the tuning shop as one phase machine: a three-way ring leads to part tuning, to chip tuning
// or out. Changing mode fades out, swaps the screen in mode_change_phase while it is dark and
// fades in again, with mode_request naming the target and mode the screen still shown. Part tuning
// goes from tabs to list, editor and confirmation, and chip tuning runs steps 0 to 3 as phases 12
// to 15. Both compare an old level with a new one, price the difference and write the level to the
// inventory item; the lists are copies of that state and must be rebuilt after a change.
constexpr const char* kTuneFile = "tune_works";
constexpr int32_t kRows = 4;
// Number of parts with a text, by part kind 0 to 5, in the same order as kBlurbTables. A part at
// or above its number gets no new text.
constexpr int32_t kBlurbRows[6] = {16, 43, 76, 69, 96, 107};
constexpr const char* kBlurbTables[6] = {"tune_works_blurbs_body", "tune_works_blurbs_legs",
                                         "tune_works_blurbs_arm",  "tune_works_blurbs_back",
                                         "tune_works_blurbs_chip", "tune_works_blurbs_option"};
// This area lies wholly inside kListArea, which the editor uses for accepting. That is why the
// editor consumes a press on the slider before it tests for accept.
constexpr UiRect kSlider{96, 286, 310, 336, -1};
constexpr UiRect kListArea{43, 220, 340, 400, -1};
constexpr UiRect kChipArea{246, 136, 396, 286, -1};
constexpr UiRect kCardArea{104, 110, 536, 380, -1};

// The phase is stored in the screen record as a plain number. The four chip steps are reached by
// adding 0 to 3 to kChipSteps, so 12 to 15 must stay free for them.
enum Phase : int32_t {
  kTuneOpening = 0,
  kFadeIn = 1,
  kRing = 2,
  kModeChange = 3,
  kLeaving = 4,
  kModeOpen = 5,
  kTabs = 6,
  kListEnter = 7,
  kNotice = 8,
  kList = 9,
  kEditor = 10,
  kConfirm = 11,
  kChipSteps = 12,  // 12..15
  kTuneDone = 16,
};

int32_t money_of(FrontEnd& fe) { return fe.world ? fe.world->story.money : 0; }
// Without a world the divisor is 1, which leaves prices undivided.
int32_t divisor_of(FrontEnd& fe) { return fe.world ? fe.world->story.tune_divisor : 1; }

void set_help(Ui& ui, TuneWorksScreen& t, const std::string& table, int32_t n) {
  std::string text;
  ui_table_string(text, ui, kTuneFile, table, n);
  ui_ticker_set_text(ui, t.help, text);
}

void rebuild_lists(FrontEnd& fe, TuneWorksScreen& t) {
  if (!fe.world) return;
  // Refills the lists from the inventory and then marks what is equipped, in that order. Entry
  // pointers taken before this call must not be used after it.
  garage_make_lists(fe.parts, fe.world->garages, t.lists);
  garage_mark_equipped(fe.world->garages, t.lists);
}

int32_t list_count(const TuneWorksScreen& t, int32_t kind) {
  return kind >= 0 && kind < 8 ? static_cast<int32_t>(t.lists[kind].entries.size()) : 0;
}

InventoryItem* item_of(FrontEnd& fe, const GarageEntry& e) {
  // Entries refer to inventory items by slot; a slot outside the inventory gives null, and callers
  // must check for it.
  if (!fe.world || e.slot < 0 || e.slot >= kInventorySlots) return nullptr;
  return &fe.world->garages.items[e.slot];
}

const GarageEntry* centre_chip(const TuneWorksScreen& t) {
  const std::vector<GarageEntry>& chips = t.lists[4].entries;
  const int32_t n = static_cast<int32_t>(chips.size());
  if (n == 0) return nullptr;
  // The carousel's centre may run past either end, and C++ keeps the sign of a remainder, hence
  // the added n. With 5 chips, centre -1 becomes 4 and centre 6 becomes 1.
  return &chips[static_cast<size_t>(((t.carousel.centre % n) + n) % n)];
}

void fade_out(Ui& ui) { ui.fade_out(static_cast<float>(ui.cadence) * 0.5f, 0); }

void open_box(FrontEnd& fe, TuneWorksScreen& t, int32_t box, int32_t phase) {
  // The number in open_box also decides what follows the box. For parts, 0 is too little money, 1
  // the question, 2 done, 3 done with options removed and 4 an empty list; chips use 5 to 9.
  t.open_box = box;
  ui_message_box_reset(t.boxes[box]);
  fe.screen.phase = phase;
}

void show_entry_part(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  const GarageEntry* e = garage_tune_works_entry(t);
  if (e) {
    // Both levels start from the entry's stored level, so moving to another entry drops any
    // unsaved difference.
    t.old_level = t.new_level = e->tune;
    // The text is set again only when the part changes, so stepping between two items of the same
    // part leaves it alone.
    if (e->part != t.shown_part) {
      t.shown_part = e->part;
      garage_tune_works_show_blurb(ui, t, e->part);
    }
  }
  garage_stand_show_part(fe.stand, t.kind, e ? e->part : -1);
}

void draw_part_page(FrontEnd& fe, Ui& ui, TuneWorksScreen& t, bool blink, bool editor) {
  garage_tune_works_draw_frame(fe, ui, t, false);
  // The leave tab has kind -1 and so no part list to draw.
  if (t.kind >= 0) garage_tune_works_draw_parts(fe, ui, t, blink);
  if (editor) garage_tune_works_draw_tuner(fe, ui, t, false);
}

// ---- the ring menu ----

void ring_phase(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  // The ring takes no new step while it is turning, so one turn ends before the next can begin.
  if (!t.ring_turning) {
    if (frontend_menu_step_cursor(ui, t.ring, 0, 3, 0x17, -1, -1, nullptr) == 0)
      ui.ring_step(t.ring, 3, garage_tune_works_ring_item(ui));
  }
  // ring is the chosen place and ring_from the place the turn starts from; a difference between
  // them is what sets a turn going, whoever changed ring.
  if (t.ring != t.ring_from && !t.ring_turning) {
    ui_play_sound(ui, 0, 23);
    ui_ticker_set(ui, t.labels[t.ring], 85, 211, garage_tune_works_string(ui, "tune_works_labels", t.ring, 3), 85, 211,
                  265, 229);
    t.ring_turning = 1;
    t.ring_step = 0;
  } else if (t.ring_turning) {
    // The counter is tested before it rises, so the turn ends on the ninth frame after it began,
    // when the counter has reached 8.
    if (t.ring_step++ > 7) {
      t.ring_turning = 0;
      t.ring_step = 0;
      t.ring_from = t.ring;
    }
  }
  garage_tune_works_draw_menu(fe, ui, t);
  // A click counts as accept only on the item at the front, which ring_pick reports as 0.
  const bool front_pick = ui.pointer.pressed && ui.ring_pick(garage_tune_works_ring_item(ui)) == 0;
  if (input_pad_accept_pressed(ui.pad) || front_pick) {
    fade_out(ui);
    if (t.ring == 2) {
      ui_play_sound(ui, 0, 26);
      fe.screen.phase = kLeaving;
    } else {
      ui_play_sound(ui, 0, 5);
      // Ring place 0 asks for mode 1, the parts, and place 1 for mode 2, the chips. Request 0 is
      // kept for the return to the ring.
      t.mode_request = t.ring + 1;
      fe.screen.phase = kModeChange;
    }
  } else if (frontend_menu_cancel(ui)) {
    t.ring_from = t.ring;
    // Moves to the leave item without leaving. ring_from keeps the present place, so the next
    // frame sees a difference and turns the ring.
    t.ring = 2;
  }
}

void mode_change_phase(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  // Until the fade is done the screen being left is still drawn. A request other than 0 comes from
  // the ring, so the menu is drawn; for request 0 the old mode decides.
  if (t.mode_request != 0 || t.mode == 0)
    garage_tune_works_draw_menu(fe, ui, t);
  else if (t.mode == 2)
    garage_tune_works_draw_chips(fe, ui, t, false);
  else
    draw_part_page(fe, ui, t, false, false);
  // Everything below runs once, when the fade-out reports state 2, so the swap is not seen.
  if (ui.fade_state != 2) return;
  t.plate_time = static_cast<int32_t>(ui.frame_counter);
  if (t.mode_request != 0) {
    ui_timeline_open(ui, t.timeline, "level_meter_a");
    ui_music_ticker_start(ui, t.music, 0, 419, 23);
  } else {
    ui_timeline_open(ui, t.timeline, "level_meter_b");
    ui_music_ticker_start(ui, t.music, 0, 339, 23);
  }
  ui.fade_in(static_cast<float>(ui.cadence) * 0.5f);
  switch (t.mode_request) {
    case 1:
      t.mode = 1;
      t.tab = 0;
      t.kind = 0;
      for (float& o : t.overlay_offset) o = 0;
      // The lists must exist before the first part page is drawn in the new mode.
      rebuild_lists(fe, t);
      t.tab_slide.start_frame = -1;
      ui_anim_init(t.card_left, 1162, 5, 10);
      ui_anim_init(t.card_right_a, 1165, 6, 12);
      ui_anim_init(t.card_right_b, 1166, 6, 12);
      ui_anim_init(t.editor, 1168, 4, 8);
      set_help(ui, t, "tune_works_tab_help", 0);
      fe.screen.phase = kModeOpen;
      break;
    case 2:
      t.mode = 2;
      garage_tune_works_chip_begin(fe, ui, t);
      fe.screen.phase = kModeOpen;
      break;
    default:
      t.mode = 0;
      // The ring takes input straight away, whereas the two tuning modes wait in kModeOpen until
      // the fade-in has ended.
      fe.screen.phase = kRing;
      break;
  }
}

// ---- part tuning ----

void tab_phase(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  UiRect rects[5];
  // The rectangles follow the tabs' present slide positions, so the pointer meets them where they
  // are drawn.
  for (int32_t i = 0; i < 5; ++i)
    ui_sprite_rect(rects[i], ui, garage_tune_works_value(ui, "tune_works_frame_ids", i, 5),
                   static_cast<float>(t.tab_slide.x[i]), 263, false);
  if (frontend_menu_step_cursor(ui, t.tab, 0, 5, 0x17, 0, 4, rects) != 0) set_help(ui, t, "tune_works_tab_help", t.tab);
  t.kind = garage_tune_tab_kind(t.tab);
  draw_part_page(fe, ui, t, true, false);
  ui.draw_ticker(t.help, 0xFFC0C0C0u, 263);
  if (frontend_menu_accept(ui, &rects[t.tab])) {
    ui_play_sound(ui, 0, 5);
    if (t.tab == 4) {
      // mode is left as it is here: mode_change_phase needs it to keep drawing the part page
      // during the fade.
      t.mode_request = 0;
      fade_out(ui);
      fe.screen.phase = kModeChange;
      return;
    }
    // Rebuilt before counting, so the test for an empty list uses the present inventory.
    rebuild_lists(fe, t);
    if (list_count(t, t.kind) == 0) {
      open_box(fe, t, 4, kNotice);
    } else {
      // Reset here and not in list_enter_phase, because that phase also runs after a purchase,
      // when the cursor should stay where it was.
      t.cursor = t.top = 0;
      fe.screen.phase = kListEnter;
    }
  } else if (frontend_menu_cancel(ui) && t.tab != 4) {
    t.tab = 4;
    ui_play_sound(ui, 0, 4);
  }
}

void list_enter_phase(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  // Entered from the tabs and again after a finished change, when the entries still hold the old
  // level until they are rebuilt.
  rebuild_lists(fe, t);
  ui.anim_start(t.card_left, 1, 1, false, 0, 0);
  ui.anim_start(t.card_right_a, 1, 1, false, 0, 0);
  ui.anim_start(t.card_right_b, 1, 1, false, 0, 0);
  if (const GarageEntry* e = garage_tune_works_entry(t)) {
    t.old_level = t.new_level = e->tune;
    t.shown_part = e->part;
    // Set without comparing with shown_part, since the help line holds a tab or level text at this
    // point.
    garage_tune_works_show_blurb(ui, t, e->part);
  }
  const GarageEntry* e = garage_tune_works_entry(t);
  garage_stand_show_part(fe.stand, t.kind, e ? e->part : -1);
  fe.screen.phase = kList;
  draw_part_page(fe, ui, t, true, false);
}

void notice_phase(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  if (t.mode == 2) {
    garage_tune_works_draw_chips(fe, ui, t, false);
  } else {
    // Boxes 0, 2 and 3 were opened over the editor, so it stays drawn behind them; box 4 came from
    // the tabs.
    const bool editor = t.open_box == 0 || t.open_box == 2 || t.open_box == 3;
    draw_part_page(fe, ui, t, false, editor);
  }
  MessageBox& box = t.boxes[t.open_box];
  ui.draw_message_box_ok(box);
  UiRect ok;
  ui_message_box_ok_rect(ok, ui, box);
  if (!frontend_menu_accept(ui, &ok)) return;
  ui_play_sound(ui, 0, 5);
  ui_message_box_reset(box);
  // After a change the list is entered anew to show the new level. After too little money the
  // editor returns with the chosen level intact, so a smaller change can be tried.
  if (t.open_box == 2 || t.open_box == 3) {
    fe.screen.phase = kListEnter;
  } else if (t.open_box == 0) {
    fe.screen.phase = kEditor;
  } else {
    set_help(ui, t, "tune_works_tab_help", t.tab);
    fe.screen.phase = kTabs;
  }
}

void sort_list(FrontEnd& fe, Ui& ui, TuneWorksScreen& t, int32_t key) {
  GarageList& list = t.lists[t.kind];
  const int32_t other = key == GarageList::kByName ? GarageList::kByPrice : GarageList::kByName;
  ui_play_sound(ui, 0, 5);
  // Changing to the other key starts at order 1, and the same key flips the order. From price with
  // order 0, name gives order 1 and name again gives 0.
  list.sort(key, list.sort_key == other ? 1 : 1 - list.sort_order);
  show_entry_part(fe, ui, t);
}

void list_phase(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  const int32_t count = list_count(t, t.kind);
  int step = 0;
  input_pad_step_list(ui.pad, t.cursor, t.top, 0, count, kRows, 0x12, step);
  if (step == 0) {
    UiRect rows[kRows];
    for (int32_t i = 0; i < kRows; ++i) rows[i] = UiRect{43, 220.0f + 38.0f * i, 340, 258.0f + 38.0f * i, -1};
    UiRect up, down;
    ui_sprite_rect(up, ui, 1124, 184, 212, false);
    ui_sprite_rect(down, ui, 1123, 184, 371, false);
    step = frontend_menu_list_pointer(ui, t.cursor, t.top, count, kRows, 0x12, rows, count >= 5 ? &up : nullptr,
                                      count >= 5 ? &down : nullptr);
  }
  if (step != 0) {
    ui_play_sound(ui, 0, 3);
    ui.blink_base = ui.frame_counter;
    show_entry_part(fe, ui, t);
  }
  draw_part_page(fe, ui, t, true, false);
  ui.draw_ticker(t.help, 0xFFC0C0C0u, 263);
  // A click accepts only on the row under the cursor; the rectangle is worked out after the cursor
  // has moved.
  const UiRect row{43, 220.0f + 38.0f * t.cursor, 340, 258.0f + 38.0f * t.cursor, -1};
  if (frontend_menu_accept(ui, &row)) {
    ui_play_sound(ui, 0, 5);
    // new_level still equals the entry's stored level here, because cursor moves and cancelling
    // the editor both restore it. old_level is therefore the level the price starts from.
    t.old_level = t.new_level;
    set_help(ui, t, "shop_level_help", 0);
    ui.anim_start(t.editor, 1, 1, false, 0, 0);
    fe.screen.phase = kEditor;
  } else if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    set_help(ui, t, "tune_works_tab_help", t.tab);
    fe.stand.clear();
    fe.screen.phase = kTabs;
  } else if (ui.pad.pressed & 0x400) {
    sort_list(fe, ui, t, GarageList::kByName);
  } else if (ui.pad.pressed & 0x800) {
    sort_list(fe, ui, t, GarageList::kByPrice);
  }
}

void editor_phase(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  const int32_t before = t.new_level;
  // The cursor helper counts from 0, so the level is shifted by 99: -99 becomes 0, 0 becomes 99
  // and 99 becomes 198, which makes 199 places.
  int level = t.new_level + 99;
  frontend_menu_step_cursor(ui, level, 0, 199, 0x13, -1, -1, nullptr);
  t.new_level = level - 99;
  if (ui.pointer.wheel != 0) t.new_level = std::clamp(t.new_level + ui.pointer.wheel, -99, 99);
  UiPointer& p = ui.pointer;
  // A drag must begin on the slider but continues while the button is held, even when the pointer
  // has left the area.
  if (t.slider_drag && p.held) {
    t.new_level = garage_tune_slider_level(p.x);
    // The press is used up here, otherwise the accept test on the surrounding list area would take
    // it as a confirmation.
    p.pressed = 0;
  } else if (p.pressed && p.over_rect(kSlider)) {
    t.slider_drag = 1;
    t.new_level = garage_tune_slider_level(p.x);
    p.pressed = 0;
  } else {
    t.slider_drag = 0;
  }
  if (t.new_level != before) {
    ui_play_sound(ui, 0, 4);
    ui.blink_base = ui.frame_counter;
  }
  draw_part_page(fe, ui, t, false, true);
  ui.draw_ticker(t.help, 0xFFC0C0C0u, 263);
  if (frontend_menu_accept(ui, &kListArea)) {
    // An unchanged level is not accepted, so no question about an empty change appears.
    if (!garage_tune_works_entry(t) || t.new_level == t.old_level) return;
    t.cost = garage_tune_works_part_cost(fe, t);
    ui_play_sound(ui, 0, 5);
    if (money_of(fe) < t.cost) {
      open_box(fe, t, 0, kNotice);
    } else {
      ui_message_box_reset(t.boxes[1]);
      t.open_box = 1;
      // The question opens on choice 1, which declines, so a repeated press does not spend money.
      t.choice = 1;
      fe.screen.phase = kConfirm;
    }
  } else if (frontend_menu_cancel(ui)) {
    // Puts the stored level back, which the list relies on when the editor is opened again.
    t.new_level = t.old_level;
    ui_play_sound(ui, 0, 8);
    if (const GarageEntry* e = garage_tune_works_entry(t)) garage_tune_works_show_blurb(ui, t, e->part);
    fe.screen.phase = kList;
  }
}

// Applies a confirmed part change; true when the body's garage lost its
// options.
bool apply_part_change(FrontEnd& fe, TuneWorksScreen& t, const GarageEntry& e) {
  World& w = *fe.world;
  story_add_money(w.story, -static_cast<int64_t>(t.cost));
  InventoryItem* item = item_of(fe, e);
  if (!item) return false;
  // Levels run from -99 to 99 and so fit in eight signed bits.
  item->tune = static_cast<int8_t>(t.new_level);
  const int32_t g = item->garage;
  // Only a body, kind 0, that is in a garage can affect fitted options; for other items the change
  // ends here.
  if (t.kind != 0 || g < 0 || g >= kGarageCount) return false;
  Garage& garage = w.garages.garages[g];
  const InventoryItems items(w.garages.items);
  const PartsCatalog::BodyRow* body = item->part >= 0 ? fe.parts.body(item->part) : nullptr;
  const int32_t sockets = body ? static_cast<int32_t>(body->sockets.at(t.new_level)) : 0;
  // The new level may give the body fewer sockets. If it has 3 and the options use 5, all options
  // are taken out, not just enough to fit. A body missing from the catalogue counts as 0 sockets.
  if (sockets >= fe.parts.sockets_used(items, garage)) return false;
  for (int16_t& slot : garage.option) {
    // Both sides of the link are undone: the item forgets its garage and the garage forgets the
    // slot. Unlinking one side alone would leave them contradicting each other.
    if (slot >= 0 && slot < kInventorySlots) w.garages.items[slot].garage = -1;
    slot = -1;
  }
  return true;
}

void confirm_phase(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  MessageBox& box = t.boxes[1];
  UiRect choices[2];
  ui_message_box_choice_rects(ui, box, choices);
  frontend_menu_step_cursor(ui, t.choice, 0, 2, 0x13, 0, 4, choices);
  draw_part_page(fe, ui, t, false, true);
  ui.draw_message_box_choice(box, t.choice == 1);
  if (frontend_menu_accept(ui, &choices[t.choice])) {
    ui_message_box_reset(box);
    const GarageEntry* e = garage_tune_works_entry(t);
    // Choice 1 goes back to the editor with the new level still set and nothing charged.
    if (!e || t.choice == 1 || !fe.world) {
      fe.screen.phase = kEditor;
      return;
    }
    ui_play_sound(ui, 0, 27);
    const GarageEntry entry = *e;
    // The result picks the closing message: box 3 when options were removed, otherwise box 2.
    open_box(fe, t, apply_part_change(fe, t, entry) ? 3 : 2, kNotice);
  } else if (frontend_menu_cancel(ui) && t.choice != 1) {
    // The first cancel only moves the choice to the declining answer, which must then be accepted.
    t.choice = 1;
    ui_play_sound(ui, 0, 4);
  }
}

// ---- the opening ----

void opening(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  garage_stand_load_layout(ui, fe.stand, kStandTuning);
  for (int32_t set : {1680, 1661, 1682, 1683, 1644, 1675}) ui.use_texture_set(set, -1);
  ui_timeline_open(ui, t.timeline, "level_meter_b");
  for (int32_t i = 0; i < 3; ++i)
    ui_ticker_set(ui, t.labels[i], 85, 211, garage_tune_works_string(ui, "tune_works_labels", i, 3), 85, 211, 265, 229);
  // All ten boxes are filled from the table here, so later code only resets and opens them by
  // number.
  for (int32_t i = 0; i < 10; ++i) {
    MessageBox box;
    ui_message_box_from_table(box, ui, kTuneFile, "tune_works_boxes", i);
    frontend_assign_message_box(t.boxes[i], box);
  }
  frontend_play_state_music(fe, ui, fe.current);
  t.countdown = static_cast<int32_t>(static_cast<float>(ui.cadence) * 0.5f);
  ui.fade_in(static_cast<float>(t.countdown));
  if (fe.previous == 41) ui_play_sound(ui, 0, 25);
  // With -1 the plate has no start time yet; kFadeIn sets it when the countdown ends.
  t.plate_time = -1;
  fe.screen.phase = kFadeIn;
}

}  // namespace

// Position 207 is level 0 and one unit is one level, so x 250 gives 43. The left edge at 96 would
// give -111 and is held at -99.
int32_t garage_tune_slider_level(float x) { return std::clamp(static_cast<int32_t>(std::lround(x - 207.0f)), -99, 99); }

int32_t garage_tune_tab_kind(int32_t tab) {
  // The tabs do not follow kind order: tab 1 shows kind 2, tab 2 kind 3 and tab 3 kind 1. The
  // leave tab, 4, gives -1.
  constexpr int32_t kKinds[4] = {0, 2, 3, 1};
  return tab >= 0 && tab < 4 ? kKinds[tab] : -1;
}

std::string garage_tune_works_string(Ui& ui, const std::string& table, int32_t n, int32_t count) {
  std::string out;
  if (n >= 0 && n < count) ui_table_string(out, ui, kTuneFile, table, n);
  return out;
}

int32_t garage_tune_works_value(Ui& ui, const std::string& table, int32_t n, int32_t count) {
  // An index outside the stated count gives -1, while a missing table or a table that is too short
  // gives 0.
  if (n < 0 || n >= count) return -1;
  const LayoutTable* t = ui_find_table(ui, kTuneFile, table);
  if (!t || static_cast<size_t>(n) >= t->numbers.size()) return 0;
  return static_cast<int32_t>(t->numbers[static_cast<size_t>(n)]);
}

int32_t garage_tune_works_ring_item(Ui& ui) { return garage_tune_works_value(ui, "tune_works_menu_items", 0, 3); }

const GarageEntry* garage_tune_works_entry(const TuneWorksScreen& t) {
  if (t.kind < 0 || t.kind > 5) return nullptr;
  const std::vector<GarageEntry>& e = t.lists[t.kind].entries;
  const int32_t at = t.top + t.cursor;
  if (e.empty() || at < 0) return nullptr;
  // The position wraps round, so it stays valid if the list has become shorter: top 3 with cursor
  // 2 in a list of 4 gives entry 1.
  return &e[static_cast<size_t>(at) % e.size()];
}

void garage_tune_works_show_blurb(Ui& ui, TuneWorksScreen& t, int32_t part) {
  if (t.kind < 0 || t.kind > 5 || part < 0 || part >= kBlurbRows[t.kind]) return;
  // The table for kind 2 has four rows ahead of its parts, so part 0 reads row 4 and part 75, the
  // last allowed, row 79.
  set_help(ui, t, kBlurbTables[t.kind], part + (t.kind == 2 ? 4 : 0));
}

void garage_tune_works_chip_help(Ui& ui, TuneWorksScreen& t) {
  const GarageEntry* chip = centre_chip(t);
  if (t.carousel.on_leave || !chip)
    set_help(ui, t, "tune_works_chip_list_help", 0);
  else
    set_help(ui, t, "tune_works_chip_help", chip->part);
}

void garage_tune_works_chip_begin(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  garage_chip_carousel_reset(t.carousel);
  t.carousel.scroll = 0;
  t.chip_blink = 1;
  for (int32_t& s : t.chip_card_steps) s = 0;
  // This also runs after a purchase, so the chips' new levels are read before the help line looks
  // up the centre chip.
  rebuild_lists(fe, t);
  garage_tune_works_chip_help(ui, t);
}

void garage_tune_works_chip_edit(Ui& ui, TuneWorksScreen& t) {
  const GarageEntry* chip = centre_chip(t);
  // Old and new level start equal, which makes the accept in step 1 do nothing until the level is
  // raised.
  t.chip_old_level = t.chip_new_level = chip ? chip->tune : 0;
  t.chip_blink = 0;
  // Zero makes the card play its opening again for each edit.
  for (int32_t& s : t.chip_card_steps) s = 0;
  set_help(ui, t, "chip_level_help", 0);
}

int32_t garage_tune_works_part_cost(FrontEnd& fe, const TuneWorksScreen& t) {
  const GarageEntry* e = garage_tune_works_entry(t);
  if (!e) return 0;
  return garage_divide_price(fe.parts.tune_cost(t.kind, e->part, t.old_level, t.new_level), divisor_of(fe));
}

int32_t garage_tune_works_chip_cost(FrontEnd& fe, const TuneWorksScreen& t) {
  const GarageEntry* chip = centre_chip(t);
  if (!chip) return 0;
  // The price is the value at the new level less the value at the old one: 800 against 500 leaves
  // 300 before the divisor. The subtraction is done in 64 bits so that it cannot overflow 32.
  const int64_t raw = static_cast<int64_t>(fe.parts.price(4, chip->part, t.chip_new_level)) -
                      fe.parts.price(4, chip->part, t.chip_old_level);
  return garage_divide_price(raw, divisor_of(fe));
}

// Returns -1 to stay in this step, 0 to 3 to go to that step and 100 to leave chip tuning;
// garage_tune_works_update turns the result into a phase.
int32_t garage_tune_works_chip_step(FrontEnd& fe, Ui& ui, TuneWorksScreen& t, int32_t step) {
  ChipCarousel& c = t.carousel;
  const int32_t count = list_count(t, 4);
  switch (step) {
    case 0: {
      UiRect leave;
      ui_sprite_rect(leave, ui, 2705, 436, 323, false);
      if (garage_chip_carousel_input(ui, c, count, false, leave) != 0) garage_tune_works_chip_help(ui, t);
      garage_tune_works_draw_chips(fe, ui, t, true);
      // Accept and cancel wait until the carousel has come to rest, so they cannot act on a chip
      // that is still moving into the centre.
      if (c.turn_frame < 8 || c.fades[3] != 0) return -1;
      if (frontend_menu_accept(ui, c.on_leave ? &leave : &kChipArea)) {
        ui_play_sound(ui, 0, 5);
        if (c.on_leave) return 100;
        const GarageEntry* chip = centre_chip(t);
        if (chip && chip->tune < 99) {
          garage_tune_works_chip_edit(ui, t);
          return 1;
        }
        // A chip already at 99 has nothing left to raise, so box 9 asks first; its choice 0 still
        // opens the editor and choice 1 returns to the carousel.
        t.open_box = 9;
        ui_message_box_reset(t.boxes[9]);
        t.choice = 0;
        return 2;
      }
      if (frontend_menu_cancel(ui) && !c.on_leave) {
        ui_play_sound(ui, 0, 4);
        c.on_leave = 1;
        garage_tune_works_chip_help(ui, t);
      }
      return -1;
    }
    case 1: {
      const int32_t before = t.chip_new_level;
      // A chip can only go up. From level 40 the span is 60, and places 0 to 59 stand for levels
      // 40 to 99.
      const int32_t span = 99 - t.chip_old_level + 1;
      int level = t.chip_new_level - t.chip_old_level;
      frontend_menu_step_cursor(ui, level, 0, span, 0x13, -1, -1, nullptr);
      t.chip_new_level = t.chip_old_level + level;
      if (ui.pointer.wheel != 0)
        t.chip_new_level = std::clamp(t.chip_new_level + ui.pointer.wheel, t.chip_old_level, 99);
      if (t.chip_new_level != before) {
        ui_play_sound(ui, 0, 4);
        ui.blink_base = ui.frame_counter;
      }
      int32_t(&s)[3] = t.chip_card_steps;
      // The three parts of the opening run one after another, 10, 10 and 6 frames, so the card is
      // complete after 26. Input is not held back meanwhile.
      if (s[0] < 10)
        ++s[0];
      else if (s[1] < 10)
        ++s[1];
      else if (s[2] < 6)
        ++s[2];
      garage_tune_works_draw_chips(fe, ui, t, false);
      garage_tune_works_draw_chip_card(fe, ui, t);
      if (frontend_menu_accept(ui, &kCardArea)) {
        if (t.chip_new_level == t.chip_old_level) return -1;
        t.cost = garage_tune_works_chip_cost(fe, t);
        ui_play_sound(ui, 0, 5);
        if (money_of(fe) < t.cost) {
          t.open_box = 5;
          ui_message_box_reset(t.boxes[5]);
          return 3;
        }
        t.open_box = 6;
        ui_message_box_reset(t.boxes[6]);
        t.choice = 1;
        return 2;
      }
      if (frontend_menu_cancel(ui)) {
        ui_play_sound(ui, 0, 8);
        // Leaving the editor brings back the blink and the chip's own help, which
        // garage_tune_works_chip_edit had replaced.
        t.chip_blink = 1;
        garage_tune_works_chip_help(ui, t);
        return 0;
      }
      return -1;
    }
    case 2: {
      MessageBox& box = t.boxes[t.open_box];
      UiRect choices[2];
      ui_message_box_choice_rects(ui, box, choices);
      frontend_menu_step_cursor(ui, t.choice, 0, 2, 0x13, 0, 4, choices);
      garage_tune_works_draw_chips(fe, ui, t, false);
      // Box 6 was opened from the editor and keeps its card behind it; box 9 came from the
      // carousel, where no card is shown.
      if (t.open_box == 6) garage_tune_works_draw_chip_card(fe, ui, t);
      ui.draw_message_box_choice(box, t.choice == 1);
      if (frontend_menu_accept(ui, &choices[t.choice])) {
        ui_message_box_reset(box);
        if (t.open_box == 6) {
          // Declining returns to the editor with the chosen level kept.
          if (t.choice == 1) return 1;
          ui_play_sound(ui, 0, 27);
          if (fe.world) {
            story_add_money(fe.world->story, -static_cast<int64_t>(t.cost));
            if (const GarageEntry* chip = centre_chip(t))
              if (InventoryItem* item = item_of(fe, *chip)) item->tune = static_cast<int8_t>(t.chip_new_level);
          }
          t.open_box = 7;
          ui_message_box_reset(t.boxes[7]);
          return 3;
        }
        if (t.choice == 0) {
          garage_tune_works_chip_edit(ui, t);
          return 1;
        }
        t.chip_blink = 1;
        return 0;
      }
      if (frontend_menu_cancel(ui) && t.choice != 1) {
        t.choice = 1;
        ui_play_sound(ui, 0, 4);
      }
      return -1;
    }
    case 3: {
      garage_tune_works_draw_chips(fe, ui, t, false);
      MessageBox& box = t.boxes[t.open_box];
      ui.draw_message_box_ok(box);
      UiRect ok;
      ui_message_box_ok_rect(ok, ui, box);
      if (!frontend_menu_accept(ui, &ok)) return -1;
      ui_play_sound(ui, 0, 5);
      ui_message_box_reset(box);
      // Box 8 says there are no chips, so there is no carousel to return to. After boxes 5 and 7
      // chip tuning starts again from its first step.
      if (t.open_box == 8) return 100;
      garage_tune_works_chip_begin(fe, ui, t);
      return 0;
    }
    default:
      return 0;
  }
}

void garage_tune_works_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  TuneWorksScreen& t = s.record<TuneWorksScreen>();
  // The drag area is non-empty only in the list and the editor, and is set before the stand's
  // update so that it applies in this frame.
  fe.stand.drag_rect = s.phase == kList || s.phase == kEditor ? UiRect{360, 96, 640, 330, -1} : UiRect{0, 0, 0, 0, -1};
  garage_stand_update(ui, fe.stand);
  switch (s.phase) {
    case kTuneOpening:
      opening(fe, ui, t);
      break;
    case kFadeIn:
      garage_tune_works_draw_menu(fe, ui, t);
      if (t.countdown-- <= 0) {
        t.plate_time = static_cast<int32_t>(ui.frame_counter);
        ui_music_ticker_start(ui, t.music, 0, 339, 23);
        s.phase = kRing;
      }
      break;
    case kRing:
      ring_phase(fe, ui, t);
      break;
    case kModeChange:
      mode_change_phase(fe, ui, t);
      break;
    case kLeaving:
      garage_tune_works_draw_menu(fe, ui, t);
      if (ui.fade_state == 2) {
        ui_stop_music(ui);
        fe.exit_code = 0;
        s.phase = kTuneDone;
      }
      break;
    case kModeOpen:
      if (t.mode == 2)
        garage_tune_works_draw_chips(fe, ui, t, false);
      else
        garage_tune_works_draw_frame(fe, ui, t, false);
      // Input waits for the fade-in to end, which fade_state 0 reports.
      if (ui.fade_state != 0) break;
      if (t.mode == 1) {
        s.phase = kTabs;
      } else if (list_count(t, 4) == 0) {
        // With no chips the machine starts at step 3, the notice, and skips the carousel steps.
        open_box(fe, t, 8, kChipSteps + 3);
      } else {
        s.phase = kChipSteps;
      }
      break;
    case kTabs:
      tab_phase(fe, ui, t);
      break;
    case kListEnter:
      list_enter_phase(fe, ui, t);
      break;
    case kNotice:
      notice_phase(fe, ui, t);
      break;
    case kList:
      list_phase(fe, ui, t);
      break;
    case kEditor:
      editor_phase(fe, ui, t);
      break;
    case kConfirm:
      confirm_phase(fe, ui, t);
      break;
    case 12:
    case 13:
    case 14:
    case 15: {
      const int32_t r = garage_tune_works_chip_step(fe, ui, t, s.phase - kChipSteps);
      if (r == 100) {
        // Request 0 leads back to the ring, while mode stays 2 so that the chips are still drawn
        // during the fade.
        t.mode_request = 0;
        fade_out(ui);
        s.phase = kModeChange;
      } else if (r >= 0) {
        s.phase = kChipSteps + r;
      }
      break;
    }
    default:
      garage_tune_works_draw_menu(fe, ui, t);
      break;
  }
}

void garage_tune_works_leave(FrontEnd& fe, Ui& ui) {
  // Empties the stand, which belongs to the front end and outlasts this screen's own use of it.
  fe.stand.clear();
  ui_stop_music(ui);
  ui.backdrop_colour = 0xFF000000u;
}
