/*
 * Runs the two music pages on a MusicCtx fetched afresh at each call: the screen's links, the
 * jukebox and the world, with nothing done to the songs when either of the last two is missing.
 * Reads go through block_in_use and edits through block_to_edit, which during a fight works on the
 * jukebox's copy of the playlists. pcconfig_music_reason decides whether the fight's music may be
 * chosen, and so whether playing a song goes to the jukebox or is a mere preview.
 * pcconfig_enter_music_mode must come first, as it resets the picked song that
 * pcconfig_sync_music_rows then fills in.
 */
#include "src/settings/pcconfig_music.h"

#include <algorithm>
#include <cstring>

#include "src/settings/install_settings.h"
#include "src/settings/pcconfig_pages.h"
#include "src/story/music.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kStoryBattleState = 6, kOptionsState = 26;
constexpr int32_t kSlots = 12, kPlaylists = 8, kNameCodes = 9;
const char* const kModeNames[3] = {"PLAYLIST", "ALL SONGS SHUFFLE", "ONE SONG REPEAT"};

struct MusicCtx {
  PcConfigScreenLinks l;
  Jukebox* jukebox;
  World* world;
  // The helpers below use both pointers unchecked, so each public function that reaches them tests
  // this first.
  bool ok() const { return jukebox && world; }
};

MusicCtx ctx(FrontEnd& fe) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  return {l, l.game.jukebox, l.game.world};
}

int32_t setting(const MusicCtx& c) { return c.l.settings ? c.l.settings->fight_music : kFightMusicDefault; }
// The mode in force rather than the stored setting, which may still be the default and then
// depends on the story.
int32_t mode(const MusicCtx& c) { return music_effective_fight_mode(c.world->story, setting(c)); }

MusicBlock& block_in_use(const MusicCtx& c) { return music_fight_block(*c.jukebox, c.world->profile); }

// The first edit in a fight copies the profile's block and raises the flag; later edits go on in
// that copy. Copying again each time would throw away the earlier edits. While the flag is up the
// copy is used even if no fight is running.
MusicBlock& block_to_edit(const MusicCtx& c) {
  Jukebox& j = *c.jukebox;
  if (c.l.fight_running && !j.fight_edit_active) {
    j.fight_edit_copy = c.world->profile.music;
    j.fight_edit_active = 1;
  }
  return j.fight_edit_active ? j.fight_edit_copy : c.world->profile.music;
}

// Title without its leading ideographic spaces.
std::string trimmed(const std::string& s) {
  // An ideographic space is three bytes of UTF-8, so the index moves by three and only after a
  // match. It can reach the end of the string but not pass it, where compare would throw.
  size_t i = 0;
  while (s.compare(i, 3, "\xE3\x80\x80") == 0) i += 3;
  return s.substr(i);
}

std::string credit(const MusicCtx& c, int32_t row) {
  const MusicRecord* r = music_song_row(*c.jukebox, row);
  if (!r) return "";
  return trimmed(r->title) + " by " + trimmed(r->artist) + ".";
}

int32_t owned(const MusicCtx& c, int32_t rows[kMusicOwnableRows]) {
  return music_owned_song_rows(*c.jukebox, c.world->story, rows);
}

// The first negative entry ends the list. This holds only while the songs have no gaps, which
// change_slot keeps up by closing ranks when it takes one off.
int32_t song_count(const MusicBlock& b, int32_t p) {
  for (int32_t i = 0; i < kSlots; ++i)
    if (b.playlists[p][i] < 0) return i;
  return kSlots;
}

// Clamped because the result indexes the playlists directly.
int32_t selected(const MusicBlock& b) { return std::clamp(b.selected, 0, kPlaylists - 1); }

// Plays through the jukebox when the fight's music may be chosen. Outside a fight it plays the
// song directly and notes the preview, so that pcconfig_return_to_sound can bring the menu's own
// music back. In a fight that keeps its own track it does nothing.
void play_song(FrontEnd& fe, Ui& ui, const MusicCtx& c, int32_t row) {
  const MusicRecord* r = music_song_row(*c.jukebox, row);
  if (!r || r->wave < 0) return;
  if (pcconfig_music_reason(fe, nullptr)) {
    music_jukebox_play(*c.jukebox, ui, row);
  } else if (!c.l.fight_running) {
    ui.play_music(r->wave, true);
    c.l.screen.song_previewed = true;
  }
}

