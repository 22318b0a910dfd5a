/*
 * Turns a fighter's fixed-point camouflage state into floats, reduces the views to one strength,
 * and emits a draw item for each model part. Data runs from scene_fighter_camo_view through the
 * views' camo_alpha to scene_camo_strength, and the strength handed to scene_build_camo_pass ends
 * up in each part's constant block. The views must therefore be filled before the strength is
 * picked.
 */
#include "src/battle/camouflage.h"

#include <cmath>

#include "src/battle/battle_view.h"
#include "src/battle/battle_view_internal.h"
#include "src/battle/mesh_passes.h"
#include "src/battle/stage_lighting.h"
#include "src/render/frame_records.h"
#include "src/world/world.h"

namespace {

// How far up the camouflage's sweep stands for a state and its timer n
// (steps): rising while it fades in, falling while it fades out.
float camo_lift(int32_t state, float n) {
  // The ramps suit a timer that counts down: state 1 gives 0 at n = 60, 7.5 at n = 15 and 10 at n
  // = 0, while state 5 runs from 10 back to 0. States 7 and 8 divide by 20, so n = 10 gives 5. n
  // is not clamped here.
  switch (state) {
    case 1:
    case 2:
      return 10.0f - 10.0f * n / 60.0f;
    case 3:
    case 4:
      return 10.0f;
    case 5:
    case 6:
      return 10.0f * n / 60.0f;
    case 7:
    case 8:
      return 10.0f * n / 20.0f;
    default:
      return 0.0f;
  }
}

}  // namespace

void scene_fighter_camo_view(const World& w, const Fighter& f, FighterView& v) {
  const FighterCamo& c = f.camo;
  v.camo_state = c.camo_state;
  v.camo_timer = battle_view_math::fixed(c.camo_timer);
  // The camouflage centres on the fighter's target point, the body's centre.
  const FixedVec3& p = f.combat.target_point;
  battle_view_math::put(v.camo_point, p);
  // The lift reads the timer converted above, so camo_timer has to be set first.
  v.camo_point[1] += camo_lift(c.camo_state, v.camo_timer);
  v.camo_size = 5.0f;
  // -1 lies outside the 0..1 that scene_camo_strength accepts, so a view left by the early return
  // below cannot set the frame's strength.
  v.camo_alpha = -1.0f;
  const bool retired = f.slot >= 0 && f.slot < kFighterCount && w.battle_state.slots[f.slot].parked;
  if (!f.active || retired) return;
  if ((w.vs.enabled & 1) || f.seat == -1)
    v.camo_alpha = 0.25f;
  else
    v.camo_alpha = static_cast<float>(c.camo_spare) / 100.0f;  // the device's percentage
}

// The unsigned subtraction folds both bounds into one test: state 0 wraps to 0xFFFFFFFF and fails,
// 8 becomes 7 and passes, 9 becomes 8 and fails.
bool scene_fighter_camo_on(const FighterView& view) { return static_cast<uint32_t>(view.camo_state) - 1u < 8u; }

float scene_camo_strength(const FighterView* views, int count) {
  float strength = 0.25f;
  for (int i = 0; i < count; ++i) {
    const float a = views[i].camo_alpha;
    // Written so that a NaN never qualifies.
    if (views[i].active && a >= 0.0f && a <= 1.0f) strength = a;
  }
  return strength;
}

