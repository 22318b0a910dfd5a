/*
 * Turns two short lists of moving lines and one lens flare record into a flat list of 2D sprites,
 * then copies that list into a frame's draw lists. The update half clears the list, adds tearing
 * bands, then static lines, notes how many there are, and adds the flare last. The emit half tells
 * lines from flare sprites by that count alone, so this order has to stay. Emitting works on
 * copies and leaves the stored sprites as they were, so one update can serve several frames or
 * views.
 */
#include "src/effects/screen_effects.h"

#include <algorithm>
#include <cmath>

#include "src/effects/effects_system.h"
#include "src/effects/fx_geometry.h"
#include "src/ui/talk_draw.h"
#include "src/world/world.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr int32_t kSceneGrab = 547;
constexpr int32_t kStaticTexture = 320;
constexpr int32_t kFlareTexture = 293;

// Defaults shared by the lines and the flare. The view of -1 stays for a full view and is replaced
// when lines are emitted into a split view.
SpriteItem screen_sprite(int32_t sprite) {
  SpriteItem s;
  s.texture_ref = sprite;
  s.opacity = 1.0f;
  s.view = -1;
  s.placement = 4;
  s.shader_value = 0;
  s.shader_pair[0] = s.shader_pair[1] = 0;
  s.alpha_left = s.alpha_right = 1.0f;  // the scale pair
  return s;
}

void set(float (&v)[2], float a, float b) {
  v[0] = a;
  v[1] = b;
}

// Each band shows the scene from five rows below where it is drawn: it samples from row + 21 and
// is placed at row + 16. The random r varies its height through the truncation. With row 100.5, r
// = 0.7 gives rows 121 to 123, two high, and r = 0.2 gives 121 to 122, one high.
void tearing_lines(EffectsSystem& fx) {
  for (ScreenLine& l : fx.screen_lines[0]) {
    if (l.steps <= 0) continue;
    const float r = effects_random_float(fx.random, 1.0f);
    const float y0 = std::trunc(l.row + 21.0f), y1 = std::trunc(l.row + 22.0f + r);
    SpriteItem s = screen_sprite(kSceneGrab);
    set(s.uv0, 32, y0);
    set(s.uv1, 608, y1);
    set(s.uv_size, 640, 480);
    set(s.position, 32, l.row + 16.0f);
    set(s.size, 576, y1 - y0);
    s.colour = 0xFFFFFFFFu;
    s.layer = 258;
    set(s.pivot, 288, (r + 1.0f) * 0.5f);
    s.flags = 0x1006;
    fx.screen_sprites.push_back(s);
    l.steps -= 1;
    l.row += l.speed;
    // Zero steps frees the slot for fx_screen_line_add, so a line that has run off the bottom
    // doesn't hold it for its remaining steps.
    if (l.row > 448.0f) l.steps = 0;
  }
}

void static_lines(EffectsSystem& fx) {
  for (int32_t n = 0; n < kFxScreenLines; ++n) {
    ScreenLine& l = fx.screen_lines[1][n];
    if (l.steps <= 0) continue;
    // Picks one of eight one-row strips of the texture. Adding n shifts the pick by the slot
    // number, and the remainder of a negative sum is negative in C++, hence the correction below.
    int32_t k = (static_cast<int32_t>(effects_random_float(fx.random, 8.0f)) + n) % 8;
    if (k < 0) k += 8;
    SpriteItem s = screen_sprite(kStaticTexture);
    set(s.uv0, 0, static_cast<float>(k));
    set(s.uv1, 128, static_cast<float>(k + 1));
    set(s.uv_size, 128, 8);
    set(s.position, 32, l.row + 16.0f);
    set(s.size, 640, 1);
    s.colour = 0x80FFFFFFu;
    s.opacity = 0.8f;
    s.layer = 259;
    set(s.pivot, 320, 0.5f);
    s.flags = 4;
    fx.screen_sprites.push_back(s);
    l.steps -= 1;
  }
}

