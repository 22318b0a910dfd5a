/*
 * Turns the parsed glyph table into two fonts and a lit-picture map, then measures and draws
 * texts, buttons and the frame counter out of pieces of images. The functions that draw from a
 * PcArt first make sure the table was tried, while the measuring ones take the fonts as they find
 * them. A pen walks a text from left to right, one glyph lookup a byte. The pieces end in
 * pcconfig_draw_image_part, which scales a source rectangle and submits one sprite; only the
 * counter's panel goes to the UI kit directly.
 */
#include "src/settings/pc_art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/settings/install_settings.h"
#include "src/ui/ui_kit.h"

namespace {

// strtol with base 0 on an atom; a missing or non-atom element reads as 0.
int32_t art_number(lsexp::SexpRef r) {
  // Short forms rely on this: a field left off the end of a line becomes 0 instead of stopping the
  // read.
  if (!lsexp::sexp_is_valid(r) || lsexp::sexp_is_list(r)) return 0;
  const std::string text(lsexp::sexp_text(r));
  // strtol needs a terminated string, which the std::string copy supplies. Base 0 takes the prefix
  // into account: "0x83C" gives 2108, but "010" gives 8.
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 0));
}

// The result points into the given art, so the caller fills the font in place; null makes
// pcconfig_read_art skip the form.
PcArtFont* art_font(PcArt& art, lsexp::SexpRef name) {
  if (lsexp::sexp_atom_is(name, "thin")) return &art.label_font;
  if (lsexp::sexp_atom_is(name, "button")) return &art.button_font;
  return nullptr;
}

void read_font_form(PcArtFont& font, lsexp::SexpRef form) {
  // Children 0 and 1 are the head and the font's name, so the settings start at 2. Each is a list
  // of a name and a number, in any order; one that is absent keeps the font's present value.
  for (uint32_t i = 2, n = lsexp::sexp_child_count(form); i < n; ++i) {
    const lsexp::SexpRef e = lsexp::sexp_child(form, i);
    if (!lsexp::sexp_is_list(e)) continue;
    if (lsexp::sexp_atom_is(lsexp::sexp_head(e), "baseline")) font.baseline = art_number(lsexp::sexp_child(e, 1));
    if (lsexp::sexp_atom_is(lsexp::sexp_head(e), "space")) font.space = art_number(lsexp::sexp_child(e, 1));
  }
}

// The fields go by position after the head and font name: code, image, left, right, baseline,
// height. Swapping two in the table still reads without an error.
void read_glyph_form(PcArtFont& font, lsexp::SexpRef form) {
  PcArtGlyph g;
  // The code is cut to 8 bits: 200 and -56 name one character.
  const auto code = static_cast<uint8_t>(art_number(lsexp::sexp_child(form, 2)));
  g.image = art_number(lsexp::sexp_child(form, 3));
  g.left = art_number(lsexp::sexp_child(form, 4));
  g.right = art_number(lsexp::sexp_child(form, 5));
  g.baseline = art_number(lsexp::sexp_child(form, 6));
  g.height = art_number(lsexp::sexp_child(form, 7));
  font.glyphs[code] = g;
}

// The cast gives the same 0..255 code that read_glyph_form stores, so bytes above 127 are found
// where char is signed too. The pointer leads into the font's map.
const PcArtGlyph* find_glyph(const PcArtFont& font, char c) {
  auto it = font.glyphs.find(static_cast<uint8_t>(c));
  return it == font.glyphs.end() ? nullptr : &it->second;
}

int32_t glyph_width(const PcArtGlyph& g) { return g.right - g.left; }

// One piece of an image: source (x0, y0)-(x1, y1) at scale 1, drawn only when
// it has an area.
void draw_piece(Ui& ui, int32_t image, float x0, float y0, float x1, float y1, float x, float y, uint32_t layer,
                uint32_t colour, uint32_t flags) {
  const float src[4] = {x0, y0, x1, y1};
  pcconfig_draw_image_part(ui, image, src, x1 - x0, y1 - y0, x, y, layer, colour, flags);
}

