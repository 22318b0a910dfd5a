// Game input and seats. Least form: the records the run loop and tick pass
// around, with the seat table's joining rules; no bindings or pads read yet.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "src/world/pad.h"
#include "src/world/step_input.h"

union SDL_Event;
namespace lumek {
class Framework;
}
struct State;

struct GameInput {
  float mouse_dx = 0, mouse_dy = 0, wheel = 0;
  float aim_first[4] = {};
  float aim_second[4] = {};
  PadState pads[4];
  SeatExtras extras[4];
  uint32_t extra_bits[4] = {};
  std::vector<int32_t> presses;
  std::map<int32_t, std::vector<int32_t>> pad_calibration;
  std::map<int32_t, int32_t> pad_seats;
};

struct JoinPress {
  uint8_t keyboard = 0;
  int32_t device = -1;
  uint8_t accept = 0;
  uint8_t back = 0;
};

struct Seat {
  uint8_t joined = 0;
  uint8_t keyboard = 0;
  int32_t device = -1;
};

struct SeatTable {
  uint8_t on = 0;
  Seat seats[4];
  std::vector<int32_t> pad_ids;
  std::vector<JoinPress> join_presses;
  void init();
  void reset();
  int join(bool keyboard, int32_t device);
};

struct AimReference {
  float heading = 0, second = 0, lower = -1e9f, upper = 1e9f;
  uint8_t set = 0;
};

struct SeatInputParams {
  int32_t cadence = 60;
  uint8_t fading = 0;
  int32_t seat_mask = 15;
  uint8_t relative_mouse = 0;
  uint8_t aim_enabled = 0;
  AimReference aim[4];
};

struct RumbleRecord {
  int32_t pattern[4] = {};
};

void input_attach_virtual_pads();
void input_register_game_input(lumek::Framework& fw);
void input_set_story_skips(lumek::Framework& fw, bool skip);
void input_load_pad_calibration(std::map<int32_t, std::vector<int32_t>>& map, lumek::Framework& fw);
void input_accumulate_event(GameInput& input, lumek::Framework& fw, const SDL_Event& event);
void input_build_seat_pads(GameInput& input, lumek::Framework& fw, const SeatInputParams& params);
void input_seat_aim_reference(State& state, SeatInputParams& params);
void input_inject_scripted(int32_t frame);
bool input_pad_start_pressed(const PadState& pad);
bool input_conversations_shown(lumek::Framework& fw);
bool input_battle_chatter_shown(lumek::Framework& fw);
void input_stop_rumble(RumbleRecord& rumble, lumek::Framework& fw);
void input_rumble_from_damage(RumbleRecord& rumble, lumek::Framework& fw, State& state);
void input_step_rumble(RumbleRecord& rumble, lumek::Framework& fw, bool vibration_off);
bool seat_join_press_from_event(const SDL_Event& event, JoinPress& out);
void seat_refresh(SeatTable& seats, lumek::Framework& fw);
