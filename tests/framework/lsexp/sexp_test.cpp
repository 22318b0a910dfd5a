#include "framework/lsexp/sexp.h"

#include "framework/lsexp/sexp_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace lsexp {
namespace sexp_test {

// Lists of `count` children made of the given piece.
std::string list_of(size_t count, const std::string& piece) {
  std::string s = "(";
  s.reserve(count * (piece.size() + 1) + 2);
  for (size_t i = 0; i < count; ++i) {
    if (i) s += ' ';
    s += piece;
  }
  s += ')';
  return s;
}

TEST(SexpParse, EmptyAndCommentOnlyTexts) {
  for (const char* text : {"", "   \t\r\n", "; only a comment", "# hash\n; semi\n  ", "\v\f"}) {
    SexpDocument doc = sexp_parse(text);
    EXPECT_TRUE(doc.ok) << text;
    EXPECT_EQ(sexp_doc_size(doc), 0u) << text;
    EXPECT_TRUE(doc.errors.empty()) << text;
  }
}

TEST(SexpParse, ListOfMixedValues) {
  SexpDocument doc = sexp_parse("(a (b c) \"d\" e)");
  ASSERT_TRUE(doc.ok);
  ASSERT_EQ(sexp_doc_size(doc), 1u);
  SexpRef f = sexp_doc_form(doc, 0);
  EXPECT_EQ(sexp_child_count(f), 4u);
  SexpRef a0 = sexp_arg(f, 0);
  EXPECT_TRUE(sexp_is_list(a0));
  EXPECT_TRUE(sexp_atom_is(sexp_head(a0), "b"));
  EXPECT_TRUE(sexp_atom_is(sexp_child(a0, 1), "c"));
  EXPECT_TRUE(sexp_is_string(sexp_arg(f, 1)));
  EXPECT_EQ(sexp_text(sexp_arg(f, 1)), "d");
  EXPECT_FALSE(sexp_atom_is(sexp_arg(f, 1), "d"));  // a string is no atom
  EXPECT_TRUE(sexp_atom_equals(sexp_arg(f, 2), "e"));
  EXPECT_FALSE(sexp_is_valid(sexp_arg(f, 3)));
  EXPECT_EQ(sexp_text(f), "");
}

TEST(SexpParse, TopLevelFormsInOrder) {
  SexpDocument doc = sexp_parse("x \"y\" (z) w");
  ASSERT_TRUE(doc.ok);
  ASSERT_EQ(sexp_doc_size(doc), 4u);
  EXPECT_EQ(sexp_kind(sexp_doc_form(doc, 0)), SEXP_ATOM);
  EXPECT_EQ(sexp_kind(sexp_doc_form(doc, 1)), SEXP_STRING);
  EXPECT_EQ(sexp_kind(sexp_doc_form(doc, 2)), SEXP_LIST);
  EXPECT_TRUE(sexp_atom_is(sexp_doc_form(doc, 3), "w"));
  EXPECT_FALSE(sexp_is_valid(sexp_doc_form(doc, 4)));
  EXPECT_EQ(sexp_doc_form(doc, 4).storage, nullptr);
}

// Lexical rules: each text is one list whose children's texts are listed.
TEST(SexpParse, LexicalRules) {
  struct Case {
    const char* text;
    std::vector<std::string> children;
  };
  const Case cases[] = {
      {"(color #ff0000\n)", {"color"}},
      {"(color ;ff0000\n)", {"color"}},
      {"(x a;b)", {"x", "a;b"}},
      {"(x a#b)", {"x", "a#b"}},
      {"(x a\"b\")", {"x", "a\"b\""}},  // a quote continues an atom
      {"(x \"a\"b)", {"x", "a", "b"}},  // nothing needed after a string
      {"(x\"a\")", {"x\"a\""}},
      {"((a)(b))", {"", ""}},
      {"(x \"a\\qb\")", {"x", "aqb"}},
      {"(x \"a\\nb\")", {"x", "a\nb"}},
      {"(x \"a\\rb\\tc\")", {"x", "a\rb\tc"}},
      {"(x \"q\\\"q\")", {"x", "q\"q"}},
      {"(x \"b\\\\s\")", {"x", "b\\s"}},
      {"(x \"a\nb\")", {"x", "a\nb"}},
      {"(x \"a\r\nb\")", {"x", "a\r\nb"}},
      {"(x \"a\\\nb\")", {"x", "a\nb"}},
      {"(x \"\")", {"x", ""}},
      {"(x\t\v\f\ry)", {"x", "y"}},
      {"(\xc3\xa9t\xc3\xa9 \"\xe2\x82\xac\")", {"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac"}},
  };
  for (const Case& c : cases) {
    SexpDocument doc = sexp_parse(c.text);
    ASSERT_TRUE(doc.ok) << c.text;
    ASSERT_EQ(sexp_doc_size(doc), 1u) << c.text;
    SexpRef f = sexp_doc_form(doc, 0);
    ASSERT_EQ(sexp_child_count(f), c.children.size()) << c.text;
    uint32_t i = 0;
    for (SexpRef it = sexp_children_begin(sexp_children(f)); sexp_iter_ne(it, sexp_children_end(sexp_children(f)));
         it = sexp_iter_next(it), ++i) {
      EXPECT_EQ(sexp_text(sexp_iter_deref(it)), c.children[i]) << c.text << " child " << i;
    }
    EXPECT_EQ(i, c.children.size());
  }
}

TEST(SexpParse, PooledOnlyWhenNeeded) {
  SexpDocument doc = sexp_parse("(\"plain\" \"esc\\n\" \"two\nlines\" atom)");
  ASSERT_TRUE(doc.ok);
  const SexpNodeArray& n = doc.storage->nodes;
  ASSERT_EQ(n.size(), 5u);
  EXPECT_EQ(n[1].pooled, 0);
  EXPECT_EQ(n[2].pooled, 1);
  EXPECT_EQ(n[3].pooled, 1);
  EXPECT_EQ(n[4].pooled, 0);
  EXPECT_EQ(doc.storage->pooled_count, 2u);
  EXPECT_EQ(doc.storage->pool, "esc\ntwo\nlines");
  // Views point into the source for the plain ones.
  const char* src = doc.storage->source.data();
  SexpRef plain{doc.storage.get(), 1};
  EXPECT_EQ(sexp_text(plain).data(), src + 2);
}

TEST(SexpParse, NodeLayout) {
  SexpDocument doc = sexp_parse("(a (b) c)");
  ASSERT_TRUE(doc.ok);
  const SexpNodeArray& n = doc.storage->nodes;
  ASSERT_EQ(n.size(), 5u);
  // Parse order: list, a, (b), b, c.
  EXPECT_EQ(n[0].kind, SEXP_LIST);
  EXPECT_EQ(n[0].offset, 4u);  // last child
  EXPECT_EQ(n[0].first_child, 1u);
  EXPECT_EQ(n[0].child_count, 3);
  EXPECT_EQ(n[1].next_sibling, 2u);
  EXPECT_EQ(n[2].next_sibling, 4u);
  EXPECT_EQ(n[2].first_child, 3u);
  EXPECT_EQ(n[4].next_sibling, SEXP_NONE);
  SexpDocument empty = sexp_parse("()");
  EXPECT_EQ(empty.storage->nodes[0].offset, SEXP_NONE);
  EXPECT_EQ(empty.storage->nodes[0].first_child, SEXP_NONE);
}

TEST(SexpParse, Errors) {
  struct Case {
    const char* text;
    const char* message;
    uint32_t line, column;
    size_t forms;
  };
  const Case cases[] = {
      {"(a))", "unexpected ')'", 1, 4, 1},
      {")", "unexpected ')'", 1, 1, 0},
      {"(a\n(b", "missing closing ')'", 2, 1, 0},
      {"(a ; comment to the end", "missing closing ')'", 1, 1, 0},
      {"(x) (y (z)", "missing closing ')'", 1, 5, 1},
      {"\"abc", "unterminated string", 1, 1, 0},
      {"(a \"x\\\"", "unterminated string", 1, 4, 0},
      {"(a \"b\\", "unterminated string", 1, 4, 0},
      {"(a)\r\n \"abc\ndef", "unterminated string", 2, 2, 1},
      {"a\r\n)", "unexpected ')'", 2, 1, 1},
      {"ab\r)", "unexpected ')'", 1, 4, 1},
      {"(q)\n\n  \t)", "unexpected ')'", 3, 4, 1},
  };
  for (const Case& c : cases) {
    SexpDocument doc = sexp_parse(c.text);
    EXPECT_FALSE(doc.ok) << c.text;
    ASSERT_EQ(doc.errors.size(), 1u) << c.text;
    EXPECT_EQ(doc.errors[0].code, 1);
    EXPECT_EQ(doc.errors[0].message, c.message) << c.text;
    EXPECT_EQ(doc.errors[0].line, c.line) << c.text;
    EXPECT_EQ(doc.errors[0].column, c.column) << c.text;
    EXPECT_EQ(doc.forms.size(), c.forms) << c.text;
  }
}

TEST(SexpParse, FailedParseKeepsEarlierFormsAndNodes) {
  SexpDocument doc = sexp_parse("(a) (b \"x\" ");
  ASSERT_FALSE(doc.ok);
  ASSERT_EQ(sexp_doc_size(doc), 1u);
  EXPECT_TRUE(sexp_atom_is(sexp_head(sexp_doc_form(doc, 0)), "a"));
  // The unfinished list's nodes stay usable.
  SexpRef open{doc.storage.get(), 2};
  EXPECT_TRUE(sexp_is_list(open));
  EXPECT_EQ(sexp_child_count(open), 2u);
  // An unterminated pooled string leaves nothing in the pool.
  SexpDocument cut = sexp_parse("(\"ok\\n\" \"bad\\n");
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.storage->pool, "ok\n");
}

