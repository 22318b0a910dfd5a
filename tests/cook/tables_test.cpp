/*
 * Checks the readers of three s-expression tables: stage scenes, collision grids and fighter
 * assets. The round-trip tests fill a table in memory, print it through a fixture writer into a
 * data folder, read it into a second table and compare the two. The edge-case tests write the text
 * by hand instead, to pin what is read from missing, repeated, short or out-of-range entries. Each
 * test builds its own DataFolder and must write the files before it calls the reader, except where
 * a missing file is the point.
 */
#include <gtest/gtest.h>

#include "tests/fixtures/motion_curve_util.h"

#include "src/cook/plan/plan_readers.h"
#include "tests/fixtures/data_folder.h"

namespace {

// Sets only data_dir and leaves every other setting at its default, so the reader looks for its
// tables/ paths below the test's own folder.
CookSettings tables_test_settings_for(const fixtures::DataFolder& d) {
  CookSettings s;
  s.data_dir = d.root;
  return s;
}

TEST(StageScene, RoundTripOfTheImportText) {
  StageTable t;
  // The floats in these fixtures are exact in binary (90.5, 3.25, 3.125), which is why the checks
  // after the trip through text can use EXPECT_EQ rather than a tolerance.
  t.lod_mid = 90.5f;
  t.lod_far = 310.0f;
  // The inner quotes make the writer escape them and the reader undo it; otherwise the name would
  // end after the word Harbour.
  t.stages[0].name = "Harbour \"North\"";
  t.stages[0].model_set = 500;
  t.stages[0].collision = 501;
  t.stages[0].entry_points = {{{1.5f, -2.0f, 3.25f}, -0.5f}, {{0, 0, -7}, 3.125f}};
  t.stages[0].objects = {{510, 1, 0, 1, {1, 2, 3}, {4, 5, 6, 7, 8}}, {511, 2, 1, 0, {0, 0, 0}, {0, 0, 0, 0, 0}}};
  // Row 7 is the last valid one and leaves collision unset. Rows 1 to 6 stay untouched, so the
  // loop below also proves that default rows come back as defaults.
  t.stages[7].name = "night";
  t.stages[7].model_set = 520;
  fixtures::DataFolder d("stage");
  d.write("tables/stage_scene.sexp", fixtures::stage_scene_text(t));
  StageTable r;
  std::string err;
  ASSERT_TRUE(read_stage_scene(r, tables_test_settings_for(d), err)) << err;
  EXPECT_EQ(r.lod_mid, 90.5f);
  EXPECT_EQ(r.lod_far, 310.0f);
  for (int n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(r.stages[n].name, t.stages[n].name);
    EXPECT_EQ(r.stages[n].model_set, t.stages[n].model_set);
    EXPECT_EQ(r.stages[n].collision, t.stages[n].collision);
    // The sizes are asserted, not just expected, because the loop indexes both vectors and a short
    // result would be read past its end.
    ASSERT_EQ(r.stages[n].entry_points.size(), t.stages[n].entry_points.size());
    for (size_t i = 0; i < t.stages[n].entry_points.size(); ++i) {
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(r.stages[n].entry_points[i].position[k], t.stages[n].entry_points[i].position[k]);
      EXPECT_EQ(r.stages[n].entry_points[i].yaw, t.stages[n].entry_points[i].yaw);
    }
    ASSERT_EQ(r.stages[n].objects.size(), t.stages[n].objects.size());
    for (size_t i = 0; i < t.stages[n].objects.size(); ++i) {
      const StageObject& a = r.stages[n].objects[i];
      const StageObject& b = t.stages[n].objects[i];
      EXPECT_EQ(a.model, b.model);
      EXPECT_EQ(a.layer, b.layer);
      EXPECT_EQ(a.submit, b.submit);
      EXPECT_EQ(a.animate, b.animate);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(a.lods[k], b.lods[k]);
      for (int k = 0; k < 5; ++k) EXPECT_EQ(a.zones[k], b.zones[k]);
    }
  }
}

TEST(StageScene, EdgeCases) {
  fixtures::DataFolder d("stage-edge");
  // Selectors 8 and -1 lie just outside the rows 0 to 7, and the third stage has no selector, so
  // none of these may land in a row. Selector 2 appears twice to show how a repeated stage merges.
  d.write("tables/stage_scene.sexp",
          "(lod-distances (mid 50))\n"
          "(stage (selector 8) (name \"x\") (model-set 1))\n"
          "(stage (selector -1) (model-set 2))\n"
          "(stage (name \"none\") (model-set 3))\n"
          "(stage (selector 2) (name \"first\") (model-set 4) (collision 5)\n"
          "  (entry-points (point 1 2) (other 1 2 3)) (objects (object (model 9) (lods 0x10 2 3) (zones 010))))\n"
          "(stage (selector 2) (model-set 6) (entry-points (point 4 5 6 (yaw 1))) (objects (object)))\n");
  StageTable r;
  // A value set beforehand shows that a missing far distance is reset to 200 and not left as the
  // caller had it.
  r.lod_far = 1.0f;
  std::string err;
  ASSERT_TRUE(read_stage_scene(r, tables_test_settings_for(d), err)) << err;
  EXPECT_EQ(r.lod_mid, 50.0f);
  EXPECT_EQ(r.lod_far, 200.0f);
  for (int n : {0, 1, 3, 4, 5, 6, 7}) EXPECT_EQ(r.stages[n].model_set, -1) << n;
  const StageRow& s = r.stages[2];
  // The second block for stage 2 gives neither name nor collision, and both return to their
  // defaults instead of keeping "first" and 5. Single values follow the last block, while the
  // lists below collect from both.
  EXPECT_EQ(s.name, "");
  EXPECT_EQ(s.model_set, 6);
  EXPECT_EQ(s.collision, -1);
  // One point comes from each block, and the (other 1 2 3) entry is skipped. The first point, (1
  // 2), has neither z nor yaw, and both read as 0.
  ASSERT_EQ(s.entry_points.size(), 2u);
  EXPECT_EQ(s.entry_points[0].position[2], 0.0f);
  EXPECT_EQ(s.entry_points[0].yaw, 0.0f);
  EXPECT_EQ(s.entry_points[1].yaw, 1.0f);
  ASSERT_EQ(s.objects.size(), 2u);
  // Integers follow the C prefixes: 0x10 is 16, and 010 is octal, so 8 and not 10.
  EXPECT_EQ(s.objects[0].lods[0], 16);
  EXPECT_EQ(s.objects[0].zones[0], 8);
  // This object names no layer or submit, so 2 and 1 are the defaults. The bare (object) still
  // adds an entry, with model -1.
  EXPECT_EQ(s.objects[0].layer, 2);
  EXPECT_EQ(s.objects[0].submit, 1);
  EXPECT_EQ(s.objects[1].model, -1);
}

TEST(CollisionGrid, RoundTripOfTheImportText) {
  CollisionGrid g;
  g.asset = 501;
  g.cell[0] = 2.5f;
  g.cell[1] = 8.0f;
  g.cell[2] = 2.5f;
  g.centre_original[0] = 0.5f;
  g.centre_original[1] = -1.0f;
  g.centre_original[2] = 40.0f;
  // Each word differs (3, 0x1003, 0x2003 and so on), so a shifted or swapped word shows up. The
  // last is then replaced by all ones, which doesn't fit a signed 32-bit integer.
  for (int k = 0; k < 11; ++k) g.surface_bits[k] = 0x1000u * k + 3u;
  g.surface_bits[10] = 0xFFFFFFFFu;
  CollisionTriangle t;
  // k / 3 picks the corner and k % 3 the axis: k = 5 sets corners[1][2] to 0.25. The nine values
  // run from -1 to 1 and are all different.
  for (int k = 0; k < 9; ++k) t.corners[k / 3][k % 3] = 0.25f * k - 1;
  t.normal[1] = 1;
  t.type = 1004;
  g.triangles = {t, t};
  g.triangles[1].type = -2;
  for (int k = 0; k < 70; ++k) g.cells.push_back(k % 3 == 0 ? -1 : k);
  g.refs = {0, 1, -1};
  g.floor_triangles = {t};
  g.floor_cells = {0, -1};
  g.floor_refs = {0, -1};
  fixtures::DataFolder d("coll");
  d.write("collision/0501.sexp", fixtures::collision_text(g, "DATA/STAGE/ST01.COL+0x40"));
  CollisionGrid r;
  std::string err;
  ASSERT_TRUE(pack_cook_read_collision_sexp(d.path("collision/0501.sexp"), r, err)) << err;
  EXPECT_EQ(r.asset, 501);
  // The test never sets dims, so these are the sizes a grid has by default or gets from the
  // writer. Their product is 4096 while cells holds 70 entries, so a reader that insisted on a
  // full list would fail here.
  EXPECT_EQ(r.dims[0], 32);
  EXPECT_EQ(r.dims[1], 4);
  EXPECT_EQ(r.dims[2], 32);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r.cell[k], g.cell[k]);
    EXPECT_EQ(r.centre_original[k], g.centre_original[k]);
  }
  for (int k = 0; k < 11; ++k) EXPECT_EQ(r.surface_bits[k], g.surface_bits[k]);
  ASSERT_EQ(r.triangles.size(), 2u);
  // memcmp compares raw bytes: 0.0 and -0.0 count as different, and so would padding bytes if a
  // new member brought any into the struct.
  EXPECT_EQ(0, memcmp(&r.triangles[0], &g.triangles[0], sizeof(CollisionTriangle)));
  EXPECT_EQ(r.triangles[1].type, -2);
  EXPECT_EQ(r.cells, g.cells);
  EXPECT_EQ(r.refs, g.refs);
  ASSERT_EQ(r.floor_triangles.size(), 1u);
  EXPECT_EQ(r.floor_cells, g.floor_cells);
  EXPECT_EQ(r.floor_refs, g.floor_refs);
}

