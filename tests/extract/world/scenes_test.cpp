// The scenes family over a synthetic executable: scene rows and their gaps,
// curve headers and kinds, root tracks by flag, the port frame's signs, the
// rails, barks, trophies and ending shots, and the stop at a failed write.
#include <gtest/gtest.h>

#include "tests/extract/world/world_test_util.h"
#include "tools/extract/world/world_families.h"

namespace {

// The structures lie 0x100 bytes apart, which leaves room for the second camera at CAMERA + 0x40
// before the first root.
constexpr uint32_t CAMERA = 0x1C0000, ROOT_ROT = 0x1C0100, ROOT_TR = 0x1C0200, ROOT_BOTH = 0x1C0300,
                   ROOT_NONE = 0x1C0400;
// Cameras and roots keep their curve headers and times in one stream and their values in another.
// All four roots share the TR pair, so only their flags can make their output differ.
constexpr uint32_t KEYS = 0x1C1000, VALUES = 0x1C2000, TR_KEYS = 0x1C3000, TR_VALUES = 0x1C4000;

// A scene row takes 12 bytes: camera address, root address, and a byte for relative. An address of
// 0 means the part is absent, and a row with neither is a gap.
void put_scene(fixtures::TableXbe& xbe, uint32_t i, uint32_t camera, uint32_t root, uint8_t relative) {
  xbe.put_u32(0x258E68 + 12 * i, camera);
  xbe.put_u32(0x258E68 + 12 * i + 4, root);
  xbe.put_u8(0x258E68 + 12 * i + 8, relative);
}

fixtures::TableXbe scenes_xbe() {
  fixtures::TableXbe xbe;
  // Scene 0: a camera whose eight curves are 0xE002, 0xC003, 0x2000, kind 0
  // with n 5, kind 0 with n 0 and three of kind 0x4000 with one key.
  put_scene(xbe, 0, CAMERA, 0, 1);
  // The camera holds its duration at +0, the key stream's address at +8 and the value stream's at
  // +12.
  xbe.put_u32(CAMERA, 90), xbe.put_u32(CAMERA + 8, KEYS), xbe.put_u32(CAMERA + 12, VALUES);
  uint32_t k = KEYS;
  // Curves are packed with no gaps, so `k` runs on from one to the next. A reader finds the next
  // header only by working out the current curve's length from its kind and key count.
  auto header = [&](uint16_t h, std::vector<uint16_t> times) {
    xbe.put_u16(k, h), k += 2;
    for (uint16_t t : times) xbe.put_u16(k, t), k += 2;
  };
  // The low bits of a header count the keys and the high bits give the kind: 0xE002 is kind 0xE000
  // with two times, 3 and 9.
  header(0xE002, {3, 9});
  header(0xC003, {1, 2, 3});
  header(0x2000, {});
  header(0x0005, {});
  header(0x0000, {});
  for (int c = 0; c < 3; ++c) header(0x4001, {60});
  // The sum is what the curves use up: 6 for 0xE002, 10 for 0xC003, one each for 0x2000 and
  // 0x0005, none for 0x0000, and two for each 0x4001. Value v holds v / 2, so a printed number
  // shows its place in the stream: 0xC000 starts at 3, which is value 6.
  for (uint32_t v = 0; v < 6 + 10 + 1 + 1 + 6; ++v) xbe.put_f32(VALUES + 4 * v, v == 0 ? -0.0f : 0.5f * v);
  // Scene 1 empty (a gap); scene 2 a camera without streams; scenes 3 to 6
  // roots of flags 0x100, 0x20, 0x7E0 and 0 on one translate-ready stream.
  put_scene(xbe, 2, CAMERA + 0x40, 0, 0);
  // The stream addresses stay 0, which must print "(none)" for the curves, and the duration must
  // be read as signed.
  xbe.put_u32(CAMERA + 0x40, static_cast<uint32_t>(-5));
  const uint32_t roots[4] = {ROOT_ROT, ROOT_TR, ROOT_BOTH, ROOT_NONE};
  const uint32_t flags[4] = {0x100, 0x20, 0x7E0, 0};
  // Root r belongs to scene 3 + r and has no camera; its flags are at +4 and its streams at +8 and
  // +12.
  for (uint32_t r = 0; r < 4; ++r) {
    put_scene(xbe, 3 + r, 0, roots[r], 0);
    xbe.put_u32(roots[r] + 4, flags[r]);
    xbe.put_u32(roots[r] + 8, TR_KEYS), xbe.put_u32(roots[r] + 12, TR_VALUES);
  }
  // Six headers serve two tracks of three curves. Rotate takes the first three when it is present,
  // and translate then goes on from the fourth.
  for (uint32_t c = 0; c < 6; ++c) xbe.put_u16(TR_KEYS + 2 * c, 0x0001);  // kind 0, one value each
  const float tr[6] = {-1, 2.5f, 0, 4, -0.0f, 6};
  for (uint32_t c = 0; c < 6; ++c) xbe.put_f32(TR_VALUES + 4 * c, tr[c]);
  // Rails: rail 0 of two points, rail 1 none; zone pairs for rail 0 only.
  xbe.put_u32(0x2329F8, 0x1C5000), xbe.put_u32(0x2329F8 + 4, 2);
  // The z of 3 must print as -3. In the second point x keeps its -0, while the z of -0 is negated
  // to 0.
  xbe.put_f32(0x1C5000, 1), xbe.put_f32(0x1C5004, 2), xbe.put_f32(0x1C5008, 3);
  xbe.put_f32(0x1C500C, -0.0f), xbe.put_f32(0x1C5010, 0), xbe.put_f32(0x1C5014, -0.0f);
  xbe.put_u32(0x2329F8 + 8, 0x1C5000), xbe.put_u32(0x2329F8 + 12, 0);  // a count of 0
  xbe.put_u32(0x232AD8, 0x1C5100);
  // Ten words make five zone pairs, (0 1) to (8 9). Rail 1's zone address stays 0 and must still
  // print five pairs of zeros.
  for (uint32_t p = 0; p < 10; ++p) xbe.put_u32(0x1C5100 + 4 * p, p);
  // Barks, trophies, beeps.
  xbe.put_u16(0x203768, 2), xbe.put_u16(0x203768 + 68, 0xFFFF);
  xbe.put_f32(0x2037B0, 0.25f);
  xbe.put_u32(0x2430D0, 0x1F2345);
  // The list ends at the first pair with -1 in both halves. A pair with a single -1 is a real row,
  // so two rows remain.
  xbe.put_u32(0x249D28, 5), xbe.put_u32(0x249D2C, static_cast<uint32_t>(-1));
  xbe.put_u32(0x249D30, static_cast<uint32_t>(-1)), xbe.put_u32(0x249D34, 3);
  xbe.put_u32(0x249D38, static_cast<uint32_t>(-1)), xbe.put_u32(0x249D3C, static_cast<uint32_t>(-1));
  // The closing -1 is printed as part of the list.
  xbe.put_u32(0x1B5B14, 3), xbe.put_u32(0x1B5B18, 7), xbe.put_u32(0x1B5B1C, static_cast<uint32_t>(-1));
  xbe.put_u32(0x242E90 + 44, 0x1F0000);
  // Ending rows are 52 bytes and numbered from 0x8, so row 10 prints as shot 0x12. Its length
  // keeps the -0, as this table prints values as stored.
  xbe.put_f32(0x242E90 + 52 * 10, -0.0f);
  xbe.put_u8(0x242E90 + 40, 255);
  return xbe;
}

const char* const HEADER_2 = ";; see docs/tables.md.\n";

TEST(ScenesFamily, WritesFiveTablesThroughTheTableWriter) {
  WorldRun w("extract_world_scenes", scenes_xbe().build());
  const FamilyRun r = w.run(write_scenes_family);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "scenes: 5 files\n");
  ASSERT_EQ(r.manifest.forms.size(), 5u);
  // Six rows are scenes 0 and 2 to 6; the gap at scene 1 isn't counted.
  EXPECT_EQ(r.manifest.forms[0],
            "(table (file \"tables/scene_cameras.sexp\") (decomp \"scene_camera_rows\") (xbe 0x258e68) (rows 6))");
  // The speaker rule's last 16-bit value lies at +68, index 34, which gives 35 rows. Its 0xFFFF
  // prints as -1.
  EXPECT_EQ(r.manifest.forms[2],
            "(table (file \"tables/barks.sexp\") (decomp \"bark_speaker_rule, bark_chance_*, ranker_defeat_scripts\") "
            "(xbe 0x203768) (rows 35))");
  EXPECT_EQ(r.manifest.forms[3],
            "(table (file \"tables/trophies.sexp\") (decomp \"battle_tournament_trophy_map\") (xbe 0x249d28) (rows "
            "2))");

