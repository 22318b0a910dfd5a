/*
 * Draws the name entry from its record and turns keyboard events into pending name codes.
 * Positions, images and layers come mostly from one table row of plain numbers, read by index,
 * where a missing value counts as 0. Key presses give the delete and confirm codes, while
 * characters arrive as text input, are folded to the full-width form the grid uses and become the
 * glyph of the matching cell, so a character with no cell adds nothing. The state is reached
 * through frontend_name_entry_links, whose name_codes list receives the codes.
 */
#include "src/story/town_name_entry.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

constexpr const char* kFile = "name_entry";

// White, or the colour's RGB, with the alpha of v in 0..1.
uint32_t alpha_of(float v, uint32_t rgb = 0xFFFFFFu) {
  // The clamp comes before the shift because a value above 1 would overflow the alpha byte: 2.0
  // would give 510, which wraps to 254. A v of 0.5 gives alpha 127.
  const float c = std::clamp(v, 0.0f, 1.0f);
  return (static_cast<uint32_t>(static_cast<int32_t>(c * 255.0f)) << 24) | rgb;
}

double value(const std::vector<double>& l, size_t i) { return i < l.size() ? l[i] : 0.0; }
int32_t ivalue(const std::vector<double>& l, size_t i) { return static_cast<int32_t>(value(l, i)); }

void image_at(Ui& ui, int32_t image, float x, float y, uint32_t layer, uint32_t colour, uint32_t flags = 0) {
  ui_draw_sprite(ui, image, x, y, layer, colour, flags, 1.0f);
}

// One glyph of the grid; an empty cell draws nothing.
void grid_glyph(Ui& ui, NameEntryScreen& r, int32_t page, int32_t row, int32_t column, float x, float y,
                uint32_t colour) {
  // Cells run page by page, then row by row: page 1, row 2, column 3 is 90 + 30 + 3 = 123. A
  // negative sum turns into a huge size_t and fails the range test below.
  const size_t cell = static_cast<size_t>(page * kNameGridCells + row * 15 + column);
  if (cell >= r.grid.size() || r.grid[cell] < 0) return;
  // Only the first element changes; the end mark behind it stays, so no glyph list is built for
  // each cell.
  r.one[0] = r.grid[cell];
  ui.draw_glyphs(r.one, x, y, 2, 18, 18, colour, 1, 0);
}

// The next character of NUL-ended UTF-8 at `at`, moving `at` past it; a byte
// that does not continue the character ends it there. Never reads past the
// terminator.
uint32_t next_char(std::string_view s, size_t& at) {
  // The caller ensures that `at` is inside the text. The lead byte says how many bytes follow, and
  // each adds six bits: E3 83 BC gives 0x3, then 0xC3, then 0x30FC. A stray continuation byte is
  // returned as its own value.
  const auto b0 = static_cast<uint8_t>(s[at++]);
  int32_t more = 0;
  uint32_t cp = b0;
  if (b0 >= 0xC0 && b0 < 0xE0) {
    more = 1;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 < 0xF0) {
    more = 2;
    cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 < 0xF8) {
    more = 3;
    cp = b0 & 0x07u;
  }
  for (; more > 0 && at < s.size(); --more) {
    const auto b = static_cast<uint8_t>(s[at]);
    // `at` stays on the byte that failed, which then starts the next character. A NUL fails this
    // test too, so a character cut short cannot step over the terminator.
    if ((b & 0xC0u) != 0x80u) break;
    cp = (cp << 6) | (b & 0x3Fu);
    ++at;
  }
  return cp;
}

// The grid's form of a typed character as UTF-8; empty when it has none
// (beyond three bytes no cell can hold it).
std::string grid_form(uint32_t cp) {
  switch (cp) {
    // These characters are mapped one by one because the fixed offset in the default case would
    // lead to other code points. Round and square brackets share one pair of cells.
    case '(':
    case '[':
      cp = 0x3014;
      break;
    case ')':
    case ']':
      cp = 0x3015;
      break;
    case '*':
      cp = 0x2605;
      break;
    case '-':
      cp = 0x30FC;
      break;
    case '.':
      cp = 0x30FB;
      break;
    default:
      // Full-width forms lie at a fixed distance from printable ASCII: 'A', 0x41, becomes 0xFF21.
      // Characters that are already full-width pass through unchanged.
      if (cp >= 33 && cp <= 126) cp += 0xFEE0;
      break;
  }
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // Three-byte form: 0xFF21 becomes EF BC A1.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

bool typing(const TownNameEntryLinks& fe) { return fe.current == 22 && fe.entered && fe.phase == 2; }

}  // namespace

std::vector<double> town_name_entry_layout(Ui& ui) {
  const LayoutTable* t = ui_find_table(ui, kFile, "name_entry_layout");
  if (!t || t->row_numbers.size() < 3) return {};
  return t->row_numbers[2];
}

