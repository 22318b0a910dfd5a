// The smaller effect kinds on hand-built Worlds: lamp glows and the styled
// trail push, shots, decals and debris, bubbles, and the screen effects
// (interference lines, the lens flare and their screen mapping).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "src/battle/draw_lists.h"
#include "src/battle/scene_queries.h"
#include "src/effects/effects_system.h"
#include "src/effects/fight_vec.h"
#include "src/effects/fx_geometry.h"
#include "src/render/frame_records.h"
#include "src/world/events.h"
#include "src/world/part_tables.h"
#include "src/world/world.h"
#include "tests/effects/fight_fx_util.h"
#include "tests/effects/fx_test_util.h"
#include "tests/fixtures/effect_assets.h"
#include "tests/world/model_dump.h"
#include "tests/world/stage/stage_fixtures.h"

namespace effects_kinds_test {

using fight_fx::Env;
using fight_fx::live_decals;

constexpr int32_t kFirstModel = 900;  // every model id the kinds draw lies in 900..1059

// A system whose effect models 900..1059 are one-node quads: each emit
// appends one item whose matrix is the emitted matrix mirrored in z.
EffectsPtr kinds_fx(int32_t stage = 0) {
  // Builds the system without an asset load: one model set is filled by hand, and loaded is set at
  // the end in its place.
  EffectsPtr fx;
  std::string error;
  EXPECT_TRUE(fx_create(fx, error)) << error;
  fx_start_fight(*fx, stage, 0);
  EffectModelSet s;
  s.set.first_slot = kFirstModel;
  for (int32_t i = 0; i < 160; ++i) {
    s.set.models.push_back(fixtures::effect_quad_model(i, 1.0f));
    // The mesh id encodes the model: index 7 is model 907 with mesh 107, and model_of turns mesh
    // 107 back into 907.
    s.meshes.mesh_ids.push_back(100 + i);
    fx->assets.model_ids.push_back({kFirstModel + i, 0, i});
  }
  fx->assets.model_sets.push_back(std::move(s));
  fx->assets.quad_mesh = 7;
  fx->assets.quad_models[0] = fx->assets.quad_models[1] = fixtures::effect_quad_model(0, 1.0f);
  fx->assets.loaded = 1;
  return fx;
}

// An empty BattleData is enough to count as a fight. Tests reset the pointer to get a world
// without one, which shots and ground marks treat differently.
std::unique_ptr<World> fight_world() {
  auto w = std::make_unique<World>();
  w->battle_data = std::make_shared<BattleData>();
  return w;
}

// The model an item was emitted for.
int32_t model_of(const DrawListEntry& e) { return kFirstModel + e.mesh - 100; }

// The emitted matrix back in scene coordinates.
Mat4 scene_matrix(const DrawListEntry& e) { return fx_matrix_flip_z(e.matrix); }

void expect_matrix_near(const Mat4& a, const Mat4& b, float eps = 1e-5f) {
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(a.m[k], b.m[k], eps) << "element " << k;
}

// ---- lamps ----

// Fighter 0 with attachment point 0 on node (0, 1) at (1, 2, 3).
void lamp_fighter(World& w, int32_t seat = -1) {
  Fighter& f = w.fighters[0];
  f.active = 1;
  // Seat -1 is a computer's fighter; the lamp rules compare viewed_fighter only for fighters that
  // have a seat.
  f.seat = seat;
  f.state = 0;
  f.pose.hit_points[0] = {};
  f.pose.hit_points[0].kind = 0;
  // Positions are 16.16 fixed point, 0x10000 being 1.0. The block and slot below name
  // node_frames[0][1], the node that the tests move to move the lamp.
  f.pose.hit_points[0].pos = {0x10000, 0x20000, 0x30000};
  f.pose.hit_points[0].block = 0;
  f.pose.hit_points[0].slot = 1;
  f.pose.node_frames[0][1].t = {0x10000, 0x20000, 0x30000};
  for (int r = 0; r < 3; ++r) f.pose.node_frames[0][1].rot.m[r][r] = 0x10000;
}

// Two models for each of seven body classes, in columns 0 and 1: class 0 has 950 and 951, class 6
// has 962 and 963. Distinct ids let a test read both the class and the column from the chosen
// model.
void lamp_table(EffectsSystem& fx) {
  for (int b = 0; b < 7; ++b) {
    fx.table.lamp_glow_models[2 * b] = 950 + 2 * b;
    fx.table.lamp_glow_models[2 * b + 1] = 951 + 2 * b;
  }
  fx.table.lamp_glow_columns[0] = 3;  // odd: column 1
}

// A lamp needs two updates to light. The first starts its trail and leaves it inactive; the second
// pushes a styled point, fills the current matrix and sets it active.
TEST(Lamps, AQualifyingPointStartsItsTrailThenGlowsAStepLater) {
  EffectsPtr fx = kinds_fx(3);
  lamp_table(*fx);
  auto w = fight_world();
  lamp_fighter(*w);
  fx_step_lamps(*fx, *w);
  const LampGlow& l = fx->fighter_fx[0].lamps[0];
  ASSERT_GE(l.trail, 0);
  EXPECT_EQ(fx->trails[l.trail].length, 4);
  EXPECT_EQ(fx->trails[l.trail].owner, -2);
  EXPECT_EQ(l.active, 0);
  // Moved to x = 3 between the updates, so the check on previous below can tell the new place from
  // the old one at 1. Taking the old place would stretch the first drawn glow across the gap.
  w->fighters[0].pose.node_frames[0][1].t.x = 0x30000;
  fx_step_lamps(*fx, *w);
  EXPECT_EQ(l.active, 1);
  EXPECT_EQ(l.model, 951);
  const FxTrail& t = fx->trails[l.trail];
  EXPECT_EQ(t.kind, 2);
  EXPECT_EQ(t.colour, 0xFFFF0000u);
  EXPECT_EQ(t.head_width, 0.5f);
  EXPECT_EQ(t.head_alpha, 150.0f);
  // The first drawn step starts from the lamp's own matrix.
  EXPECT_EQ(l.previous.m[12], 3.0f);
  EXPECT_EQ(l.current.m[14], -3.0f);
  // A second move gives the draw two different matrices: from 3 to 5 at alpha 0.25 is 3.5.
  w->fighters[0].pose.node_frames[0][1].t.x = 0x50000;
  fx_step_lamps(*fx, *w);
  std::vector<DrawListEntry> items;
  fx_draw_lamps(*fx, 0.25f, kFxIdentity, items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].list, 8);
  EXPECT_EQ(items[0].colour, l.colour);
  EXPECT_FLOAT_EQ(scene_matrix(items[0]).m[12], 3.0f + (5.0f - 3.0f) * 0.25f);
}

// Odd stages light the lamps, and stage 2 has rules of its own. A seated fighter loses its lamps
// while it is the viewed one, and state 10 turns them off even where the stage allows them.
TEST(Lamps, StagesSeatsAndViewsThatTurnThemOff) {
  struct Case {
    int32_t stage, seat, viewed, state;
    bool lit;
  } cases[] = {
      {4, -1, -1, 0, false},                                             // even and not 2
      {0, -1, -1, 0, false}, {1, -1, -1, 0, true}, {3, -1, 0, 0, true},  // a computer ignores viewed_fighter
      {3, 0, 0, 0, false},   {3, 0, -1, 0, true},  {3, -1, -1, 10, false},
  };
  for (const Case& c : cases) {
    EffectsPtr fx = kinds_fx(c.stage);
    lamp_table(*fx);
    fx->viewed_fighter = c.viewed;
    auto w = fight_world();
    lamp_fighter(*w, c.seat);
    w->fighters[0].state = c.state;
    // Two steps, because a lamp that is allowed would still be inactive after the first.
    fx_step_lamps(*fx, *w);
    fx_step_lamps(*fx, *w);
    const LampGlow& l = fx->fighter_fx[0].lamps[0];
    EXPECT_EQ(l.active, c.lit ? 1 : 0) << c.stage << " " << c.seat << " " << c.viewed << " " << c.state;
    EXPECT_EQ(l.trail >= 0, c.lit) << c.stage;
  }
}

