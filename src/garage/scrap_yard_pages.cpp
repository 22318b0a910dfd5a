// The used-machine market's trading pages: parts and paints, chips and used
// machines, with their checks and the trades they make.
#include <algorithm>
#include <cstdlib>

#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/garage/scrap_yard.h"
#include "src/garage/shop_dealer.h"
#include "src/input/pad_model.h"
#include "src/story/story.h"
#include "src/world/world.h"

namespace {

// Runs the trading pages one phase per frame: each update takes input, draws through
// shop_wild_draw and then acts on accept or cancel by setting the next phase in the FrontEnd.
// Trades that need a question store a price and open a box with an action number, and the buy and
// sell functions here carry them out later; chip purchases and used machines are settled in their
// own phase. The lists are copies of the stock or the inventory, so they are rebuilt after a sale,
// and pointers into them do not outlast that.
constexpr const char* kScrapPagesFile = "scrap_yard";
// The tabs start 65 apart and come to rest 45 apart, so each row closes up as it slides in.
constexpr int32_t kScrapPagesUpperStart[4] = {-236, -171, -106, -41};
constexpr int32_t kScrapPagesLowerStart[4] = {-193, -128, -63, 2};
// Pointer area of the chip at the carousel's centre, used for accept while the cursor is not on
// the leave button.
constexpr UiRect kCentreCard{246, 136, 396, 286, -1};

// These numbers go into the FrontEnd's phase field and are compared as plain numbers in
// shop_wild_draw, so a change here has to be made there too.
enum ScrapPagesPhase : int32_t {
  kScrapPagesModeChange = 3,
  kScrapPagesOkBox = 5,
  kScrapPagesChoiceBox = 6,
  kScrapPagesTabs = 7,
  kScrapPagesList = 8,
  kScrapPagesChips = 9,
  kScrapPagesChipConfirm = 10,
  kScrapPagesUsedList = 11,
  kScrapPagesUsedMenu = 12,
  kScrapPagesGarageChoice = 13,
};

// Without a world the divisor is 1, the full price, and the money is 0, so anything with a price
// above 0 is refused.
uint8_t scrap_pages_divisor_of(FrontEnd& fe) { return fe.world ? static_cast<uint8_t>(fe.world->story.shop_divisor) : 1; }
int32_t scrap_pages_money_of(FrontEnd& fe) { return fe.world ? fe.world->story.money : 0; }

const DaySchedule& day_row(FrontEnd& fe) {
  return story_day_schedule_row(fe.story_tables, static_cast<uint32_t>(fe.world ? fe.world->story.day : 0));
}

void set_help(Ui& ui, ScrapYardScreen& s, const std::string& table, int32_t n) {
  ui_ticker_set_text(ui, s.help_line, shop_wild_table_string(ui, table, n));
}

void tab_help(Ui& ui, ScrapYardScreen& s) {
  set_help(ui, s, shop_wild_selling(s) ? "scrap_yard_sell_help" : "scrap_yard_buy_help", s.tab);
}

// Returns a pointer into the page's list, or null if it is empty. The modulo keeps the index
// inside the list, and the pointer is good only until the list is sorted or rebuilt.
const GarageEntry* cursor_entry(ScrapYardScreen& s) {
  std::vector<GarageEntry>& e = shop_wild_page_list(s).entries;
  if (e.empty()) return nullptr;
  return &e[static_cast<size_t>(s.list_row + s.list_top) % e.size()];
}

void show_cursor_part(FrontEnd& fe, ScrapYardScreen& s) {
  const GarageEntry* e = cursor_entry(s);
  garage_stand_show_part(fe.stand, s.tab, e ? e->part : -1);
}

void free_slot(InventoryItem& it) { it = InventoryItem{}; }

int32_t chip_count(const ScrapYardScreen& s) {
  return static_cast<int32_t>(shop_wild_selling(s) ? s.sell_lists[4].entries.size() : s.chip_offers.size());
}

// Folds the carousel's centre into 0 to count - 1, negative values included: -1 with five chips
// gives 4. An empty list gives 0 without dividing.
int32_t centre_of(const ScrapYardScreen& s, int32_t count) {
  return count > 0 ? ((s.carousel.centre % count) + count) % count : 0;
}

void chip_help(Ui& ui, ScrapYardScreen& s) {
  const int32_t count = chip_count(s);
  if (count <= 0) return;
  if (s.carousel.on_leave) {
    set_help(ui, s, "scrap_yard_chip_leave_help", 0);
    return;
  }
  const int32_t c = centre_of(s, count);
  // The help table is indexed by the chip's catalogue number, not by its place in the carousel.
  const int32_t chip = shop_wild_selling(s) ? s.sell_lists[4].entries[static_cast<size_t>(c)].part
                                            : s.chip_offers[static_cast<size_t>(c)].chip;
  set_help(ui, s, "scrap_yard_chip_help", chip);
}

int32_t used_count(const ScrapYardScreen& s) { return static_cast<int32_t>(s.used_offers.size()); }

// The stand's extra machines are in the same order as used_offers, so the cursor serves as their
// index; on the leave item -1 is passed.
void pick_used(Ui& ui, FrontEnd& fe, ScrapYardScreen& s) {
  garage_stand_pick_extra(ui, fe.stand, s.used_cursor < used_count(s) ? s.used_cursor : -1);
}

}  // namespace

