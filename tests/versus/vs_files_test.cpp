// Stored versus builds: the exact file text, the reading rules, the listing's
// order and skips, replacing and deleting, and a failed write that must leave
// the earlier file whole. A python writer made from the format's piece table
// is the second oracle of the text.
#include "src/versus/vs_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/run_command.h"

namespace {

// The spacing and line breaks are part of what is compared. The weapons stand in the order arm_a,
// arm_b, back_a, back_b, with (-1 0) for the empty back_a, and a name without glyphs is written as
// its bare word, (pilot).
constexpr char kExample[] =
    "(vs-save (version 1) (written 1700000000)\n"
    "  (mech 12 4 30) (chip-name 5 6) (pilot)\n"
    "  (body 3 0) (leg 7 -2) (chip 1 5) (weapons (10 0) (11 3) (-1 0) (20 1))\n"
    " (color 4) (sticker 17) (option 2 -1 -1 -1 -1 -1 -1 -1 -1 -1)\n"
    " (buttons 0 0 0 5 4 1 3 7 6 0 2))\n";

BuildPart part(int16_t id, int8_t tune) {
  BuildPart p;
  p.id = id;
  p.tune = tune;
  return p;
}

// Fields not set here keep the defaults of VsSave, and kExample depends on them: glyphs left at -1
// end mech after three values and leave pilot empty, and the default buttons give the eleven
// numbers of the last line. The name picks the file and is not in the text.
VsSave example_save(const std::string& name = "example") {
  VsSave s;
  s.name = name;
  s.written = 1700000000;
  s.mech[0] = 12, s.mech[1] = 4, s.mech[2] = 30;
  s.chip_name[0] = 5, s.chip_name[1] = 6;
  s.build.body = part(3, 0);
  s.build.leg = part(7, -2);
  s.build.chip = part(1, 5);
  s.build.arm_a = part(10, 0);
  s.build.arm_b = part(11, 3);
  s.build.back_a = part(-1, 0);
  s.build.back_b = part(20, 1);
  s.build.color = 4;
  s.build.sticker = 17;
  std::fill(std::begin(s.build.option), std::end(s.build.option), int16_t{-1});
  s.build.option[0] = 2;
  return s;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The name and the ok flag are left out, so callers check them separately. The build is compared
// as raw bytes, which takes in unused_00 as well, a member that the file doesn't store.
bool same_save(const VsSave& a, const VsSave& b) {
  return a.written == b.written && std::memcmp(&a.build, &b.build, sizeof a.build) == 0 &&
         std::equal(a.mech, a.mech + kVsMechGlyphs, b.mech) &&
         std::equal(a.chip_name, a.chip_name + kVsChipGlyphs, b.chip_name) &&
         std::equal(a.pilot, a.pilot + kVsPilotGlyphs, b.pilot) &&
         std::equal(a.buttons, a.buttons + kVsButtons, b.buttons);
}

std::vector<std::string> names_of(const std::vector<VsSave>& list) {
  std::vector<std::string> names;
  for (const VsSave& s : list) names.push_back(s.name);
  return names;
}

TEST(VsFiles, ExampleIsWrittenByteForByteAndReadsBack) {
  fixtures::DataFolder saves("vs_example");
  const SaveStore store{saves.root};
  std::string error;
  ASSERT_TRUE(vs_write_save(store, example_save(), error)) << error;
  const std::string bytes = read_file(saves.path("vs/example.sexp"));
  EXPECT_EQ(bytes, kExample);
  // The length is checked apart from the text, so an edit that changes kExample and the writer
  // alike is still noticed when it adds or drops a byte.
  EXPECT_EQ(bytes.size(), 252u);
  EXPECT_FALSE(std::filesystem::exists(saves.path("vs/example.sexp.tmp")));

  std::vector<VsSave> list;
  vs_list_saves(list, store);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "example");
  EXPECT_TRUE(list[0].ok);
  EXPECT_TRUE(same_save(list[0], example_save()));
  EXPECT_EQ(list[0].build.leg.tune, -2);
}

// Written, listed and written again into a second folder: the same bytes,
// file by file, for names that are full, empty or cut short by a -1.
TEST(VsFiles, ListAndWriteAgainIsByteIdentical) {
  fixtures::DataFolder first("vs_round_a");
  fixtures::DataFolder second("vs_round_b");
  std::vector<VsSave> builds = {example_save("a"), example_save("b"), example_save("c")};
  // A name that fills its array has no end mark, so the writer must stop at the array's size and
  // the reader must accept that many glyphs.
  std::fill(std::begin(builds[1].mech), std::end(builds[1].mech), int16_t{7});  // no -1 at all
  std::fill(std::begin(builds[1].pilot), std::end(builds[1].pilot), int16_t{300});
  builds[1].written = 5;
  builds[1].buttons[4] = 7;
  // The -1 comes first, so the 4 and 30 still behind it are not written, and the build reads back
  // with every mech glyph at -1.
  builds[2].mech[0] = -1;         // the word alone
  builds[2].build.unused_00 = 9;  // not stored
  builds[2].written = -3;
  std::string error;
  for (const VsSave& s : builds) ASSERT_TRUE(vs_write_save(SaveStore{first.root}, s, error)) << error;

  std::vector<VsSave> list;
  vs_list_saves(list, SaveStore{first.root});
  // Earlier times come first: -3 for c, 5 for b, 1700000000 for a. The checks on list[0] and
  // list[1] further down rely on this order.
  EXPECT_EQ(names_of(list), (std::vector<std::string>{"c", "b", "a"}));
  for (const VsSave& s : list) {
    EXPECT_TRUE(s.ok) << s.name;
    EXPECT_EQ(s.build.unused_00, 0);
    ASSERT_TRUE(vs_write_save(SaveStore{second.root}, s, error)) << error;
    EXPECT_EQ(read_file(second.path("vs/" + s.name + ".sexp")), read_file(first.path("vs/" + s.name + ".sexp")));
  }
  EXPECT_TRUE(std::equal(list[1].mech, list[1].mech + kVsMechGlyphs, builds[1].mech));
  EXPECT_TRUE(std::equal(list[1].pilot, list[1].pilot + kVsPilotGlyphs, builds[1].pilot));
  EXPECT_TRUE(std::all_of(std::begin(list[0].mech), std::end(list[0].mech), [](int16_t g) { return g == -1; }));
  EXPECT_NE(read_file(first.path("vs/c.sexp")).find(" (mech) "), std::string::npos);
}

// The glyphs are 12, 4, 30, -1, 40. Writing stops at the -1, so the 40 never reaches the text and
// its place reads back as -1.
TEST(VsFiles, GlyphsAfterAMiddleEndAreLost) {
  VsSave s = example_save();
  s.mech[4] = 40;  // after the -1 at 3
  VsSave back;
  ASSERT_TRUE(vs_read_save_text(vs_save_text(s), back));
  EXPECT_EQ(back.mech[2], 30);
  EXPECT_EQ(back.mech[4], -1);
}

// Changes the first match only. A missing piece is reported and the text returned unchanged, so a
// mistyped case can't pass unnoticed as a test of the plain example. It uses EXPECT because ASSERT
// can't be used in a function that returns a value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// One reading case; what names it in the failure message, since the cases share a single loop.
struct TextCase {
  const char* what;
  std::string text;
  bool ok;
};

// Each case but the empty one is the example with one change, so a wrong result points at one
// rule. Leaving out the buttons is fine, but a list of ten is refused. Unknown words and a part's
// third value are passed over, while a missing leg, a part with one value or a value of the wrong
// form fails the whole text.
TEST(VsFiles, ReadingRules) {
  const std::string ex = kExample;
  const std::string buttons = " (buttons 0 0 0 5 4 1 3 7 6 0 2)";
  // The first three button numbers may be outside the slot range, as 9 and -4 show, while 8 and -1
  // further along are refused. Nine mech glyphs are the limit, yet pilot takes ten. In the
  // unparsable case the first match is the end of the weapons line, not of the file; the missing
  // bracket leaves the form open all the same.
  const std::vector<TextCase> cases = {
      {"the example", ex, true},
      {"no buttons", replaced(ex, buttons, ""), true},
      {"ten buttons", replaced(ex, buttons, " (buttons 0 0 0 5 4 1 3 7 6 0)"), false},
      {"button slot 8", replaced(ex, buttons, " (buttons 0 0 0 5 4 1 3 7 8 0 2)"), false},
      {"button slot -1", replaced(ex, buttons, " (buttons 0 0 0 -1 4 1 3 7 6 0 2)"), false},
      {"control is not a slot", replaced(ex, buttons, " (buttons 9 -4 2 5 4 1 3 7 6 0 2)"), true},
      {"three options", replaced(ex, "(option 2 -1 -1 -1 -1 -1 -1 -1 -1 -1)", "(option 2 -1 -1)"), false},
      {"ten mech glyphs", replaced(ex, "(mech 12 4 30)", "(mech 1 2 3 4 5 6 7 8 9 10)"), false},
      {"nine mech glyphs", replaced(ex, "(mech 12 4 30)", "(mech 1 2 3 4 5 6 7 8 9)"), true},
      {"ten pilot glyphs", replaced(ex, "(pilot)", "(pilot 1 2 3 4 5 6 7 8 9 10)"), true},
      {"body with a third value", replaced(ex, "(body 3 0)", "(body 3 0 9)"), true},
      {"body with one value", replaced(ex, "(body 3 0)", "(body 3)"), false},
      {"no leg", replaced(ex, "(leg 7 -2)", ""), false},
      {"version 2", replaced(ex, "(version 1)", "(version 2)"), false},
      {"no version", replaced(ex, "(version 1)", ""), false},
      {"second form", ex + "(vs-save)\n", false},
      {"other head", replaced(ex, "(vs-save", "(vs-load"), false},
      {"unparsable", replaced(ex, "))\n", ")\n"), false},
      {"quoted value", replaced(ex, "(color 4)", "(color \"4\")"), false},
      {"list value", replaced(ex, "(sticker 17)", "(sticker (17))"), false},
      {"partial number", replaced(ex, "(sticker 17)", "(sticker 17x)"), false},
      {"three weapons", replaced(ex, " (20 1))", ")"), false},
      {"weapon atom", replaced(ex, "(20 1)", "20"), false},
      {"weapon of one value", replaced(ex, "(20 1)", "(20)"), false},
      {"other words ignored", replaced(ex, "(pilot)", "(pilot) (colour 9) (notes \"x\")"), true},
      {"empty", "", false},
  };
  for (const TextCase& c : cases) {
    VsSave s;
    EXPECT_EQ(vs_read_save_text(c.text, s), c.ok) << c.what;
  }
}

TEST(VsFiles, FieldsInAnyOrderFirstMatchWinsNumbersNarrowed) {
  // The numbers follow C notation: 010 is 8 and 0x10 is 16. Values too wide for their field wrap:
  // 70000 - 65536 = 4464 for the 16-bit id, and 200 - 256 = -56 for the 8-bit tune. The version
  // stands last and is still found, and the absent buttons become the defaults.
  const std::string text =
      "(vs-save (option 0 0 0 0 0 0 0 0 0 0x10) (weapons (1 2) (3 4) (5 6) (7 8)) (color 010) (color 5)"
      " (sticker -1) (chip 1 1) (leg 2 2) (body 70000 200) (pilot 1) (chip-name) (mech) (written 12)"
      " (version 1))";
  VsSave s;
  ASSERT_TRUE(vs_read_save_text(text, s));
  EXPECT_EQ(s.build.color, 8);  // octal, the first color
  EXPECT_EQ(s.build.option[9], 16);
  EXPECT_EQ(s.build.body.id, static_cast<int16_t>(70000 - 65536));
  EXPECT_EQ(s.build.body.tune, -56);
  EXPECT_EQ(s.build.back_b.tune, 8);
  EXPECT_EQ(s.written, 12);
  EXPECT_TRUE(std::equal(s.buttons, s.buttons + kVsButtons, vs_default_buttons));
}

// Files are ordered by time, then by name. The two unreadable ones count as time 0 and come first,
// early has 1, and the rest share 1700000000 and so go a, ab, b, link. Unreadable files are listed
// with ok false, while another ending, a folder and a pipe are left out. The suffix is matched
// with its case, so x.SEXP is not listed.
TEST(VsFiles, ListingSkipsAndOrders) {
  fixtures::DataFolder saves("vs_listing");
  const SaveStore store{saves.root};
  VsSave s = example_save();
  for (const char* name : {"b", "ab", "a"}) saves.write(std::string("vs/") + name + ".sexp", vs_save_text(s));
  s.written = 1;
  saves.write("vs/early.sexp", vs_save_text(s));
  saves.write("vs/x.SEXP", kExample);
  saves.write("vs/x.sexp.tmp", kExample);
  saves.write("vs/empty.sexp", "");
  // The version is checked before the time is taken, whatever their order in the text. Otherwise
  // 1800000000 would put this file last instead of second.
  saves.write("vs/late.sexp",
              replaced(kExample, "(version 1) (written 1700000000)", "(written 1800000000) (version 2)"));
  std::filesystem::create_directories(saves.path("vs/folder.sexp"));
  // A link to a regular file is followed and listed under its own name, with the contents of
  // a.sexp.
  std::filesystem::create_symlink(saves.path("vs/a.sexp"), saves.path("vs/link.sexp"));
  // Opening a pipe for reading waits for a writer, so a listing that tried to read this one would
  // hang the test.
  ASSERT_EQ(::mkfifo(saves.path("vs/pipe.sexp").c_str(), 0600), 0);

  std::vector<VsSave> list(3);  // replaced, not appended to
  vs_list_saves(list, store);
  EXPECT_EQ(names_of(list), (std::vector<std::string>{"empty", "late", "early", "a", "ab", "b", "link"}));
  const std::vector<bool> ok = {false, false, true, true, true, true, true};
  // The bounds cover both lists because the name check above is an EXPECT, which lets the test go
  // on with a list of another length.
  for (size_t i = 0; i < list.size() && i < ok.size(); ++i) EXPECT_EQ(list[i].ok, ok[i]) << list[i].name;
  EXPECT_EQ(list[1].written, 0);  // failed before its time was read

  vs_list_saves(list, SaveStore{saves.path("nowhere")});
  EXPECT_TRUE(list.empty());
}

TEST(VsFiles, WriteReplacesDeleteRemovesOnce) {
  fixtures::DataFolder saves("vs_replace");
  const SaveStore store{saves.path("deeper/saves")};  // missing parents are made
  VsSave s = example_save("keep");
  std::string error;
  ASSERT_TRUE(vs_write_save(store, s, error)) << error;
  s.written = 42;
  ASSERT_TRUE(vs_write_save(store, s, error)) << error;
  EXPECT_EQ(read_file(vs_save_path(store.folder, "keep")), vs_save_text(s));
  EXPECT_TRUE(vs_delete_save(store, "keep"));
  EXPECT_FALSE(vs_delete_save(store, "keep"));
  // This folder is empty, and std::filesystem::remove would delete it, so the refusal has to come
  // from a check that the path is a file.
  std::filesystem::create_directories(vs_save_path(store.folder, "folder"));
  EXPECT_FALSE(vs_delete_save(store, "folder"));
  EXPECT_TRUE(std::filesystem::exists(vs_save_path(store.folder, "folder")));
  EXPECT_TRUE(error.empty());
}

// Tests run as root, where a read-only folder writes anyway; a folder in the
// temporary's place stops the write before anything is written.
TEST(VsFiles, FailedWriteLeavesTheEarlierFileWhole) {
  fixtures::DataFolder saves("vs_fail");
  const SaveStore store{saves.root};
  VsSave s = example_save("held");
  std::string error;
  ASSERT_TRUE(vs_write_save(store, s, error)) << error;
  // Writing a file below held.sexp.tmp turns that name into a folder with something in it, which
  // can be neither opened for writing nor removed like a plain file. The error still names the
  // final path, not the temporary.
  saves.write("vs/held.sexp.tmp/inside", "x");
  s.written = 99;
  EXPECT_FALSE(vs_write_save(store, s, error));
  EXPECT_EQ(error, "can't write " + vs_save_path(store.folder, "held"));
  // kExample fits although the name is held, since the text carries no name.
  EXPECT_EQ(read_file(vs_save_path(store.folder, "held")), kExample);
}

// The python writer, fed the same builds as numbers.
TEST(VsFiles, MatchesTheModelWriter) {
  std::vector<VsSave> builds = {example_save()};
  VsSave wide = example_save();
  // Gives -20, -13, -6, 1, 8 and so on. The formula never yields -1 by itself, so the end mark set
  // at index 5 below is what cuts the name, after five glyphs.
  for (int i = 0; i < kVsPilotGlyphs; ++i) wide.pilot[i] = static_cast<int16_t>(-20 + 7 * i);
  wide.pilot[5] = -1;
  wide.mech[0] = -1;
  // Needs more than 32 bits, so a time narrowed on its way to the text would show. The chip and
  // option values below sit at the limits of their 8-bit and 16-bit types.
  wide.written = -9000000000LL;
  wide.build.chip = part(-32768, -128);
  wide.build.option[7] = 32767;
  for (int i = 0; i < kVsButtons; ++i) wide.buttons[i] = i % 8;
  builds.push_back(wide);
  std::string input;
  std::string expected;
  // Every array is passed whole, with whatever stands behind a -1, so the model has to find the
  // end of a name by itself. The order of the numbers is the only link between this loop and the
  // script; a field added here must be added there at the same place.
  for (const VsSave& s : builds) {
    std::ostringstream line;
    line << s.written;
    for (int16_t g : s.mech) line << ' ' << g;
    for (int16_t g : s.chip_name) line << ' ' << g;
    for (int16_t g : s.pilot) line << ' ' << g;
    // The tune is widened to int before printing, because a stream would write an int8_t as a
    // character.
    for (const BuildPart* p :
         {&s.build.body, &s.build.leg, &s.build.chip, &s.build.arm_a, &s.build.arm_b, &s.build.back_a, &s.build.back_b})
      line << ' ' << p->id << ' ' << int{p->tune};
    line << ' ' << s.build.color << ' ' << s.build.sticker;
    for (int16_t o : s.build.option) line << ' ' << o;
    for (int32_t b : s.buttons) line << ' ' << b;
    input += line.str() + "\n";
    expected += vs_save_text(s);
  }
  EXPECT_EQ(fixtures::checked_output(fixtures::python_script("tests/versus/vs_save_model.py"), input), expected);
}

}  // namespace
