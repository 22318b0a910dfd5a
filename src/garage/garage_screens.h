// The garage-side screens of the front end: the garage menu (state 13),
// the hangar (14), the machine details (36) and the parts stock (38).
// Each keeps its record in the FrontEnd's screen-record area, rebuilt at
// every entry, and drives the FrontEnd's model stand. The screens read the
// FrontEnd by header; the front end links them and calls the hooks from its
// dispatch. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "src/garage/assemble.h"
#include "src/garage/garage.h"
#include "src/garage/model_stand.h"
#include "src/ui/ui_kit.h"

struct FrontEnd;
struct World;
struct Ui;

// ---- garage menu (state 13) ----

inline constexpr int32_t kGarageMenuItems = 8;

struct GarageMenuScreen {
  int32_t came_from = 0;
  int32_t countdown = 0;
  int32_t cursor = 0;
  int32_t shown = 0;  // the item in front while the ring turns
  bool turning = false;
  int32_t turn_ticks = 0;
  int32_t plate_start = -1;
  TextTicker lines[kGarageMenuItems];
  TimelinePlayer timeline;
  MusicTicker music;
};

// The first item for the state the menu was entered from.
int32_t garage_menu_start_item(int32_t came_from);
void garage_menu_enter(FrontEnd& fe, Ui& ui);
void garage_menu_screen(FrontEnd& fe, Ui& ui);
void garage_menu_leave(FrontEnd& fe, Ui& ui);

// ---- machine details (state 36) ----

struct MachineSpecScreen {
  int32_t came_from = 0;
  int32_t countdown = 0;
  int32_t page = 0;  // 0 figures, 1 weapons
  TextTicker help[2];
  TimelinePlayer timeline;
  MusicTicker music;
};

// The eight page-0 figures, top to bottom, before the number font: durability,
// half speed, speed, jump, camouflage seconds, weight, capacity (tons),
// sockets.
struct SpecFigures {
  double values[8] = {};
};
void garage_spec_figures(const PartsCatalog& catalogue, const BuildRow& build, SpecFigures& out);
// The exit code back to the screen that opened the machine details.
int32_t garage_spec_exit_code(int32_t came_from);
std::string garage_spec_help_text(Ui& ui, int32_t page);
void garage_spec_vantoor_enter(FrontEnd& fe, Ui& ui);
void garage_spec_vantoor_update(FrontEnd& fe, Ui& ui);
void garage_spec_vantoor_leave(FrontEnd& fe, Ui& ui);
void garage_spec_draw(FrontEnd& fe, Ui& ui, MachineSpecScreen& screen);

// ---- hangar (state 14) ----

inline constexpr int32_t kHangarCards = 11;  // ten garages and the back card
inline constexpr int32_t kBackCard = 10;
inline constexpr int32_t kGaragePrice = 10000;

struct HangarScreen {
  int32_t came_from = 0;
  int32_t countdown = 0;
  int32_t cursor = 0;  // the card in front
  int32_t menu_item = 0;
  UiSlide tabs;
  int32_t plate_start = -1;
  int32_t exit_code = 0;
  int32_t status[kHangarCards] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  int32_t classes[kGarageCount] = {};
  int32_t slide_count = 8;
  float card_x[kHangarCards] = {};
  float slide_from = 0;
  int32_t selected = -1;
  TextTicker lines[kHangarCards];
  UiAnim menu_anim;
  MessageBox boxes[8];
  int32_t box = -1;
  int32_t box_next = 2;
  UiRect rects[16];  // ten tabs, the back button, the sub menu's five items
  const MachineModel* models[kGarageCount] = {};
  bool asked[kGarageCount] = {};
  bool whole[kGarageCount] = {};
  bool present[kGarageCount][6] = {};
  float yaw[kGarageCount] = {};
  float spin[kGarageCount] = {};
  TimelinePlayer timeline;
  MusicTicker music;
};

// Buys garage n when the money holds its price: true when bought.
bool garage_hangar_buy(World& world, int32_t n);
// The cursor card's x less its rest place, brought into -1345..1345.
float garage_hangar_slide_from(const HangarScreen& h);
// Places the eleven cards for the slide's progress.
void garage_hangar_place_cards(HangarScreen& h, int32_t cadence);
// The machine the details screen shows: garage n's build and names.
void garage_hangar_spec_machine(FrontEnd& fe, int32_t n);
void garage_hangar_enter(FrontEnd& fe, Ui& ui);
void garage_hangar_update(FrontEnd& fe, Ui& ui);
void garage_hangar_leave(FrontEnd& fe, Ui& ui);