// A flare sprite of cell `c` scaled by `g`: the source rectangle and size
// from the truncated cell, the pivot from the exact one.
SpriteItem flare_sprite(const FlareCell& c, float g, uint32_t colour, uint32_t flags) {
  SpriteItem s = screen_sprite(kFlareTexture);
  set(s.uv0, std::trunc(c.left), std::trunc(c.top));
  set(s.uv1, std::trunc(c.right), std::trunc(c.bottom));
  set(s.uv_size, 128, 128);
  set(s.pivot, (c.right - c.left) * g / 2, (c.bottom - c.top) * g / 2);
  set(s.size, (std::trunc(c.right) - std::trunc(c.left)) * g, (std::trunc(c.bottom) - std::trunc(c.top)) * g);
  s.colour = colour;
  s.layer = 257;
  s.flags = flags;
  return s;
}

// One fade step of the flare; returns the alpha drawn.
uint32_t flare_alpha(LensFlare& f, int32_t& s) {
  // At least 1, so that a low target still ends its fade.
  const uint32_t step = std::max<uint32_t>(f.target / 5, 1);
  // States here: 1 holds at the target, 2 fades in, 3 fades out. With a target of 100 the step is
  // 20, so a fade-in draws 20, 40, 60, 80, 100, and the next call overshoots, clamps to 100 and
  // moves to state 1. A fade-out from 100 draws 80, 60, 40, 20, then 0 and ends in state 0.
  if (s == 1) return f.target;
  if (s == 3) {
    // Signed: a target that rose during the fade-out must end it, not wrap.
    const int64_t a = static_cast<int64_t>(f.alpha) - step;
    if (a < static_cast<int64_t>(step)) {
      f.alpha = 0;
      s = 0;
    } else {
      f.alpha = static_cast<uint32_t>(a);
    }
  } else if (s == 2) {
    f.alpha += step;
    if (f.alpha > f.target) {
      f.alpha = f.target;
      s = 1;
    }
  }
  return f.alpha;
}

