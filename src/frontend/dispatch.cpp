// The four dispatchers of the tick, the table of the screens' routines and
// the next-state rules of the 161 states. States whose screens are not
// built yet show the placeholder (states.cpp), which leaves with an exit
// code its state's own rule maps on.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "src/frontend/ending.h"
#include "src/frontend/frontend.h"
#include "src/frontend/key_config.h"
#include "src/frontend/name_entry.h"
#include "src/frontend/options.h"
#include "src/frontend/save_load.h"
#include "src/frontend/system_menu.h"
#include "src/frontend/title.h"
#include "src/frontend/wren_talk.h"
#include "src/garage/garage_screens.h"
#include "src/garage/dealer.h"
#include "src/garage/scrap_yard.h"
#include "src/garage/tune_works.h"
#include "src/saves/save_menu.h"
#include "src/story/story_rumble.h"
#include "src/story/scene_text.h"
#include "src/story/town_battle.h"
#include "src/story/town_area_select.h"
#include "src/story/town_club_lantern.h"
#include "src/story/town_day_advance.h"
#include "src/story/town_replay.h"
#include "src/story/town_result.h"
#include "src/story/town_garage.h"
#include "src/story/town_map.h"
#include "src/story/town_schedule.h"
#include "src/story/music_media_playlist.h"
#include "src/story/music_zerer_ara.h"
#include "src/story/town_record.h"
#include "src/story/town_keep_vt.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/versus/lobby.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kStay = INT32_MIN;  // never an exit code

// A rule that maps exits 0..n-1 through `to` and everything else to `other`
// (kStay keeps the state running with the exit code set).
int32_t pick(int32_t exit_code, std::initializer_list<int32_t> to, int32_t other) {
  if (exit_code >= 0 && static_cast<size_t>(exit_code) < to.size()) return to.begin()[exit_code];
  return other;
}

int32_t only(int32_t exit_code, int32_t match, int32_t then, int32_t other) {
  return exit_code == match ? then : other;
}

bool is_talk(int32_t s) { return s >= kFirstTalkState && s <= kLastTalkState; }

// The talks that the wren talk menu opens return to it.
bool returns_to_wren(int32_t s) { return (s >= 105 && s <= 128) || s == 157; }

void target_machine_name(FrontEnd& fe) {
  if (!fe.world || fe.build_index < 0 || fe.build_index > 9) return;
  fe.name_kind = 1;
  fe.name_buffer = std::span<int16_t>(fe.world->garages.garages[fe.build_index].name);
}

void logo_screen_update(FrontEnd& fe, Ui& ui);

// The test drive's enter: a practice fight of the player's machine in slot
// 3, then the battle state's own enter.
void test_drive_setup(FrontEnd& fe) {
  if (!fe.world) return;
  World& w = *fe.world;
  w.story.area_selected = 6;
  const int32_t slot = story_slot_of_area(6);
  story_rumble_enter(w, fe.story_tables, fe.roster_tables, static_cast<uint32_t>(slot), 47);
  const int32_t g = fe.build_index >= 0 && fe.build_index <= 9 ? fe.build_index : w.garages.selected;
  const BuildRecord build = town_build_from_garage(w.garages, g);
  const PilotRecord& pilot = fe.roster_tables.pilot(0);
  uint8_t* e = reinterpret_cast<uint8_t*>(&w.rumble[slot].roster[0]);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&pilot);
  std::memcpy(e, &build, 54);
  std::memcpy(e + 56, p, 4);  // identity and machine identity
  std::memset(e + 60, 0, 2);  // no team
  std::memcpy(e + 62, p + 6, 20);
  std::memset(e + 84, 0, 6);
  std::memset(e + 92, 0, 16);
  std::memset(e + 108, 0xFF, 8);
  std::memset(e + 116, 0, 57);
  // All zero, not the record's defaults.
  std::memset(static_cast<void*>(&w.battle_state.result), 0, sizeof w.battle_state.result);
  fe.fight_build = -1;
  fe.fight_selector = 0;
}

void test_drive_enter(FrontEnd& fe, Ui& ui) {
  test_drive_setup(fe);
  town_battle_enter(fe, ui);
}

