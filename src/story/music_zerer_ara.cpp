/*
 * Runs a song shop: it sells the ten stocked songs and a chart of 78, and lets the player hear a
 * song before buying. Each update ages the shared counters, runs the step of the current phase,
 * then draws whichever phase that step left behind. The main menu leads into a grid, where
 * grid_active decides whether input moves the cursor or picks an action. Buying passes through a
 * message and listening through its own view, and both come back through open_grid. The load phase
 * must run first, because it fills the stock and opens the tickers and timeline that later phases
 * draw.
 */
#include "src/story/music_zerer_ara.h"

#include <algorithm>
#include <string>

#include "src/frontend/frontend.h"
#include "src/frontend/screens_internal.h"
#include "src/input/pad_model.h"
#include "src/story/music.h"
#include "src/story/story.h"
#include "src/story/town_hub_internal.h"
#include "src/story/town_menus_internal.h"
#include "src/story/town_text.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

const std::string kZererFile = "zerer_ara";
constexpr int32_t kShopMusic = 15;
constexpr int32_t kChartSongs = 78;     // songs 0..77 on the three tabs
constexpr int32_t kLastSellable = 209;  // the story keeps states for songs 0..209
constexpr int32_t kArrowLit = 15;       // updates a page arrow stays lit
constexpr int32_t kRankSeconds = 11;
// Updates the ranked jacket takes to fade in, and again to fade out at the end of its turn.
constexpr int32_t kJacketFade = 15;
constexpr int32_t kListenGuard = 5;  // updates before back closes the listen view
// Bases for town_game_text. Neighbouring texts lie 4 apart, so rank 9 reads kRankNames + 36.
constexpr int32_t kRankNames = 0x1DE208, kMessageLines = 0x1DE1C0;
constexpr uint16_t kLeftTrigger = 0x4000, kRightTrigger = 0x8000;
// Without kStepHorizontal these step the row; kColumnSteps adds it for the column and the main
// menu. kActionSteps leaves out kStepRepeat.
constexpr unsigned kRowSteps = kStepRepeat | kStepWrap | kStepLeftStick;
constexpr unsigned kColumnSteps = kStepHorizontal | kRowSteps;
constexpr unsigned kActionSteps = kStepHorizontal | kStepWrap | kStepLeftStick;
// Three full-width spaces, the blank line shown when the cursor's cell has no catalogue row.
const char* const kNoSong = "\u3000\u3000\u3000";

using town_menus::seconds;
using town_menus::slot_rect;

SpriteSlot zerer_slot_of(Ui& ui, const std::string& table, int32_t n) { return town_menus::slot_of(ui, kZererFile, table, n); }
void draw(Ui& ui, const SpriteSlot& s, float dx = 0, float dy = 0) { town_menus::draw_slot(ui, s, dx, dy); }
void draw_entry(Ui& ui, const std::string& table, int32_t n, float dx = 0, float dy = 0) {
  draw(ui, zerer_slot_of(ui, table, n), dx, dy);
}
void draw_list(Ui& ui, const std::string& table, size_t first) { town_menus::draw_slot_list(ui, kZererFile, table, first); }
std::string table_text(Ui& ui, const std::string& table) { return town_menus::table_string(ui, kZererFile, table, 0); }

// Menu item 0 opens the stock. The other items that open a grid are chart tabs, so this one test
// picks the phase, the column count and the cell positions.
bool in_chart(const ZererAraScreen& r) { return r.menu != 0; }
int32_t grid_phase(const ZererAraScreen& r) { return in_chart(r) ? kZererChart : kZererStock; }
int32_t grid_columns(const ZererAraScreen& r) { return in_chart(r) ? 6 : 5; }
int32_t grid_rows(const ZererAraScreen& r) { return in_chart(r) ? music_zerer_ara_page_rows(r.tab, r.page) : 2; }
// A page with a single row is drawn lower. Drawing and pointer cells both take the shift from this
// test, so they must keep agreeing on it.
bool one_row_page(const ZererAraScreen& r) { return in_chart(r) && grid_rows(r) == 1; }

// Has to be called after every change of tab, page, row or column, since the ticker keeps its old
// text until it is set again.
void set_song_line(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  const MusicRecord* rec = music_song_row(fe.jukebox, music_zerer_ara_cursor_song(r));
  ui_ticker_set(ui, r.song_line, 280, 45, rec ? music_song_line(*rec) : kNoSong, 0, 0, 640, 480);
}

