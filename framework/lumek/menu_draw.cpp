// Drawing the menu page the last menu_update left: item boxes with the focus
// tint and frame, texts, carets, slider bars, choice arrows and the eased
// focus markers. Immediate SDL renderer calls, nothing kept between frames.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "framework/lumek/framework.h"
#include "framework/menus/runtime.h"

namespace lumek {
namespace {

// Successive text lines step down by this fixed height whatever font is in use, and the caret's
// span of 1 to 20 pixels in draw_texts lies inside it.
constexpr int32_t kLineHeight = 22;
constexpr int32_t kIndent = 16;  // focusable items' texts
constexpr MenuRgba kPlaceholderInk{160, 160, 180, 255};
constexpr MenuRgba kTrackColour{55, 60, 78, 255};
constexpr MenuRgba kTrackFill{130, 185, 255, 255};
constexpr MenuRgba kKnobFill{235, 238, 245, 255};
constexpr MenuRgba kKnobOutline{30, 35, 46, 255};
constexpr MenuRgba kTextBoxFill{24, 26, 36, 255};
constexpr MenuRgba kTextBoxOutline{80, 90, 110, 255};
constexpr int32_t kTintLumaSplit = 151;  // at or above: darken, below: lighten

// Red goes in the lowest byte and alpha in the highest, so {160, 160, 180, 255} becomes
// 0xFFB4A0A0.
uint32_t packed(MenuRgba c) {
  return static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b) << 16 |
         static_cast<uint32_t>(c.a) << 24;
}

void colour(SDL_Renderer* r, MenuRgba c) { SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a); }

SDL_FRect frect(const LayoutRect& r) { return {r.x, r.y, r.w, r.h}; }

void fill(SDL_Renderer* r, const LayoutRect& rect, MenuRgba c) {
  colour(r, c);
  const SDL_FRect f = frect(rect);
  SDL_RenderFillRectF(r, &f);
}

void outline(SDL_Renderer* r, const LayoutRect& rect, MenuRgba c) {
  colour(r, c);
  const SDL_FRect f = frect(rect);
  SDL_RenderDrawRectF(r, &f);
}

void line(SDL_Renderer* r, float x0, float y0, float x1, float y1, MenuRgba c) {
  colour(r, c);
  SDL_RenderDrawLineF(r, x0, y0, x1, y1);
}

// Takes an int so that a sum outside the byte range reaches the clamp before it is narrowed: 10 -
// 18 gives 0 rather than wrapping to 248.
uint8_t clamp_byte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// A non-negative clip: sizes below 0 count as 0.
LayoutRect clip_of(float x, float y, float w, float h) { return {x, y, std::max(w, 0.0f), std::max(h, 0.0f)}; }

// Halving and adding 50 keeps each channel within 50 to 177, so no clamp is needed; 235 becomes
// 167. Alpha is forced opaque.
MenuRgba dimmed(MenuRgba c) {
  return {static_cast<uint8_t>(c.r / 2 + 50), static_cast<uint8_t>(c.g / 2 + 50), static_cast<uint8_t>(c.b / 2 + 50),
          255};
}

// A weaker step than dimmed, with channels ending within 60 to 145: 235 becomes 138.
MenuRgba faint(MenuRgba c) {
  return {static_cast<uint8_t>(c.r / 3 + 60), static_cast<uint8_t>(c.g / 3 + 60), static_cast<uint8_t>(c.b / 3 + 60),
          255};
}

// Without a video object there is no font at all. Measuring then gives 0 and drawing does nothing,
// so callers need no check of their own.
TTF_Font* menu_font(FrameworkContext& ctx) {
  if (!ctx.video) return nullptr;
  return ctx.video->font ? ctx.video->font : lumek_shared_ui_font();
}

// The caret shows during the first half of each unit of caret_time: at 3.2 it is drawn, at 3.7 it
// is not.
bool caret_visible(const MenuRuntime& rt) { return rt.caret_time - std::floor(rt.caret_time) < 0.5f; }

// Whether the item's first (or second) text is the one being edited.
bool editing(const MenuRuntime& rt, const MenuItem& it, bool second) {
  return menu_is_editing_item(rt, it.id) && rt.edit_second == second;
}

