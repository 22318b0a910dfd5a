// The garage hub's look: the frame with its menu, plate, counters, paints
// and warnings, the part list, the weapon side choice and the part card.
#include <algorithm>
#include <cmath>

#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/garage/garage_screens.h"
#include "src/ui/menu_anims.h"
#include "src/ui/numbers.h"
#include "src/world/world.h"

namespace {

// Draws the hub from the screen's state and starts its slide and card animations. garage_hub_draw
// paints the frame common to the phases; the phase functions then add the list, the side choice or
// the card on top. The picture follows the assembly's working copy, list, side and status, while
// list_time and card_time drive the timed parts. Drawing is not wholly read-only: the card page
// writes the chosen side into the list entry, and the comparison then uses it to toggle the part
// on a copy of the garage.
constexpr const char* kHubDrawFile = "garage";
constexpr uint32_t kHubDrawGold = 0xFFFFD300u, kLightWhite = 0xFFF0F0F0u, kGrey = 0xFF808080u, kDarkGrey = 0xFF7F7F7Fu;
constexpr int32_t kCellX[6] = {72, 117, 162, 207, 252, 297};
// Starting x of the cells, left of the screen; kCellX holds the end. The leftmost cell of row 0
// travels 560 and the rightmost 360, in row 1 630 and 405.
constexpr int32_t kSlideStart[2][6] = {{-488, -403, -318, -233, -148, -63}, {-558, -468, -378, -288, -198, -108}};
constexpr int32_t kUnlit[2][6] = {{1007, 995, 1001, 1027, 1025, 1035}, {1023, 1010, 1012, 1037, 1014, 1018}};
constexpr int32_t kLit[2][6] = {{1008, 996, 1002, 1028, 1026, 1036}, {1024, 1011, 1013, 1038, 1015, 1019}};
constexpr int32_t kClassIcons[6] = {1020, 1029, 994, 1040, 1039, 1009};
// Bound on an entry's part number, by list; garage_draw_part_list leaves out entries outside it.
constexpr int32_t kCatalogueRows[8] = {16, 43, 76, 69, 96, 107, 57, 206};
constexpr int32_t kCardLabels[8] = {1055, 1058, 1062, 1062, 1056, 1059, 1057, 1061};
// The rows compared on the card, by list, as sums of the bits below. 0x603 for list 4 is weight,
// capacity, chip level and chip name; 0x27 for list 5 is weight, capacity, durability and
// camouflage.
constexpr int32_t kCompareRows[8] = {0x0F, 0x07, 0x03, 0x03, 0x603, 0x27, 0x07, 0x07};

// Comparison row bits of the part card.
enum : int32_t {
  kRowWeight = 0x1,
  kRowCapacity = 0x2,
  kRowDurability = 0x4,
  kRowSockets = 0x8,
  kRowCamouflage = 0x20,
  kRowLaser = 0x40,
  kRowChipLevel = 0x200,
  kRowChipName = 0x400,
};

InventoryItems hub_draw_items_of(FrontEnd& fe) { return InventoryItems(fe.world->garages.items); }

void sprite(Ui& ui, int32_t image, float x, float y, uint32_t code, uint32_t colour = 0xFFFFFFFFu, uint32_t flags = 0,
            float opacity = 1) {
  ui_draw_sprite(ui, image, x, y, code, colour, flags, opacity);
}

float now(const Ui& ui) { return static_cast<float>(ui.frame_counter); }

void draw_title(Ui& ui, const AssembleState& a) {
  int32_t title = -1;
  if (a.list == 2) {
    title = a.side == 0 ? 1071 : 1066;
  } else if (a.list == 3) {
    title = a.side == 0 ? 1072 : 1067;
  } else {
    title = ui_table_int(ui, kHubDrawFile, "garage_category_places", a.list, -1);
  }
  if (title >= 0) sprite(ui, title, 117, 122, 263);
}

// The marks at the right of a list row.
void slot_row(Ui& ui, const AssembleState& a, const GarageEntry& e, int32_t garage, int32_t type, float y,
              uint32_t colour, bool fits) {
  // Type 3 stands for an entry shown with no garage number, 0 for a number alone, and 1 or 2 for a
  // number with the mark of weapon side a or b.
  if (type == 3) {
    sprite(ui, 983, 321, y, 264);
  } else {
    sprite(ui, 983, 321, y, 262);
    // The number takes the row's colour when it is the garage being edited and the part fits;
    // other garages' numbers stay grey.
    if (garage >= 0 && garage <= 9) sprite(ui, 984 + garage, 321, y, 263, garage == a.garage && fits ? colour : kGrey);
    if (type == 2 || type == 1) {
      sprite(ui, type == 2 ? 1022 : 1031, 297, y, 264, colour);
      if (garage == a.garage) sprite(ui, type == 2 ? 1021 : 1030, 297, y, 265, colour);
    }
  }
  const uint32_t c = e.class_mark;
  // Unsigned, so a negative class mark becomes a large number and draws no icon.
  if (c <= 5) sprite(ui, kClassIcons[c], 50, y - 4, 262);
}

// A chip shows its own name when it has one, its first glyph not being -1. Otherwise the name
// comes from the entry's catalogue row, and without a row it stays empty.
void draw_entry_name(FrontEnd& fe, Ui& ui, const GarageEntry& e, int32_t kind, float y, uint32_t colour, int32_t code) {
  GlyphText name;
  const InventoryItem* item = kind == 4 ? garage_slot_item(hub_draw_items_of(fe), static_cast<int16_t>(e.slot)) : nullptr;
  if (item && item->name[0] != -1) {
    ui_glyphs_from_array(name, item->name, 9);
  } else if (e.row) {
    ui_glyphs_from_array(name, e.row->glyphs.data(), static_cast<int32_t>(e.row->glyphs.size()));
  }
  ui.draw_glyphs(name, 81, y, code, 18, 18, colour, 45, 0);
}

// Stickers are compared as signed bytes, so an id of 204 and a byte held as -52 count as the same
// one.
bool paint_chosen(const AssembleState& a, const GarageEntry& e) {
  return a.list == 6 ? e.part == a.work.colour : static_cast<int8_t>(a.work.sticker) == static_cast<int8_t>(e.part);
}

// One compared figure: the candidate's value against the working garage's.
void compare(Ui& ui, double candidate, double current, float x, float y, int32_t digits, int32_t decimals,
             uint32_t flags, float arrow_x, float none_x) {
  // A negative candidate means there is no figure, and a sprite replaces the number. Otherwise the
  // colour tells direction, not merit: lower is red and higher is blue, so a lighter machine shows
  // its weight in red. Equal values stay white without an arrow.
  if (candidate < 0) {
    sprite(ui, 3704, none_x, y - 8, 262);
    return;
  }
  uint32_t colour = kLightWhite;
  int32_t arrow = -1;
  if (candidate < current) colour = 0xFFFF8080u, arrow = 3602;
  if (candidate > current) colour = 0xFF8080FFu, arrow = 3603;
  ui_draw_number(ui, flags, static_cast<int64_t>(candidate), static_cast<float>(candidate), x, y, 262, colour, digits,
                 decimals, 1, 0);
  if (arrow >= 0) sprite(ui, arrow, arrow_x, y, 262, colour);
}

// The card's comparison column: the machine with the entry put on or taken
// off against the machine as it is.
void draw_comparison(FrontEnd& fe, Ui& ui, const AssembleState& a, const GarageEntry& e, const InventoryItem& shown) {
  const Garages& gs = fe.world->garages;
  const InventoryItems items = hub_draw_items_of(fe);
  // The toggle works on a local copy, so looking at a card changes neither the working garage nor
  // the inventory. For a part already on, the toggle takes it out and the figures show the machine
  // without it.
  Garage candidate = a.work;
  garage_toggle_slot(candidate, a.list, e.slot, e.mark);
  int32_t rows = kCompareRows[a.list];
  // A part that reduces lasers shows that row in place of camouflage: 0x27 becomes 0x47.
  if (a.list == 5 && fe.parts.item_laser_reduction(shown) > 0) rows = (rows & ~kRowCamouflage) | kRowLaser;
  const float x = a.list == 5 ? 319 : 310;
  // y moves down 21 after a row that is drawn, so skipped rows leave no gap. The order of the
  // tests below is the order on the card.
  float y = static_cast<float>(ui_table_int(ui, kHubDrawFile, "part_card_rows_y", a.list, 0));
  const PartsCatalog& cat = fe.parts;
  const Garage& now_g = a.work;
  if (rows & kRowWeight) {
    compare(ui, cat.garage_weight(gs, candidate) / 100, cat.garage_weight(gs, now_g) / 100, x, y, 6, 3, 104, x + 24,
            x + 118);
    y += 21;
  }
  if (rows & kRowCapacity) {
    compare(ui, cat.garage_capacity(items, candidate) / 100, cat.garage_capacity(items, now_g) / 100, x, y, 6, 3, 104,
            x + 24, x + 118);
    y += 21;
  }
  if (rows & kRowDurability) {
    compare(ui, cat.garage_durability(gs, candidate), cat.garage_durability(gs, now_g), x, y, 8, 0, 72, x + 24,
            x + 118);
    y += 21;
  }
  if (rows & kRowSockets) {
    compare(ui, cat.body_sockets(items, candidate), cat.body_sockets(items, now_g), x, y, 8, 0, 72, x + 24, x + 118);
    y += 21;
  }
  if (rows & kRowLaser) {
    compare(ui, cat.garage_laser_reduction(items, candidate), cat.garage_laser_reduction(items, now_g), x, y, 8, 0, 72,
            x + 24, x + 118);
    y += 21;
  }
  if (rows & kRowCamouflage) {
    // Counts of 60 to the unit: 90 is shown as 1.5. The recharge is held at 0 or more because
    // compare would take a negative value for a missing figure; the frames below are not held, so
    // a negative count there does show as missing. Both figures share one line, the second 85 to
    // the left.
    const double recharge = std::max(0.0, cat.garage_camo_recharge(items, candidate) / 60.0);
    const double recharge_now = std::max(0.0, cat.garage_camo_recharge(items, now_g) / 60.0);
    compare(ui, recharge, recharge_now, x, y, 3, 1, 72, x + 24, x + 118);
    compare(ui, cat.garage_camo_frames(items, candidate) / 60.0, cat.garage_camo_frames(items, now_g) / 60.0, x - 85, y,
            3, 1, 72, x - 61, x + 33);
    y += 21;
  }
  const InventoryItem* fitted = garage_slot_item(items, now_g.chip);
  // The chip already fitted is described when there is one; the chip on the card is used when the
  // slot is empty.
  const InventoryItem& chip = fitted ? *fitted : shown;
  if (rows & kRowChipLevel) {
    ui_draw_number(ui, 72, std::abs(chip.tune), 0, x, y, 262, kLightWhite, 2, 0, 1, 0);
    y += 21;
  }
  if (rows & kRowChipName) {
    GlyphText name;
    if (chip.name[0] != -1) {
      ui_glyphs_from_array(name, chip.name, 9);
    } else if (e.row) {
      ui_glyphs_from_array(name, e.row->glyphs.data(), static_cast<int32_t>(e.row->glyphs.size()));
    }
    ui.draw_glyphs(name, 187, 391, 5, 18, 18, kLightWhite, 9, 0);
  }
}

}  // namespace

