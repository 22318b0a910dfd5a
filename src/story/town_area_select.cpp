/*
 * Runs the area select as a phase machine: town_area_select_update calls one handler a frame, and
 * a handler moves on by setting fe.screen.phase. The usual path is set-up, intro, area choice,
 * slide, command menu, gate choice and fade-out, with refusal boxes and two information views as
 * side steps. The AreaSelectScreen record carries the state between phases. Menu handlers move the
 * cursor first, then draw, then test accept, so accept sees rectangles from the current frame.
 * Choosing a gate writes the player's entry and battle state into the world before the fade
 * begins.
 */
#include "src/story/town_area_select.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "src/frontend/frontend.h"
#include "src/story/music.h"
#include "src/story/story.h"
#include "src/story/story_rumble.h"
#include "src/story/town_garage.h"
#include "src/story/town_hub_internal.h"
#include "src/tables/roster_figures.h"
#include "src/ui/ui_kit.h"
#include "src/world/random_table.h"
#include "src/world/world.h"

namespace {

// The battle result's entry fields: byte 0, then bytes 2..47 after the
// rental byte; tournament_won_before stays.
static_assert(offsetof(BattleResult, rental) == 1 && offsetof(BattleResult, tournament_won_before) == 48);
constexpr size_t kPilotBytes = 26;

// A rule of -1 stands for no tournament, so callers must test it before looking up a rule row.
int32_t rule_of(const FrontEnd& fe, int32_t t) { return t >= 0 ? story_tournament_rule(fe.story_tables, t) : -1; }

// The unsigned cast makes a negative selection huge, so one comparison covers the range 0 to 9.
bool garage_selected(const World& w) { return static_cast<uint32_t>(w.garages.selected) < 10u; }

int32_t kind_of(const FrontEnd& fe, const AreaSelectScreen& r) {
  return story_tournament_kind(fe.story_tables, static_cast<uint32_t>(std::clamp(r.area, 0, 3)),
                               town_area_tournament(r, r.area));
}

void play(Ui& ui, int32_t cue) { ui_play_sound(ui, 0, cue); }

void menu_music(FrontEnd& fe, Ui& ui) { music_menu_step(fe.jukebox, ui, 1.0f, fe.tick); }

void show_box(FrontEnd& fe, Ui& ui, AreaSelectScreen& r, int32_t n) {
  play(ui, 8);
  r.open_box = n;
  // The phase must be saved before it is replaced below, because refusal_box returns to it.
  r.box_return = fe.screen.phase;
  ui_message_box_reset(r.boxes[n]);
  fe.screen.phase = kAreaBox;
}

void fade_out(FrontEnd& fe, Ui& ui, AreaSelectScreen& r, int32_t exit_code) {
  // exit_code is handed to the front end when the fade ends; leaving tells fading_out which layers
  // to keep drawing until then.
  r.exit_code = r.leaving = exit_code;
  r.timer = town_hub::half_second(ui);
  ui.fade_out(static_cast<float>(r.timer), 0);
  fe.screen.phase = kAreaFadeOut;
}

void map_step_and_draw(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  town_job_map_step(fe, ui, r);
  town_job_map_draw(fe, ui, r, -1);
}

void open_command_menu(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  r.opponent = 1;
  // Worked out again here because the area may have changed since set_up.
  r.entry_allowed = town_area_entry_allowed(fe, r) ? 1 : 0;
  // Restarts the fade-in of the map overlays, which are timed from this frame.
  r.menu_start = static_cast<int32_t>(ui.frame_counter);
  r.slide = 0;
  r.menu_open = 1;
  town_area_select_reset_help(ui, r, 4 + r.command);
  fe.screen.phase = kAreaCommand;
}

void set_up(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  World& w = *fe.world;
  for (int32_t set : {1680, 1639, 1640, 1667}) ui.use_texture_set(set, -1);
  ui_timeline_open(ui, r.meter, "level_meter_a");
  for (int32_t a = 0; a < 3; ++a) {
    const int32_t gates = town_gate_count(a);
    // One gate is drawn at random for each area. enter_fight uses it as the venue entry point, and
    // gate_choice keeps the player off it when the kind is not 0.
    r.gate_pick[a] = std::clamp(sim_random_below(w.random, gates), 0, gates - 1);
  }
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t t = w.story.lineup[k];
    r.tournament[k] = t;
    const int32_t rule = rule_of(fe, t);
    r.affordable[k] =
        t >= 0 && rule >= 0 &&
        static_cast<uint32_t>(w.story.money) >= static_cast<uint32_t>(story_rule_row(fe.story_tables, rule).entry_fee);
  }
  town_area_select_set_help(ui, r);
  ui_anim_init(r.info_anim, 923, 5, 10);
  for (int32_t n = 0; n < kAreaBoxes; ++n) ui_message_box_from_table(r.boxes[n], ui, "job", "job_refusal_boxes", n);
  // The floor of 24 plus 4 makes sure that the countdown in intro passes through 24, where the
  // music ticker starts.
  r.timer = std::max(24, town_hub::half_second(ui)) + 4;
  r.entry_allowed = town_area_entry_allowed(fe, r) ? 1 : 0;
  r.intro_start = static_cast<int32_t>(ui.frame_counter);
  // Coming back from state 14 resumes in the command menu on command 2, the command that stored
  // last_area on the way out.
  if (r.previous_state == 14) {
    r.area = r.from_area = std::clamp(fe.last_area, 0, kAreaBack);
    story_select_slot(w.story, fe.story_tables, static_cast<uint32_t>(r.area));
    town_job_map_setup(fe, ui, r);
    r.command = 2;
    r.slide = 0;
    r.menu_open = 1;
  }
  r.shown_area = r.area;
  music_menu_shuffle(fe.jukebox);
  ui.fade_in(static_cast<float>(town_hub::half_second(ui)));
  fe.screen.phase = kAreaIntro;
}

