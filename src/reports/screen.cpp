// The bug-report screen's hooks. Least form: the screen never opens, so no
// picture is asked for and no event is taken.
#include "src/reports/reports_internal.h"

std::string report_screen_shot_request(const FrontEnd&) { return {}; }
void report_screen_update(FrontEnd&, Ui&) {}
void report_screen_draw(FrontEnd&, Ui&) {}
bool report_screen_event(FrontEnd&, Ui&, const SDL_Event&) { return false; }
int32_t report_screen_state(const FrontEnd&) { return 0; }
bool report_screen_capturing(const FrontEnd&) { return false; }
