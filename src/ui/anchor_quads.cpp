/*
 * Turns sprites laid out on a 640x480 screen into quads for a window that may show more than that
 * at its sides. build_anchor_quads matches each sprite to a rule and shifts it with an edge,
 * leaves it in place, stretches it outward or puts a blurred copy behind it. Stretching runs from
 * solve_anchor_region, which crops and cuts into bands, through anchor_fit_extend, which splits
 * and feathers, to anchor_edge_fill and anchor_fill_tiles, which make the pieces. Pieces are
 * appended to the output in drawing order, so what must lie underneath is pushed first.
 */
#include "src/ui/anchor_quads.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kWholeWindow = 0x10000000u;
constexpr uint32_t kOverlay = 0x20000000u;
constexpr uint32_t kSoft = 0x10u;
constexpr uint32_t kMirrorX = 0x400u;
constexpr uint32_t kMirrorY = 0x800u;
// The three caps bound the quads made from one sprite when its strips or tiles are tiny against
// the gap.
constexpr int kMaxEdgePieces = 512;
constexpr int kMaxTileColumns = 64;
constexpr int kMaxTileRows = 128;

// A placement of 0 means not yet placed; build_anchor_quads passes a quad with another value
// through untouched.
enum : uint8_t { kPlaceCentre = 1, kPlaceLeft = 2, kPlaceRight = 3, kPlaceFree = 4 };

uint32_t tint_colour(uint32_t argb, float tint) {
  // Scales one colour channel and cuts off the fraction; alpha is kept. 0xFF804020 at tint 0.5
  // gives 0xFF402010.
  auto channel = [&](int shift) {
    float v = static_cast<float>((argb >> shift) & 0xFF) * tint;
    return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)) << shift;
  };
  return (argb & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

// Sets the extent on one axis and puts the pivot at its middle; the three fields must change
// together.
void set_span(SpriteQuad& q, int axis, float lo, float hi) {
  q.position[axis] = lo;
  q.size[axis] = hi - lo;
  q.pivot[axis] = (hi - lo) / 2;
}

// The side settings alone: what the solver reads of a rule copy.
AnchorRule side_copy(const AnchorRule& rule) {
  // The rows stay empty and the match fields keep their defaults, which spares copying the row
  // list for each band.
  AnchorRule r;
  r.kind = rule.kind;
  r.edge_mode = rule.edge_mode;
  r.edge_texels = rule.edge_texels;
  r.split = rule.split;
  r.soft_blur = rule.soft_blur;
  r.soft_tint = rule.soft_tint;
  r.feather = rule.feather;
  std::copy(rule.fill, rule.fill + 4, r.fill);
  r.lines[0] = rule.lines[0];
  r.lines[1] = rule.lines[1];
  r.inset = rule.inset;
  r.blur_radius = rule.blur_radius;
  r.blur_tint = rule.blur_tint;
  return r;
}

// A band's rule: the rule with the side settings of its row (the solver
// reads no match fields, so they are not copied).
AnchorRule rule_of_row(const AnchorRule& rule, const AnchorRow& row) {
  AnchorRule r = side_copy(rule);
  r.edge_mode = row.edge_mode;
  r.edge_texels = row.edge_texels;
  r.split = row.split;
  r.soft_blur = row.soft_blur;
  r.soft_tint = row.soft_tint;
  r.feather = row.feather;
  std::copy(row.fill, row.fill + 4, r.fill);
  r.lines[0] = row.lines[0];
  r.lines[1] = row.lines[1];
  return r;
}

}  // namespace

void anchor_soft_strip(SpriteQuad& out, const SpriteQuad& in, const AnchorRule& rule) {
  // Callers pass the same quad as input and output, so the copy is skipped then.
  if (&out != &in) out = in;
  if (rule.soft_blur > 0) {
    out.shader_value = rule.soft_blur;
    if (rule.lines[0] > 0 || rule.lines[1] > 0) {
      out.shader_pair[0] = rule.lines[0];
      out.shader_pair[1] = rule.lines[1];
    }
    out.flags |= kSoft;
  }
  if (rule.soft_tint < 1) out.colour = tint_colour(out.colour, rule.soft_tint);
}

