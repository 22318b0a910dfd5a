// The load side of the save screens: the load menu (state 17) over the
// three slots, the new game's check for damaged slots (state 9) and the
// pass-through that decides where a load or a new game goes on (state 46).
// The slots, their images and the box live in the front end's slot view,
// which the saves share; this record holds the rest.
#pragma once
#include <cstdint>

#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct Ui;
struct SaveSlots;

struct LoadMenuScreen {
  int32_t mode = 0;   // 17: 0 no save, 1 damaged and none usable, 2 the slot list; 9 and 46: sub-phase
  int32_t focus = 0;  // 0 slot panel, 1 exit button, 2 loaded notice, 4 load question
  int32_t pending_exit = 0;
  TextTicker help;
  TimelinePlayer meter;
  MusicTicker music;
};

// The shared enter of states 9, 17 and 46: a fresh slot view and the state
// the screen came from.
void save_screens_enter(FrontEnd& fe, Ui& ui);
void save_load_update(FrontEnd& fe, Ui& ui);
void save_load_draw(FrontEnd& fe, Ui& ui);
void save_load_leave(FrontEnd& fe, Ui& ui);
void records_check_update(FrontEnd& fe, Ui& ui);
void save_files_update(FrontEnd& fe, Ui& ui);

// The used slot written last, the lower slot on equal times; -1 when none.
int32_t save_load_choose_slot(const SaveSlots& slots);