// Prepares the page for the mode already in s.mode, so the mode must be set before the call. The
// header fields are put back for every mode, which restarts the slide and, on the used page, the
// wait before input.
void shop_wild_setup_mode(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  s.header_x = -400;
  s.header_delay = 20;
  s.list_row = s.list_top = 0;
  s.used_sound_played = 0;
  switch (s.mode) {
    case 1:
    case 4: {
      const bool selling = s.mode == 4;
      s.tab = s.tab_x = s.tab_row = 0;
      s.list_kind = 0;
      ui_slide_init(s.upper_slide, 4, kScrapPagesUpperStart);
      ui_slide_init(s.lower_slide, 4, kScrapPagesLowerStart);
      // Both rows get the same start frame so that they slide in together.
      s.upper_slide.start_frame = s.lower_slide.start_frame = static_cast<int32_t>(ui.frame_counter);
      ui_anim_init(s.card_anims[0], selling ? 2905 : 2860, 5, 10);
      ui_anim_init(s.card_anims[1], 2880, 6, 12);
      ui_anim_init(s.card_anims[2], 2881, 6, 12);
      // The buy list is not made here because it depends on the tab; shop_wild_tabs_update makes
      // it when a tab is accepted.
      if (selling) shop_wild_make_sell_lists(fe, s);
      set_help(ui, s, selling ? "scrap_yard_sell_help" : "scrap_yard_buy_help", 0);
      break;
    }
    case 2: {
      garage_chip_carousel_reset(s.carousel);
      s.chip_offers.clear();
      // The day's chip stock number is the fourth value of the tournament array. Pairs with a
      // negative id are then trimmed from the end, because the carousel counts the offers: ids 4,
      // 9, -1, -1 leave two.
      const int32_t list = day_row(fe).tournament[3];
      if (list >= 0 && static_cast<size_t>(list) < fe.parts.chip_stock.size())
        for (const StockPair& p : fe.parts.chip_stock[static_cast<size_t>(list)])
          s.chip_offers.push_back({p.id, p.tune});
      while (!s.chip_offers.empty() && s.chip_offers.back().chip < 0) s.chip_offers.pop_back();
      if (s.chip_offers.empty())
        ui_ticker_set_text(ui, s.help_line, "");
      else
        set_help(ui, s, "scrap_yard_chip_help", s.chip_offers[0].chip);
      break;
    }
    case 3:
      shop_wild_make_used_list(fe, ui, s);
      break;
    case 5:
      garage_chip_carousel_reset(s.carousel);
      shop_wild_make_sell_lists(fe, s);
      break;
    default:
      break;
  }
}

// The equipped marks are applied to the lists just made, so the order of the two calls matters. An
// entry's garage number later decides whether it may be sold.
void shop_wild_make_sell_lists(FrontEnd& fe, ScrapYardScreen& s) {
  if (!fe.world) return;
  garage_make_lists(fe.parts, fe.world->garages, s.sell_lists);
  garage_mark_equipped(fe.world->garages, s.sell_lists);
}

void shop_wild_make_buy_list(FrontEnd& fe, ScrapYardScreen& s) {
  s.buy_list.entries.clear();
  s.buy_list.sort_key = GarageList::kByName;
  s.buy_list.sort_order = 1;
  const DaySchedule& day = day_row(fe);
  // Ordered by tab number, which runs through kinds 0, 1, 2, 3, 5, 6, 7. Kind 4, the chips, has
  // its own page and no place here. The leave tab, 7, falls outside and gives an empty list.
  const int32_t lists[7] = {day.body, day.leg, day.arm, day.back, day.option, day.color, day.sticker};
  const int32_t list = s.tab >= 0 && s.tab < 7 ? lists[s.tab] : -1;
  if (list < 0 || static_cast<size_t>(list) >= fe.parts.parts_stock.size()) return;
  const bool paint = s.list_kind == 6 || s.list_kind == 7;
  for (const StockPair& p : fe.parts.parts_stock[static_cast<size_t>(list)]) {
    // The first negative id ends the stock, so pairs after it are not offered.
    if (p.id < 0) break;
    GarageEntry e;
    // Slot and garage are -1 because a stock entry is not owned. Paints get tune 0 whatever the
    // stock pair holds.
    e.slot = -1;
    e.part = p.id;
    e.tune = paint ? 0 : p.tune;
    e.garage = -1;
    e.class_mark = static_cast<int32_t>(fe.parts.part_class(s.list_kind, p.id));
    e.row = fe.parts.row(s.list_kind, p.id);
    // This price is for sorting; what the player pays is worked out by parts_shop_price, which
    // also applies the shop divisor.
    e.price = fe.parts.sort_price(s.list_kind, p.id, e.tune);
    s.buy_list.entries.push_back(e);
  }
}

