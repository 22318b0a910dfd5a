// The fighters and skeletons families over one synthetic executable: the
// whole fighter assets table byte for byte against a Python rendering, its
// names through Python's cp932 codec, the bounds of attachments and muzzles,
// and the pack cook's plan reading both files back to the values put in.
#include <gtest/gtest.h>

#include <filesystem>

#include "src/cook/plan/plan_readers.h"
#include "tests/extract/models/machine_test_util.h"
#include "tests/extract/models/writer_test_tools.h"
#include "tools/extract/fighters/fighters_family.h"
#include "tools/extract/skeletons/skeletons_family.h"

namespace {

using fixtures::AssetBytes;
using fixtures::MachineAsset;
using fixtures::MachineXbe;
using machine_tests::MachineRun;

// Builds one synthetic executable and a set of numbered assets, runs the two family writers over
// them, and checks the result from both ends: as text against a Python rendering, and as values
// read back by the cook's loader. fighter_game() is the shared input, and each test builds its
// own. The addresses below say where the builder puts words and where the checks read them, so
// both sides must move together.
constexpr uint32_t kArmABlocks = 0x25AD28, kArmBBlocks = 0x25ADB0, kBackABlocks = 0x25AF68, kBackBBlocks = 0x25B000;
constexpr uint32_t kLegGraphs = 0x2415D0, kArmAGraphs = 0x2416B0, kArmBGraphs = 0x241628;
constexpr uint32_t kPaintTable = 0x25AAE0, kAttachments = 0x259270, kBuilds = 0x19F920;
constexpr uint32_t kBodyTable = 0x1B5B88, kLegTable = 0x1B5F88, kArmTable = 0x1BAE48, kBackTable = 0x1BE9A8;
constexpr uint32_t kFree = 0x200000;  // paint lists and graph nodes

// A varied value for word i of a table.
int32_t pattern(uint32_t address, uint32_t i) { return static_cast<int32_t>((address / 4 + i * 37) % 211) - 60; }

// The words depend on the address as well as the index, so a reader that slips by a word sees
// other numbers. At 0x25AB88 the first two are 617186 % 211 - 60 = -49 and 48 - 60 = -12; all lie
// between -60 and 150.
void put_words(MachineXbe& x, uint32_t address, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) x.put_s32(address + 4 * i, pattern(address, i));
}

void put_floats(MachineXbe& x, uint32_t address, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) x.put_f32(address + 4 * i, static_cast<float>(pattern(address, i)) * 0.1f);
}

// n is the count the header claims and points is how many are written; the two may differ. A
// stream offset of 32 leads to the points at byte 48, so it counts from byte 16, and 0 means no
// stream. A point's last word is its node, j - 2.
std::vector<uint8_t> point_block(uint32_t version, uint32_t n, uint32_t stream0, uint32_t stream3, size_t points) {
  AssetBytes b;
  b.u32(0, version).u32(4, 16).u32(20, n).u32(32, stream0).u32(44, stream3);
  for (size_t j = 0; j < points; ++j)
    b.f32(48 + 16 * j, 0.5f * static_cast<float>(j))
        .f32(52 + 16 * j, -1.25f)
        .f32(56 + 16 * j, j % 2 ? 0.25f : 0.0f)
        .u32(60 + 16 * j, static_cast<uint32_t>(j) - 2);
  if (b.bytes.size() < 48) b.size(48);
  return b.bytes;
}

// Version 3: points, frames at 200, a clip at 256 with a rotating channel
// and one whose curves run past the end.
std::vector<uint8_t> full_block() {
  AssetBytes b;
  b.bytes = point_block(3, 3, 32, 32, 3);
  // Words 8 and 12 hold the offsets of the clip and the frames. The frame numbers 1 and 25 come
  // back from the loader one lower, as 0 and 24.
  b.u32(8, 256).u32(12, 200).u32(200, 2).u32(204, 1).u32(208, 25);
  b.u16(256, 2).u16(258, 9);
  // Slot k is the bit 0x4000 >> k, so 0x0400 is slot 4. The two offsets count from the clip at
  // 256: 200 leads to the floats at 456 and 100 to the halfwords at 356.
  b.u16(260, 4).u16(262, 0x4000 | 0x0400 | 0x0200).u32(264, 200).u32(268, 100);  // slots 0, 4, 5
  // The block ends at byte 488, so 256 + 4000 can't be read. This channel gives the one warning
  // the first test expects, yet the block itself is kept.
  b.u16(320, 5).u16(322, 0x0800).u32(324, 4000).u32(328, 4000);                  // slot 3 past the end
  b.u16(356, 0x2001).u16(358, 3).u16(360, 0x0001).u16(362, 0x8001).u16(364, 7);
  for (uint32_t k = 0; k < 8; ++k) b.f32(456 + 4 * k, 0.1f * static_cast<float>(k) - 0.2f);
  return b.bytes;
}

