// The sight, lock boxes, threat pointers, contact tags, radar centre and
// cloak arrows of one HUD view.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/battle/hud_draw.h"
#include "src/battle/hud_internal.h"
#include "src/ui/ui_kit.h"
#include "src/world/queries.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Contacts this far away or farther get no pointer and no tag. distance_green divides by the same
// 75, so the two must change together to keep its result inside one byte.
constexpr float kContactRange = 75.0f;
constexpr uint32_t kSightFlags = 28;
constexpr uint32_t kBoxColour = 0x7FFFFFFFu;
// Images of the sight.
enum : int32_t {
  kImageTagFrame = 1376,
  kImageSightBox = 1377,  // + style 0..2
  kImageRangeBox = 1380,  // + style 0..2
  kImageTagBadge = 1383,
  kImageTagBar = 1386,
  kImageSightMark = 1387,
  kImageLockLit = 1389,
  kImageLockDim = 1390,
  kImageLockExtra = 1391,
  kImageRadarCentre = 1392,
  kImagePointer = 1393,
  kImagePointerRim = 1395,
  kImagePlayerNumber = 1464,  // + seat
};

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Turns a projected HUD point, whose y runs upwards, into view pixels; the y term is subtracted
// because pixel rows run downwards. With zoom 1 and half_width 640, nx 0.5 lands 320 pixels right
// of the origin.
void map_point(const HudView& v, float nx, float ny, float out[2]) {
  out[0] = v.origin[0] + nx * v.zoom * v.half_width;
  out[1] = v.origin[1] - ny * v.zoom * v.half_height;
}

void draw(Ui& ui, const HudView& v, int32_t image, float x, float y, float rotation, uint32_t colour,
          uint32_t flags = kSightFlags) {
  hud_draw_image(ui, image, x, y, v.sprite_scale, v.sprite_scale, rotation, 257, colour, flags);
}

// A style outside 0..2 falls back to the base image instead of running into the next image's
// numbers: 1377 with style 2 gives 1379, with style 3 it gives 1377 and not the range box at 1380.
int32_t styled(int32_t base, int32_t style) { return style >= 0 && style <= 2 ? base + style : base; }

// The radar's turn: heading + aim as 16.16 radians, rounded half away from zero.
float radar_angle(const Fighter& f) {
  // Heading and aim add as unsigned so that a sum past the int32 range wraps, as an angle should,
  // without signed overflow. A full turn is 2^32 units, so 2^30 becomes 102944 in 16.16, about
  // 1.5708 radians.
  const int32_t a = static_cast<int32_t>(static_cast<uint32_t>(f.heading) + static_cast<uint32_t>(hud_aim(f)));
  const double fixed = std::round(static_cast<double>(a) * 2.0 * std::numbers::pi * 16777216.0 / 1099511627776.0);
  return static_cast<float>(fixed * (1.0 / 65536.0));
}

bool near_contact(const World& w, const SightEntry& e, int32_t j) {
  return world_fighter_alive(w, j) && hud_fixed(e.distance) < kContactRange;
}

// Grows from 0 to 229 for distances that passed near_contact; 37.5 gives 115. The callers shift
// the byte into the pointer's tint.
uint32_t distance_green(float distance) {
  return static_cast<uint32_t>(static_cast<int32_t>(distance * 230.0f / 75.0f)) & 0xFFu;
}

}  // namespace

// Draws from the viewed slot's stepped values, blended between the last two steps by alpha. The
// order decides what overlaps: sight box and mark, then the radar with its tags, then the range
// box and the lock boxes.
void hud_draw_sight(HudState& hud, Ui& ui, const World& world, const HudView& v) {
  const int32_t a = hud.viewed_fighter;
  const Fighter& f = world.fighters[a];
  const HudSlot& s = hud.slots[a];
  const float c[2] = {lerp(s.sight_prev[0], s.sight[0], v.alpha), lerp(s.sight_prev[1], s.sight[1], v.alpha)};
  const Fixed* sh = hud_sight_half(f);
  hud_draw_corner_box(ui, v, styled(kImageSightBox, hud_sight_style(f)), c[0], c[1], hud_fixed(sh[0]), hud_fixed(sh[1]),
                      2.0f);
  float p[2];
  map_point(v, lerp(s.sight_corner_prev[0], s.sight_corner[0], v.alpha),
            lerp(s.sight_corner_prev[1], s.sight_corner[1], v.alpha), p);
  draw(ui, v, kImageSightMark, p[0], p[1], 0, kBoxColour);
  hud_draw_threat_radar(hud, ui, world, v);
  const Fixed* rh = hud_range_half(f);
  hud_draw_corner_box(ui, v, styled(kImageRangeBox, hud_range_style(f)), c[0], c[1], hud_fixed(rh[0]), hud_fixed(rh[1]),
                      14.0f);
  // Box i and lock i share an index because hud_step_threats fills threats[i] from locks[i].
  for (int i = 0; i < kHudLockBoxes; ++i)
    hud_draw_threat_box(ui, v, s.threats[i], f.combat.locks[i].kind != 0 ? kImageLockLit : kImageLockDim);
  hud_draw_threat_box(ui, v, s.threat_extra, kImageLockExtra);
}