// On stage 2 the zone under the fighter decides. Both positions are checked against
// scene_stage_zone first, so a changed zone layout fails there and not in the lamp checks.
TEST(Lamps, StageTwoBurnsOnlyInZonesTwoToFour) {
  EffectsPtr fx = kinds_fx(2);
  lamp_table(*fx);
  auto w = fight_world();
  lamp_fighter(*w);
  w->fighters[0].pos = {0, -10 << 16, 0};  // zone 3 of stage 2
  ASSERT_EQ(scene_stage_zone(2, 0, -10, 0), 3);
  fx_step_lamps(*fx, *w);
  // Kept aside because the lamp drops its index to -1 when it goes out. The trail itself lives on
  // in the pool with ending set, and is looked up there by this saved index.
  const int32_t trail = fx->fighter_fx[0].lamps[0].trail;
  ASSERT_GE(trail, 0);
  w->fighters[0].pos = {30 << 16, -10 << 16, -60 << 16};  // zone 0: the trail ends at once
  ASSERT_EQ(scene_stage_zone(2, 30, -10, -60), 0);
  fx_step_lamps(*fx, *w);
  EXPECT_EQ(fx->fighter_fx[0].lamps[0].trail, -1);
  EXPECT_EQ(fx->trails[trail].ending, 1);
  EXPECT_EQ(fx->fighter_fx[0].lamps[0].active, 0);
}

// The alpha rises to 127 at 30 and falls again: 45 is halfway down, 63.5 cut to 0x3F. A negative
// counter must land on the same wave, -15 giving the value of 45.
TEST(Lamps, GlowAlphaAndBodyClassesOutsideTheTable) {
  EXPECT_EQ(fx_lamp_colour(0), 0x00FFFFFFu);
  EXPECT_EQ(fx_lamp_colour(30), 0x7FFFFFFFu);
  EXPECT_EQ(fx_lamp_colour(45), 0x3FFFFFFFu);
  EXPECT_EQ(fx_lamp_colour(-15), 0x3FFFFFFFu);
  // The table has classes 0 to 6, so 7 is the first one past its end. Each of these falls back to
  // class 0 instead of reading outside the table.
  for (int32_t body : {9, -1, 7}) {
    EffectsPtr fx = kinds_fx(3);
    lamp_table(*fx);
    auto w = fight_world();
    lamp_fighter(*w);
    w->fighters[0].body_class = body;
    fx_step_lamps(*fx, *w);
    fx_step_lamps(*fx, *w);
    EXPECT_EQ(fx->fighter_fx[0].lamps[0].model, 951) << body;  // class 0, column 1
  }
}

// Each pass breaks one condition of a point that otherwise qualifies: no kind, a block past the
// pose, no node slot. No trail may start, since that is the first thing a lit lamp does.
TEST(Lamps, PointsWithoutKindOrNodeHaveNoLamp) {
  for (int which = 0; which < 3; ++which) {
    EffectsPtr fx = kinds_fx(3);
    auto w = fight_world();
    lamp_fighter(*w);
    HitPoint& p = w->fighters[0].pose.hit_points[0];
    if (which == 0) p.kind = -1;
    if (which == 1) p.block = 3;  // past the pose's three parts
    if (which == 2) p.slot = -1;
    fx_step_lamps(*fx, *w);
    EXPECT_EQ(fx->fighter_fx[0].lamps[0].trail, -1) << which;
  }
}

// A lamp trail (length 4) widens only once its pushes reach the shown
// segments: checked against the trail ramp in python.
TEST(Lamps, ALampTrailShowsWidthFromItsTwentyNinthPush) {
  EffectsPtr fx = kinds_fx(3);
  const int32_t t = fx_trail_start(*fx, {0, 0, 0}, 4, -2);
  ASSERT_GE(t, 0);
  // One ribbon is 32 segments of four corners; corners 4j to 4j + 3 belong to segment j.
  std::vector<ModelVertex> v(32 * 4);
  ModelDump dump("fx_model", "trail", "effects");
  int first_wide = 0;
  for (int push = 1; push <= 33; ++push) {
    fx_trail_push_styled(*fx, t, {static_cast<float>(push), 0, 0}, -1, 2, 0xFFFF0000u, 0.5f, 0.0f, 150.0f, 0.0f);
    fx_trail_build(fx->trails[t], 1.0f, {0, 0, 10}, v);
    // A trail of length 4 hides the first 32 - 4 = 28 segments, so 28 to 31 are the ones that can
    // show width. Push 29 is the first to fill segment 28.
    for (int j = 28; j < 32; ++j) {
      const ModelVertex* q = &v[static_cast<size_t>(4 * j)];
      // Corners 0 and 1 lie on opposite sides of the same end, so half their distance is the half
      // width there. The eye on the z axis makes a ribbon along x spread along y, which is why one
      // coordinate is enough.
      const float w0 = std::fabs(q[0].position[1] - q[1].position[1]) / 2;
      if (w0 > 0 && first_wide == 0) first_wide = push;
      dump.line(push, j, fx_bits(w0));
    }
  }
  EXPECT_EQ(first_wide, 29);
  EXPECT_EQ(dump.check(), 0);
}

// The whole ribbon ramp against the model: widths and alpha bytes at both
// ends of every segment, the hidden segments of a short trail, the last
// pushed segment, the fade.
TEST(Lamps, TheRibbonRampMatchesTheModel) {
  // The cases meet the ramp's edges one at a time: a full trail, fewer pushes than segments,
  // hidden segments, length 0, and a fade one update from its end. Every segment of each case is
  // dumped, so the hidden ones are compared too.
  const struct {
    int32_t length, pushes, fade;
    float head_width, tail_width, head_alpha, tail_alpha;
  } cases[] = {
      {32, 33, 0, 0.5f, 0.0f, 150.0f, 0.0f},     // a full trail
      {32, 5, 0, 2.0f, 1.0f, 255.0f, 40.0f},     // five pushes: nothing past the fifth
      {10, 20, 12, 1.0f, 3.0f, 200.0f, 100.0f},  // 22 hidden segments, widening, fading
      {0, 33, 0, 1.0f, 1.0f, 255.0f, 255.0f},    // length 0: every segment hidden
      {32, 1, 29, 0.7f, 0.2f, 255.0f, 0.0f},     // one push, one update from gone
  };
  ModelDump dump("fx_model", "ramp", "effects");
  for (const auto& c : cases) {
    EffectsPtr fx = kinds_fx();
    const int32_t t = fx_trail_start(*fx, {0, 0, 0}, c.length, -2);
    ASSERT_GE(t, 0);
    for (int push = 1; push <= c.pushes; ++push)
      fx_trail_push_styled(*fx, t, {static_cast<float>(push), 0, 0}, -1, 2, 0xFFFF0000u, c.head_width, c.tail_width,
                           c.head_alpha, c.tail_alpha);
    FxTrail& trail = fx->trails[t];
    // Set after the pushes and just before the build, so the vertices show exactly this fade value
    // with no update between.
    trail.fade = c.fade;
    std::vector<ModelVertex> v(32 * 4);
    fx_trail_build(trail, 1.0f, {0, 0, 10}, v);
    for (int j = 0; j < 32; ++j) {
      const ModelVertex* q = &v[static_cast<size_t>(4 * j)];
      // Seen from (0, 0, 10) a ribbon along x spreads along y alone.
      const float w0 = std::fabs(q[0].position[1] - q[1].position[1]) / 2;
      // Corners 2 and 3 are the other end of the segment, which gives the ramp's value at both
      // ends.
      const float w1 = std::fabs(q[2].position[1] - q[3].position[1]) / 2;
      // The inputs of the case go into the line with the results, so each dumped line can be
      // computed by the model on its own. Floats are passed through fx_bits, not as rounded
      // decimal text.
      dump.line(c.length, trail.count, c.fade, fx_bits(c.head_width), fx_bits(c.tail_width), fx_bits(c.head_alpha),
                fx_bits(c.tail_alpha), j, fx_bits(w0), fx_bits(w1), int(q[0].colour[3]), int(q[2].colour[3]),
                int(q[0].colour[0]));
    }
  }
  EXPECT_EQ(dump.check(), 0);
}

