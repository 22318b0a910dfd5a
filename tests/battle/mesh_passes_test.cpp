// Mesh pass builders: the material rules as one table, the skinned,
// refraction and shadow-volume passes.
#include "src/battle/mesh_passes.h"

#include <gtest/gtest.h>

#include "src/battle/stage_lighting.h"
#include "src/render/frame_records.h"

namespace {

// Checks the draw items that the mesh pass builders append to a FrameArena by reading the fields
// of each item back. A Scene supplies the pass context, entry_of wraps an array of ModelSection
// parts in a draw list entry, and a builder turns pointers to such entries into items, one per
// drawn part in the textured passes. The context's list number has to be set before the builder
// runs, because it picks among the rules. Each test owns its Scene and arena, so no state passes
// between tests. The identity matrices make world space equal clip space, which keeps the view
// tests easy to work out by hand.
struct Scene {
  FrameLighting lighting;
  ScenePassContext ctx;
  Scene() {
    // Points into this same object, so a copied Scene would still refer to the lighting of the one
    // it was copied from. The tests build each Scene in place.
    ctx.lighting = &lighting;
    mat4_identity(&ctx.view);
    mat4_identity(&ctx.projection);
    mat4_identity(&ctx.view_projection);
    // The four ids differ from each other and from the part textures used below, so a wrong id in
    // a slot shows which source it was taken from.
    ctx.bump_texture = 71;
    ctx.sway_texture = 72;
    ctx.wave_texture = 73;
    ctx.invincibility_texture = 74;
  }
};

// Keeps the parts pointer without copying, so the caller's ModelSection has to outlive the entry.
// The entry's box and texture override stay at their defaults, and tests that need them set them
// afterwards.
DrawListEntry entry_of(const ModelSection* parts, int32_t count, uint32_t flags) {
  DrawListEntry e;
  e.parts = parts;
  e.part_count = count;
  e.mesh = 3;
  mat4_identity(&e.matrix);
  e.flags = flags;
  // Four different bytes, so that a swapped channel would show. The value reaches the item only
  // under kDrawColour.
  e.colour = 0x80112233u;
  return e;
}

// Packs the four stage modes as the second push constant holds them, stage 0 in the lowest byte:
// modes(1, 1, 15, 0) is 0x000F0101. Each byte is widened to uint32_t before its shift, so a stage
// 3 mode of 0x80 or more does not shift into the sign bit of an int.
uint32_t modes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t{a} | uint32_t{b} << 8 | uint32_t{c} << 16 | uint32_t{d} << 24;
}