TEST(SexpParse, DeepNestingDoesNotExhaustTheStack) {
  std::string deep(200000, '(');
  deep += std::string(200000, ')');
  SexpDocument doc = sexp_parse(deep);
  EXPECT_TRUE(doc.ok);
  EXPECT_EQ(doc.storage->nodes.size(), 200000u);
}

TEST(SexpParse, OwnedTextBecomesTheSource) {
  std::string text = "(k v)";
  const char* data = nullptr;
  text.reserve(100);
  data = text.data();
  SexpDocument doc = sexp_parse_owned(std::move(text));
  ASSERT_TRUE(doc.ok);
  EXPECT_EQ(doc.storage->source.data(), data);
}

TEST(SexpParse, ScansAcrossSixteenByteBlocks) {
  // Atoms and strings whose ends fall at every position of a 16-byte block.
  for (size_t n = 1; n < 40; ++n) {
    std::string atom(n, 'a');
    std::string str(n, 's');
    std::string text = "(" + atom + " \"" + str + "\" \"" + str + "\\t" + str + "\" " + atom + ")";
    SexpDocument doc = sexp_parse(text);
    ASSERT_TRUE(doc.ok) << n;
    SexpRef f = sexp_doc_form(doc, 0);
    ASSERT_EQ(sexp_child_count(f), 4u);
    EXPECT_EQ(sexp_text(sexp_child(f, 0)), atom);
    EXPECT_EQ(sexp_text(sexp_child(f, 1)), str);
    EXPECT_EQ(sexp_text(sexp_child(f, 2)), str + "\t" + str);
    EXPECT_EQ(sexp_text(sexp_child(f, 3)), atom);
    for (const char* stop : {"\t", "\n", "\v", "\f", "\r", " ", "("}) {
      SexpDocument d = sexp_parse(atom + stop + "z" + (stop[0] == '(' ? ")" : ""));
      ASSERT_TRUE(d.ok);
      EXPECT_EQ(sexp_text(sexp_doc_form(d, 0)), atom) << int(stop[0]);
    }
    SexpDocument closed = sexp_parse("(" + atom + ")");
    EXPECT_EQ(sexp_text(sexp_child(sexp_doc_form(closed, 0), 0)), atom);
  }
}

// Texts written from trees the test knows: atoms, strings, blank runs and
// comments of every length up to past two 64-byte windows, at every offset,
// read back into the same trees (atoms may hold quotes, ';' and '#' after
// their first byte).
struct TreeWriter {
  uint32_t x;
  std::string text, want;
  uint32_t next(uint32_t n) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % n;
  }
  void blanks(bool needed) {
    static const char kBlanks[] = " \t\n\r\v\f";
    uint32_t pick = next(8);
    uint32_t count = pick < 4 ? pick : pick < 7 ? next(70) : 60 + next(80);
    if (needed && count == 0) count = 1;
    for (uint32_t i = 0; i < count; ++i) text += kBlanks[next(6)];
    if (next(12) == 0) text += (next(2) ? " ; note ((\")\n" : " # x\n");
  }
  void value(int depth) {
    uint32_t kind = depth > 3 ? next(2) : next(3);
    if (kind == 0) {
      static const char kFirst[] = "abz09_.-+*/<>=!?";
      static const char kRest[] = "abz09_.-+*/<>=!?\"';#";
      uint32_t length = 1 + (next(3) ? next(20) : next(150));
      std::string a(1, kFirst[next(16)]);
      while (a.size() < length) a += kRest[next(20)];
      text += a;
      want += "A:" + a;
    } else if (kind == 1) {
      std::string body, raw;
      uint32_t length = next(3) ? next(20) : next(150);
      for (uint32_t i = 0; i < length; ++i) {
        uint32_t c = next(30);
        if (c == 0) {
          raw += "\\n";
          body += '\n';
        } else if (c == 1) {
          raw += "\\\"";
          body += '"';
        } else {
          char ch = c == 2 ? ' ' : c == 3 ? '(' : static_cast<char>('a' + c % 26);
          raw += ch;
          body += ch;
        }
      }
      text += "\"" + raw + "\"";
      want += "S:" + body;
    } else {
      text += '(';
      want += '(';
      uint32_t children = next(7);
      for (uint32_t i = 0; i < children; ++i) {
        blanks(i > 0);
        if (i) want += ' ';
        value(depth + 1);
      }
      blanks(false);
      text += ')';
      want += ')';
    }
  }
};

std::string tree_of(SexpRef r) {
  if (sexp_is_list(r)) {
    std::string t = "(";
    for (uint32_t i = 0; i < sexp_child_count(r); ++i) t += (i ? " " : "") + tree_of(sexp_child(r, i));
    return t + ")";
  }
  return (sexp_is_string(r) ? "S:" : "A:") + std::string(sexp_text(r));
}

TEST(SexpParse, GeneratedTreesReadBackAcrossWindows) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    TreeWriter w{seed, {}, {}};
    w.blanks(false);
    uint32_t forms = 1 + w.next(4);
    for (uint32_t i = 0; i < forms; ++i) {
      if (i) {
        w.blanks(true);
        w.want += '|';
      }
      w.value(0);
    }
    if (seed % 2) w.blanks(false);
    SexpDocument doc = sexp_parse(w.text);
    ASSERT_TRUE(doc.ok) << seed << ": " << w.text;
    std::string got;
    for (size_t i = 0; i < sexp_doc_size(doc); ++i) got += (i ? "|" : "") + tree_of(sexp_doc_form(doc, i));
    ASSERT_EQ(got, w.want) << seed << ": " << w.text;
  }
}

