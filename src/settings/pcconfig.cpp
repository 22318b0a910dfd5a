#include "src/settings/pcconfig.h"

#include "src/reports/reports.h"
#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/ui_kit.h"

UiRect pcconfig_button_box(float x, float y) {
  UiRect r;
  r.x0 = x;
  r.y0 = y;
  r.x1 = x + 192;
  r.y1 = y + 40;
  r.image = -1;
  return r;
}

int pcconfig_pause_entry_count() { return 3 + (report_service_available() ? 1 : 0); }

UiRect pcconfig_pause_entry_box(int entry, bool one_column) {
  if (one_column) return pcconfig_button_box(224, static_cast<float>(300 + 42 * entry));
  return pcconfig_button_box(static_cast<float>(122 + 204 * (entry % 2)), static_cast<float>(258 + 42 * (entry / 2)));
}

void pcconfig_draw_options_entry(FrontEnd&, Ui& ui, float x, float y, bool lit, int32_t layer, uint32_t flags) {
  // "PC CONFIG" in full-width forms: the console font has only those.
  static const char kText[] =
      "\xEF\xBC\xB0\xEF\xBC\xA3\xE3\x80\x80\xEF\xBC\xA3\xEF\xBC\xAF\xEF\xBC\xAE\xEF\xBC\xA6"
      "\xEF\xBC\xA9\xEF\xBC\xA7";
  GlyphText text;
  ui_text_to_glyphs(text, ui, kText);
  // Nine 18-pixel cells centred in the 192 x 40 button, on the draw code
  // given (glyph text adds 257 to its base).
  ui.draw_glyphs(text, x + 15, y + 11, layer - 257, 18, 18, lit ? 0xFFFFFFFFu : 0xFF808080u, 32, flags);
}

void pcconfig_update_overlay(FrontEnd& fe, Ui&) {
  const PcConfigLinks links = frontend_pcconfig_links(fe);
  if (!links.overlay_open) return;
  if (!links.fight_running || !links.fight_paused) {
    links.overlay_open = false;
    return;
  }
}

bool pcconfig_handle_event(FrontEnd&, Ui&, const SDL_Event&) { return false; }
