/*
 * Draws numbers as rows of font sprites, and the small counters and plates built from them, and
 * keeps the music ticker's text in step with the playing track. ui_draw_number finds the font
 * table and runs number_pass, which splits the value into digits and hands them to a Pen from
 * right to left; left-aligned numbers need a measuring pass first. The ticker takes its titles
 * from one song table shared by the whole program and filled on first use.
 */
#include "src/ui/numbers.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

enum : int32_t { kRowMinus = 10, kRowPlus = 11, kRowSeparator = 12, kRowPoint = 13 };

// One number-font glyph: the image and its advance, or none.
struct FontGlyph {
  bool present = false;
  int32_t image = -1;
  int32_t advance = 0;
};

// Each font has a block of 16 rows, so the minus of font 3 is row 58. A row past the table's end
// gives an absent glyph, which the pen skips without moving.
FontGlyph font_row(const LayoutTable& t, int32_t font, int32_t k) {
  int64_t row = 16 * static_cast<int64_t>(font) + k;
  if (font < 0 || row >= static_cast<int64_t>(t.number_fonts.size())) return {};
  const NumberFontEntry& e = t.number_fonts[static_cast<size_t>(row)];
  return {true, e.sprite, e.advance};
}

// A digit, with font 4's own images for the digit rows it lacks.
FontGlyph digit_glyph(const LayoutTable& t, int32_t font, int32_t d) {
  FontGlyph g = font_row(t, font, d);
  if (!g.present && font == 4) g = {true, 2282 + d, 28};
  return g;
}

// The pen walking leftwards from a right edge; a measuring pen submits nothing.
struct Pen {
  Ui& ui;
  float x;
  float y;
  uint32_t layer, colour;
  bool measure;
  int64_t width = 0;
  // Measuring and drawing move the pen by the same advances, so the measured width fits the drawn
  // number exactly.
  void put(const FontGlyph& g) {
    if (!g.present) return;
    if (!measure) ui_draw_sprite(ui, g.image, x - static_cast<float>(g.advance), y, layer, colour, 0, 1);
    x -= static_cast<float>(g.advance);
    width += g.advance;
  }
};

// Works from the right edge x: decimals, point, whole digits, then the sign. The width comes back
// negative, which ui_draw_number relies on when it subtracts it.
int32_t number_pass(Ui& ui, const LayoutTable& t, uint32_t flags, int64_t value, float source, float x, float y,
                    uint32_t layer, uint32_t colour, int32_t count, int32_t decimals, int32_t scale, int32_t font) {
  Pen pen{ui, x, y, layer, colour, (flags & kNumberMeasure) != 0};
  int sign = 0;
  double src = source;
  if (value != 0 || src != 0) {
    // The source can carry a sign the whole value has lost: value 0 with source -0.5 counts as
    // negative. When both are zero the sign stays 0, and neither plus nor minus is drawn.
    if (src < 0) {
      sign = -1;
      src = -src;
    } else {
      sign = value >= 0 ? 1 : -1;
    }
  }
  // The magnitude as unsigned, so the most negative value has one too.
  const uint64_t m = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const uint64_t s = static_cast<uint64_t>(static_cast<int64_t>(scale));
  uint64_t i_part = m * s;
  uint64_t d_part = 0, d_limit = 1;
  if (decimals > 0) {
    // The source gives just its fraction, the value the whole part. Value 12, source 12.375, scale
    // 10 and 2 decimals: t_src is 3.75, so i_part becomes 120 + 3 and d_part 75, shown as 123.75.
    double t_src = (src - std::trunc(src)) * scale;
    double f = t_src - std::trunc(t_src);
    i_part += static_cast<uint64_t>(static_cast<int64_t>(std::trunc(t_src)));
    // Stops before the power of ten would overflow 64 bits.
    for (int32_t k = 0; k < decimals && d_limit <= UINT64_MAX / 10; ++k) d_limit *= 10;
    d_part = static_cast<uint64_t>(std::floor(f * static_cast<double>(d_limit) + 0.5));
    // Rounding can fill the fraction: .996 at 2 decimals gives 100, which becomes .00 and one more
    // in the whole part.
    if (d_part >= d_limit) {
      ++i_part;
      d_part -= d_limit;
    }
  }
  bool nines = false;
  // A number too long for count is shown as all nines: 12345 in 4 places gives 9999, where without
  // the flag the low digits 2345 remain. It is tested after the rounding carry, which can add a
  // digit.
  if (flags & kNumberNines) {
    uint64_t r = i_part;
    int32_t digits = 1;
    while (r >= 10) {
      r /= 10;
      ++digits;
    }
    nines = digits > count;
  }
  if (decimals > 0) {
    bool met = false;
    uint64_t r = d_part;
    for (int32_t k = decimals; k >= 1; --k) {
      int32_t d = static_cast<int32_t>(r % 10);
      r /= 10;
      if (d != 0) met = true;
      // Trailing zeros are dropped until a nonzero digit is met, but the first decimal is kept:
      // .50 shows as .5 and .00 as .0.
      if (k == 1 || (flags & kNumberKeepZeros) || met) pen.put(digit_glyph(t, font, d));
    }
    pen.put(font_row(t, font, kRowPoint));
  }
  if (count > 0) {
    uint64_t r = i_part;
    pen.put(digit_glyph(t, font, nines ? 9 : static_cast<int32_t>(r % 10)));
    for (int32_t k = 1; k < count; ++k) {
      r /= 10;  // i_part / 10^k
      // Leaving before the separator keeps 123 from getting one in front. The units digit is
      // already drawn, so zero still shows as 0.
      if (!(flags & kNumberZeroPad) && r == 0 && !nines) break;
      if (k % 3 == 0 && (flags & kNumberSeparators)) pen.put(font_row(t, font, kRowSeparator));
      pen.put(digit_glyph(t, font, nines ? 9 : static_cast<int32_t>(r % 10)));
    }
  }
  if (sign > 0 && (flags & kNumberPlus)) pen.put(font_row(t, font, kRowPlus));
  if (sign < 0 && (flags & kNumberMinus)) pen.put(font_row(t, font, kRowMinus));
  return static_cast<int32_t>(-pen.width);
}