// A push of kind 1 takes the texture, widths and alphas but leaves the trail's colour alone.
TEST(Lamps, StyledPushKeepsItsSlotRangeAndKindColour) {
  EffectsPtr fx = kinds_fx();
  const int32_t t = fx_trail_start(*fx, {0, 0, 0}, 32, 1);
  fx->trails[t].colour = 0x12345678u;
  fx_trail_push_styled(*fx, t, {1, 0, 0}, 5, 1, 0xFFFF0000u, 1, 2, 3, 4);
  EXPECT_EQ(fx->trails[t].colour, 0x12345678u) << "only kind 2 takes the colour";
  EXPECT_EQ(fx->trails[t].texture, 5);
  EXPECT_EQ(fx->trails[t].tail_alpha, 4.0f);
  EXPECT_EQ(fx->trails[t].count, 1);
  const FxTrail before = fx->trails[0];
  // Slots outside the pool have to be ignored. The last value is the smallest int32, written as a
  // difference because 2147483648 does not fit a plain int literal.
  for (int32_t bad : {-1, 50, -2147483647 - 1}) fx_trail_push_styled(*fx, bad, {9, 9, 9}, 0, 2, 0, 0, 0, 0, 0);
  EXPECT_EQ(fx->trails[0].count, before.count);
}

// ---- shots ----

struct ShotRig {
  EffectsPtr fx = kinds_fx();
  std::unique_ptr<World> w = fight_world();
  WeaponRow gun, beam;
  // The gun is an ordinary shot weapon. Behaviour 5 makes the beam a charge weapon, whose shot is
  // drawn from the charge in its slot instead of from a look row.
  ShotRig() {
    gun.behavior = 0;
    beam.behavior = 5;
    fx->table.shot_looks.resize(18);
    for (int i = 0; i < 18; ++i) {
      // Look i draws model 980 + i, and the quad of -1 leaves that model as the single item.
      // Eighteen rows make 17 the last valid look and 18 the first one past the table.
      fx->table.shot_looks[i].model = 980 + i;
      fx->table.shot_looks[i].quad = -1;
      fx->table.shot_looks[i].scale = 1.0f;
    }
  }
  // Weapon slot `slot` of fighter 0 with row `row`.
  WeaponSlot& weapon(int32_t slot, const WeaponRow& row) {
    WeaponSlot& m = w->fighters[0].combat.weapons[slot];
    // The slot keeps a pointer to the rig's row, so a later change to gun or beam is seen by the
    // next step without setting the slot again.
    m.weapon = &row;
    return m;
  }
  Shot& shot(int32_t i, int32_t weapon, int32_t state, const FixedVec3& pos) {
    Shot& s = w->combat.shots[i];
    s.weapon = weapon;
    s.state = state;
    s.pos = pos;
    // Puts 1.0 on the diagonal, so the shot flies unrotated unless a test changes a row.
    for (int r = 0; r < 3; ++r) s.orient.m[r][r] = 0x10000;
    return s;
  }
  std::vector<DrawListEntry> draw(float alpha, const Vec3& eye = {0, 0, 10}) {
    std::vector<DrawListEntry> items;
    fx_draw_shots(*fx, alpha, kFxIdentity, eye, items);
    return items;
  }
};

// Each step moves the newest snapshot from shots[0] to shots[1] and writes a fresh one. Drawing
// blends the two by alpha, provided both belong to the same weapon.
TEST(Shots, AShotIsInterpolatedOnlyBetweenSnapshotsOfOneWeapon) {
  ShotRig r;
  r.gun.shot_model = 16;  // drawn as it flies: no half turn
  r.weapon(0, r.gun);
  r.weapon(1, r.gun);
  r.shot(3, 0, 1, {0, 0, 0}).life = 4 << 16;
  fx_step_shots(*r.fx, *r.w);
  ASSERT_EQ(r.fx->shots[0][3].look_kind, 1);
  Shot& s = r.w->combat.shots[3];
  // The shot moves from the origin to (2, 0.5, -4) and its orientation is skewed, so both the
  // translation and the axes have something to interpolate.
  s.pos = {2 << 16, 0x8000, -(4 << 16)};
  s.orient.m[0][1] = 0x4000;
  fx_step_shots(*r.fx, *r.w);
  ModelDump dump("fx_model", "shot", "effects");
  for (float alpha : {0.0f, 0.25f, 0.5f, 1.0f}) {
    const auto items = r.draw(alpha);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].list, 9);
    const Mat4 m = scene_matrix(items[0]);
    std::string line = std::to_string(fx_bits(alpha));
    // Both snapshots go into the line next to the drawn matrix, so the model blends from the same
    // inputs that the draw had.
    const Mat4 rows[] = {r.fx->shots[1][3].matrix, r.fx->shots[0][3].matrix, m};
    for (const Mat4& x : rows)
      for (float v : x.m) line += " " + std::to_string(fx_bits(v));
    dump.line(line);
  }
  EXPECT_EQ(dump.check(), 0);
  // The slot now carries another weapon: drawn where it is.
  s.weapon = 1;
  fx_step_shots(*r.fx, *r.w);
  EXPECT_FLOAT_EQ(scene_matrix(r.draw(0.25f)[0]).m[12], 2.0f);
}

