#include "src/story/town_battle.h"

#include "src/frontend/frontend.h"

void town_battle_enter(FrontEnd& fe, Ui&) {
  if (fe.current == 6) fe.fight_selector = 0;
  fe.fight.end_fight = 0;
  fe.fight.fight_paused = 0;
}

void town_battle_update(FrontEnd&, Ui&) {}
void town_battle_begin_exit(FrontEnd&, Ui&) {}
void town_battle_leave(FrontEnd&, Ui&) {}
void town_draw_letterbox(FrontEnd&, Ui&) {}
void talk_scene_text_step(FrontEnd&, Ui&) {}
