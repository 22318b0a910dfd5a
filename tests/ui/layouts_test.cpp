// Layout tables: the file as read into rows, lookups by name and address,
// reads across adjacent tables, and the failure lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "src/app/options.h"
#include "src/render/render.h"
#include "src/ui/layouts.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

using ui_test::PackedUi;

const char* const kLayoutsTestScreen = R"(
(table ints (va 0x1000) (layout int) (count 4) (values 1 2 3 4))
(table ints_next (va 0x1010) (layout int) (count 8) (values 5 6 7 8 9 10 11 12))
(table ints_gap (va 0x2000) (layout int) (count 4) (values 1 2 3 4))
(table ints_far (va 0x2014) (layout int) (count 8) (values 5 6 7 8 9 10 11 12))
(table shorts (va 0x3000) (layout unsigned short) (count 3) (values 1 2 3))
(table shorts_next (va 0x3006) (layout short) (count 2) (values 4 5))
(table words (va 0x4000) (layout Words_Menu) (count 2)
  (row (w D_00401000 extra) (n 2.5)) (row (w 7) (empty)))
(table words_next (va 0x400c) (layout int) (count 1) (values 99))
(table names (va 0x5000) (layout string) (count 3) (values "a" 5 "c"))
(table names_next (va 0x500c) (layout string) (count 1) (values "d"))
(table ptrs (va 0x6000) (layout pointer) (count 2) (values D_00001234 "s"))
(table mixed (layout float) (values 1.5 -2e3 0x10 junk "txt" +4))
(table slots (va 0x7000) (layout SpriteSlot) (count 2)
  (row (sprite 12) (x 1.5) (y -2) (blend 300) (color 0xFF102030) (z 0.5) (flags 0x20))
  (row (x 4)))
(table slots_next (va 0x7038) (layout SpriteSlot) (count 1) (row (sprite 3)))
(table slots_gap (va 0x9000) (layout SpriteSlot) (count 1) (row (sprite 4)))
(table box (va 0x8000) (layout MsgBox_Help) (count 2)
  (row (lines "AB" 7 "B" "A" "B" "A" "B" "A") (x 40) (y 50) (columns 9) (color 0x80FFFFFF) (style 2)
       (blend 600) (cx 100) (sy 0.5) (done 1))
  (row (text_layer 4) (columns 9)))
(table fonts (layout NumberFontEntry) (count 2) (row (sprite 40) (advance 14)) (row (advance 3)))
(table generic (layout RowThing) (row (a 1 "two" x3) (b "" 0x8) (c)))
(other form ignored)
)";

struct LayoutsTest : ::testing::Test {
  PackedUi packed{{{"ui/layouts/screen.sexp", kLayoutsTestScreen}, {"ui/layouts/broken.sexp", "(table a (values 1"}}};
  Ui& ui = packed.ui;
  void SetUp() override {
    ui.font.glyph_of['A'] = 30;
    ui.font.glyph_of['B'] = 31;
  }
  std::vector<double> values(const std::string& table, int32_t n) {
    std::vector<double> out;
    ui_table_values(out, ui, "screen", table, n);
    return out;
  }
};

TEST_F(LayoutsTest, ValuesContinueIntoTablesRightBehind) {
  struct Case {
    const char* table;
    int32_t n;
    std::vector<double> want;
  };
  const Case cases[] = {
      // 0x1000 + 4 x 4 = 0x1010: the next table continues the array
      {"ints", 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      // the next table at +20 is another array: zeros fill
      {"ints_gap", 10, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0}},
      {"ints", 2, {1, 2}},
      // "unsigned short" read as one type name, element size 2
      {"shorts", 6, {1, 2, 3, 4, 5, 0}},
      // Words_: 4 x 3 numbers / count 2 = 6 bytes a row, so 0x400C follows
      {"words", 4, {0x401000, 2.5, 7, 99}},
      // an unknown layout has element size 0: nothing follows
      {"mixed", 8, {1.5, -2000, 16, 0, 4, 0, 0, 0}},
      {"missing", 2, {0, 0}},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) EXPECT_EQ(values(c.table, c.n), c.want) << c.table;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ui: no table missing in layouts/screen.sexp\n");
  EXPECT_EQ(values("ints", -3), std::vector<double>{});
}

