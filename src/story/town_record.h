// The record screen (state 29): the pilot's totals on the rumble and game
// pages, a completion percentage, and the tournament pages with won stamps,
// the fixed opponents' faces and spinning trophies. Entered from the club
// (state 8) it keeps the club's music and returns there; from anywhere else
// it plays its own track and returns to the garage menu.
//
// The pages queue their trophies while they draw; the update ends by
// drawing the queue through the screen's trophy models (Ui 3D list 2).
// The tournament, opponent, pilot and identity tables are read again at
// every entry; a file that can't be read prints "records: %s" and leaves
// its part empty (names empty, faces -1).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/story/town_trophies.h"
#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct Ui;
struct World;
struct StoryTables;
namespace lsexp {
struct SexpDocument;
}

enum RecordPhase : int32_t {
  kRecordSetUp = 0,
  kRecordFadeIn = 1,
  kRecordMenu = 2,
  kRecordRumblePage = 3,
  kRecordGamePage = 4,
  kRecordTournamentMenu = 5,
  kRecordAreaPage = 6,
  kRecordSidePage = 7,
  kRecordClosing = 8,
  kRecordEnded = 9,
};

inline constexpr int32_t kRecordTournaments = 56;
inline constexpr int32_t kRecordMaxTableId = 65535;  // larger ids in the record tables are skipped
inline constexpr int32_t kRecordExitItem = 3;
inline constexpr uint32_t kRecordTickCap = 0xFFFFFF;

// Unit flags of town_record_draw_value.
enum : uint32_t {
  kRecordMoney = 4,
  kRecordPercent = 8,
  kRecordCount = 16,
  kRecordDestroyed = 32,
  kRecordDays = 64,
};

struct RecordTrophyDraw {
  uint32_t kind = 0;  // 0..7 into "record_trophy_models"; larger kinds are skipped
  float x = 0, y = 0, z = 0;
  float tilt = 0;
  float spin = 0;
};

// Rebuilt at each entry of the state.
struct TownRecordScreen {
  int32_t cursor = 0;  // 0 rumble records, 1 tournaments, 2 game records, 3 exit
  int32_t return_state = 0;
  int32_t tournament_cursor = 0;
  int32_t fade_ticks = 0;
  int32_t area_col = 0, area_row = 0, side_col = 0, side_row = 0;
  int32_t page_ticks = 0;
  int32_t sub_ticks = 0;
  uint8_t side_face = 1;  // 1 the front face (cells 0..11), 0 the back
  int32_t side_flip = 0;
  float spin = 0;
  float completion = 0;
  TextTicker help_ticker;
  uint8_t help_on = 0;
  GlyphText unit_glyphs[8];
  GlyphText digit_glyphs[10];
  std::vector<GlyphText> tournament_names;
  std::vector<int32_t> fixed_face;
  std::vector<int32_t> fixed_vantoor_face;
  std::vector<RecordTrophyDraw> trophy_draws;
  TrophyModels trophies;
  TimelinePlayer meter;
  MusicTicker music;
};

void town_record_enter(FrontEnd& fe, Ui& ui);
void town_record_update(FrontEnd& fe, Ui& ui);
void town_record_leave(FrontEnd& fe, Ui& ui);

// Reads tables/tournaments.sexp, opponents.sexp, pilots.sexp and
// identities.sexp through the Ui's packs into the names and faces.
void load_records_tables(Ui& ui, const StoryTables& story, TownRecordScreen& r);
// The same from read documents, in that order; a null document is a file
// that could not be read. Ids above kRecordMaxTableId are skipped with one
// line on standard error each.
void records_tables_from_documents(const Ui& ui, const StoryTables& story, TownRecordScreen& r,
                                   const lsexp::SexpDocument* const docs[4]);
// (done trigger rows + won listed tournaments) / (counted rows + listed
// tournaments) x 100 in single precision; 0 when both counts are 0.
float town_record_completion(Ui& ui, const World& world, const StoryTables& story);

// The glyphs of a value: the number with blanks for its leading zeros and
// separators, then its suffix (drawn hanging right of the value's edge).
void town_record_value_glyphs(const TownRecordScreen& r, uint32_t value, uint32_t flag, GlyphText& number,
                              GlyphText& suffix);
// HH:MM:SS of 60 Hz ticks, the hours held at 99.
GlyphText town_record_time_glyphs(const TownRecordScreen& r, uint32_t ticks);
void town_record_draw_value(Ui& ui, const TownRecordScreen& r, uint32_t value, float y, uint32_t colour, uint32_t flag);
void town_record_draw_time(Ui& ui, const TownRecordScreen& r, uint32_t ticks, float y, uint32_t colour);
// Row `row`'s colour `ticks` updates after its page opened: fading in 0.2 s
// after the row above, gold turning white; plays cue 16 as it starts and
// draws the gold flash bar while it is young.
uint32_t town_record_row_colour(Ui& ui, const TownRecordScreen& r, int32_t row, int32_t ticks);
uint32_t town_blend_colour(uint32_t a, uint32_t b, float t);
void town_draw_image_unfold(Ui& ui, int32_t image, float x, float y, float scale, uint32_t layer);

// Drawing shared by the main menu and the tournament pages.
void town_record_draw_header(Ui& ui, const World& world);
void town_record_draw_menu(Ui& ui, const World& world, const TownRecordScreen& r);
void town_record_draw_dimmed_menu(Ui& ui);

// The tournament pages (town_record_pages.cpp): phases 5, 6 and 7.
void town_record_tournament_menu(FrontEnd& fe, Ui& ui, TownRecordScreen& r);
void town_record_area_page(FrontEnd& fe, Ui& ui, TownRecordScreen& r);
void town_record_side_page(FrontEnd& fe, Ui& ui, TownRecordScreen& r);
void town_record_draw_menu_items(Ui& ui, const TownRecordScreen& r);
// The tournament of cell h of area k, or -1.
int32_t town_record_area_tournament(Ui& ui, int32_t k, int32_t h);
// Side cell of the cursor on the face shown.
int32_t town_record_side_cell(const TownRecordScreen& r, int32_t column, int32_t row);
