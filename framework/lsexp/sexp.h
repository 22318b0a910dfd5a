// lsexp: the one S-expression reader of the program and of lumek.
//
// A parse gives a SexpDocument over a shared ParseStorage: the source text,
// a pool for strings that needed unescaping, and a flat array of 20-byte
// nodes. SexpRef is (storage, node index); it does not keep the storage alive.
//
// Several calls are other names for one operation, kept because callers
// were written against each; each alias says so where it is declared
// ("same as X"). New code calls X.
//
// Integer readers. Four rules live here and in sexp_fields.h; they differ on
// purpose, since stored files and their readers rely on each:
//
//   text     sexp_find_int   sexp_node_int      sexp_read_number    sexp_base0_int
//                            (sexp_field_int)                       .value  .whole
//   "5"      5               5                  5                   5       true
//   "+5"     5               none               5                   5       true
//   "1.5"    none            1 (truncated)      fails, out = 1      1       false
//   "0x10"   none            none               16                  16      true
//   "010"    10              10                 8                   8       true
//   "12ab"   none            none               fails, out = 12     12      false
//
// sexp_find_int: an optional sign and decimal digits inside the i32 range.
// sexp_node_int: decimal digits without '+', else a decimal float, truncated.
// sexp_read_number and sexp_base0_int: the C library's strtoll in base 0
// ("0x" hexadecimal, a leading "0" octal, else decimal, an optional sign).
// sexp_base0_int is the one home of that rule: readers that follow strtol
// (the number stops at the first character that is no digit, no digits read
// 0) take .value; readers that count a partial number as malformed also ask
// for .whole (and .in_range).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lsexp {

enum : uint8_t { SEXP_LIST = 0, SEXP_STRING = 1, SEXP_ATOM = 2 };
inline constexpr uint32_t SEXP_NONE = 0xFFFFFFFFu;

struct SexpNode {
  uint32_t offset;        // text offset; for a list, index of its last child
  uint32_t length;        // text length (0 for a list)
  uint32_t first_child;   // SEXP_NONE for none
  uint32_t next_sibling;  // SEXP_NONE for the last child
  uint16_t child_count;   // 0xFFFF: 65,535 or more, see the overflow table
  uint8_t kind;           // SEXP_LIST, SEXP_STRING or SEXP_ATOM
  uint8_t pooled;         // 1: text lies in the string pool
};
static_assert(sizeof(SexpNode) == 20);

struct SexpKeyEntry {
  uint32_t key_offset;
  uint32_t key_length;
  uint32_t child;
};

// Large node arrays and string pools come from, and go back to, a small
// bounded cache of freed blocks (sexp.cpp), so a parse the size of an earlier
// one writes to pages already mapped. The containers ask for, and report,
// the capacities they would with std::allocator; a reused block may be larger.
void* sexp_block_take(size_t bytes);
void sexp_block_give(void* p, size_t bytes) noexcept;

