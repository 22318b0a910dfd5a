// lsexp internals that tests look at: what the block cache holds.
#pragma once

#include <cstddef>

namespace lsexp {

struct SexpBlockCacheHeld {
  size_t entries = 0;
  size_t bytes = 0;
};
SexpBlockCacheHeld sexp_block_cache_held();
// Frees every cached block (tests start from an empty cache with it).
void sexp_block_cache_clear();

}  // namespace lsexp
