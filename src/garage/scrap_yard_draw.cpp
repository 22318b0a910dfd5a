// The used-machine market's pictures and pointer areas: the top menu's
// ring, the parts pages' frame, tabs, cards and list, the chip pages on the
// shared carousel, and the used page with its sub-menu and garage strip.
#include <algorithm>
#include <cmath>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/garage/garage_screens.h"
#include "src/garage/scrap_yard.h"
#include "src/world/world.h"

namespace {

// Draws one frame of the market from the screen record's mode and the phase the caller passes, and
// works out the rectangles that the pointer is tested against. Drawing is not passive: the header
// slide, the turning sprites, the tab strip and the used machines' x places advance inside the
// draw helpers, so a second draw in one frame would double their speed. Image numbers come largely
// from layout tables, with -1 standing for a missing entry. The rectangle functions repeat the
// positions used for drawing, so a picture and its pointer area have to be moved together.
constexpr const char* kScrapDrawFile = "scrap_yard";
constexpr uint32_t kScrapDrawGold = 0xFFFFD300u;
constexpr uint32_t kScrapDrawLightWhite = 0xFFF0F0F0u;
constexpr uint32_t kScrapDrawDark = 0xFF333333u;
constexpr uint32_t kScrapDrawOrange = 0xFFFF9400u;
// Resting x of the four tab columns. Both slides get the same array, so an upper and a lower tab
// line up once they have stopped.
constexpr int32_t kScrapDrawTabX[4] = {125, 170, 215, 260};
// The 2915 at 434, 323 near the end is also what shop_wild_chips_update builds its leave rectangle
// from, so the two places change together. The wrap setting is overwritten in draw_chips for the
// mode at hand.
constexpr ChipCarouselLook kMarketLook{145,  0,    2937, 2933, 2920, 2918, 2923, 2926, 2917,
                                       2922, 2912, 121,  284,  2915, 2916, 434,  323};

void scrap_draw_sprite(Ui& ui, int32_t image, float x, float y, uint32_t layer, uint32_t colour = 0xFFFFFFFFu,
            uint32_t flags = 0) {
  ui_draw_sprite(ui, image, x, y, layer, colour, flags, 1);
}

// Checks n against the length m before the table is read, so callers may pass a raw cursor: 6 in a
// table of 6 gives -1, the same as an entry the table lacks.
int32_t scrap_draw_value(Ui& ui, const char* table, int32_t n, int32_t m) {
  if (n < 0 || n >= m) return -1;
  return ui_table_int(ui, kScrapDrawFile, table, n, -1);
}

// Draws a layout table from entry first onwards, with its first remaining picture replaced if
// first_sprite is not negative. The chip page skips two entries this way when selling, and the
// menu puts the current item's icon in the first place.
void sprite_list(Ui& ui, const char* table, size_t first, int32_t first_sprite = -1) {
  std::vector<SpriteSlot> slots;
  ui_table_slots(slots, ui, kScrapDrawFile, table);
  // Nothing is left to draw past the skipped entries. The return also guarantees that slots[0]
  // exists below.
  if (slots.size() <= first) return;
  slots.erase(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(first));
  if (first_sprite >= 0) slots[0].sprite = first_sprite;
  // The list is handed over as a bare pointer with no count, so a default slot has to close it.
  slots.push_back(SpriteSlot{});
  ui_draw_sprite_list(ui, slots.data());
}

void counters(FrontEnd& fe, Ui& ui) {
  if (!fe.world) return;
  ui_draw_day_counter(ui, *fe.world, 264);
  ui_draw_money_counter(ui, *fe.world, 264);
}

void tail(Ui& ui, ScrapYardScreen& s) {
  ui_timeline_draw(ui, s.timeline);
  ui_music_ticker_draw(ui, s.music);
}

// Reads number i of the table's first row. draw_menu takes 3 to 8 for the six ring items and 9 to
// 14 for the picture of the chosen one; a missing table or a short row gives -1.
int32_t menu_row_sprite(Ui& ui, int32_t i) {
  const LayoutTable* t = ui_find_table(ui, kScrapDrawFile, "scrap_yard_menu_rows");
  if (!t || t->row_numbers.empty() || i < 0 || static_cast<size_t>(i) >= t->row_numbers[0].size()) return -1;
  return static_cast<int32_t>(t->row_numbers[0][static_cast<size_t>(i)]);
}

void turning(Ui& ui, ScrapYardScreen& s) {
  // One angle serves the three sprites, so they turn in step. At 0.01 radian a call a full turn
  // takes about 629 calls.
  s.turn_angle += 0.01f;
  if (s.turn_angle > 6.2831855f) s.turn_angle = 0;
  const struct {
    int32_t image;
    float x, y;
    uint32_t layer;
  } parts[3] = {{2978, 102, 179, 2}, {2979, 347, 182, 2}, {2980, 374, 155, 3}};
  for (const auto& p : parts) {
    SpriteDraw d;
    ui_sprite_draw(d, ui, p.image);
    d.pos[0] = p.x;
    d.pos[1] = p.y;
    d.angle = s.turn_angle;
    d.layer = p.layer;
    ui_submit_sprite(ui, d);
  }
}

// Waits out header_delay, then moves the picture right by 20 a call and stops at 0. From the -400
// and 20 that shop_wild_setup_mode sets, that is 20 calls of waiting and 20 of sliding.
// shop_wild_used_list_update holds back input until both fields have run out, so the used page
// depends on this being called.
void header(Ui& ui, ScrapYardScreen& s, int32_t image, uint32_t layer) {
  if (s.header_delay > 0)
    --s.header_delay;
  else
    s.header_x = std::min(0, s.header_x + 20);
  scrap_draw_sprite(ui, image, static_cast<float>(s.header_x), 116, layer);
}

void draw_menu(FrontEnd& fe, Ui& ui, ScrapYardScreen& s) {
  ui.draw_ticker(s.menu_lines[std::clamp(s.menu_cursor, 0, 5)], 0xFF3C3C3Cu, 263);
  if (fe.world) ui.draw_selected_garage_plate(*fe.world, s.plate_start, 399, 258, false);
  int32_t items[6];
  for (int32_t i = 0; i < 6; ++i) items[i] = menu_row_sprite(ui, 3 + i);
  // The ring's last argument counts down from 8 as ring_frames grows, and is 0 at rest. The large
  // picture of the chosen item is left out during a turn.
  ui_draw_item_ring(ui, items, 6, s.menu_cursor, s.menu_shown, s.ring_turning ? 8 - s.ring_frames : 0);
  if (!s.ring_turning) scrap_draw_sprite(ui, menu_row_sprite(ui, 9 + s.menu_cursor), 262, 139, 4);
  counters(fe, ui);
  sprite_list(ui, "scrap_yard_menu_sprites", 0, scrap_draw_value(ui, "scrap_yard_menu_icons", s.menu_cursor, 6));
  tail(ui, s);
}

void draw_tabs(FrontEnd& fe, Ui& ui, ScrapYardScreen& s, bool selling, bool lit) {
  if (fe.world) ui.draw_selected_garage_plate(*fe.world, s.plate_start, 378, 2, false);
  sprite_list(ui, selling ? "scrap_yard_part_sell_frame_sprites" : "scrap_yard_part_buy_frame_sprites", 0);
  turning(ui, s);
  header(ui, s, 2884, 4);
  int32_t top[4], bottom[4];
  for (int32_t i = 0; i < 4; ++i) {
    top[i] = scrap_draw_value(ui, "scrap_yard_frame_top", i, 4);
    bottom[i] = scrap_draw_value(ui, "scrap_yard_frame_bottom", i, 4);
  }
  // Both slides are drawn before the highlight, which takes its x from the slide record and not
  // from the resting places, so it travels with its tab.
  ui.draw_slide_in(s.upper_slide, 4, 24, 4, 264, kScrapDrawTabX, top);
  ui.draw_slide_in(s.lower_slide, 4, 24, 4, 309, kScrapDrawTabX, bottom);
  const int32_t x = std::clamp(s.tab_x, 0, 3);
  const float fx = static_cast<float>(s.tab_row == 0 ? s.upper_slide.x[x] : s.lower_slide.x[x]);
  // This table runs row by row: column 2 of the lower row is entry 2 + 4 = 6. The pointer
  // rectangles run column by column, where the same tab is 2 x 2 + 1 = 5, so the two indices can't
  // be swapped.
  scrap_draw_sprite(ui, scrap_draw_value(ui, "scrap_yard_frame_lit", s.tab_x + 4 * s.tab_row, 8), fx, s.tab_row == 0 ? 264.0f : 309.0f, 5,
         kScrapDrawGold, lit ? 0x2000u : 0u);
  counters(fe, ui);
  tail(ui, s);
}

void draw_tab_pictures(Ui& ui, ScrapYardScreen& s, bool selling, bool moving) {
  if (selling) {
    scrap_draw_sprite(ui, 2891, 405, 176, 2);
    scrap_draw_sprite(ui, 2892, 426, 304, 4, 0xFFFFFFFFu, 0x4000);
  } else {
    scrap_draw_sprite(ui, 2883, 407, 173, 2);
  }
  // The strip gains 0.25 a call while the tabs take input and stands still otherwise. A picture
  // lasts 112 units, or 448 calls: at 140 the division gives picture 1 and the remainder 28 puts
  // the first moving sprite at y 298 - 28 = 270.
  if (moving) s.tab_strip += 0.25f;
  scrap_draw_sprite(ui, scrap_draw_value(ui, "scrap_yard_tab_pictures", static_cast<int32_t>(s.tab_strip / 112) % 3, 3), 438, 206, 3);
  const float y = 298 - std::fmod(s.tab_strip, 112.0f);
  for (float yy : {y, y + 112}) {
    SpriteDraw d;
    ui_sprite_draw(d, ui, 2882);
    d.pos[0] = 424;
    d.pos[1] = yy;
    d.layer = 4;
    ui_submit_sprite_clipped(ui, d, 424, 202, 560, 298);
  }
}

// Draws the list card on the left and the detail card on the right. The card animations are
// submitted first and report whether they still run; the list, the price and the item's details
// wait until the left card has finished opening. Kind 5 has its own right-hand card images and
// heights.
void draw_part_cards(FrontEnd& fe, Ui& ui, ScrapYardScreen& s, bool selling, bool lit, bool with_cursor) {
  GarageList& list = shop_wild_page_list(s);
  const int32_t count = static_cast<int32_t>(list.entries.size());
  const bool options = s.list_kind == 5;
  scrap_draw_sprite(ui, 2854, 125, 264, 6, 0x64FFFFFFu);
  UiAnim& left = s.card_anims[0];
  left.image = selling ? 2905 : 2860;
  const float lw = static_cast<float>(ui.sprite_width(left.image)),
              lh = static_cast<float>(ui.sprite_height(left.image));
  // Half the sprite's size is added because the animation is placed by its centre; 40 or 70 and
  // 194 are the card's left and top edges.
  const bool left_running = ui.draw_anim(left, lw / 2 + (selling ? 40 : 70), lh / 2 + 194, 257);
  if (!left_running) {
    scrap_draw_sprite(ui, scrap_draw_value(ui, "scrap_yard_card_left", s.tab, 8), 117, 198, 258);
    if (with_cursor) {
      if (selling)
        scrap_draw_sprite(ui, 2906, 43, 220.0f + 38.0f * s.list_row, 258, 0xFFFFFFFFu, lit ? 0x2000u : 0u);
      else
        scrap_draw_sprite(ui, 2861, 73, 221.0f + 38.0f * s.list_row, 258, 0xFFFFFFFFu, lit ? 0x2000u : 0u);
    }
    if (lit) ui_draw_framed_icon(ui, selling ? 281.0f : 263.0f, 381, 260, 3133, 19);
  }
  // The images are chosen again on each call because list_kind changes with the tab, while
  // shop_wild_setup_mode initialises the animations once per mode.
  s.card_anims[1].image = options ? 2880 : 2862;
  s.card_anims[2].image = options ? 2881 : 2863;
  const float w2 = static_cast<float>(ui.sprite_width(s.card_anims[2].image));
  const float h2 = static_cast<float>(ui.sprite_height(s.card_anims[2].image));
  ui.draw_anim(s.card_anims[2], w2 / 2 + 377, h2 / 2 + (options ? 172 : 99), 5);
  const float w1 = static_cast<float>(ui.sprite_width(s.card_anims[1].image));
  const float h1 = static_cast<float>(ui.sprite_height(s.card_anims[1].image));
  const bool right_running = ui.draw_anim(s.card_anims[1], w1 / 2 + 377, h1 / 2 + 99 + (options ? 73 : 0), 257);
  if (!right_running) {
    const float y = options ? 179 : 197;
    const bool sell_options = selling && options;
    scrap_draw_sprite(ui, 2872, 390, y, sell_options ? 6 : 257);
    scrap_draw_sprite(ui, 2872, 390, y, sell_options ? 7 : 258, kScrapDrawGold, 0x4000);
    if (s.list_kind == 6 || s.list_kind == 7) scrap_draw_sprite(ui, 2864, 445, 112, 6);
  }
  // The empty list has to leave here: the entry indices below are taken modulo count, which would
  // divide by zero.
  if (left_running || count == 0) return;
  const float ax = selling ? 184 : 194;
  // The arrows show that rows are hidden above or below the four visible ones. With six entries
  // the lower arrow goes at list_top 2, since 2 + 4 is no longer below 6.
  if (count > 4) {
    if (s.list_top > 0) scrap_draw_sprite(ui, 2833, ax, 212, 258, 0xFFFFFFFFu, lit ? 0x2000u : 0u);
    if (s.list_top + 4 < count) scrap_draw_sprite(ui, 2832, ax, 371, 258, 0xFFFFFFFFu, lit ? 0x2000u : 0u);
  }
  for (int32_t n = 0; n < std::min(count, 4); ++n) {
    const GarageEntry& e = list.entries[static_cast<size_t>((n + s.list_top) % count)];
    const float y = 232.0f + 38.0f * static_cast<float>(n);
    GlyphText name;
    if (e.row) ui_glyphs_from_array(name, e.row->glyphs.data(), static_cast<int32_t>(e.row->glyphs.size()));
    ui.draw_glyphs(name, selling ? 81.0f : 116.0f, y, 0, 18, 18, 0xFFC0C0C0u, 45, 0);
    if (e.class_mark >= 0 && e.class_mark <= 7)
      scrap_draw_sprite(ui, scrap_draw_value(ui, "scrap_yard_class_marks", e.class_mark, 8), selling ? 50.0f : 80.0f, 228.0f + 38.0f * n,
             259);
    // A part in use is marked with the garage in its own entry. Paint belongs to no single garage,
    // so the ten garages are searched for it instead.
    if (selling) {
      const bool paint = s.list_kind == 6 || s.list_kind == 7;
      if (!paint && e.garage >= 0 && e.garage <= 9)
        scrap_draw_sprite(ui, scrap_draw_value(ui, "scrap_yard_sell_garage_marks", e.garage, 11), 321, y, 259, kScrapDrawGold);
      if (paint && fe.world && garage_paint_in_use(*fe.world, s.list_kind, e.part)) scrap_draw_sprite(ui, 2893, 321, y, 259);
    }
  }
  // The chosen entry is the visible row plus the scroll offset: row 2 with list_top 3 is entry 5.
  // cursor_entry in the pages uses the same sum for the trade, so the card shows what would be
  // bought or sold.
  const GarageEntry& e = list.entries[static_cast<size_t>((s.list_row + s.list_top) % count)];
  // A temporary item that belongs to no garage, filled from the list entry so that stock and owned
  // parts go through the same card drawing. It never enters the inventory.
  InventoryItem item;
  item.garage = -1;
  item.tune = static_cast<int8_t>(e.tune);
  item.kind = static_cast<int16_t>(s.list_kind);
  item.part = static_cast<int16_t>(e.part);
  if (options)
    scrap_draw_sprite(ui, fe.parts.item_laser_reduction(item) > 0 ? 2869 : 2868, 378, 209, 6);
  else
    scrap_draw_sprite(ui, scrap_draw_value(ui, "scrap_yard_card_right", s.tab, 8), 378, 244, 6);
  garage_draw_item_card(ui, fe.parts, item, 560, options ? 211 : 246, 21, 452, 119, 257, false);
  if (s.tab <= 3) garage_stand_draw(ui, fe.stand);
  // Without a world the divisor is 1, which leaves the price undivided. The price uses the same
  // function and inputs as shop_wild_list_update does on accept, so the figure shown is the figure
  // traded.
  const uint8_t d = fe.world ? static_cast<uint8_t>(fe.world->story.shop_divisor) : 1;
  ui.draw_money(parts_shop_price(fe.parts, d, s.list_kind, e.part, e.tune, selling), 559, options ? 180 : 198, 257, 9,
                kScrapDrawLightWhite);
}

// Turns either the owned chips or the day's offers into carousel entries on each call, priced for
// the current direction, so a sale shows as soon as the lists are rebuilt. Offers carry slot -1
// because they are not in the inventory yet.
void draw_chips(FrontEnd& fe, Ui& ui, ScrapYardScreen& s, bool active, bool selling) {
  if (fe.world) ui.draw_selected_garage_plate(*fe.world, s.plate_start, 378, 2, false);
  sprite_list(ui, "scrap_yard_sprites", selling ? 2 : 0);
  counters(fe, ui);
  const uint8_t d = fe.world ? static_cast<uint8_t>(fe.world->story.shop_divisor) : 1;
  std::vector<ChipCarouselEntry> entries;
  if (selling) {
    for (const GarageEntry& e : s.sell_lists[4].entries) {
      ChipCarouselEntry c{e.part, e.tune, e.slot, {}, parts_shop_price(fe.parts, d, 4, e.part, e.tune, true)};
      const InventoryItem* it =
          fe.world && e.slot >= 0 && e.slot < kInventorySlots ? &fe.world->garages.items[e.slot] : nullptr;
      // An owned chip shows its own name unless the first glyph is -1, which marks an empty name;
      // then the catalogue row's name is used.
      if (it && it->name[0] != -1)
        c.name.assign(it->name, it->name + 9);
      else if (e.row)
        c.name = e.row->glyphs;
      entries.push_back(std::move(c));
    }
  } else {
    for (const ChipOffer& o : s.chip_offers) {
      ChipCarouselEntry c{o.chip, o.tune, -1, {-1}, parts_shop_price(fe.parts, d, 4, o.chip, o.tune, false)};
      if (o.chip >= 0 && static_cast<size_t>(o.chip) < fe.parts.chips.size())
        c.name = fe.parts.chips[static_cast<size_t>(o.chip)].name.glyphs;
      entries.push_back(std::move(c));
    }
  }
  ChipCarouselLook look = kMarketLook;
  // Owned chips stop at the ends, while the offers run round. This has to agree with the wrap
  // argument shop_wild_chips_update passes to the carousel's input.
  look.wrap = selling ? 0 : 1;
  garage_chip_carousel_draw(ui, fe.parts, look, s.carousel, entries, active, active);
  ui.draw_ticker(s.help_line, 0xFFC0C0C0u, 263);
  tail(ui, s);
}

void draw_chip_buttons(Ui& ui, const ScrapYardScreen& s, bool selling) {
  // Both buttons have their lit picture at the next image number, so the choice adds 1 to one of
  // them. The places match the rectangles in shop_wild_chip_confirm_update.
  scrap_draw_sprite(ui, (selling ? 2924 : 2907) + (s.choice == 0 ? 1 : 0), 358, 323, 261);
  scrap_draw_sprite(ui, 2909 + (s.choice == 1 ? 1 : 0), 468, 323, 261);
}

void draw_used(FrontEnd& fe, Ui& ui, ScrapYardScreen& s, bool lit) {
  sprite_list(ui, "scrap_yard_used_sprites", 0);
  turning(ui, s);
  garage_stand_draw(ui, fe.stand);
  header(ui, s, 3032, 257);
  // Fades the picture in during the header's wait: the alpha is (20 - delay) x 12.75, so a delay
  // of 10 gives 127 and a delay of 0 gives 255.
  scrap_draw_sprite(ui, 3021, 0, 337, 4,
         static_cast<uint32_t>(std::clamp((20 - s.header_delay) * 12.75f, 0.0f, 255.0f)) << 24 | 0xFFFFFFu);
  if (fe.world) ui.draw_selected_garage_plate(*fe.world, s.plate_start, 284, 257, false);
  std::vector<double> places;
  ui_table_values(places, ui, kScrapDrawFile, "scrap_yard_used_places", 14);
  const int32_t count = static_cast<int32_t>(s.used_offers.size());
  // One more turn than there are offers, for the leave picture. The row is packed against the last
  // of seven places: two offers take places 4 and 5 and leave takes 6. More than six offers would
  // make p negative, which the cap in shop_wild_make_used_list prevents.
  for (int32_t i = 0; i <= count; ++i) {
    const int32_t p = 6 - count + i;
    const int32_t to = static_cast<int32_t>(places[static_cast<size_t>(2 * p)]);
    // Each place moves right by 20 a call and stops at the table's x.
    s.used_places_x[p] = std::min(to, s.used_places_x[p] + 20);
    const float x = static_cast<float>(s.used_places_x[p]),
                y = static_cast<float>(places[static_cast<size_t>(2 * p + 1)]);
    const int32_t image =
        i < count ? scrap_draw_value(ui, "scrap_yard_part_sprites", 2 * s.used_offers[static_cast<size_t>(i)].build.leg, 92)
                  : 2977;
    scrap_draw_sprite(ui, image, x, y, 257);
    // The chosen machine's highlight is the image numbered one below its own. The test keeps a
    // missing image, -1, from becoming -2.
    if (i == s.used_cursor && image >= 0) scrap_draw_sprite(ui, image - 1, x, y, 258, 0xFFFFFFFFu, lit ? 0x2000u : 0u);
  }
  if (s.used_cursor < count) {
    const UsedMachineOffer& o = s.used_offers[static_cast<size_t>(s.used_cursor)];
    // The card grows over ten frames, counted from the last cursor move, and its text waits until
    // it has full size. The leave item gets no card.
    const UiScale pop = ui_pop_in(5, 10, std::min(s.card_frames, 10));
    SpriteDraw card;
    ui_sprite_draw(card, ui, 3022);
    card.pos[0] = 200;
    card.pos[1] = 244;
    card.scale[0] = pop.x;
    card.scale[1] = pop.y;
    card.layer = 257;
    card.flags |= kUiCentred;
    ui_submit_sprite(ui, card);
    if (s.card_frames >= 10) {
      if (o.build.body >= 0 && static_cast<size_t>(o.build.body) < fe.parts.bodies.size())
        scrap_draw_sprite(ui,
               scrap_draw_value(ui, "scrap_yard_used_class_marks",
                     fe.parts.bodies[static_cast<size_t>(o.build.body)].body_class & 7, 8),
               52, 212, 257);
      GlyphText name;
      ui_glyphs_from_array(name, o.build.name.glyphs.data(), static_cast<int32_t>(o.build.name.glyphs.size()));
      ui.draw_glyphs(name, 129, 222, 0, 18, 18, kScrapDrawLightWhite, 9, 0);
      ui.draw_money(o.price, 307, 249, 258, 9, kScrapDrawLightWhite);
      scrap_draw_sprite(ui, 3030, 156, 249, 257);
    }
  }
  counters(fe, ui);
  tail(ui, s);
}

void draw_used_submenu(Ui& ui, const ScrapYardScreen& s) {
  scrap_draw_sprite(ui, 2962, 187, 228, 259);
  SpriteSlot slot;
  ui_table_slot(slot, ui, kScrapDrawFile, "scrap_yard_used_submenu_sprites", s.submenu_cursor);
  if (slot.sprite >= 0) ui.draw_sprite_entry(slot);
}

void draw_garage_choice(FrontEnd& fe, Ui& ui, const ScrapYardScreen& s) {
  scrap_draw_sprite(ui, 2974, 190, 202, 259);
  scrap_draw_sprite(ui, 2975, 201, 243, 260);
  scrap_draw_sprite(ui, 2975, 422, 243, 260, 0xFFFFFFFFu, 0x400);
  int32_t c = s.garage_cursor;
  // Crossing between garages 9 and 0 is treated as one step, not nine: from 9 the target 0 counts
  // as 10, and from 0 the target 9 counts as -1.
  if (s.garage_shown == 9 && c == 0) c = 10;
  if (s.garage_shown == 0 && c == 9) c = -1;
  // The shift reaches 60, the spacing of the marks, at turn 8. Going from garage 3 to 4, turn 4
  // gives 4 x -1 x 7.5 = -30, halfway to the left.
  const float dx = static_cast<float>(s.garage_turn) * static_cast<float>(s.garage_shown - c) * 7.5f;
  auto empty = [&](int32_t g) {
    return fe.world && (garage_status(fe.parts, fe.world->garages, g) & kGarageEmpty) != 0;
  };
  // Five marks are laid out although the window is narrower, so the next garage is already there
  // to slide in. The double modulo keeps the number in 0 to 9 when shown + i is negative.
  for (int32_t i = -2; i <= 2; ++i) {
    const int32_t g = ((s.garage_shown + i) % 10 + 10) % 10;
    const int32_t mark = scrap_draw_value(ui, "scrap_yard_garage_marks", g, 10);
    if (mark < 0) continue;
    SpriteDraw d;
    ui_sprite_draw(d, ui, mark);
    d.pos[0] = 283.0f + 60.0f * static_cast<float>(i) + dx;
    d.pos[1] = 234;
    d.layer = 260;
    d.colour = empty(g) ? 0xFFFFFFFFu : kScrapDrawDark;
    ui_submit_sprite_clipped(ui, d, 220, 234, 418, 274);
  }
  // At rest the centre mark is lit, in orange if that garage is empty. During a turn the arrow on
  // the side of the movement is lit instead.
  if (s.garage_turn >= 8) {
    scrap_draw_sprite(ui, scrap_draw_value(ui, "scrap_yard_garage_marks", s.garage_cursor, 10), 283, 234, 261,
           empty(s.garage_cursor) ? kScrapDrawOrange : 0xFF331E00u, 0x2000);
  } else if (c > s.garage_shown) {
    scrap_draw_sprite(ui, 2975, 422, 243, 261, kScrapDrawOrange, 0x400);
  } else {
    scrap_draw_sprite(ui, 2975, 201, 243, 261, kScrapDrawOrange);
  }
  ui_draw_framed_icon(ui, 335, 279, 260, 3133, 23);
}

}  // namespace

