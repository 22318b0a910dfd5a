/*
 * Loads the tables and runs the front end as a state machine, one state at a time. frontend_load
 * fills the tables in dependency order and queues the first state in fe.pending; frontend_tick
 * enters a queued state, checks for a change, updates the screen and draws the overlays.
 * state_change leaves the old state at once but only queues the new one, so entering happens in a
 * tick. The links functions gather the parts of FrontEnd that each screen module works with. The
 * menu helpers at the end merge pad and mouse into one cursor, with the pad going first.
 */
#include "src/frontend/frontend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/lsexp/sexp.h"
#include "src/battle/battle.h"
#include "src/battle/battle_seats.h"
#include "src/frontend/ending.h"
#include "src/input/pad_model.h"
#include "src/reports/reports.h"
#include "src/saves/save_menu.h"
#include "src/saves/saves.h"
#include "src/settings/pcconfig.h"
#include "src/settings/pcconfig_cheats.h"
#include "src/settings/settings.h"
#include "src/story/story_rumble.h"
#include "src/story/story_triggers.h"
#include "src/story/scene_text.h"
#include "src/story/town_battle.h"
#include "src/story/town_replay.h"
#include "src/story/town_result.h"
#include "src/story/town_name_entry.h"
#include "src/tables/table_rows.h"
#include "src/app/perf.h"
#include "src/audio/audio.h"
#include "src/ui/glyph_text.h"
#include "src/ui/ui.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

using namespace lsexp;

// Fills fe.states by id. Rows without a usable id are skipped, a later row replaces an earlier one
// with the same id, and missing fields fall back to cadence 60, no pause and no music (-1).
void frontend_read_states(FrontEnd& fe, const SexpDocument& doc) {
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    SexpRef form = sexp_doc_form(doc, i);
    if (!sexp_is_list(form) || !sexp_atom_is(sexp_head(form), "state")) continue;
    std::optional<int32_t> id = sexp_find_int(form, "id");
    if (!id || *id < 0 || *id >= kStateCount) continue;
    StateInfo row;
    SexpRef name = sexp_find_arg(form, "name", 0);
    if (sexp_is_valid(name) && !sexp_is_list(name)) row.name = std::string(sexp_text(name));
    row.cadence = sexp_find_int(form, "cadence").value_or(60);
    row.pause_allowed = sexp_find_int(form, "pause_allowed").value_or(0) != 0;
    SexpRef restart = sexp_find_arg(form, "restart", 0);
    // Read from its text rather than with sexp_find_int like the other numbers; a missing field
    // gives 0.
    row.restart = sexp_is_valid(restart) ? static_cast<int32_t>(sexp_base0_int(sexp_text(restart)).value) : 0;
    row.music = sexp_find_int(form, "music").value_or(-1);
    row.pad_pause = sexp_find_int(form, "pad_pause").value_or(0);
    fe.states[*id] = std::move(row);
  }
  // Set after the loop, so it wins over any name the table gives this state.
  fe.states[kStatePcConfig].name = "pc_config";
  // Goes over all states, including those the table had no row for.
  for (int32_t s = 0; s < kStateCount; ++s) {
    // 60 / cadence must neither divide by zero nor round to no frame at all.
    int32_t& c = fe.states[s].cadence;
    if (c >= 1 && c <= 60) continue;
    // A cadence of 0 is raised to 1, and one of 75 is lowered to 60.
    int32_t held = c < 1 ? 1 : 60;
    std::fprintf(stderr, "front end: state 0x%x cadence %d held to %d\n", s, c, held);
    c = held;
  }
}

