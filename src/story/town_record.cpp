/*
 * Runs the record screen as a set of phases: set-up, a fade-in, the menu, the pages it opens and a
 * closing fade that leaves an exit code. Each update empties the trophy list, runs one phase and
 * then draws the shared help line, meter, music title and trophies on top of its work. Set-up
 * resolves the id tables into names and face sprites once, so that pages need no file access. The
 * page rows take their timing from page_ticks, which the menu resets before opening a page.
 * town_record_enter must run first, because the return state decides the music and the exit code.
 */
#include "src/story/town_record.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "framework/lsexp/sexp.h"
#include "src/frontend/frontend.h"
#include "src/frontend/screens_internal.h"
#include "src/story/music.h"
#include "src/story/story.h"
#include "src/story/town_hub_internal.h"
#include "src/story/town_record_internal.h"
#include "src/tables/story_tables.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/queries.h"
#include "src/world/world.h"

using namespace town_record;

namespace {

constexpr int32_t kRecordMusic = 12;
constexpr int32_t kRumbleArt = 2227, kGameArt = 2207, kFlashBar = 2228;
constexpr uint32_t kGold = 0xFFFFD300u, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kValueMoneyCap = 99999999;
constexpr int32_t kRumbleRows = 11, kGameRows = 4;
// 60 x 60 x 60, so recorded times count sixtieths of a second.
constexpr uint32_t kTicksPerHour = 216000;
constexpr unsigned kMenuSteps = 0x16;  // vertical, repeating, wrapping on a fresh press, the left stick
const char* const kTableFiles[4] = {"tables/tournaments.sexp", "tables/opponents.sexp", "tables/pilots.sexp",
                                    "tables/identities.sexp"};

int16_t first_glyph(const GlyphText& g) { return g.empty() ? -1 : g[0]; }

// Strips the end marks so that a list can be joined to another and closed with a single -1 when it
// is drawn.
GlyphText without_ends(GlyphText g) {
  while (!g.empty() && g.back() == -1) g.pop_back();
  return g;
}

void set_up(FrontEnd& fe, Ui& ui, TownRecordScreen& r) {
  ui.use_texture_set(1680, -1);
  ui.use_texture_set(1662, -1);
  ui_timeline_open(ui, r.meter, "level_meter_a");
  r.tournament_cursor = r.cursor = 0;
  r.area_col = r.area_row = r.side_col = r.side_row = 0;
  r.page_ticks = r.side_flip = 0;
  r.side_face = 1;
  std::string help;
  ui_game_text(help, ui, "str.19c608");
  ui_ticker_set_text(ui, r.help_ticker, help);
  r.help_on = 1;
  for (int32_t i = 0; i < 8; ++i) ui_text_to_glyphs(r.unit_glyphs[i], ui, table_string(ui, "record_unit_strings", i));
  for (int32_t i = 0; i < 10; ++i)
    ui_text_to_glyphs(r.digit_glyphs[i], ui, table_string(ui, "record_digit_strings", i));
  load_records_tables(ui, fe.story_tables, r);
  r.completion = town_record_completion(ui, *fe.world, fe.story_tables);
  // Coming from state 8 no track is started; the update steps the jukebox instead.
  if (r.return_state != 8) ui.play_music(kRecordMusic, true);
  r.spin = 0;
  r.fade_ticks = ticks(ui, 0.5f);
  ui.fade_in(static_cast<float>(r.fade_ticks));
  fe.screen.phase = kRecordFadeIn;
}

void main_menu(FrontEnd& fe, Ui& ui, TownRecordScreen& r) {
  town_record_draw_menu(ui, *fe.world, r);
  // The hit rectangles come from the same table rows the menu draws, so the pointer follows the
  // art when the layout changes.
  UiRect items[4];
  for (int32_t i = 0; i < 4; ++i) items[i] = slot_rect(ui, slot_of(ui, "record_sprites_2", i));
  const int moved = frontend_menu_step_cursor(ui, r.cursor, 0, 4, kMenuSteps, 0, 4, items);
  // Cancel does not leave the screen. It puts the cursor on the exit item, which must then be
  // accepted, and is ignored in an update that moved the cursor.
  if (moved == 0 && frontend_menu_cancel(ui)) {
    if (r.cursor != kRecordExitItem) ui_play_sound(ui, 0, 4);
    r.cursor = kRecordExitItem;
    return;
  }
  if (!frontend_menu_accept(ui, &items[r.cursor])) return;
  ui_play_sound(ui, 0, 5);
  // The unfolding art and the staggered rows are timed from this count, so it must be 0 when a
  // page opens.
  r.page_ticks = 0;
  switch (r.cursor) {
    case 0:
      fe.screen.phase = kRecordRumblePage;
      break;
    case 1:
      r.tournament_cursor = 0;
      fe.screen.phase = kRecordTournamentMenu;
      break;
    case 2:
      fe.screen.phase = kRecordGamePage;
      break;
    default:
      r.fade_ticks = ticks(ui, 0.5f);
      ui.fade_out(static_cast<float>(r.fade_ticks), 0);
      fe.screen.phase = kRecordClosing;
      break;
  }
}

// Counts the page's ticks; false while its art still unfolds.
bool page_open(TownRecordScreen& r, const Ui& ui) {
  // The cap keeps a page left open from counting without end. If the unfold lasts 18 ticks, the
  // page opens at count 19.
  r.page_ticks = std::min<int32_t>(r.page_ticks + 1, kRecordTickCap);
  return r.page_ticks > ticks(ui, 0.3f);
}

float unfold_scale(int32_t t, int32_t n) {
  // An unfold of no length counts as finished, which also avoids a division by zero. Tick 9 of 18
  // gives half height.
  return n <= 0 ? 1.0f : std::min(1.0f, static_cast<float>(t) / static_cast<float>(n));
}

void draw_labels(Ui& ui, const TownRecordScreen& r, const char* table, int32_t rows, float y0, float dy) {
  for (int32_t i = 0; i < rows; ++i) {
    GlyphText label;
    ui_text_to_glyphs(label, ui, table_string(ui, table, i));
    // Labels use the same row colour as the values, so both halves of a row fade in together.
    const uint32_t colour = town_record_row_colour(ui, r, i, r.page_ticks);
    ui.draw_glyphs(label, 84, y0 + dy * static_cast<float>(i), 1, 18, 18, colour, 128, 0);
  }
}

void rumble_page(FrontEnd& fe, Ui& ui, TownRecordScreen& r) {
  town_draw_image_unfold(ui, kRumbleArt, 57, 93, unfold_scale(r.page_ticks, ticks(ui, 0.3f)), 4);
  town_record_draw_dimmed_menu(ui);
  town_record_draw_header(ui, *fe.world);
  // Until the art has unfolded nothing below runs, so Cancel is not read either.
  if (!page_open(r, ui)) return;
  draw_slot_list(ui, "record_rumble_page_sprites", 0);
  const PilotProfile& p = fe.world->profile;
  // The rate is cut to a whole percent, so 2 wins in 3 battles show 66. With no battles it is 0,
  // which avoids dividing by zero.
  const uint32_t battles = static_cast<uint32_t>(p.battles), wins = static_cast<uint32_t>(p.wins);
  const uint32_t rate =
      battles == 0 ? 0 : static_cast<uint32_t>(static_cast<float>(wins) / static_cast<float>(battles) * 100.0f);
  // The flag picks the drawing routine as well as the unit. The rows must keep the order of the
  // strings in record_rumble_labels, since value and label are matched by index alone. The
  // shortest battle shows 0 until a battle has been fought, whatever the profile holds.
  const struct {
    uint32_t value;
    uint32_t flag;  // 0: a time
  } rows[kRumbleRows] = {{battles, kRecordCount},
                         {wins, kRecordCount},
                         {rate, kRecordPercent},
                         {static_cast<uint32_t>(p.longest_battle), 0},
                         {battles == 0 ? 0 : static_cast<uint32_t>(p.shortest_battle), 0},
                         {static_cast<uint32_t>(p.best_payout), kRecordMoney},
                         {static_cast<uint32_t>(p.kills), kRecordDestroyed},
                         {static_cast<uint32_t>(p.drones_shot_down), kRecordDestroyed},
                         {static_cast<uint32_t>(p.enemy_weapons_destroyed), kRecordCount},
                         {static_cast<uint32_t>(p.weapons_destroyed), kRecordCount},
                         {static_cast<uint32_t>(p.total_earned), kRecordMoney}};
  for (int32_t i = 0; i < kRumbleRows; ++i) {
    // Start and spacing must equal the 124 and 22 given to draw_labels below, or the values drift
    // away from their labels.
    const float y = static_cast<float>(124 + 22 * i);
    const uint32_t colour = town_record_row_colour(ui, r, i, r.page_ticks);
    if (rows[i].flag == 0)
      town_record_draw_time(ui, r, rows[i].value, y, colour);
    else
      town_record_draw_value(ui, r, rows[i].value, y, colour, rows[i].flag);
  }
  draw_labels(ui, r, "record_rumble_labels", kRumbleRows, 124, 22);
  if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    fe.screen.phase = kRecordMenu;
  }
}

