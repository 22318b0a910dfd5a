/*
 * Reads the song catalogue and chooses what plays in fights and in the menus, with all running
 * state in the Jukebox. The catalogue must be loaded first; music_jukebox_refresh then resolves
 * the selected playlist into twelve track slots, and the playlist order reads only those, so a
 * changed playlist or newly owned song needs another refresh. The fight and menu steps are called
 * repeatedly and use a countdown whose sign tells a pause from a song in progress. Starting a
 * fight song by hand sets that countdown to -1, so the step waits for its end.
 */
#include "src/story/music.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "framework/lsexp/sexp.h"
#include "src/audio/audio.h"
#include "src/ui/ui_kit.h"
#include "src/world/profile.h"
#include "src/world/story_progress.h"

using namespace lsexp;

namespace {

// The menu random generator: both seeds step it.
int32_t draw_value(uint32_t& seed) {
  // Steps the seed in place and returns 15 of its bits, 0..32767. The unsigned arithmetic wraps by
  // design.
  seed = seed * 214013u + 2531011u;
  return static_cast<int32_t>((seed >> 16) & 0x7fff);
}

// Scales the draw to 0..n-1 without a division: for n = 10, a draw of 16384 gives 5 and the
// largest, 32767, gives 9.
int32_t draw_below(uint32_t& seed, int32_t n) { return (draw_value(seed) * n) >> 15; }

// A missing field reads as -1, which the rest of the code takes as no track.
int32_t form_int(SexpRef form, const char* name) { return sexp_find_int(form, name).value_or(-1); }

std::string form_text(SexpRef form, const char* name) {
  SexpRef v = sexp_value(sexp_find(form, name));
  return sexp_is_valid(v) && !sexp_is_list(v) ? std::string(sexp_text(v)) : std::string();
}

// The bound is a size in bytes, so it equals the number of songs only while each entry of songs is
// one byte.
bool owned(const StoryProgress& story, int32_t row) {
  return row >= 0 && row < static_cast<int32_t>(sizeof story.songs) && story.songs[row] != 0;
}

bool music_playing(const Ui& ui) { return ui.audio && ui.audio->music_playing(); }

// Turns seconds into steps for the countdowns; the lower limit of 1 keeps a pause from becoming
// zero steps.
int32_t updates_per_second(const Ui& ui) { return std::clamp(ui.cadence, 1, 60); }

// The shuffle's seed comes from the clock the first time it is used.
void seed_from_clock(uint32_t& seed) {
  if (seed != 1) return;
  const auto ns = std::chrono::steady_clock::now().time_since_epoch();
  // 1 marks a seed not used yet. Setting bit 1 means the stored value cannot be 1, whatever the
  // clock says.
  seed = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(ns).count()) | 2u;
}

// Keeps the last 32 songs, newest at the end. A song equal to the newest is not added twice, so
// going back does not land on the same song; when full, the oldest is shifted out.
void push_history(Jukebox& j, int32_t row) {
  if (row < 0 || row >= kMusicOwnableRows) return;
  if (j.history_count > 0 && j.history[j.history_count - 1] == row) return;
  if (j.history_count == 32) {
    std::copy(j.history + 1, j.history + 32, j.history);
    --j.history_count;
  }
  j.history[j.history_count++] = row;
}

// Plays the row's track once and remembers it; rows without one are silent.
void play_row(Jukebox& j, Ui& ui, int32_t row) {
  const MusicRecord* r = music_song_row(j, row);
  if (!r || r->wave < 0) return;
  ui.play_music(r->wave, false);
  push_history(j, row);
}

