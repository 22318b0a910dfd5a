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

LevelCurve keyed_curve(SexpRef keyed) {
  const SexpRef v = sexp_arg(keyed, 0);
  LevelCurve c;
  if (!head_is(v, "curve")) {
    c.negative = -1;
    return c;
  }
  const uint32_t run = sexp_args_in_run(v, 0, 5);
  if (run != SEXP_NONE) {
    c.base = node_fixed_in_run(*v.storage, run);
    c.at_mid = node_fixed_in_run(*v.storage, run + 1);
    c.at_max = node_fixed_in_run(*v.storage, run + 2);
    c.mid = node_int_in_run(*v.storage, run + 3);
    c.negative = node_int_in_run(*v.storage, run + 4);
    return c;
  }
  // One walk along the values (sexp_arg each would walk from the head).
  SexpRef a = sexp_arg(v, 0);
  c.base = node_fixed(a);
  c.at_mid = node_fixed(a = sexp_next(a));
  c.at_max = node_fixed(a = sexp_next(a));
  c.mid = node_int(a = sexp_next(a));
  c.negative = node_int(sexp_next(a));
  return c;
}

Angle fixed_radians_to_angle(Fixed h) {
  constexpr int64_t kAnglePerRadian = 683565276;  // 2^31 / pi, rounded
  const int64_t p = int64_t{h} * kAnglePerRadian;
  const int64_t a = h >= 0 ? (p + 32768) >> 16 : -((32768 - p) >> 16);
  return static_cast<Angle>(static_cast<uint64_t>(a));
}

}  // namespace fight_tables