template <class T>
struct SexpBlockAllocator {
  using value_type = T;
  SexpBlockAllocator() = default;
  template <class U>
  SexpBlockAllocator(const SexpBlockAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(sexp_block_take(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { sexp_block_give(p, n * sizeof(T)); }
  // Default-initialising: a resize of plain nodes writes nothing, the reader
  // fills them.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(static_cast<A&&>(a)...);
  }
  friend bool operator==(SexpBlockAllocator, SexpBlockAllocator) { return true; }
};

using SexpNodeArray = std::vector<SexpNode, SexpBlockAllocator<SexpNode>>;
using SexpPoolText = std::basic_string<char, std::char_traits<char>, SexpBlockAllocator<char>>;

struct ParseStorage {
  std::string source;
  SexpPoolText pool;
  uint64_t pooled_count = 0;
  SexpNodeArray nodes;
  std::vector<std::pair<uint32_t, uint32_t>> overflow;  // (node, child count)
  // Filled lazily by lookups, hence mutable through const documents.
  std::vector<std::pair<uint32_t, uint32_t>> key_dir;  // (first entry, count)
  std::vector<SexpKeyEntry> key_entries;
  std::vector<uint16_t> key_slots;  // 0xFFFF: not indexed
  std::vector<float> float_cache;   // NaN unread, +inf not a float
};

struct SexpError {
  int32_t code = 1;
  std::string message;
  uint32_t line = 0;    // 1-based, bytes
  uint32_t column = 0;  // 1-based, bytes
};

struct SexpDocument {
  bool ok = false;
  std::shared_ptr<ParseStorage> storage;
  std::vector<uint32_t> forms;
  std::vector<SexpError> errors;
};

struct SexpRef {
  ParseStorage* storage = nullptr;
  int32_t index = -1;
};

struct SexpStats {
  uint64_t source_length;
  uint64_t node_size;
  uint64_t node_count;
  uint64_t node_capacity;
  uint64_t node_bytes;
  double node_bytes_per_source_byte;
  uint64_t overflow_count, overflow_capacity, overflow_bytes;
  uint64_t pooled_string_count;
  uint64_t pool_bytes;
  uint64_t key_dir_count, key_dir_capacity, key_dir_bytes;
  uint64_t slot_capacity, slot_bytes;
  uint64_t key_entry_count, key_entry_capacity, key_entry_bytes;
  uint64_t float_cache_capacity, float_cache_bytes;
  uint64_t form_count;
  uint64_t total_bytes;
};

// Parsing.
SexpDocument sexp_parse(std::string_view text);
SexpDocument sexp_parse_owned(std::string&& text);

// Documents and refs. Every accessor takes any ref; an invalid one gives the
// neutral answer.
size_t sexp_doc_size(const SexpDocument& doc);
SexpRef sexp_doc_form(const SexpDocument& doc, size_t i);

// The accessors a reader calls once a node are inline over the node fields:
// a table loader steps through some 100,000 nodes, and an out-of-line call
// with its checks per step cost it more than the parse of the same tables.
//
// The node a ref names, nullptr for an invalid ref.
inline const SexpNode* sexp_node_of(SexpRef r) {
  if (r.storage == nullptr) return nullptr;
  const SexpNodeArray& nodes = r.storage->nodes;
  // A negative index reads as past the end; bytes compared, not counts, so
  // no division by the node size.
  const size_t at = size_t{static_cast<uint32_t>(r.index)} * sizeof(SexpNode);
  const auto* base = reinterpret_cast<const char*>(nodes.data());
  const auto* end = reinterpret_cast<const char*>(nodes.data() + nodes.size());
  return at < static_cast<size_t>(end - base) ? reinterpret_cast<const SexpNode*>(base + at) : nullptr;
}
// The ref of a link (first_child, next_sibling) of from's storage.
inline SexpRef sexp_link(SexpRef from, uint32_t index) {
  return {from.storage, index == SEXP_NONE ? -1 : static_cast<int32_t>(index)};
}
// sexp_node_text of a list or a pooled string.
[[gnu::cold, gnu::noinline]] inline std::string_view sexp_node_text_rest(const ParseStorage& st, const SexpNode& n) {
  if (n.kind == SEXP_LIST) return {};
  return std::string_view((n.pooled ? st.pool.data() : st.source.data()) + n.offset, n.length);
}
// A node's text: empty for a list.
inline std::string_view sexp_node_text(const ParseStorage& st, const SexpNode& n) {
  // Kind and pool flag in one test: nearly every text is an atom or a
  // string of the source; lists and pooled (unescaped) strings are rare.
  const unsigned tag = n.kind | unsigned{n.pooled} << 8;
  static_assert(SEXP_ATOM == SEXP_STRING + 1);
  if (tag - SEXP_STRING <= 1u) [[likely]]
    return std::string_view(st.source.data() + n.offset, n.length);
  return sexp_node_text_rest(st, n);
}
// a == b without a library call: keys and atoms are short, and most differ
// in length or in their first bytes.
[[gnu::always_inline]] inline bool sexp_same_text(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  // Two loads a side that together cover the text, overlapping where it is
  // shorter than twice their width.
  auto same = [&](auto word) {
    decltype(word) p, q, r, t;
    __builtin_memcpy(&p, x, sizeof p);
    __builtin_memcpy(&q, y, sizeof q);
    __builtin_memcpy(&r, x + n - sizeof r, sizeof r);
    __builtin_memcpy(&t, y + n - sizeof t, sizeof t);
    return ((p ^ q) | (r ^ t)) == 0;
  };
  if (n >= 8) {
    if (!same(uint64_t{})) return false;
    for (size_t i = 8; i + 8 < n; i += 8) {  // past 16 bytes, the middle
      uint64_t p, q;
      __builtin_memcpy(&p, x + i, 8);
      __builtin_memcpy(&q, y + i, 8);
      if (p != q) return false;
    }
    return true;
  }
  if (n >= 4) return same(uint32_t{});
  if (n >= 2) return same(uint16_t{});
  return n == 0 || x[0] == y[0];
}

inline bool sexp_is_valid(SexpRef r) { return sexp_node_of(r) != nullptr; }
bool sexp_is_null(SexpRef r);  // same as !sexp_is_valid
int sexp_kind(SexpRef r);
inline bool sexp_is_list(SexpRef r) {
  const SexpNode* n = sexp_node_of(r);
  return n && n->kind == SEXP_LIST;
}
bool sexp_is_string(SexpRef r);
bool sexp_ref_is_list(SexpRef r);  // same as sexp_is_list
inline std::string_view sexp_text(SexpRef r) {
  const SexpNode* n = sexp_node_of(r);
  return n ? sexp_node_text(*r.storage, *n) : std::string_view{};
}
inline bool sexp_atom_is(SexpRef r, std::string_view text) {
  const SexpNode* n = sexp_node_of(r);
  return n && n->kind == SEXP_ATOM && sexp_same_text(sexp_node_text(*r.storage, *n), text);
}
bool sexp_atom_equals(SexpRef r, std::string_view text);  // same as sexp_atom_is
uint32_t sexp_child_count(SexpRef r);
inline SexpRef sexp_next(SexpRef r) {
  const SexpNode* n = sexp_node_of(r);
  return n ? sexp_link(r, n->next_sibling) : SexpRef{r.storage, -1};
}
inline SexpRef sexp_child(SexpRef r, uint32_t n) {
  const SexpNode* p = sexp_node_of(r);
  SexpRef c = p ? sexp_link(r, p->first_child) : SexpRef{r.storage, -1};
  for (; n > 0 && c.index >= 0; --n) c = sexp_next(c);
  return c;
}
inline SexpRef sexp_first_child(SexpRef r) { return sexp_child(r, 0); }  // same as sexp_child(r, 0)
inline SexpRef sexp_head(SexpRef r) { return sexp_child(r, 0); }         // same as sexp_child(r, 0)
// The index of child `first` of a list when children 0..first+count-1 are
// the nodes right after the list, one after another (the reader makes a
// list's first child next and an atom's sibling after it, so rows of atoms
// lie so); SEXP_NONE when they don't, or the list is shorter. Checked, not
// assumed: the nodes' addresses are known before their links are read, so
// the reads go together rather than one after another. Children first.. of
// such a run may be read by index without a further bounds check.
inline uint32_t sexp_children_in_run(SexpRef list, uint32_t first, uint32_t count) {
  if (list.storage == nullptr) return SEXP_NONE;
  const SexpNodeArray& array = list.storage->nodes;
  const SexpNode* nodes = array.data();
  const auto c = static_cast<uint32_t>(list.index);
  const uint32_t end = first + count;  // children 0..end-1, nodes c+1..c+end
  // Nodes c..c+end inside the array, in bytes (a negative index is past
  // the end): one test for the list and its run.
  const auto bytes =
      static_cast<size_t>(reinterpret_cast<const char*>(nodes + array.size()) - reinterpret_cast<const char*>(nodes));
  if (count == 0 || end < first || (size_t{c} + end + 1) * sizeof(SexpNode) > bytes || nodes[c].first_child != c + 1)
    return SEXP_NONE;
  bool run = true;
  for (uint32_t k = 1; k < end; ++k) run &= nodes[c + k].next_sibling == c + k + 1;
  return run ? c + 1 + first : SEXP_NONE;
}
// The same for values (children after the head).
inline uint32_t sexp_args_in_run(SexpRef list, uint32_t first, uint32_t count) {
  return first == UINT32_MAX ? SEXP_NONE : sexp_children_in_run(list, first + 1, count);
}
// sexp_child(r, i + 1): value i after the head.
inline SexpRef sexp_arg(SexpRef r, uint32_t i) {
  if (i == UINT32_MAX) return SexpRef{r.storage, -1};
  const uint32_t at = sexp_args_in_run(r, i, 1);
  return at != SEXP_NONE ? SexpRef{r.storage, static_cast<int32_t>(at)} : sexp_child(r, i + 1);
}
SexpRef sexp_value(SexpRef r);                    // same as sexp_arg(r, 0)
SexpRef sexp_ref_copy(SexpRef r);                 // same as copying the ref
void sexp_ref_assign(SexpRef& dst, SexpRef src);  // same as dst = src
bool sexp_ref_eq(SexpRef a, SexpRef b);

// Children iteration: a range and its iterators are refs; the end is
// (same storage, -1).
SexpRef sexp_children(SexpRef r);            // same as sexp_child(r, 0), head included
SexpRef sexp_children_begin(SexpRef range);  // returns range itself
SexpRef sexp_children_end(SexpRef range);
SexpRef sexp_iter_deref(SexpRef it);  // returns it itself
SexpRef sexp_iter_next(SexpRef it);   // same as sexp_next
bool sexp_iter_ne(SexpRef a, SexpRef b);

// Keyed lookup of (name value ...) children; the list's own head never counts.
SexpRef sexp_find(SexpRef list, std::string_view name);
// sexp_arg(sexp_find(list, name), i): value i of the first (name ...) child.
SexpRef sexp_find_arg(SexpRef list, std::string_view name, uint32_t i);
// Value 0 of (name ...): decimal only (see the table above);
// sexp_decimal_int(sexp_find_arg(list, name, 0)).
std::optional<int32_t> sexp_find_int(SexpRef list, std::string_view name);
// sexp_find_int's rule on one node: an atom of an optional sign and decimal
// digits inside the i32 range; nothing for any other node or text.
std::optional<int32_t> sexp_decimal_int(SexpRef r);
// Value 0 of (name ...) as a decimal int or float, cached per node;
// sexp_decimal_float(sexp_find_arg(list, name, 0)).
std::optional<float> sexp_find_float(SexpRef list, std::string_view name);
// sexp_find_float's rule on one node: an atom of decimal int or float text
// that strtof reads whole and in range.
std::optional<float> sexp_decimal_float(SexpRef r);
// The same rule on an atom's text, for readers that take it from the source.
std::optional<float> sexp_decimal_float_text(std::string_view text);
// Value 0 of (name ...), an atom or a string; sexp_find_text without the copy.
std::optional<std::string> sexp_find_string(SexpRef list, std::string_view name);
std::optional<std::string_view> sexp_find_text(SexpRef list, std::string_view name);

// Number syntax tests shared by the readers.
bool sexp_is_int_text(std::string_view text);    // optional sign, decimal digits
bool sexp_is_float_text(std::string_view text);  // decimal with a point or an exponent

// Base-0 integer text as the C library's strtoll reads it (see the table above).
struct SexpBase0Int {
  int64_t value = 0;     // the leading number; 0 when there is none; clamped to 64 bits
  bool whole = false;    // the text is that number and nothing else
  bool in_range = true;  // false when the number was clamped
};
SexpBase0Int sexp_base0_int(std::string_view text);

void sexp_doc_stats(const SexpDocument& doc, SexpStats& out);

}  // namespace lsexp
