// The layout table writer over a catalogue the test makes in the catalogue's
// shapes, on a synthetic executable: every field kind, the three bodies,
// pointer names, screens and their sprite uses, the failing folder, the
// UI kit reading the files back; and the built-in row layouts.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "src/ui/layouts.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/family_run.h"
#include "tests/fixtures/ui_game.h"
#include "tests/ui/ui_pack_fixture.h"
#include "tools/extract/source/xbe_image.h"
#include "tools/extract/ui/ui_layouts.h"

namespace ui_layouts_test {

// The tables start at least 0x1000 bytes apart, so none runs into the next: the 110 four-byte
// cells take only 0x1B8.
constexpr uint32_t ALL_KINDS = 0x200000, FLOATS = 0x201000, CELLS = 0x202000, BOX = 0x203000, POINTERS = 0x204000;
constexpr uint32_t TEXT = 0x206000, HI = 0x207000, EMPTY = 0x207010, SLOTS = 0x208000, SYMBOL = 0x12000;

// A field reads name:kind@offset*count. AllKinds has fourteen different kinds without gaps: m is
// four one-byte characters at 36, n is four bytes at 40, and 40 + 4 gives the row size 44.
const UiRowLayoutDef kTestLayouts[] = {
    {"AllKinds", 44,
     "a:B@0*1 b:b@1*1 c:H@2*1 d:h@4*1 e:R@6*1 f:i@8*1 g:u@12*1 h:x@16*1 i:f@20*1 j:r@24*1 k:p@28*1 l:s@32*1 "
     "m:c@36*4 n:Q@40*1",
     nullptr},
    {"Cell", 4, "v:i@0*1", nullptr},
};

// clang-format off
const UiLayoutTableDef kTables[] = {
    {"pause battle vs_mode", "all_kinds", ALL_KINDS, "AllKinds", 1, "", "ui_x", "readers", "pause_draw pause_step", "D_00200000"},
    {"hud", "floats", FLOATS, "float", 20, "", "ui_x", "neighbour", "", ""},
    {"hud", "cells", CELLS, "Cell", 110, "5 22", "ui_x", "readers", "hud_draw", ""},
    {"pause", "box", BOX, "MsgBox", 1, "", "ui_x", "readers", "pause_draw", ""},
    {"menu", "pointers", POINTERS, "pointer", 8, "", "ui_x", "pointed-at", "", ""},
    {"menu", "greeting", TEXT, "char[256]", 1, "", "ui_x", "file", "", ""},
    {"pause", "slots", SLOTS, "SpriteSlot", 2, "", "ui_x", "readers", "pause_draw", ""},
};
// clang-format on
const UiConsoleSymbol kSymbols[] = {{0xB4, "D_000000B4"}, {SYMBOL, "my_func"}, {0x900000, "far_data"}};
// Sprite 857 is in none of the test tables, while sprite 5 is also in two of them, so a code use
// is tried both as a first entry and as an added one.
const UiSpriteCodeUse kCodeUses[] = {{857, "job", "job_draw"}, {5, "message_box", "box_draw"}};
const UiSetLoaderUse kLoaders[] = {{1557, "", "battle_begin"}, {1557, "model_viewer", "viewer_start"}};

std::vector<UiRowLayoutDef> test_layouts() {
  // The built-in layouts are needed because kTables uses MsgBox and SpriteSlot, which kTestLayouts
  // doesn't define.
  std::vector<UiRowLayoutDef> v(ui_builtin_catalogue().layouts.begin(), ui_builtin_catalogue().layouts.end());
  v.insert(v.end(), std::begin(kTestLayouts), std::end(kTestLayouts));
  return v;
}

// The tables hold floats as raw 32-bit words, so 1.5f goes in as 0x3FC00000.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

fixtures::UiGame layout_game() {
  fixtures::UiGame g;
  auto& x = g.x;
  // Setting all bits tells signed and unsigned kinds apart: the same byte must print as 255 under
  // B and -1 under b, and the same word as 4294967295 under u and -1 under r.
  x.put_u8(ALL_KINDS + 0, 0xFF);
  x.put_u8(ALL_KINDS + 1, 0xFF);
  x.put_u16(ALL_KINDS + 2, 0xFFFF);
  x.put_u16(ALL_KINDS + 4, 0xFFFE);
  x.put_u16(ALL_KINDS + 6, 5);
  x.put_u32(ALL_KINDS + 8, static_cast<uint32_t>(-7));
  x.put_u32(ALL_KINDS + 12, 0xFFFFFFFF);
  x.put_u32(ALL_KINDS + 16, 0xAB);
  x.put_u32(ALL_KINDS + 20, bits(1.5f));
  x.put_u32(ALL_KINDS + 24, 0xFFFFFFFF);
  // k is a null pointer and must print as 0; l points at HI and must print the text found there.
  x.put_u32(ALL_KINDS + 28, 0);
  x.put_u32(ALL_KINDS + 32, HI);
  // Four characters fill the field completely, so the reader can't count on a terminator and has
  // to stop at the field's length.
  x.put_bytes(ALL_KINDS + 36, "abcd");
  x.put_u32(ALL_KINDS + 40, 0xFFFFFFFE);
  for (uint32_t i = 0; i < 20; ++i) x.put_u32(FLOATS + 4 * i, bits(0.5f * static_cast<float>(i)));
  // Each cell holds its own flat index, so with dims 5 22 the row labelled 4 21 must read 4 * 22 +
  // 21 = 109.
  for (uint32_t i = 0; i < 110; ++i) x.put_u32(CELLS + 4 * i, i);
  // A MsgBox starts with six line pointers, and x follows at byte 24. Here one points at text, one
  // is null and four point at an empty string; null and empty must stay distinct in the output.
  x.put_u32(BOX, HI);
  x.put_u32(BOX + 4, 0);
  for (uint32_t k = 2; k < 6; ++k) x.put_u32(BOX + 4 * k, EMPTY);
  x.put_u32(BOX + 24, 40);
  // In order: null, -1, a symbol, a place inside a table, the start of a table, an address with no
  // name, and two values expected in decimal. 0x8000 lies above the symbol at 0xB4 and 0x500000
  // above my_func, yet neither may turn into a name with an offset.
  const uint32_t pointers[] = {0, 0xFFFFFFFF, SYMBOL, ALL_KINDS + 8, FLOATS, 0x205000, 0x500000, 0x8000};
  for (uint32_t i = 0; i < 8; ++i) x.put_u32(POINTERS + 4 * i, pointers[i]);
  // The explicit length 6 copies the terminating zero along with the five letters.
  x.put_bytes(TEXT, std::string("HELLO", 6));
  x.put_bytes(HI, std::string("hi", 3));
  x.put_u8(EMPTY, 0);
  // A slot row is 28 bytes, so the word at + 28 is the sprite of row 1.
  x.put_u32(SLOTS, 5);
  x.put_u32(SLOTS + 4, bits(320));
  x.put_u32(SLOTS + 16, 0x80FFFFFF);
  x.put_u32(SLOTS + 28, 0xFFFFFFFF);  // -1: no use
  return g;
}

struct LayoutsRun : ::testing::Test {
  fixtures::DataFolder work{"extract_ui_layouts"};
  ExtractSource source;
  // catalogue is built from layouts, and members are initialised in the order they are declared,
  // so layouts has to stay above it.
  std::vector<UiRowLayoutDef> layouts = test_layouts();
  UiCatalogue catalogue{layouts, kTables, kSymbols, kCodeUses, kLoaders};
  UiUsage usage;
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(fixtures::open_ui_game(layout_game(), work.root + "/game", source, error)) << error;
    std::filesystem::create_directories(work.root + "/out/ui/layouts");
  }
  // Besides writing files, this fills usage, so a test about sprite uses or set loaders has to
  // call it first.
  FamilyRun run() {
    ExtractOutput output;
    output.root = work.root + "/out";
    return capture_family_run([&](const ExtractSource& s, ExtractOutput& o,
                                  FamilyManifest& m) { return cook_ui_layouts_from(catalogue, s, o.root, usage, m); },
                              source, output);
  }
  std::string file(const std::string& screen) { return read_text(work.root + "/out/ui/layouts/" + screen + ".sexp"); }
};

