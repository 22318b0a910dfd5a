// The anchors file: per screen, how the 640 x 480 picture's pieces behave in
// a window wider than 4:3 (kept centred, pushed to an edge with the HUD,
// extended into the side room, or blurred behind). The records it becomes,
// the choice of screen for a state, the match of one sprite to its rule, the
// shifts the pointer and the tickers take from it and the developer dump.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/render/render.h"

enum class AnchorKind : uint8_t { centre = 0, left = 1, right = 2, free = 3, extend = 4, blur = 5 };
enum class EdgeMode : uint8_t { mirror = 0, tile = 1, clamp = 2 };

// A band of source rows of an "extend" rule with its own side settings.
struct AnchorRow {
  float y0 = 0, y1 = 0;
  EdgeMode edge_mode = EdgeMode::mirror;
  float edge_texels = 16;
  float split = -1;
  float soft_blur = 0, soft_tint = 1;
  float feather = 0;
  float fill[4] = {0, 0, 0, 0};
  int32_t side = -1;  // -1 both sides, 0 left only, 1 right only
  float lines[2] = {0, 0};
};

struct AnchorRule {
  std::vector<int32_t> sprites;  // image numbers
  int32_t slot_lo = -1, slot_hi = -1;
  float size_w = -1, size_h = -1;
  bool has_area = false;
  float area_x0 = 0, area_y0 = 0, area_x1 = 0, area_y1 = 0;  // x0, y0 inside; x1, y1 outside
  bool ticker_end = false;
  AnchorKind kind = AnchorKind::centre;
  EdgeMode edge_mode = EdgeMode::mirror;
  float edge_texels = 16;
  std::vector<AnchorRow> rows;
  float split = -1;
  float soft_blur = 0, soft_tint = 1;
  float feather = 0;
  float fill[4] = {0, 0, 0, 0};
  float lines[2] = {0, 0};
  float inset = 0;
  float blur_radius = 12, blur_tint = 0.55f;
};

struct AnchorScreen {
  std::string name;
  std::vector<int32_t> states;
  std::vector<int32_t> shows;  // when not empty: only while one of these images is drawn
  std::vector<AnchorRule> rules;
  uint32_t backdrop = 0;  // ARGB; 0 none
  bool hud = false;       // uses the group "hud": HUD-size scaling applies
};

// A 640 x 480 hit rectangle (x0, y0 inside; x1, y1 outside) and the image it
// was made from.
struct UiRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t image = -1;
};

// One load holds at most this many rules, rows, groups and screens together.
inline constexpr size_t kAnchorMaxRecords = 65536;

// The word of a kind ("centre", "left", ...).
const char* anchor_kind_word(AnchorKind kind);

// Appends one screen per `screen` form. False with the reader's message when
// the file cannot be opened or parsed; single bad forms are reported on
// standard error and never fail the load.
bool load_anchors(std::vector<AnchorScreen>& screens, const std::string& path, std::string& error);
// The same from text, for the loader's own callers (tests, the fuzz harness).
bool load_anchors_text(std::vector<AnchorScreen>& screens, const std::string& text, const std::string& name,
                       std::string& error);

// The screen for a state: the first whose `shows` an image in the draw list
// names, else the first without `shows`, else none. Screens with `shows`
// never match without a draw list.
const AnchorScreen* ui_find_anchor_screen(const std::vector<AnchorScreen>& screens, int32_t state,
                                          const std::vector<SpriteQuad>* draw_list);

// Kind of the first rule matching one sprite (rect x, y, w, h), the rule
// through *rule (untouched when none matches). sprite is the raw id, -1 for
// a pointer box, -2 for a ticker end; view is the sprite's view rectangle.
AnchorKind anchor_match_rule(const AnchorScreen* screen, int32_t image, int32_t sprite, const float rect[4],
                             const RenderRect* view, const AnchorRule** rule);

// Horizontal shift of a ticker's clip edge at (x, y).
float anchor_ticker_shift(const AnchorScreen* screen, const ViewFit& fit, float x, float y);
// A pointer hit box moved the way the sprite it covers moves.
UiRect anchor_shift_box(const AnchorScreen* screen, const ViewFit& fit, const UiRect& box);

// The sprite's centre after rotation about its pivot.
void anchor_rotated_centre(const SpriteQuad& q, float* cx, float* cy);

// Prints the frame that KESTRELGRIND_DEV_ANCHORS names (read once; unset
// counts nothing) to standard error.
void anchor_dump(const AnchorScreen* screen, const Renderer* renderer, const std::vector<SpriteQuad>& draw_list);
// The variable's frame number, -1 when unset (read once).
int32_t anchor_dump_frame();
