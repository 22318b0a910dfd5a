// Layout tables of ui/layouts/<name>.sexp. Least form: the sprite row the
// Ui draws (Ui::draw_sprite_entry); the tables and their loading come with
// the layout module.
#pragma once
#include <cstdint>

struct SpriteSlot {
  int32_t sprite = -1;  // image number; negative ends a list
  float x = 0, y = 0;
  uint32_t blend = 257;  // draw code
  uint32_t color = 0xFFFFFFFFu;
  float z = 1.0f;  // opacity
  uint32_t flags = 0;
};
