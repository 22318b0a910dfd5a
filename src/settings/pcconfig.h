// The PC CONFIG pieces other screens place: the pause menus' PC entries
// (OPTIONS, PC CONFIG, MUSIC, REPORT A BUG) that open PC CONFIG as an
// overlay over a paused fight, the overlay's tick, the options menu's
// PC CONFIG button and the fight music driver.
#pragma once
#include <cstdint>

#include "src/settings/pc_art.h"

struct FrontEnd;
struct Ui;
struct UiRect;
struct Jukebox;
struct World;
union SDL_Event;

// The parts of the front end's record the overlay works on. PC CONFIG takes
// the front end but includes nothing of it: the front end fills this
// (frontend_pcconfig_links) from its record and its fight fields.
struct PcConfigLinks {
  bool& overlay_open;
  bool fight_running;
  bool fight_paused;
  bool versus;  // a versus fight: every joined seat's pad drives the overlay
  Jukebox& jukebox;
  World* world;
  int32_t fight_music;    // the install setting, -1 without install settings
  int32_t& pause_cursor;  // the pause's cursor; one-column pauses count their own two entries first
};
PcConfigLinks frontend_pcconfig_links(FrontEnd& fe);

// OPTIONS, PC CONFIG, MUSIC, and REPORT A BUG when reports can be sent.
int pcconfig_pause_entry_count();
// One column at x 224 from y 300, or two (x 122 and 326) from y 258; rows
// 42 apart.
UiRect pcconfig_pause_entry_box(int entry, bool one_column);
// The options menu's entry: a PC CONFIG button at its row's place, lit
// while it is the cursor's.
void pcconfig_draw_options_entry(FrontEnd& fe, Ui& ui, float x, float y, bool lit, int32_t layer, uint32_t flags);

// Every front-end tick, after the bug-report screen: runs and draws the
// overlay on state 160's anchor screen while it is open over a paused fight
// (the pause below then sees no input), and closes it once the fight is
// over or no longer paused.
void pcconfig_update_overlay(FrontEnd& fe, Ui& ui);
// The screen's and the overlay's keys, buttons and pads (the BINDINGS
// page's listener and clearing keys); true when taken.
bool pcconfig_handle_event(FrontEnd& fe, Ui& ui, const SDL_Event& event);

// The fight music driver, once every fight-screen update: the install
// setting's mode and the tournament of the fight in progress into the
// jukebox's fight step, on the edit copy while the pause edits it.
void pcconfig_update_fight_music(FrontEnd& fe, Ui& ui);
// Stores the fight playlist edited over the pause when it changed, and
// ends the edit.
void pcconfig_commit_playlist(FrontEnd& fe);
// The pause's PC entries each update: drawn as buttons; in two columns (no
// menu of the pause's own) the pad and pointer move over them and activate
// one. Nothing while the overlay or the bug-report screen is open.
void pcconfig_pause_entries_update(FrontEnd& fe, Ui& ui, bool one_column);
// A pressed, or the pointer clicked inside the box.
bool pcconfig_pause_entry_hit(Ui& ui, const UiRect& box);
// Cue 5, then the entry: OPTIONS, SCREEN or the music pages over the pause
// (REPORT A BUG opens with the bug-report screen). The press is used up.
void pcconfig_activate_pause_entry(FrontEnd& fe, Ui& ui, int entry);