void garage_hub_slide_init(Ui& ui, GarageHubScreen& h) {
  for (int r = 0; r < 2; ++r) {
    ui_slide_init(h.menu_slide[r], 6, kSlideStart[r]);
    h.menu_slide[r].start_frame = static_cast<int32_t>(ui.frame_counter);
  }
}

// Layout 0 is the tall card of the list, layout 1 the short one of a single part. The top, middle
// and bottom pieces start from one common point, near the middle of the card.
void garage_card_anim_start(Ui& ui, GarageHubScreen& h, int32_t layout) {
  UiAnim* anims = layout == 0 ? h.list_card : h.page_card;
  const float top_h = static_cast<float>(ui.sprite_height(982)), mid_h = static_cast<float>(ui.sprite_height(972));
  const int32_t from_x = ui.sprite_width(972) / 2 + 40;
  const int32_t from_y = layout == 1 ? static_cast<int32_t>(top_h) + 180
                                     : static_cast<int32_t>(top_h) + (269 - static_cast<int32_t>(top_h)) / 2 + 156;
  // Stretches the middle piece to the height it must fill: 48 on the short card, and from under
  // the top piece down to 387 on the tall one. With a top 20 high that is 387 - 138 = 249. A
  // missing height gives scale 1 and avoids a division by zero.
  const float mid_scale = mid_h > 0 ? (layout == 1 ? 48 / mid_h : (387 - (top_h + 118)) / mid_h) : 1;
  const int32_t images[3] = {982, 972, 973};
  for (int i = 0; i < 3; ++i) {
    ui_anim_init(anims[i], images[i], 5, 10);
    ui.anim_start(anims[i], 1, i == 1 ? mid_scale : 1, true, from_x, from_y);
  }
}

