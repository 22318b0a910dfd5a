// The fighters family: tables/fighter_assets.sexp, the asset ids and tables a
// machine of the console game is assembled from, read from the executable
// by virtual address and from the leg attachment and weapon block assets:
// nineteen id lists, part paints, motion timing, leg radius and root motion,
// leg attachments, weapon muzzles, the weapon blocks, the part class tables
// and the 1,190 preset builds. The pack cook's plan and the battle loader
// read it; its graph roots name nodes of tables/vt_graphs.sexp.
//
// The text streams to the file as it is made (ModelTextSink), so a huge
// weapon block costs file space, not memory. A read outside the executable
// gives 0 and a missing asset no bytes; only the write fails.
#pragma once

#include <cstdint>
#include <string>

#include "tools/extract/driver/extract_driver.h"

class XbeImage;

// Prints "fighters: written" and adds its manifest form; false after
// "fighters: can't write tables/fighter_assets.sexp".
bool write_fighters_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);

// " v" for each of count signed words from address; empty for 0.
std::string cook_model_int_list(const XbeImage& xbe, uint32_t address, uint32_t count);
// The same with each word as "0x%x".
std::string cook_model_hex_list(const XbeImage& xbe, uint32_t address, uint32_t count);
// "" for an address of 0, else the string there from Shift-JIS, quoted.
std::string cook_model_name_text(const XbeImage& xbe, uint32_t address);
