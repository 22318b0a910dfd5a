/*
 * Turns lists of scene entries into render items by decoding entry flags, part flags and texture
 * stage words into draw state. A part's path starts in part_item, which gives the index range and
 * white slots; the builder then sets state, push constants and the slots the pass needs, attaches
 * a constant block, and only then appends the item to the arena. The mesh builder picks a program
 * per part from the flags and list number, while the other builders have theirs fixed by the pass.
 * Order matters, because later slot writes replace earlier ones.
 */
#include "src/battle/mesh_passes.h"

#include "src/battle/pass_blocks.h"
#include "src/battle/scenery.h"
#include "src/battle/texture_sets.h"
#include "src/render/frame_records.h"

namespace {

// Texture numbers from here up end a part's stage list; negative numbers mean a stage without a
// texture, which does not end it.
constexpr int32_t kTextureStop = 550;

TextureAddress address(uint32_t w, uint32_t repeat, uint32_t mirrored) {
  if (w & repeat) return TextureAddress::repeat;
  if (w & mirrored) return TextureAddress::mirrored_repeat;
  return TextureAddress::clamp;
}

TextureSlot slot(int32_t texture, TextureAddress u, TextureAddress v,
                 TextureFilter filter = TextureFilter::linear_mipmapped) {
  return TextureSlot{texture, u, v, filter};
}

// Empty slots sample white with repeat, repeat and mip-maps.
TextureSetKey empty_slots() {
  TextureSetKey key;
  for (TextureSlot& s : key.slots) s = slot(kTextureWhite, TextureAddress::repeat, TextureAddress::repeat);
  return key;
}

// Packs the four stage modes into one word with stage 0 in the low byte: {6, 10, 0, 0} becomes
// 0x00000A06. The bytes are widened before shifting so that stage 3 can reach the top bit without
// signed overflow.
void set_push(DrawItem& item, uint32_t shader_flags, const uint8_t modes[4], uint32_t colour) {
  item.push_constants[0] = shader_flags;
  item.push_constants[1] =
      uint32_t{modes[0]} | uint32_t{modes[1]} << 8 | uint32_t{modes[2]} << 16 | uint32_t{modes[3]} << 24;
  item.push_constants[2] = colour;
  item.push_constants[3] = 0;
}

// Sections count triangles and items count indices, hence the factor of 3: first triangle 10 with
// 4 triangles gives first 30, count 12. Fields not set here keep DrawItem's defaults, so a builder
// must set whatever state it depends on.
DrawItem part_item(const DrawListEntry& e, const ModelSection& part) {
  DrawItem item;
  item.mesh = e.mesh;
  item.first = static_cast<uint32_t>(part.first_triangle) * 3u;
  item.count = static_cast<uint32_t>(part.triangle_count) * 3u;
  item.texture_set = empty_slots();
  return item;
}

bool box_visible(const DrawListEntry& e, const float* centre, const float* half, const Mat4& vp) {
  return scene_box_visible({centre[0], centre[1], centre[2]}, {half[0], half[1], half[2]}, e.matrix, vp);
}

bool part_visible(const ScenePassContext& ctx, const DrawListEntry& e, const ModelSection& part) {
  return box_visible(e, part.center, part.half, ctx.view_projection);
}

bool entry_visible(const ScenePassContext& ctx, const DrawListEntry& e) {
  return scene_box_visible(e.box_centre, e.box_half, e.matrix, ctx.view_projection);
}

// Stage 0's slot for the skinned and refraction passes.
void stage0_slot(const ScenePassContext& ctx, const DrawListEntry& e, const ModelSection& part, DrawItem& item) {
  const int32_t n = part.tex[0];
  // Leaving early keeps the white slot from part_item.
  if (n < 0 || n >= kTextureStop) return;
  item.texture_set.slots[0] = scene_stage_slot(scene_stage_texture(ctx, e, 0, n), part.layer[0]);
}

}  // namespace

int32_t scene_numbered_texture(const ScenePassContext& ctx, int32_t n) {
  if (!ctx.scenery || !ctx.renderer) return 0;
  const int32_t id = scene_texture_by_number(*ctx.renderer, ctx.scenery->textures, ctx.scenery->texture_numbers, n);
  return id < 1 ? 0 : id;
}

TextureSlot scene_stage_slot(int32_t texture, uint32_t word) {
  return slot(texture, address(word, 0x10, 0x4), address(word, 0x20, 0x8));
}