// Builds head, rank name, middle, song title and tail into one line. A missing catalogue row
// leaves the title empty. Resetting rank_time here starts the line and the jacket's fade together.
void set_rank_line(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  const MusicRecord* rec = music_song_row(fe.jukebox, r.stock[std::clamp(r.rank, 0, 9)]);
  const std::string text =
      table_text(ui, "zerer_ara_rank_head") + town_game_text(ui, static_cast<uint32_t>(kRankNames + 4 * r.rank)) +
      table_text(ui, "zerer_ara_rank_mid") + (rec ? rec->title : std::string()) + table_text(ui, "zerer_ara_rank_tail");
  ui_ticker_set(ui, r.rank_line, 50, 246, text, 50, 246, 338, 264);
  r.rank_time = 0;
}

// The way back into cursor movement from the menu, a message, the listen view or the back action.
// It keeps the cursor and panel_time, so a return from a message or from listening does not replay
// the panel's slide.
void open_grid(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  r.grid_active = 1;
  set_song_line(fe, ui, r);
  fe.screen.phase = grid_phase(r);
}

// The rank labels from `rank` to 9, the current one lit, and the ranked
// song's jacket fading in and out over its 11 seconds.
void draw_rank(FrontEnd& fe, Ui& ui, const ZererAraScreen& r) {
  // rank counts down, so the list grows upward from 9: at rank 7 the labels 7, 8 and 9 are drawn
  // and 7 is the lit one.
  const int32_t span = seconds(ui, kRankSeconds);
  for (int32_t n = r.rank; n <= 9; ++n) {
    SpriteSlot s = zerer_slot_of(ui, "zerer_ara_sprites_2", 6 + n);
    s.color = n == r.rank ? 0xFFFFF05Au : 0xFF5AFAC8u;
    if (n == r.rank) s.flags |= kUiSoftPulse;
    draw(ui, s);
  }
  const MusicRecord* rec = music_song_row(fe.jukebox, r.stock[std::clamp(r.rank, 0, 9)]);
  SpriteSlot jacket = zerer_slot_of(ui, "zerer_ara_sprites_2", 1);
  if (!rec || rec->jacket_sprite < 0 || jacket.sprite < 0) return;
  // The smaller of the time since the start and the time to the end sets the brightness. With a
  // span of 660 updates, rank_time 5 gives 5/15, rank_time 300 gives 15/15 and rank_time 650 gives
  // 10/15.
  const int32_t in = std::min(r.rank_time, kJacketFade), out = std::min(span - r.rank_time, kJacketFade);
  jacket.sprite = rec->jacket_sprite;
  jacket.z *= static_cast<float>(std::clamp(std::min(in, out), 0, kJacketFade)) / kJacketFade;
  ui_draw_slot_scaled(ui, jacket, 1.23f, 1.23f);
}

// The level meter under the main menu: three drops every half second and a
// glow that fades in and out every 2.6 seconds.
void draw_meter(Ui& ui, const ZererAraScreen& r) {
  const int32_t half = std::max(town_hub::half_second(ui), 1);
  // drop runs from 0 up to just under 1 and serves as both the fall of up to 8 pixels and the
  // opacity, so each drop appears as it falls.
  const float drop = static_cast<float>(r.meter_time % half) / static_cast<float>(half);
  for (float x : {136.0f, 211.0f, 286.0f}) ui_draw_sprite(ui, 2429, x, 332 + 8 * drop, 257, 0xFFFFFFFFu, 0, drop);
  const int32_t period = std::max(seconds(ui, 2.6), 1), second = std::max(seconds(ui, 1), 1);
  // One second up, one second down, then dark for the remaining 0.6 seconds, where the max holds
  // the falling value at 0.
  const int32_t t = r.meter_time % period;
  const float glow = t < second ? static_cast<float>(t) / static_cast<float>(second)
                                : std::max(0.0f, 1 - static_cast<float>(t - second) / static_cast<float>(second));
  ui_draw_sprite(ui, 2441, 104, 310, 257, 0xFFFFFFFFu, 0, glow);
}

