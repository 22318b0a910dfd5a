// The hangar (state 14): the ten garages as a sliding strip of cards with
// their machines on the stand, the sub menu of a garage, buying a locked
// garage, and the ways on to the hub, the machine details and a job.
#include <cmath>
#include <numbers>

#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/garage/garage_screens.h"
#include "src/input/pad_model.h"
#include "src/ui/menu_anims.h"
#include "src/ui/numbers.h"
#include "src/world/world.h"

namespace {

// Steps through phases: 0 setup, 1 fade-in, 2 card strip, 3 sub menu, 4 purchase choice, 5 message
// box, 6 fade-out, 7 drawing only. Input moves the cursor or menu item, and draw_hangar then
// places the cards that the machines and tabs are drawn by. The state the screen was entered from
// picks the sub menu, the back card and the exit codes; it is saved in the FrontEnd on leaving, so
// that coming back from a detour restores it. The help lines are one shared set, reloaded whenever
// the phase needs another group of strings.
constexpr const char* kHangarFile = "hangar";
constexpr float kPi = std::numbers::pi_v<float>;
// The wrap step is eleven cards of 269. The limit is the rest place plus five spacings, 149 + 1345
// = 1494, so at rest five cards lie on each side of the one in front.
constexpr float kRestX = 149, kSpacing = 269, kWrapLimit = 1494, kWrapStep = 2959;
constexpr uint32_t kWhite = 0xFFF0F0F0u, kOrange = 0xFFFF9400u, kGold = 0xFFFFCD00u;
constexpr uint32_t kStepCards = 23;  // horizontal, repeat, wrap, left stick
constexpr uint32_t kStepItems = 22;  // vertical, repeat, wrap, left stick
constexpr uint32_t kStepChoice = 23;
constexpr int32_t kTabStarts[10] = {-745, -673, -601, -529, -457, -385, -313, -241, -169, -97};
constexpr int32_t kTabTargets[10] = {65, 97, 129, 161, 193, 225, 257, 289, 321, 353};
constexpr int32_t kHangarEmblems[6] = {1579, 1580, 1577, 1582, 1581, 1578};

// Groups of hangar_list_lines: (first string, lines).
constexpr int32_t kGroupFirst[5] = {0, 11, 16, 21, 23};

World& world_of(FrontEnd& fe) { return *fe.world; }

// Ticks in a slide, by whole-number division: 8 at a cadence of 60, 16 at 30, and 0 above 60,
// where the cards go straight to rest. The max keeps a cadence of 0 from dividing by zero.
int32_t slide_end(int32_t cadence) { return 8 * (60 / std::max(1, cadence)); }

// All groups write into the same lines from index 0, so loading one overwrites the start of
// another. That is why the ways back to the card strip reload group 0 with its eleven lines.
void set_line(Ui& ui, HangarScreen& h, int32_t group, int32_t n) {
  std::string text;
  if (group == 0 && n == kBackCard && (h.came_from == 43 || h.came_from == 3)) {
    ui_game_text(text, ui, h.came_from == 43 ? "str.17db28" : "str.17dbb8");
  } else {
    ui_table_string(text, ui, kHangarFile, "hangar_list_lines", kGroupFirst[group] + n);
  }
  ui_ticker_set_text(ui, h.lines[n], text);
}

void set_group(Ui& ui, HangarScreen& h, int32_t group, int32_t count) {
  for (int32_t n = 0; n < count; ++n) set_line(ui, h, group, n);
}

// Runs on each tick of the card strip and again after a purchase, so that the cards follow the
// garages' present state. The back card has no garage behind it and gets a fixed status.
void refresh_status(FrontEnd& fe, HangarScreen& h) {
  World& w = world_of(fe);
  for (int32_t g = 0; g < kGarageCount; ++g) {
    h.status[g] = garage_status(fe.parts, w.garages, g);
    h.classes[g] = static_cast<int32_t>(fe.parts.garage_class(InventoryItems(w.garages.items), w.garages.garages[g]));
  }
  h.status[kBackCard] = 1;
}

// The range test comes first because the cursor can be 10, the back card, which is no garage.
bool has_core(const HangarScreen& h, int32_t g) { return g >= 0 && g < kGarageCount && (h.status[g] & kGarageCore); }

void pop_menu(Ui& ui, HangarScreen& h) { ui.anim_start(h.menu_anim, 1, 1, false, 0, 0); }

// Call this after the cursor has changed: the slide starts from where the new cursor card stands
// now, which also lets a slide be redirected halfway.
void restart_slide(HangarScreen& h) {
  h.slide_count = 0;
  h.slide_from = garage_hangar_slide_from(h);
}

void draw_card(FrontEnd& fe, Ui& ui, HangarScreen& h, int32_t g) {
  const float a = h.card_x[g];
  const int32_t st = h.status[g];
  const uint32_t colour = (st & kGarageSelected) ? kOrange : kWhite;
  ui_draw_sprite(ui, 1531, a, 121, 258, colour, 0, 1);
  ui_draw_sprite(ui, 1538 + g, a + 238, 134, 259, colour, 0, 1);
  // The order of the tests matters: a locked card shows its price and stops, an empty one its mark
  // and stops, and the name and class are reached by the remaining garages alone.
  if (st & kGarageLocked) {
    ui_draw_sprite(ui, 1529, a + 47, 179, 260, colour, 0, 1);
    ui.draw_number_at(4, kGaragePrice, a + 177, 221, 260, kWhite, 9, 10, 3);
    return;
  }
  if (st & kGarageEmpty) {
    ui_draw_sprite(ui, 1528, a + 152, 257, 260, colour, 0, 1);
    return;
  }
  if (st & kGarageSelected) ui_draw_sprite(ui, 1549, a + 176, 257, 260, colour, 0, 1);
  const int32_t c = h.classes[g];
  if (c >= 0 && c <= 5) ui_draw_sprite(ui, kHangarEmblems[c], a + 25, 257, 260, colour, 0, 1);
  GlyphText name;
  ui_glyphs_from_array(name, world_of(fe).garages.garages[g].name, 9);
  ui.draw_glyphs(name, a + 80, 302, 3, 18, 18, colour, 9, 0);
  ui_draw_sprite(ui, 1576, a + 19, 308, 260, colour, 0, 1);
  if (st & kGarageCoreMissing) {
    ui_draw_sprite(ui, 1585, a + 116, 197, 261, 0xFFFFFFFFu, 0, 1);
  } else {
    if (st & kGarageUnarmed) ui_draw_sprite(ui, 1586, a + 116, 210, 261, 0xFFFFFFFFu, 0, 1);
    if (st & kGarageOverweight)
      ui_draw_sprite(ui, 1587, a + 116, (st & kGarageUnarmed) ? 162 : 210, 261, 0xFFFFFFFFu, 0, 1);
  }
}

void draw_machines(FrontEnd& fe, Ui& ui, HangarScreen& h) {
  StandItem items[5];
  int32_t n = 0;
  World& w = world_of(fe);
  for (int32_t k : {0, -1, 1, -2, 2}) {
    // Adding the card count before the second remainder keeps a negative sum in range: cursor 0
    // with k = -2 gives 9.
    const int32_t g = ((h.cursor + k) % kHangarCards + kHangarCards) % kHangarCards;
    if (g == kBackCard || (h.status[g] & (kGarageLocked | kGarageEmpty))) continue;
    if (!h.asked[g]) {
      BuildRow row;
      garage_build_row(row, fe.parts, InventoryItems(w.garages.items), w.garages.garages[g]);
      bool whole = false, pending = false;
      h.models[g] = garage_stand_model(ui, fe.stand, row, true, &whole, &pending);
      // A model still pending is asked for again on the next tick. Once the answer is final it is
      // kept in the record for the rest of the visit, even when it is null.
      h.asked[g] = !pending;
      h.whole[g] = whole;
      garage_build_present_parts(row, h.present[g]);
    }
    if (!h.models[g]) continue;
    // Distance from the front place in cards: 0 in front, -1 and 1 for the neighbours at rest. It
    // sets both the stand position and the side machines' yaw.
    const float f = (h.card_x[g] - kRestX) / kSpacing;
    if (k != 0) {
      h.yaw[g] = (f + 1) * 0.4f;
      h.spin[g] = 0;
    } else {
      // A spin of 0 means the machine was at the side until now, so its yaw starts at 0.4, the
      // value the side formula gives at f = 0. After that turn_machines advances it, and it must
      // not be reset here.
      if (h.spin[g] == 0) h.yaw[g] = 0.4f;
      h.spin[g] = 0.25f;
    }
    StandItem& it = items[n++];
    it.model = h.models[g];
    it.position[0] = 7 * f, it.position[1] = 0.5f, it.position[2] = 0.5f;
    it.yaw = h.yaw[g];
    // An incomplete machine is drawn spread out, with flags for the parts that are present.
    if (!h.whole[g]) {
      it.spread = 6;
      std::copy(std::begin(h.present[g]), std::end(h.present[g]), it.parts);
    }
  }
  garage_stand_draw_items(ui, fe.stand, items, n);
}

void inset(UiRect& r, float left, float right, float bottom) {
  r.x0 += left;
  r.x1 -= right;
  r.y1 -= bottom;
}

void draw_tabs(Ui& ui, HangarScreen& h, bool active) {
  int32_t images[10];
  for (int32_t i = 0; i < 10; ++i) images[i] = 1555 + 2 * i;
  ui.draw_slide_in(h.tabs, 10, 32, 3, 346, kTabTargets, images);
  // Both sprites hang on the last tab, so they travel in with the row: when it reaches its target
  // of 353 they stand at 0 and 346.
  ui_draw_sprite(ui, 1553, static_cast<float>(h.tabs.x[9] - 353), 358, 3, 0xFFFFFFFFu, 0, 1);
  ui_draw_sprite(ui, 1552, static_cast<float>(h.tabs.x[9] - 7), 384, 3, 0xFFFFFFFFu, 0, 1);
  // The hit areas are rebuilt from the tabs' current places, so the pointer follows them while
  // they slide in.
  for (int32_t i = 0; i < 10; ++i) {
    ui_sprite_rect(h.rects[i], ui, images[i], static_cast<float>(h.tabs.x[i]), 346, false);
    inset(h.rects[i], 4, 4, 1);
  }
  ui_sprite_rect(h.rects[10], ui, 1551, 346, 384, false);
  inset(h.rects[10], 3, 4, 1);
  const int32_t sel = h.selected;
  if (sel >= 0 && sel < kGarageCount)
    ui_draw_sprite(ui, 1554 + 2 * sel, static_cast<float>(h.tabs.x[sel]), 346, 260, kOrange, 0, 1);
  const uint32_t blink = active ? kUiSoftPulse : 0u;
  if (h.cursor < kGarageCount) {
    // The cursor's tab lies one layer above the selected garage's mark, so gold covers orange when
    // both are the same tab.
    ui_draw_sprite(ui, 1554 + 2 * h.cursor, static_cast<float>(h.tabs.x[h.cursor]), 346, 261, kGold, blink, 1);
  } else {
    ui_draw_sprite(ui, 1551, 346, 384, 261, kGold, kUiSoftPulse, 1);
  }
}

void draw_title_bars(Ui& ui) {
  SpriteDraw d;
  ui_sprite_draw(d, ui, 1574);
  d.pos[1] = 95;
  // The scale stretches the bar to 319 units whatever the sprite's width; a width of 0 skips the
  // division and leaves the scale alone.
  if (ui.sprite_width(1574) > 0) d.scale[0] = 319.0f / static_cast<float>(ui.sprite_width(1574));
  ui_submit_sprite(ui, d);
  ui_sprite_draw(d, ui, 1575);
  d.pos[0] = 488;
  d.pos[1] = 95;
  if (ui.sprite_width(1575) > 0) d.scale[0] = 281.0f / static_cast<float>(ui.sprite_width(1575));
  ui_submit_sprite(ui, d);
}

void draw_hangar(FrontEnd& fe, Ui& ui, HangarScreen& h, bool active) {
  // This advances the slide by one tick, so draw_hangar must run once per tick, and before
  // anything that reads card_x. The phase handlers each call it once.
  garage_hangar_place_cards(h, ui.cadence);
  ui_draw_sprite(ui, 1526, 0, 0, 1, 0xFFFFFFFFu, 0, 1);
  World& w = world_of(fe);
  ui_draw_day_counter(ui, w, 258);
  ui_draw_money_counter(ui, w, 258);
  for (int32_t g = 0; g < kGarageCount; ++g) draw_card(fe, ui, h, g);
  const int32_t back = h.came_from == 3 ? 1524 : h.came_from == 43 ? 1525 : 1530;
  ui_draw_sprite(ui, back, h.card_x[kBackCard], 121, 258, 0xFFFFFFFFu, 0, 1);
  draw_machines(fe, ui, h);
  if (h.selected >= 0 && h.selected < kGarageCount)
    ui.draw_garage_plate(w.garages.garages[h.selected], h.plate_start, 378, 259);
  draw_tabs(ui, h, active);
  draw_title_bars(ui);
  ui_timeline_draw(ui, h.timeline);
  ui_music_ticker_draw(ui, h.music);
}

void draw_menu(Ui& ui, HangarScreen& h) {
  const bool keep = h.came_from == 43;
  const int32_t image = keep ? 1583 : 1532;
  const float w = static_cast<float>(ui.sprite_width(image)), ht = static_cast<float>(ui.sprite_height(image));
  // While the opening animation reports that it is still running, neither the items nor their hit
  // areas are set.
  if (ui.draw_anim(h.menu_anim, w / 2 + 255, ht / 2 + (keep ? 182 : 157), 262)) return;
  const LayoutTable* t = ui_find_table(ui, kHangarFile, "hangar_garage_card_sprites");
  if (!t) return;
  const std::vector<SpriteSlot>& slots = t->sprite_slots;
  auto rect_of = [&](size_t i, UiRect& r) {
    if (i < slots.size()) ui_sprite_rect(r, ui, slots[i].sprite, slots[i].x, slots[i].y, false);
  };
  // One table holds both menus: slots 0 to 4 are the five items, 6 to 8 the three of state 43, and
  // from 10 on the lit versions of the five. A negative sprite ends a run.
  if (keep) {
    for (size_t i = 6; i < slots.size() && slots[i].sprite >= 0; ++i) ui.draw_sprite_entry(slots[i]);
    if (const SpriteSlot* lit = ui_table_sprite(ui, kHangarFile, "hangar_garage_card_sprites_2", h.menu_item))
      ui.draw_sprite_entry(*lit);
    for (int32_t i = 0; i < 3; ++i) rect_of(static_cast<size_t>(6 + i), h.rects[11 + i]);
    return;
  }
  for (size_t i = 0; i < slots.size() && slots[i].sprite >= 0; ++i) ui.draw_sprite_entry(slots[i]);
  for (int32_t i = 0; i < 5; ++i) rect_of(static_cast<size_t>(i), h.rects[11 + i]);
  const int32_t g = h.cursor;
  // The strokes mark items that cannot be used: item 1 when the garage is not the selected one,
  // and items 0 to 2 when it has no core.
  if (has_core(h, g) && g != h.selected) {
    ui_draw_sprite(ui, 1548, 274, 190, 263, 0xFFFF4040u, 0, 0.5f);
  } else if (!has_core(h, g)) {
    for (float y : {169.0f, 190.0f, 211.0f}) ui_draw_sprite(ui, 1548, 274, y, 263, 0xFFFF4040u, 0, 0.5f);
  }
  if (slots.size() > static_cast<size_t>(10 + h.menu_item))
    ui.draw_sprite_entry(slots[static_cast<size_t>(10 + h.menu_item)]);
}

void start_leave(Ui& ui, HangarScreen& h, FrontEnd& fe, int32_t exit_code) {
  h.exit_code = exit_code;
  // setup reads this back when the screen is entered again from 47, 36 or 4, so the back card
  // still leads to where the visit began.
  fe.hangar_came_from = h.came_from;
  h.countdown = ui.cadence / 2;
  ui.fade_out(static_cast<float>(h.countdown), 0);
  fe.screen.phase = 6;
}

void open_box(HangarScreen& h, FrontEnd& fe, int32_t box, int32_t next) {
  h.box = box;
  h.box_next = next;
  ui_message_box_reset(h.boxes[box]);
  fe.screen.phase = 5;
}

void open_menu_of_cursor(FrontEnd& fe, Ui& ui, HangarScreen& h) {
  h.menu_item = 0;
  if (h.came_from == 43) {
    // Entered from 43, a garage needs a core and a weapon before its menu opens; otherwise box 1
    // or box 7 is shown and its OK goes back to the strip.
    if (!has_core(h, h.cursor) || (h.status[h.cursor] & kGarageLocked)) {
      open_box(h, fe, 1, 2);
    } else if (h.status[h.cursor] & kGarageUnarmed) {
      open_box(h, fe, 7, 2);
    } else {
      set_group(ui, h, 4, 3);
      pop_menu(ui, h);
      fe.screen.phase = 3;
    }
    return;
  }
  if (garage_unlocked(world_of(fe).garages, h.cursor)) {
    set_group(ui, h, has_core(h, h.cursor) ? 1 : 2, 5);
    pop_menu(ui, h);
    fe.screen.phase = 3;
  } else {
    set_line(ui, h, 3, 0);
    set_line(ui, h, 3, 1);
    // Item 1 is the refusal, so accepting at once buys nothing.
    h.menu_item = 1;
    fe.screen.phase = 4;
  }
}

void list_phase(FrontEnd& fe, Ui& ui, HangarScreen& h) {
  garage_stand_drag(ui, fe.stand);
  // Steps wait until the slide has finished. Accept, cancel and the jump to the selected garage do
  // not, and a jump restarts the slide from the cards' current places.
  if (h.slide_count >= slide_end(ui.cadence)) {
    const int32_t before = h.cursor;
    if (frontend_menu_step_cursor(ui, h.cursor, 0, kHangarCards, kStepCards, 0, 3, h.rects) == 0)
      frontend_menu_wheel_step(ui, h.cursor, 0, kHangarCards, true, 0, 3);
    if (h.cursor != before) {
      ui_play_sound(ui, 0, 28);
      restart_slide(h);
    }
  }
  refresh_status(fe, h);
  draw_hangar(fe, ui, h, true);
  ui.draw_ticker(h.lines[h.cursor == kBackCard ? kBackCard : 0], kWhite, 263);
  if (frontend_menu_accept(ui, &h.rects[h.cursor])) {
    ui_play_sound(ui, 0, 5);
    if (h.cursor == kBackCard) {
      if (h.came_from == 43) fe.hangar_garage = kBackCard;
      // The back card's exit code depends on the way in: 4 for state 43, 1 for state 3 and 0 for
      // the rest.
      start_leave(ui, h, fe, h.came_from == 43 ? 4 : h.came_from == 3 ? 1 : 0);
    } else {
      open_menu_of_cursor(fe, ui, h);
    }
  } else if (frontend_menu_cancel(ui)) {
    if (h.cursor != kBackCard) {
      ui_play_sound(ui, 0, 8);
      ui_play_sound(ui, 0, 28);
      // Cancel brings the back card to the front instead of leaving; a separate accept on it
      // starts the way out.
      h.cursor = kBackCard;
      restart_slide(h);
    }
  } else if ((ui.pad.pressed & 0x400) && h.selected >= 0 && h.selected < kGarageCount) {
    h.cursor = h.selected;
    restart_slide(h);
  }
}

void select_garage(FrontEnd& fe, HangarScreen& h) {
  // Both copies must change together, because garage_hangar_leave writes the screen's copy over
  // the world's.
  h.selected = h.cursor;
  world_of(fe).garages.selected = h.cursor;
}

void menu_phase(FrontEnd& fe, Ui& ui, HangarScreen& h) {
  const bool keep = h.came_from == 43;
  const bool core = has_core(h, h.cursor);
  // The step range is items 0 to 2 for state 43, 0 to 4 with a core and 3 to 4 without. Thus last
  // is 2 or 4, the item that returns to the strip.
  const int32_t first = keep ? 0 : core ? 0 : 3;
  const int32_t count = keep ? 3 : core ? 5 : 2;
  const int32_t before = h.menu_item;
  const UiRect* rects = &h.rects[11 + (keep ? 0 : first)];
  frontend_menu_step_cursor(ui, h.menu_item, first, count, kStepItems, 0, 3, rects);
  if (h.menu_item != before) set_line(ui, h, keep ? 4 : core ? 1 : 2, h.menu_item);
  draw_hangar(fe, ui, h, false);
  draw_menu(ui, h);
  ui.draw_ticker(h.lines[h.menu_item], kWhite, 263);
  const int32_t last = first + count - 1;
  if (frontend_menu_accept(ui, &h.rects[11 + h.menu_item])) {
    ui_play_sound(ui, 0, 5);
    const int32_t g = h.cursor;
    if (keep) {
      fe.hangar_garage = g;
      if (h.menu_item == 0) start_leave(ui, h, fe, 6);
      if (h.menu_item == 1) {
        garage_hangar_spec_machine(fe, g);
        start_leave(ui, h, fe, 3);
      }
      if (h.menu_item == 2) {
        set_group(ui, h, 0, 11);
        fe.screen.phase = 2;
      }
      return;
    }
    switch (h.menu_item) {
      case 0:
        // Box 5 answers for a garage that is already selected and returns to this menu. Box 0
        // changes nothing yet: the selection is made when its OK is accepted in box_phase.
        if (g == h.selected) {
          open_box(h, fe, 5, 3);
        } else if (garage_core_ready(world_of(fe).garages, g)) {
          open_box(h, fe, 0, 2);
        }
        break;
      case 1:
        if (g == h.selected) {
          fe.hangar_garage = g;
          start_leave(ui, h, fe, 5);
        }
        break;
      case 2:
        fe.hangar_garage = g;
        // The build and names must be copied before leaving, since the details are shown from the
        // FrontEnd's spec fields.
        garage_hangar_spec_machine(fe, g);
        start_leave(ui, h, fe, 3);
        break;
      case 3:
        fe.hangar_garage = g;
        fe.build_index = g;  // the garage the hub opens
        start_leave(ui, h, fe, 2);
        break;
      default:
        set_group(ui, h, 0, 11);
        fe.screen.phase = 2;
        break;
    }
  } else if (frontend_menu_cancel(ui) && h.menu_item != last) {
    h.menu_item = last;
    ui_play_sound(ui, 0, 3);
  }
}

void buy_phase(FrontEnd& fe, Ui& ui, HangarScreen& h) {
  MessageBox& box = h.boxes[2];
  UiRect choices[2];
  ui_message_box_choice_rects(ui, box, choices);
  const int32_t before = h.menu_item;
  frontend_menu_step_cursor(ui, h.menu_item, 0, 2, kStepChoice, 0, 4, choices);
  if (h.menu_item != before) set_line(ui, h, 3, h.menu_item);
  draw_hangar(fe, ui, h, false);
  ui.draw_ticker(h.lines[h.menu_item], kWhite, 263);
  ui.draw_message_box_choice(box, h.menu_item == 1);
  if (frontend_menu_accept(ui, &choices[h.menu_item])) {
    ui_play_sound(ui, 0, 5);
    if (h.menu_item == 1) {
      set_group(ui, h, 0, 11);
      fe.screen.phase = 2;
    } else if (garage_hangar_buy(world_of(fe), h.cursor)) {
      ui_play_sound(ui, 0, 27);
      refresh_status(fe, h);
      open_box(h, fe, 3, 2);
    } else {
      open_box(h, fe, 4, 2);
    }
  } else if (frontend_menu_cancel(ui) && h.menu_item != 1) {
    h.menu_item = 1;
    ui_play_sound(ui, 0, 4);
  }
}

void box_phase(FrontEnd& fe, Ui& ui, HangarScreen& h) {
  MessageBox& box = h.boxes[h.box];
  draw_hangar(fe, ui, h, false);
  if (h.box == 0 || h.box == 5) draw_menu(ui, h);
  if (h.box == 3 || h.box == 4) ui.draw_ticker(h.lines[0], kWhite, 263);
  ui.draw_message_box_ok(box);
  UiRect ok;
  ui_message_box_ok_rect(ok, ui, box);
  if (!frontend_menu_accept(ui, &ok)) return;
  ui_play_sound(ui, 0, 5);
  if (h.box == 0 || h.box == 1) ui_play_sound(ui, 0, 42);
  if (h.box == 0) select_garage(fe, h);
  // Box 5 goes back to phase 3 with the sub menu's lines still loaded. The other boxes go to phase
  // 2, which needs the strip's lines again.
  const int32_t next = h.box_next;
  h.box = -1;
  if (next == 2) set_group(ui, h, 0, 11);
  fe.screen.phase = next;
}

void setup(FrontEnd& fe, Ui& ui, HangarScreen& h) {
  ui.use_texture_set(1680, -1);
  ui.use_texture_set(1654, -1);
  ui_timeline_open(ui, h.timeline, "level_meter_a");
  h.plate_start = -1;
  // Starting at the end count puts the cards at rest on the first draw, with no slide.
  h.slide_count = slide_end(ui.cadence);
  h.slide_from = 0;
  World& w = world_of(fe);
  // Validation comes before the selection and the status are read, so both are taken from the
  // garages as it leaves them.
  garage_validate(fe.parts, w.garages);
  h.selected = w.garages.selected;
  garage_stand_load_layout(ui, fe.stand, kStandHangar);
  fe.stand.drag_rect = UiRect{40, 70, 330, 200, -1};
  refresh_status(fe, h);
  for (int32_t i = 0; i < 8; ++i) {
    MessageBox box;
    ui_message_box_from_table(box, ui, kHangarFile, "hangar_boxes", i);
    frontend_assign_message_box(h.boxes[i], box);
  }
  const int32_t c = fe.hangar_came_from;
  const int32_t g = fe.hangar_garage >= 0 && fe.hangar_garage <= 10 ? fe.hangar_garage : 0;
  // The image is chosen before the switch below replaces came_from. Coming back from 36 on a visit
  // that began at 43 needs the three-item image too.
  ui_anim_init(h.menu_anim, h.came_from == 43 || (h.came_from == 36 && c == 43) ? 1583 : 1532, 5, 10);
  switch (h.came_from) {
    case 47:
      // Returning from 47, 36 or 4 restores the saved origin, garage and menu item. The item is
      // never 0 in these cases, which is how phase 1 knows to reopen the sub menu.
      h.came_from = c, h.cursor = g, h.menu_item = 1;
      set_group(ui, h, 1, 5);
      pop_menu(ui, h);
      break;
    case 36:
      h.came_from = c, h.cursor = g;
      if (c == 43) {
        h.menu_item = 1;
        set_group(ui, h, 4, 3);
      } else {
        h.menu_item = 2;
        set_group(ui, h, 1, 5);
      }
      pop_menu(ui, h);
      break;
    case 4:
      h.came_from = c, h.cursor = g, h.menu_item = 3;
      set_group(ui, h, has_core(h, g) ? 1 : 2, 5);
      pop_menu(ui, h);
      break;
    case 43:
      fe.hangar_garage = -1;
      h.cursor = 0, h.menu_item = 0;
      set_group(ui, h, 0, 11);
      pop_menu(ui, h);
      break;
    default:
      h.cursor = 0, h.menu_item = 0;
      set_group(ui, h, 0, 11);
      break;
  }
  if (h.cursor > kBackCard) h.cursor = kBackCard;
  ui_slide_init(h.tabs, 10, kTabStarts);
  h.tabs.start_frame = static_cast<int32_t>(ui.frame_counter);
  frontend_play_state_music(fe, ui, fe.current);
  h.countdown = ui.cadence / 2;
  ui.fade_in(static_cast<float>(h.countdown));
  fe.screen.phase = 1;
}

// Machines turn unless the stand was dragged in this tick; the cursor's
// garage takes the drag.
void turn_machines(FrontEnd& fe, HangarScreen& h) {
  ModelStand& s = fe.stand;
  for (int32_t g = 0; g < kGarageCount; ++g) {
    // Spin is in degrees a tick: at 0.25 the machine in front goes round once in 1440 ticks. The
    // drag's turn is added to the yaw as it is, in radians.
    if (!s.turning) h.yaw[g] += h.spin[g] * kPi / 180.0f;
    if (g == h.cursor) h.yaw[g] += s.turn;
  }
  ++s.clock;
}

}  // namespace

