// The garage-side screens of the front end: the garage menu (state 13),
// the hangar (14), the machine specification (36) and the parts stock (38).
// Each keeps its record in the FrontEnd's screen-record area, rebuilt at
// every entry, and drives the FrontEnd's model stand. The screens read the
// FrontEnd by header; the front end links them and calls the hooks from its
// dispatch. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "src/garage/assemble.h"
#include "src/garage/model_stand.h"
#include "src/ui/ui_kit.h"

struct FrontEnd;
struct Ui;

// ---- garage menu (state 13) ----

inline constexpr int32_t kGarageMenuItems = 8;

struct GarageMenuScreen {
  int32_t came_from = 0;
  int32_t countdown = 0;
  int32_t cursor = 0;
  int32_t shown = 0;  // the item in front while the ring turns
  bool turning = false;
  int32_t turn_ticks = 0;
  int32_t plate_start = -1;
  TextTicker lines[kGarageMenuItems];
  TimelinePlayer timeline;
  MusicTicker music;
};

// The first item for the state the menu was entered from.
int32_t garage_menu_start_item(int32_t came_from);
void garage_menu_enter(FrontEnd& fe, Ui& ui);
void garage_menu_screen(FrontEnd& fe, Ui& ui);
void garage_menu_leave(FrontEnd& fe, Ui& ui);

// ---- machine specification (state 36) ----

struct MachineSpecScreen {
  int32_t came_from = 0;
  int32_t countdown = 0;
  int32_t page = 0;  // 0 figures, 1 weapons
  TextTicker help[2];
  TimelinePlayer timeline;
  MusicTicker music;
};

// The eight page-0 figures, top to bottom, before the number font: durability,
// half speed, speed, jump, camouflage seconds, weight, capacity (tons),
// sockets.
struct SpecFigures {
  double values[8] = {};
};
void garage_spec_figures(const PartsCatalog& catalogue, const BuildRow& build, SpecFigures& out);
// The exit code back to the screen that opened the specification.
int32_t garage_spec_exit_code(int32_t came_from);
std::string garage_spec_help_text(Ui& ui, int32_t page);
void garage_spec_vantoor_enter(FrontEnd& fe, Ui& ui);
void garage_spec_vantoor_update(FrontEnd& fe, Ui& ui);
void garage_spec_vantoor_leave(FrontEnd& fe, Ui& ui);
void garage_spec_draw(FrontEnd& fe, Ui& ui, MachineSpecScreen& screen);