CamoBlock scene_camo_block(const ScenePassContext& ctx, const DrawListEntry& e, float strength, const float rect[4]) {
  const FrameLighting& l = *ctx.lighting;
  CamoBlock b{};
  b.projection = ctx.projection;
  b.view = ctx.view;
  b.world = e.matrix;
  for (Mat4& m : b.bones) mat4_identity(&m);
  const float params[4] = {0.5f, strength, 0.0f, 1.0f};
  // rect is x, y, width, height: a 1280 x 720 view gives 640, -360, 360, 0.
  const float screen[4] = {rect[2] / 2, -rect[3] / 2, rect[3] / 2, 0.0f};
  std::copy(params, params + 4, b.params);
  std::copy(screen, screen + 4, b.screen);
  std::copy(l.light_colour, l.light_colour + 3, b.diffuse);
  b.diffuse[3] = 1.0f;
  // The light's direction is negated because the block wants the vector towards the light.
  Vec3 to_light;
  mat4_vec3_normalize(&to_light, {-l.light_direction.x, -l.light_direction.y, -l.light_direction.z});
  const float tl[4] = {to_light.x, to_light.y, to_light.z, 1.0f};
  std::copy(tl, tl + 4, b.to_light);
  std::copy(e.extra + 1, e.extra + 5, b.camo);
  const float extra[4] = {e.extra[4] + 4.0f, 1.0f, 0.25f, 0.0f};
  std::copy(extra, extra + 4, b.extra);
  // Only x and y are written; the other two stay 0 from the braces that cleared the block.
  b.origin[0] = rect[0];
  b.origin[1] = rect[1];
  std::copy(l.ambient_colour, l.ambient_colour + 3, b.ambient);
  b.ambient[3] = 1.0f;
  return b;
}

void scene_build_camo_pass(const ScenePassContext& ctx, const DrawList& list, float strength, const float rect[4],
                           FrameArena& arena) {
  bool first = true;
  for (const DrawListEntry* ep : list) {
    const DrawListEntry& e = *ep;
    for (int32_t j = 0; j < e.part_count; ++j) {
      const ModelSection& part = e.parts[j];
      DrawItem item;
      item.program = DrawProgram::multi_optical;
      item.mesh = e.mesh;
      item.first = static_cast<uint32_t>(part.first_triangle) * 3u;
      item.count = static_cast<uint32_t>(part.triangle_count) * 3u;
      item.blend = BlendMode::opaque;
      item.depth_test = 1;
      item.depth_write = 1;
      item.cull = (part.flags & 0x800u) ? CullMode::none : CullMode::back;
      item.stencil = StencilMode::clear;
      item.push_constants[0] = 1;
      item.push_constants[2] = 0xFFFFFFFFu;
      TextureSlot* slots = item.texture_set.slots;
      slots[0] = {kTextureWhite, TextureAddress::repeat, TextureAddress::repeat, TextureFilter::linear_mipmapped};
      // The unsigned compare also turns away negative numbers, so such a part keeps the white
      // texture set above.
      if (static_cast<uint32_t>(part.tex[0]) < 550u) {
        // Summed in 64 bits so that a large base cannot overflow; a sum past INT32_MAX falls back
        // to id 0, and an override of 0 or more wins over both.
        const int64_t n = int64_t{part.tex[0]} + e.texture_base;
        const int32_t id = e.texture_override >= 0 ? e.texture_override
                           : n > INT32_MAX         ? 0
                                                   : scene_numbered_texture(ctx, static_cast<int32_t>(n));
        slots[0] = scene_stage_slot(id, part.layer[0]);
      }
      slots[1] = {kTextureSceneSnapshot, TextureAddress::clamp, TextureAddress::clamp, TextureFilter::nearest};
      slots[2] = {kTextureWhite, TextureAddress::repeat, TextureAddress::repeat, TextureFilter::linear_mipmapped};
      slots[3] = {scene_numbered_texture(ctx, 24), TextureAddress::repeat, TextureAddress::repeat,
                  TextureFilter::linear_mipmapped};
      const CamoBlock block = scene_camo_block(ctx, e, strength, rect);
      item.data_offset = arena.push(&block, sizeof block);
      item.data_size = sizeof block;
      // first is cleared only once an item is built, so a leading entry without parts does not use
      // up the snapshot request.
      item.snapshot_before = first;
      first = false;
      arena.items.push_back(item);
    }
  }
}
