// The machine dealer's shop (state 34): the day's three offers of the dealer
// the town map sent the player to, shown on the model stand (place 2) with
// their marked-up prices, a talk with the dealer's maker, and the purchase
// of a whole machine into an empty garage with the naming of its chip. The
// record lives in the FrontEnd's screen-record area; the menu place survives
// a visit to the details screen (36) and name entry (22) in FrontEnd
// members. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "src/garage/shop_dealer.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/ui/talk_text.h"
#include "src/ui/ui_kit.h"

struct FrontEnd;
struct Ui;

struct DealerScreen {
  int32_t came_from = 0;
  int32_t countdown = 0;
  int32_t cursor = 0;          // 0 maker, 1..3 offers, 4 leave
  int32_t cursor_before = 0;   // before this update's step
  int32_t cursor_last = 0;     // before the last change: the picture cross-fade's source
  int32_t shown = -1;          // the offer on show, cursor - 1 on an offer
  int32_t machine_cursor = 0;  // 0 look, 1 buy, 2 back
  int32_t money = 0;           // the story money at set-up
  int32_t exit_code = 0;       // 0 leave, 1 details, 2 name entry
  int32_t place = 0;
  int32_t counter = 0;
  float menu_fade = 0, screen_fade = 0;
  int32_t profile_step = 0;
  int32_t strip = 0;
  float strip_scroll = 0;
  float trail[15] = {};
  float picture_fade = 1.0f;
  int32_t open_box = 0;
  int32_t choice = 1;
  int32_t garage_cursor = 0, garage_before = 0;
  uint8_t usable[10] = {};
  int32_t slide = 8;  // 8 at rest
  int32_t received = -1;
  // The offers' machine ids and pictures, then the lit and plain sprite of
  // each of the five menu buttons.
  int32_t offer_machine[3] = {0, 0, -1};
  int32_t offer_picture[3] = {-1, -1, -1};
  int32_t button_lit[5] = {};
  int32_t button_plain[5] = {};
  TextTicker help[9];  // 0..4 main menu, 5..7 machine menu, 8 garage choice
  MessageBox boxes[9];
  TalkScript talk;
  TalkRunner runner;
  TalkView view;
  uint8_t talking = 0;
  TimelinePlayer timeline;
  MusicTicker music;
};

void shop_dealer_enter(FrontEnd& fe, Ui& ui);
void shop_dealer_update(FrontEnd& fe, Ui& ui);
void shop_dealer_leave(FrontEnd& fe, Ui& ui);
// Number n of the dealer table, -1 when missing.
int32_t shop_dealer_table_int(Ui& ui, const std::string& name, int32_t n);
// Sets the details screen's machine from offer n's preset.
void shop_dealer_spec_machine(FrontEnd& fe, const DealerScreen& d, int32_t n);
// The price of offer n (0..2) at the story's shop divisor; 0 past the offers.
int32_t shop_dealer_offer_price(FrontEnd& fe, const DealerScreen& d, int32_t n);

// The purchase (dealer.cpp).
void shop_dealer_buy_check(FrontEnd& fe, Ui& ui, DealerScreen& d);
void shop_dealer_garage_choice(FrontEnd& fe, Ui& ui, DealerScreen& d);
void shop_dealer_message(FrontEnd& fe, Ui& ui, DealerScreen& d);
void shop_dealer_question(FrontEnd& fe, Ui& ui, DealerScreen& d);

// Drawing (dealer_draw.cpp).
void shop_dealer_draw(FrontEnd& fe, Ui& ui, DealerScreen& d, bool lit);
void shop_dealer_draw_machine_menu(Ui& ui, DealerScreen& d);
void shop_dealer_draw_garages(FrontEnd& fe, Ui& ui, DealerScreen& d, bool lit);
