// What the roster and story loaders share: number texts converted the C
// library's way, saturating float conversions, and the row walk.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"

namespace tables_detail {

// The low bits of a value that a field of type T keeps.
template <class T>
T low_bits(int64_t v) {
  return static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<uint64_t>(v)));
}

// strtol base 0 of a node's text: 0 for an invalid node, a list or text
// without digits. The caller keeps the low bits its field holds.
int64_t text_long(lsexp::SexpRef node);
int64_t text_long(std::string_view text);
// strtof of a node's text, 0 as text_long.
float text_float(lsexp::SexpRef node);
// Leading decimal digits as atoi reads them, kept to 32 bits.
int32_t text_atoi(std::string_view text);

// Truncation toward zero that saturates to the 64-bit range; NaN gives 0.
int64_t saturate_i64(double value);

// The keyed lists of one row, gathered in one walk so that reading a row's
// fields costs no walk per field. find gives what sexp_find gives: the first
// child list headed by the key.
class RowFields {
 public:
  explicit RowFields(lsexp::SexpRef row);
  lsexp::SexpRef find(std::string_view key) const;
  // Value i after the key, as sexp_find_arg.
  lsexp::SexpRef arg(std::string_view key, uint32_t i) const { return lsexp::sexp_arg(find(key), i); }
  lsexp::SexpRef source() const { return row_; }

 private:
  struct Entry {  // trivial, so that a row's table costs no fill
    const char* key;
    uint32_t key_size;
    int32_t list;
  };
  static constexpr size_t kMaxEntries = 64;  // rows with more fall back to sexp_find
  lsexp::SexpRef row_;
  Entry entries_[kMaxEntries];  // the first count_ are set
  size_t count_ = 0;
  bool complete_ = true;
};

// Value `position` of (key v0 v1 ...) by text_long; 0 when missing.
inline int64_t field_long(const RowFields& row, std::string_view key, uint32_t position) {
  return text_long(row.arg(key, position));
}

// Values 0..n-1 of (key v0 v1 ...) by text_long, 0 for missing ones, kept
// to the low bits of T.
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
  const size_t n = lsexp::sexp_doc_size(doc);
  for (size_t i = 0; i < n; ++i) {
    lsexp::SexpRef form = lsexp::sexp_doc_form(doc, i);
    if (!lsexp::sexp_atom_is(lsexp::sexp_head(form), head)) continue;
    f(form, lsexp::sexp_find_int(form, "id").value_or(-1));
  }
}

}  // namespace tables_detail
