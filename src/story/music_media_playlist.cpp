/*
 * Runs the screen where the player picks the playlist used in fights, edits the eight playlists,
 * sets random play and starts a rename. The first update copies the World's music block into the
 * screen's record, later updates let one input or slide step act on that record for the current
 * phase, and leaving writes the record back and refreshes the jukebox. Song edits therefore stay
 * in the record until the leave function runs. Drawing follows the step in the same update, so a
 * phase change is visible at once. Phases are compared with less-than and greater-than as well as
 * for equality, so their numeric order matters.
 */
#include "src/story/music_media_playlist.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/frontend/screens_internal.h"
#include "src/input/pad_model.h"
#include "src/story/music.h"
#include "src/story/town_hub_internal.h"
#include "src/story/town_menus_internal.h"
#include "src/story/town_text.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

const std::string kPlaylistFile = "media_playlist";
constexpr int32_t kMediaMusic = 15;
constexpr int32_t kHelpText = 0x1FCB70;
// Updates an arrow stays white after a page turn; the update function counts it down before input
// is handled.
constexpr int32_t kPlaylistArrowLit = 15;
// Updates the menu cursor is held after a move. The bar is lifted by the remaining count modulo 4,
// so from 11 it runs 3, 2, 1, 0 pixels and repeats until the count is gone.
constexpr int32_t kBounce = 11;
constexpr int32_t kPlaylistListenGuard = 5;
constexpr int32_t kPlaylistKind = 3;  // the name entry's playlist target
constexpr int32_t kLeftArrow = 1728, kRightArrow = 1730, kPanelBar = 1692;
constexpr uint32_t kTitleColour = 0xFFFFBA0Du;
constexpr uint16_t kX = 0x400, kY = 0x800, kPlaylistLeftTrigger = 0x4000, kPlaylistRightTrigger = 0x8000;
constexpr unsigned kListSteps = kStepRepeat | kStepWrap | kStepLeftStick;
constexpr unsigned kPlaylistColumnSteps = kStepHorizontal | kListSteps;
constexpr unsigned kRandomSteps = kStepHorizontal | kStepWrap | kStepLeftStick;
const UiRect kDoneButton{290, 380, 380, 407, -1};
const char* const kPlaylistNoSong = "\u3000\u3000\u3000";

using town_menus::seconds;
using town_menus::slot_rect;
// A zero or negative duration counts as finished, which also avoids dividing by zero.
float fraction(int32_t t, int32_t n) {
  return n <= 0 ? 1.0f : std::clamp(static_cast<float>(t) / static_cast<float>(n), 0.0f, 1.0f);
}

SpriteSlot playlist_slot_of(Ui& ui, const std::string& table, int32_t n) { return town_menus::slot_of(ui, kPlaylistFile, table, n); }
void playlist_draw(Ui& ui, const SpriteSlot& s, float dx = 0, float dy = 0) { town_menus::draw_slot(ui, s, dx, dy); }
void playlist_draw_entry(Ui& ui, const std::string& table, int32_t n, float dx = 0, float dy = 0) {
  playlist_draw(ui, playlist_slot_of(ui, table, n), dx, dy);
}
void playlist_draw_list(Ui& ui, const std::string& table, size_t first) { town_menus::draw_slot_list(ui, kPlaylistFile, table, first); }

int32_t number_of(Ui& ui, const char* table, int32_t n) { return ui_table_int(ui, kPlaylistFile, table, n, -1); }

MusicBlock& block_of(FrontEnd& fe) { return fe.world->profile.music; }
// The record's list indexes the lengths and songs arrays, so a stored choice has to be brought
// into range first: 9 becomes 7 and -1 becomes 0.
int32_t cursor_list(int32_t list) { return std::clamp(list, 0, kMediaPlaylists - 1); }

int32_t cursor_cell(const MediaPlaylistScreen& r) { return r.row * 5 + r.column; }
// Gives -1 on the Done row and on a cell past the last owned song; callers take a negative value
// as no song under the cursor.
int32_t cursor_song(const MediaPlaylistScreen& r) {
  return r.row == kMediaDoneRow ? -1 : music_media_cell_song(r, r.page, cursor_cell(r));
}

void show_help(MediaPlaylistScreen& r, bool on) { r.help_on = on ? 1 : 0; }

// The ticker keeps its own text, so this has to run again after each cursor move or page turn;
// drawing does not work it out afresh.
void set_song_line(FrontEnd& fe, Ui& ui, MediaPlaylistScreen& r) {
  const MusicRecord* rec = music_song_row(fe.jukebox, cursor_song(r));
  ui_ticker_set(ui, r.song_line, 280, 45, rec ? music_song_line(*rec) : kPlaylistNoSong, 0, 0, 640, 480);
}

