/*
 * Owns the life of the effects system and runs it against the world. fx_create builds it,
 * fx_start_fight clears the per-fight records, fx_step is then called for each world step, and
 * fx_draw turns the state into draw items, particle quads and lights. A step collects the world's
 * events; on odd world steps the collected events are handled, the kinds of effect are stepped and
 * the update counter rises. Drawing blends between updates, using the steps counted since the last
 * one. The small parsers read comma-separated settings for the test switches.
 */
#include "src/effects/effects_system.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "src/battle/motion_marks.h"
#include "src/effects/fx_geometry.h"
#include "src/render/render.h"
#include "src/world/world.h"

namespace {

template <size_t N>
void no_handles(FxHandle (&handles)[N]) {
  std::fill(std::begin(handles), std::end(handles), kFxNoHandle);
}

}  // namespace

FxStageMachinery::FxStageMachinery() {
  no_handles(rig_handles);
  no_handles(ending_handles);
}

PartBreakFx::PartBreakFx() {
  no_handles(a);
  no_handles(b);
}

FighterFx::FighterFx() {
  no_handles(foot_skid);
  no_handles(foot_dust);
  for (auto& b : booster) no_handles(b);
  no_handles(take_off_flame);
  no_handles(flames);
  no_handles(wake);
  no_handles(followers);
  no_handles(muzzles);
}

// The members' own initialisers give every construction value; the blocks
// are made here, in member order, so that a failure unwinds the ones before
// it (last first) as the members are destroyed.
EffectsSystem::EffectsSystem() {
  pool.emitters = std::make_unique<FxEmitter[]>(kFxEmitters);
  shot_trails = std::make_unique<FxShotTrail[]>(kFxShots);
  shots[0] = std::make_unique<ShotFx[]>(kFxShots);
  shots[1] = std::make_unique<ShotFx[]>(kFxShots);
}

// Last made, first freed: the screen sprites and event buffers, the shot
// blocks, the loaded assets, the pool, and the effect table at the end.
EffectsSystem::~EffectsSystem() {
  screen_sprites = {};
  combat_events = {};
  stage_events = {};
  shots[1].reset();
  shots[0].reset();
  shot_trails.reset();
  queued_models = {};
  fx_free_assets(assets);
  pool.started = {};
  pool.billboards = {};
  pool.emitters.reset();
  for (EffectDef& d : pool.defs) fx_free_effect_def(d);
  pool.defs = {};
  fx_free_effect_defs(table);
}

// The storage comes from calloc with the object built in place, so the destructor is called by
// hand and the block goes back through free; delete would not match.
void EffectsFree::operator()(EffectsSystem* fx) const {
  if (!fx) return;
  fx->~EffectsSystem();
  std::free(fx);
}

// An existing system is destroyed first, so `out` is empty after a failure.
bool fx_create(EffectsPtr& out, std::string& error) {
  out.reset();
  void* storage = std::calloc(1, sizeof(EffectsSystem));
  if (!storage) {
    error = "effects: out of memory";
    return false;
  }
  try {
    out.reset(new (storage) EffectsSystem());
  } catch (const std::bad_alloc&) {
    // Placement new does not release its storage when the constructor throws, and `out` has not
    // taken it over yet, so it is freed here.
    std::free(storage);
    error = "effects: out of memory";
    return false;
  }
  return true;
}

