// The smaller effect kinds: shots, lamp glows, decals and debris, bubbles
// and the screen effects (interference lines and the lens flare), with the
// colour dimmer that light and flash colours pass through.
//
// fx_dim_colour is whole; the steps and draws are least forms that do
// nothing yet, grown here by the modules of those kinds.
#pragma once
#include <cstdint>
#include <vector>

#include "src/render/mat4.h"

struct EffectsSystem;
struct World;
struct DrawListEntry;
struct SpriteQuad;
struct TextureRef;

// The view of a split frame that screen sprites are placed for.
struct FxScreenView {
  int32_t view = 0;
  float safe_rect[4] = {32, 16, 576, 448};  // x, y, w, h in 640 x 480 units
  float rect[4] = {0, 0, 640, 480};
  bool own_seat = false;  // the view's seat is the effects' seat
};

// The colour with its three low bytes b made trunc(b x max(dim_factor, 0) +
// 0.5); unchanged when dim_factor is 1 or more; the top byte kept.
uint32_t fx_dim_colour(const EffectsSystem& fx, uint32_t argb);

// Every world step.
void fx_step_screen_seat(EffectsSystem& fx, const World& world);
void fx_step_shots(EffectsSystem& fx, const World& world);
void fx_track_fighter_positions(EffectsSystem& fx, const World& world);
// Every effects update.
void fx_step_lamps(EffectsSystem& fx, const World& world);
void fx_step_decals(EffectsSystem& fx);
void fx_step_bubbles(EffectsSystem& fx, const World& world);
void fx_step_debris(EffectsSystem& fx);
void fx_step_screen_sprites(EffectsSystem& fx);
// An interference line in list 0 (tearing) or 1 (static).
void fx_screen_line_add(EffectsSystem& fx, float row, int32_t steps, float speed, uint32_t list);

// The draws of one view.
void fx_draw_shots(EffectsSystem& fx, float alpha, const Mat4& view, const Vec3& eye,
                   std::vector<DrawListEntry>& items);
void fx_draw_debris(EffectsSystem& fx, float factor, const Mat4& view, std::vector<DrawListEntry>& items);
void fx_draw_lamps(EffectsSystem& fx, float factor, const Mat4& view, std::vector<DrawListEntry>& items);
void fx_draw_decals(EffectsSystem& fx, const Mat4& view, std::vector<DrawListEntry>& items);
void fx_draw_bubbles(EffectsSystem& fx, float alpha, const Mat4& view, std::vector<DrawListEntry>& items);
// The screen sprites of the frame (view null: one full view, placed by the
// system's screen mapping) or of one split view, appended with the texture
// table they index. Appends nothing yet.
void fx_emit_screen_sprites(EffectsSystem& fx, std::vector<SpriteQuad>& sprites, std::vector<TextureRef>& textures,
                            const FxScreenView* view);