struct Song {
  std::string title, artist;
};

struct SongTable {
  bool read = false;
  std::map<int32_t, Song> songs;
};

SongTable& song_table() {
  static SongTable table;
  return table;
}

void load_songs(Ui& ui) {
  SongTable& t = song_table();
  if (t.read) return;
  // Set before the read, so a file that fails to load is not tried again on each track change.
  t.read = true;
  lsexp::SexpDocument doc;
  if (!ui_read_packed_file_told(ui, "tables/music.sexp", doc)) return;
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i) {
    lsexp::SexpRef f = lsexp::sexp_doc_form(doc, i);
    if (!lsexp::sexp_atom_is(lsexp::sexp_head(f), "song")) continue;
    lsexp::SexpRef w = lsexp::sexp_find_arg(f, "wave", 0);
    int32_t wave =
        lsexp::sexp_is_valid(w) ? static_cast<int32_t>(lsexp::sexp_base0_int(lsexp::sexp_text(w)).value) : -1;
    Song s{std::string(lsexp::sexp_text(lsexp::sexp_find_arg(f, "title", 0))),
           std::string(lsexp::sexp_text(lsexp::sexp_find_arg(f, "artist", 0)))};
    t.songs.emplace(wave, std::move(s));  // the first of a wave stays
  }
}

// Eight UI ticks in frames, and where in them the plate is: 1 at the start, 0 once in.
float plate_slide(const Ui& ui, int32_t start_frame) {
  const uint32_t d = static_cast<uint32_t>(ui_frames_per_update(ui.cadence)) * 8;
  const uint32_t e = ui.frame_counter - static_cast<uint32_t>(start_frame);
  // Held at 0 once the time is over, as the unsigned d - e would wrap. With 2 frames per update d
  // is 16, and 4 frames in the result is 12 / 16.
  const uint32_t k = e > d ? 0 : d - e;
  return static_cast<float>(k) / static_cast<float>(d);
}

}  // namespace

// With kNumberRightAligned x is the right edge. Otherwise x is the left edge, and the negative
// width moves the pen to the right one: w = -84 starts it at x + 84. A caller that passes
// kNumberMeasure itself gets the width with nothing drawn.
int32_t ui_draw_number(Ui& ui, uint32_t flags, int64_t value, float fraction_source, float x, float y,
                       uint32_t layer, uint32_t colour, int32_t count, int32_t decimals, int32_t scale, int32_t font) {
  const LayoutTable* t = ui_find_table(ui, "font", "number_fonts");
  if (!t) return 0;
  if (flags & kNumberRightAligned) {
    number_pass(ui, *t, flags, value, fraction_source, x, y, layer, colour, count, decimals, scale, font);
    return 0;
  }
  int32_t w = number_pass(ui, *t, flags | kNumberMeasure, value, fraction_source, x, y, layer, colour, count,
                          decimals, scale, font);
  number_pass(ui, *t, flags, value, fraction_source, x - static_cast<float>(w), y, layer, colour, count, decimals,
              scale, font);
  return w;
}

// With 0 decimals the source matters just for its sign, so the precision lost in the float does no
// harm.
int32_t Ui::draw_number_at(uint32_t flags, int64_t value, float x, float y, uint32_t layer, uint32_t colour,
                           int32_t count, int32_t scale, int32_t number_font) {
  return ui_draw_number(*this, flags, value, static_cast<float>(value), x, y, layer, colour, count, 0, scale, number_font);
}

// A plainer path than number_pass: the magnitude without sign, separators or nines, and
// kNumberZeroPad is the one flag it reads. It stops at the first missing glyph.
void Ui::draw_digits(uint32_t flags, int64_t value, float right_x, float y, uint32_t layer, uint32_t colour,
                     int32_t count, int32_t number_font) {
  if (count <= 0) return;
  const LayoutTable* t = ui_find_table(*this, "font", "number_fonts");
  if (!t) return;
  uint64_t n = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  float x = right_x;
  for (int32_t k = 0; k < count; ++k) {
    if (k > 0 && !(flags & kNumberZeroPad) && n == 0) break;
    FontGlyph g = font_row(*t, number_font, static_cast<int32_t>(n % 10));
    if (!g.present) break;
    x -= static_cast<float>(g.advance);
    ui_draw_sprite(*this, g.image, x, y, layer, colour, 0, 1);
    n /= 10;
  }
}

