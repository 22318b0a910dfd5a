#include "src/battle/battle.h"

bool battle_run_start(BattleRun&, State&, FrontEnd&, Ui&, Renderer&, PackLibrary&, Audio*, std::string& error) {
  error = "fights are not available yet";
  return false;
}
void battle_run_end(BattleRun& battle, State&, Audio*) { battle = BattleRun{}; }
void battle_run_step(BattleRun&, State&, Ui&, Renderer&, PackLibrary&, Audio*, const StepInput&) {}
bool battle_run_draw(BattleRun&, State&, Renderer&, Audio*, float, const std::string&) { return true; }
void battle_run_draw_hud(BattleRun&, State&, Ui&, Renderer&, float) {}
void battle_fly_camera_input(StepInput& input, const BattleView&) { input = StepInput{}; }
void town_battle_pause_check(FrontEnd&, Ui&, bool) {}
void town_battle_world_sounds(FrontEnd&, Ui&) {}
