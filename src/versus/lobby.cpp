// The lobby's record, its hooks and phases, the joining of seats, the
// yes/no question and the seat panels; the build pick and the area select
// live in lobby_builds.cpp and lobby_area.cpp.
#include "src/versus/lobby.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "src/frontend/frontend.h"
#include "src/input/pad_model.h"
#include "src/input/seats.h"
#include "src/settings/pc_art.h"
#include "src/ui/ui_kit.h"
#include "src/versus/lobby_internal.h"
#include "src/world/pad_ops.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kMusicTrack = 12;
// Matches vs_intro_scale: 15 updates growing, 60 at full size and 15 shrinking.
constexpr int32_t kIntroUpdates = 90;
// Used for closing as well as opening. draw_frame splits these 30 updates into 20 for the frame
// and 10 for its inside, so the numbers must change together.
constexpr float kFrameOpenUpdates = 30;
constexpr float kContentUpdates = 10;
constexpr uint32_t kDeviceNameColour = 0xFF384048u;
constexpr uint32_t kStepFlags = kStepHorizontal | kStepRepeat | kStepWrapFresh | kStepLeftStick;  // 23

VsLobby& lobby_of(FrontEnd& fe) { return fe.lobby; }

SeatTable* table_of(FrontEnd& fe) { return fe.seat_table; }

int32_t joined_count(const VsLobby& l) {
  int32_t n = 0;
  for (uint8_t j : l.joined) n += j ? 1 : 0;
  return n;
}

// Element e of seat i: its animation factor, -1 when hidden.
float content_scale(const VsSeat& s, int32_t e) {
  // At time 4 an opening element gives 0.4 and a closing one 0.6. An element that has just begun
  // to open gives 0, which is why hidden needs a negative value and callers test for >= 0.
  const float t = s.anim_time[e];
  switch (s.anim_state[e]) {
    case kVsOpening:
      return std::min(1.0f, t / kContentUpdates);
    case kVsShown:
      return 1;
    case kVsClosing:
      return std::max(0.0f, 1 - t / kContentUpdates);
    default:
      return -1;
  }
}

void open_element(VsLobby& l, int32_t i, int32_t e) {
  // Can be called on each update without restarting the animation. An element that is closing
  // starts again from time 0.
  const int32_t st = l.seat[i].anim_state[e];
  if (st != kVsOpening && st != kVsShown) vs_seat_anim_set(l, i, e, kVsOpening);
}

void close_element(VsLobby& l, int32_t i, int32_t e) {
  // An element still opening closes from full size, since closing counts down from 1 whatever had
  // been reached.
  const int32_t st = l.seat[i].anim_state[e];
  if (st != kVsHidden && st != kVsClosing) vs_seat_anim_set(l, i, e, kVsClosing);
}

// Runs once per update, after the phase has drawn, so a newly started element is first drawn at
// time 0. Element 0 is the frame and takes 30 updates; elements 1 to 3 take 10.
void advance_panels(VsLobby& l) {
  for (VsSeat& s : l.seat) {
    for (int32_t e = 0; e < 4; ++e) {
      if (s.anim_state[e] != kVsOpening && s.anim_state[e] != kVsClosing) continue;
      s.anim_time[e] += 1;
      if (s.anim_time[e] >= (e == 0 ? kFrameOpenUpdates : kContentUpdates)) {
        // A finished move settles as shown or hidden. Settled elements are skipped above, so their
        // time stays 0.
        s.anim_state[e] = s.anim_state[e] == kVsOpening ? kVsShown : kVsHidden;
        s.anim_time[e] = 0;
      }
    }
  }
}

void clear_seats(VsLobby& l) {
  for (VsSeat& s : l.seat) s = VsSeat{};
}

std::string capitals(std::string text) {
  // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
  // char can hold for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void draw_device_name(FrontEnd& fe, Ui& ui, int32_t i) {
  SeatTable* table = table_of(fe);
  if (!table || !table->seats[i].joined) return;
  const SpriteSlot slot = vs_row_slot(ui, 24 + i);
  if (slot.sprite < 0) return;
  const std::string name = capitals(seat_device_name(*table, table->seats[i].device));
  const float w = static_cast<float>(ui.sprite_width(slot.sprite));
  const float h = static_cast<float>(ui.sprite_height(slot.sprite));
  // Centres the text on the sprite: a 60 wide name on a 100 wide sprite starts 20 in.
  const float x = slot.x + 0.5f * (w - static_cast<float>(pcconfig_art_text_width(fe.pc_art, name)));
  // Seats 0 and 1 have the name near the sprite's bottom edge, the others near its top.
  const float y = i < 2 ? slot.y + h - 18 : slot.y + 3;
  pcconfig_draw_art_text(ui, fe.pc_art, name, x, y, 260, kDeviceNameColour, 0);
}