void game_page(FrontEnd& fe, Ui& ui, TownRecordScreen& r) {
  town_draw_image_unfold(ui, kGameArt, 68, 169, unfold_scale(r.page_ticks, ticks(ui, 0.3f)), 4);
  town_record_draw_header(ui, *fe.world);
  town_record_draw_dimmed_menu(ui);
  if (!page_open(r, ui)) return;
  draw_slot_list(ui, "record_game_page_sprites", 0);
  // Values, flags and the strings of record_game_labels share one row order. The cast cuts the
  // completion to a whole percent.
  const uint32_t values[kGameRows] = {
      static_cast<uint32_t>(fe.world->story.days_played), static_cast<uint32_t>(fe.world->profile.saves),
      static_cast<uint32_t>(fe.world->profile.play_time), static_cast<uint32_t>(r.completion)};
  const uint32_t flags[kGameRows] = {kRecordDays, kRecordCount, 0, kRecordPercent};
  for (int32_t i = 0; i < kGameRows; ++i) {
    const float y = static_cast<float>(197 + 24 * i);
    const uint32_t colour = town_record_row_colour(ui, r, i, r.page_ticks);
    if (flags[i] == 0)
      town_record_draw_time(ui, r, values[i], y, colour);
    else
      town_record_draw_value(ui, r, values[i], y, colour, flags[i]);
  }
  draw_labels(ui, r, "record_game_labels", kGameRows, 197, 24);
  if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    fe.screen.phase = kRecordMenu;
  }
}