// The record from the World: owned songs, the playlists, the choice.
void fill_from_world(FrontEnd& fe, MediaPlaylistScreen& r) {
  const MusicBlock& b = block_of(fe);
  r.owned_count = music_media_owned_rows(fe.jukebox, fe.world->story, r.owned);
  r.pages = music_media_pages(r.owned_count);
  // A save may name a playlist outside 0..7 (the fights then play none): the
  // cursor starts on the nearest one and the choice stays until changed.
  r.fights_list = b.selected;
  r.list = cursor_list(b.selected);
  r.random = b.random;
  for (int32_t l = 0; l < kMediaPlaylists; ++l) {
    // The first -1 ends a playlist and whatever follows is dropped: 5, 12, -1, 40 gives length 2,
    // and the 40 becomes -1 in the record and later in the block. Editing relies on the songs
    // being packed at the front like this.
    int32_t n = 0;
    while (n < kMediaPlaylistLength && b.playlists[l][n] != -1) ++n;
    r.lengths[l] = n;
    for (int32_t i = 0; i < kMediaPlaylistLength; ++i) r.songs[l][i] = i < n ? b.playlists[l][i] : -1;
  }
}

void open(FrontEnd& fe, Ui& ui, MediaPlaylistScreen& r) {
  ui.use_texture_set(1680, -1);
  ui.use_texture_set(1657, -1);
  ui.use_texture_set(1658, -1);
  ui_timeline_open(ui, r.meter, "level_meter_a");
  ui.play_music(kMediaMusic, true);
  if (r.came_from == 22 && fe.media_saved_set) {
    // Back from renaming: every edit as it was, on the menu.
    r = *fe.media_saved;
    // The copy above also brought back the value from the earlier visit, so the present one is put
    // in again.
    r.came_from = 22;
    r.left_blink = r.right_blink = 0;
    r.random_open = 0;
    // The saved record serves one return only; a later visit without a new rename reads the World
    // again.
    fe.media_saved_set = false;
  } else {
    fill_from_world(fe, r);
    r.menu = kMediaItemChoose;
  }
  // The opening animation starts over even after a rename, so the restored counters are cleared
  // here.
  r.intro_time = 1;
  r.panel_time = r.slide_time = 0;
  std::string help = town_game_text(ui, kHelpText);
  ui_ticker_set_text(ui, r.help_line, help);
  show_help(r, true);
  r.fade_time = town_hub::half_second(ui);
  ui.fade_in(static_cast<float>(r.fade_time));
  fe.screen.phase = kMediaFadeIn;
}

void draw_header(Ui& ui, const MediaPlaylistScreen& r) {
  playlist_draw_list(ui, "media_header_sprites", 0);
  playlist_draw_entry(ui, "media_header_sprites_2", r.random ? 1 : 0);
}

int32_t panel_open(const Ui& ui) { return seconds(ui, 0.6); }
// One more number appears every 0.05 s once the panel is open: after 0.1 s three are shown, up to
// the playlist's length. The panel's clock is not reset when the cursor changes playlist, so by
// then the numbers of another list appear all at once.
int32_t songs_shown(const Ui& ui, const MediaPlaylistScreen& r) {
  const int32_t t = r.panel_time - panel_open(ui);
  if (t < 0) return 0;
  return std::min(r.lengths[r.list], t / std::max(seconds(ui, 0.05), 1) + 1);
}

// The title in 18-pixel cells, centred on x 320, growing to full height.
void draw_title(FrontEnd& fe, Ui& ui, const MediaPlaylistScreen& r) {
  // Names are read straight from the World's block and not from the record, so a restored record
  // still shows the name as it now stands. An empty name is replaced by the playlist's label
  // picture.
  const int16_t* name = block_of(fe).playlist_names[std::clamp(r.list, 0, kMediaPlaylists - 1)];
  const int32_t n = music_media_title_length(name);
  if (n == 0) {
    SpriteSlot s = playlist_slot_of(ui, "media_playlist_panel_sprites", 0);
    const int32_t label = number_of(ui, "media_playlist_label_sprites", r.list);
    if (label >= 0) ui_draw_sprite(ui, label, s.x, s.y, 258, 0xFFFFFFFFu, 0, 1);
    return;
  }
  const float grow = fraction(r.panel_time - panel_open(ui), seconds(ui, 0.15));
  for (int32_t k = 0; k < n; ++k) {
    // A negative glyph draws nothing but keeps its 18-pixel cell, so the glyphs after it stay in
    // place.
    if (name[k] < 0) continue;
    const size_t first = ui.sprites.size();
    ui.draw_glyphs(GlyphText{name[k], -1}, static_cast<float>(320 - 9 * n + 18 * k), 111, 1, 18, 18, kTitleColour, 1,
                   0);
    // Only the quads added by this glyph are changed. Each is squeezed about its own middle: at
    // half growth a quad 18 high becomes 9 high and moves down by 4.5.
    for (size_t q = first; q < ui.sprites.size(); ++q) {
      SpriteQuad& quad = ui.sprites[q];
      quad.position[1] += quad.size[1] * (1 - grow) / 2;
      quad.size[1] *= grow;
    }
  }
}

