// The game text map's fill from a parsed text/strings.sexp, apart from the
// process-wide map, for the harness.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace lsexp {
struct SexpDocument;
}

// Forms of four or more elements: a "str." name keeps the first text of its
// id, a (data address) member of element 3 sets that id's text.
void town_game_text_read(std::map<uint32_t, std::string>& texts, const lsexp::SexpDocument& doc);
