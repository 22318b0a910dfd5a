// The command lines of one event script's form in scripts/<file>.sexp, and
// the two rules that the text family shares to key the same texts: which
// text commands make one line (a furigana reading and its text), and a
// text's id ("<script>.<command index>").
//
// Lines: one per console command, each pair of text commands merged into one
// (text ...) line that counts once, and a (label page-N) wherever the talk
// interpreter's walk restarts, which is after each wait.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/extract/scripts/event_scripts.h"
#include "tools/extract/text/glyph_table.h"

inline constexpr int32_t SCRIPT_CAST_NAMES = 28;
inline constexpr uint32_t FURIGANA_DEFAULT_SIZE = 18;

struct ScriptTextPair {
  int32_t main = -1;      // the command carrying the shown text and its layout
  int32_t furigana = -1;  // the text command before it with its reading; -1 none
};

// Numbering the text commands as they come: an even one opens a pair, with
// the next command as its main text when that is a text command too (and
// itself as the reading), else itself as the main text; an odd one is taken
// only as the main text of the pair just opened.
std::vector<ScriptTextPair> cook_script_text_pairs(const EventScript& script);
// "talk_30.7": the script's name, a dot and the command index.
std::string cook_script_text_id(const EventScript& script, int32_t command);
// The script's text of command i, UTF-8 with markup escapes ("" when its
// string can't be read).
std::string cook_script_command_text(const XbeImage& xbe, const FontGlyphTable& font, const EventCommand& command);
// The command lines, each beginning with two spaces, the last the (end)
// without its line end; adds to commands_written one per line-making command
// (a pair's main text makes none).
std::string write_script_commands(const XbeImage& xbe, const FontGlyphTable& font,
                                  const std::vector<std::string>& cast_names, const EventScript& script,
                                  int32_t& commands_written);
