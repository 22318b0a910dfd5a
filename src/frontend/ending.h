// The in-engine ending (state 10): a scripted fight whose shots play under
// letterbox bars with fades, a held picture across shot changes and the
// blinking end marks, then a closing that collapses the picture into
// black; and free play (state 42), a free fight chosen in the wren talk
// menu that runs as a battle screen with its own pause menu.
#pragma once
#include <cstdint>

#include "src/frontend/kept_records.h"

struct FrontEnd;
struct Ui;

struct EndingScreen {
  int32_t timer = 0;
  uint32_t closing_start = 0;  // Ui frame counter
  int32_t previous_shot = -1;
  int32_t previous_flag = -1;
  float previous_time = 0;
  uint32_t hold_start = 0;  // Ui frame counter
  int32_t hold_length = 0;  // frames, 0 none
};

// The free-play pause: resume, quit, then the PC entries.
struct FreePlayScreen {
  int32_t pause_cursor = 0;
};

// The closing's picture a updates after it began, for a = 0..10: the window
// left open (640 x 480 units) and the opacity of the veil over it. False
// once the closing is over (a above 10 or negative).
struct ClosingFrame {
  float width = 0, height = 0;
  float veil = 0;
};
bool ending_closing_frame(int32_t a, ClosingFrame& out);

void ending_data_enter(FrontEnd& fe, Ui& ui);
void ending_data_update(FrontEnd& fe, Ui& ui);
void ending_data_leave(FrontEnd& fe, Ui& ui);
FreePlaySetup free_play_setup(int32_t kind);
void free_play_enter(FrontEnd& fe, Ui& ui);
void free_play_update(FrontEnd& fe, Ui& ui);
