/*
 * Paints the setup screen with SDL2 in logical units on a 1280 by 960 page: text, filled shapes,
 * buttons, a progress bar and the fixed backdrop. Opening loads one font for each style; beginning
 * a frame then reads the window's scale and offset, which the text calls depend on, and resizes
 * the fonts when the scale changes. Text is rendered at output size and kept as textures in the
 * painter's cache, while polygons, lines and rounded boxes all end up in setup_fill_polygon.
 * Closing releases the textures and fonts.
 */
#include "src/import/setup_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct StyleFont {
  const char* file;
  int size;
};
// The style number is the index here, so the order must match the style constants. Sizes are for
// scale 1.
constexpr StyleFont kStyles[kSetupStyleCount] = {
    {"Jost-ExtraBoldItalic.ttf", 86}, {"Jost-Bold.ttf", 40}, {"Jost-Medium.ttf", 29}, {"Jost-Bold.ttf", 32},
    {"Jost-Medium.ttf", 21},
};

constexpr float kMinScale = 0.25f;
constexpr float kMaxScale = 8.0f;
constexpr float kScaleStep = 0.001f;  // smaller changes keep the fonts and the cache
constexpr float kLineHalfWidth = 1.25f;
constexpr float kPi = 3.14159265358979f;

// The cache owns its textures. Entries can be null, because a failed rendering is stored as well.
void clear_cache(SetupPainter& p) {
  for (auto& [key, texture] : p.cache)
    if (texture) SDL_DestroyTexture(texture);
  p.cache.clear();
}

void fill_quad(SetupPainter& p, SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, SDL_FPoint d, SDL_Color colour) {
  setup_fill_polygon(p, {a, b, c, d}, colour);
}

// A horizontal white rule 2.5 units high, from x0 to x1 around y.
void white_rule(SetupPainter& p, float x0, float x1, float y) {
  fill_quad(p, {x0, y + kLineHalfWidth}, {x1, y + kLineHalfWidth}, {x1, y - kLineHalfWidth}, {x0, y - kLineHalfWidth},
            setup_colour::white);
}

// Eases 0..1 to 0..1 with no slope at either end, so a curve runs smoothly into the level rules:
// 0.25 gives about 0.156 and 0.5 gives 0.5.
float smooth(float t) { return t * t * (3 - 2 * t); }

// The backdrop's two curves: 17 points each, eased between their ends.
std::vector<SDL_FPoint> top_curve() {
  std::vector<SDL_FPoint> c;
  for (int i = 0; i <= 16; ++i) {
    const float t = static_cast<float>(i) / 16;
    // Runs from (190, 82), where the upper rule ends, through (245, 109) to (300, 136), where the
    // lower rule begins.
    c.push_back({190 + 110 * t, 82 + 54 * smooth(t)});
  }
  return c;
}
std::vector<SDL_FPoint> bottom_curve() {
  std::vector<SDL_FPoint> c;
  for (int i = 0; i <= 16; ++i) {
    const float t = static_cast<float>(i) / 16;
    // Rises from (800, 830) to (860, 776), the ends of the two rules it joins.
    c.push_back({800 + 60 * t, 830 - 54 * smooth(t)});
  }
  return c;
}

void curve_lines(SetupPainter& p, const std::vector<SDL_FPoint>& c) {
  for (size_t i = 1; i < c.size(); ++i) setup_draw_line(p, c[i - 1], c[i]);
}

// Returns a texture that the caller owns, or null when the font is missing or a step fails.
SDL_Texture* render_text(SetupPainter& p, int32_t style, const std::string& text, SDL_Color colour, int32_t anchor,
                         float wrap) {
  TTF_Font* font = p.fonts[style];
  if (!font) return nullptr;
  SDL_Surface* surface = nullptr;
  if (wrap > 0) {
    TTF_SetFontWrappedAlign(font, anchor < 0   ? TTF_WRAPPED_ALIGN_LEFT
                                  : anchor > 0 ? TTF_WRAPPED_ALIGN_RIGHT
                                               : TTF_WRAPPED_ALIGN_CENTER);
    // The wrap width comes in logical units and is scaled to output pixels, because the font
    // itself is already sized for the output.
    surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), colour, static_cast<Uint32>(wrap * p.scale));
  } else {
    surface = TTF_RenderUTF8_Blended(font, text.c_str(), colour);
  }
  if (!surface) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(p.renderer, surface);
  SDL_FreeSurface(surface);
  if (texture) SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  return texture;
}

}  // namespace

int setup_font_base_size(int32_t style) { return style >= 0 && style < kSetupStyleCount ? kStyles[style].size : 0; }

// Rounds to the nearest whole size: 29 at scale 1.5 is 43.5 and becomes 44.
int setup_font_size_at(int32_t style, float scale) {
  return static_cast<int>(std::lround(setup_font_base_size(style) * scale));
}