// ---- parts stock (state 38) ----

inline constexpr int32_t kStockLeaveKind = 8;

struct StockModuleScreen {
  int32_t came_from = 0;
  int32_t countdown = 0;  // -1 once the opening has run
  int32_t plate_start = -1;
  int32_t column = 0, row = 0;
  int32_t kind = 0;  // of the tab under the cursor; 8 the leave tab
  int32_t cursor = 0, top = 0;
  UiSlide upper, lower;
  UiAnim panel, card, card_back;
  GarageList lists[8];
  TextTicker line;
  TimelinePlayer timeline;
  MusicTicker music;
};

// The part kind of tab (column, row); -1 for the empty upper tab of column 4.
int32_t garage_stock_tab_kind(int32_t column, int32_t row);
// The module line of the entry under the cursor: empty when the kind's
// start is missing or the line index falls outside the lines.
void garage_stock_module_line(Ui& ui, StockModuleScreen& screen);
// The line index of a part: (start - 2089272) / 4 + part, -1 when negative.
int32_t garage_stock_line_index(double start, int32_t part);
void garage_stock_module_enter(FrontEnd& fe, Ui& ui);
void garage_stock_module_update(FrontEnd& fe, Ui& ui);
void garage_stock_module_leave(FrontEnd& fe, Ui& ui);

// ---- the part card (shared by the hub, the tuning screen and the stock) ----

// The value column of an item's card at x (right edge of the numbers), y
// advancing by `step` a row; the picture (chip family, colour, sticker) at
// (px, py). Compact cards put the camouflage time and recharge on one row
// and leave the legs' capacity out. Kinds outside 0..7 draw nothing.
void garage_draw_item_card(Ui& ui, const PartsCatalog& catalogue, const InventoryItem& item, float x, float y,
                           float step, float px, float py, uint32_t code, bool compact);

// ---- garage hub and assemble (state 4) ----

inline constexpr int32_t kHubCategories = 12;

struct GarageHubScreen {
  int32_t came_from = 0;
  int32_t countdown = 0;
  int32_t column = 0, row = 0;
  int32_t box_cursor = 1;
  int32_t plate_time = -1;
  UiSlide menu_slide[2];
  int32_t list_time = -1, card_time = -1;
  int32_t exit_code = 0;
  uint8_t enabled[kHubCategories] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  UiAnim list_card[3], page_card[3];
  AssembleState assemble;
  TextTicker help[kHubCategories];
  MessageBox strip_box, notice_box;
  int32_t pressed_row = -1;
  uint8_t pressed = 0;
  TimelinePlayer timeline;
  MusicTicker music;
};

// The category 0..11 of menu cell (column, row).
int32_t garage_hub_category(int32_t column, int32_t row);
UiRect garage_list_row_rect(int32_t i);
void garage_hub_enter(FrontEnd& fe, Ui& ui);
void garage_hub_screen(FrontEnd& fe, Ui& ui);
void garage_hub_leave(FrontEnd& fe, Ui& ui);
// Drawing (garage_hub_draw.cpp). Mode bit 1 blinks the lit cell, bit 2
// covers the menu.
void garage_hub_draw(FrontEnd& fe, Ui& ui, GarageHubScreen& hub, uint32_t mode);
void garage_hub_slide_init(Ui& ui, GarageHubScreen& hub);
// Layout 0 the list page, 1 the card page.
void garage_card_anim_start(Ui& ui, GarageHubScreen& hub, int32_t layout);
bool frontend_place_card_sprites(Ui& ui, GarageHubScreen& hub, int32_t layout);
void garage_draw_sort_marks(Ui& ui, const GarageHubScreen& hub);
void garage_draw_part_list(FrontEnd& fe, Ui& ui, GarageHubScreen& hub);
void garage_draw_side_choice(Ui& ui, GarageHubScreen& hub);
void garage_draw_category_page(FrontEnd& fe, Ui& ui, GarageHubScreen& hub);