void shop_wild_tabs_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  const bool selling = shop_wild_selling(s);
  frontend_menu_step_cursor(ui, s.tab_row, 0, 2, 22, 0, 3, nullptr);
  frontend_menu_step_cursor(ui, s.tab_x, 0, 4, 23, 0, 4, nullptr);
  UiRect rects[8];
  shop_wild_tab_rects(ui, s, rects);
  // The pad moves row and column separately, while the pointer picks one of eight areas, so the
  // two are joined into one index and split again: area 3 is column 1, row 1, which
  // shop_wild_grid_tab turns into tab 5.
  int grid = s.tab_x * 2 + s.tab_row;
  if (frontend_menu_step_cursor(ui, grid, 0, 8, 0x40, 0, 4, rects) != 0) {
    s.tab_x = grid / 2;
    s.tab_row = grid % 2;
  }
  const int32_t tab = shop_wild_grid_tab(s.tab_x, s.tab_row);
  if (tab != s.tab) {
    s.tab = tab;
    // The leave tab keeps the previous kind, since its own value is -1 and list_kind is used as an
    // array index.
    if (tab != 7) s.list_kind = shop_wild_tab_kind(tab);
    tab_help(ui, s);
  }
  shop_wild_draw(fe, ui, s, kScrapPagesTabs);
  if (frontend_menu_accept(ui, &rects[s.tab_x * 2 + s.tab_row])) {
    ui_play_sound(ui, 0, 5);
    if (s.tab == 7) {
      shop_wild_fade_to_mode(ui, s, 0);
      fe.screen.phase = kScrapPagesModeChange;
      return;
    }
    s.list_row = s.list_top = 0;
    // Restarts the card animations; draw_part_cards holds back the list until the left one has
    // finished.
    for (UiAnim& a : s.card_anims) ui.anim_start(a, 1, 1, false, 0, 0);
    if (selling) {
      shop_wild_make_sell_lists(fe, s);
      // The sell lists are indexed by kind, not by tab: tab 4 looks in list 5. With nothing to
      // sell, box 24 opens and the list phase is never entered.
      if (s.sell_lists[s.list_kind].entries.empty()) {
        shop_wild_open_box(s, 24, 1);
        fe.screen.phase = kScrapPagesOkBox;
        return;
      }
    } else {
      shop_wild_make_buy_list(fe, s);
    }
    show_cursor_part(fe, s);
    fe.screen.phase = kScrapPagesList;
  } else if (frontend_menu_cancel(ui) && s.tab != 7) {
    ui_play_sound(ui, 0, 4);
    // Cancel moves to the leave tab at column 3, row 1 and does not leave by itself. The tab
    // number follows from the grid on the next update.
    s.tab_x = 3;
    s.tab_row = 1;
  }
}

