#include "framework/lsexp/sexp.h"

#include "framework/lsexp/sexp_internal.h"

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DUSK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define DUSK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define DUSK_POISON(p, n) ((void)(p), (void)(n))
#define DUSK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace lsexp {

namespace {

constexpr uint16_t kCountSaturated = 0xFFFF;
constexpr uint16_t kNoSlot = 0xFFFF;
constexpr size_t kMaxKeyDirs = 65535;
constexpr uint32_t kLinearLimit = 15;  // lists with more children get a key index
constexpr uint32_t kBinaryAbove = 16;  // entry counts above this are bisected

inline bool is_blank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Trailing zero bits of x, which is not 0. Written out as tzcnt (bsf on a
// CPU without it, the same count for x != 0): __builtin_ctzll's int comes
// with a sign extension and a register clear on every use, and the reader
// takes a count for every value it reads.
inline size_t trailing_zeros(uint64_t x) {
#if defined(__x86_64__)
  uint64_t r;
  asm("rep bsf %1, %0" : "=r"(r) : "r"(x) : "cc");
  return r;
#else
  return static_cast<size_t>(__builtin_ctzll(x));
#endif
}

// ---- 16-byte scans -------------------------------------------------------

// First position at or after pos whose byte ends an atom (a blank or a
// parenthesis), or len.
size_t scan_atom_end(const char* s, size_t pos, size_t len) {
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i open = _mm_set1_epi8('(');
  const __m128i close = _mm_set1_epi8(')');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i four = _mm_set1_epi8(4);
  while (pos + 16 <= len) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
    __m128i hit =
        _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
    // 9..13: (c - 9) as unsigned is at most 4.
    __m128i d = _mm_sub_epi8(v, nine);
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(d, four), d));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
  while (pos < len) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    if (is_blank(c) || c == '(' || c == ')') return pos;
    ++pos;
  }
  return len;
}

// First position at or after pos holding a double quote, a backslash, a line
// feed or a carriage return, or len.
size_t scan_string_special(const char* s, size_t pos, size_t len) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i bslash = _mm_set1_epi8('\\');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (pos + 16 <= len) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, bslash)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
  while (pos < len) {
    char c = s[pos];
    if (c == '"' || c == '\\' || c == '\n' || c == '\r') return pos;
    ++pos;
  }
  return len;
}

}  // namespace

namespace {

// Bits of 64 bytes at w (all readable): which end an atom (blanks and
// parentheses), which are parentheses, which end a plain string's fast scan
// (double quote, backslash, line feed, carriage return) or mark a comment
// (';', '#': nothing to a string, but a value starting there is no atom).
// With `to`, the bytes are stored there too (the reader's copy of a text it
// reads, for free while the bytes are in registers), and with `keep` (16-byte
// aligned) as well (the walk's own copy of the block). SSE2 compares, the path
// of a build without SSSE3.
__attribute__((always_inline)) inline void classify_sse2(const char* w, char* to, char* keep, SexpBlockBits& out) {
  const __m128i space = _mm_set1_epi8(' ');
  // 9..13 land on -128..-124 once 0x77 is added: one signed compare.
  const __m128i shift_ctl = _mm_set1_epi8(0x77);
  const __m128i below_ctl = _mm_set1_epi8(-123);
  // '(' and ')' differ in the low bit only.
  const __m128i paren_bits = _mm_set1_epi8(static_cast<char>(0xFE));
  const __m128i open = _mm_set1_epi8('(');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i bslash = _mm_set1_epi8('\\');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i semi = _mm_set1_epi8(';');
  const __m128i hash = _mm_set1_epi8('#');
  uint64_t stop = 0, paren = 0, special = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16 * k));
    if (to != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * k), v);
    if (keep != nullptr) _mm_store_si128(reinterpret_cast<__m128i*>(keep + 16 * k), v);
    __m128i b = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpgt_epi8(below_ctl, _mm_add_epi8(v, shift_ctl)));
    __m128i p = _mm_cmpeq_epi8(_mm_and_si128(v, paren_bits), open);
    __m128i x = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, bslash)),
                             _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    x = _mm_or_si128(x, _mm_or_si128(_mm_cmpeq_epi8(v, semi), _mm_cmpeq_epi8(v, hash)));
    const int shift = 16 * k;
    paren |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(p))) << shift;
    stop |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(b, p)))) << shift;
    special |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(x))) << shift;
  }
  out.stop = stop;
  out.paren = paren;
  out.special = special;
}

#if defined(__SSSE3__)
// The same from two table lookups a 16 bytes (pshufb on the low and the
// high nibble), ANDed: a byte's classes are the bits both tables give it.
// Bits: 0x80 parenthesis, 0x40 space, 0x20 bytes 9..13, 0x10 double quote,
// 0x08 backslash, 0x04 line feed and carriage return, 0x02 ';', 0x01 '#'.
// A byte of 0x80 or more finds 0 in the low table.
// The stops own the top three bits, so adding 0x60 (saturating) carries
// any of them into the top bit; the special bits, shifted up by 3 (the
// 16-bit shift brings in at most 0x07 from the byte below), carry there
// on adding 0x78. Each mask is one add and the top bits, no compare.
__attribute__((always_inline)) inline void classify_ssse3(const char* w, char* to, char* keep, SexpBlockBits& out) {
  const __m128i lo_tab = _mm_setr_epi8(0x40, 0, 0x10, 0x01, 0, 0, 0, 0, static_cast<char>(0x80),
                                       static_cast<char>(0xA0), 0x24, 0x22, 0x28, 0x24, 0, 0);
  const __m128i hi_tab = _mm_setr_epi8(0x24, 0, static_cast<char>(0xD1), 0x02, 0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i low4 = _mm_set1_epi8(0x0F);
  const __m128i stop_lift = _mm_set1_epi8(0x60);
  const __m128i special_lift = _mm_set1_epi8(0x78);
  uint64_t stop = 0, paren = 0, special = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16 * k));
    if (to != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * k), v);
    if (keep != nullptr) _mm_store_si128(reinterpret_cast<__m128i*>(keep + 16 * k), v);
    const __m128i t =
        _mm_and_si128(_mm_shuffle_epi8(lo_tab, v), _mm_shuffle_epi8(hi_tab, _mm_and_si128(_mm_srli_epi16(v, 4), low4)));
    const int shift = 16 * k;
    paren |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(t))) << shift;
    stop |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_adds_epu8(t, stop_lift)))) << shift;
    special |= static_cast<uint64_t>(
                   static_cast<uint32_t>(_mm_movemask_epi8(_mm_adds_epu8(_mm_slli_epi16(t, 3), special_lift))))
               << shift;
  }
  out.stop = stop;
  out.paren = paren;
  out.special = special;
}
#endif

// The reader's block read.
__attribute__((always_inline)) inline void classify(const char* w, char* to, char* keep, SexpBlockBits& out) {
#if defined(__SSSE3__)
  classify_ssse3(w, to, keep, out);
#else
  classify_sse2(w, to, keep, out);
#endif
}

}  // namespace

void sexp_classify_block(const char* w, SexpBlockBits& out) { classify(w, nullptr, nullptr, out); }

void sexp_classify_block_sse2(const char* w, SexpBlockBits& out) { classify_sse2(w, nullptr, nullptr, out); }

void sexp_classify_block_scalar(const char* w, SexpBlockBits& out) {
  out = SexpBlockBits{};
  for (int i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(w[i]);
    const uint64_t bit = uint64_t{1} << i;
    if (c == '(' || c == ')') out.paren |= bit;
    if (is_blank(c) || c == '(' || c == ')') out.stop |= bit;
    if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == ';' || c == '#') out.special |= bit;
  }
}

namespace {

// What a byte does where a value may begin.
enum : uint8_t { kAtom = 0, kBlank, kComment, kOpen, kClose, kQuote };
constexpr auto kByteClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 9; c <= 13; ++c) t[static_cast<size_t>(c)] = kBlank;
  t[' '] = kBlank;
  t[';'] = kComment;
  t['#'] = kComment;
  t['('] = kOpen;
  t[')'] = kClose;
  t['"'] = kQuote;
  return t;
}();

