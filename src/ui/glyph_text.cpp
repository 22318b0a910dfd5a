/*
 * Turns text into glyph codes and submits them to a Ui as sprite requests, either as a block with
 * line breaks and colours or as a scrolled line repeated across its clip area. A message box is
 * copied from a layout row, and each draw call also advances it: the box grows a step per draw,
 * and text and buttons wait until it is open. Button positions come from shared helpers, so drawn
 * sprites and the rectangles handed to callers agree. Looked-up strings come from one process-wide
 * map filled on first need.
 */
#include "src/ui/glyph_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "framework/lsexp/sexp.h"
#include "src/ui/glyph_text_internal.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"

namespace {

constexpr float kCell = 18.0f;

uint32_t colour_of_code(int16_t code) {
  static constexpr uint32_t kColours[] = {0xFF66EEEEu, 0xFFEE9500u, 0xFFEE88EEu, 0xFF808080u, 0xFF308080u,
                                          0xFF8E4500u, 0xFF66EE33u, 0xFFEEEE66u, 0xFF256584u};
  // Codes -10 to -18 map to entries 0 to 8, so -12 picks entry 2. The range is not checked here;
  // draw_glyphs tests it before calling.
  return kColours[-10 - code];
}

int32_t glyph_left(const FontAtlas& f, int16_t g) {
  // A negative g becomes a huge size_t, so this one bound also sends it to 0.
  return static_cast<size_t>(g) < f.left.size() ? f.left[static_cast<size_t>(g)] : 0;
}

int32_t glyph_advance(const FontAtlas& f, int16_t g) {
  return g >= 0 && static_cast<size_t>(g) < f.advance.size() ? f.advance[static_cast<size_t>(g)] : 18;
}

// The atlas request of glyph g at the pen; scale and flags are the caller's.
SpriteDraw glyph_request(const FontAtlas& f, int16_t g, float x, float y, uint32_t layer, uint32_t colour) {
  SpriteDraw d;
  d.sprite = kGlyphAtlasSprite;
  const auto code = static_cast<uint16_t>(g);
  // Code 30 sits in column 30 % 28 = 2 of row 1, so its cell starts at (36, 18) before the left
  // offset is added.
  float sx = static_cast<float>(glyph_left(f, g) + (code % 28) * 18), sy = static_cast<float>((code / 28) * 18);
  d.src[0] = sx;
  d.src[1] = sy;
  d.src[2] = sx + static_cast<float>(glyph_advance(f, g));
  d.src[3] = sy + kCell;
  d.src_size[0] = 512;
  d.src_size[1] = 2048;
  d.pos[0] = x;
  d.pos[1] = y;
  d.layer = layer;
  d.colour = colour;
  d.flags = 0;
  return d;
}

std::map<std::string, std::string>& game_text_map() {
  static std::map<std::string, std::string> map;
  return map;
}

bool portrait_style(const MessageBox& b) { return b.style != 0; }

struct ButtonPlace {
  float x, y;
};

ButtonPlace ok_place(const MessageBox& b) {
  return portrait_style(b) ? ButtonPlace{235, 282} : ButtonPlace{273, 297};
}

void choice_places(const MessageBox& b, ButtonPlace out[2]) {
  if (portrait_style(b)) {
    out[0] = {186, 282};
    out[1] = {281, 282};
  } else {
    out[0] = {223, 297};
    out[1] = {322, 297};
  }
}

}  // namespace