// Stops at the first required table that fails and returns false with the reason in error. Nothing
// is queued in that case, because fe.pending is set at the very end.
bool frontend_load(FrontEnd& fe, Ui& ui, State& state, GameOptions& game_options, std::string& error) {
  fe.state = &state;
  fe.game_options = &game_options;
  // One read of the manifest's row counts serves every start table.
  TableRowCounts counts;
  if (!tables_read_row_counts(counts, ui.data_folder, error)) return false;
  SexpDocument doc;
  if (!ui_read_packed_file(ui, "tables/states.sexp", doc, error) ||
      !tables_check_rows(counts, "tables/states.sexp", doc, {"state"}, error))
    return false;
  frontend_read_states(fe, doc);
  // The story tables come first because the new game state below is built from them; the roster
  // has to follow before the default lineup can be made.
  if (!tables_load_story(fe.story_tables, ui.data_folder, counts, error)) return false;
  if (!music_load_catalogue(fe.jukebox, ui, error)) return false;
  // The world is optional: without one the tables still load and only the game state is skipped.
  if (fe.world) {
    save_new_game_state(*fe.world, fe.story_tables);
    music_jukebox_reset(fe.jukebox, fe.world->story, fe.world->profile.music);
  }
  if (!tables_load_roster(fe.roster_tables, ui.data_folder, counts, error)) return false;
  if (fe.world) {
    // The world keeps pointers into fe, so fe must stay at the same address for as long as the
    // world uses these tables.
    fe.world->story_tables = &fe.story_tables;
    fe.world->roster_tables = &fe.roster_tables;
    story_default_lineup(*fe.world, fe.story_tables, fe.roster_tables);
  }
  // The environment variable, when set, takes the place of the usual save folder.
  const char* save_dir = std::getenv("KESTRELGRIND_SAVE_DIR");
  fe.save_store.folder = save_dir ? std::string(save_dir) : save_folder_path();
  // These two calls cannot make the load fail, as nothing they report is looked at.
  movie_load_table(fe.movies, ui.data_folder);
  movie_load_ending_subtitles(fe.subtitles, ui.data_folder);
  fe.talk_view.font = &ui.font;
  fe.talk_view.images = &ui.images;
  // The default player name; a missing one leaves it empty.
  std::string name;
  ui_game_text(name, ui, "str.25bae0");
  // The default goes in first; the refresh that follows replaces it only if the profile already
  // has a name.
  fe.talk_view.player = talk_encode_text(ui.font, name);
  frontend_refresh_player_name(fe);
  if (!fe.parts.load(ui, error)) return false;
  frontend_target_pilot_name(fe);
  frontend_apply_dev_overrides(fe);
  ui.release_screen_packs();
  if (ui.audio) {
    // The position in the array is the bank slot, so the order matters to whatever plays sounds by
    // slot number.
    const char* const banks[4] = {"sys", "battle", "battle_old", "battle_player"};
    for (int32_t slot = 0; slot < 4; ++slot) ui.audio->load_bank(slot, banks[slot], 1.0f);
    ui.audio->set_music_level(game_options.music_volume, 1.0f);
    ui.audio->set_sfx_level(game_options.se_volume);
  }
  ui.fade_out(1, 0);
  // The first tick picks this up and enters it.
  fe.pending = 158;
  return true;
}

// One update of the whole front end. The order matters: a queued state is entered before the
// change check, overlays see the input before the screen does, and the fade is drawn last.
void frontend_tick(FrontEnd& fe, Ui& ui) {
  PerfScope scope(PERF_MENUS, run_perf_now());
  // t is the number of this tick, while fe.tick already holds the next one for everything called
  // below.
  const int32_t t = fe.tick++;
  // Counts display frames, not ticks, so timings based on it keep their length when a state runs
  // at another cadence: at 30 a tick stands for 2 frames.
  ui.frame_counter += static_cast<uint32_t>(ui_frames_per_update(ui.cadence));
  if (t == 0) frontend_apply_talk_chain(fe, ui);
  ui.set_screen(fe.current);
  if (fe.pending >= 0) {
    int32_t s = fe.pending;
    // Cleared before entering, so a state queued from inside state_enter is kept for the next tick
    // instead of being wiped.
    fe.pending = -1;
    state_enter(fe, ui, s);
    // Repeated because entering may have changed fe.current since the call above.
    ui.set_screen(fe.current);
  }
  state_next(fe, ui);
  frontend_check_pads(fe, ui);
  report_screen_update(fe, ui);  // an open report form takes the pad first
  pcconfig_update_overlay(fe, ui);
  // skip_update holds back the screen for this tick alone, as it is cleared below; the overlays
  // still run.
  if (fe.entered && !fe.skip_update) state_update(fe, ui);
  frontend_pad_lost_step(fe, ui);
  report_screen_draw(fe, ui);
  fe.skip_update = false;
  save_dev_load_slot(fe, ui);
  if (fe.game_options) {
    // The screen adjust's shift moves every sprite of the frame.
    ui.picture_offset[0] = fe.game_options->screen_shift[0];
    ui.picture_offset[1] = fe.game_options->screen_shift[1];
  }
  ui.draw_fade();
}

