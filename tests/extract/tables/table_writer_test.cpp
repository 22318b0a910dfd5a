// The table writer's texts: shortest floats against a python model, the
// Shift-JIS conversion over a code table of cp932's own pairs, curves and
// arrays, row wrapping goldens, and file writing with its failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/extract/tables/tables_test_util.h"
#include "tools/extract/tables/roster_tables.h"
#include "tools/extract/tables/table_fields_internal.h"
#include "tests/fixtures/run_command.h"

namespace {

std::string run_python(const std::string& script, const std::string& input) {
  return fixtures::checked_output(fixtures::python_script("tests/extract/tables/" + script), input);
}

float from_bits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
uint32_t to_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

TEST(TableFloat, ShortestTextAgreesWithThePythonModel) {
  std::vector<uint32_t> patterns;
  for (float v : {1.0f, 0.1f, -0.0f, 0.0f, 3500.0f, 1.0f / 3.0f, 16777217.0f, FLT_MAX, -FLT_MAX, FLT_MIN, from_bits(1),
                  from_bits(0x807FFFFF), 1e-5f, 123456.0f, 1234567.0f, 0.0001f, 100000.0f, 1e6f})
    patterns.push_back(to_bits(v));
  std::mt19937 random(85);
  // Floats of one to six digits over the whole exponent range, across the
  // points where "%g" turns between fixed and scientific form.
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 6);
    long mantissa = static_cast<long>(random() % 1000000);
    for (int k = digits; k < 6; ++k) mantissa /= 10;
    char text[40];
    std::snprintf(text, sizeof text, "%s%lde%d", random() % 2 ? "-" : "", mantissa,
                  static_cast<int>(random() % 80) - 45);
    const float v = std::strtof(text, nullptr);
    if (std::isfinite(v)) patterns.push_back(to_bits(v));
  }
  // Whole numbers and few-bit fractions (97.25, 0.0625), whose decimals are
  // exact: the tables are full of them. Up to and past six digits, and
  // below 1e-4 where the form turns.
  for (int i = 0; i < 20000; ++i) {
    const int bits = 1 + static_cast<int>(random() % 24);
    const float v = std::ldexp(static_cast<float>(random() % (1u << bits)), -static_cast<int>(random() % 25));
    patterns.push_back(to_bits(random() % 2 ? -v : v));
  }
  while (patterns.size() < 140000) {
    const uint32_t u = static_cast<uint32_t>(random());
    if (std::isfinite(from_bits(u))) patterns.push_back(u);
  }
  std::string input;
  char b[16];
  for (uint32_t u : patterns) {
    std::snprintf(b, sizeof b, "%08x\n", u);
    input += b;
  }
  std::istringstream model(run_python("float_model.py", input));
  std::string want;
  size_t wrong = 0;
  for (uint32_t u : patterns) {
    ASSERT_TRUE(std::getline(model, want));
    const std::string got = cook_table_format_float(from_bits(u));
    if (got != want && ++wrong <= 5) ADD_FAILURE() << std::hex << u << ": " << got << " against " << want;
  }
  EXPECT_EQ(wrong, 0u);
  // The forms the edge values take.
  EXPECT_EQ(cook_table_format_float(1.0f), "1");
  EXPECT_EQ(cook_table_format_float(0.1f), "0.1");
  EXPECT_EQ(cook_table_format_float(-0.0f), "-0");
  EXPECT_EQ(cook_table_format_float(3500.0f), "3500");
  EXPECT_EQ(cook_table_format_float(1.0f / 3.0f), "0.33333334");
  EXPECT_EQ(cook_table_format_float(16777217.0f), "16777216");
  EXPECT_EQ(cook_table_format_float(1e-5f), "1e-05");
}

// A writer over an executable whose code table holds two of every three of
// cp932's first pairs.
struct SjisWriter : TableXbeWriter {
  std::vector<std::pair<uint16_t, uint16_t>> cp932;  // every pair python names