// What an escape's second byte stands for: n, r and t their control
// bytes, anything else (a quote, a backslash) itself.
constexpr auto kUnescaped = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = static_cast<char>(c);
  t['n'] = '\n';
  t['r'] = '\r';
  t['t'] = '\t';
  return t;
}();

// ---- node reservation ----------------------------------------------------

// Nodes in the first 4,096 bytes, by the reader's lexical rules.
uint64_t sample_node_count(const char* s, size_t len) {
  const size_t end = std::min<size_t>(len, 4096);
  uint64_t count = 0;
  size_t i = 0;
  while (i < end) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (is_blank(c) || c == ')') {
      ++i;
    } else if (c == ';' || c == '#') {
      while (i < end && s[i] != '\n') ++i;
    } else if (c == '(') {
      ++count;
      ++i;
    } else if (c == '"') {
      ++count;
      ++i;
      while (i < end && s[i] != '"') {
        if (s[i] == '\\') ++i;
        ++i;
      }
      ++i;
    } else {
      ++count;
      while (i < end) {
        unsigned char a = static_cast<unsigned char>(s[i]);
        if (is_blank(a) || a == '(' || a == ')') break;
        ++i;
      }
    }
  }
  return count;
}

size_t node_reservation(const char* s, size_t len) {
  size_t quarter = len / 4;
  if (len < 65536) return quarter;
  uint64_t count = sample_node_count(s, len);
  if (count == 0) return 64;
  double est_d = static_cast<double>(len) * static_cast<double>(count) * (1.0 / 4096.0) * 1.02;
  uint64_t est = static_cast<uint64_t>(est_d) + 16;
  if (est < 64) est = 64;
  if (2 * est <= quarter) return static_cast<size_t>(est);
  return quarter;
}

// Large node arrays and texts are written once, front to back, right after
// they are allocated: on 2 MB pages that is a few hundred faults fewer per
// megabyte. Only a hint; nothing depends on it being taken.
void advise_huge_pages(const void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (bytes < 4 * kHuge) return;
  const auto begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

// ---- block cache ---------------------------------------------------------

// Freed node arrays, pools and copied source texts of large parses, kept for
// the next parse that fits. One lock for every thread (the pack cook's
// workers parse in parallel, and a document may die on another thread than
// the one that parsed it). Bounded in blocks and bytes: what it holds after
// the last parse stays held, at most kCacheBytes.
constexpr size_t kCachedFrom = size_t{256} << 10;  // smaller blocks go straight to operator new
constexpr size_t kCacheBytes = size_t{64} << 20;
constexpr int kCacheEntries = 6;
constexpr size_t kBlockHeader = 64;  // the block's usable size, in front of it

struct BlockCache {
  struct Entry {
    char* block = nullptr;  // usable bytes, after the header; null for a text
    size_t bytes = 0;
    std::string text;  // a source text's buffer, reused only at its exact capacity
  };
  std::mutex lock;
  Entry entries[kCacheEntries];  // oldest first
  int count = 0;
  size_t held = 0;

  // Both under the lock.
  Entry remove(int i) {
    Entry e = std::move(entries[i]);
    held -= e.bytes;
    for (int j = i + 1; j < count; ++j) entries[j - 1] = std::move(entries[j]);
    --count;
    return e;
  }
  // Adds e, first evicting the oldest entries into `out` (freed by the
  // caller outside the lock) while the bounds would be passed.
  void put(Entry&& e, Entry* out, int& evicted) {
    while (count > 0 && (count == kCacheEntries || held + e.bytes > kCacheBytes)) out[evicted++] = remove(0);
    held += e.bytes;
    entries[count++] = std::move(e);
  }
};

// Never destroyed: documents held by statics may die after it would.
BlockCache& block_cache() {
  static BlockCache* cache = new BlockCache;
  return *cache;
}

void free_block(char* block) { ::operator delete(block - kBlockHeader); }

void free_entries(BlockCache::Entry* e, int n) {
  for (int i = 0; i < n; ++i) {
    if (e[i].block) {
      DUSK_UNPOISON(e[i].block, e[i].bytes);
      free_block(e[i].block);
    }
  }
}

void cache_put(BlockCache::Entry&& e) {
  BlockCache& c = block_cache();
  BlockCache::Entry evicted[kCacheEntries];
  int n = 0;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    c.put(std::move(e), evicted, n);
  }
  free_entries(evicted, n);
}

// A large source text's buffer goes to the cache when its storage dies.
void keep_text(std::string&& text) {
  const size_t bytes = text.capacity();
  if (bytes < kCachedFrom || bytes > kCacheBytes) return;
  cache_put({nullptr, bytes, std::move(text)});
}

// A cached text buffer of exactly `bytes` capacity, what a fresh copy of
// that many bytes gets, so the storage reports the same; else an empty one.
std::string take_text(size_t bytes) {
  if (bytes < kCachedFrom) return {};
  BlockCache& c = block_cache();
  std::lock_guard<std::mutex> hold(c.lock);
  for (int i = c.count - 1; i >= 0; --i) {
    if (c.entries[i].block == nullptr && c.entries[i].bytes == bytes) return std::move(c.remove(i).text);
  }
  return {};
}

struct StorageDeleter {
  void operator()(ParseStorage* st) const noexcept {
    keep_text(std::move(st->source));
    delete st;
  }
};

// ---- parser --------------------------------------------------------------

// The reader works in two stages per 64-byte block: the block's bytes become
// bit masks (sexp_classify_block), and a walk over the set bits of its
// events (parentheses, and the first byte of every run of bytes that are
// neither blanks nor parentheses) builds the nodes. A run's first byte says
// what it starts: a string, a comment or an atom; that is exactly where a
// value may begin, so ';', '#' and '"' inside an atom stay in it. A string
// or a comment may hold anything: the walk drops the events they cover. A
// value right after a string's closing quote (no blank between) starts no
// run, so the walk adds that event itself.
//
// The open list's running state (its node, last child, count) is kept in
// locals, the enclosing lists' on a stack; a list's node gets offset, first
// child and count when it closes, or when the parse stops with it still
// open, so the finished storage reads exactly as if every child had updated
// it. A list's first child links from the list's own next_sibling, which is
// put back when it closes (its own next sibling sets it later).
//
// The top level is an open list too, with a stand-in node outside the
// array: its children are the forms, linked through next_sibling as any
// list's, so a value needs no test for the level it is at. The chain gives
// doc.forms at the end and its links are put back to SEXP_NONE. An open
// list's node holds the position of its '(' in its length (0 once closed),
// for the error of a list left open.
struct Parser {
  static_assert(offsetof(SexpNode, child_count) == 16 && offsetof(SexpNode, kind) == 18 &&
                offsetof(SexpNode, pooled) == 19);
  struct Open {
    uint32_t node;
    // Children to go until the 65,536th, which starts the list's overflow
    // pair: 65,536 - count, counted down (one flag-setting decrement a child).
    uint32_t to_mark;
    SexpNode* last;  // last child, or the list's own node while it has none
  };
  static constexpr uint32_t kMark = 65536u;
  // The top level's: as if it had 65,537 children, so it never reaches the mark.
  static constexpr uint32_t kTopToMark = kMark - 65537u;

  // Two words, so it comes back in registers.
  struct Str {
    uint64_t end;  // past the closing quote, kPooled set for a pooled one; 0: unterminated, error recorded
    uint32_t offset, length;
  };
  static constexpr uint64_t kPooled = uint64_t{1} << 63;

