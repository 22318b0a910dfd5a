// The table writer: how the extract families write the console game's tables
// as S-expression files under tables/ of the data folder. A writer reads a
// table field by field from the console executable (XbeImage, by virtual
// address), turns each field into a small text form, joins a row's fields
// into one row line wrapped before column 101, and writes the whole table as
// one file that opens with fixed ";;" lines naming the console table and its
// address. Each file written adds one "(table (file ...))" form to the
// family's manifest.
//
// Texts come out as UTF-8: the console game's Shift-JIS strings go through a
// code table that the executable itself holds; floats print in the shortest
// form that reads back to the same float.
//
// Reads never fail: a field outside every section reads as 0 or "" and is
// written like any value. The only failure is a file that can't be written.
// Files are opened under their final names, replacing earlier ones.
//
// One writer belongs to one family run on the setup worker thread; nothing
// here is shared or locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"

struct TableWriter {
  const ExtractSource* source = nullptr;
  const XbeImage* xbe = nullptr;       // source's executable; every read goes through it
  std::string folder;                  // output root + "/tables"
  FamilyManifest* manifest = nullptr;  // each file written adds one form
  // Shift-JIS code (lead byte high, trail byte low) to code point; empty
  // until cook_table_load_sjis_map.
  std::unordered_map<uint16_t, uint32_t> sjis_map;
  int32_t unmapped_chars = 0;  // characters written as U+FFFD
  int32_t files_written = 0;
};

// One file to write.
struct TableFile {
  std::string name;    // "pilots" gives tables/pilots.sexp
  std::string decomp;  // the console table's name, as a rule with its row type
  uint32_t xbe_address = 0;
  int32_t row_count = 0;              // as the header states it; not checked against lines
  std::vector<std::string> comments;  // without ";; " and newline
  std::vector<std::string> lines;     // finished row lines
};

// One row before it is formatted.
struct TableRow {
  std::string head;
  std::vector<std::string> fields;  // finished field texts, in order
  std::string comment;              // behind the row; empty for none
};

// Sets the writer up for source and output (folder created with its
// parents; an error there shows later as the first file's "can't write").
void cook_table_writer_init(TableWriter& writer, const ExtractSource& source, const ExtractOutput& output,
                            FamilyManifest& manifest);
void cook_table_writer_destroy(TableWriter& writer);

// ---- Shift-JIS ----

// The executable's code table: 2222 byte pairs at 0x27DE38 and their code
// points (16-bit) at 0x27F030. A zero code point is skipped, the first of two
// equal codes kept; 0xFA56 maps to U+FF07 when the table lacks it.
inline constexpr uint32_t SJIS_CODES_ADDRESS = 0x27DE38;
inline constexpr uint32_t SJIS_POINTS_ADDRESS = 0x27F030;
inline constexpr int32_t SJIS_MAP_ENTRIES = 2222;
void cook_table_load_sjis_map(TableWriter& writer);
// ASCII as it is, 0xA1-0xDF as U+FF61-U+FF9F, a lead byte with the next by
// the map. A pair the map lacks prints "tables: no Unicode for Shift-JIS
// %04X" and becomes U+FFFD; a stray byte or a final lead byte becomes U+FFFD
// silently. Each U+FFFD is counted in unmapped_chars.
std::string cook_table_sjis_to_utf8(TableWriter& writer, const std::string& sjis);
void cook_table_append_utf8(std::string& text, uint32_t code_point);
// The string at address, converted and quoted; "nil" for address 0.
std::string cook_table_sjis_field_text(TableWriter& writer, uint32_t address);
// The same converted but not quoted; "" for address 0.
std::string cook_table_read_sjis_string(TableWriter& writer, uint32_t address);
// A character array of at most size bytes inside a row, ending before its
// first 0; converted and quoted, never "nil".
std::string cook_table_sjis_array_text(TableWriter& writer, uint32_t address, int32_t size);

// ---- numbers ----

// "%.*g" at 6, 7 and 8 digits, the first that reads back to the same float;
// otherwise 9 digits.
std::string cook_table_format_float(float value);
// "(curve base at_mid at_max mid negative)".
std::string cook_table_curve_text(const std::string& base, const std::string& at_mid, const std::string& at_max,
                                  int32_t mid, int32_t negative);
// Level curves. Float and int curves: three 32-bit values at +0, +4, +8 and
// the signed bytes mid and negative at +12, +13. Short curves: three signed
// 16-bit values at +0, +2, +4 and the bytes at +6, +7.
std::string cook_table_float_curve(const XbeImage& xbe, uint32_t address);
std::string cook_table_int_curve(const XbeImage& xbe, uint32_t address);
std::string cook_table_short_curve(const XbeImage& xbe, uint32_t address);

// ---- fields ----

// "(name value)", the value as it stands.
std::string cook_table_field_text(std::string_view name, const std::string& value);
std::string cook_table_field_int(std::string_view name, int64_t value);
// "(name value note)".
std::string cook_table_field_int_note(std::string_view name, int64_t value, const char* note);
// "(name e0 e1 ...)" of count elements from address; "(name)" for count <= 0.
std::string cook_table_field_s32_array(std::string_view name, const XbeImage& xbe, uint32_t address, int32_t count);
std::string cook_table_field_s16_array(std::string_view name, const XbeImage& xbe, uint32_t address, int32_t count);
std::string cook_table_field_u8_array(std::string_view name, const XbeImage& xbe, uint32_t address, int32_t count);
std::string cook_table_field_s8_array(std::string_view name, const XbeImage& xbe, uint32_t address, int32_t count);
std::string cook_table_field_float_array(std::string_view name, const XbeImage& xbe, uint32_t address, int32_t count);

// ---- rows and files ----

// "(" + head, each field after a space, a field that would reach column 101
// moved to a continuation line that starts with one space (so two before the
// field); then ")" and " ; " + comment when there is one.
std::string cook_table_row_text(const TableRow& row);
void cook_table_add_row(TableFile& file, const TableRow& row);
// Writes folder/<name>.sexp: two header lines, the comment lines, the row
// lines. A file that can't be opened prints "tables: can't write <path>";
// a write that fails after the open gives false silently. Only a whole file
// adds its manifest form and counts in files_written.
bool cook_table_write_file(TableWriter& writer, const TableFile& file);