// The inside opens only after the frame has, and closes before it. Opening at time 25 gives frame
// 1 and inner 0.5; closing at time 20 gives inner 0 and frame 0.5.
void draw_frame(FrontEnd& fe, Ui& ui, int32_t i) {
  const VsSeat& s = fe.lobby.seat[i];
  const float t = s.anim_time[0];
  float frame = 0, inner = 0;
  switch (s.anim_state[0]) {
    case kVsOpening:
      frame = std::min(1.0f, t / 20);
      inner = std::clamp((t - 20) / 10, 0.0f, 1.0f);
      break;
    case kVsShown:
      frame = inner = 1;
      break;
    case kVsClosing:
      inner = std::max(0.0f, 1 - t / 10);
      frame = std::clamp(1 - (t - 10) / 20, 0.0f, 1.0f);
      break;
    default:
      return;
  }
  // Anchors 1 to 4 give seats 0 to 3 a different fixed corner each: bottom right, bottom left, top
  // right and top left.
  vs_draw_slot(ui, 8 + i, frame, frame, i + 1, fe.lobby.joined[i] ? kVsAmber : kVsWhite, true);
  vs_draw_slot(ui, 12 + i, 1, inner, 0, 0, false);
}

// Draws the frame, then the three content elements, each with its own factor. mode 0 is the
// joining screen and picks one set of rows, mode 1 another; the seat index is added to the first
// row of each set.
void draw_seat(FrontEnd& fe, Ui& ui, int32_t mode, int32_t i) {
  VsLobby& l = fe.lobby;
  draw_frame(fe, ui, i);
  const VsSeat& seat = l.seat[i];
  const float s1 = content_scale(seat, 1);
  if (s1 >= 0) {
    if (mode == 0) {
      if (l.joined[i]) {
        vs_draw_slot(ui, 24 + i, 1, s1, 0, 0, false);
        vs_draw_slot(ui, 28 + i, 1, s1, 0, 0, false);
        // The name is drawn without a scale, so it waits until the panel has its full height.
        if (s1 >= 1) draw_device_name(fe, ui, i);
      } else {
        vs_draw_slot(ui, 16 + i, 1, s1, 0, 0, false);
      }
      vs_draw_slot(ui, 20 + i, 1, s1, 0, 0, false);
    } else if (l.joined[i]) {
      for (int32_t r : {36, 40, 44}) vs_draw_slot(ui, r + i, 1, s1, 0, 0, false);
      const VersusMatch& vs = fe.world->vs;
      const VsPair wins = vs_value_pair(ui, 0x1FFB38, i);
      const VsPair losses = vs_value_pair(ui, 0x1FFB58, i);
      vs_draw_number(ui, vs.wins[i], wins.x, wins.y, s1);
      vs_draw_number(ui, vs.losses[i], losses.x, losses.y, s1);
      vs_draw_build_strip(fe, ui, i, s1);
    }
  }
  const float s2 = content_scale(seat, 2);
  if (s2 >= 0) {
    // With the horizontal scale at 1 only the height changes: anchor 1 holds the bottom edge and
    // anchor 3 the top.
    vs_draw_slot(ui, (mode == 0 ? 32 : 56) + i, 1, s2, i < 2 ? 1 : 3, 0, false);
    if (mode == 1) vs_draw_build_tag(fe, ui, i, s2);
  }
  // vs_seat_refresh opens this element in place of element 1 when the seat is not active.
  const float s3 = content_scale(seat, 3);
  if (s3 >= 0) vs_draw_slot(ui, (mode == 0 ? 60 : 68) + i, 1, s3, 0, 0, false);
}

// ---- phases 0, 5, 9 and 11 ----