  ParseStorage& st;
  const char* s;
  size_t len;
  bool pool_reserved = false;
  char* copy_to = nullptr;  // the storage's text, filled block by block as the text is read
  // Pooled bytes block_string made, not yet appended to the pool: they go
  // in one append a few KB at a time, and before anything else touches the
  // pool, so it reads and grows exactly as with one append a string.
  static constexpr size_t kPendSize = 4096;
  size_t pend_size = 0;
  alignas(16) char pend[kPendSize] = {};

  void flush_pend() {
    if (pend_size != 0) st.pool.append(pend, pend_size);
    pend_size = 0;
  }
  __attribute__((noinline)) void flush_pend_call() { flush_pend(); }

  // st.nodes is sized to its capacity while parsing and cut to the nodes
  // made at the end; growing goes through resize one past the capacity,
  // which gives the capacity push_back would.
  __attribute__((noinline)) SexpNode* grow() {
    st.nodes.resize(st.nodes.size() + 1);
    st.nodes.resize(st.nodes.capacity());
    return st.nodes.data();
  }

  // The pair is appended when the list passes 65,535 children, so the table
  // keeps the order in which lists overflowed.
  __attribute__((noinline)) void start_overflow(uint32_t node) { st.overflow.emplace_back(node, 65536u); }

  // The overflow pair of a list, looked up when it closes: lists that pass
  // 65,535 children are few.
  __attribute__((noinline)) static void set_overflow(ParseStorage& st, uint32_t node, uint32_t count) {
    for (size_t i = st.overflow.size(); i-- > 0;) {
      if (st.overflow[i].first == node) {
        st.overflow[i].second = count;
        return;
      }
    }
  }

  // Field by field: a whole-struct copy is built in memory and read back
  // wider than it was written, which stalls the load on every '(' and ')'.
  __attribute__((always_inline)) static void push(Open* to, const Open& o) {
    to->node = o.node;
    to->to_mark = o.to_mark;
    to->last = o.last;
  }

  // A last child's place once the node array moved from `from` to `to`.
  static SexpNode* moved(SexpNode* p, const SexpNode* from, SexpNode* to, const SexpNode* forms) {
    if (p == forms) return p;
    return reinterpret_cast<SexpNode*>(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(from) +
                                       reinterpret_cast<uintptr_t>(to));
  }
  __attribute__((noinline)) static void move_stack(Open* o, Open* end, const SexpNode* from, SexpNode* to,
                                                   const SexpNode* forms) {
    for (; o != end; ++o) o->last = moved(o->last, from, to, forms);
  }

  // Writes an open list's running state into its node.
  static void settle(ParseStorage& st, SexpNode* nodes, const Open& o) {
    SexpNode& n = nodes[o.node];
    n.length = 0;
    const uint32_t count = kMark - o.to_mark;
    if (count == 0) return;
    n.next_sibling = SEXP_NONE;
    n.first_child = o.node + 1;  // a list's first child is the next node made
    n.offset = static_cast<uint32_t>(o.last - nodes);
    n.child_count = count >= kCountSaturated ? kCountSaturated : static_cast<uint16_t>(count);
    if (count > 65535u) [[unlikely]]
      set_overflow(st, o.node, count);
  }

