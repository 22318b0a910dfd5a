// Build assembly on packs made in memory: a core pack with the fighter table
// and manifest, a pack of motion sets and one of weapon models.
#include "src/world/machine/fighter_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "src/packs/pack_file.h"
#include "src/packs/pack_library.h"
#include "src/world/battle_data.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/motion_curve_util.h"

namespace fighter_build_test {

// Writes small packs to disk, loads them back and assembles fighter builds from them, so the pack
// format, the table look-ups and the float conversions are all exercised together. A build row
// holds part indices; these select classes, and the classes select graphs, motion sets, weapon
// blocks and models through further tables. Each test makes its own Packs, may alter its members,
// calls open to write and load them, and then assembles into a BattleData. Assembling again into
// the same BattleData keeps the builds already there but rebuilds the graph nodes.
constexpr int32_t kLegMotion = 100, kBodyMotion = 101, kArmMotion = 102, kArmModel = 200, kBackModel = 201,
                  kFrameModel = 230, kLostMotion = 77;

// Clip 0: a plain track and three stepped ones; slot 1 names no clip.
MotionSet leg_motions() {
  MotionSet m;
  m.asset = kLegMotion;
  // Slot 2 names clip 5 although the set has one clip, so a look-up has to check the entry as well
  // as the slot number.
  m.slot_clips = {0, -1, 5};
  MotionTrack plain;
  plain.flags = 0x400;
  plain.rotate[0] = curve(2, {0, 10}, {1.5f, -0.5f});
  // Rotations x and y animated (kinds 2, 2, then 0): step times from the
  // third curve of the list (rotate z, kind 0) -> none.
  MotionTrack stop_at_z = plain;
  // 0x800 is one of the step bits (0x3800 together) and 0x600 the rotation bits for x and y;
  // without a step bit a track gets no step times.
  stop_at_z.flags = 0x800 | 0x600;
  stop_at_z.rotate[1] = curve(2, {0, 4}, {0, 0});
  // No rotation bits: the list is translations then steps; translate x..z.
  MotionTrack translated;
  translated.flags = 0x1000 | 0xE0;
  translated.translate[0] = curve(1, {1, 2}, {0, 0});
  translated.translate[1] = curve(1, {3}, {0});
  translated.translate[2] = curve(0, {9}, {0});
  // Every curve of kind 0: three empty lists.
  MotionTrack flat;
  flat.flags = 0x3800 | 0x700;
  MotionTrack rotated_then_steps;
  rotated_then_steps.flags = 0x2000 | 0x100;
  for (auto& r : rotated_then_steps.rotate) r = curve(3, {0}, {0});
  rotated_then_steps.steps[0] = curve(1, {7, 8}, {0, 0});
  // Key times are signed here but step times come out unsigned, so -2 is read back as 65,534.
  rotated_then_steps.steps[1] = curve(1, {int16_t(-2)}, {0});
  m.clips = {{plain, stop_at_z, translated, flat, rotated_then_steps}};
  return m;
}

MotionSet plain_motions(int32_t asset) {
  MotionSet m;
  m.asset = asset;
  m.slot_clips = {0};
  MotionTrack t;
  // Not a number has no fixed-point value; the conversion must turn it into 0.
  t.translate[1] = curve(1, {0}, {std::numeric_limits<float>::quiet_NaN()});
  m.clips = {{t}};
  return m;
}

ModelSet mount_model(int32_t asset, float x) {
  ModelSet s;
  s.asset = asset;
  SlotModel m;
  ModelNode a, b;
  a.parent = 5;
  a.translation[0] = x;
  a.euler[2] = static_cast<float>(std::numbers::pi / 2);
  a.flags = 0x100;
  b.parent = 0;
  b.translation[1] = -1e10f;
  s.models = {m};
  s.models[0].nodes = {a, b};
  s.models.push_back(m);  // a second model is never read
  return s;
}

// The numbers are chosen so that each look-up has one recognisable answer, and -1 means no entry
// throughout. Several tests depend on exact positions in these lists, so adding or moving an entry
// changes their expected values.
FighterTable fighter_table() {
  FighterTable t;
  // Rows: 0 full arms and backs, 1 body class 2 without back weapons, 2 the
  // same body with one back weapon, 3 out-of-range part indices.
  t.builds = {{0, 0, {0, 1, 0, -1}, 3, 4, "A"},
              {1, 0, {-1, -1, -1, -1}, 0, 0, "B"},
              {1, 0, {-1, -1, 1, -1}, 0, 0, "C"},
              {9, -3, {5, -7, 9, 9}, 0, 0, "D"}};
  // The row's body index selects from this list, so body 0 has class 0 and body 1 has class 2.
  // Legs, arms and backs work alike.
  t.body_classes = {0, 2};
  t.leg_classes = {1};
  t.arm_classes = {0, 1};
  t.back_classes = {0, 1};
  // From here the tables are indexed by class, not by part: leg class 1 takes graph 0, and class 0
  // would take none.
  t.leg_graphs = {-1, 0};
  t.arm_a_graphs = {1};
  t.arm_b_graphs = {-1, 2};
  t.leg_motions = {-1, kLegMotion};
  // Only body class 0 has a motion set. Body class 2 has none, which lets builds 1 and 2 assemble
  // without one.
  t.body_motions = {kBodyMotion, -1, -1};
  t.arm_motion_class = {0, -1};
  t.arm_a_motions = {-1, -1, kArmMotion};  // motion class 0 + 2 x leg class 1
  // Block numbers are looked up by weapon class, separately for each slot: class 0 on arm A gives
  // 10, class 1 on arm B gives 21.
  t.arm_a_blocks = {10, 11};
  t.arm_b_blocks = {20, 21};
  t.back_a_blocks = {30, 31};
  t.back_b_blocks = {40};
  t.arm_a_models = {kArmModel};
  // The list needs 31 entries for class 30 to be a valid index; the entries between stay at -1.
  std::vector<int32_t> backs(31, -1);
  backs[0] = kBackModel;
  backs[30] = kFrameModel;
  t.back_a_models = backs;
  t.back_b_models = backs;
  // Two entries share block 10 with another block between them, so gathering must go through the
  // whole list and keep its order.
  t.weapon_muzzles = {{10, {{{1.5f, 0, 0}, 3}}}, {99, {{{9, 9, 9}, 9}}}, {10, {{{0, 2.0f, 0}, 4}}}};
  WeaponBlock first;
  first.asset = 10;
  first.streams[2] = {{{0.25f, 0, 0}, 1}};
  first.has_clip = 1;
  first.clip = 12;
  first.has_frames = 1;
  first.frames_open = 2;
  first.frames_close = 8;
  // A second entry for block 10. Its attach points add to the first entry's, while its clip and
  // its lack of a frame range replace the first entry's values.
  WeaponBlock second;
  second.asset = 10;
  second.streams[2] = {{{0.5f, 0, 0}, 2}};
  second.has_clip = 1;
  second.clip = 0;
  BlockChannel ch;
  ch.channel = 6;
  ch.flags = 0x400;
  ch.rotate[0] = curve(2, {0, 5}, {static_cast<float>(std::numbers::pi), -0.0f});
  second.channels = {ch};
  WeaponBlock back;
  back.asset = 30;
  back.has_frames = 1;
  back.frames_open = 1;
  back.frames_close = 3;
  t.weapon_blocks = {first, second, back};
  GraphNode n0, n1, n2;
  n0.type = 4;
  // The top bit is set so that a conversion which does not keep all 32 bits shows up.
  n0.flags = 0x80000001u;
  n0.track = 2;
  n0.translate[0] = 1.0f / 3;
  n0.rotate[2] = -0.0f;
  n0.children = {1, -1};
  n1.rotate[0] = static_cast<float>(std::numbers::pi / 2);
  // A negative z rotation gives bend sign 0, where node 0's -0.0 gives 1.
  n1.rotate[2] = -0.25f;
  n1.matrix = 3;
  n2.rotate[1] = static_cast<float>(std::numbers::pi);
  n2.spheres = 1;
  t.graph_nodes = {n0, n1, n2};
  return t;
}

// Holds everything one test needs. The members are plain data until open is called, so a test
// changes them first; later changes to table, motions or models would not reach the packs. The
// folder is declared first and so outlives lib, which holds the loaded packs.
struct Packs {
  fixtures::DataFolder dir{"fighter_build"};
  FighterTable table = fighter_table();
  AssetManifest manifest;
  std::vector<MotionSet> motions = {leg_motions(), plain_motions(kBodyMotion), plain_motions(kArmMotion)};
  std::vector<ModelSet> models = {mount_model(kArmModel, 1.0f), mount_model(kBackModel, 2.0f),
                                  mount_model(kFrameModel, 3.0f)};
  bool with_table = true;
  PackLibrary lib;