void intro(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  town_area_select_draw(fe, ui, r);
  menu_music(fe, ui);
  // The timer runs on below zero. Starting at 28, it reads 24 on the fifth call and -23 on the
  // 52nd, which ends the intro.
  const int32_t before = r.timer--;
  if (before == 24) {
    ui_music_ticker_start(ui, r.music, 0, 419, 23);
    r.intro_start = static_cast<int32_t>(ui.frame_counter);
  }
  if (before >= -23) return;
  r.plate_start = static_cast<int32_t>(ui.frame_counter);
  // Here menu_open is 1 only if set_up resumed the command menu.
  if (r.menu_open == 1)
    open_command_menu(fe, ui, r);
  else
    fe.screen.phase = kAreaChoice;
}

void area_choice(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  World& w = *fe.world;
  int cursor = r.area;
  // The wheel is tried only when the cursor step reports 0, so one frame does not move the cursor
  // twice.
  if (frontend_menu_step_cursor(ui, cursor, 0, kAreaItems, 0x17, 0, 4, r.area_rects) == 0)
    frontend_menu_wheel_step(ui, cursor, 0, kAreaItems, true, 0, 4);
  if (cursor != r.area) {
    r.area = cursor;
    // The old picture is taken from shown_area, not from the old cursor, because cancel moves the
    // cursor to kAreaBack without changing the picture.
    r.from_area = r.shown_area;
    r.shown_area = r.area;
    r.area_change_frame = static_cast<int32_t>(ui.frame_counter);
    town_area_select_reset_help(ui, r, r.area);
  }
  town_area_select_draw(fe, ui, r);
  menu_music(fe, ui);
  if (frontend_menu_accept(ui, &r.area_rects[r.area])) {
    // Status 0 leaves the screen and 1 only plays a sound. Statuses 2, 3 and 4 open boxes 0, 5 and
    // 6, and anything else opens the command menu.
    switch (story_slot_status(w.story, fe.story_tables, static_cast<uint32_t>(r.area))) {
      case 0:
        play(ui, 5);
        r.music.active = 0;
        fade_out(fe, ui, r, 1);
        break;
      case 1:
        play(ui, 8);
        break;
      case 2:
        show_box(fe, ui, r, 0);
        break;
      case 3:
        show_box(fe, ui, r, 5);
        break;
      case 4:
        show_box(fe, ui, r, 6);
        break;
      default:
        play(ui, 5);
        r.command = 0;
        story_select_slot(w.story, fe.story_tables, static_cast<uint32_t>(r.area));
        town_job_map_setup(fe, ui, r);
        r.slide_start = static_cast<int32_t>(ui.frame_counter);
        // Matches the eight frames town_area_slide_factor takes to go from 0 to 1.
        r.timer = 8;
        r.slide = 1;
        fe.screen.phase = kAreaSlideIn;
        break;
    }
  } else if (frontend_menu_cancel(ui) && r.area != kAreaBack) {
    // Cancel only moves the cursor to the way out; leaving still takes an accept.
    r.area = kAreaBack;
    play(ui, 4);
    town_area_select_reset_help(ui, r, kAreaBack);
  }
}

