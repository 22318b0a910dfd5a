// Front end and state machine: the console game's numbered application
// states 0..160 with their table of properties, the state now running and
// the one to run next, the tick, the state change and its dispatch, talk
// skipping and the developer overrides, and the states without a menu of
// their own (movies, talks, the placeholder). The name entry, options,
// sound, key config and screen adjust screens have their own modules.
//
// Not built yet, each left for its own screens to grow in place: the other
// menu screens (their states show the placeholder), the music catalogue and
// jukebox and the parts catalogue beyond their least forms, and the talk
// sessions' sprites on screen; the event router offers
// events to the report screen, the name entry and PC CONFIG.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "src/audio/movie_screen.h"
#include "src/frontend/kept_records.h"
#include "src/garage/model_stand.h"
#include "src/garage/parts_catalog.h"
#include "src/garage/shop_dealer.h"
#include "src/packs/pack_records.h"
#include "src/reports/report_screen.h"
#include "src/saves/save_slots.h"
#include "src/saves/saves.h"
#include "src/settings/pc_art.h"
#include "src/settings/pcconfig_screen.h"
#include "src/story/music.h"
#include "src/story/talk_session.h"
#include "src/ui/talk_text.h"
#include "src/tables/tables.h"
#include "src/ui/glyph_text.h"
#include "src/versus/lobby.h"
#include "src/world/battle_data.h"
// Every user of a FrontEnd drives it with a Ui, so the kit comes with
// the front end.
#include "src/ui/ui_kit.h"

union SDL_Event;
struct SDL_Window;
struct Ui;
struct State;
struct SeatTable;
struct World;
struct InstallSettings;
struct TrophySceneCalls;
struct UiRect;
struct PadState;
struct MediaPlaylistScreen;
namespace lsexp {
struct SexpDocument;
}

inline constexpr int32_t kStateCount = 161;
inline constexpr int32_t kStateNone = 159;
inline constexpr int32_t kStatePcConfig = 160;
inline constexpr int32_t kFirstTalkState = 48;
inline constexpr int32_t kLastTalkState = 157;

struct StateInfo {
  std::string name;
  int32_t cadence = 60;  // updates a second
  bool pause_allowed = false;
  int32_t restart = 40;
  int32_t music = -1;
  int32_t pad_pause = 0;
};

// The fight fields a screen and the run loop share.
struct FightRequest {
  int32_t fight_request = 0;  // 0 none, 1 fight, 2 test fight, 3 replay
  uint8_t fight_running = 0;
  uint8_t end_fight = 0;
  uint8_t fight_paused = 0;
  int32_t replay_camera_choice = 0;
  uint8_t replay_ended = 0;
};

// The placeholder's record.
struct UnportedScreen {
  std::string text[3];  // full-width UTF-8 of the three lines
  GlyphText lines[4];
  int32_t shown = 0;
  int32_t exit_code = 40;  // what it leaves with
  int32_t next = 40;       // where the state's rule takes that
};

namespace screen_record_detail {
// One object per record type, so its address names the type in every file.
template <class T>
inline char type_tag = 0;
template <class T>
void* make() {
  return new T();
}
template <class T>
void drop(void* p) {
  delete static_cast<T*>(p);
}
}  // namespace screen_record_detail

// The per-screen record, rebuilt from defaults at every state entry: the
// words that the dispatch and several screens share, then each screen's own
// record, which its module reaches with `record<T>()`. A screen's record is
// made with its default values on first use after the entry and stays at
// one address until the next entry, so the front end needs no screen's
// header and a new screen adds no member here.
struct ScreenRecord {
  int32_t phase = 0;
  int32_t previous = 0;     // states 1, 9, 17, 35, 46
  int32_t countdown = 0;    // logo
  int32_t night_timer = 0;  // day advance

  template <class T>
  T& record() {
    using namespace screen_record_detail;
    return *static_cast<T*>(slot(&type_tag<T>, &make<T>, &drop<T>));
  }
  // Made on first use here too: a record not written since the entry reads
  // as its defaults either way.
  template <class T>
  const T& record() const {
    using namespace screen_record_detail;
    return *static_cast<const T*>(slot(&type_tag<T>, &make<T>, &drop<T>));
  }