  Packs() {
    // The third field names the pack to look in, which must match the keys used in open.
    for (int32_t id : {kLegMotion, kBodyMotion, kArmMotion}) manifest[id] = {"motion-set", "m", "motions", -1, 0, -1};
    for (int32_t id : {kArmModel, kBackModel, kFrameModel}) manifest[id] = {"model-set", "w", "models", -1, 0, -1};
    // This asset is listed, yet using it must give the same error as an id the manifest lacks.
    manifest[kLostMotion] = {"motion-set", "m", "", -1, 0, -1};
  }

  // Writes a pack and loads it straight back. The checks are EXPECT because a fatal gtest
  // assertion cannot be used in a function that returns a value, so a pack is returned even after
  // a failure.
  std::unique_ptr<PackFile> write(const std::string& name, PackBuilder& b) {
    std::string error;
    uint64_t size = 0;
    auto pack = std::make_unique<PackFile>();
    EXPECT_TRUE(b.write(dir.path(name + ".pack"), dir.root, 0, size, error)) << error;
    EXPECT_TRUE(load_pack_file(dir.path(name + ".pack"), *pack, error)) << error;
    return pack;
  }

  void open() {
    PackBuilder core, m, w;
    if (with_table) core.add_fighter_table(PACK_FIGHTER_TABLE, -1, "", table);
    for (const MotionSet& s : motions) m.add_motion_set(PACK_MOTION_SET, s.asset, "m", s);
    for (const ModelSet& s : models) w.add_model_set(PACK_MODEL_SET, s.asset, "w", s);
    // The core pack is held by value and is moved out of its pointer; the others are stored by
    // name as pointers.
    lib.core = std::move(*write("core", core));
    lib.packs["motions"] = write("motions", m);
    lib.packs["models"] = write("models", w);
  }