// Leaves the current state first, while fe.current still names it, then works out where to go.
// Returns the cadence of the new state.
int32_t state_change(FrontEnd& fe, Ui& ui, int32_t requested) {
  state_leave(fe, ui);
  int32_t n = requested;
  // The story may send the request elsewhere, and talk states may be skipped after that, so the
  // state entered can differ from the one asked for.
  if (fe.world) n = story_next_state(fe.world->story, fe.story_tables, fe.current, requested);
  n = state_skip_talk_states(fe, ui, n);
  // The unsigned cast turns a negative number into a huge one, so one comparison covers both ends
  // of the range.
  if (static_cast<uint32_t>(n) >= kStateCount || n == kStateNone) {
    std::fprintf(stderr, "front end: no state 0x%x to enter\n", static_cast<unsigned>(n));
    n = 40;
  }
  // The old screen's exit code must not be taken for one from the next screen.
  fe.exit_code = -1;
  // The cadence changes here and not on entering, so the next tick already counts its frames at
  // the new rate.
  ui.cadence = fe.states[n].cadence;
  fe.pending = n;
  return ui.cadence;
}

// Offers the event to the report form, then name entry, then the PC settings, and the first to
// take it ends the search. True means the event is used up.
bool frontend_handle_event(FrontEnd& fe, Ui& ui, const SDL_Event& event) {
  if (report_screen_event(fe, ui, event)) return true;
  if (town_name_entry_text_event(fe, ui, event)) return true;
  // The settings screen takes events only in phase 2; the overlay takes them whenever it is open.
  const bool pc_config_running = fe.current == kStatePcConfig && fe.entered && fe.screen.phase == 2;
  return (pc_config_running || fe.overlay_open) && pcconfig_handle_event(fe, ui, event);
}

bool frontend_screen_fading(const FrontEnd&, const Ui& ui) { return ui.fade_state != 0; }

void frontend_shutdown(FrontEnd& fe, Ui& ui) {
  // Leaving comes first, so the dump shows the story after the state's own clean-up.
  state_leave(fe, ui);
  frontend_write_story_dump(fe);
}

bool frontend_set_name_target(FrontEnd& fe, uint32_t kind, std::span<int16_t> buffer) {
  // Needs a kind of 0 to 3 and room for at least 9 glyphs; a refusal leaves the previous target in
  // place.
  if (kind > 3 || buffer.size() < 9) return false;
  fe.name_kind = static_cast<int32_t>(kind);
  fe.name_buffer = buffer;
  return true;
}

void frontend_refresh_player_name(FrontEnd& fe) {
  // A negative first glyph means the profile has no name yet, and the current player name is then
  // kept.
  if (!fe.world || fe.world->profile.name[0] < 0) return;
  GlyphText text;
  for (int16_t g : fe.world->profile.name) {
    if (g < 0) break;
    text.push_back(g);
  }
  // The loop stops before the end mark, or at the end of the array if there is none, so the mark
  // is added here in both cases. Glyphs 5, 9, -1 become 5, 9, -1 again.
  text.push_back(-1);
  fe.talk_view.player = std::move(text);
}

void frontend_target_pilot_name(FrontEnd& fe) {
  fe.name_kind = 0;
  // Without a world the target is an empty span, so code that writes a name has to check its size.
  fe.name_buffer = fe.world ? std::span<int16_t>(fe.world->profile.name) : std::span<int16_t>();
}

// Valid only after frontend_load has set the pointer, which is not checked here.
GameOptions& frontend_game_options(FrontEnd& fe) { return *fe.game_options; }

void frontend_reset_save_image(SaveImage& image) { image = SaveImage{}; }

