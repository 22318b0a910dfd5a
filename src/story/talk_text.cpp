#include "src/story/talk_text.h"

#include <cstdint>

int talk_atom_int(lsexp::SexpRef node) {
  if (!lsexp::sexp_is_valid(node) || lsexp::sexp_is_list(node)) return 0;
  // strtol's prefix reading, kept to its low 32 bits.
  return static_cast<int>(static_cast<uint32_t>(lsexp::sexp_base0_int(lsexp::sexp_text(node)).value));
}