void draw_glyph(Ui& ui, const PcArtFont& font, const PcArtGlyph& g, float pen, float y, uint32_t layer, uint32_t colour,
                uint32_t flags) {
  // A glyph without area, as a line with missing numbers gives, draws nothing; moving the pen is
  // left to the caller.
  if (g.right <= g.left || g.height <= 0) return;
  // Shifts the picture so that its baseline row meets the font's: with font baseline 16 and glyph
  // baseline 14 it is drawn 2 pixels below y.
  draw_piece(ui, g.image, float(g.left), 0, float(g.right), float(g.height), pen, y + float(font.baseline - g.baseline),
             layer, colour, flags);
}

// O with the lower right quarter of R's leg as its tail.
void draw_composed_q(Ui& ui, const PcArtFont& font, float pen, float y, uint32_t layer, uint32_t colour,
                     uint32_t flags) {
  // Both lookups are dereferenced unchecked, so call this only after pcconfig_font_can_compose has
  // said yes to Q.
  const PcArtGlyph& o = *find_glyph(font, 'O');
  const PcArtGlyph& r = *find_glyph(font, 'R');
  draw_glyph(ui, font, o, pen, y, layer, colour, flags);
  // The tail is the right half of R, from 5 rows above its baseline to 3 below, set flush with O's
  // right edge. With R at columns 10..22, m is 16 and the piece 6 wide; under an O 14 wide it
  // starts at pen + 8 and ends at pen + 14.
  const int32_t m = (r.left + r.right) / 2;
  draw_piece(ui, r.image, float(m), float(r.baseline - 5), float(r.right), float(r.baseline + 3),
             pen + float(glyph_width(o) - (r.right - m)), y + float(font.baseline - 5), layer, colour, flags);
}

// N's diagonal mirrored, under T's top bar and over L's foot.
void draw_composed_z(Ui& ui, const PcArtFont& font, float pen, float y, uint32_t layer, uint32_t colour,
                     uint32_t flags) {
  // As with Q, pcconfig_font_can_compose must have found all three letters first. N sets the width
  // of the whole letter.
  const PcArtGlyph& n = *find_glyph(font, 'N');
  const PcArtGlyph& t = *find_glyph(font, 'T');
  const PcArtGlyph& l = *find_glyph(font, 'L');
  const int32_t w = glyph_width(n);
  // Trims 2 columns off either side of N to leave the diagonal without the outer edges; the test
  // makes sure that columns and rows remain. The piece stops one row above the baseline, just
  // where L's foot begins.
  if (n.right - 2 > n.left + 2 && n.baseline >= 4)
    draw_piece(ui, n.image, float(n.left + 2), 2, float(n.right - 2), float(n.baseline - 1), pen + 2,
               y + float(font.baseline - n.baseline + 2), layer, colour, flags | kPcMirrorFlag);
  // The bar is cut around T's middle, 3 rows high. Halving drops the odd pixel: an N 13 wide gets
  // a bar of 12 columns, mid - 6 to mid + 6.
  const int32_t mid = (t.left + t.right) / 2;
  draw_piece(ui, t.image, float(mid - w / 2), 0, float(mid + w / 2), 3, pen, y + float(font.baseline - t.baseline),
             layer, colour, flags);
  draw_piece(ui, l.image, float(l.left), float(l.baseline - 1), float(l.left + w), float(l.baseline + 3), pen,
             y + float(font.baseline - 1), layer, colour, flags);
}

// The button picture's body (columns 30..40), rows y0..y1, stretched to span.
void draw_body(Ui& ui, int32_t image, float y0, float y1, float x, float y, float span, uint32_t layer,
               uint32_t flags) {
  // Only the width is stretched. Rows keep their height and their place in the button, as y0 is
  // added to y: rows 29..40 land at y + 29, 11 high.
  const float src[4] = {30, y0, 40, y1};
  pcconfig_draw_image_part(ui, image, src, span, y1 - y0, x, y + y0, layer, 0xFFFFFFFFu, flags);
}

}  // namespace

void pcconfig_read_art(PcArt& art, const lsexp::SexpDocument& doc) {
  // Counted before the forms are looked at, so even a table with no usable form moves the
  // revision. Nothing is cleared: a second table is laid over the first.
  ++art.revision;
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i) {
    const lsexp::SexpRef form = lsexp::sexp_doc_form(doc, i);
    if (!lsexp::sexp_is_list(form)) continue;
    const lsexp::SexpRef head = lsexp::sexp_head(form);
    if (lsexp::sexp_atom_is(head, "lit")) {
      // Both numbers are image numbers: the plain glyph picture, then the one pcconfig_draw_button
      // swaps in while lit.
      art.lit[art_number(lsexp::sexp_child(form, 1))] = art_number(lsexp::sexp_child(form, 2));
      continue;
    }
    const bool font_form = lsexp::sexp_atom_is(head, "font");
    if (!font_form && !lsexp::sexp_atom_is(head, "glyph")) continue;
    PcArtFont* font = art_font(art, lsexp::sexp_child(form, 1));
    if (!font) continue;
    if (font_form)
      read_font_form(*font, form);
    else
      read_glyph_form(*font, form);
  }
}