void lens_flare(EffectsSystem& fx) {
  if ((fx.stage & 1) != 0 || fx.stage == 4) return;
  LensFlare& f = fx.lens_flare;
  Vec3 L;
  mat4_vec3_normalize(&L, fx.light_direction);
  const float* m = fx.view_matrix.m;
  // Only the rotation part of the view matrix is applied, since the light is a direction and has
  // no position.
  const Vec3 v = {m[0] * L.x + m[4] * L.y + m[8] * L.z, m[1] * L.x + m[5] * L.y + m[9] * L.z,
                  m[2] * L.x + m[6] * L.y + m[10] * L.z};
  const float cx = fx.screen_view[0], cy = fx.screen_view[1], hw = fx.screen_view[2], hh = fx.screen_view[3];
  set(f.sun, cx - 32.0f + hw * v.x, cy - 16.0f - hh * v.y);
  set(f.probe, (f.sun[0] - cx) / hw * 320.0f + 320.0f, (f.sun[1] - cy) / hh * 240.0f + 240.0f);
  bool skip = false;
  if (v.z >= 0.0f && v.z <= 1.0f) {
    f.depth = v.z;
    const float h = 224.0f - 224.0f * v.y;
    const float l = (hw / hh) * v.x * 0.7777778f * 288.0f + 288.0f;
    // The divisor is half the diagonal of a 576 x 448 area, so d is 0 at its centre and 1 at a
    // corner.
    const float d = std::sqrt((l - 288.0f) * (l - 288.0f) + (h - 224.0f) * (h - 224.0f)) / 364.85614f;
    f.distance = d;
    int32_t s = f.state;
    int32_t& p = f.previous_state;
    // The previous state is the one last drawn and the current one is what the visibility test
    // then asked for. Going from 1 to 0 therefore starts a fade-out at full alpha, and 0 to 1
    // starts a fade-in from nothing.
    if (p == 1 && s == 0) {
      s = 3;
      f.alpha = f.target;
    } else if (p == 1) {
      p = s;
    } else if (p == 0 && s == 1) {
      s = 2;
      f.alpha = 0;
    } else {
      p = s;
      skip = s == 0;
    }
    if (!skip && d <= 2.5f) {
      // Measured from the bottom right corner over the whole diagonal: no turn there, half a turn
      // at the centre, a full turn at the top left.
      const float turn = std::sqrt((l - 576.0f) * (l - 576.0f) + (h - 448.0f) * (h - 448.0f)) / 729.7123f * kTwoPi;
      // At d = 1 the fall is 31, so a depth of 0.5 gives a target of 112.
      const int32_t fall = static_cast<int32_t>(d * 0.125f * 255.0f);
      f.target = static_cast<uint32_t>(std::max(0.0f, std::trunc(f.depth * static_cast<float>(255 - fall))));
      const uint32_t a = flare_alpha(f, s) & 0xFFu;
      const uint32_t colour = (a << 24) | 0xFFFFFFu;
      const FlareCell* cells = fx.table.flare_cells;
      const float g = (5.0f - d) * 2.0f;
      SpriteItem glow = flare_sprite(cells[0], g, colour, 29);
      set(glow.position, f.sun[0] - glow.pivot[0], f.sun[1] - glow.pivot[1]);
      glow.angle = turn;
      fx.screen_sprites.push_back(glow);
      SpriteItem ring = flare_sprite(cells[1], 2.0f, colour, 21);
      set(ring.position, f.sun[0] - 64.0f, f.sun[1] - 64.0f);
      ring.angle = -turn;
      fx.screen_sprites.push_back(ring);
      // The halo shrinks to nothing as d reaches 2.5, the limit for drawing.
      const float q = (2.5f - d) * 2.0f;
      SpriteItem halo = flare_sprite(cells[2], q, colour, 21);
      set(halo.position, f.sun[0] - 32.0f * q, f.sun[1] - 32.0f * q);
      fx.screen_sprites.push_back(halo);
      // Twice the way from the sun to the screen centre: a piece with along 0 sits on the sun, 0.5
      // on the centre and 1 at the mirrored point.
      const float dx = 2.0f * (cx - 32.0f - f.sun[0]), dy = 2.0f * (cy - 16.0f - f.sun[1]);
      for (const FlarePiece& piece : fx.table.flare_pieces) {
        // The cell is a file value: anything outside the table is skipped.
        if (piece.cell < 0 || piece.cell >= 12) continue;
        const FlareCell& c = cells[piece.cell];
        SpriteItem s2 = flare_sprite(c, piece.scale, (piece.color & 0xFFFFFFu) | (a << 24), 21);
        const float w2 = (c.right - c.left) * piece.scale / 2;
        set(s2.position, f.sun[0] + piece.along * dx - w2, f.sun[1] + piece.along * dy - w2);
        fx.screen_sprites.push_back(s2);
      }
    }
    f.state = s;
  }
  // Visibility, with the distance of the last computation.
  f.previous_state = f.state;
  if (f.distance > 2.5f) {
    f.state = 0;
    return;
  }
  const bool occluded = fx.depth_probe < 1.0f;
  // f.visible still holds the earlier result here, so a hidden sun has to pass the probe twice
  // before it is shown, while one failed probe hides it. Fades already running in states 3 and 2
  // are left to finish in their own branch.
  if (occluded || !f.visible) {
    if (f.state != 3) f.state = 0;
  } else if (f.state != 2) {
    f.state = 1;
  }
  f.visible = !occluded;
}

}  // namespace

uint32_t fx_dim_colour(const EffectsSystem& fx, uint32_t argb) {
  if (fx.dim_factor >= 1.0f) return argb;
  // max() also turns a NaN factor into 0.
  const float k = std::max(fx.dim_factor, 0.0f);
  uint32_t out = argb & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const float b = static_cast<float>((argb >> shift) & 0xFFu);
    // The factor is below 1 here, so the rounded byte stays within 255 and can't spill into the
    // next channel. 255 at 0.5 becomes 128.
    out |= static_cast<uint32_t>(b * k + 0.5f) << shift;
  }
  return out;
}

void fx_step_screen_seat(EffectsSystem& fx, const World& w) {
  const int32_t events = std::clamp(w.combat.event_count, 0, kCombatEventCount);
  for (int32_t i = 0; i < events; ++i) {
    const CombatEvent& e = w.combat.events[i];
    // No break: the last matching event wins, and without one the seat from earlier steps stays.
    if (e.kind == kEventPopup && e.slot >= 0 && e.slot < kFighterCount) fx.popup_seat = w.fighters[e.slot].seat;
  }
  // Set afresh on each call, so the override below never alters popup_seat.
  fx.interference_seat = fx.popup_seat;
  const char* text = fx_env("KESTRELGRIND_FX");
  if (!text) return;
  int32_t first = 0, second = 0, seat = -1;
  float third = 0, fourth = 0;
  void* const fields[] = {&first, &second, &third, &fourth, &seat};
  if (fx_scan_fields(text, "ddffd", fields) == 5 && first < 0) fx.interference_seat = seat;
}