void closing(FrontEnd& fe, Ui& ui, TownRecordScreen& r) {
  // Moving the base along with the frame counter keeps their difference at 0, so the blink does
  // not advance during the fade.
  ui.blink_base = ui.frame_counter;
  town_record_draw_menu(ui, *fe.world, r);
  // The test comes before the decrement: with 30 ticks, 30 updates return here and the 31st ends
  // the screen.
  if (r.fade_ticks-- > 0) return;
  r.music.active = 0;
  r.help_on = 0;
  ui_stop_music(ui);
  fe.exit_code = r.return_state == 8 ? 1 : 0;
  fe.screen.phase = kRecordEnded;
}

void draw_trophies(FrontEnd& fe, Ui& ui, TownRecordScreen& r) {
  if (r.trophy_draws.empty()) return;
  std::vector<double> models;
  ui_table_values(models, ui, kFile, "record_trophy_models", 8);
  // There is one model for each kind from 0 to 7; a shorter table draws no trophies at all.
  if (models.size() < 8) return;
  r.trophies.calls = fe.trophy_scene;
  for (const RecordTrophyDraw& d : r.trophy_draws) {
    if (d.kind > 7) continue;
    const float position[3] = {d.x, d.y, d.z}, rotation[3] = {d.tilt, 0, 0};
    town_trophy_draw(ui, r.trophies, static_cast<int32_t>(models[d.kind]), position, rotation, d.spin,
                     kRecordTrophyLayer);
  }
}

