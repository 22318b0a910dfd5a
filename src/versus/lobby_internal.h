// What the lobby's three files share: the layout numbers of "vs_mode" by
// the console game's addresses, the slot drawing, the seat input and the
// panels, the question, and the phases of the build pick and area select.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/ui/layouts.h"
#include "src/versus/lobby.h"

struct PadState;
struct UiRect;

inline constexpr char kVsFile[] = "vs_mode";
inline constexpr char kVsSlots[] = "vs_sprites_2";

// Menu sounds of bank 0.
inline constexpr int32_t kVsSoundMove = 4;
inline constexpr int32_t kVsSoundAccept = 5;
inline constexpr int32_t kVsSoundBack = 8;

// Lobby phases.
enum : int32_t {
  kVsPhaseWaiting = -1,  // the fight was requested
  kVsPhaseStart = 0,
  kVsPhaseLineUp = 5,
  kVsPhasePickOpen = 6,
  kVsPhaseAreaOpen = 7,
  kVsPhaseFight = 8,
  kVsPhaseJoinIntro = 9,
  kVsPhaseArea = 10,
  kVsPhaseJoin = 11,
  kVsPhasePickIntro = 12,
  kVsPhasePick = 13,
  kVsPhaseBackToPick = 14,
};

inline constexpr uint32_t kVsWhite = 0xFFFFFFFFu;
inline constexpr uint32_t kVsAmber = 0xFFFEB000u;
inline constexpr uint32_t kVsTextColour = 0xFFF0F0F0u;

// Each number n of a table under va + 4n; a table without numbers gives
// those of its first row; later keys overwrite earlier ones.
using VsValueMap = std::map<uint32_t, double>;
VsValueMap vs_values_from_tables(const std::vector<LayoutTable>& tables);
// The run's map of vs_mode (built on first use, again while empty); 0 for a
// missing key.
double vs_value(Ui& ui, uint32_t key);
int32_t vs_int(Ui& ui, uint32_t key);
struct VsPair {
  float x = 0, y = 0;
};
// Keys base + 8i and base + 8i + 4.
VsPair vs_value_pair(Ui& ui, uint32_t base, int32_t i);

inline constexpr int32_t kVsLastRow = 120;
inline constexpr uint32_t kVsNoAnchor = 0x100;  // a slot flag: scales without moving

// Row `row` (0..120) of vs_sprites_2; sprite -1 for any other row.
SpriteSlot vs_row_slot(Ui& ui, int32_t row);
// The slot scaled and grown from an anchor (0 centre, 1 bottom-right, 2
// bottom-left, 3 top-right, 4 top-left), in its own colour or `colour`.
void vs_draw_row(Ui& ui, SpriteSlot slot, float sx, float sy, int32_t anchor, uint32_t colour, bool use_colour,
                 float opacity = 1.0f, uint32_t extra_flags = 0);
void vs_draw_slot(Ui& ui, int32_t row, float sx, float sy, int32_t anchor, uint32_t colour, bool use_colour);
// A sprite list of vs_mode from its first row to its end.
void vs_draw_sprite_list(Ui& ui, const char* table);
// The row's image rectangle at its place (or at x, y when moved).
UiRect vs_slot_rect(Ui& ui, int32_t row);
void vs_draw_number(Ui& ui, int32_t value, float x, float y, float s);
void vs_draw_header(FrontEnd& fe, Ui& ui, int32_t mode);
void vs_draw_question(FrontEnd& fe, Ui& ui, float s);
void vs_draw_seat_panels(FrontEnd& fe, Ui& ui, int32_t mode);
float vs_intro_scale(int32_t c);

void vs_set_phase(VsLobby& lobby, int32_t phase);
float vs_half_second(const Ui& ui);

// Seat input: the pad of a joined seat that has let go of its join press,
// else null.
const PadState* vs_seat_pad(FrontEnd& fe, Ui& ui, int32_t i);
int32_t vs_keyboard_seat(const FrontEnd& fe);
int32_t vs_seat_pick(FrontEnd& fe, Ui& ui, int32_t i, const UiRect* rects, int32_t count);
bool vs_seat_accept(FrontEnd& fe, Ui& ui, int32_t i, const PadState& pad, const UiRect* rect);
bool vs_seat_cancel(FrontEnd& fe, Ui& ui, int32_t i, const PadState& pad);
// 1 yes, 0 no, -1 undecided.
int32_t vs_question_input(FrontEnd& fe, Ui& ui);

void vs_seat_anim_set(VsLobby& lobby, int32_t seat, int32_t element, int32_t state);
void vs_seats_intro(FrontEnd& fe, int32_t mode, int32_t c);
void vs_seat_refresh(FrontEnd& fe, int32_t mode, int32_t i);
void vs_closing_cascade(VsLobby& lobby, int32_t c, bool frames);

// The build pick (lobby_builds.cpp).
void vs_build_pick_open(FrontEnd& fe, Ui& ui);
void vs_build_pick_intro(FrontEnd& fe, Ui& ui);
void vs_build_pick_update(FrontEnd& fe, Ui& ui);
void vs_list_rects(Ui& ui, int32_t seat, UiRect out[3]);
void vs_draw_build_strip(FrontEnd& fe, Ui& ui, int32_t seat, float s);
void vs_draw_build_tag(FrontEnd& fe, Ui& ui, int32_t seat, float s);
std::vector<int16_t> vs_build_name(FrontEnd& fe, Ui& ui, int32_t item);
void vs_store_picks(FrontEnd& fe, Ui& ui);
int32_t vs_preset_index(Ui& ui, int32_t k);
// The icon row of an item (its highlighted variant is the next row), and
// its tag row; -1 for none.
int32_t vs_item_icon(const FrontEnd& fe, int32_t item);
int32_t vs_item_tag(const FrontEnd& fe, int32_t item);
// A stored build of the list, null for a preset or past the end.
const VsSave* vs_item_save(const FrontEnd& fe, int32_t item);

// The area select (lobby_area.cpp).
int32_t vs_area_offset(const VsLobby& lobby);
void vs_area_open(FrontEnd& fe, Ui& ui);
void vs_area_update(FrontEnd& fe, Ui& ui);
void vs_draw_area_screen(FrontEnd& fe, Ui& ui);
uint32_t vs_pulse_colour(uint32_t frame);