// The leave item grows toward the middle with a trail of fading copies.
void draw_leave_trail(Ui& ui, const ZererAraScreen& r) {
  if (r.trail <= 0) return;
  const float quarter = static_cast<float>(std::max(seconds(ui, 0.25), 1));
  const int32_t copies = std::min(r.trail, 10);
  // Counts down so that the faintest copy is submitted first and the full one last. With a quarter
  // second of 15 updates and trail 15, k = 9 has f = 0.4 and opacity 0.1, while k = 0 sits at 320,
  // 240 with opacity 1.
  for (int32_t k = copies - 1; k >= 0; --k) {
    const float f = std::clamp(static_cast<float>(r.trail - k) / quarter, 0.0f, 1.0f);
    SpriteDraw d;
    ui_sprite_draw(d, ui, 2417);
    d.pos[0] = 181 + (320 - 181) * f;
    d.pos[1] = 137 + (240 - 137) * f;
    d.scale[0] = 1 + 0.703f * f;
    d.scale[1] = 1 + 0.696f * f;
    d.opacity = 1 - static_cast<float>(k) / static_cast<float>(copies);
    d.flags |= kUiCentred;
    ui_submit_sprite(ui, d);
  }
}

// The backdrop and what every phase past the load shows with it.
void draw_backdrop(FrontEnd& fe, Ui& ui, const ZererAraScreen& r) {
  draw_list(ui, "zerer_ara_sprites", 0);
  town_hub::draw_counters(ui, *fe.world, 264);
  SpriteSlot mark = zerer_slot_of(ui, "zerer_ara_sprites_2", 0);
  // The mark swaps between two sprites every 10 frames. An absent slot has a negative sprite and
  // must stay that way, so it is left alone.
  if (mark.sprite >= 0) mark.sprite = (ui.frame_counter / 10) % 2 == 0 ? 2445 : 2446;
  draw(ui, mark);
  draw_entry(ui, "zerer_ara_sprites_2", 2);
  draw_entry(ui, "zerer_ara_sprites_2", 3);
  // This entry travels 154 pixels to the right in five seconds, then jumps back to its start.
  const int32_t period = std::max(seconds(ui, 5), 1);
  draw_entry(ui, "zerer_ara_sprites_2", 4,
             154 * static_cast<float>(r.meter_time % period) / static_cast<float>(period));
}

void draw_rank_line(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  if (r.exit_lit) return;
  const int32_t quarter = std::max(seconds(ui, 0.25), 1);
  // banner_time counts down from a quarter second after the load, which makes the line fade in.
  // Values under 20 are cut to 0: with a quarter of 15 updates, banner_time 14 gives 17 and draws
  // as 0, and 13 gives 34.
  int32_t alpha = 255 - 255 * r.banner_time / quarter;
  if (alpha < 20) alpha = 0;
  ui.draw_ticker(r.rank_line, static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu, 258);
  draw_rank(fe, ui, r);
}

// Slide-in offsets of the main menu: the tab strip from 0.1 s over 0.4 s,
// the items 0.2 s apart from the leave item on, done at 2.1 s.
float slide(int32_t t, int32_t start, int32_t length, float distance) {
  if (length <= 0) return 0;
  return distance * (1 - std::clamp(static_cast<float>(t - start) / static_cast<float>(length), 0.0f, 1.0f));
}

void draw_menu(Ui& ui, const ZererAraScreen& r) {
  const int32_t t = r.intro_time;
  const float tabs = slide(t, seconds(ui, 0.1), seconds(ui, 0.4), 200);
  draw_entry(ui, "zerer_ara_tabs_sprites", 0, tabs);
  draw_entry(ui, "zerer_ara_tabs_sprites", 1, -tabs);
  for (int32_t item = 0; item < 5; ++item) {
    // The leave item starts at once and item 3 last, after four steps of 0.2 s. Its 1.3 s slide
    // then ends at 2.1 s, the moment main_menu begins to take input.
    const int32_t order = item == kZererLeaveItem ? 0 : item + 1;
    const float dx = slide(t, seconds(ui, 0.2) * order, seconds(ui, 1.3), 200);
    draw_entry(ui, "zerer_ara_sprites", 6 + item, dx);
    // The highlight has no slide of its own, so it waits until the item has reached its place.
    if (item == r.menu && dx == 0) draw_entry(ui, "zerer_ara_sprites", 12 + item);
  }
  if (t >= seconds(ui, 2.1)) draw_meter(ui, r);
  draw_leave_trail(ui, r);
}