void draw_panel(FrontEnd& fe, Ui& ui, const MediaPlaylistScreen& r) {
  SpriteSlot frame = playlist_slot_of(ui, "media_sprites", 1);
  const float open = fraction(r.panel_time, panel_open(ui));
  if (frame.sprite >= 0) ui.draw_slot_centred(frame, 0.6f + 0.4f * open, 0.8f + 0.2f * open);
  playlist_draw_entry(ui, "media_playlist_panel_sprites", 0);
  // The twelve bars start together at x 295.5 and spread with the panel; fully open, they stand 45
  // apart from 48 to 543.
  for (int32_t k = 0; k < 12; ++k)
    ui_draw_sprite(ui, kPanelBar, 295.5f + (static_cast<float>(k) - 5.5f) * 45.0f * open, 125, 257, 0xFFFFFFFFu,
                   kUiCentred, 1);
  if (open < 1) return;
  draw_title(fe, ui, r);
  const int32_t shown = songs_shown(ui, r);
  for (int32_t i = 0; i < shown; ++i)
    ui.draw_digits(kNumberZeroPad, r.songs[r.list][i], static_cast<float>(57 + 45 * i), 147, 258, 0xFFFFFFFFu, 3, 0);
}

// Used for both pointer hits and accept clicks. The leave button has its own slot, while the other
// items share one slot moved to the height of their bar.
UiRect menu_rect(Ui& ui, int32_t item) {
  if (item == kMediaItemLeave) return slot_rect(ui, playlist_slot_of(ui, "media_sprites_2", 4));
  SpriteSlot s = playlist_slot_of(ui, "media_sprites_2", 1);
  s.y = static_cast<float>(number_of(ui, "media_menu_bar_y", item));
  return slot_rect(ui, s);
}

// A slide of 0 is the menu in place and 1 is the menu 640 pixels to the left. The leave button
// stays where it is.
void draw_menu(Ui& ui, const MediaPlaylistScreen& r, float slide) {
  playlist_draw_entry(ui, "media_sprites_2", 4);
  playlist_draw_entry(ui, "media_sprites_2", 0, -640 * slide);
  if (r.menu == kMediaItemLeave) {
    playlist_draw_entry(ui, "media_sprites_2", 5);
    return;
  }
  SpriteSlot marker = playlist_slot_of(ui, "media_sprites_2", 1), bar = playlist_slot_of(ui, "media_sprites_2", 2);
  marker.y = static_cast<float>(number_of(ui, "media_menu_marker_y", r.menu));
  bar.y = static_cast<float>(number_of(ui, "media_menu_bar_y", r.menu)) - static_cast<float>(r.bar_bounce % 4);
  playlist_draw(ui, marker, -640 * slide);
  playlist_draw(ui, bar, -640 * slide);
  static const char* const kLabels[] = {"media_label_choose", "media_label_edit", "media_label_random",
                                        "media_label_rename"};
  // The labels follow the order of the menu items, and the leave item has already returned above,
  // so it never indexes this array.
  const char* label = kLabels[r.menu];
  if (r.menu == kMediaItemRandom && r.random_open)
    label = r.random_choice ? "media_label_random_on" : "media_label_random_off";
  SpriteSlot place = playlist_slot_of(ui, "media_sprites_5", 0);
  // Rises from 0 to 1 as the label's time runs out, so the label starts 19 pixels to the right and
  // settles. That time is counted down in the menu's input step.
  const float t = 1 - fraction(r.label_time, seconds(ui, 0.2));
  place.sprite = ui_table_int(ui, kPlaylistFile, label, 0, -1);
  place.z *= t;
  playlist_draw(ui, place, 19 * (1 - t));
}

void draw_lists(Ui& ui, const MediaPlaylistScreen& r) {
  playlist_draw_list(ui, "media_sprites_3", 3);
  playlist_draw_list(ui, "media_sprites_7", 0);
  playlist_draw_entry(ui, "media_list_cursor_sprites", r.list);
  // The question shows only at 1; 0 is before it is asked and 2 is after it was answered with yes.
  if (r.confirm == 1) {
    playlist_draw_entry(ui, "media_sprites_3", 0);
    playlist_draw_entry(ui, "media_sprites_3", 1);
  }
}