// Holds what changes the rendered picture, except the scale; that is why setup_painter_begin_frame
// must empty the cache when the scale changes. The text comes last, so slashes in it can't be
// mistaken for the separators before it.
std::string setup_text_key(int32_t style, SDL_Color colour, int32_t anchor, float wrap, const std::string& text) {
  char head[64];
  std::snprintf(head, sizeof head, "%d/%02x%02x%02x%02x/%d/%d/", style, colour.r, colour.g, colour.b, colour.a, anchor,
                static_cast<int>(wrap));
  return head + text;
}

float setup_scale_for_width(float width) { return std::clamp(width / kSetupLogicalWidth, kMinScale, kMaxScale); }

bool setup_painter_open(SetupPainter& painter, SDL_Renderer* renderer, const std::string& font_folder,
                        std::string& error) {
  painter.renderer = renderer;
  // ttf_up remembers that the font library is running, so a second attempt after a failed font
  // doesn't start it twice. Fonts opened before a failure stay in the painter for
  // setup_painter_close to release.
  if (!painter.ttf_up) {
    if (TTF_Init() != 0) {
      error = std::string("fonts: ") + SDL_GetError();
      return false;
    }
    painter.ttf_up = true;
  }
  for (int32_t s = 0; s < kSetupStyleCount; ++s) {
    const std::string path = font_folder + "/" + kStyles[s].file;
    painter.fonts[s] = TTF_OpenFont(path.c_str(), kStyles[s].size);
    if (!painter.fonts[s]) {
      error = "can't open the font " + path + ": " + SDL_GetError();
      return false;
    }
  }
  return true;
}

void setup_painter_begin_frame(SetupPainter& painter) {
  // SDL2 keeps the letterbox as a viewport in logical units and a scale.
  SDL_Rect viewport;
  float sx = 0, sy = 0;
  SDL_RenderGetViewport(painter.renderer, &viewport);
  SDL_RenderGetScale(painter.renderer, &sx, &sy);
  // The viewport is in logical units, so multiplying by the render scale gives output pixels.
  const float width = static_cast<float>(viewport.w) * sx;
  // A window without width leaves the last scale and offsets in force; written this way, the test
  // also catches a NaN.
  if (!(width > 0)) return;
  painter.offset_x = static_cast<float>(viewport.x) * sx;
  painter.offset_y = static_cast<float>(viewport.y) * sy;
  const float scale = setup_scale_for_width(width);
  // The offsets are already updated here, so a letterbox that only moves takes effect without
  // rebuilding the fonts.
  if (std::fabs(scale - painter.scale) < kScaleStep) return;
  painter.scale = scale;
  for (int32_t s = 0; s < kSetupStyleCount; ++s)
    if (painter.fonts[s]) TTF_SetFontSize(painter.fonts[s], setup_font_size_at(s, scale));
  // The cached textures were rendered at the old font size and would come out blurred or
  // misplaced.
  clear_cache(painter);
}

// Fonts must be closed before TTF_Quit, and this must run while the renderer still exists, since
// destroying a renderer also frees its textures. Pointers and flag are reset, so a second call
// does nothing.
void setup_painter_close(SetupPainter& painter) {
  clear_cache(painter);
  for (TTF_Font*& font : painter.fonts) {
    if (font) TTF_CloseFont(font);
    font = nullptr;
  }
  if (painter.ttf_up) TTF_Quit();
  painter.ttf_up = false;
}

// Returns the height drawn in logical units, which lets a caller place what comes below, or 0 when
// nothing was drawn.
float setup_draw_text(SetupPainter& painter, int32_t style, const std::string& text, float x, float y, SDL_Color colour,
                      int32_t anchor, float wrap) {
  if (text.empty() || style < 0 || style >= kSetupStyleCount) return 0;
  const std::string key = setup_text_key(style, colour, anchor, wrap, text);
  auto it = painter.cache.find(key);
  // A failed rendering is cached as null and so isn't tried again until the cache is emptied.
  if (it == painter.cache.end())
    it = painter.cache.emplace(key, render_text(painter, style, text, colour, anchor, wrap)).first;
  SDL_Texture* texture = it->second;
  if (!texture) return 0;
  int tw = 0, th = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
  const float w = static_cast<float>(tw) / painter.scale;
  const float h = static_cast<float>(th) / painter.scale;
  // A negative anchor makes x the left edge, a positive one the right edge, and 0 the middle.
  const float left = anchor < 0 ? x : anchor > 0 ? x - w : x - w / 2;
  // Whole output pixels, so the glyphs are copied one to one.
  const float px = std::round(left * painter.scale + painter.offset_x);
  // Rounding is done in output pixels and then turned back to logical units: at scale 1.5 with no
  // offset, y 845 becomes 1267.5, then 1268, and is drawn at about 845.33.
  const float py = std::round(y * painter.scale + painter.offset_y);
  const SDL_FRect dst{(px - painter.offset_x) / painter.scale, (py - painter.offset_y) / painter.scale, w, h};
  SDL_RenderCopyF(painter.renderer, texture, nullptr, &dst);
  return h;
}

