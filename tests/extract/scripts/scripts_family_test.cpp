// The scripts family's own pieces: trigger and policy lines from the event
// policy table, actor and background names, and a file that can't be written
// (the files after it left as they were) or arrays not found (no file made
// ahead left).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/text_xbe.h"
#include "tools/extract/scripts/scripts_family.h"

namespace scripts_family_test {

// One row of the policy table in the order of its offsets: three words fill 0 to 11, the bytes 12
// to 29, then the music at 30 and the volume at 32.
struct Row {
  uint32_t state, from, to;
  uint8_t bytes[18];  // offsets 12 to 29
  int16_t music;
  float volume;
};

// Writes the row field by field at its offsets, so padding in the C++ struct can't leak into the
// image. It must run before the image is built from x.
void put_row(fixtures::TextXbe& x, uint32_t index, const Row& r) {
  const uint32_t a = EVENT_POLICY_ADDRESS + EVENT_POLICY_ROW_SIZE * index;
  x.put_u32(a, r.state);
  x.put_u32(a + 4, r.from);
  x.put_u32(a + 8, r.to);
  for (uint32_t i = 0; i < 18; ++i) x.put_u8(a + 12 + i, r.bytes[i]);
  // The cast keeps the bit pattern: a music of -1 is stored as 0xFFFF.
  x.put_u16(a + 30, static_cast<uint16_t>(r.music));
  uint32_t v;
  // Copies the float's bits, as a conversion to an integer would turn 0.7 into 0.
  std::memcpy(&v, &r.volume, 4);
  x.put_u32(a + 32, v);
}

// A file that can't be opened reads as an empty string, so a check for non-empty text also shows
// that the file exists.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ScriptsFamily, TriggerAndPolicyLines) {
  fixtures::TextXbe x = fixtures::standard_text_xbe();
  //             first last rep  pred  tour stage rule night en  pad  bg    cast...               pad
  put_row(x, 3, {0x31, 0x40, 0x41, {3, 3, 0, 0xFF, 55, 3, 27, 1, 0, 0, 6, 4, 30, 0xFF, 2, 0xFF, 0xFF, 0}, 202, 0.7f});
  // Tournament 56, area 4, rule 28 and night 2 are each one above row 3's values, which do print;
  // here they are left out. With 0xFF as background and first cast byte, the row gets no policy
  // line.
  put_row(x, 7, {0x31, 0x50, 0x51, {2, 5, 0xFF, 74, 56, 4, 28, 2, 1, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 12, 1.0f});
  // Predicate 75 is left out where row 7's 74 prints. A 0 still prints for repeat, tournament,
  // area, rule and night, while a needs range of 0 to 0 gives no form.
  put_row(x, 9, {0x32, 0x60, 0x61, {0, 0, 7, 75, 0, 0, 0, 0, 1, 0, 2, 27, 28, 0, 0, 0, 0, 0}, -1, 0.5f});
  fixtures::DataFolder disc("extract_scripts_family_disc"), out("extract_scripts_family_out");
  ExtractSource source;
  std::string error;
  ASSERT_TRUE(fixtures::open_text_source(x, disc.root, source, error)) << error;
  ExtractOutput output;
  output.root = out.root;
  FamilyManifest manifest;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(write_scripts_family(source, output, manifest));
  testing::internal::GetCapturedStdout();
  const std::string t31 = read_file(out.path("scripts/talk_31.sexp"));
  // Rows 3 and 7 share state 0x31, so both land in this script, in row order. The cast of row 3
  // ends at its first 0xFF: the 2 behind it isn't listed. Actor 30 has no name and prints as a
  // number, and 0.7f takes nine digits.
  EXPECT_NE(t31.find("(script talk_31 (address 0xdb9548) (commands 2) (state 0x31)\n"
                     "  (trigger 3 (from 0x40) (to 0x41) (help-only) (needs 3) (repeat 0) (tournament 55) (area 3) "
                     "(rule 27) (night 1))\n"
                     "  (policy (background none) (cast dj 30) (music shuffled) (volume 0.699999988))\n"
                     "  (trigger 7 (from 0x50) (to 0x51) (needs-range 2 5) (repeatable) (predicate 74))\n"
                     "  (label page-0)\n"),
            std::string::npos)
      << t31;
  // The six cast bytes are 27, 28 and four zeros, and zero is a real actor, yuki. The seventh zero
  // in the row is padding.
  const std::string t32 = read_file(out.path("scripts/talk_32.sexp"));
  EXPECT_NE(t32.find("  (trigger 9 (from 0x60) (to 0x61) (repeat 7) (tournament 0) (area 0) (rule 0) (night 0))\n"
                     "  (policy (background shop) (cast board 28 yuki yuki yuki yuki) (music keep) (volume 0.5))\n"),
            std::string::npos)
      << t32;
  // Rows naming no state of a script give it nothing.
  EXPECT_EQ(read_file(out.path("scripts/talk_33.sexp")).find("(trigger"), std::string::npos);
}

TEST(ScriptsFamily, ActorAndCastNames) {
  // A name is the file name without its folder, its extension, a leading "talk_" or "sht_" and a
  // trailing "_tex". An empty name, or an index outside the list such as -1 or 4, gives the index
  // as text.
  std::vector<AssetEntry> assets(4);
  assets[0].disc_path = "d:\\media\\talk\\talk_guide_tex.img";
  assets[1].disc_path = "d:\\media\\sht_face1.img";
  assets[2].disc_path = "d:\\media\\x\\";
  assets[3].disc_path = "d:\\_tex.img";  // too short to lose its "_tex"
  const std::pair<int32_t, std::string> cases[] = {{0, "guide"}, {1, "face1"}, {2, "2"},
                                                   {3, "_tex"},  {-1, "-1"},   {4, "4"}};
  for (const auto& [index, name] : cases) EXPECT_EQ(cook_script_actor_name(assets, index), name) << index;

  // Three actors of one name: the name, then with "2", then with "22".
  fixtures::TextXbe x = fixtures::standard_text_xbe();
  x.put_u32(0x1C42E8 + 40 * 20, 1700 + 17);  // another "nin"
  fixtures::DataFolder disc("extract_scripts_cast_disc");
  ExtractSource source;
  std::string error;
  ASSERT_TRUE(fixtures::open_text_source(x, disc.root, source, error)) << error;
  // Names are settled in index order: 17 keeps "nin", 18 finds it used and becomes "nin2", and 20
  // finds both used and becomes "nin22".
  const std::vector<std::string> cast = cook_script_cast_names(source);
  ASSERT_EQ(cast.size(), 28u);
  EXPECT_EQ(cast[17], "nin");
  EXPECT_EQ(cast[18], "nin2");
  EXPECT_EQ(cast[20], "nin22");
  EXPECT_EQ(cast[19], "mask");
  EXPECT_EQ(cast[27], "board");
}

TEST(ScriptsFamily, AFileThatCantBeWrittenEndsTheFamily) {
  fixtures::DataFolder disc("extract_scripts_unwritable_disc"), out("extract_scripts_unwritable_out");
  ExtractSource source;
  std::string error;
  ASSERT_TRUE(fixtures::open_text_source(fixtures::standard_text_xbe(), disc.root, source, error)) << error;
  // Writing a file inside it makes bio.sexp a folder, and a folder can't be opened as an output
  // file.
  out.write("scripts/bio.sexp/blocker", "");  // a folder where the file goes
  out.write("scripts/talk_30.sexp", "older");
  ExtractOutput output;
  output.root = out.root;
  FamilyManifest manifest;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_scripts_family(source, output, manifest));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "scripts: can't write " + out.root + "/scripts/bio.sexp\n");
  // The manifest keeps the form of the file finished before the failure, so a caller can't take a
  // false return to mean an empty manifest.
  EXPECT_EQ(manifest.forms, (std::vector<std::string>{"(scripts (file \"scripts/bark.sexp\") (scripts 2))"}));
  // The files after the one that failed are as they were: none new, an
  // older one unchanged.
  EXPECT_NE(read_file(out.root + "/scripts/bark.sexp"), "");
  EXPECT_FALSE(std::filesystem::exists(out.root + "/scripts/maker.sexp"));
  EXPECT_FALSE(std::filesystem::exists(out.root + "/scripts/talk_31.sexp"));
  EXPECT_EQ(read_file(out.root + "/scripts/talk_30.sexp"), "older");
}

