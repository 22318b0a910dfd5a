// The tournament writer on a synthetic executable: rows filled with distinct
// values come out as the story's loaders expect them, the shop stock's item
// lists and kind notes, and the stop at the first file that can't be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/extract/tables/tables_test_util.h"
#include "tools/extract/tables/tournament_tables.h"

namespace {

namespace fs = std::filesystem;

// Puts values at fixed addresses of a synthetic executable, has the tournament writer turn them
// into files, and compares the rows of those files with literal text. Values go in before open(),
// because open() builds the executable from them and sets the writer up on the result;
// cook_table_write_tournaments then writes the files in one call. Memory that a test leaves alone
// reads as zeros, so rows nobody filled still appear, with 0 in their fields.
constexpr uint32_t kTournaments = 0x24B2A0, kRules = 0x24D020, kPools = 0x24D4F0, kDays = 0x249EC0;
// The four shop tables lie end to end: 65 dealers of 24 bytes, 24 chips of 72, 135 parts of 72 and
// 24 vantoors of 48. For instance 0x24fb30 + 65 * 24 = 0x250148, the first chip. The counts add up
// to the 248 rows of shop_stock.
constexpr uint32_t kDealers = 0x24FB30, kChips = 0x250148, kParts = 0x250808, kVantoors = 0x252E00;
constexpr uint32_t kGroups = 0x253280;

struct TournamentTables : TableXbeWriter {
  // The cast keeps the bit pattern, so -1 is stored as 0xffffffff.
  void put_s32(uint32_t a, int32_t v) { xbe.put_u32(a, static_cast<uint32_t>(v)); }
  // Stores the values four bytes apart, so the order of the list is the order of the record's
  // fields.
  void put_s32s(uint32_t a, std::initializer_list<int32_t> vs) {
    for (int32_t v : vs) put_s32(a, v), a += 4;
  }
  // A day's seven parts fields, all -1 unless set.
  void clear_day_parts() {
    // The fields run from 0x1C up to the vantoor field at 0x38. Left at zero, they would make each
    // day name parts row 0 for all seven kinds. This overwrites, so it has to come before a test
    // sets its days.
    for (uint32_t d = 0; d < 60; ++d)
      for (uint32_t k = 0; k < 7; ++k) put_s32(kDays + 60 * d + 0x1C + 4 * k, -1);
  }
  std::string file(const std::string& name) { return read_file(out.path("tables/" + name + ".sexp")); }
  // The row lines (a row with its continuation lines) of a file.
  std::vector<std::string> rows(const std::string& name) {
    return table_row_lines(out.path("tables/" + name + ".sexp"));
  }
};

TEST_F(TournamentTables, RowsAsTheLoadersReadThem) {
  clear_day_parts();
  // Tournament 0 without a name, tournament 1 with every field distinct.
  const float weights[10] = {0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f};
  // Ten weights from 0x44 fill the last 40 bytes of a 108-byte tournament row.
  for (uint32_t k = 0; k < 10; ++k) xbe.put_f32(kTournaments + 0x44 + 4 * k, weights[k]);
  const uint32_t t1 = kTournaments + 108;
  xbe.put_u32(t1, xbe.put_text("Test Cup"));
  // Sixteen values from offset 4 reach exactly to the weights at 0x44: seven single fields (rule
  // 3, night 1, levels 10 to 20 and so on), eight pools, and 9 as the fixed opponent.
  put_s32s(t1 + 4, {3, 1, 10, 20, 2, 4, 7, 5, 6, -1, -1, -1, -1, -1, -1, 9});
  for (uint32_t k = 0; k < 10; ++k) xbe.put_f32(t1 + 0x44 + 4 * k, static_cast<float>(k));
  const uint32_t r3 = kRules + 3 * 44;
  xbe.put_u32(r3, xbe.put_text("Light"));
  xbe.put_u32(r3 + 4, xbe.put_text("Up to 3.5 t"));
  put_s32(r3 + 8, 50);
  xbe.put_f32(r3 + 0x0C, -1.0f);
  xbe.put_f32(r3 + 0x10, 3500.0f);
  put_s32s(r3 + 0x14, {7, -1, -1, -1, -1, -1});
  put_s32s(kPools, {12, 13, 14, -1, -1, -1, -1, -1, -1});
  // Day 0 in field order: three dealers, four tournaments, seven parts fields, the vantoor. Body
  // and leg both name parts row 4.
  put_s32s(kDays, {0, 1, 2, 3, 7, 11, 2, 4, 4, 2, 3, 135, 5, 6, 0});
  // Twelve values cover two dealers of three pairs. Dealer 1 is all -1 and still gets its three
  // offers written, unlike the item lists, which end at -1.
  put_s32s(kDealers, {5, 2, 9, 0, 12, 1, -1, -1, -1, -1, -1, -1});
  put_s32s(kParts + 4 * 72, {3, 0, 7, 0, 9, 1, -1});
  put_s32(kParts + 130 * 72, -1);
  for (int32_t k = 0; k < 8; ++k) put_s32(kGroups + 4 * static_cast<uint32_t>(k), k);
  // Three stages of eight ids take 0x60 bytes; of the four ids after them, three are the area
  // rankers' and one the first ranker's.
  put_s32s(kGroups + 0x60, {14, 31, 48, 49});
  open();
  ASSERT_TRUE(cook_table_write_tournaments(writer));
  EXPECT_EQ(writer.files_written, 6);

  const std::vector<std::string> t = rows("tournaments");
  ASSERT_EQ(t.size(), 56u);
  // A null name pointer comes out as nil, not as an empty string.
  EXPECT_EQ(t[0],
            "(tournament (id 0) (name nil) (rule 0) (night 0) (level_min 0) (level_max 0) (regular_quota 0)\n"
            "  (max_opponents 0) (reserve_pool 0) (pools 0 0 0 0 0 0 0 0) (fixed_opponent 0)\n"
            "  (pickup_weights (score_100 0.05) (score_500 0.1) (score_1000 0.15) (score_10000 0.2) (repair_10 0.25) "
            "(repair_30 0.3) (repair_50 0.35) (refill_30 0.4) (refill_50 0.45) (refill_100 0.5)))");
  EXPECT_EQ(t[1],
            "(tournament (id 1) (name \"Test Cup\") (rule 3) (night 1) (level_min 10) (level_max 20)\n"
            "  (regular_quota 2) (max_opponents 4) (reserve_pool 7) (pools 5 6 -1 -1 -1 -1 -1 -1)\n"
            "  (fixed_opponent 9)\n"
            "  (pickup_weights (score_100 0) (score_500 1) (score_1000 2) (score_10000 3) (repair_10 4) (repair_30 5) "
            "(repair_50 6) (refill_30 7) (refill_50 8) (refill_100 9)))");
  EXPECT_EQ(t[55].rfind("(tournament (id 55) ", 0), 0u);
  EXPECT_EQ(rows("tournament_rules")[3],
            "(rule (id 3) (name \"Light\") (subtitle \"Up to 3.5 t\") (entry_fee 50) (weight_min -1)\n"
            "  (weight_max 3500) (body_class 7) (leg_classes -1 -1 -1 -1) (extra -1))");
  EXPECT_EQ(rows("tournament_rules").size(), 28u);
  const std::vector<std::string> p = rows("opponent_pools");
  ASSERT_EQ(p.size(), 272u);
  EXPECT_EQ(p[0], "(pool (id 0) (primary 12) (alternates 13 14 -1 -1 -1 -1 -1 -1))");
  EXPECT_EQ(p[271], "(pool (id 271) (primary 0) (alternates 0 0 0 0 0 0 0 0))");
  const std::vector<std::string> d = rows("day_schedule");
  ASSERT_EQ(d.size(), 60u);
  EXPECT_EQ(d[0],
            "(day (id 0) (dealer 0 1 2) (tournament 3 7 11 2) (body 4) (leg 4) (arm 2) (back 3) (option 135)\n"
            "  (color 5) (sticker 6) (vantoor 0))");
  const std::vector<std::string> s = rows("shop_stock");
  ASSERT_EQ(s.size(), 248u);
  EXPECT_EQ(s[0], "(dealer (id 0) (offer 5 2) (offer 9 0) (offer 12 1))");
  EXPECT_EQ(s[1], "(dealer (id 1) (offer -1 -1) (offer -1 -1) (offer -1 -1))");
  EXPECT_EQ(s[65 + 24 + 4], "(parts (id 4) (items (3 0) (7 0) (9 1))) ; body leg");
  EXPECT_EQ(s[65 + 24 + 130], "(parts (id 130) (items)) ; no day names it");
  EXPECT_EQ(rows("tournament_groups"),
            (std::vector<std::string>{"(class_tournaments (stage 0) (tournaments 0 1 2 3 4 5 6 7))",
                                      "(class_tournaments (stage 1) (tournaments 0 0 0 0 0 0 0 0))",
                                      "(class_tournaments (stage 2) (tournaments 0 0 0 0 0 0 0 0))",
                                      "(area_ranker_tournaments (tournaments 14 31 48))",
                                      "(first_ranker_tournaments (tournaments 49))"}));
  const std::string head = file("tournaments").substr(0, file("tournaments").find('\n'));
  EXPECT_EQ(head,
            ";; tournaments: tournaments (Tournament) at 0x24b2a0 in the retail XBE, 56 rows. Written by "
            "kg_extract (tables);");
  // shop_stock is the fifth file, hence form 4. Its address is that of the first of the four
  // tables it joins.
  EXPECT_EQ(manifest.forms[4],
            "(table (file \"tables/shop_stock.sexp\") (decomp \"dealer_stock, chip_stock, parts_stock, "
            "vantoor_stock\") (xbe 0x24fb30) (rows 248))");
}

TEST_F(TournamentTables, StockListsAndKindNotes) {
  clear_day_parts();
  // Chip 0: nine valid ids, chip 1 starts with one more that must not join.
  for (int32_t k = 0; k < 9; ++k) put_s32s(kChips + 8 * static_cast<uint32_t>(k), {k + 1, -k});
  put_s32s(kChips + 72, {99, 1});
  // The -1 ends the list, so the pair (8 8) after it must not be written.
  put_s32s(kChips + 2 * 72, {5, 1, 6, 2, -1, 3, 8, 8});
  for (int32_t k = 0; k < 6; ++k) put_s32s(kVantoors + 8 * static_cast<uint32_t>(k), {100 + k, k});
  // A vantoor row holds six pairs in 48 bytes, so 77 is already the first id of row 1 and must
  // stay out of row 0.
  put_s32(kVantoors + 48, 77);
  // Row 20: leg on day 1, body on day 3; row 21 body on two days; -1 and 135 name none.
  put_s32(kDays + 60 * 1 + 0x20, 20);
  put_s32(kDays + 60 * 3 + 0x1C, 20);
  put_s32(kDays + 60 * 5 + 0x1C, 21);
  put_s32(kDays + 60 * 7 + 0x1C, 21);
  // 135 is one past the last parts row; the next line names 134, the last one, which must still
  // get its note.
  put_s32(kDays + 60 * 9 + 0x24, 135);
  put_s32(kDays + 60 * 9 + 0x28, 134);
  put_s32(kDays + 60 * 9 + 0x38, 22);  // vantoor names no parts row
  open();
  ASSERT_TRUE(cook_table_write_tournaments(writer));
  const std::vector<std::string> s = rows("shop_stock");
  ASSERT_EQ(s.size(), 248u);
  EXPECT_EQ(s[65], "(chip (id 0) (items (1 0) (2 -1) (3 -2) (4 -3) (5 -4) (6 -5) (7 -6) (8 -7) (9 -8)))");
  EXPECT_EQ(s[66].rfind("(chip (id 1) (items (99 1) (0 0)", 0), 0u);
  EXPECT_EQ(s[67], "(chip (id 2) (items (5 1) (6 2)))");
  const size_t parts = 65 + 24, vantoors = parts + 135;
  // Kinds stand in the order the schedule first names them: leg on day 1, then body on day 3. A
  // kind named on two days, as for row 21, is noted once.
  EXPECT_EQ(s[parts + 20].substr(s[parts + 20].find(" ; ")), " ; leg body");
  EXPECT_EQ(s[parts + 21].substr(s[parts + 21].find(" ; ")), " ; body");
  EXPECT_EQ(s[parts + 22].substr(s[parts + 22].find(" ; ")), " ; no day names it");
  EXPECT_EQ(s[parts + 134].substr(s[parts + 134].find(" ; ")), " ; back");
  EXPECT_EQ(s[vantoors], "(vantoor (id 0) (items (100 0) (101 1) (102 2) (103 3) (104 4) (105 5)))");
  // Ids count from 0 within each kind.
  const std::pair<size_t, const char*> firsts[] = {{0, "(dealer (id 0) "},         {64, "(dealer (id 64) "},
                                                   {65, "(chip (id 0) "},          {88, "(chip (id 23) "},
                                                   {parts, "(parts (id 0) "},      {vantoors - 1, "(parts (id 134) "},
                                                   {vantoors, "(vantoor (id 0) "}, {247, "(vantoor (id 23) "}};
  for (const auto& [at, start] : firsts) {
    EXPECT_EQ(s[at].rfind(start, 0), 0u) << s[at];
  }
}

// A file that can't be written ends the writer: the files before it stay,
// the later ones are not tried.
TEST_F(TournamentTables, AFileThatCantBeWrittenStopsTheRest) {
  const char* const order[] = {"tournaments",  "tournament_rules", "opponent_pools",
                               "day_schedule", "shop_stock",       "tournament_groups"};
  for (size_t blocked : {size_t{1}, size_t{3}}) {
    SCOPED_TRACE(order[blocked]);
    // Both rounds share one folder. The tournament_rules folder left from the first would stop the
    // second at file 1 instead of file 3.
    fs::remove_all(out.path("tables"));
    const std::string path = out.path("tables/" + std::string(order[blocked]) + ".sexp");
    fs::create_directories(path);  // a folder where the file goes
    manifest.forms.clear();
    open();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cook_table_write_tournaments(writer));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tables: can't write " + path + "\n");
    // A form is added only for a file that was written, so with day_schedule blocked there are
    // three.
    EXPECT_EQ(manifest.forms.size(), blocked);
    for (size_t k = 0; k < 6; ++k) {
      // The blocked path exists as a folder, so an existence check would say nothing about the
      // file.
      if (k == blocked) continue;
      EXPECT_EQ(fs::exists(out.path("tables/" + std::string(order[k]) + ".sexp")), k < blocked) << order[k];
    }
    // The next round's open() sets the writer up anew, so the old one is released first. After the
    // last round TearDown destroys the fresh TableWriter.
    cook_table_writer_destroy(writer);
    writer = TableWriter{};
  }
}

}  // namespace
