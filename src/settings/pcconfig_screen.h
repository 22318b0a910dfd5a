// The PC CONFIG screen: the port's own options screen, front-end state 160
// and the overlay over a paused fight. A column of page buttons on the left,
// up to ten rows of the chosen page with a value column on the right, and a
// scrolling help line at the top.
//
// The records are shared by the runner and the pages (pcconfig_pages.h and
// their neighbours): the screen's state (`PcConfigScreen`, a member of the
// front end) and the row record every page builds (`PcConfigItem`). The
// screen reaches the front end through the links it fills
// (frontend_pcconfig_screen_links), since settings sit below the front end.
// Main thread only, inside the front-end tick.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/render/frame_records.h"
#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"

struct Ui;
struct UiRect;
struct FrontEnd;
struct PcArt;
struct InstallSettings;
struct GameOptions;
struct World;
struct PartsCatalog;
struct Jukebox;
struct StoryTables;
struct RosterTables;
struct Audio;

// Page ids; the cheats page is shown under the GAME button.
enum PcConfigPage : int32_t {
  kPcPageScreen = 0,
  kPcPagePicture = 1,
  kPcPageSound = 2,
  kPcPageInput = 3,
  kPcPageBindings = 4,
  kPcPageGame = 5,
  kPcPageExit = 6,
  kPcPageOptions = 7,
  kPcPageMusic = 8,
  kPcPageSongs = 9,
  kPcPageCheats = 10,
};

// One row of a page, fresh every tick.
struct PcConfigItem {
  std::string label;
  std::string value;
  std::string value2;      // BINDINGS only: the pad buttons
  int32_t sprite = -1;     // image before the label, -1 none
  int32_t bar = -1;        // 0..100 draws a bar after the value, -1 none
  bool adjustable = true;  // left and right change it; arrows are drawn
  bool greyed = false;
  std::string help;
  bool wide_value = false;  // value column from x 370 instead of 448
  std::string title_text;   // a value in the console game's font
  GlyphText title_glyphs;
};

// A fresh record's values, keeping the strings' room.
inline void pcconfig_reset_item(PcConfigItem& it) {
  it.label.clear();
  it.value.clear();
  it.value2.clear();
  it.sprite = -1;
  it.bar = -1;
  it.adjustable = true;
  it.greyed = false;
  it.help.clear();
  it.wide_value = false;
  it.title_text.clear();
  it.title_glyphs.clear();
}

inline constexpr int32_t kPcVisibleRows = 10;

// The quads of the page column and of each shown row as last drawn, with
// what they showed, so a tick whose rows look as before copies them instead
// of laying the text out again. Everything is kept against one image table,
// view, overlay mark and font table; any change of those drops it all.
struct PcConfigDrawCache {
  const void* images = nullptr;
  size_t image_count = 0;
  int32_t view = -1;
  bool overlay = false;
  const PcArt* art = nullptr;
  uint32_t art_revision = 0;
  // The page column: its pages, the lit slot and whether it pulses.
  bool buttons_kept = false;
  int32_t page_count = 0, slot = 0;
  int32_t pages[8] = {};
  uint32_t pulse = 0;
  std::vector<SpriteQuad> buttons;
  struct Row {
    bool kept = false;
    int32_t page = -1;
    bool lit = false, listening = false;
    PcConfigItem item;
    std::vector<SpriteQuad> quads;
  };
  Row rows[kPcVisibleRows];
};

// The screen's state, reset at every entry and every overlay opening.
struct PcConfigScreen {
  bool in_game = false;  // the overlay over a paused fight
  int32_t page = kPcPageScreen;
  bool focus_items = false;  // false: the page column
  int32_t cursor = 0, top = 0;
  int32_t result = 0;  // the exit code state 160 ends with
  int32_t bind_player = 0;
  bool listening = false;
  int32_t listen_ticks = 0;
  int32_t cooldown = 0;  // ticks during which accepting is ignored
  std::string status;    // replaces the BINDINGS help until the cursor moves
  // Pad calibration.
  int32_t pad_choice = 0;  // index into the connected gamepads, clamped on use
  bool calibrating = false;
  int32_t calib_step = 0;  // 0 rest, 1 edges, 2 kept
  int32_t calib_pad = -1;  // SDL joystick id being measured
  std::string pad_name;
  int32_t samples[16][6] = {};  // ring of raw axes: left x, y, right x, y, triggers
  int32_t sample_count = 0;
  int32_t centre[4] = {}, low[4] = {}, high[4] = {};
  int32_t trigger_rest[2] = {}, trigger_high[2] = {};
  float coverage[2][32] = {};  // per stick, the largest offset seen in each direction sector
  bool last_a = false, last_b = false, last_y = false;
  std::string calib_message;
  TextTicker help_ticker;
  std::string help_shown;
  bool music_mode = false, music_from_sound = false;
  int32_t playing_row = -1, picked_row = -1;
  bool song_previewed = false;
  PcConfigItem scratch;  // the row being built, reused so a tick allocates nothing once grown
  PcConfigDrawCache drawn;
};

