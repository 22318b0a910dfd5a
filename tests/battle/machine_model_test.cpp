// Machine assembly from build rows over packs placed straight into a
// library: which packs open, what is read, what is uploaded and printed.
#include "src/battle/machine_model.h"

#include <gtest/gtest.h>

#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "tests/fixtures/scene_packs.h"

namespace {

// One triangle in one section, enough for a mesh to be built. The section names a texture of its
// own so that a test can see loading clear that name; asset is the id by which tests tell which
// set was read.
ModelSet textured_set(int32_t asset) {
  ModelSet set;
  set.asset = asset;
  SlotModel m;
  m.vertices.resize(3);
  m.indices = {0, 1, 2};
  ModelSection s;
  s.texture = "own/00.png";
  m.sections = {s};
  m.nodes.resize(1);
  set.models = {m};
  return set;
}

// A single clip, with slot 0 mapped to it. Only the asset id differs between sets, so checking it
// proves which motion row was chosen.
MotionSet motions(int32_t asset) {
  MotionSet m;
  m.asset = asset;
  m.slot_clips = {0};
  m.clips.resize(1);
  return m;
}

// GoogleTest builds a new fixture for each test, so a test may edit the table or drop packs
// without affecting the others. Within one test the library is used up: releasing a machine
// removes its packs, so loops must call add_parts() again.
struct Machines : ::testing::Test {
  fixtures::DataFolder dir{"machines"};
  PackLibrary packs;
  FighterTable table;
  AssetManifest manifest;
  Renderer renderer;  // no device
  TextureCache cache;