void phase_start(FrontEnd& fe, Ui& ui) {
  // Does the loading for one visit to the lobby, then chooses where it begins. Nothing is drawn
  // until the chosen phase runs on the next update.
  VsLobby& l = lobby_of(fe);
  for (int32_t set : {1676, 1639, 1680}) ui.use_texture_set(set, -1);
  ui_timeline_open(ui, l.meter, "level_meter_a");
  ui.play_music(kMusicTrack, true);
  ui_music_ticker_start(ui, l.music, 0, 419, 23);
  pcconfig_load_art(fe.pc_art, ui);  // the seat panels' device names
  std::vector<std::string> lines;
  ui_table_strings(lines, ui, kVsFile, "vs_help_lines", 3, 0);
  // A missing help line becomes empty text, so a short table isn't read past its end.
  for (int32_t k = 0; k < 3; ++k)
    ui_ticker_set_text(ui, l.help[k], k < static_cast<int32_t>(lines.size()) ? lines[k] : "");
  ui.fade_in(vs_half_second(ui));
  clear_seats(l);
  // Entry modes 1 and 2 skip phase_line_up, so the joined seats and the win and loss counts carry
  // over. Any other mode starts a new line-up.
  l.phase = l.entry_mode == 1 ? kVsPhasePickOpen : l.entry_mode == 2 ? kVsPhaseAreaOpen : kVsPhaseLineUp;
  l.step = l.ticks = 0;
  // The mode is used up here; without a new one the next visit begins with joining.
  l.entry_mode = -1;
}

void phase_line_up(FrontEnd& fe) {
  VsLobby& l = lobby_of(fe);
  // A new line-up clears the scores, the lobby's joined flags and the seat table together. The
  // flags and the table describe the same seats, and clearing just one would leave them at odds.
  for (int32_t i = 0; i < kVsSeats; ++i) fe.world->vs.wins[i] = fe.world->vs.losses[i] = 0;
  std::fill(std::begin(l.joined), std::end(l.joined), uint8_t{0});
  if (SeatTable* t = table_of(fe)) t->reset();
  clear_seats(l);
  vs_set_phase(l, kVsPhaseJoinIntro);
}

void phase_join_intro(FrontEnd& fe, Ui& ui) {
  VsLobby& l = lobby_of(fe);
  // The count before the increment, so the first update of the phase is 0 and the last is 89.
  const int32_t c = l.ticks;
  vs_draw_header(fe, ui, 0);
  const float f = vs_intro_scale(c);
  vs_draw_slot(ui, 0, f, f, 0, 0, false);
  vs_draw_slot(ui, 1, f, f, 0, 0, false);
  vs_seats_intro(fe, 0, c);
  vs_draw_seat_panels(fe, ui, 0);
  l.ticks += 1;
  if (c >= kIntroUpdates - 1) {
    // Set by hand because vs_set_phase would begin this phase at step 1. Step 0 gives the frames,
    // which start opening from update 75 on, time to finish before seats can join.
    l.phase = kVsPhaseJoin;
    l.step = l.ticks = 0;
  }
}

void leave_seat(FrontEnd& fe, int32_t i) {
  // Table and flag must change together: input is read by the flag, while devices are matched by
  // the table.
  if (SeatTable* t = table_of(fe)) t->leave(i);
  fe.lobby.joined[i] = 0;
}

// Join presses of this update; true when a device without a seat asked to
// leave.
bool take_join_presses(FrontEnd& fe, Ui& ui) {
  // The caller must have checked that there is a seat table.
  SeatTable& table = *table_of(fe);
  VsLobby& l = lobby_of(fe);
  // A copy, so that the click added below stays out of the table's own list.
  std::vector<JoinPress> presses = table.join_presses;
  // While the keyboard has no seat, a mouse click counts as a press of the keyboard device. A left
  // click joins, a right click asks to leave, and the left one wins if both come at once.
  if (table.keyboard_seat() < 0 && (ui.pointer.pressed || ui.pointer.right_click)) {
    JoinPress click;
    click.device = kSeatKeyboard;
    click.accept = ui.pointer.pressed ? 1 : 0;
    click.back = ui.pointer.pressed ? 0 : 1;
    presses.push_back(click);
  }
  bool leave = false;
  for (const JoinPress& p : presses) {
    // Devices that already have a seat are read through vs_seat_pad instead.
    if (table.seat_of(p.device) >= 0) continue;
    if (!p.accept) {
      leave = leave || p.back;
      continue;
    }
    const int seat = table.join(p.device);
    if (seat < 0) {
      ui_play_sound(ui, 0, kVsSoundBack);
      continue;
    }
    std::printf("vs: %s joins as seat %d (update %d)\n", seat_device_name(table, p.device).c_str(), seat + 1, fe.tick);
    std::fflush(stdout);
    l.joined[seat] = 1;
    // Without this the press that joined would also count as the new seat's accept, which
    // join_open reads right after this call. vs_seat_pad lifts the hold.
    l.seat[seat].hold = true;
    l.seat[seat].join_update = fe.tick;
    ui_play_sound(ui, 0, kVsSoundAccept);
  }
  return leave;
}

