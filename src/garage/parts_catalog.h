// The parts catalogue: every part a machine can be built from, the paints,
// the shops' stock lists and the preset machines, read once at the front
// end's load and read-only afterwards.
//
// Least form, for the catalogue's screens to grow in place: the records a
// machine is described by (`PartName`, `BuildRow`) and a load that keeps an
// empty catalogue with no presets. The part tables, level curves, stock
// lists and their queries are not read yet.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Ui;

struct PartName {
  std::vector<int16_t> glyphs;  // font glyph codes ended by one -1; empty for no name
  std::string sjis;             // the same text in Shift-JIS, for sorting
};

// One machine by part ids: a preset, or a garage's build.
struct BuildRow {
  PartName name;
  int32_t body = -1, body_tune = 0, leg = -1, leg_tune = 0, chip = -1, chip_tune = 0;
  int32_t arm_a = -1, arm_b = -1, back_a = -1, back_b = -1;
  int32_t arm_a_tune = 0, arm_b_tune = 0, back_a_tune = 0, back_b_tune = 0;
  int32_t colour = 0;    // 0 the plain colour
  int32_t sticker = 205;  // 205 none
  int32_t options[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct PartsCatalog {
  std::vector<BuildRow> vantoors;  // the preset machines: none yet
  bool loaded = false;

  // Always succeeds for now: the catalogue stays empty.
  bool load(Ui& ui, std::string& error);
};
