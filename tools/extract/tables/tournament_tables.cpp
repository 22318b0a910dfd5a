/*
 * Turns fixed-address records of the executable image into six table files. Each writer describes
 * its file with cook_table_new_file, finds a row as base plus index times stride, copies the
 * fields by offset and returns the result of its final write call. Five writers append text lines
 * into a TableFileText; write_groups, with five rows, builds TableRow values instead. They share
 * only the TableWriter and its image, and cook_table_write_tournaments chains them so that one
 * failure ends the run. The stock writer also reads the day schedule, to note which kinds of part
 * each stock row is named for.
 */
#include "tools/extract/tables/tournament_tables.h"

#include <array>
#include <string_view>
#include <vector>

#include "tools/extract/tables/table_fields_internal.h"

namespace {

// The pickup weights start at +0x44, and ten floats of 4 bytes reach +0x6C, which is the stride of
// 108. A wrong stride would shift every row after the first.
constexpr uint32_t kTournaments = 0x24B2A0, kTournamentStride = 108, kTournamentRows = 56;
// From the rules to the groups the tables lie back to back, so each base confirms the stride and
// row count before it: 28 rules of 44 bytes are 0x4D0, and 0x24D020 + 0x4D0 is the pools'
// 0x24D4F0. The same sum leads on through dealers, chips, parts and vantoors to kGroups.
constexpr uint32_t kRules = 0x24D020, kRuleStride = 44, kRuleRows = 28;
constexpr uint32_t kPools = 0x24D4F0, kPoolStride = 36, kPoolRows = 272;
constexpr uint32_t kDays = 0x249EC0, kDayStride = 60, kDayRows = 60;
constexpr uint32_t kDealers = 0x24FB30, kDealerStride = 24, kDealerRows = 65;
constexpr uint32_t kTournamentTablesChips = 0x250148, kItemStride = 72, kChipRows = 24;
constexpr uint32_t kParts = 0x250808, kPartRows = 135;
constexpr uint32_t kVantoors = 0x252E00, kVantoorStride = 48, kVantoorRows = 24;
constexpr uint32_t kGroups = 0x253280;
// Pairs of 8 bytes fill a record: 9 * 8 is kItemStride's 72 and 6 * 8 is kVantoorStride's 48. A
// larger count would let a record without an end id run on into the next.
constexpr int32_t kItemPairs = 9, kVantoorPairs = 6;

// The day's single fields from +0x1C, 4 bytes apart; the first seven name
// parts stock rows.
constexpr std::array<const char*, 8> kDayFields = {"body",   "leg",   "arm",     "back",
                                                   "option", "color", "sticker", "vantoor"};
// Keeps part_kind_notes off the eighth field, whose value is a row of the vantoor stock and would
// put a false note on the parts row of the same number.
constexpr size_t kPartKinds = 7;

// The order is the record's: name k labels the float at 4 * k, so score_10000, index 3, labels the
// one 12 bytes in. Moving a name mislabels the data without any error.
constexpr std::array<const char*, 10> kPickups = {"score_100", "score_500", "score_1000", "score_10000", "repair_10",
                                                  "repair_30", "repair_50", "refill_30",  "refill_50",   "refill_100"};

// "(pickup_weights (score_100 w) ...)" of the ten floats at a.
void add_pickup_weights(TableLines& lines, const XbeImage& x, uint32_t a) {
  table_add_field(lines, [&](TableText& t) {
    t += std::string_view("(pickup_weights");
    // The range covers the ten floats, 40 bytes, yet r is still read by absolute address: the
    // offset is added to a, not counted from the start of the range.
    table_read_range(x, a, 4 * kPickups.size(), [&](const auto& r) {
      for (size_t k = 0; k < kPickups.size(); ++k) {
        t += std::string_view(" (");
        t += std::string_view(kPickups[k]);
        t += ' ';
        table_append_float(t, r.read_f32(a + 4 * static_cast<uint32_t>(k)));
        t += ')';
      }
    });
    t += ')';
  });
}

bool write_tournament_list(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = cook_table_new_file(
      "tournaments", "tournaments (Tournament)", kTournaments, kTournamentRows,
      {"rule: row of tournament_rules.sexp; night: 0 or 1, the stage selector is stage * 2 + night",
       "level_min and level_max bound the opponents that may enter; regular_quota draws from the regular queues "
       "while fewer are out",
       "max_opponents plus 1, capped at 6, is the roster size; reserve_pool and pools: rows of opponent_pools.sexp, "
       "-1 none",
       "fixed_opponent: row of opponents.sexp (-1 none) that gets role 2; pickup_weights: the chance of each supply "
       "crate kind",
       "special rows: 47 test drive, 51 trial version, 55 tutorial, 52 to 54 the post-game set; an older symbol list "
       "puts this table four bytes later, at 0x24B2A4"});
  TableFileText out(f);
  TableLines& lines = out.lines;
  for (uint32_t i = 0; i < kTournamentRows; ++i) {
    // Row 47, the test drive of the notes, starts at 0x24B2A0 + 47 * 108 = 0x24C674.
    const uint32_t a = kTournaments + i * kTournamentStride;
    lines.begin("tournament");
    table_add_int(lines, "id", i);
    table_add_sjis(lines, w, "name", x.read_u32(a));
    table_add_int(lines, "rule", x.read_s32(a + 0x04));
    table_add_int(lines, "night", x.read_s32(a + 0x08));
    table_add_int(lines, "level_min", x.read_s32(a + 0x0C));
    table_add_int(lines, "level_max", x.read_s32(a + 0x10));
    table_add_int(lines, "regular_quota", x.read_s32(a + 0x14));
    table_add_int(lines, "max_opponents", x.read_s32(a + 0x18));
    table_add_int(lines, "reserve_pool", x.read_s32(a + 0x1C));
    table_add_s32_array(lines, "pools", x, a + 0x20, 8);
    table_add_int(lines, "fixed_opponent", x.read_s32(a + 0x40));
    add_pickup_weights(lines, x, a + 0x44);
    lines.end();
  }
  return table_write_text(w, f, out.text.view());
}

bool write_rules(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = cook_table_new_file(
      "tournament_rules", "tournament_rules (TournamentRule)", kRules, kRuleRows,
      {"name and subtitle: the class label; entry_fee (likely), units of 10 NY (the game's money)",
       "weight_min and weight_max: hundredths of a ton, -1 no limit; body_class 7 any, else the Vantoor's body class "
       "must equal it",
       "leg_classes: 8 or -1 skip, else the Vantoor's leg class must be one of them",
       "extra: 1 no optical camouflage, 0 only on rule 25, -1 none"});
  TableFileText out(f);
  TableLines& lines = out.lines;
  for (uint32_t i = 0; i < kRuleRows; ++i) {
    const uint32_t a = kRules + i * kRuleStride;
    lines.begin("rule");
    table_add_int(lines, "id", i);
    table_add_sjis(lines, w, "name", x.read_u32(a));
    table_add_sjis(lines, w, "subtitle", x.read_u32(a + 0x04));
    table_add_int(lines, "entry_fee", x.read_s32(a + 0x08));
    // Both limits are written as stored, in hundredths of a ton, so a limit of 12 tons reads 1200
    // and -1 stays the mark for no limit.
    table_add_float(lines, "weight_min", x.read_f32(a + 0x0C));
    table_add_float(lines, "weight_max", x.read_f32(a + 0x10));
    table_add_int(lines, "body_class", x.read_s32(a + 0x14));
    table_add_s32_array(lines, "leg_classes", x, a + 0x18, 4);
    table_add_int(lines, "extra", x.read_s32(a + 0x28));
    lines.end();
  }
  return table_write_text(w, f, out.text.view());
}

bool write_pools(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = cook_table_new_file(
      "opponent_pools", "opponent_pools (OpponentPool)", kPools, kPoolRows,
      {"opponents a tournament draws from: rows of opponents.sexp, -1 none; the primary is tested first",
       "the save keeps progress per pool row (0x110 entries)"});
  TableFileText out(f);
  TableLines& lines = out.lines;
  for (uint32_t i = 0; i < kPoolRows; ++i) {
    const uint32_t a = kPools + i * kPoolStride;
    lines.begin("pool");
    table_add_int(lines, "id", i);
    table_add_int(lines, "primary", x.read_s32(a));
    // The primary and its eight alternates are nine ints, 36 bytes, which is the whole of
    // kPoolStride.
    table_add_s32_array(lines, "alternates", x, a + 4, 8);
    lines.end();
  }
  return table_write_text(w, f, out.text.view());
}

bool write_days(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = cook_table_new_file(
      "day_schedule", "day_schedule (DaySchedule)", kDays, kDayRows,
      {"one day of the 60-day cycle (day % 60)",
       "dealer: the dealer stock rows of the three dealers; tournament: the four slots' tournaments, the fourth also "
       "the chip shop's chip stock row",
       "body to sticker: parts stock rows, vantoor: a vantoor stock row of shop_stock.sexp"});
  TableFileText out(f);
  TableLines& lines = out.lines;
  for (uint32_t i = 0; i < kDayRows; ++i) {
    const uint32_t a = kDays + i * kDayStride;
    lines.begin("day");
    table_add_int(lines, "id", i);
    // Three dealers, four tournaments and eight single fields take 12 + 16 + 32 bytes, the 60 of
    // the stride. The two arrays must end at +0x1C, where kDayFields starts counting.
    table_add_s32_array(lines, "dealer", x, a, 3);
    table_add_s32_array(lines, "tournament", x, a + 0x0C, 4);
    // Index 5, color, comes from +0x1C + 20 = +0x30, and index 7, vantoor, from +0x38.
    for (size_t k = 0; k < kDayFields.size(); ++k)
      table_add_int(lines, kDayFields[k], x.read_s32(a + 0x1C + 4 * static_cast<uint32_t>(k)));
    lines.end();
  }
  return table_write_text(w, f, out.text.view());
}

// cook_table_stock_items_text, appended.
template <class Out>
void append_stock_items(Out& out, const XbeImage& xbe, uint32_t address, int32_t count) {
  // Out is a template parameter so that one loop serves both a table line's TableText and the
  // std::string of cook_table_stock_items_text. Pairs (5 2) and (-1 0) give "(items (5 2))"; a
  // record that begins with -1 gives "(items)".
  out += std::string_view("(items");
  // count bounds a full record, which need not hold an end id; a count of 0 or less reads nothing.
  for (; count > 0; --count, address += 8) {
    const int32_t id = xbe.read_s32(address);
    // Tested before the parenthesis is opened and before the second value is read, so the end mark
    // leaves no trace in the text.
    if (id == -1) break;
    out += std::string_view(" (");
    table_append_int(out, id);
    out += ' ';
    table_append_int(out, xbe.read_s32(address + 4));
    out += ')';
  }
  out += ')';
}

// Which kinds the schedule names each parts stock row for, in the order it
// first does.
std::vector<std::string> part_kind_notes(const XbeImage& x) {
  // One note per parts row, index for index, because item_rows looks a note up by row number. A
  // row that no day names keeps an empty note.
  std::vector<std::string> notes(kPartRows);
  for (uint32_t d = 0; d < kDayRows; ++d)
    for (size_t k = 0; k < kPartKinds; ++k) {
      const uint32_t v = x.read_u32(kDays + d * kDayStride + 0x1C + 4 * static_cast<uint32_t>(k));
      // The value is read unsigned, so one comparison drops both a row past the table and a
      // negative one: -1 becomes 0xFFFFFFFF.
      if (v >= kPartRows) continue;
      std::string& note = notes[v];
      const std::string_view name = kDayFields[k];
      if (note.find(name) != std::string::npos) continue;  // no kind name holds another
      if (!note.empty()) note += ' ';
      note += name;
    }
  return notes;
}

bool write_stock(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  // Four tables share this file, so the row count is their sum, 65 + 24 + 135 + 24 = 248, while
  // the address is that of the first. Ids restart at 0 under each head, so it takes head and id
  // together to name a row.
  TableFile f = cook_table_new_file(
      "shop_stock", "dealer_stock, chip_stock, parts_stock, vantoor_stock", kDealers,
      static_cast<int32_t>(kDealerRows + kChipRows + kPartRows + kVantoorRows),
      {"what the shops sell, picked per day by day_schedule.sexp",
       "dealer (DealerStock 0x24FB30, 65): three (offer loadout display), loadout a row of vantoors.sexp, display a "
       "selector",
       "chip (ItemStock 0x250148, 24) and parts (ItemStock 0x250808, 135): (items (id tune) ...), ids of the kind the "
       "day's field names, ending at an id of -1",
       "vantoor (VantoorStock 0x252E00, 24): (items (loadout tune) ...), loadouts rows of vantoors.sexp"});
  TableFileText out(f);
  TableLines& lines = out.lines;
  for (uint32_t i = 0; i < kDealerRows; ++i) {
    const uint32_t a = kDealers + i * kDealerStride;
    lines.begin("dealer");
    table_add_int(lines, "id", i);
    for (uint32_t k = 0; k < 3; ++k)
      table_add_field(lines, [&](TableText& t) {
        t += std::string_view("(offer ");
        // Offer k is the pair at 8 * k, so the third reads +0x10 and +0x14, the end of the 24-byte
        // record. Offers have no end mark: three are written for each dealer.
        table_append_int(t, x.read_s32(a + 8 * k));
        t += ' ';
        table_append_int(t, x.read_s32(a + 8 * k + 4));
        t += ')';
      });
    lines.end();
  }
  // Serves the three tables of (items ...) rows. notes may be null for a table without notes;
  // otherwise it needs at least rows entries, since it is indexed by row without a check.
  const auto item_rows = [&](std::string_view head, uint32_t base, uint32_t rows, uint32_t stride, int32_t pairs,
                             const std::vector<std::string>* notes) {
    for (uint32_t i = 0; i < rows; ++i) {
      lines.begin(head);
      table_add_int(lines, "id", i);
      table_add_field(lines, [&](TableText& t) { append_stock_items(t, x, base + i * stride, pairs); });
      // The conditional makes a std::string from either branch, and that temporary lives until the
      // += is done, so the view of it stays valid.
      if (notes != nullptr)
        lines.end([&](TableText& t) { t += std::string_view((*notes)[i].empty() ? "no day names it" : (*notes)[i]); });
      else
        lines.end();
    }
  };
  // Gathered in one pass over the schedule, 60 * 7 = 420 reads, instead of a search through the
  // days for each parts row.
  const std::vector<std::string> notes = part_kind_notes(x);
  item_rows("chip", kTournamentTablesChips, kChipRows, kItemStride, kItemPairs, nullptr);
  item_rows("parts", kParts, kPartRows, kItemStride, kItemPairs, &notes);
  item_rows("vantoor", kVantoors, kVantoorRows, kVantoorStride, kVantoorPairs, nullptr);
  return table_write_text(w, f, out.text.view());
}

bool write_groups(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = cook_table_new_file(
      "tournament_groups", "class_tournaments, area_ranker_tournaments, first_ranker_tournaments", kGroups, 5,
      {"tournament ids of tournaments.sexp by stage: the eight class tournaments of each stage, "
       "each stage's Area Ranker, the First Ranker"});
  // One object is refilled for each of the five rows: fields is replaced every time, while head
  // keeps its value through the three class rows.
  TableRow row;
  row.head = "class_tournaments";
  for (uint32_t stage = 0; stage < 3; ++stage) {
    row.fields = {cook_table_field_int("stage", stage),
                  cook_table_field_s32_array("tournaments", x, kGroups + 32 * stage, 8)};
    cook_table_add_row(f, row);
  }
  row.head = "area_ranker_tournaments";
  row.fields = {cook_table_field_s32_array("tournaments", x, kGroups + 0x60, 3)};
  cook_table_add_row(f, row);
  row.head = "first_ranker_tournaments";
  row.fields = {cook_table_field_s32_array("tournaments", x, kGroups + 0x6C, 1)};
  cook_table_add_row(f, row);
  return cook_table_write_file(w, f);
}

}  // namespace

std::string cook_table_stock_items_text(const XbeImage& xbe, uint32_t address, int32_t count) {
  std::string out;
  append_stock_items(out, xbe, address, count);
  return out;
}

bool cook_table_write_tournaments(TableWriter& writer) {
  // part_kind_notes takes the schedule from the image, not from the file that write_days makes, so
  // the stock needs nothing from the writers before it.
  return write_tournament_list(writer) && write_rules(writer) && write_pools(writer) && write_days(writer) &&
         write_stock(writer) && write_groups(writer);
}
