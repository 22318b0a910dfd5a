// The tuning shop's pictures: the ring menu, the part frame with its tabs,
// the part page with its scrolling overlay, cards and list, the level
// editor and the chip page on the shared carousel.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/garage/garage_screens.h"
#include "src/garage/tune_works.h"
#include "src/world/world.h"

namespace {

constexpr const char* kTuneDrawFile = "tune_works";
constexpr uint32_t kTuneDrawGold = 0xFFFFD300u;
constexpr uint32_t kTuneDrawLightWhite = 0xFFF0F0F0u;
// The tabs start left of x 0 and 69 apart, while their places in kTuneDrawTabX are 44 apart, so
// the row closes up as it slides in.
constexpr int32_t kTabStartX[5] = {-304, -235, -166, -97, -28};
constexpr int32_t kTuneDrawTabX[5] = {116, 160, 204, 248, 292};

void tune_draw_sprite(Ui& ui, int32_t image, float x, float y, uint32_t layer, uint32_t colour = 0xFFFFFFFFu,
            uint32_t flags = 0) {
  ui_draw_sprite(ui, image, x, y, layer, colour, flags, 1);
}

int32_t value(Ui& ui, const char* table, int32_t n, int32_t count) {
  return garage_tune_works_value(ui, table, n, count);
}

// Works on a local copy of the table, so swapping the first slot's picture lasts for this draw
// only. A negative first_sprite keeps the table's own picture, and an empty table returns before
// slots[0] is touched.
void draw_slots(Ui& ui, const char* table, int32_t first_sprite) {
  std::vector<SpriteSlot> slots;
  ui_table_slots(slots, ui, kTuneDrawFile, table);
  if (slots.empty()) return;
  if (first_sprite >= 0) slots[0].sprite = first_sprite;
  slots.push_back(SpriteSlot{});  // the list's end
  ui_draw_sprite_list(ui, slots.data());
}

void counters(FrontEnd& fe, Ui& ui, uint32_t layer) {
  if (!fe.world) return;
  ui_draw_day_counter(ui, *fe.world, layer);
  ui_draw_money_counter(ui, *fe.world, layer);
}

// The sign is shown by the mark and its colour, and the number is printed without it: level -12
// gives mark 3085 and the figure 12, level 0 gives mark 3086 in gold.
void level_mark(Ui& ui, int32_t level, float x, float number_right) {
  const int32_t mark = level < 0 ? 3085 : level > 0 ? 3084 : 3086;
  const uint32_t colour = level < 0 ? 0xFF00D3FFu : level > 0 ? 0xFFFF0000u : kTuneDrawGold;
  tune_draw_sprite(ui, mark, x, 256, 262, colour);
  ui_draw_number(ui, 8, std::abs(level), static_cast<float>(std::abs(level)), number_right, 256, 262, 0xFFFFFFFFu, 2, 0,
                 1, 0);
}

}  // namespace

void garage_tune_works_draw_menu(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  ui.draw_ticker(t.labels[std::clamp(t.ring, 0, 2)], 0xFF3C3C3Cu, 263);
  if (fe.world) ui.draw_selected_garage_plate(*fe.world, t.plate_time, 399, 258, false);
  int32_t items[3];
  for (int32_t i = 0; i < 3; ++i) items[i] = value(ui, "tune_works_menu_items", i, 3);
  // The ring gets the steps still to go, counted down from 8: ring_step 3 passes 5. A resting ring
  // passes 0.
  ui_draw_item_ring(ui, items, 3, t.ring, t.ring_from, t.ring_turning ? 8 - t.ring_step : 0);
  // The lit picture belongs to a settled item, so it is left out while the ring turns.
  if (!t.ring_turning) tune_draw_sprite(ui, value(ui, "tune_works_menu_lit", t.ring, 3), 262, 139, 4);
  counters(fe, ui, 264);
  // Entry 0 of the four icons is skipped: ring 0 takes entry 1 and ring 2 takes entry 3. The icon
  // replaces the first slot of the menu's sprite list.
  draw_slots(ui, "tune_works_menu_sprites", value(ui, "tune_works_menu_icons", t.ring + 1, 4));
  ui_timeline_draw(ui, t.timeline);
  ui_music_ticker_draw(ui, t.music);
}

