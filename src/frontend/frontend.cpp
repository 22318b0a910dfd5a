#include "src/frontend/frontend.h"

#include "src/ui/ui_kit.h"

bool frontend_load(FrontEnd&, Ui&, State&, ConsoleOptions&, std::string&) { return true; }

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