void join_open(FrontEnd& fe, Ui& ui) {
  VsLobby& l = lobby_of(fe);
  SeatTable* table = table_of(fe);
  if (!table) return;
  // Seats whose device is gone are given up first, before this update's join presses are taken.
  for (int32_t i = 0; i < kVsSeats; ++i)
    if (table->seats[i].joined && !table->seat_connected(i)) leave_seat(fe, i);
  const bool leave = take_join_presses(fe, ui);
  bool start = false;
  for (int32_t i = 0; i < kVsSeats; ++i) {
    const PadState* pad = vs_seat_pad(fe, ui, i);
    if (!pad) continue;
    // Any one joined seat can ask to start. Accept is tested before cancel, so a seat pressing
    // both stays in.
    if (vs_seat_accept(fe, ui, i, *pad, nullptr)) {
      start = true;
    } else if (vs_seat_cancel(fe, ui, i, *pad)) {
      leave_seat(fe, i);
      ui_play_sound(ui, 0, kVsSoundBack);
    }
  }
  // Content waits for a fully open frame.
  for (int32_t i = 0; i < kVsSeats; ++i)
    if (l.seat[i].anim_state[0] == kVsShown) vs_seat_refresh(fe, 0, i);
  // Counted after the leaves and joins above, so element 2 follows the current number: it is open
  // on joined seats only while there are at least two.
  const bool enough = joined_count(l) >= 2;
  for (int32_t i = 0; i < kVsSeats; ++i) {
    if (enough && l.joined[i])
      open_element(l, i, 2);
    else
      close_element(l, i, 2);
  }
  if (start) {
    // Too few seats: the press is answered with a sound and joining stays open. A start press also
    // outranks a request to leave in the same update.
    if (!enough) {
      ui_play_sound(ui, 0, kVsSoundBack);
      return;
    }
    ui_play_sound(ui, 0, kVsSoundAccept);
    l.choice = 0;
    l.step = 2;
    l.ticks = 0;
  } else if (leave) {
    ui.fade_out(34, 0);
    ui_play_sound(ui, 0, kVsSoundBack);
    l.step = 4;
    l.ticks = 0;
  }
}

// Runs from 0.1 at count 0 to 1 at count 9, and question_out from 0.9 down to 0, so phase_join
// tests for 9 in both directions.
float question_in(int32_t c) { return std::min(1.0f, static_cast<float>(c + 1) / 10); }
float question_out(int32_t c) { return std::max(0.0f, 1 - static_cast<float>(c + 1) / 10); }

// Step 0 waits for the panels, 1 takes joins, 2 asks the question, 3 closes it after a no, 4
// leaves the lobby and 5 goes on to the build pick. Steps count from their own 0, so a change into
// a timed step must also clear ticks.
void phase_join(FrontEnd& fe, Ui& ui) {
  VsLobby& l = lobby_of(fe);
  vs_draw_header(fe, ui, 0);
  const int32_t c = l.ticks;
  l.ticks += 1;
  switch (l.step) {
    case 0:
      if (c >= 29) l.step = 1;
      break;
    case 1:
      join_open(fe, ui);
      break;
    case 2: {
      vs_draw_question(fe, ui, question_in(c));
      // Input counts only once the question stands at full size, which is when its answers are
      // drawn.
      const int32_t answer = c >= 9 ? vs_question_input(fe, ui) : -1;
      if (answer >= 0) {
        l.step = answer == 1 ? 5 : 3;
        l.ticks = 0;
      }
      break;
    }
    case 3:
      vs_draw_question(fe, ui, question_out(c));
      if (c >= 9) {
        // A no empties the seats, and players have to join again.
        if (SeatTable* t = table_of(fe)) t->reset();
        std::fill(std::begin(l.joined), std::end(l.joined), uint8_t{0});
        l.step = 1;
        l.ticks = 0;
      }
      break;
    case 4:
      vs_closing_cascade(l, c, true);
      // Waits for both the panels and the fade. Seat 3's frame starts to close at 28 and takes 30
      // updates, so it is gone before 61.
      if (c >= 61 && ui.fade_state == 2) {
        fe.exit_code = 0;
        // Step 6 has no case, so the exit code is set once and the phase then idles.
        l.step = 6;
      }
      break;
    case 5:
      vs_draw_question(fe, ui, question_out(c));
      // The frames stay open here, ready for the next phase to put new content in them.
      vs_closing_cascade(l, c, false);
      if (c >= 45) vs_set_phase(l, kVsPhasePickOpen);
      break;
    default:
      break;
  }
  vs_draw_seat_panels(fe, ui, 0);
}

