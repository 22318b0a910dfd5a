#include "src/story/town_battle.h"

void town_battle_enter(FrontEnd& fe, Ui&) {
  const TownBattleLinks links = frontend_town_battle_links(fe);
  if (links.current == 6) links.fight_selector = 0;
  links.end_fight = 0;
  links.fight_paused = 0;
}

void town_battle_update(FrontEnd&, Ui&) {}
void town_battle_begin_exit(FrontEnd&, Ui&) {}
void town_battle_leave(FrontEnd&, Ui&) {}
void town_draw_letterbox(FrontEnd&, Ui&) {}
void talk_scene_text_step(FrontEnd&, Ui&) {}
