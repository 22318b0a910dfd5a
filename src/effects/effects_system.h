// The effects system: the per-fight record of every visual effect (the
// effect table, the emitter pool with its particles and billboards, sprites,
// marks, trails, decals, lights, screen effects and the per-fighter effect
// states). It reads the World's events and never writes the World, and it
// draws from its own random generator only.
//
// Storage: one record, allocated zero-filled and constructed in place by
// fx_create; the constructor allocates the emitter pool (144 emitters of 112
// particles, one block), the 1,024 per-shot trail slots and the two shot
// buffers, and nothing grows after that. A failed allocation frees what was
// built, last first, and fx_create reports it.
//
// Main thread only: the fight start, step and draw run on the tick's thread.
//
// Effects run at 30 Hz: fx_step gathers the World's events after every world
// step and runs one effects update after odd steps only, so an even step's
// events are handled with the next one's; fx_draw interpolates between the
// last two updates. The per-kind steps and draws live in their own modules
// (fx_drawing.h, fx_fight.h, fx_kinds.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/effects/effect_assets.h"
#include "src/effects/effects_table.h"
#include "src/effects/emitter_pool.h"
#include "src/effects/fx_drawing.h"
#include "src/effects/fx_fight.h"
#include "src/effects/fx_kinds.h"
#include "src/render/frame_records.h"
#include "src/render/mat4.h"
#include "src/world/combat.h"
#include "src/world/stage.h"

struct World;
struct Renderer;
struct DrawListEntry;  // the scene frame's draw items
using SpriteItem = SpriteQuad;

inline constexpr int kFxSprites = 128;
inline constexpr int kFxImpactMarks = 100;
inline constexpr int kFxTrails = 50;
inline constexpr int kFxDecals = 20;
inline constexpr int kFxScreenLines = 10;  // per list
inline constexpr int kFxLights = 6;
inline constexpr int kFxShots = 1024;
inline constexpr int kFxDebris = 256;

// The identity; every transform of the record starts as it.
inline constexpr Mat4 kFxIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// ---- per-kind records ----

struct FxSprite {
  uint8_t live = 0;
  int32_t kind = 0;   // index into the table's sprite kinds
  int32_t frame = 0;  // frame counter, 0 at spawn
  Mat4 current = kFxIdentity;
  Mat4 previous = kFxIdentity;
  float scale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;  // ARGB
  uint32_t random = 1;            // the sprite's own random state
  uint8_t visible = 0;            // the last step asks for a draw
  int32_t shown_frame = 0;        // the frame drawn: the counter before the last advance
};

struct FxImpactMark {
  int32_t variant = 0;
  Mat4 matrix = kFxIdentity;
};

inline constexpr int kFxTrailPoints = 33;

struct FxTrail {
  uint8_t live = 0;
  Vec3 points[kFxTrailPoints] = {};  // point 0 is the newest
  Vec3 previous_head = {};           // point 0 before the last push
  int32_t count = 0;                 // pushes so far, at most 33
  int32_t kind = 0;                  // draw kind 0, 1 or 2; others draw as 0
  uint32_t colour = 0;               // ARGB of a kind-2 trail
  int32_t texture = -1;              // texture number of a kind-1 trail
  float head_width = 0, tail_width = 0;
  float head_alpha = 0, tail_alpha = 0;
  int32_t length = 32;  // history points shown behind the head, at most 32
  uint8_t ending = 0;
  int32_t fade = 0;  // effects updates since it began to end
  int32_t owner = -1;
};

struct FxDecal {
  Mat4 matrix = kFxIdentity;  // y axis along the surface normal
  int32_t remaining = 0;      // effects updates left; 0 free
  int32_t frame = -1;         // animation frame drawn, 0..29; -1 none
  float fade = 0;             // remaining / 30 after this update's count
};

struct ScreenLine {
  float row = 0;
  int32_t steps = 0;  // updates left; 0 or less free
  float speed = 0;    // rows an update
};

struct LensFlare {
  int32_t state = 0;  // 0 off, 1 on, 2 fading in, 3 fading out
  int32_t previous_state = 0;
  uint32_t alpha = 0;  // 0..255
  uint32_t target = 0;
  float sun[2] = {};                // in the view's 640 x 480 units
  float distance = 9.0f;            // from the flare centre, in half-diagonals
  float depth = 0;                  // the sun's projected depth
  float probe[2] = {-1.0f, -1.0f};  // the sun on the full screen, for the depth probe
  uint8_t visible = 0;              // the probe saw the sky at the last update
};