// The next slot of the resolved playlist, -1 for none. `v` is a value the
// caller drew; the random order takes its pick from it.
int32_t next_slot(const Jukebox& j, const MusicBlock& block, int32_t v) {
  // An empty first slot counts as an empty playlist. This also lets the in-order branch fall back
  // to slot 0 knowing that it has a track.
  if (j.slot_wave[0] == -1) return -1;
  if (!block.random) {
    // A refresh leaves slot at -1, so the first pick is 0; after slot 11 the modulo gives 0 again.
    // A slot without a track also sends the order back to the start.
    const int32_t k = (j.slot + 1 + 12) % 12;
    return j.slot_wave[k] == -1 ? 0 : k;
  }
  int32_t count = 0;
  for (int32_t k = 0; k < 12; ++k) count += j.slot_wave[k] != -1 && !j.slot_done[k] ? 1 : 0;
  if (count == 0) return -1;
  // Picks the r-th slot that has a track and is not done: with 3 left and v = 20000, r is 1 and
  // the second such slot is taken.
  int32_t r = (v * count) >> 15;
  for (int32_t k = 0; k < 12; ++k) {
    if (j.slot_wave[k] == -1 || j.slot_done[k]) continue;
    if (r-- == 0) return k;
  }
  return -1;
}

void play_slot(Jukebox& j, Ui& ui, int32_t k) {
  const int32_t wave = j.slot_wave[k];
  ui.play_music(wave, false);
  j.slot_done[k] = 1;
  j.slot = k;
  if (const MusicRecord* r = music_row_by_wave(j, wave)) push_history(j, r->id);
}

// Plays the playlist's next slot; a cycle that has played every slot
// starts over once, and an empty one plays nothing.
void play_next_slot(Jukebox& j, Ui& ui, const MusicBlock& block, uint32_t& seed) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A value is drawn even when the playlist runs in order, so the seed moves on in either case.
    const int32_t k = next_slot(j, block, draw_value(seed));
    if (k >= 0) {
      play_slot(j, ui, k);
      return;
    }
    // Only the done marks are cleared; slots without a track still hold -1, so the second attempt
    // finds nothing in an empty playlist and the loop ends.
    std::fill(std::begin(j.slot_done), std::end(j.slot_done), uint8_t{0});
  }
}

// Deals the owned songs from a shuffled order, so each comes once before the order is made anew. A
// new order is also made when the number of owned songs changes. Returns -1 when there are none.
int32_t shuffle_next(Jukebox& j, const StoryProgress& story) {
  int32_t rows[kMusicOwnableRows];
  const int32_t count = music_owned_song_rows(j, story, rows);
  if (count == j.shuffle_owned && j.shuffle_pos < j.shuffle_count) return j.shuffle_order[j.shuffle_pos++];
  // A swap from the end downwards: each place k - 1 receives one of the k rows not yet fixed.
  for (int32_t k = count; k >= 2; --k) {
    seed_from_clock(j.shuffle_seed);
    const int32_t pick = draw_below(j.shuffle_seed, k);
    std::swap(rows[k - 1], rows[pick]);
  }
  // The song just heard does not come again at once.
  if (count > 0 && j.history_count > 0 && rows[0] == j.history[j.history_count - 1])
    std::swap(rows[0], rows[count - 1]);
  std::copy(rows, rows + count, j.shuffle_order);
  j.shuffle_count = count;
  j.shuffle_owned = count;
  // The first row is handed out by this very call, so the next call continues at 1.
  j.shuffle_pos = count > 0 ? 1 : 0;
  return count > 0 ? rows[0] : -1;
}

bool owned_fight_row(const Jukebox& j, const StoryProgress& story, int32_t row) {
  return row < kMusicOwnableRows && music_owned_row(j, story, row);
}

// Finds the song to repeat in falling preference: the one already set, the first owned one in the
// selected playlist, then the first owned one with a track. The result is stored, also when it is
// -1. An out-of-range playlist number is clamped here, whereas music_jukebox_refresh treats it as
// no playlist.
int32_t repeat_row(Jukebox& j, const StoryProgress& story, const MusicBlock& block) {
  if (owned_fight_row(j, story, j.repeat_song)) return j.repeat_song;
  int32_t found = -1;
  for (int32_t row : block.playlists[std::clamp(block.selected, 0, 7)]) {
    if (owned_fight_row(j, story, row)) {
      found = row;
      break;
    }
  }
  if (found < 0) {
    int32_t rows[kMusicOwnableRows];
    if (music_owned_song_rows(j, story, rows) > 0) found = rows[0];
  }
  j.repeat_song = found;
  return found;
}