namespace {

template <typename T, size_t N>
void reset_all(T (&records)[N]) {
  std::fill(std::begin(records), std::end(records), T{});
}

// Accepts a field only when the whole of it is a number: "12x" fails, and so does 2147483648,
// which fits the long long but not the int32. `out` is written on success alone.
bool parse_int(const char* begin, const char* end, int32_t& out) {
  if (begin == end) return false;
  const std::string field(begin, end);
  char* stop = nullptr;
  errno = 0;
  const long long v = std::strtoll(field.c_str(), &stop, 10);
  if (errno == ERANGE || stop != field.c_str() + field.size()) return false;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool parse_float(const char* begin, const char* end, float& out) {
  if (begin == end) return false;
  const std::string field(begin, end);
  char* stop = nullptr;
  const float v = std::strtof(field.c_str(), &stop);
  // The finite test turns away "inf", "nan" and values too large for a float, such as "1e99".
  if (stop != field.c_str() + field.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

const char* fx_env(const char* name) { return std::getenv(name); }

// Reads one field per letter of `kinds`, 'd' for int32 and otherwise float, and returns how many
// were stored. It stops at the first bad or absent field, leaving the outputs from there on
// untouched: "60,x" with "df" stores 60 and returns 1.
int fx_scan_fields(const char* text, const char* kinds, void* const* out) {
  int read = 0;
  const char* at = text;
  for (; kinds[read] != '\0'; ++read) {
    if (read > 0) {
      if (*at != ',') break;
      ++at;
    }
    const char* end = at;
    while (*end != '\0' && *end != ',') ++end;
    int32_t i = 0;
    float f = 0.0f;
    if (kinds[read] == 'd' ? !parse_int(at, end, i) : !parse_float(at, end, f)) break;
    if (kinds[read] == 'd')
      *static_cast<int32_t*>(out[read]) = i;
    else
      *static_cast<float*>(out[read]) = f;
    at = end;
  }
  return read;
}

void fx_start_fight(EffectsSystem& fx, int32_t stage, uint32_t seed) {
  fx.random = seed;
  // The pool gets its own random seed; the unsigned product wraps, and a fight seed of 0 still
  // gives 1.
  fx_pool_reset(fx.pool, fx, seed * 625341585u + 1u);
  reset_all(fx.sprites);
  fx.sprite_phase = 0;
  fx.impact_mark_next = fx.impact_mark_count = 0;
  fx.impact_mark_angle = 0;
  reset_all(fx.trails);
  reset_all(fx.decals);
  for (auto& list : fx.screen_lines) reset_all(list);
  fx.lens_flare = LensFlare{};
  reset_all(fx.lights);
  fx.light_next = 0;
  fx.stage_machinery = FxStageMachinery{};
  reset_all(fx.fighter_fx);
  // These blocks are on the heap, so their length has to be given; reset_all takes it from the
  // array type.
  std::fill(fx.shot_trails.get(), fx.shot_trails.get() + kFxShots, FxShotTrail{});
  for (auto& buffer : fx.shots) std::fill(buffer.get(), buffer.get() + kFxShots, ShotFx{});
  reset_all(fx.debris);
  fx.debris_next = 0;
  for (auto& w : fx.debris_requests) std::fill(std::begin(w), std::end(w), uint8_t{0});
  fx.bubbles = FxBubbles{};
  fx.queued_models.clear();
  fx.stage_events.clear();
  fx.combat_events.clear();
  fx.screen_sprites.clear();
  fx.screen_line_count = 0;
  fx.popup_seat = -1;
  fx.update_count = 0;
  fx.steps_since_update = 0;
  fx.stage = stage;
}

// The slots form a ring: when it is full the oldest light is overwritten. A light lasts until the
// next update, where fx_step clears `live` before handling events.
void fx_push_light(EffectsSystem& fx, const Vec3& position, uint32_t colour, float radius) {
  const int32_t slot = std::clamp(fx.light_next, 0, kFxLights - 1);
  fx.lights[slot] = {position.x, position.y, position.z, colour, radius, 1};
  fx.light_next = (slot + 1) % kFxLights;
}

void fx_test_spawn(EffectsSystem& fx, const World& world) {
  const char* text = fx_env("KESTRELGRIND_FX");
  if (!text) return;
  int32_t set = -1, period = 45;
  float distance = 8.0f, scale = 1.0f;
  void* const fields[] = {&set, &period, &distance, &scale};
  fx_scan_fields(text, "ddff", fields);
  // A period of 45 fires on updates 1, 46, 91 and so on.
  if (period <= 0 || fx.update_count % static_cast<uint64_t>(period) != 1) return;
  const Fighter& f0 = world.fighters[0];
  const bool on_fighter = f0.active != 0;
  Vec3 origin;
  fx_fixed_to_float(&origin, on_fighter ? f0.pos : world.camera.pos);
  const float a = fx_yaw_to_radians(static_cast<int32_t>(on_fighter ? f0.heading : world.camera.yaw));
  const Vec3 point = {origin.x + std::sin(a) * distance, origin.y + 1.0f, origin.z - std::cos(a) * distance};
  if (set >= 0) {
    const FxHandle handle = fx_start_effect_set(fx, set, point, point, scale);
    fx_pool_set_matrix(fx.pool, handle, kFxIdentity);
    fx_push_light(fx, point, 0xFFFF8000u, 12.0f);
    return;
  }
  for (int i = 0; i < 15; ++i) {
    // Arguments drawn in the order written: row, steps, speed.
    const float row = effects_random_float(fx.random, 300.0f);
    const int32_t steps = effects_random(fx.random) % 30 + 1;
    const float speed = effects_random_float(fx.random, 3.0f);
    fx_screen_line_add(fx, row, steps, speed, 0);
    const float still_row = effects_random_float(fx.random, 300.0f);
    const int32_t still_steps = effects_random(fx.random) % 3 + 1;
    fx_screen_line_add(fx, still_row, still_steps, 0.0f, 1);
  }
}

namespace {

void gather(EffectsSystem& fx, const World& previous, const World& current) {
  const StagePart& stage = current.stage;
  // The clamp keeps the copy inside the world's event array whatever count the record holds.
  const int32_t stage_events = std::clamp(stage.event_count, 0, kStageEventCount);
  fx.stage_events.insert(fx.stage_events.end(), stage.events, stage.events + stage_events);
  if (!current.battle_data) return;
  const int32_t combat_events = std::clamp(current.combat.event_count, 0, kCombatEventCount);
  fx.combat_events.insert(fx.combat_events.end(), current.combat.events, current.combat.events + combat_events);
  // OR adds this step's marks to those already gathered rather than replacing them.
  for (int i = 0; i < kFighterCount; ++i)
    fx.fighter_fx[i].motion_marks |= battle_fighter_motion_marks(current, previous.fighters[i], current.fighters[i]);
}

void handle_events(EffectsSystem& fx, const World& current) {
  for (const CombatEvent& e : fx.combat_events) {
    if ((e.kind == 0 || e.kind == 1) && fx_env("KESTRELGRIND_FX_TRACE"))
      std::printf("fx step %lld combat %s slot %d value %d effect %d\n", static_cast<long long>(current.step),
                  e.kind == 0 ? "impact" : "muzzle", e.slot, e.value, e.effect);
    fx_combat_event(fx, current, e);
  }
  for (const StageEvent& e : fx.stage_events) {
    fx_stage_event(fx, current, e);
    fx_stage_event_after(fx, e);
  }
  // Emptied once handled; otherwise the next update would play the same events again.
  fx.stage_events.clear();
  fx.combat_events.clear();
}

// The per-kind steps of one update, the pool last.
void step_kinds(EffectsSystem& fx, const World& current) {
  fx_step_fighter_events(fx, current);
  fx_step_lamps(fx, current);
  fx_step_part_breaks(fx, current);
  fx_step_attachments(fx, current);
  fx_step_decals(fx, current);
  fx_step_bubbles(fx, current);
  fx_step_debris(fx);
  fx_step_sprites(fx);
  fx_step_stage(fx, current);
  fx_step_trails(fx);
  fx_step_screen_sprites(fx);
  // Running after the other kinds lets the pool advance emitters started earlier in this same
  // update.
  fx_pool_update(fx.pool);
}

}  // namespace

void fx_step(EffectsSystem& fx, const World& previous, const World& current) {
  fx_step_screen_seat(fx, current);
  fx_step_shots(fx, current);
  fx_track_fighter_positions(fx, current);
  gather(fx, previous, current);
  ++fx.steps_since_update;
  // Step 10 gathers its events and returns; step 11 gathers its own and handles both lots in one
  // update.
  if ((current.step & 1) == 0) return;  // the events wait for the next step
  fx.steps_since_update = 0;
  for (FxLight& light : fx.lights) light.live = 0;
  fx.queued_models.clear();
  handle_events(fx, current);
  fx_test_spawn(fx, current);
  step_kinds(fx, current);
  if (fx_env("KESTRELGRIND_FX_TRACE"))
    std::printf("fx update %llu: %d emitters, %zu billboards\n", static_cast<unsigned long long>(fx.update_count),
                fx_pool_live_count(fx.pool), fx.pool.billboards.size());
  ++fx.update_count;
}

float fx_draw_factor(const EffectsSystem& fx, float alpha) {
  // Right after an update with alpha 0.5 this is 0.25; one step later it is (1 + 0.5) / 2 = 0.75,
  // so an update's motion spreads over two steps.
  const float c = (static_cast<float>(fx.steps_since_update) + alpha) * 0.5f;
  // Written as c > 0 so that a NaN also becomes 0.
  return c > 0.0f ? std::min(c, 1.0f) : 0.0f;
}

void fx_draw(EffectsSystem& fx, Renderer& renderer, float alpha, const Mat4& view, const Mat4& projection,
             const Vec3& eye_record, int32_t view_index, std::vector<DrawListEntry>& items,
             std::vector<FxQuadInstance>& quads, FxLightOut lights[kFxLights]) {
  if (fx.assets.loaded != 1) return;
  // The eye record has z mirrored against scene coordinates, as have the lights sent out below.
  const Vec3 eye = {eye_record.x, eye_record.y, -eye_record.z};
  mat4_mul(&fx.view_matrix, view, projection);
  fx.depth_probe = renderer.probe_depth(fx.lens_flare.probe[0], fx.lens_flare.probe[1]);
  for (int i = 0; i < kFxLights; ++i) {
    const FxLight& l = fx.lights[i];
    // Entries for lights that are not live are left as the caller passed them.
    if (l.live == 1) lights[i] = {l.x, l.y, -l.z, fx_dim_colour(fx, l.colour), l.radius};
  }
  const float c = fx_draw_factor(fx, alpha);
  fx_draw_particles(fx.pool.billboards, c, view, quads);
  fx_draw_sprites(fx, c, view, eye, items);
  fx_draw_trails(fx, renderer, c, view, eye, view_index, items);
  fx_draw_queued_models(fx, view, eye, items);
  // Shots take the plain alpha because fx_step_shots runs on each world step, not once per update.
  fx_draw_shots(fx, alpha, view, eye, items);
  fx_draw_debris(fx, c, view, items);
  fx_draw_lamps(fx, c, view, items);
  fx_draw_decals(fx, view, items);
  fx_draw_bubbles(fx, alpha, view, items);
}