void test_drive_update(FrontEnd& fe, Ui& ui) {
  const FightRequest& fight = fe.fight;
  if (fight.fight_running && !fight.fight_paused && fe.screen.phase == 2) {
    if (ui.current_music() < 0) ui.play_music(5, false);
    if (fe.world && fe.world->battle_phase == 6) {
      town_battle_begin_exit(fe, ui);
      return;
    }
  }
  if (fight.fight_running) talk_scene_text_step(fe, ui);
  town_battle_update(fe, ui);
}

// State 6: the scene text runs over every update of a running fight.
void battle_screen_update(FrontEnd& fe, Ui& ui) {
  if (fe.fight.fight_running) talk_scene_text_step(fe, ui);
  town_battle_update(fe, ui);
}

void logo_screen_enter(FrontEnd& fe, Ui&) { fe.screen.phase = 0; }

// States 1 and 35 have no enter routine beyond keeping where they came from.
void store_previous(FrontEnd& fe, Ui&) { fe.screen.previous = fe.previous; }

// Straight to the records check: no triggers, no talk skipping, and nothing
// to leave.
void new_game_enter(FrontEnd& fe, Ui&) {
  fe.entered = false;
  fe.new_game = true;
  fe.pending = 9;
}

using Hook = void (*)(FrontEnd&, Ui&);

struct StateSet {
  uint64_t bits[(kStateCount + 63) / 64] = {};
  constexpr bool has(int32_t s) const { return s >= 0 && s < kStateCount && ((bits[s / 64] >> (s % 64)) & 1u) != 0; }
  constexpr void add(int32_t s) { bits[s / 64] |= uint64_t{1} << (s % 64); }
};

constexpr StateSet states(std::initializer_list<int32_t> list) {
  StateSet set;
  for (int32_t s : list) set.add(s);
  return set;
}

constexpr StateSet state_range(int32_t first, int32_t last) {
  StateSet set;
  for (int32_t s = first; s <= last; ++s) set.add(s);
  return set;
}

// A screen's routines for the states it owns; a null hook is a routine the
// state does not have. The screens draw inside their update (into the Ui's
// draw list), so there is no draw hook. A state without a row shows the
// placeholder.
struct ScreenEntry {
  StateSet owns;
  Hook enter, update, leave;
};

