// What the roster and story loaders share: number texts converted the C
// library's way, saturating float conversions, and the row walk.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "src/tables/fight_readers.h"

namespace tables_detail {

// The low bits of a value that a field of type T keeps.
template <class T>
T low_bits(int64_t v) {
  return static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<uint64_t>(v)));
}

// strtol base 0 of a text: 0 for text without digits. The caller keeps the
// low bits its field holds.
int64_t text_long(std::string_view text);
// strtol base 0 of a node's text: 0 for an invalid node or a list (empty
// text). Short plain decimals, nearly every value, are read inline (a
// leading 0 means octal to strtol, so those go on there).
inline int64_t text_long(lsexp::SexpRef node) {
  const std::string_view t = lsexp::sexp_text(node);
  int32_t v;
  return fight_tables::strtol_short_decimal(t, v) ? v : text_long(t);
}
// strtof of a text, 0 for an empty one.
float text_float(std::string_view text);
// strtof of a node's text, 0 as text_long. A plain decimal x = N / 10^k
// (k <= 8 fraction digits) below 2^(24-k) is read as N x 10^-k in double,
// rounded to float: x has no binary digit below 2^-k, so it is no float
// halfway point there (those need a digit at 2^(E-24) for x in [2^E,
// 2^E+1)), and one it misses lies at least 2^E / (10^k x 2^24) >= x /
// 2^50.6 away, more than the double's two roundings (x / 2^52) can move it:
// the float is strtof's. Anything else takes strtof.
inline float text_float(lsexp::SexpRef node) {
  const std::string_view t = lsexp::sexp_text(node);
  fight_tables::PlainDecimal p;
  if (!fight_tables::plain_decimal(t, p) || p.int_digits == 0 || p.int_digits > 7 || p.frac_digits > 8 ||
      (p.whole >> (24 - p.frac_digits)) != 0)
    return text_float(t);
  const auto f = static_cast<float>(fight_tables::plain_decimal_value(p));
  return p.negative ? -f : f;
}

// Leading decimal digits as atoi reads them, kept to 32 bits.
int32_t text_atoi(std::string_view text);

// Truncation toward zero that saturates to the 64-bit range; NaN gives 0.
int64_t saturate_i64(double value);

// The keyed lists of one row, gathered in one walk so that reading a row's
// fields costs no walk per field. find gives what sexp_find gives: the first
// child list headed by the key. Inline, as the fight readers: the start
// tables read some 40,000 values, each a few node steps.
class RowFields {
 public:
  explicit RowFields(lsexp::SexpRef row) : row_(row) {
    std::string_view key;
    fight_tables::for_each_child_node(row, [&](uint32_t c, const lsexp::SexpNode& n) {
      if (!fight_tables::node_key(*row.storage, n, key)) return true;
      if (count_ == kMaxEntries) {
        complete_ = false;
        return false;
      }
      entries_[count_++] = {key.data(), static_cast<uint32_t>(key.size()), static_cast<int32_t>(c)};
      return true;
    });
  }
  lsexp::SexpRef find(std::string_view key) const {
    for (size_t i = 0; i < count_; ++i) {
      const Entry& e = entries_[i];
      if (lsexp::sexp_same_text(std::string_view(e.key, e.key_size), key)) return lsexp::SexpRef{row_.storage, e.list};
    }
    return complete_ ? lsexp::SexpRef{row_.storage, -1} : fight_tables::row_find(row_, key);
  }
  // Value i after the key, as sexp_find_arg.
  lsexp::SexpRef arg(std::string_view key, uint32_t i) const { return lsexp::sexp_arg(find(key), i); }
  lsexp::SexpRef source() const { return row_; }

 private:
  struct Entry {  // trivial, so that a row's table costs no fill
    const char* key;
    uint32_t key_size;
    int32_t list;
  };
  static constexpr size_t kMaxEntries = 64;  // rows with more fall back to a walk
  lsexp::SexpRef row_;
  Entry entries_[kMaxEntries];  // the first count_ are set
  size_t count_ = 0;
  bool complete_ = true;
};

