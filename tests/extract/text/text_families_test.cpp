// The text and scripts families over the standard synthetic executable:
// their summaries, manifests and files, the talk fixture's files byte for
// byte, the font picture against ImageMagick, the game's readers on what
// they wrote, and the failures that end each family.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "framework/lsexp/sexp_fields.h"
#include "src/app/options.h"
#include "src/story/talk_barks.h"
#include "src/story/talk_tool.h"
#include "src/ui/glyph_text_internal.h"
#include "src/ui/talk_text.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/talk_files.h"
#include "tests/fixtures/text_xbe.h"
#include "tests/fixtures/whole_data_folder.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/scripts/scripts_family.h"
#include "tools/extract/text/glyph_table.h"
#include "tools/extract/text/text_family.h"

namespace text_families_test {

// Runs the two families on a synthetic executable and checks what they print, list and write.
// run_family makes one run and keeps its console output and manifest; families() does this once
// for both and hands the same result to the tests, which read its files back. The failure test
// instead changes the executable or its source for each case and uses new folders. The last two
// tests run the families again, directly and through the driver, to check that reads left in
// ExtractOutput serve only the run and executable they came from, with the shared run as the
// expected result.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ok is the family's own return value; out and err hold just what it printed during the run, so
// tests can compare whole streams.
struct FamilyRun {
  bool ok = false;
  std::string out, err;
  FamilyManifest manifest;
};

FamilyRun run_family(bool text, const ExtractSource& source, const std::string& root) {
  // A new ExtractOutput for each run means the text family's reads don't pass to the scripts
  // family here. The shared scripts run therefore reads everything itself, which makes it the
  // reference for the tests that do pass reads on.
  ExtractOutput output;
  output.root = root;
  FamilyRun r;
  // gtest allows one capture per stream at a time, so a caller must not be capturing when this
  // runs, and both captures are fetched before returning.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.ok = text ? write_text_family(source, output, r.manifest) : write_scripts_family(source, output, r.manifest);
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// One run of both families over the standard executable, shared by the tests.
struct Families {
  // Both folders live as long as the object, because later tests run the families on source again
  // and read files from out.
  fixtures::DataFolder disc{"extract_text_families_disc"};
  fixtures::DataFolder out{"extract_text_families_out"};
  ExtractSource source;
  std::vector<uint8_t> atlas;
  FamilyRun text, scripts;
  // ASSERT macros can't be used in a constructor, so a failed open is recorded with ADD_FAILURE
  // and the runs still go ahead; SummariesAndManifests asserts ok before it compares anything.
  Families() {
    std::string error;
    // atlas receives the pixels that the written font picture is compared with.
    if (!fixtures::open_text_source(fixtures::standard_text_xbe(), disc.root, source, error, 2, &atlas))
      ADD_FAILURE() << error;
    text = run_family(true, source, out.root);
    scripts = run_family(false, source, out.root);
  }
  std::string file(const std::string& rel) const { return read_file(out.path(rel)); }
};

// Built by the first test that asks, also when a filter picks a single test. Building captures
// both streams, so a test has to call this before it starts a capture of its own.
const Families& families() {
  static Families f;
  return f;
}

TEST(TextFamilies, SummariesAndManifests) {
  const Families& f = families();
  ASSERT_TRUE(f.text.ok) << f.text.err;
  ASSERT_TRUE(f.scripts.ok) << f.scripts.err;
  EXPECT_EQ(f.text.err, "");
  // The line count is the sum of the forms below: 2 + 1 + 1 + 110 = 114. The bark file holds three
  // text entries but counts 2 lines; the third is furigana.
  EXPECT_EQ(f.text.out,
            "text: 2297 glyphs (100 named by font_unicode_order, 29 disagree with CP932), 114 scripts, 114 lines, 9 "
            "table strings, 3 loose strings\n");
  EXPECT_EQ(f.scripts.out, "scripts: 114 scripts in 113 files, 232 commands (text pairs counted once)\n");
  const std::vector<std::string> text_forms = {
      "(font (asset 1684) (source \"media/font.xpr\") (file \"text/font.png\") (map \"text/font.sexp\") (glyphs 2297) "
      "(xbe font_sjis_order 0x27de38) (xbe font_unicode_order 0x27f030) (xbe glyph_widths 0x1c3fb0))",
      "(text-lines (group bark) (file \"text/bark.sexp\") (lines 2))",
      "(text-lines (group bio) (file \"text/bio.sexp\") (lines 1))",
      "(text-lines (group maker) (file \"text/maker.sexp\") (lines 1))",
      "(text-lines (group talk) (file \"text/talk.sexp\") (lines 110))",
      "(text-strings (file \"text/tables.sexp\") (strings 9))",
      "(text-strings (file \"text/strings.sexp\") (strings 3))",
  };
  EXPECT_EQ(f.text.manifest.forms, text_forms);
  // bark puts two scripts in one file, bio and maker have one each, and the talk states 0x30 to
  // 0x9d get a file each: 3 + 110 = 113 files for 114 scripts. Talk state s is form 3 + s - 0x30,
  // so 0x9d is form 112.
  ASSERT_EQ(f.scripts.manifest.forms.size(), 113u);
  EXPECT_EQ(f.scripts.manifest.forms[0], "(scripts (file \"scripts/bark.sexp\") (scripts 2))");
  EXPECT_EQ(f.scripts.manifest.forms[1], "(scripts (file \"scripts/bio.sexp\") (scripts 1))");
  EXPECT_EQ(f.scripts.manifest.forms[2], "(scripts (file \"scripts/maker.sexp\") (scripts 1))");
  EXPECT_EQ(f.scripts.manifest.forms[3], "(scripts (file \"scripts/talk_30.sexp\") (scripts 1))");
  EXPECT_EQ(f.scripts.manifest.forms[112], "(scripts (file \"scripts/talk_9d.sexp\") (scripts 1))");
}

TEST(TextFamilies, TheTalkFixtureIsWhatTheFamiliesWrite) {
  const Families& f = families();
  // Exact equality ties the fixture to the writers: a change to a header line or to the layout of
  // a form has to be made in both.
  EXPECT_EQ(f.file("text/talk.sexp"), fixtures::talk_text_file());
  EXPECT_EQ(f.file("scripts/talk_30.sexp"), fixtures::talk_30_script_file());
  EXPECT_EQ(f.file("text/strings.sexp"), fixtures::talk_strings_file());
}

TEST(TextFamilies, OtherFamiliesFilesAndTables) {
  const Families& f = families();
  // The second script shows how records are numbered. Its text form takes in record 0, the
  // furigana, and record 1, the line itself, so six commands make five forms and the text's id
  // ends in .1.
  EXPECT_EQ(f.file("scripts/bark.sexp"),
            ";; Event scripts of the console game (docs/text-and-scripts.md): commands in order, text pairs merged,\n"
            ";; a label wherever the interpreter's walk restarts (after each wait). Texts by id in\n"
            ";; data/text/bark.sexp; the comment is that text for reading.\n"
            "\n"
            "(script bark_291260 (address 0x291260) (commands 2)\n"
            "  (used-by (code 0x11301) (reaction-profile 14 2 lost-to-boss))\n"
            "  (label page-0)\n"
            "  (text \"bark_291260.0\" (at 64 64) (speed 2) (color 0xffffffff)) ; BARK\n"
            "  (end))\n"
            "\n"
            "(script bark_2a1f40 (address 0x2a1f40) (commands 6)\n"
            "  (used-by (data 0x300000))\n"
            "  (label page-0)\n"
            "  (text \"bark_2a1f40.1\" (at 64 64) (speed 2) (color 0xffffffff) (furigana \"bark_2a1f40.0\")) ; BARK\n"
            "  (wait 0)\n"
            "  (label page-1)\n"
            "  (sprite -1 (at 320 240) (order 2) (color 0x808080))\n"
            "  (portrait nin2 2 (at 100 200) (order 3) (color 0x808080) (still) (flags 0xc))\n"
            "  (end))\n");
  EXPECT_NE(f.file("scripts/bio.sexp").find(";; data/text/bio.sexp; the comment"), std::string::npos);
  EXPECT_NE(f.file("scripts/maker.sexp").find("  (used-by (dealer-talk 2))\n"), std::string::npos);
  // The furigana record keeps an entry of its own, marked as such, and its control codes appear as
  // escapes such as {player}.
  EXPECT_EQ(f.file("text/bark.sexp"),
            ";; bark lines: (text \"<script>.<command>\" \"UTF-8\"), the command being the record that draws it\n"
            ";; (docs/text-and-scripts.md)\n"
            "\n;; bark_291260 at 0x291260\n"
            "(text \"bark_291260.0\" \"BARK\")\n"
            "\n;; bark_2a1f40 at 0x2a1f40\n"
            "(text \"bark_2a1f40.0\" \"{player}\\n{c:ff66eeee}E\" (furigana))\n"
            "(text \"bark_2a1f40.1\" \"BARK\")\n");
  // The missing count doesn't depend on whether a pair has a Unicode reading: U+00B1 is written as
  // itself and 85a0 as the escape {sjis:85a0}, yet both rows say (missing 1).
  EXPECT_EQ(f.file("text/tables.sexp"),
            ";; Strings of the game's tables: (string \"<table>.<row>.<field>\" \"UTF-8\")\n"
            ";; (docs/text-and-scripts.md) (missing n): pairs the game draws as blanks.\n"
            "(string \"tournament.0.name\" \"ABC\")\n"
            "(string \"tournament-rule.3.subtitle\" \"AB\" (missing 1))\n"
            "(string \"identity.12.name\" \"\xc2\xb1\" (missing 1))\n"
            "(string \"identity.12.name-en\" \"HO{sjis:85a0}\" (missing 1))\n"
            "(string \"help.0.label\" \"HELP\")\n"
            "(string \"help.1.label\" \"HELP\")\n"
            "(string \"music.0.title\" \"" +
                std::string(101, 'T') +
                "ART\" (missing 52))\n"
                "(string \"music.0.artist\" \"ART\" (missing 2))\n"
                "(string \"ending-subtitle.0.text\" \"END\")\n");
}

TEST(TextFamilies, TheFontMapAndPicture) {
  const Families& f = families();
  const std::vector<std::string> lines = fixtures::lines_of(f.file("text/font.sexp"));
  ASSERT_EQ(lines.size(), 6u + 1u + 2297u);
  EXPECT_EQ(lines[0], ";; The event and UI font (docs/text-and-scripts.md). Glyph g sits in cell");
  EXPECT_NE(lines[3].find("for glyphs below 100, from CP932"), std::string::npos) << lines[3];
  EXPECT_EQ(lines[6], "(atlas (file \"font.png\") (size 64 32) (cell 18) (per-row 28) (asset 1684))");
  // Six lines come before the atlas form, so glyph g is at index 7 + g.
  const auto glyph = [&](int g) { return lines[7 + static_cast<size_t>(g)]; };
  // Cells are 18 pixels wide and high, 28 to a row: glyph 29 is column 1 of row 1, so (18 18), and
  // 2296 = 82 * 28 is column 0 of row 82, so y = 82 * 18 = 1476. They follow from the glyph number
  // alone and run far past this fixture's 64 by 32 picture.
  EXPECT_EQ(glyph(0), "(glyph 0 \"\xe3\x80\x80\" (sjis 0x8140) (cell 0 0) (left 0) (advance 10))");
  EXPECT_EQ(glyph(1),
            "(glyph 1 \"A\" (sjis 0x8260) (cell 18 0) (left 1) (advance 11)) ; CP932 reads this pair as \xef\xbc\xa1");
  EXPECT_EQ(glyph(5),
            "(glyph 5 \"E\" (sjis 0x8264) (cell 90 0) (left -1) (advance 15)) ; CP932 reads this pair as \xef\xbc\xa5");
  EXPECT_EQ(
      glyph(27),
      "(glyph 27 \"\\\"\" (sjis 0x8168) (cell 486 0) (left 0) (advance 10)) ; CP932 reads this pair as \xe2\x80\x9d");
  EXPECT_EQ(
      glyph(28),
      "(glyph 28 \"\\\\\" (sjis 0x815f) (cell 0 18) (left 1) (advance 11)) ; CP932 reads this pair as \xef\xbc\xbc");
  // The pair has no reading in code page 932, but the glyph is named, so this is a remark in the
  // map and not an error.
  EXPECT_EQ(glyph(29),
            "(glyph 29 \"\xe2\x80\x99\" (sjis 0x857f) (cell 18 18) (left 2) (advance 12)) ; CP932 reads this pair as "
            "nothing (unassigned)");
  // Glyphs from 100 on take their text from code page 932, which (cp932) records. This one is also
  // past the end of the widths table, so it has the defaults 0 and 18.
  EXPECT_EQ(glyph(2296).substr(glyph(2296).find(" (sjis")),
            " (sjis 0x9549) (cell 0 1476) (left 0) (advance 18) (cp932))");
  // Only the first texture becomes the picture, pixel for pixel.
  const std::string rgba = fixtures::checked_output("convert '" + f.out.path("text/font.png") + "' -depth 8 rgba:-");
  EXPECT_EQ(rgba, std::string(f.atlas.begin(), f.atlas.end()));
  EXPECT_EQ(rgba.size(), 64u * 32u * 4u);
}

TEST(TextFamilies, TheGamesReadersTakeWhatWasWritten) {
  const Families& f = families();
  FontAtlas font;
  std::string error;
  ASSERT_TRUE(talk_load_font_atlas(font, f.out.root, error)) << error;
  TalkScript script;
  ASSERT_TRUE(talk_load_script(script, font, f.out.root, "talk_30", error)) << error;
  // The digits in the script's name are hexadecimal.
  EXPECT_EQ(script.state, 0x30);
  ASSERT_EQ(script.ops.size(), 3u);
  EXPECT_EQ(script.ops[0].type, kTalkOpText);
  EXPECT_EQ(script.ops[0].speed, 2);
  EXPECT_EQ(script.ops[0].color, 0xffffffffu);
  EXPECT_EQ(script.ops[1].type, kTalkOpWait);
  EXPECT_EQ(script.ops[1].value, 30);
  EXPECT_EQ(script.ops[2].type, kTalkOpEnd);
  // A to Z are glyphs 1 to 26, so H is 8, E 5, L 12 and O 15; -1 closes the text.
  EXPECT_EQ(script.texts[0], (GlyphText{8, 5, 12, 12, 15, -1}));  // HELLO in the families' font

  BarkIndex barks;
  ASSERT_TRUE(talk_read_bark_index(barks, f.out.root, error)) << error;
  // Keys are the addresses that refer to a bark. (reaction-profile 14 2 ...) comes back as
  // 0x1b3520 + 14 * 140 + 8 = 0x1b3cd0 and (data 0x300000) as itself; the (code 0x11301) use gets
  // no entry.
  const BarkIndex want = {{0x1B3520 + 14 * 140 + 8, "bark_291260"}, {0x300000, "bark_2a1f40"}};
  EXPECT_EQ(barks, want);

  std::map<std::string, std::string> strings;
  lsexp::SexpDocument doc;
  ASSERT_TRUE(lsexp::sexp_load_file(f.out.path("text/strings.sexp"), doc, error)) << error;
  ui_game_text_read(strings, doc);
  // A missing key yields an empty string here, so a lost entry shows up as a failed comparison.
  EXPECT_EQ(strings["str.25bae0"], "AL");
  EXPECT_EQ(strings["str.19b41c"], "HOLE");
}

TEST(TextFamilies, TheTalkToolPlaysTalk30FromTheFamiliesFiles) {
  fixtures::DataFolder d("extract_text_families_talk_tool");
  // The whole folder goes first and five of its files are then replaced. In the other order the
  // fixture's copies could overwrite the families' files, and the tool would not be playing what
  // they wrote.
  fixtures::write_whole_data_folder(d);
  const Families& f = families();
  for (const char* rel :
       {"text/font.sexp", "text/font.png", "text/talk.sexp", "text/strings.sexp", "scripts/talk_30.sexp"})
    d.write(rel, f.file(rel));
  Options o;
  o.data_dir = d.root;
  o.talk = "talk_30";
  o.capture = d.root + "/talk.png";
  o.frames = 103;
  testing::internal::CaptureStdout();
  EXPECT_EQ(talk_run_tool(o), 0);
  // Command 2 is the end, the last of the script's three, reached without a press.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "talk talk_30: 103 frames, 0 presses, pc 2 of 3, ended\n");
}

TEST(TextFamilies, FailuresEndTheFamilyWithOneLine) {
  // change edits the executable before it is opened, change_source the opened source; an empty
  // function means no change. any_file tells whether the failed run leaves files behind.
  struct Case {
    const char* what;
    bool text;
    std::function<void(fixtures::TextXbe&)> change;
    std::function<void(ExtractSource&)> change_source;
    std::string err;
    bool any_file;
  };
  // The text family writes files before it needs the events, so that failure alone leaves some.
  // Glyph 2000 is past the 100 named ones, so only code page 932 could give its text, and 0xFFFF
  // has no reading there. Asset sizes 0 and 8 fail at different steps: reading the asset, then its
  // texture count.
  const Case cases[] = {
      {"no font table",
       true,
       [](fixtures::TextXbe& x) { x.with_data = false; },
       {},
       "text: font_sjis_order is in no section\n",
       false},
      {"no font table (scripts)",
       false,
       [](fixtures::TextXbe& x) { x.with_data = false; },
       {},
       "scripts: font_sjis_order is in no section\n",
       false},
      {"an unreadable glyph (scripts)",
       false,
       [](fixtures::TextXbe& x) { x.put_u16(FONT_SJIS_ORDER_ADDRESS + 2 * 2000, 0xFFFF); },
       {},
       "scripts: glyph 2000 has no Unicode and no CP932 decoding\n",
       false},
      {"no atlas",
       true,
       {},
       [](ExtractSource& s) { s.assets[1684].size = 0; },
       "text: the font atlas (asset 1684): unreadable\n",
       false},
      {"no texture set",
       true,
       {},
       [](ExtractSource& s) { s.assets[1684].size = 8; },
       "text: the font atlas (asset 1684): bad texture count\n",
       false},
      {"no events",
       true,
       [](fixtures::TextXbe& x) { x.with_events = false; },
       {},
       "text: the XBE has no EVENTSEG or .data section\n",
       true},
      {"no events (scripts)",
       false,
       [](fixtures::TextXbe& x) { x.with_events = false; },
       {},
       "scripts: the XBE has no EVENTSEG or .data section\n",
       false},
  };
  for (const Case& c : cases) {
    fixtures::DataFolder disc("extract_text_fail_disc"), out("extract_text_fail_out");
    fixtures::TextXbe x = fixtures::standard_text_xbe();
    // The executable has to be changed before open_text_source takes it, while the asset entries
    // that change_source edits are there only afterwards.
    if (c.change) c.change(x);
    ExtractSource source;
    std::string error;
    ASSERT_TRUE(fixtures::open_text_source(x, disc.root, source, error)) << error;
    if (c.change_source) c.change_source(source);
    const FamilyRun r = run_family(c.text, source, out.root);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    // The summary belongs to a finished run, so a failed one prints nothing to standard output.
    EXPECT_EQ(r.out, "") << c.what;
    // Only regular files count; a folder left empty is the same as nothing written.
    size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out.root)) files += e.is_regular_file();
    EXPECT_EQ(files != 0, c.any_file) << c.what;
  }
}