// Picks the page by mode and its overlay by phase; the phase numbers are those of ScrapPagesPhase
// in the pages file. The menu and the chip pages draw their own text line and return, while the
// parts and used pages break out to share the help line at the end.
void shop_wild_draw(FrontEnd& fe, Ui& ui, ScrapYardScreen& s, int32_t phase) {
  switch (s.mode) {
    case 0:
      draw_menu(fe, ui, s);
      return;
    case 2:
    case 5:
      draw_chips(fe, ui, s, phase == 9, s.mode == 5);
      if (phase == 10) draw_chip_buttons(ui, s, s.mode == 5);
      return;
    case 3:
      draw_used(fe, ui, s, phase == 11);
      if (phase == 13) draw_garage_choice(fe, ui, s);
      if (phase == 12) draw_used_submenu(ui, s);
      break;
    default: {
      const bool selling = s.mode == 4;
      draw_tabs(fe, ui, s, selling, phase == 7);
      if (phase == 1 || phase == 3 || phase == 7) {
        draw_tab_pictures(ui, s, selling, phase == 7);
      } else if (s.tab <= 6) {
        // Box 24 says the chosen kind has nothing to sell. It opens straight from the tabs, so no
        // cards are drawn beneath it.
        if (phase == 5 && selling && s.box == 24) {
        } else if (phase == 5 || phase == 6) {
          draw_part_cards(fe, ui, s, selling, false, !(selling && s.box == 25));
        } else {
          draw_part_cards(fe, ui, s, selling, phase == 8, true);
        }
      }
      break;
    }
  }
  ui.draw_ticker(s.help_line, kScrapDrawLightWhite, 263);
}

