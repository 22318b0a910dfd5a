// The inline ref accessors against a walk of the node links: the run path
// of sexp_arg and sexp_children_in_run, and the word compare of texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"

namespace lsexp {
namespace sexp_refs_test {

// Child k of a node by its links alone, every step checked.
int32_t linked_child(const ParseStorage& st, int32_t node, uint32_t k) {
  if (node < 0 || static_cast<size_t>(node) >= st.nodes.size()) return -1;
  uint32_t c = st.nodes[static_cast<size_t>(node)].first_child;
  for (; c != SEXP_NONE && k > 0; --k) c = c < st.nodes.size() ? st.nodes[c].next_sibling : SEXP_NONE;
  return c == SEXP_NONE || c >= st.nodes.size() ? -1 : static_cast<int32_t>(c);
}

// What sexp_children_in_run promises: child `first`'s index when children
// 0..first+count-1 all exist and child j is node list + 1 + j.
uint32_t linked_run(const ParseStorage& st, int32_t list, uint32_t first, uint32_t count) {
  if (count == 0) return SEXP_NONE;
  for (uint32_t j = 0; j < first + count; ++j)
    if (linked_child(st, list, j) != static_cast<int64_t>(list) + 1 + j) return SEXP_NONE;
  return static_cast<uint32_t>(list) + 1 + first;
}

void expect_links_followed(SexpRef r) {
  const ParseStorage& st = *r.storage;
  const bool valid = r.index >= 0 && static_cast<size_t>(r.index) < st.nodes.size();
  EXPECT_EQ(sexp_is_valid(r), valid);
  EXPECT_EQ(sexp_node_of(r), valid ? &st.nodes[static_cast<size_t>(r.index)] : nullptr);
  EXPECT_EQ(sexp_next(r).index, valid ? sexp_link(r, st.nodes[static_cast<size_t>(r.index)].next_sibling).index : -1);
  for (uint32_t k = 0; k < 7; ++k) {
    EXPECT_EQ(sexp_child(r, k).index, linked_child(st, r.index, k)) << k;
    EXPECT_EQ(sexp_child(r, k).storage, r.storage);
    EXPECT_EQ(sexp_arg(r, k).index, linked_child(st, r.index, k + 1)) << k;
    EXPECT_EQ(sexp_arg(r, k).storage, r.storage);
    for (uint32_t count = 0; count < 5; ++count) {
      EXPECT_EQ(sexp_children_in_run(r, k, count), linked_run(st, r.index, k, count)) << k << " " << count;
      EXPECT_EQ(sexp_args_in_run(r, k, count), linked_run(st, r.index, k + 1, count)) << k << " " << count;
    }
  }
  EXPECT_EQ(sexp_head(r).index, linked_child(st, r.index, 0));
  EXPECT_EQ(sexp_first_child(r).index, linked_child(st, r.index, 0));
  EXPECT_EQ(sexp_arg(r, UINT32_MAX).index, -1);
  EXPECT_EQ(sexp_args_in_run(r, UINT32_MAX, 1), SEXP_NONE);
  EXPECT_EQ(sexp_children_in_run(r, UINT32_MAX, 2), SEXP_NONE);  // first + count wraps
  EXPECT_EQ(sexp_is_list(r), valid && st.nodes[static_cast<size_t>(r.index)].kind == SEXP_LIST);
  const std::string_view t = sexp_text(r);
  if (valid) {  // the text by its fields: none for a list, else the pool's or the source's bytes
    const SexpNode& n = st.nodes[static_cast<size_t>(r.index)];
    const std::string_view from = n.pooled ? std::string_view(st.pool) : std::string_view(st.source);
    EXPECT_EQ(t, n.kind == SEXP_LIST ? std::string_view() : from.substr(n.offset, n.length));
  } else {
    EXPECT_EQ(t, "");
  }
  EXPECT_EQ(sexp_atom_is(r, t), valid && st.nodes[static_cast<size_t>(r.index)].kind == SEXP_ATOM);
  EXPECT_EQ(sexp_atom_is(r, std::string(t) + "x"), false);
}

// Every node of a parse: runs of atoms, runs broken by a nested list after
// the first child, lists shorter than the asked run, strings (one pooled),
// empty lists and a list at the array's end; and refs outside the array.
TEST(SexpRefsInline, InlineAccessorsFollowTheLinks) {
  const SexpDocument doc = sexp_parse(
      "(row 1 2 3 4 5 6 7)\n(row (a 1) 2 (b) 3)\n(k (x y) z)\n(k \"s\" \"e\\n\" atom)\n(() ((())) (k))\n"
      "top\n\"top\"\n(last 1 2)");
  ASSERT_TRUE(doc.ok);
  ParseStorage* st = doc.storage.get();
  for (int32_t i = 0; static_cast<size_t>(i) < st->nodes.size(); ++i) {
    SCOPED_TRACE(i);
    expect_links_followed({st, i});
  }
  for (const int32_t bad : {-1, -7, INT32_MIN, static_cast<int32_t>(st->nodes.size()), INT32_MAX}) {
    SCOPED_TRACE(bad);
    expect_links_followed({st, bad});
  }
  for (uint32_t k = 0; k < 3; ++k) {  // no storage
    EXPECT_EQ(sexp_child(SexpRef{}, k).index, -1);
    EXPECT_EQ(sexp_arg(SexpRef{}, k).index, -1);
    EXPECT_EQ(sexp_children_in_run(SexpRef{}, k, 1), SEXP_NONE);
  }
  EXPECT_EQ(sexp_text(sexp_arg(sexp_doc_form(doc, 3), 1)), "e\n");
}

// A hand-made storage: the list's children lie after it but are linked out
// of order, so no run is claimed, and links walk as they stand; then texts
// of every kind from the pool.
TEST(SexpRefsInline, ChildrenOutOfNodeOrderAreNoRun) {
  ParseStorage st;
  st.source = "abc";
  auto atom = [](uint32_t offset, uint32_t next) { return SexpNode{offset, 1, SEXP_NONE, next, 0, SEXP_ATOM, 0}; };
  st.nodes = {SexpNode{3, 0, 1, SEXP_NONE, 3, SEXP_LIST, 0}, atom(0, 3), atom(1, SEXP_NONE), atom(2, 2)};
  const SexpRef list{&st, 0};
  EXPECT_EQ(sexp_children_in_run(list, 0, 1), 1u);
  EXPECT_EQ(sexp_children_in_run(list, 0, 2), SEXP_NONE);
  EXPECT_EQ(sexp_text(sexp_arg(list, 0)), "c");
  EXPECT_EQ(sexp_text(sexp_arg(list, 1)), "b");
  for (int32_t i = 0; i < 4; ++i) expect_links_followed({&st, i});
  // Pooled atoms and strings, and a pooled list (its flag is no text).
  st.pool = "xyz";
  st.nodes[0].pooled = 1;
  st.nodes[2].pooled = 1;
  st.nodes[3].kind = SEXP_STRING;
  st.nodes[3].pooled = 1;
  EXPECT_EQ(sexp_text(list), "");
  EXPECT_EQ(sexp_text(sexp_arg(list, 0)), "z");
  EXPECT_EQ(sexp_text(sexp_arg(list, 1)), "y");
  for (int32_t i = 0; i < 4; ++i) expect_links_followed({&st, i});
}

// sexp_same_text at every length to 40, texts differing at each position.
TEST(SexpRefsInline, TextsCompareWholeAtEveryLength) {
  for (size_t n = 0; n <= 40; ++n) {
    std::string a(n, 'k');
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<char>('a' + i % 26);
    EXPECT_TRUE(sexp_same_text(a, std::string(a)));
    EXPECT_FALSE(sexp_same_text(a, a + "x"));
    for (size_t i = 0; i < n; ++i) {
      std::string b = a;
      b[i] = '_';
      EXPECT_FALSE(sexp_same_text(a, b)) << n << " " << i;
    }
  }
}

}  // namespace sexp_refs_test
}  // namespace lsexp