void command_menu(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  World& w = *fe.world;
  int cursor = r.command;
  frontend_menu_step_cursor(ui, cursor, 0, kAreaCommands, 0x16, 0, 3, r.command_rects);
  if (cursor != r.command) {
    r.command = cursor;
    town_area_select_reset_help(ui, r, 4 + r.command);
  }
  map_step_and_draw(fe, ui, r);
  town_area_select_draw(fe, ui, r);
  menu_music(fe, ui);
  const int32_t t = town_area_tournament(r, r.area);
  const int32_t rule = rule_of(fe, t);
  if (frontend_menu_accept(ui, &r.command_rects[r.command])) {
    switch (r.command) {
      case 0:
        // Rule 25 refuses a garage build whatever is selected, yet it is among the rules that
        // allow a rental below.
        if (rule == 25) {
          show_box(fe, ui, r, 3);
        } else if (garage_selected(w)) {
          if (r.entry_allowed) {
            play(ui, 5);
            r.rental = 0;
            r.gate = 0;
            fe.screen.phase = kAreaGate;
          } else {
            // Box 3 is for a rule whose extra is 0, and box 2 covers the other reasons. Testing
            // rule < 0 first avoids looking up a row for -1.
            show_box(fe, ui, r, rule < 0 || story_rule_row(fe.story_tables, rule).extra != 0 ? 2 : 3);
          }
        } else {
          show_box(fe, ui, r, 1);
        }
        break;
      case 1:
        // A rental depends on the rule alone; entry_allowed and the garage are not consulted.
        if (t >= 0 && (rule == 0 || rule == 4 || rule == 25)) {
          play(ui, 5);
          r.rental = 1;
          r.gate = 0;
          fe.screen.phase = kAreaGate;
        } else {
          show_box(fe, ui, r, 4);
        }
        break;
      case 2:
        play(ui, 5);
        // Kept outside the screen record so that set_up can restore the area on return.
        fe.last_area = r.area;
        fade_out(fe, ui, r, 0);
        break;
      case 3:
        // With kind 0 and no opponents there is nothing to list, so only a sound is played.
        if (kind_of(fe, r) == 0 && town_job_map_opponents(fe, r) == 0) {
          play(ui, 8);
        } else {
          play(ui, 5);
          r.opponent = 1;
          r.info_anim.image = 923;
          ui.anim_start(r.info_anim, 1, 1, true, 0, 0);
          r.info_view = 1;
          fe.screen.phase = kAreaOpponentsView;
        }
        break;
      case 4:
        play(ui, 5);
        r.info_anim.image = 898;
        ui.anim_start(r.info_anim, 1, 1, false, 0, 0);
        r.info_view = 2;
        fe.screen.phase = kAreaTournamentView;
        break;
      default:
        play(ui, 44);
        r.slide = 2;
        r.slide_start = static_cast<int32_t>(ui.frame_counter);
        r.timer = 8;
        fe.screen.phase = kAreaSlideOut;
        break;
    }
  } else if (frontend_menu_cancel(ui) && r.command != 5) {
    r.command = 5;
    play(ui, 4);
  }
}

// Writes the player's entry and the battle state's entry fields.
void enter_fight(FrontEnd& fe, Ui& ui, AreaSelectScreen& r, int32_t kind) {
  World& w = *fe.world;
  const uint32_t area = static_cast<uint32_t>(r.area);
  const int32_t t = town_area_tournament(r, r.area);
  if (kind != 0) {
    w.battle_state.venue_entry_point = r.gate_pick[r.area];
    story_rumble_queue_fixed(w, fe.story_tables, area);
  }
  story_pay_entry_fee(w.story, fe.story_tables, area);
  town_job_map_hand_over(fe, r);
  w.battle_state.seat_entry_point[0] = r.gate;
  BuildRecord build;
  if (r.rental) {
    const int32_t r4 = sim_random_below(w.random, 4);
    // The double remainder folds any value into 0 to 3, even a negative one: -1 becomes 3.
    fe.rental_loadout = kFirstRentalLoadout + ((r4 % 4) + 4) % 4;
    build = fe.roster_tables.loadout(fe.rental_loadout);
  } else {
    build = town_build_from_garage(w.garages, w.garages.selected);
  }
  RosterEntry& e = w.rumble[area].roster[0];
  e.build = build;
  // The record is reset first because the copy below fills only its first 26 bytes.
  e.pilot = PilotRecord{};
  std::memcpy(static_cast<void*>(&e.pilot), &fe.roster_tables.pilot(0), kPilotBytes);
  e.level = 0;
  e.ai_profile = 0;
  e.player = 0;
  e.value = 0;
  e.ticket = OpponentTicket{-1, -1, 0, -1, -1};
  e.queue = 0;
  e.start_x = e.start_y = e.start_z = 0;
  e.start_set = 0;
  std::memset(e.name, 0, sizeof e.name);
  unsigned char* result = reinterpret_cast<unsigned char*>(&w.battle_state.result);
  result[0] = 0;
  // Clears bytes 2 to 47, as 2 + 46 = 48. Byte 1 is the rental flag, written just below, and byte
  // 48, tournament_won_before, must keep its value. The static_assert near the top guards these
  // offsets.
  std::memset(result + 2, 0, 46);
  w.battle_state.result.rental = r.rental;
  std::printf("area select: tournament %d area %d gate %d %s\n", t, r.area, r.gate, r.rental ? "rental" : "entry");
  std::fflush(stdout);
  // This changes the phase, so the fee is paid and the entry written only once.
  fade_out(fe, ui, r, 2);
}