void draw_cell(FrontEnd& fe, Ui& ui, const ZererAraScreen& r, int32_t song, int32_t i, int32_t column, int32_t row) {
  const bool stock = !in_chart(r);
  const float dy = one_row_page(r) ? 39.0f : 0.0f;
  if (!stock) draw_entry(ui, "zerer_ara_chart_sprites_2", i, 0, dy);
  // Marks an owned song; any state other than 0 counts. The range test comes first because songs
  // is indexed by the number. The chart's first column lies 80 pixels left of the stock's, hence
  // the -80.
  if (song >= 0 && song <= kLastSellable && fe.world->story.songs[song] != 0)
    draw_entry(ui, "zerer_ara_picks_sprites_2", 11, static_cast<float>((stock ? 0 : -80) + 80 * column),
               static_cast<float>(79 * row) + dy);
  const MusicRecord* rec = music_song_row(fe.jukebox, song);
  SpriteSlot s = zerer_slot_of(ui, stock ? "zerer_ara_picks_sprites" : "zerer_ara_chart_sprites", i);
  if (!rec || rec->chart_sprite < 0 || s.sprite < 0) return;
  s.sprite = rec->chart_sprite;
  draw(ui, s, 0, dy);
}

void draw_page_arrows(Ui& ui, const ZererAraScreen& r) {
  // The lit picture of each arrow is the entry right after its unlit one, and page_request takes
  // its click areas from the unlit ones.
  draw_entry(ui, "zerer_ara_chart_sprites_3", r.left_blink > 0 ? 1 : 0);
  draw_entry(ui, "zerer_ara_chart_sprites_3", r.right_blink > 0 ? 3 : 2);
  // The page numbers wait until the tab's heading has finished its half-second slide.
  if (r.panel_time < town_hub::half_second(ui)) return;
  ui.draw_digits(0, r.page + 1, 551, 169, 258, 0xFFFFFFFFu, 1, 0);
  ui_draw_sprite(ui, 3750, 561, 169, 258, 0xFFFFFFFFu, 0, 1);
  ui.draw_digits(0, music_zerer_ara_pages(r.tab), 576, 169, 258, 0xFFFFFFFFu, 1, 0);
}

void draw_grid(FrontEnd& fe, Ui& ui, const ZererAraScreen& r) {
  draw_entry(ui, "zerer_ara_sprites_2", 17);
  draw_list(ui, "zerer_ara_sprites_5", r.grid_active ? 0 : 7);
  const bool stock = !in_chart(r);
  if (stock) {
    draw_list(ui, "zerer_ara_picks_sprites_2", 0);
    for (int32_t i = 0; i < 10; ++i) draw_cell(fe, ui, r, r.stock[i], i, i % 5, i / 5);
  } else {
    draw_entry(ui, "zerer_ara_sprites_5", 5, slide(r.panel_time, 0, town_hub::half_second(ui), 200));
    const int32_t rows = grid_rows(r);
    // Must number the cells as music_zerer_ara_cursor_song does, or the song bought would differ
    // from the one shown under the cursor.
    for (int32_t i = 0; i < 6 * rows; ++i) draw_cell(fe, ui, r, r.tab * 24 + r.page * 12 + i, i, i % 6, i / 6);
    draw_page_arrows(ui, r);
  }
  const float dy = one_row_page(r) ? 39.0f : 0.0f;
  // The cursor sprite is placed for the chart's first column, so the stock, which begins one
  // column further right, adds 1.
  draw_entry(ui, "zerer_ara_sprites_5", 3, static_cast<float>(80 * (r.column + (stock ? 1 : 0))),
             static_cast<float>(79 * r.row) + dy);
  // The action box stays up while a message shows, since grid_active remains 0 until open_grid
  // runs.
  if (r.grid_active) return;
  draw_entry(ui, "zerer_ara_chart_rows_sprites", 0);
  for (int32_t a = 0; a < 3; ++a) draw_entry(ui, "zerer_ara_sprites_3", a);
  draw_entry(ui, "zerer_ara_sprites_3", 4 + r.action);
}

void draw_message(Ui& ui, const ZererAraScreen& r) {
  draw_entry(ui, "zerer_ara_chart_rows_sprites", r.message == kZererBought ? 3 : 1);
  for (int32_t n = 0; n < 3; ++n) {
    GlyphText line;
    town_text_glyph_line(line, ui, town_game_text(ui, static_cast<uint32_t>(kMessageLines + 12 * r.message + 4 * n)));
    ui.draw_glyphs(line, 139, static_cast<float>(212 + 20 * n), 1, 18, 18, 0xFFFFFFFFu, 128, 0);
  }
}

