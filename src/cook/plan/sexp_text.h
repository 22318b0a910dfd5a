// Number conversions on a node's text, the way the C library reads it. The
// text of a node is not terminated, so it is copied first.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/lsexp/sexp.h"

namespace cookplan {

inline std::string node_string(lsexp::SexpRef r) { return std::string(lsexp::sexp_text(r)); }

// strtol with base 0 (lsexp's one base-0 rule, the prefix reading), kept to
// 32 bits the way the stored field is; 0 for a missing node or a list (their
// text is empty), as the talk scripts' reader has it.
inline int32_t node_long(lsexp::SexpRef r) {
  return static_cast<int32_t>(static_cast<uint32_t>(lsexp::sexp_base0_int(lsexp::sexp_text(r)).value));
}

inline uint32_t node_ulong(lsexp::SexpRef r) {
  std::string t = node_string(r);
  return static_cast<uint32_t>(std::strtoul(t.c_str(), nullptr, 0));
}

inline float node_float(lsexp::SexpRef r) {
  std::string t = node_string(r);
  return std::strtof(t.c_str(), nullptr);
}

// Calls f for every child of a list, head included.
template <typename F>
inline void for_each_child(lsexp::SexpRef list, F&& f) {
  if (!lsexp::sexp_is_list(list)) return;
  for (lsexp::SexpRef c = lsexp::sexp_child(list, 0); lsexp::sexp_is_valid(c); c = lsexp::sexp_next(c)) f(c);
}

inline bool is_list_headed(lsexp::SexpRef r, std::string_view head) {
  return lsexp::sexp_is_list(r) && lsexp::sexp_atom_is(lsexp::sexp_head(r), head);
}

}  // namespace cookplan
