/*
 * Writes World values as readable text, converting fixed-point numbers and binary angles on the
 * way out. The step and AI lines are filtered by an interval, while the fighter line is printed on
 * each call. trace_ai_slots only takes the World and the interval out of the State and hands them
 * to trace_ai_lines.
 */
#include "src/app/viewer_trace.h"

#include "src/app/state.h"
#include "src/world/ai/ai_driver.h"
#include "src/world/world.h"

namespace {

// Converts 16.16 to a number: 98304 gives 1.5. Going through float limits large values to float
// precision.
double units(int32_t v) { return static_cast<double>(static_cast<float>(v) * (1.0f / 65536.0f)); }
double degrees(uint32_t a) { return static_cast<double>(trace_degrees(a)); }

}  // namespace

float trace_degrees(uint32_t angle) {
  // Reading the angle as signed gives -180 up to just below 180 degrees. It is widened to 64 bits
  // because the product with 45 doesn't fit in 32.
  const int64_t a = static_cast<int32_t>(angle);
  // A full turn is 2^32, so a * 45 / 8192 is degrees in 16.16: 0x40000000 gives 5898240, which is
  // 90. Adding 4096 rounds to nearest, and the negative branch shifts a positive number and
  // negates it, so both signs round alike.
  const int64_t r = a >= 0 ? (a * 45 + 4096) >> 13 : -((4096 - a * 45) >> 13);
  return static_cast<float>(r) * (1.0f / 65536.0f);
}

const char* trace_ai_handler_name(uint32_t handler) { return sim_ai_step_name(handler); }

void trace_fighter_line(const World& w, std::FILE* out) {
  const Fighter& f = w.fighters[0];
  // The body value is the hit centre's height above the fighter's position, subtracted unsigned so
  // that extreme values wrap instead of overflowing.
  std::fprintf(
      out,
      "fighter: leg class %d weight %.2f radius %.3f walk %.4f run %.4f%s jump %.3f (speed %.5f thrust %.5f an "
      "update) turn %.3f deg dodge %.3f / %.3f head %.3f body %.3f\n",
      f.leg_class, units(f.weight), units(f.radius), units(f.walk), units(f.run),
      f.walk_is_rate || f.run_is_rate ? " (clip rates)" : "", units(f.jump), units(f.jump_speed), units(f.jump_thrust),
      degrees(f.turn_rate), units(f.dodge_ground), units(f.dodge_air), units(f.head),
      units(static_cast<int32_t>(static_cast<uint32_t>(f.combat.hit_centre.y) - static_cast<uint32_t>(f.pos.y))));
}

void trace_step_line(const World& w, int32_t every, std::FILE* out) {
  const Fighter& f = w.fighters[0];
  // The interval is tested first because the remainder would otherwise divide by zero. With 10,
  // steps 0, 10 and 20 are printed.
  if (every <= 0 || !f.active || w.step % every != 0) return;
  std::fprintf(out,
               "step %lld state %d mode %d clip %d phase %.2f pos %.4f %.4f %.4f vel %.4f %.4f %.4f heading %.2f %s "
               "contact %x head %.3f\n",
               static_cast<long long>(w.step), f.state, f.mode, f.clip, units(f.phase), units(f.pos.x), units(f.pos.y),
               units(f.pos.z), units(f.vel.x), units(f.vel.y), units(f.vel.z), degrees(f.heading),
               f.on_ground ? "ground" : "air", f.contact, units(f.head));
}

void trace_ai_lines(const World& w, int32_t every, std::FILE* out) {
  if (every <= 0 || w.step % every != 0) return;
  for (int i = 0; i < kFighterCount; ++i) {
    const Fighter& f = w.fighters[i];
    // Seat -1 is a computer fighter; pad fighters and those standing still at -2 get no line.
    if (!f.active || f.seat != -1) continue;
    const AiState& a = w.ai[i];
    // "state" is the AI's own state, while "motion" is the fighter's. The random value belongs to
    // the World, so it is the same on each line of a step.
    std::fprintf(out,
                 "ai %lld slot %d state %d %s mode %d target %d mem %d dist %.2f pos %.2f %.2f %.2f hd %.1f motion %d "
                 "axes %.2f %.2f %.2f %.2f buttons %x route %d/%d kind %d seg %d from %.2f %.2f %.2f timers %d %d rng "
                 "%d\n",
                 static_cast<long long>(w.step), i, a.state, trace_ai_handler_name(a.step), a.mode, a.target,
                 a.memory_steps, units(a.dist), units(f.pos.x), units(f.pos.y), units(f.pos.z), degrees(f.heading),
                 f.state, units(a.move_y), units(a.turn), units(a.look_y), units(a.strafe), a.flags, a.route_node,
                 a.route_current, a.node_kind, a.route_segment, units(a.route_point.x), units(a.route_point.y),
                 units(a.route_point.z), a.timer, a.rk_timer, w.random);
  }
}

void trace_ai_slots(const State& state, std::FILE* out) { trace_ai_lines(state.world, state.options.trace_ai, out); }
