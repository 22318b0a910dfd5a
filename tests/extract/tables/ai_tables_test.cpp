// The AI writer on a synthetic executable: every group's rows in order under
// a header of 382, the byte grids unsigned and the rest signed, the timing
// rows keyed by level, and the fixture's ai.sexp equal to what the writer
// makes of its values.
#include <gtest/gtest.h>

#include "tests/extract/tables/tables_test_util.h"
#include "tests/fixtures/ai_table.h"
#include "tools/extract/tables/ai_tables.h"

namespace {

// Tests put their bytes into xbe first, then call write(), which opens the executable and runs the
// AI writer on it. rows() reads the file back from disk, so it needs a write() before it.
struct AiTable : TableXbeWriter {
  bool write() {
    open();
    return cook_table_write_ai(writer);
  }
  std::vector<std::string> rows() { return table_row_lines(out.path("tables/ai.sexp")); }
};

TEST_F(AiTable, RowsOfEveryGroup) {
  // Row 41 is the last of the first group's five-byte rows. Read as signed, these bytes would come
  // out as -5 to -1.
  for (uint32_t k = 0; k < 5; ++k) xbe.put_u8(0x205DA8 + 5 * 41 + k, static_cast<uint8_t>(251 + k));
  xbe.put_u8(0x205E80, 7);
  // Two-digit cells make the field 6 + 25 * 3 + 1 = 82 characters; after the 30 of head and id
  // that is 30 + 1 + 82 = 113, so it wraps. The zero cells of id 10 end at 88 and stay on one
  // line.
  for (uint32_t k = 0; k < 25; ++k) xbe.put_u8(0x205F58 + 25 * 11 + k, 41);  // past column 100
  xbe.put_u16(0x206088 + 6 * 19, 0xFFFF);
  xbe.put_u16(0x206088 + 6 * 19 + 4, 0x7FFF);
  // Word 11 is the last of this group: 0x20611C + 48 is 0x20614C, where the next group starts, so
  // the two values pin the border between them.
  xbe.put_u32(0x20611C + 4 * 11, 0xFFFFFFFB);
  xbe.put_u32(0x20614C, 1687);
  xbe.put_f32(0x206170 + 16 * 4, 1.0f);
  xbe.put_f32(0x206170 + 16 * 4 + 12, 0.1f);
  xbe.put_u32(0x2061C0 + 16, 20);
  xbe.put_u32(0x2061D4, 99);
  // Records are 12 bytes and the level is the index less 128, so index 255 is level 127. Byte 10
  // is its sixth timer.
  xbe.put_u16(0x206208 + 12 * 255 + 10, 0x8000);
  xbe.put_u16(0x206E08 + 6, 0xFFFF);
  ASSERT_TRUE(write());
  const std::vector<std::string> r = rows();
  // In address order the groups give 42 + 42 + 12 + 20 + 1 + 1 + 5 + 1 + 1 + 256 + 1 rows.
  ASSERT_EQ(r.size(), 382u);
  EXPECT_NE(
      read_file(out.path("tables/ai.sexp")).find("ai_search_move_weights at 0x205da8 in the retail XBE, 382 rows."),
      std::string::npos);
  EXPECT_EQ(manifest.forms.at(0),
            "(table (file \"tables/ai.sexp\") (decomp \"ai_transition_probs_normal .. ai_search_move_weights\") (xbe "
            "0x205da8) (rows 382))");
  struct Case {
    size_t row;
    const char* line;
  } cases[] = {
      {0, "(ai_transition_probs_normal (id 0) (thresholds 0 0 0 0 0))"},
      {41, "(ai_transition_probs_normal (id 41) (thresholds 251 252 253 254 255))"},
      {42, "(ai_transition_probs_alternate (id 0) (thresholds 7 0 0 0 0))"},
      {84 + 11,
       "(ai_selection_profiles (id 11)\n  (cells 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 "
       "41 41))"},
      {84 + 10, "(ai_selection_profiles (id 10) (cells 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0))"},
      {96 + 19, "(ai_stat_bands (id 19) (boost -1) (jump 0) (dodge 32767))"},
      {116, "(d_0020611c (values 0 0 0 0 0 0 0 0 0 0 0 -5))"},
      {117, "(ai_nav_resource_selectors (assets 1687 0 0 0 0 0 0 0))"},
      {118 + 4, "(d_00206170 (id 4) (values 1 0 0 0.1))"},
      {123, "(ai_transition_result_map (states 0 0 0 0 20))"},
      {124, "(d_002061d4 (values 99 0 0 0 0 0 0 0 0 0 0 0))"},
      {125, "(ai_level_timing_profiles (level -128) (timers 0 0 0 0 0 0))"},
      {125 + 255, "(ai_level_timing_profiles (level 127) (timers 0 0 0 0 0 -32768))"},
      {381, "(ai_search_move_weights (weights 0 0 0 -1 0 0 0 0))"},
  };
  for (const Case& c : cases) EXPECT_EQ(r[c.row], c.line) << c.row;
}

TEST_F(AiTable, TheFixturesFileFromItsValues) {
  const fixtures::TableFileText want = fixtures::ai_table_file();
  fixtures::put_table_files(xbe, {want});
  ASSERT_TRUE(write());
  EXPECT_EQ(read_file(out.path("tables/ai.sexp")), fixtures::fight_ai_text());
  EXPECT_EQ(manifest.forms.at(0), fixtures::table_manifest_form(want));
}

}  // namespace
