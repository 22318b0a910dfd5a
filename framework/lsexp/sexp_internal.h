// lsexp internals that tests look at: the reader's 64-byte block bits, which
// of its builds runs, and what the block cache holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lsexp {

// Bit i stands for byte i of a 64-byte block.
struct SexpBlockBits {
  uint64_t stop = 0;     // blank or parenthesis: ends an atom
  uint64_t paren = 0;    // '(' or ')'
  uint64_t special = 0;  // double quote, backslash, line feed, carriage return, ';', '#'
};
// w points to 64 readable bytes. The classifier the reader in use uses
// (AVX2 lookups in the wide reader; SSSE3 ones where the build has them,
// else the SSE2 one), the SSE2 one and the byte-at-a-time reference.
void sexp_classify_block(const char* w, SexpBlockBits& out);
void sexp_classify_block_sse2(const char* w, SexpBlockBits& out);
void sexp_classify_block_scalar(const char* w, SexpBlockBits& out);

// The reader is built twice, for the build's target and for CPUs with AVX2
// and BMI2; a parse takes the wide one where the CPU has those, unless the
// baseline one is forced (tests compare the two that way).
bool sexp_reader_is_wide();                // a parse now takes the wide build
void sexp_reader_force_baseline(bool on);  // for every thread, until cleared

struct SexpBlockCacheHeld {
  size_t entries = 0;
  size_t bytes = 0;
};
SexpBlockCacheHeld sexp_block_cache_held();
// Frees every cached block (tests start from an empty cache with it).
void sexp_block_cache_clear();

}  // namespace lsexp