void draw_catalogue(FrontEnd& fe, Ui& ui, const MediaPlaylistScreen& r) {
  playlist_draw_entry(ui, "media_catalogue_sprites", 1);
  SpriteSlot frame = playlist_slot_of(ui, "media_sprites", 3);
  const float open = fraction(r.catalogue_time, seconds(ui, 1.15));
  if (frame.sprite >= 0) ui.draw_slot_centred(frame, open, open);
  for (int32_t i = 0; i < kMediaPageCells; ++i) {
    const int32_t song = music_media_cell_song(r, r.page, i);
    if (song < 0) continue;
    const float x = static_cast<float>(99 + 47 * (i % 5)), y = static_cast<float>(247 + 30 * (i / 5));
    ui.draw_digits(kNumberZeroPad, song, x, y, 258, 0xFFFFFFFFu, 3, 0);
    // A song in state 1 carries a mark. Leaving the screen turns 1 into 2, so the mark lasts for
    // this visit only.
    if (fe.world->story.songs[song] == 1) {
      SpriteSlot mark = playlist_slot_of(ui, "media_sprites_4", 5);
      playlist_draw(ui, mark, static_cast<float>(47 * (i % 5)), static_cast<float>(30 * (i / 5)));
    }
  }
  const int32_t length = r.lengths[r.list];
  // The marker stands at the next free column. Twelve songs would put it at 540, so it is held at
  // 495, the place for eleven.
  playlist_draw_entry(ui, "media_catalogue_sprites_2", 1, static_cast<float>(std::min(45 * length, 495)));
  if (r.row == kMediaDoneRow)
    playlist_draw_entry(ui, "media_catalogue_sprites_2", 0);
  else
    playlist_draw_entry(ui, "media_catalogue_sprites_2", 2, static_cast<float>(47 * r.column), static_cast<float>(30 * r.row));
  // Which button hints apply now, in the order of their pictures: one is always shown, the second
  // needs more than one page, the third a song to remove, and the fourth a song to listen to.
  const bool hints[4] = {true, r.pages > 1, length > 0, cursor_song(r) >= 0};
  for (int32_t h = 0; h < 4; ++h) {
    if (!hints[h]) continue;
    playlist_draw_entry(ui, "media_catalogue_sprites_2", 4 + h);
    playlist_draw_entry(ui, "media_sprites_4", h);
  }
  if (r.pages > 1) {
    ui_draw_sprite(ui, kLeftArrow, 58, 250, 258, r.left_blink > 0 ? 0xFFFFFFFFu : 0xFF808080u, 0, 1);
    ui_draw_sprite(ui, kRightArrow, 331, 250, 258, r.right_blink > 0 ? 0xFFFFFFFFu : 0xFF808080u, 0, 1);
  }
  const MusicRecord* rec = music_song_row(fe.jukebox, cursor_song(r));
  SpriteSlot jacket = playlist_slot_of(ui, "media_catalogue_sprites_3", 0);
  if (rec && rec->jacket_sprite >= 0 && jacket.sprite >= 0) {
    jacket.sprite = rec->jacket_sprite;
    playlist_draw(ui, jacket);
  }
  playlist_draw_entry(ui, "media_catalogue_sprites_3", 1);
}

void draw_listen(FrontEnd& fe, Ui& ui, const MediaPlaylistScreen& r) {
  playlist_draw_list(ui, "media_preview_sprites", 0);
  const MusicRecord* rec = music_song_row(fe.jukebox, cursor_song(r));
  for (int32_t n = 2; n <= 7; ++n) {
    SpriteSlot s = playlist_slot_of(ui, "media_sprites_6", n);
    if (n == 4) s.sprite = rec ? rec->jacket_sprite : -1;
    if (n == 5) s.sprite = rec ? rec->listen_sprite_a : -1;
    if (n == 6) s.sprite = rec ? rec->listen_sprite_b : -1;
    playlist_draw(ui, s);
  }
  // The equalizer: each picture 0.1 s in turn at the start of every second.
  const int32_t tenth = std::max(seconds(ui, 0.1), 1), t = r.listen_time % std::max(seconds(ui, 1), 1);
  if (t < 3 * tenth) {
    static const char* const kBars[] = {"media_bars_sprite_1", "media_bars_sprite_2", "media_bars_sprite_3"};
    SpriteSlot bars = playlist_slot_of(ui, "media_sprites_6", 0);
    bars.sprite = ui_table_int(ui, kPlaylistFile, kBars[t / tenth], 0, -1);
    playlist_draw(ui, bars);
  }
}

void draw_random(Ui& ui, const MediaPlaylistScreen& r) {
  playlist_draw_list(ui, "media_random_sprites_2", 0);
  playlist_draw_entry(ui, "media_random_sprites", 0);
  playlist_draw_entry(ui, "media_random_sprites", 1, 118.0f * static_cast<float>(r.random_choice));
}

void draw_screen(FrontEnd& fe, Ui& ui, MediaPlaylistScreen& r) {
  const int32_t phase = fe.screen.phase;
  draw_header(ui, r);
  if (phase >= kMediaDone) return;
  SpriteSlot blink = playlist_slot_of(ui, "media_sprites_5", 1);
  blink.sprite =
      ui_table_int(ui, kPlaylistFile, (ui.frame_counter / 6) % 2 ? "media_blink_sprite_b" : "media_blink_sprite_a", 0, -1);
  playlist_draw(ui, blink);
  playlist_draw_entry(ui, "media_sprites_5", 2);
  const int32_t bar_period = std::max(seconds(ui, 4), 1);
  playlist_draw_entry(ui, "media_sprites_5", 3, 0, 116.0f * static_cast<float>(ui.frame_counter % bar_period) / bar_period);
  if (phase < kMediaPanel) return;
  draw_panel(fe, ui, r);
  // Shared by the slide phases. Going to a list, the menu moves out over the lists; coming back,
  // it moves in with the lists no longer drawn.
  const float slide = fraction(r.slide_time, seconds(ui, 0.3));
  switch (phase) {
    case kMediaPanel:
      // The menu stays off screen for the first 0.8 s of this count, then comes in over 0.15 s,
      // matching the time the update function waits before it opens the menu.
      draw_menu(ui, r, 1 - fraction(r.slide_time - seconds(ui, 0.8), seconds(ui, 0.15)));
      break;
    case kMediaMenu:
    case kMediaRandom:
    case kMediaRename:
    case kMediaLeaving:
      draw_menu(ui, r, 0);
      if (phase == kMediaRandom) draw_random(ui, r);
      break;
    case kMediaToChoose:
    case kMediaToEdit:
      draw_menu(ui, r, slide);
      draw_lists(ui, r);
      break;
    case kMediaFromChoose:
    case kMediaFromEdit:
      draw_menu(ui, r, 1 - slide);
      break;
    case kMediaChoose:
    case kMediaPickEdit:
      draw_lists(ui, r);
      break;
    case kMediaCatalogue:
      draw_catalogue(fe, ui, r);
      ui.draw_ticker(r.song_line, 0xFFFFFFFFu, 258);
      break;
    case kMediaListen:
      draw_listen(fe, ui, r);
      break;
    default:
      break;
  }
}

