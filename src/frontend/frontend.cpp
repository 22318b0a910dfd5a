#include "src/frontend/frontend.h"

#include "src/ui/ui_kit.h"

// Least form: the story and roster tables; the state table, the music
// catalogue, the save folder, the parts catalogue and the rest of the load
// come with the front end.
bool frontend_load(FrontEnd& fe, Ui& ui, State&, ConsoleOptions&, std::string& error) {
  return tables_load_story(fe.story_tables, ui.data_folder, error) &&
         tables_load_roster(fe.roster_tables, ui.data_folder, error);
}

void frontend_tick(FrontEnd& fe, Ui& ui) {
  ++fe.update_count;
  ++ui.frame_counter;
  if (fe.pending_state >= 0) {
    fe.state = fe.pending_state;
    fe.pending_state = -1;
    ui.set_screen(fe.state);
  }
}

bool frontend_handle_event(FrontEnd&, Ui&, const SDL_Event&) { return false; }
bool frontend_screen_fading(const FrontEnd&, const Ui& ui) { return ui.fade_state != 0; }
void frontend_apply_dev_story(FrontEnd&) {}
void frontend_shutdown(FrontEnd&, Ui&) {}
