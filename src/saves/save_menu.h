// The save menu (front-end state 31): the three slots one at a time with
// the details panel, the overwrite question for a slot that holds a save
// (or a damaged one), and the saved or failed box after a write. The
// current slot moves to the written one only when the saved box is
// confirmed. Main thread, inside the front end's tick.
#pragma once
#include <cstdint>

#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct SaveSlots;
struct Ui;
struct UiRect;

// The menu's players, rebuilt at every entry of the state.
struct SaveMenuScreen {
  TextTicker help;
  TimelinePlayer meter;
  MusicTicker music;
};

// The parts of the front end's record the menu works on besides the slot
// view's (save_slots.h): the screen step, the state it came from, the menu
// result and the players. The front end fills it (frontend_save_menu_links).
struct SaveMenuLinks {
  int32_t& step;  // 0 set-up, 1 fade-in, 2 choosing, 3 fade-out, 4 finished
  int32_t previous;
  int32_t& menu_result;
  SaveSlots& slots;
  SaveMenuScreen& screen;
};
SaveMenuLinks frontend_save_menu_links(FrontEnd& fe);
// The front end's menu input, which it defines (frontend.h).
bool frontend_menu_accept(Ui& ui, const UiRect* hit);
bool frontend_menu_cancel(Ui& ui);
int frontend_menu_step_cursor(Ui& ui, int& cursor, int first, int count, unsigned flags, int bank, int cue,
                              const UiRect* rects);

void save_menu_enter(FrontEnd& fe, Ui& ui);
void save_menu_update(FrontEnd& fe, Ui& ui);
void save_menu_leave(FrontEnd& fe, Ui& ui);
void save_menu_draw(FrontEnd& fe, Ui& ui);
// Writes the World into the cursor slot and opens the saved box (the slots
// scanned again) or, with "save: slot %d: %s" on standard error, the failed
// box.
void save_to_slot(FrontEnd& fe, Ui& ui);
