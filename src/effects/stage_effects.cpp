// Stage effects: effect sets the stage names, the emitters of the supply
// craft's rig (six points in three groups on the craft's transform), the
// ending emitters of stage 10 at the rig's nozzle and three fixed points,
// screen lines, stage and prop lights, and the bursts sent after fighters.
#include <algorithm>

#include "src/effects/effects_system.h"
#include "src/effects/fight_vec.h"
#include "src/effects/fx_geometry.h"
#include "src/world/battle_data.h"
#include "src/world/setup/fight_result.h"
#include "src/world/world.h"

namespace {

// A point in the rig's own coordinates. The direction is normalised after turning, so its length
// in the table does not matter.
struct RigPoint {
  Vec3 position, direction;
};
// The order is shared with rig_handles and with the group ranges below: points 0-1, 2-4 and 5 are
// the three groups.
constexpr RigPoint kRigPoints[kFxRigPoints] = {
    {{-1.65f, 0.14f, -6.12f}, {0.0f, 0.0f, -3.0f}},     {{1.65f, 0.14f, -6.12f}, {0.0f, 0.0f, -3.0f}},
    {{-2.39f, -0.84f, -4.43f}, {-0.36f, -0.41f, 0.0f}}, {{2.39f, -0.84f, -4.43f}, {0.36f, -0.41f, 0.0f}},
    {{0.0f, -0.28f, -1.29f}, {0.0f, -0.64f, 0.0f}},     {{0.0f, -0.5f, -1.7f}, {0.0f, -0.62f, -1.0f}},
};
// Indexed by group: group 1, for example, covers points 2 to 4 and starts set 47 at each of them.
constexpr int32_t kGroupCount[3] = {2, 3, 1}, kGroupFirst[3] = {0, 2, 5}, kGroupSet[3] = {46, 47, 48};

constexpr Vec3 kEndingTargets[3] = {
    {98.5118f, 7.9257f, 18.0496f}, {106.7f, 28.0f, 28.6f}, {117.591f, 15.4518f, 18.9555f}};

// The ending groups A (nozzle), B, C and D (points 1 to 3): their first
// handle, their sets, the entry word of their point index (-1 for the
// nozzle) and of their switch.
struct EndingGroup {
  // The group owns ending_handles[first] to [first + count - 1], so the ranges must not overlap:
  // 0-4, 5-9, 10-14 and 15-16.
  int32_t first, count;
  int32_t sets[5];
  int32_t point_word, switch_word;
};
constexpr EndingGroup kEndingGroups[4] = {
    {0, 5, {65, 65, 66, 67, 68}, -1, 6},
    {5, 5, {73, 73, 74, 75, 76}, 0, 3},
    {10, 5, {69, 69, 70, 71, 72}, 1, 4},
    {15, 2, {77, 78}, 2, 5},
};

constexpr int32_t kEndingStage = 10;
constexpr int32_t kRigEnded = 7;

// Refreshes only the current matrix. rig_previous keeps the pose of the last step, which gives
// emitters started in between their previous position.
void take_rig(EffectsSystem& fx, const World& world) {
  fx.stage_machinery.rig_matrix = fx_matrix_flip_z(fx_fixed_matrix_to_float(world.stage.craft.pose));
}

Mat4 along(Vec3 d) {
  Mat4 m;
  fx_matrix_from_direction(&m, d, 0);
  return m;
}

Vec3 rig_direction(const Mat4& rig, const Vec3& d) { return fxv::unit(fxv::turned(rig, d)); }

// Both ends are inclusive. The handles stay stored here; fx_step_stage clears each one once its
// pool slot is no longer live.
void release_rig(EffectsSystem& fx, int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) fx_pool_release(fx.pool, fx.stage_machinery.rig_handles[i]);
}

void copy_ending_entry(EffectsSystem& fx, const World& world) {
  const EndingShot* e = world_ending_scene(world);
  if (!e) return;  // the last copy stays
  // Words 0 to 2 are the point indices and 3 to 6 the switches that kEndingGroups refers to by
  // number, so this order must match that table.
  const int32_t words[7] = {e->paper_a, e->paper_b, e->paper_c, e->paper_fa, e->paper_fb, e->paper_fc, e->paper_fd};
  std::copy(std::begin(words), std::end(words), fx.stage_machinery.ending_entry);
}

void start_ending(EffectsSystem& fx) {
  Vec3 at[4], before[4], direction;
  fx_stage_rig_points(fx, at, before, direction);
  const Mat4 m = along(direction);
  for (int g = 0; g < 4; ++g) {
    const EndingGroup& group = kEndingGroups[g];
    for (int i = 0; i < group.count; ++i) {
      FxHandle& h = fx.stage_machinery.ending_handles[group.first + i];
      // A handle still held is skipped, so a repeated event does not start the same emitter twice.
      if (!fx_handle_none(h)) continue;
      h = fx_pool_start_set(fx.pool, group.sets[i], at[g], before[g]);
      fx_pool_set_position(fx.pool, h, at[g]);
      fx_pool_set_previous(fx.pool, h, before[g]);
      fx_pool_set_matrix(fx.pool, h, m);
    }
  }
}