// Like the other links functions, this fills its result by position, so the values must stay in
// the order of the struct's fields.
SaveGameLinks frontend_save_links(FrontEnd& fe) {
  return {fe.save_store, fe.world, fe.game_options, fe.current_slot, fe.dev_slot_tried, fe.jukebox, fe.parts};
}

SaveMenuLinks frontend_save_menu_links(FrontEnd& fe) {
  return {fe.screen.phase, fe.previous, fe.exit_code, fe.save_slots, fe.screen.record<SaveMenuScreen>()};
}

PcConfigLinks frontend_pcconfig_links(FrontEnd& fe) {
  // Without install settings the fight music is passed as -1.
  const int32_t music = fe.install_settings ? fe.install_settings->fight_music : -1;
  return {fe.overlay_open,
          fe.fight.fight_running != 0,
          fe.fight.fight_paused != 0,
          fe.versus != 0,
          fe.jukebox,
          fe.world,
          music,
          fe.screen.record<FreePlayScreen>().pause_cursor};
}

PcConfigScreenLinks frontend_pcconfig_screen_links(FrontEnd& fe) {
  // Pointers into fe and its world, so this must not be used after either is gone.
  const PcCheatGame game{fe.world, &fe.parts, &fe.jukebox, &fe.story_tables, &fe.roster_tables};
  return {fe.pc_config,
          fe.pc_art,
          fe.install_settings,
          fe.game_options,
          game,
          fe.state != nullptr,
          fe.previous,
          fe.overlay_open,
          fe.screen.phase,
          fe.exit_code,
          fe.screen.record<PcConfigStage>(),
          frontend_menu_step_cursor,
          frontend_menu_accept,
          frontend_menu_cancel,
          frontend_play_state_music,
          fe.current,
          fe.fight.fight_running != 0};
}

namespace {

// Without a world there are no story rules to describe, so a fixed word stands in.
std::string report_rules_text(const World* world) { return world ? pcconfig_rules_text(world->story) : "retail"; }

const ReportScreenCalls kReportScreenCalls = {pcconfig_load_art, pcconfig_art_text_width, pcconfig_draw_art_text,
                                              pcconfig_draw_button, report_rules_text};

}  // namespace

ReportScreenLinks frontend_report_screen_links(FrontEnd& fe) {
  return {fe.report_screen,           fe.pc_art, fe.current, fe.tick,           fe.fight.fight_running != 0,
          fe.fight.fight_paused != 0, fe.world,  fe.window,  kReportScreenCalls};
}

const ReportScreen& frontend_report_screen(const FrontEnd& fe) { return fe.report_screen; }

BattleFrontLinks frontend_battle_links(FrontEnd& fe) {
  // Settings may be null; each use below checks for that and passes false, 0 or null instead.
  const InstallSettings* settings = fe.install_settings;
  return {fe.story_tables,
          fe.roster_tables,
          fe.lobby,
          fe.current,
          fe.fight_build,
          fe.fight.fight_request,
          fe.fight_selector,
          fe.demo_tournament,
          fe.versus,
          settings != nullptr,
          static_cast<uint8_t>(settings && settings->safe_area),
          settings ? settings->framework : nullptr};
}

namespace {

// Filled by position, so a call added or moved here must match the order in TownBattleCalls.
const TownBattleCalls kTownBattleCalls = {
    frontend_pad_lost,          frontend_clear_pad_lost,     frontend_pad_lost_dialog, frontend_menu_accept,
    frontend_menu_step_cursor,  pcconfig_update_fight_music, pcconfig_commit_playlist, pcconfig_pause_entries_update,
    pcconfig_pause_entry_count, pcconfig_pause_entry_box,    pcconfig_pause_entry_hit, pcconfig_activate_pause_entry,
    report_screen_capturing,    report_screen_state,         battle_fighter_of_seat,
};

}  // namespace

TownResultLinks frontend_town_result_links(FrontEnd& fe) {
  return {fe.previous,
          fe.screen.phase,
          fe.exit_code,
          fe.fight.fight_request,
          fe.fight.end_fight,
          fe.world,
          fe.screen.record<ResultScreen>(),
          frontend_menu_accept,
          frontend_menu_cancel,
          frontend_menu_step_cursor,
          frontend_menu_wheel_step,
          fe.trophy_scene};
}