TEST_F(LayoutsRun, WritesEveryFieldKindAndScreen) {
  const FamilyRun r = run();
  ASSERT_TRUE(r.ok) << r.err;
  // A table goes only into the file of its first screen, so all_kinds lands in pause. That gives
  // hud 2, menu 2 and pause 3.
  EXPECT_EQ(r.out, "ui: 7 layout tables in 3 screen files\n");
  EXPECT_EQ(r.err, "");
  const std::string pause = file("pause");
  EXPECT_EQ(pause.substr(0, pause.find('\n') + 1),
            ";; pause: the original's layout tables this screen's code reads, by decomp name (kg_extract ui family, "
            "docs/ui-assets.md).\n");
  EXPECT_NE(pause.find("\n(table all_kinds (decomp D_00200000) (va 0x200000) (layout AllKinds) (count 1) "
                       "(decomp-file ui_x) (screen-by readers) (also-screens battle vs_mode)\n"
                       "  (readers pause_draw pause_step)\n"
                       "  (row 0 (a 255) (b -1) (c 65535) (d -2) (e 5) (f -7) (g 4294967295) (h 0xab) (i 1.5) (j -1) "
                       "(k 0) (l \"hi\") (m \"abcd\") (n -2)))\n(table box "),
            std::string::npos)
      << pause;
  // A null line is the pointer 0; the others the texts they point at.
  EXPECT_NE(pause.find("  (row 0 (lines \"hi\" 0 \"\" \"\" \"\" \"\") (x 40) (y 0)"), std::string::npos) << pause;
  // A slot with sprite -1 keeps its row in the file; it is left out only of the sprite uses.
  EXPECT_NE(pause.find("(row 1 (sprite -1) (x 0)"), std::string::npos);
  std::string floats =
      "(table floats (va 0x201000) (layout float) (count 20) (decomp-file ui_x) "
      "(screen-by neighbour)\n  (values\n  ";
  // A line takes sixteen values, so value 16 starts the second one. i / 2 plus an optional .5
  // spells 0.5 * i without float formatting: 19 gives 9.5.
  for (int i = 0; i < 20; ++i)
    floats += std::string(i == 16 ? "\n   " : " ") + std::to_string(i / 2) + (i % 2 ? ".5" : "");
  const std::string hud = file("hud");
  EXPECT_NE(hud.find(floats + "))\n"), std::string::npos) << hud;
  EXPECT_NE(hud.find("(dims 5 22)\n  (readers hud_draw)\n  (row 0 0 (v 0))\n  (row 0 1 (v 1))"), std::string::npos);
  EXPECT_NE(hud.find("\n  (row 4 21 (v 109)))\n"), std::string::npos);
  const std::string menu = file("menu");
  EXPECT_NE(menu.find("(values 0 -1 my_func all_kinds+0x8 0x201000 0x205000 5242880 32768))\n"), std::string::npos)
      << menu;
  EXPECT_NE(menu.find("(screen-by file)\n  (text \"HELLO\"))\n"), std::string::npos) << menu;
  EXPECT_FALSE(std::filesystem::exists(work.root + "/out/ui/layouts/battle.sexp"));
  // Screens come out sorted by name, although kTables starts with pause.
  EXPECT_EQ(r.manifest.forms, (std::vector<std::string>{
                                  "(ui-layouts (screen hud) (file \"ui/layouts/hud.sexp\") (tables 2))",
                                  "(ui-layouts (screen menu) (file \"ui/layouts/menu.sexp\") (tables 2))",
                                  "(ui-layouts (screen pause) (file \"ui/layouts/pause.sexp\") (tables 3))",
                              }));
}

