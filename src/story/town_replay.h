// The replay screen (state 5): the last fight plays again from its recorded
// inputs (the fight presentation runs it) while the player picks one of six
// replay views; accept, or the end of the recorded inputs, fades back to
// the result screen (exit code 0, state 30).
#pragma once
#include <cstdint>

struct FrontEnd;
struct Ui;
struct UiRect;

struct ReplayScreen {
  int32_t delay = 16;  // updates before the replay is requested
};

// The front end's fields the screen works on, filled by the front end
// (frontend_town_replay_links).
struct TownReplayLinks {
  int32_t& phase;
  int32_t& exit_code;
  int32_t& fight_request;  // 3 asks the run loop for the replay
  uint8_t fight_running;
  uint8_t& end_fight;
  int32_t& view;             // the replay camera 0..5; stays in the front end
  uint8_t& replay_finished;  // set by the run loop when the inputs run out or the replay can't start
  ReplayScreen& screen;
  bool (*menu_accept)(Ui&, const UiRect* hit);
  void (*update_fight_music)(FrontEnd&, Ui&);
};
TownReplayLinks frontend_town_replay_links(FrontEnd& fe);

void town_replay_enter(FrontEnd& fe, Ui& ui);
void town_replay_update(FrontEnd& fe, Ui& ui);
void town_replay_leave(FrontEnd& fe, Ui& ui);
// The panel of "replay_sprites", then the mark of the view.
void town_replay_draw(Ui& ui, int32_t view);