bool garage_hangar_buy(World& w, int32_t n) {
  // Signed: a negative amount of money never buys a garage.
  if (n < 0 || n >= kGarageCount || w.story.money < kGaragePrice) return false;
  w.story.money -= kGaragePrice;
  w.garages.unlocked |= 1u << n;
  return true;
}

float garage_hangar_slide_from(const HangarScreen& h) {
  // Going from garage 0 to the back card, card 10 stands at -120, so the result is -269 and the
  // strip moves by one card, not by ten.
  float f = h.card_x[h.cursor] - kRestX;
  if (f > 1345) f -= kWrapStep;
  if (f < -1345) f += kWrapStep;
  return f;
}

void garage_hangar_place_cards(HangarScreen& h, int32_t cadence) {
  const int32_t end = slide_end(cadence);
  if (h.slide_count < end) ++h.slide_count;
  // The first tick after a restart already counts as 1. With 8 ticks and a start of 269, the front
  // card is drawn at 149 + 269 * 7/8, about 384. Testing for the end first also avoids dividing by
  // an end of 0.
  const float b = h.slide_count >= end
                      ? kRestX
                      : (1 - static_cast<float>(h.slide_count) / static_cast<float>(end)) * h.slide_from + kRestX;
  for (int32_t k = 0; k < kHangarCards; ++k) {
    float x = b + kSpacing * static_cast<float>(k);
    // At rest card 5 stands at exactly 1494 and stays on the right, while card 6 at 1763 goes
    // round to -1196.
    if (std::fabs(x) > kWrapLimit) x += x > 0 ? -kWrapStep : kWrapStep;
    h.card_x[(h.cursor + k) % kHangarCards] = x;
  }
}