TEST_F(LayoutsRun, NotesSpriteUsesForEveryScreen) {
  ASSERT_TRUE(run().ok);
  using P = UiUsage::Pairs;
  ASSERT_NE(usage.find_sprite_users(5), nullptr);
  // Uses keep the order in which they were noted: tables first, each with all its screens, then
  // code uses with the code: prefix. battle and vs_mode are listed even though they get no file.
  EXPECT_EQ(*usage.find_sprite_users(5), (P{{"pause", "all_kinds"},
                                            {"battle", "all_kinds"},
                                            {"vs_mode", "all_kinds"},
                                            {"pause", "slots"},
                                            {"message_box", "code:box_draw"}}));
  EXPECT_EQ(*usage.find_sprite_users(857), (P{{"job", "code:job_draw"}}));
  EXPECT_EQ(usage.sprite_users.size(), 2u);  // -1 and 0xFFFF are no sprites
  EXPECT_EQ(*usage.find_set_loaders(1557), (P{{"", "battle_begin"}, {"model_viewer", "viewer_start"}}));
}

TEST_F(LayoutsRun, AFileThatCantBeWrittenStopsAtTheFirstScreen) {
  // hud is first by name; a folder where its file goes can't be opened.
  std::filesystem::create_directories(work.root + "/out/ui/layouts/hud.sexp");
  const FamilyRun r = run();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err, "ui: can't write " + work.root + "/out/ui/layouts/hud.sexp\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.manifest.forms.empty());
  // The blocking folder itself isn't counted by tree, so zero shows that menu and pause were not
  // written either.
  EXPECT_EQ(tree(work.root + "/out/ui/layouts").size(), 0u);
}

