// Numbers from the number fonts of layouts/font's "number_fonts" (sixteen
// rows a font: digits, minus, plus, separator, point), the small pieces that
// many screens share (slot badge, day counter, money, garage plates, framed
// icon) and the music ticker with the playing song's title.
#pragma once
#include <cstdint>

#include "src/ui/glyph_text.h"

struct Ui;
struct World;
struct Garage;

// Number flags.
enum : uint32_t {
  kNumberMinus = 0x1,
  kNumberPlus = 0x2,
  kNumberSeparators = 0x4,
  kNumberRightAligned = 0x8,
  kNumberZeroPad = 0x10,
  kNumberKeepZeros = 0x20,
  kNumberNines = 0x40,
  kNumberMeasure = 0x100,
};

struct MusicTicker {
  int32_t active = 0;
  int32_t song = -1;  // the track shown
  int32_t x = 0, y = 0;
  int32_t width = 0;  // in 18-pixel cells
  TextTicker ticker;
};

// Draws value (scaled, with decimals from the fraction source) and gives the
// negative width measured, 0 when right-aligned.
int32_t ui_draw_number(Ui& ui, uint32_t flags, int64_t value, float fraction_source, float x, float y,
                       uint32_t layer, uint32_t colour, int32_t count, int32_t decimals, int32_t scale, int32_t font);

void ui_draw_slot_badge(Ui& ui, int32_t n, float x, float y, uint32_t layer);
void ui_draw_day_counter(Ui& ui, const World& world, uint32_t layer);
void ui_draw_money_counter(Ui& ui, const World& world, uint32_t layer);
void ui_draw_framed_icon(Ui& ui, float x, float y, uint32_t layer, int32_t icon, float icon_dx);

void ui_music_ticker_start(Ui& ui, MusicTicker& ticker, int32_t x, int32_t y, int32_t width);
// Shows the track's title and artist, a single space for an unknown one.
void music_ticker(Ui& ui, MusicTicker& ticker, int32_t track);
void ui_music_ticker_draw(Ui& ui, MusicTicker& ticker);