  // The manifest is passed as it stands at the call, so a change to it takes effect even after
  // open.
  bool assemble(BattleData& d, const std::vector<int32_t>& ids, std::string& error,
                const std::vector<FighterBuildRow>& extra = {}) {
    return fighter_assemble_build(d, lib, manifest, ids, error, extra);
  }
};

std::vector<int32_t> ints(std::initializer_list<int32_t> v) { return v; }

TEST(FighterBuild, ClassesRootsAndFittedSlots) {
  Packs p;
  p.open();
  BattleData d;
  std::string error;
  ASSERT_TRUE(p.assemble(d, {0, 1, 2, 3}, error)) << error;
  ASSERT_EQ(d.builds.size(), 4u);
  struct Want {
    int32_t body, leg, w[4];
    // Fitted follows the row's index, not the class: index 5 in row 3 has no class but counts as
    // fitted, while a class 30 put into an empty back slot does not.
    uint8_t fitted[4];
    int32_t leg_graph, arm_a, arm_b;
  } want[] = {
      {0, 1, {0, 1, 0, -1}, {1, 1, 1, 0}, 0, 1, 2},
      {2, 1, {-1, -1, 30, 30}, {0, 0, 0, 0}, 0, -1, -1},  // body class 2: empty back slots carry class 30
      {2, 1, {-1, -1, 1, 30}, {0, 0, 1, 0}, 0, -1, -1},
      {-1, -1, {-1, -1, -1, -1}, {1, 0, 1, 1}, -1, -1, -1},  // out-of-range indices give -1
  };
  for (size_t i = 0; i < 4; ++i) {
    const FighterBuild& b = d.builds[i];
    EXPECT_EQ(b.build_id, int32_t(i));
    EXPECT_EQ(b.body_class, want[i].body) << i;
    EXPECT_EQ(b.leg_class, want[i].leg) << i;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(b.weapon_class[k], want[i].w[k]) << i << " " << k;
      EXPECT_EQ(b.weapon_fitted[k], want[i].fitted[k]) << i << " " << k;
    }
    EXPECT_EQ(b.leg_graph, want[i].leg_graph) << i;
    EXPECT_EQ(b.arm_a_graph, want[i].arm_a) << i;
    EXPECT_EQ(b.arm_b_graph, want[i].arm_b) << i;
  }
}