void garage_tune_works_draw_frame(FrontEnd& fe, Ui& ui, TuneWorksScreen& t, bool blink) {
  if (fe.world) ui.draw_selected_garage_plate(*fe.world, t.plate_time, 378, 4, false);
  draw_slots(ui, "tune_works_frame_sprites", -1);
  tune_draw_sprite(ui, 1122, 44, 111, 3);
  // A start frame of -1 means the slide has not begun. The tabs are then put at their starting
  // places and the current frame is stamped, so later draws carry the same slide on until
  // something sets -1 again.
  if (t.tab_slide.start_frame == -1) {
    ui_slide_init(t.tab_slide, 5, kTabStartX);
    t.tab_slide.start_frame = static_cast<int32_t>(ui.frame_counter);
  }
  int32_t ids[5];
  for (int32_t i = 0; i < 5; ++i) ids[i] = value(ui, "tune_works_frame_ids", i, 5);
  ui.draw_slide_in(t.tab_slide, 5, 24, 4, 263, kTuneDrawTabX, ids);
  const int32_t tab = std::clamp(t.tab, 0, 4);
  // The highlight takes its x from the slide and not from kTuneDrawTabX, so it stays on its tab
  // while the row is still moving.
  tune_draw_sprite(ui, value(ui, "tune_works_tab_sprites", tab, 5), static_cast<float>(t.tab_slide.x[tab]), 263, 5, kTuneDrawGold,
         blink ? uint32_t{kUiSoftPulse} : 0u);
  counters(fe, ui, 264);
  ui_timeline_draw(ui, t.timeline);
  ui_music_ticker_draw(ui, t.music);
}