// Keeps the area screen drawn until the fade state is 2, then hands over with exit code 1, which
// vs_lobby_next turns into state 6. The waiting phase keeps this from running twice.
void phase_fight(FrontEnd& fe, Ui& ui) {
  vs_draw_area_screen(fe, ui);
  if (ui.fade_state != 2) return;
  fe.versus = 1;
  fe.exit_code = 1;
  fe.lobby.phase = kVsPhaseWaiting;
}

void phase_back_to_pick(FrontEnd& fe, Ui& ui) {
  vs_draw_area_screen(fe, ui);
  if (ui.fade_state == 2) vs_set_phase(fe.lobby, kVsPhasePickOpen);
}

// Runs the phase set at the start of the update; a phase chosen inside it takes effect on the next
// one. The line-up is the exception and goes straight into the intro, so its update has something
// to draw.
void run_phase(FrontEnd& fe, Ui& ui) {
  VsLobby& l = lobby_of(fe);
  switch (l.phase) {
    case kVsPhaseStart:
      phase_start(fe, ui);
      break;
    case kVsPhaseLineUp:
      phase_line_up(fe);
      phase_join_intro(fe, ui);
      break;
    case kVsPhaseJoinIntro:
      phase_join_intro(fe, ui);
      break;
    case kVsPhaseJoin:
      phase_join(fe, ui);
      break;
    case kVsPhasePickOpen:
      vs_build_pick_open(fe, ui);
      break;
    case kVsPhasePickIntro:
      vs_build_pick_intro(fe, ui);
      break;
    case kVsPhasePick:
      vs_build_pick_update(fe, ui);
      break;
    case kVsPhaseAreaOpen:
      vs_area_open(fe, ui);
      break;
    case kVsPhaseArea:
      vs_area_update(fe, ui);
      break;
    case kVsPhaseFight:
      phase_fight(fe, ui);
      break;
    case kVsPhaseBackToPick:
      phase_back_to_pick(fe, ui);
      break;
    default:
      vs_draw_area_screen(fe, ui);
      break;
  }
}

}  // namespace

// ---- layout numbers and drawing ----

VsValueMap vs_values_from_tables(const std::vector<LayoutTable>& tables) {
  // Keys each number by its table's va plus 4 per position: with va 0x100 the third number gets
  // key 0x108. If two tables give the same key, the later one wins.
  VsValueMap map;
  for (const LayoutTable& t : tables) {
    const std::vector<double>* numbers = &t.numbers;
    // A table without plain numbers offers only its first row of row_numbers.
    if (numbers->empty() && !t.row_numbers.empty()) numbers = &t.row_numbers.front();
    for (size_t n = 0; n < numbers->size(); ++n)
      map[static_cast<uint32_t>(t.va) + 4u * static_cast<uint32_t>(n)] = (*numbers)[n];
  }
  return map;
}

double vs_value(Ui& ui, uint32_t key) {
  static VsValueMap map;  // process-wide, freed at exit
  // Filled from the first Ui that asks and then kept for later calls. A key that isn't in the map
  // reads as 0.
  if (map.empty()) map = vs_values_from_tables(ui.layout_file(kVsFile));
  const auto it = map.find(key);
  return it == map.end() ? 0 : it->second;
}

int32_t vs_int(Ui& ui, uint32_t key) { return static_cast<int32_t>(vs_value(ui, key)); }

VsPair vs_value_pair(Ui& ui, uint32_t base, int32_t i) {
  // Pairs lie 8 apart with the second value 4 after the first, so seat 1 reads base + 8 and base +
  // 12.
  const uint32_t at = base + 8u * static_cast<uint32_t>(i);
  return {static_cast<float>(vs_value(ui, at)), static_cast<float>(vs_value(ui, at + 4))};
}

SpriteSlot vs_row_slot(Ui& ui, int32_t row) {
  SpriteSlot slot;
  if (row >= 0 && row <= kVsLastRow) ui_table_slot(slot, ui, kVsFile, kVsSlots, row);
  return slot;
}

