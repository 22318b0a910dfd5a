// The slot view the save menu and the load menu share: the three slots as
// last scanned, the details panel of the chosen one, installing a loaded
// slot as the current game, and the developer's start-up load.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "src/saves/saves.h"
#include "src/ui/glyph_text.h"

struct FrontEnd;
struct Jukebox;
struct PartsCatalog;
struct Ui;
struct World;

// The parts of the front end's record the slot view works on. The slot view
// takes the front end but includes nothing of it: the front end fills this
// (frontend_save_links) and defines the calls below.
struct SaveGameLinks {
  SaveStore& save_store;
  World* world;  // null before the run loop links it
  GameOptions* game_options;
  int32_t& current_slot;
  bool& dev_slot_tried;
  Jukebox& jukebox;
  const PartsCatalog& parts;
};
SaveGameLinks frontend_save_links(FrontEnd& fe);
void frontend_refresh_player_name(FrontEnd& fe);
void frontend_reset_save_image(SaveImage& image);
std::string frontend_fullwidth_utf8(std::string_view ascii);

struct SaveSlots {
  int32_t entered_from = 0;
  int32_t phase = 0;
  int32_t mode = 0;    // save menu: 0 slot, 1 exit button, 2 overwrite question, 3 saved, 4 failed
  int32_t choice = 1;  // 0 yes, 1 no
  int32_t result = 0;
  int32_t cursor = 0;  // the slot shown, 0..2
  MessageBox box;
  bool box_open = false;
  SaveImage images[3];
  uint8_t status[3] = {kSaveNoFile, kSaveNoFile, kSaveNoFile};
};

// Text the program makes up (ASCII) as the console font's glyph codes of
// its full-width forms.
GlyphText to_fullwidth(Ui& ui, std::string_view ascii);

// Loads slots 0..2 from the front end's store; "save: slot %d: %s" on
// standard error for each unreadable one.
void save_scan_slots(FrontEnd& fe, SaveSlots& slots);
// Loaded and valid; false for a slot outside 0..2.
bool save_slot_used(const SaveSlots& slots, int slot);
// The cursor slot's panel: number, pilot, machine, day, money, written
// time, the machine's chip family and the beaten mark; "DAMAGED" for an unreadable slot; the empty panel's
// sprites otherwise.
void save_draw_slot_details(FrontEnd& fe, Ui& ui, SaveSlots& slots);
// A sprite list of the layout file "save": its rows, read on into the sprite
// tables right behind it, up to the first negative sprite.
void save_draw_sprite_list(Ui& ui, const char* table);
// Installs the image as the current game: progress and options, the
// current slot, seat 0's buttons, the sound levels, the jukebox and the
// talks' player name.
void save_apply_slot(FrontEnd& fe, Ui& ui, int slot, const SaveImage& image);
// Once a tick: on the first call of the process loads KESTRELGRIND_LOAD_SLOT
// when it is set (a value that is no number or does not fit an int is slot
// 0); every call puts the options' screen shift into the Ui.
void save_dev_load_slot(FrontEnd& fe, Ui& ui);
