// The scripted-input entry parsers and the text splitter on arbitrary text.
// The first byte picks the entry format; the split pieces must be non-empty,
// fit an SDL text event and join back to the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/input/virtual_pads_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto format = static_cast<ScriptedFormat>(data[0] % 8);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const ScriptedEntry& e : input_parse_scripted(format, text))
    if (e.fields > 8 || e.text.size() > text.size()) std::abort();
  std::string joined;
  for (const std::string& piece : input_split_utf8(text, 31)) {
    if (piece.empty() || piece.size() > 31) std::abort();
    joined += piece;
  }
  if (joined != text) std::abort();
  return 0;
}
