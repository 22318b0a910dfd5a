// The battle screen that the story's fight states run (state 6 and the
// fights that borrow it: free play, the test drive), the letterbox over it
// and the fight's scene text.
//
// Least form, for the story's battle screens to grow in place: the enter
// clears the fight's end and pause requests (and the line-up selector in
// state 6); the update, the exit, the leave, the letterbox and the scene
// text do nothing, so no battle screen requests its fight yet.
#pragma once
#include <cstdint>

struct FrontEnd;
struct Ui;

// The parts of the front end's record the battle screen works on: the
// state now running, the line-up selector and the fight's end and pause
// requests. The screen includes nothing of the front end, which fills this
// (frontend_town_battle_links).
struct TownBattleLinks {
  int32_t current;
  int32_t& fight_selector;
  uint8_t& end_fight;
  uint8_t& fight_paused;
};
TownBattleLinks frontend_town_battle_links(FrontEnd& fe);

void town_battle_enter(FrontEnd& fe, Ui& ui);
void town_battle_update(FrontEnd& fe, Ui& ui);
void town_battle_begin_exit(FrontEnd& fe, Ui& ui);
void town_battle_leave(FrontEnd& fe, Ui& ui);
void town_draw_letterbox(FrontEnd& fe, Ui& ui);
void talk_scene_text_step(FrontEnd& fe, Ui& ui);