// The newest entry is dropped only if it is the song now playing, and the one before it is played
// but kept. With history 4, 9, 2 and song 2 playing, the first call plays 9 and the next plays 4.
// With one entry left, that song starts again.
void play_previous(Jukebox& j, Ui& ui) {
  const int32_t playing = music_playing_song_row(j, ui);
  int32_t row = playing;
  if (j.history_count > 1) {
    if (playing == j.history[j.history_count - 1]) --j.history_count;
    if (j.history[j.history_count - 1] >= 0) row = j.history[j.history_count - 1];
  } else if (j.history_count == 1 && j.history[0] >= 0) {
    row = j.history[0];
  }
  const MusicRecord* r = music_song_row(j, row);
  if (!r || r->wave < 0) return;
  ui.play_music(r->wave, false);
  // Moves the playlist position to the song just started, so the in-order playlist goes on from
  // there. Among equal tracks the highest slot is taken.
  for (int32_t k = 11; k >= 0; --k) {
    if (j.slot_wave[k] == r->wave) {
      j.slot = k;
      break;
    }
  }
}

}  // namespace

// A song's id must equal its place in the catalogue, because other functions use the row and the
// id as one number. If id 5 is missing, 6 and all later ones fail the comparison too, and the
// count check reports it. After a failure the songs read so far remain in the catalogue.
bool music_read_catalogue(Jukebox& jukebox, const SexpDocument& doc, std::string& error) {
  jukebox.catalogue.clear();
  for (size_t i = 0, n = sexp_doc_size(doc); i < n; ++i) {
    SexpRef form = sexp_doc_form(doc, i);
    if (!sexp_atom_is(sexp_head(form), "song")) continue;
    MusicRecord r;
    r.id = form_int(form, "id");
    // Rows out of order are dropped silently; the count check below tells.
    if (r.id != static_cast<int32_t>(jukebox.catalogue.size())) continue;
    r.wave = form_int(form, "wave");
    r.title = form_text(form, "title");
    r.artist = form_text(form, "artist");
    r.jacket_sprite = form_int(form, "jacket_sprite");
    r.chart_sprite = form_int(form, "chart_sprite");
    r.listen_sprite_a = form_int(form, "listen_sprite_a");
    r.listen_sprite_b = form_int(form, "listen_sprite_b");
    const std::string bio = form_text(form, "bio");
    // The number is written in hex, so 26 gives bio_1a; a zero leaves the name empty.
    const auto number = static_cast<uint32_t>(sexp_base0_int(bio).value);
    if (number != 0) {
      char name[16];
      std::snprintf(name, sizeof name, "bio_%x", number);
      r.bio = name;
    }
    jukebox.catalogue.push_back(std::move(r));
  }
  if (jukebox.catalogue.size() != kMusicSongCount) {
    error = "tables/music.sexp: expected 81 songs";
    return false;
  }
  return true;
}

bool music_load_catalogue(Jukebox& jukebox, Ui& ui, std::string& error) {
  SexpDocument doc;
  if (!ui_read_packed_file(ui, "tables/music.sexp", doc, error)) return false;
  return music_read_catalogue(jukebox, doc, error);
}

// Rows outside the catalogue, including the -1 used for no song, give null, so callers need not
// check the range first. The pointer holds only until the catalogue is read again.
const MusicRecord* music_song_row(const Jukebox& jukebox, int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= jukebox.catalogue.size()) return nullptr;
  return &jukebox.catalogue[static_cast<size_t>(row)];
}

// Returns a reference to the live block, so changes go straight into the edit copy or the profile,
// whichever is in use.
MusicBlock& music_fight_block(Jukebox& jukebox, PilotProfile& profile) {
  return jukebox.fight_edit_active ? jukebox.fight_edit_copy : profile.music;
}