// The snapshot takes each row and the position through fx_fixed_to_float,
// whatever the words stored next to them in the shot (the following row,
// the origin, the previous position): their w stays 0, the position's 1.
TEST(Shots, TheSnapshotMatrixIsTheRowsAndPositionAlone) {
  ShotRig r;
  r.weapon(0, r.gun);
  Shot& s = r.shot(9, 0, 1, {-(3 << 16) - 5, 0x7FFF, 0});
  const int32_t rows[3][3] = {{0x10000, -1, 0}, {-0x7FFFFFFF, 0x2345, -0x10000}, {0, 0x8000, 0x40000001}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s.orient.m[i][j] = rows[i][j];
  // Odd values in the neighbouring fields: if the conversion took a fourth word from beside a row
  // or the position, one of these would turn up in w.
  s.origin = {-7 << 16, 1, 1};
  s.prev_pos = {0x7FFFFFFF, 1, 1};
  fx_step_shots(*r.fx, *r.w);
  const Mat4& m = r.fx->shots[0][9].matrix;
  // Row c of the orientation fills elements 4c to 4c + 2, and the position fills 12 to 14. The
  // comparison goes through fx_bits, so it allows no rounding difference, even for the entries
  // near the int32 limits.
  for (int c = 0; c < 4; ++c) {
    Vec3 v;
    fx_fixed_to_float(&v, c < 3 ? FixedVec3{rows[c][0], rows[c][1], rows[c][2]} : s.pos);
    const float want[4] = {v.x, v.y, v.z, c < 3 ? 0.0f : 1.0f};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(fx_bits(m.m[4 * c + k]), fx_bits(want[k])) << "column " << c << " row " << k;
  }
}

// Looks 0 and 15 are the ends of the ordinary range: layer 2 with a half turn, seen as -1 in
// element 0. Looks 16 and 17 go to layer 9 and keep +1.
TEST(Shots, LooksSixteenAndSeventeenFlyUnturnedInLayerNine) {
  for (int32_t look : {0, 15, 16, 17}) {
    ShotRig r;
    r.gun.shot_model = look;
    r.weapon(0, r.gun);
    r.shot(0, 0, 1, {0, 0, 0});
    fx_step_shots(*r.fx, *r.w);
    const auto items = r.draw(1.0f);
    ASSERT_EQ(items.size(), 1u) << look;
    const bool special = look >= 16;
    EXPECT_EQ(items[0].list, special ? 9 : 2) << look;
    EXPECT_EQ(model_of(items[0]), 980 + look);
    EXPECT_NEAR(scene_matrix(items[0]).m[0], special ? 1.0f : -1.0f, 1e-6f) << look;
  }
}

TEST(Shots, RecordsThatDrawNothing) {
  ShotRig r;
  r.gun.shot_model = 18;  // past the looks
  r.weapon(0, r.gun);
  r.shot(0, 0, 1, {0, 0, 0});
  r.shot(1, 9, 1, {0, 0, 0});   // a slot with no weapon row
  r.shot(2, 31, 1, {0, 0, 0});  // past the fighters
  r.shot(3, -1, 1, {0, 0, 0});
  fx_step_shots(*r.fx, *r.w);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.fx->shots[0][i].look_kind, 0) << i;
  // Two kinds of empty record: a weapon whose look is past the table keeps its index with look
  // kind 0, while a record that leads to no weapon row gets -1.
  EXPECT_EQ(r.fx->shots[0][0].weapon, 0) << "the weapon stays recorded";
  EXPECT_EQ(r.fx->shots[0][1].weapon, -1);
  EXPECT_TRUE(r.draw(1.0f).empty());
  r.w->battle_data.reset();
  // Now a valid look, so the missing fight data is the one thing left that can keep shot 0 from
  // being recorded.
  r.gun.shot_model = 1;
  fx_step_shots(*r.fx, *r.w);
  EXPECT_EQ(r.fx->shots[0][0].weapon, -1) << "no fight data, no record";
}

