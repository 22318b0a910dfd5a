// The output quads of a frame: the draw list fitted to the window through
// the anchor screen's rules (pushed out with the HUD, HUD-size scaling,
// extended into the side room, blurred cover copies) and the extend solver's
// edge fills, fill tiles, split bars, feathered bands and row bands. All
// output stays in 640 x 480 units; the renderer maps and clips it.
#pragma once
#include <vector>

#include "src/render/render.h"
#include "src/ui/anchors.h"

// Clears and fills out from the draw list.
void build_anchor_quads(const AnchorScreen* screen, const Renderer* renderer, const std::vector<SpriteQuad>& draw,
                        std::vector<SpriteQuad>& out, const AnchorScreen* overlay);

// A "blur" sprite: the blurred full-window cover copy (wide windows only), then the sprite.
void anchor_blur_cover(const SpriteQuad& q, const ViewFit& fit, const AnchorRule& rule, std::vector<SpriteQuad>& out);

// An "extend" sprite: inset, row bands, then anchor_fit_extend per band.
void solve_anchor_region(const SpriteQuad& q, const ViewFit& fit, const AnchorRule& rule, std::vector<SpriteQuad>& out);
// Split at a source column, fill the side room on each side with a rule,
// feather the filled edges, fill above and below.
void anchor_fit_extend(const SpriteQuad& q, const ViewFit& fit, const AnchorRule* left, const AnchorRule* right,
                       std::vector<SpriteQuad>& out);

enum class FillAxis : uint8_t { horizontal = 0, vertical = 1 };
enum class FillSide : uint8_t { low = 0, high = 1 };  // left or top; right or bottom
// Fills from one edge of q to target by clamping, mirroring, tiling or the fill rectangle.
void anchor_edge_fill(const SpriteQuad& q, FillAxis axis, FillSide side, float target, const AnchorRule& rule,
                      std::vector<SpriteQuad>& out);
// The fill rectangle's tiles between x = from and x = to beside r.
void anchor_fill_tiles(const SpriteQuad& r, float from, float to, bool leftward, const AnchorRule& rule,
                       std::vector<SpriteQuad>& out);
// The soft treatment of one piece (blur, lines, tint) from the rule.
void anchor_soft_strip(SpriteQuad& out, const SpriteQuad& in, const AnchorRule& rule);