TEST_F(LayoutsRun, TheUiKitReadsTheTablesBack) {
  ASSERT_TRUE(run().ok);
  ui_test::Files files;
  for (const char* s : {"hud", "menu", "pause"}) files[std::string("ui/layouts/") + s + ".sexp"] = file(s);
  ui_test::PackedUi packed(files);
  Ui& ui = packed.ui;
  for (const UiLayoutTableDef& t : kTables) {
    // The kit has to be asked for the first screen in the list. With a single screen, find returns
    // npos and substr keeps the whole string.
    const std::string screen = std::string(t.screens).substr(0, std::string(t.screens).find(' '));
    const LayoutTable* found = ui_find_table(ui, screen, t.table);
    ASSERT_NE(found, nullptr) << t.table;
    EXPECT_EQ(found->layout, t.layout);
    EXPECT_EQ(static_cast<uint32_t>(found->va), t.address);
    EXPECT_EQ(found->count, t.count);
  }
  std::vector<double> v;
  ui_table_values(v, ui, "hud", "floats", 20);
  EXPECT_EQ(v[19], 9.5);
  const SpriteSlot* slot = ui_table_sprite(ui, "pause", "slots", 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->sprite, 5);
  EXPECT_EQ(slot->x, 320);
  EXPECT_EQ(slot->color, 0x80FFFFFFu);
  const TextLayer* box = ui_table_text_layer(ui, "pause", "box", 0);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->x, 40);
  std::string name;
  // The file holds the symbol's name in place of its address, so the pointer reads back as a
  // string.
  ui_table_string(name, ui, "menu", "pointers", 2);
  EXPECT_EQ(name, "my_func");
}