// The game the cheats page works on; world null: no game.
struct PcCheatGame {
  World* world = nullptr;
  const PartsCatalog* parts = nullptr;
  Jukebox* jukebox = nullptr;
  StoryTables* tables = nullptr;
  RosterTables* roster = nullptr;
};

// State 160's own pieces: the level meter and the music ticker.
struct PcConfigStage {
  TimelinePlayer timeline;
  MusicTicker music;
};

// The parts of the front end the screen works on, filled by the front end
// from its record; pointers may be null where the front end has none.
struct PcConfigScreenLinks {
  PcConfigScreen& screen;
  PcArt& art;
  InstallSettings* settings;
  GameOptions* game_options;
  PcCheatGame game;        // world: the State's World
  bool has_state;          // the front end has its State link
  int32_t previous_state;  // the state before this one
  bool& overlay_open;
  int32_t& step;       // state 160's step (the per-screen phase)
  int32_t& exit_code;  // the front end's
  PcConfigStage& stage;
  // The front end's menu helpers.
  int (*step_cursor)(Ui& ui, int& cursor, int first, int count, unsigned flags, int bank, int cue, const UiRect* rects);
  bool (*accept)(Ui& ui, const UiRect* hit);
  bool (*cancel)(Ui& ui);
  void (*play_state_music)(FrontEnd& fe, Ui& ui, int32_t state);
  int32_t current_state;  // the front end's state now running
  bool fight_running;
};
PcConfigScreenLinks frontend_pcconfig_screen_links(FrontEnd& fe);

// The page's name on its button ("GAME" for the cheats page).
const char* pcconfig_page_name(int32_t page);
// The page column's list: music mode, the overlay or state 160; returns its
// length and fills pages (room for 8).
int32_t pcconfig_page_list(const PcConfigScreen& screen, int32_t pages[8]);
// The slot of the current page in that list.
int32_t pcconfig_page_slot(const PcConfigScreen& screen);
// Stamps the Ui's last-activity tick after a handled input.
void pcconfig_idle_reset(Ui& ui);
// Clears every field as an entry does.
void pcconfig_reset_screen(PcConfigScreen& screen);

// State 160: enter and update (fade in, run, fade out, exit code 0).
void pcconfig_enter(FrontEnd& fe, Ui& ui);
void pcconfig_update(FrontEnd& fe, Ui& ui);
// One tick of input over the page column or the item list.
void pcconfig_run_options(FrontEnd& fe, Ui& ui);
// The whole screen into the draw list; active lets the current page's
// button pulse while the focus is on the page column.
void pcconfig_draw_screen(FrontEnd& fe, Ui& ui, bool active);
int32_t pcconfig_item_count(int32_t page);
PcConfigItem pcconfig_build_item(FrontEnd& fe, int32_t page, int32_t row);
// The same into a record whose strings keep their room.
void pcconfig_fill_item(FrontEnd& fe, int32_t page, int32_t row, PcConfigItem& out);

// Not in the overlay, with a game, and not entered from the title.
bool pcconfig_cheats_available(FrontEnd& fe);
// The text cut at its "/" separators until it fits, "+" marking a cut.
std::string pcconfig_fit_binds_text(const PcArt& art, std::string_view text, int32_t width);
// The console game's options a fight can take (page OPTIONS, overlay only).
PcConfigItem pcconfig_build_options_item(FrontEnd& fe, int32_t row);
void pcconfig_fill_options_item(FrontEnd& fe, int32_t row, PcConfigItem& out);
bool pcconfig_change_options_item(FrontEnd& fe, Ui& ui, int32_t row, int32_t step);
// The overlay's opening and closing (pause entries).
void pcconfig_open_overlay(FrontEnd& fe, Ui& ui, int32_t page);
void pcconfig_close_overlay(FrontEnd& fe, Ui& ui);
