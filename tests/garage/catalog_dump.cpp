/*
 * Turns a loaded parts catalogue into one plain text, so that two loads can be compared as
 * strings. The small helpers each format one kind of value as a string, join strings several of
 * them into the body of a row, and Out collects the finished rows. garage_catalog_dump walks the
 * tables in a fixed order and labels each row with its table and its index there. Nothing is
 * sorted or skipped, so a moved row changes the text just as a changed field does. The catalogue
 * is only read.
 */
#include "tests/garage/catalog_dump.h"

#include <cstdio>
#include <cstring>

namespace {

struct Out {
  std::string text;
  void line(const std::string& s) { text += s + "\n"; }
};

// Two hex digits a byte, so a name's Shift-JIS bytes stay readable in an ASCII text.
std::string hex_bytes(const std::string& s) {
  std::string out;
  char b[3];
  for (const char c : s) {
    // Where char is signed, a byte such as 0x82 would widen to ffffff82 without the cast, and the
    // three-byte buffer would cut that to "ff".
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(c));
    out += b;
  }
  return out;
}

// The count is the size of the whole glyph vector, so a -1 stored at its end counts too: 1, 2, 3,
// -1 gives 4.
std::string name(const PartName& n) {
  return "name " + std::to_string(n.glyphs.size()) + " [" + hex_bytes(n.sjis) + "]";
}

// The curve's base and at_max are not printed; a change in them shows only through the four
// sampled values.
std::string curve(const char* key, const StatCurve& c) {
  std::string s = std::string(key) + " k" + std::to_string(c.kind) + " mid " + std::to_string(c.mid) + " neg " +
                  std::to_string(c.negative) + " at";
  for (const int32_t tune : {-99, 0, 50, 99}) {
    const float v = c.at(tune);
    uint32_t u;
    // Copies the float's bits into an integer of the same size; 1.0 then prints as 1/3f800000, and
    // a difference in the last bit is visible.
    std::memcpy(&u, &v, sizeof u);
    char b[48];
    std::snprintf(b, sizeof b, " %.9g/%08x", static_cast<double>(v), u);
    s += b;
  }
  return s;
}

std::string num(const char* key, int64_t v) { return std::string(key) + " " + std::to_string(v); }

// The separator depends on whether any text has been gathered yet, not on the position, so an
// empty first part would leave no stray "; ".
std::string join(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : "; ") + p;
  return s;
}

// Each pair brings its own leading space, so the caller writes a bare colon and an empty list
// leaves the row ending there.
std::string stock(const StockList& l) {
  std::string s;
  for (const StockPair& p : l) s += " (" + std::to_string(p.id) + " " + std::to_string(p.tune) + ")";
  return s;
}

}  // namespace

