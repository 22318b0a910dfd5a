#include "src/saves/saves.h"

#include <algorithm>
#include <iterator>

#include "src/world/profile.h"

void save_default_profile(PilotProfile& p) {
  p = PilotProfile{};
  static constexpr int16_t kName[10] = {169, 200, 4, 177, 175, 157, -1, -1, -1, -1};
  std::copy(std::begin(kName), std::end(kName), p.name);
  for (auto& list : p.playlists) std::fill(std::begin(list), std::end(list), -1);
  p.playlists[0][0] = 77;
  for (auto& name : p.playlist_names) std::fill(std::begin(name), std::end(name), -1);
  std::fill(std::begin(p.zerer_ara_stock), std::end(p.zerer_ara_stock), -1);
  p.shortest_battle = 215996400;
  p.camera_view = 1;
  p.button_config = PlayerButtons{};
}

int save_seat_control_flags(const PlayerButtons& b) { return (b.control == 0 ? 1 : 0) | (b.view_change == 0 ? 2 : 0); }