  void SetUp() override {
    std::istringstream lines(run_python("sjis_pairs.py", ""));
    unsigned code = 0, point = 0;
    std::string line;
    while (std::getline(lines, line) && std::sscanf(line.c_str(), "%x %x", &code, &point) == 2)
      cp932.emplace_back(static_cast<uint16_t>(code), static_cast<uint16_t>(point));
    ASSERT_GT(cp932.size(), 7000u);
    // Two places left for the tests' own entries.
    for (size_t i = 0; i < cp932.size() && xbe.sjis_pairs.size() < SJIS_MAP_ENTRIES - 2; ++i)
      if (i % 3 != 2 && cp932[i].first != 0xFA56) xbe.sjis_pairs.push_back(cp932[i]);
  }
  std::string utf8(uint32_t c) {
    std::string s;
    cook_table_append_utf8(s, c);
    return s;
  }
  // Converts, expecting these messages on standard error.
  std::string convert(const std::string& sjis, const std::string& messages) {
    testing::internal::CaptureStderr();
    std::string text = cook_table_sjis_to_utf8(writer, sjis);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), messages);
    return text;
  }
};

TEST_F(SjisWriter, PairsByTheExecutablesTableAndSingleBytesByRule) {
  const uint16_t zeroed = cp932[5].first;  // one of cp932's that the table lacks
  xbe.sjis_pairs.push_back({zeroed, 0});   // a zero code point is no entry
  xbe.sjis_pairs.insert(xbe.sjis_pairs.begin(), {xbe.sjis_pairs[5].first, 0x4E00});  // the first of two codes wins
  ASSERT_EQ(xbe.sjis_pairs.size(), static_cast<size_t>(SJIS_MAP_ENTRIES));
  open();
  // The zero and the second of the two left out, 0xFA56 added.
  EXPECT_EQ(writer.sjis_map.size(), static_cast<size_t>(SJIS_MAP_ENTRIES - 1));
  EXPECT_EQ(writer.sjis_map.count(zeroed), 0u);
  const auto mapped = xbe.sjis_pairs[2];
  const std::string pair{static_cast<char>(mapped.first >> 8), static_cast<char>(mapped.first)};
  const std::string dup{static_cast<char>(xbe.sjis_pairs[6].first >> 8), static_cast<char>(xbe.sjis_pairs[6].first)};
  struct Case {
    std::string sjis, utf8, messages;
    int unmapped;
  } cases[] = {
      {"a\\~z", "a\\~z", "", 0},
      {pair, utf8(mapped.second), "", 0},
      {dup, utf8(0x4E00), "", 0},
      {"\xB1", utf8(0xFF71), "", 0},
      {"\xA1\xDF", utf8(0xFF61) + utf8(0xFF9F), "", 0},
      {"\xFA\x56", utf8(0xFF07), "", 0},
      // cp932 names it, the table doesn't; its trail byte is no letter of its own.
      {"\x88\x41z", utf8(0xFFFD) + "z", "tables: no Unicode for Shift-JIS 8841\n", 1},
      {"\x80\xA0\xFD\xFE\xFF", utf8(0xFFFD) + utf8(0xFFFD) + utf8(0xFFFD) + utf8(0xFFFD) + utf8(0xFFFD), "", 5},
      {"x\x96", "x" + utf8(0xFFFD), "", 1},  // a final lone lead byte
  };
  for (const Case& c : cases) {
    const int before = writer.unmapped_chars;
    EXPECT_EQ(convert(c.sjis, c.messages), c.utf8) << c.sjis;
    EXPECT_EQ(writer.unmapped_chars - before, c.unmapped) << c.sjis;
  }
  // Every mapped pair of the table converts to cp932's character.
  std::string all, want;
  for (size_t i = 1; i < xbe.sjis_pairs.size(); ++i) {
    const auto [code, point] = xbe.sjis_pairs[i];
    if (point == 0 || code == xbe.sjis_pairs[0].first) continue;
    all += static_cast<char>(code >> 8);
    all += static_cast<char>(code);
    want += utf8(point);
  }
  EXPECT_EQ(convert(all, ""), want);
  // A pair of cp932's that the table lacks, at every third place.
  const auto absent = cp932[2];
  const std::string lacked{static_cast<char>(absent.first >> 8), static_cast<char>(absent.first)};
  char message[64];
  std::snprintf(message, sizeof message, "tables: no Unicode for Shift-JIS %04X\n", absent.first);
  EXPECT_EQ(convert(lacked, message), utf8(0xFFFD));
}

TEST_F(SjisWriter, ApostropheKeepsTheTablesOwnValue) {
  xbe.sjis_pairs.insert(xbe.sjis_pairs.begin(), {0xFA56, 0x3042});
  xbe.sjis_pairs.pop_back();
  open();
  EXPECT_EQ(convert("\xFA\x56", ""), utf8(0x3042));
}