void shop_wild_list_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  GarageList& list = shop_wild_page_list(s);
  const int32_t count = static_cast<int32_t>(list.entries.size());
  int step = 0;
  input_pad_step_list(ui.pad, s.list_row, s.list_top, 0, count, 4, 18, step);
  UiRect rows[4], up, down;
  shop_wild_list_rects(ui, s, rows, up, down);
  // The pointer is consulted if the pad did not move the cursor. The scroll arrows are passed from
  // five entries up, the same limit at which they are drawn.
  if (step == 0)
    step = frontend_menu_list_pointer(ui, s.list_row, s.list_top, count, 4, 18, rows, count >= 5 ? &up : nullptr,
                                      count >= 5 ? &down : nullptr);
  if (step != 0) {
    ui_play_sound(ui, 0, 3);
    show_cursor_part(fe, s);
  }
  shop_wild_draw(fe, ui, s, kScrapPagesList);
  // An empty stock list is drawn for one frame and then returns to the tabs; cursor_entry would
  // give null below.
  if (count == 0) {
    fe.screen.phase = kScrapPagesTabs;
    return;
  }
  const bool selling = shop_wild_selling(s);
  if (frontend_menu_accept(ui, &rows[std::clamp(s.list_row, 0, 3)])) {
    ui_play_sound(ui, 0, 5);
    // A copy of the entry, taken after the empty case has left. The price is fixed in s.price at
    // this point, and shop_wild_buy_entry and shop_wild_sell_entry move exactly that amount once
    // the question is answered.
    const GarageEntry e = *cursor_entry(s);
    s.price = parts_shop_price(fe.parts, scrap_pages_divisor_of(fe), s.list_kind, e.part, e.tune, selling);
    // The phase starts as the plain message box that refusals use; the branches that ask a
    // question change it to the choice box.
    fe.screen.phase = kScrapPagesOkBox;
    const bool paint = s.list_kind == 6 || s.list_kind == 7;
    if (selling) {
      // A part fitted in a garage, or a paint that any garage wears, can't be sold: box 23 says so
      // with action 0, while box 22 asks and carries action 11.
      const bool used = e.garage >= 0 || (paint && fe.world && garage_paint_in_use(*fe.world, s.list_kind, e.part));
      if (!used) {
        shop_wild_open_box(s, 22, 11);
        fe.screen.phase = kScrapPagesChoiceBox;
      } else {
        shop_wild_open_box(s, 23, 0);
      }
    } else if (paint) {
      const uint8_t* owned =
          fe.world ? (s.list_kind == 6 ? fe.world->garages.colors_owned : fe.world->garages.stickers_owned) : nullptr;
      // Lengths within which the owned tables are read. The same two numbers bound the writes in
      // the buy and sell functions.
      const size_t limit = s.list_kind == 6 ? 57 : 206;
      // Money is checked before ownership, so a player who is short sees box 4 even for a paint
      // already owned. Paints are flags and take no inventory slot, so there is no slot check
      // here.
      if (scrap_pages_money_of(fe) < s.price) {
        shop_wild_open_box(s, 4, 0);
      } else if (owned && e.part >= 0 && static_cast<size_t>(e.part) < limit && (owned[e.part] & 1)) {
        shop_wild_open_box(s, 5, 0);
      } else {
        shop_wild_open_box(s, 6, 10);
        fe.screen.phase = kScrapPagesChoiceBox;
      }
    } else if (scrap_pages_money_of(fe) < s.price) {
      shop_wild_open_box(s, 4, 0);
    } else if (!fe.world || garage_free_item_slot(fe.world->garages) == -1) {
      shop_wild_open_box(s, 3, 0);
    } else {
      // The question depends on the part's class; action 10 is shared with the paint question.
      shop_wild_open_box(s, shop_wild_part_box(ui, static_cast<uint32_t>(e.class_mark)), 10);
      fe.screen.phase = kScrapPagesChoiceBox;
    }
  } else if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    fe.stand.clear();
    fe.screen.phase = kScrapPagesTabs;
  } else if (ui.pad.pressed & 0x400) {
    ui_play_sound(ui, 0, 5);
    // Sorting again by the same key flips the order between 1 and 0, and a new key starts at 1.
    // The cursor keeps its place while the entries move, so the stand has to be given the part
    // that is now under it.
    list.sort(GarageList::kByName, list.sort_key == GarageList::kByName ? 1 - list.sort_order : 1);
    show_cursor_part(fe, s);
  } else if (ui.pad.pressed & 0x800) {
    ui_play_sound(ui, 0, 5);
    list.sort(GarageList::kByPrice, list.sort_key == GarageList::kByPrice ? 1 - list.sort_order : 1);
    show_cursor_part(fe, s);
  }
}

void shop_wild_buy_entry(FrontEnd& fe, ScrapYardScreen& s) {
  const GarageEntry* e = cursor_entry(s);
  if (!e || !fe.world) return;
  Garages& g = fe.world->garages;
  if (s.list_kind == 6 || s.list_kind == 7) {
    uint8_t* owned = s.list_kind == 6 ? g.colors_owned : g.stickers_owned;
    // Ownership is bit 0; the other bits of the byte are kept.
    if (e->part >= 0 && e->part < (s.list_kind == 6 ? 57 : 206)) owned[e->part] |= 1;
  } else {
    const int32_t slot = garage_free_item_slot(g);
    if (slot < 0) return;  // the check before the question found one
    InventoryItem& it = g.items[slot];
    // The slot is cleared first so that no field of an earlier item remains beside the three
    // written here.
    it = InventoryItem{};
    it.tune = static_cast<int8_t>(e->tune);
    it.kind = static_cast<int16_t>(s.list_kind);
    it.part = static_cast<int16_t>(e->part);
  }
  // Reached only after the slot was found, so a full inventory costs nothing. The price is widened
  // before it is negated.
  story_add_money(fe.world->story, -static_cast<int64_t>(s.price));
}