// Every file below root by its path from there.
std::map<std::string, std::string> files_below(const std::string& root) {
  std::map<std::string, std::string> files;
  // Folders themselves are left out. Comparing two of these maps catches missing, extra and
  // changed files alike.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[std::filesystem::relative(e.path(), root).string()] = read_file(e.path().string());
  return files;
}

// Both families on one output, as the driver runs them: the scripts family
// takes the text family's glyph table and arrays, and writes what it writes
// alone; reads of another executable are not taken.
TEST(TextFamilies, TheScriptsFamilyTakesTheTextFamilysReadsOfItsExecutable) {
  const Families& f = families();
  fixtures::DataFolder out("extract_text_families_one_output");
  // One output for both calls is what lets the reads pass on; run_family would give each call its
  // own.
  ExtractOutput output;
  output.root = out.root;
  FamilyManifest text, scripts;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(write_text_family(f.source, output, text));
  ASSERT_NE(output.text_scripts_reads, nullptr);
  ASSERT_TRUE(write_scripts_family(f.source, output, scripts));
  // One capture spans both calls, so the two summaries follow each other in the order of the runs.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), f.text.out + f.scripts.out);
  EXPECT_EQ(output.text_scripts_reads, nullptr);  // taken
  EXPECT_EQ(text.forms, f.text.manifest.forms);
  EXPECT_EQ(scripts.forms, f.scripts.manifest.forms);
  EXPECT_EQ(files_below(out.root), files_below(f.out.root));

  // Reads of another executable, however alike, are not taken: here empty.
  fixtures::DataFolder other_disc("extract_text_families_other_disc");
  ExtractSource other;
  std::string error;
  ASSERT_TRUE(fixtures::open_text_source(fixtures::standard_text_xbe(), other_disc.root, other, error)) << error;
  ExtractOutput mixed;
  // other has the same contents as f.source but is a different object, and the reads carry its
  // address. Their tables are empty, so if the scripts family took them its output would differ
  // from the shared run's.
  mixed.text_scripts_reads = std::make_shared<TextScriptsReads>(TextScriptsReads{&other.xbe, {}, {}});
  fixtures::DataFolder alone("extract_text_families_alone_out");
  mixed.root = alone.root;
  FamilyManifest again;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(write_scripts_family(f.source, mixed, again));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), f.scripts.out);
  EXPECT_EQ(again.forms, f.scripts.manifest.forms);
  // The shared run's folder also holds text/, which a scripts run alone doesn't write.
  std::map<std::string, std::string> scripts_files;
  for (const auto& [path, bytes] : files_below(f.out.root))
    if (path.rfind("scripts/", 0) == 0) scripts_files[path] = bytes;
  EXPECT_EQ(files_below(alone.root), scripts_files);
}

