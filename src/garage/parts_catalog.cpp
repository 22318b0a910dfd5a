#include "src/garage/parts_catalog.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "src/garage/garage.h"
#include "src/garage/parts_catalog_internal.h"
#include "src/packs/pack_file.h"
#include "src/tables/fight_readers.h"
#include "src/ui/glyph_text.h"
#include "src/ui/ui_kit.h"

using namespace lsexp;

namespace {

constexpr double kCurveCap = 100000000.0;  // the largest value a curve gives
constexpr uint32_t kMaxGlyphCode = 16384;
constexpr char kFullWidthSpace[] = "\x81\x40";
constexpr char kFontFile[] = "text/font.sexp";

// ---- numbers ----

// Truncation toward zero that saturates to the 64-bit range; NaN gives 0.
int64_t truncate_i64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int32_t saturate_i32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A float's whole part; the figures are at most 100,000,000, so it fits.
int32_t truncate_figure(float v) { return saturate_i32(truncate_i64(v)); }

// Rounded to single precision; past the float range the infinities.
double to_single(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// An integer literal as strtol reads it (0x hexadecimal, a leading 0 octal,
// a sign), saturated to 32 bits; 0 for text that is no number or a missing node.
int32_t based_int(SexpRef v) { return fight_tables::node_int(v); }

// based_int of a node known to lie in the storage (fight_tables::
// node_int_in_run), its short form inline: nearly every id and tune is a
// text of the source of one to three characters.
[[gnu::noinline]] int32_t int_at_rest(const ParseStorage& st, uint32_t index) {
  return fight_tables::node_int_in_run(st, index);
}
[[gnu::always_inline]] inline int32_t int_at(const ParseStorage& st, uint32_t index) {
  const SexpNode& n = st.nodes.data()[index];
  const unsigned tag = n.kind | unsigned{n.pooled} << 8;  // as sexp_node_text: a text of the source
  int32_t v;
  if (tag - SEXP_STRING <= 1u && n.length - 1u < 3u &&
      fight_tables::strtol_short_decimal({st.source.data() + n.offset, n.length}, v)) [[likely]]
    return v;
  return int_at_rest(st, index);
}

// [-]D+[.D+] of at most 15 digits: the nearest double, as from_chars
// gives it. The digits and the power of ten are both exact doubles, so
// their quotient is the one correctly rounded value; false for other texts.
[[gnu::always_inline]] inline bool short_real(std::string_view t, double& out) {
  static constexpr double kTens[16] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* at = t.data();
  const char* const end = at + t.size();
  const bool negative = at != end && *at == '-';
  at += negative ? 1 : 0;
  uint64_t n = 0;
  const char* const start = at;
  for (unsigned d; at != end && (d = static_cast<unsigned char>(*at) - unsigned{'0'}) < 10; ++at) n = n * 10 + d;
  size_t digits = static_cast<size_t>(at - start), frac = 0;
  if (digits == 0) return false;
  if (at != end) {
    if (*at != '.') return false;
    const char* const point = ++at;
    for (unsigned d; at != end && (d = static_cast<unsigned char>(*at) - unsigned{'0'}) < 10; ++at) n = n * 10 + d;
    frac = static_cast<size_t>(at - point);
    if (at != end || frac == 0) return false;
    digits += frac;
  }
  if (digits > 15) return false;
  const double v = frac == 0 ? static_cast<double>(n) : static_cast<double>(n) / kTens[frac];
  out = negative ? -v : v;
  return true;
}

// A decimal real with an optional exponent; 0 for anything else.
inline double real_text(std::string_view t) {
  double out = 0;
  if (short_real(t, out)) return out;  // most values
  const auto r = std::from_chars(t.data(), t.data() + t.size(), out, std::chars_format::general);
  return r.ec == std::errc() ? out : 0.0;
}
double real_number(SexpRef v) { return real_text(sexp_text(v)); }

// fight_tables::keyed_decimal, flattened into each of the many fields it
// reads.
[[gnu::flatten]] std::optional<int32_t> keyed_decimal(SexpRef keyed) { return fight_tables::keyed_decimal(keyed); }

int32_t decimal_or(SexpRef keyed, int32_t fallback) { return keyed_decimal(keyed).value_or(fallback); }

// ---- rows by id ----

// The row of `id` in its table, grown to hold it; null for an id the row
// can't have.
template <class T>
T* row_for(std::vector<T>& table, const std::optional<int32_t>& id, const char* file) {
  if (!id || *id < 0) return nullptr;
  if (*id > kPartsMaxId) {
    std::fprintf(stderr, "parts: %s: id %d skipped (ids stop at %d)\n", file, *id, kPartsMaxId);
    return nullptr;
  }
  const auto at = static_cast<size_t>(*id);
  if (table.size() <= at) {
    if (table.capacity() <= at) table.reserve(std::max(at + 1, 2 * table.capacity()));
    // Ids mostly come in order: the next row made in place, not copied
    // from a default one.
    if (table.size() == at)
      table.emplace_back();
    else
      table.resize(at + 1);
  }
  return &table[at];
}

// The fresh row of an id 0..kPartsMaxId read from a table's text: made in
// place where the ids come in order, a default one where an earlier line
// gave it.
template <class T>
T* text_row_for(std::vector<T>& table, int32_t id, const char* file) {
  if (static_cast<size_t>(id) == table.size()) [[likely]]
    return &table.emplace_back();
  const size_t rows_before = table.size();
  T* row = row_for(table, std::optional<int32_t>(id), file);
  if (row < table.data() + rows_before) *row = T{};
  return row;
}

template <class T>
const T* row_at(const std::vector<T>& table, int32_t id) {
  if (id < 0 || table.empty()) return nullptr;
  const auto at = static_cast<size_t>(id);
  return &table[at < table.size() ? at : 0];
}

// ---- field readers ----

struct Reader {
  const Ui& ui;
  const PartsGlyphTable& glyphs;
  const char* file;
  // The font's glyph of each ASCII character (0 for none, as the font's
  // encoder gives it), looked up once a file rather than once a character,
  // and that glyph's Shift-JIS bytes (one or two, high byte first; the
  // full-width space for a glyph the table lacks).
  std::array<int16_t, 128> ascii{};
  std::array<uint8_t, 128> sjis_size{};
  std::array<std::array<char, 2>, 128> sjis{};
  Reader(const Ui& u, const PartsGlyphTable& g, const char* f) : ui(u), glyphs(g), file(f) {
    for (uint32_t c = 0; c < 128; ++c) {
      const auto it = ui.font.glyph_of.find(c);
      ascii[c] = it == ui.font.glyph_of.end() ? int16_t{0} : static_cast<int16_t>(it->second);
      const int32_t s = sjis_of(ascii[c]);
      if (s < 0) {
        sjis[c] = {kFullWidthSpace[0], kFullWidthSpace[1]};
        sjis_size[c] = 2;
      } else if (s >= 256) {
        sjis[c] = {static_cast<char>(s >> 8), static_cast<char>(s & 0xFF)};
        sjis_size[c] = 2;
      } else {
        sjis[c] = {static_cast<char>(s & 0xFF), 0};
        sjis_size[c] = 1;
      }
    }
  }
  // The Shift-JIS code of a glyph; -1 for the full-width space.
  int32_t sjis_of(int16_t code) const {
    if (code < 0 || static_cast<size_t>(code) >= glyphs.size()) return -1;
    return glyphs[static_cast<size_t>(code)];
  }
};

// A name's Shift-JIS text from its glyph codes (the end mark not among them).
void name_sjis(std::string& out, std::span<const int16_t> codes, const Reader& r) {
  // Sized exactly before it is written: most names then fit the string's
  // own buffer and none grows.
  size_t bytes = 0;
  for (const int16_t code : codes) {
    const int32_t s = r.sjis_of(code);
    bytes += s < 0 || s >= 256 ? 2 : 1;
  }
  out.resize(bytes);
  char* at = out.data();
  for (const int16_t code : codes) {
    const int32_t s = r.sjis_of(code);
    if (s < 0) {
      *at++ = kFullWidthSpace[0];
      *at++ = kFullWidthSpace[1];
      continue;
    }
    if (s >= 256) *at++ = static_cast<char>(s >> 8);
    *at++ = static_cast<char>(s & 0xFF);
  }
}

// No byte past 127, no break and no markup: eight bytes a step, each test
// on all of them at once (a byte equal to b makes x ^ b's byte zero, and
// (y - 1) & ~y & 0x80 finds whether any byte is).
bool plain_ascii(std::string_view t) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = kOnes * 0x80;
  const auto has = [](uint64_t w, unsigned char b) {
    const uint64_t y = w ^ (kOnes * b);
    return (y - kOnes) & ~y & kHigh;
  };
  size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    if ((w & kHigh) | has(w, '\n') | has(w, '{')) return false;
  }
  for (; i < t.size(); ++i)
    if (static_cast<unsigned char>(t[i]) >= 128 || t[i] == '\n' || t[i] == '{') return false;
  return true;
}

// A name's text into an empty PartName: glyph codes by the Ui's font, then
// Shift-JIS by the glyph table. Plain ASCII (no break, no markup) goes by
// the Reader's tables; anything else by the UI kit's encoder.
void name_from_text(PartName& out, std::string_view text, const Reader& r) {
  if (!plain_ascii(text)) {
    ui_text_to_glyphs(out.glyphs, r.ui, std::string(text));
    name_sjis(out.sjis, out.glyphs, r);
    out.glyphs.push_back(kGlyphEnd);
    return;
  }
  // Written into buffers on the stack, then copied out in one allocation
  // each; a longer name into buffers of its own, its Shift-JIS sized first.
  constexpr size_t kShort = 64;
  int16_t glyph_buffer[kShort + 1];
  char sjis_buffer[2 * kShort + 1];
  std::vector<int16_t> long_glyphs;
  std::string long_sjis;
  int16_t* g = glyph_buffer;
  char* at = sjis_buffer;
  const bool is_long = text.size() > kShort;
  if (is_long) [[unlikely]] {
    size_t bytes = 0;
    for (const char c : text) bytes += r.sjis_size[static_cast<unsigned char>(c)];
    long_glyphs.resize(text.size() + 1);
    long_sjis.resize(bytes + 1);  // room for the last character's spare byte
    g = long_glyphs.data();
    at = long_sjis.data();
  }
  int16_t* const g0 = g;
  char* const at0 = at;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    *g++ = r.ascii[u];
    const std::array<char, 2>& s = r.sjis[u];
    at[0] = s[0];
    at[1] = s[1];  // overwritten by the next character's where it has one byte
    at += r.sjis_size[u];
  }
  *g++ = kGlyphEnd;
  const auto bytes = static_cast<size_t>(at - at0);
  if (is_long) [[unlikely]] {
    long_sjis.resize(bytes);
    out.glyphs = std::move(long_glyphs);
    out.sjis = std::move(long_sjis);
    return;
  }
  out.glyphs.assign(g0, g);
  out.sjis.assign(at0, bytes);
}