TEST(CollisionGrid, EdgeCases) {
  fixtures::DataFolder d("coll-edge");
  // The first form is read although it is called grid, and the asset in the second form is
  // ignored. A triangle needs 13 numbers: nine for corners, three for the normal and one for the
  // type. The row of 12 is dropped; the row of 14 is kept, with 0x10 as its type and 99 unused.
  d.write("a.sexp",
          "(grid (dims 0x20 4) (surface-bits 1 2) (cells 0 -1 5) (refs)\n"
          " (triangles (1 2 3 4 5 6 7 8 9 10 11 12) (1 2 3 4 5 6 7 8 9 10 11 12 0x10 99)))\n(ignored (asset 4))");
  CollisionGrid r;
  // A surface-bits list with two words must clear the rest of the array, so this 77 has to become
  // 0. Compare the second grid below, where the list is absent and the old 9 stays.
  r.surface_bits[5] = 77;
  std::string err;
  ASSERT_TRUE(pack_cook_read_collision_sexp(d.path("a.sexp"), r, err)) << err;
  EXPECT_EQ(r.asset, -1);
  EXPECT_EQ(r.dims[0], 32);
  EXPECT_EQ(r.dims[2], 0);
  EXPECT_EQ(r.surface_bits[0], 1u);
  EXPECT_EQ(r.surface_bits[1], 2u);
  EXPECT_EQ(r.surface_bits[5], 0u);
  EXPECT_EQ(r.cells, (std::vector<int32_t>{0, -1, 5}));
  EXPECT_TRUE(r.refs.empty());
  ASSERT_EQ(r.triangles.size(), 1u);
  EXPECT_EQ(r.triangles[0].type, 16);
  d.write("b.sexp", "(collision-grid (asset 3))");
  CollisionGrid k;
  k.surface_bits[4] = 9;
  ASSERT_TRUE(pack_cook_read_collision_sexp(d.path("b.sexp"), k, err));
  EXPECT_EQ(k.surface_bits[4], 9u);
  std::string e2;
  EXPECT_FALSE(pack_cook_read_collision_sexp(d.path("missing.sexp"), k, e2));
  EXPECT_EQ(e2, "can't open " + d.path("missing.sexp"));
}

