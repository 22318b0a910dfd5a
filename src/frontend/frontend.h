// Front end and state machine. Least form: the records the run loop and tick
// use, an update counter that moves, and a load that reads the story and
// roster tables; no screens are built yet.
#pragma once
#include <cstdint>
#include <string>

#include "src/tables/tables.h"

union SDL_Event;
struct Ui;
struct State;
struct ConsoleOptions;

struct FightRequest {
  int32_t kind = 0;  // 0 none, 1 fight, 2 test fight, 3 replay
  uint8_t active = 0;
  uint8_t end_requested = 0;
  uint8_t paused = 0;
  int32_t replay_camera_choice = 0;
  uint8_t replay_ended = 0;
};

struct VsLobby {
  uint8_t joined[4] = {};
  int32_t builds[4] = {};
  int32_t area = 0;
};

struct PcArt {};

struct FrontEnd {
  int32_t state = 0;
  int32_t pending_state = -1;
  int32_t update_count = 0;
  uint8_t key_capture = 0;
  int32_t scene_word = 0;
  uint8_t conversations_shown = 1;
  uint8_t versus = 0;
  VsLobby lobby;
  StoryTables story_tables;
  RosterTables roster_tables;  // the rosters behind the line-up of the day
  PcArt pc_art;
  FightRequest fight;
};

bool frontend_load(FrontEnd& fe, Ui& ui, State& state, ConsoleOptions& game_options, std::string& error);
void frontend_tick(FrontEnd& fe, Ui& ui);
bool frontend_handle_event(FrontEnd& fe, Ui& ui, const SDL_Event& event);
bool frontend_screen_fading(const FrontEnd& fe, const Ui& ui);
void frontend_apply_dev_story(FrontEnd& fe);
void frontend_shutdown(FrontEnd& fe, Ui& ui);