// (name "text"); left empty when missing or not a quoted string.
void parts_read_name(PartName& out, SexpRef keyed, const Reader& r) {
  out = PartName{};
  const SexpRef v = sexp_arg(keyed, 0);
  const SexpNode* n = sexp_node_of(v);
  if (n == nullptr || n->kind != SEXP_STRING) return;
  name_from_text(out, sexp_node_text(*v.storage, *n), r);
}

// (key (curve base at_mid at_max mid negative)), the inner head unchecked;
// the curve keeps its default otherwise. Its kind is the table's.
void parts_read_curve(StatCurve& out, SexpRef keyed, uint8_t kind) {
  out = StatCurve{};
  out.kind = kind;
  const SexpRef c = sexp_arg(keyed, 0);
  if (!sexp_is_list(c)) return;
  // Elements 1..5 lie in a run as the reader lays a list of atoms out: read
  // by index; otherwise the walk along them decides.
  SexpRef v{c.storage, -1};
  if (const uint32_t run = sexp_args_in_run(c, 0, 5); run != SEXP_NONE) {
    const ParseStorage& st = *c.storage;
    double* reals[3] = {&out.base, &out.at_mid, &out.at_max};
    for (uint32_t k = 0; k < 3; ++k) {
      *reals[k] = real_text(sexp_node_text(st, st.nodes.data()[run + k]));
      if (kind == StatCurve::kSingle) *reals[k] = to_single(*reals[k]);
    }
    out.mid = int_at(st, run + 3);
    out.negative = int_at(st, run + 4);
    return;
  }
  if (sexp_child_count(c) >= 6)
    v = sexp_child(c, 1);
  else
    return;
  double* reals[3] = {&out.base, &out.at_mid, &out.at_max};
  for (double* d : reals) {
    *d = real_number(v);
    if (kind == StatCurve::kSingle) *d = to_single(*d);
    v = sexp_next(v);
  }
  out.mid = based_int(v);
  out.negative = based_int(sexp_next(v));
}

// (key id tune): both as integer literals; untouched unless both are there.
void parts_read_id_tune(SexpRef keyed, int32_t& id, int32_t& tune) {
  // Both values in a run, as the reader lays a list of atoms out: by index.
  if (const uint32_t run = sexp_args_in_run(keyed, 0, 2); run != SEXP_NONE) {
    id = int_at(*keyed.storage, run);
    tune = int_at(*keyed.storage, run + 1);
    return;
  }
  const SexpRef v = sexp_arg(keyed, 0);
  const SexpRef t = sexp_next(v);
  if (!sexp_is_valid(t)) return;
  id = based_int(v);
  tune = based_int(t);
}

// (items (A B) ...): each child list of two or more elements one pair.
void parts_read_stock_items(StockList& out, SexpRef keyed) {
  out.clear();
  fight_tables::for_each_value(keyed, [&](SexpRef pair) {
    if (!sexp_is_list(pair) || sexp_child_count(pair) < 2) return;
    const SexpRef a = sexp_head(pair);
    out.push_back({based_int(a), based_int(sexp_next(a))});
  });
}

// ---- the tables ----

template <size_t N>
using Found = SexpRef[N];

template <size_t N, class Fill>
void each_row(const SexpDocument& doc, std::string_view head, const fight_tables::RowKeys<N>& keys, Fill fill) {
  fight_tables::for_each_form(doc, head, [&](SexpRef row) {
    SexpRef found[N];
    keys.find(row, found);
    fill(found);
  });
}

void read_bodies(PartsCatalog& c, const SexpDocument& doc, const Reader& r) {
  static const fight_tables::RowKeys<7> kKeys({"id", "name", "body_class", "durability", "weight", "sockets", "price"});
  each_row(doc, "body", kKeys, [&](Found<7>& f) {
    PartsCatalog::BodyRow* row = row_for(c.bodies, keyed_decimal(f[0]), r.file);
    if (!row) return;
    parts_read_name(row->name, f[1], r);
    row->body_class = based_int(sexp_arg(f[2], 0));
    parts_read_curve(row->durability, f[3], StatCurve::kWhole);
    parts_read_curve(row->weight, f[4], StatCurve::kSingle);
    parts_read_curve(row->sockets, f[5], StatCurve::kDouble);
    parts_read_curve(row->price, f[6], StatCurve::kWhole);
  });
}

void read_legs(PartsCatalog& c, const SexpDocument& doc, const Reader& r) {
  static const fight_tables::RowKeys<10> kKeys(
      {"id", "name", "maker", "geometry", "durability", "speed", "jump", "weight", "capacity", "price"});
  each_row(doc, "leg", kKeys, [&](Found<10>& f) {
    PartsCatalog::LegRow* row = row_for(c.legs, keyed_decimal(f[0]), r.file);
    if (!row) return;
    parts_read_name(row->name, f[1], r);
    row->maker = based_int(sexp_arg(f[2], 0));
    row->geometry = based_int(sexp_arg(f[3], 0));
    parts_read_curve(row->durability, f[4], StatCurve::kWhole);
    parts_read_curve(row->speed, f[5], StatCurve::kSingle);
    parts_read_curve(row->jump, f[6], StatCurve::kSingle);
    parts_read_curve(row->weight, f[7], StatCurve::kSingle);
    parts_read_curve(row->capacity, f[8], StatCurve::kSingle);
    parts_read_curve(row->price, f[9], StatCurve::kWhole);
  });
}

void read_weapons(std::vector<PartsCatalog::WeaponRow>& table, const SexpDocument& doc, const Reader& r) {
  static const fight_tables::RowKeys<13> kKeys({"id", "name", "maker", "geometry", "weight", "shots", "damage",
                                                "resource", "recharge_frames", "price", "shots_min", "damage_min",
                                                "resource_min"});
  each_row(doc, "weapon", kKeys, [&](Found<13>& f) {
    PartsCatalog::WeaponRow* row = row_for(table, keyed_decimal(f[0]), r.file);
    if (!row) return;
    parts_read_name(row->name, f[1], r);
    row->maker = based_int(sexp_arg(f[2], 0));
    row->geometry = decimal_or(f[3], -1);
    parts_read_curve(row->weight, f[4], StatCurve::kSingle);
    parts_read_curve(row->shots, f[5], StatCurve::kDouble);
    parts_read_curve(row->damage, f[6], StatCurve::kDouble);
    parts_read_curve(row->resource, f[7], StatCurve::kDouble);
    parts_read_curve(row->recharge_frames, f[8], StatCurve::kDouble);
    parts_read_curve(row->price, f[9], StatCurve::kWhole);
    row->shots_min = decimal_or(f[10], 0);
    row->damage_min = decimal_or(f[11], 0);
    row->resource_min = decimal_or(f[12], 0);
  });
}

void read_chips(PartsCatalog& c, const SexpDocument& doc, const Reader& r) {
  static const fight_tables::RowKeys<12> kKeys({"id", "name", "style", "family", "lock_kind_a", "lock_kind_b", "weight",
                                                "lock_range_a", "lock_range_b", "crit_chance", "shield_chance",
                                                "price"});
  each_row(doc, "chip", kKeys, [&](Found<12>& f) {
    PartsCatalog::ChipRow* row = row_for(c.chips, keyed_decimal(f[0]), r.file);
    if (!row) return;
    parts_read_name(row->name, f[1], r);
    row->style = decimal_or(f[2], 7);
    row->family = decimal_or(f[3], 0);
    row->lock_kind_a = decimal_or(f[4], 0);
    row->lock_kind_b = decimal_or(f[5], 0);
    parts_read_curve(row->weight, f[6], StatCurve::kSingle);
    parts_read_curve(row->lock_range_a, f[7], StatCurve::kDouble);
    parts_read_curve(row->lock_range_b, f[8], StatCurve::kDouble);
    parts_read_curve(row->crit_chance, f[9], StatCurve::kSingle);
    parts_read_curve(row->shield_chance, f[10], StatCurve::kSingle);
    parts_read_curve(row->price, f[11], StatCurve::kWhole);
  });
}

void read_options(PartsCatalog& c, const SexpDocument& doc, const Reader& r) {
  static const fight_tables::RowKeys<11> kKeys({"id", "name", "style", "durability", "weight", "sockets",
                                                "laser_reduction", "camo_frames", "camo_recharge", "price"});
  each_row(doc, "option", kKeys, [&](Found<11>& f) {
    PartsCatalog::OptionRow* row = row_for(c.options, keyed_decimal(f[0]), r.file);
    if (!row) return;
    parts_read_name(row->name, f[1], r);
    row->style = decimal_or(f[2], 7);
    row->durability = decimal_or(f[3], 0);
    row->weight = sexp_decimal_float(sexp_arg(f[4], 0)).value_or(0.0f);
    row->sockets = decimal_or(f[5], 0) & 0xFF;
    row->laser_reduction = decimal_or(f[6], 0) & 0xFF;
    row->camo_frames = decimal_or(f[7], 0);
    row->camo_recharge = decimal_or(f[8], 0);
    row->price = decimal_or(f[9], 0);
  });
}

void read_paints(std::vector<PartsCatalog::PaintRow>& table, std::string_view head, const SexpDocument& doc,
                 const Reader& r) {
  static const fight_tables::RowKeys<4> kKeys({"id", "name", "selector", "price"});
  each_row(doc, head, kKeys, [&](Found<4>& f) {
    const std::optional<int32_t> id = keyed_decimal(f[0]);
    PartsCatalog::PaintRow* row = row_for(table, id, r.file);
    if (!row) return;
    parts_read_name(row->name, f[1], r);
    row->selector = decimal_or(f[2], *id);
    row->price = decimal_or(f[3], 0);
  });
}

// An identity row as the tables hold it: one value a key, in this order.
constexpr std::array<fight_tables::KeyedSpan, 6> kIdentityRow = {
    {{"id", 1, 3}, {"name", 1, 3}, {"name_en", 1, 3}, {"sprite", 1, 3}, {"unused_0a", 1, 3}, {"kind", 1, 3}}};

void read_identities(PartsCatalog& c, const SexpDocument& doc, const Reader& r) {
  static const fight_tables::RowKeys<2> kKeys({"id", "sprite"});
  c.identity_sprites.reserve(doc.forms.size());
  fight_tables::for_each_form(doc, "identity", [&](SexpRef form) {
    SexpRef f[2];
    if (fight_tables::keyed_spans_in_order<kIdentityRow>(form)) {
      f[0] = SexpRef{form.storage, form.index + static_cast<int32_t>(fight_tables::span_at(kIdentityRow, "id"))};
      f[1] = SexpRef{form.storage, form.index + static_cast<int32_t>(fight_tables::span_at(kIdentityRow, "sprite"))};
    } else {
      kKeys.find(form, f);
    }
    if (int32_t* sprite = row_for(c.identity_sprites, keyed_decimal(f[0]), r.file)) *sprite = decimal_or(f[1], -1);
  });
}

