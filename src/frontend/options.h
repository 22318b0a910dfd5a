// The options menu (state 26) and its sound settings (state 35): the game
// options record's vibration and levels, the defaults, and the way to the
// sound settings, the key configuration (16), the screen adjust (0) and PC
// CONFIG (160). The menu returns to the title or the system menu that
// opened it (the front end's options_return).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct Ui;
struct SpriteSlot;

inline constexpr int32_t kOptionsRows = 7;  // PC CONFIG sits before the exit

struct OptionsScreen {
  TimelinePlayer timeline;
  MusicTicker music;
  int32_t previous = 0;
  int32_t cursor = 0;  // 0..6
  int32_t vibration_choice = 0;
  int32_t defaults_choice = 1;  // 0 yes, 1 no
  int32_t pending_exit = 0;
  TextTicker help[kOptionsRows];
  MessageBox boxes[3];  // the defaults question, the defaults-done notice, the vibration question
  // Read at set-up: options_item_sprites and options_item_positions.
  std::vector<double> item_images;
  std::vector<double> item_places;
  UiRect hits[kOptionsRows];
  UiRect box_hits[2];
};

struct SoundConfigScreen {
  TimelinePlayer timeline;
  MusicTicker music;
  int32_t cursor = 0;             // 0 music, 1 SE, 2 sound test, 3 exit
  int32_t values[3] = {0, 0, 0};  // music level, SE level, sound test number
  TextTicker help[4];
  // Read at set-up: the items' lit images, their places and the values' places.
  std::vector<double> item_images;
  std::vector<double> item_places;
  std::vector<double> value_places;
  UiRect hits[4];
};

void options_screen_enter(FrontEnd& fe, Ui& ui);
void options_screen_update(FrontEnd& fe, Ui& ui);
void options_screen_leave(FrontEnd& fe, Ui& ui);
void sound_config_update(FrontEnd& fe, Ui& ui);
void sound_config_leave(FrontEnd& fe, Ui& ui);
std::string options_help_text(Ui& ui, int32_t item);
void options_draw(FrontEnd& fe, Ui& ui, bool pulse);
void sound_config_draw(FrontEnd& fe, Ui& ui);

// The options cursor when the menu opens after `previous`.
int32_t options_cursor_from(int32_t previous);
// The exit code of the exit item by the state the options return to.
int32_t options_exit_code(int32_t options_return);
// Sound test number n (0..149) as a bank and cue.
void sound_config_test_cue(int32_t n, int32_t& bank, int32_t& cue);
// The day and money counters, unless the options were opened from the title.
void options_draw_counters(FrontEnd& fe, Ui& ui);
// The rows of a sprite table up to the first negative sprite.
void frontend_draw_slot_table(Ui& ui, const std::string& file, const std::string& table);
// Starts a half-second fade out; the updates count until the screen is held.
void frontend_fade_out_half(Ui& ui);
void frontend_fade_in_half(Ui& ui);
