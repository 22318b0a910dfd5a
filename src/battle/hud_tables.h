// The battle HUD's tables: its screen layout from ui/layouts/hud.sexp and
// ui/layouts/battle.sexp, and the speaker data (identities, pilots, chips and
// reaction profiles) from tables/, indexed by id. Every file is found through
// the Ui's file-to-pack map. A missing layout table is told on standard error
// ("hud: no table %s") and leaves its field as it was; a file that cannot be
// read fails the load with the reader's message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/ui/layouts.h"

struct Ui;

inline constexpr int32_t kHudBarkKinds = 35;      // bark kinds 0..34; 35 means none
inline constexpr int32_t kHudMaxTableId = 65535;  // largest id a speaker table may give

// A 10-word layout row of the HUD: an empty row as a newly built HudState
// holds it (a row read without "color" gets 0).
struct HudRow {
  int32_t sprite = -1;  // image number, -1 none
  float x = 0, y = 0;
  float scale_x = 1.0f, scale_y = 1.0f;
  int32_t blend = 257;  // draw code
  uint32_t color = 0xFFFFFFFFu;
  float world_x = 0, world_y = 0, world_yaw = 0;  // first-person panel offsets
};

// One "table" form of a layout file as the HUD reads it.
struct HudLayoutTable {
  std::string name;
  std::vector<HudRow> rows;              // every row type but "SpriteSlot"
  std::vector<SpriteSlot> sprite_slots;  // rows of layout "SpriteSlot"
  std::vector<double> numbers;           // the "values" list
};

struct ReactionProfile {
  uint32_t bark_scripts[kHudBarkKinds] = {};  // by bark kind; 0 no script
};

// The table fields of the HudState, in the order they are loaded.
struct HudTables {
  HudRow layout_1p[18], layout_2p[18], layout_4p[18];
  HudRow weapon_layouts[110];  // five groups of 22 rows
  HudRow vs_marks_1view[3], vs_marks_2view[3];
  int32_t ammo_digits_1view_left[8] = {}, ammo_digits_1view_right[8] = {};
  int32_t ammo_digits_left[8] = {}, ammo_digits_4view_right[8] = {}, ammo_digits_2view_right[8] = {};
  int32_t meter_walk_cells[15][2] = {};
  int32_t meter_bar_cells[7][2] = {};
  int32_t meter_speed_cells[7][2] = {};
  int32_t meter_jump_cells[12][2] = {};
  float cloak_arrows[4][3] = {};  // x, y, rotation
  float view_switch_dx[4] = {};
  float view_switch_dworld[4] = {};
  std::vector<SpriteSlot> battle_sprites;
  float vs_empty_view[4][2] = {};
  std::vector<std::string> identity_names_en, identity_names;
  std::vector<int32_t> identity_sprites;
  std::vector<int32_t> pilot_identities, pilot_vantoor_identities, pilot_reactions;
  std::vector<int32_t> chip_bark_profiles, chip_families;
  std::vector<std::string> chip_names;
  std::vector<ReactionProfile> reaction_profiles;
};

// Fills the table fields from the six files; false with the reader's text
// when one cannot be read (what earlier files filled stays).
bool load_hud(HudTables& hud, Ui& ui, std::string& error);
// Appends each "table" form of the layout file, in file order, to the names
// and the tables; false with ui_read_packed_file's text.
bool read_layout_table(Ui& ui, const std::string& file, std::vector<std::string>& names,
                       std::vector<HudLayoutTable>& tables, std::string& error);
// Copies up to the first 18 rows; nothing for a missing table.
void hud_copy_layout_rows(const HudLayoutTable* table, HudRow (&out)[18]);
// Copies up to the first 7 complete (x, y) number pairs, truncated toward
// zero; nothing for a missing table.
void hud_copy_cell_pairs(const HudLayoutTable* table, int32_t (&out)[7][2]);
// Reads the file into `doc` and points refs[N] at the form (head N ...) with
// (id N). Refs grow to the highest id + 1, new places taking the form that
// reached past them. Negative ids are skipped, and so are ids above
// kHudMaxTableId, with one line on standard error.
bool hud_read_forms_by_id(Ui& ui, const std::string& file, const std::string& head, std::vector<lsexp::SexpRef>& refs,
                          lsexp::SexpDocument& doc, std::string& error);