TEST_F(SjisWriter, UtfEightLengthsByCodePoint) {
  EXPECT_EQ(utf8(0x41), "A");
  EXPECT_EQ(utf8(0x7FF), "\xDF\xBF");
  EXPECT_EQ(utf8(0x800), "\xE0\xA0\x80");
  EXPECT_EQ(utf8(0xFFFF), "\xEF\xBF\xBF");
  EXPECT_EQ(utf8(0x10000), "\xF0\x90\x80\x80");
}

TEST_F(SjisWriter, StringFieldsByAddress) {
  const uint32_t quoted = xbe.put_raw_string("say \"hi\"\\\n");
  const uint32_t empty = xbe.put_raw_string("");
  xbe.put_u8(0x1A0000, 'a');
  xbe.put_u8(0x1A0001, 'b');
  xbe.put_u8(0x1A0002, 'c');
  open();
  EXPECT_EQ(cook_table_sjis_field_text(writer, 0), "nil");
  EXPECT_EQ(cook_table_read_sjis_string(writer, 0), "");
  EXPECT_EQ(cook_table_sjis_array_text(writer, 0, 8), "\"\"");  // address 0 is no special case
  EXPECT_EQ(cook_table_sjis_field_text(writer, quoted), "\"say \\\"hi\\\"\\\\\\n\"");
  EXPECT_EQ(cook_table_read_sjis_string(writer, quoted), "say \"hi\"\\\n");
  EXPECT_EQ(cook_table_sjis_field_text(writer, empty), "\"\"");
  EXPECT_EQ(cook_table_sjis_field_text(writer, 0x10), "\"\"");  // in no section
  EXPECT_EQ(cook_table_sjis_array_text(writer, 0x1A0000, 2), "\"ab\"");
  EXPECT_EQ(cook_table_sjis_array_text(writer, 0x1A0000, 8), "\"abc\"");
}

// A pair that the table maps to an ASCII character is escaped in a quoted
// field like the character itself.
TEST_F(SjisWriter, PairsMappedToAsciiAreEscapedLikeIt) {
  const uint16_t quote = xbe.sjis_pairs[0].first, backslash = xbe.sjis_pairs[1].first;
  xbe.sjis_pairs.insert(xbe.sjis_pairs.begin(), {{quote, '"'}, {backslash, '\\'}});
  const std::string sjis{static_cast<char>(quote >> 8),     static_cast<char>(quote),     'a',
                         static_cast<char>(backslash >> 8), static_cast<char>(backslash), '\t'};
  const uint32_t at = xbe.put_raw_string(sjis);
  open();
  EXPECT_EQ(cook_table_read_sjis_string(writer, at), "\"a\\\t");
  EXPECT_EQ(cook_table_sjis_field_text(writer, at), "\"\\\"a\\\\\\t\"");
  EXPECT_EQ(cook_table_sjis_array_text(writer, at, 16), "\"\\\"a\\\\\\t\"");
}