// Moves and shows or hides the ending emitters. A handle is checked against
// its emitter before its slot is switched: a slot whose emitter died may
// hold another owner's emitter by now.
void step_ending(EffectsSystem& fx, const World& world) {
  // Must come first: the switches and fx_stage_rig_points below both read the copied words.
  copy_ending_entry(fx, world);
  const int32_t* entry = fx.stage_machinery.ending_entry;
  fx.pool.ending_switch_a = entry[3] != 0;
  fx.pool.ending_switch_b = entry[4] != 0;
  Vec3 at[4], before[4], direction;
  fx_stage_rig_points(fx, at, before, direction);
  const Mat4 m = along(direction);
  for (int g = 0; g < 4; ++g) {
    const EndingGroup& group = kEndingGroups[g];
    // A point word of -1 leaves the group where it is, though its switch is still applied; the
    // nozzle group moves on every step.
    const bool moved = group.point_word < 0 || entry[group.point_word] != -1;
    for (int i = 0; i < group.count; ++i) {
      FxHandle& h = fx.stage_machinery.ending_handles[group.first + i];
      if (!fx_pool_get(fx.pool, h)) {
        h = kFxNoHandle;
        continue;
      }
      if (moved) {
        fx_pool_set_position(fx.pool, h, at[g]);
        fx_pool_set_matrix(fx.pool, h, m);
      }
      fx_pool_set_visible(fx.pool, fx_handle_slot(h), entry[group.switch_word]);
    }
  }
}

void burst(EffectsSystem& fx, const StageEvent& e, const Vec3& p) {
  const int32_t a = e.b;
  // The event's b picks both the set and a strength within it: 3 gives set 49 at strength 3, 5
  // gives set 50 at 2, and 8 gives set 51 at 2. The strength multiplies the 2400 base rate, so 5
  // emits at 4800.
  const int32_t set = a >= 7 ? 51 : a >= 4 ? 50 : 49;
  const int32_t strength = a >= 7 ? a - 6 : a >= 4 ? a - 3 : (a == 2 || a == 3) ? a : 1;
  FxBurstSlot* free = nullptr;
  for (FxBurstSlot& s : fx.stage_machinery.burst_slots) {
    // A burst slot is free when it holds no handle or its pool slot has died. With no slot free
    // the burst is dropped.
    if (fx_handle_none(s.handle) || !fx_pool_slot_live(fx.pool, fx_handle_slot(s.handle))) {
      free = &s;
      break;
    }
  }
  if (!free) return;
  free->handle = fx_pool_start_set(fx.pool, set, p, p);
  free->fighter = e.a;
  // If the set started no emitter, the burst slot is given back at once.
  if (FxEmitter* emitter = fx_pool_get(fx.pool, free->handle))
    emitter->rate_override = static_cast<float>(strength) * 2400.0f;
  else
    free->handle = kFxNoHandle;
}

// 16.16 fixed point: 98304 becomes 1.5.
float fixed_to_float(int32_t v) { return static_cast<float>(v) / 65536.0f; }

}  // namespace

// Handles kinds 2 to 6; kinds 7 and 8 do nothing here and belong to fx_stage_event_after.
void fx_stage_event(EffectsSystem& fx, const World& world, const StageEvent& event) {
  Vec3 p;
  fx_fixed_to_float(&p, event.pos);
  switch (event.kind) {
    case 2:
      // Starting set 63 first releases the emitters of all six rig points.
      if (event.a == 63) release_rig(fx, 0, 5);
      fx_start_effect_set(fx, event.a, p, p, 1.0f);
      break;
    case 3:
      fx_screen_line_add(fx, fixed_to_float(event.zero[0]), event.a, fixed_to_float(event.zero[1]),
                         static_cast<uint32_t>(event.b));
      break;
    case 4:
      // The pose is taken before starting, so the new emitters begin at the craft's present place
      // and not at that of the last step. Kinds 4 and 5 swap groups 0 and 1, each releasing the
      // other's points; kind 6 adds group 2 and releases nothing.
      take_rig(fx, world);
      release_rig(fx, 2, 4);
      fx_stage_rig_start(fx, 0);
      if (world.stage.setup.selector == kEndingStage) {
        // start_ending places its groups by these words, so they are copied first.
        copy_ending_entry(fx, world);
        start_ending(fx);
      }
      break;
    case 5:
      take_rig(fx, world);
      release_rig(fx, 0, 1);
      fx_stage_rig_start(fx, 1);
      break;
    case 6:
      take_rig(fx, world);
      fx_stage_rig_start(fx, 2);
      break;
    default:
      break;
  }
}

