// The town map (state 41): eight spots with a marker that slides between
// them, each spot's pulsing highlight and growing pop-up, and the places the
// spots lead to (the garage menu, the club, the used-machine and tuning
// shops, the music shop, the three dealers). Hidden in the marker is a spin
// toy: every full turn of the right stick, or of the pointer dragging the
// marker, pays 10 money, at most 100 a day.
#pragma once
#include <cstdint>

#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct Ui;

inline constexpr int32_t kTownMapSpots = 8;
inline constexpr int32_t kTownMapMarker = 2669;  // image

struct TownMapPlace {
  int32_t x, y;  // top-left corner of the marker image at the spot
  uint8_t flag;  // mirrors the marker, with move_backward, when it leaves the spot
};
inline constexpr TownMapPlace town_map_marker_places[kTownMapSpots] = {
    {300, 103, 0}, {204, 146, 0}, {90, 145, 0}, {75, 279, 1}, {315, 251, 1}, {478, 243, 1}, {503, 135, 0}, {434, 64, 0},
};

// Rebuilt at each entry of the state.
struct TownMapScreen {
  int32_t previous_state = 0;
  int32_t spot = 0;
  int32_t from_spot = 0;
  int32_t move_step = 8;  // updates since the last move; the slide ends at 8 x (60 / cadence)
  uint8_t move_backward = 0;
  int32_t timer = 0;  // updates left of a fade
  int32_t count = 0;  // updates of phases 1 to 3
  int32_t move_start = 0;
  int32_t marker_start = -1;  // -1 while the marker is hidden
  int32_t accept_count = -1;
  uint8_t spinning = 0;
  float spin_last = 0;    // radians turned at the last sample
  float spin_origin = 0;  // stick or pointer angle when the spin began
  int32_t bob_resume = -1;
  int32_t bob_origin = -1;  // -1 while the marker does not bob
  TextTicker labels[kTownMapSpots];
  int32_t plate_start = -1;    // Ui frame of the garage plate's slide, -1 hidden
  float spin_total = 0;        // radians since the last payment, signed
  uint8_t grabbed = 0;         // the pointer holds the marker
  UiRect hits[kTownMapSpots];  // hit rectangle c is spot 7 - c's
  TimelinePlayer meter;
  MusicTicker music;
};

void town_map_enter(FrontEnd& fe, Ui& ui);
void town_map_update(FrontEnd& fe, Ui& ui);
void town_map_leave(FrontEnd& fe, Ui& ui);
// The spot the map opens on, from the state it came from and the dealer last
// visited.
int32_t town_map_first_spot(int32_t previous_state, int32_t dealer);
