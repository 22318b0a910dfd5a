/*
 * Checks the file helpers, string quoting, the tokenizer and the field readers against small
 * documents written in the tests. A typical test parses one literal, takes its first form and
 * compares what a reader returns, stores and reports with a table row. Failure is tested as
 * closely as success: outputs start from marker values such as -5 or 77, so a row shows whether a
 * failing call wrote to them. The typed readers share an error string that keeps its first
 * message, so tests clear it or use a new one wherever a later message matters. Tests that touch
 * the disk work inside a scratch folder of their own.
 */
#include "framework/lsexp/sexp_fields.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lsexp {
namespace sexp_fields_test {

namespace fs = std::filesystem;

// A scratch folder per test, removed afterwards.
class TempDir {
 public:
  // The process id keeps test binaries running at the same time apart, and the counter keeps apart
  // the folders made within one process.
  TempDir() {
    path_ = fs::temp_directory_path() / ("lsexp_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The overload taking an error code reports failure without throwing. A filesystem error
    // thrown out of a destructor would end the whole test run.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Writes the bytes in binary mode and returns the full path. The stream is a temporary,
  // destroyed at the end of its statement, so the data is flushed and the file closed before the
  // caller gets the path.
  std::string file(const std::string& name, const std::string& bytes) const {
    std::string p = (path_ / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // With the default empty name, joining adds a trailing separator, so the folder's own path comes
  // back as "dir/". Expected messages are built from this same call and therefore carry the
  // separator too.
  std::string path(const std::string& name = "") const { return (path_ / name).string(); }

 private:
  // Shared by all TempDir objects of the process. A plain int is enough while the folders are made
  // on the test thread.
  static inline int counter_ = 0;
  fs::path path_;
};

// The first top-level form, which may be a list such as `(r (v 3))` or a bare atom such as `0.5`.
SexpRef first(const SexpDocument& doc) { return sexp_doc_form(doc, 0); }

// ---- files -----------------------------------------------------------------

TEST(SexpLoadFile, MissingEmptyAndBadFiles) {
  TempDir dir;
  // Starts with recognisable content, so that the check after the failed open can tell an
  // untouched document from one that was reset.
  SexpDocument doc = sexp_parse("(kept)");
  std::string error;
  std::string missing = dir.path("nope.sexp");
  EXPECT_FALSE(sexp_load_file(missing, doc, error));
  EXPECT_EQ(error, "can't open " + missing);
  EXPECT_TRUE(sexp_atom_is(sexp_head(first(doc)), "kept"));

  error.clear();
  EXPECT_FALSE(sexp_load_file(dir.path(), doc, error));  // a folder is no file
  EXPECT_EQ(error, "can't open " + dir.path());

  error.clear();
  // An empty file is a valid document with no forms. It replaces the kept one and is not reported
  // as an error.
  EXPECT_TRUE(sexp_load_file(dir.file("empty.sexp", ""), doc, error));
  EXPECT_TRUE(doc.ok);
  EXPECT_EQ(sexp_doc_size(doc), 0u);
  EXPECT_EQ(error, "");

  std::string bad = dir.file("bad.sexp", "(a)\n(b)\n  )\n");
  EXPECT_FALSE(sexp_load_file(bad, doc, error));
  EXPECT_EQ(error, "can't parse " + bad + ": unexpected ')' at line 3");
  EXPECT_EQ(sexp_doc_size(doc), 2u);  // the failed parse replaced the document
}

// Carriage returns must survive inside a quoted string, in the stored source and in the plain text
// reader, since any newline translation would alter string values.
TEST(SexpLoadFile, KeepsCarriageReturns) {
  TempDir dir;
  std::string p = dir.file("crlf.sexp", "(a \"x\r\ny\")\r\n(b 1)\r\n");
  SexpDocument doc;
  std::string error;
  ASSERT_TRUE(sexp_load_file(p, doc, error)) << error;
  EXPECT_EQ(sexp_doc_size(doc), 2u);
  EXPECT_EQ(sexp_text(sexp_arg(first(doc), 0)), "x\r\ny");
  EXPECT_EQ(doc.storage->source, "(a \"x\r\ny\")\r\n(b 1)\r\n");
  // This platform's text mode is its binary mode.
  EXPECT_EQ(sexp_read_text_file(p), "(a \"x\r\ny\")\r\n(b 1)\r\n");
  // A missing file gives a result that tests false, while an empty file gives an empty string, so
  // callers can tell the two apart.
  EXPECT_FALSE(sexp_read_text_file(dir.path("missing")));
  EXPECT_EQ(sexp_read_text_file(dir.file("e", "")), "");
}

// A writer may replace a missing file but never one it could not read.
TEST(SexpReadTextFileState, MissingIsApartFromUnreadable) {
  TempDir dir;
  std::string text = "kept";
  EXPECT_EQ(sexp_read_text_file_state(dir.path("missing"), text), SexpFileState::missing);
  // The path runs through a plain file, so nothing can exist there. That counts as missing, not as
  // unreadable.
  EXPECT_EQ(sexp_read_text_file_state(dir.file("f", "x") + "/under", text), SexpFileState::missing);
  EXPECT_EQ(text, "kept");
  std::string why;
  // A folder exists but has no bytes to read, so it is the unreadable case. The text must stay as
  // it was, and the optional last argument receives the system's reason.
  EXPECT_EQ(sexp_read_text_file_state(dir.path(), text, &why), SexpFileState::unreadable);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(why, std::strerror(EISDIR));
  EXPECT_EQ(sexp_read_text_file_state(dir.file("g", "(a)\n"), text), SexpFileState::read);
  EXPECT_EQ(text, "(a)\n");
}

TEST(SexpDocFindForm, FirstListWithThatHead) {
  // The forms before `(name 2)` are near misses to be skipped: a bare atom, a list headed by a
  // quoted string, a list headed by another list, and a different head. `(name 3)` shows that the
  // search stops at the first match.
  SexpDocument doc = sexp_parse("name (\"name\" 0) ((name) 1) (other) (name 2) (name 3)");
  SexpRef f = sexp_doc_find_form(doc, "name");
  ASSERT_TRUE(sexp_is_valid(f));
  EXPECT_TRUE(sexp_atom_is(sexp_arg(f, 0), "2"));
  EXPECT_FALSE(sexp_is_valid(sexp_doc_find_form(doc, "absent")));
  // A document that was never parsed has no forms, and the search must answer with an invalid
  // reference.
  EXPECT_FALSE(sexp_is_valid(sexp_doc_find_form(SexpDocument{}, "name")));
}

// Success means the folder exists afterwards, so repeating a call succeeds. An empty path fails,
// and so does a plain file standing at the path or anywhere a parent folder is needed.
TEST(SexpCreateDirs, Cases) {
  TempDir dir;
  EXPECT_FALSE(sexp_create_dirs(""));
  EXPECT_TRUE(sexp_create_dirs(dir.path()));
  std::string deep = dir.path("a/b/c");
  EXPECT_TRUE(sexp_create_dirs(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(sexp_create_dirs(deep));
  std::string file = dir.file("plain", "x");
  EXPECT_FALSE(sexp_create_dirs(file));
  EXPECT_FALSE(sexp_create_dirs(file + "/below"));
}

// ---- quoting and tokens --------------------------------------------------

TEST(SexpQuote, LiteralsAndRoundTrip) {
  EXPECT_EQ(sexp_quote_string(""), "\"\"");
  EXPECT_EQ(sexp_quote_string("a\t\"\\b"), "\"a\\t\\\"\\\\b\"");
  EXPECT_EQ(sexp_quote_string("l\nr\r"), "\"l\\nr\\r\"");
  std::string all;
  // Covers all 256 byte values, starting with NUL. Quoting and parsing must go by length, because
  // code that stopped at NUL would return an empty string here.
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  // The last text ends in a backslash. Left unescaped, it would escape the closing quote and the
  // string would run on.
  const std::string texts[] = {
      "", "plain", "\"", "\\", "\\\"", "\n\r\t", "a\\nb", "\\\\n", "(x) ; #c", "\xc3\xa9\xff\x80", all, "end\\"};
  for (const std::string& t : texts) {
    std::string q = sexp_quote_string(t);
    SexpDocument doc = sexp_parse("(r (k " + q + "))");
    ASSERT_TRUE(doc.ok) << q;
    EXPECT_EQ(sexp_find_string(first(doc), "k"), t) << q;
    // The same value again, alone.
    SexpDocument alone = sexp_parse(q);
    // Here the closing quote is the last byte of the input, so the reader must finish the string
    // without looking for anything after it.
    ASSERT_EQ(sexp_doc_size(alone), 1u);
    EXPECT_EQ(sexp_text(first(alone)), t);
  }
}

TEST(SexpTokenize, TokensWithPositions) {
  // Tokens are not checked for balance, so the extra `)` is simply a token. The comment yields
  // none, and `#` inside `x#y` belongs to the atom. A string's position is its opening quote:
  // "s\nt" starts at 3:9 and its newline moves the count on, which puts `z` at 4:4.
  std::vector<SexpToken> t = sexp_tokenize("(a \"b\\nc\"\n ; note\n  x#y) )\"s\nt\" z");
  struct Want {
    // In the table 0 is an opening parenthesis, 1 a closing one, 2 an atom and 3 a quoted string,
    // whose text has its escapes already resolved.
    uint32_t kind;
    std::string text;
    uint32_t line, column;
  };
  const Want want[] = {{0, "(", 1, 1}, {2, "a", 1, 2}, {3, "b\nc", 1, 4}, {2, "x#y", 3, 3},
                       {1, ")", 3, 6}, {1, ")", 3, 8}, {3, "s\nt", 3, 9}, {2, "z", 4, 4}};
  // Must stop the test on a mismatch, since the loop below indexes `want` by the token count.
  ASSERT_EQ(t.size(), std::size(want));
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].kind, want[i].kind) << i;
    EXPECT_EQ(t[i].text, want[i].text) << i;
    EXPECT_EQ(t[i].line, want[i].line) << i;
    EXPECT_EQ(t[i].column, want[i].column) << i;
  }
  std::vector<SexpError> errors;
  // The token before the open string is kept, and the error points at the opening quote, 2:3, not
  // at the end of the input where the problem is noticed.
  t = sexp_tokenize("a\n  \"open", &errors);
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "unterminated string");
  EXPECT_EQ(errors[0].line, 2u);
  EXPECT_EQ(errors[0].column, 3u);
  EXPECT_EQ(sexp_tokenize("\"x").size(), 0u);  // no error list given
}

// ---- optional readers ----------------------------------------------------

TEST(SexpNodeReaders, IntFloatString) {
  // An empty `i` or `f` means the reader refuses the text. The integer reader cuts fractions
  // toward zero, so 2.9 gives 2 and -2.9 gives -2. Out of range it depends on the spelling: `3e9`
  // gives INT32_MIN, but the plain digits `2147483648` are refused, as is `+5`.
  struct Case {
    const char* text;
    std::optional<int32_t> i;
    std::optional<float> f;
  };
  const Case cases[] = {
      {"3", 3, 3.0f},
      {"-3", -3, -3.0f},
      {"+5", std::nullopt, 5.0f},
      {"2147483647", 2147483647, 2147483648.0f},
      {"2147483648", std::nullopt, 2147483648.0f},
      {"-2147483648", INT32_MIN, -2147483648.0f},
      {"abc", std::nullopt, std::nullopt},
      {"2.9", 2, 2.9f},
      {"-2.9", -2, -2.9f},
      {"1e10", INT32_MIN, 1e10f},
      {"1e40", INT32_MIN, INFINITY},
      {"-1e40", INT32_MIN, -INFINITY},
      {"3e9", INT32_MIN, 3e9f},
      {"-2147483648.0", INT32_MIN, -2147483648.0f},
      {"\"7\"", std::nullopt, std::nullopt},
      {"(7)", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SexpDocument doc = sexp_parse(std::string("(r (v ") + c.text + "))");
    SexpRef r = first(doc);
    EXPECT_EQ(sexp_field_int(r, "v"), c.i) << c.text;
    EXPECT_EQ(sexp_field_float(r, "v"), c.f) << c.text;
    EXPECT_EQ(sexp_node_int(sexp_find_arg(r, "v", 0)), c.i) << c.text;
  }
  // A string field accepts a quoted string or a bare word. A list as the value, or no value at
  // all, gives nothing.
  SexpDocument doc = sexp_parse("(r (s \"a b\") (w word) (l (x)) (none))");
  SexpRef r = first(doc);
  EXPECT_EQ(sexp_field_string(r, "s"), "a b");
  EXPECT_EQ(sexp_field_string(r, "w"), "word");
  EXPECT_FALSE(sexp_field_string(r, "l"));
  EXPECT_FALSE(sexp_field_string(r, "none"));
  EXPECT_FALSE(sexp_field_int(r, "none"));
  EXPECT_FALSE(sexp_field_float(r, "missing"));
  EXPECT_FALSE(sexp_node_string(SexpRef{}));
}

// Text the integer form does not take, such as `+5` or `2147483648`, falls to float, and quotes
// keep "3" a string. A vector needs the bare head `vec2` and two numbers, with further arguments
// ignored. Other words and lists give no value.
TEST(SexpNodeReaders, SettingValues) {
  struct Case {
    const char* text;
    std::optional<SettingValue> want;
  };
  const Case cases[] = {
      {"3", SettingValue{int32_t{3}}},
      {"-12", SettingValue{int32_t{-12}}},
      {"3.5", SettingValue{3.5f}},
      {"+5", SettingValue{5.0f}},
      {"2147483648", SettingValue{2147483648.0f}},
      {"2.9", SettingValue{2.9f}},
      {"\"x\"", SettingValue{std::string("x")}},
      {"\"3\"", SettingValue{std::string("3")}},
      {"(vec2 1 2)", SettingValue{SettingVec2{1.0f, 2.0f}}},
      {"(vec2 1.5 -2 extra)", SettingValue{SettingVec2{1.5f, -2.0f}}},
      {"(vec2 1)", std::nullopt},
      {"(vec2 1 a)", std::nullopt},
      {"(vec3 1 2)", std::nullopt},
      {"(\"vec2\" 1 2)", std::nullopt},
      {"true", std::nullopt},
      {"()", std::nullopt},
  };
  for (const Case& c : cases) {
    SexpDocument doc = sexp_parse(c.text);
    ASSERT_TRUE(doc.ok) << c.text;
    std::optional<SettingValue> got = sexp_node_setting_value(first(doc));
    EXPECT_EQ(got, c.want) << c.text;
    if (got && c.want) {
      EXPECT_EQ(got->index(), c.want->index()) << c.text;
    }
  }
  EXPECT_FALSE(sexp_node_setting_value(SexpRef{}));
}

// ---- typed readers with messages -----------------------------------------

// The table at the top of sexp.h, row by row.
TEST(SexpIntegerReaders, TheFourRulesOfTheHeader) {
  // Stands for "no value" in the tables. INT32_MIN itself can't serve, because it is the proper
  // result for -2147483648.
  constexpr int32_t kNone = INT32_MIN + 1;
  struct Case {
    const char* text;
    int32_t find_int, node_int;
    bool read_ok;
    int64_t read_out, base0_value;
    bool base0_whole;
  };
  // `010` shows the split best: the decimal readers give 10, while the base 0 readers take the
  // leading zero as octal and give 8. `12ab` is refused by the decimal readers, but base 0 reading
  // stops after 12 and reports that the text was not used up.
  const Case cases[] = {
      {"5", 5, 5, true, 5, 5, true},         {"+5", 5, kNone, true, 5, 5, true},
      {"1.5", kNone, 1, false, 1, 1, false}, {"0x10", kNone, kNone, true, 16, 16, true},
      {"010", 10, 10, true, 8, 8, true},     {"12ab", kNone, kNone, false, 12, 12, false},
  };
  for (const Case& c : cases) {
    SexpDocument doc = sexp_parse(std::string("(r (n ") + c.text + "))");
    SexpRef r = first(doc);
    EXPECT_EQ(sexp_find_int(r, "n").value_or(kNone), c.find_int) << c.text;
    EXPECT_EQ(sexp_decimal_int(sexp_find_arg(r, "n", 0)).value_or(kNone), c.find_int) << c.text;
    EXPECT_EQ(sexp_node_int(sexp_find_arg(r, "n", 0)).value_or(kNone), c.node_int) << c.text;
    EXPECT_EQ(sexp_field_int(r, "n").value_or(kNone), c.node_int) << c.text;
    std::string error;
    int64_t out = -5;
    EXPECT_EQ(sexp_read_number(error, sexp_find_arg(r, "n", 0), out), c.read_ok) << c.text;
    EXPECT_EQ(out, c.read_out) << c.text;
    SexpBase0Int b = sexp_base0_int(c.text);
    EXPECT_EQ(b.value, c.base0_value) << c.text;
    EXPECT_EQ(b.whole, c.base0_whole) << c.text;
    EXPECT_TRUE(b.in_range) << c.text;
  }
  // sexp_find_int's rule on a node: the i32 range's ends, a sign alone, and
  // nodes that are no atom.
  const std::pair<const char*, int32_t> decimals[] = {{"2147483647", INT32_MAX},
                                                      {"-2147483648", INT32_MIN},
                                                      {"2147483648", kNone},
                                                      {"-2147483649", kNone},
                                                      {"-", kNone},
                                                      {"\"5\"", kNone},
                                                      {"(5)", kNone},
                                                      {"-0", 0}};
  for (const auto& [text, want] : decimals) {
    SexpDocument doc = sexp_parse(std::string("(r ") + text + ")");
    EXPECT_EQ(sexp_decimal_int(sexp_arg(first(doc), 0)).value_or(kNone), want) << text;
  }
  EXPECT_FALSE(sexp_decimal_int(SexpRef{}));
  // Clamping and using up the text are separate answers: all the digits were read, so `whole` is
  // true even though the value was pinned to the range's end.
  SexpBase0Int big = sexp_base0_int("-99999999999999999999");
  EXPECT_EQ(big.value, INT64_MIN);
  EXPECT_TRUE(big.whole);
  EXPECT_FALSE(big.in_range);
  // Long decimals, on either side of the short path's eighteen digits, read
  // as strtoll reads them.
  for (const char* text : {"1234567890", "-2147483649", "999999999999999999", "-999999999999999999",
                           "1000000000000000000", "9223372036854775807", "-9223372036854775808",
                           "9223372036854775808", "12345678901234567x"}) {
    // strtoll sets errno on overflow but never resets it. Without this line the ERANGE from
    // `9223372036854775808` would still be there for the next text, `12345678901234567x`, which is
    // in range.
    errno = 0;
    char* end = nullptr;
    const long long want = std::strtoll(text, &end, 0);
    SexpBase0Int b = sexp_base0_int(text);
    EXPECT_EQ(b.value, want) << text;
    EXPECT_EQ(b.in_range, errno != ERANGE) << text;
    EXPECT_EQ(b.whole, *end == '\0') << text;
  }
  // Nothing is left unread in an empty text, yet `whole` is false: it also requires that a number
  // was found.
  SexpBase0Int empty = sexp_base0_int("");
  EXPECT_EQ(empty.value, 0);
  EXPECT_FALSE(empty.whole);
}

// Hexadecimal text, on either side of the short path's fifteen digits and of
// the 64-bit range, reads as strtoll reads it.
TEST(SexpIntegerReaders, Base0HexadecimalAsStrtoll) {
  // `0x` without digits reads as 0 and stops at the `x`. The many leading zeros before a 1 show
  // that length alone does not mean overflow. `0x8000000000000000` is clamped, while the same
  // digits with a minus sign are exactly INT64_MIN.
  for (const char* text : {"0x1F", "-0Xab", "0x", "-0x", "0xg", "0x1g", "+0x10", "0x0", "0x00000000000000001",
                           "0x7fffffffffffffff", "0x8000000000000000", "-0x8000000000000000", "0x123456789abcdef",
                           "0x123456789abcdef0", "0xFFFFFFFFFFFFFFFFF", "0xFFFFFFFF", " 0x7"}) {
    errno = 0;
    char* end = nullptr;
    const long long want = std::strtoll(text, &end, 0);
    SexpBase0Int b = sexp_base0_int(text);
    EXPECT_EQ(b.value, want) << text;
    EXPECT_EQ(b.in_range, errno != ERANGE) << text;
    EXPECT_EQ(b.whole, *end == '\0') << text;
  }
}

// `stored` is what sexp_read_number leaves behind. It stays -5 when there is no atom to read, but
// a bad atom leaves its numeric start, such as 12 for `12abc`. Too large a number is no failure
// here: it is clamped to the 64-bit range and accepted.
TEST(SexpTypedReaders, Numbers) {
  struct Case {
    const char* value;
    bool ok;
    int64_t stored;
    const char* error;
  };
  const Case cases[] = {
      {"(n 0x10)", true, 16, ""},
      {"(n 010)", true, 8, ""},
      {"(n -42)", true, -42, ""},
      {"(n +42)", true, 42, ""},
      {"(n 0X1f)", true, 31, ""},
      {"(n 12abc)", false, 12, "not a number: 12abc"},
      {"(n abc)", false, 0, "not a number: abc"},
      {"(n 1.5)", false, 1, "not a number: 1.5"},
      {"(n 99999999999999999999)", true, INT64_MAX, ""},
      {"(n -99999999999999999999)", true, INT64_MIN, ""},
      {"(n)", false, -5, "expected a number"},
      {"(n \"5\")", false, -5, "expected a number"},
      {"(n (5))", false, -5, "expected a number"},
  };
  for (const Case& c : cases) {
    SexpDocument doc = sexp_parse(std::string("(r ") + c.value + ")");
    SexpRef r = first(doc);
    std::string error;
    int64_t out = -5;
    EXPECT_EQ(sexp_read_number(error, sexp_find_arg(r, "n", 0), out), c.ok) << c.value;
    EXPECT_EQ(out, c.stored) << c.value;  // written even when the read fails
    EXPECT_EQ(error, c.error) << c.value;

    // The first message would otherwise stay in place, and the check below would pass on the
    // earlier call's text.
    error.clear();
    int64_t i64 = -5;
    EXPECT_EQ(sexp_read_i64_field(error, r, "n", i64), c.ok) << c.value;
    EXPECT_EQ(i64, c.ok ? c.stored : -5) << c.value;  // unchanged on failure
    EXPECT_EQ(error, c.error) << c.value;
  }
}

// Values too wide for the target are not errors; the low bits are kept. 70000 - 65536 = 4464,
// 40000 - 65536 = -25536, and the low 32 bits of 0x1FFFFFFFF are all ones, which is -1.
TEST(SexpTypedReaders, WidthsTruncateToLowBits) {
  SexpDocument doc = sexp_parse("(r (a 70000) (b -1) (c 0x1FFFFFFFF) (d 40000))");
  SexpRef r = first(doc);
  std::string error;
  int16_t s = 0;
  EXPECT_TRUE(sexp_read_i16_field(error, r, "a", s));
  EXPECT_EQ(s, 4464);
  EXPECT_TRUE(sexp_read_i16_field(error, r, "d", s));
  EXPECT_EQ(s, -25536);
  int32_t w = 0;
  EXPECT_TRUE(sexp_read_i32_field(error, r, "c", w));
  EXPECT_EQ(w, -1);
  EXPECT_TRUE(sexp_read_i32_field(error, r, "b", w));
  EXPECT_EQ(w, -1);
  EXPECT_EQ(error, "");
}

// A caller can make a run of reads and look at the error once at the end, where it names the first
// cause. The return value still tells of each call's own success, so `good` is read after the
// earlier failures.
TEST(SexpTypedReaders, FirstErrorWins) {
  SexpDocument doc = sexp_parse("(r (bad x) (good 5))");
  SexpRef r = first(doc);
  std::string error;
  int32_t v = 9;
  EXPECT_FALSE(sexp_read_i32_field(error, r, "first", v));
  EXPECT_EQ(error, "missing (first)");
  EXPECT_EQ(v, 9);
  EXPECT_FALSE(sexp_read_i32_field(error, r, "second", v));
  EXPECT_FALSE(sexp_read_i32_field(error, r, "bad", v));
  int16_t list[2];
  // The arguments after the array are its slot count, the fill value for unused slots, and whether
  // the count must match exactly.
  EXPECT_FALSE(sexp_read_i16_list(error, r, "nolist", list, 2, 0, false));
  EXPECT_EQ(error, "missing (first)");
  EXPECT_TRUE(sexp_read_i32_field(error, r, "good", v));
  EXPECT_EQ(v, 5);
  EXPECT_EQ(error, "missing (first)");  // a success leaves it alone
}

// The number of values is checked before anything is written, so a wrong count leaves all the 77s.
// A bad element is met later: for `(k 1 x 3)` the 1 is already stored, the bad slot holds -1 and
// the rest are untouched. Without `exact`, a short list is filled up with -1.
TEST(SexpTypedReaders, I16Lists) {
  struct Case {
    const char* text;
    bool exact;
    bool ok;
    std::vector<int16_t> slots;  // after the call, starting from 77s
    const char* error;
  };
  const Case cases[] = {
      {"(k 1 2)", false, true, {1, 2, -1, -1}, ""},
      {"(k 1 2)", true, false, {77, 77, 77, 77}, "(k) has 2 values"},
      {"(k 1 2 3 4 5)", false, false, {77, 77, 77, 77}, "(k) has 5 values"},
      {"(k 1 2 3 4 5)", true, false, {77, 77, 77, 77}, "(k) has 5 values"},
      {"(k 1 2 3 4)", true, true, {1, 2, 3, 4}, ""},
      {"(k)", false, true, {-1, -1, -1, -1}, ""},
      {"(k 70000 0x10 -2)", false, true, {4464, 16, -2, -1}, ""},
      {"(k 1 x 3)", false, false, {1, -1, 77, 77}, "not a number: x"},
      {"(k 1 \"2\")", false, false, {1, -1, 77, 77}, "expected a number"},
      {"(other 1)", false, false, {77, 77, 77, 77}, "missing (k ...)"},
  };
  for (const Case& c : cases) {
    SexpDocument doc = sexp_parse(std::string("(r ") + c.text + ")");
    std::string error;
    std::vector<int16_t> slots(4, 77);
    EXPECT_EQ(sexp_read_i16_list(error, first(doc), "k", slots.data(), 4, -1, c.exact), c.ok) << c.text;
    EXPECT_EQ(slots, c.slots) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// ---- fixed point -----------------------------------------------------------

TEST(SexpFixed, FromText) {
  // The result is the value times 65536, rounded to nearest with halves away from zero, then
  // clamped to 32 bits. 0.00000762939453125 is exactly half a step and gives 1, where rounding to
  // even would give 0. 32768.0 is one step past the top and is clamped, while -32768.0 is exactly
  // INT32_MIN.
  struct Case {
    const char* text;
    int32_t want;
  };
  // This conversion is more lenient than the typed readers: it has no way to report failure, uses
  // the numeric start of `1.5abc`, and reads a quoted "2" as a number. Words, lists and nan give
  // 0.
  const Case cases[] = {
      {"0.5", 32768},
      {"-1", -65536},
      {"1e-6", 0},
      {"0.0000077", 1},
      {"40000", 2147483647},
      {"abc", 0},
      {"1.5", 98304},
      {"-0.00000762939453125", -1},
      {"32768.0", 2147483647},
      {"-32768.0", INT32_MIN},
      {"1.5abc", 98304},
      {"\"2\"", 131072},
      {"()", 0},
      {"0x1p-1", 32768},
      {"inf", 2147483647},
      {"-inf", INT32_MIN},
      {"nan", 0},
      {"0.00000762939453125", 1},
      {"-0", 0},
      {"32767.99999", 2147483647},
      {"1e-45", 0},
      {"-40000", INT32_MIN},
      {"0.00002288818359375", 2},
      {"-0.00002288818359375", -2},
  };
  for (const Case& c : cases) {
    SexpDocument doc = sexp_parse(c.text);
    ASSERT_TRUE(doc.ok) << c.text;
    EXPECT_EQ(sexp_atom_to_fixed(first(doc)), c.want) << c.text;
  }
  EXPECT_EQ(sexp_atom_to_fixed(SexpRef{}), 0);
}

}  // namespace sexp_fields_test
}  // namespace lsexp