void vs_draw_row(Ui& ui, SpriteSlot slot, float sx, float sy, int32_t anchor, uint32_t colour, bool use_colour,
                 float opacity, uint32_t extra_flags) {
  // A panel at scale 0 is skipped here, so callers needn't test for it.
  if (sx <= 0 || sy <= 0 || slot.sprite < 0) return;
  // Shifts the slot so that one edge or the centre stays put as it scales. At width 100 and scale
  // 0.25, a right-edge anchor moves x by 75 and the centre by 37.5. Anchor 4 gets no shift, and
  // neither do rows that carry the flag.
  if ((slot.flags & kVsNoAnchor) == 0) {
    const float w = static_cast<float>(ui.sprite_width(slot.sprite));
    const float h = static_cast<float>(ui.sprite_height(slot.sprite));
    if (anchor == 1 || anchor == 3) slot.x += (1 - sx) * w;
    if (anchor == 0) slot.x += 0.5f * (1 - sx) * w;
    if (anchor == 1 || anchor == 2) slot.y += (1 - sy) * h;
    if (anchor == 0) slot.y += 0.5f * (1 - sy) * h;
  }
  if (use_colour) slot.color = colour;
  slot.z *= opacity;
  slot.flags |= extra_flags;
  ui_draw_slot_scaled(ui, slot, sx, sy);
}

void vs_draw_slot(Ui& ui, int32_t row, float sx, float sy, int32_t anchor, uint32_t colour, bool use_colour) {
  vs_draw_row(ui, vs_row_slot(ui, row), sx, sy, anchor, colour, use_colour);
}

void vs_draw_sprite_list(Ui& ui, const char* table) {
  const LayoutTable* t = ui_find_table(ui, kVsFile, table);
  if (!t || t->sprite_slots.empty()) return;
  // The table's own rows only: the rows of the tables after it are other lists.
  std::vector<SpriteSlot> slots = t->sprite_slots;
  // The draw call receives only a pointer, so a default slot has to mark the end of the list.
  slots.push_back(SpriteSlot{});
  ui_draw_sprite_list(ui, slots.data());
}

UiRect vs_slot_rect(Ui& ui, int32_t row) {
  UiRect r;
  const SpriteSlot slot = vs_row_slot(ui, row);
  if (slot.sprite >= 0) ui_sprite_rect(r, ui, slot.sprite, slot.x, slot.y, false);
  return r;
}

void vs_draw_number(Ui& ui, int32_t value, float x, float y, float s) {
  // Three digits with leading zeros: 57 draws as 0, 5, 7. Negative values draw as 0, and the cap
  // on the hundreds keeps the row within 72 to 81.
  const int32_t v = std::max(0, value);
  const int32_t digits[3] = {std::min(9, v / 100), (v / 10) % 10, v % 10};
  for (int32_t k = 0; k < 3; ++k) {
    SpriteSlot slot = vs_row_slot(ui, 72 + digits[k]);
    slot.x = x + 13.0f * static_cast<float>(k);
    slot.y = y;
    // Anchor 0 keeps the digit centred; a row that its flags keep from
    // moving is centred here. The no-anchor bit is also the sprite's hidden
    // flag, so it must not be added to a row that lacks it.
    if (slot.flags & kVsNoAnchor) slot.y += 0.5f * (1 - s) * static_cast<float>(ui.sprite_height(slot.sprite));
    vs_draw_row(ui, slot, 1, s, 0, 0, false);
  }
}

void vs_draw_header(FrontEnd& fe, Ui& ui, int32_t mode) {
  vs_draw_sprite_list(ui, "vs_sprites");
  vs_draw_slot(ui, 118 + mode, 1, 1, 0, 0, false);
  ui.draw_ticker(fe.lobby.help[mode], kVsTextColour, 263);
}

void vs_draw_question(FrontEnd& fe, Ui& ui, float s) {
  vs_draw_slot(ui, 0, s, s, 0, 0, false);
  vs_draw_slot(ui, 2, s, s, 0, 0, false);
  // The answers have no scaled form, so they appear only at full size. Rows 4 and 6 are also the
  // areas vs_question_input tests for clicks.
  if (s < 1) return;
  vs_draw_slot(ui, 4, 1, 1, 0, 0, false);
  vs_draw_slot(ui, 6, 1, 1, 0, 0, false);
  vs_draw_slot(ui, fe.lobby.choice == 0 ? 5 : 7, 1, 1, 0, 0, false);
}