void anchor_fill_tiles(const SpriteQuad& r, float from, float to, bool leftward, const AnchorRule& rule,
                       std::vector<SpriteQuad>& out) {
  const float sx0 = r.uv0[0], sy0 = r.uv0[1], sx1 = r.uv1[0], sy1 = r.uv1[1];
  if (r.size[0] <= 0 || r.size[1] <= 0 || sx0 == sx1 || sy0 == sy1) return;
  const float fx0 = rule.fill[0], fy0 = rule.fill[1], fx1 = rule.fill[2], fy1 = rule.fill[3];
  const float p = rule.lines[0];
  float t = fy0, b = fy1;
  if (p > 0) {
    // Moves the top of the fill area down to the first line in phase with the quad's own top, then
    // keeps whole periods only. With sy0 5, fy0 10, fy1 30 and p 4, t is 13 (two periods below 5)
    // and b is 29.
    t = fy0 + std::fmod(std::fmod(sy0 - fy0, p) + p, p);
    b = t + p * std::floor((fy1 - t) / p);
  }
  // Tile width on screen at the quad's own horizontal scale. A tile under one pixel is refused, as
  // it would need too many columns.
  const float A = r.size[0] * (fx1 - fx0) / std::fabs(sx1 - sx0);
  if (!(A >= 1)) return;
  const float B = b - t;
  // Two lines are the least that works, because the rows after the first may drop one.
  if (!(B >= 2)) return;
  const float o = r.size[1] / std::fabs(sy1 - sy0);
  const float bottom = r.position[1] + r.size[1];
  for (int i = 0; i < kMaxTileColumns; ++i) {
    // Columns are counted outward from the edge that touches the quad: leftward they start at
    // `to`, otherwise at `from`.
    float D = leftward ? to - static_cast<float>(i + 1) * A : from + static_cast<float>(i) * A;
    if (to <= D || from >= D + A) break;
    float vx0 = std::max(from, D), vx1 = std::min(to, D + A);
    // Every second column runs backwards through the texture, so neighbouring columns meet at the
    // same texture column.
    float s_start = (i % 2 == 0) ? fx0 : fx1, s_end = (i % 2 == 0) ? fx1 : fx0;
    float u0 = s_start + (s_end - s_start) * (vx0 - D) / A;
    float u1 = s_start + (s_end - s_start) * (vx1 - D) / A;
    float y = r.position[1];
    for (int j = 0; j < kMaxTileRows && y < bottom; ++j) {
      float v0 = t, v1 = b;
      // Without a line period above 2 the rows also alternate in direction, each later row leaving
      // out the line it shares with the one before. For t 0 and b 10 they run 0 to 10, 9 to 0, 1
      // to 10. With a longer period the rows simply repeat, since b - t is whole periods.
      if (j > 0 && p <= 2) {
        if (j % 2 == 1)
          v0 = b - 1, v1 = t;
        else
          v0 = t + 1, v1 = b;
      }
      float sh = std::fabs(v1 - v0);
      if (sh < 1) break;
      float h = o * sh;
      // The last row is cut at the quad's bottom, with its texture range shortened by the same
      // share.
      if (y + h > bottom) {
        float frac = (bottom - y) / h;
        v1 = v0 + (v1 - v0) * frac;
        h = bottom - y;
      }
      SpriteQuad q = r;
      // The texture coordinates already hold the direction, so a mirror flag left on would turn
      // the tile round again.
      q.flags &= ~(kMirrorX | kMirrorY);
      set_span(q, 0, vx0, vx1);
      set_span(q, 1, y, y + h);
      q.uv0[0] = u0;
      q.uv1[0] = u1;
      q.uv0[1] = v0;
      q.uv1[1] = v1;
      anchor_soft_strip(q, q, rule);
      out.push_back(q);
      y += h;
    }
  }
}