void read_stock(PartsCatalog& c, const SexpDocument& doc, const Reader& r) {
  static const fight_tables::RowKeys<2> kKeys({"id", "items"});
  const std::pair<std::string_view, std::vector<StockList>*> heads[3] = {
      {"parts", &c.parts_stock}, {"chip", &c.chip_stock}, {"vantoor", &c.vantoor_stock}};
  for (const auto& head : heads) {
    std::vector<StockList>* table = head.second;  // clang 14 lambdas can't capture a binding
    each_row(doc, head.first, kKeys, [&](Found<2>& f) {
      if (StockList* list = row_for(*table, keyed_decimal(f[0]), r.file)) parts_read_stock_items(*list, f[1]);
    });
  }
}

// Preset rows laid out as the tables hold them (fight_tables::kVantoorRow,
// the fight's preset load reads the same) have their key lists at fixed
// offsets, each key there once, so they are taken from there rather than
// found by a walk.
constexpr std::array<std::string_view, 9> kPresetKeys = {"id",     "name",  "body",    "leg",   "chip",
                                                         "weapon", "color", "sticker", "option"};
constexpr std::array<std::string_view, 4> kPresetWeaponKeys = {"arm_a", "arm_b", "back_a", "back_b"};

void read_presets(PartsCatalog& c, const SexpDocument& doc, const Reader& r) {
  static const fight_tables::RowKeys<9> kKeys(kPresetKeys);
  static const fight_tables::RowKeys<4> kWeapons(kPresetWeaponKeys);
  static constexpr std::array<uint32_t, 9> kAt = fight_tables::spans_at(fight_tables::kVantoorRow, kPresetKeys);
  static constexpr std::array<uint32_t, 4> kWeaponAt =
      fight_tables::spans_at(fight_tables::kWeaponSlots, kPresetWeaponKeys);
  c.vantoors.reserve(doc.forms.size());
  fight_tables::for_each_form(doc, "vantoor", [&](SexpRef form) {
    SexpRef f[9];
    const bool in_layout = fight_tables::keyed_spans_in_order<fight_tables::kVantoorRow>(form);
    if (in_layout) {
      for (size_t k = 0; k < 9; ++k) f[k] = SexpRef{form.storage, form.index + static_cast<int32_t>(kAt[k])};
    } else {
      kKeys.find(form, f);
    }
    const size_t rows_before = c.vantoors.size();
    BuildRow* row = row_for(c.vantoors, keyed_decimal(f[0]), r.file);
    if (!row) return;
    // A row made just now is already the default; one an earlier line gave
    // starts over.
    if (row < c.vantoors.data() + rows_before) *row = BuildRow{};
    parts_read_name(row->name, f[1], r);
    if (in_layout) {
      // The layout check has seen every key list's values one after
      // another (the weapon list's pairs too when its own check passes):
      // each value is read at its offset, two nodes past its key list.
      const ParseStorage& st = *form.storage;
      const auto value = [&](size_t k, uint32_t i) __attribute__((always_inline)) {
        return int_at(st, static_cast<uint32_t>(f[k].index) + 2 + i);
      };
      const auto pair = [&](size_t k, int32_t& id, int32_t& tune) {
        id = value(k, 0);
        tune = value(k, 1);
      };
      pair(2, row->body, row->body_tune);
      pair(3, row->leg, row->leg_tune);
      pair(4, row->chip, row->chip_tune);
      if (fight_tables::keyed_spans_in_order<fight_tables::kWeaponSlots>(f[5])) {
        int32_t* ids[4] = {&row->arm_a, &row->arm_b, &row->back_a, &row->back_b};
        int32_t* tunes[4] = {&row->arm_a_tune, &row->arm_b_tune, &row->back_a_tune, &row->back_b_tune};
        for (size_t k = 0; k < 4; ++k) {
          const uint32_t at = static_cast<uint32_t>(f[5].index) + kWeaponAt[k] + 2;
          *ids[k] = int_at(st, at);
          *tunes[k] = int_at(st, at + 1);
        }
      } else {
        SexpRef w[4];
        kWeapons.find(f[5], w);
        parts_read_id_tune(w[0], row->arm_a, row->arm_a_tune);
        parts_read_id_tune(w[1], row->arm_b, row->arm_b_tune);
        parts_read_id_tune(w[2], row->back_a, row->back_a_tune);
        parts_read_id_tune(w[3], row->back_b, row->back_b_tune);
      }
      row->colour = fight_tables::value_decimal(SexpRef{form.storage, f[6].index + 2}).value_or(0);
      row->sticker = fight_tables::value_decimal(SexpRef{form.storage, f[7].index + 2}).value_or(kNoSticker);
      for (uint32_t k = 0; k < 10; ++k) row->options[k] = value(8, k);
      return;
    }
    parts_read_id_tune(f[2], row->body, row->body_tune);
    parts_read_id_tune(f[3], row->leg, row->leg_tune);
    parts_read_id_tune(f[4], row->chip, row->chip_tune);
    SexpRef w[4];
    if (fight_tables::keyed_spans_in_order<fight_tables::kWeaponSlots>(f[5])) {
      for (size_t k = 0; k < 4; ++k) w[k] = SexpRef{form.storage, f[5].index + static_cast<int32_t>(kWeaponAt[k])};
    } else {
      kWeapons.find(f[5], w);
    }
    parts_read_id_tune(w[0], row->arm_a, row->arm_a_tune);
    parts_read_id_tune(w[1], row->arm_b, row->arm_b_tune);
    parts_read_id_tune(w[2], row->back_a, row->back_a_tune);
    parts_read_id_tune(w[3], row->back_b, row->back_b_tune);
    row->colour = decimal_or(f[6], 0);
    row->sticker = decimal_or(f[7], kNoSticker);
    int32_t k = 0;
    // The walk gives each value's index in the storage: read without the check.
    fight_tables::for_each_child_node(f[8], [&](uint32_t v, const SexpNode&) {
      row->options[k++] = int_at(*form.storage, v);
      return k < 10;
    });
  });
}

// ---- tables from their text ----
//
// The preset and identity files are the largest the load reads, and their
// rows, as the tables write them, are the fixed layouts read_presets and
// read_identities take from fixed node offsets; the part and paint files'
// rows keep one key order each (below). Text in exactly that layout is
// read straight from the pack, with no parse and no walk over a node
// array: single spaces between a list's values, a space or a line break
// and its indent between key lists, blanks and ';' comments between rows.
// That text parses into exactly those nodes, and each value goes through
// the rule the node reader gives it, so the rows are the same.
// Anything else (another layout or spacing, a '#', an escaped or broken
// name, a number of another form, an id past kPartsMaxId, a syntax error)
// leaves the whole file to the parse, whose rows, errors and messages it
// then is.

// An atom of n bytes held in the low bytes of w, as strtol reads it where
// it is [-]D{1,4} without a leading 0 (which strtol reads as octal); false
// for any other. The digits checked and converted all at once, moved to
// the top of four bytes with zeros (leading zero digits) below.
[[gnu::always_inline]] inline bool short_whole(uint64_t w, size_t n, int32_t& v) {
  constexpr uint32_t kOnes = 0x01010101;
  const size_t sign = (w & 0xFF) == '-' ? 1 : 0;
  const size_t m = n - sign;
  if (m - 1 >= 4) return false;
  const uint32_t keep = 0xFFFFFFFFu >> (32 - 8 * m);
  const auto body = static_cast<uint32_t>(w >> (8 * sign)) & keep;
  // Each digit's value; a byte below '0' wraps past 0x7F, one past '9'
  // comes to 10 or more, and either way a top bit shows.
  const uint32_t d = (body - (kOnes * '0' & keep)) & keep;
  if ((((d + kOnes * 0x76) | d) & (kOnes * 0x80) & keep) != 0) return false;
  if (m > 1 && (body & 0xFF) == '0') return false;
  uint32_t x = d << (8 * (4 - m));
  x = (x * 10 + (x >> 8)) & 0x00FF00FF;
  x = (x * 100 + (x >> 16)) & 0xFFFF;
  const auto magnitude = static_cast<int32_t>(x);
  v = sign ? -magnitude : magnitude;
  return true;
}

struct TableText {
  const char* p;
  const char* end;

