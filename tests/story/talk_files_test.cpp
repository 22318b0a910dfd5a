// The talk readers on small files: the font atlas, script names and files,
// the forms of a script, the image table, the portrait tables and the texture
// sets of the manifest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "framework/lsexp/sexp_fields.h"
#include "src/ui/talk_images.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/ui/talk_text.h"
#include "tests/fixtures/data_folder.h"

namespace {

// Each glyph form sits on one side of a rule. The atlas has a width of 0x120, or 288. The
// per-glyph tables are indexed by glyph ID, so their size comes from the highest ID accepted, not
// from the number of forms.
TEST(TalkFiles, FontAtlasForms) {
  fixtures::DataFolder d("talk-font");
  d.write("text/font.sexp",
          "(atlas (file \"f.png\") (size 0x120 180) (cell 18) (per-row 16))\n"
          "(glyph -3 \"Z\" (left 9) (advance 9))\n"
          "(glyph 5 \"A\" (left 2) (advance 0x0c))\n"
          "(glyph 6 \"A\" (left 1) (advance 11))\n"  // the first naming of A keeps it
          "(glyph 400 \"\xC3\xA9\" (left 3) (advance 15))\n"
          "(glyph 40000 \"Q\")\n");  // past 16 bits: skipped
  FontAtlas f;
  std::string error;
  ASSERT_TRUE(talk_load_font_atlas(f, d.root, error)) << error;
  EXPECT_EQ(f.atlas_width, 0x120);
  EXPECT_EQ(f.per_row, 16);
  // ID 400 is the highest one kept, so both tables hold 401 entries, 0 to 400. If 40000 were let
  // in, the tables would grow to 40001.
  ASSERT_EQ(f.left.size(), 401u);
  ASSERT_EQ(f.advance.size(), 401u);
  // No form names glyph 4, yet it has a slot in the tables. It gets a left offset of 0 and the
  // cell width, 18, as its advance, so an unlisted glyph still takes up room in a line.
  EXPECT_EQ(f.left[4], 0);
  EXPECT_EQ(f.advance[4], 18);
  EXPECT_EQ(f.advance[5], 12);
  EXPECT_EQ(f.glyph_of.at('A'), 5);
  EXPECT_EQ(f.glyph_of.at(0xE9), 400);
  // Glyph -3 is dropped whole: a negative ID can't index the tables, so its character must not map
  // to anything either.
  EXPECT_EQ(f.glyph_of.count('Z'), 0u);
  EXPECT_EQ(f.glyph_of.count('Q'), 0u);

  // The first case has a usable atlas but only a negative glyph, which counts as none. The second
  // has a cell of 0, and the third a width of 10 with no cell given. The last two are refused for
  // the atlas, although their glyph forms are good.
  const std::pair<const char*, std::string> bad[] = {
      {"(atlas (size 180 180))\n(glyph -1 \"A\")\n", "no glyphs in " + d.root + "/text/font.sexp"},
      {"(atlas (size 180 180) (cell 0))\n(glyph 1 \"A\")\n", "bad atlas in " + d.root + "/text/font.sexp"},
      {"(atlas (size 10 180))\n(glyph 1 \"A\")\n", "bad atlas in " + d.root + "/text/font.sexp"},
  };
  for (const auto& [text, message] : bad) {
    d.write("text/font.sexp", text);
    // A new atlas for each case, so that glyphs left from an earlier load can't hide a file that
    // has none.
    FontAtlas g;
    EXPECT_FALSE(talk_load_font_atlas(g, d.root, error)) << text;
    EXPECT_EQ(error, message);
  }
}

// The font names only four characters, so any other one encodes as glyph 0. Non-negative entries
// are glyph IDs, negative ones are controls, and -1 closes each list, even when the text is
// malformed.
TEST(TalkFiles, TextEncodingEdges) {
  FontAtlas f;
  f.glyph_of['A'] = 3;
  f.glyph_of['{'] = 9;
  f.glyph_of[0xE9] = 7;
  f.glyph_of[0x20AC] = 8;
  // {glyph:70000} keeps the low 16 bits: 70000 - 65536 = 4464. In "{}A}" the first brace has a
  // closing one after it, so the pair is read as an empty tag and gives 0, not glyph 9; A gives 3,
  // and the lone closing brace has no glyph and gives 0 again.
  const std::pair<std::string, GlyphText> cases[] = {
      {"{c:0xFF66EEEE}", {-10, -1}},                 // strtoul base 16 takes the 0x
      {"{c:ff256584}{c:FFEE9500}", {-18, -11, -1}},  // last and second palette entries
      {"{c:}", {-9, -1}},
      {"{glyph:70000}", {static_cast<int16_t>(70000 & 0xFFFF), -1}},  // kept to 16 bits
      {"{ctl:-2}", {-2, -1}},
      {"{A", {9, 3, -1}},  // no closing brace later: an ordinary character
      {"{}A}", {0, 3, 0, -1}},
      {"\xC3\xA9\xE2\x82\xAC", {7, 8, -1}},
      {"\xE2\x82", {0, -1}},  // a cut sequence reads no further than the text
      {"{chip}{speaker-a}{speaker-b}{mark-reset}{press}", {-6, -7, -8, -3, -4, -1}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(talk_encode_text(f, text), want) << text;
}

// GoogleTest builds a new fixture for each test, so each starts with its own font and these three
// text tables. A script's family picks its table: talk_30 reads text/talk.sexp and bark_11 reads
// text/bark.sexp. An empty table, as for solo, is enough for a load to succeed.
class ScriptFiles : public ::testing::Test {
 protected:
  fixtures::DataFolder d{"talk-scripts"};
  FontAtlas font;
  void SetUp() override {
    font.glyph_of['H'] = 1;
    font.glyph_of['I'] = 2;
    // Text 1 is given twice to show which line wins: "HI" would encode as 1, 2 and "IH" as 2, 1.
    // Text 3 has no string and must not spoil the rest of the table.
    d.write("text/talk.sexp", "(text 1 \"HI\")\n(text 2 \"I\")\n(text 1 \"IH\")\n(text 3)\n");
    d.write("text/bark.sexp", "(text 7 \"H\")\n");
    d.write("text/solo.sexp", "");
  }
  // The result of the load is dropped here, so callers judge it by the name. A failed load must
  // leave the script as it was, so "untouched" means failure and any other name means success.
  TalkScript load(const std::string& name, std::string& error) {
    TalkScript s;
    s.name = "untouched";
    talk_load_script(s, font, d.root, name, error);
    return s;
  }
};

// A number or a talk_ name leads to a file of its own, in lower-case hex, so 0x1f and 0x1F both
// open talk_1f.sexp. For bark_12 the part before the underscore names the file, which holds
// several scripts. A name with no underscore is its own family.
TEST_F(ScriptFiles, NamesPickFilesAndFamilies) {
  d.write("scripts/talk_1f.sexp", "(script talk_1f (state 0x1f) (end))\n");
  d.write("scripts/bark.sexp", "(script bark_11 (text 7))\n(script bark_12 (state) (wait 3))\n");
  d.write("scripts/solo.sexp", "(script solo)\n");
  struct Case {
    const char* name;
    const char* resolved;
    int state;
    size_t ops;
  };
  // The state column tells three cases apart: a value gives that value, an empty (state) gives 0,
  // and no state form at all gives -1. The ops column counts the appended end, so bark_12 has its
  // wait and an end, and the empty solo has just the end.
  const Case cases[] = {{"0x1f", "talk_1f", 0x1F, 1},
                        {"0x1F", "talk_1f", 0x1F, 1},
                        {"bark_12", "bark_12", 0, 2},
                        {"solo", "solo", -1, 1}};
  for (const Case& c : cases) {
    std::string error;
    const TalkScript s = load(c.name, error);
    EXPECT_EQ(s.name, c.resolved) << c.name << ": " << error;
    EXPECT_EQ(s.state, c.state) << c.name;
    ASSERT_EQ(s.ops.size(), c.ops) << c.name;
    EXPECT_EQ(s.ops.back().type, kTalkOpEnd) << c.name;
  }
  std::string error;
  // The family file exists and parses here but holds no form of that name. The message then names
  // both the script and the file that was searched.
  EXPECT_EQ(load("bark_13", error).name, "untouched");
  EXPECT_EQ(error, "no script bark_13 in " + d.root + "/scripts/bark.sexp");
  EXPECT_EQ(load("talk_40", error).name, "untouched");  // no such file: the reader's message
  EXPECT_NE(error.find("talk_40.sexp"), std::string::npos) << error;
  EXPECT_EQ(load("maker_1", error).name, "untouched");  // no text table
}

// The script covers the op forms with and without their options. State, label and used-by describe
// the script and yield no op. The file ends with a second form of the same name, which must be
// passed over: it would give one op instead of thirteen.
TEST_F(ScriptFiles, FormsBecomeOps) {
  d.write("scripts/talk_30.sexp",
          "(script talk_30 (state 0x30) (label \"x\") (used-by 5)\n"
          "  (text 1 (at 10 0x20) (speed 2) (flags 0x80000020) (color 0xFF112233) (texture 3) (furigana \"a\"))\n"
          "  (text 9)\n"
          "  (text 2 (at 1 2))\n"
          "  (sprite -2 (at 5 6) (order 260) (flags 4))\n"
          "  (portrait mask2 3 (at 7 8) (order 2) (fade-in) (still) (flags 0x10))\n"
          "  (portrait 5 1 (color 0xFFFFFFFF) (fade-out))\n"
          "  (portrait zz)\n"
          "  (delay 4) (page-wait) (wait) (op 11 30) (op 300 1) (op 0x0d 0))\n"
          "(script talk_30 (end))\n");
  std::string error;
  const TalkScript s = load("0x30", error);
  ASSERT_EQ(s.name, "talk_30") << error;
  EXPECT_EQ(s.state, 0x30);
  ASSERT_EQ(s.ops.size(), 13u);  // (op 13 0) is the end op: nothing appended
  // One entry for each text op, in op order, and the op's text field is an index into this list,
  // not the ID from the file. That is why (text 9) has to take an entry: without it, (text 2)
  // would point at the wrong one.
  ASSERT_EQ(s.texts.size(), 3u);
  EXPECT_EQ(s.texts[0], GlyphText({2, 1, -1}));  // the later (text 1 ...) line wins
  EXPECT_EQ(s.texts[1], GlyphText({-1}));        // an ID not in the table still takes an entry
  const TalkOp& t = s.ops[0];
  EXPECT_EQ(t.type, kTalkOpText);
  EXPECT_EQ(t.text, 0);
  EXPECT_EQ(t.x, 10);
  EXPECT_EQ(t.y, 0x20);
  EXPECT_EQ(t.speed, 2);
  EXPECT_EQ(t.flags, 0x80000020u);
  EXPECT_EQ(t.color, 0xFF112233u);
  EXPECT_EQ(t.texture, 3);
  EXPECT_EQ(s.ops[1].text, 1);
  EXPECT_EQ(s.ops[2].color, 0u);  // no (color ...): transparent
  EXPECT_EQ(s.ops[3].sprite, -2);
  EXPECT_EQ(s.ops[3].order, 260);
  EXPECT_EQ(s.ops[3].flags, 4u);
  const TalkOp& p = s.ops[4];
  EXPECT_EQ(p.type, kTalkOpPortrait);
  // The name mask2 stands for actor 20, while a plain number such as 5 is taken as it is. A name
  // that is not known, zz below, falls back to actor 0 and expression 0, and the op is kept.
  EXPECT_EQ(p.actor, 20);
  EXPECT_EQ(p.expression, 3);
  // The bare options are or-ed into the flags the script gives: 0x10 from (flags), 1 from
  // (fade-in) and 4 from (still) make 0x15. The next portrait has (fade-out) alone, which is 2.
  EXPECT_EQ(p.flags, 0x15u);
  EXPECT_EQ(p.color, 0u);
  EXPECT_EQ(s.ops[5].actor, 5);
  EXPECT_EQ(s.ops[5].flags, 2u);
  EXPECT_EQ(s.ops[6].actor, 0);
  EXPECT_EQ(s.ops[6].expression, 0);
  // These are ops 7 to 12. The type of a raw op is kept to 8 bits, so (op 300 1) becomes 300 - 256
  // = 44. Forms that carry no number, such as (page-wait), have the value 0.
  const std::pair<uint8_t, int> tail[] = {
      {kTalkOpDelay, 4}, {kTalkOpPageWait, 0}, {kTalkOpWait, 0}, {kTalkOpFlag11, 30}, {44, 1}, {kTalkOpEnd, 0}};
  for (size_t i = 0; i < std::size(tail); ++i) {
    EXPECT_EQ(s.ops[7 + i].type, tail[i].first) << i;
    EXPECT_EQ(s.ops[7 + i].value, tail[i].second) << i;
  }
  // A script whose last form is not (end) gets one; an empty one is just that.
  d.write("scripts/talk_31.sexp", "(script talk_31 (wait 1))\n(script talk_31 (end))\n");
  const TalkScript short_one = load("0x31", error);
  // The wait and the end appended to it. The second form of the same name would have given a
  // single op, so a count of two also shows that the first form was used.
  ASSERT_EQ(short_one.ops.size(), 2u);
  EXPECT_EQ(short_one.ops[1].type, kTalkOpEnd);
}

// An option is the first child list with that head; a string head, an atom
// or a list nested deeper names none, and neither does the op's own head.
TEST_F(ScriptFiles, OptionsAreTheFirstListNamedSo) {
  // The eight waits put the text op at index 8 and push the state form far behind the ops, so that
  // it is looked up in a long list.
  std::string script = "(script talk_32 (wait 1) (wait 2) (wait 3) (wait 4) (wait 5) (wait 6) (wait 7) (wait 8)\n";
  script +=
      "  (text 1 (\"at\" 9 9) (at 1 2) (at 3 4) speed (x (speed 8)) (speed 5) (speed 6) (color) (flags 0x8 1))\n"
      "  (portrait 2 1 (still 0) (order 7) (order 8) (\"fade-in\"))\n"
      "  (sprite 3 (sprite 4) (at 5))\n"
      "  (state 0x32) (state 0x33) (end))\n";
  d.write("scripts/talk_32.sexp", script);
  std::string error;
  const TalkScript s = load("talk_32", error);
  ASSERT_EQ(s.name, "talk_32") << error;
  EXPECT_EQ(s.state, 0x32);  // found past the ops, in a script long enough to be indexed
  ASSERT_EQ(s.ops.size(), 12u);
  const TalkOp& t = s.ops[8];
  EXPECT_EQ(t.x, 1);
  EXPECT_EQ(t.y, 2);
  EXPECT_EQ(t.speed, 5);
  EXPECT_EQ(t.color, 0u);
  EXPECT_EQ(t.flags, 8u);
  const TalkOp& p = s.ops[9];
  EXPECT_EQ(p.order, 7);
  // Being there is what counts for a bare option: (still 0) sets its bit, 4, in spite of the 0.
  // The quoted "fade-in" adds nothing, or the flags would be 5.
  EXPECT_EQ(p.flags, 4u);
  const TalkOp& sp = s.ops[10];
  // The sprite number is the value right after the head. The nested (sprite 4) must not be taken
  // for it, although it carries the same name.
  EXPECT_EQ(sp.sprite, 3);
  EXPECT_EQ(sp.x, 5);
  // (at 5) gives only the first number, so y stays 0.
  EXPECT_EQ(sp.y, 0);
  EXPECT_EQ(s.ops[11].type, kTalkOpEnd);
}

// Numbers read as strtol in base 0 reads them, kept to the low 32 bits.
TEST(TalkFiles, AtomIntsReadAsStrtol) {
  // Base 0 makes 010 octal, so 8, and 09 stops before the 9 and gives 0. 12a stops at the letter
  // and gives 12. Past 32 bits the value wraps instead of clamping: 2147483648 becomes
  // -2147483648, and 99999999999 becomes 1215752191.
  const char* const texts[] = {"0",          "7",           "-7",          "123456789", "-123456789", "1234567890",
                               "2147483648", "-2147483649", "99999999999", "010",       "-010",       "0x1f",
                               "-0x1f",      "+5",          "12a",         "-",         "",           " 42",
                               "00",         "09",          "-0",          "5-"};
  for (const char* text : texts) {
    // The text goes in quotes so that the empty one and the one with a leading space still arrive
    // as an atom. Child 0 is the head x, child 1 the number.
    const lsexp::SexpDocument doc = lsexp::sexp_parse(std::string("(x \"") + text + "\")");
    const auto expected = static_cast<int>(static_cast<uint32_t>(std::strtoll(text, nullptr, 0)));
    EXPECT_EQ(talk_atom_int(lsexp::sexp_child(lsexp::sexp_doc_form(doc, 0), 1)), expected) << '"' << text << '"';
  }
}

// Colours and flags read as strtoul in base 0 reads them, on both sides of
// strtoll's range, kept to the low 32 bits.
TEST(TalkFiles, AtomUintsReadAsStrtoul) {
  // Where long has 64 bits, -9223372036854775809 tells the two readings apart: strtoul negates it
  // modulo 2^64 to 0x7FFFFFFFFFFFFFFF, whose low half is 0xFFFFFFFF, while strtoll would clamp to
  // its minimum and give 0. The 20-digit number is past both ranges, so strtoul returns its
  // maximum and the low half is all ones.
  const char* const texts[] = {"0xFFFFFFFF",           "0xff112233",           "0X80000020", "-1",   "0",
                               "0x",                   "0xg",                  "0x1g",       "-0x10", "+0x10",
                               "0x123456789abcdef",    "0x123456789abcdef0",   "4294967296", "",      "010",
                               "0xFFFFFFFFFFFFFFFF",   "18446744073709551615", "12a",        " 0x7",  "-",
                               "-9223372036854775809", "99999999999999999999"};
  for (const char* text : texts) {
    const lsexp::SexpDocument doc = lsexp::sexp_parse(std::string("(x \"") + text + "\")");
    const auto expected = static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
    EXPECT_EQ(talk_atom_uint(lsexp::sexp_child(lsexp::sexp_doc_form(doc, 0), 1)), expected) << '"' << text << '"';
  }
}

// Files that don't read whole, or don't parse, fail as lsexp's reader says.
TEST_F(ScriptFiles, BadFilesFailAsTheReaderSays) {
  // A directory under the script's name: the path exists but can't be read as a file. The next
  // script has one closing parenthesis too many, and nook has a good script beside a text table
  // that breaks off inside a string.
  std::filesystem::create_directories(d.root + "/scripts/talk_41.sexp");
  d.write("scripts/talk_42.sexp", "(script talk_42 (wait 1)\n(end))\n)");
  d.write("text/nook.sexp", "(text 1 \"H");
  d.write("scripts/nook.sexp", "(script nook_1 (end))\n");
  const std::pair<const char*, const char*> cases[] = {
      {"talk_41", "/scripts/talk_41.sexp"}, {"talk_42", "/scripts/talk_42.sexp"}, {"nook_1", "/text/nook.sexp"}};
  for (const auto& [name, file] : cases) {
    std::string error, expected;
    lsexp::SexpDocument doc;
    // The wanted message comes from reading the faulty file directly, so the test holds no copy of
    // the reader's wording. For nook_1 that file is the text table, not the script.
    ASSERT_FALSE(lsexp::sexp_load_file(d.root + file, doc, expected)) << name;
    EXPECT_EQ(load(name, error).name, "untouched") << name;
    EXPECT_EQ(error, expected) << name;
  }
}

// Text tables are kept by family in the TalkTextFiles passed to the loads. The test rewrites a
// table between two loads to see which of them notices.
TEST_F(ScriptFiles, SharedTextFilesReadEachFamilyOnceForTheirLoads) {
  d.write("scripts/talk_30.sexp", "(script talk_30 (text 1) (text 2) (text 1) (end))\n");
  d.write("scripts/talk_31.sexp", "(script talk_31 (text 2) (text 1) (end))\n");
  d.write("scripts/bark.sexp", "(script bark_11 (text 7))\n");
  std::string error;
  const TalkScript fresh = load("talk_30", error);
  TalkTextFiles files;
  TalkScript first, second, bark;
  ASSERT_TRUE(talk_load_script(first, font, d.root, "talk_30", error, &files)) << error;
  EXPECT_EQ(first.texts, fresh.texts);
  // Text 1 is used twice and gets two entries: the list follows the ops and doesn't merge equal
  // IDs.
  EXPECT_EQ(first.texts, (std::vector<GlyphText>{{2, 1, -1}, {2, -1}, {2, 1, -1}}));
  // A later load of the same family keeps the file it read; a fresh load
  // reads the file again.
  d.write("text/talk.sexp", "(text 1 \"H\")\n(text 2 \"HH\")\n");
  // The script talk_31 is read for the first time here, yet its texts come from the table as it
  // was before the rewrite. The load without shared files, just below, sees the new table.
  ASSERT_TRUE(talk_load_script(second, font, d.root, "talk_31", error, &files)) << error;
  EXPECT_EQ(second.texts, (std::vector<GlyphText>{{2, -1}, {2, 1, -1}}));
  EXPECT_EQ(load("talk_31", error).texts, (std::vector<GlyphText>{{1, 1, -1}, {1, -1}}));
  ASSERT_TRUE(talk_load_script(bark, font, d.root, "bark_11", error, &files)) << error;
  EXPECT_EQ(bark.texts, (std::vector<GlyphText>{{1, -1}}));
  // One entry for talk, used by two loads, and one for bark.
  EXPECT_EQ(files.families.size(), 2u);
}

// Loads for fast dry runs only (the talk skip's) against full loads of the
// same files: the same results and errors, the same ops but for the options
// of the ops the fast input passes at once, and the same dry runs, with
// portraits that draw and without.
TEST_F(ScriptFiles, FastDryRunLoadsRunAsFullLoads) {
  // Covers text, sprite, portrait, waits, raw ops and an unknown text ID. There is no (end), so
  // the same body serves with and without one. Keep "-1)" out of it, because the loop below takes
  // that as the mark of a run without an end.
  const std::string all_ops =
      "(state 0x33) (text 1 (at 10 20) (speed 2) (flags 0x80000020) (color 0xFF112233) (texture 3))\n"
      "  (portrait mask2 3 (at 7 8) (order 2) (fade-in) (still)) (sprite -1 (at 5 6) (order 260))\n"
      "  (text 9 (speed 1)) (delay 4) (page-wait) (wait 2) (portrait 0 0 (fade-out) (flags 4))\n"
      "  (text 2 (speed 0)) (op 11 30) (op 12 -2) (op 1 5) (op 300 1) (page-wait) (page-wait)\n"
      "  (wait 0) (op 0 0) (text 1 (speed 3) (flags 0x80000000)) (wait 1)";
  const std::string cases[] = {
      "(end)",
      "",
      all_ops + " (end)",
      all_ops,  // no end: one is appended
      // Never ends.
      "(text 1 (speed 2)) (wait 2) (text 2) (delay -1) (wait 1) (end)",
      "(portrait 0 0 (fade-in)) (wait 3) (portrait 0 0 (fade-out)) (wait 3) (end) (text 1)",
  };
  // Just enough data for the portraits in the scripts to find something to draw. Actor 0 with
  // expression 0 and actor 20, which is mask2, with expression 3 both lead to portrait sprite 0,
  // whose base, overlay and first phase are images 1 to 3.
  ImageRegistry images;
  images.images.resize(4);
  for (UiImage& image : images.images) image.slot = 600;
  images.actors.resize(kTalkActors);
  images.portrait_sprites.resize(1);
  images.portrait_sprites[0].base = 1;
  images.portrait_sprites[0].overlay = 2;
  images.portrait_sprites[0].phase[0] = 3;
  images.actors[0].expression[0] = 0;
  images.actors[20].expression[3] = 0;
  // The plain view has the font but no images, so the same script runs once with portraits and
  // once without.
  TalkView drawn, plain;
  drawn.font = plain.font = &font;
  drawn.images = &images;
  drawn.actor_slot[0] = 1;
  for (const std::string& body : cases) {
    d.write("scripts/talk_33.sexp", "(script talk_33 " + body + ")\n");
    std::string full_error, fast_error;
    const TalkScript full = load("talk_33", full_error);
    TalkTextFiles files;
    files.fast_dry_runs = true;
    TalkScript fast;
    // The fast load asks by number and the full one by name; both must resolve to talk_33.
    ASSERT_TRUE(talk_load_script(fast, font, d.root, "0x33", fast_error, &files)) << body << ": " << fast_error;
    ASSERT_EQ(full.name, "talk_33") << body << ": " << full_error;
    EXPECT_EQ(fast.name, full.name);
    EXPECT_EQ(fast.state, full.state) << body;
    // A fast load skips the texts altogether. The ops still carry the same text indices as in a
    // full load, which the loop below checks, so those indices must not be used to look up an
    // entry here.
    EXPECT_TRUE(fast.texts.empty()) << body;
    ASSERT_EQ(fast.ops.size(), full.ops.size()) << body;
    for (size_t i = 0; i < full.ops.size(); ++i) {
      const TalkOp &a = fast.ops[i], &b = full.ops[i];
      EXPECT_EQ(a.type, b.type) << body << " op " << i;
      EXPECT_EQ(a.text, b.text) << body << " op " << i;
      EXPECT_EQ(a.value, b.value) << body << " op " << i;
      // For these three types only the type, text index and value must agree, since a fast load
      // may leave out their options. The other ops must match in every field compared below.
      const bool passed_at_once = a.type == kTalkOpText || a.type == kTalkOpSprite || a.type == kTalkOpPortrait;
      if (passed_at_once) continue;
      EXPECT_EQ(std::tie(a.speed, a.flags, a.x, a.y, a.color, a.texture, a.sprite, a.order, a.actor, a.expression),
                std::tie(b.speed, b.flags, b.x, b.y, b.color, b.texture, b.sprite, b.order, b.actor, b.expression))
          << body << " op " << i;
    }
    // A run that never ends goes to the step limit: once is enough.
    const bool endless = body.find("-1)") != std::string::npos;
    for (const auto& [view, tag] : {std::pair{&drawn, 0u}, std::pair{&plain, kTalkTagSilent}}) {
      EXPECT_EQ(talk_dry_run(fast, *view, tag), talk_dry_run(full, *view, tag))
          << body << " tag " << tag << (view->images ? " drawn" : "");
      if (endless) break;
    }
  }
  // A full load through the same files after fast ones still gets its texts.
  d.write("scripts/talk_33.sexp", "(script talk_33 " + all_ops + ")\n");
  TalkTextFiles files;
  files.fast_dry_runs = true;
  TalkScript script;
  std::string error;
  ASSERT_TRUE(talk_load_script(script, font, d.root, "talk_33", error, &files)) << error;
  // The same TalkTextFiles goes on in use with the flag cleared. The fast load before it must not
  // leave behind a state in which the family looks read but has no texts. The body has four text
  // ops, hence the four entries below.
  files.fast_dry_runs = false;
  ASSERT_TRUE(talk_load_script(script, font, d.root, "talk_33", error, &files)) << error;
  EXPECT_EQ(script.texts, load("talk_33", error).texts);
  EXPECT_EQ(script.texts.size(), 4u);

  // Files that are missing, unreadable or bad fail alike, leaving the script.
  std::filesystem::create_directories(d.root + "/scripts/talk_41.sexp");
  d.write("scripts/talk_42.sexp", "(script talk_42 (wait 1)\n(end))\n)");
  // The file is there and parses, but it holds talk_44 instead of talk_43. In the same way maker
  // has a script file but no text table, so each name in the loop fails at a different point.
  d.write("scripts/talk_43.sexp", "(script talk_44 (end))\n");
  d.write("text/nook.sexp", "(text 1 \"H");
  d.write("scripts/nook.sexp", "(script nook_1 (end))\n");
  d.write("scripts/maker.sexp", "(script maker_1 (end))\n");
  for (const char* name : {"talk_40", "talk_41", "talk_42", "talk_43", "nook_1", "maker_1"}) {
    std::string full_error, fast_error;
    EXPECT_EQ(load(name, full_error).name, "untouched") << name;
    TalkTextFiles fast_files;
    fast_files.fast_dry_runs = true;
    TalkScript fast;
    fast.name = "untouched";
    EXPECT_FALSE(talk_load_script(fast, font, d.root, name, fast_error, &fast_files)) << name;
    EXPECT_EQ(fast.name, "untouched") << name;
    EXPECT_FALSE(full_error.empty()) << name;
    // Skipping the texts must not skip the checks on the table: nook_1 and maker_1 fail only
    // because of theirs, and a fast load has to report the same error.
    EXPECT_EQ(fast_error, full_error) << name;
  }
}

// Builds portraits.sexp with the given numbers of actor and sprite rows. The count written in the
// actor table is 28 whatever is asked for, so a file with 27 rows contradicts itself. With twice,
// a second actor table of one row follows the first.
std::string portraits(int actors, int sprites, bool twice = false) {
  std::string t = "(table portrait_bias_table (layout 3) (values 1 2 3))\n(table portrait_sprite_table";
  for (int i = 0; i < sprites; ++i) t += " (row (base 3) (overlay 4) (phase 5 -1 0x6) (phase_offset 1 2 3 4 5 6))";
  t += ")\n(table portrait_actor_table (count 28)";
  for (int i = 0; i < actors; ++i) t += " (row (texture 1700) (expression 0 1 -1))";
  t += ")\n";
  if (twice) t += "(table portrait_actor_table (row))\n";
  return t;
}

// One folder feeds the whole path: load the tables, request the files of a texture set, then draw
// an image. The portrait file is rewritten at the end to break its counts.
TEST(TalkFiles, ImageTableAndPortraitCounts) {
  fixtures::DataFolder d("talk-image-files");
  d.write("ui/images.sexp",
          "(image (id 5) (slot 600) (asset 1684) (rect 0 0 32 16) (sheet 256 0x100))\n"
          "(image (id 0x10) (slot 1))\n(image (slot 2))\n(standard-image (id 9))\n"
          "(image (id 70000) (slot 3))\n");
  d.write("ui/layouts/portraits.sexp", portraits(28, 180));
  d.write("manifest.sexp",
          "(texture-set (asset 1684) (dir \"t/a\") (slots 518 3) (texture (index 0) (file \"0.png\"))"
          " (texture (index 1) (file \"1.png\")) (texture (index 2) (file \"2.png\")))\n"
          "(texture-set (asset 1690) (dir \"t/b\") (texture (index 0) (file \"0.png\")) (texture (index 3) (file "
          "\"3.png\"))"
          " (texture (file \"x.png\")) (texture (index -1)) (texture (index 70000)))\n"
          "(texture-set (asset 1691) (dir \"t/c\") (texture (index 0) (file \"0.png\")))\n"
          "(texture-set (asset 1691) (dir \"t/c\"))\n");
  ImageRegistry r;
  std::string error;
  ASSERT_TRUE(talk_load_portraits(r, d.root, error)) << error;
  // The list is indexed by ID and reaches to the highest one accepted, 5. The form without an ID
  // and the standard-image form add nothing, and the gaps below 5 are filled with slot -1.
  ASSERT_EQ(r.images.size(), 6u);  // id 0x10 is no decimal number; 70000 is out of range
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.images[static_cast<size_t>(i)].slot, -1);
  EXPECT_EQ(r.images[5].x1, 32.0f);
  EXPECT_EQ(r.images[5].sheet_height, 256.0f);
  EXPECT_EQ(r.bias[2], 3);
  EXPECT_EQ(r.bias[3], 0);
  EXPECT_EQ(r.portrait_sprites[7].phase[2], 6);
  // The six offsets of a row are read as pairs, so entry [2][1] is the last of them, 6.
  EXPECT_EQ(r.portrait_sprites[7].phase_offset[2][1], 6);
  EXPECT_EQ(r.actors[27].expression[2], -1);
  EXPECT_EQ(r.actors[27].expression[3], 0);

  const TextureSetEntry& b = r.texture_sets.at(1690);
  // Index 3 sets the length to 4, and index 1, which no form names, stays as an empty path. The
  // entries with index -1, with 70000 and with none don't lengthen the list.
  ASSERT_EQ(b.files.size(), 4u);
  EXPECT_EQ(b.files[3], d.root + "/t/b/3.png");
  EXPECT_EQ(b.files[1], "");
  EXPECT_TRUE(r.texture_sets.at(1691).files.empty());  // the later form wins

  TextureRequests req;
  // With -1 the set goes to its own first slot, 518, so file 2 lands on 520. Given a base of 600
  // instead, the same file lands on 602.
  EXPECT_TRUE(talk_request_texture_set(req, r, 1684, -1));
  EXPECT_EQ(req.size(), 3u);
  EXPECT_EQ(req.at(520), d.root + "/t/a/2.png");
  EXPECT_TRUE(talk_request_texture_set(req, r, 1684, 600));
  EXPECT_EQ(req.at(602), d.root + "/t/a/2.png");
  const TextureRequests before = req;
  // An unknown set is a failure, while a known set without files succeeds with nothing to add.
  // Neither may touch the requests already collected.
  EXPECT_FALSE(talk_request_texture_set(req, r, 4242, -1));
  EXPECT_TRUE(talk_request_texture_set(req, r, 1691, -1));
  EXPECT_EQ(req, before);

  std::vector<SpriteItem> draw;
  // Below the list, a gap with slot -1, one past the end, and far past it: none of them may add an
  // item.
  for (int image : {-1, 0, 6, 1000}) talk_draw_image(draw, r, image, 0, 0, 0, 0, 1, 0);
  EXPECT_TRUE(draw.empty());
  talk_draw_image(draw, r, 5, 4, 5, 260, 0xFF00FF00u, 0.5f, 40);
  ASSERT_EQ(draw.size(), 1u);
  // The last argument is added to the image's slot: 600 + 40 = 640. The size comes from the
  // rectangle, 32 by 16, and the sheet size is passed on as the texture's.
  EXPECT_EQ(draw[0].texture_ref, 640);
  EXPECT_EQ(draw[0].size[0], 32.0f);
  EXPECT_EQ(draw[0].size[1], 16.0f);
  EXPECT_EQ(draw[0].uv_size[1], 256.0f);
  EXPECT_EQ(draw[0].view, -1);

  // In the first case a row is missing; in the second the first table is complete, but the extra
  // actor table still makes the load fail.
  const std::pair<int, bool> counts[] = {{27, false}, {28, true}};
  for (auto [actors, twice] : counts) {
    d.write("ui/layouts/portraits.sexp", portraits(actors, 180, twice));
    ImageRegistry bad;
    EXPECT_FALSE(talk_load_portraits(bad, d.root, error));
    EXPECT_EQ(error, "portraits.sexp: expected 28 actors and 180 portrait sprites");
    EXPECT_EQ(bad.images.size(), 6u);  // what was read before stays
  }
}

}  // namespace