constexpr ScreenEntry kScreens[] = {
    // This file and states.cpp: the logo, the movies, the talks, the new game.
    {states({18}), logo_screen_enter, logo_screen_update, nullptr},
    {states({158}), [](FrontEnd& fe, Ui& ui) { movie_state_enter(fe, ui, 0); }, movie_state_update, movie_state_leave},
    {states({45}), [](FrontEnd& fe, Ui& ui) { movie_state_enter(fe, ui, 1); }, movie_state_update, movie_state_leave},
    {states({2}), [](FrontEnd& fe, Ui& ui) { movie_state_enter(fe, ui, 2); }, movie_state_update, movie_state_leave},
    {states({25}), [](FrontEnd& fe, Ui& ui) { movie_state_enter(fe, ui, 3); }, movie_state_update, movie_state_leave},
    {states({11, 12, 37}), ending_movie_enter, movie_state_update, movie_state_leave},
    {state_range(kFirstTalkState, kLastTalkState), talk_state_enter, talk_state_update, talk_state_leave},
    {states({28}), new_game_enter, nullptr, nullptr},
    // title.cpp
    {states({1}), store_previous, attract_screen_update, attract_screen_leave},
    {states({21}), title_screen_enter, title_screen_update, title_screen_leave},
    {states({40}), title_return_enter, title_return_update, title_return_leave},
    // system_menu.cpp, wren_talk.cpp
    {states({39}), system_menu_enter, system_menu_update, system_menu_leave},
    {states({19}), wren_talk_enter, wren_talk_update, wren_talk_leave},
    // ending.cpp; free play leaves as the battle screen does.
    {states({10}), ending_data_enter, ending_data_update, ending_data_leave},
    {states({42}), free_play_enter, free_play_update, town_battle_leave},
    // src/story/town_battle.cpp: the story and versus fight, the test drive.
    {states({6}), town_battle_enter, battle_screen_update, town_battle_leave},
    {states({47}), test_drive_enter, test_drive_update, town_battle_leave},
    // src/story/town_result.cpp, town_replay.cpp
    {states({30}), town_result_enter, town_result_update, town_result_leave},
    {states({5}), town_replay_enter, town_replay_update, town_replay_leave},
    // save_load.cpp. No leave for 9 and 46: the load's music plays on into
    // the system menu.
    {states({9}), save_screens_enter, records_check_update, nullptr},
    {states({17}), save_screens_enter, save_load_update, save_load_leave},
    {states({46}), save_screens_enter, save_files_update, nullptr},
    // src/saves/save_menu.cpp
    {states({31}), save_menu_enter, save_menu_update, save_menu_leave},
    // name_entry.cpp, options.cpp, key_config.cpp
    {states({22}), name_entry_enter, name_entry_screen, name_entry_leave},
    {states({26}), options_screen_enter, options_screen_update, options_screen_leave},
    {states({35}), store_previous, sound_config_update, sound_config_leave},
    {states({16}), nullptr, key_config_update, key_config_leave},
    {states({0}), adjust_enter, adjust_update, adjust_leave},
    // src/settings/pcconfig_screen.cpp: PC CONFIG.
    {states({kStatePcConfig}), pcconfig_enter, pcconfig_update, nullptr},
    // src/story: the town hub.
    {states({41}), town_map_enter, town_map_update, town_map_leave},
    {states({8}), town_club_lantern_enter, town_club_lantern_update, town_club_lantern_leave},
    {states({3}), town_area_select_enter, town_area_select_update, town_area_select_leave},
    {states({24}), nullptr, town_day_advance_update, town_day_advance_leave},
    {states({32}), town_schedule_enter, town_schedule_update, town_schedule_leave},
    // src/garage: the garage hub, the garage menu, the hangar, the machine
    // details screen and the parts stock.
    {states({4}), garage_hub_enter, garage_hub_screen, garage_hub_leave},
    {states({13}), garage_menu_enter, garage_menu_screen, garage_menu_leave},
    {states({14}), garage_hangar_enter, garage_hangar_update, garage_hangar_leave},
    {states({36}), garage_spec_vantoor_enter, garage_spec_vantoor_update, garage_spec_vantoor_leave},
    {states({38}), garage_stock_module_enter, garage_stock_module_update, garage_stock_module_leave},
    // src/garage: the shops.
    {states({15}), shop_scrap_yard_enter, shop_scrap_yard_update, shop_scrap_yard_leave},
    {states({27}), nullptr, garage_tune_works_update, garage_tune_works_leave},
    {states({34}), shop_dealer_enter, shop_dealer_update, shop_dealer_leave},
    // src/story: the menus around the town.
    {states({20}), music_zerer_ara_enter, music_zerer_ara_update, music_zerer_ara_leave},
    {states({33}), music_media_playlist_enter, music_media_playlist_update, music_media_playlist_leave},
    {states({29}), town_record_enter, town_record_update, town_record_leave},
    {states({43}), town_keep_vt_enter, town_keep_vt_update, town_keep_vt_leave},
};

constexpr size_t kScreenRows = sizeof kScreens / sizeof kScreens[0];

// Each state's row in kScreens, -1 for none.
constexpr std::array<int8_t, kStateCount> screen_rows() {
  std::array<int8_t, kStateCount> rows{};
  rows.fill(-1);
  for (size_t r = 0; r < kScreenRows; ++r)
    for (int32_t s = 0; s < kStateCount; ++s)
      if (kScreens[r].owns.has(s)) rows[static_cast<size_t>(s)] = static_cast<int8_t>(r);
  return rows;
}

constexpr bool rows_disjoint() {
  for (int32_t s = 0; s < kStateCount; ++s) {
    int n = 0;
    for (const ScreenEntry& e : kScreens) n += e.owns.has(s) ? 1 : 0;
    if (n > 1) return false;
  }
  return true;
}
static_assert(rows_disjoint(), "a state belongs to one screen row at most");
static_assert(kScreenRows < 128);

constexpr std::array<int8_t, kStateCount> kScreenRow = screen_rows();

