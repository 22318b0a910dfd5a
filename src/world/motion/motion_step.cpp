/*
 * Runs a whole step of one fighter, from pad input to the finished pose. Input becomes clamped
 * sticks and action flags on the Fighter; camera, aim and triggers use them first, then the motion
 * states, and contact and pose come last. The stages talk through fields of the Fighter, so their
 * order in fighter_motion_step matters: some fields are cleared just before the states fill them
 * and are read just after. Several angles and timers here are filters or counters that rely on
 * being updated once a step.
 */
#include "src/world/motion/motion_step.h"

#include <algorithm>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/motion/camera.h"
#include "src/world/motion/motion_internal.h"
#include "src/world/motion/motion_states.h"
#include "src/world/motion/pose_update.h"
#include "src/world/stage.h"
#include "src/world/stage/contact.h"

using namespace motion;

namespace {

constexpr int32_t kBodyTurnLimit = 0x20000019;

// The double-tap detector of the left stick's x: right, centre, right gives
// the right tap, left, centre, left the left one, within ten steps a move.
uint32_t dodge_tap(Fighter& f, int16_t lx) {
  const bool left = lx <= -0x4000, right = lx >= 0x4000, centre = !left && !right;
  uint32_t& s = f.dodge_tap_state;
  uint32_t tap = 0;
  auto go = [&](uint32_t next) {
    s = next;
    f.dodge_tap_timer = 10;
  };
  // States 1 and 3 mean the stick is held right or left, 2 and 4 that it has come back to the
  // centre from there. Swinging straight across starts the other side's sequence.
  switch (s) {
    case 0:
      if (left)
        go(3);
      else if (right)
        go(1);
      break;
    case 1:
      if (centre)
        go(2);
      else if (left)
        go(3);
      break;
    case 2:
      if (right) {
        tap = kActDodgeRight;
        s = 0;
      } else if (left) {
        go(3);
      }
      break;
    case 3:
      if (centre)
        go(4);
      else if (right)
        go(1);
      break;
    case 4:
      if (left) {
        tap = kActDodgeLeft;
        s = 0;
      } else if (right) {
        go(1);
      }
      break;
    default:
      s = 0;
  }
  const int32_t before = f.dodge_tap_timer;
  f.dodge_tap_timer = static_cast<int32_t>(static_cast<uint32_t>(before) - 1u);
  // Comes after the switch, so a move made on the last step still counts, and go() has by then
  // refilled the timer.
  if (before <= 0) {
    s = 0;
    f.dodge_tap_timer = 10;
  }
  return tap;
}

// Strafe in the air with the second layout: a 1% dead zone once more.
Fixed air_strafe(Fixed v) {
  const uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
  if (a < 656) return 0;
  // Rescales what lies past the dead zone: 656 gives 1 and 65,536 still gives 65,536, so full push
  // stays 1.0.
  const auto r = static_cast<Fixed>((100 * a - 65536 + 49) / 99);
  return v < 0 ? -r : r;
}

uint32_t button_flags(const Fighter& f, uint16_t held, uint16_t pressed) {
  const uint16_t* m = f.button_map;
  uint32_t flags = 0;
  // Entry 4 serves twice: a press jumps and holding it thrusts. The tests on fixed bits further
  // down bypass the button map.
  if (m[5] & held) flags |= kActRun;
  if (m[4] & held) flags |= kActThrust;
  if (m[4] & pressed) flags |= kActJump;
  if (m[6] & held) flags |= kActDodgeRight;
  if (m[7] & held) flags |= kActDodgeLeft;
  for (int k = 0; k < 4; ++k)
    if (m[k] & held) flags |= kActTrigger0 << k;
  if (m[8] & pressed) flags |= kActSpecial;
  if (m[9] & pressed) flags |= kActCockpitCamera;
  if (m[10] & pressed) flags |= kActChaseCamera;
  if (pressed & 0x8) flags |= kActCameraNext;
  if (pressed & 0x4) flags |= kActCameraPrev;
  if (held & 0x80) flags |= kActPitchReset;
  return flags;
}

// 3 on the first ready step, 2 for as long as it stays ready.
uint32_t ready_code(uint32_t old) { return old == 0 ? 3 : 2; }

void start_pitch_reset(Fighter& f) {
  // Remembers the pitch to ease back from; the aim steps scale it by 15/16, 14/16 and so on down
  // to 0.
  f.camera.pitch_reset_from = f.camera.aim_pitch;
  f.camera.pitch_reset_steps = 16;
}

// Quick turns of the first layout: a strafe push past 0.5 starts a quarter
// turn that the heading takes at 0.8 of the turn rate a step.
void quick_turn_step(Fighter& f) {
  FighterCamera& c = f.camera;
  // During the cooldown what remains of the turn is dropped and no new one can start.
  if (c.quick_turn_cooldown >= 1) {
    c.quick_turn_cooldown -= 1;
    c.turning = 0;
    c.quick_turn_left = 0;
    return;
  }
  if (f.control_options & kControlAltSticks) return;
  const int32_t left = as_signed(c.quick_turn_left);
  if (left != 0) {
    // A push past half against the turn cancels it: this step still moves, and the cooldown clears
    // the rest from the next one.
    if ((left < 0 && f.strafe < -0x8000) || (left > 0 && f.strafe > 0x8000)) c.quick_turn_cooldown = 16;
    c.turning = 1;
    // Turning by stick holds the quick turn without losing it. The clamp makes the last step
    // exactly the remainder, so the turn doesn't overshoot.
    const int64_t q = f.turn != 0 ? 0 : left;
    const int64_t m = std::abs(int64_t{sim_mul(as_signed(f.turn_rate), 52429)});
    const int64_t moved = std::clamp(q, -m, m);
    f.heading += static_cast<Angle>(moved);
    c.quick_turn_left -= static_cast<Angle>(moved);
  } else {
    c.turning = 0;
    if (f.strafe > 0x8000)
      c.quick_turn_left = 0u - kQuarterTurn;
    else if (f.strafe < -0x8000)
      c.quick_turn_left = kQuarterTurn;
  }
}

// Camouflage's automatic aim: the pitch follows the look stick through a
// filter and springs back when the stick turns round.
void auto_aim_step(Fighter& f, int32_t r, Fixed k) {
  FighterCamera& c = f.camera;
  if (r >= 1) {
    c.pitch_reset_steps = r - 1;
    c.aim_pitch = static_cast<Angle>(sim_mul(k, as_signed(c.pitch_reset_from)));
    c.aim_pitch_rate = 0;
  } else {
    const Fixed d = f.look_y;
    Fixed e = c.aim_pitch_rate;
    // aim_pitch_rate holds the furthest push so far as the pitch to reach, so easing the stick off
    // doesn't lower the aim, while pushing past centre starts the reset.
    if (e <= 0) {
      if (e == 0 || d < e)
        e = d;
      else if (d > 0)
        start_pitch_reset(f);
    } else {
      if (d > e)
        e = d;
      else if (d < 0)
        start_pitch_reset(f);
    }
    const Fixed fl = std::clamp(e, -41177, 41177);  // +-pi/5
    c.aim_pitch_rate = fl;
    // The weights 63540 and 1996 add up to 65536, so the pitch closes about 3% of its gap to the
    // target a step. From level with full stick, the first step gives 1254, about 0.019 radians.
    const Fixed p = sim_mul(sim_radians_from_angle(c.aim_pitch), 63540);
    const Fixed l = wrap_add(sim_mul(fl, 1996), p);
    c.aim_pitch = sim_angle_from_radians(l);
    // Within 0.06 radians of the target the held push is let go and the stick is followed again.
    if (std::abs(int64_t{fl} - l) <= 3931) c.aim_pitch_rate = d;
  }
  quick_turn_step(f);
}

void manual_aim_step(Fighter& f, int32_t r, Fixed k) {
  FighterCamera& c = f.camera;
  if (r >= 1) {
    // The body turns back to the legs while the legs take over its yaw.
    const Angle d = f.body_turn;
    c.pitch_reset_steps = r - 1;
    c.aim_pitch = static_cast<Angle>(sim_mul(as_signed(c.pitch_reset_from), k));
    f.body_turn = static_cast<Angle>(sim_mul(k, as_signed(f.body_turn_start)));
    c.turning = 1;
    c.turn_applied = d - f.body_turn;
    // The legs gain exactly what the body gives up, so heading plus body_turn stays constant and
    // the fighter keeps facing the same way.
    f.heading += d - f.body_turn;
    return;
  }
  // A smoothed stick strength; its weights 3363 and 62173 add up to 65536, so it stays within the
  // stick's own range.
  c.aim_pitch_rate = wrap_add(sim_mul(std::abs(f.look_y), 3363), sim_mul(c.aim_pitch_rate, 62173));
  // pi/4 + rate * pi/8 radians.
  const int64_t limit_radians = (int64_t{c.aim_pitch_rate} * 0x64880000 + 0xC91080000000) >> 32;
  const int64_t limit = as_signed(sim_angle_from_radians(static_cast<Fixed>(limit_radians)));
  // Holding the stick widens the limit from pi/4 toward 3 pi/8. After release it narrows again and
  // draws a steep aim back with it.
  const int64_t pitch = as_signed(c.aim_pitch + static_cast<Angle>(sim_mul(f.look_y, 17895698)));
  c.aim_pitch = static_cast<Angle>(limit >= 0 ? std::clamp(pitch, -limit, limit) : -limit);
  if (!(f.control_options & kControlAltSticks)) {
    const int64_t body = int64_t{as_signed(f.body_turn)} - sim_mul(as_signed(f.turn_rate), f.strafe);
    f.body_turn = static_cast<Angle>(std::clamp<int64_t>(body, -kBodyTurnLimit, kBodyTurnLimit));
  }
  // Saved on each step without a reset, so a reset starts from the last body turn before it.
  f.body_turn_start = f.body_turn;
  c.turning = 0;
  c.turn_applied = 0;
}

void apply_locks_and_restriction(Fighter& f) {
  if (f.input_locks_on == 1) {
    // The order must match the indices of input_lock.
    Fixed* sticks[4] = {&f.move_y, &f.turn, &f.look_y, &f.strafe};
    for (int i = 0; i < 4; ++i)
      if (f.input_lock[i] == 1) *sticks[i] = 0;
    f.flags &= f.flags_mask;
  }
}

void apply_restriction(Fighter& f) {
  switch (f.input_restriction) {
    case 1:
      // At 0.7 or less the walk rules never count up, so a walk can't grow into a run by stick
      // alone.
      f.move_y = std::clamp(f.move_y, -45875, 45875);  // +-0.7
      break;
    case 2:
      if (f.turn <= 0) f.turn = 0;
      break;
    case 3:
      if (f.turn >= 0) f.turn = 0;
      break;
    case 4:
      if (f.strafe <= 0) f.strafe = 0;
      break;
    case 5:
      if (f.strafe >= 0) f.strafe = 0;
      break;
    default:
      break;
  }
  // Lasts one step: whoever sets a restriction must set it again for the next.
  f.input_restriction = 0;
}

Fixed clamp_part_time(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, 0, 59 * kFixedOne)); }

}  // namespace