// The pointer's hover and press over a list of rectangles: the index it
// moved onto, -1 when it did not move there.
int32_t pointer_onto(Ui& ui, const UiRect* rects, int32_t n) {
  if (!(ui.pointer.moved || ui.pointer.pressed)) return -1;
  return ui.pointer.pick_rect(rects, n);
}

void menu_input(FrontEnd& fe, Ui& ui, MediaPlaylistScreen& r) {
  if (r.label_time > 0) --r.label_time;
  if (r.bar_bounce > 0) --r.bar_bounce;
  // Input waits until the panel is open and the song numbers have come out. Twelve songs take 0.75
  // + 12 * 0.05 = 1.35 s.
  const int32_t ready = seconds(ui, 0.75) + seconds(ui, 0.05) * r.lengths[r.list];
  if (r.panel_time < ready) return;
  UiRect items[5];
  for (int32_t i = 0; i < 5; ++i) items[i] = menu_rect(ui, i);
  const int32_t before = r.menu;
  if (r.bar_bounce == 0) frontend_menu_step_cursor(ui, r.menu, 0, 5, kListSteps, 0, 3, items);
  if (r.menu != before) {
    r.bar_bounce = kBounce;
    r.label_time = seconds(ui, 0.2);
    return;
  }
  // Cancel does not leave by itself: it moves the cursor to the leave item, where accept starts
  // the fade. The sound plays only if the cursor really moves.
  if (frontend_menu_cancel(ui)) {
    if (r.menu != kMediaItemLeave) ui_play_sound(ui, 0, 4);
    r.menu = kMediaItemLeave;
    return;
  }
  if (!frontend_menu_accept(ui, &items[r.menu])) return;
  ui_play_sound(ui, 0, 5);
  r.slide_time = 0;
  // An earlier choice leaves this at 2. Without the reset, the list cursor would be locked and the
  // first accept would store the choice without asking.
  r.confirm = 0;
  switch (r.menu) {
    case kMediaItemChoose:
      // Editing may have left the cursor on another playlist, so choosing starts from the one the
      // fights use. Editing and renaming keep the cursor where it is.
      r.list = cursor_list(r.fights_list);
      fe.screen.phase = kMediaToChoose;
      break;
    case kMediaItemEdit:
      fe.screen.phase = kMediaToEdit;
      break;
    case kMediaItemRandom:
      r.random_choice = r.random;
      r.random_open = 1;
      fe.screen.phase = kMediaRandom;
      break;
    case kMediaItemRename:
      fe.screen.phase = kMediaRename;
      break;
    default:
      r.fade_time = town_hub::half_second(ui);
      ui.fade_out(static_cast<float>(r.fade_time), 0);
      fe.screen.phase = kMediaLeaving;
      break;
  }
}

// Up and down or the pointer over the eight playlists; the rectangle of the
// one under the cursor comes back for accept's click.
UiRect step_list(Ui& ui, MediaPlaylistScreen& r, bool moves) {
  UiRect lists[kMediaPlaylists];
  for (int32_t l = 0; l < kMediaPlaylists; ++l) lists[l] = slot_rect(ui, playlist_slot_of(ui, "media_list_cursor_sprites", l));
  if (moves) frontend_menu_step_cursor(ui, r.list, 0, kMediaPlaylists, kListSteps, 0, 3, lists);
  return lists[std::clamp(r.list, 0, kMediaPlaylists - 1)];
}

// Choosing takes two accepts: the first asks, the second stores the fights' playlist. While the
// question is open the cursor cannot move, so the answer applies to the list that was asked about.
// Cancel without a question puts the cursor back on the stored choice.
void choose_input(FrontEnd& fe, Ui& ui, MediaPlaylistScreen& r) {
  const UiRect at = step_list(ui, r, r.confirm == 0);
  if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    if (r.confirm == 1) {
      r.confirm = 0;  // the question withdrawn, the choice kept
      return;
    }
    r.list = cursor_list(r.fights_list);
    r.slide_time = 0;
    fe.screen.phase = kMediaFromChoose;
    return;
  }
  if (!frontend_menu_accept(ui, &at)) return;
  ui_play_sound(ui, 0, 5);
  if (r.confirm == 0) {
    r.confirm = 1;
    return;
  }
  r.fights_list = r.list;
  r.confirm = 2;
  r.slide_time = 0;
  fe.screen.phase = kMediaFromChoose;
}