void setup_fill_rect(SetupPainter& painter, const SDL_FRect& rect, SDL_Color colour) {
  SDL_SetRenderDrawColor(painter.renderer, colour.r, colour.g, colour.b, colour.a);
  SDL_RenderFillRectF(painter.renderer, &rect);
}

// Gives 30 points: the centre, seven for each corner, and the first corner point again. The centre
// comes first because setup_fill_polygon fans its triangles out from the first point.
std::vector<SDL_FPoint> setup_round_rect_points(const SDL_FRect& rect, float radius) {
  // The radius is held to half the shorter side, so opposite corners can't overlap.
  const float r = std::min({rect.w / 2, radius, rect.h / 2});
  const float x = rect.x, y = rect.y, w = rect.w, h = rect.h;
  const SDL_FPoint centres[4] = {{x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}, {x + r, y + r}};
  std::vector<SDL_FPoint> points{{x + w / 2, y + h / 2}};
  for (int corner = 0; corner < 4; ++corner) {
    for (int i = 0; i < 7; ++i) {
      // Angles start at -90 degrees, which is up because y grows downwards, and go in steps of 15.
      // The top right corner covers -90..0, the bottom right one 0..90, and so on clockwise.
      const float a = static_cast<float>(corner * 90 - 90 + i * 15) * kPi / 180;
      points.push_back({centres[corner].x + r * std::cos(a), centres[corner].y + r * std::sin(a)});
    }
  }
  // Without this repeat the fan would lack its last triangle, between the top left and top right
  // corners.
  points.push_back(points[1]);
  return points;
}

void setup_fill_round_rect(SetupPainter& painter, const SDL_FRect& rect, float radius, SDL_Color colour) {
  setup_fill_polygon(painter, setup_round_rect_points(rect, radius), colour);
}

// Splits the shape into triangles that share the first point: five points give (0,1,2), (0,2,3)
// and (0,3,4). The points must go round the edge in order, and a shape with a dent must start at a
// point from which the rest can be reached in straight lines inside it.
void setup_fill_polygon(SetupPainter& painter, const std::vector<SDL_FPoint>& points, SDL_Color colour) {
  if (points.size() < 3) return;
  std::vector<SDL_Vertex> vertices;
  vertices.reserve(points.size());
  for (const SDL_FPoint& p : points) vertices.push_back(SDL_Vertex{p, colour, SDL_FPoint{0, 0}});
  std::vector<int> indices;
  indices.reserve((points.size() - 2) * 3);
  for (int i = 2; i < static_cast<int>(points.size()); ++i) indices.insert(indices.end(), {0, i - 1, i});
  SDL_RenderGeometry(painter.renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                     static_cast<int>(indices.size()));
}

void setup_draw_line(SetupPainter& painter, SDL_FPoint a, SDL_FPoint b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  // The lower limit avoids a division by zero when both ends are the same point.
  const float length = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
  // The offset is at right angles to the line: from (0, 0) to (10, 0) it is (0, 1.25), which makes
  // a bar 2.5 high.
  const float nx = -dy / length * kLineHalfWidth, ny = dx / length * kLineHalfWidth;
  fill_quad(painter, {a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny},
            setup_colour::white);
}

void setup_fill_framed_round_rect(SetupPainter& painter, const SDL_FRect& rect, float radius, float inset,
                                  SDL_Color outer, SDL_Color inner) {
  setup_fill_round_rect(painter, rect, radius, outer);
  const SDL_FRect in{rect.x + inset, rect.y + inset, rect.w - 2 * inset, rect.h - 2 * inset};
  // The smaller radius keeps the rim equally thick round the corners: radius 14 with inset 4
  // leaves 10.
  setup_fill_round_rect(painter, in, std::max(radius - inset, 0.0f), inner);
}

void setup_draw_button(SetupPainter& painter, const SDL_FRect& rect, const std::string& label, bool focused) {
  setup_fill_framed_round_rect(painter, rect, 14, 4, focused ? setup_colour::focus_rim : setup_colour::white,
                               focused ? setup_colour::amber : setup_colour::button_fill);
  TTF_Font* font = painter.fonts[kSetupStyleButton];
  // The font height is in output pixels and must be divided by the scale before it can centre the
  // label in the logical rectangle.
  const float line = font ? static_cast<float>(TTF_FontHeight(font)) / painter.scale : 0;
  setup_draw_text(painter, kSetupStyleButton, label, rect.x + rect.w / 2, rect.y + (rect.h - line) / 2,
                  focused ? setup_colour::black : setup_colour::amber, kSetupCentre, 0);
}

