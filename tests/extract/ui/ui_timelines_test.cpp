// The sprite-player timelines over a synthetic executable: the whole text
// of one file, the command forms, part sprites through the registry, the
// failing file, and the UI kit's load_timeline reading both files.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <string>

#include "src/ui/timelines.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/family_run.h"
#include "tests/fixtures/ui_game.h"
#include "tests/ui/ui_pack_fixture.h"
#include "tools/extract/ui/ui_timelines.h"

namespace ui_timelines_test {

// The pieces of the synthetic player sit apart so no table runs into the next: four 8-byte rows at
// FRAMES, four command lists 0x40 bytes apart from LISTS, then the commands' data. HEADER has to
// be 0x404350, the address the expected text prints as the timeline's va.
constexpr uint32_t HEADER = 0x404350, PARTS = 0x400048, FRAMES = 0x405000, LISTS = 0x405100, DATA = 0x405400;
// Both addresses lie past the registry's own rows, whose last is 0x3E0000 + 4 * 3762 = 0x3E3AC8.
// So RECT_SHARED belongs only to the ids given it below, and RECT_NONE to no id, which must come
// out as sprite -1.
constexpr uint32_t RECT_SHARED = 0x3F0000, RECT_NONE = 0x3F0100;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

fixtures::UiGame timeline_game() {
  fixtures::UiGame g;
  auto& x = g.x;
  // Each id first gets an address of its own, so an address leads back to one id: 0x3E0198 is id
  // 102.
  for (int32_t id = 0; id < 3763; ++id)
    x.put_u32(0x276598 + 8 * static_cast<uint32_t>(id), 0x3E0000 + 4 * static_cast<uint32_t>(id));
  x.put_u32(0x276598 + 8 * 7, RECT_SHARED);
  x.put_u32(0x276598 + 8 * 9, RECT_SHARED);  // the higher id wins the address
  x.put_u32(HEADER + 0x00, 3);
  // The negative halfwords check signed reading: taken as unsigned, -2 would print as 65534 and
  // the stage's -20 as 65516.
  x.put_u16(HEADER + 0x04, static_cast<uint16_t>(-2));
  x.put_u16(HEADER + 0x06, 10);
  x.put_u16(HEADER + 0x08, static_cast<uint16_t>(-20));
  x.put_u16(HEADER + 0x0A, 30);
  x.put_u32(HEADER + 0x0C, 4);
  x.put_u32(HEADER + 0x14, FRAMES);
  // Seven parts are written and expected although the header's define count is 3, so the parts
  // list must not be cut to that count.
  for (uint32_t j = 0; j < 7; ++j) {
    // Part 0 takes the shared address (sprite 9), part 1 the unregistered one (sprite -1), and
    // part j from 2 on the address of id 100 + j, so part 2 shows sprite 102.
    x.put_u32(PARTS + 12 * j, j == 0 ? RECT_SHARED : j == 1 ? RECT_NONE : 0x3E0000 + 4 * (100 + j));
    x.put_u32(PARTS + 12 * j + 4, 50 + j);
    x.put_u32(PARTS + 12 * j + 8, j + 1);
  }
  // Frames 1 and 2 hold a zero and a negative count; both must print as an empty frame, without
  // reading a list.
  const int16_t counts[] = {4, 0, -1, 3};
  for (uint32_t i = 0; i < 4; ++i) {
    x.put_u16(FRAMES + 8 * i, static_cast<uint16_t>(counts[i]));
    x.put_u32(FRAMES + 8 * i + 4, LISTS + 0x40 * i);
  }
  // Frame 0: a place, then play, stop and event 5.
  const uint32_t place = DATA, play = DATA + 0x80, stop = DATA + 0x84, event = DATA + 0x88;
  // A list entry is two words, the command's kind and the address of its data. Kind 1 is a place,
  // kind 4 is told apart by its data word, and kind 7 is a background.
  x.put_u32(LISTS + 0, 1);
  x.put_u32(LISTS + 4, place);
  x.put_u32(LISTS + 8, 4);
  x.put_u32(LISTS + 12, play);
  x.put_u32(LISTS + 16, 4);
  x.put_u32(LISTS + 20, stop);
  x.put_u32(LISTS + 24, 4);
  x.put_u32(LISTS + 28, event);
  // The data word decides the form: 6 prints as (play), 7 as (stop), and 5 as (event 5).
  x.put_u32(play, 6);
  x.put_u32(stop, 7);
  x.put_u32(event, 5);
  x.put_u32(place, 2);
  x.put_u32(place + 4, 3);
  x.put_u8(place + 8, 1);
  // The matrix, the colour and the added colour in one array. The record keeps x and y between
  // them, at bytes 28 and 32, so m[0..3] go to bytes 12 to 27 and m[4..11] to bytes 36 to 67. The
  // record thus ends before the play word at 0x80.
  const float m[12] = {2, 0, 0, 0.5f, 1, 1, 1, 0.25f, 0, 0, 0, 0.1f};
  for (uint32_t k = 0; k < 4; ++k) x.put_u32(place + 12 + 4 * k, bits(m[k]));
  x.put_u32(place + 28, static_cast<uint32_t>(-16));
  x.put_u32(place + 32, 240);
  for (uint32_t k = 0; k < 8; ++k) x.put_u32(place + 36 + 4 * k, bits(m[4 + k]));
  // Frame 3: two backgrounds and a command of another kind.
  const uint32_t l3 = LISTS + 0xC0, bg = DATA + 0x90, bg0 = DATA + 0x94;
  x.put_u32(l3 + 0, 7);
  x.put_u32(l3 + 4, bg);
  x.put_u32(l3 + 8, 7);
  x.put_u32(l3 + 12, bg0);
  // Kind 9 has no form of its own and prints as its number and raw address. Nothing is put at
  // 0x406000, as only the address is expected in the text.
  x.put_u32(l3 + 16, 9);
  x.put_u32(l3 + 20, 0x406000);
  // The expected colour is 0x102, the four bytes taken with the first as the highest; a
  // little-endian read of the word would print 0x2010000.
  x.put_u32(bg, 0x02010000);  // bytes 00 00 01 02
  x.put_u32(bg0, 0);
  return g;
}

// The members' order matters: work is declared first, so it is destroyed last and outlives the
// source and output that use paths under its root.
struct TimelinesRun : ::testing::Test {
  fixtures::DataFolder work{"extract_ui_timelines"};
  ExtractSource source;
  ExtractOutput output;
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(fixtures::open_ui_game(timeline_game(), work.root + "/game", source, error)) << error;
    output.root = work.root + "/out";
    std::filesystem::create_directories(output.root + "/ui/timelines");
  }
  FamilyRun run() {
    return capture_family_run(
        [](const ExtractSource& s, ExtractOutput& o, FamilyManifest& m) { return cook_ui_timelines(s, o, m); }, source,
        output);
  }
};