TEST_F(SjisWriter, CurvesAndArraysAsTheirFieldsAreSigned) {
  const uint32_t a = 0x1A0000;
  xbe.put_f32(a, 1.5f);
  xbe.put_f32(a + 4, -0.25f);
  xbe.put_f32(a + 8, 3500.0f);
  xbe.put_u8(a + 12, 0xFF);
  xbe.put_u8(a + 13, 0x80);
  const uint32_t b = 0x1A0100;
  xbe.put_u32(b, 0xFFFFFFFF);
  xbe.put_u32(b + 4, 70000);
  xbe.put_u32(b + 8, 0x80000000);
  xbe.put_u8(b + 12, 99);
  xbe.put_u8(b + 13, 1);
  const uint32_t c = 0x1A0200;
  for (uint32_t k = 0; k < 8; ++k) xbe.put_u8(c + k, static_cast<uint8_t>(0xFF - k));
  open();
  const XbeImage& x = source.xbe;
  EXPECT_EQ(cook_table_float_curve(x, a), "(curve 1.5 -0.25 3500 -1 -128)");
  EXPECT_EQ(cook_table_int_curve(x, b), "(curve -1 70000 -2147483648 99 1)");
  EXPECT_EQ(cook_table_short_curve(x, c), "(curve -257 -771 -1285 -7 -8)");
  EXPECT_EQ(cook_table_short_curve(x, 0x10), "(curve 0 0 0 0 0)");  // outside every section
  EXPECT_EQ(cook_table_field_u8_array("u", x, c, 3), "(u 255 254 253)");
  EXPECT_EQ(cook_table_field_s8_array("s", x, c, 3), "(s -1 -2 -3)");
  EXPECT_EQ(cook_table_field_s16_array("h", x, c, 2), "(h -257 -771)");
  EXPECT_EQ(cook_table_field_s32_array("w", x, b, 2), "(w -1 70000)");
  EXPECT_EQ(cook_table_field_float_array("f", x, a, 3), "(f 1.5 -0.25 3500)");
  EXPECT_EQ(cook_table_field_s32_array("none", x, b, 0), "(none)");
  EXPECT_EQ(cook_table_field_s32_array("none", x, b, -3), "(none)");
  EXPECT_EQ(cook_table_field_int_note("class", -1, "unknown"), "(class -1 unknown)");
  EXPECT_EQ(cook_table_curve_text("1", "2", "3", -4, -5), "(curve 1 2 3 -4 -5)");
  EXPECT_EQ(cook_table_part_slot_text("body", -1, -5), "(body -1 -5)");
}

std::string field_of(size_t length, char fill) {
  // "(" + fill... + ")" of the length asked.
  return "(" + std::string(length - 2, fill) + ")";
}

TEST(TableRowText, WrapsBeforeColumnOneHundredAndOne) {
  const std::string head = "row";  // "(row" is 4 columns
  struct Case {
    const char* what;
    std::vector<std::string> fields;
    std::string comment, text;
  } cases[] = {
      {"no fields", {}, "", "(row)"},
      {"no fields, a comment", {}, "note", "(row) ; note"},
      {"an empty comment adds nothing", {"(a 1)"}, "", "(row (a 1))"},
      // 4 + 1 + 95 = 100: stays; the parenthesis is column 101.
      {"last field ends at column 100", {field_of(95, 'a')}, "", "(row " + field_of(95, 'a') + ")"},
      // 4 + 1 + 96 = 101: the first field moves to the second line.
      {"head and first field over 100", {field_of(96, 'a')}, "", "(row\n  " + field_of(96, 'a') + ")"},
      {"a 150-character field",
       {"(a 1)", field_of(150, 'b'), "(c 3)"},
       "",
       "(row (a 1)\n  " + field_of(150, 'b') + "\n  (c 3))"},
      {"continuation lines fill to 100",
       {field_of(60, 'a'), field_of(39, 'b'), field_of(58, 'c'), field_of(37, 'd'), field_of(3, 'e')},
       "",
       "(row " + field_of(60, 'a') + "\n  " + field_of(39, 'b') + " " + field_of(58, 'c') + "\n  " + field_of(37, 'd') +
           " " + field_of(3, 'e') + ")"},
      {"a comment past column 100", {field_of(95, 'a')}, "long", "(row " + field_of(95, 'a') + ") ; long"},
  };
  for (const Case& c : cases) {
    TableRow row;
    row.head = head;
    row.fields = c.fields;
    row.comment = c.comment;
    EXPECT_EQ(cook_table_row_text(row), c.text) << c.what;
    // The same row built in place at the end of a file's text.
    TableText text;
    text += std::string_view(";; a line before\n");
    TableLines lines{text};
    lines.begin(head);
    for (const std::string& f : c.fields) table_add_field(lines, [&](TableText& t) { t += std::string_view(f); });
    lines.end([&](TableText& t) { t += std::string_view(c.comment); });
    EXPECT_EQ(text.view(), ";; a line before\n" + c.text + "\n") << c.what;
  }
  // Every line of a wrapped row holds at most 100 characters before its
  // closing parenthesis.
  TableRow row;
  row.head = "weapon";
  for (int k = 0; k < 37; ++k)
    row.fields.push_back("(field_" + std::to_string(k) + " " + std::string(k % 13, '7') + ")");
  std::istringstream lines(cook_table_row_text(row));
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size() - (line.back() == ')' ? 1 : 0), 100u) << line;
}

