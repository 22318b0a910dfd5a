// The event-script scan, the used-by pass and the command forms over fuzzed
// EVENTSEG and .data bytes (the first input byte splits the rest between
// them). Every array found must lie in its section and end with its one end
// command; its command lines must open with the first page label and close
// with (end).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fixtures/disc_builder.h"
#include "tools/extract/scripts/script_commands.h"

namespace {

const FontGlyphTable& font() {
  static const FontGlyphTable t = [] {
    FontGlyphTable t;
    t.glyphs.resize(FONT_GLYPHS);
    for (FontGlyph& g : t.glyphs) g.text = "x";
    return t;
  }();
  return t;
}

void check(const XbeImage& xbe, const std::vector<EventScript>& scripts) {
  const std::vector<std::string> cast(SCRIPT_CAST_NAMES, "a");
  int32_t counted = 0;
  for (const EventScript& s : scripts) {
    if (s.commands.size() < 2 || s.commands.back().w[0] != EVENT_OP_END) std::abort();
    for (size_t i = 0; i + 1 < s.commands.size(); ++i)
      if (s.commands[i].w[0] == EVENT_OP_END) std::abort();
    const std::string lines = write_script_commands(xbe, font(), cast, s, counted);
    if (lines.rfind("  (label page-0)\n", 0) != 0 || lines.size() < 7 ||
        lines.compare(lines.size() - 7, 7, "  (end)") != 0)
      std::abort();
  }
  if (counted < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t split = 1 + (size - 1) * data[0] / 255;
  fixtures::XbeLayout layout;
  layout.sections.push_back({"EVENTSEG", 0xD4D000, 0x200, std::vector<uint8_t>(data + 1, data + split)});
  layout.sections.push_back({".data", 0x291260, 0x200, std::vector<uint8_t>(data + split, data + size)});
  XbeImage xbe;
  std::string error;
  if (!xbe.parse(fixtures::build_xbe(layout), "fuzz.xbe", error)) return 0;
  std::vector<EventScript> scripts;
  for (const XbeSection& s : xbe.sections) {
    size_t raw_size = 0;
    const uint8_t* raw = cook_section_bytes(xbe, s, raw_size);
    cook_script_scan_arrays(s, raw, raw_size, s.virtual_address, s.virtual_address + s.virtual_size, "bark", scripts);
  }
  for (const EventScript& s : scripts)
    if (s.address < 0xD4D000 && (s.address < 0x291260 || s.address + 52 * s.commands.size() > 0x291260 + 0x200))
      std::abort();
  check(xbe, scripts);
  std::unordered_map<uint32_t, int32_t> targets;
  for (size_t i = 0; i < scripts.size(); ++i) targets.emplace(scripts[i].address, static_cast<int32_t>(i));
  if (cook_scan_address_refs(xbe, targets, 1).size() != cook_scan_address_refs(xbe, targets, 2).size()) std::abort();
  // The whole extraction fails here (no talk arrays) but must say why.
  if (!extract_event_scripts(xbe, scripts, error) && error.empty()) std::abort();
  return 0;
}
