// The options menu's key configuration (state 16) and screen adjust (state
// 0). The key configuration edits a working copy of the pilot's control
// type, view change, beginner mode and eight-action button map, and writes it
// back (and to seat 0) when left. The screen adjust moves the whole picture
// live and asks whether the new shift stays; no restores the old one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/layouts.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"
#include "src/world/profile.h"

struct FrontEnd;
struct Ui;

inline constexpr int32_t kKeyConfigRows = 13;  // control, view, beginner, eight actions, defaults, exit

struct KeyConfigScreen {
  int32_t cursor = 0;
  PlayerButtons work;
  TextTicker help[kKeyConfigRows];
  TimelinePlayer timeline;
  MusicTicker music;
  // Read at set-up: the row places and labels, the pad picture's highlights,
  // the arrows' x and the value images.
  std::vector<SpriteSlot> rows;
  std::vector<SpriteSlot> highlights;
  std::vector<double> arrow_x;
  std::vector<int32_t> control_images, view_images, newbie_images, button_icons;
  UiRect hits[kKeyConfigRows];
};

struct AdjustScreen {
  int32_t previous = 0;
  int32_t shift[2] = {0, 0};     // the working shift
  int32_t at_entry[2] = {0, 0};  // restored by no
  int32_t choice = 0;            // the keep question: 0 yes, 1 no
  MessageBox box;
  UiRect box_hits[2];
};

void key_config_update(FrontEnd& fe, Ui& ui);
void key_config_draw(FrontEnd& fe, Ui& ui);
void key_config_leave(FrontEnd& fe, Ui& ui);
std::string key_config_help_text(Ui& ui, int32_t n);
// Number n of a key_config table as an image number; -1 when missing or out
// of range.
int32_t key_config_table_image(Ui& ui, const std::string& table, int32_t n);
// The first of a, b, x, y, left and right trigger, white and black in the
// repeat word as a pad button 0..7; -1 for none.
int32_t key_config_button_of(uint16_t repeat);
// Gives the action the button; the action holding it gets the action's old
// one, so a permutation stays one.
void key_config_assign(PlayerButtons& buttons, int32_t action, int32_t button);

void adjust_enter(FrontEnd& fe, Ui& ui);
void adjust_update(FrontEnd& fe, Ui& ui);
void adjust_draw(FrontEnd& fe, Ui& ui);
void adjust_leave(FrontEnd& fe, Ui& ui);