void garage_tune_works_draw_parts(FrontEnd& fe, Ui& ui, TuneWorksScreen& t, bool blink) {
  for (int32_t i = 0; i < 3; ++i) {
    const float height = static_cast<float>(value(ui, "tune_works_overlay_height", i, 3));
    // The offset moves on once per call, so the scrolling speed depends on how often this page is
    // drawn.
    t.overlay_offset[i] += static_cast<float>(value(ui, "tune_works_overlay_speed", i, 3));
    if (t.overlay_offset[i] > height) t.overlay_offset[i] = 0;
    const SpriteSlot* layer = ui_table_sprite(ui, kTuneDrawFile, "tune_works_overlay_sprites", i);
    if (!layer) continue;
    const float x = static_cast<float>(value(ui, "tune_works_overlay_at", 2 * i, 6));
    const float y = static_cast<float>(value(ui, "tune_works_overlay_at", 2 * i + 1, 6));
    // Alpha is held to one byte before it is shifted above the white: 128 gives 0x80FFFFFF.
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(value(ui, "tune_works_overlay_alpha", i, 3), 0, 255));
    const uint32_t colour = alpha << 24 | 0xFFFFFFu;
    tune_draw_sprite(ui, layer->sprite, x, y + t.overlay_offset[i], 2 + static_cast<uint32_t>(i), colour);
    // The second copy sits one height above the first and fills the gap the scrolling opens. With
    // height 480 and offset 100 the copies are at y + 100 and y - 380; at offset 480 the upper one
    // is back at y, which is why restarting from 0 shows no jump.
    tune_draw_sprite(ui, layer->sprite, x, y + t.overlay_offset[i] - height, 2 + static_cast<uint32_t>(i), colour);
  }
  // Tab 4, the way back, has kind -1 and shows the moving overlay alone. The test also keeps
  // t.kind a valid index into t.lists below.
  if (t.kind < 0 || t.kind > 5) return;
  const int32_t tab = std::clamp(t.tab, 0, 4);
  tune_draw_sprite(ui, 1157, 116, 263, 6, 0x64FFFFFFu);
  const float lw = static_cast<float>(ui.sprite_width(1162)), lh = static_cast<float>(ui.sprite_height(1162));
  // While the card's animation runs, its heading, cursor and rows are held back, since they would
  // appear before the card they lie on.
  const bool left_running = ui.draw_anim(t.card_left, lw / 2 + 40, lh / 2 + 194, 257);
  if (!left_running) {
    tune_draw_sprite(ui, value(ui, "tune_works_card_left", tab, 5), 117, 198, 258);
    // Rows are 38 units apart, so cursor 2 puts the bar at y 296.
    tune_draw_sprite(ui, 1163, 43, 220.0f + 38.0f * t.cursor, 258, 0xFFFFFFFFu, blink ? uint32_t{kUiSoftPulse} : 0u);
    if (blink) ui_draw_framed_icon(ui, 281, 381, 260, 3133, 26);
  }
  const float rw_b = static_cast<float>(ui.sprite_width(1166)), rh_b = static_cast<float>(ui.sprite_height(1166));
  const float rw_a = static_cast<float>(ui.sprite_width(1165)), rh_a = static_cast<float>(ui.sprite_height(1165));
  ui.draw_anim(t.card_right_b, rw_b / 2 + 379, rh_b / 2 + 100, 257);
  const bool right_running = ui.draw_anim(t.card_right_a, rw_a / 2 + 379, rh_a / 2 + 100, 257);
  if (!right_running) tune_draw_sprite(ui, value(ui, "tune_works_card_right", tab, 5), 378, 244, 6);
  // The stand is drawn before the early return, so the model shows even while the left card is
  // still opening.
  garage_stand_draw(ui, fe.stand);
  if (left_running) return;
  const std::vector<GarageEntry>& list = t.lists[t.kind].entries;
  const int32_t count = static_cast<int32_t>(list.size());
  if (count >= 5) {
    tune_draw_sprite(ui, 1124, 184, 212, 258);
    tune_draw_sprite(ui, 1123, 184, 371, 258);
  }
  for (int32_t i = 0; i < std::min(count, 4); ++i) {
    // The list wraps round: with 6 entries and top 4 the rows show entries 4, 5, 0 and 1. The loop
    // runs at most count times, so a short list doesn't repeat and an empty one never reaches the
    // division by zero.
    const GarageEntry& e = list[static_cast<size_t>((t.top + i) % count)];
    const float y = 232.0f + 38.0f * static_cast<float>(i);
    GlyphText name;
    if (e.row) ui_glyphs_from_array(name, e.row->glyphs.data(), static_cast<int32_t>(e.row->glyphs.size()));
    ui.draw_glyphs(name, 81, y, 0, 18, 18, 0xFFC0C0C0u, 45, 0);
    if (e.class_mark >= 0 && e.class_mark <= 7)
      tune_draw_sprite(ui, value(ui, "tune_works_class_marks", e.class_mark, 8), 50, 228.0f + 38.0f * i, 259);
    if (e.garage >= 0 && e.garage <= 9) {
      tune_draw_sprite(ui, value(ui, "tune_works_garage_marks", e.garage, 10), 321, y, 259, kTuneDrawGold);
      // Kinds 2 and 3 get a second mark beside the garage number, chosen by the entry's own mark
      // field; it appears only for entries that have a garage.
      if (t.kind == 2 || t.kind == 3) tune_draw_sprite(ui, e.mark == 1 ? 1149 : 1155, 297, y, 259);
    }
  }
  const GarageEntry* e = garage_tune_works_entry(t);
  // The card needs a finished right-hand animation, a world and a slot inside the inventory,
  // because the slot is used as an index just below.
  if (!e || right_running || !fe.world || e->slot < 0 || e->slot >= kInventorySlots) return;
  InventoryItem item = fe.world->garages.items[e->slot];
  // Only the local item gets the level being chosen, so the card previews it and the world's
  // inventory keeps the old one. Levels of -99..99 fit in int8_t.
  item.tune = static_cast<int8_t>(t.new_level);
  garage_draw_item_card(ui, fe.parts, item, 560, 246, 21, 452, 127, 257, false);
  if (e->garage < 0 || e->garage > 9) return;
  // The owner's figures at the level being chosen, on a copy.
  auto copy = std::make_unique<Garages>(fe.world->garages);
  copy->items[e->slot].tune = static_cast<int8_t>(t.new_level);
  // The garage is taken from the copy too, so that the weight and capacity calls work on one
  // consistent set of data with the new level in it.
  const Garage& g = copy->garages[e->garage];
  tune_draw_sprite(ui, 1176, 384, 177, 257);
  tune_draw_sprite(ui, 1177, 568, 177, 257);
  // Both figures are divided by 100 for display: 12345 becomes 123.45.
  const double weight = fe.parts.garage_weight(*copy, g) / 100.0;
  const double capacity = fe.parts.garage_capacity(InventoryItems(copy->items), g) / 100.0;
  ui_draw_number(ui, 104, static_cast<int64_t>(weight), static_cast<float>(weight), 571, 180, 257, kTuneDrawLightWhite, 3, 3, 1,
                 0);
  ui_draw_number(ui, 104, static_cast<int64_t>(capacity), static_cast<float>(capacity), 571, 199, 257, kTuneDrawLightWhite, 3,
                 3, 1, 0);
}