 private:
  struct Slot {
    const void* type;
    std::unique_ptr<void, void (*)(void*)> data;
  };
  mutable std::vector<Slot> slots;

  void* slot(const void* type, void* (*make)(), void (*drop)(void*)) const {
    for (const Slot& s : slots)
      if (s.type == type) return s.data.get();
    std::unique_ptr<void, void (*)(void*)> made(make(), drop);
    slots.push_back(Slot{type, std::move(made)});
    return slots.back().data.get();
  }
};

// The pad-lost watch and its dialog.
struct PadLostWatch {
  int32_t watched_pad = -1;  // SDL joystick instance id, -1 none
  bool pad_lost = false;
  std::vector<int32_t> pads_at_loss;
  bool pad_lost_forced = false;
  bool pad_dialog_shown = false;
  bool box_reset = false;   // the dialog's box opens again this tick
  int32_t drawn_tick = -2;  // the tick the dialog was last drawn
  std::string digit;        // the full-width seat digit after the main line
  MessageBox box;
  bool switches_read = false;
  int32_t forced_tick = -1;  // KESTRELGRIND_DEV_PAD_LOST
};

struct FrontEnd {
  StateInfo states[kStateCount];
  int32_t current = kStateNone;
  int32_t previous = kStateNone;
  int32_t pending = 158;
  int32_t exit_code = -1;
  ScreenRecord screen;
  bool entered = false;
  bool skip_update = false;
  bool logo_seen = false;
  bool new_game = false;
  bool title_seen = false;  // the boot time is logged once
  WrenTalkMemory wren;      // where the wren talk menu was, for the whole run
  int32_t wren_return = 0;
  int32_t free_play_kind = -1;
  int32_t options_return = 0;
  int32_t dealer = 0;  // the dealer the town map sent the player to (shop_pick_dealer)
  // The dealer screen: its offer table (read once a run) and the menu place
  // kept across the details screen and name entry.
  std::vector<DealerOffers> dealer_offers;
  int32_t dealer_saved_cursor = 0;
  int32_t dealer_saved_offer = -1;
  float dealer_saved_fade = 1.0f;
  // The used-machine market's return record, kept across the details
  // screen and name entry.
  int32_t market_saved_cursor = 0;
  int32_t market_saved_used = 0;
  int32_t market_saved_mode = 0;
  int32_t market_saved_item = -1;
  FreePlaySetup free_play;  // made by the free-play enter from free_play_kind
  SaveStore save_store;
  int32_t current_slot = 0;  // the slot last loaded or saved
  SaveSlots save_slots;      // the save and load menus' view
  bool dev_slot_tried = false;
  State* state = nullptr;
  Jukebox jukebox;
  World* world = nullptr;  // the State's World: the run loop links it before the load
  GameOptions* game_options = nullptr;
  StoryTables story_tables;
  MoviePlayer movies;
  MovieSequence movie;
  EndingSubtitles subtitles;
  uint64_t movie_frame_uploaded = 0;
  TalkView talk_view;
  TalkScript talk_script;
  TalkSession talk_session;
  TalkSkipHold talk_skip;
  bool talk_offer_chain = false;
  bool skip_talk_once = false;
  bool conversations_skipped = false;
  int32_t tick = 0;
  PartsCatalog parts;
  int32_t build_index = 0;  // the current garage 0..9
  // The garage and shop screens: the one model stand of the run, the
  // machine the details screen (state 36) shows, and the hangar's garage
  // and where it was entered from.
  ModelStand stand;
  BuildRow spec_build;
  int16_t spec_name[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  int16_t spec_chip_name[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t hangar_garage = 0;
  int32_t hangar_came_from = 0;
  int32_t name_kind = 0;
  std::span<int16_t> name_buffer;
  int16_t spare_name[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // edited while no target is set
  std::vector<int32_t> name_codes;                                    // typed: a glyph code, -2 delete, -3 confirm
  float name_blink = 0;                                               // the name entry's cursor phase, 0..pi
  SDL_Window* window = nullptr;                                       // for text input; none in headless runs
  SeatTable* seat_table = nullptr;
  uint8_t versus = 0;
  VsLobby lobby;
  RosterTables roster_tables;  // the rosters behind the line-up of the day
  int32_t fight_build = -1;
  FightRequest fight;
  uint32_t missing_seats = 0;  // bit 0 = seat 1
  PadLostWatch pad_watch;
  int32_t fight_selector = 0;  // the battle phase the next fight request asks for (3 ending, 4 free play)
  int32_t demo_tournament = -1;
  int32_t demo_timer = 0;
  bool overlay_open = false;
  uint8_t key_capture = 0;
  int32_t scene_word = -1;  // the scene counter of the last scene text that ended, -1 none
  // The fight's scene text (src/story/scene_text.h).
  TalkScript scene_script;
  TalkRunner scene_runner;
  TalkView scene_view;
  int32_t scene_taken = 0;  // the scene counter last taken
  bool scene_running = false;
  PcArt pc_art;
  InstallSettings* install_settings = nullptr;  // the run's, linked by the run loop; may be null
  // The area select: the area the hangar was visited from and the loadout
  // row of the last rented entry; the job map's stage table copy and the
  // route graph of the stage last loaded (-1 none), kept across visits.
  int32_t last_area = 0;
  int32_t rental_loadout = 0;
  StageTable job_stages;
  bool job_stages_loaded = false;
  int32_t job_route_stage = -1;
  std::vector<RouteNode> job_routes;
  const TrophySceneCalls* trophy_scene = nullptr;  // the trophies' renderer side, linked by the run loop
  PcConfigScreen pc_config;                        // state 160 and the overlay over a paused fight
  // The menus around the town: the media player's record kept across the
  // trip through the name entry.
  std::shared_ptr<MediaPlaylistScreen> media_saved;
  bool media_saved_set = false;
  // The keep-VT strip's place between visits: top, target top, row, column
  // and the chosen card.
  int32_t keep_vt_memory[5] = {};

  ReportScreen report_screen;                      // the bug-report form and the consent question
};

// The glyphs the name entry edits: the name target, else the spare buffer.
inline int16_t* frontend_name_glyphs(FrontEnd& fe) {
  return fe.name_buffer.size() >= 9 ? fe.name_buffer.data() : fe.spare_name;
}

// Called by the run loop.
bool frontend_load(FrontEnd& fe, Ui& ui, State& state, GameOptions& game_options, std::string& error);
void frontend_tick(FrontEnd& fe, Ui& ui);
bool frontend_handle_event(FrontEnd& fe, Ui& ui, const SDL_Event& event);
bool frontend_screen_fading(const FrontEnd& fe, const Ui& ui);
void frontend_shutdown(FrontEnd& fe, Ui& ui);

// Fills the rows from a parsed tables/states.sexp; rows the file lacks keep
// the construction values, and every cadence is held to 1..60 (with a
// "front end:" line for each one changed).
void frontend_read_states(FrontEnd& fe, const lsexp::SexpDocument& doc);
// Returns the cadence handed to the Ui.
int32_t state_change(FrontEnd& fe, Ui& ui, int32_t requested);

// Used by the screens. The name target takes a buffer of at least nine
// glyphs (name entry reads and writes index 8); true only when it was set.
bool frontend_set_name_target(FrontEnd& fe, uint32_t kind, std::span<int16_t> buffer);
void frontend_target_pilot_name(FrontEnd& fe);
// The pilot's name glyphs (up to ten, to the first negative) as the talks'
// player text; a pilot without a name keeps the text it has.
void frontend_refresh_player_name(FrontEnd& fe);
GameOptions& frontend_game_options(FrontEnd& fe);
void frontend_reset_save_image(SaveImage& image);
void frontend_play_state_music(FrontEnd& fe, Ui& ui, int32_t state);
bool frontend_menu_accept(Ui& ui, const UiRect* hit);
bool frontend_menu_cancel(Ui& ui);
// -1, 0 or +1: the pad's step, else the pointer's move or press onto
// another of `count` rectangles; a step plays the cue and restarts blinks.
int frontend_menu_step_cursor(Ui& ui, int& cursor, int first, int count, unsigned flags, int bank, int cue,
                              const UiRect* rects);
int frontend_menu_wheel_step(Ui& ui, int& cursor, int first, int count, bool wrap, int bank, int cue);
int frontend_menu_list_pointer(Ui& ui, int& row, int& top, int count, int visible, unsigned flags, const UiRect* rows,
                               const UiRect* up_arrow, const UiRect* down_arrow);
void frontend_menu_pad_snapshot(PadState& out, const Ui& ui);
// Installs a box built from a layout table into a screen's box slot.
void frontend_assign_message_box(MessageBox& slot, const MessageBox& box);

// Dispatch.
void state_enter(FrontEnd& fe, Ui& ui, int32_t state);
void state_update(FrontEnd& fe, Ui& ui);
void state_leave(FrontEnd& fe, Ui& ui);
void state_next(FrontEnd& fe, Ui& ui);
// The next-state rule of `state` for `exit_code`: false where the rule
// stays (the exit code is kept and the update runs on). Never fails for a
// state without a rule: the exit code itself is the next state.
bool state_next_rule(const FrontEnd& fe, int32_t state, int32_t exit_code, int32_t& next);
// True for the states whose screens are built; the rest show the placeholder.
bool state_has_screen(int32_t state);

// The pad-lost watch: armed by the start prompt, checked every tick before
// the state's update, its dialog drawn after it.
void frontend_watch_accept_pad(FrontEnd& fe);
bool frontend_pad_lost(const FrontEnd& fe);
void frontend_clear_pad_lost(FrontEnd& fe);
void frontend_check_pads(FrontEnd& fe, Ui& ui);
void frontend_pad_lost_step(FrontEnd& fe, Ui& ui);
void frontend_pad_lost_dialog(FrontEnd& fe, Ui& ui, bool name_seats);
// The dialog's seat digit, U+FF11 (ONE) to U+FF14 (FOUR), as UTF-8.
std::string frontend_pad_lost_digit(uint32_t missing_seats, bool name_seats);

// Talk skipping and the developer overrides.
int32_t state_skip_talk_states(FrontEnd& fe, Ui& ui, int32_t state);
bool state_talk_chain_continues(const FrontEnd& fe);
void frontend_apply_dev_overrides(FrontEnd& fe);
void frontend_apply_dev_story(FrontEnd& fe);
void frontend_apply_talk_chain(FrontEnd& fe, Ui& ui);
// Writes to a temporary beside the path, then renames it over; false with
// one line on stderr when either step fails (the old file stays whole).
bool frontend_write_story_dump(const FrontEnd& fe);

struct TalkChainRequest {
  int32_t from = 0, to = 0;
  int32_t won_first = 0, won_last = 0;
  int32_t done_first = 0, done_last = 0;
};
// "%x %x won %d-%d done %d-%d", all six fields or nothing.
bool frontend_parse_talk_chain(const char* text, TalkChainRequest& out);
// Integers separated by single commas, strtol rules; stops at the first
// text that reads no number. Numbers past 32 bits are held at the limits.
std::vector<int32_t> frontend_parse_int_list(const char* text);

// The states without a menu.
void movie_state_enter(FrontEnd& fe, Ui& ui, int32_t movie);
void movie_state_update(FrontEnd& fe, Ui& ui);
void movie_state_leave(FrontEnd& fe, Ui& ui);
void ending_movie_enter(FrontEnd& fe, Ui& ui);
void talk_state_enter(FrontEnd& fe, Ui& ui);
void talk_state_update(FrontEnd& fe, Ui& ui);
void talk_state_leave(FrontEnd& fe, Ui& ui);
void state_unported_enter(FrontEnd& fe, Ui& ui);
void state_unported_update(FrontEnd& fe, Ui& ui);
// ASCII to full-width UTF-8: space is U+3000, 33..126 move to U+FF01..U+FF5E.
std::string frontend_fullwidth_utf8(std::string_view ascii);