// Values with no blank after a string's closing quote, comments and strings
// holding structure, escapes: at every offset across two 64-byte windows,
// after blanks or after a long atom.
TEST(SexpParse, AdjacentValuesAndSkipsAtEveryWindowOffset) {
  struct Case {
    const char* text;
    const char* tree;
  };
  const Case cases[] = {
      {"\"a\"b", "S:a A:b"},
      {"\"a\"\"b\"", "S:a S:b"},
      {"\"a\"(x)", "S:a (A:x)"},
      {"\"a\";c\n d", "S:a A:d"},
      {"\"a\"#c\n d", "S:a A:d"},
      {"\"e\\\"q\\n\"z", "S:e\"q\n A:z"},
      {"\"two\nlines\"\"b\"", "S:two\nlines S:b"},
      {"; c (\")\n x", "A:x"},
      {"; \\r\r\"(\n x", "A:x"},
      {"x;y\"z #w\n", "A:x;y\"z"},
      {"\"x y) (\" w", "S:x y) ( A:w"},
  };
  for (const Case& c : cases) {
    for (size_t pad = 0; pad < 140; ++pad) {
      for (bool atom : {false, true}) {
        const std::string lead = atom && pad ? std::string(pad, 'q') + " " : std::string(pad, ' ');
        const std::string text = "(" + lead + c.text + ")";
        SexpDocument doc = sexp_parse(text);
        ASSERT_TRUE(doc.ok) << text;
        ASSERT_EQ(tree_of(sexp_doc_form(doc, 0)),
                  std::string("(") + (atom && pad ? "A:" + std::string(pad, 'q') + " " : "") + c.tree + ")")
            << text;
      }
    }
  }
}

// ';' and '#' are among the block's special bytes (a value starting there is
// a comment) but plain bytes inside strings and atoms: such strings stay
// unpooled (also once the pool is in use) and such atoms whole, wherever
// they fall in the block, in lists written whole (a long trailing comment
// leaves room for them) or not.
TEST(SexpParse, CommentMarksInsideValuesAtEveryWindowOffset) {
  const std::string body =
      "(k \"a;b\" \"#\" x;y#z \\w;v (m \"n;o#\") (\";\" p#) \"c#\\n;\" (q \"r;\\t\") (#c\n) (s ;t\n) \"u;v#\" "
      "(\"w#\"))";
  const std::string tree =
      "(A:k S:a;b S:# A:x;y#z A:\\w;v (A:m S:n;o#) (S:; A:p#) S:c#\n; (A:q S:r;\t) () (A:s) S:u;v# (S:w#))";
  for (size_t pad = 0; pad < 140; ++pad) {
    for (size_t tail : {0, 600}) {
      const std::string text = std::string(pad, ' ') + body + (tail ? "\n;" + std::string(tail, 'x') : "");
      SexpDocument doc = sexp_parse(text);
      ASSERT_TRUE(doc.ok) << text;
      EXPECT_EQ(tree_of(sexp_doc_form(doc, 0)), tree) << text;
      EXPECT_EQ(doc.storage->pooled_count, 2u) << text;
      EXPECT_EQ(doc.storage->pool, "c#\n;r;\t") << text;
    }
  }
}

// Lists of atoms closed within a window are written whole; every field must
// read as the general path leaves it, wherever the list falls in the window
// (a ')' on its last byte, a '(' on it, lists crossing it, an empty list,
// one holding a plain string, one holding a comment, which takes the general
// path).
TEST(SexpParse, SmallListsKeepEveryFieldAtEveryWindowOffset) {
  constexpr uint32_t N = SEXP_NONE;
  // "(k (ab c) () (d) e)", a top-level atom, a list with a string and a
  // comment, a list with a plain string.
  const std::string body = "(k (ab c) () (d) e) z (s \"t\" ;c\n) (u \"v w\")";
  const SexpNode want[] = {
      {8, 0, 1, N, 5, SEXP_LIST, 0},    {1, 1, N, 2, 0, SEXP_ATOM, 0},   {4, 0, 3, 5, 2, SEXP_LIST, 0},
      {4, 2, N, 4, 0, SEXP_ATOM, 0},    {7, 1, N, N, 0, SEXP_ATOM, 0},   {N, 0, N, 6, 0, SEXP_LIST, 0},
      {7, 0, 7, 8, 1, SEXP_LIST, 0},    {14, 1, N, N, 0, SEXP_ATOM, 0},  {17, 1, N, N, 0, SEXP_ATOM, 0},
      {20, 1, N, N, 0, SEXP_ATOM, 0},   {12, 0, 11, N, 2, SEXP_LIST, 0}, {23, 1, N, 12, 0, SEXP_ATOM, 0},
      {26, 1, N, N, 0, SEXP_STRING, 0}, {15, 0, 14, N, 2, SEXP_LIST, 0}, {35, 1, N, 15, 0, SEXP_ATOM, 0},
      {38, 3, N, N, 0, SEXP_STRING, 0},
  };
  for (size_t pad = 0; pad < 140; ++pad) {
    // The trailing comment leaves room in the L / 4 reservation: the whole
    // list is written only with a block's worth of nodes to spare.
    const std::string text = std::string(pad, ' ') + body + "\n;" + std::string(600, 'x');
    SexpDocument doc = sexp_parse(text);
    ASSERT_TRUE(doc.ok) << pad;
    ASSERT_EQ(doc.forms, (std::vector<uint32_t>{0, 9, 10, 13})) << pad;
    const SexpNodeArray& nodes = doc.storage->nodes;
    ASSERT_EQ(nodes.size(), std::size(want)) << pad;
    for (size_t j = 0; j < std::size(want); ++j) {
      const SexpNode& w = want[j];
      const uint32_t offset = w.kind != SEXP_LIST ? w.offset + static_cast<uint32_t>(pad) : w.offset;
      EXPECT_EQ(nodes[j].offset, offset) << pad << " node " << j;
      EXPECT_EQ(nodes[j].length, w.length) << pad << " node " << j;
      EXPECT_EQ(nodes[j].first_child, w.first_child) << pad << " node " << j;
      EXPECT_EQ(nodes[j].next_sibling, w.next_sibling) << pad << " node " << j;
      EXPECT_EQ(nodes[j].child_count, w.child_count) << pad << " node " << j;
      EXPECT_EQ(nodes[j].kind, w.kind) << pad << " node " << j;
      EXPECT_EQ(nodes[j].pooled, w.pooled) << pad << " node " << j;
    }
  }
  // Many small lists fill the L / 4 reservation: the array grows exactly as
  // it would one node at a time (375 -> 750 -> 1500), lists near the end of
  // the capacity included.
  std::string many;
  for (int j = 0; j < 500; ++j) many += "(a)";
  SexpDocument doc = sexp_parse(many);
  ASSERT_TRUE(doc.ok);
  const SexpNodeArray& nodes = doc.storage->nodes;
  ASSERT_EQ(nodes.size(), 1000u);
  EXPECT_EQ(nodes.capacity(), 1500u);
  ASSERT_EQ(doc.forms.size(), 500u);
  for (uint32_t j = 0; j < 500; ++j) {
    EXPECT_EQ(doc.forms[j], 2 * j);
    const SexpNode& l = nodes[2 * j];
    EXPECT_EQ(l.offset, 2 * j + 1);
    EXPECT_EQ(l.first_child, 2 * j + 1);
    EXPECT_EQ(l.next_sibling, N);
    EXPECT_EQ(l.child_count, 1u);
    EXPECT_EQ(nodes[2 * j + 1].offset, 3 * j + 1);
    EXPECT_EQ(nodes[2 * j + 1].next_sibling, N);
  }
}