TownReplayLinks frontend_town_replay_links(FrontEnd& fe) {
  FightRequest& f = fe.fight;
  return {fe.screen.phase,      fe.exit_code,
          f.fight_request,      f.fight_running,
          f.end_fight,          f.replay_camera_choice,
          f.replay_ended,       fe.screen.record<ReplayScreen>(),
          frontend_menu_accept, pcconfig_update_fight_music};
}

SceneTextLinks frontend_scene_text_links(FrontEnd& fe) {
  return {fe.world,
          fe.tick,
          fe.fight.fight_paused != 0,
          fe.scene_taken,
          fe.scene_running,
          fe.scene_word,
          fe.scene_script,
          fe.scene_runner,
          fe.scene_view,
          frontend_menu_accept};
}

TownBattleLinks frontend_town_battle_links(FrontEnd& fe) {
  // fe.current may lie outside the table; the row of kStateNone is used then, which keeps the
  // index in range.
  const bool known = static_cast<uint32_t>(fe.current) < static_cast<uint32_t>(kStateCount);
  const StateInfo& info = fe.states[known ? fe.current : kStateNone];
  return {fe.current,
          fe.tick,
          info.pause_allowed,
          info.pad_pause,
          fe.screen.phase,
          fe.exit_code,
          fe.fight_selector,
          fe.fight.fight_request,
          fe.fight.fight_running,
          fe.fight.end_fight,
          fe.fight.fight_paused,
          fe.screen.record<FreePlayScreen>().pause_cursor,
          fe.missing_seats,
          fe.versus,
          fe.lobby.joined,
          fe.lobby.entry_mode,
          fe.seat_table,
          fe.overlay_open,
          fe.world,
          fe.screen.record<BattleScreen>(),
          kTownBattleCalls};
}

TownNameEntryLinks frontend_name_entry_links(FrontEnd& fe) {
  return {fe.current, fe.entered,    fe.screen.phase,     fe.name_kind, fe.name_blink, frontend_name_glyphs(fe),
          fe.world,   fe.name_codes, fe.window != nullptr};
}

// An unknown state and one with a negative track are treated alike: the music stops.
void frontend_play_state_music(FrontEnd& fe, Ui& ui, int32_t state) {
  const int32_t track = static_cast<uint32_t>(state) < kStateCount ? fe.states[state].music : -1;
  if (track < 0)
    ui_stop_music(ui);
  else
    ui.play_music(track, true);
}

// The pad's accept counts wherever the pointer is. A mouse press counts only inside hit, or
// anywhere when hit is null.
bool frontend_menu_accept(Ui& ui, const UiRect* hit) {
  if (input_pad_accept_pressed(ui.pad)) return true;
  if (!ui.pointer.pressed) return false;
  return !hit || ui.pointer.over_rect(*hit);
}

bool frontend_menu_cancel(Ui& ui) { return input_pad_cancel_pressed(ui.pad) || ui.pointer.right_click; }

namespace {

// Where a pointer move or press lands on a list of rectangles; -1 when it
// stays put. A pointer resting on the item it already hovered does not take
// the cursor back after the pad moved it: there only a press counts.
int32_t pointer_target(Ui& ui, const UiRect* rects, int32_t n) {
  UiPointer& p = ui.pointer;
  if (!rects || !(p.moved || p.pressed)) return -1;
  const int32_t i = p.pick_rect(rects, n);
  // A list is recognised by the address of its rectangles, so a menu that passes a different array
  // on each update would make a resting pointer count as new.
  const bool same = p.hover_list == rects && p.hover_index == i;
  // Stored before the early return, so the next call compares with where the pointer is now.
  p.hover_list = rects;
  p.hover_index = i;
  if (same && !p.pressed) return -1;
  return i;
}

}  // namespace

void frontend_assign_message_box(MessageBox& slot, const MessageBox& box) { slot = box; }