void Ui::draw_glyphs(const GlyphText& text, float x, float y, int32_t layer_base, int32_t cell_w, int32_t cell_h,
                     uint32_t colour, int32_t max_count, uint32_t flags) {
  if (text.empty()) return;
  float sx = static_cast<float>(cell_w) / kCell, sy = static_cast<float>(cell_h) / kCell;
  // Only the 0x6020 bits of the caller's flags pass. A 9 x 18 cell gives sx = 0.5 and so adds
  // 0x10.
  uint32_t quad_flags = (flags & 0x6020u) | (sx != 1.0f || sy != 1.0f ? 0x10u : 0u);
  uint32_t layer = static_cast<uint32_t>(layer_base + 257);
  float px = x, py = y;
  uint32_t current = colour;
  int32_t left = max_count;
  for (int16_t g : text) {
    // The end mark is optional, since the loop also ends with the vector. Colour codes skip the
    // countdown below, while a newline uses up one of max_count.
    if (g == kGlyphEnd || left <= 0) break;
    if (g <= -10 && g >= -18) {
      current = colour_of_code(g);
      continue;
    }
    if (g == -9) {
      current = colour;
      continue;
    }
    --left;
    if (g == kGlyphNewline) {
      px = x;
      py += static_cast<float>(cell_h);
      continue;
    }
    if (g < 0) continue;
    SpriteDraw d = glyph_request(font, g, px, py, layer, current);
    d.scale[0] = sx;
    d.scale[1] = sy;
    d.flags = quad_flags;
    ui_submit_sprite(*this, d);
    // Truncation keeps the steps whole: an advance of 13 at scale 0.5 moves the pen by 6, not 6.5.
    px += std::trunc(static_cast<float>(glyph_advance(font, g)) * sx);
  }
}

int32_t Ui::glyphs_width(const GlyphText& text) const {
  int32_t w = 0;
  for (int16_t g : text) {
    if (g == kGlyphEnd) break;
    // Codes without an advance entry count 18, just as in the pen steps of draw_ticker. The two
    // must agree, or repeated copies would overlap or leave gaps.
    w += glyph_advance(font, g);
  }
  return w;
}

void ui_text_to_glyphs(GlyphText& out, const Ui& ui, const std::string& utf8) {
  // With trailing end marks stripped, a text without glyphs is empty() and draw_glyphs returns at
  // once.
  out = talk_encode_text(ui.font, utf8);
  while (!out.empty() && out.back() == kGlyphEnd) out.pop_back();
}

void ui_glyphs_from_array(GlyphText& out, const int16_t* codes, int32_t n) {
  out.clear();
  for (int32_t i = 0; codes && i < n && codes[i] >= 0; ++i) out.push_back(codes[i]);
  out.push_back(kGlyphEnd);
}

void ui_ticker_set(const Ui& ui, TextTicker& ticker, int32_t x, int32_t y, const std::string& utf8, int32_t left,
                   int32_t top, int32_t right, int32_t bottom) {
  ui_text_to_glyphs(ticker.text, ui, utf8);
  ticker.x = x;
  ticker.y = y;
  ticker.scroll = 0;
  ticker.clip_left = left;
  ticker.clip_top = top;
  ticker.clip_right = right;
  ticker.clip_bottom = bottom;
}

void ui_ticker_set_text(const Ui& ui, TextTicker& ticker, const std::string& utf8) {
  ui_ticker_set(ui, ticker, 0, 72, utf8, 0, 0, 640, 480);
}