TEST(FighterBuild, GraphNodesConvertFloatsAndRadians) {
  Packs p;
  p.open();
  BattleData d;
  d.graph_nodes.resize(9);  // rebuilt, not appended to
  std::string error;
  ASSERT_TRUE(p.assemble(d, {}, error)) << error;
  EXPECT_TRUE(d.builds.empty());
  ASSERT_EQ(d.graph_nodes.size(), 3u);
  const BuildGraphNode& n0 = d.graph_nodes[0];
  EXPECT_EQ(n0.type, 4);
  EXPECT_EQ(n0.flags, int32_t(0x80000001u));
  EXPECT_EQ(n0.track, 2);
  // 65,536 / 3 = 21,845.33, rounded to nearest.
  EXPECT_EQ(n0.translate.x, 21845);
  EXPECT_EQ(n0.bend_sign, 1);  // -0.0 counts as not negative
  EXPECT_EQ(n0.children, ints({1, -1}));
  EXPECT_EQ(n0.matrix, -1);
  EXPECT_EQ(d.graph_nodes[1].rotate[0], 0x40000BE6u);  // pi/2 rounded to 16.16 first
  EXPECT_EQ(d.graph_nodes[1].bend_sign, 0);
  EXPECT_EQ(d.graph_nodes[1].matrix, 3);
  // Pi rounds down to 205,887 in 16.16, so the angle stops 0x10F3 short of a half turn.
  EXPECT_EQ(d.graph_nodes[2].rotate[1], 0x7FFFEF0Du);
  EXPECT_EQ(d.graph_nodes[2].spheres, 1);
}

TEST(FighterBuild, MotionSetsAndStepTimes) {
  Packs p;
  p.open();
  BattleData d;
  std::string error;
  ASSERT_TRUE(p.assemble(d, {0}, error)) << error;
  const FighterBuild& c = d.builds[0];
  ASSERT_EQ(c.body_motions.clips.size(), 1u);
  EXPECT_EQ(c.body_motions.clips[0][0].translate[1].values, ints({0}));  // NaN gives 0
  ASSERT_EQ(c.arm_a_motions.clips.size(), 1u);                           // motion class 0 + 2 x leg class 1
  EXPECT_TRUE(c.arm_b_motions.clips.empty());                            // arm class 1 has no motion class: asset -1
  const BuildMotionSet& legs = c.leg_motions;
  EXPECT_EQ(legs.slot_clips, ints({0, -1, 5}));
  ASSERT_EQ(legs.clips.size(), 1u);
  const BuildMotionClip* clip = fighter_motion_clip(legs, 0);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(fighter_motion_clip(legs, 1), nullptr);  // slot entry -1
  EXPECT_EQ(fighter_motion_clip(legs, 2), nullptr);  // entry past the clips
  EXPECT_EQ(fighter_motion_clip(legs, 3), nullptr);
  EXPECT_EQ(fighter_motion_clip(legs, -1), nullptr);
  // A null clip is accepted, so the result of fighter_motion_clip can be passed on without a
  // check.
  EXPECT_EQ(fighter_clip_track(nullptr, 0), nullptr);
  // The clip has five tracks, 0 to 4, so 5 is the first number past the end.
  EXPECT_EQ(fighter_clip_track(clip, 5), nullptr);
  EXPECT_EQ(fighter_clip_track(clip, -1), nullptr);

  const BuildMotionTrack* plain = fighter_clip_track(clip, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->flags, 0x400u);
  EXPECT_EQ(plain->rotate[0].mode, 2);
  EXPECT_EQ(plain->rotate[0].values, ints({0x18000, -0x8000}));
  EXPECT_EQ(plain->rotate[0].present, 1);
  using Times = std::vector<uint16_t>;
  // Dereferences the track without a check, so it may be called only for the clip's tracks 0 to 4.
  auto steps = [&](int track) {
    const BuildMotionTrack& t = *fighter_clip_track(clip, track);
    return std::vector<Times>{t.step_times[0], t.step_times[1], t.step_times[2]};
  };
  EXPECT_EQ(steps(0), (std::vector<Times>{{}, {}, {}}));           // no step bits
  EXPECT_EQ(steps(1), (std::vector<Times>{{}, {}, {}}));           // the curve after x, y is z of kind 0
  EXPECT_EQ(steps(2), (std::vector<Times>{{1, 2}, {3}, {}}));      // translate x, y, then z of kind 0
  EXPECT_EQ(steps(3), (std::vector<Times>{{}, {}, {}}));           // all kinds 0
  EXPECT_EQ(steps(4), (std::vector<Times>{{7, 8}, {65534}, {}}));  // after three rotations, the step curves
}