  void add_error(SexpDocument& doc, const char* message, size_t at) const {
    at = std::min(at, len);
    uint32_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < at; ++i) {
      if (s[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    SexpError e;
    e.code = 1;
    e.message = message;
    e.line = line;
    e.column = static_cast<uint32_t>(at - line_start + 1);
    doc.errors.push_back(std::move(e));
  }

  static char unescape(char c) { return kUnescaped[static_cast<unsigned char>(c)]; }

  // A string the block's bits did not finish: it holds an escape or a line
  // break, or runs past the block.
  __attribute__((noinline)) Str slow_string(SexpDocument& doc, size_t open_at) {
    const size_t body = open_at + 1;
    size_t i = scan_string_special(s, body, len);
    if (i < len && s[i] == '"') return {i + 1, static_cast<uint32_t>(body), static_cast<uint32_t>(i - body)};
    SexpPoolText& pool = st.pool;
    if (!pool_reserved) {
      pool.reserve(std::max<size_t>(32, len - len / 4));
      pool_reserved = true;
    }
    flush_pend();
    const size_t start = pool.size();
    pool.append(s + body, i - body);
    return pooled_from(doc, open_at, i, start);
  }

  // The rest of a pooled string from i, a byte that ended a run of ordinary
  // ones; the string's text starts at `start` in the pool.
  __attribute__((noinline)) Str pooled_from(SexpDocument& doc, size_t open_at, size_t i, size_t start) {
    SexpPoolText& pool = st.pool;
    while (i < len) {
      char c = s[i];
      if (c == '"') {
        ++st.pooled_count;
        return {(i + 1) | kPooled, static_cast<uint32_t>(start), static_cast<uint32_t>(pool.size() - start)};
      }
      if (c == '\\') {
        if (i + 1 < len) {
          pool.push_back(unescape(s[i + 1]));
          i += 2;
        } else {
          pool.push_back(c);
          i += 1;
        }
      } else {  // line feed or carriage return, kept as they stand
        pool.push_back(c);
        i += 1;
      }
      size_t next = scan_string_special(s, i, len);
      pool.append(s + i, next - i);
      i = next;
    }
    pool.resize(start);
    add_error(doc, "unterminated string", open_at);
    return {0, 0, 0};
  }

  // A string that needs the pool, its first special byte (not its closing
  // quote) within the block and the block's bytes fitting the pool as
  // reserved with the pending bytes: unescaped in place from the block's
  // bits. The pool never grows here, and ends as the appends of slow_string
  // would leave it; past the block, pooled_from goes on as slow_string would.
  // Most such strings close in the block: unescaped among the pending bytes
  // by 16-byte moves (reading up to 15 bytes past a run, within the text, and
  // writing as far past the string, within 80 bytes), with no call to resize
  // or append to the pool. end 0: not closed in the block, nothing taken.
  __attribute__((always_inline)) Str closed_in_block(size_t open_at, uint64_t special, size_t base) {
    const size_t body = open_at + 1;
    if (base + 80 <= len) {
      if (pend_size > kPendSize - 80) [[unlikely]]
        flush_pend_call();
      // The text pointer in a local: the byte stores below may alias the
      // member, which would be read again after each of them.
      const char* const text = s;
      char* const buf = pend + pend_size;
      const size_t start = st.pool.size() + pend_size;
      size_t w = 0, j = body;
      uint64_t m = (special >> (open_at - base)) >> 1;  // bit b: byte body + b
      while (m != 0) {
        const size_t b = trailing_zeros(m);
        const size_t q = body + b;
        for (size_t o = 0; o < q - j; o += 16) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + w + o),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j + o)));
        }
        w += q - j;
        const char c = text[q];
        if (c == '"') {
          pend_size += w;
          ++st.pooled_count;
          return {(q + 1) | kPooled, static_cast<uint32_t>(start), static_cast<uint32_t>(w)};
        }
        m &= m - 1;
        if (c == '\\') {
          buf[w++] = unescape(text[q + 1]);  // q + 1 < len: q lies in the block
          m &= ~(uint64_t{2} << b);          // the escaped byte, special or not
          j = q + 2;
        } else {
          buf[w++] = c;
          j = q + 1;
        }
      }
    }
    return {0, 0, 0};
  }

  // closed_in_block's answer for the string of an (atom "string") list that
  // holds one escape, as table notes do: its quote at a and the backslash at
  // q (block positions), its closing quote before the list's ')' at c and a
  // stop after it. Each side of the escape is one 16-byte move when it holds
  // at most 16 bytes (reading at most 16 past the block, writing at most 34),
  // with no walk over the bits. end 0: not so, nothing taken.
  __attribute__((always_inline)) Str one_escape(size_t a, size_t q, size_t c, uint64_t stop, uint64_t special,
                                                size_t base) {
    // The escaped byte is the string's, whatever it is: the bits from q + 2 on.
    const size_t r = trailing_zeros((special & (~uint64_t{1} << (q + 1))) | (uint64_t{1} << 63));
    const size_t head = q - a - 1, rest = r - q - 2;
    const char* const text = s + base;  // base + 80 <= len: the block's own bytes
    if (r >= c || (head | rest) > 16 || base + 80 > len || text[r] != '"' || ((stop >> (r + 1)) & 1) == 0 ||
        !pool_reserved || pend_size > kPendSize - 80 || st.pool.size() + pend_size + 64 > st.pool.capacity())
      return {0, 0, 0};
    const size_t from = pend_size;
    char* const buf = pend + from;
    const char escaped = unescape(text[q + 1]);
    const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + a + 1));
    const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + q + 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buf), front);
    buf[head] = escaped;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + head + 1), back);
    const size_t length = head + 1 + rest;
    pend_size = from + length;
    ++st.pooled_count;
    return {(base + r + 1) | kPooled, static_cast<uint32_t>(st.pool.size() + from), static_cast<uint32_t>(length)};
  }

  __attribute__((noinline)) Str block_string(SexpDocument& doc, size_t open_at, uint64_t special, size_t base) {
    if (const Str str = closed_in_block(open_at, special, base); str.end != 0) return str;
    SexpPoolText& pool = st.pool;
    const size_t body = open_at + 1;
    flush_pend();
    const size_t start = pool.size();
    pool.resize(start + (base + 64 - open_at));
    char* const out = pool.data() + start;
    char* w = out;
    const uint64_t after = (special >> (open_at - base)) >> 1;  // bit b: byte body + b
    uint64_t m = after;
    size_t j = body;
    while (m != 0) {
      const size_t q = body + trailing_zeros(m);
      std::memcpy(w, s + j, q - j);
      w += q - j;
      const char c = s[q];
      if (c == '"') {
        pool.resize(start + static_cast<size_t>(w - out));
        ++st.pooled_count;
        return {(q + 1) | kPooled, static_cast<uint32_t>(start), static_cast<uint32_t>(w - out)};
      }
      if (c == '\\') {
        if (q + 1 >= len) {
          pool.resize(start + static_cast<size_t>(w - out));
          return pooled_from(doc, open_at, q, start);
        }
        *w++ = unescape(s[q + 1]);
        j = q + 2;
      } else {
        *w++ = c;
        j = q + 1;
      }
      m = j - body >= 64 ? 0 : after & (~uint64_t{0} << (j - body));
    }
    pool.resize(start + static_cast<size_t>(w - out));
    const size_t next = scan_string_special(s, j, len);
    pool.append(s + j, next - j);
    return pooled_from(doc, open_at, next, start);
  }

  // The node of a list of two values at ln, settled as the general path
  // leaves it; its children are the next two nodes.
  __attribute__((always_inline)) static void write_two_list(SexpNode* ln, uint32_t list) {
    ln->offset = list + 2;
    ln->length = 0;
    ln->first_child = list + 1;
    ln->next_sibling = SEXP_NONE;
    const uint32_t count = 2;  // count, kind (a list) and pooled in one store
    std::memcpy(&ln->child_count, &count, sizeof count);
  }

  // A list's last child, a leaf; tail: its count, kind and pooled.
  __attribute__((always_inline)) static void write_last_leaf(SexpNode* n, uint32_t offset, uint32_t length,
                                                             uint32_t tail) {
    n->offset = offset;
    n->length = length;
    n->first_child = SEXP_NONE;
    n->next_sibling = SEXP_NONE;
    std::memcpy(&n->child_count, &tail, sizeof tail);
  }

  // A list of two values written whole at ln: its node and both children,
  // settled as the general path leaves them. tail: the second one's count,
  // kind and pooled (the first is an atom).
  __attribute__((always_inline)) static void write_pair(SexpNode* ln, uint32_t list, uint32_t offset0, uint32_t length0,
                                                        uint32_t offset1, uint32_t length1, uint32_t tail) {
    write_two_list(ln, list);
    const uint32_t atom = uint32_t{SEXP_ATOM} << 16;
    ln[1].offset = offset0;
    ln[1].length = length0;
    ln[1].first_child = SEXP_NONE;
    ln[1].next_sibling = list + 2;
    std::memcpy(&ln[1].child_count, &atom, sizeof atom);
    write_last_leaf(ln + 2, offset1, length1, tail);
  }

  static bool is_mark(char c) { return c == ';' || c == '#'; }

  static bool is_stop(char c) {
    const auto u = static_cast<unsigned char>(c);
    return is_blank(u) || u == '(' || u == ')';
  }

  // Events of a block below position p (in the block) are gone: they lay
  // inside a string or comment that ended at p.
  static uint64_t from(uint64_t events, size_t p) { return p >= 64 ? 0 : events & (~uint64_t{0} << p); }

  void build(SexpDocument& doc) {
    const char* const text = s;
    const size_t n = len;
    SexpNode* nodes = st.nodes.data();
    auto cap = static_cast<uint32_t>(st.nodes.size());
    uint32_t used = 0;
    // The lists enclosing the open one, innermost last, below sp.
    // outer[0], once a list is open, is the top level.
    std::vector<Open> outer(64);
    Open* sp = outer.data();
    Open* stack_end = sp + outer.size();
    SexpNode forms{};  // the top level's stand-in node; its next_sibling starts the forms' chain
    forms.next_sibling = SEXP_NONE;
    Open top{SEXP_NONE, kTopToMark, &forms};
    Open* top_level = outer.data();  // sp here: no list is open
    SexpNode* w = nodes;             // nodes + used

    // `room`: the block began with room for every node it can make (at most
    // one per event, 64), so no node needs the capacity test.
    auto add = [&](auto room, uint8_t kind, uint8_t pooled, uint32_t offset, uint32_t length)
        __attribute__((always_inline)) {
      const uint32_t index = used;
      if (!decltype(room)::value && index == cap) [[unlikely]] {
        const SexpNode* const from = nodes;
        nodes = grow();
        cap = static_cast<uint32_t>(st.nodes.size());
        top.last = moved(top.last, from, nodes, &forms);
        move_stack(outer.data(), sp, from, nodes, &forms);
        w = nodes + index;
      }
      SexpNode& node = *w;
      node.offset = offset;
      node.length = length;
      node.first_child = SEXP_NONE;
      node.next_sibling = SEXP_NONE;
      node.child_count = 0;
      node.kind = kind;
      node.pooled = pooled;
      used = index + 1;
      ++w;
      top.last->next_sibling = index;
      top.last = &node;
      if (--top.to_mark == 0) [[unlikely]]
        start_overflow(top.node);
      return index;
    };
    auto settle_all = [&] {
      if (sp == top_level) return;
      settle(st, nodes, top);
      for (const Open* o = outer.data() + 1; o < sp; ++o) settle(st, nodes, *o);
    };

    size_t p = 0;               // bytes before p are taken
    uint64_t carry = 0;         // 1: the byte before the block ends no run
    size_t pending = SIZE_MAX;  // a value right after a string's closing quote, in a later block
    bool failed = false;
    char* const copy = copy_to;
    // Every block before base is copied when the walk stops (a failed one
    // included: its bytes are copied before they are walked).
    size_t base = 0;
    // A copy on the stack: read at a fixed offset from the stack pointer, it
    // takes no register of its own across the walk (the table's address
    // would, and is spilled and reloaded an event).
    std::array<uint8_t, 256> byte_class = kByteClass;
    // The block's bytes (block[k] is text[base + k]), stored by its block read
    // for the same reason: no pointer of its own to keep or reload.
    alignas(16) char block[64];
    // A list opening in the block's back part with no parenthesis after it
    // in the block would cross into the next one and take the general path:
    // the next block starts at its '(' instead (0: none), so a short list is
    // written whole there. The bytes from it on are read again; a block
    // starting at a '(' never moves back (restart > base).
    size_t restart = 0;
    constexpr size_t kRestartFrom = 16;
    for (; base < n && !failed; base += 64) {
      if (p >= base + 64) {
        if (copy != nullptr) std::memcpy(copy + base, text + base, 64);
        carry = is_stop(text[base + 63]) ? 0 : 1;
        continue;
      }
      SexpBlockBits bits;
      if (base + 64 <= n) {
        if (copy != nullptr) {
          __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(copy) + base + 1024), 1, 3);
          classify(text + base, copy + base, block, bits);
        } else {
          classify(text + base, nullptr, block, bits);
        }
      } else {
        alignas(16) char tail[64];
        std::memset(tail, ' ', sizeof tail);
        std::memcpy(tail, text + base, n - base);
        if (copy != nullptr) std::memcpy(copy + base, tail, n - base);
        classify(tail, nullptr, block, bits);
      }
      // The node array is written front to back, a block's text making a
      // dozen nodes or so (a dense one two dozen): its lines are asked for ~2 KB
      // ahead once a block, not once a node. A hint only (past the end it
      // reads nothing; the array may still be empty, so no pointer sums).
      for (uintptr_t line = 0; line < 8 * 64; line += 64) {
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(w) + 96 * sizeof(SexpNode) + line),
                           1, 3);
      }
      const uint64_t runs = ~bits.stop;
      uint64_t events = (runs & ~((runs << 1) | carry)) | bits.paren;
      carry = runs >> 63;
      if (pending - base < 64) events |= uint64_t{1} << (pending - base);
      if (p > base) events = from(events, p - base);
      auto walk = [&](auto room) __attribute__((always_inline)) {
        while (events != 0) {
          const size_t k = trailing_zeros(events);
          const size_t i = base + k;
          events &= events - 1;
          const uint8_t cls = byte_class[static_cast<unsigned char>(block[k])];
          if (cls == kAtom) {
            // An atom's first byte is no stop: the first stop from it ends it.
            const uint64_t after = bits.stop >> k;
            size_t length;
            if (after != 0) {
              length = trailing_zeros(after);
            } else {  // runs past the block: nothing more in it
              p = scan_atom_end(text, base + 64, n);
              length = p - i;
            }
            add(room, SEXP_ATOM, 0, static_cast<uint32_t>(i), static_cast<uint32_t>(length));
          } else if (cls == kOpen) {
            // A list of atoms and plain strings closed in the block, as most
            // table fields are: its nodes are written past the last one made
            // as the walk goes (room for a block's worth is checked first) and
            // kept, already settled, only if the list closes in the block with
            // nothing else inside; else the general path writes over them.
            // (A list holding a list is seen at once: its next parenthesis opens.)
            // Bits past k keep their positions: no shifting back. A list
            // written whole that another '(' follows goes on with it here, as
            // fields follow one another. From one list to the next only the
            // events are carried, and they are cut by masks made from them
            // (no shift by a position found on the way): the walk waits on
            // the events from list to list, so that chain is kept short.
            size_t ko = k;  // the '(' in the block
            for (;;) {
              // The parentheses after it: the events' own, as no event after
              // the one taken is ever dropped but by taking it.
              const uint64_t pm = events & bits.paren;
              if (pm == 0) {
                if (ko >= kRestartFrom && base + 64 < n) {
                  restart = base + ko;  // its events and those after it: the next block's
                  goto walked;
                }
                break;
              }
              const size_t c = trailing_zeros(pm);
              if (block[c] == ')' && (decltype(room)::value || cap - used > 64)) {
                // Its children are the events before the ')' at c: atoms (each
                // ends at a stop before it) and strings closing before it.
                const uint32_t list = used;
                SexpNode* const ln = w;
                SexpNode* cw = w + 1;
                uint32_t next = list + 1;
                // The events after the ')', and before it (its own bit
                // cleared): one mask for both, the bits up to the ')'.
                const uint64_t upto = pm ^ (pm - 1);
                const uint64_t rest = events & ~upto;
                uint64_t t = events & (upto >> 1);
                bool flat = true;
                uint32_t list_pend = 0, list_pooled = 0;  // pooled bytes and strings the list made
                if (const uint64_t t2 = t & (t - 1);
                    (t & bits.special) != 0 && (t2 & (t2 - 1)) == 0 && (t & ~t2 & bits.special) == 0 && t2 != 0) {
                  // An atom and a plain string, as named fields are: written
                  // straight from the bits.
                  const size_t a0 = trailing_zeros(t), a1 = trailing_zeros(t2);
                  const size_t q = trailing_zeros((bits.special & (~uint64_t{1} << a1)) | (uint64_t{1} << 63));
                  if (q < c && block[a1] == '"' && block[q] == '"' && ((bits.stop >> (q + 1)) & 1) != 0) {
                    write_pair(ln, list, static_cast<uint32_t>(base + a0),
                               static_cast<uint32_t>(trailing_zeros(bits.stop >> a0)),
                               static_cast<uint32_t>(base + a1 + 1), static_cast<uint32_t>(q - a1 - 1),
                               uint32_t{SEXP_STRING} << 16);
                    next = list + 3;
                    cw = ln + 3;
                    goto written;
                  }
                  // The atom here, the string by the loop below.
                  cw->offset = static_cast<uint32_t>(base + a0);
                  cw->length = static_cast<uint32_t>(trailing_zeros(bits.stop >> a0));
                  cw->first_child = SEXP_NONE;
                  cw->next_sibling = ++next;
                  const uint32_t atom = uint32_t{SEXP_ATOM} << 16;
                  std::memcpy(&cw->child_count, &atom, sizeof atom);
                  ++cw;
                  t = t2;
                  {
                    // A string of one escape, the pair written here too. The
                    // positions are found again, not kept from the test above:
                    // kept, they hold registers across every list's path.
                    uint64_t u = t;
                    asm("" : "+r"(u));
                    const size_t a = trailing_zeros(u);
                    const size_t e = trailing_zeros((bits.special & (~uint64_t{1} << a)) | (uint64_t{1} << 63));
                    if (e < c && block[e] == '\\' && block[a] == '"') {
                      if (const Str str = one_escape(a, e, c, bits.stop, bits.special, base); str.end != 0) {
                        // The atom is written; the list and the string as write_pair leaves them.
                        write_two_list(ln, list);
                        write_last_leaf(ln + 2, str.offset, str.length, uint32_t{SEXP_STRING} << 16 | uint32_t{1} << 24);
                        next = list + 3;
                        cw = ln + 3;
                        goto written;
                      }
                    }
                  }
                } else if ((t & bits.special) == 0) {
                  // No child starts a string or a comment (or with a
                  // backslash): atoms only, as most fields are, with no byte
                  // read. Each ends at the first stop from its first byte.
                  if (t2 != 0 && (t2 & (t2 - 1)) == 0) {
                    const size_t a0 = trailing_zeros(t), a1 = trailing_zeros(t2);
                    write_pair(ln, list, static_cast<uint32_t>(base + a0),
                               static_cast<uint32_t>(trailing_zeros(bits.stop >> a0)), static_cast<uint32_t>(base + a1),
                               static_cast<uint32_t>(trailing_zeros(bits.stop >> a1)), uint32_t{SEXP_ATOM} << 16);
                    next = list + 3;
                    cw = ln + 3;
                    goto written;
                  }
                  while (t != 0) {
                    const size_t a = trailing_zeros(t);
                    t &= t - 1;
                    ++next;
                    cw->offset = static_cast<uint32_t>(base + a);
                    cw->length = static_cast<uint32_t>(trailing_zeros(bits.stop >> a));
                    cw->first_child = SEXP_NONE;
                    cw->next_sibling = next;
                    const uint32_t tail = uint32_t{SEXP_ATOM} << 16;
                    std::memcpy(&cw->child_count, &tail, sizeof tail);
                    ++cw;
                  }
                }
                while (t != 0) {
                  const size_t a = trailing_zeros(t);
                  t &= t - 1;
                  const uint8_t kind = byte_class[static_cast<unsigned char>(block[a])];
                  uint32_t offset, length;
                  uint8_t node_kind = SEXP_ATOM, pooled = 0;
                  if (kind == kAtom) {
                    offset = static_cast<uint32_t>(base + a);
                    length = static_cast<uint32_t>(trailing_zeros(bits.stop >> a));
                  } else if (kind == kQuote) {
                    // Closed by a quote followed by a blank or the ')' (else a
                    // value follows with no blank between).
                    const uint64_t hit = bits.special & (~uint64_t{1} << a);
                    const size_t q = trailing_zeros(hit | (uint64_t{1} << 63));
                    size_t e;  // past the closing quote
                    if (hit != 0 && q < c && block[q] == '"' && ((bits.stop >> (q + 1)) & 1) != 0) {
                      offset = static_cast<uint32_t>(base + a + 1);
                      length = static_cast<uint32_t>(q - a - 1);
                      e = q + 1;
                    } else if (hit != 0 && q < c && block[q] == '\\' && pool_reserved && pend_size <= kPendSize - 144 &&
                               st.pool.size() + pend_size + 64 <= st.pool.capacity()) {
                      // An escape: unescaped among the pending pool bytes (with
                      // room for the list's strings, so none is flushed), taken
                      // back unless the list closes flat.
                      const Str str = closed_in_block(base + a, bits.special, base);
                      e = static_cast<size_t>(str.end & ~kPooled) - base;
                      if (str.end != 0) {
                        list_pend += str.length;
                        ++list_pooled;
                      }
                      if (str.end == 0 || e > c || !is_stop(block[e])) {
                        flat = false;
                        break;
                      }
                      offset = str.offset;
                      length = str.length;
                      pooled = 1;
                    } else {
                      flat = false;
                      break;
                    }
                    node_kind = SEXP_STRING;
                    t &= ~((uint64_t{1} << e) - 1);
                  } else {  // a comment
                    flat = false;
                    break;
                  }
                  ++next;
                  cw->offset = offset;
                  cw->length = length;
                  cw->first_child = SEXP_NONE;
                  cw->next_sibling = next;
                  // Count, kind and pooled in one store.
                  const uint32_t tail = uint32_t{node_kind} << 16 | uint32_t{pooled} << 24;
                  std::memcpy(&cw->child_count, &tail, sizeof tail);
                  ++cw;
                }
                if (flat) {
                  {  // a block of its own: the two-value lists' jump to written skips no initialisation
                    const uint32_t count = next - list - 1;
                    ln->length = 0;
                    ln->next_sibling = SEXP_NONE;
                    // Count, kind (a list) and pooled in one store.
                    std::memcpy(&ln->child_count, &count, sizeof count);
                    if (count != 0) {
                      (cw - 1)->next_sibling = SEXP_NONE;
                      ln->offset = next - 1;
                      ln->first_child = list + 1;
                    } else {
                      ln->offset = SEXP_NONE;
                      ln->first_child = SEXP_NONE;
                    }
                  }
                written:
                  used = next;
                  w = cw;
                  top.last->next_sibling = list;
                  top.last = ln;
                  if (--top.to_mark == 0) [[unlikely]]
                    start_overflow(top.node);
                  events = rest;
                  // The next event a '(': its list next, here.
                  if (rest != 0) {
                    ko = trailing_zeros(rest);
                    if (block[ko] == '(') {
                      events = rest & (rest - 1);
                      continue;
                    }
                  }
                  goto next_event;
                }
                if (list_pooled != 0) [[unlikely]] {  // the general path makes them again
                  pend_size -= list_pend;
                  st.pooled_count -= list_pooled;
                }
              }
              break;
            }
            const uint32_t node = add(room, SEXP_LIST, 0, SEXP_NONE, static_cast<uint32_t>(base + ko));
            if (sp == stack_end) [[unlikely]] {
              const size_t at = outer.size();
              outer.resize(2 * at);
              sp = outer.data() + at;
              top_level = outer.data();
              stack_end = outer.data() + outer.size();
            }
            push(sp, top);
            ++sp;
            top.node = node;
            top.to_mark = kMark;  // top.last is the list's node, its enclosing list's last child
          } else if (cls == kClose) {
            if (sp == top_level) {
              add_error(doc, "unexpected ')'", i);
              failed = true;
              break;
            }
            settle(st, nodes, top);
            push(&top, *--sp);
          } else if (cls == kQuote) {
            uint64_t hit = bits.special & (~uint64_t{1} << k);
            size_t end = 0;
            bool plain = hit != 0 && block[(end = base + trailing_zeros(hit)) - base] == '"';
            if (!plain && hit != 0 && is_mark(block[end - base])) [[unlikely]] {
              // Comment marks are nothing to a string.
              do {
                hit &= hit - 1;
              } while (hit != 0 && is_mark(block[(end = base + trailing_zeros(hit)) - base]));
              plain = hit != 0 && block[end - base] == '"';
            }
            if (plain) {
              add(room, SEXP_STRING, 0, static_cast<uint32_t>(i + 1), static_cast<uint32_t>(end - i - 1));
              ++end;
            } else {
              const Str str = hit != 0 && pool_reserved && st.pool.size() + pend_size + 64 <= st.pool.capacity()
                                  ? block_string(doc, i, bits.special, base)
                                  : slow_string(doc, i);
              if (str.end == 0) {
                failed = true;
                break;
              }
              add(room, SEXP_STRING, static_cast<uint8_t>(str.end >> 63), str.offset, str.length);
              end = str.end & ~kPooled;
            }
            // A value may follow the closing quote with no blank between.
            if (end < n && !is_stop(text[end])) {
              if (end - base < 64) {
                events |= uint64_t{1} << (end - base);
              } else {
                pending = end;
              }
            }
            p = end;
            // Most strings hold no event (no blank or parenthesis): a branch,
            // not a mask, so the next event does not wait for the string's end.
            if (end - base >= 64) {
              events = 0;
            } else if (const uint64_t inside = events & ((uint64_t{1} << (end - base)) - 1); inside != 0) [[unlikely]] {
              events ^= inside;
              asm("" : "+r"(events));  // keeps it a branch
            }
          } else {  // a comment, to the line feed (a blank) or the end
            // The line feed is among the block's special bytes, most often
            // the first of them after the comment starts.
            uint64_t m = bits.special & (~uint64_t{1} << k);
            while (m != 0 && block[trailing_zeros(m)] != '\n') m &= m - 1;
            if (m != 0) {
              p = base + trailing_zeros(m);
            } else {
              const void* nl = base + 64 < n ? std::memchr(text + base + 64, '\n', n - base - 64) : nullptr;
              p = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text) : n;
            }
            events = from(events, p - base);
          }
        next_event:;
        }
      walked:;
      };
      if (cap - used > 64) {
        walk(std::true_type{});
      } else {
        walk(std::false_type{});
      }
      if (restart != 0) {
        base = restart - 64;
        restart = 0;
        carry = 0;  // the block's first byte is a '(', which starts no run
      }
    }
    // A list still open at the end is no form: the chain stops before it.
    const uint32_t open_form = sp == top_level ? SEXP_NONE : sp == top_level + 1 ? top.node : outer[1].node;
    if (failed) {
      settle_all();
    } else if (sp == top_level) {
      doc.ok = true;
    } else {
      const size_t at = nodes[top.node].length;
      settle_all();
      add_error(doc, "missing closing ')'", at);
    }
    for (uint32_t f = forms.next_sibling; f != SEXP_NONE && f != open_form;) {
      doc.forms.push_back(f);
      const uint32_t next = nodes[f].next_sibling;
      nodes[f].next_sibling = SEXP_NONE;
      f = next;
    }
    flush_pend();
    st.nodes.resize(used);
    if (const size_t copied = std::min(base, n); copy != nullptr && copied < n) {
      std::memcpy(copy + copied, text + copied, n - copied);
    }
  }
};

