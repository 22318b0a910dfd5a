#include "src/saves/saves.h"

#include <algorithm>
#include <iterator>

#include <SDL.h>

#include "src/story/story.h"
#include "src/world/garages.h"
#include "src/world/profile.h"
#include "src/world/rumble.h"
#include "src/world/world.h"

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

void save_default_garages(Garages& g) {
  g = Garages{};  // every slot and garage empty, garages 0..2 open, none selected
  g.colors_owned[0] = 1;
  g.stickers_owned[205] = 1;
}

void save_default_rumble(RumbleContext& context) { RumbleContext::init(context); }

void save_apply_seat_buttons(World& world, int seat) {
  if (seat < 0 || seat > 3) return;
  world.player_buttons[seat] = world.profile.button_config;
}

void save_new_game_state(World& world, const StoryTables& tables) {
  story_reset(world.story, tables);
  save_default_garages(world.garages);
  save_default_profile(world.profile);
  for (RumbleContext& r : world.rumble) save_default_rumble(r);
  save_apply_seat_buttons(world, 0);
}

std::string save_folder_path() {
  std::string out;
  if (char* p = SDL_GetPrefPath("Duskmantle", "Duskmantle")) {
    out = std::string(p) + "saves";
    SDL_free(p);
  }
  return out;
}

void save_dev_load_slot(FrontEnd&, Ui&) {}