TEST_F(TimelinesRun, WritesBothFiles) {
  const FamilyRun r = run();
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "ui: 2 sprite player timelines\n");
  const std::string a = read_text(output.root + "/ui/timelines/level_meter_a.sexp");
  // The comment lines at the top are cut off, so the comparison covers the whole form to its last
  // newline; the first comment line is checked by itself further down.
  const std::string body = a.substr(a.find("(timeline"));
  EXPECT_EQ(body,
            "(timeline level_meter_a (va 0x404350)\n"
            "  (stage 10 -20) (fps 30) (frame-count 4) (define-count 3) (f_04 -2)\n"
            "  (parts\n"
            "   (part 0 (sprite 9) (render-handle 50) (depth 1))\n"
            "   (part 1 (sprite -1) (render-handle 51) (depth 2))\n"
            "   (part 2 (sprite 102) (render-handle 52) (depth 3))\n"
            "   (part 3 (sprite 103) (render-handle 53) (depth 4))\n"
            "   (part 4 (sprite 104) (render-handle 54) (depth 5))\n"
            "   (part 5 (sprite 105) (render-handle 55) (depth 6))\n"
            "   (part 6 (sprite 106) (render-handle 56) (depth 7)))\n"
            "  (frame 0\n"
            "   (place (character 2) (depth 3) (move 1) (matrix 2 0 0 0.5) (x -16) (y 240) (color 1 1 1 0.25) "
            "(color-add 0 0 0 0.100000001))\n"
            "   (play)\n"
            "   (stop)\n"
            "   (event 5))\n"
            "  (frame 1)\n"
            "  (frame 2)\n"
            "  (frame 3\n"
            "   (background 0x102)\n"
            "   (background 0x0)\n"
            "   (command 9 0x406000)))\n");
  EXPECT_EQ(a.substr(0, a.find('\n')),
            ";; level_meter_a: a sprite player timeline (kg_extract ui family, docs/ui-assets.md). Frames play 60 / "
            "fps ticks apart;");
  // Nothing at the second header: zero counts, no frames.
  const std::string b = read_text(output.root + "/ui/timelines/level_meter_b.sexp");
  EXPECT_NE(b.find("(timeline level_meter_b (va 0x408670)\n  (stage 0 0) (fps 0) (frame-count 0) (define-count 0) "
                   "(f_04 0)\n"),
            std::string::npos);
  EXPECT_EQ(r.manifest.forms,
            (std::vector<std::string>{
                "(ui-timeline (name level_meter_a) (xbe 0x404350) (file \"ui/timelines/level_meter_a.sexp\"))",
                "(ui-timeline (name level_meter_b) (xbe 0x408670) (file \"ui/timelines/level_meter_b.sexp\"))"}));

  // The written texts are packed under the paths they were written to, then read by the UI kit, so
  // a change of form that only the writer knows about fails here.
  ui_test::PackedUi packed({{"ui/timelines/level_meter_a.sexp", a}, {"ui/timelines/level_meter_b.sexp", b}});
  const Timeline* t = load_timeline(packed.ui, "level_meter_a");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->fps, 30);
  EXPECT_EQ(t->sprites, (std::vector<int32_t>{9, -1, 102, 103, 104, 105, 106}));
  ASSERT_EQ(t->frames.size(), 4u);
  // The entry count takes in all four commands of frame 0, while only the place becomes a
  // placement.
  EXPECT_EQ(t->frames[0].entry_count, 4);
  ASSERT_EQ(t->frames[0].placements.size(), 1u);
  EXPECT_EQ(t->frames[0].placements[0].depth, 3);
  EXPECT_EQ(t->frames[0].placements[0].d, 0.5f);
  EXPECT_EQ(t->frames[0].placements[0].x, -16);
  EXPECT_EQ(t->frames[0].placements[0].colour[3], 0.25f);
  EXPECT_TRUE(t->frames[3].has_background);
  EXPECT_EQ(t->frames[3].background, 0u);  // the last background of the frame
  ASSERT_NE(load_timeline(packed.ui, "level_meter_b"), nullptr);
}

TEST_F(TimelinesRun, AFileThatCantBeWrittenStopsTheWriter) {
  // A folder standing at the first file's path makes opening it for writing fail, while the folder
  // around it stays usable. The missing second file therefore shows that the writer stopped, not
  // that it was blocked too.
  std::filesystem::create_directories(output.root + "/ui/timelines/level_meter_a.sexp");
  const FamilyRun r = run();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err, "ui: can't write ui/timelines/level_meter_a.sexp\n");
  EXPECT_FALSE(std::filesystem::exists(output.root + "/ui/timelines/level_meter_b.sexp"));
  EXPECT_TRUE(r.manifest.forms.empty());
}

}  // namespace ui_timelines_test
