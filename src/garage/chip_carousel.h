// The chip carousel and the chip card, shared by the used-machine market's
// chip pages and the tuning screen's chip tuning: a strip of chip cards with
// one chip at the centre and a leave button below it, and the detail card of
// one chip at a level. The owning screen keeps the state in its record,
// builds the entries for every draw and decides what accept does. Main
// thread only.
#pragma once
#include <cstdint>
#include <vector>

struct Ui;
struct UiRect;
struct PartsCatalog;

struct ChipCarousel {
  int32_t centre = 0;                   // the chip at the centre
  int32_t turn_target = 0;              // the centre before the running turn; the cards are placed from it
  int32_t turn_frame = 8;               // a turn runs while below 8
  int32_t direction = 0;                // +1 the strip moves right (to the previous chip), -1 left
  uint8_t on_leave = 0;                 // the leave button is chosen instead of the strip
  int32_t intro_frame = 0;              // 0..16
  int32_t fades[4] = {10, 10, 10, 10};  // cards at distance 0..3: 10 hidden, 0 shown
  int32_t scroll = 0;                   // the scrolling line, -48..107
};

// Sprites and places of one screen's carousel.
struct ChipCarouselLook {
  int32_t spacing = 0;
  int32_t wrap = 0;
  int32_t card = -1, opening = -1, centre_mark = -1, left_arrow = -1, right_arrow = -1, scroll_line = -1;
  int32_t header_a = -1, header_b = -1;
  int32_t shadow = -1, shadow_x = 0, shadow_y = 0;
  int32_t leave = -1, leave_lit = -1, leave_x = 0, leave_y = 0;
};

// The tuning screen's look.
inline constexpr ChipCarouselLook kTuneWorksCarouselLook{150,  0,    2721, 2717, 2714, 2709, 2725, 2723, 2708,
                                                         2724, 2732, 121,  282,  2705, 2706, 436,  323};

struct ChipCarouselEntry {
  int32_t chip = -1;
  int32_t tune = 0;
  int32_t slot = -1;  // inventory slot; -1 for an offer
  std::vector<int16_t> name;
  int32_t price = 0;
};

// The state the owning screen sets when its chip page opens; scroll stays.
void garage_chip_carousel_reset(ChipCarousel& c);
// One update of the carousel's input: 0 nothing, +1 or -1 the strip stepped,
// 2 the leave choice changed. Input waits for a running turn and for the
// cards to have appeared (the last fade counter at 0).
int garage_chip_carousel_input(Ui& ui, ChipCarousel& c, int32_t count, bool wrap, const UiRect& leave_rect);
// Draws the carousel and advances its opening, scroll line and fades.
void garage_chip_carousel_draw(Ui& ui, const PartsCatalog& catalogue, const ChipCarouselLook& look, ChipCarousel& c,
                               const std::vector<ChipCarouselEntry>& entries, bool active, bool blink_mark);
// The chip card. steps are the owning screen's three opening counters: slide
// 0..10, open 0..10 and the envelope frame 0..6. The weight shows level b,
// the ranges, chances and bar level d; c and d are the two level numbers.
void garage_chip_card_draw(Ui& ui, const PartsCatalog& catalogue, const int32_t (&steps)[3], int32_t chip,
                           int32_t level_b, int32_t level_c, int32_t level_d, int32_t price, int32_t money,
                           bool accept_icon);
// The lock kind icon of a chip's lock kind: 0 square, 1 wide, 2 tall by the
// non-negative remainder of 3, so a negative kind in a table stays in range.
int32_t garage_chip_lock_icon(int32_t lock_kind);
// The x of card position l about reference r during a turn.
float garage_chip_card_x(const ChipCarousel& c, const ChipCarouselLook& look, int32_t l, int32_t r);
