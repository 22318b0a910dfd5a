// The music catalogue and jukebox: the 81 songs of tables/music.sexp, the
// shop's nightly stock, the selected playlist resolved to tracks, and the
// background music of the menu screens.
//
// Least form, for the jukebox's screens to grow in place: the catalogue
// load, the stock draw, the new-game reset and restart, the playlist
// resolve and the menu music step. The fight music, the shuffle, the
// history and next/previous/play-this-song are not built yet; their fields
// are here with their starting values.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Ui;
struct StoryProgress;
struct PilotProfile;
namespace lsexp {
struct SexpDocument;
}

inline constexpr int32_t kMusicSongCount = 81;

struct MusicRecord {
  int32_t id = -1;
  int32_t wave = -1;  // music track, -1 none
  std::string title;
  std::string artist;
  int32_t jacket_sprite = -1;
  int32_t chart_sprite = -1;
  std::string bio;  // talk script "bio_%x", empty for none
  int32_t listen_sprite_a = -1;
  int32_t listen_sprite_b = -1;
};

struct Jukebox {
  std::vector<MusicRecord> catalogue;  // row i has id i
  int32_t fight_countdown = 0;
  int32_t slot = -1;
  uint8_t slot_done[12] = {};
  int32_t slot_wave[12] = {};
  uint8_t menu_ready = 0;
  int32_t menu_order[16] = {};
  uint8_t menu_played[16] = {};
  int32_t menu_countdown = 0;
  uint32_t shuffle_seed = 1;  // 1: not seeded yet
  int32_t shuffle_order[78] = {};
  int32_t shuffle_count = 0;
  int32_t shuffle_pos = 0;
  int32_t shuffle_owned = -1;
  int32_t history[32] = {};
  int32_t history_count = 0;
  int32_t repeat_song = -1;
  uint8_t fight_edit_active = 0;
  uint32_t menu_seed = 1;
  int32_t menu_last_tick = -1;
};

// tables/music.sexp through the Ui's packs; false with the reader's message
// or "tables/music.sexp: expected 81 songs".
bool music_load_catalogue(Jukebox& jukebox, Ui& ui, std::string& error);
// The catalogue from a read document: rows must come in id order 0, 1, ...
bool music_read_catalogue(Jukebox& jukebox, const lsexp::SexpDocument& doc, std::string& error);
const MusicRecord* music_song_row(const Jukebox& jukebox, int32_t row);

// The shop's ten songs drawn anew into the profile's stock.
void music_jukebox_shuffle(Jukebox& jukebox, PilotProfile& profile);
// A new game's jukebox: the stock, then as restart.
void music_jukebox_reset(Jukebox& jukebox, const StoryProgress& story, PilotProfile& profile);
void music_jukebox_restart(Jukebox& jukebox, const StoryProgress& story, PilotProfile& profile);
// Resolves the selected playlist into tracks of owned songs.
void music_jukebox_refresh(Jukebox& jukebox, const StoryProgress& story, const PilotProfile& profile);
// Once per front-end tick: keeps the menu screens' background music going,
// a random cycle through sixteen catalogue songs with 5 s between songs.
void music_menu_step(Jukebox& jukebox, Ui& ui, float volume, int32_t tick);
// Draws a new menu order of sixteen distinct rows.
void music_menu_shuffle(Jukebox& jukebox);