// The order is column x 2 + row, the grid index that shop_wild_tabs_update steps through. The x
// comes from the slides, so the areas move along with the tabs.
void shop_wild_tab_rects(Ui& ui, const ScrapYardScreen& s, UiRect (&out)[8]) {
  for (int32_t i = 0; i < 4; ++i) {
    ui_sprite_rect(out[2 * i], ui, scrap_draw_value(ui, "scrap_yard_frame_top", i, 4), static_cast<float>(s.upper_slide.x[i]), 264,
                   false);
    ui_sprite_rect(out[2 * i + 1], ui, scrap_draw_value(ui, "scrap_yard_frame_bottom", i, 4),
                   static_cast<float>(s.lower_slide.x[i]), 309, false);
  }
}

// Repeats the cursor and arrow places of draw_part_cards. The arrow areas are filled in even for
// short lists; the caller decides whether to use them.
void shop_wild_list_rects(Ui& ui, const ScrapYardScreen& s, UiRect (&rows)[4], UiRect& up, UiRect& down) {
  const bool selling = shop_wild_selling(s);
  for (int32_t n = 0; n < 4; ++n)
    ui_sprite_rect(rows[n], ui, selling ? 2906 : 2861, selling ? 43.0f : 73.0f,
                   (selling ? 220.0f : 221.0f) + 38.0f * static_cast<float>(n), false);
  ui_sprite_rect(up, ui, 2833, selling ? 184.0f : 194.0f, 212, false);
  ui_sprite_rect(down, ui, 2832, selling ? 184.0f : 194.0f, 371, false);
}

