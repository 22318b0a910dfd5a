// The night between two story days (state 24): it draws nothing of its own,
// plays the night sound, waits four seconds (or until accept), advances the
// day, builds the new day's line-up, draws the music shop's new stock and
// hands over to the garage menu under a covered screen.
#pragma once

struct FrontEnd;
struct Ui;

// The state has no enter of its own: the dispatch's fresh per-screen record
// starts the phase and the night timer at 0.
void town_day_advance_update(FrontEnd& fe, Ui& ui);
// Stops the night sound, which may still be playing.
void town_day_advance_leave(FrontEnd& fe, Ui& ui);