// Straight from the writer: a table running off the end of .data's stored
// bytes (the file goes on with EVENTSEG's, all 0xFF) reads the part of an
// element that is stored and zeros after it; field names up to and past the
// length that rows copy at a fixed size.
TEST(UiLayoutTable, RowsPastTheStoredBytesAndLongFieldNames) {
  // Rows are 12 bytes, so row 0 is fully stored, and row 1 starts at AT + 12 with three of the
  // fifteen bytes left.
  constexpr uint32_t AT = fixtures::TEXT_XBE_DATA + 0xD000 - 15;  // .data stores a whole number of pages
  const std::string fits(30, 'f'), past(31, 'p');
  // h takes bytes 0 to 3, the 30-letter field byte 4 and the 31-letter field bytes 8 to 11; bytes
  // 5 to 7 belong to no field.
  const std::string fields = "h:H@0*2 " + fits + ":b@4*1 " + past + ":x@8*1";
  const UiRowLayout layout = ui_parse_row_layout({"Tail", 12, fields.c_str(), nullptr});
  fixtures::TextXbe x;
  x.put_u16(AT, 1);
  x.put_u16(AT + 2, 2);
  x.put_u8(AT + 4, 0xFE);
  x.put_u32(AT + 8, 0x12345678);
  x.put_u16(AT + 12, 3);
  x.put_u8(AT + 14, 5);  // .data's last stored byte: row 1's second h has only its low byte
  // If reading ran on into these bytes, row 1's second h would come out as 0xFF05 = 65285 and not
  // as 5.
  x.events.put_u32(fixtures::TEXT_XBE_EVENTS, 0xFFFFFFFF);
  XbeImage xbe;
  std::string error;
  ASSERT_TRUE(xbe.parse(x.build(), "default.xbe", error)) << error;
  const UiLayoutTableDef row{"menu", "tail", AT, "Tail", 2, "", "ui_x", "readers", "", ""};
  UiUsage usage;
  // clang-format off
  EXPECT_EQ(write_ui_layout_table(xbe, UiPointerNames{}, row, layout, usage),
            "(table tail (va 0x1bfff1) (layout Tail) (count 2) (decomp-file ui_x) (screen-by readers)\n"
            "  (row 0 (h 1 2) (" + fits + " -2) (" + past + " 0x12345678))\n"
            "  (row 1 (h 3 5) (" + fits + " 0) (" + past + " 0x0)))\n");
  // clang-format on
}

TEST(UiRowLayouts, TheBuiltInLayoutsFitTheirRows) {
  const UiCatalogue& c = ui_builtin_catalogue();
  const auto layouts = ui_parse_row_layouts(c.layouts);
  EXPECT_EQ(layouts.size(), 49u);
  for (const auto& [name, l] : layouts) {
    ASSERT_FALSE(l.fields.empty()) << name;
    // end is where the previous field stopped. A field may start beyond it, so gaps pass and
    // overlaps fail, but the final value has to meet row_size exactly.
    int32_t end = 0;
    for (const UiRowField& f : l.fields) {
      // Q, which the test's AllKinds uses, isn't in this list, so a built-in layout with that kind
      // would fail here.
      EXPECT_NE(std::string("BbHhRiuxfrpsc").find(f.kind), std::string::npos) << name << " " << f.name;
      EXPECT_GE(f.offset, end) << name << " " << f.name;  // in order, not overlapping
      end = f.offset + f.count * ui_field_kind_width(f.kind);
    }
    EXPECT_EQ(end, l.row_size) << name;  // every field inside the row, the last at its end
  }
  EXPECT_EQ(layouts.at("Words_pi").fields[1].name, "f_04");
  // The field names carry the byte offset in hex: 9 + 16 + 26 = 51 words, and the last starts at
  // 50 * 4 = 200 = 0xc8.
  EXPECT_EQ(layouts.at("Words_i9p16i26").fields.back().name, "f_c8");
  for (const UiLayoutTableDef& t : c.tables) EXPECT_TRUE(layouts.count(t.layout)) << t.table;
  // Strictly rising addresses rule out duplicates as well as disorder; kSymbols keeps to the same
  // rule.
  for (size_t i = 1; i < c.symbols.size(); ++i) EXPECT_LT(c.symbols[i - 1].address, c.symbols[i].address);
}

}  // namespace ui_layouts_test