void shop_wild_sell_entry(FrontEnd& fe, ScrapYardScreen& s) {
  const GarageEntry* e = cursor_entry(s);
  if (!e || !fe.world) return;
  Garages& g = fe.world->garages;
  if (s.list_kind == 6 || s.list_kind == 7) {
    uint8_t* owned = s.list_kind == 6 ? g.colors_owned : g.stickers_owned;
    if (e->part >= 0 && e->part < (s.list_kind == 6 ? 57 : 206)) owned[e->part] &= static_cast<uint8_t>(~1u);
  } else if (e->slot >= 0 && e->slot < kInventorySlots) {
    free_slot(g.items[e->slot]);
  }
  story_add_money(fe.world->story, s.price);
  // The rebuild replaces the entries, so e must not be used from here on. The list is shorter
  // after a sale, hence the return to the top.
  shop_wild_make_sell_lists(fe, s);
  s.list_row = s.list_top = 0;
}

void shop_wild_chips_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  const bool selling = shop_wild_selling(s);
  const int32_t count = chip_count(s);
  UiRect leave;
  ui_sprite_rect(leave, ui, 2915, 434, 323, false);
  const int r = garage_chip_carousel_input(ui, s.carousel, count, !selling, leave);
  if (count > 0 && r != 0) chip_help(ui, s);
  shop_wild_draw(fe, ui, s, kScrapPagesChips);
  // Accept and cancel wait while the last fade runs or the carousel is still turning; a turn is
  // complete at frame 8.
  if (s.carousel.fades[3] > 0 || s.carousel.turn_frame < 8) return;
  if (frontend_menu_accept(ui, s.carousel.on_leave ? &leave : &kCentreCard)) {
    ui_play_sound(ui, 0, 5);
    // With no chips at all, accept leads back to the menu just as the leave button does.
    if (s.carousel.on_leave || count == 0) {
      shop_wild_fade_to_mode(ui, s, 0);
      fe.screen.phase = kScrapPagesModeChange;
    } else {
      // The confirmation opens on choice 1, the answer that goes back, so a second press of accept
      // trades nothing.
      s.choice = 1;
      fe.screen.phase = kScrapPagesChipConfirm;
    }
  } else if (frontend_menu_cancel(ui) && !s.carousel.on_leave) {
    ui_play_sound(ui, 0, 4);
    s.carousel.on_leave = 1;
    chip_help(ui, s);
  }
}

void shop_wild_chip_confirm_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  const bool selling = shop_wild_selling(s);
  UiRect buttons[2];
  ui_sprite_rect(buttons[0], ui, selling ? 2924 : 2907, 358, 323, false);
  ui_sprite_rect(buttons[1], ui, 2909, 468, 323, false);
  frontend_menu_step_cursor(ui, s.choice, 0, 2, 23, 0, 4, buttons);
  shop_wild_draw(fe, ui, s, kScrapPagesChipConfirm);
  const int32_t count = chip_count(s);
  if (frontend_menu_accept(ui, &buttons[s.choice])) {
    if (s.choice == 1 || count == 0 || !fe.world) {
      ui_play_sound(ui, 0, 5);
      fe.screen.phase = kScrapPagesChips;
      return;
    }
    // Everything past this point ends in a message except the sale of a loose chip, which asks
    // once more through box 27.
    fe.screen.phase = kScrapPagesOkBox;
    const int32_t c = centre_of(s, count);
    if (selling) {
      const GarageEntry& e = s.sell_lists[4].entries[static_cast<size_t>(c)];
      // A chip with a garage number is in use, so box 28 refuses it.
      if (e.garage < 0)
        shop_wild_open_box(s, 27, 12), fe.screen.phase = kScrapPagesChoiceBox;
      else
        shop_wild_open_box(s, 28, 3);
      return;
    }
    const ChipOffer offer = s.chip_offers[static_cast<size_t>(c)];
    s.price = parts_shop_price(fe.parts, scrap_pages_divisor_of(fe), 4, offer.chip, offer.tune, false);
    const int32_t slot = garage_free_item_slot(fe.world->garages);
    // The slot is checked before the money here, so a full inventory is reported even to a player
    // who could not pay.
    if (slot == -1) {
      shop_wild_open_box(s, 0, 3);
    } else if (scrap_pages_money_of(fe) < s.price) {
      shop_wild_open_box(s, 1, 3);
    } else {
      InventoryItem& it = fe.world->garages.items[slot];
      it = InventoryItem{};
      it.tune = static_cast<int8_t>(offer.tune);
      it.kind = 4;
      it.part = static_cast<int16_t>(offer.chip);
      // The name is taken from the item's catalogue chip, so kind and part have to be in the slot
      // first.
      garage_name_item_after_chip(fe, slot);
      s.new_item = slot;
      ui_play_sound(ui, 0, 27);
      story_add_money(fe.world->story, -static_cast<int64_t>(s.price));
      shop_wild_open_box(s, 2, -1);
      // Set after the box is opened, so that the call's own action argument does not replace it.
      s.box_action = 101;
    }
  } else if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    fe.screen.phase = kScrapPagesChips;
  }
}