// Items in these layout slots are right-aligned and wrapped even when their own flags say
// otherwise.
bool forced_right_wrap(int32_t slot) { return slot == 302 || slot == 402 || slot == 432; }

// Draws the plain box for an item, then adds a tint and two frames only if it holds the focus. The
// tint's alpha of 70 relies on the blend mode that menu_draw_screen sets; without blending it
// would replace the box colour.
void draw_box(const MenuRuntime& rt, SDL_Renderer* r, const MenuItem& it, const LayoutRect& rect) {
  fill(r, rect, it.box_colour);
  outline(r, rect, it.ink_colour);
  if (it.id != rt.focus) return;
  const MenuRgba b = it.box_colour;
  // Green weighs most in this brightness. A box of {30, 30, 36} gives 30, which is below the
  // split, so its tint is {52, 52, 58}; a bright box is darkened by 18 instead.
  const int luma = static_cast<int>(0.2126f * b.r + 0.7152f * b.g + 0.0722f * b.b);
  const int d = luma >= kTintLumaSplit ? -18 : 22;
  fill(r, rect, {clamp_byte(b.r + d), clamp_byte(b.g + d), clamp_byte(b.b + d), 70});
  // The outer frame lies 2 pixels outside the box; the inner one lies 1 pixel inside it and is up
  // to 10 steps brighter.
  outline(r, {rect.x - 2.0f, rect.y - 2.0f, rect.w + 4.0f, rect.h + 4.0f}, it.accent_colour);
  const MenuRgba a = it.accent_colour;
  outline(r, {rect.x + 1.0f, rect.y + 1.0f, rect.w - 2.0f, rect.h - 2.0f},
          {static_cast<uint8_t>(std::min(a.r + 10, 255)), static_cast<uint8_t>(std::min(a.g + 10, 255)),
           static_cast<uint8_t>(std::min(a.b + 10, 255)), a.a});
}

// Needs a non-null it.value, which menu_draw_screen checks before calling.
void draw_slider_bar(FrameworkContext& ctx, const MenuRuntime& rt, SDL_Renderer* r, const MenuItem& it,
                     const MenuSliderLayout& l) {
  const float len = l.track_x1 - l.track_x0;
  // An empty or reversed range counts as 0, which also avoids a division by zero. With min 0, max
  // 10, value 2.5 and a track from 100 to 300, t is 0.25, the filled part is 50 wide and the knob
  // starts at 144, centred on the fill's end.
  const float t = it.max > it.min ? (*it.value - it.min) / (it.max - it.min) : 0.0f;
  const float filled = len * std::clamp(t, 0.0f, 1.0f);
  fill(r, {l.track_x0, l.track_y - 2.0f, len, 4.0f}, kTrackColour);
  fill(r, {l.track_x0, l.track_y - 2.0f, filled, 4.0f}, kTrackFill);
  const LayoutRect knob{l.track_x0 + filled - 6.0f, l.track_y - 9.0f, 12.0f, 18.0f};
  fill(r, knob, kKnobFill);
  outline(r, knob, kKnobOutline);
  if (l.has_value_box) menu_draw_text_box(ctx, rt, r, l.value_box, it, it.text, it.placeholder, editing(rt, it, false));
  if (l.has_arrows) {
    menu_draw_arrow_box(r, l.left_arrow, true, it);
    menu_draw_arrow_box(r, l.right_arrow, false, it);
  }
}

void draw_choice(FrameworkContext& ctx, const MenuRuntime& rt, SDL_Renderer* r, const MenuItem& it,
                 const LayoutRect& rect) {
  const MenuChoiceLayout l = menu_choice_layout(it, rect);
  menu_draw_arrow_box(r, l.left_arrow, true, it);
  menu_draw_arrow_box(r, l.right_arrow, false, it);
  const LayoutRect& a = l.value_area;
  // Insets the text by 6 pixels on each side. An area narrower than 12 gives a width of 0, never a
  // negative one, and then no text is drawn.
  const LayoutRect clip{a.x + 6.0f, a.y + 1.0f, std::max(a.w, 12.0f) - 12.0f, std::max(a.h, 2.0f) - 2.0f};
  menu_draw_text_clipped(ctx, r, it.value_text, static_cast<int32_t>(a.x + 10.0f), static_cast<int32_t>(a.y + 2.0f),
                         it.ink_colour, &clip);
  if (l.has_text_box) menu_draw_text_box(ctx, rt, r, l.text_box, it, it.text, it.placeholder, editing(rt, it, false));
  // The second box passes true to editing, so of the two boxes only the one whose text is being
  // edited gets the accent outline and caret.
  if (l.has_text2_box)
    menu_draw_text_box(ctx, rt, r, l.text2_box, it, it.text2, it.placeholder2, editing(rt, it, true));
}