const ScreenEntry* screen_of(int32_t s) {
  if (static_cast<uint32_t>(s) >= static_cast<uint32_t>(kStateCount)) return nullptr;
  const int8_t r = kScreenRow[static_cast<size_t>(s)];
  return r < 0 ? nullptr : &kScreens[r];
}

}  // namespace

bool state_has_screen(int32_t s) { return s == kVsLobbyState || screen_of(s) != nullptr; }

bool state_next_rule(const FrontEnd& fe, int32_t s, int32_t e, int32_t& next) {
  int32_t n = e;
  switch (s) {
    case 0:
    case 16:
    case 35:
    case 160:
      n = 26;
      break;
    case 1:
      n = only(e, 0, 158, 40);
      break;
    case 2:
      n = 40;
      break;
    case 3:
      n = pick(e, {14, 8}, 6);
      break;
    case 4:
      n = pick(e, {14, 36, 22}, 22);
      break;
    case 5:
      n = 30;
      break;
    case 6:
      n = pick(e, {30, 6, 44, 44, 40, 10}, kStay);
      break;
    case 8:
      n = pick(e, {3, 19, 29, 32, 22, 41}, kStay);
      break;
    case 9:
      n = only(e, 0, 46, 40);
      break;
    case 10:
      n = 11;
      break;
    case 11:
      n = 37;
      break;
    case 12:
      n = 24;
      break;
    case 13:
      n = pick(e, {14, 33, 38, 29, 32, 24, 39, 41}, kStay);
      break;
    case 14:
      n = pick(e, {13, 3, 4, 36, 43, 47, 43}, 13);
      break;
    case 15:
      n = pick(e, {41, 36}, 22);
      break;
    case 17:
      n = pick(e, {39, 21, 46}, kStay);
      break;
    case 18:
      n = only(e, 0, 45, 2);
      break;
    case 20:
    case 27:
      n = 41;
      break;
    case 21:
      n = pick(e, {28, 17, 44, 26, 40}, kStay);
      break;
    case 22:
      n = pick(e, {8, 19, 4, 34, 15, 43, 33}, 8);
      break;
    case 24:
    case 38:
      n = 13;
      break;
    case 25:
      n = only(e, 1, 40, 22);
      break;
    case 26:
      n = pick(e, {35, 16, 0, 21, 39, 160}, kStay);
      break;
    case 29:
    case 32:
      n = only(e, 1, 8, 13);
      break;
    case 30:
      n = only(e, 0, 5, 24);
      break;
    case 31:
      n = 39;
      break;
    case 33:
      n = only(e, 1, 22, 13);
      break;
    case 34:
      n = pick(e, {41, 36, 22}, 41);
      break;
    case 36:
      n = pick(e, {14, 4, 34, 15, 43}, 34);
      break;
    case 37:
      n = only(e, 0, 24, 12);
      break;
    case 39:
      n = pick(e, {31, 17, 43, 26, 13}, e);
      break;
    case 40:
      n = only(e, 0, 1, 21);
      break;
    case 41:
      n = pick(e, {13, 8, 15, 27, 20, 34}, kStay);
      break;
    case 42:
      n = 19;
      break;
    case 43:
      n = pick(e, {39, 14, 22, 36}, 39);
      break;
    case 44:
      n = only(e, 1, 6, 40);
      break;
    case 45:
      n = 2;
      break;
    case 46:
      n = only(e, 0, 25, 39);
      break;
    case 47:
      n = 14;
      break;
    case 158:
      n = 18;
      break;
    default:
      if (is_talk(s) && returns_to_wren(s) && e == kStateNone && fe.wren_return != 0) n = 19;
      break;
  }
  if (n == kStay) return false;
  next = n;
  return true;
}