void anchor_edge_fill(const SpriteQuad& q, FillAxis axis, FillSide side, float target, const AnchorRule& rule,
                      std::vector<SpriteQuad>& out) {
  const int a = axis == FillAxis::horizontal ? 0 : 1;
  const uint32_t mirror = a == 0 ? kMirrorX : kMirrorY;
  const bool at_low = side == FillSide::low;
  // Rounded away from the quad, so that the fill reaches a whole pixel.
  target = at_low ? std::floor(target) : std::ceil(target);
  const float d = q.size[a];
  if (!(d > 0) || q.uv0[a] == q.uv1[a]) return;
  // Texture coordinates at the low and high ends as seen on screen, after the mirror flag is
  // undone; the pieces below drop that flag.
  float tn = q.uv0[a], tf = q.uv1[a];
  if (q.flags & mirror) std::swap(tn, tf);
  const float E = at_low ? q.position[a] : q.position[a] + d;
  const float T0 = at_low ? tn : tf;
  // Texture step per screen pixel going inward from the filled edge, hence the sign change at the
  // high side.
  const float k = at_low ? (tf - tn) / d : -(tf - tn) / d;
  const float G = at_low ? E - target : target - E;
  if (!(G > 0)) return;
  auto piece = [&](float lo, float hi, float s_lo, float s_hi) {
    SpriteQuad p = q;
    set_span(p, a, lo, hi);
    p.flags &= ~mirror;
    p.uv0[a] = s_lo;
    p.uv1[a] = s_hi;
    anchor_soft_strip(p, p, rule);
    return p;
  };
  if (rule.edge_mode == EdgeMode::clamp) {
    // Half a texel inside the edge; with equal coordinates at both ends one texel is stretched
    // over the whole gap.
    float T = k < 0 ? T0 - 0.5f : T0 + 0.5f;
    out.push_back(at_low ? piece(target, E, T, T) : piece(E, target, T, T));
    return;
  }
  // Width on screen of the strip that is repeated, from one pixel to the whole quad. With 8 edge
  // texels and a step of 0.5 it is 16 pixels, so a gap of 40 takes three pieces and the last runs
  // 8 past the target.
  const float P = std::max(1.0f, std::round(std::min(d, rule.edge_texels / std::fabs(k))));
  const float TP = T0 + k * P;
  // A non-empty fill area replaces the repeated strips at the sides. One mirrored strip is laid
  // over the tiles beside the edge, fading to nothing outward, to hide the seam.
  if (a == 0 && rule.fill[2] > rule.fill[0]) {
    anchor_fill_tiles(q, at_low ? target : E, at_low ? E : target, at_low, rule, out);
    SpriteQuad strip = at_low ? piece(E - P, E, TP, T0) : piece(E, E + P, T0, TP);
    (at_low ? strip.alpha_left : strip.alpha_right) = 0;
    out.push_back(strip);
    return;
  }
  const int n = static_cast<int>(std::min(static_cast<float>(kMaxEdgePieces), std::ceil(G / P)));
  const bool mirrored = rule.edge_mode == EdgeMode::mirror;
  for (int i = 0; i < n; ++i) {
    // The first piece is the flipped one, so that its inner end shows the same texture coordinate
    // as the quad's edge.
    const bool flip = mirrored && i % 2 == 0;
    const float fi = static_cast<float>(i);
    if (at_low)
      out.push_back(piece(E - (fi + 1) * P, E - fi * P, flip ? TP : T0, flip ? T0 : TP));
    else
      out.push_back(piece(E + fi * P, E + (fi + 1) * P, flip ? T0 : TP, flip ? TP : T0));
  }
}