// Escaped strings once the pool is reserved are unescaped from the block's
// bits: an escape on a block's last byte, a string running into the next
// block, an escaped quote or backslash, line breaks kept, and the last bytes
// of the text (no reading past it), at every offset across two blocks.
TEST(SexpParse, EscapedStringsFromTheBlockAtEveryWindowOffset) {
  struct Case {
    std::string text, value;
  };
  const std::string a40(40, 'a'), b30(30, 'b');
  const Case cases[] = {
      {"\"a\\tb\"", "a\tb"},
      {"\"\\n\"", "\n"},
      {"\"\\\\\"", "\\"},
      {"\"x\\\"y\\\"\"", "x\"y\""},
      {"\"two\nlines\\n\"", "two\nlines\n"},
      {"\"cr\r\\r\\q\"", "cr\r\rq"},
      {"\"" + a40 + "\\n" + b30 + "\\t\"", a40 + "\n" + b30 + "\t"},
  };
  for (const Case& c : cases) {
    for (size_t pad = 0; pad < 140; ++pad) {
      for (size_t tail : {0, 1, 100}) {
        // The first escaped string reserves the pool; the second is the case.
        const std::string text = "(\"p\\n\"" + std::string(pad, ' ') + " " + c.text + ")" + std::string(tail, ' ');
        SexpDocument doc = sexp_parse(text);
        ASSERT_TRUE(doc.ok) << text;
        SexpRef s = sexp_arg(sexp_doc_form(doc, 0), 0);
        ASSERT_TRUE(sexp_is_string(s)) << text;
        EXPECT_EQ(sexp_text(s), c.value) << text;
        EXPECT_EQ(doc.storage->nodes[static_cast<size_t>(s.index)].pooled, 1) << text;
        EXPECT_EQ(std::string_view(doc.storage->pool.data(), doc.storage->pool.size()), "p\n" + c.value) << text;
        EXPECT_EQ(doc.storage->pooled_count, 2u) << text;
      }
    }
  }
}

// Lists written whole need room for a block's worth of nodes: a short text
// leaves too little (its reservation is a quarter of its length) and takes
// the general path, the same text followed by a long comment takes the
// whole-list one. Both must leave every node field, the forms and the pool
// alike, at every offset across two blocks.
TEST(SexpParse, WholeListsMatchTheGeneralPathAtEveryWindowOffset) {
  const char* const bodies[] = {
      "(a \"x ) y\" b)",
      "(a \"x\")",
      "(\"x\" b)",
      "(\"\")",
      "() (a)",
      "(\"x\"b c)",
      "(a ;c )\n b)",
      "(a #c\n)",
      "(a \"e\\\"q\" b)",
      "(a \"two\nlines\")",
      "(k (ab c) () (d) e)",
      "(a\tb\rc\fd)",
      "(x \"y\")(z)",
      "(a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 5 6 7 8 9)",
      "(a \"x;y#\" b)",
      "(a;b c#d)",
      "(\\x y)",
      "(\"#\\n;\")",
      "(a \"p;\" ;c\n)",
      "(a \"e\\n\" ;c\n)",
      "(a \"e\\n\" \"f\\t\" b \"g\\\\\")",
      "(\"e\\n\" \"x ) y\")",
      "(a \"e\\n\"b)",
      "(\"e\\n\" (b))",
      "(a b)(c \"d\")(e \"f g\")(h ;x\n)(i)(j (k))(l)()(m \"n\\t\")(o)",
      "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)(o)(p)(q)(r)(s)(t)(u)(v)(w)(x)(y)(z)",
      // (atom "string") lists and near misses of that shape.
      "(a \"\")",
      "(a \"x)\")",
      "(a \"x\"y)",
      "(a\t\"x\" )",
      "(\\a \"x\")",
      "(#a \"x\"\n)",
      "(a \"x\\\\\")",
      "(k \"v\")(k \"w\")(k \"vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\")(k \"x\")",
      // Two-child lists: two atoms, an atom and a string that needs the pool
      // or ends in a value, in runs crossing blocks.
      "(a b\"c\")",
      "(a \"e\\n\")",
      "(k v)(k w)(k \"x\\ty\")(k 1)(k \"z\"q)(k 2)(k -3.5)(k \"\\\"\")(k 0x7f)",
      // One escape with 16 or 17 bytes on a side of it, two escapes, a comment
      // mark after one.
      "(k \"aaaaaaaaaaaaaaaa\\nbbbbbbbbbbbbbbbb\")(k \"aaaaaaaaaaaaaaaaa\\tb\")(k \"a\\tbbbbbbbbbbbbbbbbb\")",
      "(k \"a\\nb\\tc\")(k \"a\\t;b\")(k \"\\\\\")",
  };
  for (const char* body : bodies) {
    // A string that needs the pool first: lists written whole take escaped
    // strings once the pool is in use.
    for (size_t pad = 0; pad < 2 * 140; ++pad) {
      const std::string text = (pad < 140 ? std::string(pad, ' ') : "\"r\\n\"" + std::string(pad - 140, ' ')) + body;
      const SexpDocument general = sexp_parse(text);
      const SexpDocument whole = sexp_parse(text + "\n;" + std::string(600, 'x'));
      ASSERT_TRUE(general.ok && whole.ok) << text;
      ASSERT_EQ(general.forms, whole.forms) << text;
      const SexpNodeArray& g = general.storage->nodes;
      const SexpNodeArray& h = whole.storage->nodes;
      ASSERT_LT(g.capacity(), g.size() + 64) << text;  // too little room for a whole list
      ASSERT_EQ(g.size(), h.size()) << text;
      for (size_t j = 0; j < g.size(); ++j) {
        EXPECT_EQ(g[j].offset, h[j].offset) << text << " node " << j;
        EXPECT_EQ(g[j].length, h[j].length) << text << " node " << j;
        EXPECT_EQ(g[j].first_child, h[j].first_child) << text << " node " << j;
        EXPECT_EQ(g[j].next_sibling, h[j].next_sibling) << text << " node " << j;
        EXPECT_EQ(g[j].child_count, h[j].child_count) << text << " node " << j;
        EXPECT_EQ(g[j].kind, h[j].kind) << text << " node " << j;
        EXPECT_EQ(g[j].pooled, h[j].pooled) << text << " node " << j;
      }
      EXPECT_EQ(general.storage->pool, whole.storage->pool) << text;
      EXPECT_EQ(general.storage->pooled_count, whole.storage->pooled_count) << text;
    }
  }
}

// A list opening late in a block with no parenthesis after it there is
// read again from its '(' in the next block: what came before it in the
// block (a value right after a string's quote, a comment, an atom running
// into the list) is taken once, and lists too long for one block or holding
// escaped strings or comments read as anywhere else.
TEST(SexpParse, ListsOpeningLateInABlockAtEveryWindowOffset) {
  struct Case {
    std::string text, tree;
  };
  const std::string x70(70, 'x');
  const Case cases[] = {
      {"\"s\"v (a b)", "S:s A:v (A:a A:b)"},
      {"w ;c\n(a \"b c\" d)", "A:w (A:a S:b c A:d)"},
      {"q(a \"e\\n\" f)", "A:q (A:a S:e\n A:f)"},
      {"(a " + x70 + " b)", "(A:a A:" + x70 + " A:b)"},
      {"(a ;k\n b)(c)", "(A:a A:b) (A:c)"},
      {"(a #k\n \"t\"u)", "(A:a S:t A:u)"},
      {"(a (b) c)", "(A:a (A:b) A:c)"},
      {"(\"" + x70 + "\" z)", "(S:" + x70 + " A:z)"},
      {"()(a)", "() (A:a)"},
      {"(a)(b c)(d \"e\")(f)(g h)", "(A:a) (A:b A:c) (A:d S:e) (A:f) (A:g A:h)"},
  };
  for (const Case& c : cases) {
    for (size_t pad = 0; pad < 140; ++pad) {
      for (bool pooled : {false, true}) {
        // The first escaped string puts the pool in use; the trailing
        // comment leaves room for lists written whole.
        const std::string lead = pooled ? "\"r\\t\" " : "";
        const std::string text = lead + std::string(pad, ' ') + "(k " + c.text + ")\n;" + std::string(600, 'y');
        SexpDocument doc = sexp_parse(text);
        ASSERT_TRUE(doc.ok) << text;
        ASSERT_EQ(sexp_doc_size(doc), pooled ? 2u : 1u) << text;
        EXPECT_EQ(tree_of(sexp_doc_form(doc, pooled ? 1 : 0)), "(A:k " + c.tree + ")") << text;
        const bool escaped = c.text.find('\\') != std::string::npos;
        EXPECT_EQ(doc.storage->pooled_count, (pooled ? 1u : 0u) + (escaped ? 1u : 0u)) << text;
        EXPECT_EQ(std::string_view(doc.storage->pool.data(), doc.storage->pool.size()),
                  std::string(pooled ? "r\t" : "") + (escaped ? "e\n" : ""))
            << text;
      }
    }
  }
  // An unclosed list opening late in a block reports its own '(', also
  // right after lists written whole (the comment inside it leaves room).
  for (const std::string lead : {"", "(x y)", "(x)(y \"z\")"}) {
    for (size_t pad = 30; pad < 2 * 70; ++pad) {
      const std::string text =
          std::string(pad % 70, ' ') + lead + (pad < 70 ? "(a b\n c" : "(a (b) c\n d");
      SexpDocument doc = sexp_parse(text + "\n;" + std::string(600, 'y'));
      ASSERT_FALSE(doc.ok) << text;
      ASSERT_EQ(doc.errors.size(), 1u) << text;
      EXPECT_EQ(doc.errors[0].message, "missing closing ')'") << text;
      EXPECT_EQ(doc.errors[0].line, 1u) << text;
      EXPECT_EQ(doc.errors[0].column, pad % 70 + lead.size() + 1) << text;
    }
  }
}

