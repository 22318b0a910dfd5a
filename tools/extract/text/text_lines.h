// The event scripts' texts as text/<family>.sexp (talk, bio, bark, maker):
// one (text "<script>.<command>" "UTF-8") line per drawn text, a furigana
// reading on its own line, marked (furigana), before the text it belongs
// to. The ids are those of the scripts family's command lines.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/scripts/event_scripts.h"
#include "tools/extract/text/glyph_table.h"

struct EventTextFiles {
  std::map<std::string, std::string> bodies;  // by family name, without the header
  std::map<std::string, int32_t> lines;       // text lines counted per family (a pair once)
  int32_t total = 0;
};

EventTextFiles cook_text_event_lines(const XbeImage& xbe, const FontGlyphTable& font,
                                     const std::vector<EventScript>& scripts);
// Writes each family's file in name order with its text-lines form; prints
// "text: can't write the event text" and fails at the first file not written.
bool cook_text_write_event_lines(const std::string& text_folder, const EventTextFiles& files, FamilyManifest& manifest);