int32_t scene_stage_texture(const ScenePassContext& ctx, const DrawListEntry& e, int k, int32_t n) {
  if (k == 0) {
    // The built-in flag wins over an override, and both bypass the entry's texture base.
    if (e.flags & kDrawBuiltIn) return kTextureGrab;
    if (e.texture_override >= 0) return e.texture_override;
  }
  // Summed in 64 bits so that a large base is caught by the range test and gives 0, instead of
  // overflowing a 32-bit addition.
  const int64_t number = int64_t{n} + e.texture_base;
  if (number < INT32_MIN || number > INT32_MAX) return 0;
  return scene_numbered_texture(ctx, static_cast<int32_t>(number));
}

void scene_build_mesh_pass(const ScenePassContext& ctx, const DrawList& list, FrameArena& arena) {
  const int32_t L = ctx.list;
  for (const DrawListEntry* ep : list) {
    const DrawListEntry& e = *ep;
    const uint32_t ef = e.flags;
    if ((ef & 0x800000u) || !entry_visible(ctx, e)) continue;
    const uint32_t base = ((L == 2 || L == 8) && !(ef & kDrawUnsubmitted)) ? 1u : 0u;
    for (int32_t j = 0; j < e.part_count; ++j) {
      const ModelSection& part = e.parts[j];
      if (!part_visible(ctx, e, part)) continue;
      const uint32_t pf = part.flags;
      DrawItem item = part_item(e, part);
      item.depth_test = L != 11;
      item.cull = ((ef & 0x2000u) || (pf & 0x800u)) ? CullMode::none : CullMode::back;
      const uint32_t colour = (ef & kDrawColour) ? e.colour : 0xFFFFFFFFu;
      // On list 9 the entry flag alone decides lighting. Elsewhere a part is lit unless its own
      // 0x100 flag, the entry's 0x2000 flag or list 11 rules it out.
      const bool lit = L == 9 ? (ef & 0x10000u) != 0 : (!(pf & 0x100u) && L != 11 && !(ef & 0x2000u));
      // The shader word is built from separate bits, so the sum and the ORs cannot collide. A lit
      // part on list 2 starts at 1 + 16 = 17; part flag 0x40 makes it 25, and the ordinary
      // blending case adds 6 for 31.
      uint32_t shader = base + (lit ? 16u : 0u);
      if (!(ef & 0x8000000u) && (pf & 0x40u)) shader |= 8u;
      const bool unlit = (ef & kDrawUnlit) || (pf & 0x4000u);
      const bool no_blend = (ef & 0x40000u) != 0;
      if (unlit) {
        shader |= 0x8006u;
      } else if (!no_blend) {
        shader |= 6u;
      }
      BlendMode candidate = BlendMode::alpha;
      item.depth_write = 0;
      // Depth is written only when neither the alpha nor the additive flags apply, and then not on
      // lists 1 and 9 or with entry flag 0x10.
      if (ef & 0x82u) {
        candidate = BlendMode::alpha;
      } else if ((pf & 0x200u) || (ef & kDrawAdditive)) {
        candidate = BlendMode::additive;
      } else {
        item.depth_write = !(ef & 0x10u) && L != 1 && L != 9;
      }
      // This replaces the blend mode but leaves depth_write as decided above: entry flags 0x40000
      // and 0x80 together give an opaque item that writes no depth.
      item.blend = (unlit || no_blend) ? BlendMode::opaque : candidate;
      if (L == 11) {
        item.depth_write = 0;
        item.late = 1;
      }
      uint8_t modes[4] = {0, 0, 0, 0};
      bool plain = false;
      if (part.tex[0] < kTextureStop) {
        // The entry colour is used up by the first stage without a texture, which gets mode 15, or
        // 3 with part flag 0x200; later such stages get 0.
        bool c = (ef & kDrawColour) != 0;
        for (int k = 0; k < 4; ++k) {
          const int32_t n = part.tex[k];
          const uint32_t w = part.layer[k];
          if (n >= kTextureStop) break;
          if (n < 0) {
            modes[k] = c ? ((pf & 0x200u) ? 3 : 15) : 0;
            c = false;
            continue;
          }
          item.texture_set.slots[k] = scene_stage_slot(scene_stage_texture(ctx, e, k, n), w);
          // Bit 0 of the stage word selects mode 1 or 2, and 0x40 adds 4 on stage 0 or 8 on later
          // stages. A word of 0x41 thus gives 6 on stage 0 and 10 on stage 1. The last textured
          // stage decides `plain`, which matters only to the point light programs below.
          modes[k] = static_cast<uint8_t>(1 + (w & 1u));
          if ((w & 0x40u) && !no_blend && !(ef & 0x40u)) {
            modes[k] |= k == 0 ? 4 : 8;
            plain = false;
          } else {
            plain = true;
          }
        }
      }
      // Must follow the stage loop, as it replaces the first two slots while the modes keep the
      // values worked out from the part's own stages.
      if (ef & kDrawSway) {
        item.texture_set.slots[0] = slot(ctx.sway_texture, TextureAddress::repeat, TextureAddress::repeat);
        item.texture_set.slots[1] = slot(ctx.wave_texture, TextureAddress::repeat, TextureAddress::repeat);
      }
      set_push(item, shader, modes, colour);
      const uint32_t w0 = part.layer[0];
      // The first matching branch wins, so the order of these tests is the priority of the
      // effects. List 11 comes first and therefore never reaches the bump, rainbow or reflection
      // cases.
      if (L == 11 && part.tex[0] >= 0) {
        item.program = DrawProgram::cockpit_uv;
        scene_push_block(arena, item, scene_overlay_block(ctx, e));
      } else if (L == 11) {
        item.program = DrawProgram::mesh;
        scene_push_block(arena, item, scene_lit_block(ctx, e, part));
      } else if ((w0 & 0x2u) && part.tex[0] >= 0 && part.tex[1] >= 0) {
        item.program = DrawProgram::bump;
        // Takes slot 3 over from whatever the stage loop put there.
        item.texture_set.slots[3] = slot(ctx.bump_texture, TextureAddress::clamp, TextureAddress::clamp);
        scene_push_block(arena, item, scene_bump_block(ctx, e));
      } else if (ef & kDrawRainbow) {
        item.program = DrawProgram::rainbow;
        item.texture_set.slots[0] = slot(ctx.invincibility_texture, address(w0, 0x10, 0x4), TextureAddress::repeat);
        scene_push_block(arena, item, scene_rainbow_block(ctx, e));
      } else if (ef & 0x1000000u) {
        item.program = DrawProgram::reflect;
        // The entry flag forces texture number 24 into slot 1, looked up without the entry's
        // texture base. The part-flag route to the same program, below, keeps the slot 1 it
        // already has.
        item.texture_set.slots[1] =
            slot(scene_numbered_texture(ctx, 24), TextureAddress::repeat, TextureAddress::repeat);
        scene_push_block(arena, item, scene_reflect_block(ctx, e));
      } else if (part.layer[1] & 0x80u) {
        item.program = DrawProgram::reflect;
        scene_push_block(arena, item, scene_reflect_block(ctx, e));
      } else if (w0 & 0x800u) {
        item.program = DrawProgram::sea_bump;
        scene_push_block(arena, item, scene_sea_block(ctx, e));
      } else if (ef & kDrawPlain) {
        item.program = DrawProgram::mesh;
        scene_push_block(arena, item, scene_lit_block(ctx, e, part));
      } else if (!(ef & kDrawColour) && L == 2 && ctx.point_lights && part.tex[0] >= 0) {
        // Relies on the numeric order of DrawProgram: lit gives 2 or 3, unlit 4 or 5, the odd
        // value being the plain variant. Renumbering those enumerators would silently select other
        // programs.
        item.program = static_cast<DrawProgram>((lit ? 2 : 4) + (plain ? 1 : 0));
        scene_push_block(arena, item, scene_point_block(ctx, e));
      } else if (lit || (ef & 0x200u)) {
        item.program = DrawProgram::mesh;
        scene_push_block(arena, item, scene_lit_block(ctx, e, part));
      } else {
        item.program = DrawProgram::fog_mesh;
        scene_push_block(arena, item, scene_fog_block(ctx, e));
      }
      arena.items.push_back(item);
    }
  }
}

