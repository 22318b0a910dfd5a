// The console game's own texts by id (a string's "str." address or a data
// word pointing at it) from text/strings.sexp, and the date, clock and play
// time digits drawn with the number fonts.
#pragma once
#include <cstdint>
#include <string>

#include "src/ui/talk_text.h"

struct Ui;

// The text of an id; empty when the id is unknown or the file was not read
// (it is read once, on the first lookup).
std::string town_game_text(Ui& ui, uint32_t id);
// The UI kit's lookup of a game text by id; the map lives here, above the kit.
void ui_text_by_id(std::string& out, Ui& ui, uint32_t id);

// Glyph 0..9 a digit, 14 the date separator, 15 the clock separator. False
// when the font has no such row (font 4 still has digits 0..9 of its own).
bool town_number_glyph(Ui& ui, int32_t font, int32_t glyph, int32_t& image, int32_t& width);
void town_draw_digit_groups(Ui& ui, const int64_t values[3], const int32_t counts[3], int32_t separator, float x,
                            float y, uint32_t layer, uint32_t colour, int32_t font);
void town_draw_date(Ui& ui, int32_t year, int32_t month, int32_t day, float x, float y, uint32_t layer,
                    uint32_t colour, int32_t font);
void town_draw_clock_time(Ui& ui, int32_t hour, int32_t minute, int32_t second, float x, float y, uint32_t layer,
                          uint32_t colour, int32_t font);
// A count of 60 Hz frames as hours, minutes and seconds.
void town_draw_frames_clock(Ui& ui, int64_t frames, float x, float y, uint32_t layer, uint32_t colour, int32_t font);
// The text in glyph codes, ended by -1.
void town_text_glyph_line(GlyphText& out, const Ui& ui, const std::string& text);
