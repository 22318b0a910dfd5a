// Pass constant blocks: every layout dumped and read back by an independent
// python reader, and the light and lamp picks.
#include "src/battle/pass_blocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "src/battle/camouflage.h"
#include "src/battle/stage_lighting.h"
#include "src/render/frame_records.h"
#include "tests/fixtures/run_command.h"

namespace {

// Elements the list leaves out stay zero because m is value-initialised first; a list longer than
// m.m would write past its end. Translations sit in elements 12 to 14, so the entry matrix below
// moves by (1, 2, 3).
Mat4 literal(std::initializer_list<float> v) {
  Mat4 m{};
  std::copy(v.begin(), v.end(), m.m);
  return m;
}

// The same fixture is spelled out in pass_blocks_reader.py.
struct Fixture {
  // The constructor links lighting to table and ctx to lighting by address, so a Fixture has to
  // stay where it was built: a copy would still point into the original.
  StageLighting table;
  FrameLighting lighting;
  ScenePassContext ctx;
  DrawListEntry entry;
  ModelSection part;

  Fixture() {
    table.point_height_scale = 4.0f;
    table.point_position = {0, -1000, 0};
    table.point_colour = 0x00102030;
    table.point_range = 0.5f;
    table.lamp_position = {7, 8, 9};
    StageLightingRecord& r = table.records[1];
    r.lamps = {{{1, 2, 100}, {0, 1, 0}, {0.1f, 0.2f, 0.3f}},
               {{1, 2, 50}, {0, 0, 1}, {0.4f, 0.5f, 0.6f}},
               {{1000, 2, 3}, {1, 0, 0}, {0.7f, 0.8f, 0.9f}}};
    r.lamp_ranges[0][0] = -1;  // clamped to the list
    r.lamp_ranges[0][1] = 9;
    // Length 3, not 1, so a block that normalises the direction differs visibly from one that
    // passes it through.
    lighting.light_direction = {1, -2, 2};
    const float lc[4] = {0.8f, 0.6f, 0.4f, 0.7f}, am[4] = {0.1f, 0.2f, 0.3f, 0.9f}, th[4] = {0.5f, 0.25f, 0.125f, 1};
    std::copy(lc, lc + 4, lighting.light_colour);
    std::copy(am, am + 4, lighting.ambient_colour);
    std::copy(th, th + 4, lighting.third_colour);
    // Distances from the entry's box centre (1, 2, 3): light 2 is 5 away, lights 1 and 4 tie at
    // 10, light 0 is about 1,002 away, and lights 3 and 5 are about 20,000 and 30,000 away.
    const Vec3 pos[6] = {{0, -1000, 0}, {1, 2, 13}, {1, 2, 8}, {20000, 0, 0}, {1, 2, -7}, {0, 30000, 0}};
    for (int i = 0; i < 6; ++i) {
      lighting.points[i].position = pos[i];
      // No channel carries into its neighbour even at i = 5, which gives 0xFF66CC1E, so each light
      // keeps a distinct colour.
      lighting.points[i].colour = 0xFF000000u | (0x11u * (i + 1)) << 16 | (0x22u * (i + 1)) << 8 | (0x05u * (i + 1));
      lighting.points[i].range = 10.0f * (i + 1);
    }
    lighting.table = &table;
    lighting.record = &table.records[1];
    lighting.selector = 1;
    ctx.lighting = &lighting;
    ctx.view = literal({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, -3, 20, 1});
    ctx.projection = literal({1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.0001f, 1, 0, 0, -0.1f, 0});
    // Needs both matrices above to be set already.
    ctx.view_projection = scene_mat4_product(ctx.projection, ctx.view);
    ctx.eye = {-20, 3, 5};
    ctx.seconds = 0;
    const float rect[4] = {32, 16, 576, 448};
    std::copy(rect, rect + 4, ctx.rect);
    entry.matrix = literal({2, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 3, 1});
    entry.box_centre = {1, 2, 3};
    // Runs from 0.5 to 2.75 in steps of 0.25, so no two slots are equal and a swapped index shows.
    for (int i = 0; i < 10; ++i) entry.extra[i] = 0.5f + 0.25f * i;
    entry.extra[5] = 1.75f;  // above 1: the rainbow block clamps it
    // The top bit makes the stored int negative, so unpacking the high byte has to yield 0x80
    // without its sign spreading.
    part.ambient = static_cast<int32_t>(0x80FF8040u);
    part.power = 12.5f;
  }
};

template <class B>
void dump(const std::filesystem::path& dir, const char* name, const B& block) {
  // Through the arena, as the passes push them.
  FrameArena arena;
  // One byte goes in first, so the block cannot land on offset 0, where the alignment check would
  // pass without any padding.
  arena.push("x", 1);
  DrawItem item;
  scene_push_block(arena, item, block);
  // A failed assertion leaves only this helper; the calling test is marked failed but carries on
  // with its next block.
  ASSERT_EQ(item.data_offset % 16, 0u);
  ASSERT_EQ(item.data_size, sizeof(B));
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // reader starts.
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(arena.data.data() + item.data_offset), item.data_size);
}