void shop_wild_sell_chip(FrontEnd& fe, ScrapYardScreen& s) {
  std::vector<GarageEntry>& chips = s.sell_lists[4].entries;
  if (!fe.world || chips.empty()) return;
  // Copied because the rebuild below replaces the entries. chips refers to the list itself, so its
  // size afterwards is the new count.
  const GarageEntry e = chips[static_cast<size_t>(centre_of(s, static_cast<int32_t>(chips.size())))];
  story_add_money(fe.world->story, parts_shop_price(fe.parts, scrap_pages_divisor_of(fe), 4, e.part, e.tune, true));
  if (e.slot >= 0 && e.slot < kInventorySlots) free_slot(fe.world->garages.items[e.slot]);
  shop_wild_make_sell_lists(fe, s);
  const int32_t count = static_cast<int32_t>(chips.size());
  // Selling the last of several chips would leave the centre past the end: with centre 4 and four
  // chips left it becomes 3. The turn target moves with it so that the carousel does not start
  // turning.
  if (s.carousel.centre > 0 && s.carousel.centre >= count) s.carousel.centre = s.carousel.turn_target = count - 1;
  if (count > 0) {
    fe.screen.phase = kScrapPagesChips;
  } else {
    shop_wild_open_box(s, 26, 2);
    fe.screen.phase = kScrapPagesOkBox;
  }
}

void shop_wild_make_used_list(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  s.used_offers.clear();
  const bool won =
      fe.world && story_tournament_won(fe.world->story, static_cast<uint32_t>(fe.story_tables.first_ranker_tournament));
  const int32_t list = day_row(fe).vantoor;
  if (list >= 0 && static_cast<size_t>(list) < fe.parts.vantoor_stock.size()) {
    for (const StockPair& p : fe.parts.vantoor_stock[static_cast<size_t>(list)]) {
      // Pairs that don't name a machine are skipped, not taken as the end of the stock. Six is the
      // most that fits, since leave needs the last of the seven places.
      if (p.id < 0 || static_cast<size_t>(p.id) >= fe.parts.vantoors.size() || s.used_offers.size() >= 6) continue;
      const BuildRow& preset = fe.parts.vantoors[static_cast<size_t>(p.id)];
      const PartsCatalog::BodyRow* body = preset.body >= 0 && static_cast<size_t>(preset.body) < fe.parts.bodies.size()
                                              ? fe.parts.body(preset.body)
                                              : nullptr;
      // Until that tournament is won, a machine is offered only if its body exists and has a class
      // below 3; afterwards the class no longer matters.
      if (!won && !(body && body->body_class < 3)) continue;
      const int32_t price = shop_wild_used_price(fe.parts, scrap_pages_divisor_of(fe), preset);
      s.used_offers.push_back({preset, price});
    }
  }
  std::vector<double> places;
  ui_table_values(places, ui, kScrapPagesFile, "scrap_yard_used_places", 14);
  // Place 0 starts 1220 left of its target and place 6 starts 860 left. At 20 a draw these take 61
  // and 43 draws, so the machines on the right arrive first.
  for (int32_t i = 0; i < 7; ++i)
    s.used_places_x[i] = static_cast<int32_t>(places[static_cast<size_t>(2 * i)]) - (1220 - 60 * i);
  s.used_cursor = 0;
  s.card_frames = 0;
  // No help text uses key -1, so the call that follows is sure to set the line.
  s.help_key = -1;
  shop_wild_used_help(ui, s, 11);
  // Built in the order of used_offers, which lets the list cursor pick the matching machine on the
  // stand.
  std::vector<BuildRow> rows;
  for (const UsedMachineOffer& o : s.used_offers) rows.push_back(o.build);
  garage_stand_set_extras(fe.stand, rows.data(), static_cast<int32_t>(rows.size()));
}