// Must agree with the heights used in garage_card_anim_start, or the pieces no longer meet.
// Positions are centres, hence the halves. The result tells that the middle piece is still moving,
// and garage_draw_part_list holds back its rows until then.
bool frontend_place_card_sprites(Ui& ui, GarageHubScreen& h, int32_t layout) {
  UiAnim* anims = layout == 0 ? h.list_card : h.page_card;
  const float top_h = static_cast<float>(ui.sprite_height(982)), bottom_h = static_cast<float>(ui.sprite_height(973));
  const float x = static_cast<float>(ui.sprite_width(982)) / 2 + 40;
  const float base = top_h + 118;
  ui.draw_anim(anims[0], x, top_h / 2 + 118, 261);
  const bool running = ui.draw_anim(anims[1], x, layout == 1 ? base + 24 : base + (387 - base) / 2, 261);
  ui.draw_anim(anims[2], x, layout == 1 ? base + 48 + bottom_h / 2 : 386 + bottom_h / 2, 261);
  return running;
}

// Bit 1 of mode makes the current menu cell pulse, as in the menu phase; bit 2 lays sprite 1032
// over the menu while a list, card or question is up. Mode 0 has neither.
void garage_hub_draw(FrontEnd& fe, Ui& ui, GarageHubScreen& h, uint32_t mode) {
  World& w = *fe.world;
  const AssembleState& a = h.assemble;
  const Garage& work = a.work;
  ui_draw_day_counter(ui, w, 264);
  ui_draw_money_counter(ui, w, 264);
  const int32_t plate = ui_table_int(ui, kHubDrawFile, "garage_plates", a.garage % 10, -1);
  if (plate >= 0) sprite(ui, plate, 41, 121, 258);
  ui_draw_number(ui, 72, fe.parts.sockets_used(hub_draw_items_of(fe), work), 0, 548, 132, 262, kLightWhite, 2, 0, 1, 0);
  ui_draw_number(ui, 72, fe.parts.body_sockets(hub_draw_items_of(fe), work), 0, 574, 132, 262, kLightWhite, 2, 0, 1, 0);
  if (w.garages.selected >= 0) ui.draw_selected_garage_plate(w, h.plate_time, 378, 257, false);
  for (int r = 0; r < 2; ++r) ui.draw_slide_in(h.menu_slide[r], 6, 24, 257, 212.0f + 45.0f * r, kCellX, kUnlit[r]);
  sprite(ui, kLit[h.row][h.column], static_cast<float>(h.menu_slide[h.row].x[h.column]), 212.0f + 45.0f * h.row, 258,
         kHubDrawGold, (mode & 1) ? kUiSoftPulse : 0u);
  for (int32_t c = 0; c < kHubCategories; ++c) {
    if (h.enabled[c]) continue;
    // The points begin at element 1 as x, y pairs, so category 6 reads elements 13 and 14. A
    // missing value reads -1 and the mark is left out.
    const int32_t x = ui_table_int(ui, kHubDrawFile, "assemble_points", 2 * c + 1, -1);
    const int32_t y = ui_table_int(ui, kHubDrawFile, "assemble_points", 2 * c + 2, -1);
    if (x >= 0 && y >= 0) sprite(ui, 1034, static_cast<float>(x), static_cast<float>(y), 259);
  }
  if (mode & 2) sprite(ui, 1032, 72, 212, 260);
  if (const LayoutTable* t = ui_find_table(ui, kHubDrawFile, "garage_sprites")) {
    // Works on a copy because an entry is added: the list is passed as a bare pointer, and the
    // default slot at its end stops the drawing.
    std::vector<SpriteSlot> slots = t->sprite_slots;
    slots.push_back(SpriteSlot{});
    ui_draw_sprite_list(ui, slots.data());
  }
  GlyphText name;
  ui_glyphs_from_array(name, work.name, 9);
  ui.draw_glyphs(name, 444, 265, 1, 18, 18, kLightWhite, 9, 0);
  sprite(ui, 980, 349, 235, 257);
  sprite(ui, 981, 450, 307, 258);
  sprite(ui, 981, 382, 307, 258);
  InventoryItem paint;
  paint.kind = kPartSticker;
  paint.part = work.sticker;
  const int32_t sticker =
      work.sticker <= 204 && fe.parts.paint(kPartSticker, work.sticker) ? parts_sticker_sprite(fe.parts, paint) : -1;
  if (sticker >= 0) {
    sprite(ui, sticker, 518, 307, 259);
  } else {
    sprite(ui, 981, 518, 307, 258);
  }
  if (a.class_mark < 3 || a.class_mark > 6) {
    paint.kind = kPartColour;
    paint.part = work.colour;
    const int32_t swatch = parts_color_sprite(fe.parts, paint);
    if (swatch >= 0) sprite(ui, swatch, 450, 307, 259);
  }
  if (const InventoryItem* chip = garage_slot_item(hub_draw_items_of(fe), work.chip)) {
    const int32_t family = parts_chip_family_sprite(fe.parts, *chip);
    if (family >= 0) sprite(ui, family, 382, 307, 259);
  }
  garage_stand_draw(ui, fe.stand);
  const int32_t st = a.status;
  // One warning at a time except for the last two. A missing core hides the others; unarmed and
  // overweight together stand side by side at 371 and 487, and either alone sits at 432. An empty
  // garage gets none.
  if (!(st & kGarageEmpty)) {
    if (st & kGarageCoreMissing) {
      sprite(ui, 1041, 432, 172, 257);
    } else if ((st & kGarageUnarmed) && (st & kGarageOverweight)) {
      sprite(ui, 1042, 371, 178, 257);
      sprite(ui, 1043, 487, 178, 257);
    } else if (st & kGarageUnarmed) {
      sprite(ui, 1042, 432, 178, 257);
    } else if (st & kGarageOverweight) {
      sprite(ui, 1043, 432, 178, 257);
    }
  }
  ui_timeline_draw(ui, h.timeline);
  ui_music_ticker_draw(ui, h.music);
}

