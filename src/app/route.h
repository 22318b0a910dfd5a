// Route files: test scripts that drive the game through its screens and
// fights. The runner only leaves requests; the tick and run loop act on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RouteStep {
  int32_t state = -1;  // -1: any state
  int32_t wait = 0;
  std::string action;
  std::string where;  // "file:line"
};

struct RouteRunner {
  std::vector<RouteStep> steps;
  uint64_t next_step = 0;
  int32_t last_state = -1;
  int32_t state_updates = 0;
  bool holding = false;
  uint32_t buttons = 0;
  bool click = false;
  float click_x = 0.0f;
  float click_y = 0.0f;
  uint32_t fight_bits = 0;
  uint32_t standing_bits = 0;
  bool pause_press = false;
  std::string shot_path;
  std::string capture_folder;
  bool quit = false;
};

// Includes nest; a chain deeper than this is refused rather than overflowing
// the stack on a file that includes itself.
inline constexpr int kRouteIncludeDepthLimit = 32;

bool read_script_file(std::vector<RouteStep>& steps, const std::string& path, std::string& error);
bool parse_route_keys(const std::string& text, uint32_t& mask);

struct State;
struct Fighter;
// One call per front-end update: runs the next step when its state and wait
// are reached, leaving its requests in the runner.
void run_route_step(RouteRunner& runner, int32_t state, bool fading, State& game);
// The first of the world's fighters that is active and sits on seat 0, or null.
const Fighter* route_player_fighter(const State& game);
// With KESTRELGRIND_DEV_ROUTE_SLOTS set and a fight live: one line per slot.
void route_dump_slots(const State& game);
// An angle of the world (2^30 a quarter turn) in degrees, rounded through
// 16.16 radians as the pose line prints it.
double route_angle_degrees(int32_t angle);