int32_t town_name_entry_glyph(Ui& ui, int32_t page, int32_t row, int32_t column) {
  const LayoutTable* t = ui_find_table(ui, kFile, "name_entry_grid");
  if (!t || page < 0 || row < 0 || column < 0) return -1;
  // Only the final index is checked against the table, so callers keep row under 6 and column
  // under 15; column 15 would name the first cell of the next row.
  const size_t cell =
      static_cast<size_t>(page) * kNameGridCells + static_cast<size_t>(row) * 15 + static_cast<size_t>(column);
  if (cell >= t->strings.size() || t->strings[cell].empty()) return -1;
  GlyphText g;
  ui_text_to_glyphs(g, ui, t->strings[cell]);
  for (int16_t c : g)
    if (c >= 0) return c;
  return -1;
}

void town_name_entry_draw(FrontEnd& front, Ui& ui, NameEntryScreen& r, bool live) {
  const TownNameEntryLinks fe = frontend_name_entry_links(front);
  const std::vector<double>& l = r.layout;
  // The rows up to the first negative sprite; the table need not end in one.
  if (const LayoutTable* t = ui_find_table(ui, kFile, "name_entry_sprites"))
    for (const SpriteSlot& slot : t->sprite_slots) {
      if (slot.sprite < 0) break;
      ui.draw_sprite_entry(slot);
    }
  image_at(ui, 2088, r.slide_x, 107, 4, 0xFFFFFFFFu);
  const uint32_t header = alpha_of(r.header_alpha);
  static constexpr int32_t kHeader[7][3] = {{3129, 314, 115}, {3131, 334, 117}, {3130, 432, 115}, {3153, 450, 117},
                                            {3125, 394, 139}, {3126, 420, 139}, {3138, 446, 141}};
  for (const auto& h : kHeader) image_at(ui, h[0], static_cast<float>(h[1]), static_cast<float>(h[2]), 5, header);
  const uint32_t panel = alpha_of(r.panel_alpha);
  image_at(ui, 2098, 64, 173, 2, panel);
  image_at(ui, 2099, 64, 331, 3, panel);
  if (fe.name_kind == 1) image_at(ui, 2100, 236, 331, 4, panel);
  // The grid and the cursors wait until the panel is fully opaque.
  if (r.panel_alpha >= 1.0f) {
    const bool steps = l.size() >= 33;
    const double cx = steps ? l[32] : 0.0, cy = l.size() >= 34 ? l[33] : 0.0;
    // The old page is drawn only during a real change between glyph pages; page 2 has no glyphs to
    // fade out. At page_fade 0.25 the new page has alpha 63 and the old one 191.
    const bool cross = r.previous_page != 2 && r.previous_page != r.page;
    for (int32_t k = 0; k < 15; ++k)
      for (int32_t row = 0; row < 6; ++row) {
        const auto x = static_cast<float>(72 + cx * k), y = static_cast<float>(180 + cy * row);
        if (r.page != 2) grid_glyph(ui, r, r.page, row, k, x, y, alpha_of(r.page_fade, 0xC0C0C0u));
        if (cross) grid_glyph(ui, r, r.previous_page, row, k, x, y, alpha_of(1.0f - r.page_fade, 0xC0C0C0u));
      }
    const float s = std::sin(fe.name_blink);
    // While live, the cursors pulse with the sine, reaching alpha 128 at its peak; otherwise they
    // stand still at 0x60.
    const uint32_t a = live ? (static_cast<uint32_t>(static_cast<int32_t>(s * 128.0f)) << 24) | 0xFFFFFFu : 0x60FFFFFFu;
    // The cursor moves by l[32] and l[33], the same steps that space the glyphs, so it stays on
    // its cell. On the page buttons it is drawn with alpha 0.
    image_at(ui, ivalue(l, 1), static_cast<float>(value(l, 32) * r.column + value(l, 2)),
             static_cast<float>(value(l, 33) * r.row + value(l, 3)), static_cast<uint32_t>(ivalue(l, 4)),
             live && !r.in_menu ? a : 0x00FFFFFFu, static_cast<uint32_t>(ivalue(l, 13)));
    image_at(ui, ivalue(l, 5), static_cast<float>(value(l, 34) * r.menu_item + value(l, 6)),
             static_cast<float>(value(l, 35) * r.menu_row + value(l, 7)), static_cast<uint32_t>(ivalue(l, 8)), a,
             static_cast<uint32_t>(ivalue(l, 14)));
    // A full name of 8 glyphs keeps the mark at place 7, the last one, instead of beyond it.
    image_at(ui, ivalue(l, 9), static_cast<float>(value(l, 36) * std::min(r.length, 7) + value(l, 10)),
             static_cast<float>(value(l, 11)), static_cast<uint32_t>(ivalue(l, 12)), a,
             static_cast<uint32_t>(ivalue(l, 15)));
  }
  const UiScale pop = ui_pop_in(5, 10, r.pop_count);
  SpriteDraw plate;
  ui_sprite_draw(plate, ui, 2094);
  if (plate.sprite != kUiNoSprite) {
    plate.pos[0] = 171;
    plate.pos[1] = 135;
    plate.scale[0] = pop.x;
    plate.scale[1] = pop.y;
    plate.layer = 2;
    plate.flags |= kUiCentred;
    ui_submit_sprite(ui, plate);
  }
  // Label and name are drawn at full size, so they wait for the plate's last growth step.
  if (r.pop_count == 10) {
    // Each name kind owns four layout values from l[16] on: kind 2 gives t = 8 and reads l[24] to
    // l[27]. The clamp keeps the reads below l[32], where the cursor steps begin.
    const size_t t = static_cast<size_t>(std::clamp(fe.name_kind, 0, 3)) * 4;
    image_at(ui, ivalue(l, 16 + t), static_cast<float>(value(l, 17 + t)), static_cast<float>(value(l, 18 + t)),
             static_cast<uint32_t>(ivalue(l, 19 + t)), 0xFFFFFFFFu);
    const int16_t* name = fe.name;
    for (int32_t i = 0; i < r.length && i < 8; ++i) {
      // An empty glyph leaves a gap, since the position depends on i alone.
      if (name[i] < 0) continue;
      r.one[0] = name[i];
      ui.draw_glyphs(r.one, static_cast<float>(95 + 18 * i), 131, 1, 18, 18, 0xFFFFFFFFu, 1, 0);
    }
  }
  if (fe.world && fe.world->garages.selected != -1)
    ui.draw_selected_garage_plate(*fe.world, r.first_frame, 378, 6, false);
  if (r.page >= 0 && r.page < 3) ui.draw_ticker(r.help[r.page], 0xFFC0C0C0u, 263);
  if (fe.world) {
    ui_draw_day_counter(ui, *fe.world, 264);
    ui_draw_money_counter(ui, *fe.world, 264);
  }
  ui_timeline_draw(ui, r.timeline);
  ui_music_ticker_draw(ui, r.music);
}

