/*
 * Builds and orders the list of 2D sprites. Producers start from talk_sprite_item, fill it in and
 * push it; the sort then groups the list by layer class and layer while equal layers keep their
 * push order.
 */
#include "src/ui/talk_draw.h"

#include <algorithm>

SpriteItem talk_sprite_item() {
  SpriteItem item;
  item.texture_ref = 0;
  item.uv0[0] = item.uv0[1] = 0;
  item.uv1[0] = item.uv1[1] = 0;
  item.uv_size[0] = item.uv_size[1] = 0;
  item.colour = 0;
  item.opacity = 1.0f;
  item.layer = 0;
  item.order = 0;
  item.flags = 0;
  item.view = -1;
  item.alpha_left = item.alpha_right = 1.0f;
  return item;
}

void talk_draw_list_push(std::vector<SpriteItem>& list, SpriteItem& item) {
  item.order = static_cast<int32_t>(list.size());
  list.push_back(item);
}

int talk_draw_layer_class(int layer) {
  const uint32_t code = static_cast<uint32_t>(layer);
  if (code < 9) return 0;
  if (code == 0x7FFF) return 15;
  if (code >= 4096 && code <= 32766) return 14;
  return 12;
}

bool talk_layer_is_framed(int layer) {
  const int c = talk_draw_layer_class(layer);
  return c == 0 || c == 12;
}

void talk_draw_list_sort(std::vector<SpriteItem>& list) {
  auto key = [](const SpriteItem& s) {
    const int32_t layer = static_cast<int32_t>(s.layer);
    // The class fills the high half. Adding 2^31 makes the signed layer non-negative, so layer -1
    // sorts before 0x9000 within class 12 and cannot disturb the class.
    return (static_cast<int64_t>(talk_draw_layer_class(layer)) << 32) + (static_cast<int64_t>(layer) + 0x80000000LL);
  };
  if (list.size() <= 128) {
    // Short lists by insertion in place: no buffer.
    for (size_t i = 1; i < list.size(); ++i) {
      const SpriteItem item = list[i];
      const int64_t k = key(item);
      size_t j = i;
      // The strict comparison leaves equal keys in place, matching the stable sort used for longer
      // lists.
      for (; j > 0 && key(list[j - 1]) > k; --j) list[j] = list[j - 1];
      list[j] = item;
    }
    return;
  }
  std::stable_sort(list.begin(), list.end(), [&](const SpriteItem& a, const SpriteItem& b) { return key(a) < key(b); });
}