void open_catalogue(FrontEnd& fe, Ui& ui, MediaPlaylistScreen& r) {
  r.column = r.row = r.page = 0;
  r.left_blink = r.right_blink = 0;
  r.catalogue_time = 0;
  show_help(r, false);
  set_song_line(fe, ui, r);
  fe.screen.phase = kMediaCatalogue;
}

void pick_edit_input(FrontEnd& fe, Ui& ui, MediaPlaylistScreen& r) {
  const UiRect at = step_list(ui, r, true);
  if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    r.slide_time = 0;
    fe.screen.phase = kMediaFromEdit;
  } else if (frontend_menu_accept(ui, &at)) {
    ui_play_sound(ui, 0, 5);
    open_catalogue(fe, ui, r);
  }
}

// The page wraps both ways. Adding the page count before the second remainder is needed because
// C++ keeps the sign: from page 0 of 3, a step of -1 gives -1, then 2. With a single page, no
// arrow lights and no sound plays.
void turn_page(Ui& ui, MediaPlaylistScreen& r, int32_t step, bool cue) {
  if (r.pages <= 1) return;
  r.page = ((r.page + step) % r.pages + r.pages) % r.pages;
  (step < 0 ? r.left_blink : r.right_blink) = kPlaylistArrowLit;
  if (cue) ui_play_sound(ui, 0, 4);
}

// One request per update: the triggers come before the wheel, and the wheel before a click on an
// arrow. Wheel values above zero go back a page.
int32_t playlist_page_request(Ui& ui) {
  if (ui.pad.pressed & kPlaylistLeftTrigger) return -1;
  if (ui.pad.pressed & kPlaylistRightTrigger) return 1;
  if (ui.pointer.wheel != 0) return ui.pointer.wheel > 0 ? -1 : 1;
  if (!ui.pointer.pressed) return 0;
  UiRect left, right;
  ui_sprite_rect(left, ui, kLeftArrow, 58, 250, false);
  ui_sprite_rect(right, ui, kRightArrow, 331, 250, false);
  if (ui.pointer.over_rect(left)) return -1;
  if (ui.pointer.over_rect(right)) return 1;
  return 0;
}

// A song without a track leaves the current music playing, and a missing row falls back to the
// track of row 0. The talk is stepped later only if it started here, so a song whose talk fails to
// start still plays.
void listen(FrontEnd& fe, Ui& ui, MediaPlaylistScreen& r) {
  const int32_t song = cursor_song(r);
  const MusicRecord* rec = music_song_row(fe.jukebox, song);
  const MusicRecord* wave = rec ? rec : music_song_row(fe.jukebox, 0);
  if (wave && wave->wave >= 0) ui.play_music(wave->wave, true);
  r.talk_started = rec && ui_talk_start(ui, r.talk, r.runner, rec->bio) ? 1 : 0;
  r.view = TalkView{};
  r.listen_time = 0;
  show_help(r, true);
  fe.screen.phase = kMediaListen;
}

// Moves of the catalogue cursor; true when it moved.
bool catalogue_moves(Ui& ui, MediaPlaylistScreen& r) {
  // Page turns are tried first, then columns, rows and the pointer; the first that applies ends
  // the search. A page request with one page reports no move, so the rest of the input is still
  // read.
  const int32_t turn = playlist_page_request(ui);
  if (turn != 0) {
    turn_page(ui, r, turn, true);
    return r.pages > 1;
  }
  const int32_t before = r.column;
  if (r.row != kMediaDoneRow) {
    if (int32_t s = frontend_menu_step_cursor(ui, r.column, 0, 5, kPlaylistColumnSteps, 0, 3, nullptr)) {
      // A step that ends on the other side means the column wrapped: going right from 4 lands on
      // 0, which turns to the next page. Left and right thus run through the whole catalogue.
      if ((s > 0 && r.column < before) || (s < 0 && r.column > before)) turn_page(ui, r, s, false);
      return true;
    }
  }
  if (frontend_menu_step_cursor(ui, r.row, 0, 4, kListSteps, 0, 3, nullptr)) return true;
  UiRect cells[kMediaPageCells + 1];
  for (int32_t i = 0; i < kMediaPageCells; ++i) {
    const float x = static_cast<float>(93 + 47 * (i % 5)), y = static_cast<float>(239 + 30 * (i / 5));
    cells[i] = UiRect{x, y, x + 47, y + 30, -1};
  }
  cells[kMediaPageCells] = kDoneButton;
  const int32_t hit = pointer_onto(ui, cells, kMediaPageCells + 1);
  const int32_t at = r.row == kMediaDoneRow ? kMediaPageCells : cursor_cell(r);
  // A press on the cell already under the cursor is no move, so it goes on to the caller, which
  // adds the song. A press on another cell only moves the cursor there.
  if (hit < 0 || hit == at) return false;
  if (hit == kMediaPageCells) {
    r.row = kMediaDoneRow;
  } else {
    r.row = hit / 5;
    r.column = hit % 5;
  }
  ui_play_sound(ui, 0, 3);
  return true;
}