void fill_music(FrontEnd& fe, const MusicCtx& c, int32_t row, PcConfigItem& it) {
  const PcConfigScreen& s = c.l.screen;
  std::string why;
  const bool can = pcconfig_music_reason(fe, &why);
  int32_t rows[kMusicOwnableRows];
  const int32_t n = owned(c, rows);
  switch (row) {
    case 0: {
      it.label = "NOW PLAYING";
      const MusicRecord* r = music_song_row(*c.jukebox, s.playing_row);
      if (r)
        it.title_text = r->title;
      else
        it.value = "NOTHING";
      it.adjustable = can;
      it.greyed = !can;
      it.help = (can ? "Left goes BACK to the last song, right or A skips to the NEXT. " : why + " ") +
                credit(c, s.playing_row);
      break;
    }
    case 1: {
      it.label = "PICK A SONG";
      const MusicRecord* r = music_song_row(*c.jukebox, s.picked_row);
      if (r && s.picked_row >= 0)
        it.title_text = r->title;
      else
        it.value = "NO SONGS";
      it.adjustable = n > 1;
      // Outside a fight the row stays lit although the fight's music can't be chosen, because
      // play_song can still preview there.
      it.greyed = c.l.fight_running && !can;
      it.help = "Left and right go through the " + std::to_string(n) + " songs you own, A plays it. " +
                credit(c, s.picked_row);
      break;
    }
    case 2: {
      static const char* const kHelp[3] = {
          "The fights play the playlist, as the original does.",
          "The fights play every song you own, shuffled, none twice until all have played.",
          "The fights play one song over and over: the one playing when this was set, or the one picked."};
      // Keeps the index inside the three names and help lines.
      const int32_t m = std::clamp(mode(c), 0, 2);
      it.label = "MODE";
      it.value = kModeNames[m];
      it.help = kHelp[m];
      if (setting(c) == kFightMusicDefault)
        it.help += " Until set, all songs once you own more than 12, else the playlist.";
      break;
    }
    default:
      it.label = "EDIT PLAYLIST";
      it.value = "OPEN";
      it.adjustable = false;
      it.help = "Choose the playlist the fights play and its twelve songs.";
      break;
  }
}

void fill_songs(const MusicCtx& c, int32_t row, PcConfigItem& it) {
  const MusicBlock& b = block_in_use(c);
  const int32_t p = selected(b), count = song_count(b, p);
  if (row == 0) {
    it.label = "PLAYLIST";
    bool named = false;
    // A name counts as set when any of its nine codes is above zero; otherwise the list's number
    // stands in, so playlist 0 shows LIST 1.
    for (int32_t i = 0; i < kNameCodes; ++i) named = named || b.playlist_names[p][i] > 0;
    if (named)
      ui_glyphs_from_array(it.title_glyphs, b.playlist_names[p], kNameCodes);
    else
      it.value = "LIST " + std::to_string(p + 1);
    it.help = "The playlist the fights play, one of the media player's eight. " + std::to_string(count) + " songs.";
    return;
  }
  if (row == 1) {
    it.label = "ORDER";
    it.value = b.random ? "RANDOM" : "IN ORDER";
    it.help =
        "IN ORDER plays the list from the top. RANDOM plays its songs in any order, none twice until all have "
        "played.";
    return;
  }
  // Rows 0 and 1 are the playlist and its order, so row 2 is slot 0 and is labelled SONG 1.
  const int32_t slot = row - 2;
  it.label = "SONG " + std::to_string(row - 1);
  if (slot < count) {
    const MusicRecord* r = music_song_row(*c.jukebox, b.playlists[p][slot]);
    if (r) it.title_text = r->title;
    it.help = "Left and right change the song, EMPTY takes it off. A plays it. " + credit(c, b.playlists[p][slot]);
  } else if (slot == count) {
    it.value = "EMPTY";
    it.help = "Left and right add one of the songs you own.";
  } else {
    it.greyed = true;
    it.adjustable = false;
    it.help = "The songs go in from the top.";
  }
}