Fixed sim_stick_value(int16_t v) {
  const uint64_t a = v < 0 ? static_cast<uint64_t>(-int64_t{v}) : static_cast<uint64_t>(v);
  if (a < 328) return 0;
  constexpr uint64_t kSpan = 3243933;  // 99 * 32,767
  // Maps 328 to 1 and 32,767 to 65,536. The extra negative value -32,768 comes out as -65,538,
  // slightly past -1.0, which is why later code clamps.
  const auto r = static_cast<Fixed>((a * 6553600 - 0x7FFF0000 + kSpan / 2) / kSpan);
  return v < 0 ? -r : r;
}

void fighter_read_pad(Fighter& f, const PadState& pad, const SeatExtras& extras, bool match_over) {
  f.flags = 0;
  if (match_over) {
    f.move_y = f.turn = f.look_y = f.strafe = 0;
    return;
  }
  f.move_y = sim_stick_value(pad.left_y);
  f.look_y = sim_stick_value(pad.right_y);
  // Inverts the stick alone, since look_dy is added further down.
  if (f.control_options & kControlInvertLook) f.look_y = -f.look_y;
  uint32_t tap = 0;
  const bool alt = (f.control_options & kControlAltSticks) != 0;
  if (!alt) {
    f.turn = sim_stick_value(pad.left_x);
    f.strafe = sim_stick_value(pad.right_x);
  } else {
    const bool air = f.airborne != 0;
    // In the air the right stick both strafes and turns; with it near centre, the left stick takes
    // over turning.
    const bool right_turns = !air || std::abs(int32_t{pad.right_x}) > 32;
    f.turn = sim_stick_value(right_turns ? pad.right_x : pad.left_x);
    f.strafe = sim_stick_value(air ? pad.right_x : pad.left_x);
    if (!(f.control_options & kControlNoDodgeTap)) tap = dodge_tap(f, pad.left_x);
    if (air) f.strafe = air_strafe(f.strafe);
  }
  if (extras.look_dx != 0) {
    // The horizontal look input goes to whichever axis the right stick drives on the ground in
    // this layout.
    Fixed& target = alt ? f.turn : f.strafe;
    target = clamp_one(int64_t{target} + extras.look_dx);
  }
  if (extras.look_dy != 0) f.look_y = clamp_one(int64_t{f.look_y} - extras.look_dy);
  f.flags = tap | button_flags(f, pad.buttons, pad.pressed);
}