TEST(PassBlocks, EveryBlockReadsBackFieldByField) {
  const Fixture f;
  // The process id keeps test processes running at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("pass_blocks_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  dump(dir, "lit", scene_lit_block(f.ctx, f.entry, f.part));
  dump(dir, "fog", scene_fog_block(f.ctx, f.entry));
  dump(dir, "overlay", scene_overlay_block(f.ctx, f.entry));
  dump(dir, "point", scene_point_block(f.ctx, f.entry));
  dump(dir, "bump", scene_bump_block(f.ctx, f.entry));
  dump(dir, "reflect", scene_reflect_block(f.ctx, f.entry));
  dump(dir, "sea", scene_sea_block(f.ctx, f.entry));
  dump(dir, "skinned", scene_skinned_block(f.ctx, f.entry));
  dump(dir, "shadow", scene_shadow_block(f.ctx, f.entry));
  dump(dir, "rainbow", scene_rainbow_block(f.ctx, f.entry));
  dump(dir, "refraction", scene_refraction_block(f.ctx, f.entry, f.part));
  dump(dir, "camo", scene_camo_block(f.ctx, f.entry, 0.6f, f.ctx.rect));
  // Starts as a failure, so a status that is never filled in cannot pass for success.
  int rc = -1;
  const std::string out = fixtures::command_output(
      fixtures::python_script("tests/battle/pass_blocks_reader.py") + " " + dir.string() + " 2>&1", &rc);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(rc, 0) << out;
  // The number matches the twelve dumps above; a block added here needs the reader and this text
  // changed too.
  EXPECT_NE(out.find("12 blocks ok"), std::string::npos) << out;
}