void Ui::draw_ticker(TextTicker& t, uint32_t colour, uint32_t layer) {
  const int64_t b = glyphs_width(t.text);
  // A zero width would divide by zero in the remainder below and keep the copy loop from
  // advancing.
  if (b <= 0) return;
  double left = t.clip_left, right = t.clip_right;
  if (renderer) {
    ViewFit fit = renderer->view_fit(-1);
    double side = fit.widen;
    // A widen of 10 gives 20, and 100 gives 132. Clip edges within 32 pixels of the 640-wide
    // screen's sides move outwards by this much; inner edges follow the current screen's anchor
    // instead.
    double d = std::ceil(std::min(32.0, side) + side);
    double mid = (static_cast<double>(t.clip_top) + t.clip_bottom) / 2;
    if (left <= 32)
      left -= d;
    else if (current_screen)
      left += std::floor(anchor_ticker_shift(current_screen, fit, static_cast<float>(left), static_cast<float>(mid)));
    if (right >= 608)
      right += d;
    else if (current_screen)
      right += std::ceil(anchor_ticker_shift(current_screen, fit, static_cast<float>(right), static_cast<float>(mid)));
  }
  // The first copy starts in (left - b, left], where stepping back from
  // x + b - scroll by whole widths lands; taken in one step so a far-off
  // start costs nothing.
  const auto l = static_cast<int64_t>(left);
  // With b = 100, x = 30, scroll = 0 and l = 0 the remainder is -30, corrected to 70, so copies
  // start at -70, 30, 130 and so on.
  int64_t back = (l - (static_cast<int64_t>(t.x) - t.scroll)) % b;
  if (back < 0) back += b;
  const float x0 = static_cast<float>(left), y0 = static_cast<float>(t.clip_top);
  const float x1 = static_cast<float>(right), y1 = static_cast<float>(t.clip_bottom);
  for (int64_t start = l - back; static_cast<double>(start) < right; start += b) {
    int64_t pen = start;
    for (int16_t g : t.text) {
      if (g == kGlyphEnd) break;
      // The margin of one 18-pixel cell keeps a glyph that straddles the left edge.
      if (g >= 0 && static_cast<double>(pen) > left - 18 && static_cast<double>(pen) < right) {
        SpriteDraw d =
            glyph_request(font, g, static_cast<float>(pen), static_cast<float>(t.y), layer, colour);
        ui_submit_sprite_clipped(*this, d, x0, y0, x1, y1);
      }
      pen += glyph_advance(font, g);
    }
  }
  t.scroll += ui_frames_per_update(cadence);
  // Dropping one whole width leaves the copies where they were, so the wrap causes no jump.
  if (t.scroll > b) t.scroll -= static_cast<int32_t>(b);
}

void ui_message_box_from_table(MessageBox& out, Ui& ui, const std::string& file, const std::string& table,
                               int32_t row) {
  // Clearing first means a missing row leaves loaded false, and the draw functions then show
  // nothing.
  out = MessageBox{};
  if (const TextLayer* t = ui_table_text_layer(ui, file, table, row)) {
    static_cast<TextLayer&>(out) = *t;
    out.loaded = true;
  }
}

void ui_message_box_reset(MessageBox& box) {
  // These must stay the exact 0.1f that draw_message_box compares with, or the opening sound would
  // not play again.
  box.sx = 0.1f;
  box.sy = 0.1f;
  box.done = false;
}

void Ui::draw_message_box(MessageBox& b) {
  if (!b.loaded) return;
  if (b.done)
    for (int k = 0; k < 6; ++k)
      if (!b.lines[k].empty())
        draw_glyphs(b.lines[k], static_cast<float>(b.x), static_cast<float>(b.y + k * b.step), b.text_layer + 1,
                    b.size, b.step, b.color, 46, 0);
  SpriteDraw d;
  ui_sprite_draw(d, *this, b.style == 0 ? 3725 : 3726);
  d.pos[0] = b.cx;
  d.pos[1] = b.cy;
  d.scale[0] = b.sx;
  d.scale[1] = b.sy;
  d.layer = static_cast<uint32_t>(b.blend + 258);
  d.flags = kUiCentreBySource | kUiCentred;
  ui_submit_sprite(*this, d);
  // The style test also bounds the kParts index; other nonzero styles get no extra sprites.
  if (b.done && b.style >= 1 && b.style <= 3) {
    static constexpr int32_t kParts[3][2] = {{3155, 1224}, {3159, 1225}, {3168, 1226}};
    const uint32_t layer = static_cast<uint32_t>(b.blend + 259);
    ui_draw_sprite(*this, kParts[b.style - 1][0], b.cx - 200, b.cy - 66, layer, 0xFFFFFFFFu, 0, 1);
    ui_draw_sprite(*this, kParts[b.style - 1][1], b.cx + 124, b.cy - 27, layer, 0xFFFFFFFFu, 0, 1);
  }
  if (b.sx == 0.1f && b.sy == 0.1f) ui_play_sound(*this, 0, 12);
  // Height grows twice as fast as width, and both stop at 1.
  b.sx = std::min(b.sx + 0.15f, 1.0f);
  b.sy = std::min(b.sy + 0.3f, 1.0f);
  // Set after the lines were handled, so text starts with the next draw, while the button
  // functions test done after this call and show their sprites already in this one.
  if (b.sx >= 1.0f && b.sy >= 1.0f) b.done = true;
}

