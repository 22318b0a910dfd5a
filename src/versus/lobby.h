// The versus lobby as the fight start reads it: per seat whether it joined
// and which machine it picked (a fixed build or a stored one), the stored
// builds the lobby shows, and the chosen stage. The lobby screen fills it;
// it clears the World's vs tallies when it starts a new series.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/versus/vs_files.h"

struct VsLobby {
  uint8_t joined[4] = {};                   // 1 when the seat joined
  int32_t build_pick[4] = {};               // fixed machine's build id, -1 when a stored build was picked
  int32_t save_pick[4] = {-1, -1, -1, -1};  // index into saves, -1 none
  std::vector<VsSave> saves;
  int32_t area = 0;         // the stage 0..7
  int32_t entry_mode = -1;  // where a fight sends the players back: 1 build pick, 2 area select, -1 none
};