TEST(FighterAssets, RoundTripOfTheImportText) {
  std::vector<GraphNode> nodes(3);
  nodes[0].node = 0x12;
  nodes[0].type = 2;
  nodes[0].flags = 0x80000001u;
  nodes[0].track = 4;
  nodes[0].translate[1] = 1.5f;
  nodes[0].rotate[2] = -0.25f;
  nodes[0].matrix = 3;
  nodes[0].spheres = 1;
  nodes[0].remap = 0;
  nodes[0].f34 = 7;
  nodes[1].node = 0x40;
  nodes[2].node = 0x44;
  fixtures::DataFolder d("fighters");
  // Children are written as node ids and read back as positions in graph_nodes. 0x40 becomes 1 and
  // 0x44 becomes 2; 0xFFFFFFFF and the unknown 0x99 both become -1 but keep their slots, giving
  // {1, -1, -1, 2}.
  d.write("tables/vt_graphs.sexp", ";; vt_graphs\n" +
                                       fixtures::vt_node_text(nodes[0], {0x40, 0xFFFFFFFFu, 0x99, 0x44}) +
                                       fixtures::vt_node_text(nodes[1], {}) + fixtures::vt_node_text(nodes[2], {0x12}));
  FighterTable t;
  t.body_models = {100, 101};
  t.body_sticker_models = {110};
  t.leg_models = {120};
  t.arm_a_models = {130};
  t.arm_b_models = {131};
  t.back_a_models = {140};
  t.back_b_models = {141};
  t.leg_motions = {150};
  t.body_motions = {160, -1};
  t.arm_a_motions = {170, 171};
  t.arm_b_motions = {172, 173};
  t.arm_motion_class = {0, 1, 1};
  // The empty second row must survive, since a row's position in the outer list would otherwise
  // shift.
  t.part_paints = {{200, 201}, {}};
  t.leg_graphs = {0x44, 0x99};  // node ids here; positions after reading
  t.arm_a_graphs = {0x12};
  t.arm_b_graphs = {};
  t.arm_a_blocks = {300};
  t.arm_b_blocks = {301};
  t.back_a_blocks = {-1};
  t.back_b_blocks = {302};
  t.weapon_muzzles = {{300, {{{1.5f, 2, 3}, 4}, {{0, 0, -1}, 0}}}};
  WeaponBlock b;
  b.asset = 300;
  b.streams[0] = {{{1, 2, 3}, 5}};
  b.streams[3] = {{{0, 0, -0.25f}, 6}};
  // Presence has its own flag because 0 is a legal frames_open. The second block sets neither
  // frames nor clip, and its two flags must come back as 0.
  b.has_frames = 1;
  b.frames_open = 0;
  b.frames_close = 24;
  b.has_clip = 1;
  b.clip = 9;
  BlockChannel ch;
  ch.channel = 2;
  ch.flags = 0x3ff0;
  // Only two of the channel's six curves are filled. The loop at the end compares all six, so the
  // untouched ones are checked as well.
  ch.rotate[1] = curve(0x4000, {0, 30}, {1.5f, 2, 2.5f});
  ch.translate[0] = curve(0, {}, {0.5f});
  b.channels = {ch};
  t.weapon_blocks = {b, WeaponBlock{}};
  t.weapon_blocks[1].asset = 301;
  t.body_classes = {3, 0};
  t.leg_classes = {1};
  t.arm_classes = {};
  t.back_classes = {-1, 2};
  t.builds = {{1, 2, {3, 4, 5, 6}, 7, 8, "Vantoor"}, {0, 0, {0, 0, 0, 0}, 0, 0, ""}};
  t.leg_attachments = {{0.5f, 1.0f, -2.0f}};
  d.write("tables/fighter_assets.sexp", fixtures::fighter_assets_text(t));

  FighterTable r;
  std::string err;
  CookSettings s;
  s.data_dir = d.root;
  // One call reads both files. The graph ids in fighter_assets can only be turned into positions
  // with the nodes of vt_graphs at hand.
  ASSERT_TRUE(catalog_load_fighter_assets(r, s, err)) << err;
  ASSERT_EQ(r.graph_nodes.size(), 3u);
  const GraphNode& n0 = r.graph_nodes[0];
  EXPECT_EQ(n0.node, 0x12u);
  EXPECT_EQ(n0.type, 2);
  EXPECT_EQ(n0.flags, 0x80000001u);
  EXPECT_EQ(n0.track, 4);
  EXPECT_EQ(n0.translate[1], 1.5f);
  EXPECT_EQ(n0.rotate[2], -0.25f);
  EXPECT_EQ(n0.matrix, 3);
  EXPECT_EQ(n0.spheres, 1);
  EXPECT_EQ(n0.remap, 0);
  EXPECT_EQ(n0.f34, 7);
  EXPECT_EQ(n0.children, (std::vector<int32_t>{1, -1, -1, 2}));
  EXPECT_EQ(r.graph_nodes[2].children, (std::vector<int32_t>{0}));
  EXPECT_EQ(r.body_models, t.body_models);
  EXPECT_EQ(r.body_sticker_models, t.body_sticker_models);
  EXPECT_EQ(r.leg_models, t.leg_models);
  EXPECT_EQ(r.arm_a_models, t.arm_a_models);
  EXPECT_EQ(r.arm_b_models, t.arm_b_models);
  EXPECT_EQ(r.back_a_models, t.back_a_models);
  EXPECT_EQ(r.back_b_models, t.back_b_models);
  EXPECT_EQ(r.leg_motions, t.leg_motions);
  EXPECT_EQ(r.body_motions, t.body_motions);
  EXPECT_EQ(r.arm_a_motions, t.arm_a_motions);
  EXPECT_EQ(r.arm_b_motions, t.arm_b_motions);
  EXPECT_EQ(r.arm_motion_class, t.arm_motion_class);
  EXPECT_EQ(r.part_paints, t.part_paints);
  EXPECT_EQ(r.leg_graphs, (std::vector<int32_t>{2, -1}));
  EXPECT_EQ(r.arm_a_graphs, (std::vector<int32_t>{0}));
  EXPECT_TRUE(r.arm_b_graphs.empty());
  EXPECT_EQ(r.arm_a_blocks, t.arm_a_blocks);
  EXPECT_EQ(r.back_a_blocks, t.back_a_blocks);
  EXPECT_EQ(r.back_b_blocks, t.back_b_blocks);
  ASSERT_EQ(r.weapon_muzzles.size(), 1u);
  EXPECT_EQ(r.weapon_muzzles[0].asset, 300);
  ASSERT_EQ(r.weapon_muzzles[0].points.size(), 2u);
  EXPECT_EQ(r.weapon_muzzles[0].points[0].position[0], 1.5f);
  EXPECT_EQ(r.weapon_muzzles[0].points[0].node, 4);
  ASSERT_EQ(r.weapon_blocks.size(), 2u);
  const WeaponBlock& rb = r.weapon_blocks[0];
  EXPECT_EQ(rb.asset, 300);
  ASSERT_EQ(rb.streams[0].size(), 1u);
  EXPECT_EQ(rb.streams[0][0].node, 5);
  EXPECT_TRUE(rb.streams[1].empty());
  ASSERT_EQ(rb.streams[3].size(), 1u);
  EXPECT_EQ(rb.streams[3][0].position[2], -0.25f);
  EXPECT_EQ(rb.has_frames, 1);
  EXPECT_EQ(rb.frames_close, 24);
  EXPECT_EQ(rb.has_clip, 1);
  EXPECT_EQ(rb.clip, 9);
  ASSERT_EQ(rb.channels.size(), 1u);
  EXPECT_EQ(rb.channels[0].channel, 2);
  EXPECT_EQ(rb.channels[0].flags, 0x3ff0u);
  for (int j = 0; j < 3; ++j) {
    expect_curve(rb.channels[0].rotate[j], ch.rotate[j]);
    expect_curve(rb.channels[0].translate[j], ch.translate[j]);
  }
  EXPECT_EQ(r.weapon_blocks[1].has_frames, 0);
  EXPECT_EQ(r.weapon_blocks[1].has_clip, 0);
  EXPECT_EQ(r.body_classes, t.body_classes);
  EXPECT_EQ(r.leg_classes, t.leg_classes);
  EXPECT_TRUE(r.arm_classes.empty());
  EXPECT_EQ(r.back_classes, t.back_classes);
  ASSERT_EQ(r.builds.size(), 2u);
  EXPECT_EQ(r.builds[0].body, 1);
  EXPECT_EQ(r.builds[0].leg, 2);
  EXPECT_EQ(r.builds[0].weapons[3], 6);
  EXPECT_EQ(r.builds[0].colour, 7);
  EXPECT_EQ(r.builds[0].sticker, 8);
  EXPECT_EQ(r.builds[0].name, "Vantoor");
  ASSERT_EQ(r.leg_attachments.size(), 1u);
  EXPECT_EQ(r.leg_attachments[0], (std::array<float, 3>{0.5f, 1.0f, -2.0f}));
}

