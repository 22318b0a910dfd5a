#include "src/tables/fight_readers.h"

#include <cstdlib>
#include <string>

#include "src/tables/tables_internal.h"

using namespace lsexp;

namespace fight_tables {

int32_t node_int(SexpRef node) {
  const int64_t v = tables_detail::text_long(node);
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

LevelCurve read_curve(SexpRef row, std::string_view key) {
  const SexpRef v = sexp_arg(sexp_find(row, key), 0);
  LevelCurve c;
  if (!head_is(v, "curve")) {
    c.negative = -1;
    return c;
  }
  c.base = node_fixed(sexp_arg(v, 0));
  c.at_mid = node_fixed(sexp_arg(v, 1));
  c.at_max = node_fixed(sexp_arg(v, 2));
  c.mid = node_int(sexp_arg(v, 3));
  c.negative = node_int(sexp_arg(v, 4));
  return c;
}

Angle fixed_radians_to_angle(Fixed h) {
  constexpr int64_t kAnglePerRadian = 683565276;  // 2^31 / pi, rounded
  const int64_t p = int64_t{h} * kAnglePerRadian;
  const int64_t a = h >= 0 ? (p + 32768) >> 16 : -((32768 - p) >> 16);
  return static_cast<Angle>(static_cast<uint64_t>(a));
}

}  // namespace fight_tables