const MusicRecord* music_owned_row(const Jukebox& jukebox, const StoryProgress& story, int32_t row) {
  return owned(story, row) ? music_song_row(jukebox, row) : nullptr;
}

const MusicRecord* music_row_by_wave(const Jukebox& jukebox, int32_t wave) {
  // Without this check, -1 would match the first song that has no track.
  if (wave < 0) return nullptr;
  for (const MusicRecord& r : jukebox.catalogue)
    if (r.wave == wave) return &r;
  return nullptr;
}

std::string music_song_line(const MusicRecord& record) {
  return "\u300a" + record.title + "\u3000\uff1a" + record.artist + "\u3000\u300b\u3000\u3000\u3000\u3000\u3000";
}

// Fills out in ascending row order and needs room for kMusicOwnableRows entries. Owned songs
// without a track are left out, so the count can be lower than the number owned.
int32_t music_owned_song_rows(const Jukebox& jukebox, const StoryProgress& story, int32_t out[kMusicOwnableRows]) {
  int32_t n = 0;
  for (int32_t row = 0; row < kMusicOwnableRows; ++row) {
    const MusicRecord* r = music_owned_row(jukebox, story, row);
    if (r && r->wave >= 0) out[n++] = row;
  }
  return n;
}

int32_t music_playing_song_row(const Jukebox& jukebox, const Ui& ui) {
  const MusicRecord* r = music_row_by_wave(jukebox, ui.current_music());
  return r ? r->id : -1;
}

// With no catalogue song playing the row becomes 0, and in repeat mode that row 0 is also stored
// as the song to repeat.
int32_t music_note_playing_song(Jukebox& jukebox, const Ui& ui, int32_t mode) {
  const int32_t row = std::max(music_playing_song_row(jukebox, ui), 0);
  if (mode == kMusicRepeat && row < kMusicOwnableRows) jukebox.repeat_song = row;
  return row;
}

void music_jukebox_shuffle(Jukebox& jukebox, MusicBlock& block) {
  // Rows 77..80 are never stocked.
  std::vector<int32_t> pool(77);
  for (int32_t i = 0; i < 77; ++i) pool[static_cast<size_t>(i)] = i;
  int32_t stock[10];
  bool cheap = false;
  for (int32_t i = 0; i < 10; ++i) {
    // Taking each pick out of the pool prevents duplicates, and the range shrinks with the pool:
    // 77, 76, down to 68.
    const int32_t k = draw_below(jukebox.menu_seed, 77 - i);
    stock[i] = pool[static_cast<size_t>(k)];
    pool.erase(pool.begin() + k);
    cheap |= stock[i] < 5;
  }
  // Every stock holds one of the first five songs. None of them was picked,
  // so the one placed here cannot repeat a stocked song.
  if (!cheap) {
    const int32_t c = draw_below(jukebox.menu_seed, 9);
    stock[c] = draw_below(jukebox.menu_seed, 4);
  }
  for (int32_t i = 0; i < 10; ++i) block.zerer_ara_stock[i] = static_cast<int16_t>(stock[i]);
}

void music_jukebox_restart(Jukebox& jukebox, const StoryProgress& story, MusicBlock& block) {
  jukebox.fight_countdown = 0;
  // The result is dropped on purpose of the seed alone: the call moves menu_seed one step, and
  // removing it would change every later draw.
  draw_below(jukebox.menu_seed, 12);
  music_jukebox_refresh(jukebox, story, block);
}

void music_jukebox_reset(Jukebox& jukebox, const StoryProgress& story, MusicBlock& block) {
  music_jukebox_shuffle(jukebox, block);
  music_jukebox_restart(jukebox, story, block);
}