// Moves a slot round a ring of n + 1 places, where 0 is EMPTY and 1 to n are the owned songs.
// Choosing a song writes it; reaching EMPTY takes the song out of the list.
bool change_slot(const MusicCtx& c, MusicBlock& b, int32_t slot, int32_t step) {
  const int32_t p = selected(b), count = song_count(b, p);
  if (slot > count || slot >= kSlots) return false;
  int32_t rows[kMusicOwnableRows];
  const int32_t n = owned(c, rows);
  // Stays 0 for the free slot, and also for a listed song that isn't among the owned ones, so both
  // step from EMPTY.
  int32_t d = 0;
  if (slot < count)
    for (int32_t i = 0; i < n; ++i)
      if (rows[i] == b.playlists[p][slot]) d = i + 1;
  // This is (step + d) wrapped to 0..n. With three songs, right from the third gives 8 % 4 = 0,
  // EMPTY, and left from EMPTY gives 3, the last song.
  const int32_t place = ((step + n + d + 1) % (n + 1) + (n + 1)) % (n + 1);
  if (place > 0) {
    b.playlists[p][slot] = rows[place - 1];
    return true;
  }
  if (slot == count) return false;
  // The songs behind move up one slot and the last becomes -1, which keeps the list without gaps
  // for song_count.
  for (int32_t i = slot; i + 1 < kSlots; ++i) b.playlists[p][i] = b.playlists[p][i + 1];
  b.playlists[p][kSlots - 1] = -1;
  return true;
}

}  // namespace

void pcconfig_enter_music_mode(FrontEnd& fe, Ui& ui, bool from_sound) {
  PcConfigScreen& s = frontend_pcconfig_screen_links(fe).screen;
  s.music_mode = true;
  s.music_from_sound = from_sound;
  s.page = kPcPageMusic;
  s.focus_items = true;
  s.cursor = s.top = 0;
  s.status.clear();
  // Clearing the pick makes the sync two calls down choose anew; left as it was, the old pick
  // would survive.
  s.picked_row = -1;
  pcconfig_sync_music_rows(fe, ui);
  pcconfig_idle_reset(ui);
}

void pcconfig_sync_music_rows(FrontEnd& fe, Ui& ui) {
  const MusicCtx c = ctx(fe);
  PcConfigScreen& s = c.l.screen;
  if (!c.ok()) return;
  s.playing_row = music_playing_song_row(*c.jukebox, ui);
  // A pick already made is kept, so a change of the playing song on a later tick doesn't move the
  // user's choice. Without one the playing song is taken if its row is ownable, else the first
  // owned song, else -1.
  if (s.picked_row >= 0) return;
  int32_t rows[kMusicOwnableRows];
  if (s.playing_row >= 0 && s.playing_row < kMusicOwnableRows)
    s.picked_row = s.playing_row;
  else
    s.picked_row = owned(c, rows) > 0 ? rows[0] : -1;
}

void pcconfig_return_to_sound(FrontEnd& fe, Ui& ui) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  PcConfigScreen& s = l.screen;
  s.music_mode = s.music_from_sound = false;
  s.page = kPcPageSound;
  s.focus_items = true;
  // Puts the cursor back on the MUSIC row the user came in by.
  s.cursor = pcconfig_music_item_row();
  s.top = 0;
  if (s.song_previewed) {
    s.song_previewed = false;
    l.play_state_music(fe, ui, kOptionsState);
  }
  pcconfig_idle_reset(ui);
}

// The tests run from the broadest down, and the first that fails supplies the reason. why may be
// null when only the answer matters, and is left untouched when the answer is true.
bool pcconfig_music_reason(FrontEnd& fe, std::string* why) {
  const MusicCtx c = ctx(fe);
  auto say = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (!c.l.fight_running) return say("In a fight's pause left plays the last song again and right skips to the next.");
  if (c.l.current_state != kStoryBattleState) return say("The test drive and free play keep their own track.");
  if (c.world) {
    const int32_t area = c.world->story.area_selected;
    // Two neighbouring areas share a line-up slot: areas 4 and 5 both give slot 2. An area outside
    // 0 to 7 falls back to slot 0.
    const int32_t slot = area >= 0 && area <= 7 ? area / 2 : 0;
    if (music_own_theme_tournament(c.world->story.lineup[slot])) return say("This tournament plays its own theme.");
  }
  return true;
}