// n counts from 0 and is shown from 1, in two places: 0 gives 01. It is widened first so that
// adding 1 cannot overflow.
void ui_draw_slot_badge(Ui& ui, int32_t n, float x, float y, uint32_t layer) {
  ui_draw_sprite(ui, 3751, x, y, layer, 0xFFFFFFFFu, 0, 1);
  ui.draw_number_at(kNumberZeroPad | kNumberRightAligned, static_cast<int64_t>(n) + 1, x + 57, y, layer, 0xFFFFFFFFu,
                    2, 1, 3);
}

void ui_draw_day_counter(Ui& ui, const World& world, uint32_t layer) {
  ui_draw_slot_badge(ui, world.story.day, 51, 49, layer);
}

// The scale of 10 means the stored value is a tenth of the amount shown: 1234 appears as 12,340. x
// is the right edge of the digits, and the image follows it.
void Ui::draw_money(int64_t value, float x, float y, uint32_t layer, int32_t count, uint32_t colour) {
  draw_number_at(kNumberSeparators | kNumberRightAligned, value, x, y, layer, colour, count, 10, 3);
  ui_draw_sprite(*this, 3754, x + 1, y, layer, 0xFFFFFFFFu, 0, 1);
}

void ui_draw_money_counter(Ui& ui, const World& world, uint32_t layer) {
  ui.draw_money(world.story.money, 253, 49, layer, 9, 0xFFF0F0F0u);
}

void ui_draw_framed_icon(Ui& ui, float x, float y, uint32_t layer, int32_t icon, float icon_dx) {
  ui_draw_sprite(ui, 3122, x, y, layer, 0xFFFFFFFFu, 0, 1);
  ui_draw_sprite(ui, icon, x + icon_dx, y + 2, layer, 0xFFFFFFFFu, 0, 1);
}

void Ui::draw_garage_plate(const Garage& garage, int32_t start_frame, float y, uint32_t layer) {
  if (start_frame == -1) return;
  // Runs from -320 to 0 in whole pixels, so the plate enters from the left; the name is placed
  // from the same x and moves with it.
  const float x = std::trunc(plate_slide(*this, start_frame) * -320.0f);
  ui_draw_sprite(*this, 3080, x, y, layer, 0xFFFFFFFFu, 0, 1);
  GlyphText name;
  ui_glyphs_from_array(name, garage.name, 9);
  draw_glyphs(name, x + 106, y + 5, static_cast<int32_t>(layer) - 256, 18, 18, 0xFFF0F0F0u, 9, 0);
}

void Ui::draw_selected_garage_plate(const World& world, int32_t start_frame, float y, uint32_t layer,
                                    bool from_right) {
  // "None" is -1: only the ten garages have a plate.
  const int32_t index = world.garages.selected;
  if (index < 0 || index >= 10) return;
  const Garage& garage = world.garages.garages[index];
  if (!from_right) {
    draw_garage_plate(garage, start_frame, y, layer);
    return;
  }
  if (start_frame == -1) return;
  const float offset = std::trunc(plate_slide(*this, start_frame) * 688.0f);
  ui_draw_sprite(*this, 871, 370 + offset, y, layer, 0xFFFFFFFFu, 0, 1);
  GlyphText name;
  ui_glyphs_from_array(name, garage.name, 9);
  draw_glyphs(name, 446 + offset, y + 8, static_cast<int32_t>(layer) - 256, 18, 18, 0xFFF0F0F0u, 9, 0);
}

void ui_music_ticker_start(Ui& ui, MusicTicker& t, int32_t x, int32_t y, int32_t width) {
  t.active = 1;
  t.x = x;
  t.y = y;
  t.width = width;
  music_ticker(ui, t, ui.current_music());
}

// The track is stored even when it has no song entry; otherwise ui_music_ticker_draw would set the
// text anew on each call and not draw it. Position and width must be set beforehand.
void music_ticker(Ui& ui, MusicTicker& t, int32_t track) {
  t.song = track;
  load_songs(ui);
  const std::map<int32_t, Song>& songs = song_table().songs;
  auto it = track >= 0 ? songs.find(track) : songs.end();
  std::string text = it != songs.end()
                         ? "《" + it->second.title + "　：" + it->second.artist + "　》　　　　　"
                         : std::string("　");
  ui_ticker_set(ui, t.ticker, t.x, t.y, text, t.x, t.y, t.x + 18 * t.width - 18, t.y + 18);
}

// The call that notices a new track just replaces the text; drawing goes on with the next call.
void ui_music_ticker_draw(Ui& ui, MusicTicker& t) {
  if (!t.active) return;
  const int32_t now = ui.current_music();
  if (now == t.song)
    ui.draw_ticker(t.ticker, 0xFFFFFFFFu, 263);
  else
    music_ticker(ui, t, now);
}