// Takes over only songs that are owned and in the catalogue. The other slots are marked done with
// track -1, so neither order can choose them. The position and the done marks start afresh, so a
// call in mid-cycle forgets what was played.
void music_jukebox_refresh(Jukebox& jukebox, const StoryProgress& story, const MusicBlock& block) {
  jukebox.slot = -1;
  const int32_t list = block.selected;
  // The unsigned cast makes a negative playlist number large, so one comparison rejects both ends.
  const bool none = static_cast<uint32_t>(list) >= 8 || jukebox.catalogue.empty();
  for (int32_t k = 0; k < 12; ++k) {
    const int32_t row = none ? -1 : block.playlists[list][k];
    const MusicRecord* r = music_song_row(jukebox, row);
    const bool playable = r && owned(story, row);
    jukebox.slot_done[k] = playable ? 0 : 1;
    jukebox.slot_wave[k] = playable ? r->wave : -1;
  }
}

// A valid mode is returned as it is. Otherwise the number of owned songs decides: up to 12, as
// many as a playlist holds, gives the playlist, and 13 or more the shuffle.
int32_t music_effective_fight_mode(const StoryProgress& story, int32_t setting) {
  if (setting >= kMusicPlaylist && setting <= kMusicRepeat) return setting;
  int32_t count = 0;
  for (int32_t row = 0; row < kMusicOwnableRows; ++row) count += owned(story, row) ? 1 : 0;
  return count > 12 ? kMusicShuffle : kMusicPlaylist;
}

// These numbers must match the cases of music_play_own_theme.
bool music_own_theme_tournament(int32_t tournament) {
  return tournament == 14 || tournament == 31 || tournament == 48 || tournament == 49;
}

bool music_play_own_theme(Ui& ui, int32_t tournament) {
  int32_t track;
  switch (tournament) {
    case 14:
      track = 190;
      break;
    case 31:
      track = 53;
      break;
    case 48:
      track = 63;
      break;
    case 49:
      track = 58;
      break;
    default:
      return false;
  }
  ui.play_music(track, false);
  return true;
}

// Below zero the countdown means a song is in progress; once it falls silent, a pause of three
// seconds begins, 180 steps at a cadence of 60. The step that finds 1 starts the next song and
// leaves 0, and the step after that moves to -1.
void music_fight_music_step(Jukebox& jukebox, Ui& ui, const StoryProgress& story, const MusicBlock& block,
                            int32_t tournament, int32_t mode) {
  const bool playing = music_playing(ui);
  int32_t& countdown = jukebox.fight_countdown;
  if (countdown < 0) {
    if (!playing) countdown = updates_per_second(ui) * 3;
    return;
  }
  // The decrement happens whatever the comparison gives, so a starting value of 0 becomes -1
  // without playing. Music already running at the end of the pause is left alone.
  if (countdown-- != 1 || playing) return;
  // Comes before the mode, so such a tournament repeats its own track in every mode, and the song
  // history is not touched.
  if (music_play_own_theme(ui, tournament)) return;
  if (mode == kMusicShuffle)
    play_row(jukebox, ui, shuffle_next(jukebox, story));
  else if (mode == kMusicRepeat)
    play_row(jukebox, ui, repeat_row(jukebox, story, block));
  else
    play_next_slot(jukebox, ui, block, jukebox.menu_seed);
}

void music_jukebox_next(Jukebox& jukebox, Ui& ui, const StoryProgress& story, const MusicBlock& block, int32_t mode,
                        int32_t step) {
  if (mode == kMusicRepeat) {
    int32_t rows[kMusicOwnableRows];
    const int32_t n = music_owned_song_rows(jukebox, story, rows);
    if (n == 0) {
      jukebox.repeat_song = -1;
    } else {
      const int32_t current = repeat_row(jukebox, story, block);
      const int32_t index = static_cast<int32_t>(std::find(rows, rows + n, current) - rows);
      // Wraps in both directions: with 5 songs, index 0 and step -1 give 4, and step -7 gives 3.
      // The second modulo is needed because the first can be negative, and 64 bits keep a large
      // step from overflowing.
      const int64_t at = ((int64_t{step} + n + index) % n + n) % n;
      jukebox.repeat_song = rows[at];
      play_row(jukebox, ui, jukebox.repeat_song);
    }
  } else if (step < 0) {
    play_previous(jukebox, ui);
  } else if (mode == kMusicShuffle) {
    play_row(jukebox, ui, shuffle_next(jukebox, story));
  } else {
    seed_from_clock(jukebox.shuffle_seed);
    play_next_slot(jukebox, ui, block, jukebox.shuffle_seed);
  }
  jukebox.fight_countdown = -1;
}