void draw_value_text(FrameworkContext& ctx, SDL_Renderer* r, const MenuItem& it, const LayoutRect& rect) {
  if (!it.value_text || !*it.value_text) return;
  const float w = static_cast<float>(menu_text_width(ctx, it.value_text));
  // Right-aligns with a 3% margin but never starts left of the 2% mark. In a box at 100 that is
  // 200 wide, a 50 pixel text starts at 244; a 250 pixel one starts at 104 and loses its tail to
  // the clip, not its beginning.
  const float x = std::max(rect.x + rect.w - w - 0.03f * rect.w, rect.x + 0.02f * rect.w);
  const float y = rect.y + 0.1f * rect.h;
  const LayoutRect clip =
      clip_of(rect.x + 0.02f * rect.w, rect.y + 0.05f * rect.h, rect.w - 0.04f * rect.w, 0.9f * rect.h);
  menu_draw_text_clipped(ctx, r, it.value_text, static_cast<int32_t>(x), static_cast<int32_t>(y), it.value_colour,
                         &clip);
}

// Stacks label, sublabel, field value and detail from the top down. The running y is passed by
// reference to menu_draw_text_block, which moves it past what it drew, so the order of these calls
// is the order on screen. The slider layout is null for other kinds.
void draw_texts(FrameworkContext& ctx, const MenuRuntime& rt, SDL_Renderer* r, const MenuItem& it,
                const LayoutRect& rect, const MenuSliderLayout* slider) {
  const bool label_kind = it.kind == static_cast<uint8_t>(MenuItemKind::label);
  const int32_t x0 = static_cast<int32_t>(rect.x) + (label_kind ? 0 : kIndent);
  int32_t y = static_cast<int32_t>(rect.y) + (label_kind ? 0 : 6);
  float avail = label_kind ? rect.w : rect.w - kIndent;
  // Keeps the texts out of the slider's value box with a 12 pixel gap: a 300 wide item has 284
  // after the indent, and 212 beside a 60 wide box.
  if (slider && slider->has_value_box) avail -= slider->value_box.w + 12.0f;
  const LayoutRect clip = clip_of(rect.x + 8.0f, rect.y + 4.0f, avail, rect.h - 8.0f);
  const LayoutRect* c = label_kind ? nullptr : &clip;
  const bool right = it.align_right == 1 || forced_right_wrap(it.layout_slot);
  const bool wrap = it.wrap_text == 1 || forced_right_wrap(it.layout_slot);
  // May be zero or negative in a very narrow item; text is then neither wrapped nor right-aligned.
  const int32_t max_w = static_cast<int32_t>(avail);

  // A text field without a string counts as a plain item here, so the later uses of it.text need
  // no null check of their own.
  const bool field = it.kind == static_cast<uint8_t>(MenuItemKind::text_field) && it.text;
  const bool field_empty = field && it.text->empty();
  const char* first = it.label;
  MenuRgba first_ink = it.ink_colour;
  const bool value_line = field && it.label;
  // A field without a label shows its text, or the placeholder while empty, where the label would
  // be. With a label, the text gets a line of its own further down.
  if (field && !it.label) {
    first = field_empty ? it.placeholder : it.text->c_str();
    if (field_empty) first_ink = kPlaceholderInk;
  }
  const int32_t first_y = y;
  menu_draw_text_block(ctx, r, first, x0, y, max_w, first_ink, c, right, wrap);
  if (it.sublabel) menu_draw_text_block(ctx, r, it.sublabel, x0, y, max_w, dimmed(it.ink_colour), c, right, wrap);
  // Remembers the line holding the edited text for the caret: the first line without a label,
  // otherwise the one set below.
  int32_t value_y = first_y;
  if (value_line) {
    value_y = y;
    const char* shown = field_empty ? it.placeholder : it.text->c_str();
    const MenuRgba ink = field_empty ? kPlaceholderInk : it.ink_colour;
    int32_t vx = x0;
    if (right && max_w > 0 && shown) vx += max_w - menu_text_width(ctx, shown);
    menu_draw_text_clipped(ctx, r, shown, vx, y, ink, c);
    // Advances even when there was nothing to show, so the detail keeps its place while the field
    // is empty.
    y += kLineHeight;
  }
  if (it.detail) {
    // A right-hand detail shares the item's first line, so it leaves y alone and is drawn without
    // the item's clip. The lower bound on dx stops a long one from starting left of the indent.
    if (it.detail_right == 1) {
      const float dw = static_cast<float>(menu_text_width(ctx, it.detail));
      const float dx = std::max(rect.x + rect.w - dw - 12.0f, rect.x + kIndent);
      menu_draw_text_clipped(ctx, r, it.detail, static_cast<int32_t>(dx), static_cast<int32_t>(rect.y) + 6,
                             faint(it.ink_colour), nullptr);
    } else {
      menu_draw_text_clipped(ctx, r, it.detail, x0, y, faint(it.ink_colour), c);
      y += kLineHeight;
    }
  }
  // Only the first text gets its caret here; a second text's caret comes from menu_draw_text_box.
  // An empty string measures 0, which puts the caret at x0.
  if (field && menu_is_editing_item(rt, it.id) && !rt.edit_second && caret_visible(rt)) {
    const float cx = static_cast<float>(x0 + menu_text_width(ctx, it.text->c_str()));
    line(r, cx, static_cast<float>(value_y + 1), cx, static_cast<float>(value_y + 20), it.ink_colour);
  }
}

}  // namespace

