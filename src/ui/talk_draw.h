// Talk draw list: how 2D draw requests are appended (with their sequence
// number), the layer class of a layer code and the drawing order by layer.
// The UI kit, the HUD and the talk canvas share these rules.
#pragma once

#include <cstdint>
#include <vector>

#include "src/render/render.h"

// The renderer's sprite record: texture_ref is the sprite number (-1 solid),
// uv0/uv1 the source rectangle in units of uv_size, order the sequence and
// view the UI-kit word.
using SpriteItem = SpriteQuad;
static_assert(sizeof(SpriteItem) == 104);

inline constexpr int32_t kTalkOverlayLayer = 0x7FFF;

// An item as every talk producer starts it: all zero, opacity 1, view -1 and
// the two trailing floats 1.
SpriteItem talk_sprite_item();

// Writes the list's size into item.order (the caller's copy too), then appends.
void talk_draw_list_push(std::vector<SpriteItem>& list, SpriteItem& item);
// 0 for codes 0..8, 15 for 0x7FFF, 14 for 4096..32766, else 12 (compared unsigned).
int talk_draw_layer_class(int layer);
// Classes 0 and 12: clipped to the 640 x 480 screen's frame.
bool talk_layer_is_framed(int layer);
// Stable sort by (class, layer as signed).
void talk_draw_list_sort(std::vector<SpriteItem>& list);