  const std::string cameras = read_text(w.out.path("tables/scene_cameras.sexp"));
  EXPECT_TRUE(cameras.starts_with(";; scene_cameras: scene_camera_rows at 0x258e68 in the retail XBE, 6 rows."));
  EXPECT_NE(cameras.find(std::string(HEADER_2) + ";; (scene STATE (relative 0|1) (camera"), std::string::npos);
  char camera[128];
  std::snprintf(camera, sizeof camera, "(scene 0x0 (relative 1)\n  (camera (duration 90) (address 0x%x)\n", CAMERA);
  EXPECT_NE(cameras.find(std::string("(x, -y, -z)).\n") + camera +
                         "    (curves\n"
                         "      (curve 0xe000 (times 3 9) (values 0 0.5 1 1.5 2 2.5))\n"
                         "      (curve 0xc000 (times 1 2 3) (values 3 3.5 4 4.5 5 5.5 6 6.5 7 7.5))\n"
                         "      (curve 0x2000 (times) (values 8))\n"
                         "      (curve 0x0 (times) (values 8.5))\n"
                         "      (curve 0x0 (times) (values))\n"
                         "      (curve 0x4000 (times 60) (values 9 9.5))\n"),
            std::string::npos)
      << cameras;
  EXPECT_EQ(cameras.find("(scene 0x1 "), std::string::npos);
  EXPECT_NE(cameras.find("(scene 0x2 (relative 0)\n  (camera (duration -5) (address 0x"), std::string::npos);
  EXPECT_NE(cameras.find("      (none)\n      (none))))\n(scene 0x3"), std::string::npos);
  // Rotate negates y, so 2.5 becomes -2.5, and a stored 0 prints as 0 and not -0.
  EXPECT_NE(cameras.find(") (address 0x1c0100)\n    (rotate\n      (curve 0x0 (times) (values -1))\n      (curve 0x0 "
                         "(times) (values -2.5))\n      (curve 0x0 (times) (values 0)))))\n(scene 0x4"),
            std::string::npos);
  // Without a rotate track, translate starts at the first value, -1.
  EXPECT_NE(cameras.find("(root (flags 0x20) (address 0x1c0200)\n    (translate\n      (curve 0x0 (times) (values "
                         "-1))"),
            std::string::npos);
  EXPECT_NE(cameras.find("(root (flags 0x7e0) (address 0x1c0300)\n    (rotate\n"), std::string::npos);
  // With both tracks, rotate has used three values, so translate prints the stored 4, -0 and 6 as
  // 4, 0 and -6.
  EXPECT_NE(cameras.find("    (translate\n      (curve 0x0 (times) (values 4))\n      (curve 0x0 (times) (values "
                         "0))\n      (curve 0x0 (times) (values -6)))))\n(scene 0x6"),
            std::string::npos);
  // With no flag set neither track prints, even though the root has both stream addresses.
  EXPECT_TRUE(cameras.ends_with("(scene 0x6 (relative 0)\n  (root (flags 0x0) (address 0x1c0400)))\n"));

