#include "src/story/music.h"

#include <algorithm>
#include <cstdio>

#include "framework/lsexp/sexp.h"
#include "src/audio/audio.h"
#include "src/ui/ui_kit.h"
#include "src/world/profile.h"
#include "src/world/story_progress.h"

using namespace lsexp;

namespace {

// The menu random generator: both seeds step it.
int32_t draw_value(uint32_t& seed) {
  seed = seed * 214013u + 2531011u;
  return static_cast<int32_t>((seed >> 16) & 0x7fff);
}

int32_t draw_below(uint32_t& seed, int32_t n) { return (draw_value(seed) * n) >> 15; }

int32_t form_int(SexpRef form, const char* name) { return sexp_find_int(form, name).value_or(-1); }

std::string form_text(SexpRef form, const char* name) {
  SexpRef v = sexp_value(sexp_find(form, name));
  return sexp_is_valid(v) && !sexp_is_list(v) ? std::string(sexp_text(v)) : std::string();
}

bool owned(const StoryProgress& story, int32_t row) {
  return row >= 0 && row < static_cast<int32_t>(sizeof story.songs) && story.songs[row] != 0;
}

bool music_playing(const Ui& ui) { return ui.audio && ui.audio->music_playing(); }

int32_t updates_per_second(const Ui& ui) { return std::clamp(ui.cadence, 1, 60); }

}  // namespace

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

const MusicRecord* music_song_row(const Jukebox& jukebox, int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= jukebox.catalogue.size()) return nullptr;
  return &jukebox.catalogue[static_cast<size_t>(row)];
}

void music_jukebox_shuffle(Jukebox& jukebox, PilotProfile& profile) {
  // Rows 77..80 are never stocked.
  std::vector<int32_t> pool(77);
  for (int32_t i = 0; i < 77; ++i) pool[static_cast<size_t>(i)] = i;
  int32_t stock[10];
  bool cheap = false;
  for (int32_t i = 0; i < 10; ++i) {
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
  for (int32_t i = 0; i < 10; ++i) profile.zerer_ara_stock[i] = static_cast<int16_t>(stock[i]);
}

void music_jukebox_restart(Jukebox& jukebox, const StoryProgress& story, PilotProfile& profile) {
  jukebox.fight_countdown = 0;
  draw_below(jukebox.menu_seed, 12);
  music_jukebox_refresh(jukebox, story, profile);
}

void music_jukebox_reset(Jukebox& jukebox, const StoryProgress& story, PilotProfile& profile) {
  music_jukebox_shuffle(jukebox, profile);
  music_jukebox_restart(jukebox, story, profile);
}

void music_jukebox_refresh(Jukebox& jukebox, const StoryProgress& story, const PilotProfile& profile) {
  jukebox.slot = -1;
  const int32_t list = profile.selected_playlist;
  const bool none = static_cast<uint32_t>(list) >= 8 || jukebox.catalogue.empty();
  for (int32_t k = 0; k < 12; ++k) {
    const int32_t row = none ? -1 : profile.playlists[list][k];
    const MusicRecord* r = music_song_row(jukebox, row);
    const bool playable = r && owned(story, row);
    jukebox.slot_done[k] = playable ? 0 : 1;
    jukebox.slot_wave[k] = playable ? r->wave : -1;
  }
}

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
  for (; entry < 16; ++entry) {
    if (jukebox.menu_played[entry]) continue;
    if (r-- == 0) break;
  }
  const MusicRecord* song = music_song_row(jukebox, jukebox.menu_order[entry]);
  if (!song) song = music_song_row(jukebox, 0);
  if (song && ui.audio) ui.audio->play_music(song->wave, false, volume, 0);
  jukebox.menu_played[entry] = 1;
  countdown = -1;
}
