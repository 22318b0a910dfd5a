// Layout tables of ui/layouts/<name>.sexp: the placement tables of the
// console game's screens (sprite lists, message-box text layers, number
// fonts, word tables, plain number and string arrays), read once per run
// into the Ui's layout cache, and the lookups that read them. Arrays that
// the console game split over adjacent tables are read across them by
// address.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/ui/talk_text.h"

struct Ui;

struct SpriteSlot {
  int32_t sprite = -1;  // image number; negative ends a list
  float x = 0, y = 0;
  int32_t blend = 0;  // draw code
  uint32_t color = 0;
  float z = 0;  // opacity
  uint32_t flags = 0;
};

// One message-box row: up to six lines of glyph text and the box's place.
struct TextLayer {
  GlyphText lines[6];
  int32_t x = 0, y = 0;
  int32_t text_layer = 0;  // the text's draw-code base
  int32_t size = 18;       // glyph cell width
  int32_t step = 18;       // glyph cell height and line step
  uint32_t color = 0;
  int32_t style = 0;
  int32_t blend = 0;  // the box's draw-code base
  float cx = 320, cy = 240;
  float sx = 0.1f, sy = 0.1f;
  bool done = false;  // open
};

struct NumberFontEntry {
  int32_t sprite = -1;  // image number
  int32_t advance = 0;  // pixels
};

struct LayoutTable {
  std::string name;
  std::string layout;
  int32_t va = 0;  // address in the console game's memory
  int32_t count = 0;
  std::vector<double> numbers;
  std::vector<std::string> strings;
  std::vector<SpriteSlot> sprite_slots;
  std::vector<TextLayer> text_layers;
  std::vector<NumberFontEntry> number_fonts;
  std::vector<std::vector<double>> row_numbers;
  std::vector<std::vector<std::string>> row_strings;
};

// A number as the layout files write it: decimal with an optional exponent,
// or hexadecimal after "0x", with an optional sign. The value is that of the
// longest leading number (0 when none); whole tells whether the text is
// that number and nothing else.
double layout_read_number(std::string_view text, bool* whole = nullptr);

// The first table named `table` of the file, else (for "D_" and eight hex
// digits) the first at that address; none prints one line.
const LayoutTable* ui_find_table(Ui& ui, const std::string& file, const std::string& table);
// Exactly n numbers, read on into the tables that follow in memory.
void ui_table_values(std::vector<double>& out, Ui& ui, const std::string& file, const std::string& table, int32_t n);
// Exactly n strings after the first k, read on across adjacent string tables.
void ui_table_strings(std::vector<std::string>& out, Ui& ui, const std::string& file, const std::string& table,
                      int32_t n, int32_t skip);
void ui_table_string(std::string& out, Ui& ui, const std::string& file, const std::string& table, int32_t i);
int32_t ui_table_int(Ui& ui, const std::string& file, const std::string& table, int32_t i, int32_t fallback);
const SpriteSlot* ui_table_sprite(Ui& ui, const std::string& file, const std::string& table, int32_t i);
const TextLayer* ui_table_text_layer(Ui& ui, const std::string& file, const std::string& table, int32_t i);
// The table's sprite rows and those of the sprite tables right behind it.
void ui_table_slots(std::vector<SpriteSlot>& out, Ui& ui, const std::string& file, const std::string& table);
// Moves the row by (dx, dy) and draws it; callers pass a copy.
void ui_draw_entry_moved(Ui& ui, SpriteSlot& slot, float dx, float dy);
