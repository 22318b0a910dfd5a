// The block reader against a plain byte-at-a-time reader of the same rules,
// written for clarity only: every node field, the overflow table, the pool,
// the forms and the errors must agree, in both reader builds, over a
// generated corpus of every token kind cut at every sort of place.
#include "framework/lsexp/sexp.h"

#include "framework/lsexp/sexp_internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace lsexp {
namespace sexp_reference_test {

// What the reference expects of one parse error. The line and column count from 1, and the column
// is in bytes. There is no code field, because difference() requires code 1 of every error.
struct RefError {
  std::string message;
  uint32_t line, column;
};

// The reference's result. Nodes stand in the order their first byte was met, so a list comes
// before its children. The overflow table holds (node, child count) pairs, and the forms are
// indices into the nodes.
struct RefDoc {
  bool ok = false;
  std::vector<SexpNode> nodes;
  std::vector<std::pair<uint32_t, uint32_t>> overflow;
  std::string pool;
  uint64_t pooled_count = 0;
  std::vector<uint32_t> forms;
  std::vector<RefError> errors;
};

// Bytes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
bool blank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
// A quote, ';' and '#' do not end an atom: `a"b c"` reads as the two atoms `a"b` and `c"`.
bool stop(unsigned char c) { return blank(c) || c == '(' || c == ')'; }

RefDoc reference_parse(const std::string& s) {
  RefDoc d;
  const size_t n = s.size();
  struct Open {
    uint32_t node;
    uint32_t count = 0;
    uint32_t last = SEXP_NONE;
    size_t at = 0;  // its '('
  };
  std::vector<Open> open;  // innermost last
  std::vector<uint32_t> top;
  auto error = [&](const char* message, size_t at) {
    uint32_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < at; ++i) {
      if (s[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    d.errors.push_back({message, line, static_cast<uint32_t>(at - line_start + 1)});
  };
  // Appends a node and links it under the innermost open list, or records it as top-level when
  // none is open. The parent's own first_child, offset and child_count stay unset until settle().
  auto add = [&](uint8_t kind, uint8_t pooled, uint32_t offset, uint32_t length) {
    const auto index = static_cast<uint32_t>(d.nodes.size());
    d.nodes.push_back({offset, length, SEXP_NONE, SEXP_NONE, 0, kind, pooled});
    if (open.empty()) {
      top.push_back(index);
    } else {
      Open& o = open.back();
      if (o.last != SEXP_NONE) d.nodes[o.last].next_sibling = index;
      o.last = index;
      // The entry is made when the 65,536th child arrives, so the table is ordered by when lists
      // reach that size, not by node index. The count here is provisional; settle() writes the
      // final one.
      if (++o.count == 65536) d.overflow.emplace_back(o.node, 65536);
    }
    return index;
  };
  // Fills in a list's fields from its running tally. An empty list keeps SEXP_NONE in both
  // first_child and offset.
  auto settle = [&](const Open& o) {
    SexpNode& l = d.nodes[o.node];
    if (o.count == 0) return;
    // The first child is the node appended right after its list. In "(a (b) c)" the nodes are
    // list, a, (b), b, c, so the outer list gets first_child 1 and, as its last child, offset 4.
    l.first_child = o.node + 1;
    l.offset = o.last;
    // A stored 0xFFFF can mean exactly 65,535 children, with no overflow entry, or more, with the
    // true count in the table.
    l.child_count = o.count >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(o.count);
    for (auto& [node, count] : d.overflow) {
      if (node == o.node) count = o.count;
    }
  };
  bool failed = false;
  size_t i = 0;
  while (i < n && !failed) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (blank(c)) {
      ++i;
    } else if (c == ';' || c == '#') {
      while (i < n && s[i] != '\n') ++i;
    } else if (c == '(') {
      // The node must be added before the list is pushed, or the list would be linked as its own
      // child.
      const uint32_t node = add(SEXP_LIST, 0, SEXP_NONE, 0);
      open.push_back({node, 0, SEXP_NONE, i});
      ++i;
    } else if (c == ')') {
      if (open.empty()) {
        error("unexpected ')'", i);
        failed = true;
        break;
      }
      // settle() takes a reference into the stack, so it has to run before the pop.
      settle(open.back());
      open.pop_back();
      ++i;
    } else if (c == '"') {
      // Collected apart from the pool, so that an unterminated string leaves nothing behind there.
      std::string text;
      bool pooled = false;
      size_t j = i + 1;
      bool closed = false;
      while (j < n) {
        const char b = s[j];
        if (b == '"') {
          closed = true;
          break;
        }
        if (b == '\\') {
          pooled = true;
          // A backslash as the text's last byte has nothing to escape; the string then counts as
          // unterminated.
          if (j + 1 >= n) break;
          const char e = s[j + 1];
          text += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
          j += 2;
        } else {
          // A raw line break is kept as it is, yet it still sends the string to the pool.
          if (b == '\n' || b == '\r') pooled = true;
          text += b;
          ++j;
        }
      }
      if (!closed) {
        error("unterminated string", i);
        failed = true;
        break;
      }
      if (pooled) {
        // The offset is the pool's size before the text is appended, so add() must come first.
        add(SEXP_STRING, 1, static_cast<uint32_t>(d.pool.size()), static_cast<uint32_t>(text.size()));
        d.pool += text;
        ++d.pooled_count;
      } else {
        // The span excludes both quotes: for "ab" with its opening quote at offset 0, j is 3,
        // giving offset 1 and length 2.
        add(SEXP_STRING, 0, static_cast<uint32_t>(i + 1), static_cast<uint32_t>(j - i - 1));
      }
      i = j + 1;
    } else {
      // Blanks, parentheses, comment marks and quotes were taken by the branches above, so the
      // atom has at least one byte and the loop always moves on.
      size_t j = i;
      while (j < n && !stop(static_cast<unsigned char>(s[j]))) ++j;
      add(SEXP_ATOM, 0, static_cast<uint32_t>(i), static_cast<uint32_t>(j - i));
      i = j;
    }
  }
  if (!failed && open.empty()) {
    d.ok = true;
  } else if (!failed) {
    // Names the innermost open '('. An earlier failure suppresses this error, so a parse reports
    // at most one.
    error("missing closing ')'", open.back().at);
  }
  // Lists left open still get their links and counts from the children read so far, including
  // their overflow counts.
  for (const Open& o : open) settle(o);
  // A form still open when the text stopped is none.
  for (uint32_t f : top) {
    // The outermost open list is the last top-level node, so stopping here drops only that one:
    // "(x) (y (z)" keeps the form of (x) alone.
    if (!open.empty() && f == open.front().node) break;
    d.forms.push_back(f);
  }
  return d;
}

// Where the two first differ, or "" when they agree.
std::string difference(const SexpDocument& got, const RefDoc& want, const std::string& text) {
  char buf[200];
  const ParseStorage& st = *got.storage;
  // Checked first, since the offsets of unpooled nodes mean nothing against a different source.
  if (st.source != text) return "source";
  if (got.ok != want.ok) return "ok";
  if (st.nodes.size() != want.nodes.size()) {
    std::snprintf(buf, sizeof buf, "node count %zu, want %zu", st.nodes.size(), want.nodes.size());
    return buf;
  }
  for (size_t k = 0; k < want.nodes.size(); ++k) {
    const SexpNode& a = st.nodes[k];
    const SexpNode& b = want.nodes[k];
    if (a.offset != b.offset || a.length != b.length || a.first_child != b.first_child ||
        a.next_sibling != b.next_sibling || a.child_count != b.child_count || a.kind != b.kind ||
        a.pooled != b.pooled) {
      std::snprintf(buf, sizeof buf, "node %zu: {%u %u %u %u %u %u %u}, want {%u %u %u %u %u %u %u}", k, a.offset,
                    a.length, a.first_child, a.next_sibling, a.child_count, a.kind, a.pooled, b.offset, b.length,
                    b.first_child, b.next_sibling, b.child_count, b.kind, b.pooled);
      return buf;
    }
  }
  if (st.overflow != want.overflow) return "overflow table";
  if (std::string(st.pool.data(), st.pool.size()) != want.pool) return "pool";
  if (st.pooled_count != want.pooled_count) return "pooled count";
  if (got.forms != want.forms) return "forms";
  if (got.errors.size() != want.errors.size()) return "error count";
  for (size_t k = 0; k < want.errors.size(); ++k) {
    const SexpError& e = got.errors[k];
    const RefError& r = want.errors[k];
    if (e.code != 1 || e.message != r.message || e.line != r.line || e.column != r.column) {
      std::snprintf(buf, sizeof buf, "error %zu: %s at %u:%u, want %s at %u:%u", k, e.message.c_str(), e.line,
                    e.column, r.message.c_str(), r.line, r.column);
      return buf;
    }
  }
  return "";
}

// A linear congruential generator, wrapping modulo 2^32. The low 8 bits are dropped because they
// repeat with short periods. n must not be zero.
struct Rng {
  uint32_t x;
  uint32_t operator()(uint32_t n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  }
};

// A random text: parentheses (balanced or not), atoms of every length (past
// 16, 32 and 64 bytes too) that hold comment marks and quotes, strings with
// every escape, line breaks and marks inside, comments of both marks with
// and without their line feed, odd blanks, values right after a string's
// quote, and bytes of 0x80 and up.
std::string random_text(Rng& r, size_t pieces) {
  static const char kAtomBytes[] = "abcxyz0123456789-+._:/\x80\xc3\xa9\xff;#\"\\";
  static const char* const kBlanks[] = {" ", " ", " ", "  ", "\n", "\t", "\r\n", "\v", "\f", "\r"};
  static const char* const kEscapes[] = {"\\n", "\\t", "\\r", "\\\"", "\\\\", "\\x", "\\;", "\\(", "\\ "};
  std::string s;
  // Counts the parenthesis pieces written, not what a reader sees: one that lands inside a comment
  // counts as well. A stray ')' takes it below zero.
  int depth = 0;
  for (size_t p = 0; p < pieces; ++p) {
    switch (r(12)) {
      case 0:
      case 1:
        s += '(';
        ++depth;
        break;
      case 2:
      case 3:
        if (depth > 0 || r(8) == 0) {
          s += ')';
          --depth;
        }
        break;
      case 4:
      case 5: {  // an atom, now and then long
        const uint32_t length = r(6) == 0 ? 1 + r(150) : 1 + r(8);
        for (uint32_t k = 0; k < length; ++k) {
          // The -1 keeps the literal's terminating zero byte out of the choice.
          char c = kAtomBytes[r(sizeof kAtomBytes - 1)];
          if (k == 0 && (c == ';' || c == '#' || c == '"')) c = 'q';  // those start no atom
          s += c;
        }
        break;
      }
      case 6:
      case 7: {  // a string
        s += '"';
        const uint32_t length = r(5) == 0 ? r(120) : r(12);
        for (uint32_t k = 0; k < length; ++k) {
          const uint32_t what = r(20);
          if (what == 0) {
            s += kEscapes[r(std::size(kEscapes))];
          } else if (what == 1) {
            s += r(2) ? '\n' : '\r';
          } else if (what == 2) {
            s += r(2) ? ';' : '#';
          } else if (what == 3) {
            s += r(2) ? '(' : ')';
          } else {
            s += static_cast<char>('a' + r(26));
          }
        }
        s += '"';
        if (r(4) == 0) s += r(2) ? "x" : "\"y\"";  // no blank after the quote
        break;
      }
      case 8: {  // a comment
        s += r(2) ? ';' : '#';
        const uint32_t length = r(3) == 0 ? r(100) : r(10);
        // The literal has ten characters, matching r(10). Its '\r' does not end a comment.
        for (uint32_t k = 0; k < length; ++k) s += "a(\")\\\"; #\r"[r(10)];
        // Without the line feed, the comment swallows the following pieces up to the next '\n'.
        if (r(6) != 0) s += '\n';
        break;
      }
      default:
        s += kBlanks[r(std::size(kBlanks))];
        break;
    }
    // Otherwise pieces touch, so a string piece right after an atom piece is read as more of that
    // atom.
    if (r(3) == 0) s += ' ';
  }
  // A negative depth adds nothing here.
  if (r(2) == 0) {
    while (depth-- > 0) s += ')';
  }
  return s;
}

// Rows like the data folder's tables, which the reader's whole-list paths
// are made for.
std::string table_rows(Rng& r, size_t bytes) {
  std::string s = "; table\n(table\n";
  for (int row = 0; s.size() < bytes; ++row) {
    s += std::string(r(5), ' ');
    s += "(row (id " + std::to_string(row) + ") (name \"part_" + std::to_string(r(100000)) + "\")";
    s += r(3) == 0 ? " (note \"a\\\"b\\\\c\")" : " (note \"line\\tone\")";
    s += " (cost " + std::to_string(r(5000)) + ") (scale -" + std::to_string(r(9)) + "." + std::to_string(r(1000)) +
         ") (pos " + std::to_string(r(2001)) + " -" + std::to_string(r(999)) + " 7) (flags 0x" +
         std::to_string(r(9999)) + ")" + (r(4) == 0 ? " ()" : "") + ") # row\n";
  }
  return s + ")\n";
}

std::vector<std::string> corpus() {
  std::vector<std::string> texts = {"",      " ",     "(",        ")",       "\"",      "\\",     "a",
                                    "\"a\\", "(a))",  "(a\n(b",   "\"\"\"\"", "a\"b c\"", ";x",     "#x\ny",
                                    "()",    "(())",  "(\"\")",   "(a\"b\")", "\"a\";c", "\"a\"#c", "\"a\"(b)"};
  // The fixed seed makes the texts repeatable; an extra draw anywhere changes every text generated
  // after it.
  Rng r{7};
  for (int t = 0; t < 1500; ++t) texts.push_back(random_text(r, 1 + r(t < 1200 ? 60 : 600)));
  // Cut mid-token: every prefix of a few texts.
  for (int t = 0; t < 6; ++t) {
    const std::string whole = random_text(r, 120);
    for (size_t cut = 0; cut <= whole.size(); ++cut) texts.push_back(whole.substr(0, cut));
  }
  const std::string rows = table_rows(r, 48u << 10);
  // Each shift moves the same rows to other block offsets. From 14 on the table's own '(' is cut
  // away, so an unmatched ')' stops the parse.
  for (size_t shift = 0; shift < 64; shift += 7) texts.push_back(rows.substr(shift));
  // The last cut removes just the final ")\n", leaving the table list open.
  for (size_t cut : {rows.size() / 3, rows.size() / 2 + 5, rows.size() - 2}) texts.push_back(rows.substr(0, cut));
  // A text past the point where the reader's pool and node reservations
  // are sized from a sample.
  texts.push_back(table_rows(r, 300u << 10));
  // Lists of 65,536 children and more: the overflow table, one list still open.
  std::string wide = "(a";
  // With the leading atom this makes 70,001 children, every third of the added ones a string.
  for (int k = 0; k < 70000; ++k) wide += k % 3 ? " b" : " \"c\"";
  texts.push_back(wide + ")");
  texts.push_back(wide);
  return texts;
}

TEST(SexpReference, ParseMatchesTheByteReaderInBothBuilds) {
  const std::vector<std::string> texts = corpus();
  // The baseline reader is always tested; the wide one only where it is available.
  std::vector<bool> builds{true};
  if (sexp_reader_is_wide()) builds.push_back(false);
  for (const bool baseline : builds) {
    sexp_reader_force_baseline(baseline);
    for (const std::string& text : texts) {
      const RefDoc want = reference_parse(text);
      const std::string copied = difference(sexp_parse(text), want, text);
      // sexp_parse_owned gets a copy of its own, because the text is still needed for the
      // comparison and the message.
      const std::string owned = difference(sexp_parse_owned(std::string(text)), want, text);
      if (!copied.empty() || !owned.empty()) {
        // FAIL() returns from the test, so the forced reader must be reset first or later tests
        // would run with it.
        sexp_reader_force_baseline(false);
        FAIL() << (baseline ? "baseline" : "wide") << " reader: " << copied << " / " << owned << " for a text of "
               << text.size() << " bytes: " << text.substr(0, 300);
      }
    }
    sexp_reader_force_baseline(false);
  }
}

}  // namespace sexp_reference_test
}  // namespace lsexp