// There is no visibility test here: each part of the listed entries yields one item, even when it
// lies outside the view.
void scene_emit_kind9_items(const ScenePassContext& ctx, const DrawList& list, FrameArena& arena) {
  const uint8_t modes[4] = {0, 0, 0, 0};
  for (const DrawListEntry* ep : list) {
    const DrawListEntry& e = *ep;
    for (int32_t j = 0; j < e.part_count; ++j) {
      const ModelSection& part = e.parts[j];
      DrawItem item = part_item(e, part);
      item.program = DrawProgram::multi_matrix;
      item.blend = BlendMode::opaque;
      item.depth_test = 1;
      item.depth_write = 1;
      item.cull = (part.flags & 0x800u) ? CullMode::none : CullMode::back;
      item.stencil = StencilMode::clear;
      set_push(item, 5, modes, 0xFFFFFFFFu);
      stage0_slot(ctx, e, part, item);
      item.texture_set.slots[1] = slot(scene_numbered_texture(ctx, 24), TextureAddress::repeat, TextureAddress::repeat);
      scene_push_block(arena, item, scene_skinned_block(ctx, e));
      arena.items.push_back(item);
    }
  }
}

void scene_build_refraction_pass(const ScenePassContext& ctx, const DrawList& list, bool copy_first,
                                 FrameArena& arena) {
  const uint8_t modes[4] = {0, 0, 0, 0};
  bool first = true;
  for (const DrawListEntry* ep : list) {
    const DrawListEntry& e = *ep;
    if (!entry_visible(ctx, e)) continue;
    for (int32_t j = 0; j < e.part_count; ++j) {
      const ModelSection& part = e.parts[j];
      if (!part_visible(ctx, e, part)) continue;
      DrawItem item = part_item(e, part);
      item.program = DrawProgram::effect_opt;
      item.depth_test = 1;
      item.cull = (part.flags & 0x800u) ? CullMode::none : CullMode::back;
      item.stencil = StencilMode::clear;
      set_push(item, 1, modes, 0xFFFFFFFFu);
      // Cleared only once a part has passed both visibility tests, so culled parts do not use up
      // the copy request. If nothing is visible, no item carries it.
      item.snapshot_before = first && copy_first;
      first = false;
      stage0_slot(ctx, e, part, item);
      item.texture_set.slots[1] =
          slot(kTextureSceneSnapshot, TextureAddress::clamp, TextureAddress::clamp, TextureFilter::nearest);
      item.texture_set.slots[3] = slot(ctx.bump_texture, TextureAddress::clamp, TextureAddress::clamp);
      scene_push_block(arena, item, scene_refraction_block(ctx, e, part));
      arena.items.push_back(item);
    }
  }
}