TEST(SexpParse, BlockBitsAgreeWithTheScalarReference) {
  const char kBytes[] = " \t\n\v\f\r()\"\\;#a\x80\xff\x08\x0e";
  uint32_t x = 7;
  // Every byte value at every position first (the table lookups see each
  // nibble pair), then random blocks rich in the bytes that matter.
  for (int round = 0; round < 256 + 2000; ++round) {
    char block[64];
    for (size_t i = 0; i < sizeof block; ++i) {
      x = x * 1103515245u + 12345u;
      block[i] = round < 256      ? static_cast<char>(round + 7 * static_cast<int>(i))
                 : (x >> 28) < 12 ? kBytes[(x >> 8) % (sizeof kBytes - 1)]
                                  : static_cast<char>(x >> 16);
    }
    SexpBlockBits reader, baseline, sse2, scalar;
    sexp_classify_block(block, reader);  // the wide reader's where the CPU has it
    sexp_reader_force_baseline(true);
    sexp_classify_block(block, baseline);
    sexp_reader_force_baseline(false);
    sexp_classify_block_sse2(block, sse2);
    sexp_classify_block_scalar(block, scalar);
    for (const SexpBlockBits* vector : {&reader, &baseline, &sse2}) {
      ASSERT_EQ(vector->stop, scalar.stop) << round;
      ASSERT_EQ(vector->paren, scalar.paren) << round;
      ASSERT_EQ(vector->special, scalar.special) << round;
    }
  }
}

// Escaped strings in lists written whole wait among the pending pool bytes,
// which fill and go to the pool many times here; lists that turn out not to
// be written whole give their strings back. Every string and the pool read
// as written.
TEST(SexpParse, EscapedStringsInWholeListsKeepThePoolInOrder) {
  // Every 7th list holds a comment, then every one: none is written whole,
  // each gives its strings back after they filled the pending bytes. Last,
  // 32-byte lists that never cross a block (no string goes the slow way,
  // which empties the pending bytes), each with a comment.
  for (size_t every : {7, 1, 0}) {
    std::string text = "\"r\\n\"", want = "r\n";
    if (every == 0) text += std::string(64 - text.size(), ' ');
    std::vector<std::string> values;
    for (size_t i = 0; i < 600; ++i) {
      const std::string body(every == 0 ? 8 + i % 4 : 20 + i % 30, static_cast<char>('a' + i % 26));
      const std::string shorter = body.substr(0, 3);
      std::string list =
          "(k \"" + body + "\\n\" \"" + shorter + "\\t\"" + (every < 2 || i % every == 0 ? " ;c\n" : " z") + ")";
      if (every == 0) list += std::string(32 - list.size(), ' ');
      text += every == 0 ? list : " " + list;
      want += body + "\n" + shorter + "\t";
      values.push_back(body + "\n");
      values.push_back(shorter + "\t");
    }
    SexpDocument doc = sexp_parse(text);
    ASSERT_TRUE(doc.ok);
    EXPECT_TRUE(std::string_view(doc.storage->pool.data(), doc.storage->pool.size()) == want) << every;
    EXPECT_EQ(doc.storage->pooled_count, 1201u);
    ASSERT_EQ(sexp_doc_size(doc), 601u);
    for (size_t i = 0; i < 600; ++i) {
      SexpRef list = sexp_doc_form(doc, i + 1);
      EXPECT_EQ(sexp_text(sexp_child(list, 1)), values[2 * i]) << every << " " << i;
      EXPECT_EQ(sexp_text(sexp_child(list, 2)), values[2 * i + 1]) << every << " " << i;
    }
  }
}

// Two-value lists of a string with one escape (1 to 17 bytes before it)
// fill the pending pool bytes many times over: every string reads as
// written, and the pool holds them in order.
TEST(SexpParse, EscapedPairsKeepThePoolInOrder) {
  std::string text = "\"r\\n\"", want = "r\n";
  std::vector<std::string> values;
  for (size_t i = 0; i < 600; ++i) {
    const std::string front(1 + i % 17, static_cast<char>('a' + i % 26)), back(i % 5, 'z');
    text += " (k \"" + front + "\\t" + back + "\")";
    values.push_back(front + "\t" + back);
    want += values.back();
  }
  SexpDocument doc = sexp_parse(text);
  ASSERT_TRUE(doc.ok);
  EXPECT_TRUE(std::string_view(doc.storage->pool.data(), doc.storage->pool.size()) == want);
  EXPECT_EQ(doc.storage->pooled_count, 601u);
  ASSERT_EQ(sexp_doc_size(doc), 601u);
  for (size_t i = 0; i < 600; ++i) {
    SexpRef v = sexp_child(sexp_doc_form(doc, i + 1), 1);
    EXPECT_EQ(sexp_text(v), values[i]) << i;
    EXPECT_EQ(doc.storage->nodes[static_cast<size_t>(v.index)].pooled, 1) << i;
  }
}

// Texts of little but escaped strings fill the pool past its reservation of
// three quarters of the text: it grows as it always did (capacities recorded
// from the first reader), with the same bytes.
TEST(SexpParse, PoolGrowsPastItsReservationAsBefore) {
  struct Case {
    size_t strings, body;
    uint64_t capacity;
  };
  const Case cases[] = {{40, 3, 210}, {300, 30, 15300}, {2000, 61, 195000}, {500, 200, 153000}};
  for (const Case& c : cases) {
    std::string text, want;
    for (size_t i = 0; i < c.strings; ++i) {
      std::string body(c.body, static_cast<char>('a' + i % 26));
      text += "\"" + body + "\\n\"";
      want += body + "\n";
    }
    SexpDocument doc = sexp_parse(text);
    ASSERT_TRUE(doc.ok);
    EXPECT_TRUE(std::string_view(doc.storage->pool.data(), doc.storage->pool.size()) == want) << c.strings;
    SexpStats s;
    sexp_doc_stats(doc, s);
    EXPECT_EQ(s.pool_bytes, c.capacity) << c.strings << " " << c.body;
  }
}

TEST(SexpChildren, SaturatedCountAndOverflowTable) {
  SexpDocument big = sexp_parse(list_of(70000, "a"));
  ASSERT_TRUE(big.ok);
  SexpRef f = sexp_doc_form(big, 0);
  EXPECT_EQ(sexp_child_count(f), 70000u);
  EXPECT_EQ(big.storage->nodes[f.index].child_count, 0xFFFF);
  ASSERT_EQ(big.storage->overflow.size(), 1u);
  EXPECT_TRUE(sexp_is_valid(sexp_child(f, 69999)));
  EXPECT_FALSE(sexp_is_valid(sexp_child(f, 70000)));

  SexpDocument exact = sexp_parse(list_of(65535, "a"));
  SexpRef e = sexp_doc_form(exact, 0);
  EXPECT_EQ(sexp_child_count(e), 65535u);
  EXPECT_TRUE(exact.storage->overflow.empty());

  SexpDocument one_more = sexp_parse(list_of(65536, "a"));
  EXPECT_EQ(sexp_child_count(sexp_doc_form(one_more, 0)), 65536u);

  // Two overflowing lists, the inner one growing while the outer waits.
  std::string nested = "(" + list_of(65540, "b") + " " + list_of(65536, "c");
  for (int i = 0; i < 65536; ++i) nested += " d";
  nested += ")";
  SexpDocument two = sexp_parse(nested);
  ASSERT_TRUE(two.ok);
  SexpRef outer = sexp_doc_form(two, 0);
  EXPECT_EQ(sexp_child_count(outer), 65538u);
  EXPECT_EQ(sexp_child_count(sexp_child(outer, 0)), 65540u);
  EXPECT_EQ(sexp_child_count(sexp_child(outer, 1)), 65536u);
}

