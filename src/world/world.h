// The battle world as the run set-up, the tick and the route runner see it.
// Least form: the step counter, the fighters' and battle slots' fields the
// route runner reads, the story progress, the tournament rosters, the random
// index and the scripted pad; the simulation grows here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/world/fixed_math.h"
#include "src/world/pad.h"

struct PackFile;

// A ticket of a tournament's opponent queues.
struct OpponentTicket {
  int32_t opponent = -1;
  int32_t role = -1;
  int32_t pool = 0;
  int32_t alternate = -1;
  int32_t tournament = -1;
};

struct RosterEntry {
  int16_t player = -2;  // -2 empty, -1 computer opponent, 0.. a seat
  OpponentTicket ticket;
  int32_t queue = 0;  // 1..3 the queue the ticket came from, 0 none
};

// One tournament visit: the entrants of its fights.
struct RumbleContext {
  RosterEntry roster[6];
  void init();
};

struct StoryProgress {
  int32_t day = 0;
  int32_t money = 0;
  int32_t lineup[4] = {-1, -1, -1, -1};  // tournament of each line-up slot, -1 none
  int32_t area_selected = 0;
  uint8_t infinite_money = 0;  // one of the PC rules
};

struct Fighter {
  uint8_t active = 0;
  int32_t slot = 0;
  int32_t seat = 0;  // -1 a computer opponent
  FixedVec3 pos;
  FixedVec3 prev_pos;
  int32_t heading = 0;  // angles: 2^30 a quarter turn
  int32_t pitch = 0;
  int32_t aim = 0;
  int32_t motion = 0;
  int32_t durability = 0;
  int32_t immune = 0;  // 16.16 steps without damage
  int32_t kills = 0;
};

struct BattleSlot {
  int32_t scene = 0;
  int32_t scene_phase = 1;
  uint8_t parked = 0;
};

struct BattleResult {
  uint8_t boss_destroyed = 0;  // the fixed opponent is down
};

struct BattleState {
  uint8_t live = 0;
  int32_t rumble_slot = 0;
  BattleResult result;
  BattleSlot slots[6];
};

struct World {
  int64_t step = 0;
  Fighter fighters[6];
  StoryProgress story;
  RumbleContext rumble[4];
  uint32_t random_index = 0;
  BattleState battle_state;
  World();
};

struct InputScriptLine {
  int32_t steps = 0;
  float lx = 0, ly = 0, rx = 0, ry = 0;
  uint16_t buttons = 0;
};

struct InputScript {
  std::vector<InputScriptLine> lines;
  size_t line = 0;
  int32_t step = 0;
};

inline constexpr int kRandomTableSize = 0x7FF;

bool sim_read_input_script(InputScript& script, const std::string& path, std::string& error);
int64_t sim_input_script_length(const InputScript& script);
void sim_input_script_pad(PadState& out, InputScript& script);
bool sim_load_random_table(const PackFile& core, std::string& error);
// The table sim_load_random_table kept (empty before it succeeded).
const std::vector<int32_t>& sim_random_table();
