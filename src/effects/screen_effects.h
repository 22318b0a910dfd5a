// Screen effects, drawn as 2D sprites over the 3D view: interference lines
// (tearing bands copied from a few rows lower and thin static lines) in the
// view of the interference seat, and the sun's lens flare, faded in and out
// by a small state machine behind a depth probe of the scene. The sprite
// list is rebuilt once per effects update and appended to every frame's
// screen pass.
#pragma once
#include <cstdint>
#include <vector>

struct EffectsSystem;
struct World;
struct SpriteQuad;
struct TextureRef;

// The view of a split frame that screen sprites are placed for.
struct FxScreenView {
  int32_t view = 0;
  float safe_rect[4] = {32, 16, 576, 448};  // x, y, w, h in 640 x 480 units; w, h the view's size
  float rect[4] = {0, 0, 640, 480};         // the view's place in the scene image
  bool own_seat = false;                    // the view's seat is the interference seat
};

// The colour with its three low bytes b made trunc(b x max(dim_factor, 0) +
// 0.5); unchanged when dim_factor is 1 or more; the top byte kept.
uint32_t fx_dim_colour(const EffectsSystem& fx, uint32_t argb);

// After every world step: the interference seat, the seat of the machine
// that last raised a popup event, or the fifth field of a five-field
// KESTRELGRIND_FX whose first field is negative.
void fx_step_screen_seat(EffectsSystem& fx, const World& world);
// An interference line in list 0 (tearing) or 1 (static), stored 10 rows
// lower; dropped when the list is full or the index is past 1.
void fx_screen_line_add(EffectsSystem& fx, float row, int32_t steps, float speed, uint32_t list);
// Once per effects update: rebuilds the screen sprites.
void fx_step_screen_sprites(EffectsSystem& fx);
// Appends the screen sprites (view null: the one full view; else only the
// lines, scaled into that split view when it is the interference seat's)
// and fills the three texture table entries they index.
void fx_emit_screen_sprites(EffectsSystem& fx, std::vector<SpriteQuad>& sprites, std::vector<TextureRef>& textures,
                            const FxScreenView* view);