void gate_choice(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  const int32_t a = town_gate_count(r.area), kind = kind_of(fe, r);
  int cursor = r.gate;
  if (a > 0 && frontend_menu_step_cursor(ui, cursor, 0, a, 0x17, 0, 4, r.gate_rects) == 0)
    frontend_menu_wheel_step(ui, cursor, 0, a, true, 0, 4);
  // Steps past the gate drawn for the venue, wrapping at the end: with three gates and pick 2,
  // cursor 2 becomes 0. It also corrects the initial gate 0, so in a two-gate area with pick 0 the
  // player always gets gate 1.
  if (kind != 0 && a > 1 && cursor == r.gate_pick[std::clamp(r.area, 0, 2)]) cursor = (cursor + 1) % a;
  r.gate = cursor;
  map_step_and_draw(fe, ui, r);
  town_area_select_draw(fe, ui, r);
  town_area_select_draw_gates(fe, ui, r);
  if (frontend_menu_accept(ui, &r.gate_rects[std::clamp(r.gate, 0, 2)])) {
    play(ui, 5);
    enter_fight(fe, ui, r, kind);
  } else if (frontend_menu_cancel(ui)) {
    play(ui, 8);
    fe.screen.phase = kAreaCommand;
  }
}

void refusal_box(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  // The map belongs to the command menu, so it is left out when the box was opened from the area
  // choice.
  if (r.box_return == kAreaCommand) map_step_and_draw(fe, ui, r);
  town_area_select_draw(fe, ui, r);
  MessageBox& box = r.boxes[std::clamp(r.open_box, 0, kAreaBoxes - 1)];
  ui.draw_message_box_ok(box);
  // A box the layout file lacks is never drawn, so it never opens: accept
  // closes it at once rather than holding the screen for good.
  if ((box.loaded && !box.done) || !frontend_menu_accept(ui, nullptr)) return;
  play(ui, 5);
  play(ui, 12);
  // Resetting the box lets it open from the start the next time it is shown.
  ui_message_box_reset(box);
  r.open_box = -1;
  fe.screen.phase = r.box_return;
}

void fading_out(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  town_area_select_draw(fe, ui, r);
  // Exit 1 comes from the area choice, where no job map is on screen.
  if (r.leaving != 1) town_job_map_draw(fe, ui, r, -1);
  // Exit 2 comes from the gate choice, so its layer stays visible during the fade.
  if (r.menu_open == 1 && r.leaving == 2) town_area_select_draw_gates(fe, ui, r);
  // Both the countdown and the fade itself must be over. The timer is tested first, so it goes
  // down on every call.
  if (r.timer-- > 0 || ui.fade_state != 2) return;
  r.music.active = 0;
  fe.exit_code = r.exit_code;
  fe.screen.phase = kAreaDone;
}

void slide(FrontEnd& fe, Ui& ui, AreaSelectScreen& r, bool in) {
  town_area_select_draw(fe, ui, r);
  menu_music(fe, ui);
  // With the timer at 8, eight calls return here and the ninth finishes, by which time the slide
  // factor rests at its end value.
  if (r.timer-- > 0) return;
  if (in) {
    open_command_menu(fe, ui, r);
  } else {
    // slide and menu_open are cleared together; otherwise the factor would jump back to 1.
    r.slide = 0;
    r.menu_open = 0;
    fe.screen.phase = kAreaChoice;
  }
}

}  // namespace