// Slots 0 to 2 belong to the name key and 3 to 5 to the price key, the third of each being the
// direction mark. They start grey, then the active three turn white. Sorted by price with order 0,
// slots 3 to 5 are white and slot 5 gets sprite 3170.
void garage_draw_sort_marks(Ui& ui, const GarageHubScreen& h) {
  const LayoutTable* t = ui_find_table(ui, kHubDrawFile, "garage_page_sort_marks_sprites");
  if (!t || t->sprite_slots.empty() || h.assemble.list > 7) return;
  std::vector<SpriteSlot> slots = t->sprite_slots;
  for (size_t i = 0; i < slots.size() && i < 6; ++i) slots[i].color = kGrey;
  if (slots.size() > 5) slots[2].sprite = slots[5].sprite = 3171;
  const GarageList& list = h.assemble.lists[h.assemble.list];
  const size_t first = list.sort_key == GarageList::kByName ? 0 : 3;
  for (size_t i = first; i < first + 3 && i < slots.size(); ++i) slots[i].color = 0xFFFFFFFFu;
  if (list.sort_order == 0 && first + 2 < slots.size()) slots[first + 2].sprite = 3170;
  slots.push_back(SpriteSlot{});
  ui_draw_sprite_list(ui, slots.data());
}

void garage_draw_part_list(FrontEnd& fe, Ui& ui, GarageHubScreen& h) {
  AssembleState& a = h.assemble;
  if (a.list > 7) return;
  if (frontend_place_card_sprites(ui, h, 0)) return;
  ui_draw_framed_icon(ui, 281, 381, 262, 3132, 19);
  for (float y : {164.0f, 202.0f, 240.0f, 278.0f, 316.0f, 354.0f}) sprite(ui, 975, 51, y, 262);
  sprite(ui, 976, 43, 144.0f + 38.0f * a.cursor, 263, 0xFFFFFFFFu, kUiPulse);
  const GarageList& list = a.lists[a.list];
  const int32_t count = static_cast<int32_t>(list.entries.size());
  if (count > 6) {
    if (a.top > 0) sprite(ui, 971, 184, 136, 264, 0xFFFFFFFFu, kUiBlink);
    // With 9 entries and top at 3 the last one is already visible, 3 + 6 being no less than 9, so
    // the lower arrow goes.
    if (a.top + 6 < count) sprite(ui, 970, 184, 371, 264, 0xFFFFFFFFu, kUiBlink);
  }
  draw_title(ui, a);
  float y = 156;
  for (int32_t i = 0; i < std::min(count, 6); ++i) {
    const int32_t at = a.top + i;
    if (at >= count) break;
    const GarageEntry& e = list.entries[static_cast<size_t>(at)];
    if (e.part < 0 || e.part >= kCatalogueRows[a.list]) continue;
    int32_t garage = e.garage, type = 0;
    uint32_t colour = kLightWhite;
    bool fits = true;
    if (a.list <= 5) {
      fits = fe.parts.can_fit(hub_draw_items_of(fe), a, e);
      const bool here = e.garage == a.garage;
      // The order of the tests differs: a part of this garage that does not fit is grey in lists 0
      // to 3 but gold in lists 4 and 5.
      if (a.list <= 3) {
        colour = !fits ? kDarkGrey : here ? kHubDrawGold : kLightWhite;
      } else {
        colour = here ? kHubDrawGold : fits ? kLightWhite : kDarkGrey;
      }
      type = e.garage < 0 || e.garage > 9 ? 3 : (a.list == 2 || a.list == 3) ? (e.mark == 1 ? 2 : 1) : 0;
    } else {
      // Paints are not tied to one garage, so the chosen one borrows the number of the garage
      // being edited and the rest show none.
      const bool chosen = paint_chosen(a, e);
      type = chosen ? 0 : 3;
      colour = chosen ? kHubDrawGold : kLightWhite;
      garage = a.garage;
    }
    slot_row(ui, a, e, garage, type, y, colour, fits);
    draw_entry_name(fe, ui, e, a.list, y, colour, 7);
    y += 38;
  }
}