TEST(SexpRefs, InvalidRefsGiveNeutralAnswers) {
  SexpDocument doc = sexp_parse("(a b)");
  const SexpRef bad[] = {SexpRef{}, SexpRef{doc.storage.get(), -1}, SexpRef{doc.storage.get(), 3},
                         SexpRef{doc.storage.get(), -7}, SexpRef{nullptr, 0}};
  for (SexpRef r : bad) {
    EXPECT_FALSE(sexp_is_valid(r));
    EXPECT_TRUE(sexp_is_null(r));
    EXPECT_EQ(sexp_kind(r), SEXP_ATOM);
    EXPECT_FALSE(sexp_is_list(r));
    EXPECT_FALSE(sexp_ref_is_list(r));
    EXPECT_FALSE(sexp_is_string(r));
    EXPECT_EQ(sexp_text(r), "");
    EXPECT_FALSE(sexp_atom_is(r, ""));
    EXPECT_EQ(sexp_child_count(r), 0u);
    EXPECT_FALSE(sexp_is_valid(sexp_child(r, 0)));
    EXPECT_FALSE(sexp_is_valid(sexp_head(r)));
    EXPECT_FALSE(sexp_is_valid(sexp_next(r)));
    EXPECT_FALSE(sexp_is_valid(sexp_find(r, "a")));
    EXPECT_FALSE(sexp_find_int(r, "a"));
    EXPECT_FALSE(sexp_find_float(r, "a"));
    EXPECT_FALSE(sexp_find_string(r, "a"));
    EXPECT_FALSE(sexp_find_text(r, "a"));
  }
  SexpDocument none;
  EXPECT_EQ(sexp_doc_size(none), 0u);
  EXPECT_FALSE(sexp_is_valid(sexp_doc_form(none, 0)));
}

TEST(SexpRefs, MissesKeepTheStorage) {
  SexpDocument doc = sexp_parse("(() (a) x)");
  SexpRef f = sexp_doc_form(doc, 0);
  SexpRef empty = sexp_child(f, 0);
  SexpRef range = sexp_children(empty);
  EXPECT_FALSE(sexp_iter_ne(sexp_children_begin(range), sexp_children_end(range)));
  EXPECT_EQ(range.storage, doc.storage.get());
  EXPECT_EQ(sexp_child(f, 9).storage, doc.storage.get());
  EXPECT_EQ(sexp_find(f, "nothing").storage, doc.storage.get());
  EXPECT_TRUE(sexp_ref_eq(sexp_value(f), sexp_child(f, 1)));
  EXPECT_TRUE(sexp_ref_eq(sexp_next(sexp_child(f, 1)), sexp_child(f, 2)));
  SexpRef copy = sexp_ref_copy(f);
  SexpRef assigned;
  sexp_ref_assign(assigned, copy);
  EXPECT_TRUE(sexp_ref_eq(assigned, f));
  EXPECT_EQ(sexp_arg(f, 0xFFFFFFFFu).index, -1);
}

TEST(SexpRefs, StorageOutlivesAMovedDocument) {
  SexpDocument a = sexp_parse("(k \"v\\n\")");
  SexpDocument b = a;  // shares the storage
  SexpRef v = sexp_find_arg(sexp_doc_form(a, 0), "k", 0);
  v = sexp_arg(sexp_doc_form(a, 0), 0);
  a = sexp_parse("other");
  EXPECT_EQ(sexp_text(v), "v\n");
}

// ---- keyed lookup ----------------------------------------------------------

TEST(SexpFind, FirstMatchInDocumentOrderBothPaths) {
  for (int total : {3, 15, 16, 17, 20, 40}) {
    std::string text = "(root";
    for (int i = 0; i < total - 2; ++i) text += " (f" + std::to_string(i) + " " + std::to_string(i) + ")";
    text += " (k 1) (k 2))";
    // Place (k 1) before (k 2) regardless of the count.
    SexpDocument doc = sexp_parse(text);
    ASSERT_TRUE(doc.ok);
    SexpRef f = sexp_doc_form(doc, 0);
    ASSERT_EQ(sexp_child_count(f), static_cast<uint32_t>(total + 1));
    EXPECT_EQ(sexp_find_int(f, "k"), 1) << total;
    EXPECT_EQ(sexp_find_int(f, "k"), 1) << total;  // again, from the built index
    EXPECT_FALSE(sexp_is_valid(sexp_find(f, "root")));
    EXPECT_FALSE(sexp_is_valid(sexp_find(f, "zz")));
    EXPECT_FALSE(sexp_is_valid(sexp_find(f, "")));
    EXPECT_EQ(doc.storage->key_dir.size(), total + 1 > 15 ? 1u : 0u);
  }
}

TEST(SexpFind, IndexAgreesWithTheLinearWalk) {
  // Keys with shared prefixes, bytes above 127, duplicates and skipped
  // children (non-list, string-headed, list-headed, empty).
  std::vector<std::string> keys = {"a", "ab", "abc", "b", "\xff", "\x80z", "A", "a", "ab", "zz", "m", "\xff"};
  std::string text = "(head x \"s\" () (\"str\" 1) ((l) 2)";
  for (size_t i = 0; i < keys.size() * 3; ++i) text += " (" + keys[i % keys.size()] + " " + std::to_string(i) + ")";
  text += ")";
  SexpDocument doc = sexp_parse(text);
  ASSERT_TRUE(doc.ok);
  SexpRef f = sexp_doc_form(doc, 0);
  std::vector<std::string> probes = keys;
  for (const char* extra : {"", "aa", "abcd", "c", "\xfe", "str", "l", "head", "x", "s"}) probes.push_back(extra);
  // Linear walk reference.
  auto walk = [&](const std::string& key) {
    for (SexpRef c = sexp_next(sexp_head(f)); sexp_is_valid(c); c = sexp_next(c)) {
      if (sexp_is_list(c) && sexp_atom_is(sexp_head(c), key)) return c.index;
    }
    return -1;
  };
  for (const std::string& p : probes) EXPECT_EQ(sexp_find(f, p).index, walk(p)) << p;
  EXPECT_EQ(doc.storage->key_dir.size(), 1u);
  EXPECT_EQ(doc.storage->key_dir[0].second, keys.size() * 3);
  // Entries sorted by unsigned bytes, prefix first, stable.
  const auto& e = doc.storage->key_entries;
  const std::string& src = doc.storage->source;
  for (size_t i = 1; i < e.size(); ++i) {
    std::string_view a(src.data() + e[i - 1].key_offset, e[i - 1].key_length);
    std::string_view b(src.data() + e[i].key_offset, e[i].key_length);
    std::string ua(a), ub(b);
    EXPECT_LE(std::lexicographical_compare(ub.begin(), ub.end(), ua.begin(), ua.end(),
                                           [](char x, char y) { return (unsigned char)x < (unsigned char)y; }),
              false);
    if (a == b) {
      EXPECT_LT(e[i - 1].child, e[i].child);
    }
  }
}