TEST_F(LayoutsTest, AddressNamesAndMissingTables) {
  const LayoutTable* t = ui_find_table(ui, "screen", "D_00003006");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name, "shorts_next");
  EXPECT_EQ(t->layout, "short");
  // A read started by address continues like one by name.
  EXPECT_EQ(values("D_00001000", 5), (std::vector<double>{1, 2, 3, 4, 5}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(ui_find_table(ui, "screen", "D_0000ABCD"), nullptr);  // no such address
  EXPECT_EQ(ui_find_table(ui, "screen", "X_00001000"), nullptr);  // ten characters, no "D_"
  EXPECT_EQ(ui_find_table(ui, "screen", "D_1000"), nullptr);      // too short for an address
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ui: no table D_0000ABCD in layouts/screen.sexp\n"
            "ui: no table X_00001000 in layouts/screen.sexp\n"
            "ui: no table D_1000 in layouts/screen.sexp\n");
}

TEST_F(LayoutsTest, StringsSkipAndContinue) {
  std::vector<std::string> out;
  // A number in a string table's values is an empty string at its place.
  ui_table_strings(out, ui, "screen", "names", 4, 0);
  EXPECT_EQ(out, (std::vector<std::string>{"a", "", "c", "d"}));
  // Skip 2 of three strings: the third, then empty strings (the next table is
  // read on too, then the walk stops at a non-string layout).
  ui_table_strings(out, ui, "screen", "names", 3, 2);
  EXPECT_EQ(out, (std::vector<std::string>{"c", "d", ""}));
  ui_table_strings(out, ui, "screen", "names_next", 3, 0);
  EXPECT_EQ(out, (std::vector<std::string>{"d", "", ""}));
  // Pointer tables keep their atoms as text; other tables have no strings.
  std::string s;
  ui_table_string(s, ui, "screen", "ptrs", 0);
  EXPECT_EQ(s, "D_00001234");
  ui_table_string(s, ui, "screen", "mixed", 0);
  EXPECT_EQ(s, "txt");
  ui_table_string(s, ui, "screen", "names", 3);
  EXPECT_EQ(s, "");
  EXPECT_EQ(ui_table_int(ui, "screen", "mixed", 0, -9), 1);
  EXPECT_EQ(ui_table_int(ui, "screen", "mixed", 1, -9), -2000);
  EXPECT_EQ(ui_table_int(ui, "screen", "mixed", -1, -9), -9);
  EXPECT_EQ(ui_table_int(ui, "screen", "mixed", 6, -9), -9);
}

TEST_F(LayoutsTest, SpriteRowsAndTheirDefaults) {
  const SpriteSlot* s = ui_table_sprite(ui, "screen", "slots", 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sprite, 12);
  EXPECT_FLOAT_EQ(s->x, 1.5f);
  EXPECT_FLOAT_EQ(s->y, -2);
  EXPECT_EQ(s->blend, 300);
  EXPECT_EQ(s->color, 0xFF102030u);
  EXPECT_FLOAT_EQ(s->z, 0.5f);
  EXPECT_EQ(s->flags, 0x20u);
  s = ui_table_sprite(ui, "screen", "slots", 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sprite, -1);
  EXPECT_EQ(s->color, 0u);
  EXPECT_FLOAT_EQ(s->z, 0);
  EXPECT_EQ(ui_table_sprite(ui, "screen", "slots", 2), nullptr);
  EXPECT_EQ(ui_table_sprite(ui, "screen", "slots", -1), nullptr);

  // 0x7000 + 28 x 2 = 0x7038 follows; 0x9000 does not.
  std::vector<SpriteSlot> rows;
  ui_table_slots(rows, ui, "screen", "slots");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].sprite, 3);
  ui_table_slots(rows, ui, "screen", "slots_next");
  EXPECT_EQ(rows.size(), 1u);
  // By name only, and quietly.
  testing::internal::CaptureStderr();
  ui_table_slots(rows, ui, "screen", "D_00007000");
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LayoutsTest, TextLayersFontsAndGenericRows) {
  const TextLayer* t = ui_table_text_layer(ui, "screen", "box", 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->lines[0], (GlyphText{30, 31}));  // no trailing -1
  EXPECT_EQ(t->lines[1], (GlyphText{31}));      // the 7 is skipped
  EXPECT_EQ(t->lines[5], (GlyphText{31}));      // the seventh string is dropped
  EXPECT_EQ(t->x, 40);
  EXPECT_EQ(t->text_layer, 9);  // from columns
  EXPECT_EQ(t->size, 18);
  EXPECT_EQ(t->step, 18);
  EXPECT_EQ(t->color, 0x80FFFFFFu);
  EXPECT_EQ(t->style, 2);
  EXPECT_EQ(t->blend, 600);
  EXPECT_FLOAT_EQ(t->cx, 100);
  EXPECT_FLOAT_EQ(t->cy, 240);
  EXPECT_FLOAT_EQ(t->sx, 0.1f);
  EXPECT_FLOAT_EQ(t->sy, 0.5f);
  EXPECT_TRUE(t->done);
  t = ui_table_text_layer(ui, "screen", "box", 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text_layer, 4);  // text_layer wins over columns
  EXPECT_EQ(t->color, 0u);
  EXPECT_TRUE(t->lines[0].empty());
  EXPECT_FALSE(t->done);
  EXPECT_EQ(ui_table_text_layer(ui, "screen", "box", 2), nullptr);

  const LayoutTable* f = ui_find_table(ui, "screen", "fonts");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->number_fonts.size(), 2u);
  EXPECT_EQ(f->number_fonts[0].sprite, 40);
  EXPECT_EQ(f->number_fonts[0].advance, 14);
  EXPECT_EQ(f->number_fonts[1].sprite, -1);

  // Generic rows: a value that reads whole as a number is a number, else text.
  const LayoutTable* g = ui_find_table(ui, "screen", "generic");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->row_numbers.size(), 1u);
  EXPECT_EQ(g->row_numbers[0], (std::vector<double>{1, 0, 0, 0, 8}));
  EXPECT_EQ(g->row_strings[0], (std::vector<std::string>{"", "two", "x3", "", ""}));
  EXPECT_TRUE(g->numbers.empty());  // only Words_ rows add to the numbers
}