// Each byte of the colour is the charge times 0x20: 3 gives 0x60 and 7 gives 0xE0. Charge 8 would
// be 0x100, which no longer fits the byte and is held at 0xFF.
TEST(Shots, ChargeBeamColourAndFrame) {
  struct Case {
    int32_t charge;
    uint32_t colour;
  } cases[] = {{1, 0x20202020u}, {3, 0x60606060u}, {7, 0xE0E0E0E0u}, {8, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    ShotRig r;
    WeaponSlot& m = r.weapon(2, r.beam);
    // The slot names the shot record that carries its charge, and reload holds the charge itself.
    // Both must agree with the shot for the beam to be drawn.
    m.shot = 5;
    m.reload = c.charge;
    r.shot(5, 2, 1, {0, 0, 0}).radius = 3 << 16;
    fx_step_shots(*r.fx, *r.w);
    ASSERT_EQ(r.fx->shots[0][5].look_kind, 3);
    const auto items = r.draw(1.0f, {0, 10, 0});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(model_of(items[0]), 933);
    EXPECT_EQ(items[0].colour, c.colour) << c.charge;
    EXPECT_EQ(items[0].flags & 0x8000u, 0x8000u);
  }
  // Another record of the beam weapon, or no charge: nothing.
  ShotRig r;
  WeaponSlot& m = r.weapon(2, r.beam);
  m.shot = 5;
  m.reload = 0;
  r.shot(5, 2, 1, {0, 0, 0});
  // This shot uses the beam weapon, but the slot names record 5, so 6 gives nothing. Record 5
  // gives nothing either, because its charge is 0.
  r.shot(6, 2, 1, {0, 0, 0});
  fx_step_shots(*r.fx, *r.w);
  EXPECT_EQ(r.fx->shots[0][5].look_kind, 0);
  EXPECT_EQ(r.fx->shots[0][6].look_kind, 0);
}

// The alpha is 0x80 x life / 20, held at 0x80: life 10 gives 0x40, and life 25 stays at 0x80. All
// three items of the ring share that colour.
TEST(Shots, RingBeamAlphaAndSize) {
  struct Case {
    int32_t life;
    uint32_t colour;
  } cases[] = {{10, 0x40FFFFFFu}, {25, 0x80FFFFFFu}, {0, 0x00FFFFFFu}};
  for (const Case& c : cases) {
    ShotRig r;
    WeaponSlot& m = r.weapon(4, r.gun);
    m.impact_frames = 20 << 16;
    m.blast_radius_start = 1 << 16;
    m.blast_radius_end = 5 << 16;
    Shot& s = r.shot(7, 4, 3, {0, 0, 0});
    s.kind = 5;
    s.life = c.life << 16;
    fx_step_shots(*r.fx, *r.w);
    const ShotFx& f = r.fx->shots[0][7];
    ASSERT_EQ(f.look_kind, 2);
    // The ramp: 5 - (5 - 1) x life / 20.
    EXPECT_FLOAT_EQ(f.progress[1], 5.0f - 4.0f * static_cast<float>(c.life) / 20.0f);
    const auto items = r.draw(1.0f);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(model_of(items[0]), 1007);
    EXPECT_EQ(model_of(items[2]), 918);
    for (const DrawListEntry& e : items) EXPECT_EQ(e.colour, c.colour) << c.life;
  }
}

// ---- decals and debris ----

TEST(Decals, TheTestSwitchStampsInFrontOfFighterZero) {
  // The text is the number of updates between stamps and the distance ahead: every tenth update,
  // 4.5 units in front.
  Env decal("KESTRELGRIND_DEV_DECAL", "10,4.5");
  EffectsPtr fx = kinds_fx();
  auto w = fight_world();
  Fighter& f = w->fighters[0];
  f.active = 1;
  f.pos = {1 << 16, 2 << 16, 3 << 16};
  f.heading = 0x40000000;
  std::vector<uint64_t> stamped;
  for (uint64_t u = 0; u < 25; ++u) {
    // The switch counts by update_count, which the step does not advance here; the test sets it to
    // choose the moments of stamping.
    fx->update_count = u;
    fx_step_decals(*fx, *w);
    // A decal is at frame 0 only in the update that stamped it, so this finds new stamps without
    // following individual slots.
    for (const FxDecal& d : fx->decals)
      if (d.frame == 0) stamped.push_back(u);
  }
  EXPECT_EQ(stamped, (std::vector<uint64_t>{0, 10, 20}));
  const float a = fx_yaw_to_radians(0x40000000);
  // The distance is laid along the heading in x and z, and z is mirrored for the scene: the
  // fighter's 3 becomes -3, and the forward part is subtracted. The height is half a unit below
  // the fighter's 2.
  EXPECT_FLOAT_EQ(fx->decals[0].matrix.m[12], 1.0f + std::sin(a) * 4.5f);
  EXPECT_FLOAT_EQ(fx->decals[0].matrix.m[13], 1.5f);
  EXPECT_FLOAT_EQ(fx->decals[0].matrix.m[14], -3.0f - std::cos(a) * 4.5f);
}

TEST(Decals, SwitchTextThatStampsNothingOrKeepsDefaults) {
  struct Case {
    const char* text;
    int stamps;  // in 61 updates
  } cases[] = {{"0,4.5", 0}, {"-5", 0}, {"x,1", 3}, {"30,nan", 3}, {"99999999999,1", 3}, {"60", 2}};
  // Updates 0 to 60 include both ends, so the default interval of 30 stamps at 0, 30 and 60, and
  // an interval of 60 twice. An interval of zero or less turns stamping off. Text that is no
  // number, or one too large for the interval, leaves the default, and a distance of nan does not
  // stop the stamps.
  for (const Case& c : cases) {
    Env decal("KESTRELGRIND_DEV_DECAL", c.text);
    EffectsPtr fx = kinds_fx();
    auto w = fight_world();
    w->fighters[0].active = 1;
    int stamps = 0;
    for (uint64_t u = 0; u <= 60; ++u) {
      fx->update_count = u;
      fx_step_decals(*fx, *w);
      for (const FxDecal& d : fx->decals) stamps += d.frame == 0;
    }
    EXPECT_EQ(stamps, c.stamps) << c.text;
  }
}

// Update u draws model 1021 + u, so the 30 visible updates run through models 1021 to 1050. The
// 31st update finds no life left and frees the slot.
TEST(Decals, AnimationFramesScaleAndPerDrawParameters) {
  EffectsPtr fx = kinds_fx();
  auto w = fight_world();
  Mat4 m = kFxIdentity;
  m.m[12] = 1, m.m[13] = 2, m.m[14] = 3;
  fx_add_decal(*fx, m);
  std::vector<int32_t> models;
  for (int u = 0; u < 31; ++u) {
    fx_step_decals(*fx, *w);
    std::vector<DrawListEntry> items;
    fx_draw_decals(*fx, kFxIdentity, items);
    if (u == 30) {
      EXPECT_TRUE(items.empty()) << "free after 30 updates";
      EXPECT_EQ(fx->decals[0].remaining, 0);
      break;
    }
    ASSERT_EQ(items.size(), 1u);
    const Mat4 s = scene_matrix(items[0]);
    // The width grows from 0.1 towards 0.15 while the height stays at 0.2; at u = 29 it is about
    // 0.1483.
    const float scale = static_cast<float>(u) / 30.0f * 0.05f + 0.1f;
    EXPECT_FLOAT_EQ(s.m[0], scale) << u;
    EXPECT_FLOAT_EQ(s.m[5], 0.2f);
    EXPECT_EQ(items[0].list, 6);
    // The decal's own parameters start at element 5 of the item's extra values: the position with
    // z mirrored, and at x[4] the share of life left, 29/30 in the first update and 0 in the last.
    const float* x = items[0].extra + 5;
    EXPECT_EQ(x[0], 1.0f);
    EXPECT_EQ(x[2], -3.0f);
    EXPECT_FLOAT_EQ(x[4], static_cast<float>(29 - u) / 30.0f);
    models.push_back(model_of(items[0]));
  }
  EXPECT_EQ(models.front(), 1021);
  EXPECT_EQ(models.back(), 1050);
  EXPECT_NEAR(0.1f + 29.0f / 30.0f * 0.05f, 0.14833f, 1e-5f);
}

// The pool holds 20 and never replaces a live decal, so the x of 99 must not appear until a slot
// has expired.
TEST(Decals, TwentyLiveDecalsDropTheTwentyFirstUntilOneExpires) {
  EffectsPtr fx = kinds_fx();
  auto w = fight_world();
  for (int i = 0; i < 20; ++i) {
    Mat4 m = kFxIdentity;
    m.m[12] = static_cast<float>(i);
    fx_add_decal(*fx, m);
    // The step between the adds gives each decal a different age, so a single slot comes free
    // first.
    fx_step_decals(*fx, *w);  // one update apart
  }
  Mat4 extra = kFxIdentity;
  extra.m[12] = 99;
  fx_add_decal(*fx, extra);
  for (const FxDecal& d : fx->decals) EXPECT_NE(d.matrix.m[12], 99.0f);
  // Decal 0 has had 20 updates by now, and these 11 make 31, the one that frees it. Decal 1 has
  // had 30 and still holds its slot.
  for (int i = 0; i < 11; ++i) fx_step_decals(*fx, *w);  // decal 0 expires
  fx_add_decal(*fx, extra);
  EXPECT_EQ(fx->decals[0].matrix.m[12], 99.0f);
  EXPECT_EQ(fx->decals[0].remaining, 30);
}

// Ground marks on small grids whose class-0 triangles carry `word`: a floor
// at y 0 and a slope rising 1 in 2 towards world -z.
struct MarkCase {
  const char* name;
  bool slope;
  // The surface word decides whether a mark follows the triangle: 0x2000 is taken and tilts the
  // axes, while 0x100 leaves the mark upright.
  uint32_t word;
  double y, head;
  uint8_t on_ground;
  Vec3 x, up, z, t;  // the decal's axes and translation, scene coordinates
};

TEST(Decals, GroundMarksTakeTheSurfaceBelowTheMachine) {
  using stage_test::V;
  const float a = 0.4472136f, b = 0.8944272f;  // 1 / sqrt 5, 2 / sqrt 5
  const Vec3 ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};
  const Vec3 floor_x{0, 0, -1}, floor_z{1, 0, 0};  // the floor's c2 - c0 runs along scene -z
  // With radius 1 the centre O lies at y + 1, and each translation ends two units from the centre
  // used, against the up axis. The first case has O at 1 and ends at -1. The third has L at 0.1 -
  // 1 + 3 = 2.1, beyond the reach, so O at 1.1 is tried and gives -0.9. The slope case starts from
  // O (-2, 0, 2) in the scene and subtracts 2 x (0, b, a).
  const MarkCase cases[] = {
      // Grounded: the surface 1.0 below the body centre O (reach 1.2).
      {"grounded on the floor", false, 0x2000, 0, 2, 1, floor_x, ey, floor_z, {-3, -1, 4}},
      // Airborne: the upper sphere's centre L (y - 1 + head) is tried first.
      {"airborne, under L", false, 0x2000, 0.5, 1, 0, floor_x, ey, floor_z, {-3, -1.5f, 4}},
      {"airborne, L too high, under O", false, 0x2000, 0.1, 3, 0, floor_x, ey, floor_z, {-3, -0.9f, 4}},
      {"airborne over nothing: O", false, 0x2000, 5, 1, 0, ex, ey, ez, {-3, 4, 4}},
      // The slope's corners c0 (-8, -4, 8), c2 (-8, 4, -8) and normal
      // (0, 2, 1) / sqrt 5 in scene coordinates: x = (0, 1, -2) / sqrt 5,
      // z = (c2 - c0) x n = (1, 0, 0); O (-2, 0, -2) lies 0.894 above it.
      {"grounded on the slope", true, 0x2000, -1, 2, 1, {0, a, -b}, {0, b, a}, ex, {-2, -2 * b, 2 - 2 * a}},
      {"a slope of another kind: upright", true, 0x100, -1, 2, 1, ex, ey, ez, {-2, -2, 2}},
  };
  for (const MarkCase& c : cases) {
    EffectsPtr fx = kinds_fx();
    auto w = fight_world();
    const stage_test::TriangleSpec floor{V(-8, 0, -8), V(8, 0, -8), V(-8, 0, 8), V(0, 1, 0)};
    const stage_test::TriangleSpec slope{V(-8, -4, -8), V(8, -4, -8), V(-8, 4, 8), V(0, 0.8944272, -0.4472136)};
    auto data = std::make_shared<BattleData>();
    // The word goes to the grid as a whole and the grid holds one triangle, so a case can find
    // either that surface or nothing.
    data->collision = stage_test::small_grid({c.slope ? slope : floor}, {}, c.word);
    w->battle_data = data;
    Fighter& f = w->fighters[2];
    f.active = 1;
    f.ground_mark = 1;
    f.on_ground = c.on_ground;
    f.radius = 1 << 16;
    f.head = stage_test::F(c.head);
    // World z is mirrored in the scene, so -4 here is the 4 in the expected translations, and -2
    // on the slope gives 2.
    f.pos = c.slope ? V(-2, c.y, -2) : V(-3, c.y, -4);
    fx_step_decals(*fx, *w);
    EXPECT_EQ(live_decals(*fx), 1) << c.name;
    const Mat4& m = fx->decals[0].matrix;
    const Vec3 got[] = {fxv::column(m, 0), fxv::column(m, 1), fxv::column(m, 2), fxv::translation(m)};
    const Vec3 want[] = {c.x, c.up, c.z, c.t};
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(got[k].x, want[k].x, 1e-4f) << c.name << " column " << k;
      EXPECT_NEAR(got[k].y, want[k].y, 1e-4f) << c.name << " column " << k;
      EXPECT_NEAR(got[k].z, want[k].z, 1e-4f) << c.name << " column " << k;
    }
    EXPECT_EQ(fx->decals[0].frame, 0) << "aged in the update that stamped it";
  }
}