// Returns 0 for a missing font, a null or empty text and a failed measurement alike, so a 0 does
// not tell these cases apart.
int32_t menu_text_width(FrameworkContext& ctx, const char* text) {
  TTF_Font* font = menu_font(ctx);
  if (!font || !text || !*text) return 0;
  int w = 0, h = 0;
  return TTF_SizeUTF8(font, text, &w, &h) == 0 ? w : 0;
}

void menu_draw_text_clipped(FrameworkContext& ctx, SDL_Renderer* r, const char* text, int32_t x, int32_t y, MenuRgba c,
                            const LayoutRect* clip) {
  TTF_Font* font = menu_font(ctx);
  if (!font || !r || !text || !*text) return;
  // With no clip given, any clip already set on the renderer stays in force.
  if (!clip) return lumek_draw_text_with_font(font, r, text, x, y, packed(c));
  SDL_Rect previous{};
  // SDL holds a single clip rectangle, so the new one replaces the old rather than being
  // intersected with it. The old state is saved here and put back after drawing; passing null to
  // SDL switches clipping off again.
  const bool had = SDL_RenderIsClipEnabled(r) == SDL_TRUE;
  if (had) SDL_RenderGetClipRect(r, &previous);
  const SDL_Rect cr{static_cast<int>(clip->x), static_cast<int>(clip->y), static_cast<int>(clip->w),
                    static_cast<int>(clip->h)};
  if (cr.w <= 0 || cr.h <= 0) return;  // nothing shows through an empty clip
  SDL_RenderSetClipRect(r, &cr);
  lumek_draw_text_with_font(font, r, text, x, y, packed(c));
  SDL_RenderSetClipRect(r, had ? &previous : nullptr);
}