TEST(SexpFind, SmallIndexComparedInOrder) {
  // 16 children, only 3 of them keyed: the index holds 3 entries.
  std::string text = "(h";
  for (int i = 0; i < 13; ++i) text += " x";
  text += " (b 2) (a 1) (b 3))";
  SexpDocument doc = sexp_parse(text);
  SexpRef f = sexp_doc_form(doc, 0);
  EXPECT_EQ(sexp_find_int(f, "b"), 2);
  EXPECT_EQ(sexp_find_int(f, "a"), 1);
  ASSERT_EQ(doc.storage->key_dir.size(), 1u);
  EXPECT_EQ(doc.storage->key_dir[0].second, 3u);
  EXPECT_EQ(doc.storage->key_slots.size(), doc.storage->nodes.size());
}

TEST(SexpFind, DirectoryFullFallsBackToTheWalk) {
  // 65,536 lists of 16 children: the last one finds the directory full.
  std::string text;
  const int lists = 65536;
  for (int i = 0; i < lists; ++i) text += "(r x x x x x x x x x x x x x (k " + std::to_string(i) + ") (k -1))\n";
  SexpDocument doc = sexp_parse(text);
  ASSERT_TRUE(doc.ok);
  ASSERT_EQ(sexp_doc_size(doc), static_cast<size_t>(lists));
  for (int i = 0; i < lists; ++i) ASSERT_EQ(sexp_find_int(sexp_doc_form(doc, i), "k"), i);
  EXPECT_EQ(doc.storage->key_dir.size(), 65535u);
  SexpRef last = sexp_doc_form(doc, lists - 1);
  EXPECT_EQ(doc.storage->key_slots[last.index], 0xFFFF);
  EXPECT_EQ(sexp_find_int(last, "k"), lists - 1);  // walks again
  EXPECT_EQ(doc.storage->key_dir.size(), 65535u);
}

TEST(SexpFind, HeadOfTheSearchedListIsNoCandidate) {
  SexpDocument doc = sexp_parse("(k (k 5))");
  SexpRef f = sexp_doc_form(doc, 0);
  SexpRef found = sexp_find(f, "k");
  EXPECT_TRUE(sexp_is_list(found));
  EXPECT_EQ(sexp_find_int(f, "k"), 5);
  EXPECT_TRUE(sexp_ref_eq(found, sexp_child(f, 1)));
  SexpDocument atom = sexp_parse("k");
  EXPECT_FALSE(sexp_is_valid(sexp_find(sexp_doc_form(atom, 0), "k")));
}

TEST(SexpFind, FindArgAndStrings) {
  SexpDocument doc = sexp_parse("(r (name \"Hi\\tthere\" second) (sym word) (lst (a)) (empty))");
  SexpRef f = sexp_doc_form(doc, 0);
  EXPECT_EQ(sexp_find_string(f, "name"), "Hi\tthere");
  EXPECT_EQ(sexp_find_text(f, "name"), "Hi\tthere");
  EXPECT_TRUE(sexp_atom_is(sexp_find_arg(f, "name", 1), "second"));
  EXPECT_FALSE(sexp_is_valid(sexp_find_arg(f, "name", 2)));
  EXPECT_EQ(sexp_find_string(f, "sym"), "word");
  EXPECT_FALSE(sexp_find_string(f, "lst"));
  EXPECT_FALSE(sexp_find_string(f, "empty"));
  EXPECT_FALSE(sexp_find_string(f, "missing"));
}

TEST(SexpFind, IntegerRead) {
  struct Case {
    const char* value;
    std::optional<int32_t> want;
  };
  const Case cases[] = {
      {"12", 12},
      {"\"12\"", std::nullopt},
      {"+7", 7},
      {"-7", -7},
      {"0", 0},
      {"-0", 0},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"1.5", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
      {"(1)", std::nullopt},
      {"000000000000000000042", 42},
  };
  for (const Case& c : cases) {
    SexpDocument doc = sexp_parse(std::string("(r (n ") + c.value + "))");
    ASSERT_TRUE(doc.ok) << c.value;
    EXPECT_EQ(sexp_find_int(sexp_doc_form(doc, 0), "n"), c.want) << c.value;
  }
}

TEST(SexpFind, FloatReadAndCache) {
  struct Case {
    const char* value;
    std::optional<float> want;
  };
  const float inf = INFINITY;
  const Case cases[] = {
      {"3", 3.0f},
      {"-2.5E-3", -2.5e-3f},
      {"5.", 5.0f},
      {".5", 0.5f},
      {"+1.25", 1.25f},
      {"1e5", 1e5f},
      {"1e40", std::nullopt},
      {"-1e40", std::nullopt},
      {"abc", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {".", std::nullopt},
      {"1.2.3", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x1p3", std::nullopt},
      {"\"1.5\"", std::nullopt},
      {"1e-50", std::nullopt},
      {"-0.0", -0.0f},
  };
  (void)inf;
  for (const Case& c : cases) {
    SexpDocument doc = sexp_parse(std::string("(r (f ") + c.value + "))");
    ASSERT_TRUE(doc.ok) << c.value;
    SexpRef r = sexp_doc_form(doc, 0);
    EXPECT_EQ(sexp_find_float(r, "f"), c.want) << c.value;
    EXPECT_EQ(sexp_find_float(r, "f"), c.want) << c.value << " (cached)";
    EXPECT_EQ(sexp_decimal_float(sexp_find_arg(r, "f", 0)), c.want) << c.value << " (the node's rule)";
  }
  EXPECT_FALSE(sexp_decimal_float(SexpRef{}));
  SexpDocument doc = sexp_parse("(r (f 1e40) (g 2.5))");
  SexpRef r = sexp_doc_form(doc, 0);
  EXPECT_FALSE(sexp_find_float(r, "f"));
  EXPECT_EQ(doc.storage->float_cache.size(), doc.storage->nodes.size());
  EXPECT_TRUE(std::isinf(doc.storage->float_cache[4]));
  EXPECT_TRUE(std::isnan(doc.storage->float_cache[7]));
  EXPECT_EQ(sexp_find_float(r, "g"), 2.5f);
  EXPECT_EQ(doc.storage->float_cache[7], 2.5f);
  // A value the cache holds is answered from it.
  doc.storage->float_cache[7] = 7.0f;
  EXPECT_EQ(sexp_find_float(r, "g"), 7.0f);
}

TEST(SexpNumbers, TextTests) {
  struct Case {
    const char* text;
    bool is_int, is_float;
  };
  const Case cases[] = {
      {"0", true, false},       {"-12", true, false},    {"+3", true, false},   {"", false, false},
      {"-", false, false},      {"5.", false, true},     {".5", false, true},   {"1e5", false, true},
      {"-2.5E-3", false, true}, {"1e", false, false},    {"1e+", false, false}, {".", false, false},
      {"1.2.3", false, false},  {"e5", false, false},    {".e5", false, false}, {"1.e5", false, true},
      {"+.5e+10", false, true}, {"1e5.0", false, false}, {"1x", false, false},  {"--1", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sexp_is_int_text(c.text), c.is_int) << c.text;
    EXPECT_EQ(sexp_is_float_text(c.text), c.is_float) << c.text;
  }
}

TEST(SexpStatsTest, CountsAndReservation) {
  SexpDocument doc = sexp_parse("(a \"b\\n\" (c))");
  SexpStats s;
  sexp_doc_stats(doc, s);
  EXPECT_EQ(s.source_length, 13u);
  EXPECT_EQ(s.node_size, 20u);
  EXPECT_EQ(s.node_count, 5u);
  EXPECT_EQ(s.pooled_string_count, 1u);
  EXPECT_EQ(s.form_count, 1u);
  EXPECT_GE(s.node_capacity, s.node_count);
  EXPECT_GE(s.pool_bytes, 32u);
  EXPECT_GT(s.total_bytes, s.node_bytes);
  SexpDocument empty = sexp_parse("");
  sexp_doc_stats(empty, s);
  EXPECT_EQ(s.node_bytes_per_source_byte, 0.0);

  // Small texts reserve L / 4 nodes.
  std::string small = list_of(100, "abcdefgh");
  EXPECT_EQ(sexp_parse(small).storage->nodes.capacity(), small.size() / 4);

  // Large texts sample the first 4,096 bytes: "(aaaaaaa)" repeated gives
  // 2 nodes per 9 bytes.
  std::string big;
  while (big.size() < 200000) big += "(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa)";  // 42 bytes, 2 nodes
  SexpDocument bd = sexp_parse(big);
  // Sample: 4096 / 42 = 97 whole pieces (194 nodes) and 22 bytes of the next
  // ("(" and part of the atom: 2 nodes).
  const uint64_t count = 196;
  const auto est = static_cast<uint64_t>(static_cast<double>(big.size()) * count / 4096.0 * 1.02) + 16;
  EXPECT_EQ(bd.storage->nodes.capacity(), 2 * est <= big.size() / 4 ? est : big.size() / 4);
  EXPECT_EQ(bd.storage->nodes.size(), 2 * (big.size() / 42));

  // A dense large text reserves its estimate, past the quarter, and fills
  // it without growing: "(1 2)" is 3 nodes in 5 bytes, the sample 819 whole
  // pieces and the next "(".
  std::string dense;
  while (dense.size() < 100000) dense += "(1 2)";
  SexpDocument dd = sexp_parse(dense);
  const auto dense_est = static_cast<uint64_t>(static_cast<double>(dense.size()) * 2458 / 4096.0 * 1.02) + 16;
  ASSERT_GT(dense_est, dense.size() / 4);
  EXPECT_EQ(dd.storage->nodes.size(), 3 * (dense.size() / 5));
  EXPECT_EQ(dd.storage->nodes.capacity(), dense_est);
  // A header of comment lines is no part of the sample: the same rows
  // behind one reserve the same.
  std::string header;
  while (header.size() < 1500) header += ";; a table's header, written by the extractor\n# and a note\n\n";
  SexpDocument hd = sexp_parse(header + dense);
  EXPECT_EQ(hd.storage->nodes.size(), 3 * (dense.size() / 5));
  EXPECT_EQ(hd.storage->nodes.capacity(), dense_est);

  // A sample with no node: 64 nodes.
  std::string blank(70000, ' ');
  blank += "x";
  EXPECT_EQ(sexp_parse(blank).storage->nodes.capacity(), 64u);
}

}  // namespace sexp_test
}  // namespace lsexp