// Numbers written into a file's text read as std::to_string gives them,
// across the buffer's growth.
TEST(TableText, NumbersAsTheStandardWritesThem) {
  const int64_t edges[] = {0,         9,          10,        99,        100,       999,       1000,
                           -1,        -9,         -10,       -999,      -1000,     123456789, INT32_MIN,
                           INT32_MAX, UINT32_MAX, INT64_MIN, INT64_MAX, -INT64_MAX};
  TableText text;
  std::string want;
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round)
    for (int64_t v : edges) {
      const int64_t x = round == 0 ? v : v / (1 + static_cast<int64_t>(random() % 1000));
      table_append_int(text, x);
      text += ' ';
      want += std::to_string(x) + ' ';
    }
  EXPECT_EQ(text.view(), want);
}

struct FileWriter : ::testing::Test {
  fixtures::DataFolder out{"table_files"};
  ExtractSource source;
  FamilyManifest manifest;
  ExtractOutput output;
  TableWriter writer;
  void SetUp() override {
    output.root = out.root + "/data";
    cook_table_writer_init(writer, source, output, manifest);
  }
  void TearDown() override { cook_table_writer_destroy(writer); }
  std::string read(const std::string& rel) { return read_file(output.root + "/" + rel); }
};

TEST_F(FileWriter, HeaderCommentsRowsAndTheManifestForm) {
  TableFile file;
  file.name = "things";
  file.decomp = "thing_table (Thing \"x\")";
  file.xbe_address = 0x1ABCDE;
  file.row_count = 7;  // as stated, whatever the rows
  file.comments = {"first", "\xE6\x95\xB5 second"};
  TableRow row;
  row.head = "thing";
  row.fields = {cook_table_field_int("id", 0)};
  cook_table_add_row(file, row);
  row.comment = "note";
  cook_table_add_row(file, row);
  ASSERT_TRUE(cook_table_write_file(writer, file));
  EXPECT_EQ(read("tables/things.sexp"),
            ";; things: thing_table (Thing \"x\") at 0x1abcde in the retail XBE, 7 rows. Written by kg_extract "
            "(tables);\n;; see docs/tables.md.\n;; first\n;; \xE6\x95\xB5 second\n(thing (id 0))\n(thing (id 0)) ; "
            "note\n");
  ASSERT_EQ(manifest.forms.size(), 1u);
  EXPECT_EQ(manifest.forms[0],
            "(table (file \"tables/things.sexp\") (decomp \"thing_table (Thing \\\"x\\\")\") (xbe 0x1abcde) (rows 7))");
  EXPECT_EQ(writer.files_written, 1);

  // No rows: the header and comments alone, the form with the count set.
  TableFile empty;
  empty.name = "empty";
  empty.decomp = "none";
  empty.row_count = 3;
  empty.comments = {"only"};
  ASSERT_TRUE(cook_table_write_file(writer, empty));
  EXPECT_EQ(read("tables/empty.sexp"),
            ";; empty: none at 0x0 in the retail XBE, 3 rows. Written by kg_extract (tables);\n;; see "
            "docs/tables.md.\n;; only\n");
  EXPECT_EQ(manifest.forms.back(), "(table (file \"tables/empty.sexp\") (decomp \"none\") (xbe 0x0) (rows 3))");
  EXPECT_EQ(writer.files_written, 2);

  // A file rewritten replaces the earlier one.
  file.lines.clear();
  ASSERT_TRUE(cook_table_write_file(writer, file));
  EXPECT_EQ(read("tables/things.sexp").find("(thing"), std::string::npos);
}

TEST_F(FileWriter, AFileThatCantBeOpenedAddsNoForm) {
  std::filesystem::create_directories(output.root + "/tables/things.sexp");
  TableFile file;
  file.name = "things";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cook_table_write_file(writer, file));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tables: can't write " + output.root + "/tables/things.sexp\n");
  EXPECT_TRUE(manifest.forms.empty());
  EXPECT_EQ(writer.files_written, 0);
}

TEST_F(FileWriter, AFolderThatCantBeMadeShowsAtTheFirstWrite) {
  cook_table_writer_destroy(writer);
  out.write("blocked", "a file where the data folder would be");
  output.root = out.root + "/blocked";
  cook_table_writer_init(writer, source, output, manifest);
  TableFile file;
  file.name = "things";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cook_table_write_file(writer, file));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tables: can't write " + out.root + "/blocked/tables/things.sexp\n");
}

}  // namespace