// Moves y down by one line height for each line drawn, so three lines add 66. A null text leaves y
// unchanged, while an empty string still takes a line.
void menu_draw_text_block(FrameworkContext& ctx, SDL_Renderer* r, const char* text, int32_t x, int32_t& y,
                          int32_t max_width, MenuRgba c, const LayoutRect* clip, bool right_align, bool wrap) {
  if (!text) return;
  auto draw_line = [&](const std::string& s) {
    int32_t lx = x;
    // Each line is measured by itself, so wrapped lines share a right edge at x + max_width. A
    // line wider than that starts left of x.
    if (right_align && max_width > 0) lx += max_width - menu_text_width(ctx, s.c_str());
    menu_draw_text_clipped(ctx, r, s.c_str(), lx, y, c, clip);
    y += kLineHeight;
  };
  const std::string all = text;
  // Without wrapping the text goes out in one call and counts as one line, even if it contains
  // newlines.
  if (!wrap || max_width <= 0) {
    draw_line(all);
    return;
  }
  size_t start = 0;
  while (true) {
    const size_t nl = all.find('\n', start);
    const std::string para = all.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string gathered;
    size_t i = 0;
    bool any = false;
    // Splits the paragraph into words, so runs of spaces shrink to one and leading spaces vanish.
    while (i < para.size()) {
      while (i < para.size() && std::isspace(static_cast<unsigned char>(para[i]))) ++i;
      size_t j = i;
      while (j < para.size() && !std::isspace(static_cast<unsigned char>(para[j]))) ++j;
      if (j == i) break;
      const std::string word = para.substr(i, j - i);
      i = j;
      const std::string tried = gathered.empty() ? word : gathered + " " + word;
      // Takes words as long as they fit. If every character were 10 pixels wide, "aa bb cc" at a
      // width of 50 would give "aa bb" and then "cc". A single word that is too wide is kept whole
      // on its own line.
      if (gathered.empty() || menu_text_width(ctx, tried.c_str()) <= max_width) {
        gathered = tried;
      } else {
        draw_line(gathered);
        any = true;
        gathered = word;
      }
    }
    // Draws the last gathered line. A blank paragraph gathers nothing but still takes a line, so
    // "a", an empty line and "b" use three.
    if (!gathered.empty() || !any) draw_line(gathered);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

// A null or empty text shows the placeholder. caret_allowed also selects the accent outline, so
// the box is marked as edited even while the caret blinks off.
void menu_draw_text_box(FrameworkContext& ctx, const MenuRuntime& rt, SDL_Renderer* r, const LayoutRect& rect,
                        const MenuItem& it, const std::string* text, const char* placeholder, bool caret_allowed) {
  fill(r, rect, kTextBoxFill);
  outline(r, rect, caret_allowed ? it.accent_colour : kTextBoxOutline);
  const bool empty = !text || text->empty();
  const char* shown = empty ? placeholder : text->c_str();
  const LayoutRect clip{rect.x + 4.0f, rect.y + 1.0f, std::max(rect.w, 8.0f) - 8.0f, std::max(rect.h, 2.0f) - 2.0f};
  menu_draw_text_clipped(ctx, r, shown, static_cast<int32_t>(rect.x + 6.0f), static_cast<int32_t>(rect.y + 2.0f),
                         it.ink_colour, &clip);
  // Compares the string's address, not its contents, so two boxes with equal texts cannot both
  // show the caret.
  if (!caret_allowed || !menu_is_editing_item(rt, it.id) || !text || rt.edit_target != text || !caret_visible(rt))
    return;
  // Holds the caret 6 pixels inside the right edge once the text outgrows the box: at 100 with
  // width 80, a 90 pixel text gives 174 instead of 196.
  const float cx =
      std::min(rect.x + 6.0f + static_cast<float>(menu_text_width(ctx, text->c_str())), rect.x + rect.w - 6.0f);
  line(r, cx, rect.y + 2.0f, cx, rect.y + rect.h - 2.0f, it.ink_colour);
}

void menu_draw_arrow_box(SDL_Renderer* r, const LayoutRect& rect, bool left, const MenuItem& it) {
  const MenuRgba b = it.box_colour;
  fill(r, rect, {static_cast<uint8_t>(b.r + 12), static_cast<uint8_t>(b.g + 14), static_cast<uint8_t>(b.b + 18), 255});
  outline(r, rect, it.ink_colour);
  // The sign of d turns the triangle. For a left arrow in a 20 wide box d is -4.4, so the tip lies
  // 4.4 left of the centre and the upright side 1.76 right of it.
  const float d = (left ? -0.22f : 0.22f) * rect.w;
  const float cx = rect.x + rect.w * 0.5f, cy = rect.y + rect.h * 0.5f;
  const float bx = cx - 0.4f * d, top = cy - 0.32f * rect.h, bottom = cy + 0.32f * rect.h;
  line(r, cx + d, cy, bx, top, it.ink_colour);
  line(r, cx + d, cy, bx, bottom, it.ink_colour);
  line(r, bx, top, bx, bottom, it.ink_colour);
}

void menu_draw_focus_markers(const MenuRuntime& rt, SDL_Renderer* r) {
  if (!rt.marker_placed || !rt.focus_rect_valid || !rt.focus_accent_valid) return;
  const float s = std::sin(6.0f * rt.marker_time) * 3.0f;
  const MenuRgba c = rt.focus_accent;
  for (int m = 0; m < 2; ++m) {
    const float back = m == 0 ? -18.0f : 18.0f;
    // The sine moves the two markers in opposite directions by up to 3 pixels, so they close in
    // and draw apart together.
    const float tx = rt.marker_pos[m][0] + (m == 0 ? s : -s), ty = rt.marker_pos[m][1];
    line(r, tx, ty, tx + back, ty - 7.0f, c);
    line(r, tx, ty, tx + back, ty + 7.0f, c);
    line(r, tx + back, ty - 7.0f, tx + back, ty, c);
    line(r, tx + back, ty + 7.0f, tx + back, ty, c);
  }
}

void menu_draw_screen(FrameworkContext& ctx, SDL_Renderer* r, int32_t width, int32_t height) {
  MenuRuntime& rt = ctx.menu_runtime;
  // A size differing from the one last laid out would leave stale rectangles, so the page is
  // updated first. This happens even when there is no renderer to draw with.
  if (width >= 1 && height >= 1 && (width != rt.width || height != rt.height)) {
    // Lay the page out for this size without firing navigation edges.
    std::copy(rt.buttons, rt.buttons + 8, rt.prev_buttons);
    std::fill(rt.buttons, rt.buttons + 8, false);
    menu_update(ctx, 0.0f, width, height);
  }
  if (!r || rt.items.empty()) return;
  SDL_BlendMode previous = SDL_BLENDMODE_NONE;
  SDL_GetRenderDrawBlendMode(r, &previous);
  // The focus tint needs alpha blending. The caller's mode is restored at the end.
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  const UiLayout* layout = nullptr;
  // A separate flag, because the lookup may return null and would otherwise be repeated for each
  // item. The lookup can also write the layout editor's request, so it runs only if an item lacks
  // a stored rectangle.
  bool layout_looked_up = false;
  for (size_t i = 0; i < rt.items.size(); ++i) {
    const MenuItem& it = rt.items[i];
    LayoutRect rect;
    if (i < rt.rects.size()) {
      rect = rt.rects[i];
    } else {
      if (!layout_looked_up) layout = lumek_pick_layout_variant(ctx, rt.layout_id, rt.width, rt.height);
      layout_looked_up = true;
      rect = menu_place_item(layout, it, rt.width, rt.height);
    }
    const MenuItemKind kind = static_cast<MenuItemKind>(it.kind);
    if (kind != MenuItemKind::label) draw_box(rt, r, it, rect);
    MenuSliderLayout slider;
    if (kind == MenuItemKind::slider) slider = menu_slider_layout(it, rect);
    draw_texts(ctx, rt, r, it, rect, kind == MenuItemKind::slider ? &slider : nullptr);
    // The bar is drawn after the texts, and the null check protects the read of *it.value in
    // draw_slider_bar.
    if (kind == MenuItemKind::slider && it.value && it.show_bar == 1) draw_slider_bar(ctx, rt, r, it, slider);
    if (kind == MenuItemKind::choice)
      draw_choice(ctx, rt, r, it, rect);
    else
      draw_value_text(ctx, r, it, rect);
  }
  // Drawn last so that no item's box covers the markers.
  menu_draw_focus_markers(rt, r);
  SDL_SetRenderDrawBlendMode(r, previous);
}

}  // namespace lumek