void state_enter(FrontEnd& fe, Ui& ui, int32_t s) {
  fe.previous = fe.current;
  fe.current = s;
  fe.exit_code = -1;
  const char* name = static_cast<uint32_t>(s) < kStateCount ? fe.states[s].name.c_str() : "";
  std::printf("state 0x%x %s (update %d)\n", static_cast<unsigned>(s), name, fe.tick);
  std::fflush(stdout);
  if (s == 21 && !fe.title_seen) {
    fe.title_seen = true;
    SDL_Log("load: boot to the title in %.1f ms", static_cast<double>(SDL_GetTicks64()));
  }
  ui.blink_base = ui.frame_counter;
  fe.screen = ScreenRecord{};
  fe.entered = true;
  fe.skip_update = true;
  if (vs_lobby_enter(fe, ui, s)) return;
  if (const ScreenEntry* e = screen_of(s)) {
    if (e->enter) e->enter(fe, ui);
    return;
  }
  state_unported_enter(fe, ui);
}

void state_update(FrontEnd& fe, Ui& ui) {
  if (vs_lobby_update(fe, ui)) return;
  if (const ScreenEntry* e = screen_of(fe.current)) {
    if (e->update) e->update(fe, ui);
    return;
  }
  state_unported_update(fe, ui);
}

void state_leave(FrontEnd& fe, Ui& ui) {
  if (!fe.entered) return;
  fe.entered = false;
  // A running stand load reads the screen's packs: finish it before they close.
  garage_stand_wait(ui, fe.stand);
  ui.release_screen_packs();
  if (vs_lobby_leave(fe, ui)) return;
  const ScreenEntry* e = screen_of(fe.current);
  if (e && e->leave) e->leave(fe, ui);
}

void state_next(FrontEnd& fe, Ui& ui) {
  const int32_t e = fe.exit_code;
  if (e < 0) return;
  const int32_t s = fe.current;
  int32_t n = e;
  if (vs_lobby_next(fe, e, n)) {
    state_change(fe, ui, n);
    return;
  }
  if (!state_next_rule(fe, s, e, n)) return;
  if (s == 4 && e == 2) target_machine_name(fe);
  if (s == 25 && e != 1) frontend_target_pilot_name(fe);
  state_change(fe, ui, n);
}

namespace {

void logo_draw(Ui& ui, int32_t image) { ui_draw_sprite(ui, image, 320, 240, 257, 0xFFFFFFFFu, kUiCentred, 1.0f); }

// A picture shown until accept cuts it to black or its time runs out and it
// fades out over half a second; either way the phase moves on.
void hold_picture(ScreenRecord& r, Ui& ui, int32_t half, int32_t next) {
  if (frontend_menu_accept(ui, nullptr)) {
    r.countdown = 0;
    ui.fade_out(0, 0);
    r.phase = next;
  } else if (r.countdown-- <= 0) {
    r.countdown = half;
    ui.fade_out(static_cast<float>(half), 0);
    r.phase = next;
  }
}

void logo_screen_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& r = fe.screen;
  const int32_t c = ui.cadence;
  const int32_t half = static_cast<int32_t>(c * 0.5);
  if (r.phase >= 2 && r.phase <= 4) logo_draw(ui, 1522);
  if (r.phase >= 5) logo_draw(ui, 1523);
  switch (r.phase) {
    case 0:
      r.phase = 1;
      break;
    case 1:
      ui.use_texture_set(1653, -1);
      r.countdown = half;
      ui.fade_in(static_cast<float>(half));
      r.phase = 2;
      break;
    case 2:
      if (r.countdown-- <= 0 && ui.fade_state == 0) {
        r.countdown = 2 * c;
        r.phase = 3;
      }
      break;
    case 3:
      hold_picture(r, ui, half, 4);
      break;
    case 4:
      if (r.countdown > 0) {
        --r.countdown;
      } else if (fe.logo_seen) {
        fe.exit_code = 1;
      } else {
        r.countdown = half;
        ui.fade_in(static_cast<float>(half));
        r.phase = 5;
      }
      break;
    case 5:
      fe.logo_seen = true;
      if (r.countdown-- <= 0) {
        r.countdown = 2 * c;
        r.phase = 6;
      }
      break;
    case 6:
      fe.logo_seen = true;
      if (r.countdown >= c) {
        --r.countdown;
      } else {
        hold_picture(r, ui, half, 7);
      }
      break;
    case 7:
      fe.logo_seen = true;
      if (r.countdown > 0) {
        --r.countdown;
      } else {
        fe.exit_code = 0;
        r.phase = 8;
      }
      break;
    default:
      break;
  }
}

}  // namespace