SetupBarFill setup_progress_fill(const SDL_FRect& rect, int32_t permille) {
  SetupBarFill fill;
  const int32_t p = std::clamp(permille, 0, 1000);
  // The fill has a margin of 6 on both sides: a bar 1012 wide at 500 permille gets a fill of 500.
  // Fills of 2 units or less are dropped.
  const float d = static_cast<float>(p) * (rect.w - 12) / 1000;
  if (d <= 2) return fill;
  fill.width = d;
  // Stripes start 20 units in and stand 16 apart up to the fill's right edge. With rect.x 0 and a
  // fill of 50 the edge is at 56, giving 20, 36 and 52.
  for (float s = rect.x + 20; s < rect.x + 6 + d; s += 16) fill.stripes.push_back(s);
  return fill;
}

void setup_draw_progress_bar(SetupPainter& painter, const SDL_FRect& rect, int32_t permille) {
  setup_fill_framed_round_rect(painter, rect, 8, 3, setup_colour::white, setup_colour::trough);
  const SetupBarFill fill = setup_progress_fill(rect, permille);
  if (fill.width <= 0) return;
  setup_fill_round_rect(painter, {rect.x + 6, rect.y + 6, fill.width, rect.h - 12}, 4, setup_colour::amber);
  for (float s : fill.stripes) setup_fill_rect(painter, {s, rect.y + 6, 3, rect.h - 12}, setup_colour::stripe);
}

void setup_draw_chrome(SetupPainter& painter, const std::string& title, const std::string& left_footer,
                       const std::string& right_footer) {
  using namespace setup_colour;
  setup_fill_rect(painter, {0, 0, 1280, 960}, black);
  setup_fill_rect(painter, {64, 190, 1152, 640}, body);
  // Blending is needed for the scan lines' alpha to count, and it stays on for the shapes that
  // follow.
  SDL_SetRenderDrawBlendMode(painter.renderer, SDL_BLENDMODE_BLEND);
  std::vector<SDL_FRect> scan_lines;
  // Makes 160 lines, from y 190 to 826, drawn in a single call.
  for (int y = 190; y <= 826; y += 4) scan_lines.push_back({64, static_cast<float>(y), 1152, 1.5f});
  SDL_SetRenderDrawColor(painter.renderer, scan.r, scan.g, scan.b, scan.a);
  SDL_RenderFillRectsF(painter.renderer, scan_lines.data(), static_cast<int>(scan_lines.size()));

  // The top band with its notched rule.
  setup_fill_rect(painter, {64, 32, 1152, 104}, band);
  setup_fill_rect(painter, {64, 32, 1152, 3}, rule);
  const std::vector<SDL_FPoint> top = top_curve();
  // The notch starts at its lower left corner, from which the fan reaches every point of the
  // curve.
  std::vector<SDL_FPoint> notch{{64, 136}, {64, 82}};
  notch.insert(notch.end(), top.begin(), top.end());
  setup_fill_polygon(painter, notch, black);
  // The white lines come after the black notch because its edge runs along their middle and would
  // cover half of their thickness.
  white_rule(painter, 64, 190, 82);
  curve_lines(painter, top);
  setup_fill_rect(painter, {300, 135, 916, 2.5f}, white);
  setup_fill_rect(painter, {64, 137, 1152, 52}, black);
  setup_fill_rect(painter, {64, 189, 1152, 2.5f}, white);
  setup_draw_text(painter, kSetupStyleTitle, title, 1190, 32, white, kSetupRight, 0);

  // The bottom band with its step.
  setup_fill_rect(painter, {64, 828, 1152, 100}, band);
  setup_fill_rect(painter, {64, 830, 736, 54}, black);
  setup_fill_polygon(painter, {{800, 884}, {800, 830}, {880, 830}, {840, 884}}, black);
  std::vector<SDL_FPoint> step = bottom_curve();
  step.insert(step.end(), {{1216, 776}, {1216, 830}, {800, 830}});
  setup_fill_polygon(painter, step, black);
  // These outlines likewise follow both black fills of the bottom band, whose edges they trace.
  white_rule(painter, 64, 800, 830);
  curve_lines(painter, bottom_curve());
  white_rule(painter, 860, 1216, 776);
  white_rule(painter, 64, 840, 884);
  setup_draw_line(painter, {840, 884}, {880, 830});
  white_rule(painter, 880, 1216, 830);
  setup_draw_text(painter, kSetupStyleSmall, left_footer, 88, 845, pale, kSetupLeft, 0);
  setup_draw_text(painter, kSetupStyleSmall, right_footer, 1192, 791, pale, kSetupRight, 0);
}
