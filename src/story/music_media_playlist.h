// The media player (state 33): eight playlists of up to twelve owned songs.
// The player picks the playlist the fights play, sets random order, edits a
// playlist from a catalogue of the owned songs, listens to a song with its
// story and renames a playlist through the name entry (state 22). Edits
// stay in the screen's record until the leave writes them into the pilot
// profile's music block; the trip through the name entry keeps them in the
// front end's saved copy.
#pragma once
#include <cstdint>

#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/ui/talk_text.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct Ui;
struct StoryProgress;
struct Jukebox;

enum MediaPhase : int32_t {
  kMediaOpen = 0,
  kMediaFadeIn = 1,
  kMediaPanel = 2,
  kMediaMenu = 3,
  kMediaToChoose = 4,
  kMediaChoose = 5,
  kMediaFromChoose = 6,
  kMediaToEdit = 7,
  kMediaPickEdit = 8,
  kMediaFromEdit = 9,
  kMediaCatalogue = 10,
  kMediaListen = 11,
  kMediaRandom = 12,
  kMediaRename = 13,
  kMediaLeaving = 14,
  kMediaDone = 15,
};

enum MediaMenuItem : int32_t {
  kMediaItemChoose = 0,
  kMediaItemEdit = 1,
  kMediaItemRandom = 2,
  kMediaItemRename = 3,
  kMediaItemLeave = 4,
};

inline constexpr int32_t kMediaPlaylists = 8;
inline constexpr int32_t kMediaPlaylistLength = 12;
inline constexpr int32_t kMediaOwnedRows = 81;
inline constexpr int32_t kMediaPageCells = 15;  // 3 rows of 5
inline constexpr int32_t kMediaDoneRow = 3;     // the catalogue's done button

// Rebuilt at each entry of the state.
struct MediaPlaylistScreen {
  int32_t came_from = 0;
  int32_t menu = kMediaItemChoose;
  int32_t list = 0;
  int32_t fights_list = 0;
  int32_t column = 0, row = 0, page = 0;
  int32_t left_blink = 0, right_blink = 0;
  int32_t lengths[kMediaPlaylists] = {};
  int32_t songs[kMediaPlaylists][kMediaPlaylistLength] = {};
  int32_t owned_count = 0;  // the rows held in `owned`
  int32_t pages = 1;
  int32_t owned[kMediaOwnedRows] = {};
  int32_t fade_time = 0, listen_time = 0, panel_time = 0, catalogue_time = 0;
  int32_t random = 0;
  int32_t random_choice = 0;
  int32_t bar_bounce = 0, intro_time = 0, label_time = 0;
  uint8_t label_rising = 0, random_open = 0;
  int32_t confirm = 0;  // 0 none, 1 asking, 2 confirmed
  TextTicker song_line, help_line;
  uint8_t help_on = 0;
  TalkScript talk;
  TalkRunner runner;
  TalkView view;
  uint8_t talk_started = 0;
  int32_t slide_time = 0;  // updates into a slide phase (4, 6, 7, 9) or the panel's frames (2)
  TimelinePlayer meter;
  MusicTicker music;
};

void music_media_playlist_enter(FrontEnd& fe, Ui& ui);
void music_media_playlist_update(FrontEnd& fe, Ui& ui);
void music_media_playlist_leave(FrontEnd& fe, Ui& ui);

// The owned rows 0..80 in rising order into `owned` (-1 after the last) and
// their number, from which the catalogue's pages follow.
int32_t music_media_owned_rows(const Jukebox& jukebox, const StoryProgress& story, int32_t owned[kMediaOwnedRows]);
int32_t music_media_pages(int32_t owned_count);
// The owned row in catalogue cell `cell` of page `page`, -1 for an empty cell.
int32_t music_media_cell_song(const MediaPlaylistScreen& r, int32_t page, int32_t cell);
// The glyphs of a playlist's title that are drawn: at most eight, trailing
// empty glyphs and spaces left out.
int32_t music_media_title_length(const int16_t name[9]);