TEST(MeshPass, MaterialRules) {
  // The fields down to words are the input and the rest is the expected item. A row differs from a
  // plain lit part in few inputs, so a failure points to one rule.
  struct Case {
    const char* name;
    int32_t list;
    uint32_t entry_flags, part_flags;
    // An id of -1 leaves a stage empty, and so does 600. An empty stage 0 ends the whole chain:
    // {600, 5, 5, 5} expects modes(0, 0, 0, 0) although the later stages name a texture.
    int32_t tex[4];
    // One word per stage. Bit 0x40 turns the stage's mode from 1 into 6 in the row with 0x41, and
    // entry flag 0x40 cancels that.
    uint32_t words[4];
    // results
    DrawProgram program;
    // Unlit parts are opaque, and this wins over the additive bit: part flags 0x4200 expect opaque
    // blending, and the additive bit shows only in the missing depth write.
    BlendMode blend;
    // Zero in the rows for lists 1, 9 and 11, for additive parts and entries, and for the unlit
    // part whose entry has 0x10.
    uint8_t depth_write;
    // Two flags switch culling off with different side effects. Entry flag 0x2000 also drops the
    // lighting bit, giving 0x7, while part flag 0x800 keeps it, giving 0x17.
    CullMode cull;
    // Bits that the rows combine: 0x10 marks a lit part, 0x8000 an unlit one, and 0x1 is the base
    // flag that an unsubmitted entry lacks, hence 0x16 instead of 0x17. With entry flag 0x40000
    // the bits of 6 go and part flag 0x40 adds 8, so 0x17 becomes 0x11 and then 0x19.
    uint32_t shader;
    // Shares its name with the packing function. The table's initialisers stand outside the
    // struct's scope, so modes(...) there still finds the function.
    uint32_t modes;
    // Bytes of the item's data block. It follows from the program: 304 for the point light
    // programs, 288 for mesh and 144 for fog_mesh.
    uint32_t block;
  } cases[] = {
      {"lit textured part, point lights",
       2,
       0,
       0,
       {5, -1, -1, -1},
       {},
       DrawProgram::point_01,
       BlendMode::alpha,
       1,
       CullMode::back,
       0x17,
       modes(1, 0, 0, 0),
       304},
      {"unlit part",
       2,
       0,
       0x4000,
       {5, -1, -1, -1},
       {},
       DrawProgram::point_01,
       BlendMode::opaque,
       1,
       CullMode::back,
       0x8017,
       modes(1, 0, 0, 0),
       304},
      {"unlit part, no depth writes with 0x10",
       2,
       0x10,
       0x4000,
       {5, -1, -1, -1},
       {},
       DrawProgram::point_01,
       BlendMode::opaque,
       0,
       CullMode::back,
       0x8017,
       modes(1, 0, 0, 0),
       304},
      {"unlit additive part",
       2,
       0,
       0x4200,
       {5, -1, -1, -1},
       {},
       DrawProgram::point_01,
       BlendMode::opaque,
       0,
       CullMode::back,
       0x8017,
       modes(1, 0, 0, 0),
       304},
      {"list 9 lit by 0x10000",
       9,
       0x10000,
       0,
       {5, -1, -1, -1},
       {},
       DrawProgram::mesh,
       BlendMode::alpha,
       0,
       CullMode::back,
       0x16,
       modes(1, 0, 0, 0),
       288},
      {"list 9 with 0x200",
       9,
       0x200,
       0,
       {5, -1, -1, -1},
       {},
       DrawProgram::mesh,
       BlendMode::alpha,
       0,
       CullMode::back,
       0x6,
       modes(1, 0, 0, 0),
       288},
      {"list 9 otherwise fog",
       9,
       0,
       0,
       {5, -1, -1, -1},
       {},
       DrawProgram::fog_mesh,
       BlendMode::alpha,
       0,
       CullMode::back,
       0x6,
       modes(1, 0, 0, 0),
       144},
      {"stage 0 stops the stages",
       2,
       0,
       0,
       {600, 5, 5, 5},
       {},
       DrawProgram::point,
       BlendMode::alpha,
       1,
       CullMode::back,
       0x17,
       modes(0, 0, 0, 0),
       304},
      {"colour stage after two textures",
       2,
       0x20,
       0,
       {5, 5, -1, -1},
       {},
       DrawProgram::mesh,
       BlendMode::alpha,
       1,
       CullMode::back,
       0x17,
       modes(1, 1, 15, 0),
       288},
      {"colour stage, additive part",
       2,
       0x20,
       0x200,
       {5, 5, -1, -1},
       {},
       DrawProgram::mesh,
       BlendMode::additive,
       0,
       CullMode::back,
       0x17,
       modes(1, 1, 3, 0),
       288},
      {"two-sided is never lit",
       2,
       0x2000,
       0,
       {5, -1, -1, -1},
       {},
       DrawProgram::point_11,
       BlendMode::alpha,
       1,
       CullMode::none,
       0x7,
       modes(1, 0, 0, 0),
       304},
      {"extra mode bit, not plain",
       2,
       0,
       0,
       {5, -1, -1, -1},
       {0x41},
       DrawProgram::point,
       BlendMode::alpha,
       1,
       CullMode::back,
       0x17,
       modes(6, 0, 0, 0),
       304},
      {"0x40 cancels the extra bit",
       2,
       0x40,
       0,
       {5, 5, -1, -1},
       {0, 0x40},
       DrawProgram::point_01,
       BlendMode::alpha,
       1,
       CullMode::back,
       0x17,
       modes(1, 1, 0, 0),
       304},
      {"0x40000: no blending, no flags 6",
       8,
       0x40000,
       0x40,
       {5, -1, -1, -1},
       {0x40},
       DrawProgram::mesh,
       BlendMode::opaque,
       1,
       CullMode::back,
       0x19,
       modes(1, 0, 0, 0),
       288},
      {"0x8000000 ignores part flag 0x40",
       8,
       0x8000000,
       0x840,
       {5, -1, -1, -1},
       {},
       DrawProgram::mesh,
       BlendMode::alpha,
       1,
       CullMode::none,
       0x17,
       modes(1, 0, 0, 0),
       288},
      {"unsubmitted: no base flag",
       2,
       kDrawUnsubmitted | kDrawAdditive,
       0,
       {5, -1, -1, -1},
       {},
       DrawProgram::point_01,
       BlendMode::additive,
       0,
       CullMode::back,
       0x16,
       modes(1, 0, 0, 0),
       304},
      {"not lit part, list 1",
       1,
       0x2,
       0x100,
       {-1, -1, -1, -1},
       {},
       DrawProgram::fog_mesh,
       BlendMode::alpha,
       0,
       CullMode::back,
       0x6,
       modes(0, 0, 0, 0),
       144},
      {"bump",
       2,
       0,
       0,
       {5, 6, -1, -1},
       {0x2},
       DrawProgram::bump,
       BlendMode::alpha,
       1,
       CullMode::back,
       0x17,
       modes(1, 1, 0, 0),
       240},
      {"rainbow",
       2,
       kDrawRainbow,
       0,
       {5, -1, -1, -1},
       {},
       DrawProgram::rainbow,
       BlendMode::alpha,
       1,
       CullMode::back,
       0x17,
       modes(1, 0, 0, 0),
       160},
      {"reflection by entry flag",
       2,
       0x1000000,
       0,
       {5, -1, -1, -1},
       {},
       DrawProgram::reflect,
       BlendMode::alpha,
       1,
       CullMode::back,
       0x17,
       modes(1, 0, 0, 0),
       192},
      {"reflection by stage 1",
       2,
       0,
       0,
       {5, 5, -1, -1},
       {0, 0x80},
       DrawProgram::reflect,
       BlendMode::alpha,
       1,
       CullMode::back,
       0x17,
       modes(1, 1, 0, 0),
       192},
      {"sea",
       2,
       0,
       0,
       {5, -1, -1, -1},
       {0x800},
       DrawProgram::sea_bump,
       BlendMode::alpha,
       1,
       CullMode::back,
       0x17,
       modes(1, 0, 0, 0),
       96},
      {"plain program 0",
       2,
       kDrawPlain,
       0,
       {5, -1, -1, -1},
       {},
       DrawProgram::mesh,
       BlendMode::alpha,
       1,
       CullMode::back,
       0x17,
       modes(1, 0, 0, 0),
       288},
      {"unlit by entry flag, no point lights in list 8",
       8,
       0x400,
       0,
       {5, -1, -1, -1},
       {},
       DrawProgram::mesh,
       BlendMode::opaque,
       1,
       CullMode::back,
       0x8017,
       modes(1, 0, 0, 0),
       288},
      {"overlay, textured",
       11,
       0,
       0,
       {5, -1, -1, -1},
       {},
       DrawProgram::cockpit_uv,
       BlendMode::alpha,
       0,
       CullMode::back,
       0x6,
       modes(1, 0, 0, 0),
       80},
      {"overlay, untextured",
       11,
       0,
       0,
       {-1, -1, -1, -1},
       {},
       DrawProgram::mesh,
       BlendMode::alpha,
       0,
       CullMode::back,
       0x6,
       modes(0, 0, 0, 0),
       288},
  };
  // Scene, part and arena are made anew for each row, so no flag or item carries over from the row
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.ctx.list = c.list;
    ModelSection part;
    part.flags = c.part_flags;
    for (int k = 0; k < 4; ++k) {
      part.tex[k] = c.tex[k];
      part.layer[k] = c.words[k];
    }
    // The item counts three per triangle, so first triangle 4 becomes first 12 and 2 triangles
    // become count 6, as checked at the end of the loop.
    part.first_triangle = 4;
    part.triangle_count = 2;
    const DrawListEntry e = entry_of(&part, 1, c.entry_flags);
    FrameArena arena;
    scene_build_mesh_pass(s.ctx, {&e}, arena);
    // Has to stop here rather than carry on, because items[0] is read next. A failure ends the
    // whole test, so the rows after it do not run.
    ASSERT_EQ(arena.items.size(), 1u);
    const DrawItem& item = arena.items[0];
    EXPECT_EQ(item.program, c.program);
    EXPECT_EQ(item.blend, c.blend);
    EXPECT_EQ(item.depth_write, c.depth_write);
    // List 11, the overlay, is the one list in the table drawn without a depth test and marked
    // late.
    EXPECT_EQ(item.depth_test, c.list == 11 ? 0 : 1);
    EXPECT_EQ(item.late, c.list == 11 ? 1 : 0);
    EXPECT_EQ(item.cull, c.cull);
    EXPECT_EQ(item.stencil, StencilMode::off);
    EXPECT_EQ(item.push_constants[0], c.shader);
    EXPECT_EQ(item.push_constants[1], c.modes);
    // Without kDrawColour the entry's colour is ignored and the constant is all ones.
    EXPECT_EQ(item.push_constants[2], (c.entry_flags & kDrawColour) ? 0x80112233u : 0xFFFFFFFFu);
    EXPECT_EQ(item.data_size, c.block);
    EXPECT_EQ(item.mesh, 3);
    EXPECT_EQ(item.first, 12u);
    EXPECT_EQ(item.count, 6u);
  }
}

