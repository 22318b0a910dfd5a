#include "src/story/talk_text.h"

#include <cstdlib>
#include <string>

int talk_atom_int(lsexp::SexpRef node) {
  if (!lsexp::sexp_is_valid(node) || lsexp::sexp_is_list(node)) return 0;
  std::string text(lsexp::sexp_text(node));
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 0));
}
