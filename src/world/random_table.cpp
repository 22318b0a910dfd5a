#include "src/world/random_table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "framework/lsexp/sexp.h"
#include "src/packs/pack_file.h"
#include "src/world/random_table_internal.h"

namespace {

// An atom's integer by its prefix; any other node, or text that is not a
// whole number, is 0.
long element_value(lsexp::SexpRef r) {
  if (lsexp::sexp_kind(r) != lsexp::SEXP_ATOM) return 0;
  std::string text(lsexp::sexp_text(r));
  if (text.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 0);
  if (*end != '\0' || errno != 0) return 0;
  return v;
}

}  // namespace

bool sim_load_random_table(const PackFile& core, std::string& error) {
  lsexp::SexpDocument doc;
  if (!core.read_sexp_table("tables/rand_table.sexp", doc, error)) return false;
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i) {
    lsexp::SexpRef form = lsexp::sexp_doc_form(doc, i);
    if (!lsexp::sexp_is_list(form) || !lsexp::sexp_atom_is(lsexp::sexp_child(form, 0), "rand-table")) continue;
    if (lsexp::sexp_child_count(form) != static_cast<uint32_t>(kRandomTableSize) + 1) {
      error = "rand_table.sexp: not 0x7FF values";
      return false;
    }
    int32_t values[kRandomTableSize];
    for (int k = 0; k < kRandomTableSize; ++k) {
      long v = element_value(lsexp::sexp_child(form, static_cast<uint32_t>(k) + 1));
      // Callers index with mod and below picks: a value outside 0..32767
      // would give negative or out-of-range picks.
      if (v < 0 || v > 32767) {
        char text[64];
        std::snprintf(text, sizeof text, "rand_table.sexp: entry %d is not 0..32767", k);
        error = text;
        return false;
      }
      values[k] = static_cast<int32_t>(v);
    }
    for (int k = 0; k < kRandomTableSize; ++k) g_sim_random_table[k] = values[k];
    return true;
  }
  error = "rand_table.sexp: no rand-table (kg_extract --only stage-props)";
  return false;
}