// Uses the resting places, not the sliding ones, so the areas fit the pictures once the slide has
// ended, which is when the caller tests them. Leave is the last area, at index count.
int32_t shop_wild_used_rects(Ui& ui, const ScrapYardScreen& s, UiRect (&out)[7]) {
  std::vector<double> places;
  ui_table_values(places, ui, kScrapDrawFile, "scrap_yard_used_places", 14);
  const int32_t count = static_cast<int32_t>(s.used_offers.size());
  for (int32_t i = 0; i <= count && i < 7; ++i) {
    const int32_t p = 6 - count + i;
    const int32_t image =
        i < count ? scrap_draw_value(ui, "scrap_yard_part_sprites", 2 * s.used_offers[static_cast<size_t>(i)].build.leg, 92)
                  : 2977;
    ui_sprite_rect(out[i], ui, image, static_cast<float>(places[static_cast<size_t>(2 * p)]),
                   static_cast<float>(places[static_cast<size_t>(2 * p + 1)]), false);
  }
  return count + 1;
}

void shop_wild_used_submenu_rects(Ui& ui, UiRect (&out)[3]) {
  for (int32_t i = 0; i < 3; ++i) {
    SpriteSlot slot;
    ui_table_slot(slot, ui, kScrapDrawFile, "scrap_yard_used_submenu_sprites", i);
    ui_sprite_rect(out[i], ui, slot.sprite, slot.x, slot.y, false);
  }
}

void shop_wild_garage_choice_rects(Ui& ui, const ScrapYardScreen& s, UiRect (&out)[5]) {
  ui_sprite_rect(out[0], ui, 2975, 201, 243, false);
  for (int32_t i = 0; i < 3; ++i) {
    // The middle three areas are the garage before the cursor, the one under it and the one after,
    // with wrap-around: for cursor 0 they are 9, 0 and 1. Index 2 is therefore the chosen garage,
    // and 0 and 4 are the arrows.
    const int32_t g = ((s.garage_cursor + i - 1) % 10 + 10) % 10;
    ui_sprite_rect(out[1 + i], ui, scrap_draw_value(ui, "scrap_yard_garage_marks", g, 10), 223.0f + 60.0f * static_cast<float>(i),
                   234, false);
  }
  ui_sprite_rect(out[4], ui, 2975, 422, 243, false);
}