// The reads one run's text family leaves are that run's alone: an output
// that comes to the driver holding some, even of this very executable (an
// earlier run on another disc whose image sat at the same address), has
// them dropped, and the scripts family reads its own.
TEST(TextFamilies, TheDriverTakesNoReadsIntoARunNorKeepsThemAfter) {
  const Families& f = families();
  fixtures::DataFolder out("extract_text_families_driver_out");
  ExtractOutput output;
  output.root = out.root;
  // These reads carry the address of the very image being run, so the address can't tell them from
  // good ones. They are empty, and scripts equal to the shared run's show that the driver dropped
  // them first.
  output.text_scripts_reads = std::make_shared<TextScriptsReads>(TextScriptsReads{&f.source.xbe, {}, {}});
  std::string error;
  testing::internal::CaptureStdout();
  const bool ok = import_run_extract(f.source, output, {"scripts"}, nullptr, error);
  // The text is thrown away, but the call ends the capture, which has to happen before ASSERT_TRUE
  // can leave the test.
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok) << error;
  std::map<std::string, std::string> ours, alone;
  for (const auto& [path, bytes] : files_below(out.root))
    if (path.rfind("scripts/", 0) == 0) ours[path] = bytes;
  for (const auto& [path, bytes] : files_below(f.out.root))
    if (path.rfind("scripts/", 0) == 0) alone[path] = bytes;
  EXPECT_EQ(ours, alone);

  // A run of both families leaves none behind either.
  fixtures::DataFolder both("extract_text_families_driver_both");
  // The same output object goes in again with only its root changed, this time with the text
  // family leaving reads for the scripts family.
  output.root = both.root;
  testing::internal::CaptureStdout();
  const bool both_ok = import_run_extract(f.source, output, {"text", "scripts"}, nullptr, error);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(both_ok) << error;
  EXPECT_EQ(output.text_scripts_reads, nullptr);
}

}  // namespace text_families_test