void scene_build_shadow_volume_pass(const ScenePassContext& ctx, const DrawList& list, FrameArena& arena) {
  const bool mounted = ctx.list == 3;
  const uint8_t modes[4] = {0, 0, 0, 0};
  for (const DrawListEntry* ep : list) {
    const DrawListEntry& e = *ep;
    if (!mounted && !entry_visible(ctx, e)) continue;
    Vec3 eye{};
    // Part boxes are in the entry's own space, so the eye is brought into that space once per
    // entry for the box test below. List 3 skips this and leaves eye at zero, which is never read
    // because `mounted` short-circuits that test.
    if (!mounted) {
      Mat4 inverse;
      mat4_inverse(&inverse, e.matrix);
      mat4_project_point(&eye, ctx.eye, inverse);
    }
    for (int32_t j = 0; j < e.part_count; ++j) {
      const ModelSection& part = e.parts[j];
      if (!mounted && !part_visible(ctx, e, part)) continue;
      DrawItem item = part_item(e, part);
      item.program = mounted ? DrawProgram::multi_shadow : DrawProgram::depth_only;
      item.blend = BlendMode::no_colour;
      item.depth_test = 1;
      item.cull = CullMode::none;
      item.stencil = StencilMode::volume_front_in;
      set_push(item, 0, modes, 0xFFFFFFFFu);
      if (mounted) {
        scene_push_block(arena, item, scene_shadow_block(ctx, e));
      } else {
        scene_push_block(arena, item, scene_lit_block(ctx, e, part));
      }
      arena.items.push_back(item);
      const bool twice = mounted || scene_point_in_box(eye, {part.center[0], part.center[1], part.center[2]},
                                                       {part.half[0], part.half[1], part.half[2]});
      // With the eye inside the part's box, or on list 3, the same geometry is appended again
      // right after the first item. Only the depth test and stencil mode differ; the second copy
      // reuses the block already attached.
      if (twice) {
        item.depth_test = 0;
        item.stencil = StencilMode::volume_back_in;
        arena.items.push_back(item);
      }
    }
  }
  // Tests the list itself, not what was emitted, so the quad is added even if all entries were
  // culled. It has to come last because its stencil mode depends on the marks left by the volumes
  // before it.
  if (!mounted && !list.empty()) {
    DrawItem dark;
    dark.program = DrawProgram::shadow_quad;
    dark.mesh = -1;
    dark.blend = BlendMode::alpha;
    dark.stencil = StencilMode::inside_volume;
    set_push(dark, 0, modes, 0xFFFFFFFFu);
    dark.texture_set = empty_slots();
    arena.items.push_back(dark);
  }
}
