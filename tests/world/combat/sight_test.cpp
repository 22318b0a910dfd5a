// Fighter sight on hand-placed fighters: the viewer at the origin looking
// down +z, the others placed by their target points; no battle data, so
// nothing is occluded. Expected values are worked from the projection by hand.
#include "src/world/combat/sight.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/world/fighter.h"
#include "src/world/queries.h"
#include "src/world/world.h"

namespace sight_test {

// Runs the sight update for fighter 0 and reads back its HUD: per-fighter sight entries, the
// ordered seen list and the reticle target. A Scene builds the world with one fighter per given
// point. The tests then change teams, match membership, camouflage or life and run
// world_update_sight again on the same world, so a later expectation rests on the changes made
// before it. The last test checks the angle conversion alone.
constexpr Fixed k1 = kFixedOne;

struct Scene {
  std::unique_ptr<World> w = std::make_unique<World>();
  // Fighter 0 views; fighters 1..n stand at the given target points.
  explicit Scene(const std::vector<FixedVec3>& others) {
    // The bound is inclusive because the viewer takes index 0, so others[0] belongs to fighter 1
    // and n points make n + 1 fighters.
    for (int i = 0; i <= static_cast<int>(others.size()); ++i) {
      Fighter& f = w->fighters[i];
      f.active = 1;
      f.slot = i;
      f.radius = 0;
      f.camera.camera_eye = {};
      f.camera.camera_target = {0, 0, k1};
      f.camera.camera_up = {0, k1, 0};
      if (i > 0) f.combat.target_point = others[static_cast<size_t>(i - 1)];
      // The slot number serves as the team number, so no two fighters start as teammates and a
      // test has to pair them itself.
      team(i, static_cast<int16_t>(i));
    }
    w->fighters[0].combat.lock_box_a[0] = w->fighters[0].combat.lock_box_a[1] = k1 / 10;
  }
  void team(int i, int16_t t) { const_cast<RosterEntry&>(world_rumble_entrant(*w, i)).pilot.team = t; }
  FighterHud& hud() { return w->huds[0]; }
  std::vector<int32_t> seen() { return {hud().seen, hud().seen + hud().seen_count}; }
};

TEST(Sight, TargetOnTheCameraAxisIsCentredAndUnderTheReticle) {
  Scene s({{0, 0, 10 * k1}});
  world_update_sight(*s.w);
  const SightEntry& e = s.hud().sight[1];
  EXPECT_EQ(e.distance, 10 * k1);
  EXPECT_EQ(e.screen_x, 0);
  EXPECT_EQ(e.screen_y, 0);
  EXPECT_EQ(e.on_screen, 1);
  EXPECT_EQ(e.depth, 64881);  // (10.0 - 0.1) / 10.0 = 0.99, 64,880.64 rounded
  EXPECT_EQ(s.w->fighters[0].aim_point.z, 64 * k1);
  EXPECT_EQ(s.hud().reticle_target, 1);
  EXPECT_EQ(s.w->huds[1].aimed_at_by[0], 1) << "fighter 0 aims at fighter 1";
  EXPECT_EQ(s.hud().aimed_at_by[1], 0);
}

TEST(Sight, TargetBehindIsOffScreenAtHalfATurn) {
  Scene s({{0, 0, -10 * k1}});
  world_update_sight(*s.w);
  const SightEntry& e = s.hud().sight[1];
  EXPECT_EQ(e.depth, -k1);
  EXPECT_EQ(e.screen_x, 0);
  EXPECT_EQ(e.on_screen, 0);
  // Pi in 16.16 is 205,887.4. Straight behind, half a turn either way is the same direction, so
  // the sign is left open.
  EXPECT_EQ(std::abs(e.yaw), 205887);
  EXPECT_EQ(s.hud().reticle_target, -1);
}

TEST(Sight, ReticleReachEndsAt75) {
  // The limit is exclusive: 75.0 misses and one raw unit less still hits.
  for (auto [z, target] : {std::pair{75 * k1, -1}, {75 * k1 - 1, 1}}) {
    Scene s({{0, 0, z}});
    world_update_sight(*s.w);
    EXPECT_EQ(s.hud().reticle_target, target) << z;
  }
}

TEST(Sight, OneBubblePassOverTheSeenList) {
  struct Case {
    std::vector<Fixed> distances;
    std::vector<int32_t> seen;
  };
  // One pass moves the farthest to the end but need not sort the rest: 30, 20, 10 becomes 20, 30,
  // 10 and then 20, 10, 30, which is fighters 2, 3, 1.
  const Case cases[] = {{{30, 10, 20}, {2, 3, 1}}, {{30, 20, 10}, {2, 3, 1}}, {{10, 20, 30}, {1, 2, 3}}};
  for (const Case& c : cases) {
    std::vector<FixedVec3> at;
    for (Fixed d : c.distances) at.push_back({0, 0, d * k1});
    Scene s(at);
    world_update_sight(*s.w);
    EXPECT_EQ(s.seen(), c.seen);
  }
}

TEST(Sight, TeammatesAndFightersOutOfTheMatchAreNotListed) {
  Scene s({{0, 0, 10 * k1}, {0, 0, 20 * k1}, {0, 0, 30 * k1}});
  s.team(2, 0);  // the viewer's team
  world_update_sight(*s.w);
  EXPECT_EQ(s.seen(), (std::vector<int32_t>{1, 3}));
  s.team(0, -1);  // a viewer without a team sees everybody
  world_update_sight(*s.w);
  EXPECT_EQ(s.seen(), (std::vector<int32_t>{1, 2, 3}));
  s.w->vs.enabled = 1;
  s.w->vs.in_play[1] = s.w->vs.in_play[3] = 1;
  // Cleared so that the distance checked below must come from this update and not from the two
  // before it.
  s.hud().sight[2] = SightEntry{};
  world_update_sight(*s.w);
  EXPECT_EQ(s.seen(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(s.hud().sight[2].distance, 20 * k1) << "an unlisted fighter's entry is still filled";
}

TEST(Sight, CamouflagedOrDeadFightersAreNotTargeted) {
  Scene s({{0, 0, 10 * k1}, {0, 0, 12 * k1}});
  s.w->fighters[1].camo.camo_state = 4;
  world_update_sight(*s.w);
  EXPECT_EQ(s.hud().reticle_target, 2);
  s.w->fighters[2].combat.alive = 0;
  world_update_sight(*s.w);
  EXPECT_EQ(s.hud().reticle_target, -1);
  // Camouflage takes fighter 1 from the reticle but not from the list; death takes fighter 2 from
  // both.
  EXPECT_EQ(s.seen(), std::vector<int32_t>{1});
}

TEST(Sight, RadiansRoundHalvesAwayFromZero) {
  EXPECT_EQ(sim_sight_radians(kQuarterTurn), 102944);
  EXPECT_EQ(sim_sight_radians(0u - kQuarterTurn), -102944);
  // The angle is read as signed, so exactly half a turn comes out as minus pi.
  EXPECT_EQ(sim_sight_radians(0x80000000u), -205887);
}

}  // namespace sight_test
