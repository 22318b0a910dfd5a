/*
 * Checks the bytes that each kind of pack entry is written as, and what the readers make of them
 * when they are whole, short or hostile. The full_ makers build a record per kind, and
 * payload_of() serializes one through a throwaway PackBuilder, so two records are compared by
 * their bytes. PackPayloads tests look at sizes and offsets in memory, while PackEntries tests
 * write a pack, load it and call its readers. In the raw kind numbers, 2 is a model set, 3 a
 * motion set, 4 a collision grid, 5 an S-expression table, 6 the manifest, 7 the stage table, 8
 * the fighter table and 9 the plan.
 */
#include <gtest/gtest.h>

#include <memory>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/cook/pack_plan.h"
#include "src/packs/pack_file.h"
#include "tests/packs/pack_test_util.h"
#include "tests/fixtures/motion_curve_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- record makers: an empty case and a full one per kind ----

ModelSet full_model_set() {
  // The values sit at the edges of their types, such as the smallest int32, index 65535 and flags
  // with the top bit set, so a reader that narrows or changes a sign shows up.
  ModelSet s;
  s.asset = 1557;
  s.first_slot = std::numeric_limits<int32_t>::min();
  SlotModel m;
  m.slot = 3;
  m.centre[0] = 1.5f;
  // Negative zero equals zero under ==, so only a comparison of bits can tell whether its sign
  // survived.
  m.centre[2] = -0.0f;
  ModelVertex v;
  v.position[1] = 2;
  v.normal[2] = -1;
  v.colour[0] = 7;
  v.uv[1] = 0.25f;
  m.vertices = {v, ModelVertex{}};
  m.indices = {0, 1, 65535};
  ModelSection sec;
  sec.flags = 0x80000001u;
  sec.layer[3] = 9;
  sec.tex[1] = 12;
  sec.ambient = -4;
  sec.power = 8.5f;
  sec.first_triangle = 0;
  sec.triangle_count = 1;
  sec.texture = "textures/stage/rock.png";
  sec.center[1] = 3;
  sec.half[2] = 4;
  m.sections = {sec, ModelSection{}};
  ModelNode n;
  n.parent = 0;
  n.translation[0] = 5;
  n.euler[1] = 0.5f;
  n.section_count = 2;
  n.flags = 0xffffffffu;
  n.half[0] = 1;
  m.nodes = {ModelNode{}, n};
  // A default model follows the full one, so the reader must also find its place again after long
  // lists and cope with empty ones.
  s.models = {m, SlotModel{}};
  return s;
}

MotionSet full_motion_set() {
  MotionSet s;
  s.asset = 300;
  s.slot_clips = {0, 2, -1};
  MotionTrack t;
  t.flags = 0x10;
  t.null = 1;
  // The curves differ in kind, number of times and number of values, so a reader that derived one
  // count from another would fail.
  t.rotate[0] = curve(0x2000, {0, 10}, {1, 2, 3});
  t.translate[2] = curve(0xE000, {5}, {4, 5, 6, 7});
  // Kind 0 with a value is not the same as an absent curve: present is 1 here, and the round trip
  // checks both fields.
  t.steps[1] = curve(0, {}, {9});
  // Three shapes of clip: two tracks, no track at all, and a single default track.
  s.clips = {{t, MotionTrack{}}, {}, {MotionTrack{}}};
  return s;
}

CollisionGrid full_grid() {
  CollisionGrid g;
  g.asset = 42;
  g.dims[0] = 32;
  g.dims[1] = 4;
  g.dims[2] = 32;
  g.cell[0] = 12.5f;
  g.centre_original[2] = -3;
  CollisionTriangle t;
  t.corners[2][1] = 6;
  t.normal[1] = 1;
  t.type = 1003;
  g.triangles = {t, t};
  g.cells = {-1, 0, 3};
  g.refs = {0, -1, 1, -1};
  g.floor_triangles = {t};
  g.floor_cells = {0};
  g.floor_refs = {0, -1};
  // Eleven different words, from 0 up to 0xaaaaaaaa, so a dropped or swapped word changes the
  // bytes.
  for (uint32_t i = 0; i < 11; ++i) g.surface_bits[i] = i * 0x11111111u;
  return g;
}

AssetManifest full_manifest() {
  AssetManifest m;
  // Ids may be negative, and the keys run from -3 to the largest int32. The last field is the
  // row's texture_set; row 5 uses it to point at this row.
  m[-3] = {"texture-set", "textures/a", "core", -1, 0, -1};
  m[5] = {"model-set", "models/x.gltf", "stage_0", 2, 7, -3};
  m[2147483647] = {"collision-grid", "", "", 0, 0, 0};
  return m;
}

StageTable full_stage_table() {
  StageTable t;
  t.lod_mid = 50;
  t.lod_far = 400;
  t.stages[0].name = "Harbour";
  // Only the first and last of the eight rows are filled in. The six between stay at their
  // defaults, which checks that rows are found by position.
  t.stages[0].model_set = 184;
  t.stages[0].collision = 185;
  t.stages[0].entry_points = {{{1, 2, -3}, 0.5f}, {{4, 5, 6}, -0.5f}};
  StageObject o;
  o.model = 3;
  o.lods[2] = 9;
  o.zones[4] = 1;
  t.stages[7].objects = {o, StageObject{}};
  t.stages[7].name = "Harbour (night)";
  return t;
}

