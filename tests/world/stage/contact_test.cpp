// The fighter contact step on the fixture grid: bodies dropped and driven
// into the wall at full speed, the speed limits, the props, the craft and
// the crates.
#include <gtest/gtest.h>

#include <memory>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/stage.h"
#include "src/world/stage/contact.h"
#include "src/world/stage/push_out.h"
#include "src/world/stage/stage_part.h"
#include "src/world/stage/supply.h"
#include "tests/fixtures/fight_tables.h"
#include "tests/world/stage/stage_fixtures.h"

namespace contact_test {

using namespace stage_test;

struct Contact : ::testing::Test {
  BattleData data;
  std::unique_ptr<StagePart> stage = std::make_unique<StagePart>();
  void SetUp() override {
    data.collision = fixture_grid();
    stage->setup.no_supplies = 1;
  }
  static Fighter fighter(double radius, const FixedVec3& pos, uint8_t on_ground) {
    Fighter f;
    f.radius = F(radius);
    f.head = F(2 * radius + 1);
    f.pos = pos;
    f.on_ground = on_ground;
    return f;
  }
};

TEST_F(Contact, DroppedBodiesStandExactlyOnTheFloor) {
  for (double radius : {0.5, 1.0}) {
    for (int k = 0; k < 40; ++k) {
      const double start = 0.25 + 0.61 * k;  // up to 24.0, through layers 0 to 3
      Fighter f = fighter(radius, V(5, start, 3), 0);
      int steps = 0;
      for (; steps < 40 && f.on_ground == 0; ++steps) {
        f.vel = {0, -F(2.5), 0};
        fighter_contact_step(f, data, *stage);
        ASSERT_GE(f.pos.y, 0) << radius << " from " << start << " step " << steps;
      }
      EXPECT_EQ(f.pos.y, 0) << radius << " from " << start;
      EXPECT_EQ(f.on_ground, 1) << radius << " from " << start;
      EXPECT_EQ(f.vel.y, 0);
      EXPECT_TRUE(f.contact & fixtures::kGridFloorWord) << radius << " from " << start;
    }
  }
}

TEST_F(Contact, BodiesDrivenIntoTheWallNeverPassIt) {
  const Fixed plane = F(-9.9);
  for (double radius : {0.5, 1.0}) {
    for (int k = 0; k < 40; ++k) {
      const double start = -9.9 + radius + 0.05 + 0.37 * k;
      Fighter f = fighter(radius, V(start, 0, 0), 1);
      for (int step = 0; step < 20; ++step) {
        f.vel = {-F(2.5), 0, 0};
        fighter_contact_step(f, data, *stage);
        ASSERT_GT(f.pos.x, plane) << radius << " from " << start << " step " << step;
        ASSERT_EQ(f.pos.y, 0) << radius << " from " << start << " step " << step;
      }
      // Resting against the face, at most the 0.1 wall clearance off it.
      EXPECT_GE(f.pos.x, plane + f.radius - 2) << radius << " from " << start;
      EXPECT_LE(f.pos.x, plane + f.radius + F(0.1) + F(2.5)) << radius << " from " << start;
    }
  }
}

TEST_F(Contact, StandingStillAndTheSpeedLimits) {
  Fighter still = fighter(1, V(0, 0, 0), 1);
  EXPECT_EQ(fighter_contact_step(still, data, *stage), 0);
  EXPECT_EQ(still.on_ground, 1);
  EXPECT_EQ(still.vel.y, 0);
  EXPECT_EQ(still.prev_vel.y, -446);

  // High in the empty top layer: nothing touches the body.
  Fighter fast = fighter(1, V(0, 26, 0), 0);
  fast.vel = {F(3), 0, 0};
  fighter_contact_step(fast, data, *stage);
  EXPECT_EQ(fast.prev_vel.x, F(3));
  EXPECT_EQ(fast.prev_vel.y, -446);
  EXPECT_NEAR(fast.vel_copy.x, F(2.5), 1);
  EXPECT_NEAR(fast.pos.x, F(2.5), 1);
  EXPECT_EQ(fast.on_ground, 0);

  for (int32_t thrust : {-3, 3}) {
    Fighter f = fighter(1, V(0, 26, 0), 0);
    f.thrust = {thrust, 0, 0};
    fighter_contact_step(f, data, *stage);
    EXPECT_EQ(f.pos.x, thrust < 0 ? -2 : 2);  // an odd half rounds away from zero
  }
}

TEST_F(Contact, GroundAllowanceIsTheSpeed) {
  // Walking off the slope's top edge at x 36 (height 4): the floor 4.0 below
  // is beyond the allowance and the probe, so the fighter leaves the ground.
  Fighter f = fighter(0.5, V(35.5, 3.875, 0), 1);
  f.vel = {F(1), 0, 0};
  fighter_contact_step(f, data, *stage);
  EXPECT_EQ(f.on_ground, 0);
  // Walking down the slope, the allowance keeps the fighter on it.
  Fighter down = fighter(0.5, V(30, 2.5, 0), 1);
  down.vel = {-F(1), 0, 0};
  fighter_contact_step(down, data, *stage);
  EXPECT_EQ(down.on_ground, 1);
  // Feet on the slope at x 29, lifted slightly as the face pass sets the
  // sphere's distance along the tilted normal.
  EXPECT_GE(down.pos.y, F(2.25));
  EXPECT_LE(down.pos.y, F(2.27));
}

// One cube prop of half-size 1 at `pos`.
struct Props : Contact {
  StageProps table;
  void place(int32_t kind, const FixedVec3& pos, int32_t gate = -1) {
    PropPlacement row;
    row.pos = pos;
    for (int a = 0; a < 3; ++a) row.cell[a] = (&pos.x)[a] / F(15);
    row.gate = gate;
    table = small_table({row}, kind);
    stage->table = &table;
    stage->present = 1;
    world_place_prop(*stage, row, table.selectors[0]);
  }
};

TEST_F(Props, ShapesPushTouchedDoorsOpenAndOpenDoorsPass) {
  place(kPropKindDoor, V(0, 1, 0));
  Fighter f = fighter(0.5, V(1.3, 0, 0), 1);  // the body overlaps the cube's +x face
  fighter_contact_step(f, data, *stage);
  EXPECT_TRUE(f.contact & kContactProp);
  EXPECT_NEAR(f.pos.x, F(1.6), 2);  // a wall face: radius + 0.1 out
  StageProp& door = stage->props[0];
  EXPECT_EQ(door.phase, kPhaseDoorStart);
  EXPECT_TRUE(door.flags & kPropTouched);

  // Open: the body walks through, untouched.
  door.flags = kPropOpen;
  door.phase = kPhaseDoorOpen;
  Fighter through = fighter(0.5, V(1.3, 0, 0), 1);
  fighter_contact_step(through, data, *stage);
  EXPECT_FALSE(through.contact & kContactProp);
  EXPECT_EQ(through.pos.x, F(1.3));

  // Held shut: the touch keeps 0x02 and 0x1000 and doesn't reopen it.
  door.flags = kPropHeldShut;
  door.phase = kPhaseRest;
  Fighter held = fighter(0.5, V(1.3, 0, 0), 1);
  fighter_contact_step(held, data, *stage);
  EXPECT_EQ(door.flags, kPropHeldShut | kPropTouched);
  EXPECT_EQ(door.phase, kPhaseRest);
}

TEST_F(Props, ASegmentIntoAShapePutsTheFighterBack) {
  place(2, V(0, 1, 0));
  // Fast enough to jump over the face pass: the swept pass or the segment
  // test must stop it outside.
  Fighter f = fighter(0.25, V(3, 0.5, 0), 0);
  f.vel = {-F(2.5), 0, 0};
  fighter_contact_step(f, data, *stage);
  EXPECT_GE(f.pos.x, F(1));
}

struct Supplies : Contact {
  StageProps table = small_table({}, 0);
  void SetUp() override {
    Contact::SetUp();
    stage->setup.no_supplies = 0;
    stage->table = &table;
    SupplyCrate& c = stage->crates[1];
    c.state = kCrateLanded;
    c.pos = V(5, 0.5, 0);
    c.kind = 7;
  }
};

TEST_F(Supplies, LivingFightersCollectCratesTheDeadPassThrough) {
  Fighter dead = fighter(1, V(5, 0, 0), 1);
  dead.combat.alive = 0;
  fighter_contact_step(dead, data, *stage);
  EXPECT_EQ(dead.crate_kinds[1], -1);
  EXPECT_EQ(stage->crates[1].state, kCrateLanded);

  Fighter f = fighter(1, V(5, 0, 0), 1);
  fighter_contact_step(f, data, *stage);
  EXPECT_TRUE(f.contact & kContactCrate);
  EXPECT_EQ(f.crate_kinds[0], -1);
  EXPECT_EQ(f.crate_kinds[1], 7);
  EXPECT_EQ(f.crate_positions[1].x, F(5));
  EXPECT_EQ(stage->crates[1].state, kCrateGone);
  EXPECT_EQ(stage->crates[1].timer, kCrateGroundSteps);

  stage->crates[1].state = kCrateLanded;
  stage->setup.no_supplies = 1;
  Fighter ignored = fighter(1, V(5, 0, 0), 1);
  fighter_contact_step(ignored, data, *stage);
  EXPECT_EQ(ignored.crate_kinds[1], -1);
}

TEST_F(Supplies, TheCraftPushesAsideOrCarries) {
  SupplyCraft& c = stage->craft;
  c.state = kCraftFlying;
  c.centre = V(0, 10, 0);
  c.vel = V(0.1, 0, 0);
  // From the side: pushed out to radius + 3.0 from the centre, even dead.
  ContactBody side{V(2, 10, 0), V(2, 10, 0), {}, F(1), 0};
  SupplyContact s = world_supply_contact(*stage, side, F(10), F(1), 0);
  EXPECT_EQ(s.flags, uint32_t{kContactCraft});
  EXPECT_NEAR(side.pos.x, F(4), 1);
  // From above: stands on top and rides along.
  ContactBody top{V(0.5, 11.5, 0), V(0.5, 12, 0), {}, F(1), 0};
  s = world_supply_contact(*stage, top, F(12), F(1), 1);
  EXPECT_EQ(s.flags, uint32_t{kContactCraft} | uint32_t{kContactFloor});
  EXPECT_EQ(top.pos.x, F(0.6));
  EXPECT_EQ(top.pos.y, F(12));
  c.state = kCraftRunOver;  // not solid once the run is over
  ContactBody gone{V(2, 10, 0), V(2, 10, 0), {}, F(1), 0};
  EXPECT_EQ(world_supply_contact(*stage, gone, F(10), F(1), 1).flags, 0u);
}

}  // namespace contact_test