void draw_listen(FrontEnd& fe, Ui& ui, const ZererAraScreen& r) {
  draw_list(ui, "zerer_ara_sprites_4", 12);
  for (int32_t n : {0, 1, 2, 3, 6}) draw_entry(ui, "zerer_ara_sprites_4", n);
  const MusicRecord* rec = music_song_row(fe.jukebox, r.listening);
  // The slots give only the places; the pictures come from the song's row. A song without a row,
  // or with a negative sprite, leaves that place empty.
  const int32_t sprites[3] = {rec ? rec->listen_sprite_a : -1, rec ? rec->listen_sprite_b : -1,
                              rec ? rec->jacket_sprite : -1};
  const int32_t entries[3] = {4, 5, 10};
  for (int32_t k = 0; k < 3; ++k) {
    SpriteSlot s = zerer_slot_of(ui, "zerer_ara_sprites_4", entries[k]);
    if (s.sprite < 0 || sprites[k] < 0) continue;
    s.sprite = sprites[k];
    draw(ui, s);
  }
  SpriteSlot panel = zerer_slot_of(ui, "zerer_ara_sprites_4", 8);
  panel.z *=
      std::min(1.0f, static_cast<float>(r.listen_time) / static_cast<float>(std::max(town_hub::half_second(ui), 1)));
  draw(ui, panel);
}

// Phase 0: the textures, music, stock and the first rank line.
void load(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  ui.use_texture_set(1680, -1);
  ui.use_texture_set(1668, -1);
  ui.use_texture_set(1658, -1);
  ui_timeline_open(ui, r.meter, "level_meter_a");
  // Must be set before the first draw, as draw_rank_line reads it to start the line's fade at 0.
  r.banner_time = seconds(ui, 0.25);
  ui.play_music(kShopMusic, true);
  // The stock is copied once per visit, and everything later reads the copy. The cast keeps the
  // low 16 bits as an unsigned song number.
  for (int32_t i = 0; i < 10; ++i) r.stock[i] = static_cast<uint16_t>(fe.world->profile.music.zerer_ara_stock[i]);
  set_rank_line(fe, ui, r);
  ui_ticker_set(ui, r.banner, 280, 45, table_text(ui, "zerer_ara_banner_line"), 0, 0, 640, 480);
  ui_play_sound(ui, 0, 25);
  r.fade_time = town_hub::half_second(ui);
  ui.fade_in(static_cast<float>(r.fade_time));
  fe.screen.phase = kZererFadeIn;
}

void main_menu(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  if (r.intro_time == seconds(ui, 0.1)) ui_play_sound(ui, 0, 44);
  // No input is read during the slide-in. intro_time is not reset on coming back from a grid, so
  // the slide plays once per visit.
  if (r.intro_time < seconds(ui, 2.1)) {
    ++r.intro_time;
    return;
  }
  // The ranking moves on only here, so it stands still while a grid, a message or the listen view
  // is open. After rank 0 it starts again at 9.
  if (++r.rank_time >= seconds(ui, kRankSeconds)) {
    r.rank = r.rank == 0 ? 9 : r.rank - 1;
    set_rank_line(fe, ui, r);
  }
  UiRect items[5];
  for (int32_t i = 0; i < 5; ++i) {
    items[i] = slot_rect(ui, zerer_slot_of(ui, "zerer_ara_sprites", 6 + i));
    items[i].x0 += 3;
    items[i].y0 += 3;
    items[i].x1 -= 4;
    items[i].y1 -= 4;
  }
  const int32_t moved = frontend_menu_step_cursor(ui, r.menu, 0, 5, kColumnSteps, 0, 4, items);
  r.exit_lit = r.menu == kZererLeaveItem;
  // Back does not leave the shop; it only moves the cursor to the leave item, which must then be
  // accepted.
  if (moved == 0 && frontend_menu_cancel(ui)) {
    if (r.menu != kZererLeaveItem) ui_play_sound(ui, 0, 4);
    r.menu = kZererLeaveItem;
    r.exit_lit = 1;
  } else if (moved == 0 && frontend_menu_accept(ui, &items[r.menu])) {
    ui_play_sound(ui, 0, 5);
    if (r.menu == kZererLeaveItem) {
      ui_play_sound(ui, 0, 26);
      r.fade_time = town_hub::half_second(ui);
      ui.fade_out(static_cast<float>(r.fade_time), 0);
      fe.screen.phase = kZererLeaving;
      return;
    }
    r.exit_lit = 0;
    r.page = r.column = r.row = 0;
    // Items 1, 2 and 3 become tabs 0, 1 and 2. The max keeps the stock's item 0 from giving -1.
    r.tab = std::max(r.menu - 1, 0);
    r.panel_time = 0;
    open_grid(fe, ui, r);
  }
}

