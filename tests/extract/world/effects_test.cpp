// The effects family over a synthetic executable: particle ids by address,
// emitters without a particle, curves (nil, one key, 64 keys), the set and
// flare-piece ends, the field kinds, the header and the failed write.
#include <gtest/gtest.h>

#include "tests/extract/world/world_test_util.h"
#include "tools/extract/world/world_families.h"

namespace {

constexpr uint32_t LOW = 0x1C0000, HIGH = 0x1C4000;  // two particle records
constexpr uint32_t LIST_A = 0x1C8000, LIST_B = 0x1C8100, LIST_EMPTY = 0x1C8200;
constexpr uint32_t CURVE_ONE = 0x1C9000, CURVE_LONG = 0x1C9100;
constexpr uint32_t SET_EFFECTS = 0x1CA000, SET_SPRITES = 0x1CA100;

fixtures::TableXbe effects_xbe() {
  fixtures::TableXbe xbe;
  // Effect 0 names HIGH then 0 (no particle); effect 1 names HIGH and LOW;
  // effect 2 has the end row first; effects 3.. read lists at 0.
  xbe.put_u32(0x215848, LIST_A);
  xbe.put_u32(0x215848 + 4, LIST_B);
  xbe.put_u32(0x215848 + 8, LIST_EMPTY);
  xbe.put_u32(LIST_A, 0x11), xbe.put_u32(LIST_A + 4, HIGH);
  xbe.put_u32(LIST_A + 8, 0x22), xbe.put_u32(LIST_A + 12, 0);
  xbe.put_u32(LIST_A + 16, 0x200000);
  xbe.put_u32(LIST_B, 0x33), xbe.put_u32(LIST_B + 4, HIGH);
  xbe.put_u32(LIST_B + 8, 0x44), xbe.put_u32(LIST_B + 12, LOW);
  xbe.put_u32(LIST_B + 16, 0x200001);
  xbe.put_u32(LIST_EMPTY, 0x200000);
  xbe.put_u32(0x20C8B0, xbe.put_raw_string("spark \"hot\" \\"));
  // LOW: kinds 2 and 3 at their extremes, curve 0 one key with an integer
  // value, curve 4 64 keys without a negative time, the others nil.
  xbe.put_u8(LOW + 28, 255);
  xbe.put_u16(LOW + 276, 0xFFFF);
  xbe.put_f32(LOW + 252, 45.5f);
  xbe.put_u32(LOW + 284, CURVE_ONE);
  xbe.put_f32(CURVE_ONE, -1.0f), xbe.put_u32(CURVE_ONE + 4, static_cast<uint32_t>(-1));
  xbe.put_u32(LOW + 284 + 16, CURVE_LONG);
  for (uint32_t k = 0; k < 65; ++k) xbe.put_f32(CURVE_LONG + 8 * k, k), xbe.put_f32(CURVE_LONG + 8 * k + 4, 0.5f);
  // Set 0: effects 4 then -1; sprites -1 written, ended by -2.
  xbe.put_u32(0x205B30, SET_EFFECTS), xbe.put_u32(0x205B34, SET_SPRITES);
  xbe.put_u32(SET_EFFECTS, 4), xbe.put_u32(SET_EFFECTS + 4, static_cast<uint32_t>(-1));
  xbe.put_u32(SET_SPRITES, static_cast<uint32_t>(-1)), xbe.put_u32(SET_SPRITES + 4, static_cast<uint32_t>(-2));
  // Set 1's effect list begins with -1 (its address, 0, reads zeros).
  xbe.put_u32(0x205B30 + 8, SET_EFFECTS + 4), xbe.put_u32(0x205B34 + 8, SET_SPRITES + 4);
  // Flare pieces 0 and 1, then the end.
  xbe.put_u32(0x22E430, 3), xbe.put_u32(0x22E430 + 12, 0xFFAA00);
  xbe.put_u32(0x22E430 + 16, 4);
  xbe.put_u32(0x22E430 + 32, static_cast<uint32_t>(-1));
  xbe.put_u8(0x253320 + 12 * 12 + 8, 1);  // impact 12's scorch mark
  return xbe;
}

TEST(EffectsFamily, WritesParticlesEffectsSetsAndTables) {
  WorldRun w("extract_world_effects", effects_xbe().build());
  const FamilyRun r = w.run(write_effects_family);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "effects: 2 particle records, 62 effects, 79 sets\n");
  const std::string text = read_text(w.out.path("tables/effects.sexp"));
  EXPECT_TRUE(
      text.starts_with(";; effects: the particle effects' data (decomp docs/port/effects.md, include/tables.h\n"));
  size_t comments = 0;
  for (size_t at = 0; text.compare(at, 2, ";;") == 0; at = text.find('\n', at) + 1) ++comments;
  EXPECT_EQ(comments, 19u);
  // Ids by address: LOW is 0 though HIGH is named first.
  char low[64], high[64];
  std::snprintf(low, sizeof low, "(particle (id 0) (xbe 0x%x)\n  (forces 0 0 0 0 0 0)\n", LOW);
  std::snprintf(high, sizeof high, "(particle (id 1) (xbe 0x%x)\n", HIGH);
  EXPECT_NE(text.find(low), std::string::npos);
  EXPECT_NE(text.find(high), std::string::npos);
  EXPECT_NE(text.find("  (gravity_off 255)\n"), std::string::npos);
  EXPECT_NE(text.find("  (texture -1)\n"), std::string::npos);
  EXPECT_NE(text.find("  (spread_deg 45.5)\n"), std::string::npos);
  EXPECT_NE(text.find("  (color_r (-1 -1))\n  (color_g nil)\n"), std::string::npos);
  const size_t scale = text.find("  (scale_curve");
  const std::string long_curve = text.substr(scale, text.find('\n', scale) - scale);
  EXPECT_EQ(std::count(long_curve.begin(), long_curve.end(), '('), 65);
  EXPECT_TRUE(long_curve.ends_with(" (63 0.5))"));
  EXPECT_NE(text.find("  (speed_max_curve nil))\n(particle (id 1)"), std::string::npos);
  EXPECT_NE(text.find("(effect (id 0) (name \"spark \\\"hot\\\" \\\\\") (emitter 0x11 1) (emitter 0x22 -1))\n"),
            std::string::npos);
  EXPECT_NE(text.find("(effect (id 1) (name \"\") (emitter 0x33 1) (emitter 0x44 0))\n"), std::string::npos);
  EXPECT_NE(text.find("(effect (id 2) (name \"\"))\n"), std::string::npos);
  EXPECT_NE(text.find("(effect-set (id 0) (effects 4) (sprites -1))\n(effect-set (id 1) (effects) (sprites))\n"),
            std::string::npos);
  EXPECT_NE(text.find("(flare-piece (id 0) (cell 3) (along 0) (scale 0) (color 0xffaa00))\n(flare-piece (id 1) (cell "
                      "4) (along 0) (scale 0) (color 0x0))\n(impact-fx (id 0)"),
            std::string::npos);
  EXPECT_NE(text.find("(impact-fx (id 12) (scale 0) (effect_set 0) (mark 1))\n(foot-landing (id 0)"),
            std::string::npos);
  EXPECT_NE(text.find("(shot-look (id 17) (billboard 0) (model 0) (quad 0) (flame 0) (scale 0) (flame_z 0) "
                      "(flame_scale 0 0 0))\n(lamp-glow-models 0 0 0 0 0 0 0 0 0 0 0 0 0 0)\n(lamp-glow-columns 0 0 0 "
                      "0)\n(arc-delays 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0)\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("(arc-delays 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0)\n"));
  ASSERT_EQ(r.manifest.forms.size(), 1u);
  EXPECT_EQ(r.manifest.forms[0],
            "(table (name effects) (file \"tables/effects.sexp\") (xbe effect_lists 0x215848 effect_sets 0x205b30 "
            "sprite_fx_kinds 0x215d68 D_0022E370 0x22e370))");
}

TEST(EffectsFamily, AFailedWriteNamesTheFullPath) {
  fixtures::TableXbe xbe;
  WorldRun w("extract_world_effects_blocked", xbe.build());
  w.out.write("tables", "a file where the folder goes");
  const FamilyRun r = w.run(write_effects_family);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err, "effects: can't write " + w.out.root + "/tables/effects.sexp\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.manifest.forms.empty());
}

}  // namespace