struct FxLight {
  float x = 0, y = -1000.0f, z = 0;  // scene coordinates, z already negated
  uint32_t colour = 0;               // ARGB
  float radius = 0.01f;
  uint8_t live = 0;
};

// The stage's effects: the supply craft's rig emitters on its transform, the
// stage-10 ending emitters and the three bursts sent after fighters.
struct FxBurstSlot {
  FxHandle handle = kFxNoHandle;
  int32_t fighter = -1;
};

inline constexpr int kFxRigPoints = 6;
inline constexpr int kFxEndingHandles = 17;  // groups A 5, B 5, C 5, D 2

struct FxStageMachinery {
  FxHandle rig_handles[kFxRigPoints];
  Mat4 rig_matrix = kFxIdentity;    // this update's rig transform, mirrored
  Mat4 rig_previous = kFxIdentity;  // the last update's
  int32_t last_stage_state = 0;
  FxHandle ending_handles[kFxEndingHandles];
  int32_t ending_entry[7] = {-1, -1, -1, 0, 0, 0, 0};  // three point indexes, four switches
  FxBurstSlot burst_slots[3];
  FxStageMachinery();
};

// The fire, smoke and arcs of one broken part: A at the first mount, B at
// the second, each with a restart delay per emitter.
struct PartBreakFx {
  FxHandle a[4];  // fire, two smokes, arc a
  FxHandle b[4];  // three smokes, arc b
  int32_t delay_a[4] = {10, 10, 10, 10};
  int32_t delay_b[4] = {10, 10, 10, 10};
  Vec3 offset_a = {}, offset_b = {};  // random arc offsets in the second mount's frame
  PartBreakFx();
};

struct FighterFx {
  // Movement effects.
  uint8_t seen = 0;  // active at the last effects update
  int32_t previous_state = -1;
  uint32_t motion_marks = 0;  // OR of the motion marks since the last update
  uint8_t previous_flag_b = 0;
  Vec3 attachment_previous[13] = {};
  uint8_t foot_has_previous[6] = {};
  Vec3 foot_previous[6] = {};
  int32_t cut_off_countdown = -1;
  int32_t take_off_countdown = -1;
  FxHandle foot_skid[6];
  int32_t foot_dust_counter[6] = {-1, -1, -1, -1, -1, -1};
  FxHandle foot_dust[6];
  FxHandle booster[5][3];  // ignition a, ignition b, cut-off
  int32_t booster_counter[5] = {-1, -1, -1, -1, -1};
  FxHandle take_off_flame[2];  // points 4 and 5
  int32_t steps_seen = 0;
  FxHandle flames[4];  // points 4 to 7
  FxHandle wake[4];
  FxHandle followers[3];  // the destroyed machine's cloud
  uint8_t follower_flag = 0;
  // Combat events.
  FxHandle muzzles[4];  // per weapon slot
  // Part breaks, per part 0..3.
  int32_t arm_states[4] = {};  // 0 none, 1 breaking, 2 smoke start, 3 smoke following, 4 burning
  int32_t break_timers[4] = {};
  PartBreakFx breaks[4];
  // Lamp glows.
  LampGlow lamps[4];
  FighterFx();
};

struct FxQueuedModel {
  int32_t model = -1;  // an effect model id, or a quad texture number with `quad`
  Mat4 matrix = kFxIdentity;
  uint8_t quad = 0;
};

// The trail of one shot slot of the World.
struct FxShotTrail {
  int32_t trail = -1;  // trail slot
  int32_t shot = -1;   // the weapon id of the shot it follows
  uint8_t started = 0;
  uint8_t push_turn = 1;  // a point every other update
};

struct FxDebris {
  Mat4 matrix = kFxIdentity;  // its translation is the current position
  Vec3 velocity = {};         // a world step's movement
  Vec3 previous = {};         // the position before the last update
  float life = 0;             // 0 free; a new piece starts with 40
};

struct FxBubbles {
  FxBubble columns[6];
  float phase[2] = {};  // x in 0..2 pi, y in 0..1
  float scroll = 1.0f;
};

// ---- the record ----