// One id map of the record tables: grows to the largest id, -1 elsewhere.
void map_set(std::vector<int32_t>& map, int32_t id, int32_t value) {
  // The id must not be negative, which form_id ensures. Setting id 5 in an empty map makes six
  // entries, the first five -1. A repeated id replaces the earlier value.
  if (static_cast<size_t>(id) >= map.size()) map.resize(static_cast<size_t>(id) + 1, -1);
  map[static_cast<size_t>(id)] = value;
}

// An id of -1 gives -1 back, so lookups can be nested and a missing link passes through to the
// end.
int32_t map_at(const std::vector<int32_t>& map, int32_t id) {
  return id >= 0 && static_cast<size_t>(id) < map.size() ? map[static_cast<size_t>(id)] : -1;
}

// The id of a form, or nothing for a form to skip (missing, negative, or
// past the cap, which is told).
std::optional<int32_t> form_id(lsexp::SexpRef form, const char* file) {
  const std::optional<int32_t> id = lsexp::sexp_find_int(form, "id");
  if (!id || *id < 0) return std::nullopt;
  // The maps grow to the largest id, so this cap also bounds their memory.
  if (*id > kRecordMaxTableId) {
    std::fprintf(stderr, "records: %s: id %d skipped (ids stop at %d)\n", file, *id, kRecordMaxTableId);
    return std::nullopt;
  }
  return id;
}

int32_t field_or_none(lsexp::SexpRef form, const char* name) { return lsexp::sexp_find_int(form, name).value_or(-1); }

}  // namespace

// Only the return state is taken here; the rest is prepared by the update in phase kRecordSetUp,
// which has the World at hand.
void town_record_enter(FrontEnd& fe, Ui&) { fe.screen.record<TownRecordScreen>().return_state = fe.previous; }

void town_record_update(FrontEnd& fe, Ui& ui) {
  if (!fe.world) return;
  TownRecordScreen& r = fe.screen.record<TownRecordScreen>();
  // Trophy draws last for one update, so a page has to queue them again each time.
  r.trophy_draws.clear();
  switch (fe.screen.phase) {
    case kRecordSetUp:
      set_up(fe, ui, r);
      break;
    case kRecordFadeIn:
      ui.blink_base = ui.frame_counter;
      town_record_draw_menu(ui, *fe.world, r);
      // The menu takes no input and the music title does not start until the fade has finished.
      if (!screens::fade_idle(ui)) break;
      ui_music_ticker_start(ui, r.music, 0, 419, 23);
      fe.screen.phase = kRecordMenu;
      break;
    case kRecordMenu:
      main_menu(fe, ui, r);
      break;
    case kRecordRumblePage:
      rumble_page(fe, ui, r);
      break;
    case kRecordGamePage:
      game_page(fe, ui, r);
      break;
    case kRecordTournamentMenu:
      town_record_tournament_menu(fe, ui, r);
      break;
    case kRecordAreaPage:
      town_record_area_page(fe, ui, r);
      break;
    case kRecordSidePage:
      town_record_side_page(fe, ui, r);
      break;
    case kRecordClosing:
      closing(fe, ui, r);
      break;
    // kRecordEnded comes here: the menu stays in view but reads no input.
    default:
      town_record_draw_menu(ui, *fe.world, r);
      break;
  }
  if (r.return_state == 8) music_menu_step(fe.jukebox, ui, 1.0f, fe.tick);
  if (r.help_on) ui.draw_ticker(r.help_ticker, 0xFFFFFFFFu, 258);
  ui_timeline_draw(ui, r.meter);
  ui_music_ticker_draw(ui, r.music);
  draw_trophies(fe, ui, r);
}