TEST(MeshPass, SlotsFollowStageWordsAndOverrides) {
  Scene s;
  ModelSection part;
  part.tex[0] = 5;
  part.tex[1] = 6;
  part.layer[0] = 0x10 | 0x8;  // repeat U, mirrored V
  // A stage with a texture clamps on an axis that has no address bit, so V is clamped here. An
  // empty stage gets repeat instead, as slot 2 shows below.
  part.layer[1] = 0x4;         // mirrored U, clamp V
  DrawListEntry e = entry_of(&part, 1, 0);
  e.texture_override = 40;
  FrameArena arena;
  scene_build_mesh_pass(s.ctx, {&e}, arena);
  ASSERT_EQ(arena.items.size(), 1u);
  const TextureSetKey& t = arena.items[0].texture_set;
  EXPECT_EQ(t.slots[0].texture, 40);  // the override, stage 0 only
  EXPECT_EQ(t.slots[0].address_u, TextureAddress::repeat);
  EXPECT_EQ(t.slots[0].address_v, TextureAddress::mirrored_repeat);
  EXPECT_EQ(t.slots[1].texture, 0);  // no number map: ids below 1 are 0
  EXPECT_EQ(t.slots[1].address_u, TextureAddress::mirrored_repeat);
  EXPECT_EQ(t.slots[1].address_v, TextureAddress::clamp);
  EXPECT_EQ(t.slots[2].address_u, TextureAddress::repeat);  // empty: {0, repeat, repeat, linear}
  EXPECT_EQ(scene_stage_texture(s.ctx, entry_of(&part, 1, kDrawBuiltIn), 0, 5), kTextureGrab);

  // Empties the arena so that the next pass's item is at index 0 again.
  arena.clear();
  // Building the entry anew also drops the override of 40. Sway then replaces the textures of both
  // stages, with the sway texture in slot 0 and the wave texture in slot 1, although the part
  // still names 5 and 6.
  e = entry_of(&part, 1, kDrawSway);
  scene_build_mesh_pass(s.ctx, {&e}, arena);
  ASSERT_EQ(arena.items.size(), 1u);
  EXPECT_EQ(arena.items[0].texture_set.slots[0].texture, 72);
  EXPECT_EQ(arena.items[0].texture_set.slots[1].texture, 73);
}