namespace lsexp {
namespace sexp_test {

// Everything a parse stores (nodes field by field, overflow table, pool,
// forms, errors), as one number.
uint64_t storage_digest(const SexpDocument& d) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  };
  const ParseStorage& st = *d.storage;
  mix(d.ok);
  mix(st.nodes.size());
  mix(st.nodes.capacity());
  for (const SexpNode& n : st.nodes) {
    mix(n.offset);
    mix(n.length);
    mix(n.first_child);
    mix(n.next_sibling);
    mix(n.child_count | (uint64_t{n.kind} << 16) | (uint64_t{n.pooled} << 24));
  }
  for (const auto& [node, count] : st.overflow) mix(uint64_t{node} << 32 | count);
  mix(st.pooled_count);
  mix(st.pool.capacity());
  for (char c : st.pool) mix(static_cast<unsigned char>(c));
  for (uint32_t f : d.forms) mix(f);
  for (const SexpError& e : d.errors) {
    mix(e.line);
    mix(e.column);
    for (char c : e.message) mix(static_cast<unsigned char>(c));
  }
  return h;
}

// Generated texts that mix nesting, escapes, comments, every error kind with
// lists left open, and overflowing lists.
std::vector<std::string> digest_texts() {
  uint32_t s = 2024;
  auto next = [&s](uint32_t n) {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) % n;
  };
  const char* pieces[] = {"(",
                          "(",
                          "(",
                          ")",
                          ")",
                          ")",
                          " ",
                          "\n",
                          "\t",
                          "abc",
                          "-12",
                          "a;b",
                          "x#y",
                          "\"plain\"",
                          "\"esc\\\"q\\n\\t\\\\\"",
                          "\"two\nlines\"",
                          "; note\n",
                          "# note\n",
                          "\r\n",
                          "(k v)",
                          "(name \"v\")"};
  std::vector<std::string> texts = {"", "   ", "(a))", "(a\n(b", "\"abc", "(x \"y\\", "((a) (b c) \"d\" e)"};
  for (int t = 0; t < 300; ++t) {
    std::string text;
    const uint32_t count = 1 + next(t < 250 ? 40 : 4000);
    for (uint32_t i = 0; i < count; ++i) {
      text += pieces[next(std::size(pieces))];
      if (next(4) == 0) text += ' ';
    }
    if (t % 3 == 0) text = "(" + text + ")";  // fewer stray ')'
    texts.push_back(text);
  }
  std::string nested = "(" + list_of(65540, "b") + " " + list_of(65536, "c");
  for (int i = 0; i < 65536; ++i) nested += " d";
  texts.push_back(nested + ")");
  texts.push_back(nested);  // still open at the end
  texts.push_back(nested + " \"cut");
  return texts;
}

// Both builds of the reader, as the flag that forces the baseline one, where
// the CPU runs both.
std::vector<bool> reader_builds() {
  std::vector<bool> baseline{true};
  if (sexp_reader_is_wide()) baseline.push_back(false);
  return baseline;
}

// Their digests, recorded from the first reader: a faster reader, in each of
// its builds, must store the same.
TEST(SexpParse, StorageKeepsItsRecordedDigests) {
  const std::vector<std::string> texts = digest_texts();
  for (const bool baseline : reader_builds()) {
    sexp_reader_force_baseline(baseline);
    uint64_t h = 0;
    for (const std::string& text : texts) h = h * 31 + storage_digest(sexp_parse(text));
    sexp_reader_force_baseline(false);
    EXPECT_EQ(h, 0xb151ac823d76712eull) << (baseline ? "baseline" : "wide") << " reader";
  }
}

// The two builds of the reader leave the same storage, text by text: the
// generated trees, table rows like the data folder's with escapes at many
// block offsets, and byte soup, copied and owned.
TEST(SexpParse, BothReaderBuildsStoreTheSame) {
  if (!sexp_reader_is_wide()) GTEST_SKIP() << "this CPU runs the baseline reader only";
  std::vector<std::string> texts = digest_texts();
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    TreeWriter w{seed, {}, {}};
    for (int i = 0; i < 4; ++i) {
      w.value(0);
      w.blanks(true);
    }
    texts.push_back(w.text);
  }
  std::string rows;
  for (int row = 0; rows.size() < (96u << 10); ++row) {
    rows += std::string(static_cast<size_t>(row % 7), ' ') + "(row (id " + std::to_string(row) + ") (name \"part_" +
            std::to_string(row * 37 % 1000) + "\") (note \"line\\tone\") (pos 1 -2 3) (flags 0x1f)) # row\n";
  }
  for (size_t cut : {0, 1, 17, 63}) texts.push_back(rows.substr(cut));
  const char kSoup[] = "  ()()\"\"\\;#\nab\t\r";
  uint32_t x = 99;
  for (int t = 0; t < 200; ++t) {
    std::string soup;
    const size_t length = 1 + static_cast<size_t>(t) * 13 % 700;
    for (size_t i = 0; i < length; ++i) {
      x = x * 1103515245u + 12345u;
      soup += kSoup[(x >> 8) % (sizeof kSoup - 1)];
    }
    texts.push_back(soup);
  }
  for (const std::string& text : texts) {
    const uint64_t wide = storage_digest(sexp_parse(text));
    const uint64_t wide_owned = storage_digest(sexp_parse_owned(std::string(text)));
    sexp_reader_force_baseline(true);
    const uint64_t baseline = storage_digest(sexp_parse(text));
    const uint64_t baseline_owned = storage_digest(sexp_parse_owned(std::string(text)));
    sexp_reader_force_baseline(false);
    ASSERT_EQ(wide, baseline) << text;
    ASSERT_EQ(wide_owned, baseline_owned) << text;
  }
}

}  // namespace sexp_test
}  // namespace lsexp
