// text/strings.sexp is outside input: any text fills both game-text maps
// (by key and by id) and is looked up again. Clean under ASan and UBSan is
// the test.
#include <cstdint>
#include <map>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/story/town_text_internal.h"
#include "src/ui/glyph_text_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lsexp::SexpDocument doc = lsexp::sexp_parse(std::string_view(reinterpret_cast<const char*>(data), size));
  std::map<std::string, std::string> by_key;
  std::map<uint32_t, std::string> by_id;
  ui_game_text_read(by_key, doc);
  town_game_text_read(by_id, doc);
  size_t total = 0;
  for (const auto& [k, v] : by_key) total += by_key.at(k).size() + v.size();
  for (const auto& [k, v] : by_id) total += by_id.at(k).size() + v.size();
  return total == static_cast<size_t>(-1) ? 1 : 0;
}