void fighter_trigger_step(Fighter& f) {
  TriggerRecord* t = f.combat.triggers;
  // Triggers 2 and 3 are ready at once; 0 and 1 must first be raised.
  for (int k = 2; k < 4; ++k) t[k].trigger_code = (f.flags & (kActTrigger0 << k)) ? ready_code(t[k].trigger_code) : 0;
  for (int k = 0; k < 2; ++k) {
    // Latched, so a brief tap still completes the raise: ten steps up from 0, then ready on the
    // eleventh. Holding on keeps it ready, and after release raise counts back down.
    if (f.flags & (kActTrigger0 << k)) t[k].raising = 1;
    if (t[k].raising == 1) {
      if (t[k].raise == 10) {
        t[k].trigger_code = ready_code(t[k].trigger_code);
        t[k].raising = 0;
      } else {
        t[k].raise += 1;
        t[k].trigger_code = 0;
      }
    } else {
      t[k].raise = std::max(t[k].raise - 1, 0);
      t[k].trigger_code = 0;
    }
  }
}

void fighter_aim_step(Fighter& f) {
  // Read before a new reset is started, so a reset asked for now takes effect on the next step.
  const int32_t r = f.camera.pitch_reset_steps;
  if (f.flags & kActPitchReset) start_pitch_reset(f);
  // (r - 1) / 16 in 16.16.
  const int64_t left = int64_t{r} - 1;
  // With r = 16, k is 61440, or 15/16. For r = 0 the large value goes unused, as both aim steps
  // then skip the reset.
  const Fixed k = left >= 0 && left <= 0x7FFFF ? static_cast<Fixed>(left * 4096) : 0x7FFFFFFF;
  if (f.camo.camo_auto == 1) {
    auto_aim_step(f, r, k);
  } else {
    manual_aim_step(f, r, k);
  }
}