FighterTable full_fighter_table() {
  FighterTable f;
  // The model, motion and block lists hold values that differ from list to list, so reading two of
  // them in the wrong order can't go unnoticed.
  f.body_models = {1, 2};
  f.body_sticker_models = {3};
  f.leg_models = {4, 5, 6};
  f.arm_a_models = {7};
  f.arm_b_models = {8};
  f.back_a_models = {9};
  f.back_b_models = {10};
  f.leg_motions = {11};
  f.body_motions = {12};
  f.arm_a_motions = {13, 14};
  f.arm_b_motions = {15, 16};
  f.arm_motion_class = {0, 1};
  f.part_paints = {{20, 21}, {}, {22}};
  f.leg_graphs = {0};
  f.arm_a_graphs = {1};
  f.arm_b_graphs = {2};
  f.arm_a_blocks = {30};
  f.arm_b_blocks = {31};
  f.back_a_blocks = {32};
  f.back_b_blocks = {33};
  // One weapon has a muzzle point and the other an empty list, so lists within a list are covered
  // in both states.
  f.weapon_muzzles = {{30, {{{1, 2, 3}, 4}}}, {31, {}}};
  WeaponBlock b;
  b.asset = 30;
  b.streams[0] = {{{1, 1, 1}, 2}};
  // Streams 1 and 2 stay empty between two filled ones, so a stream read into the wrong slot is
  // caught.
  b.streams[3] = {{{2, 2, 2}, 3}, {{3, 3, 3}, 4}};
  b.has_frames = 1;
  b.frames_open = 5;
  b.frames_close = 9;
  b.has_clip = 1;
  b.clip = 2;
  BlockChannel ch;
  ch.channel = 1;
  ch.flags = 0x8;
  ch.rotate[1] = curve(0x4000, {1, 2}, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f});
  ch.translate[2] = curve(0x2000, {3}, {1, 2});
  b.channels = {ch, BlockChannel{}};
  f.weapon_blocks = {b, WeaponBlock{}};
  f.body_classes = {0, 1};
  f.leg_classes = {2};
  f.arm_classes = {3};
  f.back_classes = {-1};
  FighterBuildRow r;
  r.body = 1;
  r.leg = 2;
  r.weapons[3] = 4;
  r.colour = 5;
  r.sticker = 6;
  r.name = "Lark";
  f.builds = {r, FighterBuildRow{}};
  f.leg_attachments = {{1, 2, 3}, {-1, -2, -3}};
  GraphNode g;
  g.node = 100;
  g.type = 2;
  g.flags = 3;
  g.track = 4;
  g.translate[0] = 1;
  g.rotate[2] = 2;
  g.matrix = 5;
  g.f34 = 6;
  g.children = {1, -1};
  f.graph_nodes = {g, GraphNode{}};
  return f;
}

// ---- payload bytes of each serializer ----

Bytes payload_of(const ModelSet& r) {
  // The kind, id and name passed here are kept with the entry, outside the payload, so they don't
  // affect the bytes returned.
  PackBuilder b;
  b.add_model_set(2, r.asset, "m", r);
  return b.entries.back().data;
}
Bytes payload_of(const MotionSet& r) {
  PackBuilder b;
  b.add_motion_set(3, r.asset, "m", r);
  return b.entries.back().data;
}
Bytes payload_of(const CollisionGrid& r) {
  PackBuilder b;
  b.add_collision_grid(4, r.asset, "c", r);
  return b.entries.back().data;
}
Bytes payload_of(const AssetManifest& r) {
  PackBuilder b;
  b.add_manifest(6, -1, "", r);
  return b.entries.back().data;
}
Bytes payload_of(const StageTable& r) {
  PackBuilder b;
  b.add_stage_table(7, -1, "", r);
  return b.entries.back().data;
}
Bytes payload_of(const FighterTable& r) {
  PackBuilder b;
  b.add_fighter_table(8, -1, "", r);
  return b.entries.back().data;
}

// Gives the reader tests a loaded pack and an error string. Packs go through a real file, so
// loading is exercised along with the entry readers.
class PackEntries : public PackTest {
 protected:
  // A pack holding one entry of the kind with the given payload (id as given).
  void pack_with(uint32_t kind, int32_t id, Bytes payload) {
    // Accepts bytes that the typed add_ methods would not produce, such as cut or altered
    // payloads. The pack is always called "p", which is the name the error texts quote.
    PackBuilder b;
    b.add_entry(kind, id, "", std::move(payload));
    write_and_load(b, "p", pack);
  }
  PackFile pack;
  std::string error;
};

// ---- round trips ----

