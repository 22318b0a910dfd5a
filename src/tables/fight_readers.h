// What the fight-side loaders share: numbers converted once at load (C
// integer text saturating to 32 bits, 16.16 as sexp_atom_to_fixed, radians
// to world angles), level curves, fixed curves and the walk over a table's
// rows by head word.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "src/world/battle_data.h"

namespace fight_tables {

// Successive children of a list from child `from` on, each walked to once:
// take() gives what sexp_child(list, from), sexp_child(list, from + 1) ...
// give, none past the end. The first `count` come by index where they lie
// in a run (lsexp::sexp_children_in_run).
struct ChildWalk {
  lsexp::SexpRef at;
  uint32_t run = lsexp::SEXP_NONE;
  uint32_t left = 0;
  lsexp::SexpRef take() {
    if (left > 0) {
      const lsexp::SexpRef r{at.storage, static_cast<int32_t>(run++)};
      if (--left == 0) at = lsexp::sexp_next(r);
      return r;
    }
    const lsexp::SexpRef r = at;
    at = lsexp::sexp_next(at);
    return r;
  }
  // node_int(take()), node_fixed(take()); nodes of the run read unchecked.
  int32_t take_int();
  Fixed take_fixed();

 private:
  template <class ByIndex, class ByRef>
  auto take_as(ByIndex by_index, ByRef by_ref);
};
inline ChildWalk walk_from(lsexp::SexpRef list, uint32_t from, uint32_t count = 0) {
  const uint32_t run = count ? lsexp::sexp_children_in_run(list, from, count) : lsexp::SEXP_NONE;
  if (run != lsexp::SEXP_NONE) return {{list.storage, -1}, run, count};
  return {lsexp::sexp_child(list, from)};
}

// The children after a list's head, by index: a parsed document's links
// are its own nodes or none, so only the list itself is checked. f(index,
// node) returns false to stop.
template <class F>
[[gnu::always_inline]] inline void for_each_child_node(lsexp::SexpRef list, F&& f) {
  const lsexp::SexpNode* n = lsexp::sexp_node_of(list);
  if (!n || n->kind != lsexp::SEXP_LIST || n->first_child == lsexp::SEXP_NONE) return;
  const lsexp::SexpNode* nodes = list.storage->nodes.data();
  for (uint32_t c = nodes[n->first_child].next_sibling; c != lsexp::SEXP_NONE; c = nodes[c].next_sibling)
    if (!f(c, nodes[c])) return;
}

// sexp_node_text, inline at every call: the loaders read every key and value
// through it, and the call cost more than its common case, a source text.
[[gnu::always_inline]] inline std::string_view node_text(const lsexp::ParseStorage& st, const lsexp::SexpNode& n) {
  const unsigned tag = n.kind | unsigned{n.pooled} << 8;
  if (tag - lsexp::SEXP_STRING <= 1u) [[likely]]
    return std::string_view(st.source.data() + n.offset, n.length);
  return lsexp::sexp_node_text_rest(st, n);
}

// The key of a (KEY ...) child as keyed lookup sees it: the head atom's
// text; false for atoms, strings, empty lists and lists headed otherwise.
[[gnu::always_inline]] inline bool node_key(const lsexp::ParseStorage& st, const lsexp::SexpNode& c,
                                            std::string_view& key) {
  if (c.kind != lsexp::SEXP_LIST || c.first_child == lsexp::SEXP_NONE) return false;
  const lsexp::SexpNode& head = st.nodes.data()[c.first_child];
  if (head.kind != lsexp::SEXP_ATOM) return false;
  key = node_text(st, head);
  return true;
}

// sexp_find: the first (KEY ...) child after the list's head, by one walk
// (the reader's per-list key index costs more than it saves on the rows
// the fight reads, each looked up a few times).
inline lsexp::SexpRef row_find(lsexp::SexpRef list, std::string_view key) {
  lsexp::SexpRef found{list.storage, -1};
  std::string_view k;
  for_each_child_node(list, [&](uint32_t c, const lsexp::SexpNode& n) {
    if (!node_key(*list.storage, n, k) || !lsexp::sexp_same_text(k, key)) return true;
    found.index = static_cast<int32_t>(c);
    return false;
  });
  return found;
}

// Up to nine decimal digits after an optional '-': their value, inside the
// 32-bit range as they stand; false for any other text. The short form of
// both number rules below; kStrtol also refuses a leading 0 before another
// digit, which strtol base 0 reads as octal.
// Inline at every call: the loaders read most of their values through it,
// and a call cost more than its common paths.
template <bool kStrtol = false>
[[gnu::always_inline]] inline bool short_decimal(std::string_view t, int32_t& out) {
  // Up to three characters, most of the values, without the loop; each
  // length in one test (a - 1 < 9: a leading digit 1-9).
  const auto* c = reinterpret_cast<const unsigned char*>(t.data());
  if (t.size() == 1) {
    out = static_cast<int32_t>(c[0] - unsigned{'0'});
    return c[0] - unsigned{'0'} < 10;
  }
  if (t.size() == 2) {
    const unsigned a = c[0] - unsigned{'0'}, b = c[1] - unsigned{'0'};
    out = c[0] == '-' ? -static_cast<int32_t>(b) : static_cast<int32_t>(a * 10 + b);
    return b < 10 && ((kStrtol ? a - 1 < 9 : a < 10) || c[0] == '-');
  }
  if (t.size() == 3) {
    const unsigned a = c[0] - unsigned{'0'}, b = c[1] - unsigned{'0'}, d = c[2] - unsigned{'0'};
    out = c[0] == '-' ? -static_cast<int32_t>(b * 10 + d) : static_cast<int32_t>(a * 100 + b * 10 + d);
    return b < 10 && d < 10 && ((kStrtol ? a - 1 < 9 : a < 10) || (c[0] == '-' && (!kStrtol || b != 0)));
  }
  const size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  if (t.size() == i || t.size() - i > 9 || (kStrtol && t.size() > i + 1 && t[i] == '0')) return false;
  int32_t v = 0;
  for (size_t k = i; k < t.size(); ++k) {
    const unsigned d = static_cast<unsigned char>(t[k]) - static_cast<unsigned>('0');
    if (d > 9) return false;
    v = v * 10 + static_cast<int32_t>(d);
  }
  out = i ? -v : v;
  return true;
}

// sexp_decimal_int's rule on a value node known to lie in the storage (one
// at an offset keyed_spans_in_order checked), its short form inline, without
// the walk to it.
[[gnu::always_inline]] inline std::optional<int32_t> value_decimal(lsexp::SexpRef v, const lsexp::SexpNode& n) {
  if (n.kind != lsexp::SEXP_ATOM) return std::nullopt;
  int32_t value;
  if (short_decimal(node_text(*v.storage, n), value)) return value;
  return lsexp::sexp_decimal_int(v);
}
inline std::optional<int32_t> value_decimal(lsexp::SexpRef v) {
  return value_decimal(v, v.storage->nodes.data()[v.index]);
}
// sexp_find_int's rule (lsexp::sexp_decimal_int) on value 0 of a found
// (KEY v ...).
inline std::optional<int32_t> keyed_decimal(lsexp::SexpRef keyed) {
  const lsexp::SexpRef v = lsexp::sexp_arg(keyed, 0);
  const lsexp::SexpNode* n = lsexp::sexp_node_of(v);
  if (n == nullptr) return std::nullopt;
  return value_decimal(v, *n);
}
inline std::optional<int32_t> row_find_int(lsexp::SexpRef list, std::string_view key) {  // sexp_find_int
  return keyed_decimal(row_find(list, key));
}
// row_find_int(row, "id") of a row whose (id N) comes first after its
// head, as the tables write every row: found without the walk and read
// inline, where the call and walk cost a loader's rows more than their
// values. Any other row takes row_find_int.
[[gnu::always_inline]] inline std::optional<int32_t> row_id(lsexp::SexpRef row) {
  const lsexp::SexpNode* n = lsexp::sexp_node_of(row);
  if (n && n->kind == lsexp::SEXP_LIST && n->first_child != lsexp::SEXP_NONE) {
    const lsexp::ParseStorage& st = *row.storage;
    const lsexp::SexpNode* nodes = st.nodes.data();
    const uint32_t c = nodes[n->first_child].next_sibling;
    std::string_view key;
    if (c != lsexp::SEXP_NONE && node_key(st, nodes[c], key) && lsexp::sexp_same_text(key, "id")) {
      const uint32_t v = nodes[nodes[c].first_child].next_sibling;  // value 0, as sexp_arg finds it
      if (v == lsexp::SEXP_NONE) return std::nullopt;
      return value_decimal(lsexp::SexpRef{row.storage, static_cast<int32_t>(v)}, nodes[v]);
    }
  }
  return row_find_int(row, "id");
}

// strtol base 0 of the node's text, saturated to 32 bits; 0 when missing.
int32_t node_int_text(std::string_view text);
// short_decimal where strtol base 0 reads the text alike: strtol reads a
// leading 0 as octal, so those are left to the library.
[[gnu::always_inline]] inline bool strtol_short_decimal(std::string_view t, int32_t& out) {
  return short_decimal<true>(t, out);
}
inline int32_t text_int(std::string_view t) {
  int32_t v;
  return strtol_short_decimal(t, v) ? v : node_int_text(t);
}
inline int32_t node_int(lsexp::SexpRef node) { return text_int(lsexp::sexp_text(node)); }
// node_int of a node whose index is known to lie in the storage (one that
// sexp_children_in_run gave, or a run from it): no bounds check.
inline int32_t node_int_in_run(const lsexp::ParseStorage& st, uint32_t index) {
  return text_int(node_text(st, st.nodes.data()[index]));
}
// strtoul base 0 of the node's text, saturated to 32 bits (a negative text
// reads as the huge value strtoul makes of it); 0 when missing.
uint32_t node_uint(lsexp::SexpRef node);
// [-]D*[.D*] of at most 16 characters past the sign, one pass over the text:
// its digits as one integer, the integer part's, and the digit counts;
// false for any other text (an empty one reads as no digits).
struct PlainDecimal {
  uint64_t digits = 0, whole = 0;
  size_t int_digits = 0, frac_digits = 0;
  bool negative = false;
};
inline bool plain_decimal(std::string_view t, PlainDecimal& out) {
  // The integer digits, then the fraction's, each in a loop of its own: no
  // per-character test for the point.
  const char* at = t.data();
  const char* const end = at + t.size();
  const bool negative = at != end && *at == '-';
  const char* const int_start = at + (negative ? 1 : 0);
  if (end - int_start > 16) return false;
  auto digits = [end](const char*& c, uint64_t& n) {
    for (unsigned d; c != end && (d = static_cast<unsigned char>(*c) - unsigned{'0'}) < 10; ++c) n = n * 10 + d;
  };
  uint64_t n = 0;
  at = int_start;
  digits(at, n);
  const uint64_t whole = n;
  const char* const point = at;
  if (at != end) {
    if (*at != '.') return false;
    digits(++at, n);
    if (at != end) return false;
  }
  out.digits = n;
  out.whole = whole;
  out.int_digits = static_cast<size_t>(point - int_start);
  out.frac_digits = point == end ? 0 : static_cast<size_t>(end - point - 1);
  out.negative = negative;
  return true;
}
// plain_decimal of a text of 1 to 8 characters held in the low bytes of
// `word` (the bytes past it anything), without a loop over the characters:
// the sign and the first point found by bit tests, the digits closed up
// over the point, padded with leading '0's, checked and converted eight at
// once (three multiplications). The same results as plain_decimal.
inline bool plain_decimal_word(uint64_t word, size_t size, PlainDecimal& out) {
  static_assert(std::endian::native == std::endian::little);
  constexpr uint64_t kOnes = 0x0101010101010101, kZeros = kOnes * '0';
  // The masks and shifts by a byte count come from tables (the shift by
  // 2^(8k) as a product): the baseline target shifts by a count only through
  // cl, a move and a dependency each, and this runs once a fixed value.
  static constexpr auto kBytes = [] {  // kBytes[k]: the low k bytes set
    std::array<uint64_t, 9> m{};
    for (size_t k = 1; k < 9; ++k) m[k] = ~uint64_t{0} >> (64 - 8 * k);
    return m;
  }();
  static constexpr auto kUp = [] {  // kUp[k]: 2^(8 (8 - k)), a shift up past k bytes
    std::array<uint64_t, 9> m{};
    for (size_t k = 1; k < 9; ++k) m[k] = uint64_t{1} << (8 * (8 - k));
    return m;
  }();
  word &= kBytes[size];
  const bool negative = (word & 0xFF) == '-';
  const uint64_t body = negative ? word >> 8 : word;  // zero past the text
  const size_t n = size - (negative ? 1 : 0);
  // The lowest zero byte of body ^ '.'s is the first point: bytes past the
  // text are zero, so never one, and a borrow only marks bytes above it.
  const uint64_t x = body ^ (kOnes * '.');
  const uint64_t points = (x - kOnes) & ~x & (kOnes * 0x80);
  // n where there is none. Texts with and without a point come mixed, so no
  // branch on it: the top bit set makes the count no test for zero (the
  // baseline target has no tzcnt), and the choices are selects.
  const size_t has_point = points != 0;
  const size_t first = static_cast<size_t>(std::countr_zero(points | uint64_t{1} << 63)) / 8;
  const size_t point = has_point ? first : n;
  const size_t count = n - has_point;
  out.negative = negative;
  out.int_digits = point;
  out.frac_digits = n - point - has_point;
  if (count == 0) {  // "-", ".", "-."
    out.digits = out.whole = 0;
    return true;
  }
  const uint64_t below = kBytes[first] | (uint64_t{0} - (1 - has_point));
  const uint64_t closed = (body & below) | ((body >> 8) & ~below);
  // The digits moved to the top, '0's below them.
  const uint64_t v = closed * kUp[count] | (kZeros & kBytes[8 - count]);
  // Every byte '0'..'9': its high half 3, and still 3 with 6 added.
  constexpr uint64_t kHigh = kOnes * 0xF0;
  if (((v & kHigh) | (((v + kOnes * 6) & kHigh) >> 4)) != kOnes * 0x33) return false;
  uint64_t d = v - kZeros;
  d = d * 10 + (d >> 8);  // byte pairs
  constexpr uint64_t kPairs = 0x000000FF000000FF;
  d = ((d & kPairs) * (100 + (uint64_t{1000000} << 32)) + ((d >> 16) & kPairs) * (1 + (uint64_t{10000} << 32))) >> 32;
  static constexpr uint32_t kPowers[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  out.digits = static_cast<uint32_t>(d);
  out.whole = out.digits / kPowers[out.frac_digits];
  return true;
}
// The eight bytes from a text of 1 to 8 characters on, where all eight lie
// in the document's source; false otherwise (a longer text, a pooled one,
// one at the source's very end).
inline bool text_word(const lsexp::ParseStorage* st, std::string_view t, uint64_t& word) {
  if (t.size() - 1 >= 8 || st == nullptr || st->source.size() < 8) return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(t.data()) - reinterpret_cast<uintptr_t>(st->source.data());
  if (at > st->source.size() - 8) return false;
  std::memcpy(&word, t.data(), 8);
  return true;
}
inline bool node_plain_decimal(const lsexp::ParseStorage* st, std::string_view t, PlainDecimal& out) {
  uint64_t word;
  return text_word(st, t, word) ? plain_decimal_word(word, t.size(), out) : plain_decimal(t, out);
}
// N x 10^-k in double for a plain decimal of at most 8 fraction digits.
inline double plain_decimal_value(const PlainDecimal& p) {
  static constexpr double kTenths[9] = {1, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};
  return static_cast<double>(p.digits) * kTenths[p.frac_digits];
}

// sexp_atom_to_fixed of a plain decimal [-]D+[.D*] with at most 7 integer
// and 8 fraction digits, x = N / 10^k, bit for bit without strtof: below
// 2^15 (past it the fixed value saturates whatever the float) x is no float
// halfway point (that needs 10^k x 2^25 >= 2^53), and one that x misses
// lies at least x / (10^k x 2^25) >= x / 2^51.6 away (below 2^24, halfway
// points are odd multiples of 2^(E-24) for x in [2^E, 2^E+1)). N x 10^-k in
// double is within x / 2^52 of x (two roundings of 2^-53), so it rounds to
// the float x rounds to: strtof's.
inline Fixed plain_decimal_fixed(const PlainDecimal& p) {
  // Whole numbers take the same steps, with no branch on them (texts with
  // and without a point come mixed): below 2^24 (seven digits) each is its
  // own float, times 1, and what follows gives n x 65536 saturated.
  const double v = plain_decimal_value(p);
  // sexp_float_to_fixed of that float without its bit work: the float
  // times 2^16 is exact in double, as is adding a half below 2^31, so the
  // truncation rounds the magnitude half up as it does; 2^31 and beyond
  // saturate.
  const double g = static_cast<double>(static_cast<float>(v)) * 65536.0;
  if (g >= 2147483648.0) return p.negative ? INT32_MIN : INT32_MAX;
  const auto mag = static_cast<int32_t>(static_cast<int64_t>(g + 0.5));
  return p.negative ? -mag : mag;
}
inline bool plain_decimal_is_fixed(const PlainDecimal& p) {  // what plain_decimal_fixed takes
  return p.int_digits != 0 && p.int_digits <= 7 && p.frac_digits <= 8;
}

// sexp_atom_to_fixed of the node, bit for bit; plain decimals skip strtof.
// `text` is the node's text.
inline Fixed text_fixed(lsexp::SexpRef node, std::string_view text) {
  // One to three characters, most whole numbers in the tables: exactly
  // their value times 2^16, as the steps below give them.
  int32_t whole;
  if (text.size() <= 3 && short_decimal(text, whole)) return whole * 65536;
  PlainDecimal p;
  if (!node_plain_decimal(node.storage, text, p) || !plain_decimal_is_fixed(p)) return lsexp::sexp_atom_to_fixed(node);
  return plain_decimal_fixed(p);
}

inline Fixed node_fixed(lsexp::SexpRef node) { return text_fixed(node, lsexp::sexp_text(node)); }
// node_fixed of a node known to lie in the storage (as node_int_in_run),
// inline. Nearly every value is a text of the source of one to eight
// characters: a short whole number as text_fixed reads it, any other with
// the eight bytes from its start read as one word, without the text's checks
// and the call. Anything else goes to text_fixed.
// The rest: a call of its own, so that the common path above calls nothing
// and saves no registers.
[[gnu::noinline]] inline Fixed node_fixed_of_text(lsexp::ParseStorage& st, uint32_t index) {
  return text_fixed({&st, static_cast<int32_t>(index)}, lsexp::sexp_node_text(st, st.nodes.data()[index]));
}
inline Fixed node_fixed_in_run(lsexp::ParseStorage& st, uint32_t index) {
  const lsexp::SexpNode& n = st.nodes.data()[index];
  const unsigned tag = n.kind | unsigned{n.pooled} << 8;  // as sexp_node_text: a source text
  if (tag - lsexp::SEXP_STRING > 1u) [[unlikely]]
    return node_fixed_of_text(st, index);
  const std::string_view text(st.source.data() + n.offset, n.length);
  int32_t whole;
  if (text.size() <= 3 && short_decimal(text, whole)) return whole * 65536;
  if (n.length - 1u < 8u && size_t{n.offset} + 8 <= st.source.size()) {
    uint64_t word;
    std::memcpy(&word, st.source.data() + n.offset, 8);
    PlainDecimal p;
    if (plain_decimal_word(word, n.length, p) && plain_decimal_is_fixed(p)) return plain_decimal_fixed(p);
  }
  return node_fixed_of_text(st, index);
}

template <class ByIndex, class ByRef>
[[gnu::always_inline]] inline auto ChildWalk::take_as(ByIndex by_index, ByRef by_ref) {
  if (left == 0) return by_ref(take());
  lsexp::ParseStorage& st = *at.storage;
  const uint32_t i = run;
  take();
  return by_index(st, i);
}
// Lambdas, not function pointers, so the readers inline.
inline int32_t ChildWalk::take_int() {
  return take_as([](lsexp::ParseStorage& st, uint32_t i) { return node_int_in_run(st, i); },
                 [](lsexp::SexpRef r) { return node_int(r); });
}
inline Fixed ChildWalk::take_fixed() {
  return take_as([](lsexp::ParseStorage& st, uint32_t i) { return node_fixed_in_run(st, i); },
                 [](lsexp::SexpRef r) { return node_fixed(r); });
}

float node_float(lsexp::SexpRef node);

// Value i after the key of (KEY v0 v1 ...) in the row; 0 when missing.
inline int32_t row_int_at(lsexp::SexpRef row, std::string_view key, uint32_t i) {
  return node_int(lsexp::sexp_arg(row_find(row, key), i));
}
inline int32_t row_int(lsexp::SexpRef row, std::string_view key) { return row_int_at(row, key, 0); }
inline Fixed row_fixed(lsexp::SexpRef row, std::string_view key) {
  return node_fixed(lsexp::sexp_arg(row_find(row, key), 0));
}

// (KEY (curve base at_mid at_max mid negative)); 0, 0, 0, 0, -1 when the key
// is missing or its value is no curve.
LevelCurve read_curve(lsexp::SexpRef row, std::string_view key);

// Radians in 16.16 to a world angle, rounded half away from zero.
Angle fixed_radians_to_angle(Fixed radians);

inline bool head_is(lsexp::SexpRef form, std::string_view head) {
  return lsexp::sexp_is_list(form) && lsexp::sexp_atom_is(lsexp::sexp_head(form), head);
}

// f(form) for every top-level form headed `head`, in file order.
template <class F>
void for_each_form(const lsexp::SexpDocument& doc, std::string_view head, F&& f) {
  if (!doc.storage) return;
  for (const uint32_t i : doc.forms) {
    const lsexp::SexpRef form{doc.storage.get(), static_cast<int32_t>(i)};
    if (head_is(form, head)) f(form);
  }
}

// A row's keys looked up in one walk along it: for each key, the row's first
// (KEY ...) child, as sexp_find finds it; none where the row has no such
// list. Made once per key list (a function's static).
template <size_t N>
class RowKeys {
 public:
  explicit RowKeys(const std::array<std::string_view, N>& keys) : keys_(keys) {
    // Each key in a slot by its length and end bytes, two a slot at most;
    // a key list that crowds a slot more (or has an empty key) is scanned
    // whole instead.
    slots_.fill(kNone);
    for (size_t i = 0; i < N; ++i) {
      if (keys[i].empty()) {
        scan_all_ = true;
        continue;
      }
      uint8_t* s = &slots_[2 * slot_of(keys[i])];
      if (s[0] == kNone) {
        s[0] = static_cast<uint8_t>(i);
      } else if (s[1] == kNone) {
        s[1] = static_cast<uint8_t>(i);
      } else {
        scan_all_ = true;
      }
    }
  }

  void find(lsexp::SexpRef row, lsexp::SexpRef (&out)[N]) const {
    for (lsexp::SexpRef& r : out) r = lsexp::SexpRef{row.storage, -1};
    size_t left = N;
    std::string_view k;
    for_each_child_node(row, [&](uint32_t c, const lsexp::SexpNode& n) {
      if (!node_key(*row.storage, n, k)) return true;
      const size_t at = match(k);
      if (at == N || out[at].index >= 0) return true;
      out[at].index = static_cast<int32_t>(c);
      return --left > 0;
    });
  }

 private:
  static_assert(N < 255);
  static constexpr uint8_t kNone = 0xFF;
  static constexpr size_t kSlots = 128;
  // Multipliers a shift and an address sum make; the tables' key lists keep
  // to two keys a slot under it.
  static size_t slot_of(std::string_view k) {
    return (k.size() * 16 + size_t{static_cast<uint8_t>(k[0])} * 2 + static_cast<uint8_t>(k.back())) & (kSlots - 1);
  }

  // The key list's position of k, N for none.
  [[gnu::always_inline]] size_t match(std::string_view k) const {
    if (scan_all_) {
      for (size_t i = 0; i < N; ++i)
        if (keys_[i] == k) return i;
      return N;
    }
    if (k.empty()) return N;
    const uint8_t* s = &slots_[2 * slot_of(k)];
    if (s[0] != kNone && lsexp::sexp_same_text(keys_[s[0]], k)) return s[0];
    if (s[1] != kNone && lsexp::sexp_same_text(keys_[s[1]], k)) return s[1];
    return N;
  }

  std::array<std::string_view, N> keys_;
  std::array<uint8_t, 2 * kSlots> slots_{};
  bool scan_all_ = false;
};

// One (KEY ...) child of a row in the reader's layout: its key and either
// `values` values one after another (nodes = values + 2) or, with values 0,
// a list of `nodes` nodes whose inside the caller checks.
struct KeyedSpan {
  std::string_view key;
  uint32_t values;
  uint32_t nodes;
};
// The children after a list's head are these key lists and nothing else,
// in this order, laid out one after another: true, checked in one pass over
// the nodes; each key's list then lies at the list's index plus 2 plus the
// nodes of those before it, the first (and only) one with its key.
// The layout is a template argument so that the checks unroll to fixed
// offsets.
template <const auto& spans>
bool keyed_spans_in_order(lsexp::SexpRef list) {
  constexpr size_t N = spans.size();
  if (list.storage == nullptr) return false;
  const lsexp::ParseStorage& st = *list.storage;
  const auto c = static_cast<uint32_t>(list.index);
  constexpr size_t total = [] {
    size_t t = 2;
    for (const KeyedSpan& s : spans) t += s.nodes;
    return t;
  }();
  // A negative index reads as past the end.
  if (size_t{c} + total > st.nodes.size()) return false;
  const lsexp::SexpNode* n = st.nodes.data() + c;
  bool run = n[0].kind == lsexp::SEXP_LIST && n[0].first_child == c + 1 && n[1].next_sibling == c + 2;
  constexpr auto offsets = [] {
    std::array<uint32_t, N + 1> o{};
    o[0] = 2;
    for (size_t k = 0; k < N; ++k) o[k + 1] = o[k] + spans[k].nodes;
    return o;
  }();
  const auto links = [&]<size_t K>(std::integral_constant<size_t, K>) {
    constexpr uint32_t p = offsets[K], next = offsets[K + 1], values = spans[K].values;
    bool ok = n[p].kind == lsexp::SEXP_LIST && n[p].first_child == c + p + 1 && n[p + 1].kind == lsexp::SEXP_ATOM &&
              n[p].next_sibling == (K + 1 < N ? c + next : lsexp::SEXP_NONE);
    if constexpr (values > 0) {
      for (uint32_t v = 1; v <= values; ++v) ok &= n[p + v].next_sibling == c + p + v + 1;
      ok &= n[next - 1].next_sibling == lsexp::SEXP_NONE;
    }
    return ok;
  };
  const auto key = [&]<size_t K>(std::integral_constant<size_t, K>) {
    return lsexp::sexp_same_text(node_text(st, n[offsets[K] + 1]), spans[K].key);
  };
  return [&]<size_t... K>(std::index_sequence<K...>) {
    // Every span's links tested, with no branch between them.
    run = (unsigned{run} & ... & unsigned{links(std::integral_constant<size_t, K>{})}) != 0;
    return run && (key(std::integral_constant<size_t, K>{}) && ...);
  }
  (std::make_index_sequence<N>{});
}
// Where key `key` lies after the list's index in keyed_spans_in_order's
// layout, at compile time.
template <size_t N>
consteval uint32_t span_at(const std::array<KeyedSpan, N>& spans, std::string_view key) {
  uint32_t p = 2;
  for (const KeyedSpan& s : spans) {
    if (s.key == key) return p;
    p += s.nodes;
  }
  throw "no such key";
}

// span_at of each key of a key list, at compile time.
template <size_t M, size_t N>
consteval std::array<uint32_t, N> spans_at(const std::array<KeyedSpan, M>& spans,
                                           const std::array<std::string_view, N>& keys) {
  std::array<uint32_t, N> at{};
  for (size_t i = 0; i < N; ++i) at[i] = span_at(spans, keys[i]);
  return at;
}

// A preset row of vantoors.sexp as the tables hold it, and its weapon list:
// four pairs in this order.
inline constexpr std::array<KeyedSpan, 10> kVantoorRow = {{{"id", 1, 3},
                                                           {"name", 1, 3},
                                                           {"unused_00", 1, 3},
                                                           {"body", 2, 4},
                                                           {"leg", 2, 4},
                                                           {"weapon", 0, 18},
                                                           {"chip", 2, 4},
                                                           {"color", 1, 3},
                                                           {"sticker", 1, 3},
                                                           {"option", 10, 12}}};
inline constexpr std::array<KeyedSpan, 4> kWeaponSlots = {
    {{"arm_a", 2, 4}, {"arm_b", 2, 4}, {"back_a", 2, 4}, {"back_b", 2, 4}}};

// The position of a key in a key list, at compile time.
template <size_t N>
consteval size_t key_at(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (size_t i = 0; i < N; ++i)
    if (keys[i] == key) return i;
  throw "no such key";
}

// The value readers of a found (KEY v ...) list, as row_int, row_fixed and
// read_curve read them. Value 0 in a run is read by its index, unchecked.
inline int32_t keyed_int(lsexp::SexpRef keyed) {
  const uint32_t at = lsexp::sexp_args_in_run(keyed, 0, 1);
  return at != lsexp::SEXP_NONE ? node_int_in_run(*keyed.storage, at) : node_int(lsexp::sexp_child(keyed, 1));
}
inline Fixed keyed_fixed(lsexp::SexpRef keyed) {
  const uint32_t at = lsexp::sexp_args_in_run(keyed, 0, 1);
  return at != lsexp::SEXP_NONE ? node_fixed_in_run(*keyed.storage, at) : node_fixed(lsexp::sexp_child(keyed, 1));
}
LevelCurve keyed_curve(lsexp::SexpRef keyed);
// The same into `out`, for a row filled in place: a returned curve lands in
// a temporary the caller reads back in a wide load over the reader's narrow
// stores, which the store buffer can't forward.
void keyed_curve(lsexp::SexpRef keyed, LevelCurve& out);

// f(value) for every child after the head of a list.
template <class F>
void for_each_value(lsexp::SexpRef list, F&& f) {
  for_each_child_node(list, [&](uint32_t c, const lsexp::SexpNode&) {
    f(lsexp::SexpRef{list.storage, static_cast<int32_t>(c)});
    return true;
  });
}

// (curve MODE (times T ...) (values V ...)): times cut to 16 bits, values by
// `value`; empty and absent when the reference is no curve form.
template <class Curve, class Value>
void read_curve_form(lsexp::SexpRef form, Curve& out, Value value) {
  out = Curve{};
  if (!head_is(form, "curve")) return;
  out.present = 1;
  const uint32_t kind = node_uint(lsexp::sexp_arg(form, 0));
  if constexpr (requires { out.kind; })
    out.kind = kind;
  else
    out.mode = static_cast<int32_t>(kind);
  // Sized once from the key lists' lengths: a curve's keys would otherwise
  // grow each vector a step at a time.
  const lsexp::SexpRef times = row_find(form, "times"), values = row_find(form, "values");
  out.times.reserve(lsexp::sexp_child_count(times));
  out.values.reserve(lsexp::sexp_child_count(values));
  for_each_value(times, [&](lsexp::SexpRef t) {
    if (lsexp::sexp_is_list(t) || lsexp::sexp_atom_is(t, "times")) return;
    out.times.push_back(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(node_int(t)))));
  });
  for_each_value(values, [&](lsexp::SexpRef v) {
    if (!lsexp::sexp_is_list(v) && !lsexp::sexp_atom_is(v, "values")) out.values.push_back(value(v));
  });
}

}  // namespace fight_tables