// Value `position` of (key v0 v1 ...) by text_long; 0 when missing.
inline int64_t field_long(const RowFields& row, std::string_view key, uint32_t position) {
  return text_long(row.arg(key, position));
}

// text_long of a node known to lie in the storage (one of a run that
// sexp_args_in_run gave): no bounds check.
[[gnu::always_inline]] inline int64_t text_long_in_run(const lsexp::ParseStorage& st, uint32_t index) {
  const std::string_view t = fight_tables::node_text(st, st.nodes.data()[index]);
  int32_t v;
  return fight_tables::strtol_short_decimal(t, v) ? v : text_long(t);
}
// Value `position` of a found (KEY v0 v1 ...) by text_long; 0 when missing.
// The values of a key list lie in a run as the reader lays them out, so
// the value is read by its index.
[[gnu::always_inline]] inline int64_t keyed_long(lsexp::SexpRef keyed, uint32_t position) {
  const uint32_t at = lsexp::sexp_args_in_run(keyed, position, 1);
  if (at == lsexp::SEXP_NONE) [[unlikely]]
    return text_long(lsexp::sexp_arg(keyed, position));
  return text_long_in_run(*keyed.storage, at);
}

// The first (KEY ...) list of each key of a fixed list, as RowFields::find
// gives it, found in one walk along the row: the big tables read every key
// of each row, and a scan of the row's keys per field cost more than the
// walk. `keys` is a function's static, made once.
template <size_t N>
struct FoundKeys {
  lsexp::SexpRef at[N];
  FoundKeys(const fight_tables::RowKeys<N>& keys, lsexp::SexpRef row) { keys.find(row, at); }
  // At these offsets from a row that fight_tables::keyed_spans_in_order
  // found in its layout (fight_tables::spans_at).
  FoundKeys(lsexp::SexpRef row, const std::array<uint32_t, N>& offsets) {
    for (size_t i = 0; i < N; ++i) at[i] = lsexp::SexpRef{row.storage, row.index + static_cast<int32_t>(offsets[i])};
  }
  lsexp::SexpRef operator[](size_t i) const { return at[i]; }
  // Value `position` of key i by text_long, kept to the low bits of T.
  template <class T>
  [[gnu::always_inline]] T value(size_t i, uint32_t position = 0) const {
    return low_bits<T>(keyed_long(at[i], position));
  }
};

// Values 0..n-1 of (key v0 v1 ...) by text_long, 0 for missing ones, kept
// to the low bits of T.
template <class T, size_t N>
void fill_values(T (&out)[N], lsexp::SexpRef keyed) {
  if (const uint32_t run = lsexp::sexp_args_in_run(keyed, 0, N); run != lsexp::SEXP_NONE) {
    for (size_t i = 0; i < N; ++i)
      out[i] = low_bits<T>(text_long_in_run(*keyed.storage, run + static_cast<uint32_t>(i)));
    return;
  }
  lsexp::SexpRef v = lsexp::sexp_arg(keyed, 0);
  for (size_t i = 0; i < N; ++i) {
    out[i] = low_bits<T>(text_long(v));
    v = lsexp::sexp_next(v);
  }
}
template <class T, size_t N>
void fill_values(T (&out)[N], const RowFields& row, std::string_view key) {
  lsexp::SexpRef v = row.arg(key, 0);
  for (size_t i = 0; i < N; ++i) {
    out[i] = low_bits<T>(text_long(v));
    v = lsexp::sexp_next(v);
  }
}

// Opens and parses a table file, keeping sexp_load_file's text.
bool load_table(const std::string& path, lsexp::SexpDocument& doc, std::string& error);

// Calls f(form, id) for every top-level form headed `head`, in document
// order; id is the form's decimal (id N), -1 when missing or unreadable.
template <class F>
void for_each_row(const lsexp::SexpDocument& doc, std::string_view head, F&& f) {
  fight_tables::for_each_form(
      doc, head, [&](lsexp::SexpRef form) { f(form, fight_tables::row_id(form).value_or(-1)); });
}

}  // namespace tables_detail