// All six fighters get the same state, so a case gives six marks or none. The first case has a
// BattleData without any grid, so a fight is needed for a mark but a surface is not.
TEST(Decals, OnlyActiveMarkingMachinesOfAFightStampGroundMarks) {
  struct Case {
    const char* name;
    uint8_t active, mark;
    bool battle_data;
    int live;
  } cases[] = {
      {"active, marking", 1, 1, true, 6},
      {"not marking", 1, 0, true, 0},
      {"not active", 0, 1, true, 0},
      {"no fight data", 1, 1, false, 0},
  };
  for (const Case& c : cases) {
    EffectsPtr fx = kinds_fx();
    auto w = fight_world();
    for (Fighter& f : w->fighters) f.active = c.active, f.ground_mark = c.mark;
    if (!c.battle_data) w->battle_data.reset();
    fx_step_decals(*fx, *w);
    EXPECT_EQ(live_decals(*fx), c.live) << c.name;
  }
}

// Life falls by 2 an update, so 40 lasts 20 updates. The piece is freed in the update that reaches
// 0, which leaves 19 that draw.
TEST(Debris, AFallingPieceFliesTwentyUpdates) {
  EffectsPtr fx = kinds_fx();
  FxDebris& p = fx->debris[7];
  p.life = 40;
  p.matrix.m[13] = 10.0f;
  float y = 10.0f, v = 0.0f;
  int drawn = 0;
  for (int u = 0; u < 25; ++u) {
    fx_step_debris(*fx);
    std::vector<DrawListEntry> items;
    fx_draw_debris(*fx, 0.5f, kFxIdentity, items);
    if (items.empty()) break;
    ++drawn;
    const float before = y;
    // The position moves by the speed before this update's fall is added. The piece therefore
    // stays at 10 in the first update and drops by about 0.0218 in the second; swapping these two
    // lines would put the expected height one update ahead.
    y += 2.0f * v;
    v -= 0.010888889f;
    EXPECT_FLOAT_EQ(p.matrix.m[13], y) << u;
    EXPECT_FLOAT_EQ(scene_matrix(items[0]).m[13], before + (y - before) * 0.5f);
    EXPECT_EQ(model_of(items[0]), 923);
    EXPECT_EQ(items[0].list, 2);
  }
  EXPECT_EQ(drawn, 19) << "the 20th update takes the last of its life";
  EXPECT_EQ(p.life, 0.0f);
}

// ---- bubbles (without the test switch; the switch has its own process) ----

TEST(Bubbles, AnchorsFollowEveryWorldStep) {
  EffectsPtr fx = kinds_fx();
  auto w = fight_world();
  w->battle_data.reset();  // tracked with or without a fight
  Fighter& f = w->fighters[2];
  f.active = 1;
  f.pos = {1 << 16, 2 << 16, 3 << 16};
  f.radius = 1 << 16;
  f.heading = 0x40000000;
  // The first track puts x = 1 in current and the second moves it to previous. The draw needs the
  // pair to interpolate, so the tracking has to run once for each world step.
  fx_track_fighter_positions(*fx, *w);
  f.pos.x = 3 << 16;
  fx_track_fighter_positions(*fx, *w);
  const FxBubble& b = fx->bubbles.columns[2];
  EXPECT_EQ(b.previous.x, 1.0f);
  EXPECT_EQ(b.current.x, 3.0f);
  EXPECT_EQ(b.current.z, -3.0f);
  EXPECT_FLOAT_EQ(b.size, 3.2f);
  // The turn is negated for the same reason as z: the scene mirrors that axis, which reverses the
  // sense of a rotation about y.
  EXPECT_FLOAT_EQ(b.turn, -fx_yaw_to_radians(0x40000000));
  f.active = 2;  // only exactly 1 counts as in play here
  fx_track_fighter_positions(*fx, *w);
  EXPECT_EQ(b.current.x, 0.0f);
}

// The machine is in play but not in the state that raises the bubbles, so its alpha only falls, by
// 0.03 an update. The fourth update would go below zero and is held at 0, which also hides the
// column.
TEST(Bubbles, ShallowMachinesFadeNothingAndThePhaseRests) {
  EffectsPtr fx = kinds_fx();
  auto w = fight_world();
  w->fighters[0].active = 1;
  w->fighters[0].combat.durability = 100;
  fx->bubbles.columns[0].alpha = 0.1f;
  for (int u = 0; u < 4; ++u) fx_step_bubbles(*fx, *w);  // 0.07, 0.04, 0.01, then out
  EXPECT_EQ(fx->bubbles.columns[0].alpha, 0.0f);
  EXPECT_EQ(fx->bubbles.columns[0].visible, 0);
  // Three visible updates at 0.02 each give 0.06. The update that hides the column does not
  // advance the phase, and the next three must leave both phase and scroll where they are.
  const float phase = fx->bubbles.phase[0], scroll = fx->bubbles.scroll;
  EXPECT_FLOAT_EQ(phase, 0.06f) << "three visible updates advanced it";
  for (int u = 0; u < 3; ++u) fx_step_bubbles(*fx, *w);
  EXPECT_EQ(fx->bubbles.phase[0], phase);
  EXPECT_EQ(fx->bubbles.scroll, scroll);
  std::vector<DrawListEntry> items;
  fx_draw_bubbles(*fx, 0.5f, kFxIdentity, items);
  EXPECT_TRUE(items.empty());
}

// ---- screen effects ----

std::vector<SpriteQuad> emit_one_view(EffectsSystem& fx, std::vector<TextureRef>& textures) {
  std::vector<SpriteQuad> out;
  // A null view means one view over the whole width; with a split screen the sprites are emitted
  // once for each view.
  fx_emit_screen_sprites(fx, out, textures, nullptr);
  return out;
}

// The arguments after the system are the row, the number of updates, the rows to slide each update
// and the list: 0 for tearing lines, 1 for static ones.
TEST(ScreenLines, ATearingLineSlidesDownAndFreesPastTheBottom) {
  EffectsPtr fx = kinds_fx(1);
  fx_screen_line_add(*fx, 300, 100, 3, 0);
  EXPECT_EQ(fx->screen_lines[0][0].row, 310.0f);
  std::vector<float> ys;
  for (int u = 0; u < 60; ++u) {
    fx_step_screen_sprites(*fx);
    if (fx->screen_sprites.empty()) break;
    ys.push_back(fx->screen_sprites[0].position[1]);
  }
  // A line is drawn before it slides, and its sprite sits 16 below its row. The row is 310 in the
  // first update and 448 in the 47th, which is still drawn; the next slide gives 451 and frees the
  // line, though it was given 100 updates.
  ASSERT_EQ(ys.size(), 47u) << "310 + 3 x 47 passes 448";
  EXPECT_EQ(ys[0], 326.0f);
  EXPECT_EQ(ys[1], 329.0f);
  EXPECT_EQ(fx->screen_lines[0][0].steps, 0) << "freed with steps left";
}