TEST(MeshPass, HiddenAndOutOfViewEntriesAndPartsAreSkipped) {
  Scene s;
  ModelSection parts[3];
  // With the half size of 0.5 the part spans z 4.5 to 5.5, wholly outside the clip volume of the
  // identity matrices.
  parts[1].center[2] = 5;  // past the far plane
  parts[1].half[0] = parts[1].half[1] = parts[1].half[2] = 0.5f;
  const DrawListEntry shown = entry_of(parts, 3, 0);
  const DrawListEntry hidden = entry_of(parts, 3, 0x800000);
  DrawListEntry away = entry_of(parts, 3, 0);
  // The entry's own box spans z 8 to 10, so the entry is dropped as a whole, although its parts 0
  // and 2 would pass their own test.
  away.box_centre = {0, 0, 9};
  away.box_half = {1, 1, 1};
  FrameArena arena;
  scene_build_mesh_pass(s.ctx, {&hidden, &shown, &away}, arena);
  // Parts 0 and 2 of the shown entry. If either the hidden flag or the entry box were ignored, two
  // more items would appear.
  EXPECT_EQ(arena.items.size(), 2u);
}

TEST(SkinnedPass, EveryPartIsDrawnWithTheSkinnedProgram) {
  Scene s;
  s.ctx.list = 4;
  ModelSection parts[2];
  parts[0].tex[0] = 3;
  // Counts as empty, which gives slot 0 repeat addressing. The part is still drawn, unlike the
  // mode chain, which an empty stage 0 ends.
  parts[1].tex[0] = 600;
  parts[1].flags = 0x800;
  // Spans z 49 to 51, far out of view, yet the part must still yield an item.
  parts[1].center[2] = 50;  // no box tests here
  parts[1].half[2] = 1;
  const DrawListEntry e = entry_of(parts, 2, 0);
  FrameArena arena;
  scene_emit_kind9_items(s.ctx, {&e}, arena);
  ASSERT_EQ(arena.items.size(), 2u);
  for (const DrawItem& item : arena.items) {
    EXPECT_EQ(item.program, DrawProgram::multi_matrix);
    EXPECT_EQ(item.blend, BlendMode::opaque);
    EXPECT_EQ(item.stencil, StencilMode::clear);
    EXPECT_EQ(item.depth_write, 1);
    EXPECT_EQ(item.push_constants[0], 5u);
    EXPECT_EQ(item.data_size, 1552u);
    EXPECT_EQ(item.texture_set.slots[1].address_u, TextureAddress::repeat);
  }
  EXPECT_EQ(arena.items[0].cull, CullMode::back);
  EXPECT_EQ(arena.items[1].cull, CullMode::none);
  EXPECT_EQ(arena.items[0].texture_set.slots[0].address_u, TextureAddress::clamp);   // stage 0's word
  EXPECT_EQ(arena.items[1].texture_set.slots[0].address_u, TextureAddress::repeat);  // empty
}