void town_record_leave(FrontEnd& fe, Ui& ui) {
  TownRecordScreen& r = fe.screen.record<TownRecordScreen>();
  // Closing has already stopped the music; this covers leaving from another phase.
  ui_stop_music(ui);
  r.trophy_draws.clear();
  town_trophy_release(ui, r.trophies);
  // The colour belongs to the Ui and outlasts this screen, so it is set to opaque black on the way
  // out.
  ui.backdrop_colour = 0xFF000000u;
}

void load_records_tables(Ui& ui, const StoryTables& story, TownRecordScreen& r) {
  lsexp::SexpDocument docs[4];
  // A file that cannot be read leaves a null entry and a message, and the other files still load.
  // The pointers refer to docs, which must live until the call below returns.
  const lsexp::SexpDocument* read[4] = {};
  for (int32_t f = 0; f < 4; ++f) {
    std::string error;
    if (ui_read_packed_file(ui, kTableFiles[f], docs[f], error))
      read[f] = &docs[f];
    else
      std::fprintf(stderr, "records: %s\n", error.c_str());
  }
  records_tables_from_documents(ui, story, r, read);
}

void records_tables_from_documents(const Ui& ui, const StoryTables& story, TownRecordScreen& r,
                                   const lsexp::SexpDocument* const docs[4]) {
  // Everything is reset first, so a missing file leaves empty names and -1 faces instead of those
  // from an earlier load.
  r.tournament_names.assign(kRecordTournaments, GlyphText{});
  r.fixed_face.assign(kRecordTournaments, -1);
  r.fixed_vantoor_face.assign(kRecordTournaments, -1);
  std::vector<int32_t> opponent_pilot, pilot_identity, pilot_vantoor, identity_sprite;
  static const char* const kHeads[4] = {"tournament", "opponent", "pilot", "identity"};
  for (int32_t f = 0; f < 4; ++f) {
    if (!docs[f]) continue;
    for (size_t i = 0, n = lsexp::sexp_doc_size(*docs[f]); i < n; ++i) {
      const lsexp::SexpRef form = lsexp::sexp_doc_form(*docs[f], i);
      if (!lsexp::sexp_is_list(form) || !lsexp::sexp_atom_is(lsexp::sexp_head(form), kHeads[f])) continue;
      const std::optional<int32_t> id = form_id(form, kTableFiles[f]);
      if (!id) continue;
      switch (f) {
        case 0:
          // The name list has a fixed size, unlike the id maps, so larger tournament ids are
          // dropped.
          if (*id < kRecordTournaments)
            ui_text_to_glyphs(r.tournament_names[static_cast<size_t>(*id)], ui,
                              lsexp::sexp_find_string(form, "name").value_or(""));
          break;
        case 1:
          map_set(opponent_pilot, *id, field_or_none(form, "pilot"));
          break;
        case 2:
          map_set(pilot_identity, *id, field_or_none(form, "identity"));
          map_set(pilot_vantoor, *id, field_or_none(form, "vantoor_identity"));
          break;
        default:
          map_set(identity_sprite, *id, field_or_none(form, "sprite"));
          break;
      }
    }
  }
  // The links are joined only after all files are read, because opponents name pilots and pilots
  // name identities that come in later files. Opponent 12 might lead to pilot 40, identity 7 and
  // that identity's sprite; a break in the chain leaves the face at -1.
  const size_t rows = std::min<size_t>(story.tournaments.size(), kRecordTournaments);
  for (size_t i = 0; i < rows; ++i) {
    const int32_t opponent = story.tournaments[i].fixed_opponent;
    if (opponent == -1) continue;
    const int32_t p = map_at(opponent_pilot, opponent);
    if (p < 0) continue;
    r.fixed_face[i] = map_at(identity_sprite, map_at(pilot_identity, p));
    r.fixed_vantoor_face[i] = map_at(identity_sprite, map_at(pilot_vantoor, p));
  }
}