TEST_F(LayoutsTest, FailedFileIsToldOnceAndStaysEmpty) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ui.layout_file("absent").empty());
  EXPECT_TRUE(ui.layout_file("absent").empty());
  EXPECT_TRUE(ui.layout_file("broken").empty());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "ui: no pack holds ui/layouts/absent.sexp\nui: can't parse ui/layouts/broken.sexp\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ui_table_int(ui, "absent", "x", 0, 7), 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ui: no table x in layouts/absent.sexp\n");
}

// Screens look their tables up every frame: a missing one is told once a
// load of the Ui, by every reader, and again after the next load.
TEST_F(LayoutsTest, AMissingTableIsToldOnceALoad) {
  const std::string line = "ui: no table missing in layouts/screen.sexp\n";
  testing::internal::CaptureStderr();
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(ui_find_table(ui, "screen", "missing"), nullptr);
    EXPECT_EQ(ui_table_int(ui, "screen", "missing", 0, 7), 7);
    EXPECT_EQ(values("missing", 2), (std::vector<double>{0, 0}));
  }
  EXPECT_EQ(ui_find_table(ui, "screen", "D_0000ABCD"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "ui: no table D_0000ABCD in layouts/screen.sexp\n");

  Renderer renderer;
  Options options;
  options.data_dir = ui.data_folder + "/elsewhere";
  std::string error;
  testing::internal::CaptureStderr();
  ui.load(renderer, packed.packs, nullptr, options, error);  // fails here: no image table; still a load
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ui_find_table(ui, "screen", "missing"), nullptr);
  EXPECT_EQ(ui_find_table(ui, "screen", "missing"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
}

TEST_F(LayoutsTest, MovedEntryChangesOnlyTheCopy) {
  ui.images.images.resize(13);
  ui.images.images[12].x1 = 8;
  ui.images.images[12].y1 = 8;
  SpriteSlot copy = *ui_table_sprite(ui, "screen", "slots", 0);
  ui_draw_entry_moved(ui, copy, 10, 20);
  EXPECT_FLOAT_EQ(copy.x, 11.5f);
  EXPECT_FLOAT_EQ(ui_table_sprite(ui, "screen", "slots", 0)->x, 1.5f);
  ASSERT_EQ(ui.sprites.size(), 1u);
  EXPECT_EQ(ui.sprites[0].layer, 300u);
}

TEST(LayoutNumbers, TextForms) {
  struct Case {
    const char* text;
    double value;
    bool whole;
  };
  const Case cases[] = {
      {"12", 12, true},       {"-1.5e2", -150, true}, {"+4", 4, true},     {"0x1F", 31, true},
      {"-0x10", -16, true},   {".5", 0.5, true},      {"12ab", 12, false}, {"abc", 0, false},
      {"inf", 0, false},      {"0x", 0, false},       {"", 0, false},      {"1e999", HUGE_VAL, true},
      {"1e-999", 0, true},
  };
  for (const Case& c : cases) {
    bool whole = !c.whole;
    EXPECT_EQ(layout_read_number(c.text, &whole), c.value) << c.text;
    EXPECT_EQ(whole, c.whole) << c.text;
  }
}

}  // namespace