// The pad is asked first and the pointer only if the pad did not move the cursor, so one update
// makes one move. Returns -1, 0 or 1 for the direction, and the cursor is already changed.
int frontend_menu_step_cursor(Ui& ui, int& cursor, int first, int count, unsigned flags, int bank, int cue,
                              const UiRect* rects) {
  int s = input_pad_step_cursor(ui.pad, cursor, first, count, flags);
  if (s == 0) {
    const int32_t i = pointer_target(ui, rects, count);
    // Rectangle 0 belongs to item first: with first at 2, rectangle 1 selects item 3. Pointing at
    // the current item counts as no move and makes no sound.
    if (i >= 0 && first + i != cursor) {
      s = first + i > cursor ? 1 : -1;
      cursor = first + i;
    }
  }
  if (s != 0) {
    ui_play_sound(ui, bank, cue);
    // Restarts the blink from this frame for the newly chosen item.
    ui.blink_base = ui.frame_counter;
  }
  return s;
}

// Does nothing for lists of fewer than two items. A negative bank moves the cursor silently.
int frontend_menu_wheel_step(Ui& ui, int& cursor, int first, int count, bool wrap, int bank, int cue) {
  const int32_t w = ui.pointer.wheel;
  if (w == 0 || count < 2) return 0;
  int target = w > 0 ? cursor - 1 : cursor + 1;  // one item, however far the wheel turned
  // From item 0 of three, turning up goes to item 2 with wrap; without it the target stays 0, and
  // the test below returns before any sound.
  if (target < first) target = wrap ? first + count - 1 : first;
  if (target >= first + count) target = wrap ? first : first + count - 1;
  if (target == cursor) return 0;
  cursor = target;
  if (bank >= 0) ui_play_sound(ui, bank, cue);
  ui.blink_base = ui.frame_counter;
  // Gives the wheel's direction, not the sign of the change: wrapping from 0 to 2 still returns
  // -1.
  return w > 0 ? -1 : 1;
}

// Pointer handling for a scrolling list. row counts from the top of the visible window, and only
// the arrows can move top.
int frontend_menu_list_pointer(Ui& ui, int& row, int& top, int count, int visible, unsigned flags, const UiRect* rows,
                               const UiRect* up_arrow, const UiRect* down_arrow) {
  UiPointer& p = ui.pointer;
  uint16_t arrow = 0;
  if (p.pressed && up_arrow && p.over_rect(*up_arrow))
    arrow = 0x1;
  else if (p.pressed && down_arrow && p.over_rect(*down_arrow))
    arrow = 0x2;
  if (arrow) {
    // An arrow click is replayed as a single press on a pad made just for this, so scrolling
    // follows the same rules as the real pad, whose state is left alone.
    PadState pad;
    pad.buttons = pad.pressed = pad.repeat = arrow;
    int step = 0;
    input_pad_step_list(pad, row, top, 0, count, visible, flags & ~0x40u, step);
    p.pressed = 0;  // the press is spent on the arrow
    return step;
  }
  // Only rows that are on screen can be hit: with 3 entries and room for 8, three rectangles are
  // tested, so rows must hold at least that many.
  const int32_t i = pointer_target(ui, rows, std::min(count, visible));
  if (i < 0 || i == row) return 0;
  const int step = i > row ? 1 : -1;
  row = i;
  return step;
}

// Works on a copy, so ui.pad keeps its trigger bits for everyone else.
void frontend_menu_pad_snapshot(PadState& out, const Ui& ui) {
  out = ui.pad;
  const UiPointer& p = ui.pointer;
  // Held is tested too, because the mapped bit can stay in buttons after the update in which the
  // press began.
  if (p.pressed || p.right_click || p.held) {
    // A mouse button that the binds also map to a trigger is not a trigger here.
    const uint16_t triggers = 0xC000;
    // Clears just the two top bits: 0xC001 becomes 0x0001. All three fields need it, or a trigger
    // could still show up as a press or a repeat.
    out.buttons &= static_cast<uint16_t>(~triggers);
    out.pressed &= static_cast<uint16_t>(~triggers);
    out.repeat &= static_cast<uint16_t>(~triggers);
  }
}
