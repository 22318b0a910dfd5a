// The extract family "scripts": the console game's event scripts as
// scripts/talk_30.sexp .. talk_9d.sexp (one talk state each) and
// scripts/bio.sexp, bark.sexp and maker.sexp, each script with its address,
// command count, for talk states the trigger rows and presentation policy
// of the console's event policy table, its used-by places and its command
// lines (script_commands.h). Their texts are the text family's, under the
// same ids, in text/<family>.sexp.
//
// Console tables read (virtual addresses):
//   0x1C42E8  actor table: 28 records of 40 bytes, +0 the portrait's asset
//   0x1D0DA0  backgrounds: 6 records of 8 bytes, +0 the picture's asset
//   0x1D0E00  event policy: 110 rows of 36 bytes (+0 state, +4 from, +8 to,
//             +12 prereq first, +13 last, +14 repeat, +15 predicate,
//             +16 tournament, +17 stage, +18 rule, +19 night, +20 enabled,
//             +22 background, +23 six cast bytes, +30 music, +32 volume)
//
// Runs on the setup worker. It reads the glyph table and the event arrays
// as the text family does: when the text family of the same run has left
// them in the output (ExtractOutput::text_scripts_reads) for the same
// executable, it takes them instead of reading them again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/scripts/event_scripts.h"
#include "tools/extract/source/extract_source.h"
#include "tools/extract/text/glyph_table.h"

// What the text family read that the scripts family reads too: the glyph
// table, and the event arrays without their used-by texts, of the
// executable at xbe.
struct TextScriptsReads {
  const XbeImage* xbe = nullptr;
  FontGlyphTable font;
  std::vector<EventScript> scripts;
};

inline constexpr uint32_t SCRIPT_ACTORS_ADDRESS = 0x1C42E8;
inline constexpr uint32_t SCRIPT_ACTOR_SIZE = 40;
inline constexpr uint32_t SCRIPT_BACKGROUNDS_ADDRESS = 0x1D0DA0;
inline constexpr uint32_t SCRIPT_BACKGROUND_SIZE = 8;
inline constexpr int32_t SCRIPT_BACKGROUNDS = 6;
inline constexpr uint32_t EVENT_POLICY_ADDRESS = 0x1D0E00;
inline constexpr uint32_t EVENT_POLICY_ROW_SIZE = 36;
inline constexpr int32_t EVENT_POLICY_ROWS = 110;

// A short name for an asset: its file name without folder, extension and a
// final "_tex", less a "talk_", "mht" or "sht" prefix up to its first
// underscore; the index in decimal when out of range or nothing is left.
std::string cook_script_actor_name(const std::vector<AssetEntry>& assets, int32_t index);
// The 28 cast names, each made unique by a "2" per earlier equal name.
std::vector<std::string> cook_script_cast_names(const ExtractSource& source);

bool write_scripts_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