void anchor_fit_extend(const SpriteQuad& Q, const ViewFit& fit, const AnchorRule* L, const AnchorRule* R,
                       std::vector<SpriteQuad>& out) {
  const float e = fit.widen, s = fit.hud_shift;
  const float x = Q.position[0], w = Q.size[0];
  const AnchorRule* r0 = L ? L : R;
  const float h = r0 ? r0->split : -1;
  // Screen x at which the split column of the texture lies; -1 when the quad has no horizontal
  // texture range to place it in.
  const float o = Q.uv0[0] == Q.uv1[0] ? -1 : (h - Q.uv0[0]) * w / (Q.uv1[0] - Q.uv0[0]) + x;
  if (h >= 0 && s > 0 && Q.angle == 0 && !(Q.flags & kMirrorX) && x < o && o < x + w) {
    auto part = [&](float lo, float width, float u0, float u1) {
      SpriteQuad p = Q;
      p.flags &= ~kMirrorX;
      p.position[0] = lo;
      p.size[0] = width;
      p.pivot[0] = width / 2;
      p.uv0[0] = u0;
      p.uv1[0] = u1;
      return p;
    };
    // The halves move apart by s each and a stretched column fills the space between. For a quad
    // at 0 to 640 split at 320 with s 40, they cover -40 to 280 and 360 to 680, and the middle 279
    // to 361. It goes first, so the halves cover its one-pixel overlaps.
    AnchorRule mid = side_copy(*r0);
    mid.split = -1;
    mid.edge_mode = EdgeMode::clamp;
    anchor_fit_extend(part(o - s - 1, 2 * s + 2, h + 0.5f, h + 0.5f), fit, &mid, &mid, out);
    // Clearing the split keeps the recursion from splitting again. Each half gets a rule for its
    // outer side only, as its inner side meets the middle piece.
    AnchorRule lc, rc;
    if (L) lc = side_copy(*L), lc.split = -1;
    if (R) rc = side_copy(*R), rc.split = -1;
    anchor_fit_extend(part(x - s, o - x, Q.uv0[0], h), fit, L ? &lc : nullptr, nullptr, out);
    anchor_fit_extend(part(o + s, x + w - o, h, Q.uv1[0]), fit, nullptr, R ? &rc : nullptr, out);
    return;
  }
  // Kept apart from `out`, so the references taken in the loop below stay valid while `out` grows.
  std::vector<SpriteQuad> work;
  // Fill distance beyond x 32 and 608, one pixel more than the widening asks for. At e 100 it is
  // 133, so the fills reach -101 and 741.
  const float u = std::min(32.0f, e) + e + 1;
  // Only a quad that comes within two pixels of the 32 and 608 borders, or passes them, is
  // extended; one further in keeps its sides.
  const bool left_fill = L && Q.angle == 0 && x <= 34;
  const bool right_fill = R && Q.angle == 0 && x + w >= 606;
  if (left_fill) anchor_edge_fill(Q, FillAxis::horizontal, FillSide::low, 32 - u, *L, work);
  if (right_fill) anchor_edge_fill(Q, FillAxis::horizontal, FillSide::high, 608 + u, *R, work);
  const bool lb = left_fill && e > 0 && L->feather > 0 && L->soft_blur > 0;
  const bool rb = right_fill && e > 0 && R->feather > 0 && R->soft_blur > 0;
  if (!lb && !rb) {
    work.push_back(Q);
  } else {
    float t0 = Q.uv0[0], t1 = Q.uv1[0];
    if (Q.flags & kMirrorX) std::swap(t0, t1);
    const float k = (t1 - t0) / w;
    // At most a quarter of the width is feathered on each side, so the two bands can't meet.
    const float g = lb ? x + std::min(w / 4, L->feather) : x;
    const float f = rb ? x + w - std::min(w / 4, R->feather) : x + w;
    auto part = [&](float lo, float hi) {
      SpriteQuad p = Q;
      p.flags &= ~kMirrorX;
      set_span(p, 0, lo, hi);
      p.uv0[0] = t0 + k * (lo - x);
      p.uv1[0] = t0 + k * (hi - x);
      return p;
    };
    SpriteQuad p;
    // The band is drawn twice: first softened like the fill beside it, then sharp with its outer
    // side transparent, so the softness fades in. Swapping the two would hide the fade.
    if (lb) anchor_soft_strip(p, part(x, g), *L), work.push_back(p);
    if (rb) anchor_soft_strip(p, part(f, x + w), *R), work.push_back(p);
    work.push_back(part(g, f));
    if (lb) p = part(x, g), p.alpha_left = 0, work.push_back(p);
    if (rb) p = part(f, x + w), p.alpha_right = 0, work.push_back(p);
  }
  const float v = std::min(16.0f, e) + 1;
  for (const SpriteQuad& r : work) {
    // Pieces beside the quad take the rule of their side, the rest the left rule or, without one,
    // the right. Going over the side pieces too fills the corners.
    const AnchorRule* rule = r.position[0] + r.size[0] <= x + 0.5f ? L : r.position[0] >= x + w - 0.5f ? R : r0;
    if (rule && Q.angle == 0 && e > 0) {
      if (r.position[1] <= 17) anchor_edge_fill(r, FillAxis::vertical, FillSide::low, 16 - v, *rule, out);
      if (r.position[1] + r.size[1] >= 463)
        anchor_edge_fill(r, FillAxis::vertical, FillSide::high, 464 + v, *rule, out);
    }
    out.push_back(r);
  }
}