  const std::string rails = read_text(w.out.path("tables/camera_rails.sexp"));
  EXPECT_NE(rails.find("\n(rails 0\n  (points (1 2 -3) (-0 0 0))\n  (zones (0 1) (2 3) (4 5) (6 7) (8 9)))\n(rails "
                       "1\n  (points)\n  (zones (0 0) (0 0) (0 0) (0 0) (0 0)))\n"),
            std::string::npos)
      << rails;

  const std::string barks = read_text(w.out.path("tables/barks.sexp"));
  EXPECT_NE(barks.find(";; data/scripts/bark.sexp)\n(speaker-rule 2 0"), std::string::npos);
  EXPECT_NE(barks.find(" -1)\n(chance-human 0.25 0"), std::string::npos);
  EXPECT_TRUE(barks.ends_with("\n(ranker-defeat-scripts 0x0 0x1f2345 0x0)\n"));

  const std::string trophies = read_text(w.out.path("tables/trophies.sexp"));
  EXPECT_TRUE(
      trophies.ends_with(";; battle_trophy_models and battle_trophy_model_slots\n(trophy-map (5 -1) (-1 3))\n"));

  const std::string ending = read_text(w.out.path("tables/scene_ending.sexp"));
  EXPECT_NE(ending.find(";; shots, ticks and curve frames as stored; -1 none\n(shot 0x8 (length 0) (fade-in 0) "
                        "(fade-out-at 0) (capture 0) (route 0)\n  (paper 0 0 0 0 0 255 0) (script 0x1f0000) "
                        "(script-at 0))\n"),
            std::string::npos)
      << ending;
  EXPECT_NE(ending.find("(shot 0x12 (length -0)"), std::string::npos);
  EXPECT_TRUE(ending.ends_with("\n(beeps 3 7 -1)\n(route-speeds 0 0 0 0 0 0 0)\n"));
}