void turn_page(ZererAraScreen& r, int32_t step) {
  const int32_t pages = music_zerer_ara_pages(r.tab);
  // Adding pages before the second remainder keeps a step back from page 0 positive: with 2 pages,
  // (-1 % 2 + 2) % 2 is 1.
  r.page = ((r.page + step) % pages + pages) % pages;
  // The new page may be shorter. Going from row 1 to the last page of tab 2, which has one row,
  // puts the cursor on row 0.
  r.row = std::min(r.row, music_zerer_ara_page_rows(r.tab, r.page) - 1);
  (step < 0 ? r.left_blink : r.right_blink) = kArrowLit;
}

// A trigger, an arrow click or a wheel step: -1 back, +1 forward, 0 none.
int32_t page_request(Ui& ui) {
  if (ui.pad.pressed & kLeftTrigger) return -1;
  if (ui.pad.pressed & kRightTrigger) return 1;
  if (ui.pointer.wheel != 0) return ui.pointer.wheel > 0 ? -1 : 1;
  if (!ui.pointer.pressed) return 0;
  for (int32_t k = 0; k < 2; ++k) {
    UiRect a = slot_rect(ui, zerer_slot_of(ui, "zerer_ara_chart_sprites_3", 2 * k));
    a.x0 -= 20;
    a.x1 += 20;
    // The area has just been widened by 40, so this test rejects a slot that has no width of its
    // own.
    if (a.x1 > a.x0 + 40 && ui.pointer.over_rect(a)) return k == 0 ? -1 : 1;
  }
  return 0;
}

// Takes one kind of movement per update, in the order page, column, row, pointer. The values saved
// before the step show afterwards whether anything changed.
void grid_input(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  const bool stock = !in_chart(r);
  if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    fe.screen.phase = kZererMenu;
    return;
  }
  const int32_t before_col = r.column, before_row = r.row, before_page = r.page;
  const int32_t turn = stock ? 0 : page_request(ui);
  if (turn != 0) {
    ui_play_sound(ui, 0, 4);
    turn_page(r, turn);
  } else if (int32_t s = frontend_menu_step_cursor(ui, r.column, 0, grid_columns(r), kColumnSteps, 0, 4, nullptr)) {
    // The step's sign and the column disagree only after a wrap: moving right from column 5 lands
    // on 0 with s > 0, which turns the chart forward. The stock just wraps within its row.
    const bool wrapped = (s > 0 && r.column < before_col) || (s < 0 && r.column > before_col);
    if (wrapped && !stock) turn_page(r, s);
  } else if (frontend_menu_step_cursor(ui, r.row, 0, grid_rows(r), kRowSteps, 0, 3, nullptr) == 0 &&
             (ui.pointer.moved || ui.pointer.pressed)) {
    UiRect cells[12];
    const int32_t columns = grid_columns(r), n = columns * grid_rows(r);
    for (int32_t i = 0; i < n; ++i) cells[i] = music_zerer_ara_cell(stock, i % columns, i / columns, one_row_page(r));
    const int32_t hit = ui.pointer.pick_rect(cells, n);
    if (hit >= 0 && (hit % columns != r.column || hit / columns != r.row)) {
      r.column = hit % columns;
      r.row = hit / columns;
      ui_play_sound(ui, 0, 4);
    }
  }
  // An update that moved the cursor ends here, so a click on another cell only selects it and a
  // further press is needed to open the actions.
  if (r.column != before_col || r.row != before_row || r.page != before_page) {
    set_song_line(fe, ui, r);
    return;
  }
  const UiRect cell = music_zerer_ara_cell(stock, r.column, r.row, one_row_page(r));
  if (frontend_menu_accept(ui, &cell)) {
    ui_play_sound(ui, 0, 5);
    r.action = 1;
    r.message = kZererAsk;
    r.grid_active = 0;
  }
}