// The index in assets is the asset id, and an empty entry stands for an id with no file. names has
// one entry per build row, empty where the row has no name.
struct Game {
  MachineXbe xbe;
  std::vector<MachineAsset> assets;
  std::vector<std::string> names;  // UTF-8 as the table should hold them
};

Game fighter_game() {
  Game g;
  MachineXbe& x = g.xbe;
  const uint32_t lists[][2] = {{0x25AB88, 7},  {0x25ABA4, 7},  {0x25ABC0, 21}, {0x25ACA0, 34},
                               {0x25AC18, 34}, {0x25AE38, 37}, {0x25AED0, 37}, {0x259218, 21},
                               {0x2591F8, 7},  {0x2590A8, 42}, {0x259150, 42}, {0x22F2B0, 34}};
  for (const auto& l : lists) put_words(x, l[0], l[1]);
  // Block ids spread over the four block tables. 0 and -2 give no block, 1 stands in three places
  // yet comes out once, and the loader's list starts with 1 and 2 although 5 is met first.
  const int32_t blocks[] = {5, 1, 0, -2, 1, 6, 2, 3, 4, 1, 100};
  for (uint32_t i = 0; i < 5; ++i) x.put_s32(kArmABlocks + 4 * i, blocks[i]);
  x.put_s32(kArmBBlocks, blocks[5]);
  x.put_s32(kBackABlocks, blocks[6]);
  x.put_s32(kBackABlocks + 4, blocks[7]);
  x.put_s32(kBackBBlocks, blocks[8]);
  x.put_s32(kBackBBlocks + 4, blocks[9]);
  x.put_s32(kBackBBlocks + 8, blocks[10]);  // no such asset
  // Seven of the 21 rows get no pointer. The others get 57 words, 228 bytes, which fit in the
  // 0x100 spacing, and the last list ends well below the graph nodes at kFree + 0x4000.
  for (uint32_t i = 0; i < 21; ++i) {
    if (i % 3 == 0) continue;  // no paint list
    x.put_u32(kPaintTable + 8 * i, kFree + 0x100 * i);
    put_words(x, kFree + 0x100 * i, 57);
  }
  // 21 rows of 0x250 bytes, each 37 records of 16 bytes.
  put_floats(x, 0x22F3E0, 21 * 0x250 / 4);
  // Must run after the floats, because it replaces the first word of each record with an integer,
  // 0 or 1.
  for (uint32_t i = 0; i < 21 * 37; ++i) x.put_s32(0x22F3E0 + 16 * i, static_cast<int32_t>(i % 2));
  put_floats(x, 0x22F338, 42);
  put_floats(x, 0x232470, 42);
  // Five cases in turn over the 21 legs: assets of 392, 391 and 400 bytes, a negative id and an id
  // with no asset. Assets 7 and 9 fall on 5 + 4 = 9 legs, the count the plan test expects.
  const int32_t attachments[] = {7, 8, 9, -3, 5000};
  for (uint32_t i = 0; i < 21; ++i) x.put_s32(kAttachments + 4 * i, attachments[i % 5]);
  // Graphs: leg 0 and arm B 1 share a root; a cycle, a weapon mark.
  const uint32_t n0 = kFree + 0x4000, n1 = n0 + 0x40, n2 = n0 + 0x80, kids = n0 + 0x100;
  x.put_u32(kLegGraphs, n0);
  x.put_u32(kArmBGraphs + 4, n0);
  x.put_u32(kArmAGraphs + 8, n2);
  x.put_u32(kLegGraphs + 8, 0x123);  // outside every section
  // A node fills 56 bytes of its 0x40 slot. The word at 36 is the address of its child list and
  // the one at 40 the count, 3, which the loader reports for the root.
  for (uint32_t n : {n0, n1, n2}) {
    x.put_s32(n, static_cast<int32_t>(n - n0));
    x.put_u32(n + 4, 0x80000001);
    x.put_s32(n + 8, -1);
    put_floats(x, n + 12, 6);
    x.put_s32(n + 40, 3);
    x.put_s32(n + 44, -1);
    x.put_s32(n + 48, 4);
    x.put_s32(n + 52, 5);
  }
  x.put_u32(n0 + 36, kids);
  x.put_u32(kids, n1);
  // The mark keeps its place between the two real children and comes back from the loader as -1.
  x.put_u32(kids + 4, 0xFFFFFFFF);
  x.put_u32(kids + 8, n2);
  x.put_u32(n1 + 36, kids + 0x20);
  // A walk that didn't remember the nodes it has seen would go round n0 and n1 without end.
  x.put_u32(kids + 0x20, n0);  // back to the root
  // Names: Shift-JIS, an invalid pair kept raw, a quote and a backslash.
  const std::pair<std::string, std::string> names[] = {
      {"\x83\x94\x83\x40\x83\x93\x8b\x40", "ヴァン機"},
      {"\xb1\xb2", "ｱｲ"},
      {"A\x81\x20Z", "A\x81\x20Z"},
      {"say \"hi\" \\ bye", "say \"hi\" \\ bye"},
  };
  // Writes a row's name pointer and returns the text expected for it. Rows 4, 9, 14 and so on get
  // a null pointer and an empty name; the others take the names in turn, so row 5 has names[1].
  auto name_at = [&](uint32_t row, uint32_t r) {
    const auto& n = names[r % 4];
    x.put_u32(row, r % 5 == 4 ? 0 : x.put_string(n.first));
    return r % 5 == 4 ? std::string() : n.second;
  };
  for (uint32_t r = 0; r < 16; ++r) {
    name_at(kBodyTable + 64 * r, r);
    // The classes run from 200 to 215, above 127, so a signed read would turn the last into -41.
    x.put_u8(kBodyTable + 64 * r + 4, static_cast<uint8_t>(200 + r));
  }
  for (uint32_t r = 0; r < 43; ++r) {
    name_at(kLegTable + 192 * r, r);
    x.put_s32(kLegTable + 192 * r + 8, static_cast<int32_t>(r % 21));
  }
  for (uint32_t r = 0; r < 76; ++r) {
    name_at(kArmTable + 200 * r, r);
    x.put_s32(kArmTable + 200 * r + 8, static_cast<int32_t>(r % 34));
  }
  for (uint32_t r = 0; r < 69; ++r) {
    name_at(kBackTable + 200 * r, r);
    // Runs from -1 to 36, so a negative class has to survive as well.
    x.put_s32(kBackTable + 200 * r + 8, static_cast<int32_t>(r % 38) - 1);
  }
  for (uint32_t r = 0; r < 1190; ++r) {
    const uint32_t row = kBuilds + 60 * r;
    // The sum may wrap, but the cast keeps the low 16 bits, which read back as signed: row 0 has
    // -18000 at offset 2 and -14000 at 6. The 1000 per byte of offset tells the columns of a row
    // apart.
    for (uint32_t at : {2u, 6u, 10u, 14u, 18u, 22u, 30u, 32u})
      x.put_u16(row + at, static_cast<uint16_t>(r * 7 + at * 1000 - 20000));
    g.names.push_back(name_at(row + 56, r));
  }
  g.assets.resize(10);
  g.assets[1].bytes = full_block();
  // The header claims 100 points and the file holds 70, yet the plan test finds 64, the cap on a
  // stream.
  g.assets[2].bytes = point_block(1, 100, 32, 0, 70);
  g.assets[3].bytes = point_block(0, 3, 32, 0, 3);
  g.assets[4].bytes = {1, 0, 0};
  AssetBytes clip_at_0;
  clip_at_0.bytes = point_block(2, 1, 0, 0, 0);
  clip_at_0.size(200);
  g.assets[5].bytes = clip_at_0.bytes;
  // Its points are in stream 3 and none in stream 0, which the muzzles come from, so its muzzle
  // row is empty.
  g.assets[6].bytes = point_block(1, 2, 0, 32, 2);
  AssetBytes attach;
  for (uint32_t k = 0; k < 100; ++k) attach.f32(4 * k, static_cast<float>(k) * 0.5f - 3);
  // 14 records of 28 bytes make 392 bytes. This replaces the float at 12 in each, so it must
  // follow the loop above.
  for (uint32_t r = 0; r < 14; ++r) attach.u32(28 * r + 12, r * 3);
  attach.size(400);
  g.assets[9].bytes = attach.bytes;
  // The same bytes are stored at 400, then cut to 392 and 391, so the longest copy has to be taken
  // first. One byte short of 14 whole records is enough for a file to give none.
  attach.bytes.resize(392);
  g.assets[7].bytes = attach.bytes;
  attach.bytes.resize(391);
  g.assets[8].bytes = attach.bytes;
  return g;
}