void fx_stage_event_after(EffectsSystem& fx, const StageEvent& event) {
  Vec3 p;
  fx_fixed_to_float(&p, event.pos);
  if (event.kind == 7)
    fx_push_light(fx, p, static_cast<uint32_t>(event.a), fixed_to_float(event.zero[0]));
  else if (event.kind == 8)
    burst(fx, event, p);
}

void fx_stage_rig_start(EffectsSystem& fx, int32_t group) {
  if (group < 0 || group > 2) return;
  FxStageMachinery& s = fx.stage_machinery;
  for (int32_t i = kGroupFirst[group]; i < kGroupFirst[group] + kGroupCount[group]; ++i) {
    // Points that still hold a handle are left alone, so only the missing emitters of a group are
    // started.
    if (!fx_handle_none(s.rig_handles[i])) continue;
    const Vec3 at = fxv::point(s.rig_matrix, kRigPoints[i].position);
    const Vec3 before = fxv::point(s.rig_previous, kRigPoints[i].position);
    s.rig_handles[i] = fx_pool_start_set(fx.pool, kGroupSet[group], at, before);
    fx_pool_set_matrix(fx.pool, s.rig_handles[i], along(rig_direction(s.rig_matrix, kRigPoints[i].direction)));
  }
}

void fx_stage_rig_points(EffectsSystem& fx, Vec3 out[4], Vec3 previous[4], Vec3& direction) {
  const FxStageMachinery& s = fx.stage_machinery;
  const RigPoint& nozzle = kRigPoints[5];
  out[0] = fxv::point(s.rig_matrix, nozzle.position);
  previous[0] = fxv::point(s.rig_previous, nozzle.position);
  direction = rig_direction(s.rig_matrix, nozzle.direction);
  for (int i = 1; i < 4; ++i) {
    // A word outside 0..2 repeats the point before it. Words -1, 2, -1 give the nozzle, target 2
    // and target 2 again. Fixed targets do not move, so their previous position is the same point.
    const int32_t index = s.ending_entry[i - 1];
    const bool target = index >= 0 && index <= 2;
    out[i] = target ? kEndingTargets[index] : out[i - 1];
    previous[i] = target ? kEndingTargets[index] : previous[i - 1];
  }
}

void fx_step_stage(EffectsSystem& fx, const World& world) {
  FxStageMachinery& s = fx.stage_machinery;
  const int32_t state = world.stage.craft.state;
  // Acts only on the step where the state changes to 7; emitters started later, while it stays 7,
  // are not killed here.
  if (state == kRigEnded && s.last_stage_state != kRigEnded) {
    for (FxHandle& h : s.rig_handles) {
      fx_pool_kill(fx.pool, h, 1);
      h = kFxNoHandle;
    }
  }
  s.last_stage_state = state;
  take_rig(fx, world);
  for (int i = 0; i < kFxRigPoints; ++i) {
    FxHandle& h = s.rig_handles[i];
    if (fx_handle_none(h)) continue;
    // An emitter that ended by itself frees its point here, which lets fx_stage_rig_start start it
    // again.
    if (!fx_pool_slot_live(fx.pool, fx_handle_slot(h))) {
      h = kFxNoHandle;
      continue;
    }
    fx_pool_set_position(fx.pool, h, fxv::point(s.rig_matrix, kRigPoints[i].position));
    fx_pool_set_matrix(fx.pool, h, along(rig_direction(s.rig_matrix, kRigPoints[i].direction)));
  }
  if (world.stage.setup.selector == kEndingStage) step_ending(fx, world);
  // Saved last, because step_ending still reads the old pose through fx_stage_rig_points.
  s.rig_previous = s.rig_matrix;
  // Keeps the loop within the props array whatever the stage's count says.
  const int32_t props = std::clamp(world.stage.prop_count, 0, kStagePropCount);
  for (int i = 0; i < props; ++i) {
    const StageProp& p = world.stage.props[i];
    // The prop's phase byte is its kind here: 2 burning, 4 with the broken
    // flag smouldering; its timer is the light's strength.
    const bool lit = p.phase == 2 || (p.phase == 4 && (p.flags & 0x400u));
    if (!lit) continue;
    Vec3 at;
    fx_fixed_to_float(&at, p.xform.t);
    // A timer of 180 gives 3 + 6 = 9 for a burning prop and 2 + 6 = 8 for a smouldering one,
    // before the random flicker. Unlit props were skipped above and use up no random number.
    const float radius = static_cast<float>(p.timer) / 360.0f * (p.phase == 2 ? 6.0f : 4.0f) + 6.0f +
                         effects_random_float(fx.random, 2.0f);
    fx_push_light(fx, at, 0xFFFF8000u, radius);
  }
}