struct EffectsSystem {
  EffectsTable table;
  FxEmitterPool pool;
  EffectsAssets assets;
  uint32_t random = 1;  // the effects random generator's state
  FxSprite sprites[kFxSprites];
  float sprite_phase = 0;
  FxImpactMark impact_marks[kFxImpactMarks];
  int32_t impact_mark_next = 0, impact_mark_count = 0;
  float impact_mark_angle = 0;
  FxTrail trails[kFxTrails];
  FxDecal decals[kFxDecals];
  ScreenLine screen_lines[2][kFxScreenLines];  // 0 tearing, 1 static
  LensFlare lens_flare;
  FxLight lights[kFxLights];
  int32_t light_next = 0;  // next ring slot, 0..5
  FxStageMachinery stage_machinery;
  FighterFx fighter_fx[6];
  std::vector<FxQueuedModel> queued_models;
  std::unique_ptr<FxShotTrail[]> shot_trails;  // kFxShots, allocated once
  std::unique_ptr<ShotFx[]> shots[2];          // kFxShots each: 0 current, 1 previous
  FxDebris debris[kFxDebris];
  int32_t debris_next = 0;
  uint8_t debris_requests[6][4] = {};  // by fighter slot and weapon slot
  FxBubbles bubbles;
  std::vector<StageEvent> stage_events;    // gathered since the last update
  std::vector<CombatEvent> combat_events;  // gathered since the last update
  uint64_t update_count = 0;
  uint32_t steps_since_update = 0;  // 0 or 1
  int32_t stage = 0;
  int32_t viewed_fighter = -1;  // the replay or viewer camera's fighter
  Vec3 light_direction = {0.0f, 1.0f, 0.0f};
  Mat4 view_matrix = kFxIdentity;
  float depth_probe = 0;
  float screen_view[4] = {320.0f, 240.0f, 320.0f, 240.0f};
  std::vector<SpriteItem> screen_sprites;
  float dim_factor = 1.0f;
  int32_t screen_line_count = 0;  // the first screen sprites that are interference lines
  int32_t interference_seat = -1;
  int32_t popup_seat = -1;  // the seat of the machine that last raised a popup event

  // On zero-filled storage only (fx_create); throws std::bad_alloc when one
  // of its blocks cannot be had, after freeing those it already made.
  EffectsSystem();
  ~EffectsSystem();
  EffectsSystem(const EffectsSystem&) = delete;
  EffectsSystem& operator=(const EffectsSystem&) = delete;
};

// Destroys an EffectsSystem made by fx_create and frees its storage.
struct EffectsFree {
  void operator()(EffectsSystem* fx) const;
};
using EffectsPtr = std::unique_ptr<EffectsSystem, EffectsFree>;

// Replaces `out` with a new system (the old one is destroyed first); false
// with "effects: out of memory" when its storage cannot be had, `out` empty.
bool fx_create(EffectsPtr& out, std::string& error);

// Resets every per-fight record for a fight on `stage` with `seed` (the
// fight starts pass 0): the random state is the seed, the pool's seed is
// seed * 625341585 + 1.
void fx_start_fight(EffectsSystem& fx, int32_t stage, uint32_t seed);
// After every world step, with the World before and after it: the every-step
// snapshots and the gathering of the step's events; after steps whose count
// is odd one effects update on everything gathered since the last one.
void fx_step(EffectsSystem& fx, const World& previous, const World& current);

// What fx_draw hands the scene of one light: z in the World's sense again
// (the sign flipped back), the colour dimmed by the flash setting.
struct FxLightOut {
  float x = 0, y = 0, z = 0;
  uint32_t colour = 0;
  float radius = 0;
};

// Draws one view (view index 0..3) from the last two effects updates: the
// interpolation factor is (steps since the update + alpha) x 0.5, clamped to
// 0..1. Writes the live lights into `lights` (six slots; slots of lights
// that are not live stay as they are). Nothing at all before the assets
// have loaded.
void fx_draw(EffectsSystem& fx, Renderer& renderer, float alpha, const Mat4& view, const Mat4& projection,
             const Vec3& eye, int32_t view_index, std::vector<DrawListEntry>& items, std::vector<FxQuadInstance>& quads,
             FxLightOut lights[kFxLights]);
// The draw's interpolation factor for a frame's alpha.
float fx_draw_factor(const EffectsSystem& fx, float alpha);
// Writes the ring slot light_next as a live light and advances the ring;
// the oldest light goes when all six are live.
void fx_push_light(EffectsSystem& fx, const Vec3& position, uint32_t colour, float radius);
// The KESTRELGRIND_FX test spawn of one update (a developer switch, read at
// every update): "set,period,distance,scale".
void fx_test_spawn(EffectsSystem& fx, const World& world);

// Reads an environment switch of the effects at the moment of use: the
// variable's text, or null when it is not set.
const char* fx_env(const char* name);
// Scans "%d,%d,%f,%f" style text field by field: a field that does not
// parse whole or fit its type counts as missing and stops the scan, leaving
// it and the later fields at their defaults; returns the fields read.
int fx_scan_fields(const char* text, const char* kinds, void* const* out);
