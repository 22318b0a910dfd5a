// The catalogue's table readers, shared by its load, the fuzz harness and
// the benchmark: one parsed file into the catalogue, and the font's glyph
// table that the names' Shift-JIS text is built from.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/garage/parts_catalog.h"

struct Ui;

enum PartsFile : int32_t {
  kFileBodies,
  kFileLegs,
  kFileArmWeapons,
  kFileBackWeapons,
  kFileChips,
  kFileOptions,
  kFileColours,
  kFileStickers,
  kFileIdentities,
  kFileShopStock,  // its parts, chip and vantoor rows
  kFileVantoors,
  kPartsFileCount,
};

// The pack name of each file ("tables/bodies.sexp"), in load order.
const char* parts_file_name(PartsFile file);

// Shift-JIS code by glyph code, from text/font.sexp's (glyph CODE (sjis VALUE)).
using PartsGlyphTable = std::vector<uint16_t>;
void parts_read_glyph_table(PartsGlyphTable& table, const lsexp::SexpDocument& doc);
// The same from the font file's text, as the load reads it where its rows
// are in the layout the font is written in: true with the table
// parts_read_glyph_table reads from its parse into an empty table; false,
// the table unchanged, for any other text.
bool parts_read_glyph_text(PartsGlyphTable& table, std::string_view text);

// The rows of one parsed file into the catalogue, over rows already there.
// Names are turned into glyphs with the Ui's font.
void parts_read_file(PartsCatalog& catalogue, PartsFile file, const lsexp::SexpDocument& doc, const Ui& ui,
                     const PartsGlyphTable& glyphs);

// A part, paint, preset or identity file read straight from its text, as
// the load does where the text is in the layout the tables write: true with
// the rows parts_read_file reads from its parse into a catalogue with none
// of that file yet; false, the catalogue unchanged, for any other text and
// for the shop stock.
bool parts_read_text(PartsCatalog& catalogue, PartsFile file, std::string_view text, const Ui& ui,
                     const PartsGlyphTable& glyphs);
