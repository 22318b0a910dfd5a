// The setup window's drawing object. It draws with SDL's 2D renderer in a
// logical space of 1280 x 960 units that SDL letterboxes into the window,
// keeps its five fonts at the window's real pixel scale, and renders each
// distinct text once per scale into a cache of textures, so a frame only
// copies textures and fills shapes. Main thread only, like every SDL video
// call. Nothing but the setup window uses it.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Font styles, in the font folder at their sizes at scale 1.
enum SetupStyle : int32_t {
  kSetupStyleTitle = 0,   // Jost-ExtraBoldItalic 86: the backdrop's title
  kSetupStyleHead = 1,    // Jost-Bold 40: panel titles, the question, the percentage
  kSetupStyleBody = 2,    // Jost-Medium 29: panel body texts
  kSetupStyleButton = 3,  // Jost-Bold 32: button labels
  kSetupStyleSmall = 4,   // Jost-Medium 21: small lines, footers, the status line
  kSetupStyleCount = 5,
};

// Text anchors: below 0 left, 0 centred, above 0 right.
constexpr int32_t kSetupLeft = -1;
constexpr int32_t kSetupCentre = 0;
constexpr int32_t kSetupRight = 1;

constexpr float kSetupLogicalWidth = 1280;
constexpr float kSetupLogicalHeight = 960;

// The screen's palette.
namespace setup_colour {
constexpr SDL_Color white{255, 255, 255, 255};
constexpr SDL_Color black{0, 0, 0, 255};
constexpr SDL_Color amber{252, 196, 0, 255};
constexpr SDL_Color pale{176, 186, 214, 255};
constexpr SDL_Color panel{2, 8, 30, 230};
constexpr SDL_Color idle_panel{2, 8, 30, 220};
constexpr SDL_Color hover_panel{18, 44, 120, 235};
constexpr SDL_Color body{6, 20, 64, 255};
constexpr SDL_Color band{18, 58, 170, 255};
constexpr SDL_Color rule{60, 104, 220, 255};
constexpr SDL_Color scan{0, 0, 0, 90};
constexpr SDL_Color focus_rim{40, 30, 0, 255};
constexpr SDL_Color button_fill{14, 14, 18, 255};
constexpr SDL_Color trough{4, 10, 34, 255};
constexpr SDL_Color stripe{120, 80, 0, 160};
}  // namespace setup_colour

struct SetupPainter {
  SDL_Renderer* renderer = nullptr;  // not owned
  TTF_Font* fonts[kSetupStyleCount] = {};
  float scale = 1.0f;  // output pixels per logical unit
  float offset_x = 0;  // output position of the logical area's top-left corner
  float offset_y = 0;
  // Rendered texts by key; a null texture records a text that failed to
  // render, so it is not tried again at this scale.
  std::map<std::string, SDL_Texture*> cache;
  // ---- private: TTF_Init succeeded and needs its TTF_Quit
  bool ttf_up = false;
};

// The base point size of a style, and the size at a scale (whole points,
// rounded to nearest, since SDL_ttf takes integers).
int setup_font_base_size(int32_t style);
int setup_font_size_at(int32_t style, float scale);
// The cache key of a text: "%d/%02x%02x%02x%02x/%d/%d/" of style, colour,
// anchor and wrap width (truncated), then the text.
std::string setup_text_key(int32_t style, SDL_Color colour, int32_t anchor, float wrap, const std::string& text);
// The scale for a presentation width in output pixels: width / 1280, held
// to 0.25 .. 8.
float setup_scale_for_width(float width);

// Stores the renderer, starts SDL_ttf and opens the five fonts from
// `font_folder`. False with "fonts: " + SDL's error when SDL_ttf does not
// start, or "can't open the font PATH: " + SDL's error; fonts already open
// stay open until setup_painter_close.
bool setup_painter_open(SetupPainter& painter, SDL_Renderer* renderer, const std::string& font_folder,
                        std::string& error);
// Once a frame before drawing: follows the logical area's place and scale in
// the output; a scale change of 0.001 or more resizes the fonts and empties
// the cache.
void setup_painter_begin_frame(SetupPainter& painter);
// Destroys the cached textures, closes the fonts and shuts SDL_ttf down.
void setup_painter_close(SetupPainter& painter);

// Draws one text with its top at y, placed by anchor around x, wrapped at
// `wrap` units when above 0; returns its height in logical units, 0 when
// nothing was drawn.
float setup_draw_text(SetupPainter& painter, int32_t style, const std::string& text, float x, float y, SDL_Color colour,
                      int32_t anchor, float wrap);

// ---- shapes --------------------------------------------------------------------
void setup_fill_rect(SetupPainter& painter, const SDL_FRect& rect, SDL_Color colour);
// The rounded rectangle's outline as a fan: its centre, the 28 points of the
// four corner arcs (radius held to half the width and height) and the first
// arc point again.
std::vector<SDL_FPoint> setup_round_rect_points(const SDL_FRect& rect, float radius);
void setup_fill_round_rect(SetupPainter& painter, const SDL_FRect& rect, float radius, SDL_Color colour);
// A convex polygon as a fan from its first point; fewer than 3 points draw
// nothing.
void setup_fill_polygon(SetupPainter& painter, const std::vector<SDL_FPoint>& points, SDL_Color colour);
// A white line 2.5 units wide.
void setup_draw_line(SetupPainter& painter, SDL_FPoint a, SDL_FPoint b);
// A rounded rectangle in `outer`, and inside it, inset by `inset`, one of
// radius max(radius - inset, 0) in `inner`.
void setup_fill_framed_round_rect(SetupPainter& painter, const SDL_FRect& rect, float radius, float inset,
                                  SDL_Color outer, SDL_Color inner);

// ---- widgets -------------------------------------------------------------------
void setup_draw_button(SetupPainter& painter, const SDL_FRect& rect, const std::string& label, bool focused);
// The amber fill's width and the stripes' left edges of a bar at `permille`
// (held to 0 .. 1000); no fill and no stripes at 2 units or less.
struct SetupBarFill {
  float width = 0;
  std::vector<float> stripes;
};
SetupBarFill setup_progress_fill(const SDL_FRect& rect, int32_t permille);
void setup_draw_progress_bar(SetupPainter& painter, const SDL_FRect& rect, int32_t permille);
// The fixed backdrop: bands, rules, curves, the title and the two footers.
void setup_draw_chrome(SetupPainter& painter, const std::string& title, const std::string& left_footer,
                       const std::string& right_footer);