  void SetUp() override {
    // Builds name part rows, and these lists turn a row into a class. Body row 1 gives class 2,
    // and the class then indexes the model, sticker and motion lists: 102, 105 and 160.
    table.body_classes = {0, 2};
    table.leg_classes = {0};
    table.arm_classes = {0};
    table.back_classes = {0};
    table.body_models = {100, -1, 102};
    table.body_sticker_models = {-1, -1, 105};
    table.leg_models = {120};
    table.arm_a_models = {130};
    // Only class 30 has a back model, so finding 131 in a test proves that class 30 was used.
    table.back_a_models.assign(31, -1);
    table.back_a_models[30] = 131;
    table.back_b_models = table.back_a_models;
    table.leg_motions = {150};
    table.body_motions = {-1, -1, 160};
    // Arm motions are found at 2 x leg class + motion class. Leg class 0 and motion class 1 give
    // index 1, hence 170; index 0 holds -1 so that a wrong index shows.
    table.arm_motion_class = {1};
    table.arm_a_motions = {-1, 170};
    table.leg_graphs = {7};
    table.arm_a_graphs = {8};
    // Build 0 is painted from row 0, that of its leg class, although its body class is 2. Row 2
    // holds a different id, 902, so a lookup by body class would be noticed.
    table.part_paints = {{900, 901}, {}, {902}};
    // Each row holds body, legs, four weapons, colour, sticker and name. Body 5 in the last row
    // lies past the two body classes, which makes that build one without a body.
    table.builds = {
        {1, 0, {0, -1, -1, -1}, 1, 3, "frame"},  // body class 2, no back weapons
        {0, -1, {-1, -1, -1, -1}, 0, 0, "no legs"},
        {5, 0, {-1, -1, -1, -1}, 0, 0, "no body"},
    };
    for (int32_t id : {900, 901, 902}) {
      manifest[id].kind = "texture-set";
      manifest[id].file = "paints/" + std::to_string(id);
    }
    // A sticker's picture is looked up at its number + 1349, so sticker 3 uses row 1352. This is
    // the only sticker row, which leaves sticker 4 with a model but no picture.
    manifest[3 + 1349].kind = "texture-set";
    manifest[3 + 1349].file = "stickers/3";
    manifest[3 + 1349].pack = "body_2";
  }
  // Puts the pack straight into the library's map, replacing one of the same name. Assembly opens
  // packs by these names, so they must match what it builds from part and class, such as "leg_0".
  void add(const std::string& name, PackBuilder& b) { packs.packs[name] = fixtures::make_scene_pack(dir, name, b); }
  void add_parts() {
    PackBuilder body, leg, arm, back_a, back_b, paint;
    body.add_model_set(PACK_MODEL_SET, 102, "", textured_set(102));
    body.add_model_set(PACK_MODEL_SET, 105, "", textured_set(105));
    body.add_motion_set(PACK_MOTION_SET, 160, "", motions(160));
    fixtures::add_scene_texture(body, "stickers/3/00.png", 2, 4, 4, 16);
    leg.add_model_set(PACK_MODEL_SET, 120, "", textured_set(120));
    // The arm motion set 170 belongs in the leg pack, because arm motions are read from there;
    // arm_a_0 holds only the model.
    leg.add_motion_set(PACK_MOTION_SET, 150, "", motions(150));
    leg.add_motion_set(PACK_MOTION_SET, 170, "", motions(170));
    arm.add_model_set(PACK_MODEL_SET, 130, "", textured_set(130));
    back_a.add_model_set(PACK_MODEL_SET, 131, "", textured_set(131));
    back_b.add_model_set(PACK_MODEL_SET, 131, "", textured_set(131));
    // A 4x4 picture is a single block: 8 bytes in BC1 here, 16 in BC3 for the sticker. The load
    // test checks both formats.
    fixtures::add_scene_texture(paint, "paints/901/00.png", 1, 4, 4, 8);
    fixtures::add_scene_texture(paint, "paints/900/00.png", 1, 4, 4, 8);
    add("body_2", body);
    add("leg_0", leg);
    add("arm_a_0", arm);
    add("back_a_30", back_a);
    add("back_b_30", back_b);
    add("paint_0", paint);
  }
};

TEST_F(Machines, ABodyClassTwoWithoutBackWeaponsTakesTheClassThirtyFrame) {
  add_parts();
  MachineModel model;
  MachineSources sources;
  // Starts non-empty to prove that a successful assembly clears an old error.
  std::string error = "stale";
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(scene_assemble_machine_model(model, sources, table, 0, manifest, packs, error, false)) << error;
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "build 0 frame: body class 2, leg class 0, weapon classes 0 -1 30 30, colour 1\n");
  EXPECT_TRUE(error.empty());
  // The names follow the order of opening. body_2 stands twice because the sticker opens it again
  // after the paint, and release has to balance both openings.
  EXPECT_EQ(sources.pack_names,
            (std::vector<std::string>{"body_2", "leg_0", "arm_a_0", "back_a_30", "back_b_30", "paint_0", "body_2"}));
  EXPECT_EQ(sources.ids[kMachineBackA], 131);
  EXPECT_EQ(sources.ids[kMachineBackB], 131);
  EXPECT_EQ(sources.ids[kSourceSticker], 105);
  EXPECT_EQ(sources.paint.name, "paints/901/00.png");
  EXPECT_EQ(sources.sticker.name, "stickers/3/00.png");
  EXPECT_EQ(sources.ids[kSourceBodyMotions], 160);
  EXPECT_EQ(sources.ids[kSourceArmAMotions], 170);  // 2 x leg class + motion class 1
  EXPECT_EQ(sources.ids[kSourceArmBMotions], -1);
  EXPECT_EQ(model.leg_root, 7);
  EXPECT_EQ(model.arm_a_root, 8);
  EXPECT_EQ(model.arm_b_root, -1);

  ASSERT_TRUE(scene_load_machine_data(model, sources)) << sources.error;
  EXPECT_EQ(model.part_sets[kMachineBackB].asset, 131);
  // Sections lose their own texture name on loading, since the paint or sticker picture takes its
  // place.
  EXPECT_TRUE(model.part_sets[kMachineBody].models[0].sections[0].texture.empty());
  EXPECT_TRUE(model.sticker_set.models[0].sections[0].texture.empty());
  EXPECT_EQ(sources.paint.bytes.size(), 8u);
  EXPECT_EQ(sources.paint.format, kUploadBc1);
  EXPECT_EQ(sources.sticker.format, kUploadBc3);
  EXPECT_EQ(model.leg_motions.asset, 150);
  EXPECT_EQ(model.arm_a_motions.asset, 170);