TEST(RefractionPass, OnlyTheFirstItemCopiesTheScene) {
  Scene s;
  s.ctx.list = 6;
  ModelSection parts[2];
  const DrawListEntry a = entry_of(parts, 2, 0), b = entry_of(parts, 1, 0);
  // The flag decides only whether the first item asks for the scene copy. The item count and the
  // other fields checked are the same for both values.
  for (bool copy : {true, false}) {
    FrameArena arena;
    scene_build_refraction_pass(s.ctx, {&a, &b}, copy, arena);
    // Two parts of a and one of b. The third item shows that the copy is asked for once per pass,
    // not once per entry.
    ASSERT_EQ(arena.items.size(), 3u);
    EXPECT_EQ(arena.items[0].snapshot_before, copy ? 1 : 0);
    EXPECT_EQ(arena.items[1].snapshot_before, 0);
    EXPECT_EQ(arena.items[2].snapshot_before, 0);
    for (const DrawItem& item : arena.items) {
      EXPECT_EQ(item.program, DrawProgram::effect_opt);
      EXPECT_EQ(item.depth_write, 0);
      EXPECT_EQ(item.stencil, StencilMode::clear);
      EXPECT_EQ(item.push_constants[0], 1u);
      EXPECT_EQ(item.texture_set.slots[1].texture, kTextureSceneSnapshot);
      EXPECT_EQ(item.texture_set.slots[1].filter, TextureFilter::nearest);
      EXPECT_EQ(item.texture_set.slots[3].texture, 71);
      EXPECT_EQ(item.data_size, 336u);
    }
  }
}