void solve_anchor_region(const SpriteQuad& in, const ViewFit& fit, const AnchorRule& rule,
                         std::vector<SpriteQuad>& out) {
  SpriteQuad q = in;
  const float n = rule.inset;
  // Crops to the screen less n at the sides and n / 2 at top and bottom, the texture in
  // proportion. With n 8, a quad from 0 to 640 showing 0 to 320 becomes 8 to 632 showing 4 to 316.
  // A quad with nothing left inside is not drawn.
  if (n > 0 && fit.widen > 0 && q.angle == 0 && q.size[0] > 0 && q.size[1] > 0 && !(q.flags & (kMirrorX | kMirrorY))) {
    const float lo[2] = {n, n / 2}, hi[2] = {640 - n, 480 - n / 2};
    for (int a = 0; a < 2; ++a) {
      float p0 = q.position[a], p1 = p0 + q.size[a];
      float c0 = std::max(p0, lo[a]), c1 = std::min(p1, hi[a]);
      if (!(c1 > c0)) return;
      float k = (q.uv1[a] - q.uv0[a]) / q.size[a];
      float u0 = q.uv0[a];
      q.uv0[a] = u0 + (c0 - p0) * k;
      q.uv1[a] = u0 + (c1 - p0) * k;
      set_span(q, a, c0, c1);
    }
  }
  if (rule.rows.empty() || q.angle != 0 || q.uv0[1] == q.uv1[1] || (q.flags & kMirrorY)) {
    anchor_fit_extend(q, fit, &rule, &rule, out);
    return;
  }
  const float sy0 = q.uv0[1], sy1 = q.uv1[1];
  const float ylo = std::min(sy0, sy1), yhi = std::max(sy0, sy1);
  // Row borders inside the quad's texture range become cuts, so a band lies either wholly in a row
  // or wholly outside it.
  std::vector<float> ys = {sy0, sy1};
  for (const AnchorRow& row : rule.rows) {
    if (row.y0 > ylo && row.y0 < yhi) ys.push_back(row.y0);
    if (row.y1 > ylo && row.y1 < yhi) ys.push_back(row.y1);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  const float factor = q.size[1] / (sy1 - sy0);
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    const float a = ys[i], b = ys[i + 1];
    SpriteQuad band = q;
    band.uv0[1] = a;
    band.uv1[1] = b;
    band.position[1] = q.position[1] + (a - sy0) * factor;
    band.size[1] = (b - a) * factor;
    band.pivot[1] = band.size[1] / 2;
    const AnchorRow* left = nullptr;
    const AnchorRow* right = nullptr;
    // The first row that covers the band wins for each side; side -1 serves both. A side without a
    // row gets no rule and is not extended.
    for (const AnchorRow& row : rule.rows) {
      if (!(row.y0 <= a && b <= row.y1)) continue;
      if (!left && (row.side == -1 || row.side == 0)) left = &row;
      if (!right && (row.side == -1 || row.side == 1)) right = &row;
    }
    AnchorRule lr, rr;
    if (left) lr = rule_of_row(rule, *left);
    if (right) rr = rule_of_row(rule, *right);
    anchor_fit_extend(band, fit, left ? &lr : nullptr, right ? &rr : nullptr, out);
  }
}

void anchor_blur_cover(const SpriteQuad& q, const ViewFit& fit, const AnchorRule& rule, std::vector<SpriteQuad>& out) {
  const float e = fit.widen, w = q.size[0], h = q.size[1];
  if (e > 0 && w > 0 && h > 0) {
    // The larger of the two scales, so the copy covers the extended area both ways without
    // distortion. A 640x480 quad at e 100 needs 842 / 640 across and 482 / 480 down; the first
    // wins and the copy spans x -101 to 741.
    const float k = std::max((576 + 2 * (std::min(32.0f, e) + e + 1)) / w, (448 + 2 * (std::min(16.0f, e) + 1)) / h);
    SpriteQuad c = q;
    c.size[0] = k * w;
    c.size[1] = k * h;
    c.position[0] = 320 - c.size[0] / 2;
    c.position[1] = 240 - c.size[1] / 2;
    c.pivot[0] = c.size[0] / 2;
    c.pivot[1] = c.size[1] / 2;
    c.flags |= kSoft;
    c.placement = kPlaceFree;
    c.shader_value = rule.blur_radius;
    c.colour = tint_colour(c.colour, rule.blur_tint);
    out.push_back(c);
  }
  out.push_back(q);
}