// The order of tables, the labels and the keys are all part of the compared text, so altering one
// here calls for a new golden file even when the catalogue is unchanged.
std::string garage_catalog_dump(const PartsCatalog& c) {
  Out o;
  o.line("loaded " + std::to_string(c.loaded));
  for (size_t i = 0; i < c.bodies.size(); ++i) {
    const auto& r = c.bodies[i];
    o.line("body " + std::to_string(i) + ": " +
           join({name(r.name), num("class", r.body_class), curve("durability", r.durability), curve("weight", r.weight),
                 curve("sockets", r.sockets), curve("price", r.price)}));
  }
  for (size_t i = 0; i < c.legs.size(); ++i) {
    const auto& r = c.legs[i];
    o.line("leg " + std::to_string(i) + ": " +
           join({name(r.name), num("maker", r.maker), num("geometry", r.geometry), curve("durability", r.durability),
                 curve("speed", r.speed), curve("jump", r.jump), curve("weight", r.weight),
                 curve("capacity", r.capacity), curve("price", r.price)}));
  }
  // Both weapon tables have the same row type, so one loop serves them; the pointers avoid copying
  // the tables.
  const std::pair<const char*, const std::vector<PartsCatalog::WeaponRow>*> weapons[2] = {{"arm", &c.arm_weapons},
                                                                                          {"back", &c.back_weapons}};
  for (const auto& [label, table] : weapons)
    for (size_t i = 0; i < table->size(); ++i) {
      const auto& r = (*table)[i];
      o.line(std::string(label) + " " + std::to_string(i) + ": " +
             join({name(r.name), num("maker", r.maker), num("geometry", r.geometry), curve("weight", r.weight),
                   curve("shots", r.shots), curve("damage", r.damage), curve("resource", r.resource),
                   curve("recharge", r.recharge_frames), curve("price", r.price), num("shots_min", r.shots_min),
                   num("damage_min", r.damage_min), num("resource_min", r.resource_min)}));
    }
  for (size_t i = 0; i < c.chips.size(); ++i) {
    const auto& r = c.chips[i];
    o.line("chip " + std::to_string(i) + ": " +
           join({name(r.name), num("style", r.style), num("family", r.family), num("lock_a", r.lock_kind_a),
                 num("lock_b", r.lock_kind_b), curve("weight", r.weight), curve("range_a", r.lock_range_a),
                 curve("range_b", r.lock_range_b), curve("crit", r.crit_chance), curve("shield", r.shield_chance),
                 curve("price", r.price)}));
  }
  for (size_t i = 0; i < c.options.size(); ++i) {
    const auto& r = c.options[i];
    char w[32];
    // An option's weight is a plain float, not a curve; nine significant digits are enough to tell
    // any two different floats apart.
    std::snprintf(w, sizeof w, "weight %.9g", static_cast<double>(r.weight));
    o.line("option " + std::to_string(i) + ": " +
           join({name(r.name), num("style", r.style), num("durability", r.durability), w, num("sockets", r.sockets),
                 num("laser", r.laser_reduction), num("camo", r.camo_frames), num("recharge", r.camo_recharge),
                 num("price", r.price)}));
  }
  const std::pair<const char*, const std::vector<PartsCatalog::PaintRow>*> paints[2] = {{"colour", &c.colours},
                                                                                        {"sticker", &c.stickers}};
  for (const auto& [label, table] : paints)
    for (size_t i = 0; i < table->size(); ++i) {
      const auto& r = (*table)[i];
      o.line(std::string(label) + " " + std::to_string(i) + ": " +
             join({name(r.name), num("selector", r.selector), num("price", r.price)}));
    }
  for (size_t i = 0; i < c.identity_sprites.size(); ++i)
    o.line("identity " + std::to_string(i) + ": sprite " + std::to_string(c.identity_sprites[i]));
  const std::pair<const char*, const std::vector<StockList>*> stocks[3] = {
      {"parts_stock", &c.parts_stock}, {"chip_stock", &c.chip_stock}, {"vantoor_stock", &c.vantoor_stock}};
  // A row is written even for an empty list, which keeps every index in the text equal to the
  // index in the table.
  for (const auto& [label, table] : stocks)
    for (size_t i = 0; i < table->size(); ++i)
      o.line(std::string(label) + " " + std::to_string(i) + ":" + stock((*table)[i]));
  for (size_t i = 0; i < c.vantoors.size(); ++i) {
    const BuildRow& b = c.vantoors[i];
    std::string opts = "options";
    for (const int32_t v : b.options) opts += " " + std::to_string(v);
    // Puts a part's id and tune under one key: body 3 at tune 50 reads "body 3 50".
    auto pair = [](const char* k, int32_t id, int32_t tune) {
      return std::string(k) + " " + std::to_string(id) + " " + std::to_string(tune);
    };
    // The last three values are totals the catalogue works out from the preset, so a changed part
    // row can alter preset lines as well. The weight is cut to whole hundredths by the cast:
    // 12.349 prints as 1234.
    o.line("preset " + std::to_string(i) + ": " +
           join({name(b.name), pair("body", b.body, b.body_tune), pair("leg", b.leg, b.leg_tune),
                 pair("chip", b.chip, b.chip_tune), pair("arm_a", b.arm_a, b.arm_a_tune),
                 pair("arm_b", b.arm_b, b.arm_b_tune), pair("back_a", b.back_a, b.back_a_tune),
                 pair("back_b", b.back_b, b.back_b_tune), num("colour", b.colour), num("sticker", b.sticker), opts,
                 num("weight_x100", static_cast<int64_t>(c.build_weight(b) * 100)),
                 num("durability", c.build_durability(b)), num("price", c.build_price(b))}));
  }
  return o.text;
}