TEST(FighterAssets, EdgeCasesAndHostileNumbers) {
  fixtures::DataFolder d("fighters-edge");
  // 0x10 and 16 are the same id, yet both nodes are kept, which makes three with 0x20; the (other
  // 1) form adds none.
  d.write("tables/vt_graphs.sexp",
          "(node 0x10 (type 1))\n(node 16 (type 2))\n(node 0x20 (children 0x10))\n(other 1)\n");
  // Repeated sections differ: the second leg-models replaces the first, leaving only 16, while the
  // second builds adds to the first. In body-classes the first number is the row, so rows 0 and 2
  // leave a gap at 1 that is filled with -1. Row 2000000000 has to be refused, as a list that long
  // would take gigabytes.
  d.write("tables/fighter_assets.sexp",
          "(body-classes (0 3) (2 5) (-4 1) (2000000000 7) head)\n"
          "(leg-models 1 2) (leg-models 0x10)\n"
          "(builds (0 1 2 (weapons 1 2 3 4) 5 6 \"a\")) (builds (1 9))\n"
          "(part-paints (leg 0 100 101) (leg 1) (leg))\n"
          "(leg-graphs 0x10 0x99 16)\n"
          "(weapon-muzzles (7 (1.5 2 3 4) x))\n"
          "(leg-attachments (leg 0 5 1 2 3 4 5 6 7 8 9 10 11 12 13) (leg 1 5 1 2 3 4 5 6 7 8 9 10 11 12 13 (4 5 6)))\n"
          "(weapon-blocks (block 3 (stream 4 (1 2 3 0)) (stream -1 (1 2 3 0)) (stream) (stream 2 (1 2 3)))"
          " (notblock 4))\n"
          "(motion-timing (leg 0)) (leg-radius (0 1 2))\n");
  FighterTable r;
  std::string err;
  CookSettings s;
  s.data_dir = d.root;
  ASSERT_TRUE(catalog_load_fighter_assets(r, s, err)) << err;
  ASSERT_EQ(r.graph_nodes.size(), 3u);
  EXPECT_EQ(r.graph_nodes[0].track, -1);
  EXPECT_EQ(r.graph_nodes[0].f34, 0);
  EXPECT_EQ(r.graph_nodes[0].matrix, -1);
  EXPECT_EQ(r.graph_nodes[2].children, (std::vector<int32_t>{1}));  // the later of two equal ids
  EXPECT_EQ(r.body_classes, (std::vector<int32_t>{3, -1, 5}));      // hostile rows dropped
  EXPECT_EQ(r.leg_models, (std::vector<int32_t>{16}));
  ASSERT_EQ(r.builds.size(), 2u);
  EXPECT_EQ(r.builds[1].body, 9);
  EXPECT_EQ(r.builds[1].leg, 0);
  EXPECT_EQ(r.builds[1].name, "");
  // A row without paints, and even one without a number, still counts, so three rows come out.
  EXPECT_EQ(r.part_paints, (std::vector<std::vector<int32_t>>{{100, 101}, {}, {}}));
  EXPECT_EQ(r.leg_graphs, (std::vector<int32_t>{1, -1, 1}));
  ASSERT_EQ(r.weapon_muzzles.size(), 1u);
  ASSERT_EQ(r.weapon_muzzles[0].points.size(), 2u);
  // The bare x in the muzzle list still makes a point, with all its values zero.
  EXPECT_EQ(r.weapon_muzzles[0].points[1].node, 0);
  EXPECT_EQ(r.weapon_muzzles[0].points[1].position[0], 0.0f);
  // The first attachment row ends before the nested triple and yields nothing; the second has (4 5
  // 6), whose last value is checked next.
  ASSERT_EQ(r.leg_attachments.size(), 1u);
  EXPECT_EQ(r.leg_attachments[0][2], 6.0f);
  ASSERT_EQ(r.weapon_blocks.size(), 1u);
  const WeaponBlock& b = r.weapon_blocks[0];
  // Streams 4 and -1 lie outside 0 to 3 and must not spill into a neighbour. The point in stream 2
  // has three numbers, so its node falls back to 0.
  EXPECT_TRUE(b.streams[0].empty());
  EXPECT_TRUE(b.streams[3].empty());
  ASSERT_EQ(b.streams[2].size(), 1u);
  EXPECT_EQ(b.streams[2][0].node, 0);
}

TEST(FighterAssets, LoadErrorsComeGraphFirst) {
  fixtures::DataFolder d("fighters-err");
  CookSettings s;
  s.data_dir = d.root;
  FighterTable r;
  std::string err;
  EXPECT_FALSE(catalog_load_fighter_assets(r, s, err));
  EXPECT_EQ(err, "can't open " + d.path("tables/vt_graphs.sexp"));
  // An empty graph file counts as a valid table without nodes, so the load gets past it and fails
  // on the second file instead.
  d.write("tables/vt_graphs.sexp", "");
  // Cleared so that the exact comparison below sees only the second call's message.
  err.clear();
  EXPECT_FALSE(catalog_load_fighter_assets(r, s, err));
  EXPECT_EQ(err, "can't open " + d.path("tables/fighter_assets.sexp"));
}

}  // namespace
