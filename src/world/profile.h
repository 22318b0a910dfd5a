// The pilot profile (the World part "profile", 676 bytes) and the seats'
// button configurations (the part "player_buttons"), shared with the saves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

// A seat's button configuration: control (0 standard, 1 preferred), view
// change (0 normal, 1 reverse), beginner, then the pad button (0..7) of arm
// A, arm B, back A, back B, left step, right step, jump and camouflage.
struct PlayerButtons {
  int32_t control = 0;
  int32_t view_change = 0;
  int32_t beginner = 0;
  int32_t buttons[8] = {5, 4, 1, 3, 7, 6, 0, 2};
};

// The control flags of a seat's button configuration: bit 0 for the
// standard control scheme (control 0), bit 1 for the normal view change.
// The saves name it; the fight set-up reads it, so it lives with the record.
int save_seat_control_flags(const PlayerButtons& buttons);

// The music player's part of the profile: the eight playlists of twelve
// catalogue rows (-1 empty, filled from the top), the random-order switch,
// the playlist the fights play, the playlists' names and the music shop's
// stock. The jukebox's fight edit keeps a whole copy of it.
struct MusicBlock {
  int32_t playlists[8][12] = {};
  uint8_t random = 0;
  uint8_t gap_181[3] = {};
  int32_t selected = 0;
  int16_t playlist_names[8][9] = {};
  int16_t zerer_ara_stock[10] = {};  // -1 none
};

struct PilotProfile {
  int16_t name[10] = {};  // glyph codes
  int32_t total_earned = 0;
  int32_t best_payout = 0;
  int32_t battles = 0;
  int32_t wins = 0;
  int32_t kills = 0;
  int32_t drones_shot_down = 0;
  int32_t play_time = 0;
  int32_t longest_battle = 0;
  int32_t shortest_battle = 215996400;
  int32_t saves = 0;
  int32_t enemy_weapons_destroyed = 0;
  int32_t weapons_destroyed = 0;
  int32_t play_clock = 0;
  MusicBlock music;
  int32_t camera_view = 1;
  PlayerButtons button_config;
};

static_assert(sizeof(PlayerButtons) == 44);
static_assert(sizeof(MusicBlock) == 556 && offsetof(MusicBlock, random) == 384);
static_assert(std::has_unique_object_representations_v<MusicBlock>);
static_assert(sizeof(PilotProfile) == 676 && offsetof(PilotProfile, music) == 72 &&
              offsetof(PilotProfile, camera_view) == 628);
static_assert(std::has_unique_object_representations_v<PlayerButtons>);
static_assert(std::has_unique_object_representations_v<PilotProfile>);
