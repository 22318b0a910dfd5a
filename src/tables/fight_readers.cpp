#include "src/tables/fight_readers.h"

#include <cstdlib>
#include <string>

#include "src/tables/tables_internal.h"

using namespace lsexp;

namespace fight_tables {

int32_t node_int_text(std::string_view text) {
  const int64_t v = tables_detail::text_long(text);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

uint32_t node_uint(SexpRef node) {
  const std::string_view t = sexp_text(node);
  if (t.empty()) return 0;
  const std::string text(t);
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 0);
  return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

float node_float(SexpRef node) { return tables_detail::text_float(node); }

LevelCurve read_curve(SexpRef row, std::string_view key) { return keyed_curve(row_find(row, key)); }

namespace {

// Where (KEY (curve b m x mid neg)) lies as the reader lays it out, the key
// list at c and the nine nodes after it in order: the index of the first
// value, checked in one pass over the ten nodes; SEXP_NONE otherwise.
uint32_t curve_run(SexpRef keyed) {
  if (keyed.storage == nullptr) return SEXP_NONE;
  const SexpNodeArray& array = keyed.storage->nodes;
  const auto c = static_cast<uint32_t>(keyed.index);
  // Nodes c..c+8 inside the array (a negative index reads as past the end).
  if ((size_t{c} + 9) > array.size()) return SEXP_NONE;
  const SexpNode* n = array.data() + c;
  bool run = n[0].first_child == c + 1 && n[1].next_sibling == c + 2 && n[2].kind == SEXP_LIST &&
             n[2].first_child == c + 3 && n[3].kind == SEXP_ATOM;
  for (uint32_t k = 3; k < 8; ++k) run &= n[k].next_sibling == c + k + 1;
  if (!run || !sexp_same_text(sexp_node_text(*keyed.storage, n[3]), "curve")) return SEXP_NONE;
  return c + 4;
}

}  // namespace

LevelCurve keyed_curve(SexpRef keyed) {
  LevelCurve c;
  keyed_curve(keyed, c);
  return c;
}

void keyed_curve(SexpRef keyed, LevelCurve& c) {
  c = LevelCurve{};
  uint32_t run = curve_run(keyed);
  SexpRef v{keyed.storage, -1};
  if (run == SEXP_NONE) {
    v = sexp_arg(keyed, 0);
    if (!head_is(v, "curve")) {
      c.negative = -1;
      return;
    }
    run = sexp_args_in_run(v, 0, 5);
  }
  if (run != SEXP_NONE) {
    c.base = node_fixed_in_run(*keyed.storage, run);
    c.at_mid = node_fixed_in_run(*keyed.storage, run + 1);
    c.at_max = node_fixed_in_run(*keyed.storage, run + 2);
    c.mid = node_int_in_run(*keyed.storage, run + 3);
    c.negative = node_int_in_run(*keyed.storage, run + 4);
    return;
  }
  // One walk along the values (sexp_arg each would walk from the head).
  SexpRef a = sexp_arg(v, 0);
  c.base = node_fixed(a);
  c.at_mid = node_fixed(a = sexp_next(a));
  c.at_max = node_fixed(a = sexp_next(a));
  c.mid = node_int(a = sexp_next(a));
  c.negative = node_int(sexp_next(a));
}

Angle fixed_radians_to_angle(Fixed h) {
  constexpr int64_t kAnglePerRadian = 683565276;  // 2^31 / pi, rounded
  const int64_t p = int64_t{h} * kAnglePerRadian;
  const int64_t a = h >= 0 ? (p + 32768) >> 16 : -((32768 - p) >> 16);
  return static_cast<Angle>(static_cast<uint64_t>(a));
}

}  // namespace fight_tables
