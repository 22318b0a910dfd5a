#include "framework/lsexp/sexp_fields.h"

#include <gtest/gtest.h>

namespace lsexp {
namespace {

TEST(SexpFields, FixedPoint) {
  SexpDocument doc = sexp_parse("0.5 -1 1e-6 0.0000077 40000 abc");
  ASSERT_TRUE(doc.ok);
  const int32_t want[] = {32768, -65536, 0, 1, 2147483647, 0};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(sexp_atom_to_fixed(sexp_doc_form(doc, i)), want[i]) << i;
}

}  // namespace
}  // namespace lsexp