TEST(FighterBuild, MuzzlesBlocksAndMounts) {
  Packs p;
  p.open();
  BattleData d;
  std::string error;
  ASSERT_TRUE(p.assemble(d, {0, 1}, error)) << error;
  const FighterBuild& b = d.builds[0];
  ASSERT_EQ(b.muzzles[0].size(), 2u);  // both entries of block 10, in order
  EXPECT_EQ(b.muzzles[0][0].position.x, 0x18000);
  EXPECT_EQ(b.muzzles[0][0].node, 3);
  EXPECT_EQ(b.muzzles[0][1].position.y, 0x20000);
  EXPECT_TRUE(b.muzzles[1].empty());
  const BuildWeaponBlock& a = b.blocks[0];
  ASSERT_EQ(a.attach[2].size(), 2u);  // the two matching entries accumulate
  EXPECT_EQ(a.attach[2][1].position.x, 0x8000);
  EXPECT_EQ(a.has_clip, 1);
  // The last frame is the clip value minus one, in 16.16: 0 - 1 = -1.0. The first entry's 12 would
  // have given 11.0.
  EXPECT_EQ(a.clip_last_frame, -0x10000);  // clip 0 of the last entry
  EXPECT_EQ(a.has_frames, 0);
  EXPECT_EQ(a.frame_start, 0);
  // With no frame range of its own, the block starts at 0 and ends at the same value as its clip's
  // last frame.
  EXPECT_EQ(a.frame_end, -0x10000);
  ASSERT_EQ(a.tracks.size(), 1u);
  EXPECT_EQ(a.tracks[0].joint, 6);
  EXPECT_EQ(a.tracks[0].flags, 0x400u);
  // Block rotations stay in 16.16 radians, unlike graph and mount rotations, which become angles.
  EXPECT_EQ(a.tracks[0].rotate[0].values, ints({205887, 0}));  // pi and -0.0 in 16.16
  const BuildWeaponBlock& back = b.blocks[2];
  EXPECT_EQ(back.has_clip, 0);
  EXPECT_EQ(back.clip_last_frame, 0);
  // This block has its own range, so frames 1 and 3 are used directly, without subtracting one.
  EXPECT_EQ(back.frame_start, 0x10000);
  EXPECT_EQ(back.frame_end, 0x30000);
  EXPECT_TRUE(b.blocks[3].tracks.empty());

  ASSERT_EQ(b.mounts[0].size(), 2u);  // the first model's items
  EXPECT_EQ(b.mounts[0][0].id, 5);
  EXPECT_EQ(b.mounts[0][0].position.x, 0x10000);
  EXPECT_EQ(b.mounts[0][0].rotation[2], 0x40000BE6u);
  EXPECT_EQ(b.mounts[0][0].node, 0x100);
  EXPECT_EQ(b.mounts[0][1].position.y, INT32_MIN);  // saturated
  EXPECT_EQ(b.mounts[2][0].position.x, 0x20000);
  EXPECT_TRUE(b.mounts[1].empty());  // arm class 1 has no model entry

  // Class-30 back slots: the frame's mounts, but no muzzles or blocks.
  const FighterBuild& frame = d.builds[1];
  for (int k = 2; k < 4; ++k) {
    ASSERT_EQ(frame.mounts[k].size(), 2u);
    EXPECT_EQ(frame.mounts[k][0].position.x, 0x30000);
    EXPECT_TRUE(frame.muzzles[k].empty());
    EXPECT_TRUE(frame.blocks[k].attach[0].empty());
  }
}