void garage_hangar_spec_machine(FrontEnd& fe, int32_t n) {
  if (!fe.world || n < 0 || n >= kGarageCount) return;
  Garages& gs = fe.world->garages;
  const Garage& g = gs.garages[n];
  garage_build_row(fe.spec_build, fe.parts, InventoryItems(gs.items), g);
  std::copy(std::begin(g.name), std::end(g.name), fe.spec_name);
  const InventoryItem* chip = garage_slot_item(InventoryItems(gs.items), g.chip);
  if (chip) {
    std::copy(std::begin(chip->name), std::end(chip->name), fe.spec_chip_name);
  } else {
    // A leading -1 stands for no chip name, and overwrites the start of whatever an earlier
    // machine left there.
    fe.spec_chip_name[0] = -1;
  }
}

void garage_hangar_enter(FrontEnd& fe, Ui&) {
  HangarScreen& h = fe.screen.record<HangarScreen>();
  h.came_from = fe.previous;
  // The areas stay blank until draw_tabs and draw_menu fill them.
  for (UiRect& r : h.rects) r = UiRect{0, 0, 0, 0, -1};
}

void garage_hangar_update(FrontEnd& fe, Ui& ui) {
  // The handlers below reach the world through a plain dereference, so this test guards them all.
  if (!fe.world) return;
  ScreenRecord& s = fe.screen;
  HangarScreen& h = s.record<HangarScreen>();
  // The stand's drag is read in phase 2 alone; without this reset the last turn would go on being
  // added to the machine in front on each tick of the other phases.
  if (s.phase != 2) fe.stand.dragging = false, fe.stand.turn = 0, fe.stand.turning = false;
  switch (s.phase) {
    case 0:
      setup(fe, ui, h);
      break;
    case 1:
      draw_hangar(fe, ui, h, false);
      if (h.menu_item != 0) draw_menu(ui, h);
      if (h.countdown-- <= 0) {
        ui_music_ticker_start(ui, h.music, 0, 419, 23);
        h.plate_start = static_cast<int32_t>(ui.frame_counter);
        s.phase = h.menu_item != 0 ? 3 : 2;
      }
      break;
    case 2:
      list_phase(fe, ui, h);
      break;
    case 3:
      menu_phase(fe, ui, h);
      break;
    case 4:
      buy_phase(fe, ui, h);
      break;
    case 5:
      box_phase(fe, ui, h);
      break;
    case 6:
      draw_hangar(fe, ui, h, false);
      // These four codes are set from the sub menu, so it stays on screen through the fade. Codes
      // 0, 1 and 4 come from the back card.
      if (h.exit_code == 2 || h.exit_code == 3 || h.exit_code == 5 || h.exit_code == 6) draw_menu(ui, h);
      if (h.countdown-- <= 0) {
        h.music.active = 0;
        ui_stop_music(ui);
        // The code is handed over when the countdown has run out, not when the choice is made, so
        // the fade is seen first. Phase 7 then only draws.
        fe.exit_code = h.exit_code;
        s.phase = 7;
      }
      break;
    default:
      draw_hangar(fe, ui, h, false);
      break;
  }
  turn_machines(fe, h);
}

void garage_hangar_leave(FrontEnd& fe, Ui& ui) {
  // The screen's selection is written back on the way out and replaces whatever the world holds.
  if (fe.world) fe.world->garages.selected = fe.screen.record<HangarScreen>().selected;
  fe.stand.clear();
  ui_stop_music(ui);
  ui.backdrop_colour = 0xFF000000u;
}
