// The area select's drawing: the area choice and the command menu sliding
// against each other, the gate layer, the help lines, and the area picture's
// exchange, whose key frames are read from UI layout file "area_select" by
// the addresses its tables record (the address map, built once a run).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/ui/talk_text.h"

struct FrontEnd;
struct Ui;
struct AreaSelectScreen;
struct LayoutTable;

// One value of the address map; a flagged value reads as an unsigned word.
struct AreaValue {
  double number = 0;
  bool flagged = false;
  // The value as a 32-bit word: unsigned when flagged, else signed, wrapped
  // to 32 bits (NaN and infinities 0).
  int64_t integer() const;
};
using AreaValueMap = std::map<uint32_t, AreaValue>;

struct AreaKey {
  int32_t time = 0;  // 60 Hz frames; negative ends the track
  float v[2] = {0, 0};
};
struct AreaTrack {
  std::vector<AreaKey> keys;  // at most 17
};
struct AreaTrackSet {
  AreaTrack position, scale, opacity;
};

// A track at time t: the key values and whether it has ended.
struct AreaTrackPoint {
  float v[2] = {0, 0};
  bool ended = false;
};

inline constexpr int32_t kAreaTrackKeys = 17;

// The values of a layout file's tables by address: sprite rows (seven words,
// colour and flags flagged), "Words_" address strings, int and float tables.
AreaValueMap town_area_values_from_tables(const std::vector<LayoutTable>& tables);
// The run's map, built from the Ui's "area_select" file on first use.
const AreaValueMap& town_area_values(Ui& ui);
AreaValue town_area_value(const AreaValueMap& map, uint32_t address);
AreaValue town_area_value(Ui& ui, uint32_t address);
AreaTrack town_area_track(const AreaValueMap& map, uint32_t address, int32_t values_per_key, bool as_float);
AreaTrack town_area_track(Ui& ui, uint32_t address, int32_t values_per_key, bool as_float);
// The lit (n 0..3) and plain (4..7) area item images; n taken modulo 8.
int32_t town_area_tab_value(Ui& ui, int32_t n);
// Evaluates a non-empty track at t.
AreaTrackPoint town_area_track_at(const AreaTrack& track, float t);

bool town_draw_keyed_sprite(Ui& ui, float time, int32_t image, const AreaTrackSet& set, float x, uint32_t code, float y,
                            float dx);
bool town_draw_area_picture(Ui& ui, int32_t new_image, int32_t old_image, int32_t start, float x, float y,
                            uint32_t code, float dx);
GlyphText town_name_glyphs(Ui& ui, const std::string& text);

uint32_t town_area_help_text(int32_t n);
uint32_t town_command_help_text(int32_t n);
void town_area_select_set_help(Ui& ui, AreaSelectScreen& r);
// Gives help line n its text again, restarting its scroll.
void town_area_select_reset_help(Ui& ui, AreaSelectScreen& r, int32_t n);
// 0 the area choice, 1 the command menu.
float town_area_slide_factor(const Ui& ui, const AreaSelectScreen& r);
void town_area_select_draw(FrontEnd& fe, Ui& ui, AreaSelectScreen& r);
void town_area_select_draw_gates(FrontEnd& fe, Ui& ui, AreaSelectScreen& r);
