// The used-machine market (state 15): a ring of six items leads to buying
// parts, paints and chips from the day's stock, selling owned ones back at
// half price, and buying one of up to six used machines into an empty
// garage, all under the save's shop-divisor rule. The record lives in the
// FrontEnd's screen-record area; the page the player left survives the
// details screen (36) and name entry (22) in the FrontEnd's return record.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/garage/assemble.h"
#include "src/garage/chip_carousel.h"
#include "src/ui/ui_kit.h"

struct FrontEnd;
struct Ui;
struct World;

struct ChipOffer {
  int32_t chip = 0, tune = 0;
};

struct UsedMachineOffer {
  BuildRow build;
  int32_t price = 0;
};

inline constexpr int32_t kScrapYardBoxes = 31;

struct ScrapYardScreen {
  int32_t card_frames = 0;
  int32_t menu_cursor = 0, menu_shown = 0, ring_frames = 0;
  uint8_t ring_turning = 0;
  int32_t mode = 0;  // 0 menu, 1 buy parts, 2 buy chips, 3 used machines, 4 sell parts, 5 sell chips
  int32_t next_mode = 0;
  int32_t exit_code = 0;
  int32_t plate_start = -1;
  TextTicker menu_lines[6];
  TextTicker help_line;
  MessageBox boxes[kScrapYardBoxes];
  int32_t box = 0, box_action = 0;
  int32_t choice = 1;
  int32_t tab_x = 0, tab_row = 0, tab = 0, list_kind = 0;
  UiSlide upper_slide, lower_slide;
  UiAnim card_anims[3];
  int32_t header_x = -400, header_delay = 20;
  float turn_angle = 0, tab_strip = 0;
  GarageList buy_list;
  GarageList sell_lists[8];
  int32_t list_row = 0, list_top = 0;
  int32_t price = 0;
  ChipCarousel carousel;
  std::vector<ChipOffer> chip_offers;
  int32_t new_item = -1;
  std::vector<UsedMachineOffer> used_offers;
  int32_t used_cursor = 0;
  int32_t used_places_x[7] = {};
  int32_t submenu_cursor = 0;
  int32_t garage_cursor = 0, garage_shown = 0, garage_turn = 8;
  int32_t help_key = -1;
  uint8_t used_sound_played = 0;
  TimelinePlayer timeline;
  MusicTicker music;
};

// The market's money rule: the catalogue price at the tune, halved in single
// precision (truncated) when selling unless the part is option 45, then the
// shop divisor read as an unsigned byte that is below 1 as a signed one
// makes the price 0 (byte 200 gives 0).
int32_t parts_shop_price(const PartsCatalog& catalogue, uint8_t shop_divisor, int32_t kind, int32_t id, int32_t tune,
                         bool selling);
// A used machine's price: its build price under the same divisor, unhalved.
int32_t shop_wild_used_price(const PartsCatalog& catalogue, uint8_t shop_divisor, const BuildRow& build);
// Colour (6) or sticker (7) id painted on any of the ten garages.
bool garage_paint_in_use(const World& world, int32_t kind, int32_t id);
// Names an inventory chip after its catalogue chip (at most eight glyphs).
void garage_name_item_after_chip(FrontEnd& fe, int32_t slot);
// The box that confirms buying a part of this class: value (class & 7) + 1
// of the nine box places; a number outside the boxes (a missing table reads
// -1) uses box 6, the market's other purchase question.
int32_t shop_wild_part_box(Ui& ui, uint32_t class_mark);
// The grid place's tab: 0, 1, 2, 5, 3, 6, 4, 7 by column x 2 + row.
int32_t shop_wild_grid_tab(int32_t column, int32_t row);
int32_t shop_wild_tab_kind(int32_t tab);  // 0, 1, 2, 3, 5, 6, 7; -1 the leave tab

void shop_scrap_yard_enter(FrontEnd& fe, Ui& ui);
void shop_scrap_yard_update(FrontEnd& fe, Ui& ui);
void shop_scrap_yard_leave(FrontEnd& fe, Ui& ui);

// Shared by the screen, its pages and its drawing (scrap_yard*.cpp).
void shop_wild_open_box(ScrapYardScreen& s, int32_t n, int32_t action);
void shop_wild_fade_to_mode(Ui& ui, ScrapYardScreen& s, int32_t mode);
void shop_wild_leave_with(FrontEnd& fe, Ui& ui, ScrapYardScreen& s, int32_t code);
bool shop_wild_selling(const ScrapYardScreen& s);
void shop_wild_setup_mode(FrontEnd& fe, Ui& ui, ScrapYardScreen& s);
void shop_wild_box_action(FrontEnd& fe, Ui& ui, ScrapYardScreen& s, int32_t action);
GarageList& shop_wild_page_list(ScrapYardScreen& s);
void shop_wild_make_buy_list(FrontEnd& fe, ScrapYardScreen& s);
void shop_wild_make_sell_lists(FrontEnd& fe, ScrapYardScreen& s);
void shop_wild_make_used_list(FrontEnd& fe, Ui& ui, ScrapYardScreen& s);
void shop_wild_used_help(Ui& ui, ScrapYardScreen& s, int32_t key);
bool shop_wild_garage_can_take(FrontEnd& fe, const UsedMachineOffer& offer, int32_t g);
std::string shop_wild_table_string(Ui& ui, const std::string& table, int32_t n);
// The pages' phases (scrap_yard_pages.cpp).
void shop_wild_tabs_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s);
void shop_wild_list_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s);
void shop_wild_chips_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s);
void shop_wild_chip_confirm_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s);
void shop_wild_used_list_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s);
void shop_wild_used_menu_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s);
void shop_wild_garage_choice_update(FrontEnd& fe, Ui& ui, ScrapYardScreen& s);
void shop_wild_buy_entry(FrontEnd& fe, ScrapYardScreen& s);
void shop_wild_sell_entry(FrontEnd& fe, ScrapYardScreen& s);
void shop_wild_sell_chip(FrontEnd& fe, ScrapYardScreen& s);
// Drawing and pointer areas (scrap_yard_draw.cpp).
void shop_wild_draw(FrontEnd& fe, Ui& ui, ScrapYardScreen& s, int32_t phase);
void shop_wild_tab_rects(Ui& ui, const ScrapYardScreen& s, UiRect (&out)[8]);
void shop_wild_list_rects(Ui& ui, const ScrapYardScreen& s, UiRect (&rows)[4], UiRect& up, UiRect& down);
int32_t shop_wild_used_rects(Ui& ui, const ScrapYardScreen& s, UiRect (&out)[7]);
void shop_wild_used_submenu_rects(Ui& ui, UiRect (&out)[3]);
void shop_wild_garage_choice_rects(Ui& ui, const ScrapYardScreen& s, UiRect (&out)[5]);
