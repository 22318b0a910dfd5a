// What the roster and story loaders share: number texts converted the C
// library's way, saturating float conversions, and the row walk.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"

namespace tables_detail {

// strtol base 0 of a node's text: 0 for an invalid node, a list or text
// without digits. The caller keeps the low bits its field holds.
int64_t text_long(lsexp::SexpRef node);
// strtof of a node's text, 0 as text_long.
float text_float(lsexp::SexpRef node);
// Leading decimal digits as atoi reads them, kept to 32 bits.
int32_t text_atoi(std::string_view text);

// Truncation toward zero that saturates to the 64-bit range; NaN gives 0.
int64_t saturate_i64(double value);

// Value `position` of (key v0 v1 ...) by text_long; 0 when missing.
int64_t field_long(lsexp::SexpRef row, std::string_view key, uint32_t position);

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