// Parses `text`, which is the storage's source or, when copy is set, is
// copied into the source (already sized to it) while it is read. Aligned to
// 64 bytes: the walk's speed depends on how its loop falls in the CPU's
// 64-byte fetch blocks (by a tenth and more), which would otherwise change
// with wherever the linker puts the function.
__attribute__((aligned(64))) SexpDocument parse_storage(std::shared_ptr<ParseStorage> st, std::string_view text,
                                                        bool copy) {
  SexpDocument doc;
  st->nodes.reserve(node_reservation(text.data(), text.size()));
  st->nodes.resize(st->nodes.capacity());
  doc.storage = st;
  Parser p{*st, text.data(), text.size(), false, copy ? st->source.data() : nullptr};
  p.build(doc);
  return doc;
}

// ---- ref helpers ---------------------------------------------------------

inline const SexpNode* node_of(SexpRef r) { return sexp_node_of(r); }

inline std::string_view node_text(const ParseStorage& st, const SexpNode& n) { return sexp_node_text(st, n); }

// Keys compare as unsigned bytes, a prefix first.
inline bool key_less(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0;
  return a.size() < b.size();
}

// The head atom's text of a child list, or nullopt when the child takes no
// part in keyed lookup.
inline bool keyed_head(const ParseStorage& st, const SexpNode& child, std::string_view& key) {
  if (child.kind != SEXP_LIST || child.first_child == SEXP_NONE) return false;
  const SexpNode& head = st.nodes[child.first_child];
  if (head.kind != SEXP_ATOM) return false;
  key = node_text(st, head);
  return true;
}

