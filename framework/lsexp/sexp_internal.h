// lsexp internals that tests look at: the reader's 64-byte block bits and
// what the block cache holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lsexp {

// Bit i stands for byte i of a 64-byte block.
struct SexpBlockBits {
  uint64_t stop = 0;     // blank or parenthesis: ends an atom
  uint64_t blank = 0;    // bytes 9 to 13 and space
  uint64_t special = 0;  // double quote, backslash, line feed, carriage return
};
// w points to 64 readable bytes. The SSE2 classifier the reader uses and
// its byte-at-a-time reference.
void sexp_classify_block(const char* w, SexpBlockBits& out);
void sexp_classify_block_scalar(const char* w, SexpBlockBits& out);

struct SexpBlockCacheHeld {
  size_t entries = 0;
  size_t bytes = 0;
};
SexpBlockCacheHeld sexp_block_cache_held();
// Frees every cached block (tests start from an empty cache with it).
void sexp_block_cache_clear();

}  // namespace lsexp