void music_jukebox_play(Jukebox& jukebox, Ui& ui, int32_t row) {
  jukebox.repeat_song = row;
  // Moves the chosen song into the part of the shuffle already dealt, so it does not come again in
  // this round. For order 3, 8, 5, 1 at position 1, choosing 5 gives 3, 5, 8, 1 at position 2.
  for (int32_t k = jukebox.shuffle_pos; k < jukebox.shuffle_count; ++k) {
    if (jukebox.shuffle_order[k] != row) continue;
    std::swap(jukebox.shuffle_order[k], jukebox.shuffle_order[jukebox.shuffle_pos]);
    ++jukebox.shuffle_pos;
    break;
  }
  play_row(jukebox, ui, row);
  jukebox.fight_countdown = -1;
}

// Draws 16 different songs from the whole catalogue, owned or not. The zero countdown makes the
// next pick happen without a pause.
void music_menu_shuffle(Jukebox& jukebox) {
  std::vector<int32_t> pool(kMusicSongCount);
  for (int32_t i = 0; i < kMusicSongCount; ++i) pool[static_cast<size_t>(i)] = i;
  for (int32_t i = 0; i < 16; ++i) {
    const int32_t k = draw_below(jukebox.menu_seed, kMusicSongCount - i);
    jukebox.menu_order[i] = pool[static_cast<size_t>(k)];
    pool.erase(pool.begin() + k);
    jukebox.menu_played[i] = 0;
  }
  jukebox.menu_countdown = 0;
  jukebox.menu_ready = 1;
}

void music_menu_step(Jukebox& jukebox, Ui& ui, float volume, int32_t tick) {
  // Several calls within one tick count as one, so the countdown keeps its speed.
  if (tick == jukebox.menu_last_tick) return;
  jukebox.menu_last_tick = tick;
  if (!jukebox.menu_ready) music_menu_shuffle(jukebox);
  const bool playing = music_playing(ui);
  int32_t& countdown = jukebox.menu_countdown;
  if (countdown > 0) {
    --countdown;
    return;
  }
  if (countdown < 0) {
    // -1 with nothing playing: the song never started (or there is no
    // audio engine) and the menu stays silent.
    if (playing)
      --countdown;
    else if (countdown != -1)
      countdown = updates_per_second(ui) * 5;
    return;
  }
  const int32_t v = draw_value(jukebox.menu_seed);
  int32_t left = 0;
  for (uint8_t p : jukebox.menu_played) left += p ? 0 : 1;
  if (left == 0) {
    std::fill(std::begin(jukebox.menu_played), std::end(jukebox.menu_played), uint8_t{0});
    left = 16;
  }
  int32_t r = (v * left) >> 15;
  int32_t entry = 0;
  // r is below the number of unplayed entries, so the loop stops at one of them and entry stays
  // under 16.
  for (; entry < 16; ++entry) {
    if (jukebox.menu_played[entry]) continue;
    if (r-- == 0) break;
  }
  const MusicRecord* song = music_song_row(jukebox, jukebox.menu_order[entry]);
  // An entry without a catalogue row falls back to the first song; an empty catalogue plays
  // nothing.
  if (!song) song = music_song_row(jukebox, 0);
  if (song && ui.audio) ui.audio->play_music(song->wave, false, volume, 0);
  // Marked as played even when no audio took the song, so the choice moves on regardless.
  jukebox.menu_played[entry] = 1;
  countdown = -1;
}