int32_t linear_lookup(const ParseStorage& st, const SexpNode& list, std::string_view key) {
  if (list.first_child == SEXP_NONE) return -1;
  for (uint32_t c = st.nodes[list.first_child].next_sibling; c != SEXP_NONE; c = st.nodes[c].next_sibling) {
    std::string_view k;
    if (keyed_head(st, st.nodes[c], k) && k == key) return static_cast<int32_t>(c);
  }
  return -1;
}

int32_t key_lookup(ParseStorage& st, uint32_t list_index, std::string_view key) {
  const SexpNode& list = st.nodes[list_index];
  if (list.child_count <= kLinearLimit) return linear_lookup(st, list, key);
  if (st.key_slots.empty()) st.key_slots.assign(st.nodes.size(), kNoSlot);
  uint16_t slot = st.key_slots[list_index];
  if (slot == kNoSlot) {
    if (st.key_dir.size() >= kMaxKeyDirs) return linear_lookup(st, list, key);
    std::vector<SexpKeyEntry> entries;
    for (uint32_t c = st.nodes[list.first_child].next_sibling; c != SEXP_NONE; c = st.nodes[c].next_sibling) {
      const SexpNode& child = st.nodes[c];
      std::string_view k;
      if (keyed_head(st, child, k)) {
        const SexpNode& head = st.nodes[child.first_child];
        entries.push_back({head.offset, head.length, c});
      }
    }
    const char* src = st.source.data();
    std::stable_sort(entries.begin(), entries.end(), [src](const SexpKeyEntry& a, const SexpKeyEntry& b) {
      return key_less({src + a.key_offset, a.key_length}, {src + b.key_offset, b.key_length});
    });
    if (st.key_entries.capacity() == 0) st.key_entries.reserve(st.nodes.size() / 3);
    auto first = static_cast<uint32_t>(st.key_entries.size());
    st.key_entries.insert(st.key_entries.end(), entries.begin(), entries.end());
    slot = static_cast<uint16_t>(st.key_dir.size());
    st.key_dir.emplace_back(first, static_cast<uint32_t>(entries.size()));
    st.key_slots[list_index] = slot;
  }
  const auto [first, count] = st.key_dir[slot];
  const SexpKeyEntry* e = st.key_entries.data() + first;
  const char* src = st.source.data();
  auto key_of = [src](const SexpKeyEntry& x) { return std::string_view(src + x.key_offset, x.key_length); };
  if (count > kBinaryAbove) {
    const SexpKeyEntry* it = std::lower_bound(
        e, e + count, key, [&](const SexpKeyEntry& x, std::string_view k) { return key_less(key_of(x), k); });
    if (it != e + count && key_of(*it) == key) return static_cast<int32_t>(it->child);
    return -1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (key_of(e[i]) == key) return static_cast<int32_t>(e[i].child);
  }
  return -1;
}