void vs_draw_seat_panels(FrontEnd& fe, Ui& ui, int32_t mode) {
  for (int32_t i = 0; i < kVsSeats; ++i) draw_seat(fe, ui, mode, i);
}

float vs_intro_scale(int32_t c) {
  // Count 7 gives 7/15, counts 15 to 75 give 1, and from there it falls to 0 at 90.
  if (c <= 14) return static_cast<float>(c) / 15;
  if (c < 75) return 1;
  return std::max(0.0f, 1 - static_cast<float>(c - 75) / 15);
}

void vs_set_phase(VsLobby& lobby, int32_t phase) {
  lobby.phase = phase;
  // The join and pick phases start at step 1 when entered this way; other phases start at 0.
  lobby.step = phase == kVsPhaseJoin || phase == kVsPhasePick ? 1 : 0;
  lobby.ticks = 0;
}

// Rounded down to whole updates: a cadence of 25 gives 12.
float vs_half_second(const Ui& ui) { return static_cast<float>(static_cast<int32_t>(ui.cadence * 0.5)); }

// ---- seat input ----

const PadState* vs_seat_pad(FrontEnd& fe, Ui& ui, int32_t i) {
  if (i < 0 || i >= kVsSeats || !fe.lobby.joined[i]) return nullptr;
  VsSeat& s = fe.lobby.seat[i];
  const PadState& pad = ui.pads[i];
  if (s.hold) {
    // Input opens at the earliest two updates after joining, and only with the buttons and left
    // stick at rest: a seat joined at update 100 can be read from 102. The update test matters for
    // a mouse join, where the pad itself may be at rest the whole time.
    if (s.join_update + 1 < fe.tick && pad.buttons == 0 && pad.left_x == 0 && pad.left_y == 0)
      s.hold = false;
    else
      return nullptr;
  }
  return &pad;
}

int32_t vs_keyboard_seat(const FrontEnd& fe) { return fe.seat_table ? fe.seat_table->keyboard_seat() : -1; }

int32_t vs_seat_pick(FrontEnd& fe, Ui& ui, int32_t i, const UiRect* rects, int32_t count) {
  // The pointer belongs to the keyboard's seat alone. Without such a seat the index is -1, which
  // matches no seat.
  return i == vs_keyboard_seat(fe) ? ui.pointer_pick(rects, count) : -1;
}

bool vs_seat_accept(FrontEnd& fe, Ui& ui, int32_t i, const PadState& pad, const UiRect* rect) {
  if (input_pad_accept_pressed(pad)) return true;
  // Without a rect a click anywhere accepts; with one it must land inside it.
  return i == vs_keyboard_seat(fe) && ui.pointer.pressed && (!rect || ui.pointer.over_rect(*rect));
}

bool vs_seat_cancel(FrontEnd& fe, Ui& ui, int32_t i, const PadState& pad) {
  if (input_pad_cancel_pressed(pad)) return true;
  return i == vs_keyboard_seat(fe) && ui.pointer.right_click;
}

int32_t vs_question_input(FrontEnd& fe, Ui& ui) {
  // The joined seats share one cursor, and the first to accept in seat order answers for everyone.
  // Returns 1 for yes, 0 for no and -1 while there is no answer.
  VsLobby& l = fe.lobby;
  const UiRect rects[2] = {vs_slot_rect(ui, 4), vs_slot_rect(ui, 6)};
  for (int32_t i = 0; i < kVsSeats; ++i) {
    const PadState* pad = vs_seat_pad(fe, ui, i);
    if (!pad) continue;
    const int32_t before = l.choice;
    input_pad_step_cursor(*pad, l.choice, 0, 2, kStepFlags);
    const int32_t picked = vs_seat_pick(fe, ui, i, rects, 2);
    // The pointer is applied after the pad and before the accept test, so a click on an answer
    // both selects and confirms it.
    if (picked >= 0) l.choice = picked;
    if (l.choice != before) ui_play_sound(ui, 0, kVsSoundMove);
    if (vs_seat_accept(fe, ui, i, *pad, &rects[l.choice])) {
      ui_play_sound(ui, 0, kVsSoundAccept);
      return l.choice == 0 ? 1 : 0;
    }
    if (vs_seat_cancel(fe, ui, i, *pad)) {
      // Cancel only moves the cursor to no; it still takes an accept to answer.
      l.choice = 1;
      ui_play_sound(ui, 0, kVsSoundMove);
    }
  }
  return -1;
}