int32_t town_gate_count(int32_t area) {
  // Areas 0, 1 and 2 have 3, 2 and 2 gates. Any other area has 0, so loops over its gates do
  // nothing.
  if (area == 0) return 3;
  return area == 1 || area == 2 ? 2 : 0;
}

int32_t town_area_tournament(const AreaSelectScreen& r, int32_t area) {
  return area >= 0 && area < 4 ? r.tournament[area] : -1;
}

bool town_area_entry_allowed(FrontEnd& fe, AreaSelectScreen& r) {
  if (!fe.world) return false;
  const World& w = *fe.world;
  const int32_t t = town_area_tournament(r, r.area);
  const int32_t rule_index = rule_of(fe, t);
  if (t < 0 || rule_index < 0) return false;
  const TournamentRule& rule = story_rule_row(fe.story_tables, rule_index);
  if (static_cast<uint32_t>(w.story.money) < static_cast<uint32_t>(rule.entry_fee)) return false;
  if (!garage_selected(w)) return false;
  const RosterTables& roster = fe.roster_tables;
  const BuildRecord b = town_build_from_garage(w.garages, w.garages.selected);
  const int32_t body = roster.build_body_class(b), legs = roster.build_leg_geometry(b);
  if (body < 0 || legs < 0) return false;
  // Only 0 to 2 restrict the body class; any other value in the rule accepts every class.
  if (rule.body_class >= 0 && rule.body_class <= 2 && rule.body_class != body) return false;
  const int32_t kind = tables_leg_geometry_kind(legs);
  bool legs_fit = false;
  // One matching entry is enough, and an entry of 8 accepts every kind of legs.
  for (int32_t lc : rule.leg_classes) legs_fit = legs_fit || lc == 8 || (lc >= 0 && lc <= 7 && lc == kind);
  if (!legs_fit) return false;
  // At least one arm or back slot must be filled.
  if (b.arm_a.id == -1 && b.arm_b.id == -1 && b.back_a.id == -1 && b.back_b.id == -1) return false;
  // The build may exceed the tuned leg capacity by less than 0.05: with capacity 100, a weight of
  // 100.04 passes and 100.06 fails. The negated comparison also refuses NaN. If no leg row is
  // found, the weight is not tested.
  if (const PartRow* leg = roster.leg(b.leg.id))
    if (!(roster.build_weight(b) - story_curve_value(leg->capacity, b.leg.tune) < 0.05f)) return false;
  if (rule.extra == 0) return false;
  // An extra of 1 admits only builds without camo frames; other nonzero values add no condition.
  return rule.extra != 1 || roster.build_camo_frames(b) <= 0;
}

// set_up reads previous_state to decide whether to resume the command menu, so it must be stored
// before the first update.
void town_area_select_enter(FrontEnd& fe, Ui&) { fe.screen.record<AreaSelectScreen>().previous_state = fe.previous; }

void town_area_select_update(FrontEnd& fe, Ui& ui) {
  if (!fe.world) return;
  AreaSelectScreen& r = fe.screen.record<AreaSelectScreen>();
  ui_timeline_draw(ui, r.meter);
  ui_music_ticker_draw(ui, r.music);
  // A phase set by a handler takes effect on the next update, so two handlers do not run in one
  // frame.
  switch (fe.screen.phase) {
    case kAreaSetUp:
      set_up(fe, ui, r);
      break;
    case kAreaIntro:
      intro(fe, ui, r);
      break;
    case kAreaChoice:
      area_choice(fe, ui, r);
      break;
    case kAreaSlideIn:
      slide(fe, ui, r, true);
      break;
    case kAreaCommand:
      command_menu(fe, ui, r);
      break;
    case kAreaSlideOut:
      slide(fe, ui, r, false);
      break;
    case kAreaGate:
      gate_choice(fe, ui, r);
      break;
    case kAreaBox:
      refusal_box(fe, ui, r);
      break;
    case kAreaFadeOut:
      fading_out(fe, ui, r);
      break;
    case kAreaOpponentsView:
      town_job_map_opponents_view(fe, ui, r);
      break;
    case kAreaTournamentView:
      town_job_map_tournament_view(fe, ui, r);
      break;
    default:
      // Once kAreaDone is reached, the screen keeps being drawn for as long as updates arrive.
      town_area_select_draw(fe, ui, r);
      break;
  }
}

void town_area_select_leave(FrontEnd&, Ui& ui) { town_hub::leave_screen(ui); }
