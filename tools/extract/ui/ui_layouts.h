// The UI layout table files: the console executable's screen tables (sprite
// lists, message boxes, number fonts, HUD rows, menu and text tables) copied
// by address and row layout into ui/layouts/<screen>.sexp, one file per
// screen, each table a `table` form that the UI kit looks up by (file,
// name). While writing, every render registry sprite that a sprite field
// holds is noted in UiUsage for the image registry, with the catalogue's
// code uses and texture-set loaders.
//
// Files are built in memory and written in place in ascending order of
// screen name; the first that can't be written ends the call
// ("ui: can't write PATH", full path). Reads outside the executable's
// sections give 0, so no table is ever refused. Setup worker thread only.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tools/extract/ui/ui_catalogue.h"
#include "tools/extract/ui/ui_text.h"

class XbeImage;
struct ExtractSource;
struct FamilyManifest;

struct UiRowField {
  std::string name;
  char kind = 'i';
  int32_t offset = 0;  // of element 0 in the row
  int32_t count = 1;
};

struct UiRowLayout {
  std::string name;
  int32_t row_size = 0;
  std::vector<UiRowField> fields;  // in layout order
};

// Bytes one element of the kind takes (a `c` field is count bytes of 1).
int32_t ui_field_kind_width(char kind);
// The layout of a definition: its field words, or its word record's kinds.
UiRowLayout ui_parse_row_layout(const UiRowLayoutDef& def);
std::map<std::string, UiRowLayout> ui_parse_row_layouts(std::span<const UiRowLayoutDef> defs);

// Where each catalogue table lies, for pointers into the middle of one.
struct UiTableSpan {
  uint64_t start = 0;
  uint64_t end = 0;  // start + count x row size
  const char* table = "";
};
struct UiPointerNames {
  std::span<const UiConsoleSymbol> symbols;  // ascending address
  std::vector<UiTableSpan> spans;            // in catalogue order
  // The first span in catalogue order with start < v < end, looked up in
  // the sorted span edges: for edge k, the answer at v = edges[k] and for
  // edges[k] < v < edges[k + 1] (span indices, -1 none).
  std::vector<uint64_t> edges;
  std::vector<int32_t> at_edge, past_edge;
  // Index into spans, or -1.
  int32_t span_holding(uint32_t v) const;
};
UiPointerNames ui_pointer_names(const UiCatalogue& catalogue, const std::map<std::string, UiRowLayout>& layouts);

// At most max_bytes from address up to the first NUL, converted and quoted.
std::string cook_ui_layout_text(const XbeImage& xbe, uint32_t address, size_t max_bytes);
// One element of the kind at address, as the layout files write it.
std::string cook_ui_layout_value(const XbeImage& xbe, const UiPointerNames& names, char kind, uint32_t address);
// The whole `table` form of a catalogue row, ending in ")\n".
std::string write_ui_layout_table(const XbeImage& xbe, const UiPointerNames& names, const UiLayoutTableDef& row,
                                  const UiRowLayout& layout, UiUsage& usage);

// Writes every screen file of the built-in catalogue below root (ROOT/ui/
// layouts must exist) and prints "ui: N layout tables in M screen files".
bool cook_ui_layouts(const ExtractSource& source, const std::string& root, UiUsage& usage, FamilyManifest& manifest);
// The same over any catalogue.
bool cook_ui_layouts_from(const UiCatalogue& catalogue, const ExtractSource& source, const std::string& root,
                          UiUsage& usage, FamilyManifest& manifest);