void town_name_entry_text_codes(Ui& ui, int32_t kind, std::string_view text, std::vector<int32_t>& out) {
  const LayoutTable* t = nullptr;
  bool looked = false;
  size_t at = 0;
  while (at < text.size() && text[at] != '\0') {
    const uint32_t cp = next_char(text, at);
    if (cp == ' ') {
      out.push_back(0);
      continue;
    }
    if (!looked) {
      t = ui_find_table(ui, kFile, "name_entry_grid");
      looked = true;
    }
    // The loop goes on without a table, so that later spaces still add their code.
    if (!t) continue;
    const std::string form = grid_form(cp);
    if (form.empty()) continue;
    // Cells of the end page are left out of the search, and a table shorter than the limit is
    // searched only to its end.
    const size_t cells = std::min<size_t>(kind == 1 ? kNameGridCells : 2 * kNameGridCells, t->strings.size());
    for (size_t i = 0; i < cells; ++i) {
      if (t->strings[i] != form) continue;
      const auto c = static_cast<int32_t>(i);
      // Undoes the cell numbering: cell 100 is page 1, row 0, column 10. Taking c % 15 directly
      // works because 90 is a multiple of 15.
      const int32_t g = town_name_entry_glyph(ui, c / kNameGridCells, (c % kNameGridCells) / 15, c % 15);
      if (g >= 0) out.push_back(g);
      break;
    }
  }
}

bool town_name_entry_text_event(FrontEnd& front, Ui& ui, const SDL_Event& e) {
  const TownNameEntryLinks fe = frontend_name_entry_links(front);
  if (!typing(fe)) return false;
  if (e.type == SDL_KEYDOWN) {
    SDL_Keycode key = e.key.keysym.sym;
    // Some events carry no key code; the scancode then gives the key under the current layout.
    if (key == 0) key = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    if (key == SDLK_BACKSPACE) {
      // Repeats count here, so a held Backspace keeps deleting.
      fe.name_codes.push_back(kNameCodeDelete);
      return true;
    }
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
      if (!e.key.repeat) fe.name_codes.push_back(kNameCodeConfirm);  // a held Return confirms once
      return true;
    }
    // Printable keys are consumed without a code, since adding one here as well would enter the
    // character twice.
    return key >= 32 && key <= 126;  // their text comes as a text-input event
  }
  if (e.type == SDL_TEXTINPUT) {
    const char* text = e.text.text;
    // The length is bounded by the event's array, so the text need not end in a NUL.
    town_name_entry_text_codes(ui, fe.name_kind, std::string_view(text, strnlen(text, sizeof e.text.text)),
                               fe.name_codes);
    return true;
  }
  return false;
}

void town_name_entry_text_input(FrontEnd& fe, bool on) {
  if (!frontend_name_entry_links(fe).has_window) return;
  // Acts only on a change, so repeated calls with the same value do nothing.
  if ((SDL_IsTextInputActive() == SDL_TRUE) == on) return;
  if (on)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}