TEST(ShadowVolumePass, StencilItemsAndTheDarkening) {
  ModelSection part;
  // A cube around the origin reaching 0.5 along each axis. The eye at (0.25, 0, 0) is therefore
  // inside it and the one at (5, 5, 5) outside.
  part.half[0] = part.half[1] = part.half[2] = 0.5f;
  const DrawListEntry e = entry_of(&part, 1, 0);
  struct Case {
    const char* name;
    int32_t list;
    Vec3 eye;
    bool empty;
    // Runs in parallel with programs: both are indexed by the item's number, so a row needs the
    // same length in each.
    std::vector<StencilMode> stencils;
    std::vector<DrawProgram> programs;
  } cases[] = {
      {"list 3 always twice",
       3,
       {5, 5, 5},
       false,
       {StencilMode::volume_front_in, StencilMode::volume_back_in},
       {DrawProgram::multi_shadow, DrawProgram::multi_shadow}},
      {"list 7, eye outside",
       7,
       {5, 5, 5},
       false,
       {StencilMode::volume_front_in, StencilMode::inside_volume},
       {DrawProgram::depth_only, DrawProgram::shadow_quad}},
      {"list 7, eye inside",
       7,
       {0.25f, 0, 0},
       false,
       {StencilMode::volume_front_in, StencilMode::volume_back_in, StencilMode::inside_volume},
       {DrawProgram::depth_only, DrawProgram::depth_only, DrawProgram::shadow_quad}},
      {"empty list 7: no darkening", 7, {0, 0, 0}, true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.ctx.list = c.list;
    s.ctx.eye = c.eye;
    FrameArena arena;
    DrawList list;
    // The empty row passes a list without entries and expects no items, not even the darkening
    // quad that otherwise ends list 7.
    if (!c.empty) list.push_back(&e);
    scene_build_shadow_volume_pass(s.ctx, list, arena);
    // Checked before the loop, which uses the item index to read the row's vectors.
    ASSERT_EQ(arena.items.size(), c.stencils.size());
    for (size_t i = 0; i < arena.items.size(); ++i) {
      const DrawItem& item = arena.items[i];
      EXPECT_EQ(item.stencil, c.stencils[i]);
      EXPECT_EQ(item.program, c.programs[i]);
      EXPECT_EQ(item.cull, CullMode::none);
      EXPECT_EQ(item.depth_write, 0);
      // The darkening quad has no mesh and no data block. It comes last in list 7, since it is
      // drawn where the volume items before it have marked the stencil.
      if (item.program == DrawProgram::shadow_quad) {
        EXPECT_EQ(item.blend, BlendMode::alpha);
        EXPECT_EQ(item.data_size, 0u);
        EXPECT_EQ(item.mesh, -1);
        EXPECT_EQ(item.depth_test, 0);
      } else {
        // The volume items leave the colour buffer alone. With depth writes off as well, the
        // stencil is all they can change.
        EXPECT_EQ(item.blend, BlendMode::no_colour);
        EXPECT_EQ(item.data_size, c.list == 3 ? 1312u : 288u);
        // The front item is depth tested and the back item is not.
        EXPECT_EQ(item.depth_test, item.stencil == StencilMode::volume_front_in ? 1 : 0);
        // The second stencil item reuses the first one's block.
        EXPECT_EQ(item.data_offset, arena.items[0].data_offset);
      }
    }
  }
}

}  // namespace