// Tests run in a fixed order: sellable, not yet owned, affordable. Money and song state change
// only after all three, so a refused purchase leaves the story untouched.
void buy(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  const int32_t song = music_zerer_ara_cursor_song(r);
  fe.screen.phase = kZererMessage;
  r.message_time = 0;
  // A cell without a catalogue row has nothing to sell.
  if (song > kLastSellable || !music_song_row(fe.jukebox, song)) {
    open_grid(fe, ui, r);
    return;
  }
  StoryProgress& story = fe.world->story;
  if (story.songs[song] != 0) {
    r.message = kZererOwned;
    return;
  }
  const int32_t price = music_song_price(story.shop_divisor);
  if (story.money < price) {
    r.message = kZererNoMoney;
    return;
  }
  story_add_money(story, -static_cast<int64_t>(price));
  story.songs[song] = 1;
  r.message = kZererBought;
  ui_play_sound(ui, 0, 27);
}

void listen(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  r.listening = music_zerer_ara_cursor_song(r);
  r.talk_started = 0;
  if (const MusicRecord* rec = music_song_row(fe.jukebox, r.listening)) {
    // A song without a wave leaves the shop music playing.
    if (rec->wave >= 0) ui.play_music(rec->wave, true);
    // talk_started records whether the text could be started; listen_update steps the talk only
    // when it is set.
    r.talk_started = ui_talk_start(ui, r.talk, r.runner, rec->bio) ? 1 : 0;
  }
  r.view = TalkView{};
  r.listen_time = 0;
  fe.screen.phase = kZererListen;
}

void action_input(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  UiRect labels[3];
  for (int32_t a = 0; a < 3; ++a) labels[a] = slot_rect(ui, zerer_slot_of(ui, "zerer_ara_sprites_3", a));
  // A move ends the update, so moving onto a label and accepting it never happen together.
  if (frontend_menu_step_cursor(ui, r.action, 0, 3, kActionSteps, 0, 4, labels) != 0) return;
  if (frontend_menu_cancel(ui)) {
    // Back first moves to the back action, and accepting that returns to the grid.
    if (r.action != kZererActionBack) {
      ui_play_sound(ui, 0, 4);
      r.action = kZererActionBack;
    }
    return;
  }
  if (!frontend_menu_accept(ui, &labels[r.action])) return;
  ui_play_sound(ui, 0, 5);
  if (r.action == 0)
    buy(fe, ui, r);
  else if (r.action == 1)
    listen(fe, ui, r);
  else
    open_grid(fe, ui, r);
}

void grid_phase_update(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  if (r.panel_time < town_hub::half_second(ui)) ++r.panel_time;
  if (r.grid_active)
    grid_input(fe, ui, r);
  else
    action_input(fe, ui, r);
}

void message_update(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  // The message closes by itself after two seconds. An accept or a click anywhere closes it
  // sooner, and only then is there a sound.
  const bool early = ++r.message_time < seconds(ui, 2);
  const bool accepted = input_pad_accept_pressed(ui.pad) || ui.pointer.pressed;
  if (early && !accepted) return;
  if (early) ui_play_sound(ui, 0, 5);
  r.message = kZererAsk;
  open_grid(fe, ui, r);
}

void listen_update(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  r.listen_time = std::min(r.listen_time + 1, 255);
  if (r.talk_started) ui_talk_step(ui, r.view, r.talk, r.runner);
  // Back works from the sixth update on. Closing restarts the shop music, since the song may have
  // replaced it.
  if (r.listen_time <= kListenGuard || !frontend_menu_cancel(ui)) return;
  ui_play_sound(ui, 0, 8);
  ui.play_music(kShopMusic, true);
  r.action = 0;
  r.talk_started = 0;
  open_grid(fe, ui, r);
}

void draw_phase(FrontEnd& fe, Ui& ui, ZererAraScreen& r) {
  const int32_t phase = fe.screen.phase;
  // The listen view replaces the whole screen, so the backdrop, banner and rank line are skipped.
  if (phase == kZererListen) {
    draw_listen(fe, ui, r);
    ui.draw_ticker(r.song_line, 0xFFFFFFFFu, 258);
    return;
  }
  draw_backdrop(fe, ui, r);
  ui.draw_ticker(r.banner, 0xFFFFFFFFu, 258);
  draw_rank_line(fe, ui, r);
  if (phase == kZererMenu) draw_menu(ui, r);
  if (phase == kZererStock || phase == kZererChart || phase == kZererMessage) {
    draw_grid(fe, ui, r);
    ui.draw_ticker(r.song_line, 0xFFFFFFFFu, 258);
  }
  if (phase == kZererMessage) draw_message(ui, r);
}

}  // namespace

