#include "framework/lsexp/sexp.h"

#include "framework/lsexp/sexp_internal.h"

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif
// A second build of the reader for AVX2 and BMI2, chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LSEXP_WIDE_READER 1
#include <immintrin.h>
#else
#define LSEXP_WIDE_READER 0
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>

// g++ names AddressSanitizer with a macro, clang with a feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DUSK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(DUSK_ASAN)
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

// Where a text's leading blanks and comment lines end: a table's header
// holds no node, so a sample taken over it reads the rows as sparser than
// they are.
size_t after_header(const char* s, size_t len) {
  size_t i = 0;
  while (i < len) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (is_blank(c)) {
      ++i;
    } else if (c == ';' || c == '#') {
      while (i < len && s[i] != '\n') ++i;
    } else {
      break;
    }
  }
  return i;
}

size_t node_reservation(const char* s, size_t len) {
  size_t quarter = len / 4;
  if (len < 65536) return quarter;
  const size_t from = after_header(s, len), rest = len - from;
  uint64_t count = sample_node_count(s + from, rest);
  if (count == 0) return 64;
  const size_t sampled = std::min<size_t>(rest, 4096);
  double est_d = static_cast<double>(rest) * static_cast<double>(count) / static_cast<double>(sampled) * 1.02;
  uint64_t est = static_cast<uint64_t>(est_d) + 16;
  if (est < 64) est = 64;
  if (2 * est <= quarter) return static_cast<size_t>(est);
  // A node every four bytes is no bound: a dense table (short numbers in
  // small lists) would outgrow the quarter and copy its whole array.
  return std::max<size_t>(quarter, static_cast<size_t>(est));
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

// The reader for the build's target (the x86-64 baseline with SSSE3), and
// the same reader for CPUs with AVX2 and BMI2: their three-operand vector
// forms and flag-free shifts and bit clears take about a fifth off the walk,
// and most players' CPUs have them. Only what the compiler may emit differs.
namespace baseline {
#include "framework/lsexp/sexp_reader.inc"
}  // namespace baseline

#if LSEXP_WIDE_READER
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif
namespace wide {
#define LSEXP_READER_AVX2 1
#include "framework/lsexp/sexp_reader.inc"
#undef LSEXP_READER_AVX2
}  // namespace wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

bool wide_reader_supported() {
#if LSEXP_WIDE_READER
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  }();
  return supported;
#else
  return false;
#endif
}

std::atomic<bool> baseline_forced{false};

bool wide_reader() { return wide_reader_supported() && !baseline_forced.load(std::memory_order_relaxed); }

SexpDocument parse_storage(std::shared_ptr<ParseStorage> st, std::string_view text, bool copy) {
#if LSEXP_WIDE_READER
  if (wide_reader()) return wide::parse_storage(std::move(st), text, copy);
#endif
  return baseline::parse_storage(std::move(st), text, copy);
}

}  // namespace

void sexp_classify_block(const char* w, SexpBlockBits& out) {
#if LSEXP_WIDE_READER
  if (wide_reader()) return wide::classify_block(w, out);
#endif
  baseline::classify_block(w, out);
}

void sexp_classify_block_sse2(const char* w, SexpBlockBits& out) { baseline::classify_sse2(w, nullptr, nullptr, out); }

bool sexp_reader_is_wide() { return wide_reader(); }

void sexp_reader_force_baseline(bool on) { baseline_forced.store(on, std::memory_order_relaxed); }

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
  const std::optional<float> f = sexp_decimal_float_text(node_text(st, *n));
  cached = f ? *f : std::numeric_limits<float>::infinity();
  return f;
}

std::optional<float> sexp_decimal_float_text(std::string_view t) {
  if (!sexp_is_float_text(t) && !sexp_is_int_text(t)) return std::nullopt;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  std::string copy(t);
  char* end = nullptr;
  errno = 0;
  float f = std::strtof(copy.c_str(), &end);
  if (errno == ERANGE || end != copy.c_str() + copy.size()) return std::nullopt;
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
  // A plain decimal of up to eighteen digits, which cannot overflow 64 bits
  // and is nearly every number a table or save holds, is read here (a
  // leading 0 means octal to strtoll, so it goes on there).
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t digits = text.size() - sign;
  if (digits >= 1 && digits <= 18 && (text[sign] != '0' || digits == 1)) {
    int64_t v = 0;
    size_t i = sign;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    if (i == text.size()) {
      r.value = sign ? -v : v;
      r.whole = true;
      return r;
    }
  }
  // The same for "0x" and up to fifteen hexadecimal digits, as colours and
  // flags are written.
  const size_t hex = digits - 2;
  if (digits >= 3 && hex <= 15 && text[sign] == '0' && (text[sign + 1] | 0x20) == 'x') {
    int64_t v = 0;
    size_t i = sign + 2;
    for (; i < text.size(); ++i) {
      const unsigned c = static_cast<unsigned char>(text[i]);
      const unsigned d = c - '0' <= 9 ? c - '0' : (c | 0x20) - 'a' <= 5 ? (c | 0x20) - 'a' + 10 : 16;
      if (d == 16) break;
      v = v * 16 + d;
    }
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