// The found (name v ...) child list, or -1.
int32_t find_index(SexpRef list, std::string_view name) {
  const SexpNode* n = node_of(list);
  if (n == nullptr || n->kind != SEXP_LIST) return -1;
  return key_lookup(*list.storage, static_cast<uint32_t>(list.index), name);
}

}  // namespace

// ---- parsing -------------------------------------------------------------

// ---- block cache ---------------------------------------------------------

void* sexp_block_take(size_t bytes) {
  if (bytes < kCachedFrom) return ::operator new(bytes);
  BlockCache& c = block_cache();
  {
    // The smallest cached block that fits and is at most twice the size.
    std::lock_guard<std::mutex> hold(c.lock);
    int best = -1;
    for (int i = 0; i < c.count; ++i) {
      const BlockCache::Entry& e = c.entries[i];
      if (e.block && e.bytes >= bytes && e.bytes / 2 <= bytes && (best < 0 || e.bytes < c.entries[best].bytes)) {
        best = i;
      }
    }
    if (best >= 0) {
      const BlockCache::Entry e = c.remove(best);
      DUSK_UNPOISON(e.block, e.bytes);
      return e.block;
    }
  }
  char* base = static_cast<char*>(::operator new(bytes + kBlockHeader));
  std::memcpy(base, &bytes, sizeof bytes);
  advise_huge_pages(base, bytes + kBlockHeader);
  return base + kBlockHeader;
}

void sexp_block_give(void* p, size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < kCachedFrom) {
    ::operator delete(p);
    return;
  }
  char* block = static_cast<char*>(p);
  size_t real;
  std::memcpy(&real, block - kBlockHeader, sizeof real);
  if (real > kCacheBytes) {
    free_block(block);
    return;
  }
  DUSK_POISON(block, real);  // no one holds it until it is taken again
  cache_put({block, real, std::string()});
}

SexpBlockCacheHeld sexp_block_cache_held() {
  BlockCache& c = block_cache();
  std::lock_guard<std::mutex> hold(c.lock);
  return {static_cast<size_t>(c.count), c.held};
}

void sexp_block_cache_clear() {
  BlockCache& c = block_cache();
  BlockCache::Entry evicted[kCacheEntries];
  int n = 0;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    for (; n < c.count; ++n) evicted[n] = std::move(c.entries[n]);
    c.count = 0;
    c.held = 0;
  }
  free_entries(evicted, n);
}

// ---- parsing -------------------------------------------------------------

SexpDocument sexp_parse(std::string_view text) {
  std::shared_ptr<ParseStorage> st(new ParseStorage, StorageDeleter{});
  st->source = take_text(text.size());
  // A reused text of the same size is overwritten as the reader goes.
  if (!text.empty() && st->source.size() == text.size()) return parse_storage(st, text, true);
  if (st->source.capacity() != text.size() && text.size() >= (8u << 20)) {
    // Reserving the exact size first gives the capacity assign would, with
    // the hint given before the copy touches the pages.
    st->source.reserve(text.size());
    advise_huge_pages(st->source.data(), text.size());
  }
  st->source.assign(text.data(), text.size());
  return parse_storage(st, st->source, false);
}

SexpDocument sexp_parse_owned(std::string&& text) {
  std::shared_ptr<ParseStorage> st(new ParseStorage, StorageDeleter{});
  st->source = std::move(text);
  return parse_storage(st, st->source, false);
}

// ---- documents and refs --------------------------------------------------

size_t sexp_doc_size(const SexpDocument& doc) { return doc.forms.size(); }

SexpRef sexp_doc_form(const SexpDocument& doc, size_t i) {
  if (!doc.storage || i >= doc.forms.size()) return SexpRef{};
  return SexpRef{doc.storage.get(), static_cast<int32_t>(doc.forms[i])};
}