TEST(ScenesFamily, FullListsAndTheStopAtAFailedWrite) {
  fixtures::TableXbe xbe;
  // All 32 places hold a beep, and the -1 comes only in the word after them. The output must stop
  // at 32 without printing that word.
  for (uint32_t k = 0; k < 32; ++k) xbe.put_u32(0x1B5B14 + 4 * k, k + 1);
  xbe.put_u32(0x1B5B14 + 128, static_cast<uint32_t>(-1));
  WorldRun full("extract_world_scenes_full", xbe.build());
  const FamilyRun r = full.run(write_scenes_family);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_NE(read_text(full.out.path("tables/scene_ending.sexp")).find(" 31 32)\n(route-speeds"), std::string::npos);
  const std::string trophies = read_text(full.out.path("tables/trophies.sexp"));
  // The executable is all zeros here, so no pair of -1 ends the trophy list and it runs to its
  // limit of 64 rows.
  EXPECT_NE(trophies.find(" 64 rows."), std::string::npos);
  EXPECT_EQ(r.manifest.forms[0],
            "(table (file \"tables/scene_cameras.sexp\") (decomp \"scene_camera_rows\") (xbe 0x258e68) (rows 0))");

  WorldRun blocked("extract_world_scenes_blocked", xbe.build());
  // A folder with the file's own name makes the write fail. It is the first of the five tables, so
  // no form, no summary and no later table may follow.
  std::filesystem::create_directories(blocked.out.path("tables/scene_cameras.sexp"));
  const FamilyRun b = blocked.run(write_scenes_family);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.err, "tables: can't write " + blocked.out.root + "/tables/scene_cameras.sexp\n");
  EXPECT_EQ(b.out, "");
  EXPECT_TRUE(b.manifest.forms.empty());
  EXPECT_FALSE(std::filesystem::exists(blocked.out.path("tables/camera_rails.sexp")));
}

}  // namespace
