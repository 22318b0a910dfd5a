// Glyph text of the console game's bitmap font (18 x 18 cells on texture-set
// sprite 518, 28 a row): drawing into the Ui's draw list with colour codes,
// breaks and scaling; width; UTF-8 conversion; the scrolling help line; the
// message box of a layout text layer with its opening, confirm and choice
// buttons; and the game-text lookup of text/strings.sexp.
#pragma once
#include <cstdint>
#include <string>

#include "src/ui/talk_text.h"
#include "src/ui/layouts.h"

struct Ui;
struct UiRect;

inline constexpr int32_t kGlyphAtlasSprite = 518;

struct TextTicker {
  GlyphText text;
  int32_t x = 0, y = 0;  // where the text starts before scrolling
  int32_t scroll = 0;    // pixels scrolled
  int32_t clip_left = 0, clip_top = 0, clip_right = 640, clip_bottom = 480;
};

// A text layer's fields, then whether it came from an existing row.
struct MessageBox : TextLayer {
  bool loaded = false;
  MessageBox() { color = 0xFFFFFFFFu; }
};

void ui_text_to_glyphs(GlyphText& out, const Ui& ui, const std::string& utf8);
// At most n codes, stopping before the first negative one, then -1.
void ui_glyphs_from_array(GlyphText& out, const int16_t* codes, int32_t n);

void ui_ticker_set(const Ui& ui, TextTicker& ticker, int32_t x, int32_t y, const std::string& utf8, int32_t left,
                   int32_t top, int32_t right, int32_t bottom);
// At (0, 72) over the whole screen.
void ui_ticker_set_text(const Ui& ui, TextTicker& ticker, const std::string& utf8);

void ui_message_box_from_table(MessageBox& out, Ui& ui, const std::string& file, const std::string& table,
                               int32_t row);
void ui_message_box_reset(MessageBox& box);
void ui_message_box_ok_rect(UiRect& out, const Ui& ui, const MessageBox& box);
void ui_message_box_choice_rects(const Ui& ui, const MessageBox& box, UiRect out[2]);

// The text of a key of text/strings.sexp (a later form wins), empty when
// missing. The map is process-wide and read on the first call; a file that
// can't be read is told once and looked for again only after the next
// Ui::load.
void ui_game_text(std::string& out, Ui& ui, const std::string& key);