// ---- panels ----

void vs_seat_anim_set(VsLobby& lobby, int32_t seat, int32_t element, int32_t state) {
  VsSeat& s = lobby.seat[seat];
  // Setting the same state again must not restart its time. A hidden element can't start closing
  // either, since closing begins at full size and would make it flash up.
  if (s.anim_state[element] == state) return;
  if (state == kVsClosing && s.anim_state[element] == kVsHidden) return;
  s.anim_state[element] = state;
  s.anim_time[element] = 0;
}

void vs_seat_refresh(FrontEnd& fe, int32_t mode, int32_t i) {
  VsLobby& l = fe.lobby;
  // An empty seat is active only if a free device is left for it after the empty seats before it.
  // With seat 0 joined and one free device, seat 1 is active and seat 2 isn't. Without a seat
  // table no seat is active in mode 0.
  bool active = false;
  if (mode == 1) {
    active = l.joined[i] != 0;
  } else if (const SeatTable* t = fe.seat_table) {
    if (t->seats[i].joined) {
      active = t->seat_connected(i);
    } else {
      int32_t free_before = 0;
      for (int32_t j = 0; j < i; ++j) free_before += t->seats[j].joined ? 0 : 1;
      active = free_before < t->free_devices();
    }
  }
  // Elements 1 and 3 stand in for each other: opening one closes the other.
  if (active) {
    open_element(l, i, 1);
    close_element(l, i, 3);
  } else {
    close_element(l, i, 1);
    open_element(l, i, 3);
  }
}

void vs_seats_intro(FrontEnd& fe, int32_t mode, int32_t c) {
  VsLobby& l = fe.lobby;
  for (int32_t k = 0; k < kVsSeats; ++k) {
    // Seats start 4 updates apart, at 75, 79, 83 and so on. A frame that is already open keeps its
    // state and only has its content refreshed.
    if (c != 75 + 4 * k) continue;
    const int32_t frame = l.seat[k].anim_state[0];
    if (frame == kVsOpening || frame == kVsShown)
      vs_seat_refresh(fe, mode, k);
    else
      vs_seat_anim_set(l, k, 0, kVsOpening);
  }
  for (int32_t i = 0; i < kVsSeats; ++i) {
    const VsSeat& s = l.seat[i];
    // Catches the moment a frame finishes opening with neither content element started, and starts
    // the right one.
    if (s.anim_state[0] == kVsShown && s.anim_state[1] == kVsHidden && s.anim_state[3] == kVsHidden)
      vs_seat_refresh(fe, mode, i);
  }
}

// Call once per update with a count that rises by one, because the steps match exact counts. Seat
// k's content starts closing at 4k and its frame at 16 + 4k, by which time the content's 10
// updates are over.
void vs_closing_cascade(VsLobby& lobby, int32_t c, bool frames) {
  for (int32_t k = 0; k < kVsSeats; ++k) {
    if (c == 4 * k)
      for (int32_t e = 1; e < 4; ++e) close_element(lobby, k, e);
    if (frames && c == 16 + 4 * k) close_element(lobby, k, 0);
  }
}

// ---- hooks ----

bool vs_lobby_enter(FrontEnd& fe, Ui&, int32_t state) {
  if (state != kVsLobbyState) return false;
  VsLobby& l = fe.lobby;
  // entry_mode is left alone, as phase_start still has to read it.
  l.phase = l.step = l.ticks = 0;
  return true;
}

bool vs_lobby_update(FrontEnd& fe, Ui& ui) {
  if (fe.current != kVsLobbyState) return false;
  run_phase(fe, ui);
  // Must follow run_phase, which both starts the animations and draws them.
  advance_panels(fe.lobby);
  ui_timeline_draw(ui, fe.lobby.meter);
  ui_music_ticker_draw(ui, fe.lobby.music);
  return true;
}

bool vs_lobby_leave(FrontEnd& fe, Ui& ui) {
  if (fe.current != kVsLobbyState) return false;
  ui_stop_music(ui);
  return true;
}

bool vs_lobby_next(FrontEnd& fe, int32_t exit_code, int32_t& next) {
  if (fe.current != kVsLobbyState) return false;
  // Code 1 goes on with the seats kept. Any other code ends versus play and initialises the seat
  // table again.
  if (exit_code == 1) {
    next = 6;
    return true;
  }
  next = 40;
  fe.versus = 0;
  if (fe.seat_table) fe.seat_table->init();
  return true;
}