float town_record_completion(Ui& ui, const World& world, const StoryTables& story) {
  int32_t listed = 0, won = 0, counted = 0, done = 0;
  if (const LayoutTable* t = ui_find_table(ui, kFile, "record_percent_tournaments")) {
    for (double v : t->numbers) {
      const int32_t tournament = static_cast<int32_t>(v);
      if (tournament == -1) break;
      ++listed;
      // A negative id other than -1 still counts as listed, but never as won.
      won += tournament >= 0 && story_tournament_won(world.story, static_cast<uint32_t>(tournament)) ? 1 : 0;
    }
  }
  for (size_t row = 0; row < story.triggers.size(); ++row) {
    // Triggers with repeat -1 are left out of both counts, so they cannot hold the percentage
    // down.
    if (story.triggers[row].repeat == -1) continue;
    ++counted;
    done += world_story_state_flag(world.story, static_cast<uint32_t>(row)) ? 1 : 0;
  }
  // With nothing to count the result is 0 instead of a division by zero.
  if (counted + listed == 0) return 0;
  // Tournaments and triggers weigh the same: 30 of 60 triggers and 5 of 10 tournaments give 35 /
  // 70, or 50 percent.
  return static_cast<float>(done + won) / static_cast<float>(counted + listed) * 100.0f;
}

void town_record_value_glyphs(const TownRecordScreen& r, uint32_t value, uint32_t flag, GlyphText& number,
                              GlyphText& suffix) {
  // Money is shown at ten times the stored number. The cap comes before the multiplication, so the
  // largest result is 999999990, which fits both uint32_t and the ten digits.
  const uint32_t v = (flag & kRecordMoney) ? std::min(value, kValueMoneyCap) * 10 : value;
  const int16_t blank = first_glyph(r.unit_glyphs[0]), separator = first_glyph(r.unit_glyphs[3]);
  const int16_t zero = first_glyph(r.digit_glyphs[0]);
  number.clear();
  // Ten digits are written from the billions down, with separators after the first, fourth and
  // seventh, so the list has 13 glyphs for any value.
  uint32_t place = 1000000000;
  for (int32_t d = 0; d < 10; ++d, place /= 10) {
    number.push_back(first_glyph(r.digit_glyphs[v / place % 10]));
    if (d == 0 || d == 3 || d == 6) number.push_back(separator);
  }
  // Leading zeros and separators become blanks, which keeps the number of glyphs constant. 1500 is
  // built as 0,000,001,500 and keeps 1,500 behind eight blanks. The loop stops before index 12,
  // the last digit, so a value of 0 still shows one zero.
  for (size_t i = 0; i < 12 && (number[i] == zero || number[i] == separator); ++i) number[i] = blank;
  suffix.clear();
  if (flag & kRecordMoney) {
    suffix = r.unit_glyphs[7];
  } else if (flag & kRecordPercent) {
    suffix = r.unit_glyphs[2];
  } else if (flag & kRecordCount) {
    suffix = r.unit_glyphs[1];
  } else if (flag >= kRecordDestroyed) {
    suffix.push_back(blank);
    const GlyphText& unit = r.unit_glyphs[(flag & kRecordDestroyed) ? 5 : 6];
    suffix.insert(suffix.end(), unit.begin(), unit.end());
  }
  suffix = without_ends(suffix);
}