void garage_draw_side_choice(Ui& ui, GarageHubScreen& h) {
  const AssembleState& a = h.assemble;
  // Runs from 0 to 1 over 8 frames: the icons rise 45 in the first half and part by 22.5 in the
  // second. After 2 frames they are up 22.5 and together, after 6 fully up and 11.25 apart from x.
  const float t = std::min(1.0f, (now(ui) - static_cast<float>(h.list_time)) * 0.125f);
  const float rise = std::min(1.0f, 2 * t) * 45;
  const float spread = std::clamp(2 * (t - 0.5f), 0.0f, 1.0f) * 22.5f;
  // Restarting the blink until the icons rest makes the pulse begin from its start afterwards.
  if (t < 1) ui.blink_base = ui.frame_counter;
  const bool arms = a.list == 2;
  const float x = arms ? 117.5f : 162.5f;
  sprite(ui, arms ? 999 : 1005, x + spread, 215 - rise, 259);
  sprite(ui, arms ? 997 : 1003, x - spread, 215 - rise, 259);
  const int32_t lit = arms ? (a.side == 0 ? 1000 : 998) : (a.side == 0 ? 1006 : 1004);
  sprite(ui, lit, a.side == 0 ? x + spread : x - spread, 215 - rise, 260, kHubDrawGold, kUiSoftPulse);
}

