// Arbitrary text as each of the catalogue's tables: the first byte picks
// the file (or the font), the rest is its text. The readers never crash,
// no table grows past the id bound, the queries on what they read stay
// defined, and the files and the font read from their text give what
// their parse gives.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "framework/lsexp/sexp.h"
#include "src/garage/assemble.h"
#include "src/garage/garage.h"
#include "src/garage/parts_catalog_internal.h"
#include "src/ui/ui_kit.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

template <class T>
void bounded(const std::vector<T>& table) {
  check(table.size() <= static_cast<size_t>(kPartsMaxId) + 1);
}

// Every field of every table, reals by their bits.
struct SameRows {
  // Each comparison is and-ed in, so one difference keeps this false for the rest of the run.
  bool ok = true;
  void name(const PartName& x, const PartName& y) { ok &= x.glyphs == y.glyphs && x.sjis == y.sjis; }
  // Comparing bits lets a NaN match itself and tells 0.0 from -0.0, neither of which == would do.
  void real(double x, double y) { ok &= std::memcmp(&x, &y, sizeof x) == 0; }
  void curve(const StatCurve& x, const StatCurve& y) {
    ok &= x.kind == y.kind && x.mid == y.mid && x.negative == y.negative;
    real(x.base, y.base), real(x.at_mid, y.at_mid), real(x.at_max, y.at_max);
  }
  // Compares the names itself and leaves the other fields to row, which reports through ok.
  template <class T, class F>
  void table(const std::vector<T>& x, const std::vector<T>& y, F row) {
    ok &= x.size() == y.size();
    // Unequal sizes have already cleared ok, so y is never indexed past its end; the first
    // differing row also ends the loop.
    for (size_t i = 0; ok && i < x.size(); ++i) name(x[i].name, y[i].name), row(x[i], y[i]);
  }
};

// Runs the named tables through one SameRows, whose ok the row callbacks clear by reference; stock
// lists and identity sprites are compared apart at the end.
bool same_rows(const PartsCatalog& a, const PartsCatalog& b) {
  using C = PartsCatalog;
  SameRows s;
  s.table(a.bodies, b.bodies, [&](const C::BodyRow& x, const C::BodyRow& y) {
    s.ok &= x.body_class == y.body_class;
    s.curve(x.durability, y.durability), s.curve(x.weight, y.weight), s.curve(x.sockets, y.sockets);
    s.curve(x.price, y.price);
  });
  s.table(a.legs, b.legs, [&](const C::LegRow& x, const C::LegRow& y) {
    s.ok &= x.maker == y.maker && x.geometry == y.geometry;
    s.curve(x.durability, y.durability), s.curve(x.speed, y.speed), s.curve(x.jump, y.jump);
    s.curve(x.weight, y.weight), s.curve(x.capacity, y.capacity), s.curve(x.price, y.price);
  });
  const auto weapon = [&](const C::WeaponRow& x, const C::WeaponRow& y) {
    s.ok &= x.maker == y.maker && x.geometry == y.geometry && x.shots_min == y.shots_min &&
            x.damage_min == y.damage_min && x.resource_min == y.resource_min;
    s.curve(x.weight, y.weight), s.curve(x.shots, y.shots), s.curve(x.damage, y.damage);
    s.curve(x.resource, y.resource), s.curve(x.recharge_frames, y.recharge_frames), s.curve(x.price, y.price);
  };
  s.table(a.arm_weapons, b.arm_weapons, weapon);
  s.table(a.back_weapons, b.back_weapons, weapon);
  s.table(a.chips, b.chips, [&](const C::ChipRow& x, const C::ChipRow& y) {
    s.ok &=
        x.style == y.style && x.family == y.family && x.lock_kind_a == y.lock_kind_a && x.lock_kind_b == y.lock_kind_b;
    s.curve(x.weight, y.weight), s.curve(x.lock_range_a, y.lock_range_a), s.curve(x.lock_range_b, y.lock_range_b);
    s.curve(x.crit_chance, y.crit_chance), s.curve(x.shield_chance, y.shield_chance), s.curve(x.price, y.price);
  });
  s.table(a.options, b.options, [&](const C::OptionRow& x, const C::OptionRow& y) {
    s.ok &= x.style == y.style && x.durability == y.durability && std::memcmp(&x.weight, &y.weight, 4) == 0 &&
            x.sockets == y.sockets && x.laser_reduction == y.laser_reduction && x.camo_frames == y.camo_frames &&
            x.camo_recharge == y.camo_recharge && x.price == y.price;
  });
  const auto paint = [&](const C::PaintRow& x, const C::PaintRow& y) {
    s.ok &= x.selector == y.selector && x.price == y.price;
  };
  s.table(a.colours, b.colours, paint);
  s.table(a.stickers, b.stickers, paint);
  s.table(a.vantoors, b.vantoors, [&](const BuildRow& x, const BuildRow& y) {
    s.ok &= x.body == y.body && x.body_tune == y.body_tune && x.leg == y.leg && x.leg_tune == y.leg_tune &&
            x.chip == y.chip && x.chip_tune == y.chip_tune && x.arm_a == y.arm_a && x.arm_b == y.arm_b &&
            x.back_a == y.back_a && x.back_b == y.back_b && x.arm_a_tune == y.arm_a_tune &&
            x.arm_b_tune == y.arm_b_tune && x.back_a_tune == y.back_a_tune && x.back_b_tune == y.back_b_tune &&
            x.colour == y.colour && x.sticker == y.sticker &&
            std::equal(std::begin(x.options), std::end(x.options), std::begin(y.options));
  });
  // The four-iterator std::equal also compares lengths, so a stock list that is only the start of
  // another does not match it.
  const auto same_lists = [](const std::vector<StockList>& x, const std::vector<StockList>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (!std::equal(x[i].begin(), x[i].end(), y[i].begin(), y[i].end(),
                      [](StockPair p, StockPair q) { return p.id == q.id && p.tune == q.tune; }))
        return false;
    return true;
  };
  return s.ok && a.identity_sprites == b.identity_sprites && same_lists(a.parts_stock, b.parts_stock) &&
         same_lists(a.chip_stock, b.chip_stock) && same_lists(a.vantoor_stock, b.vantoor_stock);
}

}  // namespace