GlyphText town_record_time_glyphs(const TownRecordScreen& r, uint32_t t) {
  // Hours stop at 99 to fit two digits, while minutes and seconds keep running. For t = 223380 the
  // parts are 1 hour, 7380 ticks within the hour and 180 within the minute, giving 01, 02 and 03.
  // The digit helper takes its argument modulo 10, which removes the tens from the lower digits.
  const uint32_t hours = std::min<uint32_t>(t / kTicksPerHour, 99);
  const uint32_t in_hour = t % kTicksPerHour, in_minute = t % 3600;
  auto digit = [&](uint32_t d) { return first_glyph(r.digit_glyphs[d % 10]); };
  const int16_t separator = first_glyph(r.unit_glyphs[4]);
  return GlyphText{digit(hours / 10),      digit(hours % 10),     separator,
                   digit(in_hour / 36000), digit(in_hour / 3600), separator,
                   digit(in_minute / 600), digit(in_minute / 60)};
}

void town_record_draw_value(Ui& ui, const TownRecordScreen& r, uint32_t value, float y, uint32_t colour,
                            uint32_t flag) {
  GlyphText number, suffix;
  town_record_value_glyphs(r, value, flag, number, suffix);
  GlyphText whole = number;
  whole.insert(whole.end(), suffix.begin(), suffix.end());
  whole.push_back(-1);
  suffix.push_back(-1);
  const float right = static_cast<float>(ui_table_int(ui, kFile, "record_value_right", 0, 522));
  // Adding the suffix width back puts the end of the number at `right` and lets the unit run past
  // it, so digits line up whatever the unit. With a whole of 270, a suffix of 36 and right at 522,
  // x is 288.
  const float x = right - static_cast<float>(ui.glyphs_width(whole)) + static_cast<float>(ui.glyphs_width(suffix));
  ui.draw_glyphs(whole, x, y, 1, 18, 18, colour, 128, 0);
}

void town_record_draw_time(Ui& ui, const TownRecordScreen& r, uint32_t t, float y, uint32_t colour) {
  GlyphText g = town_record_time_glyphs(r, t);
  g.push_back(-1);
  const float right = static_cast<float>(ui_table_int(ui, kFile, "record_time_right", 0, 522));
  // Times start at a fixed offset because they always have eight glyphs.
  ui.draw_glyphs(g, right - 100, y, 1, 18, 18, colour, 128, 0);
}

uint32_t town_blend_colour(uint32_t a, uint32_t b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // Alpha comes from b alone; only the three colour channels are mixed. Halfway between gold and
  // white, green goes from 211 to 233 and blue from 0 to 127.
  uint32_t out = b & 0xFF000000u;
  for (int32_t shift = 0; shift <= 16; shift += 8) {
    const float ca = static_cast<float>(a >> shift & 0xFF), cb = static_cast<float>(b >> shift & 0xFF);
    out |= static_cast<uint32_t>(static_cast<int32_t>(cb * t + ca * (1 - t))) << shift;
  }
  return out;
}