bool sexp_is_null(SexpRef r) { return !sexp_is_valid(r); }

int sexp_kind(SexpRef r) {
  const SexpNode* n = node_of(r);
  return n ? static_cast<int>(n->kind) : static_cast<int>(SEXP_ATOM);
}

bool sexp_is_string(SexpRef r) {
  const SexpNode* n = node_of(r);
  return n && n->kind == SEXP_STRING;
}

bool sexp_ref_is_list(SexpRef r) { return sexp_is_list(r); }

bool sexp_atom_equals(SexpRef r, std::string_view text) { return sexp_atom_is(r, text); }

uint32_t sexp_child_count(SexpRef r) {
  const SexpNode* n = node_of(r);
  if (n == nullptr) return 0;
  if (n->child_count != kCountSaturated) return n->child_count;
  for (const auto& [node, count] : r.storage->overflow) {
    if (node == static_cast<uint32_t>(r.index)) return count;
  }
  return 65535;
}

SexpRef sexp_value(SexpRef r) { return sexp_child(r, 1); }
SexpRef sexp_ref_copy(SexpRef r) { return r; }
void sexp_ref_assign(SexpRef& dst, SexpRef src) { dst = src; }
bool sexp_ref_eq(SexpRef a, SexpRef b) { return a.storage == b.storage && a.index == b.index; }

// ---- children iteration --------------------------------------------------

SexpRef sexp_children(SexpRef r) { return sexp_child(r, 0); }
SexpRef sexp_children_begin(SexpRef range) { return range; }
SexpRef sexp_children_end(SexpRef range) { return SexpRef{range.storage, -1}; }
SexpRef sexp_iter_deref(SexpRef it) { return it; }
SexpRef sexp_iter_next(SexpRef it) { return sexp_next(it); }
bool sexp_iter_ne(SexpRef a, SexpRef b) { return a.storage != b.storage || a.index != b.index; }

// ---- keyed lookup --------------------------------------------------------

SexpRef sexp_find(SexpRef list, std::string_view name) {
  int32_t found = find_index(list, name);
  return SexpRef{list.storage, found};
}

SexpRef sexp_find_arg(SexpRef list, std::string_view name, uint32_t i) {
  SexpRef found = sexp_find(list, name);
  if (found.index < 0) return found;
  return sexp_arg(found, i);
}

std::optional<int32_t> sexp_find_int(SexpRef list, std::string_view name) {
  return sexp_decimal_int(sexp_find_arg(list, name, 0));
}

std::optional<int32_t> sexp_decimal_int(SexpRef v) {
  const SexpNode* n = node_of(v);
  if (n == nullptr || n->kind != SEXP_ATOM) return std::nullopt;
  std::string_view t = node_text(*v.storage, *n);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
    negative = t[i] == '-';
    ++i;
  }
  if (i == t.size()) return std::nullopt;
  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  uint64_t value = 0;
  for (; i < t.size(); ++i) {
    unsigned d = static_cast<unsigned char>(t[i]) - static_cast<unsigned>('0');
    if (d > 9) return std::nullopt;
    if (value > (limit - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  int64_t signed_value = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return static_cast<int32_t>(signed_value);
}

std::optional<float> sexp_find_float(SexpRef list, std::string_view name) {
  return sexp_decimal_float(sexp_find_arg(list, name, 0));
}

std::optional<float> sexp_decimal_float(SexpRef v) {
  const SexpNode* n = node_of(v);
  if (n == nullptr || n->kind != SEXP_ATOM) return std::nullopt;
  ParseStorage& st = *v.storage;
  if (st.float_cache.empty()) st.float_cache.assign(st.nodes.size(), std::numeric_limits<float>::quiet_NaN());
  float& cached = st.float_cache[static_cast<size_t>(v.index)];
  if (cached == std::numeric_limits<float>::infinity()) return std::nullopt;
  if (!std::isnan(cached)) return cached;
  std::string_view t = node_text(st, *n);
  if (!sexp_is_float_text(t) && !sexp_is_int_text(t)) {
    cached = std::numeric_limits<float>::infinity();
    return std::nullopt;
  }
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  std::string copy(t);
  char* end = nullptr;
  errno = 0;
  float f = std::strtof(copy.c_str(), &end);
  if (errno == ERANGE || end != copy.c_str() + copy.size()) {
    cached = std::numeric_limits<float>::infinity();
    return std::nullopt;
  }
  cached = f;
  return f;
}

std::optional<std::string> sexp_find_string(SexpRef list, std::string_view name) {
  std::optional<std::string_view> t = sexp_find_text(list, name);
  if (!t) return std::nullopt;
  return std::string(*t);
}

std::optional<std::string_view> sexp_find_text(SexpRef list, std::string_view name) {
  SexpRef v = sexp_find_arg(list, name, 0);
  const SexpNode* n = node_of(v);
  if (n == nullptr || n->kind == SEXP_LIST) return std::nullopt;
  return node_text(*v.storage, *n);
}

// ---- number syntax -------------------------------------------------------

bool sexp_is_int_text(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

SexpBase0Int sexp_base0_int(std::string_view text) {
  SexpBase0Int r;
  // A plain decimal of up to nine digits, nearly every number a table holds,
  // is read here (a leading 0 means octal to strtoll, so it goes on there).
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t digits = text.size() - sign;
  if (digits >= 1 && digits <= 9 && (text[sign] != '0' || digits == 1)) {
    int64_t v = 0;
    size_t i = sign;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    if (i == text.size()) {
      r.value = sign ? -v : v;
      r.whole = true;
      return r;
    }
  }
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(copy.c_str(), &end, 0);
  r.value = static_cast<int64_t>(v);
  r.in_range = errno != ERANGE;
  r.whole = !copy.empty() && end == copy.c_str() + copy.size();
  return r;
}

bool sexp_is_float_text(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  bool digits = false, point = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i == t.size()) return point;  // a mantissa alone needs its point ("5.", ".5")
  if (t[i] != 'e' && t[i] != 'E') return false;
  ++i;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

// ---- statistics ----------------------------------------------------------

void sexp_doc_stats(const SexpDocument& doc, SexpStats& out) {
  out = SexpStats{};
  out.node_size = sizeof(SexpNode);
  out.form_count = doc.forms.size();
  const ParseStorage* st = doc.storage.get();
  if (st == nullptr) return;
  out.source_length = st->source.size();
  out.node_count = st->nodes.size();
  out.node_capacity = st->nodes.capacity();
  out.node_bytes = out.node_capacity * sizeof(SexpNode);
  out.node_bytes_per_source_byte =
      out.source_length ? static_cast<double>(out.node_bytes) / static_cast<double>(out.source_length) : 0.0;
  out.overflow_count = st->overflow.size();
  out.overflow_capacity = st->overflow.capacity();
  out.overflow_bytes = out.overflow_capacity * sizeof(st->overflow[0]);
  out.pooled_string_count = st->pooled_count;
  out.pool_bytes = st->pool.capacity();
  out.key_dir_count = st->key_dir.size();
  out.key_dir_capacity = st->key_dir.capacity();
  out.key_dir_bytes = out.key_dir_capacity * sizeof(st->key_dir[0]);
  out.slot_capacity = st->key_slots.capacity();
  out.slot_bytes = out.slot_capacity * sizeof(uint16_t);
  out.key_entry_count = st->key_entries.size();
  out.key_entry_capacity = st->key_entries.capacity();
  out.key_entry_bytes = out.key_entry_capacity * sizeof(SexpKeyEntry);
  out.float_cache_capacity = st->float_cache.capacity();
  out.float_cache_bytes = out.float_cache_capacity * sizeof(float);
  out.total_bytes = out.node_bytes + out.overflow_bytes + out.pool_bytes + out.key_dir_bytes + out.slot_bytes +
                    out.key_entry_bytes + out.float_cache_bytes + st->source.capacity();
}

}  // namespace lsexp