// In the tie case the distances are 50, 9, 9, 4, 70 and 3: light 5, then 3, then 1 ahead of 2. In
// the last case only light 2 is within reach, and index 0 fills the spare places although light 0
// is itself too far away.
TEST(PassBlocks, PointLightPicks) {
  struct Case {
    const char* name;
    Vec3 lights[6];
    int want[3];
  } cases[] = {
      {"all at the default",
       {{0, -1000, 0}, {0, -1000, 0}, {0, -1000, 0}, {0, -1000, 0}, {0, -1000, 0}, {0, -1000, 0}},
       {0, 1, 2}},
      {"nearest first, ties to the lower",
       {{0, 50, 0}, {0, 9, 0}, {0, -9, 0}, {0, 4, 0}, {0, 0, 70}, {0, 0, 3}},
       {5, 3, 1}},
      {"fewer than three in reach repeat 0",
       {{0, 20000, 0}, {0, 20000, 0}, {5, 0, 0}, {0, 20000, 0}, {0, 0, 20000}, {0, 20000, 0}},
       {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameLighting l;
    for (int i = 0; i < 6; ++i) l.points[i].position = c.lights[i];
    int picks[3];
    scene_point_light_picks(l, {0, 0, 0}, picks);
    EXPECT_EQ(picks[0], c.want[0]);
    EXPECT_EQ(picks[1], c.want[1]);
    EXPECT_EQ(picks[2], c.want[2]);
  }
}

TEST(PassBlocks, SkinnedLightAndLampPicks) {
  StageLighting table;
  table.point_position = {0, -77, 0};
  table.point_range = 3;
  table.lamp_position = {4, 5, 6};
  // Selector 1: zone 0 only. Selector 2: the indoor zones.
  table.records[1].lamps = {{{0, 0, 600}, {}, {}}, {{0, 0, 100}, {1, 0, 0}, {1, 1, 1}}};
  table.records[1].lamp_ranges[0][0] = 0;
  table.records[1].lamp_ranges[0][1] = 2;
  table.records[1].lamp_ranges[1][0] = 5;  // past the list: nothing
  table.records[1].lamp_ranges[1][1] = 7;
  table.records[2] = table.records[1];
  // The end index is exclusive: 0 to 1 holds only the lamp 600 away, which is out of reach, so the
  // default lamp is expected although another lamp lies at 100.
  table.records[2].lamp_ranges[1][0] = 0;  // the origin is in zone 1 there
  table.records[2].lamp_ranges[1][1] = 1;
  // Taken from record 1, whose zone 1 range starts at 5 in a list of two, so zone 1 finds no lamp
  // here.
  table.records[3] = table.records[1];
  struct Case {
    const char* name;
    int32_t selector;
    // 499 and 500 from the origin bracket the reach: the first is picked, the second falls back to
    // the table's point position.
    Vec3 light;  // light 3's position; the others sit at the default
    bool lamps;
    Vec3 want_point, want_lamp;
  } cases[] = {
      {"all lights out of reach", 1, {0, -1000, 0}, true, {0, -77, 0}, {0, 0, 100}},
      {"a light in reach", 1, {0, 0, 499}, true, {0, 0, 499}, {0, 0, 100}},
      {"no lamps: the stage's default lamp", 1, {0, 0, 500}, false, {0, -77, 0}, {4, 5, 6}},
      {"indoor stage reads its zone's lamps", 2, {0, -1000, 0}, true, {0, -77, 0}, {4, 5, 6}},
      {"a zone range past the list is empty", 3, {0, -1000, 0}, true, {0, -77, 0}, {4, 5, 6}},
      {"an odd selector keeps zone 0", 5, {0, -1000, 0}, true, {0, -77, 0}, {0, 0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so clearing the lamps below does not carry over into the next
    // one.
    StageLighting t = table;
    // Same data as record 1, so only the selector's value can decide the zone: zone 0 gives the
    // lamp at 100, zone 1 would give the default.
    t.records[5] = t.records[1];
    // The ranges still say 0 to 2, so this also covers a range over an empty list.
    if (!c.lamps) t.records[1].lamps.clear();
    FrameLighting l;
    l.table = &t;
    l.record = &t.records[c.selector];
    l.selector = c.selector;
    l.points[3].position = c.light;
    const SkinnedLightPick pick = scene_skinned_light_pick(l, {0, 0, 0});
    // y and z are enough to tell a picked light from the fallback (0, -77, 0), as x and z are for
    // the lamp at 100 against (4, 5, 6).
    EXPECT_EQ(pick.point_position.z, c.want_point.z);
    EXPECT_EQ(pick.point_position.y, c.want_point.y);
    EXPECT_EQ(pick.lamp_position.x, c.want_lamp.x);
    EXPECT_EQ(pick.lamp_position.z, c.want_lamp.z);
  }
}

}  // namespace