void pcconfig_load_art(PcArt& art, Ui& ui) {
  if (art.loaded) return;
  // Set before the read, so a failure is reported once and not tried again at every draw.
  art.loaded = true;
  lsexp::SexpDocument doc;
  std::string error;
  if (ui_read_packed_file(ui, "pc_art.sexp", doc, error))
    pcconfig_read_art(art, doc);
  else
    std::fprintf(stderr, "pc art: %s\n", error.c_str());
  std::printf("pc art: %zu label glyphs, %zu button glyphs\n", art.label_font.glyphs.size(),
              art.button_font.glyphs.size());
}

bool pcconfig_font_can_compose(const PcArtFont& font, char c) {
  if (c == 'Q') return find_glyph(font, 'O') && find_glyph(font, 'R');
  if (c == 'Z') return find_glyph(font, 'T') && find_glyph(font, 'N') && find_glyph(font, 'L');
  return false;
}

// Has to advance exactly as pcconfig_draw_art_text does, or right-aligned label text would drift:
// own glyph first, then a composed Q as wide as O or Z as wide as N, then the font's space for
// anything else.
int32_t pcconfig_font_text_width(const PcArtFont& font, std::string_view text) {
  int32_t w = 0;
  for (char c : text) {
    if (const PcArtGlyph* g = find_glyph(font, c))
      w += glyph_width(*g);
    else if (pcconfig_font_can_compose(font, c))
      w += glyph_width(*find_glyph(font, c == 'Q' ? 'O' : 'N'));
    else
      w += font.space;
  }
  return w;
}

int32_t pcconfig_art_text_width(const PcArt& art, std::string_view text) {
  return pcconfig_font_text_width(art.label_font, text);
}

bool pcconfig_art_has_glyph(const PcArt& art, char c) {
  return c == ' ' || find_glyph(art.label_font, c) || pcconfig_font_can_compose(art.label_font, c);
}

void pcconfig_draw_art_text(Ui& ui, PcArt& art, std::string_view text, float x, float y, uint32_t layer,
                            uint32_t colour, uint32_t flags) {
  pcconfig_load_art(art, ui);
  const PcArtFont& font = art.label_font;
  float pen = x;
  for (char c : text) {
    if (const PcArtGlyph* g = find_glyph(font, c)) {
      draw_glyph(ui, font, *g, pen, y, layer, colour, flags);
      pen += float(glyph_width(*g));
    } else if (c == 'Q' && pcconfig_font_can_compose(font, c)) {
      draw_composed_q(ui, font, pen, y, layer, colour, flags);
      pen += float(glyph_width(*find_glyph(font, 'O')));
    } else if (c == 'Z' && pcconfig_font_can_compose(font, c)) {
      draw_composed_z(ui, font, pen, y, layer, colour, flags);
      pen += float(glyph_width(*find_glyph(font, 'N')));
    } else {
      // A byte with no glyph, the space included, leaves a gap and draws nothing.
      pen += float(font.space);
    }
  }
}

UiRect pcconfig_button_box(float x, float y) {
  UiRect r;
  r.x0 = x;
  r.y0 = y;
  r.x1 = x + 192;
  r.y1 = y + 40;
  r.image = -1;
  return r;
}

