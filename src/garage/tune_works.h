// The tuning shop (state 27): a ring of three items leads to part tuning
// (an owned body, legs, arm or back weapon moved to any level -99..99) and
// chip tuning (an owned chip raised up to 99) for money under the save's
// tune-divisor rule, or back to the town map. The record lives in the
// FrontEnd's screen-record area; the model stand (place 4) shows the part
// under the list cursor. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "src/garage/assemble.h"
#include "src/garage/chip_carousel.h"
#include "src/ui/ui_kit.h"

struct FrontEnd;
struct Ui;

struct TuneWorksScreen {
  int32_t countdown = 0;
  uint8_t slider_drag = 0;
  int32_t ring = 0, ring_from = 0, ring_step = 0;
  uint8_t ring_turning = 0;
  int32_t mode_request = 0;
  int32_t mode = 0;  // 0 ring menu, 1 part tuning, 2 chip tuning
  int32_t plate_time = -1;
  TextTicker labels[3];
  TextTicker help;
  MessageBox boxes[10];
  int32_t open_box = -1;
  int32_t choice = 1;  // 0 yes, 1 no
  int32_t tab = 0;     // 0..3 the part tabs, 4 the way back
  int32_t kind = 0;    // of the tab; -1 for tab 4
  float overlay_offset[3] = {};
  UiSlide tab_slide;
  UiAnim card_left, card_right_a, card_right_b, editor;
  GarageList lists[8];
  int32_t cursor = 0, top = 0;
  int32_t new_level = 0, old_level = 0;
  int32_t cost = 0;
  int32_t shown_part = -1;
  ChipCarousel carousel;
  uint8_t chip_blink = 1;
  int32_t chip_card_steps[3] = {};
  int32_t chip_new_level = 0, chip_old_level = 0;
  TimelinePlayer timeline;
  MusicTicker music;
};

// The level the slider gives at pointer x: the nearest whole number to
// x - 207, held to -99..99.
int32_t garage_tune_slider_level(float x);
// The number of kind tabs 0..3 stand for (body, arm, back, legs); -1 else.
int32_t garage_tune_tab_kind(int32_t tab);

void garage_tune_works_update(FrontEnd& fe, Ui& ui);
void garage_tune_works_leave(FrontEnd& fe, Ui& ui);
std::string garage_tune_works_string(Ui& ui, const std::string& table, int32_t n, int32_t count);
int32_t garage_tune_works_value(Ui& ui, const std::string& table, int32_t n, int32_t count);
int32_t garage_tune_works_ring_item(Ui& ui);
// The entry under the list cursor of the kind's list (0..5), or null.
const GarageEntry* garage_tune_works_entry(const TuneWorksScreen& t);
void garage_tune_works_show_blurb(Ui& ui, TuneWorksScreen& t, int32_t part);
void garage_tune_works_chip_begin(FrontEnd& fe, Ui& ui, TuneWorksScreen& t);
void garage_tune_works_chip_help(Ui& ui, TuneWorksScreen& t);
void garage_tune_works_chip_edit(Ui& ui, TuneWorksScreen& t);
// Next chip step 0..3, -1 to stay, 100 to leave chip tuning.
int32_t garage_tune_works_chip_step(FrontEnd& fe, Ui& ui, TuneWorksScreen& t, int32_t step);

// Drawing (tune_works_draw.cpp).
void garage_tune_works_draw_menu(FrontEnd& fe, Ui& ui, TuneWorksScreen& t);
void garage_tune_works_draw_frame(FrontEnd& fe, Ui& ui, TuneWorksScreen& t, bool blink);
void garage_tune_works_draw_parts(FrontEnd& fe, Ui& ui, TuneWorksScreen& t, bool blink);
void garage_tune_works_draw_tuner(FrontEnd& fe, Ui& ui, TuneWorksScreen& t, bool icon);
void garage_tune_works_draw_chips(FrontEnd& fe, Ui& ui, TuneWorksScreen& t, bool leave_button);
void garage_tune_works_draw_chip_card(FrontEnd& fe, Ui& ui, TuneWorksScreen& t);
// The price of the pending part change (0 without an entry) and of the
// centre chip's raise, under the tune-divisor rule (garage_divide_price); a
// negative price is paid out to the player.
int32_t garage_tune_works_part_cost(FrontEnd& fe, const TuneWorksScreen& t);
int32_t garage_tune_works_chip_cost(FrontEnd& fe, const TuneWorksScreen& t);