// The picked text takes two routes, the parsed document and the direct text reader. The direct
// reader may refuse, which is no failure, but what it accepts must parse and give the same rows.
// Presets that were read then go through the garage calls, where only finishing without a crash
// counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static Ui ui;
  // The extra value stands for the font: a first byte of kPartsFileCount picks it, and the next
  // one up wraps round to file 0.
  const uint32_t pick = data[0] % (kPartsFileCount + 1);
  const lsexp::SexpDocument doc =
      lsexp::sexp_parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  PartsGlyphTable glyphs;
  PartsCatalog c;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (pick == kPartsFileCount) {
    parts_read_glyph_table(glyphs, doc);
    check(glyphs.size() <= 16385);
    PartsGlyphTable from_text;
    if (parts_read_glyph_text(from_text, text)) check(doc.ok && from_text == glyphs);
    // A fixed body row with a line break in its name sends that name through the glyph table just
    // read, whatever the input put there.
    const lsexp::SexpDocument names = lsexp::sexp_parse("(body (id 0) (name \"AB\\nC\"))");
    parts_read_file(c, kFileBodies, names, ui, glyphs);
    return 0;
  }
  // The glyph table is still empty on this path, so names are read without a font.
  parts_read_file(c, static_cast<PartsFile>(pick), doc, ui, glyphs);
  // Text the files take without the parse: text that parses, into the
  // rows of its parse.
  PartsCatalog from_text;
  if (parts_read_text(from_text, static_cast<PartsFile>(pick), text, ui, glyphs))
    check(doc.ok && same_rows(c, from_text));
  bounded(c.bodies), bounded(c.legs), bounded(c.arm_weapons), bounded(c.back_weapons), bounded(c.chips);
  bounded(c.options), bounded(c.colours), bounded(c.stickers), bounded(c.identity_sprites);
  bounded(c.parts_stock), bounded(c.chip_stock), bounded(c.vantoor_stock), bounded(c.vantoors);
  // Every figure of every preset, stored into a garage and assembled.
  auto g = std::make_unique<Garages>();
  // The presets come from the input, so their part ids may have no row in c, and the calls below
  // have to cope with that.
  for (const BuildRow& b : c.vantoors) {
    (void)c.build_weight(b), (void)c.build_durability(b), (void)c.build_price(b);
    *g = Garages{};
    // The garage was just reset, so nothing of the preset before reaches this one; the calls below
    // look at the same index 0.
    garage_store_build_row(c, *g, b, 0);
    (void)garage_status(c, *g, 0);
    const Garage& gar = g->garages[0];
    (void)c.garage_class(g->items, gar), (void)c.garage_camo_frames(g->items, gar);
    (void)c.garage_laser_reduction(g->items, gar), (void)c.sockets_used(g->items, gar);
    AssembleState s;
    // The lists are made first, since marking works on them, and s is filled in before the sync
    // and the toggles use it.
    garage_make_lists(c, *g, s.lists);
    garage_mark_equipped(*g, s.lists);
    s.work = gar;
    c.sync_assembly(*g, s);
    bool changed;
    int32_t dropped;
    // The counter is the state's own list field, so the toggles run with lists 0 to 7 in turn, all
    // on the same garage and state.
    for (s.list = 0; s.list < 8; ++s.list) c.toggle_part(*g, s, changed, dropped);
    garage_validate(c, *g);
    // Caps the work per input: 64 presets are all assembled, while a list of 65 stops after the
    // first.
    if (c.vantoors.size() > 64) break;
  }
  // tune_cost gets the tune negated and then as it is, so 50 passes -50 and 50, while -99 passes
  // 99 and -99, the opposite direction.
  for (int32_t kind = -1; kind <= 8; ++kind)
    for (const int32_t tune : {-99, 0, 50, 99, 1000})
      (void)c.price(kind, 0, tune), (void)c.tune_cost(kind, 0, -tune, tune), (void)c.part_class(kind, 0);
  return 0;
}
