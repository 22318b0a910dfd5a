/*
 * Keeps the last scan of the three save slots and serves it to the menus: a scan fills an image
 * and a status byte per slot, and the details panel draws from those without touching the store. A
 * panel therefore shows the slots as they were at the last scan, so a write has to be followed by
 * another one. Installing an image is a separate path that copies it into the linked World and
 * options, then brings sound, jukebox and player name into line. The start-up load takes that path
 * too, with an image of its own instead of the scanned ones.
 */
#include "src/saves/save_slots.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/fs.h"
#include "src/audio/audio.h"
#include "src/garage/parts_catalog.h"
#include "src/story/music.h"
#include "src/story/town_text.h"
#include "src/ui/layouts.h"
#include "src/ui/menu_anims.h"
#include "src/ui/numbers.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

void save_scan_slots(FrontEnd& fe, SaveSlots& slots) {
  SaveStore& store = frontend_save_links(fe).save_store;
  for (int slot = 0; slot < 3; ++slot) {
    std::string error;
    const int status = save_load_slot(store, slot, slots.images[slot], error);
    slots.status[slot] = static_cast<uint8_t>(status);
    // Only an unreadable slot is reported; one without a file is an ordinary state, told by its
    // status alone.
    if (status == kSaveUnreadable) platform_report("save: slot " + std::to_string(slot) + ": " + error);
  }
}

bool save_slot_used(const SaveSlots& slots, int slot) {
  // The range is tested before either array is indexed, so callers may pass an unchecked slot.
  if (slot < 0 || slot > 2) return false;
  return slots.status[slot] == kSaveLoaded && slots.images[slot].valid;
}

namespace {

// Glyph text adds 257 to its layer base: these land on the draw code given.
void draw_text(Ui& ui, const GlyphText& text, float x, float y, int32_t code, uint32_t colour, int32_t max) {
  // For code 259 the layer base passed is 2, and 2 + 257 lands on 259 again.
  ui.draw_glyphs(text, x, y, code - 257, 18, 18, colour, max, 0);
}

void draw_fullwidth(Ui& ui, const std::string& ascii, float x, float y, int32_t code, uint32_t colour) {
  draw_text(ui, to_fullwidth(ui, ascii), x, y, code, colour, 32);
}

// atoi's number, read with its overflow checked: text without a leading
// number, or one past an int, is 0.
int slot_number(const char* text) {
  // strtol sets errno on overflow but never clears it, so a stale ERANGE would turn a good number
  // into 0. "2x" gives 2, "x" gives 0.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
  return static_cast<int>(v);
}

}  // namespace

GlyphText to_fullwidth(Ui& ui, std::string_view ascii) {
  GlyphText text;
  ui_text_to_glyphs(text, ui, frontend_fullwidth_utf8(ascii));
  return text;
}

