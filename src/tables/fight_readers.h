// What the fight-side loaders share: numbers converted once at load (C
// integer text saturating to 32 bits, 16.16 as sexp_atom_to_fixed, radians
// to world angles), level curves, fixed curves and the walk over a table's
// rows by head word.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "src/packs/pack_file.h"
#include "src/world/battle_data.h"

namespace fight_tables {

// While one is open on a pack (the battle asset load opens one on the core
// pack), each table read through read_pack_table is parsed once however many
// loaders read it. One thread's loads only; scopes nest, and a nested one
// on the same pack shares the outer one's tables.
class TableCache {
 public:
  explicit TableCache(const PackFile& pack);
  ~TableCache();
  TableCache(const TableCache&) = delete;
  TableCache& operator=(const TableCache&) = delete;

  const PackFile& pack;
  std::map<std::string, lsexp::SexpDocument, std::less<>> docs;

 private:
  friend const lsexp::SexpDocument* read_pack_table(const PackFile&, std::string_view, lsexp::SexpDocument&,
                                                    std::string&);
  TableCache* outer_;
};

// The parsed table (PackFile::read_sexp_table's errors): the open cache's
// document, or one parsed into `own` when no cache is open on the pack.
const lsexp::SexpDocument* read_pack_table(const PackFile& pack, std::string_view name, lsexp::SexpDocument& own,
                                           std::string& error);

// strtol base 0 of the node's text, saturated to 32 bits; 0 when missing.
int32_t node_int(lsexp::SexpRef node);
// strtoul base 0 of the node's text, saturated to 32 bits (a negative text
// reads as the huge value strtoul makes of it); 0 when missing.
uint32_t node_uint(lsexp::SexpRef node);
// sexp_atom_to_fixed of the node, bit for bit; plain decimals skip strtof.
Fixed node_fixed(lsexp::SexpRef node);
float node_float(lsexp::SexpRef node);

// Value i after the key of (KEY v0 v1 ...) in the row; 0 when missing.
inline int32_t row_int_at(lsexp::SexpRef row, std::string_view key, uint32_t i) {
  return node_int(lsexp::sexp_arg(lsexp::sexp_find(row, key), i));
}
inline int32_t row_int(lsexp::SexpRef row, std::string_view key) { return row_int_at(row, key, 0); }
inline Fixed row_fixed(lsexp::SexpRef row, std::string_view key) {
  return node_fixed(lsexp::sexp_arg(lsexp::sexp_find(row, key), 0));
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
  const size_t n = lsexp::sexp_doc_size(doc);
  for (size_t i = 0; i < n; ++i) {
    const lsexp::SexpRef form = lsexp::sexp_doc_form(doc, i);
    if (head_is(form, head)) f(form);
  }
}

// A row's keys looked up in one walk along it: for each key, the row's first
// (KEY ...) child, as sexp_find finds it; none where the row has no such
// list. Made once per key list (a function's static).
template <size_t N>
class RowKeys {
 public:
  explicit RowKeys(const std::array<std::string_view, N>& keys) {
    for (size_t i = 0; i < N; ++i) sorted_[i] = {keys[i], i};
    std::sort(sorted_.begin(), sorted_.end());
  }

  void find(lsexp::SexpRef row, lsexp::SexpRef (&out)[N]) const {
    for (lsexp::SexpRef& r : out) r = lsexp::SexpRef{row.storage, -1};
    if (!lsexp::sexp_is_list(row)) return;
    size_t left = N;
    for (lsexp::SexpRef c = lsexp::sexp_next(lsexp::sexp_first_child(row)); c.index >= 0 && left > 0;
         c = lsexp::sexp_next(c)) {
      const lsexp::SexpRef head = lsexp::sexp_first_child(c);
      if (!lsexp::sexp_is_list(c) || head.index < 0) continue;
      const std::string_view k = lsexp::sexp_text(head);
      const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), k,
                                       [](const auto& e, std::string_view key) { return e.first < key; });
      if (it == sorted_.end() || it->first != k || out[it->second].index >= 0 || !lsexp::sexp_atom_is(head, k))
        continue;
      out[it->second] = c;
      --left;
    }
  }

 private:
  std::array<std::pair<std::string_view, size_t>, N> sorted_;
};

// The position of a key in a key list, at compile time.
template <size_t N>
consteval size_t key_at(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (size_t i = 0; i < N; ++i)
    if (keys[i] == key) return i;
  throw "no such key";
}

// The value readers of a found (KEY v ...) list, as row_int, row_fixed and
// read_curve read them.
inline int32_t keyed_int(lsexp::SexpRef keyed) { return node_int(lsexp::sexp_arg(keyed, 0)); }
inline Fixed keyed_fixed(lsexp::SexpRef keyed) { return node_fixed(lsexp::sexp_arg(keyed, 0)); }
LevelCurve keyed_curve(lsexp::SexpRef keyed);

// f(value) for every child after the head of a list.
template <class F>
void for_each_value(lsexp::SexpRef list, F&& f) {
  if (!lsexp::sexp_is_list(list)) return;
  for (lsexp::SexpRef c = lsexp::sexp_next(lsexp::sexp_first_child(list)); c.index >= 0; c = lsexp::sexp_next(c)) f(c);
}

// (curve MODE (times T ...) (values V ...)): times cut to 16 bits, values by
// `value`; empty and absent when the reference is no curve form.
template <class Curve, class Value>
void read_curve_form(lsexp::SexpRef form, Curve& out, Value value) {
  out = Curve{};
  if (!head_is(form, "curve")) return;
  out.present = 1;
  out.mode = static_cast<int32_t>(node_uint(lsexp::sexp_arg(form, 0)));
  for_each_value(lsexp::sexp_find(form, "times"), [&](lsexp::SexpRef t) {
    if (lsexp::sexp_is_list(t) || lsexp::sexp_atom_is(t, "times")) return;
    out.times.push_back(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(node_int(t)))));
  });
  for_each_value(lsexp::sexp_find(form, "values"), [&](lsexp::SexpRef v) {
    if (!lsexp::sexp_is_list(v) && !lsexp::sexp_atom_is(v, "values")) out.values.push_back(value(v));
  });
}

}  // namespace fight_tables