// Not a plain getter: besides returning the row's text colour it plays the row's sound and submits
// its flash bar, so it belongs in the drawing of a row.
uint32_t town_record_row_colour(Ui& ui, const TownRecordScreen& r, int32_t row, int32_t t) {
  // s counts ticks since this row's own start, 0.3 seconds for the unfold plus 0.2 for each row
  // above. With 18 and 12 ticks for these, row 2 starts at t = 42. The sound needs s to hit 0
  // exactly, so t must rise by one per update.
  const int32_t s = t + static_cast<int32_t>(-0.3f * static_cast<float>(ui.cadence)) - row * ticks(ui, 0.2f);
  if (s == 0) ui_play_sound(ui, 0, 16);
  const int32_t m = std::max(s, 0);
  // The lower bound of 1 keeps a very low cadence from dividing by zero.
  const int32_t fade = std::max(ticks(ui, 1.5f), 1), turn = std::max(ticks(ui, 5.0f), 1);
  const int32_t d = static_cast<int32_t>(static_cast<float>(m) / static_cast<float>(fade) * 255.0f);
  const int32_t e = std::min(d, 255);
  // The bar shows only in the first quarter of the fade. v holds 255 up to d = 31, then falls as
  // 255 - 4d, from 127 at d = 32 to 3 at d = 63; the exclusive or equals that subtraction because
  // 4d stays below 256. Half of v is the alpha, and from d = 40, where v is 95, the bar also
  // narrows.
  if (d >= 1 && d <= 63) {
    const int32_t v = d < 32 ? 255 : (4 * d) ^ 255;
    SpriteDraw bar;
    ui_sprite_draw(bar, ui, kFlashBar);
    const float w = static_cast<float>(ui.sprite_width(kFlashBar)), h = static_cast<float>(ui.sprite_height(kFlashBar));
    // The menu cursor still names the open page, so it selects the row spacing. Both starts lie 7
    // above the text rows, at 124 and 197; change them together.
    const float y = r.cursor == 0 ? static_cast<float>(117 + 22 * row) : static_cast<float>(190 + 24 * row);
    bar.pos[0] = 76 + w / 2;
    bar.pos[1] = y + h / 2;
    bar.scale[0] = v < 96 ? static_cast<float>(v) / 96.0f : 1.0f;
    const uint32_t c = town_blend_colour(kGold, kWhite, static_cast<float>(e) / 255.0f);
    bar.colour = (c & 0x00FFFFFFu) | static_cast<uint32_t>(v / 2) << 24;
    bar.layer = 265;
    bar.flags |= kUiCentred;
    ui_submit_sprite(ui, bar);
  }
  // Alpha is full after 1.5 seconds, while the turn from gold to white takes 5. A row that has not
  // started has m = 0 and so alpha 0, which hides it although it is drawn.
  const int32_t whiten = std::min(static_cast<int32_t>(static_cast<float>(m) / static_cast<float>(turn) * 255.0f), 255);
  const uint32_t c = town_blend_colour(kGold, kWhite, static_cast<float>(whiten) / 255.0f);
  return (c & 0x00FFFFFFu) | static_cast<uint32_t>(e) << 24;
}

void town_draw_image_unfold(Ui& ui, int32_t image, float x, float y, float scale, uint32_t layer) {
  if (image < 0) return;
  SpriteDraw d;
  ui_sprite_draw(d, ui, image);
  // x and y give the top left corner, but the sprite is placed by its centre. Only the height is
  // scaled, so the image opens up and down from its middle line.
  d.pos[0] = x + static_cast<float>(ui.sprite_width(image)) / 2;
  d.pos[1] = y + static_cast<float>(ui.sprite_height(image)) / 2;
  d.scale[1] = scale;
  d.layer = layer;
  d.flags |= kUiCentred;
  ui_submit_sprite(ui, d);
}

void town_record_draw_header(Ui& ui, const World& world) {
  town_hub::draw_counters(ui, world, 264);
  draw_slot_list(ui, "record_sprites", 0);
}

void town_record_draw_menu(Ui& ui, const World& world, const TownRecordScreen& r) {
  town_record_draw_header(ui, world);
  // Row 3 begins the menu's own part, which town_record_draw_dimmed_menu draws faintly behind a
  // page.
  draw_slot_list(ui, "record_sprites", 3);
  draw_slot(ui, slot_of(ui, "record_menu_sprites", r.cursor));
  draw_slot_list(ui, "record_sprites_2", 0);
}

void town_record_draw_dimmed_menu(Ui& ui) {
  // The slot is a copy, so the table keeps its colours. The colour stays and only alpha drops to
  // 0x40, about a quarter.
  auto dimmed = [&](SpriteSlot s, int32_t code) {
    s.blend = code;
    s.color = (s.color & 0x00FFFFFFu) | 0x40000000u;
    draw_slot(ui, s);
  };
  dimmed(slot_of(ui, "record_sprites", 3), 2);
  for (int32_t i = 0; i < 4; ++i) dimmed(slot_of(ui, "record_sprites_2", i), 3);
}