void garage_draw_category_page(FrontEnd& fe, Ui& ui, GarageHubScreen& h) {
  AssembleState& a = h.assemble;
  // Reaches 1 after 8 frames. Until then the card and its labels are drawn, while the name, title
  // and figures wait.
  const float alpha = std::min(1.0f, (now(ui) - static_cast<float>(h.card_time)) * 0.125f);
  frontend_place_card_sprites(ui, h, 1);
  if (alpha >= 1) {
    ui_draw_framed_icon(ui, 281, 189, 262, 3132, 19);
    sprite(ui, 976, 43, 144, 263, 0xFFFFFFFFu, kUiSoftPulse);
    sprite(ui, 975, 51, 164, 262);
    draw_title(ui, a);
  }
  if (a.list > 7) return;
  GarageList& list = a.lists[a.list];
  const int32_t at = a.top + a.cursor;
  if (at < 0 || at >= static_cast<int32_t>(list.entries.size())) return;
  GarageEntry& e = list.entries[static_cast<size_t>(at)];
  // Must come before draw_comparison, which passes the mark on as the weapon side to toggle.
  if (a.list == 2 || a.list == 3) e.mark = a.side;
  InventoryItem item;
  if (a.list <= 5) {
    if (const InventoryItem* it = garage_slot_item(hub_draw_items_of(fe), static_cast<int16_t>(e.slot))) item = *it;
  } else {
    item.garage = -1;
    item.kind = static_cast<int16_t>(a.list);
    item.part = static_cast<int16_t>(e.part);
  }
  const int32_t mark = AssembleState::entry_mark(a, e);
  const uint32_t colour = mark == 3 ? kLightWhite : kHubDrawGold;
  if (alpha >= 1) draw_entry_name(fe, ui, e, a.list, 156, colour, 5);
  sprite(ui, 1054, 14, 188, 261, 0xFFFFFFFFu, 0, 0.7f * alpha);
  const bool laser = a.list == 5 && fe.parts.item_laser_reduction(item) > 0;
  sprite(ui, laser ? 1060 : kCardLabels[a.list], 51, 198, 262);
  if (e.garage == a.garage) {
    sprite(ui, 974, 69, 132, 265, kGrey);
    sprite(ui, 974, 69, 132, 266, kHubDrawGold, kUiSoftPulse);
  }
  slot_row(ui, a, e, a.garage, mark, 156, mark == 3 ? 0xFFFFFFFFu : kHubDrawGold, true);
  if (alpha < 1) return;
  const float x = a.list == 4 ? 261 : a.list == 5 ? 319 : 310;
  garage_draw_item_card(ui, fe.parts, item, x, 227, 21, 290, 244, 262, true);
  draw_comparison(fe, ui, a, e, item);
}