  // Blanks (as the parser has them) and ';' comments before a row or the
  // end; false at a '#', which the parser may read otherwise.
  bool gap() {
    for (; p != end; ++p) {
      if (*p == ' ' || static_cast<unsigned char>(*p - 9) <= 4u) continue;
      if (*p != ';') return *p != '#';
      const void* line = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (line == nullptr) {
        p = end;
        return true;
      }
      p = static_cast<const char*>(line);
    }
    return true;
  }
  // The literal `s` next: compared by two loads that cover it, the
  // literal's side constants.
  template <size_t N>
  [[gnu::always_inline]] bool lit(const char (&s)[N]) {
    constexpr size_t n = N - 1;
    static_assert(n >= 1);
    if (static_cast<size_t>(end - p) < n) return false;
    const auto same = [&](auto word) {
      constexpr size_t k = sizeof word;
      decltype(word) a, b, c, d;
      std::memcpy(&a, p, k);
      std::memcpy(&b, s, k);
      std::memcpy(&c, p + n - k, k);
      std::memcpy(&d, s + n - k, k);
      return ((a ^ b) | (c ^ d)) == 0;
    };
    bool ok;
    if constexpr (n > 16) {  // a long key's words, the last two overlapping
      uint64_t diff = 0;
      for (size_t i = 0; i + 16 < n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, s + i, 8);
        diff |= a ^ b;
      }
      uint64_t a, b, c, d;
      std::memcpy(&a, p + n - 16, 8);
      std::memcpy(&b, s + n - 16, 8);
      std::memcpy(&c, p + n - 8, 8);
      std::memcpy(&d, s + n - 8, 8);
      ok = (diff | (a ^ b) | (c ^ d)) == 0;
    } else if constexpr (n >= 8)
      ok = same(uint64_t{});
    else if constexpr (n >= 4)
      ok = same(uint32_t{});
    else if constexpr (n >= 2)
      ok = same(uint16_t{});
    else
      ok = *p == s[0];
    if (!ok) return false;
    p += n;
    return true;
  }
  // A space, or a line feed and the next line's indent.
  [[gnu::always_inline]] bool sep() {
    if (p == end) return false;
    if (*p == ' ') {
      ++p;
      return true;
    }
    if (*p != '\n') return false;
    while (++p != end && *p == ' ') {
    }
    return true;
  }
  // The atom next, of one to seven bytes and not starting a comment or a
  // string: up to the first byte below '*' (every blank and parenthesis
  // is; the literal after it shows that the byte is one), its word in `w`
  // (zeros past the text's end).
  [[gnu::always_inline]] bool atom(size_t& n, uint64_t& w) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    if (end - p >= 8) [[likely]] {
      std::memcpy(&w, p, 8);
    } else {
      w = 0;
      std::memcpy(&w, p, static_cast<size_t>(end - p));
    }
    const uint64_t low = (w - kOnes * '*') & ~w & (kOnes * 0x80);
    n = static_cast<size_t>(std::countr_zero(low | uint64_t{1} << 63) >> 3);
    return n != 0 && low != 0 && (w & 0xFF) != ';';
  }
  bool skip_atom() {
    size_t n;
    uint64_t w;
    if (!atom(n, w)) return false;
    p += n;
    return true;
  }
  // An atom of any length, by atom's rule eight bytes a step.
  bool long_atom(std::string_view& a) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    const char* q = p;
    for (;;) {
      const auto left = static_cast<size_t>(end - q);
      uint64_t w = 0;
      if (left >= 8) [[likely]]
        std::memcpy(&w, q, 8);
      else
        std::memcpy(&w, q, left);
      const uint64_t low = (w - kOnes * '*') & ~w & (kOnes * 0x80);
      if (low != 0) {
        q += std::countr_zero(low) >> 3;
        break;
      }
      if (left < 8) {  // never: the zeros past the end stop it
        q = end;
        break;
      }
      q += 8;
    }
    if (q == p || *p == ';') return false;
    a = {p, static_cast<size_t>(q - p)};
    p = q;
    return true;
  }
  // The text `s` next, which the caller's next test ends.
  [[gnu::always_inline]] bool word(std::string_view s) {
    if (static_cast<size_t>(end - p) < s.size() || std::memcmp(p, s.data(), s.size()) != 0) return false;
    p += s.size();
    return true;
  }
  // One to nine decimal digits after an optional '-', the atom ending
  // after them, read in one pass: true with their value; false, nothing
  // read, for any other atom, and near the text's end, where the pass
  // could read past it. kStrtol refuses a 0 before another digit too,
  // which strtol reads as octal. The value is exactly short_decimal's
  // where it reads one.
  template <bool kStrtol>
  [[gnu::always_inline]] bool digits(int32_t& v) {
    if (end - p < 16) return false;
    const char* q = p;
    const bool negative = *q == '-';
    q += negative ? 1 : 0;
    const char* const first = q;
    // One and two digits, most of the values, without the loop.
    const auto digit = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(first[i])) - '0'; };
    const unsigned d0 = digit(0), d1 = digit(1);
    uint32_t x = d0;
    if (d0 > 9) return false;
    if (d1 > 9) {
      q = first + 1;
    } else {
      x = d0 * 10 + d1;
      q = first + 2;
      for (unsigned d; q != first + 10 && (d = static_cast<unsigned char>(*q) - unsigned{'0'}) < 10; ++q)
        x = x * 10 + d;
    }
    const auto n = static_cast<size_t>(q - first);
    if (n - 1 >= 9 || static_cast<unsigned char>(*q) >= '*') return false;
    if (kStrtol && n > 1 && *first == '0') return false;
    v = negative ? -static_cast<int32_t>(x) : static_cast<int32_t>(x);
    p = q;
    return true;
  }
  // A value as int_at reads it: a short whole decimal strtol reads alike
  // in one pass, any other atom by the reader itself.
  [[gnu::always_inline]] bool based(int32_t& v) {
    if (digits<true>(v)) [[likely]]
      return true;
    size_t n;
    uint64_t w;
    if (!atom(n, w)) return false;
    if (!short_whole(w, n, v)) [[unlikely]]
      v = fight_tables::text_int({p, n});
    p += n;
    return true;
  }
  // A value as keyed_decimal reads it, where its short form does.
  [[gnu::always_inline]] bool decimal(int32_t& v) {
    if (digits<false>(v)) [[likely]]
      return true;
    size_t n;
    uint64_t w;
    if (!atom(n, w) || !fight_tables::short_decimal({p, n}, v)) return false;
    p += n;
    return true;
  }
  // A value as real_text reads it: short_real's form in one pass, any
  // other atom by real_text itself.
  [[gnu::always_inline]] bool real(double& out) {
    static constexpr double kTens[16] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (end - p >= 40) [[likely]] {
      const char* q = p;
      const bool negative = *q == '-';
      q += negative ? 1 : 0;
      const char* const first = q;
      uint64_t n = 0;
      for (unsigned d; q != first + 16 && (d = static_cast<unsigned char>(*q) - unsigned{'0'}) < 10; ++q)
        n = n * 10 + d;
      size_t whole = static_cast<size_t>(q - first), frac = 0;
      bool ok = whole != 0;
      if (ok && *q == '.') {
        const char* const point = ++q;
        for (unsigned d; q != point + 16 && (d = static_cast<unsigned char>(*q) - unsigned{'0'}) < 10; ++q)
          n = n * 10 + d;
        frac = static_cast<size_t>(q - point);
        ok = frac != 0;
      }
      if (ok && whole + frac <= 15 && static_cast<unsigned char>(*q) < '*') {
        const double v = frac == 0 ? static_cast<double>(n) : static_cast<double>(n) / kTens[frac];
        out = negative ? -v : v;
        p = q;
        return true;
      }
    }
    std::string_view a;
    if (!long_atom(a)) return false;
    out = real_text(a);
    return true;
  }
  // Values no reader reads, up to their key list's ')', where p is left:
  // atoms and lists of atoms, spaces between; false for anything else (a
  // string, a comment, a deeper list, another blank, a '#'). Eight bytes
  // a step: a step stops at a byte below '*' other than a space (every
  // parenthesis is one) and at a ';', which starts a comment where a value
  // may start, after a space or parenthesis.
  bool skip_values() {
    constexpr uint64_t kOnes = 0x0101010101010101, kHigh = kOnes * 0x80, kLow = ~kHigh;
    const auto bytes_equal = [](uint64_t w, unsigned char b) {  // exact, every byte
      const uint64_t z = w ^ (kOnes * b);
      return ~(((z & kLow) + kLow) | z) & kHigh;
    };
    bool deep = false;
    const char* q = p;
    for (;;) {
      const auto left = static_cast<size_t>(end - q);
      uint64_t w = 0;
      if (left >= 8) [[likely]]
        std::memcpy(&w, q, 8);
      else
        std::memcpy(&w, q, left);  // zeros past the end stop the step
      const uint64_t below = ~((w | kHigh) - kOnes * '*') & ~w & kHigh;
      const uint64_t stop = (below & ~bytes_equal(w, ' ')) | bytes_equal(w, ';');
      if (stop == 0) {
        q += 8;
        continue;
      }
      q += std::countr_zero(stop) >> 3;
      if (q >= end) return false;
      const char c = *q;
      if (c == ';') {
        const char before = q[-1];  // p follows the key's space
        if (before == ' ' || before == '(' || before == ')') return false;
      } else if (c == '(' && !deep) {
        deep = true;
      } else if (c != ')') {
        return false;
      } else if (deep) {
        deep = false;
      } else {
        p = q;
        return true;
      }
      ++q;
    }
  }
  // A string, its escapes skipped as the parser takes them; `plain` when
  // it holds no escape and no line break, so that its text is the
  // parser's, in the source.
  bool string(std::string_view& text, bool& plain) {
    constexpr uint64_t kOnes = 0x0101010101010101, kHigh = kOnes * 0x80, kLow = ~kHigh;
    const auto bytes_equal = [](uint64_t w, unsigned char b) {  // exact, every byte
      const uint64_t z = w ^ (kOnes * b);
      return ~(((z & kLow) + kLow) | z) & kHigh;
    };
    if (p == end || *p != '"') return false;
    const char* const start = ++p;
    plain = true;
    for (;;) {
      // To the next quote, backslash or line break, eight bytes a step.
      if (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t stop = bytes_equal(w, '"') | bytes_equal(w, '\\') | bytes_equal(w, '\n') | bytes_equal(w, '\r');
        if (stop == 0) {
          p += 8;
          continue;
        }
        p += std::countr_zero(stop) >> 3;
      } else {
        while (p != end && *p != '"' && *p != '\\' && *p != '\n' && *p != '\r') ++p;
        if (p == end) return false;
      }
      if (*p == '"') break;
      plain = false;
      if (*p == '\\' && ++p == end) return false;
      ++p;
    }
    text = {start, static_cast<size_t>(p - start)};
    ++p;
    return true;
  }
  bool skip_string() {
    std::string_view text;
    bool plain;
    return string(text, plain);
  }
  // The rest of a row no reader reads, after its head: key lists of
  // atoms, lists of atoms or one string, up to the row's ')'.
  bool skip_row_rest() {
    std::string_view a;
    while (p != end && *p != ')')
      if (!sep() || !lit("(") || !long_atom(a) || !lit(" ") ||
          !(p != end && *p == '"' ? skip_string() : skip_values()) || !lit(")"))
        return false;
    return lit(")");
  }
};

// A preset row's values as its text gives them: the id, the name (a
// string's text, or none), and body, leg, the four weapons and chip as id
// and tune pairs, colour, sticker and the ten options, in the file's order.
struct PresetText {
  int32_t id = 0;
  bool named = false;
  std::string_view name;
  int32_t values[26] = {};
};

bool preset_row_text(TableText& t, PresetText& out) {
  int32_t* v = out.values;
  const auto pair = [&](int32_t& id, int32_t& tune) { return t.based(id) && t.lit(" ") && t.based(tune); };
  if (!t.lit("(vantoor (id ") || !t.decimal(out.id) || !t.lit(")") || !t.sep() || !t.lit("(name ")) return false;
  // A string names the row; an atom (nil) leaves it unnamed.
  bool plain = true;
  out.named = t.p != t.end && *t.p == '"';
  if (!(out.named ? t.string(out.name, plain) : t.skip_atom()) || !plain) return false;
  if (!t.lit(")") || !t.sep() || !t.lit("(unused_00 ") || !t.skip_atom() || !t.lit(")") || !t.sep() ||
      !t.lit("(body ") || !pair(v[0], v[1]) || !t.lit(")") || !t.sep() || !t.lit("(leg ") || !pair(v[2], v[3]) ||
      !t.lit(")") || !t.sep() || !t.lit("(weapon (arm_a ") || !pair(v[4], v[5]) || !t.lit(") (arm_b ") ||
      !pair(v[6], v[7]) || !t.lit(") (back_a ") || !pair(v[8], v[9]) || !t.lit(") (back_b ") || !pair(v[10], v[11]) ||
      !t.lit("))") || !t.sep() || !t.lit("(chip ") || !pair(v[12], v[13]) || !t.lit(")") || !t.sep() ||
      !t.lit("(color ") || !t.decimal(v[14]) || !t.lit(")") || !t.sep() || !t.lit("(sticker ") || !t.decimal(v[15]) ||
      !t.lit(")") || !t.sep() || !t.lit("(option ") || !t.based(v[16]))
    return false;
  for (int k = 17; k < 26; ++k)
    if (!t.lit(" ") || !t.based(v[k])) return false;
  return t.lit("))") && out.id >= 0 && out.id <= kPartsMaxId;
}

// A row into the catalogue as read_presets stores one of its layout.
void preset_row_store(PartsCatalog& c, const PresetText& in, const Reader& r) {
  BuildRow* row = text_row_for(c.vantoors, in.id, r.file);
  if (in.named) name_from_text(row->name, in.name, r);
  const int32_t* v = in.values;
  int32_t* const pairs[7][2] = {{&row->body, &row->body_tune},     {&row->leg, &row->leg_tune},
                                {&row->arm_a, &row->arm_a_tune},   {&row->arm_b, &row->arm_b_tune},
                                {&row->back_a, &row->back_a_tune}, {&row->back_b, &row->back_b_tune},
                                {&row->chip, &row->chip_tune}};
  for (int k = 0; k < 7; ++k) {
    *pairs[k][0] = v[2 * k];
    *pairs[k][1] = v[2 * k + 1];
  }
  row->colour = v[14];
  row->sticker = v[15];
  std::copy(v + 16, v + 26, row->options);
}

