/*
 * Gathers the event scripts' drawn texts into one body per family in memory, then writes each body
 * as a file of its own. Gathering needs only the executable and the glyph table and touches no
 * disk, so a caller can do it early and hold the writing back. EventTextFiles carries the result
 * between the two, its bodies and line counts under the same family name.
 */
#include "tools/extract/text/text_lines.h"

#include <cstdio>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/scripts/script_commands.h"

EventTextFiles cook_text_event_lines(const XbeImage& xbe, const FontGlyphTable& font,
                                     const std::vector<EventScript>& scripts) {
  EventTextFiles files;
  char buf[96];
  for (const EventScript& script : scripts) {
    // Indexing makes the family's entries even for a script without text pairs, so such a family
    // still gets a file and a form with 0 lines.
    std::string& body = files.bodies[script.family];
    int32_t& lines = files.lines[script.family];
    std::snprintf(buf, sizeof buf, " at 0x%x\n", script.address);
    body += "\n;; " + script.name + buf;
    for (const ScriptTextPair& pair : cook_script_text_pairs(script)) {
      // Negative when the pair has no reading; tested before it indexes commands.
      if (pair.furigana >= 0) {
        const std::string reading =
            cook_script_command_text(xbe, font, script.commands[static_cast<size_t>(pair.furigana)]);
        if (reading != IDEOGRAPHIC_SPACE_UTF8)
          body += "(text " + lsexp::sexp_quote_string(cook_script_text_id(script, pair.furigana)) + " " +
                  lsexp::sexp_quote_string(reading) + " (furigana))\n";
      }
      body += "(text " + lsexp::sexp_quote_string(cook_script_text_id(script, pair.main)) + " " +
              lsexp::sexp_quote_string(
                  cook_script_command_text(xbe, font, script.commands[static_cast<size_t>(pair.main)])) +
              ")\n";
      ++lines;
      ++files.total;
    }
  }
  return files;
}

bool cook_text_write_event_lines(const std::string& text_folder, const EventTextFiles& files,
                                 FamilyManifest& manifest) {
  for (const auto& [family, body] : files.bodies) {
    const std::string header = ";; " + family +
                               " lines: (text \"<script>.<command>\" \"UTF-8\"), the command being the record that "
                               "draws it\n;; (docs/text-and-scripts.md)\n";
    if (!cook_text_write_file(text_folder + "/" + family + ".sexp", header, body)) {
      std::fprintf(stderr, "text: can't write the event text\n");
      return false;
    }
    const auto count = files.lines.find(family);
    // Added only once the file is written, so after a failure the manifest gains just the families
    // before it.
    manifest.forms.push_back("(text-lines (group " + family + ") (file \"text/" + family + ".sexp\") (lines " +
                             std::to_string(count == files.lines.end() ? 0 : count->second) + "))");
  }
  return true;
}
