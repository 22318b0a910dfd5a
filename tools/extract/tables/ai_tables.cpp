/*
 * Gathers the AI tuning tables from the executable image into one TableFile in memory and writes
 * it in a single call at the end. Byte grids go through cook_table_write_byte_rows, flat arrays
 * through add_single, and the remaining tables are looped over in cook_table_write_ai. They append
 * to the same TableFile, so the order of the calls is the order of the rows.
 */
#include "tools/extract/tables/ai_tables.h"

#include "tools/extract/tables/table_fields_internal.h"

namespace {

constexpr uint32_t kNormal = 0x205DA8, kAlternate = 0x205E80, kSelection = 0x205F58, kStatBands = 0x206088;
constexpr uint32_t kUnread611c = 0x20611C, kNavSelectors = 0x20614C, kUnread6170 = 0x206170;
constexpr uint32_t kResultMap = 0x2061C0, kUnread61d4 = 0x2061D4, kLevelTiming = 0x206208, kSearchWeights = 0x206E08;

// For a table that is one flat array: it becomes a single row without an id, holding just the
// field text handed in.
void add_single(TableFile& f, const char* head, std::string field) {
  TableRow row;
  row.head = head;
  row.fields = {std::move(field)};
  cook_table_add_row(f, row);
}

}  // namespace

void cook_table_write_byte_rows(TableFile& file, const XbeImage& xbe, const char* head, uint32_t start, int32_t rows,
                                int32_t columns, const char* key) {
  TableRow row;
  row.head = head;
  for (int32_t r = 0; r < rows; ++r) {
    // The whole field list is replaced on each pass while the head set above stays. With 25
    // columns, row 2 of the grid at 0x205F58 starts 50 bytes in, at 0x205F8A.
    row.fields = {cook_table_field_int("id", r),
                  cook_table_field_u8_array(key, xbe, start + static_cast<uint32_t>(columns * r), columns)};
    cook_table_add_row(file, row);
  }
}

bool cook_table_write_ai(TableWriter& writer) {
  const XbeImage& x = *writer.xbe;
  TableFile f = cook_table_new_file(
      "ai", "ai_transition_probs_normal .. ai_search_move_weights", kNormal, 0,
      {"each row's head is the console table's name; one form per row",
       "transition_probs: chance of each next state per row, each of 5 a threshold out of 255 (0x5C600); alternate "
       "is the alternate battle mode",
       "selection_profiles: rows by the opponent's ai profile; 5 x 5 cells (what happened x durability bucket), each "
       "a transition row",
       "stat_bands: level / 20 picks a row of boost, jump and dodge chances",
       "nav_resource_selectors: ENPT asset ids by stage selector; transition_result_map: the AI state per column",
       "level_timing_profiles: six state timers in frames, row = signed level + 128",
       "search_move_weights: weighted pick when the target is lost; d_ rows: tables no code reads"});
  cook_table_write_byte_rows(f, x, "ai_transition_probs_normal", kNormal, 42, 5, "thresholds");
  cook_table_write_byte_rows(f, x, "ai_transition_probs_alternate", kAlternate, 42, 5, "thresholds");
  cook_table_write_byte_rows(f, x, "ai_selection_profiles", kSelection, 12, 25, "cells");
  TableRow row;
  row.head = "ai_stat_bands";
  for (uint32_t r = 0; r < 20; ++r) {
    const uint32_t a = kStatBands + 6 * r;
    // A record is three 16-bit values, 6 bytes in all, so row 3 is read at 0x20609A. The cast
    // keeps the sign: 0xFFFF comes out as -1, not 65535.
    row.fields = {cook_table_field_int("id", r), cook_table_field_int("boost", static_cast<int16_t>(x.read_u16(a))),
                  cook_table_field_int("jump", static_cast<int16_t>(x.read_u16(a + 2))),
                  cook_table_field_int("dodge", static_cast<int16_t>(x.read_u16(a + 4)))};
    cook_table_add_row(f, row);
  }
  add_single(f, "d_0020611c", cook_table_field_s32_array("values", x, kUnread611c, 12));
  add_single(f, "ai_nav_resource_selectors", cook_table_field_s32_array("assets", x, kNavSelectors, 8));
  row.head = "d_00206170";
  for (uint32_t r = 0; r < 5; ++r) {
    row.fields = {cook_table_field_int("id", r), cook_table_field_float_array("values", x, kUnread6170 + 16 * r, 4)};
    cook_table_add_row(f, row);
  }
  add_single(f, "ai_transition_result_map", cook_table_field_s32_array("states", x, kResultMap, 5));
  add_single(f, "d_002061d4", cook_table_field_s32_array("values", x, kUnread61d4, 12));
  row.head = "ai_level_timing_profiles";
  for (int32_t r = 0; r < 256; ++r) {
    // The table is indexed by level + 128, so the id is shifted back: row 0 is level -128, row 128
    // (at 0x206808) is level 0 and row 255 is level 127.
    row.fields = {cook_table_field_int("level", r - 128),
                  cook_table_field_s16_array("timers", x, kLevelTiming + 12 * static_cast<uint32_t>(r), 6)};
    cook_table_add_row(f, row);
  }
  add_single(f, "ai_search_move_weights", cook_table_field_s16_array("weights", x, kSearchWeights, 8));
  // The count was given as 0 when the file was made, since it is the sum over tables of different
  // lengths. Taken from the gathered lines, it has to stay after the last row is added.
  f.row_count = static_cast<int32_t>(f.lines.size());
  return cook_table_write_file(writer, f);
}