void fighter_part_timers_step(Fighter& f) {
  if (f.leg_class == 0 || f.leg_class == 5) {
    int64_t c = f.part_time_c;
    if (f.state == 5) {
      if (c < 44 * kFixedOne) c += kFixedOne;
    } else if (f.seat == -1) {
      if (c != 0) c += c > 14 * kFixedOne ? kFixedOne : -kFixedOne;
    } else {
      c = 0;
    }
    f.part_time_c = clamp_part_time(c);
  }
  int64_t b = f.part_time_b;
  // A flag starts the count, which goes on by half a frame without it until 58.5 and then returns
  // to 0. Flags held on stop it at 14, and a new flag later in the count brings it back there.
  if (f.part_flags & 0x300) {
    b = b < 27 * kFixedOne / 2 ? b + kFixedOne / 2 : 14 * kFixedOne;
  } else if (b > 0) {
    b = b < 117 * kFixedOne / 2 ? b + kFixedOne / 2 : 0;
  }
  f.part_time_b = clamp_part_time(b);
  int64_t a = f.part_time_a;
  // Running plays 0 to 14 once and then repeats 14 to 44. After the run, a time past 14 goes on to
  // 59 and then 0, while an earlier one runs back to 0.
  if (f.leg_class == 20 || f.state == 2 || f.state == 3) {
    a = a >= 44 * kFixedOne ? a - 30 * kFixedOne : a + kFixedOne;
  } else if (a != 0 && a < 59 * kFixedOne) {
    a += a > 14 * kFixedOne ? kFixedOne : -kFixedOne;
  } else {
    a = 0;
  }
  f.part_time_a = clamp_part_time(a);
}

