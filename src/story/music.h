// The music catalogue and jukebox: the 81 songs of tables/music.sexp, the
// shop's nightly stock, the fight music (the selected playlist in order or
// at random, every owned song shuffled, one song repeated, or a
// tournament's own theme), the history of songs heard with next, previous
// and play-this-song, and the background music of the menu screens.
//
// Two generators, both the menu random numbers: `menu_seed` starts at 1 so
// the stock and the menu order repeat from run to run; `shuffle_seed` is
// seeded from the clock on first use so shuffles differ.
//
// Every play goes through the Ui's audio engine; without one nothing plays
// and every "is music playing" test is false.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/world/profile.h"

struct Ui;
struct StoryProgress;
namespace lsexp {
struct SexpDocument;
}

inline constexpr int32_t kMusicSongCount = 81;
inline constexpr int32_t kMusicOwnableRows = 78;  // rows 0..77 can be owned and played in fights

// The fight music modes, as the install setting gives them; 3 (or any
// value outside 0..2) picks by the number of songs owned.
enum MusicFightMode : int32_t {
  kMusicPlaylist = 0,
  kMusicShuffle = 1,
  kMusicRepeat = 2,
  kMusicDefault = 3,
};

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
  MusicBlock fight_edit_copy;  // what the PC options edit during a fight
  uint32_t menu_seed = 1;
  int32_t menu_last_tick = -1;
};

// The music block the fight music reads: the PC options' edit copy while
// it is active, else the profile's own.
MusicBlock& music_fight_block(Jukebox& jukebox, PilotProfile& profile);

// Catalogue.
// tables/music.sexp through the Ui's packs; false with the reader's message
// or "tables/music.sexp: expected 81 songs".
bool music_load_catalogue(Jukebox& jukebox, Ui& ui, std::string& error);
// The catalogue from a read document: rows must come in id order 0, 1, ...
bool music_read_catalogue(Jukebox& jukebox, const lsexp::SexpDocument& doc, std::string& error);
// The row, or null when it is outside the catalogue.
const MusicRecord* music_song_row(const Jukebox& jukebox, int32_t row);
// The row when it exists and its song is owned (bought or heard).
const MusicRecord* music_owned_row(const Jukebox& jukebox, const StoryProgress& story, int32_t row);
// The first row played by the track; null for a negative track.
const MusicRecord* music_row_by_wave(const Jukebox& jukebox, int32_t wave);
// The ticker line "《title　：artist　》" and five full-width spaces.
std::string music_song_line(const MusicRecord& record);
// Rows 0..77, rising, that are owned and have a track; out holds 78.
int32_t music_owned_song_rows(const Jukebox& jukebox, const StoryProgress& story, int32_t out[kMusicOwnableRows]);
// The row whose track plays now, or -1.
int32_t music_playing_song_row(const Jukebox& jukebox, const Ui& ui);
// The row playing now (0 when none); in repeat mode a row below 78 becomes
// the repeat song.
int32_t music_note_playing_song(Jukebox& jukebox, const Ui& ui, int32_t mode);

// Stock and reset.
// The shop's ten songs drawn anew into the block's stock.
void music_jukebox_shuffle(Jukebox& jukebox, MusicBlock& block);
// A new game's jukebox: the stock, then as restart.
void music_jukebox_reset(Jukebox& jukebox, const StoryProgress& story, MusicBlock& block);
void music_jukebox_restart(Jukebox& jukebox, const StoryProgress& story, MusicBlock& block);
// Resolves the selected playlist into tracks of owned songs; a selection
// outside 0..7 (a save may hold one) plays nothing.
void music_jukebox_refresh(Jukebox& jukebox, const StoryProgress& story, const MusicBlock& block);

// Fight music.
// The install setting's mode as played: 0..2 as given, anything else the
// shuffle when more than 12 of the songs 0..77 are owned, else the playlist.
int32_t music_effective_fight_mode(const StoryProgress& story, int32_t setting);
// Once every fight-screen update: starts the next song 3 s after the last
// one ended, from the tournament's theme or the mode.
void music_fight_music_step(Jukebox& jukebox, Ui& ui, const StoryProgress& story, const MusicBlock& block,
                            int32_t tournament, int32_t mode);
// Tournaments 14, 31, 48 and 49 play their own theme.
bool music_own_theme_tournament(int32_t tournament);
// Plays the tournament's theme once; false for the other tournaments.
bool music_play_own_theme(Ui& ui, int32_t tournament);
// The PC options' next (step >= 0) and previous (step < 0) song.
void music_jukebox_next(Jukebox& jukebox, Ui& ui, const StoryProgress& story, const MusicBlock& block, int32_t mode,
                        int32_t step);
// Plays the row now; the shuffle does not play it again in this cycle.
void music_jukebox_play(Jukebox& jukebox, Ui& ui, int32_t row);

// Menu music.
// Once per front-end tick: keeps the menu screens' background music going,
// a random cycle through sixteen catalogue songs with 5 s between songs.
void music_menu_step(Jukebox& jukebox, Ui& ui, float volume, int32_t tick);
// Draws a new menu order of sixteen distinct rows.
void music_menu_shuffle(Jukebox& jukebox);