// Sets the help line only when its text changes, as this is called on every frame. help_key holds
// what is shown: 0 or 1 for the list, 10 to 12 for the sub-menu and 20 for the garage strip, so
// the ranges never collide.
void shop_wild_used_help(Ui& ui, ScrapYardScreen& s, int32_t key) {
  if (key == 11) {
    const int32_t k = s.used_cursor >= used_count(s) ? 1 : 0;
    if (s.help_key == k) return;
    s.help_key = k;
    set_help(ui, s, k ? "scrap_yard_chip_leave_help" : "scrap_yard_used_help", 0);
  } else if (key == 12) {
    if (s.help_key == s.submenu_cursor + 10) return;
    s.help_key = s.submenu_cursor + 10;
    std::string text;
    if (const LayoutTable* t = ui_find_table(ui, kScrapPagesFile, "D_001DCE0C");
        t && s.submenu_cursor >= 0 && static_cast<size_t>(s.submenu_cursor) < t->strings.size())
      text = t->strings[static_cast<size_t>(s.submenu_cursor)];
    ui_ticker_set_text(ui, s.help_line, text);
  } else if (key == 13) {
    if (s.help_key == 20) return;
    s.help_key = 20;
    std::string text;
    if (const LayoutTable* t = ui_find_table(ui, kScrapPagesFile, "scrap_yard_menu_rows")) {
      if (!t->row_strings.empty() && !t->row_strings[0].empty())
        text = t->row_strings[0][0];
      else if (!t->strings.empty())
        text = t->strings[0];
    }
    ui_ticker_set_text(ui, s.help_line, text);
  }
}

// The garage must be empty and the inventory must have room for the build's parts, because a
// bought machine is stored as inventory items.
bool shop_wild_garage_can_take(FrontEnd& fe, const UsedMachineOffer& offer, int32_t g) {
  if (!fe.world || !(garage_status(fe.parts, fe.world->garages, g) & kGarageEmpty)) return false;
  return shop_dealer_free_slots(fe.world->garages) >= shop_dealer_parts_needed(offer.build);
}

void shop_wild_used_list_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  ++s.card_frames;
  // Both fields are advanced by the header drawing, so the page still draws during the slide while
  // input and the arrival sound wait for its end.
  const bool sliding = s.header_delay > 0 || s.header_x < 0;
  if (!sliding && !s.used_sound_played) {
    s.used_sound_played = 1;
    ui_play_sound(ui, 0, 44);
  }
  const int32_t count = used_count(s);
  if (!sliding) {
    UiRect rects[7];
    shop_wild_used_rects(ui, s, rects);
    int step = frontend_menu_step_cursor(ui, s.used_cursor, 0, count + 1, 23, 0, 4, rects);
    if (step == 0) step = frontend_menu_wheel_step(ui, s.used_cursor, 0, count + 1, true, 0, 4);
    // A cursor move restarts the card's opening, which draw_used reads from card_frames.
    if (step != 0) s.card_frames = 0;
  }
  shop_wild_used_help(ui, s, 11);
  pick_used(ui, fe, s);
  shop_wild_draw(fe, ui, s, kScrapPagesUsedList);
  if (sliding) return;
  UiRect rects[7];
  shop_wild_used_rects(ui, s, rects);
  if (frontend_menu_accept(ui, &rects[std::clamp(s.used_cursor, 0, 6)])) {
    ui_play_sound(ui, 0, 5);
    if (s.used_cursor >= count) {
      garage_stand_hide_extras(fe.stand);
      shop_wild_fade_to_mode(ui, s, 0);
      fe.screen.phase = kScrapPagesModeChange;
    } else {
      s.submenu_cursor = 0;
      fe.screen.phase = kScrapPagesUsedMenu;
    }
  } else if (frontend_menu_cancel(ui) && s.used_cursor != count) {
    ui_play_sound(ui, 0, 4);
    // Cancel goes to the leave item; a further cancel does nothing there, and accept is what
    // returns to the menu.
    s.used_cursor = count;
    s.card_frames = 0;
  }
}

