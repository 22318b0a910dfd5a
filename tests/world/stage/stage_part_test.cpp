// The stage part: placement, doors and hit phases, flashes and shakes, the
// supply craft's run and the crates, and the fallbacks for bad lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "src/world/random_table.h"
#include "src/world/stage/contact.h"
#include "src/world/stage/prop_tests.h"
#include "src/world/stage/push_out.h"
#include "src/world/stage/stage_part.h"
#include "src/world/stage/supply.h"
#include "tests/fixtures/rand_table_fixture.h"
#include "tests/world/stage/stage_fixtures.h"

namespace stage_part_test {

using namespace stage_test;

PropPlacement row_at(double x, int32_t gate = -1, int32_t shape = 0) {
  PropPlacement r;
  r.pos = V(x, 1, 0);
  r.cell[0] = r.pos.x / F(15);
  r.shape = shape;
  r.gate = gate;
  return r;
}

struct Stage : ::testing::Test {
  static void SetUpTestSuite() { load_random_table(fixtures::rand_table_text()); }
  StageProps table;
  std::unique_ptr<StagePart> stage = std::make_unique<StagePart>();
  int32_t random = 0;
  int64_t step = 0;

  void init(const StageSetup& setup = {}) { world_init_stage(*stage, &table, setup, random); }
  void run(int n, const BattleCollision* grid = nullptr) {
    for (int i = 0; i < n; ++i) world_stage_step(*stage, random, step++, grid);
  }
};

TEST_F(Stage, RowsObjectsAndShapes) {
  std::vector<PropPlacement> rows;
  for (int i = 0; i < 120; ++i) rows.push_back(row_at(i, i < 5 ? 0 : -1, i == 7 ? -1 : 0));
  table = small_table(rows, 2);
  init();
  EXPECT_EQ(stage->present, 1);
  EXPECT_EQ(stage->prop_count, 100);        // rows 0 to 99 only
  const int32_t objects[4] = {0, 1, 2, 3};  // the fifth gated row is no object
  for (int n = 0; n < 4; ++n) EXPECT_EQ(stage->objects[n], objects[n]);
  EXPECT_EQ(stage->props[4].gated, 1);
  // Shape -1: kind 8, no shape, never hit.
  const StageProp& bare = stage->props[7];
  EXPECT_EQ(bare.kind, 8);
  EXPECT_EQ(bare.shape[0].normal.y, 0);
  PropHit hit;
  EXPECT_FALSE(world_segment_vs_prop(bare, V(7, 5, 0), V(7, -5, 0), true, hit));
  // A cube placed at x 1: its top face, normal up, is hit from above.
  ASSERT_TRUE(world_segment_vs_prop(stage->props[1], V(1, 5, 0), V(1, -5, 0), false, hit));
  EXPECT_NEAR(hit.point.y, F(2.05), 2);
  EXPECT_EQ(stage->props[1].shape[hit.triangle].normal.y, kFixedOne);
}

TEST_F(Stage, SegmentsVersusProps) {
  table = small_table({row_at(0)}, 2);
  init();
  const StageProp& cube = stage->props[0];
  PropHit hit;
  // Starting 1.5 inside: the test starts 2.0 back and still meets the face.
  ASSERT_TRUE(world_segment_vs_prop(cube, V(0.5, 1, 0), V(-5, 1, 0), false, hit));
  EXPECT_NEAR(hit.point.x, F(1.05), 2);
  // An open door still blocks segments; a gone prop doesn't.
  stage->props[0].flags = kPropOpen;
  EXPECT_TRUE(world_segment_vs_prop(cube, V(5, 1, 0), V(-5, 1, 0), false, hit));
  EXPECT_FALSE(world_props_segment_blocked(*stage, V(5, 1, 0), V(-5, 1, 0)));
  stage->props[0].flags = kPropGone;
  EXPECT_FALSE(world_segment_vs_prop(cube, V(5, 1, 0), V(-5, 1, 0), false, hit));
  // A long segment whose 15.0 samples never come within a cell of the prop.
  stage->props[0].flags = 0;
  EXPECT_FALSE(world_segment_vs_prop(cube, V(100, 1, 60), V(-100, 1, 60), true, hit));
  EXPECT_TRUE(world_segment_vs_prop(cube, V(100, 1, 0), V(-100, 1, 0), true, hit));
}

bool same_hit(bool a, const PropHit& x, bool b, const PropHit& y) {
  return a == b && (!a || (x.point.x == y.point.x && x.point.y == y.point.y && x.point.z == y.point.z &&
                           x.triangle == y.triangle && x.distance == y.distance));
}

// The prepared segment and shape give the plain test's answers, hit for hit,
// at the edges of the grown outline: each sweep moves a segment that hits
// through the cube's centre line sideways, finds where the plain test stops
// hitting, and compares both tests unit by unit across that edge: from
// above, slanting, grazing, along a side and leaving, short and 80 long.
TEST_F(Stage, PreparedPropTestsMatchThePlainOne) {
  table = small_table({row_at(0)}, 2);
  init();
  const StageProp& cube = stage->props[0];
  PreparedShape shape;
  struct Sweep {
    FixedVec3 from, to, step;  // the segment moved by step
  } sweeps[] = {
      {V(0, 5, 0), V(0, -5, 0), {1, 0, 0}},
      {V(0, 3, 0), V(0, 0, 0), {0, 0, -1}},
      {V(0.5, 4, 0.3), V(0, 1.5, 0.3), {1, 0, 0}},
      {V(40, 1, 0.5), V(-40, 1, 0.5), {0, 1, 0}},
      {V(0, 1, 30), V(0, 1, -30), {-1, 0, 0}},
      // Leaving past the top corner: only the start extended 2.0 back meets
      // the side face, beside which the segment itself never comes.
      {V(0.85, 2.3, 0), V(0.35, 3.3, 0), {0, 1, 0}},
  };
  auto moved = [](const FixedVec3& p, const FixedVec3& d, int32_t k) {
    return FixedVec3{p.x + d.x * k, p.y + d.y * k, p.z + d.z * k};
  };
  for (const Sweep& w : sweeps) {
    PropHit hit;
    int32_t in = 0, out = F(3);
    ASSERT_TRUE(world_segment_vs_prop(cube, w.from, w.to, false, hit));
    ASSERT_FALSE(world_segment_vs_prop(cube, moved(w.from, w.step, out), moved(w.to, w.step, out), false, hit));
    while (out - in > 1) {
      const int32_t m = in + (out - in) / 2;
      (world_segment_vs_prop(cube, moved(w.from, w.step, m), moved(w.to, w.step, m), false, hit) ? in : out) = m;
    }
    int hits = 0;
    for (int32_t k = in - 200; k <= in + 200; ++k) {
      const FixedVec3 p0 = moved(w.from, w.step, k), p1 = moved(w.to, w.step, k);
      PropHit plain, prepared;
      const bool a = world_segment_vs_prop(cube, p0, p1, false, plain);
      const bool b = world_segment_vs_prop(cube, world_prop_segment(p0, p1), shape, false, prepared);
      ASSERT_TRUE(same_hit(a, plain, b, prepared)) << "sweep from " << w.from.x << "," << w.from.y << " k " << k;
      hits += a;
    }
    EXPECT_GT(hits, 100);
    EXPECT_LT(hits, 301);
  }
}

// A row of twelve tiles of one facing, each 0.4 square and 0.5 apart: the
// prepared shape's union over a facing must hold every tile, and a segment
// dropped on any of them hits it as the plain test does.
TEST_F(Stage, PreparedPropTestsMatchThePlainOneOnEveryTile) {
  StageProp row;
  for (int k = 0; k < 12; ++k) {
    const double x = 0.5 * k;
    row.shape[k] = {V(x, 1, 0), V(x, 1, 0.4), V(x + 0.4, 1, 0), {0, kFixedOne, 0}};
  }
  PreparedShape shape;
  int hits = 0;
  for (int32_t x = F(-0.2); x <= F(6.2); x += 97) {
    const FixedVec3 p0{x, F(3), F(0.1)}, p1{x, F(-1), F(0.1)};
    PropHit plain, prepared;
    const bool a = world_segment_vs_prop(row, p0, p1, false, plain);
    const bool b = world_segment_vs_prop(row, world_prop_segment(p0, p1), shape, false, prepared);
    ASSERT_TRUE(same_hit(a, plain, b, prepared)) << "x " << x;
    hits += a;
  }
  EXPECT_GT(hits, 3000);  // the tiles and their margins, about 0.9 of 12 x 0.4 in 97ths
}

// The solid-prop contact tests with prepared shapes give the plain tests'
// answers and leave the body as they do: bodies of two sizes moved across a
// cube from every side (through faces, grazing edges and corners, resting on
// or beside it), with one set of shapes serving every test as a step's does.
TEST_F(Stage, PreparedPropContactMatchesThePlainOne) {
  table = small_table({row_at(0)}, 2);
  init();
  const BattleCollision grid = small_grid({}, {});
  PreparedShape shapes[kStagePropCount];
  const FixedVec3 moves[] = {V(0, -2, 0),        V(-2.4, 0, 0),      V(0, 0, 1.6),
                             V(-1.3, -1.3, 1.3), V(0.7, -1.9, -0.4), V(0, 0, 0)};
  uint32_t seen = 0;
  int swept = 0;
  for (const Fixed r : {F(0.5), F(1)}) {
    for (int x = -12; x <= 12; ++x) {
      for (int y = -4; y <= 16; ++y) {
        for (int z = -12; z <= 12; z += 3) {
          for (const FixedVec3& m : moves) {
            const FixedVec3 prev{F(0.25 * x) + 7 * x, F(1 + 0.25 * y) - 5 * y, F(0.25 * z) + 3 * z};
            const FixedVec3 pos{prev.x + m.x, prev.y + m.y, prev.z + m.z};
            ContactBody plain{pos, prev, {m.x, m.y, m.z}, r, 6554}, prepared = plain;
            // Each test from a door at rest: a touch starts it opening.
            stage->props[0].flags = 0;
            stage->props[0].phase = kPhaseRest;
            const uint32_t a = world_props_push_body(*stage, grid, plain);
            stage->props[0].flags = 0;
            stage->props[0].phase = kPhaseRest;
            const uint32_t b = world_props_push_body(*stage, grid, prepared, shapes);
            ASSERT_EQ(a, b) << x << " " << y << " " << z;
            ASSERT_EQ(std::memcmp(&plain, &prepared, sizeof plain), 0) << x << " " << y << " " << z;
            ASSERT_EQ(world_props_segment_blocked(*stage, prev, pos),
                      world_props_segment_blocked(*stage, prev, pos, shapes));
            seen |= a;
            swept += (a & kContactSwept) != 0;
          }
        }
      }
    }
  }
  EXPECT_EQ(seen & (kContactSwept | kContactFace | kContactEdge | kContactVertex),
            uint32_t{kContactSwept | kContactFace | kContactEdge | kContactVertex});
  EXPECT_GT(swept, 50);
}

// The near walk's cell bound: samples 15.0 apart at x -5 and 10 both fall in
// cell 0, so a prop whose cell is one away on an axis is still tested (and
// the segment, which crosses its shape, hits); two away it isn't.
TEST_F(Stage, SegmentThatJustReachesThePropsCellStillHits) {
  table = small_table({row_at(0)}, 2);
  init();
  StageProp& cube = stage->props[0];
  const FixedVec3 p0 = V(-5, 1, 0), p1 = V(16, 1, 0);
  const struct {
    int axis;
    int32_t cell;
    bool hits;
  } cases[] = {{0, 1, true}, {0, -1, true}, {0, 2, false}, {0, -2, false},
               {2, 1, true}, {2, -1, true}, {2, 2, false}, {1, -2, false}};
  for (const auto& c : cases) {
    cube.cell[0] = cube.cell[1] = cube.cell[2] = 0;
    cube.cell[c.axis] = c.cell;
    PreparedShape shape;
    PropHit plain, prepared;
    EXPECT_EQ(world_segment_vs_prop(cube, p0, p1, false, plain), c.hits) << c.axis << " " << c.cell;
    EXPECT_EQ(world_segment_vs_prop(cube, world_prop_segment(p0, p1), shape, false, prepared), c.hits);
    if (c.hits) {
      EXPECT_NEAR(plain.point.x, F(-1.05), 2);
    }
    EXPECT_TRUE(same_hit(c.hits, plain, c.hits, prepared));
  }
}

TEST_F(Stage, HitPhasesByKind) {
  struct Case {
    int32_t kind;
    uint8_t phase, stops;
    int32_t score;
    uint8_t rest_phase;  // after 400 steps
    uint32_t rest_flags;
  } cases[] = {
      {0, 1, 1, 10, kPhaseStill, kPropBroken},
      {1, 3, 1, 20, kPhaseRest, kPropBroken},
      {2, 5, 1, 30, kPhaseRest, kPropGone | kPropGoneToo},
      {4, 5, 1, 50, kPhaseRest, kPropGone | kPropGoneToo},
      {5, 6, 0, 60, kPhaseRest, kPropGone | kPropGoneToo},
      {6, 0, 0, 70, kPhaseRest, kPropHit},  // a door isn't changed by hits
      {7, 10, 1, 80, kPhaseRest, kPropGone | kPropBroken},
      {8, 11, 0, 0, kPhaseStill, kPropHit},
  };
  for (const Case& c : cases) {
    table = small_table({row_at(0)}, c.kind);
    init();
    uint8_t stops = 9;
    EXPECT_EQ(world_prop_shot(*stage, 0, stops), c.score) << c.kind;
    EXPECT_EQ(stops, c.stops) << c.kind;
    EXPECT_EQ(stage->props[0].phase, c.phase) << c.kind;
    if (c.phase != 0) {
      EXPECT_EQ(world_prop_shot(*stage, 0, stops), 0) << c.kind;  // already in its hit phase
      EXPECT_EQ(stops, 0);
    }
    run(400);
    EXPECT_EQ(stage->props[0].phase, c.rest_phase) << c.kind;
    EXPECT_EQ(stage->props[0].flags, c.rest_flags) << c.kind;
  }
  // Kind 1 disappears on the second hit.
  table = small_table({row_at(0)}, 1);
  init();
  world_prop_hit(*stage, 0);
  run(400);
  world_prop_hit(*stage, 0);
  run(3);
  EXPECT_TRUE(stage->props[0].flags & kPropGone);
}

// A door pair: row 0 without a gate, row 1 with one (the stage object).
struct Doors : Stage {
  void SetUp() override {
    table = small_table({row_at(0), row_at(3, 0)}, kPropKindDoor);
    init();
  }
  const StageProp& half(int i) const { return stage->props[i]; }
};

TEST_F(Doors, OpenOver61HoldTo300CloseOver60) {
  ASSERT_EQ(stage->objects[0], 1);
  ASSERT_TRUE(world_trigger_stage_object(*stage, 0));
  EXPECT_FALSE(world_stage_object_idle(*stage, 0));
  run(1);  // phase 7 opens the pair
  ASSERT_EQ(half(0).phase, kPhaseDoorOpen);
  ASSERT_EQ(half(1).phase, kPhaseDoorOpen);
  int opening = -1, open_at = -1, held = 0;
  for (int s = 1; half(1).phase == kPhaseDoorOpen && s < 400; ++s) {
    run(1);
    if (opening < 0 && half(1).timer > 60) opening = s;
    if (open_at < 0 && (half(1).flags & kPropOpen)) open_at = s;
    held = s;
  }
  EXPECT_EQ(opening, 61);  // timer 0 to 60 swinging
  EXPECT_EQ(held, 301);    // until the timer reaches 300
  EXPECT_EQ(half(1).swing, 38011);
  EXPECT_EQ(open_at, 40);  // passable once the timer passed 38
  EXPECT_EQ(half(1).phase, kPhaseDoorClose);
  EXPECT_EQ(half(0).phase, kPhaseDoorClose);
  EXPECT_EQ(half(0).swing, -38011);  // the halves swing opposite ways
  int closing = 0;
  while (half(1).phase == kPhaseDoorClose && closing < 100) run(1), ++closing;
  EXPECT_EQ(closing, 61);  // 60 steps of swing, then at rest
  EXPECT_EQ(half(1).swing, 0);
  EXPECT_EQ(half(1).flags, 0u);
  EXPECT_TRUE(world_stage_object_idle(*stage, 0));
  EXPECT_EQ(half(1).xform.rot.m[0][0], half(1).placement.rot.m[0][0]);
}

TEST_F(Doors, TriggerAndCloseRules) {
  StageProp& door = stage->props[1];
  door.phase = kPhaseDoorClose;
  door.timer = 20;
  ASSERT_TRUE(world_trigger_stage_object(*stage, 0));  // reopens from where it is
  EXPECT_EQ(door.timer, 40);
  EXPECT_EQ(door.phase, kPhaseDoorStart);
  door.phase = kPhaseDoorOpen;
  EXPECT_FALSE(world_trigger_stage_object(*stage, 0));
  EXPECT_FALSE(world_trigger_stage_object(*stage, 1));  // no such object
  EXPECT_TRUE(world_stage_object_idle(*stage, 4));
  door.timer = 59;
  EXPECT_FALSE(world_close_stage_object(*stage, 0));
  door.timer = 60;
  ASSERT_TRUE(world_close_stage_object(*stage, 0));
  for (int i : {0, 1}) {
    EXPECT_EQ(half(i).phase, kPhaseDoorClose);
    EXPECT_EQ(half(i).flags & 0x1080u, 0x1080u);
    EXPECT_EQ(half(i).timer, 0);
  }
}

TEST_F(Doors, TouchedDoorsNeedATriggerWhenTheDayAsks) {
  StageSetup setup;
  setup.doors_need_trigger = 1;
  init(setup);
  stage->props[1].phase = kPhaseDoorStart;  // a touch starts phase 7
  run(1);
  EXPECT_EQ(half(1).phase, kPhaseRest);
  ASSERT_TRUE(world_trigger_stage_object(*stage, 0));
  run(1);
  EXPECT_EQ(half(1).phase, kPhaseDoorOpen);
}

TEST_F(Stage, ADoorWithoutAPartnerMovesAlone) {
  table = small_table({row_at(0, 0)}, kPropKindDoor);  // gated in slot 0
  init();
  ASSERT_TRUE(world_trigger_stage_object(*stage, 0));
  run(400);
  EXPECT_EQ(stage->props[0].phase, kPhaseRest);
  EXPECT_EQ(stage->prop_count, 1);
}

TEST_F(Stage, FlashesAndShakesOnEvenSteps) {
  table = small_table({}, 0);
  StageSetup setup;
  setup.no_craft = 1;
  init(setup);
  stage->hurt_flashes = 15;
  stage->shake_steps = 2;
  int flashes = 0;
  for (int s = 0; s < 40; ++s) {
    stage->event_count = 0;
    const int32_t before = random;
    run(1);
    for (int e = 0; e < stage->event_count; ++e) {
      const StageEvent& ev = stage->events[e];
      ASSERT_EQ(ev.kind, kStageLightFlash);
      EXPECT_GE(ev.a, 1);
      EXPECT_LE(ev.a, 30);
      EXPECT_EQ(ev.b, e % 2);
      ++flashes;
    }
    if (s % 2) {
      EXPECT_EQ(random, before) << s;  // odd steps draw nothing
    }
  }
  EXPECT_EQ(flashes, 30);
  EXPECT_EQ(stage->shake[0], 0);
  EXPECT_EQ(stage->shake_steps, 0);
}

// ---- the supply craft ----

struct Craft : Stage {
  void SetUp() override {
    table = small_table({}, 0, 8);
    table.route_choices[0] = RouteChoice{0, 8, 1, 2, 5, F(-1)};
    init();
  }
};

TEST_F(Craft, ARunDropsThreeCratesAndStartsAnother) {
  std::vector<int32_t> states{stage->craft.state};
  int hatch_steps = 0, first_land = -1;
  std::vector<int> drops;
  for (int s = 0; s < 4000 && states.size() < 7; ++s) {
    int32_t before[3];
    for (int k = 0; k < 3; ++k) before[k] = stage->crates[k].state;
    const int32_t hatch = stage->craft.hatch_phase;
    run(1);
    if (hatch == 1) ++hatch_steps;
    for (int k = 0; k < 3; ++k) {
      const SupplyCrate& c = stage->crates[k];
      if (before[k] == kCrateAboard && c.state == kCrateFalling) drops.push_back(s);
      if (before[k] == kCrateFalling && c.state == kCrateLanded && first_land < 0) first_land = s;
      // Collect landed crates at once so that the run can end.
      if (c.state == kCrateLanded) {
        ContactBody b{c.pos, c.pos, {}, F(1), 0};
        world_supply_contact(*stage, b, c.pos.y, F(1), 1);
        EXPECT_EQ(c.state, kCrateGone);
      }
    }
    if (stage->craft.state != states.back()) states.push_back(stage->craft.state);
  }
  const std::vector<int32_t> want{kCraftArriving, kCraftFlying,  kCraftIngress, kCraftHovering,
                                  kCraftFlying,   kCraftRunOver, kCraftArriving};
  EXPECT_EQ(states, want);
  EXPECT_EQ(hatch_steps, 54);
  ASSERT_EQ(drops.size(), 3u);
  EXPECT_EQ(drops[1] - drops[0], 100);
  EXPECT_EQ(drops[2] - drops[1], 100);
  EXPECT_GE(first_land, 0);
}

TEST_F(Craft, CratesRestAtHeightPlusOneAndExpire) {
  int s = 0;
  while (stage->crates[0].state != kCrateLanded && s < 2000) run(1), ++s;
  ASSERT_EQ(stage->crates[0].state, kCrateLanded);
  EXPECT_EQ(stage->crates[0].pos.y, 0);  // height -1.0 + 1.0
  int ground = 0;
  while (stage->crates[0].state == kCrateLanded && ground < 3000) run(1), ++ground;
  EXPECT_EQ(ground, kCrateGroundSteps + 1);
  EXPECT_EQ(stage->crates[0].state, kCrateExpiring);
}

TEST_F(Craft, ShotDownItFallsAtMost1002Steps) {
  run(10);
  ASSERT_TRUE(world_shoot_craft(*stage));
  EXPECT_FALSE(world_shoot_craft(*stage));
  EXPECT_EQ(stage->craft.vel.y, -9830);
  int falling = 0;
  while (stage->craft.state == kCraftFalling && falling < 2000) run(1), ++falling;
  EXPECT_EQ(falling, 1002);
  EXPECT_EQ(stage->craft.state, kCraftArriving);  // every crate aboard: a new run at once

  // Over the fixture floor it crashes on the way down.
  init();
  run(10);
  ASSERT_TRUE(world_shoot_craft(*stage));
  falling = 0;
  bool crashed = false;
  Fixed crash_y = 0;
  while (stage->craft.state == kCraftFalling && falling < 2000) {
    stage->event_count = 0;
    run(1, &fixture_grid());
    ++falling;
    for (int e = 0; e < stage->event_count; ++e) {
      const StageEvent& ev = stage->events[e];
      if (ev.kind != kStageStopCue || ev.a != 1 || ev.b != 47) continue;
      crashed = true;
      crash_y = ev.pos.y;
    }
  }
  EXPECT_TRUE(crashed);
  EXPECT_LT(falling, 1002);
  EXPECT_LT(crash_y, F(3));  // the 3.0 probe reached the floor
}

// ---- bad lookups and tables that never end ----

TEST_F(Stage, BadLookupsFallBack) {
  table = small_table({row_at(0)}, 2);
  for (int32_t selector : {-1, 8}) {
    StageSetup setup;
    setup.selector = selector;
    const int32_t before = random;
    init(setup);
    EXPECT_EQ(stage->prop_count, 0) << selector;
    EXPECT_EQ(stage->craft.state, kCraftNone) << selector;
    EXPECT_EQ(random, before) << selector;
  }
  // A route choice beyond the 31 rows uses the selector's row.
  table.route_counts[0] = 100;
  table.route_choices[0].route = 0;
  random = 0;  // entry 1 is 32767: choice 99, row 792
  init();
  EXPECT_EQ(stage->craft.state, kCraftArriving);
  EXPECT_EQ(stage->craft.route, 0);
  // A route without segments starts no craft.
  table.routes.push_back({});
  table.route_choices[0].route = 1;
  table.route_counts[0] = 1;
  init();
  EXPECT_EQ(stage->craft.state, kCraftNone);
  // A negative tournament reads weight row 0.
  table.route_choices[0].route = 0;
  PickupWeights top;
  top.w[9] = F(1);
  table.pickup_weights = {top, PickupWeights{}};
  StageSetup setup;
  setup.tournament = -3;
  init(setup);
  for (const SupplyCrate& c : stage->crates) EXPECT_EQ(c.kind, 9);
}

struct ConstantTable : Stage {
  static void SetUpTestSuite() { load_random_table(fixtures::rand_table_text_constant(3000)); }
  static void TearDownTestSuite() { load_random_table(fixtures::rand_table_text()); }
};

TEST_F(ConstantTable, TheCrateScatterStopsWhenItsDrawsComeRound) {
  table = fixture_props();
  StageSetup setup;
  setup.selector = 6;
  init(setup);
  // One route draw, three kinds, then 2,047 scatter attempts of two draws.
  EXPECT_EQ(random, 4);
  EXPECT_EQ(stage->prop_count, 8);  // rows 0 to 7, no crates
  setup.no_supplies = 1;
  random = 0;
  init(setup);
  EXPECT_EQ(random, 4);
  EXPECT_EQ(stage->prop_count, 8);
}

TEST_F(ConstantTable, TheCrateRuleRedrawStopsAfter2047Draws) {
  table = small_table({}, 0);  // weights 0.1 each: every draw gives kind 0
  StageSetup setup;
  setup.crate_rule = 1;
  init(setup);
  EXPECT_EQ(random, (1 + 3 * 2047) % 2047);
  for (const SupplyCrate& c : stage->crates) EXPECT_EQ(c.kind, 0);
}

// The data folder's own table gives the scatter its eighty distinct cells.
TEST_F(Stage, SelectorSixScattersCratesOnOuterCells) {
  table = fixture_props();
  StageSetup setup;
  setup.selector = 6;
  init(setup);
  const int32_t n1 = stage->prop_count - 8;
  EXPECT_GE(n1, 10 + 2);  // c + 10 and a second layer of (c + 10) / 5
  EXPECT_LE(stage->prop_count, kStagePropCount);
  for (int i = 8; i < stage->prop_count; ++i) {
    EXPECT_GE(stage->props[i].model, 1170);
    EXPECT_LE(stage->props[i].model, 1173);
    const int32_t cx = stage->props[i].home.x / F(5), cz = -stage->props[i].home.z / F(5);
    EXPECT_FALSE(cx >= -1 && cx <= 1 && cz >= -1 && cz <= 1) << i;
    EXPECT_EQ(stage->props[i].cell[0], stage->props[i].home.x / F(15));
  }
  // The second layer stands 5.0 above the first.
  EXPECT_EQ(stage->props[stage->prop_count - 1].home.y, F(5));
  EXPECT_EQ(stage->props[8].home.y, 0);
}

}  // namespace stage_part_test