// The preset file into a catalogue with no presets yet; false, with none
// read, for text left to the parse.
bool read_presets_text(PartsCatalog& c, std::string_view text, const Reader& r) {
  if (!c.vantoors.empty()) return false;
  // Room for as many rows as the text can hold, none moved as it grows.
  constexpr std::string_view kLeastRow =
      "(vantoor (id 0) (name x) (unused_00 0) (body 0 0) (leg 0 0) (weapon (arm_a 0 0) (arm_b 0 0) (back_a 0 0) "
      "(back_b 0 0)) (chip 0 0) (color 0) (sticker 0) (option 0 0 0 0 0 0 0 0 0 0))";
  c.vantoors.reserve(text.size() / kLeastRow.size());
  TableText t{text.data(), text.data() + text.size()};
  PresetText row;
  while (t.gap() && t.p != t.end) {
    if (!preset_row_text(t, row)) {
      c.vantoors.clear();
      return false;
    }
    preset_row_store(c, row, r);
  }
  if (t.p == t.end) return true;
  c.vantoors.clear();
  return false;
}

// An identity row in kIdentityRow's layout: its id and sprite.
bool identity_row_text(TableText& t, int32_t& id, int32_t& sprite) {
  if (!t.lit("(identity (id ") || !t.decimal(id) || !t.lit(")") || !t.sep() || !t.lit("(name ") || !t.skip_string() ||
      !t.lit(")") || !t.sep() || !t.lit("(name_en ") || !t.skip_string() || !t.lit(")") || !t.sep() ||
      !t.lit("(sprite ") || !t.decimal(sprite) || !t.lit(")") || !t.sep() || !t.lit("(unused_0a ") || !t.skip_atom() ||
      !t.lit(")") || !t.sep() || !t.lit("(kind ") || !t.skip_atom())
    return false;
  return t.lit("))") && id >= 0 && id <= kPartsMaxId;
}

// The identity file into a catalogue with no identities yet; false, with
// none read, for text left to the parse.
bool read_identities_text(PartsCatalog& c, std::string_view text, const Reader& r) {
  if (!c.identity_sprites.empty()) return false;
  constexpr std::string_view kLeastRow =
      "(identity (id 0) (name \"\") (name_en \"\") (sprite 0) (unused_0a 0) (kind 0))";
  c.identity_sprites.reserve(text.size() / kLeastRow.size());
  TableText t{text.data(), text.data() + text.size()};
  int32_t id, sprite;
  while (t.gap() && t.p != t.end) {
    if (!identity_row_text(t, id, sprite)) {
      c.identity_sprites.clear();
      return false;
    }
    *text_row_for(c.identity_sprites, id, r.file) = sprite;
  }
  if (t.p == t.end) return true;
  c.identity_sprites.clear();
  return false;
}

// The part and paint files as the tables write them: every row the same
// key lists in the same order, the catalogue's among the rest. A layout
// names each key list and how its values are read; a row takes only text
// in it, each key there once, so the row's lists are the ones the parse's
// key search finds, and each value goes through the rule its node reader
// gives it.
enum class Take : uint8_t {
  kSkip,     // atoms and lists of atoms no field reads
  kId,       // one short decimal (keyed_decimal) in 0..kPartsMaxId
  kName,     // one plain string, or an atom for no name
  kBased,    // an atom as based_int reads it, any atoms after it
  kDecimal,  // a short decimal as keyed_decimal reads it, any atoms after it
  kCurve,    // one (curve base at_mid at_max mid negative) of atoms
  kFloat,    // one atom as sexp_decimal_float reads it
};
struct KeyTake {
  std::string_view key;
  Take take;
  uint8_t slot = 0;  // of ints or curves
};

struct PartRowText {
  int32_t id = 0;
  bool named = false;
  std::string_view name;
  int32_t ints[8] = {};
  float real = 0;
  struct Curve {
    double reals[3];
    int32_t mid, negative;
  } curves[6] = {};
};

// The values of one key list of the layout, up to its ')'.
template <Take kTake, uint8_t kSlot>
[[gnu::always_inline]] inline bool part_values_text(TableText& t, PartRowText& out) {
  std::string_view a;
  const auto rest = [&] {  // atoms after value 0, which no reader reads
    while (t.p != t.end && *t.p == ' ')
      if (!t.lit(" ") || !t.long_atom(a)) return false;
    return true;
  };
  if constexpr (kTake == Take::kSkip) {
    return t.skip_values();
  } else if constexpr (kTake == Take::kId) {
    return t.decimal(out.id) && out.id >= 0 && out.id <= kPartsMaxId;
  } else if constexpr (kTake == Take::kName) {
    bool plain = true;
    out.named = t.p != t.end && *t.p == '"';
    return (out.named ? t.string(out.name, plain) : t.long_atom(a)) && plain;
  } else if constexpr (kTake == Take::kBased) {
    return t.based(out.ints[kSlot]) && rest();
  } else if constexpr (kTake == Take::kDecimal) {
    return t.decimal(out.ints[kSlot]) && rest();
  } else if constexpr (kTake == Take::kCurve) {
    PartRowText::Curve& c = out.curves[kSlot];
    if (!t.lit("(") || !t.long_atom(a)) return false;
    for (double& d : c.reals)
      if (!t.lit(" ") || !t.real(d)) return false;
    return t.lit(" ") && t.based(c.mid) && t.lit(" ") && t.based(c.negative) && t.lit(")");
  } else {
    if (!t.long_atom(a)) return false;
    out.real = sexp_decimal_float_text(a).value_or(0.0f);
    return true;
  }
}

// "(KEY " of a layout's key list, for one compare.
template <size_t N>
struct Opening {
  char s[N + 1] = {};
};
template <const auto& layout, size_t K>
constexpr auto kOpening = [] {
  constexpr std::string_view key = layout[K].key;
  Opening<key.size() + 2> o;
  o.s[0] = '(';
  for (size_t i = 0; i < key.size(); ++i) o.s[i + 1] = key[i];
  o.s[key.size() + 1] = ' ';
  return o;
}();

// One row of the layout, its key lists unrolled.
template <const auto& layout>
bool part_row_text(TableText& t, std::string_view head, PartRowText& out) {
  if (!t.lit("(") || !t.word(head)) return false;
  const bool ok = [&]<size_t... K>(std::index_sequence<K...>) {
    return ((t.sep() && t.lit(kOpening<layout, K>.s) && part_values_text<layout[K].take, layout[K].slot>(t, out) &&
             t.lit(")")) &&
            ...);
  }
  (std::make_index_sequence<layout.size()>{});
  return ok && t.lit(")");
}

// A curve as parts_read_curve reads one in a run.
void curve_from_text(StatCurve& out, const PartRowText::Curve& in, uint8_t kind) {
  out = StatCurve{};
  out.kind = kind;
  double* reals[3] = {&out.base, &out.at_mid, &out.at_max};
  for (int k = 0; k < 3; ++k) *reals[k] = kind == StatCurve::kSingle ? to_single(in.reals[k]) : in.reals[k];
  out.mid = in.mid;
  out.negative = in.negative;
}

// The row of a read id, fresh (each reader sets every field of its row),
// with the row's name.
template <class T>
T& part_row_from_text(std::vector<T>& table, const PartRowText& in, const Reader& r) {
  T* row = text_row_for(table, in.id, r.file);
  if (in.named) name_from_text(row->name, in.name, r);
  return *row;
}

// A part file into its table, empty before; false, with no row read, for
// text left to the parse.
template <const auto& layout, class T, class Store>
bool read_part_rows_text(std::vector<T>& table, std::string_view text, std::string_view head, const Reader& r,
                         Store store) {
  if (!table.empty()) return false;
  // Room for as many rows as the text can hold, none moved as it grows.
  static constexpr size_t kLeastRow = [] {
    size_t n = 2;                                                                               // the row's parentheses
    for (const KeyTake& k : layout) n += k.key.size() + 4 + (k.take == Take::kCurve ? 12 : 0);  // " (key v)", a curve's
    return n;
  }();
  table.reserve(text.size() / kLeastRow);
  TableText t{text.data(), text.data() + text.size()};
  PartRowText row;
  while (t.gap() && t.p != t.end) {
    if (!part_row_text<layout>(t, head, row)) {
      table.clear();
      return false;
    }
    store(part_row_from_text(table, row, r), row);
  }
  if (t.p == t.end) return true;
  table.clear();
  return false;
}

constexpr Take kS = Take::kSkip;
constexpr std::array<KeyTake, 7> kBodyLayout = {{{"id", Take::kId},
                                                 {"name", Take::kName},
                                                 {"body_class", Take::kBased, 0},
                                                 {"durability", Take::kCurve, 0},
                                                 {"weight", Take::kCurve, 1},
                                                 {"sockets", Take::kCurve, 2},
                                                 {"price", Take::kCurve, 3}}};
constexpr std::array<KeyTake, 16> kLegLayout = {{{"id", Take::kId},
                                                 {"name", Take::kName},
                                                 {"maker", Take::kBased, 0},
                                                 {"geometry", Take::kBased, 1},
                                                 {"durability", Take::kCurve, 0},
                                                 {"speed", Take::kCurve, 1},
                                                 {"jump", Take::kCurve, 2},
                                                 {"turn_deg", kS},
                                                 {"weight", Take::kCurve, 3},
                                                 {"capacity", Take::kCurve, 4},
                                                 {"landing", kS},
                                                 {"knockback_resist", kS},
                                                 {"price", Take::kCurve, 5},
                                                 {"dodge_ground", kS},
                                                 {"dodge_air", kS},
                                                 {"slide_decay", kS}}};
constexpr std::array<KeyTake, 37> kWeaponLayout = {{{"id", Take::kId},
                                                    {"name", Take::kName},
                                                    {"maker", Take::kBased, 0},
                                                    {"geometry", Take::kDecimal, 1},
                                                    {"weight", Take::kCurve, 0},
                                                    {"behavior", kS},
                                                    {"delivery", kS},
                                                    {"lock_rule", kS},
                                                    {"impact", kS},
                                                    {"impact_alt", kS},
                                                    {"muzzle_fx", kS},
                                                    {"shot_model", kS},
                                                    {"impact_fx", kS},
                                                    {"elevation_deg", kS},
                                                    {"refire_frames", kS},
                                                    {"shot_life", kS},
                                                    {"shot_speed", kS},
                                                    {"beam_length", kS},
                                                    {"beam_rate", kS},
                                                    {"spread_deg", kS},
                                                    {"turn_min_deg", kS},
                                                    {"turn_deg", kS},
                                                    {"shots_min", Take::kDecimal, 2},
                                                    {"shots", Take::kCurve, 1},
                                                    {"damage_min", Take::kDecimal, 3},
                                                    {"damage", Take::kCurve, 2},
                                                    {"blast_radius_end", kS},
                                                    {"blast_radius_start", kS},
                                                    {"impact_frames", kS},
                                                    {"impact_damage", kS},
                                                    {"resource_min", Take::kDecimal, 4},
                                                    {"resource", Take::kCurve, 3},
                                                    {"recharge_frames", Take::kCurve, 4},
                                                    {"stagger", kS},
                                                    {"knockback", kS},
                                                    {"break_chance", kS},
                                                    {"price", Take::kCurve, 5}}};