void shop_wild_used_menu_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  UiRect rects[3];
  shop_wild_used_submenu_rects(ui, rects);
  if (frontend_menu_step_cursor(ui, s.submenu_cursor, 0, 3, 23, 0, 4, rects) == 0)
    frontend_menu_wheel_step(ui, s.submenu_cursor, 0, 3, true, 0, 4);
  shop_wild_used_help(ui, s, 12);
  pick_used(ui, fe, s);
  shop_wild_draw(fe, ui, s, kScrapPagesUsedMenu);
  const int32_t count = used_count(s);
  if (frontend_menu_accept(ui, &rects[s.submenu_cursor])) {
    ui_play_sound(ui, 0, 5);
    if (s.submenu_cursor == 2 || s.used_cursor >= count) {
      fe.screen.phase = kScrapPagesUsedList;
      return;
    }
    const UsedMachineOffer& offer = s.used_offers[static_cast<size_t>(s.used_cursor)];
    if (s.submenu_cursor == 0) {
      // The build and its name are copied into the FrontEnd before leaving with code 1. Both name
      // arrays are first filled with -1, the end mark, and at most eight glyphs are copied, so a
      // short name stays closed.
      fe.spec_build = offer.build;
      std::fill(std::begin(fe.spec_name), std::end(fe.spec_name), int16_t{-1});
      std::fill(std::begin(fe.spec_chip_name), std::end(fe.spec_chip_name), int16_t{-1});
      for (size_t i = 0; i < offer.build.name.glyphs.size() && i < 8 && offer.build.name.glyphs[i] != -1; ++i)
        fe.spec_name[i] = offer.build.name.glyphs[i];
      garage_stand_hide_extras(fe.stand);
      shop_wild_leave_with(fe, ui, s, 1);
      return;
    }
    fe.screen.phase = kScrapPagesOkBox;
    // Separates two reasons for refusal. If a build needs nine slots and five are free, an empty
    // garage sets empty but not fits, and box 15 opens; with no empty garage at all and a slot
    // free, it is box 14. Money comes before both, with box 16.
    bool empty = false, fits = false;
    int32_t first = -1;
    for (int32_t g = 0; g < kGarageCount && fe.world; ++g) {
      empty |= (garage_status(fe.parts, fe.world->garages, g) & kGarageEmpty) != 0;
      if (shop_wild_garage_can_take(fe, offer, g)) {
        fits = true;
        if (first < 0) first = g;
      }
    }
    const bool no_slot = !fe.world || garage_free_item_slot(fe.world->garages) == -1;
    if (scrap_pages_money_of(fe) < offer.price) {
      shop_wild_open_box(s, 16, 5);
    } else if ((empty && !fits) || no_slot) {
      shop_wild_open_box(s, 15, 5);
    } else if (!fits) {
      shop_wild_open_box(s, 14, 5);
    } else {
      // The strip opens at rest on the lowest-numbered garage that can take the machine.
      s.garage_cursor = s.garage_shown = first;
      s.garage_turn = 8;
      fe.screen.phase = kScrapPagesGarageChoice;
    }
  } else if (frontend_menu_cancel(ui)) {
    if (s.submenu_cursor != 2) ui_play_sound(ui, 0, 4);
    s.submenu_cursor = 2;
  }
}

void shop_wild_garage_choice_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  // Input for the strip is read only at rest, when turn is 8. A step sets it to 0, and the eight
  // frames that follow move the marks from garage_shown to garage_cursor.
  if (s.garage_turn == 8) {
    s.garage_shown = s.garage_cursor;
    int step = frontend_menu_step_cursor(ui, s.garage_cursor, 0, 10, 23, 0, 4, nullptr);
    if (step == 0) step = frontend_menu_wheel_step(ui, s.garage_cursor, 0, 10, true, 0, 4);
    if (step == 0 && ui.pointer.pressed) {
      UiRect rects[5];
      shop_wild_garage_choice_rects(ui, s, rects);
      const int32_t hit = ui.pointer.pick_rect(rects, 5);
      if (hit >= 0 && hit != 2) {
        // Areas 0 and 1 step back and 3 and 4 step on. Adding 9 modulo 10 is a step back that
        // wraps: 0 becomes 9.
        s.garage_cursor = (s.garage_cursor + (hit < 2 ? 9 : 1)) % 10;
        ui_play_sound(ui, 0, 4);
        // The press is used up here, so the accept test further down does not take it as well.
        ui.pointer.pressed = 0;
        step = 1;
      }
    }
    if (step != 0) s.garage_turn = 0;
  } else {
    ++s.garage_turn;
  }
  shop_wild_used_help(ui, s, 13);
  pick_used(ui, fe, s);
  shop_wild_draw(fe, ui, s, kScrapPagesGarageChoice);
  UiRect rects[5];
  shop_wild_garage_choice_rects(ui, s, rects);
  if (frontend_menu_accept(ui, &rects[2])) {
    fe.screen.phase = kScrapPagesOkBox;
    if (s.used_cursor >= used_count(s) || !fe.world) return;
    const UsedMachineOffer& offer = s.used_offers[static_cast<size_t>(s.used_cursor)];
    const int32_t g = s.garage_cursor;
    // The strip runs through ten garages, not just the suitable ones, so the chosen one is tested
    // again. Box 17 is for an unlocked garage that can't take the machine and box 18 for a locked
    // one.
    if (!shop_wild_garage_can_take(fe, offer, g)) {
      shop_wild_open_box(s, garage_unlocked(fe.world->garages, g) ? 17 : 18, 6);
      return;
    }
    // A result of 0 or more is an inventory slot, which is then named after its chip. In that case
    // action 102 replaces the 5 given to the box, so it has to be set after the box is opened.
    s.new_item = garage_store_build_row(fe.parts, fe.world->garages, offer.build, g);
    if (s.new_item >= 0) garage_name_item_after_chip(fe, s.new_item);
    ui_play_sound(ui, 0, 27);
    story_add_money(fe.world->story, -static_cast<int64_t>(offer.price));
    shop_wild_open_box(s, 19, 5);
    if (s.new_item >= 0) s.box_action = 102;
  } else if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    fe.screen.phase = kScrapPagesUsedMenu;
  }
}