void fighter_lean_step(Fighter& f) {
  // The lean stays as it was once the fighter is destroyed.
  if (f.state == 10) return;
  Fixed e = 0;
  switch (f.state) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 12:
      e = sim_mul(sim_mul(f.turn, 12868), 4233);  // pi/16
      break;
    case 2:
    case 3:
      e = sim_mul(sim_mul(f.turn, 25736), 4233);  // pi/8
      break;
    default:
      break;
  }
  // 4233 and 61303 add up to 65536, so a steady full turn settles near pi/16, or pi/8 when
  // running, and states without a lean decay toward 0.
  f.lean = wrap_add(e, sim_mul(f.lean, 61303));
}

int32_t fighter_motion_step(Fighter& f, const BattleData& data, const PadState& pad, const SeatExtras& extras,
                            int64_t step, bool match_over, StagePart& stage, bool hold, bool few_humans,
                            PreparedShape* shapes) {
  if (f.seat >= 0) {
    fighter_read_pad(f, pad, extras, match_over);
    // Taken from the raw pad, so input that is locked still counts as touching it.
    f.input_touched = (pad.buttons | pad.left_dirs | pad.right_dirs) != 0 || extras.look_dx != 0 || extras.look_dy != 0;
  } else {
    f.input_touched = 0;
  }
  apply_locks_and_restriction(f);
  fighter_camera_mode_step(f, few_humans);
  fighter_aim_step(f);
  fighter_view_step(f, data, stage);
  fighter_trigger_step(f);
  // Reset before the states run, since these fields describe what happened in this step.
  f.prev_clip = -1;
  f.landed = 0;
  f.slide_turned = 0;
  f.thrust_accel = 0;
  f.thrust = FixedVec3{};
  f.part_flags = 0;
  // Placed after aim, camera and triggers, so a restriction limits the motion states and the lean
  // but not those.
  apply_restriction(f);
  // A scene stops the motion states alone; timers, contact and pose still run.
  if (f.scene_active == 0) fighter_motion_states(f, data, step);
  // Must follow the states, which set the part_flags bits it reads, and those are cleared on the
  // next step.
  fighter_part_timers_step(f);
  fighter_lean_step(f);
  fighter_contact_step(f, data, stage, shapes);
  const int32_t head = fighter_pose_update(f, data, hold);
  f.motion_steps += 1;
  return head;
}