void garage_tune_works_draw_tuner(FrontEnd& fe, Ui& ui, TuneWorksScreen& t, bool icon) {
  tune_draw_sprite(ui, 1164, 43, 220.0f + 38.0f * t.cursor, 260);
  const float w = static_cast<float>(ui.sprite_width(1168)), h = static_cast<float>(ui.sprite_height(1168));
  // The levels, slider and price wait until the editor's opening animation has ended.
  if (ui.draw_anim(t.editor, w / 2 + 42, h / 2 + 228, 261)) return;
  if (icon) ui_draw_framed_icon(ui, 254, 355, 262, 3133, 26);
  level_mark(ui, t.old_level, 102, 193);
  level_mark(ui, t.new_level, 215, 307);
  // The handle's x follows the level one to one: -99 is at 104, 0 at 203 and 99 at 302.
  // garage_tune_slider_level takes 207 as level 0, so the pointer falls 4 units right of the
  // picture's x; change both numbers together.
  tune_draw_sprite(ui, 1161, static_cast<float>(t.new_level + 203), 290, 262);
  const int32_t price = garage_tune_works_part_cost(fe, t);
  const int32_t money = fe.world ? fe.world->story.money : 0;
  // The price turns red when the money doesn't cover it. Without a world the money counts as 0.
  ui.draw_money(price, 272, 335, 262, 9, money < price ? 0xFFFF0000u : kTuneDrawLightWhite);
}

void garage_tune_works_draw_chips(FrontEnd& fe, Ui& ui, TuneWorksScreen& t, bool leave_button) {
  if (fe.world) ui.draw_selected_garage_plate(*fe.world, t.plate_time, 378, 4, false);
  draw_slots(ui, "tune_works_chip_list_sprites", -1);
  tune_draw_sprite(ui, 3640, 39, 316, 3);
  tune_draw_sprite(ui, 3641, 39, 344, 3);
  counters(fe, ui, 264);
  std::vector<ChipCarouselEntry> entries;
  // The carousel's entries are built afresh on every draw from list 4, so a changed level, name or
  // price shows at once.
  for (const GarageEntry& e : t.lists[4].entries) {
    ChipCarouselEntry c;
    c.slot = e.slot;
    c.chip = e.part;
    c.tune = e.tune;
    const InventoryItem* item =
        fe.world && e.slot >= 0 && e.slot < kInventorySlots ? &fe.world->garages.items[e.slot] : nullptr;
    // A name stored with the inventory item wins over the catalogue row's. A first glyph of -1
    // means that the item has none; if there is no row either, the name stays as it was
    // constructed.
    if (item && item->name[0] != -1) {
      c.name.assign(item->name, item->name + 9);
    } else if (e.row) {
      c.name = e.row->glyphs;
    }
    c.price = fe.parts.price(4, e.part, e.tune);
    entries.push_back(std::move(c));
  }
  garage_chip_carousel_draw(ui, fe.parts, kTuneWorksCarouselLook, t.carousel, entries, leave_button, t.chip_blink != 0);
  ui.draw_ticker(t.help, 0xFFC0C0C0u, 263);
  ui_timeline_draw(ui, t.timeline);
  ui_music_ticker_draw(ui, t.music);
}

void garage_tune_works_draw_chip_card(FrontEnd& fe, Ui& ui, TuneWorksScreen& t) {
  const std::vector<GarageEntry>& chips = t.lists[4].entries;
  if (chips.empty()) return;
  const int32_t n = static_cast<int32_t>(chips.size());
  // The centre may be negative or past the end, so it is brought into range twice: with 5 chips,
  // -1 gives -1, then 4, then 4.
  const GarageEntry& chip = chips[static_cast<size_t>(((t.carousel.centre % n) + n) % n)];
  garage_chip_card_draw(ui, fe.parts, t.chip_card_steps, chip.part, t.chip_old_level, t.chip_old_level,
                        t.chip_new_level, garage_tune_works_chip_cost(fe, t), fe.world ? fe.world->story.money : 0,
                        true);
}
