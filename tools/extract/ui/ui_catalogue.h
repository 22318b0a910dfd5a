// The constant data behind the UI layout files: the row layouts, the layout
// tables of the console executable with the screen file each goes to, the
// console symbols that name pointer values, the sprites that console code
// draws directly and the code that loads each texture set. Addresses are
// virtual addresses of the one retail executable that the import accepts;
// names are the console game's decomp names ("D_" + eight upper-case hex
// digits for unnamed data).
//
// The built-in catalogue carries only the rows known here in full; the
// writer takes any catalogue in these shapes (tests make their own).
#pragma once

#include <cstdint>
#include <span>

// A row layout: fields as words "name:K@offset*count" split at blanks, or,
// for the plain word records (names beginning "Words_"), one kind letter per
// 4-byte word, named f_ and its offset in two lower-case hex digits.
struct UiRowLayoutDef {
  const char* name;
  int32_t row_size;
  const char* fields;  // null for a word record
  const char* words;   // null unless a word record
};

struct UiLayoutTableDef {
  const char* screens;  // the first names the file; the others are also-screens
  const char* table;    // the lookup key in its file
  uint64_t address;     // of row 0
  const char* layout;   // a UiRowLayoutDef name
  int32_t count;
  const char* dims;         // "" or "ROWS COLUMNS"
  const char* decomp_file;  // the console source unit
  const char* screen_by;    // readers, neighbour, pointed-at or file
  const char* readers;      // "" or console functions separated by blanks
  const char* decomp;       // "" or the decomp name where it differs
};

struct UiConsoleSymbol {
  uint64_t address;
  const char* name;
};

struct UiSpriteCodeUse {
  int32_t sprite;  // render registry id
  const char* screen;
  const char* function;
};

struct UiSetLoaderUse {
  int32_t asset;       // texture set's asset index
  const char* screen;  // "" for none
  const char* function;
};

struct UiCatalogue {
  std::span<const UiRowLayoutDef> layouts;
  std::span<const UiLayoutTableDef> tables;
  std::span<const UiConsoleSymbol> symbols;  // ascending address, no duplicates
  std::span<const UiSpriteCodeUse> sprite_code_uses;
  std::span<const UiSetLoaderUse> set_loader_uses;
};

// The catalogue compiled into the program.
const UiCatalogue& ui_builtin_catalogue();