void Ui::draw_message_box_ok(MessageBox& b) {
  draw_message_box(b);
  if (!b.loaded || !b.done) return;
  ButtonPlace p = ok_place(b);
  ui_draw_sprite(*this, 3099, p.x, p.y, static_cast<uint32_t>(b.blend + 259), 0xFFFFFFFFu, 0, 1);
  ui_draw_sprite(*this, 3100, p.x, p.y, static_cast<uint32_t>(b.blend + 260), 0xFFFFFFFFu, kUiPulse, 1);
}

void Ui::draw_message_box_choice(MessageBox& b, bool second_chosen) {
  draw_message_box(b);
  if (!b.loaded || !b.done) return;
  ButtonPlace p[2];
  choice_places(b, p);
  const uint32_t layer = static_cast<uint32_t>(b.blend + 259);
  ui_draw_sprite(*this, 3717, p[0].x, p[0].y, layer, 0xFFFFFFFFu, 0, 1);
  ui_draw_sprite(*this, 3715, p[1].x, p[1].y, layer, 0xFFFFFFFFu, 0, 1);
  const ButtonPlace& mark = second_chosen ? p[1] : p[0];
  ui_draw_sprite(*this, second_chosen ? 3716 : 3718, mark.x, mark.y, layer + 1, 0xFFFFFFFFu, kUiPulse, 1);
}

void ui_message_box_ok_rect(UiRect& out, const Ui& ui, const MessageBox& box) {
  ButtonPlace p = ok_place(box);
  ui_sprite_rect(out, ui, 3099, p.x, p.y, false);
}

void ui_message_box_choice_rects(const Ui& ui, const MessageBox& box, UiRect out[2]) {
  ButtonPlace p[2];
  choice_places(box, p);
  // Uses the unmarked button sprites at the drawn positions, so the rectangles don't change with
  // the selection.
  ui_sprite_rect(out[0], ui, 3717, p[0].x, p[0].y, false);
  ui_sprite_rect(out[1], ui, 3715, p[1].x, p[1].y, false);
}

void ui_game_text_read(std::map<std::string, std::string>& map, const lsexp::SexpDocument& doc) {
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i) {
    lsexp::SexpRef f = lsexp::sexp_doc_form(doc, i);
    if (!lsexp::sexp_is_list(f) || lsexp::sexp_child_count(f) < 3) continue;
    map[std::string(lsexp::sexp_text(lsexp::sexp_child(f, 1)))] = std::string(lsexp::sexp_text(lsexp::sexp_child(f, 2)));
  }
}

void ui_game_text(std::string& out, Ui& ui, const std::string& key) {
  // Cleared before the lookup, so out must not be the same string as key.
  out.clear();
  std::map<std::string, std::string>& map = game_text_map();
  if (map.empty() && !ui.game_text_tried) {
    // Once a load: callers ask every tick, and a missing file is told once.
    ui.game_text_tried = true;
    lsexp::SexpDocument doc;
    if (!ui_read_packed_file_told(ui, "text/strings.sexp", doc)) return;
    ui_game_text_read(map, doc);
  }
  auto it = map.find(key);
  if (it != map.end()) out = it->second;
}
