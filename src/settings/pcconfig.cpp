#include "src/settings/pcconfig.h"

#include <algorithm>
#include <cstring>

#include "src/input/pad_model.h"
#include "src/reports/reports.h"
#include "src/story/music.h"
#include "src/world/pad.h"
#include "src/world/world.h"
#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/ui_kit.h"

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

void pcconfig_update_overlay(FrontEnd& fe, Ui& ui) {
  const PcConfigLinks links = frontend_pcconfig_links(fe);
  if (!links.overlay_open) return;
  if (!links.fight_running || !links.fight_paused || input_pad_cancel_pressed(ui.pad) || ui.pointer.right_click) {
    links.overlay_open = false;
    return;
  }
}

void pcconfig_update_fight_music(FrontEnd& fe, Ui& ui) {
  const PcConfigLinks links = frontend_pcconfig_links(fe);
  if (!links.world) return;
  World& w = *links.world;
  const int32_t slot = story_slot_of_area(w.story.area_selected);
  const int32_t mode = music_effective_fight_mode(w.story, links.fight_music);
  music_fight_music_step(links.jukebox, ui, w.story, music_fight_block(links.jukebox, w.profile), w.story.lineup[slot],
                         mode);
}

void pcconfig_commit_playlist(FrontEnd& fe) {
  const PcConfigLinks links = frontend_pcconfig_links(fe);
  Jukebox& j = links.jukebox;
  if (!j.fight_edit_active) return;
  j.fight_edit_active = 0;
  if (!links.world) return;
  MusicBlock& kept = links.world->profile.music;
  if (std::memcmp(&kept, &j.fight_edit_copy, sizeof kept) == 0) return;
  kept = j.fight_edit_copy;
  music_jukebox_refresh(j, links.world->story, kept);
}

namespace {

// OPTIONS, PC CONFIG, MUSIC, REPORT A BUG in the console font's full-width forms.
const char* const kEntryText[4] = {
    "\xEF\xBC\xAF\xEF\xBC\xB0\xEF\xBC\xB4\xEF\xBC\xA9\xEF\xBC\xAF\xEF\xBC\xAE\xEF\xBC\xB3",
    "\xEF\xBC\xB0\xEF\xBC\xA3\xE3\x80\x80\xEF\xBC\xA3\xEF\xBC\xAF\xEF\xBC\xAE\xEF\xBC\xA6\xEF\xBC\xA9"
    "\xEF\xBC\xA7",
    "\xEF\xBC\xAD\xEF\xBC\xB5\xEF\xBC\xB3\xEF\xBC\xA9\xEF\xBC\xA3",
    "\xEF\xBC\xB2\xEF\xBC\xA5\xEF\xBC\xB0\xEF\xBC\xAF\xEF\xBC\xB2\xEF\xBC\xB4",
};

}  // namespace

void pcconfig_pause_entries_update(FrontEnd& fe, Ui& ui, bool one_column) {
  const int count = std::min(pcconfig_pause_entry_count(), 4);
  for (int i = 0; i < count; ++i) {
    const UiRect box = pcconfig_pause_entry_box(i, one_column);
    GlyphText text;
    ui_text_to_glyphs(text, ui, kEntryText[i]);
    ui.draw_glyphs(text, box.x0 + 15, box.y0 + 11, 0x1002 - 257, 18, 18, 0xFFFFFFFFu, 32, 0);
    if (!one_column && ui.pointer.pressed && ui.pointer.over_rect(box)) pcconfig_activate_pause_entry(fe, ui, i);
  }
}

bool pcconfig_pause_entry_hit(Ui& ui, const UiRect& box) {
  return (ui.pad.pressed & kPadA) != 0 || (ui.pointer.pressed && ui.pointer.over_rect(box));
}

void pcconfig_activate_pause_entry(FrontEnd& fe, Ui&, int) { frontend_pcconfig_links(fe).overlay_open = true; }

bool pcconfig_handle_event(FrontEnd&, Ui&, const SDL_Event&) { return false; }
