// The name entry's text events over arbitrary text: each event's 32 bytes
// are walked as UTF-8 (a bad continuation byte ends a character) against a
// grid table of a size the input picks. Nothing may read past the event's
// text or the table, and every code queued is a glyph (0 for a space).
#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "src/frontend/frontend.h"
#include "src/story/town_name_entry.h"
#include "src/ui/ui_kit.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static auto fe = std::make_unique<FrontEnd>();
  static auto ui = std::make_unique<Ui>();
  // First byte: grid cells (0..255) and whether a machine is named.
  ui->layout_cache.clear();
  ui->font.glyph_of.clear();
  LayoutTable& grid = ui->layout_cache["name_entry"].emplace_back();
  grid.name = "name_entry_grid";
  const size_t cells = data[0];
  for (size_t i = 0; i < cells; ++i) {
    // Cells hold full-width forms of printable ASCII and the marks.
    const uint32_t cp = i % 3 == 0 ? 0x3014 + (i % 2) : 0xFF01 + static_cast<uint32_t>(i % 94);
    grid.strings.push_back(std::string{static_cast<char>(0xE0 | (cp >> 12)),
                                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                                       static_cast<char>(0x80 | (cp & 0x3F))});
    ui->font.glyph_of[cp] = static_cast<int32_t>(i + 1);
  }
  fe->name_kind = data[1] & 1;
  fe->current = 22;
  fe->entered = true;
  fe->screen.phase = 2;
  fe->name_codes.clear();
  // The rest: events of 32 bytes, the last one padded; no terminator is
  // promised, so a full event has none.
  for (size_t at = 2; at < size; at += sizeof(SDL_TextInputEvent::text)) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    const size_t n = std::min(size - at, sizeof e.text.text);
    std::memcpy(e.text.text, data + at, n);
    check(town_name_entry_text_event(*fe, *ui, e));
  }
  for (int32_t code : fe->name_codes) check(code >= 0 && code <= static_cast<int32_t>(cells));
  return 0;
}