TEST_F(PackEntries, EveryKindRoundTrips) {
  const std::vector<ModelSet> models = {ModelSet{}, full_model_set()};
  const std::vector<MotionSet> motions = {MotionSet{}, full_motion_set()};
  const std::vector<CollisionGrid> grids = {CollisionGrid{}, full_grid()};
  const std::vector<AssetManifest> manifests = {AssetManifest{}, full_manifest()};
  const std::vector<StageTable> stages = {StageTable{}, full_stage_table()};
  const std::vector<FighterTable> fighters = {FighterTable{}, full_fighter_table()};

  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "empty records" : "full records");
    PackBuilder b;
    // Three entries share id 10 and differ in kind, so a lookup has to match kind and id together.
    // The tables, of which a pack needs one, use id -1.
    b.add_model_set(2, 10, "models/a.gltf", models[i]);
    b.add_motion_set(3, 10, "motion/a.sexp", motions[i]);
    b.add_collision_grid(4, 10, "collision/a.sexp", grids[i]);
    b.add_manifest(6, -1, "", manifests[i]);
    b.add_stage_table(7, -1, "", stages[i]);
    b.add_fighter_table(8, -1, "", fighters[i]);
    write_and_load(b, "core", pack);

    ModelSet ms;
    ASSERT_TRUE(pack.read_model_set(10, ms, error)) << error;
    // Writing the record again and comparing bytes covers every field that is stored, including
    // the sign of zero.
    EXPECT_EQ(payload_of(ms), payload_of(models[i]));
    MotionSet mo;
    ASSERT_TRUE(pack.read_motion_set(10, mo, error)) << error;
    EXPECT_EQ(payload_of(mo), payload_of(motions[i]));
    CollisionGrid cg;
    ASSERT_TRUE(pack.read_collision_grid(10, cg, error)) << error;
    EXPECT_EQ(payload_of(cg), payload_of(grids[i]));
    AssetManifest am;
    ASSERT_TRUE(pack.read_manifest(am, error)) << error;
    EXPECT_EQ(payload_of(am), payload_of(manifests[i]));
    StageTable st;
    ASSERT_TRUE(pack.read_stage_table(st, error)) << error;
    EXPECT_EQ(payload_of(st), payload_of(stages[i]));
    FighterTable ft;
    ASSERT_TRUE(pack.read_fighter_table(ft, error)) << error;
    EXPECT_EQ(payload_of(ft), payload_of(fighters[i]));
  }

  // Spot checks that the full records came back field for field.
  ModelSet ms;
  // pack still holds the second round, the full records.
  ASSERT_TRUE(pack.read_model_set(10, ms, error));
  ASSERT_EQ(ms.models.size(), 2u);
  EXPECT_EQ(ms.first_slot, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ms.models[0].sections[0].texture, "textures/stage/rock.png");
  EXPECT_EQ(ms.models[0].sections[0].tex[1], 12);
  EXPECT_EQ(ms.models[0].indices[2], 65535);
  EXPECT_EQ(ms.models[0].nodes[1].flags, 0xffffffffu);
  // An == check would pass for positive zero as well.
  EXPECT_TRUE(std::signbit(ms.models[0].centre[2]));
  MotionSet mo;
  ASSERT_TRUE(pack.read_motion_set(10, mo, error));
  ASSERT_EQ(mo.clips.size(), 3u);
  EXPECT_TRUE(mo.clips[1].empty());
  EXPECT_EQ(mo.clips[0][0].translate[2].values, (std::vector<float>{4, 5, 6, 7}));
  // Kind 0 alone doesn't mean the curve is missing; present carries that.
  EXPECT_EQ(mo.clips[0][0].steps[1].kind, 0u);
  EXPECT_EQ(mo.clips[0][0].steps[1].present, 1);
  FighterTable ft;
  ASSERT_TRUE(pack.read_fighter_table(ft, error));
  EXPECT_EQ(ft.back_classes, (std::vector<int32_t>{-1}));
  EXPECT_EQ(ft.back_b_blocks, (std::vector<int32_t>{33}));
  EXPECT_EQ(ft.weapon_blocks[0].streams[3].size(), 2u);
  EXPECT_EQ(ft.weapon_blocks[0].channels[0].rotate[1].times, (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(ft.graph_nodes[0].children, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(ft.builds[0].name, "Lark");
  EXPECT_EQ(ft.leg_attachments[1][2], -3.0f);
  AssetManifest am;
  ASSERT_TRUE(pack.read_manifest(am, error));
  EXPECT_EQ(am.at(5).texture_set, -3);
  EXPECT_EQ(am.row_text(5), "models/x.gltf");
  StageTable st;
  ASSERT_TRUE(pack.read_stage_table(st, error));
  EXPECT_EQ(st.stages[7].name, "Harbour (night)");
  // A stage row that was never filled in keeps the default of -1, not 0.
  EXPECT_EQ(st.stages[3].model_set, -1);
  EXPECT_EQ(st.stages[0].entry_points[1].yaw, -0.5f);
}

// ---- the stated sizes and byte layouts ----

TEST(PackPayloads, StatedSizes) {
  ModelSet one_model;
  one_model.models.resize(1);
  // The set takes 12 bytes: asset, first slot and model count. The model adds its slot, a 12-byte
  // centre and four list counts, which makes 44.
  EXPECT_EQ(payload_of(one_model).size(), 12u + 4 + 12 + 4 * 4);
  ModelSet one_section = one_model;
  one_section.models[0].sections.resize(1);
  // The listed section fields take 76 bytes, then the texture name's length.
  EXPECT_EQ(payload_of(one_section).size() - payload_of(one_model).size(), 76u + 4);

  // Asset, slot count and clip count.
  EXPECT_EQ(payload_of(MotionSet{}).size(), 12u);
  MotionSet track;
  track.clips = {{MotionTrack{}}};
  // After the clip's track count, a track takes 4 bytes of flags, 1 for null and nine curves of 13
  // bytes: 5 + 117 = 122.
  EXPECT_EQ(payload_of(track).size(), 12u + 4 + 122);

  // A 40-byte head, six list counts of 4 bytes and eleven surface words: 40 + 24 + 44 = 108.
  EXPECT_EQ(payload_of(CollisionGrid{}).size(), 108u);
  // Two distances of 4 bytes, then eight rows of 20. The rows are a fixed set, so no row count is
  // stored.
  EXPECT_EQ(payload_of(StageTable{}).size(), 168u);
  EXPECT_EQ(payload_of(AssetManifest{}), (Bytes{0, 0, 0, 0}));
  AssetManifest empty_row;
  empty_row[1] = AssetManifestRow{};
  // The row count, then the id, three string lengths and three numbers, 4 bytes each.
  EXPECT_EQ(payload_of(empty_row).size(), 4u + 28);

  const size_t empty_fighters = payload_of(FighterTable{}).size();
  // 29 list counts of 4 bytes and nothing else. The test of block offsets below relies on this
  // layout.
  EXPECT_EQ(empty_fighters, 116u);
  FighterTable block;
  block.weapon_blocks.resize(1);
  // The asset, four stream counts, a flag byte with two frame numbers, a flag byte with the clip,
  // and the channel count: 4 + 16 + 9 + 5 + 4 = 38. Both optional parts take their space even when
  // their flag is 0.
  EXPECT_EQ(payload_of(block).size() - empty_fighters, 38u);
  FighterTable channel = block;
  channel.weapon_blocks[0].channels.resize(1);
  // Channel and flags take 8 bytes, then six curves of 13 bytes take 78.
  EXPECT_EQ(payload_of(channel).size() - payload_of(block).size(), 86u);
  FighterTable build;
  build.builds.resize(1);
  EXPECT_EQ(payload_of(build).size() - empty_fighters, 36u);
  FighterTable node;
  node.graph_nodes.resize(1);
  EXPECT_EQ(payload_of(node).size() - empty_fighters, 60u);
}

TEST(PackPayloads, ManifestGoldenBytes) {
  AssetManifest m;
  m[5].kind = "model-set";
  // In order: the row count 1, id 5, length 9 and the kind's letters, two empty strings as zero
  // lengths, then the defaults -1, 0 and -1. Numbers are little-endian and strings have no closing
  // zero.
  const Bytes want = {1, 0, 0, 0, 5, 0, 0, 0, 9,   0,   0,   0,   'm', 'o', 'd', 'e', 'l', '-', 's', 'e', 't',
                      0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0,   0,   0,   0,   255, 255, 255, 255};
  EXPECT_EQ(want.size(), 41u);
  EXPECT_EQ(payload_of(m), want);
}

TEST(PackPayloads, MotionCurvesAreAxisOuter) {
  MotionSet s;
  s.asset = 1;
  MotionTrack t;
  // Curves are stored axis by axis, with rotate, translate and steps inside each axis. Translate
  // on axis 2 is therefore curve 2 * 3 + 1 = 7; with the groups outermost it would be 5.
  t.translate[2] = curve(0xE000, {}, {});
  s.clips = {{t}};
  const Bytes p = payload_of(s);
  const uint64_t track = 4 + 4 + 4 + 4;  // asset, slot count, clip count, track count
  for (uint64_t i = 0; i < 9; ++i) {
    // The 5 skips the track's flags and null byte. An empty curve takes 13 bytes: kind, the
    // present byte and two counts. The fixed stride works only because no curve here holds times
    // or values.
    const uint64_t at = track + 5 + 13 * i;
    EXPECT_EQ(get<uint32_t>(p, at), i == 7 ? 0xE000u : 0u) << "curve " << i;
    EXPECT_EQ(p[at + 4], i == 7 ? 1 : 0) << "curve " << i;
  }
}

TEST(PackPayloads, FighterListOrderAndUnalignedBlockFlags) {
  FighterTable f;
  f.body_classes = {11};
  f.arm_a_blocks = {22};
  f.weapon_blocks.resize(1);
  f.weapon_blocks[0].has_frames = 1;
  // Four different bytes, so a wrong byte order or an offset that is off by one can't read back as
  // the same number.
  f.weapon_blocks[0].frames_open = 0x01020304;
  f.weapon_blocks[0].has_clip = 1;
  f.weapon_blocks[0].clip = 7;
  const Bytes p = payload_of(f);
  // Fifteen empty lists, then body_classes; three empty class lists, then arm_a_blocks.
  EXPECT_EQ(get<uint32_t>(p, 60), 1u);
  // Fifteen counts of 4 bytes put the body_classes count at 60 and its value at 64. Three more
  // empty counts from 68 put the arm_a_blocks count at 80.
  EXPECT_EQ(get<int32_t>(p, 64), 11);
  EXPECT_EQ(get<uint32_t>(p, 80), 1u);
  EXPECT_EQ(get<int32_t>(p, 84), 22);
  // 23 lists (two holding one value), paints, builds, attachments, muzzles.
  const uint64_t blocks = 23 * 4 + 8 + 4 * 4;
  EXPECT_EQ(get<uint32_t>(p, blocks), 1u);
  const uint64_t flags = blocks + 4 + 4 + 16;  // count, asset, four stream counts
  EXPECT_EQ(p[flags], 1);
  // The block starts at 120 and its flags at 140, so the number after the flag byte lies at 141.
  // No padding is written, which is why values are fetched by offset and not through an aligned
  // pointer.
  EXPECT_EQ(get<int32_t>(p, flags + 1), 0x01020304);
  // One flag byte and two 4-byte frame numbers come before the clip's flag.
  EXPECT_EQ(p[flags + 9], 1);
  EXPECT_EQ(get<int32_t>(p, flags + 10), 7);
}

// ---- the reader frame ----

TEST_F(PackEntries, MissingEntriesNameThePack) {
  // The pack holds a single entry of another kind, so the lookups below find nothing.
  pack_with(5, -1, {});
  ModelSet ms = full_model_set();
  EXPECT_FALSE(pack.read_model_set(7, ms, error));
  EXPECT_EQ(error, "pack p has no model set 7");
  EXPECT_EQ(ms.asset, 1557);  // untouched
  // An id of -1 is left out of the message, while id 0 below is a real id and is named.
  EXPECT_FALSE(pack.read_model_set(-1, ms, error));
  EXPECT_EQ(error, "pack p has no model set");
  MotionSet mo;
  EXPECT_FALSE(pack.read_motion_set(0, mo, error));
  EXPECT_EQ(error, "pack p has no motion set 0");
  CollisionGrid cg;
  EXPECT_FALSE(pack.read_collision_grid(3, cg, error));
  EXPECT_EQ(error, "pack p has no collision grid 3");
  StageTable st;
  EXPECT_FALSE(pack.read_stage_table(st, error));
  EXPECT_EQ(error, "pack p has no stage table");
  FighterTable ft;
  EXPECT_FALSE(pack.read_fighter_table(ft, error));
  EXPECT_EQ(error, "pack p has no fighter table");
  AssetManifest am = full_manifest();
  EXPECT_FALSE(pack.read_manifest(am, error));
  EXPECT_EQ(error, "pack p has no manifest");
  // The manifest passed in keeps its three rows, since a missing entry fails before the record is
  // reset.
  EXPECT_EQ(am.size(), 3u);
}

TEST_F(PackEntries, EmptyPayloadsAreShort) {
  PackBuilder b;
  // The entries exist but hold no bytes, so the error must be "short" and not "has no". Kinds 2 to
  // 4 are looked up by id and the others are stored under -1.
  for (uint32_t kind = 2; kind <= 8; ++kind) b.add_entry(kind, kind <= 4 ? 1 : -1, "", {});
  write_and_load(b, "e", pack);
  ModelSet ms;
  EXPECT_FALSE(pack.read_model_set(1, ms, error));
  EXPECT_EQ(error, "pack e: short model set");
  MotionSet mo;
  EXPECT_FALSE(pack.read_motion_set(1, mo, error));
  EXPECT_EQ(error, "pack e: short motion set");
  CollisionGrid cg;
  EXPECT_FALSE(pack.read_collision_grid(1, cg, error));
  EXPECT_EQ(error, "pack e: short collision grid");
  AssetManifest am;
  EXPECT_FALSE(pack.read_manifest(am, error));
  EXPECT_EQ(error, "pack e: short manifest");
  StageTable st;
  EXPECT_FALSE(pack.read_stage_table(st, error));
  EXPECT_EQ(error, "pack e: short stage table");
  FighterTable ft;
  EXPECT_FALSE(pack.read_fighter_table(ft, error));
  EXPECT_EQ(error, "pack e: short fighter table");
}

TEST_F(PackEntries, ExtraBytesAreIgnoredAndTheFirstEntryWins) {
  Bytes p = payload_of(full_grid());
  // Bytes after the last field are tolerated, so a longer payload still reads.
  p.insert(p.end(), {1, 2, 3, 4, 5});
  CollisionGrid other;
  other.asset = 99;
  PackBuilder b;
  // Both entries have kind 4 and id 42. The one added first is found, and its asset of 42 tells it
  // from the other's 99.
  b.add_entry(4, 42, "", std::move(p));
  b.add_collision_grid(4, 42, "", other);
  write_and_load(b, "x", pack);
  CollisionGrid g;
  // A successful read must leave the caller's error text alone.
  error = "unchanged";
  ASSERT_TRUE(pack.read_collision_grid(42, g, error));
  EXPECT_EQ(error, "unchanged");
  EXPECT_EQ(payload_of(g), payload_of(full_grid()));
}

TEST_F(PackEntries, RecordIsResetBeforeARead) {
  PackBuilder b;
  b.add_model_set(2, 1, "", ModelSet{});
  b.add_manifest(6, -1, "", AssetManifest{});
  StageTable one;
  one.stages[2].name = "x";
  b.add_stage_table(7, -1, "", one);
  write_and_load(b, "r", pack);
  // Reading into a record that is already full must not leave old rows or models behind, even when
  // the entry itself is empty.
  ModelSet ms = full_model_set();
  ASSERT_TRUE(pack.read_model_set(1, ms, error));
  EXPECT_EQ(ms.asset, -1);
  EXPECT_TRUE(ms.models.empty());
  AssetManifest am = full_manifest();
  ASSERT_TRUE(pack.read_manifest(am, error));
  EXPECT_TRUE(am.empty());
  StageTable st = full_stage_table();
  ASSERT_TRUE(pack.read_stage_table(st, error));
  EXPECT_EQ(payload_of(st), payload_of(one));
}

TEST_F(PackEntries, ModelCountLargerThanTheModels) {
  ModelSet s;
  s.models.resize(2);
  s.models[1].slot = 4;
  Bytes p = payload_of(s);
  // The model count lies at offset 8, after asset and first slot. It now claims three models,
  // while the bytes end after the second.
  put<uint32_t>(p, 8, 3);
  pack_with(2, 0, p);
  ModelSet got;
  EXPECT_FALSE(pack.read_model_set(0, got, error));
  EXPECT_EQ(error, "pack p: short model set");
  // On a short read the record keeps what was read so far. The third model is made, but its slot
  // is 0, since numbers past the end read as zero and not as the field's default.
  ASSERT_EQ(got.models.size(), 3u);
  EXPECT_EQ(got.models[1].slot, 4);
  EXPECT_EQ(got.models[2].slot, 0);
  EXPECT_TRUE(got.models[2].vertices.empty());
  EXPECT_TRUE(got.models[2].nodes.empty());
}

TEST_F(PackEntries, ListCountOneTooLargeReadsOnAfterTheCount) {
  CollisionGrid g;
  g.cells = {1, 2};
  g.refs = {5};
  Bytes p = payload_of(g);
  // triangles count at 40, cells count at 44: claim more cells than the rest holds.
  const uint32_t room = static_cast<uint32_t>((p.size() - 48) / 4);
  put<uint32_t>(p, 44, room + 1);
  pack_with(4, 0, p);
  CollisionGrid got;
  EXPECT_FALSE(pack.read_collision_grid(0, got, error));
  EXPECT_EQ(error, "pack p: short collision grid");
  // A count that can't fit gives an empty list and marks the read as short, but the reader carries
  // on right after the count.
  EXPECT_TRUE(got.cells.empty());
  // The two cell values are now read as the refs count and its first value.
  EXPECT_EQ(got.refs.size(), 1u);
  // The first cell value, 1, was taken as the count and the second, 2, as the value.
  EXPECT_EQ(got.refs[0], 2);
}

TEST_F(PackEntries, ShortGridAndStageTable) {
  Bytes g = payload_of(full_grid());
  // A single missing byte falls in the surface words at the very end.
  g.resize(g.size() - 1);
  pack_with(4, 42, g);
  CollisionGrid grid;
  EXPECT_FALSE(pack.read_collision_grid(42, grid, error));
  EXPECT_EQ(error, "pack p: short collision grid");
  // The eleven words are read as one block: if it doesn't fit, all stay zero, including those
  // whose bytes are there. The lists before it are intact.
  for (uint32_t w : grid.surface_bits) EXPECT_EQ(w, 0u);
  EXPECT_EQ(grid.refs.size(), 4u);

  StageTable t = full_stage_table();
  Bytes s = payload_of(t);
  // Five rows: 8 bytes of distances, row 0 holds its name and two points.
  const size_t five = 8 + (20 + 7 + 32) + 4 * 20;
  s.resize(five);
  pack_with(7, -1, s);
  StageTable st;
  EXPECT_FALSE(pack.read_stage_table(st, error));
  EXPECT_EQ(error, "pack p: short stage table");
  EXPECT_EQ(st.stages[0].name, "Harbour");
  // Row 4 is the last one present and reads back its stored -1. Rows 5 to 7 lie past the end, so
  // their numbers become 0, which tells them apart from rows never filled in.
  EXPECT_EQ(st.stages[4].model_set, -1);
  for (int i = 5; i < 8; ++i) {
    EXPECT_EQ(st.stages[i].model_set, 0) << i;
    EXPECT_EQ(st.stages[i].collision, 0) << i;
    EXPECT_TRUE(st.stages[i].name.empty());
  }
}

TEST_F(PackEntries, ManifestRepeatsAndOrder) {
  // id 5 twice, then id 1: the second 5 wins and the map sorts them.
  Bytes p;
  // Builds the payload by hand, lowest byte first, because an AssetManifest is a map and could not
  // hold id 5 twice.
  auto u32 = [&](uint32_t v) { p.insert(p.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  auto str = [&](const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    p.insert(p.end(), s.begin(), s.end());
  };
  u32(3);
  for (auto [id, file] : std::vector<std::pair<uint32_t, std::string>>{{5, "a"}, {5, "b"}, {1, "c"}}) {
    u32(id);
    str("model-set");
    str(file);
    str("core");
    u32(1);
    u32(2);
    // Reads back as -1.
    u32(0xffffffffu);
  }
  pack_with(6, -1, p);
  AssetManifest m;
  ASSERT_TRUE(pack.read_manifest(m, error)) << error;
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.begin()->first, 1);
  EXPECT_EQ(m.row_text(5), "b");
  // Asking for an id that isn't there gives an empty text and must not insert a row, so the size
  // is checked again.
  EXPECT_EQ(m.row_text(9), "");
  EXPECT_EQ(m.size(), 2u);
}

TEST_F(PackEntries, HostileCountsStayBounded) {
  // Counts as large as the bytes allow, for lists of large records: the reader
  // fails short without building millions of empty records.
  Bytes p(4096, 0);
  put<uint32_t>(p, 4, 0);
  // After the 12-byte head 4084 bytes remain, so the count is no larger than the bytes left.
  put<uint32_t>(p, 8, 4084);  // clip count: passes the check
  // Whatever offset the reader reaches next, it finds a count far beyond the payload.
  for (size_t at = 12; at + 4 <= p.size(); at += 4) put<uint32_t>(p, at, 0xffffffffu);
  pack_with(3, 0, p);
  MotionSet mo;
  EXPECT_FALSE(pack.read_motion_set(0, mo, error));
  // The number of clips built stays within the size of the payload, whatever the counts claim.
  EXPECT_LE(mo.clips.size(), p.size());

  Bytes f(2048, 0xff);
  pack_with(8, -1, f);
  FighterTable ft;
  EXPECT_FALSE(pack.read_fighter_table(ft, error));
  EXPECT_EQ(error, "pack p: short fighter table");
}

// Rebuilds a MotionSet from what the sink reader hands out.
struct RebuildSink final : MotionSetSink {
  // The callbacks come in nested order: begin, then for each clip its tracks, and for each track
  // its curves. Each one works on the last clip or track added, so the order is what places the
  // data. The asset is not handed over and keeps its default.
  MotionSet set;
  void begin(std::vector<int32_t>&& slot_clips, uint32_t clips) override {
    set.slot_clips = std::move(slot_clips);
    set.clips.reserve(clips);
  }
  void clip(uint32_t tracks) override { set.clips.emplace_back().reserve(tracks); }
  void track(uint32_t flags, uint8_t null) override {
    MotionTrack& t = set.clips.back().emplace_back();
    t.flags = flags;
    t.null = null;
  }
  // Finds a curve in the newest track, so clip() and track() must have run first; back() on an
  // empty vector is undefined. Any group other than kRotate and kTranslate is taken as steps.
  MotionCurve& of(int group, int axis) {
    MotionTrack& t = set.clips.back().back();
    return group == kRotate ? t.rotate[axis] : group == kTranslate ? t.translate[axis] : t.steps[axis];
  }
  // Returns the vector that the reader fills with times. The reference points into the newest
  // track, so it stays valid only while no further track is added.
  std::vector<int16_t>& curve(int group, int axis, uint32_t kind, uint8_t present) override {
    of(group, axis).kind = kind;
    of(group, axis).present = present;
    return of(group, axis).times;
  }
  // The floats arrive by const reference and are copied, so the sink doesn't depend on the
  // reader's buffer afterwards.
  void values(int group, int axis, const std::vector<float>& v) override { of(group, axis).values = v; }
};

TEST_F(PackEntries, MotionSinkSeesWhatTheReaderReads) {
  const Bytes whole = payload_of(full_motion_set());
  Bytes hostile(4096, 0);
  // The same hostile shape as above: a clip count that just passes, followed by impossible counts.
  put<uint32_t>(hostile, 8, 4084);
  for (size_t at = 12; at + 4 <= hostile.size(); at += 4) put<uint32_t>(hostile, at, 0xffffffffu);
  std::vector<Bytes> payloads = {whole, hostile};
  // Adds every shorter prefix of the full payload, from no bytes up to one byte less than the
  // whole, so a cut inside any field is covered.
  for (size_t n = 0; n < whole.size(); ++n) payloads.emplace_back(whole.begin(), whole.begin() + n);
  for (const Bytes& p : payloads) {
    pack_with(3, 0, p);
    MotionSet read;
    std::string read_error, sink_error;
    const bool ok = pack.read_motion_set(0, read, read_error);
    RebuildSink sink;
    // Both readers must agree on success, on the error text and on the partial record left by a
    // short read.
    EXPECT_EQ(pack.read_motion_set(0, sink, sink_error), ok) << p.size();
    EXPECT_EQ(sink_error, read_error) << p.size();
    // The sink never receives the asset, so it is copied over to keep the byte comparison about
    // the rest.
    sink.set.asset = read.asset;
    EXPECT_EQ(payload_of(sink.set), payload_of(read)) << p.size();
  }
  // The temporary sink lives until the end of the statement, which is long enough for the call.
  EXPECT_FALSE(pack.read_motion_set(7, *std::make_unique<RebuildSink>(), error));
  EXPECT_EQ(error, "pack p has no motion set 7");
}

// ---- S-expression tables (kind 5) ----

TEST_F(PackEntries, SexpTablesByName) {
  PackBuilder b;
  const std::string good = "(stage 1)\n(stage 2)";
  const std::string bad = "(stage 1\n";
  b.add_entry(5, -1, "tables/a.sexp", Bytes(good.begin(), good.end()));
  b.add_entry(5, -1, "tables/b.sexp", Bytes(bad.begin(), bad.end()));
  // A good table text under kind 1: the name matches but the kind doesn't, so it must not be
  // found.
  b.add_entry(1, -1, "tables/c.sexp", Bytes(good.begin(), good.end()));
  write_and_load(b, "core", pack);

  lsexp::SexpDocument doc;
  ASSERT_TRUE(pack.read_sexp_table("tables/a.sexp", doc, error)) << error;
  EXPECT_TRUE(doc.ok);
  EXPECT_EQ(lsexp::sexp_doc_size(doc), 2u);

  lsexp::SexpDocument kept = lsexp::sexp_parse("(x)");
  // Names must match in full: one character too few or too many is a miss.
  for (const char* name : {"tables/c.sexp", "tables/a.sex", "tables/a.sexp2"}) {
    EXPECT_FALSE(pack.read_sexp_table(name, kept, error));
    EXPECT_EQ(error, std::string("pack core has no ") + name);
  }
  // A table that isn't found leaves the caller's document as it was. A table that doesn't parse,
  // below, replaces it with the failed parse and its errors.
  EXPECT_EQ(lsexp::sexp_doc_size(kept), 1u);

  EXPECT_FALSE(pack.read_sexp_table("tables/b.sexp", doc, error));
  EXPECT_EQ(error, "can't parse tables/b.sexp");
  EXPECT_FALSE(doc.ok);
  EXPECT_FALSE(doc.errors.empty());
}

// ---- the plan entry (kind 9) ----

PackPlan small_plan() {
  PackPlan plan;
  PlanPack core;
  core.name = "core";
  // The fields are kind, id, name and the untextured flag, which is 1 only for the model set
  // below.
  core.items = {
      {PLAN_ASSET_MANIFEST, -1, "", 0}, {PLAN_PACK_PLAN, -1, "", 0}, {PLAN_SEXP_TABLE, -1, "tables/a.sexp", 0}};
  PlanPack body;
  body.name = "body_0";
  body.items = {{PLAN_MODEL_SET, 12, "models/body0.gltf", 1}};
  // The last pack has neither name nor items, so an empty pack must survive the round trip.
  plan.packs = {core, body, PlanPack{}};
  plan.textures = {{"textures/a/x.png", "bc1", 64, 32}, {"textures/b/y.png", "", -1, -1}};
  plan.sources = {"manifest.sexp", "tables/stage_scene.sexp"};
  return plan;
}

Bytes plan_payload(const PackPlan& plan) {
  PackBuilder b;
  b.add_plan(9, -1, "", plan);
  return b.entries.back().data;
}

TEST(PackPayloads, PlanGoldenBytes) {
  PackPlan plan;
  PlanPack core;
  core.name = "core";
  core.items = {{PLAN_PACK_PLAN, -1, "", 0}};
  plan.packs = {core};
  plan.sources = {"m"};
  // First row: one pack, a name of four letters, one item. Second row: kind 9, id -1, an empty
  // name and a zero flag. Last row: no textures, then one source of one letter. Counts, ids and
  // the flag take 4 bytes each, which makes 45 bytes in all.
  const Bytes want = {1, 0, 0, 0, 4,   0,   0,   0,   'c', 'o', 'r', 'e', 1,  0, 0, 0,  //
                      9, 0, 0, 0, 255, 255, 255, 255, 0,   0,   0,   0,   0,  0, 0, 0,  //
                      0, 0, 0, 0, 1,   0,   0,   0,   1,   0,   0,   0,   'm'};
  EXPECT_EQ(plan_payload(plan), want);
}

TEST_F(PackEntries, PlanRoundTripsAndShortPlans) {
  const PackPlan plan = small_plan();
  const Bytes p = plan_payload(plan);
  PackBuilder b;
  b.add_plan(9, -1, "", plan);
  write_and_load(b, "core", pack);
  // The plan is read through a cursor over its entry, and success shows in the cursor's ok flag,
  // not in a return value.
  const PackEntry* e = find_pack_entry(pack, 9, -1);
  ASSERT_NE(e, nullptr);
  PackPlan got;
  // Set before the read to show that read_pack_plan() leaves the manifest part of the plan alone.
  got.manifest[3].file = "kept";
  PackCursor c(pack, *e);
  read_pack_plan(c, got);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(plan_payload(got), p);
  ASSERT_EQ(got.packs.size(), 3u);
  EXPECT_EQ(got.packs[1].items[0].untextured, 1);
  EXPECT_EQ(got.packs[1].items[0].name, "models/body0.gltf");
  EXPECT_EQ(got.textures[0].width, 64);
  EXPECT_EQ(got.sources[1], "tables/stage_scene.sexp");
  EXPECT_EQ(got.manifest.row_text(3), "kept");  // only packs, textures, sources

  // Every truncation reads as short; none reads past the entry.
  for (size_t n = 0; n < p.size(); ++n) {
    // The cursor runs over memory directly, so no pack file is needed for each length. A plan ends
    // with its last source, so any cut removes bytes that a count or length has promised.
    PackCursor s(p.data(), n);
    PackPlan part;
    read_pack_plan(s, part);
    EXPECT_FALSE(s.ok) << n << " bytes";
  }
}
}  // namespace
