// The value column of a part card.
#include <algorithm>
#include <cstdlib>

#include "src/garage/garage_screens.h"
#include "src/ui/menu_anims.h"
#include "src/ui/numbers.h"

namespace {

// Numbers are drawn in this white, while the mark of an untuned part is drawn in the gold below.
constexpr uint32_t kCardWhite = 0xFFF0F0F0u;
constexpr uint32_t kCardGold = 0xFFFFD300u;

// The pen for the column. number() leaves y alone and next() moves it down one step, so a value is
// drawn first and the step follows; two numbers with no next() between them share a row.
struct Column {
  Ui& ui;
  float x, y, step;
  uint32_t code;

  void number(double v, int32_t digits, int32_t decimals, int32_t font, float dx = 0) {
    ui_draw_number(ui, font, static_cast<int64_t>(v), static_cast<float>(v), x + dx, y, code, kCardWhite, digits, decimals,
                   1, 0);
  }
  void next() { y += step; }
};

}  // namespace

// Draws one item's values from top to bottom, with the set and order of rows chosen by kind. A
// kind outside 0..7 draws nothing.
void garage_draw_item_card(Ui& ui, const PartsCatalog& cat, const InventoryItem& item, float x, float y, float step,
                           float px, float py, uint32_t code, bool compact) {
  const int32_t kind = item.kind;
  if (kind < 0 || kind > 7) return;
  Column c{ui, x, y, step, code};
  const int32_t tune = item.tune;
  if (kind <= 3) {
    // The number below is drawn without its sign, so only the mark and its colour tell the
    // direction: tune -5 gives sprite 3085 and the figure 5, tune 0 gives sprite 3086 in gold.
    const int32_t mark = tune < 0 ? 3085 : tune > 0 ? 3084 : 3086;
    const uint32_t colour = tune < 0 ? 0xFF00D3FFu : tune > 0 ? 0xFFFF0000u : kCardGold;
    ui_draw_sprite(ui, mark, x - 85, c.y, code + 1, colour, 0, 1);
    c.number(std::abs(tune), 2, 0, 72);
    c.next();
  } else if (kind == 4) {
    const int32_t sprite = parts_chip_family_sprite(cat, item);
    // A negative sprite means there is no picture to draw; the tune row is drawn either way.
    if (sprite >= 0) ui_draw_sprite(ui, sprite, px, py, code + 1, 0xFFFFFFFFu, 0, 1);
    c.number(std::abs(tune), 2, 0, 72);
    c.next();
  }
  if (kind <= 5) {
    // Weight is held in hundredths: 1234 is shown as 12.34.
    c.number(cat.item_weight(item) * 0.01, 3, 3, 104);
    c.next();
    // A compact card leaves this row out without a gap, so the rows after it stand one step
    // higher.
    if (kind == 1 && !compact) {
      c.number(cat.item_capacity(item) * 0.01, 3, 3, 104);
      c.next();
    }
  }
  if (kind == 0 || kind == 1 || kind == 5) {
    double d = cat.item_durability(item);
    if (kind == 0) {
      // A body without a catalog row asks for the floor of class -1. The figure shown is the
      // larger of the item's own value and that floor.
      const PartsCatalog::BodyRow* b = item.part >= 0 ? cat.body(item.part) : nullptr;
      d = std::max(d, static_cast<double>(parts_body_durability_floor(b ? b->body_class : -1)));
    } else if (kind == 1) {
      d = std::max(d, static_cast<double>(parts_leg_durability_floor()));
    }
    c.number(d, 6, 0, 104);
    c.next();
  }
  switch (kind) {
    case 1:
      c.number(cat.item_speed(item), 6, 0, 104);
      c.next();
      c.number(cat.item_jump(item), 6, 0, 104);
      c.next();
      break;
    case 0:
      c.number(cat.item_sockets(item), 6, 0, 104);
      c.next();
      break;
    case 2:
    case 3: {
      const PartsCatalog::WeaponRow* w = item.part >= 0 ? cat.weapon(kind, item.part) : nullptr;
      c.number(cat.item_resource(item), 6, 0, 104);
      c.next();
      c.number(cat.item_shots(item), 6, 0, 104);
      c.next();
      // The stored value is in thirtieths: 45 is shown as 1.5.
      c.number(cat.item_recharge(item) / 30.0, 3, 1, 104);
      c.next();
      c.number(std::max(cat.item_damage(item), w ? w->damage_min : 0), 6, 0, 104);
      c.next();
      break;
    }
    case 5:
      c.number(cat.item_option_sockets(item), 6, 0, 104);
      c.next();
      // A laser reduction above zero takes the place of both camo figures.
      if (cat.item_laser_reduction(item) > 0) {
        c.number(cat.item_laser_reduction(item), 6, 0, 104);
        c.next();
      } else if (compact) {
        // The first number is shifted 85 to the left and y is not moved, so both camo figures fit
        // on one row.
        c.number(cat.item_camo_frames(item) / 60.0, 3, 1, 104, -85);
        c.number(cat.item_camo_recharge(item) / 60.0, 3, 1, 105);
        c.next();
      } else {
        c.number(cat.item_camo_frames(item) / 60.0, 3, 1, 104);
        c.next();
        c.number(cat.item_camo_recharge(item) / 60.0, 3, 1, 105);
        c.next();
      }
      break;
    case 6: {
      const int32_t sprite = parts_color_sprite(cat, item);
      if (sprite >= 0) ui_draw_sprite(ui, sprite, px, py, code, 0xFFFFFFFFu, 0, 1);
      break;
    }
    case 7: {
      const int32_t sprite = parts_sticker_sprite(cat, item);
      if (sprite >= 0) ui_draw_sprite(ui, sprite, px, py, code + 1, 0xFFFFFFFFu, 0, 1);
      break;
    }
    default:
      break;
  }
}