TEST(FighterBuild, IdsTwiceBeyondTheRowsAndExtraRows) {
  Packs p;
  p.open();
  BattleData d;
  std::string error;
  ASSERT_TRUE(p.assemble(d, {1, 1, 50}, error)) << error;
  // The repeated id is assembled once. Id 50 has no row and takes the parts of row 0, but keeps
  // its own number.
  ASSERT_EQ(d.builds.size(), 2u);
  EXPECT_EQ(d.builds[1].build_id, 50);
  EXPECT_EQ(d.builds[1].body_class, 0);  // row 0's
  EXPECT_EQ(d.builds[1].weapon_class[1], 1);
  ASSERT_TRUE(p.assemble(d, {50, 4, 1}, error, {{1, 0, {-1, -1, -1, -1}, 0, 0, "extra"}})) << error;
  ASSERT_EQ(d.builds.size(), 3u);  // 50 and 1 were there
  EXPECT_EQ(d.builds[2].build_id, 4);
  EXPECT_EQ(d.builds[2].body_class, 2);  // the extra row follows the four cooked ones
  // The result points into d.builds, so it holds only until that vector grows.
  EXPECT_EQ(fighter_find_build(d, 4), &d.builds[2]);
  EXPECT_EQ(fighter_find_build(d, 7), nullptr);
}

TEST(FighterBuild, NoRowsAssembleABuildOfNoParts) {
  Packs p;
  p.table.builds.clear();
  p.open();
  BattleData d;
  std::string error;
  ASSERT_TRUE(p.assemble(d, {3}, error)) << error;
  EXPECT_EQ(d.builds[0].build_id, 3);
  // With no row 0 to fall back on, the part indices count as none and the classes become -1.
  EXPECT_EQ(d.builds[0].body_class, -1);
  EXPECT_EQ(d.builds[0].weapon_fitted[0], 0);
}

TEST(FighterBuild, Errors) {
  struct Case {
    const char* name;
    std::function<void(Packs&)> change;
    // The order matters: builds are made one by one, and those finished before the failing id
    // stay. With {1, 0} and a bad motion for body class 0, build 1 is kept and build 0 fails.
    std::vector<int32_t> ids;
    std::string error;
    size_t builds;  // kept from before the failure
  } cases[] = {
      {"no table", [](Packs& p) { p.with_table = false; }, {0}, "pack core has no fighter table", 0},
      {"motion out of the packs",
       [](Packs& p) { p.table.body_motions[0] = kLostMotion; },
       {1, 0},
       "build 0 pose: asset 77 is in no pack",
       1},
      {"motion not in the manifest",
       [](Packs& p) { p.table.body_motions[2] = 55; },
       {0, 1},
       "build 1 pose: asset 55 is in no pack",
       1},
      {"motion set missing",
       [](Packs& p) { p.motions.pop_back(); },
       {2, 0},
       "build 0 pose: pack motions has no motion set 102",
       1},
      {"model set missing",
       [](Packs& p) { p.models.pop_back(); },
       {0, 1},
       "build 1 pose: pack models has no model set 230",
       1},
      {"pack not in the plan",
       [](Packs& p) { p.manifest[kArmModel].pack = "gone"; },
       {0},
       "build 0 pose: no pack gone in the plan",
       0},
  };
  for (Case& c : cases) {
    Packs p;
    // The change has to come before open, which writes the packs from these members.
    c.change(p);
    p.open();
    BattleData d;
    std::string error;
    EXPECT_FALSE(p.assemble(d, c.ids, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(d.builds.size(), c.builds) << c.name;
  }
}

}  // namespace fighter_build_test