constexpr std::array<KeyTake, 17> kChipLayout = {{{"id", Take::kId},
                                                  {"name", Take::kName},
                                                  {"style", Take::kDecimal, 0},
                                                  {"weight", Take::kCurve, 0},
                                                  {"bark_profile", kS},
                                                  {"family", Take::kDecimal, 1},
                                                  {"lock_kind_a", Take::kDecimal, 2},
                                                  {"lock_range_a", Take::kCurve, 1},
                                                  {"lock_rate", kS},
                                                  {"lock_kind_b", Take::kDecimal, 3},
                                                  {"lock_range_b", Take::kCurve, 2},
                                                  {"lock_time", kS},
                                                  {"lock_hit", kS},
                                                  {"crit_chance", Take::kCurve, 3},
                                                  {"shield_chance", Take::kCurve, 4},
                                                  {"break_resist", kS},
                                                  {"price", Take::kCurve, 5}}};
constexpr std::array<KeyTake, 14> kOptionLayout = {{{"id", Take::kId},
                                                    {"name", Take::kName},
                                                    {"style", Take::kDecimal, 0},
                                                    {"durability", Take::kDecimal, 1},
                                                    {"weight", Take::kFloat},
                                                    {"sockets", Take::kDecimal, 2},
                                                    {"crit_chance", kS},
                                                    {"break_resist", kS},
                                                    {"unused_1c", kS},
                                                    {"laser_reduction", Take::kDecimal, 3},
                                                    {"unused_21", kS},
                                                    {"camo_frames", Take::kDecimal, 4},
                                                    {"camo_recharge", Take::kDecimal, 5},
                                                    {"price", Take::kDecimal, 6}}};
constexpr std::array<KeyTake, 4> kPaintLayout = {
    {{"id", Take::kId}, {"name", Take::kName}, {"selector", Take::kDecimal, 0}, {"price", Take::kDecimal, 1}}};

// Each row's fields as its file's node reader sets them.
bool read_parts_text(PartsCatalog& c, PartsFile file, std::string_view text, const Reader& r) {
  using Row = PartRowText;
  const auto weapons = [&](std::vector<PartsCatalog::WeaponRow>& table) {
    return read_part_rows_text<kWeaponLayout>(table, text, "weapon", r, [](PartsCatalog::WeaponRow& w, const Row& v) {
      w.maker = v.ints[0];
      w.geometry = v.ints[1];
      curve_from_text(w.weight, v.curves[0], StatCurve::kSingle);
      curve_from_text(w.shots, v.curves[1], StatCurve::kDouble);
      curve_from_text(w.damage, v.curves[2], StatCurve::kDouble);
      curve_from_text(w.resource, v.curves[3], StatCurve::kDouble);
      curve_from_text(w.recharge_frames, v.curves[4], StatCurve::kDouble);
      curve_from_text(w.price, v.curves[5], StatCurve::kWhole);
      w.shots_min = v.ints[2];
      w.damage_min = v.ints[3];
      w.resource_min = v.ints[4];
    });
  };
  const auto paints = [&](std::vector<PartsCatalog::PaintRow>& table, std::string_view head) {
    return read_part_rows_text<kPaintLayout>(table, text, head, r, [](PartsCatalog::PaintRow& p, const Row& v) {
      p.selector = v.ints[0];
      p.price = v.ints[1];
    });
  };
  switch (file) {
    case kFileBodies:
      return read_part_rows_text<kBodyLayout>(c.bodies, text, "body", r, [](PartsCatalog::BodyRow& b, const Row& v) {
        b.body_class = v.ints[0];
        curve_from_text(b.durability, v.curves[0], StatCurve::kWhole);
        curve_from_text(b.weight, v.curves[1], StatCurve::kSingle);
        curve_from_text(b.sockets, v.curves[2], StatCurve::kDouble);
        curve_from_text(b.price, v.curves[3], StatCurve::kWhole);
      });
    case kFileLegs:
      return read_part_rows_text<kLegLayout>(c.legs, text, "leg", r, [](PartsCatalog::LegRow& l, const Row& v) {
        l.maker = v.ints[0];
        l.geometry = v.ints[1];
        curve_from_text(l.durability, v.curves[0], StatCurve::kWhole);
        curve_from_text(l.speed, v.curves[1], StatCurve::kSingle);
        curve_from_text(l.jump, v.curves[2], StatCurve::kSingle);
        curve_from_text(l.weight, v.curves[3], StatCurve::kSingle);
        curve_from_text(l.capacity, v.curves[4], StatCurve::kSingle);
        curve_from_text(l.price, v.curves[5], StatCurve::kWhole);
      });
    case kFileArmWeapons:
      return weapons(c.arm_weapons);
    case kFileBackWeapons:
      return weapons(c.back_weapons);
    case kFileChips:
      return read_part_rows_text<kChipLayout>(c.chips, text, "chip", r, [](PartsCatalog::ChipRow& k, const Row& v) {
        k.style = v.ints[0];
        k.family = v.ints[1];
        k.lock_kind_a = v.ints[2];
        k.lock_kind_b = v.ints[3];
        curve_from_text(k.weight, v.curves[0], StatCurve::kSingle);
        curve_from_text(k.lock_range_a, v.curves[1], StatCurve::kDouble);
        curve_from_text(k.lock_range_b, v.curves[2], StatCurve::kDouble);
        curve_from_text(k.crit_chance, v.curves[3], StatCurve::kSingle);
        curve_from_text(k.shield_chance, v.curves[4], StatCurve::kSingle);
        curve_from_text(k.price, v.curves[5], StatCurve::kWhole);
      });
    case kFileOptions:
      return read_part_rows_text<kOptionLayout>(c.options, text, "option", r,
                                                [](PartsCatalog::OptionRow& o, const Row& v) {
                                                  o.style = v.ints[0];
                                                  o.durability = v.ints[1];
                                                  o.weight = v.real;
                                                  o.sockets = v.ints[2] & 0xFF;
                                                  o.laser_reduction = v.ints[3] & 0xFF;
                                                  o.camo_frames = v.ints[4];
                                                  o.camo_recharge = v.ints[5];
                                                  o.price = v.ints[6];
                                                });
    case kFileColours:
      return paints(c.colours, "color");
    case kFileStickers:
      return paints(c.stickers, "sticker");
    default:
      return false;
  }
}

// A stock row, (HEAD (id N) (items (A B) ...)), as read_stock reads it:
// each pair's values as based_int reads them, into the list of its id,
// which it starts over. Other rows (the dealers') are rows of key lists no
// field reads.
bool stock_row_text(TableText& t, PartsCatalog& c, const Reader& r) {
  std::vector<StockList>* table = nullptr;
  if (t.lit("(parts"))
    table = &c.parts_stock;
  else if (t.lit("(chip"))
    table = &c.chip_stock;
  else if (t.lit("(vantoor"))
    table = &c.vantoor_stock;
  if (table == nullptr) {
    std::string_view head;
    return t.lit("(") && t.long_atom(head) && t.skip_row_rest();
  }
  int32_t id;
  if (!t.sep() || !t.lit("(id ") || !t.decimal(id) || id < 0 || id > kPartsMaxId || !t.lit(")") || !t.sep() ||
      !t.lit("(items"))
    return false;
  // Pairs gathered on the stack, the list made in one allocation.
  constexpr size_t kShort = 32;
  StockPair pairs[kShort];
  size_t n = 0;
  StockList longer;
  while (t.lit(" (")) {
    StockPair q;
    if (!t.based(q.id) || !t.lit(" ") || !t.based(q.tune) || !t.lit(")")) return false;
    if (n == kShort) [[unlikely]] {
      longer.insert(longer.end(), pairs, pairs + n);
      n = 0;
    }
    pairs[n++] = q;
  }
  if (!t.lit("))")) return false;
  StockList& list = *row_for(*table, std::optional<int32_t>(id), r.file);
  if (longer.empty()) {
    list.assign(pairs, pairs + n);
  } else {
    longer.insert(longer.end(), pairs, pairs + n);
    list = std::move(longer);
  }
  return true;
}

// The shop stock file into a catalogue with none of its lists yet; false,
// with none read, for text left to the parse.
bool read_stock_text(PartsCatalog& c, std::string_view text, const Reader& r) {
  if (!c.parts_stock.empty() || !c.chip_stock.empty() || !c.vantoor_stock.empty()) return false;
  TableText t{text.data(), text.data() + text.size()};
  const auto drop = [&] {
    c.parts_stock.clear(), c.chip_stock.clear(), c.vantoor_stock.clear();
    return false;
  };
  while (t.gap() && t.p != t.end)
    if (!stock_row_text(t, c, r)) return drop();
  return t.p == t.end || drop();
}

bool read_text(PartsCatalog& c, PartsFile file, std::string_view text, const Reader& r) {
  if (file == kFileVantoors) return read_presets_text(c, text, r);
  if (file == kFileIdentities) return read_identities_text(c, text, r);
  if (file == kFileShopStock) return read_stock_text(c, text, r);
  return read_parts_text(c, file, text, r);
}

constexpr std::array<const char*, kPartsFileCount> kFileNames = {
    "tables/bodies.sexp",     "tables/legs.sexp",       "tables/arm_weapons.sexp", "tables/back_weapons.sexp",
    "tables/chips.sexp",      "tables/options.sexp",    "tables/colors.sexp",      "tables/stickers.sexp",
    "tables/identities.sexp", "tables/shop_stock.sexp", "tables/vantoors.sexp"};

// ---- queries ----

bool item_kind_in(const InventoryItem& item, std::initializer_list<int32_t> kinds) {
  if (item.part == -1) return false;
  return std::find(kinds.begin(), kinds.end(), item.kind) != kinds.end();
}

}  // namespace

// ---- the readers ----

const char* parts_file_name(PartsFile file) { return kFileNames[static_cast<size_t>(file)]; }

