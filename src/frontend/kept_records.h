// What the front end keeps for its screens across state entries, outside
// the per-screen record: the wren talk menu's place in its tree and the
// free-play set-up it leads to.
#pragma once
#include <cstdint>

inline constexpr int32_t kWrenTopLevel = 35;

// Kept by the front end across visits (with its wren_return and
// free_play_kind): a row and a scroll offset per depth, the depth and the
// node listed.
struct WrenTalkMemory {
  int32_t cursor[3] = {};
  int32_t top[3] = {};
  int32_t depth = 0;
  int32_t node = kWrenTopLevel;
};

struct FreePlaySetup {
  int32_t fight_selector = 4;
  int32_t tournament = 55;
  int32_t build = 1041;  // loadout row
  bool second_entrant = false;
  int32_t second_pilot_word = 11;
};
