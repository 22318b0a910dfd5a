// The effect table's loader: the fixture table read back whole through the
// core pack, the reading rules of ids, defaults, bools and number bases, the
// curve terminators, repeated ids, the completeness check, and the curve
// evaluation against numpy's interp (fx_model.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "src/effects/effects_table.h"
#include "src/packs/pack_file.h"
#include "tests/fixtures/effects_table.h"
#include "tests/effects/fx_test_util.h"
#include "tests/world/model_dump.h"

namespace {

// The fixture's text with `extra` forms after it.
std::string fixture_text(const std::string& extra = "") {
  // The extra forms come last, so one that reuses a fixture id meets an entry that is already
  // loaded, while one with a new id stands alone. The tests of repeated ids depend on this order.
  return fixtures::effects_table_text(fixtures::fixture_effects_table()) + extra;
}

// Parses the text directly, so the reading rules can be tested without writing a pack file.
bool load_text(const std::string& text, EffectsTable& t, std::string& error) {
  return load_effects_table_doc(lsexp::sexp_parse(text), t, error);
}

// Returns the table even if the load failed; the EXPECT records the failure and the caller's
// checks then run on whatever was read.
EffectsTable loaded(const std::string& extra) {
  EffectsTable t;
  std::string error;
  EXPECT_TRUE(load_text(fixture_text(extra), t, error)) << error;
  return t;
}

// Each test gets a directory named after the process id, so test processes running side by side
// don't overwrite each other's core.pack. TearDown removes it with everything in it.
struct CorePack : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("effects_table_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Writes a real pack and loads it back. A null text leaves the effects entry out, which gives a
  // valid pack without the table, unlike a text that is present but broken.
  PackFile core(const std::string* text) {
    PackBuilder b;
    // A second table of the same type makes the loader find its entry by path, and keeps the pack
    // from being empty when text is null.
    b.add_entry(PACK_SEXP_TABLE, -1, "tables/other.sexp", std::vector<uint8_t>{'(', ')'});
    if (text) b.add_entry(PACK_SEXP_TABLE, -1, "tables/effects.sexp", std::vector<uint8_t>(text->begin(), text->end()));
    std::string path = (dir / "core.pack").string(), error;
    uint64_t size = 0;
    PackFile p;
    EXPECT_TRUE(b.write(path, dir.string(), 0, size, error)) << error;
    EXPECT_TRUE(load_pack_file(path, p, error)) << error;
    return p;
  }
};

TEST_F(CorePack, FixtureTableReadsBackWhole) {
  const std::string text = fixture_text();
  EffectsTable t;
  // More definitions than the fixture has: if the loader merged instead of starting over, the size
  // check below would see 300.
  t.defs.resize(300);  // the old content goes
  std::string error;
  ASSERT_TRUE(load_effects_table(core(&text), t, error)) << error;
  const EffectsTable want = fixtures::fixture_effects_table();
  ASSERT_EQ(t.defs.size(), want.defs.size());
  ASSERT_EQ(t.effects.size(), 62u);
  ASSERT_EQ(t.effect_sets.size(), 79u);
  for (size_t i = 0; i < want.defs.size(); ++i) {
    const EffectDef &a = t.defs[i], &b = want.defs[i];
    EXPECT_EQ(a.life, b.life) << i;
    EXPECT_EQ(a.shape, b.shape) << i;
    EXPECT_EQ(a.force_b_radial, b.force_b_radial) << i;
    // Compared byte for byte, so each value must survive being written as text and read back
    // without any rounding.
    EXPECT_EQ(std::memcmp(a.emitter_setup, b.emitter_setup, sizeof a.emitter_setup), 0) << i;
    // Equal sizes also show that a curve which already ends in its terminator key doesn't gain
    // another on the way through.
    EXPECT_EQ(a.rate_curve.size(), b.rate_curve.size()) << i;
    EXPECT_EQ(a.color_r.size(), b.color_r.size()) << i;
  }
  EXPECT_EQ(t.effects[5].name, "effect 5");
  ASSERT_EQ(t.effects[5].emitters.size(), 2u);
  EXPECT_EQ(t.effects[5].emitters[0].flags, fixtures::fixture_effect_options(5));
  // Set 78 leads to effect 61, whose first emitter uses particle 7; the next check follows the
  // same chain from the set's side.
  EXPECT_EQ(t.effects[61].emitters[0].particle, 7);
  EXPECT_EQ(t.effect_sets[78].effects, std::vector<int32_t>{61});
  EXPECT_EQ(t.effect_sets[78].sprites, std::vector<int32_t>{2});
  EXPECT_EQ(t.sprite_kinds[0].flags, 0x10u);
  EXPECT_EQ(t.flare_cells[11].right, 192.0f);
  EXPECT_EQ(t.flare_pieces[1].color, 0x88ccffu);
  EXPECT_EQ(t.impact_fx[12].effect_set, 32);
  EXPECT_EQ(t.foot_landing[5].sets[0], -1);
  EXPECT_EQ(t.shot_looks[3].quad, -1);
  EXPECT_TRUE(t.shot_looks[1].flame);
  EXPECT_EQ(t.arc_delays[3][2], 7.0f);
  EXPECT_EQ(t.lamp_glow_models[13], 1413);
  EXPECT_EQ(t.lamp_glow_columns[3], 1);
}

TEST_F(CorePack, MissingOrUnparsableTableNamesTheFamily) {
  EffectsTable t;
  std::string error;
  EXPECT_FALSE(load_effects_table(core(nullptr), t, error));
  EXPECT_NE(error.find("tables/effects.sexp"), std::string::npos) << error;
  EXPECT_TRUE(error.ends_with(" (run kg_extract --only effects)")) << error;
  // Two opening parentheses and one closing, so the parser fails before any form can be read. The
  // message then differs from the one for a missing table.
  const std::string broken = "(particle (id 0)";
  error.clear();
  EXPECT_FALSE(load_effects_table(core(&broken), t, error));
  EXPECT_EQ(error, "can't parse tables/effects.sexp (run kg_extract --only effects)");
}

TEST(EffectsTable, CompletenessCounts) {
  const EffectsTable full = fixtures::fixture_effects_table();
  // The full table has 8 definitions, 62 effects and 79 sets. Each failing row changes one number
  // only: one effect short, one set short, or no definitions at all.
  struct Case {
    int defs, effects, sets;
    bool ok;
  } cases[] = {{8, 62, 79, true}, {8, 61, 79, false}, {8, 62, 78, false}, {0, 62, 79, false}};
  for (const Case& c : cases) {
    EffectsTable t = full;
    t.defs.resize(static_cast<size_t>(c.defs));
    t.effects.resize(static_cast<size_t>(c.effects));
    t.effect_sets.resize(static_cast<size_t>(c.sets));
    EffectsTable out;
    std::string error;
    EXPECT_EQ(load_text(fixtures::effects_table_text(t), out, error), c.ok) << c.defs << " " << c.effects;
    if (!c.ok) {
      EXPECT_EQ(error, "tables/effects.sexp is incomplete (run kg_extract --only effects)");
    }
  }
}

TEST(EffectsTable, IdsOutsideTheRangeAreSkipped) {
  // Besides ids past either end, this covers a form with no id and one written 0x9, which is
  // skipped because ids are read as decimal. Flare cell 12 is one past the last, 11, and an
  // unknown form is ignored without failing the load.
  const EffectsTable t = loaded(
      "(particle (id 300) (life 9))\n(particle (id -1) (life 9))\n(particle (life 9))\n(particle (id 0x9) (life 9))\n"
      "(flare-cell (id 12) (rect 1 2 3 4))\n(foot-landing (id 15) (sets 1 2 3))\n(mystery (id 3))\n");
  // The list grows to fit a new id, as the later tests with ids 9 to 11 show, so a size of 8
  // proves that no skipped form added an entry. The loop then catches one that landed in an
  // existing slot, such as a missing id taken as 0.
  EXPECT_EQ(t.defs.size(), 8u);
  for (const EffectDef& d : t.defs) EXPECT_NE(d.life, 9.0f);
}

TEST(EffectsTable, DefaultsBoolsAndNumberBases) {
  // Each form tests one rule: a form with only an id takes the defaults, flame and billboard treat
  // 2 differently, and 010 and 0x10 are read by the rules of the field they stand in.
  const EffectsTable t = loaded(
      "(sprite-kind (id 6))\n"
      "(shot-look (id 20) (flame 2) (billboard 2))\n(shot-look (id 21) (flame 1))\n"
      "(sprite-kind (id 7) (model 010) (flags 0x10))\n(sprite-kind (id 8) (flags 010) (model 0x10))\n"
      "(particle (id 9) (draw_flag 0x10) (shape 010) (gravity_off 2) (life 1.5e1) (mass 2kg) (speed x))\n"
      "(impact-fx (id 14) (scale 2))\n");
  const SpriteKind& k6 = t.sprite_kinds[6];
  EXPECT_EQ(k6.model, -1);
  EXPECT_EQ(k6.frames, 1);
  EXPECT_EQ(k6.step, 1);
  EXPECT_FALSE(k6.scale_from_kind);
  EXPECT_FALSE(k6.no_billboard);
  EXPECT_EQ(k6.flags, 0u);
  // Never named: zero-filled.
  EXPECT_EQ(t.sprite_kinds[5].model, 0);
  EXPECT_EQ(t.sprite_kinds[5].frames, 0);
  EXPECT_EQ(t.sprite_kinds[5].step, 0);
  // flame is true for 1 but not for 2, while billboard accepts 2 as true.
  EXPECT_FALSE(t.shot_looks[20].flame);
  EXPECT_TRUE(t.shot_looks[20].billboard);
  EXPECT_EQ(t.shot_looks[20].model, -1);
  EXPECT_TRUE(t.shot_looks[21].flame);
  EXPECT_EQ(t.shot_looks[19].model, 0);    // never named
  EXPECT_EQ(t.sprite_kinds[7].model, 10);  // decimal only
  EXPECT_EQ(t.sprite_kinds[7].flags, 16u);
  EXPECT_EQ(t.sprite_kinds[8].flags, 8u);  // octal
  EXPECT_EQ(t.sprite_kinds[8].model, -1);  // 0x10 is no decimal: missing
  const EffectDef& d = t.defs[9];
  // Particle integers follow the C prefixes, so 0x10 gives 16 and 010 gives 8, whereas the sprite
  // kind's model above reads 010 as 10.
  EXPECT_EQ(d.draw_flag, 16);
  EXPECT_EQ(d.shape, 8);
  EXPECT_TRUE(d.gravity_off);
  EXPECT_EQ(d.life, 15.0f);
  EXPECT_EQ(d.mass, 2.0f);  // the leading number
  EXPECT_EQ(d.speed, 0.0f);
  // A form that leaves out its set gets -1, which can't be mistaken for set 0; an entry without
  // any form stays at 0.
  EXPECT_EQ(t.impact_fx[14].effect_set, -1);
  EXPECT_EQ(t.impact_fx[13].effect_set, 0);  // never named
}

TEST(EffectsTable, CurveTerminatorsAndRepeats) {
  // scale_curve comes without a closing key of x -1 and rate_curve with one, to show that the
  // terminator is added only where it is missing.
  const EffectsTable t = loaded(
      "(particle (id 10) (scale_curve (0 1) (10 3)) (rate_curve (0 1) (-1 0)) (color_g (0 9) (2 200))"
      " (mass_curve nil))\n"
      "(particle (id 10) (life 4) (scale_curve (0 1) (10 3)))\n"
      "(effect (id 3) (name \"again\") (emitter 0x2 1))\n(effect-set (id 4) (effects 7 8) (sprites 1))\n"
      "(sprite-kind (id 2) (model 5))\n");
  const EffectDef& d = t.defs[10];
  ASSERT_EQ(d.scale_curve.size(), 3u);  // the repeat replaced the first form whole
  EXPECT_EQ(d.scale_curve[2].x, -1.0f);
  EXPECT_EQ(d.scale_curve[2].y, 0.0f);
  EXPECT_TRUE(d.rate_curve.empty());
  EXPECT_EQ(d.life, 4.0f);
  // The first form has to be loaded alone here, because in the table above its curves were wiped
  // by the repeat.
  const EffectsTable first = loaded("(particle (id 10) (rate_curve (0 1) (-1 0)) (color_g (0 9) (2 200)))\n");
  EXPECT_EQ(first.defs[10].rate_curve.size(), 2u);  // no second terminator
  ASSERT_EQ(first.defs[10].color_g.size(), 3u);
  EXPECT_EQ(first.defs[10].color_g[1].value, 200);
  EXPECT_TRUE(first.defs[10].mass_curve.empty());
  // Keys without their numbers read 0.
  const EffectsTable empty = loaded("(particle (id 11) (scale_curve () (5)))\n");
  // Two keys and the added terminator: () reads as (0, 0) and (5) as (5, 0).
  ASSERT_EQ(empty.defs[11].scale_curve.size(), 3u);
  EXPECT_EQ(empty.defs[11].scale_curve[0].x, 0.0f);
  EXPECT_EQ(empty.defs[11].scale_curve[1].x, 5.0f);
  EXPECT_EQ(empty.defs[11].scale_curve[1].y, 0.0f);
  EXPECT_EQ(t.effects[3].name, "again");
  // Effects and sets merge on a repeated id, unlike particles and sprite kinds: the name is
  // replaced, but the emitter joins the fixture's one, and set 4 goes from effect 4 to 4, 7, 8.
  EXPECT_EQ(t.effects[3].emitters.size(), 2u);  // appended
  EXPECT_EQ(t.effect_sets[4].effects, (std::vector<int32_t>{4, 7, 8}));
  EXPECT_EQ(t.effect_sets[4].sprites, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(t.sprite_kinds[2].model, 5);
  EXPECT_EQ(t.sprite_kinds[2].frames, 1);  // replaced, the defaults again
}

TEST(EffectsTable, ConversionsSaturate) {
  // A plain cast of NaN or of a float outside the int32 range is undefined in C++, so these inputs
  // need defined results. -2.9 truncates toward zero, and 2147483520 is the largest float below
  // 2^31, which must pass through unclamped.
  struct Case {
    float in;
    int32_t out;
  } cases[] = {
      {1e10f, INT32_MAX}, {-1e10f, INT32_MIN}, {__builtin_nanf(""), 0}, {-2.9f, -2}, {2147483520.0f, 2147483520}};
  for (const Case& c : cases) EXPECT_EQ(fx_float_to_int(c.in), c.out) << c.in;
  EXPECT_EQ(fx_table_int(lsexp::sexp_doc_form(lsexp::sexp_parse("(f (v 99999999999))"), 0), "v"), INT32_MAX);
}

// The curve at growing x, as a particle reads it, against numpy's interp
// inside the keys and the held last value after them; key lists in integers.
TEST(EffectsTable, CurvesAgainstNumpy) {
  ModelDump dump("fx_model", "curve", "effects");
  // The key at x -1 ends a list and is no point of the curve. The third curve begins at x 2, so
  // the sweep also reads it before its first key.
  const std::vector<std::vector<CurvePoint>> curves = {{{0, 1}, {10, 3}, {-1, 0}},
                                                       {{0, 0.5f}, {3, -2}, {4, 4}, {7.5f, 1}, {20, 8}, {-1, 0}},
                                                       {{2, 5}, {6, 1}, {-1, 0}},
                                                       {{0, 30}, {10, 30}, {11, 0}, {-1, 0}}};
  for (size_t c = 0; c < curves.size(); ++c) {
    // The cursor is carried from one call to the next, so it starts at zero for each curve and x
    // only grows within the loop.
    uint8_t cursor[2] = {};
    // 0.375 is exact in binary, so the repeated addition adds no rounding error to x. The sweep
    // ends at 24.75, past the last key at 20, and so covers the held value too.
    for (float x = 0.0f; x <= 25.0f; x += 0.375f) {
      const float y = fx_curve_eval(curves[c], cursor, x, -7.0f);
      std::string keys;
      for (const CurvePoint& p : curves[c])
        keys += std::to_string(fx_bits(p.x)) + ":" + std::to_string(fx_bits(p.y)) + ",";
      dump.line("f", keys, fx_bits(x), fx_bits(y));
    }
  }
  const std::vector<ColorKey> keys = {{0, 10}, {2, 200}, {-1, 0}};
  uint8_t cursor[2] = {};
  for (float x = 0.0f; x <= 4.0f; x += 0.25f) {
    const int32_t v = fx_keys_eval(keys, cursor, x);
    // The key list is repeated here by hand without its terminator; it must be changed together
    // with the vector above, or the model would check a different curve.
    dump.line("k", "0:10,2:200", fx_bits(x), v);
  }
  EXPECT_EQ(dump.check(), 0);
  uint8_t c0[2] = {};
  // A curve without keys returns the fallback, -7, and not 0.
  EXPECT_EQ(fx_curve_eval({}, c0, 3.0f, -7.0f), -7.0f);
  uint8_t c1[2] = {};
  // Halfway from (0, 1) to (10, 3) gives 2. The next call reuses the cursor at a larger x and gets
  // the last value, 3, since x 20 lies past the final key.
  EXPECT_EQ(fx_curve_eval(curves[0], c1, 5.0f, 0.0f), 2.0f);
  EXPECT_EQ(fx_curve_eval(curves[0], c1, 20.0f, 0.0f), 3.0f);
  uint8_t c2[2] = {};
  bool held = false;
  // The fallback is 1, so the 0 can only come from the key at x 11. The optional flag reports that
  // x has passed the last key and the value is being held.
  EXPECT_EQ(fx_curve_eval(curves[3], c2, 12.0f, 1.0f, &held), 0.0f);
  EXPECT_TRUE(held);
}

TEST(EffectsTable, CurveInputs) {
  // The last argument picks the input: 0 gives a constant 0, 1 the first argument, 2 the second.
  // For 3 the result 50 fits 4 of 8 as a percentage; with a third argument of 0 the answer is 100,
  // not the result of a division by zero.
  EXPECT_EQ(fx_curve_input(4, 9, 8, 0), 0.0f);
  EXPECT_EQ(fx_curve_input(4, 9, 8, 1), 4.0f);
  EXPECT_EQ(fx_curve_input(4, 9, 8, 2), 9.0f);
  EXPECT_EQ(fx_curve_input(4, 9, 8, 3), 50.0f);
  EXPECT_EQ(fx_curve_input(4, 9, 0, 7), 100.0f);
}

}  // namespace