void fx_screen_line_add(EffectsSystem& fx, float row, int32_t steps, float speed, uint32_t list) {
  if (list > 1) return;
  for (ScreenLine& l : fx.screen_lines[list]) {
    if (l.steps > 0) continue;
    l = {row + 10.0f, steps, speed};
    return;
  }
}

void fx_step_screen_sprites(EffectsSystem& fx) {
  fx.screen_sprites.clear();
  tearing_lines(fx);
  static_lines(fx);
  // Must be taken between the lines and the flare, as emitting treats every index below it as a
  // line.
  fx.screen_line_count = static_cast<int32_t>(fx.screen_sprites.size());
  lens_flare(fx);
}

void fx_emit_screen_sprites(EffectsSystem& fx, std::vector<SpriteQuad>& out, std::vector<TextureRef>& textures,
                            const FxScreenView* view) {
  // The highest index used is 547, so the table needs at least 548 entries before the writes
  // below.
  if (textures.size() < 548) textures.resize(548, TextureRef{-1, 1, 1});
  textures[kSceneGrab] = {-2, 640, 480};
  textures[kStaticTexture] = {fx.assets.screen_texture_b, 128, 128};
  textures[kFlareTexture] = {fx.assets.screen_texture_a, 128, 128};
  const float dim = fx.dim_factor;
  auto dimmed = [dim](SpriteItem& s) {
    if (s.texture_ref == kStaticTexture || s.texture_ref == kFlareTexture) s.opacity *= dim;
  };
  if (!view) {
    for (size_t i = 0; i < fx.screen_sprites.size(); ++i) {
      SpriteItem s = fx.screen_sprites[i];
      dimmed(s);
      // In the full view lines are widened from the 576-unit area to all 640 units, and tearing
      // bands sample the same width so that their picture isn't stretched.
      if (static_cast<int32_t>(i) < fx.screen_line_count) {
        s.flags |= 0x10000000u;
        s.position[0] = 0;
        s.size[0] = 640;
        if (s.texture_ref == kSceneGrab) {
          s.uv0[0] = 0;
          s.uv1[0] = 640;
        }
      }
      talk_draw_list_push(out, s);
    }
    return;
  }
  if (!view->own_seat || fx.screen_line_count <= 0) return;
  const float sx = view->safe_rect[2] / 576.0f, sy = view->safe_rect[3] / 448.0f;
  const float* r = view->rect;
  const int32_t lines = std::min(fx.screen_line_count, static_cast<int32_t>(fx.screen_sprites.size()));
  for (int32_t i = 0; i < lines; ++i) {
    SpriteItem s = fx.screen_sprites[static_cast<size_t>(i)];
    s.position[1] = (s.position[1] - 16.0f) * sy + 16.0f;
    s.size[0] *= sx;
    // Keeps a one-unit static line from getting thinner than one unit: at half height it would be
    // 0.5.
    s.size[1] = std::max(1.0f, s.size[1] * sy);
    dimmed(s);
    s.view = view->view;
    if (s.texture_ref == kSceneGrab) {
      // Maps the 576 x 448 area at (32, 16) onto the view's rectangle in the scene image. For a
      // rectangle at x 320 and 320 wide, 32 becomes 320 and 608 becomes 640, so a band samples
      // only its own view's columns.
      s.uv0[0] = r[0] + r[2] / 576.0f * (s.uv0[0] - 32.0f);
      s.uv1[0] = r[0] + r[2] / 576.0f * (s.uv1[0] - 32.0f);
      s.uv0[1] = r[1] + r[3] / 448.0f * (s.uv0[1] - 16.0f);
      s.uv1[1] = r[1] + r[3] / 448.0f * (s.uv1[1] - 16.0f);
    }
    talk_draw_list_push(out, s);
  }
}
