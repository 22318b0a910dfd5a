// Any bytes as tables/trophies.sexp: the trophy-map reader takes whatever
// parses and gives one pair per list child of a trophy-map form. Clean under
// ASan and UBSan is the test.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/story/town_trophies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const lsexp::SexpDocument doc = lsexp::sexp_parse(text);
  size_t lists = 0;
  for (size_t i = 0, n = lsexp::sexp_doc_size(doc); i < n; ++i) {
    const lsexp::SexpRef form = lsexp::sexp_doc_form(doc, i);
    if (!lsexp::sexp_atom_is(lsexp::sexp_head(form), "trophy-map")) continue;
    for (uint32_t c = 1; c < lsexp::sexp_child_count(form); ++c)
      lists += lsexp::sexp_is_list(lsexp::sexp_child(form, c));
  }
  if (town_read_trophy_map(doc).size() != lists) std::abort();
  return 0;
}
