// Lamp glows: on dark stages a glow model at each of a machine's first four
// attachment points, pulsing over a second, and a short red trail behind
// each lamp. Placed once per effects update, drawn in every view; the trails
// go through the trail pass.
#pragma once
#include <cstdint>
#include <vector>

#include "src/render/mat4.h"

struct EffectsSystem;
struct World;
struct DrawListEntry;

struct LampGlow {
  int32_t trail = -1;        // the lamp's trail slot, -1 none
  uint8_t active = 0;        // drawn this update
  uint8_t has_previous = 0;  // `previous` holds a placed matrix
  int32_t model = -1;        // effect model id of the glow
  uint32_t colour = 0;       // ARGB
  Mat4 current = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  Mat4 previous = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
};

// Once per effects update.
void fx_step_lamps(EffectsSystem& fx, const World& world);
// Once per view; `factor` is the draw's clamped interpolation factor.
void fx_draw_lamps(EffectsSystem& fx, float factor, const Mat4& view, std::vector<DrawListEntry>& items);
// The glow colour at a fighter step counter: white, alpha rising 0..127 over
// half a second and falling back.
uint32_t fx_lamp_colour(int32_t step_counter);
// Pushes a new head like fx_trail_push and sets the trail's style: its kind,
// the colour for kind 2 only (other kinds keep theirs), the texture, widths
// and alphas. Slots outside 0..49 are ignored.
void fx_trail_push_styled(EffectsSystem& fx, int32_t trail, const Vec3& head, int32_t texture, int32_t kind,
                          uint32_t colour, float head_width, float tail_width, float head_alpha, float tail_alpha);