// 200 divided by the divisor and rounded to the nearest whole number: 3 gives (1 + 200) / 3 = 67.
// A divisor of 0 or less makes songs free and avoids a division by zero.
int32_t music_song_price(int32_t divisor) {
  if (divisor <= 0) return 0;
  if (divisor == 1) return 200;
  return (divisor / 2 + 200) / divisor;
}

// Tabs 0 and 1 hold 24 songs in two pages of 12. Tab 2 holds the remaining 30, two full pages and
// one of 6, so this and the row count below must change together with kChartSongs.
int32_t music_zerer_ara_pages(int32_t tab) { return tab == 2 ? 3 : 2; }

int32_t music_zerer_ara_page_rows(int32_t tab, int32_t page) { return tab == 2 && page == 2 ? 1 : 2; }

int32_t music_zerer_ara_cursor_song(const ZererAraScreen& r) {
  if (!in_chart(r)) return r.stock[std::clamp(r.row * 5 + r.column, 0, 9)];
  // The last cell of tab 2, page 2 is 48 + 24 + 0 + 5 = 77, the end of the chart.
  const int32_t song = r.tab * 24 + r.page * 12 + r.row * 6 + r.column;
  return song < kChartSongs ? song : -1;
}

// Cells are 70 pixels square on a pitch of 80 by 79, so the pointer can rest between them without
// a hit. Stock column 1, row 1 covers x 251 to 321 and y 276 to 346.
UiRect music_zerer_ara_cell(bool stock, int32_t column, int32_t row, bool one_row_page) {
  const float x = (stock ? 169.0f : 89.0f) + 80.0f * static_cast<float>(column);
  const float y = 197.0f + 79.0f * static_cast<float>(row) + (one_row_page ? 39.0f : 0.0f);
  return UiRect{x + 2, y, x + 72, y + 70, -1};
}

void music_zerer_ara_enter(FrontEnd& fe, Ui&) {
  ZererAraScreen& r = fe.screen.record<ZererAraScreen>();
  r.came_from = fe.previous;
}

void music_zerer_ara_update(FrontEnd& fe, Ui& ui) {
  if (!fe.world) return;
  ZererAraScreen& r = fe.screen.record<ZererAraScreen>();
  const int32_t phase = fe.screen.phase;
  // Tests the phase the update began with, so the counters set by the load start running one
  // update later.
  if (phase > kZererLoad) {
    if (r.banner_time > 0) --r.banner_time;
    ++r.meter_time;
    // Grows while the leave item is lit and shrinks otherwise, one step per update. The limit
    // equals the quarter second in draw_leave_trail, so the leading copy stops exactly at the
    // middle.
    r.trail = std::clamp(r.trail + (r.exit_lit ? 1 : -1), 0, std::max(seconds(ui, 0.25), 1));
    if (r.left_blink > 0) --r.left_blink;
    if (r.right_blink > 0) --r.right_blink;
  }
  switch (phase) {
    case kZererLoad:
      load(fe, ui, r);
      break;
    case kZererFadeIn:
      ui.blink_base = ui.frame_counter;
      // The phase lasts as many updates as the fade it was started with; the menu takes no input
      // before that.
      if (--r.fade_time > 0) break;
      ui_music_ticker_start(ui, r.music, 0, 419, 23);
      fe.screen.phase = kZererMenu;
      break;
    case kZererMenu:
      main_menu(fe, ui, r);
      break;
    case kZererStock:
    case kZererChart:
      grid_phase_update(fe, ui, r);
      break;
    case kZererMessage:
      message_update(fe, ui, r);
      break;
    case kZererListen:
      listen_update(fe, ui, r);
      break;
    case kZererLeaving:
      ui.blink_base = ui.frame_counter;
      if (--r.fade_time > 0) break;
      ui_stop_music(ui);
      r.music.active = 0;
      // The exit code is set before the done phase, in which the switch does nothing more.
      fe.exit_code = 0;
      fe.screen.phase = kZererDone;
      break;
    default:
      break;
  }
  // Drawing comes after the step and reads the phase anew, so a change of phase shows in the same
  // update, including the one that loads.
  if (fe.screen.phase > kZererLoad || phase > kZererLoad) draw_phase(fe, ui, r);
  ui_timeline_draw(ui, r.meter);
  ui_music_ticker_draw(ui, r.music);
}

void music_zerer_ara_leave(FrontEnd&, Ui& ui) { town_hub::leave_screen(ui); }