// Builds the frame from one corner image: plain at the top left, mirrored by a negative x scale at
// the top right, and both turned by half a turn for the lower corners.
void hud_draw_corner_box(Ui& ui, const HudView& v, int32_t image, float nx, float ny, float w, float h, float spread) {
  const float iw = static_cast<float>(ui.sprite_width(image)), ih = static_cast<float>(ui.sprite_height(image));
  const float z = v.zoom, g = v.sprite_scale;
  // The inset is half the image plus the spread. Zoom does not touch it, so the corners keep their
  // inset while the box grows. An image 16 wide with spread 2 gives 10 / 640 = 0.015625.
  const float lx = (spread + iw / 2) / 640.0f, ly = (spread + ih / 2) / 480.0f;
  const float m = w * z - lx, t = h * z - ly;
  const float left = nx * z - m, right = nx * z + m, top = ny * z + t, bottom = ny * z - t;
  const float X[4] = {left, right, right, left}, Y[4] = {top, top, bottom, bottom};
  const float sx[4] = {g, -g, g, -g}, rot[4] = {0, 0, kPi, kPi};
  for (int k = 0; k < 4; ++k)
    hud_draw_image(ui, image, v.origin[0] + X[k] * v.half_width, v.origin[1] - Y[k] * v.half_height, sx[k], g, rot[k],
                   257, kBoxColour, kSightFlags);
}

void hud_draw_threat_box(Ui& ui, const HudView& v, const HudThreat& box, int32_t image) {
  if (box.target == -1) return;
  // The negatives of the offsets that hud_step_threat adds to its goals, so a settled corner plus
  // its entry here gives the box centre.
  constexpr float off[4][2] = {
      {0.028125f, -0.0375f}, {-0.028125f, -0.0375f}, {-0.028125f, 0.0375f}, {0.028125f, 0.0375f}};
  // One corner image serves the four corners, a quarter turn further each time, in the corner
  // order of HudThreat.
  const float rot[4] = {0, kPi / 2, kPi, 3 * kPi / 2};
  // Zoom moves the centre but leaves a settled box its size. A corner at 0.171875 has its centre
  // at 0.2; at zoom 2 it lands at 0.2 + 0.171875 = 0.371875, still 0.028125 from the new centre
  // 0.4.
  const float f = v.zoom - 1;
  for (int k = 0; k < 4; ++k) {
    const float x = lerp(box.corners_prev[k][0], box.corners[k][0], v.alpha);
    const float y = lerp(box.corners_prev[k][1], box.corners[k][1], v.alpha);
    draw(ui, v, image, v.origin[0] + ((x + off[k][0]) * f + x) * v.half_width,
         v.origin[1] - ((y + off[k][1]) * f + y) * v.half_height, rot[k], 0xCC00B496u, 29);
  }
}

// Works in passes around the blended sight point: pointers for contacts off screen, tags for those
// on screen, then the centre and the cloak arrows. A camouflaged contact on screen gets no tag and
// shows only through the arrows' tint.
void hud_draw_threat_radar(HudState& hud, Ui& ui, const World& world, const HudView& v) {
  const int32_t a = hud.viewed_fighter;
  const Fighter& F = world.fighters[a];
  const HudSlot& s = hud.slots[a];
  const FighterHud& h = world.huds[a];
  float b[2];
  map_point(v, lerp(s.sight_prev[0], s.sight[0], v.alpha), lerp(s.sight_prev[1], s.sight[1], v.alpha), b);
  const float theta = radar_angle(F);
  // The clamp keeps p inside seen. The walk runs backwards, so the first listed contact is drawn
  // last.
  const int32_t listed = std::clamp(h.seen_count, 0, kFighterCount);
  for (int32_t p = listed - 1; p >= 0; --p) {
    const int32_t j = h.seen[p];
    if (!hud_valid_slot(j)) continue;
    const SightEntry& e = h.sight[j];
    if (!near_contact(world, e, j) || e.on_screen != 0 || std::fabs(hud_fixed(e.yaw)) >= kPi / 2) continue;
    const Fighter& J = world.fighters[j];
    const float d0 = hud_fixed(J.pos.x - F.pos.x), d1 = hud_fixed(J.pos.y - F.pos.y), d2 = hud_fixed(J.pos.z - F.pos.z);
    // The x and z offsets turned by theta give the sideways part, the height difference the
    // vertical one. With theta 0 and d1 0, d0 = -10 gives phi 0, a pointer to the right; a contact
    // straight above gives -pi / 2, which is up because pixel y runs down.
    const float phi = std::atan2(-d1, -d0 * std::cos(theta) + d2 * std::sin(theta));
    const float px = b[0] + std::cos(phi) * 96.0f * v.radar_x, py = b[1] + std::sin(phi) * 96.0f * v.radar_y;
    draw(ui, v, kImagePointer, px, py, phi - kPi / 2, 0x80C80000u | (distance_green(hud_fixed(e.distance)) << 8));
    draw(ui, v, kImagePointerRim, px, py, phi - kPi / 2, 0x80FFFFFFu);
  }
  for (int32_t j = 0; j < kFighterCount; ++j) {
    const SightEntry& e = h.sight[j];
    if (j == a || !near_contact(world, e, j) || e.on_screen != 1 || world_fighter_camo_active(world, j)) continue;
    float p[2];
    map_point(v, lerp(s.contacts_prev[j][0], s.contacts[j][0], v.alpha),
              lerp(s.contacts_prev[j][1], s.contacts[j][1], v.alpha), p);
    hud_draw_contact_tag(hud, ui, world, j, p[0], p[1]);
  }
  draw(ui, v, kImageRadarCentre, b[0], b[1], 0, 0x4CFFFFFFu);
  int32_t cloaked = -1;
  // A later match overwrites an earlier one, so the backward walk leaves the first listed match:
  // with 4 then 2 listed and both camouflaged, cloaked ends as 4.
  for (int32_t p = listed - 1; p >= 0; --p) {
    const int32_t j = h.seen[p];
    if (!hud_valid_slot(j)) continue;
    const SightEntry& e = h.sight[j];
    if (near_contact(world, e, j) && e.on_screen == 1 && world_fighter_camo_active(world, j)) cloaked = j;
  }
  for (int n = 0; n < 4; ++n) {
    const float* arrow = hud.cloak_arrows[n];
    const float x = b[0] + arrow[0] * v.radar_x, y = b[1] + arrow[1] * v.radar_y;
    // The tint tells distance, not direction: the four arrows share one colour, and without a
    // camouflaged contact just their rims are drawn.
    if (cloaked >= 0)
      draw(ui, v, kImagePointer, x, y, arrow[2],
           0xCCC80000u | (distance_green(hud_fixed(h.sight[cloaked].distance)) << 8));
    draw(ui, v, kImagePointerRim, x, y, arrow[2], 0xCCFFFFFFu);
  }
}