// The font's glyph rows as the font file writes them, (glyph CODE "C"
// (sjis V) (cell X Y) (left L) (advance A)), among rows no reader reads
// (the atlas'): the code and the Shift-JIS value through sexp_base0_int,
// as parts_read_glyph_table reads them.
bool parts_read_glyph_text(PartsGlyphTable& table, std::string_view text) {
  if (!table.empty()) return false;
  TableText t{text.data(), text.data() + text.size()};
  const auto glyph = [&] {
    std::string_view code, sjis;
    if (!t.sep() || !t.long_atom(code) || !t.sep() || !t.skip_string() || !t.sep() || !t.lit("(sjis ") ||
        !t.long_atom(sjis) || !t.lit(")") || !t.sep() || !t.lit("(cell ") || !t.skip_values() || !t.lit(")") ||
        !t.sep() || !t.lit("(left ") || !t.skip_values() || !t.lit(")") || !t.sep() || !t.lit("(advance ") ||
        !t.skip_values() || !t.lit("))"))
      return false;
    const int64_t at = sexp_base0_int(code).value;
    if (at < 0 || at > kMaxGlyphCode) return true;
    if (table.size() <= static_cast<size_t>(at)) table.resize(static_cast<size_t>(at) + 1, 0);
    table[static_cast<size_t>(at)] = static_cast<uint16_t>(sexp_base0_int(sjis).value);
    return true;
  };
  while (t.gap() && t.p != t.end) {
    std::string_view head;
    if (!t.lit("(") || !t.long_atom(head) || !(head == "glyph" ? glyph() : t.skip_row_rest())) {
      table.clear();
      return false;
    }
  }
  if (t.p == t.end) return true;
  table.clear();
  return false;
}

void parts_read_glyph_table(PartsGlyphTable& table, const SexpDocument& doc) {
  fight_tables::for_each_form(doc, "glyph", [&](SexpRef form) {
    const int64_t code = sexp_base0_int(sexp_text(sexp_arg(form, 0))).value;
    if (code < 0 || code > kMaxGlyphCode) return;
    const auto at = static_cast<size_t>(code);
    if (table.size() <= at) table.resize(at + 1, 0);
    table[at] = static_cast<uint16_t>(sexp_base0_int(sexp_text(sexp_find_arg(form, "sjis", 0))).value);
  });
}

namespace {

void read_file(PartsCatalog& c, PartsFile file, const SexpDocument& doc, const Reader& r) {
  switch (file) {
    case kFileBodies:
      return read_bodies(c, doc, r);
    case kFileLegs:
      return read_legs(c, doc, r);
    case kFileArmWeapons:
      return read_weapons(c.arm_weapons, doc, r);
    case kFileBackWeapons:
      return read_weapons(c.back_weapons, doc, r);
    case kFileChips:
      return read_chips(c, doc, r);
    case kFileOptions:
      return read_options(c, doc, r);
    case kFileColours:
      return read_paints(c.colours, "color", doc, r);
    case kFileStickers:
      return read_paints(c.stickers, "sticker", doc, r);
    case kFileIdentities:
      return read_identities(c, doc, r);
    case kFileShopStock:
      return read_stock(c, doc, r);
    case kFileVantoors:
      return read_presets(c, doc, r);
    case kPartsFileCount:
      return;
  }
}

}  // namespace

void parts_read_file(PartsCatalog& c, PartsFile file, const SexpDocument& doc, const Ui& ui,
                     const PartsGlyphTable& glyphs) {
  read_file(c, file, doc, Reader{ui, glyphs, parts_file_name(file)});
}

bool parts_read_text(PartsCatalog& c, PartsFile file, std::string_view text, const Ui& ui,
                     const PartsGlyphTable& glyphs) {
  return read_text(c, file, text, Reader{ui, glyphs, parts_file_name(file)});
}

bool PartsCatalog::load(Ui& ui, std::string& error) {
  loaded = false;
  PartsGlyphTable glyphs;
  // ui_read_packed_file's steps, the font's text tried first; without the
  // font every name is full-width spaces.
  if (PackFile* pack = ui.pack_for_file(kFontFile)) {
    const PackEntry* e = pack->find_named(PACK_SEXP_TABLE, kFontFile);
    SexpDocument font;
    std::string ignored;
    if (!(e && parts_read_glyph_text(
                   glyphs, {reinterpret_cast<const char*>(pack->entry_data(*e)), static_cast<size_t>(e->data_size)})) &&
        pack->read_sexp_table(kFontFile, font, ignored))
      parts_read_glyph_table(glyphs, font);
  }
  // The shop stock's three row heads are read from one parse of its file.
  // One Reader for every file: its ASCII glyphs looked up once a load.
  Reader r{ui, glyphs, nullptr};
  for (int32_t f = 0; f < kPartsFileCount; ++f) {
    const auto file = static_cast<PartsFile>(f);
    const std::string name = parts_file_name(file);
    r.file = parts_file_name(file);
    // ui_read_packed_file's steps, the file's text tried first.
    PackFile* pack = ui.pack_for_file(name);
    if (!pack) {
      error = "no pack holds " + name;
      return false;
    }
    if (const PackEntry* e = pack->find_named(PACK_SEXP_TABLE, name);
        e && read_text(*this, file,
                       {reinterpret_cast<const char*>(pack->entry_data(*e)), static_cast<size_t>(e->data_size)}, r))
      continue;
    SexpDocument doc;
    if (!pack->read_sexp_table(name, doc, error)) return false;
    read_file(*this, file, doc, r);
  }
  loaded = true;
  return true;
}

// ---- curves ----

float StatCurve::at(int32_t tune) const {
  const double t = std::fabs(static_cast<double>(tune));
  const double f = tune >= 0 ? 1.0 : static_cast<double>(negative);
  double b = base, m = at_mid, x = at_max, span = at_max - at_mid;
  if (kind == kWhole) {
    // Whole numbers, subtracted signed: at_max below at_mid makes the top
    // of the curve fall rather than wrap.
    const int64_t bi = truncate_i64(base), mi = truncate_i64(at_mid), xi = truncate_i64(at_max);
    b = static_cast<double>(bi);
    m = static_cast<double>(mi);
    x = static_cast<double>(xi);
    span = static_cast<double>(xi) - static_cast<double>(mi);  // exact for the tables' whole numbers
  }
  double a;
  if (mid == 99) {
    a = t / 99.0 * m;
  } else if (mid == 0) {
    a = t / 99.0 * x;
  } else if (t < mid) {
    a = t / mid * m;
  } else {
    a = m + (t - mid) / (99.0 - mid) * span;
  }
  const double v = b + f * a;
  if (!(v == v)) return 0.0f;
  if (v > kCurveCap) return static_cast<float>(kCurveCap);
  if (v < -1.0) return 0.0f;
  const auto s = static_cast<float>(v);
  return s < 0.0f ? 0.0f : s;
}

// ---- rows ----

const PartsCatalog::BodyRow* PartsCatalog::body(int32_t id) const { return row_at(bodies, id); }
const PartsCatalog::LegRow* PartsCatalog::leg(int32_t id) const { return row_at(legs, id); }
const PartsCatalog::WeaponRow* PartsCatalog::weapon(int32_t kind, int32_t id) const {
  return row_at(kind == kPartArmWeapon ? arm_weapons : back_weapons, id);
}
const PartsCatalog::ChipRow* PartsCatalog::chip(int32_t id) const { return row_at(chips, id); }
const PartsCatalog::OptionRow* PartsCatalog::option(int32_t id) const { return row_at(options, id); }
const PartsCatalog::PaintRow* PartsCatalog::paint(int32_t kind, int32_t id) const {
  return row_at(kind == kPartColour ? colours : stickers, id);
}

const PartName* PartsCatalog::row(int32_t kind, int32_t id) const {
  auto name = [](const auto* r) -> const PartName* { return r ? &r->name : nullptr; };
  switch (kind) {
    case kPartBody:
      return name(body(id));
    case kPartLeg:
      return name(leg(id));
    case kPartArmWeapon:
    case kPartBackWeapon:
      return name(weapon(kind, id));
    case kPartChip:
      return name(chip(id));
    case kPartOption:
      return name(option(id));
    case kPartColour:
    case kPartSticker:
      return name(paint(kind, id));
    default:
      return nullptr;
  }
}

int32_t PartsCatalog::identity_sprite(int32_t id) const {
  if (id < 0 || static_cast<size_t>(id) >= identity_sprites.size()) return -1;
  return identity_sprites[static_cast<size_t>(id)];
}

// ---- one item ----

float PartsCatalog::item_weight(const InventoryItem& it) const {
  if (!item_kind_in(it, {0, 1, 2, 3, 4, 5})) return 0;
  switch (it.kind) {
    case kPartBody:
      return body(it.part) ? body(it.part)->weight.at(it.tune) : 0;
    case kPartLeg:
      return leg(it.part) ? leg(it.part)->weight.at(it.tune) : 0;
    case kPartArmWeapon:
    case kPartBackWeapon:
      return weapon(it.kind, it.part) ? weapon(it.kind, it.part)->weight.at(it.tune) : 0;
    case kPartChip:
      return chip(it.part) ? chip(it.part)->weight.at(it.tune) : 0;
    default:
      return option(it.part) ? option(it.part)->weight : 0;
  }
}

float PartsCatalog::item_durability(const InventoryItem& it) const {
  if (!item_kind_in(it, {0, 1, 5})) return 0;
  if (it.kind == kPartBody) return body(it.part) ? body(it.part)->durability.at(it.tune) : 0;
  if (it.kind == kPartLeg) return leg(it.part) ? leg(it.part)->durability.at(it.tune) : 0;
  return option(it.part) ? static_cast<float>(option(it.part)->durability) : 0;
}

float PartsCatalog::item_capacity(const InventoryItem& it) const {
  const PartsCatalog::LegRow* r = item_kind_in(it, {1}) ? leg(it.part) : nullptr;
  return r ? r->capacity.at(it.tune) : 0;
}
float PartsCatalog::item_speed(const InventoryItem& it) const {
  const PartsCatalog::LegRow* r = item_kind_in(it, {1}) ? leg(it.part) : nullptr;
  return r ? r->speed.at(it.tune) : 0;
}
float PartsCatalog::item_jump(const InventoryItem& it) const {
  const PartsCatalog::LegRow* r = item_kind_in(it, {1}) ? leg(it.part) : nullptr;
  return r ? r->jump.at(it.tune) : 0;
}
int32_t PartsCatalog::item_sockets(const InventoryItem& it) const {
  const PartsCatalog::BodyRow* r = item_kind_in(it, {0}) ? body(it.part) : nullptr;
  return r ? truncate_figure(r->sockets.at(it.tune)) : 0;
}

float PartsCatalog::item_resource(const InventoryItem& it) const {
  const PartsCatalog::WeaponRow* r = item_kind_in(it, {2, 3}) ? weapon(it.kind, it.part) : nullptr;
  return r ? std::max(r->resource.at(it.tune), static_cast<float>(r->resource_min)) : 0;
}
int32_t PartsCatalog::item_shots(const InventoryItem& it) const {
  const PartsCatalog::WeaponRow* r = item_kind_in(it, {2, 3}) ? weapon(it.kind, it.part) : nullptr;
  return r ? std::max(truncate_figure(r->shots.at(it.tune)), r->shots_min) : 0;
}
int32_t PartsCatalog::item_damage(const InventoryItem& it) const {
  const PartsCatalog::WeaponRow* r = item_kind_in(it, {2, 3}) ? weapon(it.kind, it.part) : nullptr;
  return r ? truncate_figure(r->damage.at(it.tune)) : 0;
}
int32_t PartsCatalog::item_recharge(const InventoryItem& it) const {
  const PartsCatalog::WeaponRow* r = item_kind_in(it, {2, 3}) ? weapon(it.kind, it.part) : nullptr;
  return r ? truncate_figure(r->recharge_frames.at(it.tune)) : 0;
}