void pcconfig_fill_music_item(FrontEnd& fe, int32_t page, int32_t row, PcConfigItem& it) {
  pcconfig_reset_item(it);
  const MusicCtx c = ctx(fe);
  // MUSIC has 4 rows; SONGS has 14, the playlist, the order and twelve slots. A bad row leaves the
  // item freshly reset.
  if (!c.ok() || row < 0 || row >= (page == kPcPageMusic ? 4 : 14)) return;
  it.wide_value = true;
  if (page == kPcPageMusic)
    fill_music(fe, c, row, it);
  else
    fill_songs(c, row, it);
}

bool pcconfig_change_music_item(FrontEnd& fe, Ui& ui, int32_t page, int32_t row, int32_t step) {
  const MusicCtx c = ctx(fe);
  if (!c.ok() || step == 0) return false;
  PcConfigScreen& s = c.l.screen;
  if (page == kPcPageMusic) {
    if (row == 0) {
      if (!pcconfig_music_reason(fe, nullptr)) return false;
      music_jukebox_next(*c.jukebox, ui, c.world->story, block_in_use(c), mode(c), step);
      return true;
    }
    if (row == 1) {
      int32_t rows[kMusicOwnableRows];
      const int32_t n = owned(c, rows);
      if (n <= 1) return false;
      int32_t f = 0;
      for (int32_t i = 0; i < n; ++i)
        if (rows[i] == s.picked_row) f = i;
      // Wraps at both ends: with three songs, left from place 0 gives (-1 + 3 + 0) % 3 = 2, the
      // last.
      s.picked_row = rows[((step + n + f) % n + n) % n];
      return true;
    }
    if (row == 2 && c.l.settings) {
      // Steps from the mode in force, so the first press moves on from what the row shows even
      // when the setting is still the default. Left from mode 0 wraps to 2.
      c.l.settings->fight_music = ((mode(c) + step) % 3 + 3) % 3;
      settings_write_install(*c.l.settings);
      music_note_playing_song(*c.jukebox, ui, c.l.settings->fight_music);
      return true;
    }
    return false;
  }
  MusicBlock& b = block_to_edit(c);
  bool changed = false;
  if (row == 0) {
    b.selected = ((b.selected + step) % kPlaylists + kPlaylists) % kPlaylists;
    changed = true;
  } else if (row == 1) {
    b.random = b.random ? 0 : 1;
    changed = true;
  } else if (row >= 2 && row <= 13) {
    changed = change_slot(c, b, row - 2, step);
  }
  // The block is looked up again after the edit, since block_to_edit may only now have switched
  // editing to the jukebox's copy.
  if (changed) music_jukebox_refresh(*c.jukebox, c.world->story, block_in_use(c));
  return changed;
}

bool pcconfig_accept_music_item(FrontEnd& fe, Ui& ui, int32_t page, int32_t row) {
  const MusicCtx c = ctx(fe);
  if (!c.ok()) return false;
  PcConfigScreen& s = c.l.screen;
  if (page == kPcPageMusic) {
    switch (row) {
      case 3:
        s.page = kPcPageSongs;
        // Row 2 is the first song slot, below the playlist and the order.
        s.cursor = 2;
        s.top = 0;
        return true;
      case 0:
        if (!pcconfig_music_reason(fe, nullptr)) return false;
        music_jukebox_next(*c.jukebox, ui, c.world->story, block_in_use(c), mode(c), 1);
        return true;
      case 1:
        if (s.picked_row < 0) return false;
        play_song(fe, ui, c, s.picked_row);
        return true;
      default:
        return false;
    }
  }
  const MusicBlock& b = block_in_use(c);
  const int32_t p = selected(b), slot = row - 2;
  // The playlist and order rows give a negative slot, and free slots lie at or past the count;
  // none of them has a song to play.
  if (slot < 0 || slot >= song_count(b, p)) return false;
  play_song(fe, ui, c, b.playlists[p][slot]);
  return true;
}

std::string pcconfig_music_help(FrontEnd& fe, int32_t page) {
  if (page == kPcPageSongs) return "Edit the media player's playlists: the one the fights play, its order and songs.";
  if (ctx(fe).l.fight_running)
    return "The fight's music: the song playing, a song of your choice, and how the next one is chosen.";
  return "The fights' music: how the songs are chosen, and the playlists.";
}