void pcconfig_draw_button(Ui& ui, PcArt& art, std::string_view text, float x, float y, bool lit, uint32_t layer,
                          uint32_t flags) {
  pcconfig_load_art(art, ui);
  const PcArtFont& font = art.button_font;
  const int32_t image = lit ? kPcButtonLitImage : kPcButtonImage;
  const uint32_t white = 0xFFFFFFFFu;
  // floor keeps the pen on whole pixels when x is whole: a text 101 wide leaves 91, so it starts
  // at x + 45 and the odd pixel goes to the right.
  float d = x + std::floor(float(192 - pcconfig_font_text_width(font, text)) / 2);
  draw_piece(ui, image, 0, 0, 24, 40, x, y, layer, white, flags);
  // The caps take 24 pixels at each end, so plain body fills from the cap to the text. A text of
  // 144 or more leaves no gap here.
  if (d > x + 24) draw_body(ui, image, 0, 40, x + 24, y, d - (x + 24), layer, flags);
  for (char c : text) {
    const PcArtGlyph* g = find_glyph(font, c);
    if (!g) {
      // Button letters carry their own background, so a gap must be filled with body or it would
      // be a hole in the button.
      if (font.space > 0) draw_body(ui, image, 0, 40, d, y, float(font.space), layer, flags);
      d += float(font.space);
      continue;
    }
    const int32_t w = glyph_width(*g);
    if (w > 0) {
      auto twin = art.lit.find(g->image);
      // A glyph with no lit twin keeps its plain picture on a lit button.
      const int32_t glyph_image = lit && twin != art.lit.end() ? twin->second : g->image;
      // Lines up the baselines by moving the source rows, not the target: with font baseline 24
      // and glyph baseline 20, t is -4, rows 4..25 are drawn at y + 8, and row 20 lands at y + 24.
      // Body strips above and below complete the 40 rows.
      const int32_t t = g->baseline - font.baseline;
      draw_body(ui, image, 0, 8, d, y, float(w), layer, flags);
      draw_piece(ui, glyph_image, float(g->left), float(t + 8), float(g->right), float(t + 29), d, y + 8, layer, white,
                 flags);
      draw_body(ui, image, 29, 40, d, y, float(w), layer, flags);
    }
    d += float(w);
  }
  // Fills what is left up to the right cap, which starts at column 168.
  if (x + 168 > d) draw_body(ui, image, 0, 40, d, y, x + 168 - d, layer, flags);
  draw_piece(ui, image, 168, 0, 192, 40, x + 168, y, layer, white, flags);
}

void pcconfig_draw_fps(Ui& ui, PcArt& art, const InstallSettings& settings) {
  if (!settings.show_fps) return;
  // Must come before the measuring: with the fonts still empty the width would be 0 and the first
  // counter misplaced.
  pcconfig_load_art(art, ui);
  const std::string text = std::to_string(settings.fps) + " FPS";
  const int32_t w = pcconfig_art_text_width(art, text);
  constexpr uint32_t kCounterLayer = 0x7FFE;
  // The panel is stretched to (w + 10) x 24 whatever its own size; a side
  // below 2 pixels counts as 1.
  const int32_t sw = ui.sprite_width(kPcPanelImage), sh = ui.sprite_height(kPcPanelImage);
  const float iw = sw < 2 ? 1.0f : float(sw), ih = sh < 2 ? 1.0f : float(sh);
  SpriteDraw d;
  ui_sprite_draw(d, ui, kPcPanelImage);
  // A missing panel picture costs only the background; the text is still drawn.
  if (d.sprite != kUiNoSprite) {
    d.pos[0] = float(604 - w - 6);
    d.pos[1] = 18;
    d.scale[0] = float(w + 10) / iw;
    d.scale[1] = 24 / ih;
    d.layer = kCounterLayer;
    d.colour = 0x90000000u;
    d.flags = kUiCentreBySource;
    ui_submit_sprite(ui, d);
  }
  pcconfig_draw_art_text(ui, art, text, float(604 - w), 16, kCounterLayer, 0xFFFFFFFFu, 0);
}

void pcconfig_draw_image_part(Ui& ui, int32_t image, const float src[4], float w, float h, float x, float y,
                              uint32_t layer, uint32_t colour, uint32_t flags) {
  // Also keeps the divisions below from meeting a zero source width or height.
  if (src[2] <= src[0] || src[3] <= src[1] || w <= 0 || h <= 0) return;
  SpriteDraw d;
  ui_sprite_draw(d, ui, image);
  if (d.sprite == kUiNoSprite) return;  // out of the image table: nothing
  for (int i = 0; i < 4; ++i) d.src[i] = src[i];
  d.pos[0] = x;
  d.pos[1] = y;
  // Scale is target over source: 10 body columns spread over 30 pixels give 3.
  d.scale[0] = w / (src[2] - src[0]);
  d.scale[1] = h / (src[3] - src[1]);
  d.layer = layer;
  d.colour = colour;
  d.flags = flags;
  ui_submit_sprite(ui, d);
}