TEST(ScreenLines, SpriteFieldsAndTheStaticRowsFromTheRandomDraws) {
  EffectsPtr fx = kinds_fx(1);
  fx_screen_line_add(*fx, 100, 2, 0, 0);
  // Ten lines fill the static list. The two calls after this loop must change nothing: one finds
  // the list full and the other names a list that does not exist.
  for (int n = 0; n < 10; ++n) fx_screen_line_add(*fx, 50.0f + n, 1, 0, 1);
  fx_screen_line_add(*fx, 1, 1, 0, 1);  // the eleventh is dropped
  fx_screen_line_add(*fx, 1, 1, 0, 2);  // no third list
  // Copied before the step, so the test can repeat the same draws. The order is part of the check:
  // the tearing line's height first, then one draw for each static line in list order.
  uint32_t r = fx->random;
  fx_step_screen_sprites(*fx);
  ASSERT_EQ(fx->screen_sprites.size(), 11u);
  EXPECT_EQ(fx->screen_line_count, 11);
  const float tear = effects_random_float(r, 1.0f);
  const SpriteQuad& t = fx->screen_sprites[0];
  EXPECT_EQ(t.texture_ref, 547);
  EXPECT_EQ(t.uv0[1], std::trunc(110.0f + 21.0f));
  EXPECT_EQ(t.uv1[1], std::trunc(110.0f + 22.0f + tear));
  EXPECT_EQ(t.layer, 258u);
  EXPECT_EQ(t.flags, 0x1006u);
  EXPECT_FLOAT_EQ(t.pivot[1], (tear + 1.0f) * 0.5f);
  EXPECT_EQ(t.placement, 4);
  for (int n = 0; n < 10; ++n) {
    const int k = (static_cast<int>(effects_random_float(r, 8.0f)) + n) % 8;
    const SpriteQuad& q = fx->screen_sprites[static_cast<size_t>(1 + n)];
    EXPECT_EQ(q.texture_ref, 320);
    EXPECT_EQ(q.uv0[1], static_cast<float>(k)) << n;
    EXPECT_EQ(q.uv1[1], static_cast<float>(k + 1)) << n;
    EXPECT_EQ(q.colour, 0x80FFFFFFu);
    EXPECT_FLOAT_EQ(q.opacity, 0.8f);
    EXPECT_EQ(q.position[1], 50.0f + n + 10.0f + 16.0f);
  }
  fx_step_screen_sprites(*fx);
  EXPECT_EQ(fx->screen_line_count, 1) << "the static lines had one update each";
}

TEST(ScreenLines, OneViewSpansTheWidthAndOnlyTheSeatsSplitViewGetsThem) {
  EffectsPtr fx = kinds_fx(1);
  fx->dim_factor = 0.5f;
  fx->assets.screen_texture_a = 11;
  fx->assets.screen_texture_b = 12;
  fx_screen_line_add(*fx, 300, 5, 0, 0);
  fx_screen_line_add(*fx, 200, 5, 0, 1);
  fx_step_screen_sprites(*fx);
  std::vector<TextureRef> textures(3, TextureRef{5, 6, 7});
  const auto one = emit_one_view(*fx, textures);
  // The list grows until the highest reference used, 547, is a valid index. Entries the caller
  // already had are kept, the effect textures go to their fixed places, and the gaps between hold
  // -1.
  ASSERT_EQ(textures.size(), 548u);
  EXPECT_EQ(textures[0].texture, 5) << "entries of the caller kept";
  EXPECT_EQ(textures[547].texture, -2);
  EXPECT_EQ(textures[320].texture, 12);
  EXPECT_EQ(textures[293].texture, 11);
  EXPECT_EQ(textures[100].texture, -1);
  ASSERT_EQ(one.size(), 2u);
  for (const SpriteQuad& q : one) {
    EXPECT_EQ(q.position[0], 0.0f);
    EXPECT_EQ(q.size[0], 640.0f);
    EXPECT_EQ(q.flags & 0x10000000u, 0x10000000u);
  }
  EXPECT_EQ(one[0].uv0[0], 0.0f);
  EXPECT_EQ(one[0].uv1[0], 640.0f);
  EXPECT_EQ(one[0].opacity, 1.0f) << "the scene grab is not dimmed";
  // The static line's opacity of 0.8 times the dim factor of 0.5.
  EXPECT_FLOAT_EQ(one[1].opacity, 0.4f);
  EXPECT_EQ(one[1].order, 1);

  FxScreenView left, right;
  left.view = 0;
  right.view = 1;
  // The view is the right half of the screen, at half scale. The safe rectangle is relative to the
  // view's own rectangle, so its left edge of 32 lies at 352 on the whole screen.
  const float safe[4] = {32, 16, 288, 224}, rect[4] = {320, 0, 320, 240};
  std::copy(safe, safe + 4, right.safe_rect);
  std::copy(rect, rect + 4, right.rect);
  right.own_seat = true;
  std::vector<SpriteQuad> split;
  fx_emit_screen_sprites(*fx, split, textures, &left);
  // The left view is not the own seat of the interference, so it gets none of the lines, not even
  // a part of them.
  EXPECT_TRUE(split.empty());
  fx_emit_screen_sprites(*fx, split, textures, &right);
  ASSERT_EQ(split.size(), 2u);
  const SpriteQuad& tear = split[0];
  const SpriteQuad& src = fx->screen_sprites[0];
  EXPECT_EQ(tear.view, 1);
  // Maps the 448 rows of the safe area to 224: the source at 326 becomes (326 - 16) x 0.5 + 16 =
  // 171.
  EXPECT_FLOAT_EQ(tear.position[1], (src.position[1] - 16.0f) * 224.0f / 448.0f + 16.0f);
  EXPECT_FLOAT_EQ(tear.size[0], 576.0f * 0.5f);
  EXPECT_FLOAT_EQ(tear.size[1], std::max(1.0f, src.size[1] * 0.5f));
  EXPECT_FLOAT_EQ(tear.uv0[0], 320.0f + 320.0f / 576.0f * (32.0f - 32.0f));
  EXPECT_FLOAT_EQ(tear.uv1[1], 0.0f + 240.0f / 448.0f * (src.uv1[1] - 16.0f));
  EXPECT_EQ(split[1].size[1], 1.0f) << "a line keeps at least one row";
}

// The flare rig: the sun straight ahead at depth 0.5 on stage 0.
void flare_rig(EffectsSystem& fx, float depth = 0.5f) {
  // Each cell is left, top, right and bottom in the flare texture. Cell 3 is 32 wide and the
  // others 64, so a sprite's size shows which cell it took.
  fx.table.flare_cells[0] = {0, 0, 64, 64};
  fx.table.flare_cells[1] = {64, 0, 128, 64};
  fx.table.flare_cells[2] = {0, 64, 64, 128};
  fx.table.flare_cells[3] = {64, 64, 96, 96};
  // Given with length 2, while the depth named above is the 0.5 of the view scaling; the length of
  // the direction must not reach the result.
  fx.light_direction = {0, 0, 2};
  fx.view_matrix = mat4_scaling(1, 1, depth);
  fx.depth_probe = 1.0f;  // the sky
}

// The glow's alpha of the last update, or -1 without flare sprites.
int glow_alpha(const EffectsSystem& fx) {
  // The screen lines come first in screen_sprites and the flare follows, its glow leading, so the
  // line count is the glow's index. A list no longer than that count has no flare.
  if (fx.screen_sprites.size() <= static_cast<size_t>(fx.screen_line_count)) return -1;
  return static_cast<int>(fx.screen_sprites[static_cast<size_t>(fx.screen_line_count)].colour >> 24);
}