void save_draw_slot_details(FrontEnd& fe, Ui& ui, SaveSlots& slots) {
  // A cursor outside 0..2 shows slot 0, labelled "1/3", which keeps the array reads below in
  // bounds.
  const int cursor = slots.cursor >= 0 && slots.cursor <= 2 ? slots.cursor : 0;
  draw_fullwidth(ui, std::to_string(cursor + 1) + "/3", 293, 262, 259, 0xFFF0F0F0u);
  const SaveImage& image = slots.images[cursor];
  if (save_slot_used(slots, cursor)) {
    GlyphText text;
    ui_glyphs_from_array(text, image.profile.name, 10);
    draw_text(ui, text, 224, 286, 258, 0xFFFFFFFFu, 9);
    const int32_t selected = image.garages.selected;
    if (selected >= 0 && selected <= 9) {
      ui_glyphs_from_array(text, image.garages.garages[selected].name, 9);
      draw_text(ui, text, 224, 346, 258, 0xFFFFFFFFu, 9);
    }
    ui_draw_slot_badge(ui, image.story.day, 224, 380, 258);
    const int32_t width = ui.draw_number_at(kNumberSeparators, image.story.money, 224, 318, 258, 0xFFF0F0F0u, 9, 10, 3);
    // The sprite's x follows the width returned for the money: a width of 60 puts it at 165, and a
    // longer number pushes it further left.
    ui_draw_sprite(ui, 3754, 225.0f - static_cast<float>(width), 318, 258, 0xFFFFFFFFu, 0, 1);
    const std::time_t written = static_cast<std::time_t>(image.written);
    std::tm local{};
    // The stored time is shown in the machine's local zone. tm_year counts from 1900 and tm_mon
    // from 0, hence the additions; if the conversion fails, date and clock are left out.
    if (localtime_r(&written, &local)) {
      town_draw_date(ui, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 279, 215, 259, 0xFFFFFFFFu, 0);
      town_draw_clock_time(ui, local.tm_hour, local.tm_min, local.tm_sec, 287, 230, 259, 0xFFFFFFFFu, 0);
    }
    if (selected >= 0 && selected <= 9) {
      const int16_t chip = image.garages.garages[selected].chip;
      // The chip is an index into the 255 inventory items, so -1 or anything past 254 draws no
      // family sprite.
      if (chip >= 0 && chip <= 254) {
        const int32_t sprite = parts_chip_family_sprite(frontend_save_links(fe).parts, image.garages.items[chip]);
        if (sprite >= 0) ui_draw_sprite(ui, sprite, 287, 139, 259, 0xFFFFFFFFu, 0, 1);
      }
    }
    if (image.story.beaten == 1) ui_draw_sprite(ui, 2322, 289, 198, 260, 0xFFFFFFFFu, 0, 1);
    return;
  }
  // A slot that loaded but isn't valid is not "DAMAGED"; it falls through to the empty panel.
  if (slots.status[cursor] == kSaveUnreadable) {
    draw_fullwidth(ui, "DAMAGED", 224, 286, 258, 0xFFEE8866u);
    return;
  }
  save_draw_sprite_list(ui, "save_slot_draw_details_sprites");
}

void save_draw_sprite_list(Ui& ui, const char* table) {
  std::vector<SpriteSlot> rows;
  ui_table_slots(rows, ui, "save", table);
  for (const SpriteSlot& s : rows) {
    if (s.sprite < 0) break;
    ui.draw_sprite_entry(s);
  }
}

void save_apply_slot(FrontEnd& fe, Ui& ui, int slot, const SaveImage& image) {
  const SaveGameLinks links = frontend_save_links(fe);
  // Without a linked World or options nothing changes, the current slot included.
  if (!links.world || !links.game_options) return;
  // This comes first because the calls below read the restored World and options.
  save_restore_image(image, *links.world, *links.game_options);
  links.current_slot = slot;
  save_apply_seat_buttons(*links.world, 0);
  if (ui.audio) {
    ui.audio->set_music_level(links.game_options->music_volume, 1.0f);
    ui.audio->set_sfx_level(links.game_options->se_volume);
  }
  music_jukebox_refresh(links.jukebox, links.world->story, links.world->profile.music);
  frontend_refresh_player_name(fe);
}

void save_dev_load_slot(FrontEnd& fe, Ui& ui) {
  const SaveGameLinks links = frontend_save_links(fe);
  if (!links.dev_slot_tried) {
    // Set before the attempt, so a failed load isn't tried again on the next tick.
    links.dev_slot_tried = true;
    if (const char* value = std::getenv("KESTRELGRIND_LOAD_SLOT")) {
      SaveImage image;
      frontend_reset_save_image(image);
      const int slot = slot_number(value);
      std::string error;
      if (save_load_slot(links.save_store, slot, image, error) != kSaveLoaded) {
        platform_report("load slot " + std::to_string(slot) + ": " + error);
      } else {
        save_apply_slot(fe, ui, slot, image);
        std::printf("loaded slot %d\n", slot);
      }
    }
  }
  // Runs after the load, so a slot loaded in this call has its screen shift applied in the same
  // tick.
  if (links.game_options) {
    ui.picture_offset[0] = links.game_options->screen_shift[0];
    ui.picture_offset[1] = links.game_options->screen_shift[1];
  }
}