TEST(ScriptsFamily, ArraysNotFoundLeaveTheFolderAsItWas) {
  // The files are made while the arrays are looked for: none may stay.
  fixtures::DataFolder disc("extract_scripts_no_events_disc"), out("extract_scripts_no_events_out");
  fixtures::TextXbe x = fixtures::standard_text_xbe();
  // Must be set before open_text_source, which takes x to make the source. The open still
  // succeeds; the lack shows up once the family looks for its arrays.
  x.with_events = false;
  ExtractSource source;
  std::string error;
  ASSERT_TRUE(fixtures::open_text_source(x, disc.root, source, error)) << error;
  out.write("scripts/talk_30.sexp", "older");
  ExtractOutput output;
  output.root = out.root;
  FamilyManifest manifest;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_scripts_family(source, output, manifest));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "scripts: the XBE has no EVENTSEG or .data section\n");
  // Unlike a failed write, this failure comes before any file is finished, so no form is recorded.
  EXPECT_TRUE(manifest.forms.empty());
  std::vector<std::string> left;
  // Lists whatever is in the folder, so a leftover of any name would fail the comparison, not just
  // a script file.
  for (const auto& e : std::filesystem::directory_iterator(out.root + "/scripts"))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"talk_30.sexp"});
  EXPECT_EQ(read_file(out.root + "/scripts/talk_30.sexp"), "older");
}

}  // namespace scripts_family_test