void hud_draw_contact_tag(HudState& hud, Ui& ui, const World& world, int32_t j, float x, float y) {
  const RosterEntry& r = world_rumble_entrant_view(world, j);
  const int32_t marker = r.queue, role = r.ticket.role;
  // The marker outranks the role: role 3 changes the colour only at marker 0, and combinations not
  // matched below keep this default.
  uint32_t c = 0xFFFFFF00u;
  if (marker == 2)
    c = 0xFFFF8080u;
  else if (marker == 1)
    c = 0xFF8080FFu;
  else if (marker == 0 && role == 3)
    c = 0xFF00E100u;
  const Fighter& f = world.fighters[j];
  const int32_t identity = r.pilot.identity;
  // A negative identity has no name to look up, so the seat's number image takes its place, in a
  // versus fight only.
  if (identity < 0) {
    if (f.seat >= 0 && hud.vs_active == 1)
      hud_draw_image(ui, kImagePlayerNumber + f.seat, x - 54, y - 34, 1, 1, 0, 259, 0xFFFFFFFFu, 0);
  } else if (static_cast<size_t>(identity) < hud.identity_names_en.size()) {
    // Encoded once per fight, so that a frame allocates nothing.
    if (hud.identity_glyphs_en.size() != hud.identity_names_en.size()) {
      // After this resize the two sizes match, which is what marks the glyphs as made.
      hud.identity_glyphs_en.resize(hud.identity_names_en.size());
      for (size_t i = 0; i < hud.identity_names_en.size(); ++i)
        ui_text_to_glyphs(hud.identity_glyphs_en[i], ui, hud.identity_names_en[i]);
    }
    const GlyphText& name = hud.identity_glyphs_en[static_cast<size_t>(identity)];
    const int32_t n = static_cast<int32_t>(std::find(name.begin(), name.end(), kGlyphEnd) - name.begin());
    if (n > 0 && n < 15) {
      // Half the name's width at 12 pixels a glyph, used to centre it. The division comes first
      // and rounds odd lengths up, so 5 and 6 glyphs both give 36.
      const int32_t r2 = (n + 1) / 2 * 12;
      ui.draw_glyphs(name, x - 35 - static_cast<float>(r2), y - 30, 0, 12, 12, c, 15, 0);
      if (role == 2)
        hud_draw_image(ui, kImageTagBadge, x - 62 - static_cast<float>(r2), y - 30, 1, 1, 0, 259, 0xFFFFFFFFu, 0);
    }
  }
  hud_draw_image(ui, kImageTagFrame, x - 72, y - 18, 1, 1, 0, 257, c, 0);
  // At least 1, so that the bar's division below cannot be by zero. Durability 300 of 400 scales
  // the bar to 0.75.
  const int32_t m = std::max(1, hud_max_durability(f));
  hud_draw_image(ui, kImageTagBar, x - 66, y - 13, static_cast<float>(f.combat.durability) / static_cast<float>(m), 1,
                 0, 257, c, 1);
}