  ::testing::internal::CaptureStderr();
  scene_upload_machine_textures(model, sources, renderer, cache);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "texture: no paints/901/00.png in pack paint_0\ntexture: no stickers/3/00.png in pack body_2\n");
  // The flag marks a part that is present, and is set even though no texture could be uploaded
  // without a device.
  EXPECT_TRUE(model.part_flags[kMachineBackB]);
  EXPECT_FALSE(model.part_flags[kMachineArmB]);
  EXPECT_EQ(model.part_meshes[kMachineBody].mesh_ids.size(), 1u);
  scene_release_machine_model(sources, packs);
  EXPECT_TRUE(packs.packs.empty());
  EXPECT_TRUE(sources.pack_names.empty());
}

TEST_F(Machines, ColoursOutsideTheRowTakeItsFirstPaint) {
  // Row 0 has two paints, so 57, -1 and 2 fall outside it and go back to index 0. Colour 0 is
  // valid and reaches the same paint directly.
  for (int32_t colour : {57, -1, 2, 0}) {
    add_parts();
    table.builds[0].colour = colour;
    MachineModel model;
    MachineSources sources;
    std::string error;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(scene_assemble_machine_model(model, sources, table, 0, manifest, packs, error, false)) << error;
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sources.paint.name, "paints/900/00.png") << colour;
    scene_release_machine_model(sources, packs);
  }
}

TEST_F(Machines, StickersNeedANumberBelow206AndAManifestRowForTheirPicture) {
  struct Case {
    int32_t sticker;
    int32_t id;
    std::string name;
  } cases[] = {{206, -1, ""}, {-1, -1, ""}, {4, 105, ""}, {3, 105, "stickers/3/00.png"}};
  for (const Case& c : cases) {
    add_parts();
    table.builds[0].sticker = c.sticker;
    MachineModel model;
    MachineSources sources;
    std::string error;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(scene_assemble_machine_model(model, sources, table, 0, manifest, packs, error, false)) << error;
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sources.ids[kSourceSticker], c.id) << c.sticker;
    EXPECT_EQ(sources.sticker.name, c.name) << c.sticker;
    ASSERT_TRUE(scene_load_machine_data(model, sources));
    ::testing::internal::CaptureStderr();
    scene_upload_machine_textures(model, sources, renderer, cache);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Without a picture row the sticker model loads, silently without a texture.
    EXPECT_EQ(printed.find("stickers") != std::string::npos, !c.name.empty()) << c.sticker;
    // This is -1 in every case: either there is no picture or the upload fails without a device.
    // The printed line is what tells the two apart.
    EXPECT_EQ(model.sticker_texture, -1);
    EXPECT_EQ(model.sticker_set.models.size(), c.id < 0 ? 0u : 1u) << c.sticker;
    scene_release_machine_model(sources, packs);
    // A failed name is printed only once per cache, so each case starts with an empty one.
    cache.ids.clear();
  }
}

TEST_F(Machines, AnUnreadableStickerSetLoadsTheMachineWithoutASticker) {
  add_parts();
  table.body_sticker_models[2] = 106;  // not in body_2
  MachineModel model;
  std::string error;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const bool ok = scene_load_machine_model(model, table, 0, manifest, packs, renderer, cache, error, false);
  ::testing::internal::GetCapturedStdout();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok) << error;
  // Position 0 means that the sticker line comes before the texture lines: the set is read before
  // anything is uploaded.
  EXPECT_EQ(printed.find("sticker: pack body_2 has no model set 106\n"), 0u) << printed;
  EXPECT_TRUE(model.sticker_set.models.empty());
  EXPECT_EQ(model.sticker_set.asset, -1);
  EXPECT_TRUE(packs.packs.empty());
}

