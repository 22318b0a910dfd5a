/*
 * Advances the battle HUD by one step at a time, turning the World's current values into shown
 * values that count, slide and fade. hud_init must succeed first, since hud_step does nothing
 * until the tables are loaded. Each step mirrors the versus state, takes in the combat events,
 * updates every active fighter's slot, then runs the shared timers and the barks. Positions are
 * kept with their previous step's copy, which the drawing blends by its alpha. Counts restart from
 * what is on show, so a change in mid-count does not jump.
 */
#include "src/battle/hud_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "src/audio/audio.h"
#include "src/battle/hud_internal.h"
#include "src/packs/pack_library.h"
#include "src/ui/ui_kit.h"

namespace {

constexpr int32_t kHudTextureSets[3] = {1649, 1650, 1651};
constexpr float kPopupSteps = 120;
constexpr float kRefillSteps = 120;
constexpr int32_t kPlayerBank = 3;       // "battle_player"
constexpr int32_t kCueLockDone = 11;     // bank 3
constexpr int32_t kCueWeaponOpen = 21;   // bank 3, 3D
constexpr int32_t kCueLockWarning = 42;  // bank 3, 3D
constexpr int32_t kCuePlaced = 2;        // a cue's 3D flag
// Opening offsets of a lock box's corners from its target point.
constexpr float kBoxOffset[4][2] = {
    {-0.028125f, 0.0375f}, {0.028125f, 0.0375f}, {0.028125f, -0.0375f}, {-0.028125f, -0.0375f}};

// The draw of the lock box jitter generator, (state >> 16) & 0x7fff.
int32_t threat_draw(uint32_t& state) {
  // Unsigned arithmetic, so the product wraps modulo 2^32 by definition. From state 1 the new
  // state is 1103527590 and the draw is 16838.
  state = state * 1103515245u + 12345u;
  return static_cast<int32_t>((state >> 16) & 0x7FFF);
}

// Shown values start at the fighter's present ones, so no count-up plays at the fight start, and
// heading_last starts at the present heading so the first heading step sees no false turn.
void reset_slot(HudSlot& s, const Fighter& f) {
  s = HudSlot{};
  for (HudMessage& m : s.message_queue) m = HudMessage{-1, 0, 0};
  for (HudMessage& m : s.messages) m = HudMessage{-1, 0, 0};
  s.durability_shown = s.durability_target = f.combat.durability;
  s.score_shown = s.score_target = f.combat.score;
  s.heading_last = hud_fixed(hud_heading_value(f));
  for (int k = 0; k < 4; ++k) s.ammo_shown[k] = hud_fixed(hud_weapon_ammo(f.combat.weapons[k]));
}

// A full queue drops its oldest entry to take the new popup, and queued then stays at
// kHudMessages.
void queue_popup(HudSlot& s, const CombatEvent& e) {
  const HudMessage m{e.value, e.effect, kPopupSteps};
  if (s.queued < kHudMessages) {
    s.message_queue[s.queued++] = m;
    return;
  }
  std::copy(s.message_queue + 1, s.message_queue + kHudMessages, s.message_queue);
  s.message_queue[kHudMessages - 1] = m;
}

void play_placed(Ui& ui, int32_t cue, const CombatEvent& e) {
  if (!ui.audio) return;
  const Vec3 p{hud_fixed(e.pos.x), hud_fixed(e.pos.y), hud_fixed(e.pos.z)};
  ui.audio->play_cue(kPlayerBank, cue, kCuePlaced, &p);
}

void step_events(HudState& hud, Ui& ui, const World& w) {
  // Collected per slot and played after the loop, so several finished locks of one fighter in the
  // same step sound once.
  bool lock_cue[6] = {};
  const int32_t n = std::clamp(w.combat.event_count, 0, kCombatEventCount);
  for (int32_t i = 0; i < n; ++i) {
    const CombatEvent& e = w.combat.events[i];
    // Drops events with a bad slot before it is used as an index. The kind test also lets the
    // default case below stand for kEventWeaponOpen alone.
    if (!hud_valid_slot(e.slot) || e.kind < kEventPopup || e.kind > kEventWeaponOpen) continue;
    HudSlot& s = hud.slots[e.slot];
    switch (e.kind) {
      case kEventPopup:
        queue_popup(s, e);
        break;
      case kEventLockDone:
        lock_cue[e.slot] = w.fighters[e.slot].seat != -1 && (w.battle_phase == 0 || w.battle_phase == 4);
        break;
      case kEventLockWarning:
        // A nonzero value starts the warning at the event's position; zero stops it.
        if (e.value != 0)
          play_placed(ui, kCueLockWarning, e);
        else if (ui.audio)
          ui.audio->stop_cue(kPlayerBank, kCueLockWarning);
        break;
      case kEventRefill:
        if (e.value >= 0 && e.value < 4) {
          // The refill counts up from what is on show now; step_ammo then moves it toward the real
          // ammo over kRefillSteps.
          s.ammo_from[e.value] = s.ammo_shown[e.value];
          s.refill_steps_left[e.value] = kRefillSteps;
        }
        break;
      default:  // kEventWeaponOpen
        play_placed(ui, kCueWeaponOpen, e);
        break;
    }
  }
  for (bool cue : lock_cue)
    if (cue) ui_play_sound(ui, kPlayerBank, kCueLockDone);
}

// One step of a count toward its target; the target once no steps are left.
template <typename T>
void count_step(T& shown, T from, T target, float& left, float total) {
  if (left > 0) {
    // Clamping at zero matters because left can be fractional: 1.5 goes to 0.5 and then exactly 0,
    // which the equality test below relies on to land on the target.
    left = std::max(0.0f, left - 1.0f);
    shown = static_cast<T>(hud_count_up(static_cast<int32_t>(from), static_cast<int32_t>(target), left, total));
  }
  if (left == 0) shown = target;
}

void step_durability(HudSlot& s, const Fighter& f) {
  const int32_t c = f.combat.durability;
  if (c != s.durability_target) {
    s.durability_target = c;
    const int32_t m = hud_max_durability(f) < 2 ? 1 : hud_max_durability(f);
    // The change is measured from the shown value, not the old target, so a hit during a running
    // count restarts from what the player sees.
    const float frac = std::fabs(static_cast<float>(c - s.durability_shown) / static_cast<float>(m));
    // Changes under a tenth of the maximum run at a slower rate: 5% takes 15 steps, while 50%
    // takes 45.
    s.durability_steps_total = frac < 0.1f ? frac * 300.0f : frac * 90.0f;
    s.durability_from = s.durability_shown;
    s.durability_steps_left = s.durability_steps_total;
  }
  count_step(s.durability_shown, s.durability_from, s.durability_target, s.durability_steps_left,
             s.durability_steps_total);
}

void step_score(HudSlot& s, const Fighter& f) {
  const int32_t e = f.combat.score;
  if (e > s.score_target) {
    // A gain counts one step per point, up to 30 steps: 5 points take 5, 500 take 30. The
    // subtraction is 64-bit so that distant scores cannot overflow it. A drop starts no count of
    // its own.
    s.score_steps_total = s.score_steps_left = static_cast<float>(std::min<int64_t>(int64_t{e} - s.score_target, 30));
    s.score_from = s.score_shown;
  }
  // Set after the test above, which needs the old target to measure the gain.
  s.score_target = e;
  count_step(s.score_shown, s.score_from, s.score_target, s.score_steps_left, s.score_steps_total);
}

void step_ammo(HudSlot& s, const Fighter& f) {
  for (int k = 0; k < 4; ++k) {
    const float r = hud_fixed(hud_weapon_ammo(f.combat.weapons[k]));
    float& left = s.refill_steps_left[k];
    if (left > 0) {
      left = std::max(0.0f, left - 1.0f);
      const double share = 1.0 - static_cast<double>(left) / kRefillSteps;
      // Only whole rounds are added while refilling: from 2 toward 10 with 60 of 120 steps left,
      // the count shows 6. The goal r is read anew each step, so shots fired meanwhile lower it.
      s.ammo_shown[k] = s.ammo_from[k] + static_cast<float>(std::trunc(share * (r - s.ammo_from[k])));
    }
    if (left == 0) s.ammo_shown[k] = r;
  }
}

// Saves the old points before writing new ones, because the drawing blends between the two. It has
// to run before hud_step_threats, which takes its start and goal points from sight and contacts.
void step_sight(HudSlot& s, const Fighter& f, const FighterHud& h) {
  std::copy_n(s.sight, 2, s.sight_prev);
  std::copy_n(s.sight_corner, 2, s.sight_corner_prev);
  std::copy(&s.contacts[0][0], &s.contacts[0][0] + 12, &s.contacts_prev[0][0]);
  s.sight[0] = -hud_fixed(h.aim_x);
  s.sight[1] = hud_fixed(h.aim_y);
  const Fixed* half = hud_sight_half(f);
  // The upper left corner of the sight box, where hud_draw_sight puts its mark.
  s.sight_corner[0] = s.sight[0] - hud_fixed(half[0]);
  s.sight_corner[1] = s.sight[1] + hud_fixed(half[1]);
  for (int k = 0; k < 6; ++k) {
    s.contacts[k][0] = -hud_fixed(h.sight[k].screen_x);
    s.contacts[k][1] = hud_fixed(h.sight[k].screen_y);
  }
}

void step_view_switch(HudSlot& s, const Fighter& f) {
  const int32_t a = hud_view_mode(f), b = hud_other_view_mode(f);
  if (a == b) {
    s.view_switch_fade = 0;
    s.view0_shown = a == 0 ? 1 : 0;
    return;
  }
  // A switch between two modes other than 0 does not show view 0 and leaves the fade as it was.
  if (a != 0 && b != 0) {
    s.view0_shown = 0;
    return;
  }
  const float g = static_cast<float>(hud_view_switch(f)) / 40.0f;
  // The fade rises to 1 at the middle of the switch and falls again: a switch value of 10 gives
  // 0.5, 20 gives 1, 30 gives 0.5.
  s.view_switch_fade = g <= 0.5f ? g * 2.0f : 1.0f - (g - 0.5f) * 2.0f;
  // View 0 changes at the peak of the fade: with a at 0 it appears once g passes 0.5, otherwise it
  // stays on until then.
  s.view0_shown = (a != 0) != (g > 0.5f) ? 1 : 0;
}

void step_slot(HudState& hud, const World& w, int i) {
  const Fighter& f = w.fighters[i];
  HudSlot& s = hud.slots[i];
  step_durability(s, f);
  step_score(s, f);
  step_ammo(s, f);
  step_sight(s, f, w.huds[i]);
  hud_step_threats(hud, w, i);
  s.shown = hud_slot_shown(hud, w, i) ? 1 : 0;
  // Runs on even world steps, and for hidden slots too, so that heading_last stays current.
  if ((w.step & 1) == 0) hud_step_heading(s, f, s.shown != 0);
  // A hidden slot still counts and tracks its boxes above, but its messages and meters stand
  // still.
  if (!s.shown) return;
  step_view_switch(s, f);
  hud_age_messages(s, hud.view_count < 2);
  if (s.view0_shown == 1 && hud.view_count <= 1) hud_step_meters(s, f);
}

// Moves at most 0.025 per step and stays within 0..1, so a meter needs about 40 steps from empty
// to full, even for a goal above 1.
float toward(float value, float goal) {
  const float v = value + std::clamp(goal - value, -0.025f, 0.025f);
  return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

int32_t hud_count_up(int32_t from, int32_t target, float left, float total) {
  const double share = 1.0 - static_cast<double>(left) / static_cast<double>(total);
  // Truncation goes toward zero, so a count in either direction does not pass its target: 100
  // toward 50 with 15 of 45 steps left gives 100 - 33 = 67. total must not be zero.
  return from + static_cast<int32_t>(std::trunc(share * (static_cast<double>(target) - from)));
}

bool hud_init(HudState& hud, Ui& ui, const World& world, std::string& error) {
  if (hud.tables_loaded == 0) {
    // On failure tables_loaded stays 0, so the next hud_init tries the load again.
    if (!load_hud(hud, ui, error)) return false;
    hud.tables_loaded = 1;
  }
  for (int32_t set : kHudTextureSets) ui.use_texture_set(set, -1);
  for (int i = 0; i < kFighterCount; ++i) reset_slot(hud.slots[i], world.fighters[i]);
  hud.update_count_total = 0;
  hud.intro_countdown = 0;
  hud.fade_state = 0;
  hud.fade = hud.fade_prev = 0;
  hud.notice = -1;
  hud.notice_steps_left = 0;
  hud.vs_active = 0;
  std::fill(std::begin(hud.vs_slot_flags), std::end(hud.vs_slot_flags), 1);
  hud.vs_phase = 0;
  hud.vs_clock = 0;
  hud.vs_count = 0;
  hud.pause_shown = 0;
  hud.pause_choice = 1;
  hud.pause_box = MessageBox{};
  hud.pause_box_ready = 0;
  hud.bark_running = 0;
  std::fill(std::begin(hud.bark_candidates), std::end(hud.bark_candidates), kHudBarkKinds);
  std::string bark_error;
  // The null test comes first because the load reads ui.packs. Either failure is printed and
  // hud_init still succeeds.
  if (!ui.packs || !load_barks_table(hud.barks, ui.packs->core, bark_error))
    std::fprintf(stderr, "hud: %s\n", ui.packs ? bark_error.c_str() : "no packs (run kg_extract --only scenes)");
  return true;
}

void hud_step(HudState& hud, Ui& ui, const World& world) {
  if (hud.tables_loaded != 1 || !world.battle_data) return;
  ++hud.update_count;
  ++hud.update_count_total;
  // Goes first because hud_slot_shown and the panel fade read the versus flags it copies.
  hud_step_versus(hud, ui, world);
  // Goes before the slots: a refill must take its starting count before step_ammo replaces the
  // shown ammo with the real one.
  step_events(hud, ui, world);
  for (int i = 0; i < kFighterCount; ++i)
    if (world.fighters[i].active) step_slot(hud, world, i);
  hud_step_timers(hud, ui, world);
  hud_step_barks(hud, ui, world);
}

const HudRow (&hud_layout_for_views(const HudState& hud))[18] {
  if (hud.view_count < 2) return hud.layout_1p;
  return hud.view_count == 2 ? hud.layout_2p : hud.layout_4p;
}

bool hud_slot_shown(const HudState& hud, const World& w, int slot) {
  if (!hud_valid_slot(slot)) return false;
  const Fighter& f = w.fighters[slot];
  if (!f.active || f.seat == -1) return false;
  const BattleSlot& b = w.battle_state.slots[slot];
  const int32_t st = b.scene;
  // Scene 0 and the retired scene pass. Others pass in battle phase 4 alone, and not scenes 1 to 4
  // or 6: scene 5 passes there, scene 3 does not.
  const bool state_ok = st == 0 || st == kHudRetiredScene || (st != 6 && w.battle_phase == 4 && (st < 1 || st > 4));
  if (!state_ok || hud.intro_countdown > 0) return false;
  // Outside a versus fight a dead fighter's slot hides; in one, the slot flags decide at the end.
  if (!hud.vs_active && !f.combat.alive) return false;
  if (b.parked) return false;
  if (w.battle_phase != 0 && w.battle_phase != 3 && w.battle_phase != 4) return false;
  return !hud.vs_active || hud.vs_slot_flags[slot] != 0;
}

void hud_step_threats(HudState& hud, const World& w, int slot) {
  const Fighter& f = w.fighters[slot];
  HudSlot& s = hud.slots[slot];
  const float range = static_cast<float>(hud_lock_range(f));
  const float bw = hud_fixed(hud_lock_half(f)[0]), bh = hud_fixed(hud_lock_half(f)[1]);
  // An invalid target reads row 0 to keep the index in range. For -1 the row goes unused, since
  // hud_step_threat returns first.
  auto point = [&](int32_t t) { return s.contacts[hud_valid_slot(t) ? t : 0]; };
  for (int i = 0; i < kHudLockBoxes; ++i) {
    const LockSlot& l = f.combat.locks[i];
    hud_step_threat(hud, s.threats[i], l.target, l.timer, range, bw, bh, s.sight, point(l.target));
  }
  const LockSlot& m = f.combat.melee_lock;
  hud_step_threat(hud, s.threat_extra, m.target, m.timer, range, bw, bh, s.sight, point(m.target));
}

// Closes one lock box from the sight onto its target as the lock's timer runs down. The box keeps
// its state between calls, so it must be called once per step.
void hud_step_threat(HudState& hud, HudThreat& box, int32_t target, int32_t value, float range, float w, float h,
                     const float sight[2], const float point[2]) {
  if (target == -1) {
    box.target = -1;
    return;
  }
  const float v = hud_fixed(value);
  // A rising timer means the lock began again, even on the same target, so the box restarts from
  // the sight with a new jitter.
  if (target != box.target || v > box.value) {
    box.target = target;
    const int32_t d1 = threat_draw(hud.threat_rng);
    const int32_t d2 = threat_draw(hud.threat_rng);
    // Shifts the goal by up to 0.0375 sideways and, on the next line, 0.05 in height, so boxes on
    // one target do not all settle on the same spot.
    box.jitter[0] = (static_cast<float>(d1) / 32767.0f - 0.5f) * 0.075f;
    box.jitter[1] = (static_cast<float>(d2) / 32767.0f - 0.5f) * 0.1f;
    const float sx[4] = {-w, w, w, -w}, sy[4] = {h, h, -h, -h};
    for (int k = 0; k < 4; ++k) {
      box.corners[k][0] = sight[0] + sx[k];
      box.corners[k][1] = sight[1] + sy[k];
    }
    std::copy(&box.corners[0][0], &box.corners[0][0] + 8, &box.corners_prev[0][0]);
  }
  box.value = v;
  // Goes from 1 at a full timer to 0 at its end; a range of 0 gives 0, which puts the box on its
  // goal at once.
  const float t = range > 0 ? std::sqrt(std::max(0.0f, v) / range) : 0.0f;
  for (int k = 0; k < 4; ++k) {
    box.corners_prev[k][0] = box.corners[k][0];
    box.corners_prev[k][1] = box.corners[k][1];
    for (int a = 0; a < 2; ++a) {
      const float goal = point[a] + box.jitter[a] + kBoxOffset[k][a];
      // Scales what is left of the way to the goal by t. With a quarter of the range left t is
      // 0.5, so a corner 0.4 away is 0.2 away after this step; at 0 it sits on the goal and
      // follows the target.
      box.corners[k][a] = (box.corners[k][a] - goal) * t + goal;
    }
  }
}

void hud_step_heading(HudSlot& s, const Fighter& f, bool shown) {
  const float now = hud_fixed(hud_heading_value(f));
  const float prev = s.heading_last;
  // Stored before the hidden case returns, so a slot that reappears does not see the whole turn
  // made meanwhile as one step.
  s.heading_last = now;
  if (!shown) return;
  float d = prev - now - s.heading_rate;
  // Differences up to 1 are followed at once; beyond that the excess is halved, so 3 becomes 2.
  if (d > 1.0f) d = (d - 1.0f) * 0.5f + 1.0f;
  if (d < -1.0f) d = (d + 1.0f) * 0.5f - 1.0f;
  s.heading_rate += d;
}

void hud_age_messages(HudSlot& s, bool one_view) {
  if (!one_view) return;
  s.message_scroll_prev = s.message_scroll;
  int32_t used = 0;
  for (HudMessage& m : s.messages) {
    if (m.message == -1) continue;
    m.steps_left -= 1.0f;
    if (m.steps_left <= 0) {
      m = HudMessage{-1, m.param, kPopupSteps};
      continue;
    }
    ++used;
  }
  for (; used < kHudMessages && s.queued > 0; ++used) {
    std::copy_backward(s.messages, s.messages + kHudMessages - 1, s.messages + kHudMessages);
    // Both scroll values rise by one row of 15, so the blend between them shows no jump when the
    // list shifts; the decay below then slides it back.
    s.message_scroll += 15.0f;
    s.message_scroll_prev += 15.0f;
    s.messages[0] = s.message_queue[0];
    std::copy(s.message_queue + 1, s.message_queue + kHudMessages, s.message_queue);
    s.message_queue[kHudMessages - 1] = HudMessage{-1, 0, 0};
    --s.queued;
  }
  if (s.queued > 0) {
    // Hurry the oldest shown messages so the queue drains.
    int32_t walked = 0;
    // Walks from the oldest shown message, at most one for each one waiting. One with 60 steps
    // left is cut to 10, while one with more than 110 left is too new and ends the walk.
    for (int i = kHudMessages - 1; i >= 0 && walked < s.queued; --i) {
      HudMessage& m = s.messages[i];
      if (m.message == -1) continue;
      ++walked;
      if (m.steps_left > 110.0f) break;
      if (m.steps_left > 10.0f && m.steps_left < 110.0f) m.steps_left = 10.0f;
    }
  }
  // Loses about 29% per step but at least 1.5, so it reaches exactly 0: 15 drops to about 10.6,
  // and below about 5.1 the fixed 1.5 takes over.
  if (s.message_scroll > 0)
    s.message_scroll = std::max(0.0f, s.message_scroll - std::max(1.5f, 0.29289323f * s.message_scroll));
}

void hud_step_meters(HudSlot& s, const Fighter& f) {
  s.walk_phase = (s.walk_phase + 1) % 60;
  const float vertical = hud_fixed(hud_vertical_value(f));
  // Rising and falling have their own full-scale speeds; the negative divisor makes falling read
  // as positive too.
  const float jump = vertical >= 0 ? vertical / 0.0068055559f : vertical / -0.016333334f;
  const float vx = hud_fixed(f.vel.x), vz = hud_fixed(f.vel.z);
  // The floor keeps the division below away from zero. Because of the factor 2 there, half the
  // reference speed already fills the meter.
  const float top = std::max(hud_fixed(hud_speed_reference(f)), 0.000001f);
  const float speed = 2.0f * std::sqrt(vx * vx + vz * vz) / top;
  s.jump_meter = toward(s.jump_meter, jump);
  s.speed_meter = toward(s.speed_meter, speed);
}

void hud_step_versus(HudState& hud, Ui& ui, const World& world) {
  const VersusMatch& vs = world.vs;
  hud.vs_active = vs.enabled;
  if (vs.enabled != 1) return;
  std::copy(std::begin(vs.in_play), std::end(vs.in_play), hud.vs_slot_flags);
  const bool paused = vs.confirm_open == 1;
  // The sounds come from comparing the World with the mirror of the last step, so the mirror must
  // not be updated until the end of the method.
  if (vs.state == 2 && hud.vs_phase == 2) {
    if (vs.menu_cursor != hud.vs_count) ui_play_sound(ui, 0, 3);
    // Needs the box to have been open last step as well, so opening it does not also play the
    // cursor sound.
    if (paused && hud.pause_shown == 1 && vs.confirm_cursor != hud.pause_choice) ui_play_sound(ui, 0, 4);
    if (paused != (hud.pause_shown == 1)) ui_play_sound(ui, 0, 5);
  }
  if (vs.state == 3 && hud.vs_phase == 2) ui_play_sound(ui, 0, 5);
  if (paused) {
    if (hud.pause_shown == 0) {
      // The box is loaded on its first opening and kept; after a failed load the next opening
      // tries again.
      if (hud.pause_box_ready == 0) {
        MessageBox box;
        ui_message_box_from_table(box, ui, "pause", "vs_quit_box", 0);
        hud.pause_box = box;
        hud.pause_box_ready = box.loaded ? 1 : 0;
      }
      ui_message_box_reset(hud.pause_box);
    }
    ui.draw_message_box(hud.pause_box);
  }
  hud.pause_shown = paused ? 1 : 0;
  hud.pause_choice = vs.confirm_cursor;
  hud.vs_phase = vs.state;
  hud.vs_clock = static_cast<float>(vs.state_steps);
  hud.vs_count = vs.menu_cursor;
}

void hud_step_timers(HudState& hud, Ui& ui, const World& world) {
  if (hud.intro_countdown > 0) {
    --hud.intro_countdown;
    if (hud.intro_countdown == 90) ui_play_sound(ui, 0, 0);
    if (hud.intro_countdown == 30) ui_play_sound(ui, 0, 1);
    // Reaching 1 ends the countdown, so slots can show again one step before it would run out.
    if (hud.intro_countdown <= 1) hud.intro_countdown = 0;
  }
  hud.fade_prev = hud.fade;
  switch (hud.fade_state) {
    case 0:
      hud.fade = 0;
      break;
    case 1:
      hud.fade = 30;
      break;
    case 2:
      // From 0 the fade takes 30 steps, then state 1 holds it at 30; state 3 runs the same way
      // down to state 0.
      hud.fade += 1.0f;
      if (hud.fade >= 30) hud.fade_state = 1;
      hud.fade = std::clamp(hud.fade, 0.0f, 30.0f);
      break;
    case 3:
      hud.fade -= 1.0f;
      if (hud.fade <= 0) hud.fade_state = 0;
      hud.fade = std::clamp(hud.fade, 0.0f, 30.0f);
      break;
    default:
      hud.fade = std::clamp(hud.fade, 0.0f, 30.0f);
      break;
  }
  if (hud.notice_steps_left > 0) --hud.notice_steps_left;
  for (int i = 0; i < kFighterCount; ++i) {
    const Fighter& f = world.fighters[i];
    HudSlot& s = hud.slots[i];
    if (!f.active || f.seat == -1 || hud.vs_active != 1) continue;
    // Fades the panel in for a shown slot once the versus phase is above 0, or for a slot out of
    // play. It only rises here and returns to 0 through reset_slot.
    if ((s.shown && hud.vs_phase > 0) || hud.vs_slot_flags[i] == 0)
      s.vs_panel_fade = std::min(30.0f, s.vs_panel_fade + 1.0f);
  }
}