// The target alpha is 255 times the depth, cut to 127 at depth 0.5, and the step is a fifth of it,
// 25. The glow climbs from 25 to 125 and is then held at 127.
TEST(LensFlare, FadesInAfterTwoClearUpdatesAndOutOnceOccluded) {
  EffectsPtr fx = kinds_fx(0);
  flare_rig(*fx);
  std::string timeline;
  auto update = [&] {
    fx_step_screen_sprites(*fx);
    const int a = glow_alpha(*fx);
    timeline += (timeline.empty() ? "" : " ") + (a < 0 ? std::string("-") : std::to_string(a));
  };
  for (int u = 0; u < 9; ++u) update();
  timeline += " |";
  fx->depth_probe = 0.5f;  // the scene now covers the sun
  for (int u = 0; u < 7; ++u) update();
  std::printf("flare: %s\n", timeline.c_str());
  // Two clear updates pass before the flare starts. Once the sun is covered it stays a further
  // update at 127, then loses 25 an update; 27 goes straight to 0, as the 2 left over is less than
  // a step. The sprites are gone one update later.
  EXPECT_EQ(timeline, "- - 25 50 75 100 125 127 127 | 127 102 77 52 27 0 -");
  EXPECT_EQ(fx->lens_flare.state, 0);
  EXPECT_EQ(fx->lens_flare.probe[0], 288.0f);
  EXPECT_EQ(fx->lens_flare.probe[1], 224.0f);
}

TEST(LensFlare, SpritesOfTheGlowRingHaloAndPieces) {
  EffectsPtr fx = kinds_fx(0);
  flare_rig(*fx, 1.0f);
  // Cells -1 and 12 are outside the four cells filled in above, so those two rows are skipped and
  // the piece after them still appears.
  fx->table.flare_pieces = {{3, 0.5f, 2.0f, 0x102030u}, {-1, 0, 1, 0}, {12, 0, 1, 0}, {2, 1.0f, 1.0f, 0xFFu}};
  // Starting in state 1 with the same previous state skips the two waiting updates and the fade,
  // so a single step gives the full alpha of 255 at depth 1.
  fx->lens_flare.state = fx->lens_flare.previous_state = 1;
  fx->lens_flare.visible = 1;
  fx_step_screen_sprites(*fx);
  ASSERT_EQ(fx->screen_sprites.size(), 5u) << "glow, ring, halo and the two pieces whose cell is in the table";
  const SpriteQuad& glow = fx->screen_sprites[0];
  // The sun at the view centre less the safe-area origin: (288, 224); d = 0.
  EXPECT_EQ(glow.texture_ref, 293);
  EXPECT_EQ(glow.colour, 0xFFFFFFFFu);
  EXPECT_EQ(glow.size[0], 640.0f);
  EXPECT_EQ(glow.position[0], 288.0f - 320.0f);
  EXPECT_EQ(glow.flags, 29u);
  EXPECT_EQ(fx->screen_sprites[1].position[0], 288.0f - 64.0f);
  EXPECT_EQ(fx->screen_sprites[1].flags, 21u);
  EXPECT_EQ(fx->screen_sprites[2].size[0], 64.0f * 5.0f);
  const SpriteQuad& piece = fx->screen_sprites[3];
  EXPECT_EQ(piece.colour, 0xFF102030u);
  // Cell 3 is 32 wide, and the row's scale of 2 makes it 64; half of that is the 32 taken off the
  // position below.
  EXPECT_EQ(piece.size[0], 64.0f);
  // D = 2 x ((320 - 32, 240 - 16) - sun) = 0 here: the piece sits on the sun.
  EXPECT_EQ(piece.position[0], 288.0f - 32.0f);
  EXPECT_EQ(fx->screen_sprites[4].colour, 0xFF0000FFu);
}

// Stages without a flare return before touching its state, so the 1 set here survives. On stage 2,
// which has one, a sun too far from the centre clears the state in one update although the alpha
// is still 200.
TEST(LensFlare, StagesWithoutAFlareAndAFarSun) {
  for (int32_t stage : {4, 1, 3}) {
    EffectsPtr fx = kinds_fx(stage);
    flare_rig(*fx, 1.0f);
    fx->lens_flare.state = fx->lens_flare.previous_state = 1;
    fx_step_screen_sprites(*fx);
    EXPECT_TRUE(fx->screen_sprites.empty()) << stage;
    EXPECT_EQ(fx->lens_flare.state, 1) << "left untouched";
  }
  EffectsPtr fx = kinds_fx(2);
  flare_rig(*fx, 1.0f);
  fx->lens_flare.state = fx->lens_flare.previous_state = 1;
  fx->lens_flare.alpha = fx->lens_flare.target = 200;
  // The x scale of 10 turns the direction into (6, 0, 0.8): the depth stays inside 0 to 1, so the
  // distance is computed, and x alone carries it past the limit.
  fx->view_matrix = mat4_scaling(10, 1, 1);
  fx->light_direction = {0.6f, 0.0f, 0.8f};  // far to the side: d above 2.5
  fx_step_screen_sprites(*fx);
  EXPECT_GT(fx->lens_flare.distance, 2.5f);
  EXPECT_TRUE(fx->screen_sprites.empty());
  EXPECT_EQ(fx->lens_flare.state, 0) << "off at once, no fade";
  // Behind the eye: v.z outside 0..1 keeps the last distance's decision.
  fx->light_direction = {0, 0, -1};
  fx_step_screen_sprites(*fx);
  EXPECT_EQ(fx->lens_flare.state, 0);
}

// Both cases would go wrong in plain unsigned arithmetic. A step of 51 taken from alpha 20 would
// wrap to a huge value, and a target of 2 gives a step of 2 / 5 = 0, with which the fade would
// never end.
TEST(LensFlare, AFadeOutEndsWhenTheTargetRoseOrIsTiny) {
  struct Case {
    float depth;
    uint32_t alpha;
  } cases[] = {{1.0f, 20}, {0.01f, 2}};  // step 51 above alpha 20; target 2 gives step 0 without the floor
  for (const Case& c : cases) {
    EffectsPtr fx = kinds_fx(0);
    flare_rig(*fx, c.depth);
    fx->depth_probe = 0.5f;
    LensFlare& f = fx->lens_flare;
    f.state = f.previous_state = 3;
    f.alpha = c.alpha;
    int updates = 0;
    // The limit of 10 updates turns a fade that never ends into a failed expectation instead of a
    // hanging test.
    while (f.state == 3 && updates < 10) {
      fx_step_screen_sprites(*fx);
      ++updates;
      EXPECT_LE(f.alpha, 255u);
    }
    EXPECT_EQ(f.state, 0) << c.depth;
    EXPECT_EQ(f.alpha, 0u);
    EXPECT_LE(updates, 2) << c.depth;
  }
}

TEST(ScreenSeat, TheSwitchOverridesThePopupSeat) {
  auto w = fight_world();
  w->fighters[2].seat = 3;
  EffectsPtr fx = kinds_fx();
  fx_step_screen_seat(*fx, *w);
  EXPECT_EQ(fx->interference_seat, -1);
  // The event names fighter 2, and the step stores that fighter's seat, 3, not the fighter's
  // index.
  world_push_combat_event(*w, kEventPopup, 2, 0, FixedVec3{}, 0, FixedVec3{}, 0, 0);
  fx_step_screen_seat(*fx, *w);
  EXPECT_EQ(fx->interference_seat, 3);
  w->combat.event_count = 0;
  fx_step_screen_seat(*fx, *w);
  EXPECT_EQ(fx->interference_seat, 3) << "the last popup's seat stays";
  struct Case {
    const char* text;
    int32_t seat;
  } cases[] = {{"-1,45,8,1,1", 1}, {"-1,45,8,1", 3}, {"5,45,8,1,1", 3}, {"-1,45,8,1,x", 3}, {"-1,45,8,1,-1", -1}};
  // The fifth field of the switch is the seat, and it may be -1. Without it, with text in its
  // place or with 5 as the first field, the popup's seat applies. The cases share one system, so
  // the return to 3 after the first case shows that the switch does not overwrite the remembered
  // seat.
  for (const Case& c : cases) {
    Env env("KESTRELGRIND_FX", c.text);
    fx_step_screen_seat(*fx, *w);
    EXPECT_EQ(fx->interference_seat, c.seat) << c.text;
  }
}

}  // namespace effects_kinds_test