// Output, warnings and manifest form are matched as exact text before the table itself. The form
// carries table addresses, so it changes with the constants above.
TEST(FightersFamily, WritesTheWholeTableAsRendered) {
  Game g = fighter_game();
  MachineRun r("fighters_whole", g.xbe, g.assets);
  const auto run = r.run(write_fighters_family);
  ASSERT_TRUE(run.ok) << run.err;
  EXPECT_EQ(run.out, "fighters: written\n");
  EXPECT_EQ(run.err,
            "fighters: block 1 channel 1 runs past the file\n"
            "fighters: 1 weapon block warnings\n");
  ASSERT_EQ(run.manifest.forms.size(), 1u);
  EXPECT_EQ(run.manifest.forms[0],
            "(table (name fighter-assets) (file \"tables/fighter_assets.sexp\") (xbe body_model_assets 0x25ab88 "
            "leg_model_assets 0x25abc0 part_color_assets 0x25aae0 rumble_vantoor_loadouts 0x19f920))");
  const std::string text = r.file("tables/fighter_assets.sexp");
  EXPECT_EQ(text.find("(body-models"), 192u);
  // The Python rendering reads the same executable and assets.
  fixtures::DataFolder inputs("fighters_inputs");
  const std::vector<uint8_t> xbe = g.xbe.build();
  inputs.write("default.xbe", std::string(xbe.begin(), xbe.end()));
  // Ids with no bytes get no file, so Python finds them missing too.
  for (size_t n = 0; n < g.assets.size(); ++n)
    if (!g.assets[n].bytes.empty())
      inputs.write("assets/" + std::to_string(n) + ".bin",
                   std::string(g.assets[n].bytes.begin(), g.assets[n].bytes.end()));
  int status = 0;
  const std::string rendered = writer_tests::run(writer_tests::python() + " '" + writer_tests::source_dir() +
                                                     "/tests/extract/models/machine_model.py' fighters '" +
                                                     inputs.path("default.xbe") + "' '" + inputs.path("assets") + "'",
                                                 &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(text, rendered);
  // The bounds the rendering shares, spelled out.
  EXPECT_NE(text.find("  (leg 1 8)\n"), std::string::npos);     // 391 bytes: no records
  EXPECT_NE(text.find("  (leg 3 -3)\n"), std::string::npos);    // a negative id stays
  EXPECT_NE(text.find("  (leg 4 5000)\n"), std::string::npos);  // so does one past the table
  EXPECT_NE(text.find("  (6)\n"), std::string::npos);           // stream 0 offset 0: no muzzles
  // 0x20 can't follow the lead byte 0x81 in Shift-JIS, so the bytes pass through unchanged and
  // this name isn't valid UTF-8.
  EXPECT_NE(text.find("\"A\x81\x20Z\""), std::string::npos);
  EXPECT_NE(text.find("\"say \\\"hi\\\" \\\\ bye\""), std::string::npos);
}

// Both writers run into the same output folder before the load, because the loader joins the graph
// roots of one file to the nodes of the other.
TEST(FightersFamily, ThePlanReadsBothFilesBack) {
  Game g = fighter_game();
  MachineRun r("fighters_plan", g.xbe, g.assets);
  ASSERT_TRUE(r.run(write_fighters_family).ok);
  const auto skeletons = r.run(write_skeletons_family);
  ASSERT_TRUE(skeletons.ok) << skeletons.err;
  EXPECT_EQ(skeletons.out, "skeletons: 4 nodes\n");  // n0, n1, n2 and the outside one
  FighterTable table;
  CookSettings settings;
  settings.data_dir = r.out.root;
  std::string error;
  ASSERT_TRUE(catalog_load_fighter_assets(table, settings, error)) << error;
  const XbeImage& xbe = r.source.xbe;
  // Expected values come from the executable image, not from pattern(), so they also cover words
  // set by hand or not set at all, as in the 34 arm A blocks.
  auto words = [&](uint32_t address, uint32_t count) {
    std::vector<int32_t> v;
    for (uint32_t i = 0; i < count; ++i) v.push_back(xbe.read_s32(address + 4 * i));
    return v;
  };
  EXPECT_EQ(table.body_models, words(0x25AB88, 7));
  EXPECT_EQ(table.leg_models, words(0x25ABC0, 21));
  EXPECT_EQ(table.back_b_models, words(0x25AED0, 37));
  EXPECT_EQ(table.arm_a_motions, words(0x2590A8, 42));
  EXPECT_EQ(table.arm_motion_class, words(0x22F2B0, 34));
  EXPECT_EQ(table.arm_a_blocks, words(kArmABlocks, 34));
  ASSERT_EQ(table.part_paints.size(), 21u);
  EXPECT_TRUE(table.part_paints[0].empty());
  EXPECT_EQ(table.part_paints[1], words(kFree + 0x100, 57));
  // Graph roots join the nodes by their "0x%x" text.
  ASSERT_EQ(table.graph_nodes.size(), 4u);
  ASSERT_EQ(table.leg_graphs.size(), 21u);
  // Roots are indexes into graph_nodes. The cast below would make a huge index of a negative one,
  // so the test stops here first.
  ASSERT_GE(table.leg_graphs[0], 0);
  const GraphNode& root = table.graph_nodes[static_cast<size_t>(table.leg_graphs[0])];
  EXPECT_EQ(root.node, kFree + 0x4000);
  EXPECT_EQ(root.flags, 0x80000001u);
  EXPECT_EQ(root.children.size(), 3u);
  EXPECT_EQ(root.children[1], -1);  // the weapon mark
  EXPECT_EQ(table.arm_b_graphs[1], table.leg_graphs[0]);
  EXPECT_EQ(table.graph_nodes[static_cast<size_t>(table.arm_a_graphs[2])].node, kFree + 0x4080);
  // Blocks: ids 1, 2, 5 and 6 (3 is version 0, 4 too short, 100 missing).
  ASSERT_EQ(table.weapon_blocks.size(), 4u);
  EXPECT_EQ(table.weapon_blocks[0].asset, 1);
  EXPECT_EQ(table.weapon_blocks[0].frames_open, 0);
  EXPECT_EQ(table.weapon_blocks[0].frames_close, 24);
  EXPECT_EQ(table.weapon_blocks[0].streams[3].size(), 3u);
  // Point 1 was written with z = 0.25; the sign is turned on the way.
  EXPECT_FLOAT_EQ(table.weapon_blocks[0].streams[3][1].position[2], -0.25f);
  EXPECT_EQ(table.weapon_blocks[1].streams[0].size(), 64u);
  ASSERT_EQ(table.weapon_muzzles.size(), 4u);
  EXPECT_EQ(table.weapon_muzzles[1].points.size(), 64u);
  EXPECT_EQ(table.weapon_muzzles[1].points[2].node, 0);
  // Class tables and builds.
  ASSERT_EQ(table.body_classes.size(), 16u);
  EXPECT_EQ(table.body_classes[15], 215);
  ASSERT_EQ(table.back_classes.size(), 69u);
  EXPECT_EQ(table.back_classes[0], -1);
  ASSERT_EQ(table.builds.size(), 1190u);
  // A step of 97 visits 13 rows, 0 to 1164. It shares no factor with 4 or 5, so they cover all
  // four names and the missing one.
  for (uint32_t k_row = 0; k_row < 1190; k_row += 97) {
    SCOPED_TRACE(k_row);
    const uint32_t row = kBuilds + 60 * k_row;
    const FighterBuildRow& b = table.builds[k_row];
    EXPECT_EQ(b.body, static_cast<int16_t>(xbe.read_u16(row + 2)));
    EXPECT_EQ(b.leg, static_cast<int16_t>(xbe.read_u16(row + 6)));
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(b.weapons[k], static_cast<int16_t>(xbe.read_u16(row + 10 + 4 * k)));
    EXPECT_EQ(b.colour, static_cast<int16_t>(xbe.read_u16(row + 30)));
    EXPECT_EQ(b.sticker, static_cast<int16_t>(xbe.read_u16(row + 32)));
    EXPECT_EQ(b.name, g.names[k_row]);
  }
  EXPECT_EQ(table.leg_attachments.size(), 9u);  // the classes of assets 7 and 9, of 392 bytes or more
}

// A plain file named tables makes the writes below that folder fail. A form would name a table
// that isn't there, so a failed run must add none.
TEST(FightersFamily, AFailedWriteAddsNoForm) {
  Game g = fighter_game();
  MachineRun r("fighters_fail", g.xbe, g.assets);
  r.out.write("tables", "a file where the folder goes");
  for (ExtractFamilyWriter w : {&write_fighters_family, &write_skeletons_family}) {
    const auto run = r.run(w);
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(run.manifest.forms.empty());
    EXPECT_NE(run.err.find(": can't write tables/"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