int32_t PartsCatalog::item_option_sockets(const InventoryItem& it) const {
  const PartsCatalog::OptionRow* r = item_kind_in(it, {5}) ? option(it.part) : nullptr;
  return r ? std::max(1, r->sockets) : 0;
}
int32_t PartsCatalog::item_camo_frames(const InventoryItem& it) const {
  const PartsCatalog::OptionRow* r = item_kind_in(it, {5}) ? option(it.part) : nullptr;
  return r ? r->camo_frames : 0;
}
int32_t PartsCatalog::item_camo_recharge(const InventoryItem& it) const {
  const PartsCatalog::OptionRow* r = item_kind_in(it, {5}) ? option(it.part) : nullptr;
  return r ? r->camo_recharge : 0;
}
float PartsCatalog::item_laser_reduction(const InventoryItem& it) const {
  const PartsCatalog::OptionRow* r = item_kind_in(it, {5}) ? option(it.part) : nullptr;
  return r ? static_cast<float>(std::min(100, r->laser_reduction)) : 0;
}

int32_t parts_chip_family_sprite(const PartsCatalog& c, const InventoryItem& it) {
  const PartsCatalog::ChipRow* r = item_kind_in(it, {4}) ? c.chip(it.part) : nullptr;
  return r ? c.identity_sprite(r->family) : -1;
}
int32_t parts_color_sprite(const PartsCatalog& c, const InventoryItem& it) {
  const PartsCatalog::PaintRow* r = it.kind == kPartColour ? c.paint(kPartColour, it.part) : nullptr;
  return r ? r->selector + 3306 : -1;
}
int32_t parts_sticker_sprite(const PartsCatalog& c, const InventoryItem& it) {
  const PartsCatalog::PaintRow* r = it.kind == kPartSticker ? c.paint(kPartSticker, it.part) : nullptr;
  return r ? r->selector + 3361 : -1;
}

uint32_t PartsCatalog::part_class(int32_t kind, int32_t id) const {
  if (kind > kPartOption) return kClassAny;
  // The low byte of the row's class field; 8 without a row.
  auto mark = [](const auto* r, auto field) { return r ? static_cast<uint32_t>(r->*field) & 0xFF : kClassUnknown; };
  switch (kind) {
    case kPartBody:
      return mark(body(id), &BodyRow::body_class);
    case kPartLeg:
      return mark(leg(id), &LegRow::maker);
    case kPartArmWeapon:
    case kPartBackWeapon:
      return mark(weapon(kind, id), &WeaponRow::maker);
    case kPartChip:
      return mark(chip(id), &ChipRow::style);
    case kPartOption:
      return mark(option(id), &OptionRow::style);
    default:
      return kClassUnknown;
  }
}

// ---- whole machines ----

float parts_body_durability_floor(int32_t body_class) {
  static constexpr float kFloors[6] = {6000, 4500, 7500, 9000, 9000, 10500};
  return body_class >= 0 && body_class < 6 ? kFloors[body_class] : 100.0f;
}
float parts_leg_durability_floor() { return 100.0f; }

float PartsCatalog::build_weight(const BuildRow& b) const {
  float w = 0;
  if (const PartsCatalog::BodyRow* r = b.body == -1 ? nullptr : body(b.body)) w += r->weight.at(b.body_tune);
  if (const PartsCatalog::LegRow* r = b.leg == -1 ? nullptr : leg(b.leg)) w += r->weight.at(b.leg_tune);
  if (const PartsCatalog::ChipRow* r = b.chip == -1 ? nullptr : chip(b.chip)) w += r->weight.at(b.chip_tune);
  const std::pair<int32_t, int32_t> weapons[4] = {
      {b.arm_a, b.arm_a_tune}, {b.arm_b, b.arm_b_tune}, {b.back_a, b.back_a_tune}, {b.back_b, b.back_b_tune}};
  for (int32_t k = 0; k < 4; ++k)
    if (const PartsCatalog::WeaponRow* r =
            weapons[k].first == -1 ? nullptr : weapon(k < 2 ? kPartArmWeapon : kPartBackWeapon, weapons[k].first))
      w += r->weight.at(weapons[k].second);
  for (const int32_t o : b.options)
    if (const PartsCatalog::OptionRow* r = o == -1 ? nullptr : option(o)) w += r->weight;
  return w;
}

int32_t PartsCatalog::build_durability(const BuildRow& b) const {
  float a = 0, l = 0;
  if (const PartsCatalog::BodyRow* r = b.body == -1 ? nullptr : body(b.body))
    a = std::max(r->durability.at(b.body_tune), parts_body_durability_floor(r->body_class & 0xFF));
  if (const PartsCatalog::LegRow* r = b.leg == -1 ? nullptr : leg(b.leg))
    l = std::max(r->durability.at(b.leg_tune), parts_leg_durability_floor());
  // Options add their durability as unsigned numbers; summed in double
  // (exact far past 32 bits) and saturated, not wrapped.
  double d = static_cast<double>(a + l);
  for (const int32_t o : b.options)
    if (const PartsCatalog::OptionRow* r = o == -1 ? nullptr : option(o))
      d += static_cast<double>(static_cast<uint32_t>(r->durability));
  return saturate_i32(truncate_i64(d));
}

float PartsCatalog::garage_weight(const Garages& g, const Garage& garage) const {
  BuildRow b;
  garage_build_row(b, *this, g.items, garage);
  return build_weight(b);
}

float PartsCatalog::garage_durability(const Garages& g, const Garage& garage) const {
  BuildRow b;
  garage_build_row(b, *this, g.items, garage);
  return static_cast<float>(build_durability(b));
}

float PartsCatalog::garage_capacity(InventoryItems items, const Garage& garage) const {
  const InventoryItem* it = garage_slot_item(items, garage.leg);
  const PartsCatalog::LegRow* r = it ? leg(it->part) : nullptr;
  return r ? r->capacity.at(it->tune) : 0;
}

int32_t PartsCatalog::body_sockets(InventoryItems items, const Garage& garage) const {
  const InventoryItem* it = garage_slot_item(items, garage.body);
  const PartsCatalog::BodyRow* r = it ? body(it->part) : nullptr;
  return r ? truncate_figure(r->sockets.at(it->tune)) : 0;
}

namespace {

// f(option row) summed over a garage's ten option slots, in 64 bits and
// saturated to 32.
template <class F>
int32_t option_sum(const PartsCatalog& c, InventoryItems items, const Garage& garage, F f) {
  int64_t sum = 0;
  for (const int16_t slot : garage.option) {
    const InventoryItem* it = garage_slot_item(items, slot);
    if (const PartsCatalog::OptionRow* r = it ? c.option(it->part) : nullptr) sum += f(*r);
  }
  return saturate_i32(sum);
}

}  // namespace

int32_t PartsCatalog::sockets_used(InventoryItems items, const Garage& garage) const {
  return option_sum(*this, items, garage, [](const PartsCatalog::OptionRow& r) { return std::max(1, r.sockets); });
}
int32_t PartsCatalog::garage_camo_frames(InventoryItems items, const Garage& garage) const {
  return option_sum(*this, items, garage, [](const PartsCatalog::OptionRow& r) { return r.camo_frames; });
}
int32_t PartsCatalog::garage_camo_recharge(InventoryItems items, const Garage& garage) const {
  return option_sum(*this, items, garage, [](const PartsCatalog::OptionRow& r) { return r.camo_recharge; });
}
float PartsCatalog::garage_laser_reduction(InventoryItems items, const Garage& garage) const {
  const int32_t sum =
      option_sum(*this, items, garage, [](const PartsCatalog::OptionRow& r) { return r.laser_reduction; });
  return static_cast<float>(std::min(100, sum));
}

float PartsCatalog::sort_price(int32_t kind, int32_t id, int32_t tune) const {
  const auto level = static_cast<int8_t>(tune);
  switch (kind) {
    case kPartBody:
      return body(id) ? body(id)->price.at(level) : 0;
    case kPartLeg:
      return leg(id) ? leg(id)->price.at(level) : 0;
    case kPartArmWeapon:
    case kPartBackWeapon:
      return weapon(kind, id) ? weapon(kind, id)->price.at(level) : 0;
    case kPartChip:
      return chip(id) ? chip(id)->price.at(level) : 0;
    case kPartOption:
      return option(id) ? static_cast<float>(option(id)->price) : 0;
    case kPartColour:
    case kPartSticker:
      return paint(kind, id) ? static_cast<float>(paint(kind, id)->price) : 0;
    default:
      return 0;
  }
}

int32_t PartsCatalog::price(int32_t kind, int32_t id, int32_t tune) const {
  if (kind == kPartOption) return option(id) ? option(id)->price : 0;
  if (kind == kPartColour || kind == kPartSticker) return paint(kind, id) ? paint(kind, id)->price : 0;
  return truncate_figure(sort_price(kind, id, tune));
}

int32_t PartsCatalog::tune_cost(int32_t kind, int32_t id, int32_t from, int32_t to) const {
  const int64_t pf = price(kind, id, from), pt = price(kind, id, to);
  if (int64_t{from} * to < 0) return saturate_i32(pf + pt - 2 * int64_t{price(kind, id, 0)});
  return saturate_i32(pf > pt ? pf - pt : pt - pf);
}

int32_t PartsCatalog::build_price(const BuildRow& b) const {
  int64_t sum = int64_t{price(kPartBody, b.body, b.body_tune)} + price(kPartLeg, b.leg, b.leg_tune) +
                price(kPartArmWeapon, b.arm_a, b.arm_a_tune) + price(kPartArmWeapon, b.arm_b, b.arm_b_tune) +
                price(kPartBackWeapon, b.back_a, b.back_a_tune) + price(kPartBackWeapon, b.back_b, b.back_b_tune) +
                price(kPartChip, b.chip, b.chip_tune) + price(kPartColour, b.colour, 0) +
                price(kPartSticker, b.sticker, 0);
  for (const int32_t o : b.options) sum += price(kPartOption, o, 0);
  return saturate_i32(sum);
}

uint32_t PartsCatalog::garage_class(InventoryItems items, const Garage& garage) const {
  uint32_t c = kClassAny;
  if (const InventoryItem* it = garage_slot_item(items, garage.body)) {
    c = part_class(kPartBody, it->part);
    if (c == kClassUnknown) c = kClassAny;
  }
  const std::pair<int32_t, int16_t> rest[5] = {{kPartLeg, garage.leg},
                                               {kPartArmWeapon, garage.arm[0]},
                                               {kPartArmWeapon, garage.arm[1]},
                                               {kPartBackWeapon, garage.back[0]},
                                               {kPartBackWeapon, garage.back[1]}};
  for (const auto& [kind, slot] : rest) {
    const InventoryItem* it = garage_slot_item(items, slot);
    if (!it || c != kClassAny) continue;
    const uint32_t mark = part_class(kind, it->part);
    if (mark != kClassUnknown) c = mark;
  }
  return c;
}