void catalogue_input(FrontEnd& fe, Ui& ui, MediaPlaylistScreen& r) {
  if (r.catalogue_time < seconds(ui, 1.15)) {
    ++r.catalogue_time;
    return;
  }
  if (catalogue_moves(ui, r)) {
    set_song_line(fe, ui, r);
    return;
  }
  const int32_t l = r.list;
  if (frontend_menu_cancel(ui)) {
    if (r.row != kMediaDoneRow) ui_play_sound(ui, 0, 4);
    r.row = kMediaDoneRow;
    set_song_line(fe, ui, r);
  } else if (ui.pad.pressed & kX) {
    // This removes the playlist's last song, not the one under the cursor. The length drops first,
    // so with three songs slot 2 is cleared.
    if (r.lengths[l] > 0) {
      r.songs[l][--r.lengths[l]] = -1;
      ui_play_sound(ui, 0, 8);
    }
  } else if (ui.pad.pressed & kY) {
    if (cursor_song(r) >= 0) listen(fe, ui, r);
  } else if (r.row == kMediaDoneRow) {
    if (!frontend_menu_accept(ui, &kDoneButton)) return;
    ui_play_sound(ui, 0, 5);
    show_help(r, true);
    fe.screen.phase = kMediaPickEdit;
  } else if (input_pad_accept_pressed(ui.pad) || ui.pointer.pressed) {
    const int32_t song = cursor_song(r);
    // An empty cell or a full playlist ignores the press without a sound. Otherwise the song goes
    // at the end, and a song already in the list may be added again.
    if (song < 0 || r.lengths[l] >= kMediaPlaylistLength) return;
    r.songs[l][r.lengths[l]++] = song;
    ui_play_sound(ui, 0, 5);
  }
}

void listen_input(Ui& ui, MediaPlaylistScreen& r, FrontEnd& fe) {
  r.listen_time = std::min(r.listen_time + 1, 255);
  if (r.talk_started) ui_talk_step(ui, r.view, r.talk, r.runner);
  // Cancel is read only from the sixth update on. The count above stops at 255, well past the
  // guard, so cancel keeps working however long the song plays.
  if (r.listen_time <= kPlaylistListenGuard || !frontend_menu_cancel(ui)) return;
  ui_play_sound(ui, 0, 8);
  ui.play_music(kMediaMusic, true);
  show_help(r, false);
  r.talk_started = 0;
  fe.screen.phase = kMediaCatalogue;
}

void random_input(FrontEnd& fe, Ui& ui, MediaPlaylistScreen& r) {
  UiRect choices[2];
  for (int32_t c = 0; c < 2; ++c) choices[c] = slot_rect(ui, playlist_slot_of(ui, "media_random_sprites", 1), 118.0f * c);
  frontend_menu_step_cursor(ui, r.random_choice, 0, 2, kRandomSteps, 0, 4, choices);
  // Back wins when both come in the same update. The setting itself changes only on accept,
  // because the cursor moves a separate choice.
  const bool back = frontend_menu_cancel(ui);
  const bool accept = !back && frontend_menu_accept(ui, &choices[r.random_choice]);
  if (!back && !accept) return;
  ui_play_sound(ui, 0, accept ? 5 : 8);
  if (accept) r.random = r.random_choice;
  r.random_open = 0;
  fe.screen.phase = kMediaMenu;
}

void rename(FrontEnd& fe, MediaPlaylistScreen& r) {
  int16_t* name = block_of(fe).playlist_names[std::clamp(r.list, 0, kMediaPlaylists - 1)];
  // The target is a span over the World's own nine glyphs, not a copy, so the block has to stay in
  // place while the name is being entered.
  frontend_set_name_target(fe, kPlaylistKind, std::span<int16_t>(name, 9));
  show_help(r, false);
  r.music.active = 0;
  if (!fe.media_saved) fe.media_saved = std::make_shared<MediaPlaylistScreen>();
  *fe.media_saved = r;
  // The flag tells the next opening to take the record back, and exit code 1 marks a rename where
  // normal leaving gives 0. The ticker and help are switched off before the copy is taken; opening
  // and fading in start them again.
  fe.media_saved_set = true;
  fe.exit_code = 1;
  fe.screen.phase = kMediaDone;
}

// The slide phases: 0.3 s, then where they lead.
void slide(FrontEnd& fe, Ui& ui, MediaPlaylistScreen& r, int32_t next) {
  if (++r.slide_time < seconds(ui, 0.3)) return;
  // Cleared so that the next slide starts from zero.
  r.slide_time = 0;
  if (next == kMediaMenu) r.label_time = seconds(ui, 0.2);
  fe.screen.phase = next;
}

}  // namespace

int32_t music_media_owned_rows(const Jukebox& jukebox, const StoryProgress& story, int32_t owned[kMediaOwnedRows]) {
  int32_t n = 0;
  for (int32_t row = 0; row < kMediaOwnedRows; ++row)
    if (music_owned_row(jukebox, story, row)) owned[n++] = row;
  for (int32_t i = n; i < kMediaOwnedRows; ++i) owned[i] = -1;
  return n;
}

