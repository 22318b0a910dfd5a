/*
 * Dims the red, green and blue of a colour by the system's dim factor and leaves alpha alone; the
 * step and draw functions below have empty bodies and change nothing.
 */
#include "src/effects/fx_kinds.h"

#include <algorithm>

#include "src/effects/effects_system.h"

uint32_t fx_dim_colour(const EffectsSystem& fx, uint32_t argb) {
  // A factor of 1 or more returns the colour as it is, so a scaled channel cannot pass 255 and
  // spill into the next one.
  if (fx.dim_factor >= 1.0f) return argb;
  // max() also turns a NaN factor into 0.
  const float k = std::max(fx.dim_factor, 0.0f);
  uint32_t out = argb & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const float b = static_cast<float>((argb >> shift) & 0xFFu);
    // The added 0.5 rounds to nearest: 0xFF at factor 0.5 is 127.5 + 0.5, giving 128.
    out |= static_cast<uint32_t>(b * k + 0.5f) << shift;
  }
  return out;
}

void fx_step_screen_seat(EffectsSystem&, const World&) {}
void fx_step_shots(EffectsSystem&, const World&) {}
void fx_track_fighter_positions(EffectsSystem&, const World&) {}
void fx_step_lamps(EffectsSystem&, const World&) {}
void fx_step_decals(EffectsSystem&) {}
void fx_step_bubbles(EffectsSystem&, const World&) {}
void fx_step_debris(EffectsSystem&) {}
void fx_step_screen_sprites(EffectsSystem&) {}
void fx_screen_line_add(EffectsSystem&, float, int32_t, float, uint32_t) {}

void fx_draw_shots(EffectsSystem&, float, const Mat4&, const Vec3&, std::vector<DrawListEntry>&) {}
void fx_draw_debris(EffectsSystem&, float, const Mat4&, std::vector<DrawListEntry>&) {}
void fx_draw_lamps(EffectsSystem&, float, const Mat4&, std::vector<DrawListEntry>&) {}
void fx_draw_decals(EffectsSystem&, const Mat4&, std::vector<DrawListEntry>&) {}
void fx_draw_bubbles(EffectsSystem&, float, const Mat4&, std::vector<DrawListEntry>&) {}
void fx_emit_screen_sprites(EffectsSystem&, std::vector<SpriteQuad>&, std::vector<TextureRef>&, const FxScreenView*) {}
