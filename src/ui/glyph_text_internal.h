// The game-text map's fill from a parsed text/strings.sexp, apart from the
// process-wide map, for the harness.
#pragma once
#include <map>
#include <string>

namespace lsexp {
struct SexpDocument;
}

// Every top-level list of three or more elements: key = element 1, text =
// element 2; a later form replaces an earlier key.
void ui_game_text_read(std::map<std::string, std::string>& map, const lsexp::SexpDocument& doc);