// Rounds up to pages of fifteen and gives at least one: 0 and 15 songs need one page, 16 need two.
int32_t music_media_pages(int32_t owned_count) { return std::max(1, (owned_count + 14) / 15); }

// With fifteen cells a page, cell 3 of page 1 is entry 18, which is empty when 17 songs are owned.
// The cell is checked separately, so a cell number past the page cannot reach into the next one.
int32_t music_media_cell_song(const MediaPlaylistScreen& r, int32_t page, int32_t cell) {
  const int32_t i = kMediaPageCells * page + cell;
  if (cell < 0 || cell >= kMediaPageCells || i < 0 || i >= std::min(r.owned_count, kMediaOwnedRows)) return -1;
  return r.owned[i];
}

// Only the first eight of the nine entries count. Trailing blanks are cut but inner ones stay: 12,
// 0, 7, 0 and then -1 gives length 3.
int32_t music_media_title_length(const int16_t name[9]) {
  int32_t n = 8;
  while (n > 0 && name[n - 1] <= 0) --n;  // -1 an empty glyph, 0 a space
  return n;
}

void music_media_playlist_enter(FrontEnd& fe, Ui&) {
  MediaPlaylistScreen& r = fe.screen.record<MediaPlaylistScreen>();
  r.came_from = fe.previous;
}

void music_media_playlist_update(FrontEnd& fe, Ui& ui) {
  if (!fe.world) return;
  MediaPlaylistScreen& r = fe.screen.record<MediaPlaylistScreen>();
  if (r.left_blink > 0) --r.left_blink;
  if (r.right_blink > 0) --r.right_blink;
  // Runs through all phases from the panel on, so the title and numbers stay complete once they
  // have come out.
  if (fe.screen.phase >= kMediaPanel && fe.screen.phase < kMediaDone) ++r.panel_time;
  switch (fe.screen.phase) {
    case kMediaOpen:
      open(fe, ui, r);
      break;
    case kMediaFadeIn:
      if (--r.fade_time > 0) break;
      ui_music_ticker_start(ui, r.music, 0, 419, 23);
      fe.screen.phase = kMediaPanel;
      break;
    case kMediaPanel:
      // The slide count starts only when the panel is open, so the menu takes input no earlier
      // than 0.6 + 0.95 s after the fade.
      if (r.panel_time < panel_open(ui)) break;
      if (++r.slide_time < seconds(ui, 0.8) + seconds(ui, 0.15)) break;
      r.slide_time = 0;
      r.intro_time = 0;
      r.label_time = seconds(ui, 0.2);
      fe.screen.phase = kMediaMenu;
      break;
    case kMediaMenu:
      menu_input(fe, ui, r);
      break;
    case kMediaToChoose:
      slide(fe, ui, r, kMediaChoose);
      break;
    case kMediaToEdit:
      slide(fe, ui, r, kMediaPickEdit);
      break;
    case kMediaFromChoose:
    case kMediaFromEdit:
      slide(fe, ui, r, kMediaMenu);
      break;
    case kMediaChoose:
      choose_input(fe, ui, r);
      break;
    case kMediaPickEdit:
      pick_edit_input(fe, ui, r);
      break;
    case kMediaCatalogue:
      catalogue_input(fe, ui, r);
      break;
    case kMediaListen:
      listen_input(ui, r, fe);
      break;
    case kMediaRandom:
      random_input(fe, ui, r);
      break;
    case kMediaRename:
      rename(fe, r);
      break;
    case kMediaLeaving:
      if (--r.fade_time > 0) break;
      r.music.active = 0;
      show_help(r, false);
      ui_stop_music(ui);
      fe.exit_code = 0;
      fe.screen.phase = kMediaDone;
      break;
    default:
      break;
  }
  if (fe.screen.phase > kMediaOpen) draw_screen(fe, ui, r);
  if (r.help_on) ui.draw_ticker(r.help_line, 0xFFFFFFFFu, 258);
  ui_timeline_draw(ui, r.meter);
  ui_music_ticker_draw(ui, r.music);
}

void music_media_playlist_leave(FrontEnd& fe, Ui& ui) {
  MediaPlaylistScreen& r = fe.screen.record<MediaPlaylistScreen>();
  ui.backdrop_colour = 0xFF000000u;
  // Before the first update has opened the screen, the record holds nothing read from the World,
  // and writing it back would overwrite the saved playlists.
  if (!fe.world || fe.screen.phase == kMediaOpen) return;
  MusicBlock& b = block_of(fe);
  // This is the stored choice, not the cursor, so a selection outside 0..7 goes back unchanged
  // unless the player chose another.
  b.selected = r.fights_list;
  b.random = r.random != 0 ? 1 : 0;
  for (int32_t l = 0; l < kMediaPlaylists; ++l)
    for (int32_t i = 0; i < kMediaPlaylistLength; ++i) b.playlists[l][i] = r.songs[l][i];
  for (uint8_t& s : fe.world->story.songs)
    if (s == 1) s = 2;
  // Comes last because it resolves the selected playlist from the block and the song states just
  // written.
  music_jukebox_refresh(fe.jukebox, fe.world->story, b);
}