void build_anchor_quads(const AnchorScreen* screen, const Renderer* renderer, const std::vector<SpriteQuad>& draw,
                        std::vector<SpriteQuad>& out, const AnchorScreen* overlay) {
  // `out` must not be the `draw` list, which this would empty.
  out.clear();
  out.reserve(draw.size() + 64);
  ViewFit fits[5];
  // Entry 0 is the fit of view -1, the whole window, and entry i that of view i - 1; hence the
  // view + 1 below.
  for (int i = 0; i < 5; ++i) fits[i] = renderer ? renderer->view_fit(i - 1) : ViewFit{1, 0, 0, 0, 0, 0};
  const int32_t views = renderer ? renderer->view_count() : 0;
  int32_t hud = 100;
  // The HUD size setting applies only with fewer than two views; otherwise it stays at 100
  // percent.
  if (screen && views < 2 && screen->hud && renderer) hud = std::clamp(renderer->video.hud_size, 50, 200);
  if (screen && screen->backdrop != 0) {
    SpriteQuad b;
    b.texture_ref = -1;
    b.uv0[0] = b.uv0[1] = b.uv1[0] = b.uv1[1] = 0;
    b.uv_size[0] = b.uv_size[1] = 1;
    b.size[0] = 640;
    b.size[1] = 480;
    b.colour = screen->backdrop;
    b.layer = 0;
    b.flags = kWholeWindow;
    b.view = -1;
    out.push_back(b);
  }
  for (const SpriteQuad& in : draw) {
    if ((in.flags & kWholeWindow) || in.placement != 0) {
      out.push_back(in);
      continue;
    }
    const int32_t view = in.view >= 0 && in.view < views ? in.view : -1;
    RenderRect vr{};
    if (view >= 0) vr = renderer->view_rect(view);
    // Overlay quads are matched against the overlay's rules, not those of the screen beneath.
    const AnchorScreen* scr = (in.flags & kOverlay) ? overlay : screen;
    float cx, cy;
    anchor_rotated_centre(in, &cx, &cy);
    const float rect[4] = {cx - in.size[0] / 2, cy - in.size[1] / 2, in.size[0], in.size[1]};
    const int32_t image = in.texture_ref >= 0x10000 ? in.texture_ref - 0x10000 : -1;
    const AnchorRule* rule = nullptr;
    AnchorKind kind = anchor_match_rule(scr, image, in.texture_ref, rect, view >= 0 ? &vr : nullptr, &rule);
    SpriteQuad q = in;
    const bool hud_layer = q.layer == 257 || q.layer == 258 || q.layer == 259 || q.layer == 264;
    const bool edge = kind == AnchorKind::left || kind == AnchorKind::right;
    // Scaled about a fixed point at the quad's own border or centre, so HUD items keep their
    // places relative to each other. At 150 percent a left item at x 48, y 40 near the top goes to
    // 56, 52. The edge shift comes later and is not scaled.
    if (hud != 100 && !(q.flags & kOverlay) && hud_layer && (edge || (kind == AnchorKind::centre && cy >= 360))) {
      const float f = static_cast<float>(hud) / 100.0f;
      const float ax = kind == AnchorKind::left ? 32.0f : kind == AnchorKind::right ? 608.0f : 320.0f;
      const float ay = cy < 96 ? 16.0f : cy > 384 ? 464.0f : 240.0f;
      q.position[0] = ax + (q.position[0] - ax) * f;
      q.position[1] = ay + (q.position[1] - ay) * f;
      for (int a = 0; a < 2; ++a) {
        q.size[a] *= f;
        q.pivot[a] *= f;
      }
    }
    const ViewFit& fit = fits[view + 1];
    switch (kind) {
      case AnchorKind::centre:
        q.placement = kPlaceCentre;
        // In a widened window a quad wholly outside x 32 to 608 or y 16 to 464 is dropped; the
        // continue moves on to the next input quad.
        if (view == -1 && q.angle == 0 && fit.widen > 0 &&
            (q.position[0] >= 608 || q.position[0] + q.size[0] <= 32 || q.position[1] >= 464 ||
             q.position[1] + q.size[1] <= 16))
          continue;
        out.push_back(q);
        break;
      case AnchorKind::left:
        q.position[0] -= fit.hud_shift;
        q.placement = kPlaceLeft;
        out.push_back(q);
        break;
      case AnchorKind::right:
        q.position[0] += fit.hud_shift;
        q.placement = kPlaceRight;
        out.push_back(q);
        break;
      case AnchorKind::free:
        q.placement = kPlaceFree;
        out.push_back(q);
        break;
      case AnchorKind::extend:
        q.placement = kPlaceFree;
        if (rule)
          solve_anchor_region(q, fit, *rule, out);
        else
          out.push_back(q);
        break;
      case AnchorKind::blur:
        q.placement = kPlaceFree;
        if (rule)
          anchor_blur_cover(q, fit, *rule, out);
        else
          out.push_back(q);
        break;
    }
  }
  // Numbered last, because one input can give no quad, one or many; the order is the final
  // position in the list.
  for (size_t i = 0; i < out.size(); ++i) out[i].order = static_cast<int32_t>(i);
}