TEST_F(Machines, AllowMissingPaintsByTheBodyClassAndSkipsTheLegs) {
  add_parts();
  PackBuilder body;
  body.add_model_set(PACK_MODEL_SET, 100, "", textured_set(100));
  add("body_0", body);
  MachineModel model;
  MachineSources sources;
  std::string error;
  ::testing::internal::CaptureStdout();
  // The refusal must leave body_0 in the library, because the next call, which allows missing
  // parts, opens it.
  EXPECT_FALSE(scene_assemble_machine_model(model, sources, table, 1, manifest, packs, error, false));
  EXPECT_EQ(error, "build 1 has no body or legs");
  ASSERT_TRUE(scene_assemble_machine_model(model, sources, table, 1, manifest, packs, error, true)) << error;
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(sources.part_packs[kMachineLegs], nullptr);
  EXPECT_EQ(sources.ids[kMachineLegs], -1);
  EXPECT_EQ(sources.ids[kSourceLegMotions], -1);
  EXPECT_EQ(sources.paint.name, "paints/900/00.png");  // paint row 0: the body class
  EXPECT_EQ(sources.pack_names, (std::vector<std::string>{"body_0", "paint_0"}));
  ASSERT_TRUE(scene_load_machine_data(model, sources)) << sources.error;
  EXPECT_TRUE(model.leg_motions.clips.empty());
  scene_release_machine_model(sources, packs);
}

TEST_F(Machines, FailuresNameTheRowAndReleaseWhatOpened) {
  add_parts();
  MachineModel model;
  model.build = 99;
  std::string error;
  ::testing::internal::CaptureStdout();
  // The table has rows 0 to 2, so 3 is the first index past the end and -1 lies just below the
  // start.
  for (int32_t build : {3, -1}) {
    EXPECT_FALSE(scene_load_machine_model(model, table, build, manifest, packs, renderer, cache, error, false));
    EXPECT_EQ(error, "no build row " + std::to_string(build));
    EXPECT_EQ(model.build, 99);  // untouched
  }
  EXPECT_FALSE(scene_load_machine_model(model, table, 2, manifest, packs, renderer, cache, error, false));
  EXPECT_EQ(error, "build 2 has no body or legs");
  // Packs open in the order body, legs, arm, back A, back B, paint. The fifth fails, so the first
  // four are released and leave the library, while paint_0 was not reached and stays.
  packs.drop("back_b_30");  // a part pack that does not open
  MachineModel fresh;
  EXPECT_FALSE(scene_load_machine_model(fresh, table, 0, manifest, packs, renderer, cache, error, false));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(error, "no pack back_b_30 in the plan");
  EXPECT_TRUE(packs.packs.count("paint_0"));  // opened by nobody yet
  EXPECT_FALSE(packs.packs.count("body_2"));
  EXPECT_FALSE(packs.packs.count("back_a_30"));
}

TEST(MachineTextures, ANameIsUploadedOnceAndAFailurePrintsOnce) {
  Renderer renderer;
  TextureCache cache;
  TextureData td;
  EXPECT_EQ(scene_upload_texture_data(renderer, cache, td), -1);  // no name: nothing stored
  EXPECT_TRUE(cache.ids.empty());
  td.name = "paints/1/00.png";
  td.bytes.assign(8, 0);
  td.format = kUploadBc1;
  td.width = td.height = 4;
  td.mips = 1;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(scene_upload_texture_data(renderer, cache, td), -1);
  EXPECT_EQ(scene_upload_texture_data(renderer, cache, td), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "texture: no paints/1/00.png in pack (none)\n");
  // With no device an upload gives -1, so 12 can only come from the cache.
  cache.ids["known.png"] = 12;
  td.name = "known.png";
  EXPECT_EQ(scene_upload_texture_data(renderer, cache, td), 12);
  EXPECT_EQ(scene_part_pack_name("arm_a", 3), "arm_a_3");
}

}  // namespace
