#include "src/world/ai/ai_targeting.h"

#include <gtest/gtest.h>

#include "src/world/ai/ai_helpers.h"
#include "tests/world/ai/ai_fight.h"

using ai_test::Fight;

// Thresholds and chances below come from tests/world/ai/ai_aim_values.py:
// "last pass" is the largest table value for which a chance holds.

namespace ai_targeting_test {

constexpr Fixed kOne = 0x10000;

// Fighter v active and alive, seated (seat >= 0) or computer-driven (-1),
// seen by fighter 0 straight ahead at distance d.
void add_seen(Fight& t, int v, int32_t seat, Fixed d = 10 * kOne) {
  Fighter& f = t.f(v);
  f.active = 1;
  f.seat = seat;
  f.slot = v;
  f.combat.alive = 1;
  f.combat.durability = f.combat.durability_max = 100;
  FighterHud& hud = t.w->huds[0];
  hud.seen[hud.seen_count++] = v;
  hud.sight[v] = SightEntry{};
  hud.sight[v].distance = d;
  hud.sight[v].on_screen = 1;
}

// A fighter at level L after reset, reckless redraw pushed off.
void reset(Fight& t, int32_t level) {
  sim_ai_reset(*t.w, 0, level, 0);
  t.ai().reckless_count = 10;
  t.w->huds[0].reticle_target = -1;
}

void select(Fight& t) {
  AiContext c = t.ctx();
  sim_ai_select_target(c);
}

TEST(AiSelectTarget, RecklessRedrawEvery31Thinks) {
  Fight t;
  sim_ai_reset(*t.w, 0, 0, 0);  // reckless_count 0: the first think redraws
  const struct {
    int32_t value;
    bool reckless;
  } cases[] = {{661, true}, {662, false}};  // chance (1, 99)
  for (const auto& k : cases) {
    t.ai().reckless_count = 0;
    t.next_value(k.value);
    const int32_t before = t.w->random;
    select(t);
    EXPECT_EQ(t.w->random, before + 1);
    EXPECT_EQ((t.ai().flags & 2) != 0, k.reckless) << k.value;
    EXPECT_EQ(t.ai().reckless_count, 30);
  }
  const int32_t before = t.w->random;
  for (int k = 0; k < 30; ++k) select(t);  // 30 .. 0 without a draw
  EXPECT_EQ(t.w->random, before);
  EXPECT_EQ(t.ai().reckless_count, 0);
}

TEST(AiSelectTarget, FirstPassTakesReticleComputerOrFirstAcceptedSeat) {
  // Seen: 1 computer not under the reticle, 2 computer under it, 3 and 4
  // seated: the pass takes 2, goes on and ends on 3.
  Fight t;
  reset(t, 0);
  for (int v : {1, 2}) add_seen(t, v, -1);
  for (int v : {3, 4}) add_seen(t, v, 0);
  t.w->huds[0].reticle_target = 2;
  select(t);
  EXPECT_EQ(t.ai().target, 3);
  EXPECT_EQ(t.ai().sight_target, 3);

  // Without the seated ones the reticle's computer fighter is the choice;
  // one at 100.0 or beyond is no candidate at all.
  Fight u;
  reset(u, 0);
  add_seen(u, 1, 0, 100 * kOne);
  add_seen(u, 2, -1);
  u.w->huds[0].reticle_target = 2;
  select(u);
  EXPECT_EQ(u.ai().target, 2);
}

TEST(AiSelectTarget, SecondPassRedrawsTheSeatedCandidates) {
  // Two camouflaged seated fighters 4.0 away fail their chances (16, 99) in
  // the first pass and pass them in the second; a computer fighter off the
  // reticle is never taken. With a target held the last accepted wins,
  // without one the first.
  for (int32_t held : {-1, 5}) {
    Fight t;
    reset(t, 0);
    t.ai().reckless_count = 1;  // reaches 0 this think: camouflage may be seen
    add_seen(t, 3, -1, 4 * kOne);
    for (int v : {1, 2}) {
      add_seen(t, v, 0, 4 * kOne);
      t.f(v).camo.camo_state = 1;
    }
    t.ai().target = held;
    const int32_t values[4] = {5627, 5627, 5626, 0};
    for (int k = 0; k < 4; ++k) t.next_value(values[k], k);
    const int32_t before = t.w->random;
    select(t);
    EXPECT_EQ(t.w->random - before, 4);
    EXPECT_EQ(t.ai().target, held >= 0 ? 2 : 1) << held;
  }
  // Only computer fighters off the reticle: nobody.
  Fight t;
  reset(t, 0);
  for (int v : {1, 2}) add_seen(t, v, -1);
  select(t);
  EXPECT_EQ(t.ai().target, -1);
}

TEST(AiSelectTarget, MemoryStampAndFallback) {
  // The stamp keeps the target held when a candidate is taken:
  // (L + 127)^3 / 100000 thinks, less the think's own decrement.
  const struct {
    int32_t level;
    int16_t steps;
  } cases[] = {{0, 19}, {99, 114}, {50, 54}};
  for (const auto& k : cases) {
    Fight t;
    reset(t, k.level);
    add_seen(t, 3, 0);
    t.ai().target = 4;
    select(t);
    EXPECT_EQ(t.ai().target, 3);
    EXPECT_EQ(t.ai().memory_target, 4);
    EXPECT_EQ(t.ai().memory_steps, k.steps) << k.level;
  }

  // No candidate: while the memory lasts the remembered fighter comes back
  // if alive; a dead one leaves no target but keeps the memory.
  Fight t;
  reset(t, 0);
  add_seen(t, 3, 0, 200 * kOne);  // too far to be a candidate
  t.ai().memory_target = 3;
  t.ai().memory_steps = 5;
  select(t);
  EXPECT_EQ(t.ai().target, 3);
  EXPECT_EQ(t.ai().memory_steps, 4);
  t.f(3).combat.alive = 0;
  select(t);
  EXPECT_EQ(t.ai().target, -1);
  EXPECT_EQ(t.ai().memory_target, 3);
  t.ai().memory_steps = 0;
  select(t);
  EXPECT_EQ(t.ai().target, -1);
  EXPECT_EQ(t.ai().memory_target, -1);
  EXPECT_EQ(t.ai().memory_steps, -1);
}

TEST(AiSelectTarget, OutOfRangeRecordFieldsReadAsNone) {
  Fight t;
  reset(t, 0);
  t.ai().target = 77;  // stamps nothing
  t.ai().memory_target = 9;
  t.ai().memory_steps = 3;
  add_seen(t, 3, 0);
  FighterHud& hud = t.w->huds[0];
  for (int k = 0; k < 6; ++k) hud.seen[k] = k == 2 ? 3 : 100 + k;
  hud.seen_count = 40;  // reads as six
  t.w->random = 0;
  select(t);
  EXPECT_EQ(t.ai().target, 3);
  EXPECT_EQ(t.ai().memory_target, 9);  // no valid target was held to stamp
  hud.seen_count = 0;
  t.ai().target = 77;
  select(t);
  EXPECT_EQ(t.ai().target, -1);
  EXPECT_EQ(t.ai().sight_target, -1);
}

TEST(AiAcceptCandidate, ViewLimitsCamouflageAndChances) {
  // Level 0: view limits 34315 both ways. Rows give the sight entry, the
  // candidate's camouflage and firing, the reckless state and the draws.
  struct Case {
    const char* name;
    Fixed yaw, pitch, distance;
    uint8_t occluded;
    int32_t camo_state;
    bool firing;
    uint32_t flags;
    int16_t reckless_count;
    int32_t value;
    bool accepted;
    int draws;
  };
  const Case cases[] = {
      {"plain", 34314, -34314, 50 * kOne, 0, 11, false, 0, 5, 0, true, 0},
      {"yaw limit", -34315, 0, 50 * kOne, 0, 11, false, 0, 5, 0, false, 0},
      {"pitch limit", 0, 34315, 50 * kOne, 0, 11, false, 0, 5, 0, false, 0},
      {"occluded", 0, 0, 50 * kOne, 1, 11, false, 0, 5, 0, false, 0},
      {"camouflaged, reckless", 0, 0, 50 * kOne, 0, 2, false, 2, 5, 0, true, 0},
      {"camouflaged, count running", 0, 0, 1 * kOne, 0, 2, true, 0, 5, 0, false, 0},
      {"camouflaged, close, chance holds", 0, 0, 0x4FFFF, 0, 3, false, 0, 0, 5626, true, 1},
      {"camouflaged, close, chance fails, idle", 0, 0, 0x4FFFF, 0, 3, false, 0, 0, 5627, false, 1},
      {"camouflaged, far, firing", 0, 0, 0x50000, 0, 1, true, 0, 0, 10591, true, 1},
      {"camouflaged, far, firing, fails", 0, 0, 0x50000, 0, 4, true, 0, 0, 10592, false, 1},
      {"camouflaged, far, idle", 0, 0, 0x50000, 0, 4, false, 0, 0, 0, false, 0},
      {"camouflage stopping counts as none", 0, 0, 50 * kOne, 0, 5, false, 0, 5, 0, true, 0},
  };
  for (const Case& k : cases) {
    Fight t;
    sim_ai_reset(*t.w, 0, 0, 0);
    add_seen(t, 1, 0);
    t.ai().flags = k.flags;
    t.ai().reckless_count = k.reckless_count;
    t.f(1).camo.camo_state = k.camo_state;
    t.f(1).combat.triggers[3].raising = k.firing ? 1 : 0;
    SightEntry e;
    e.yaw = k.yaw;
    e.pitch = k.pitch;
    e.distance = k.distance;
    e.occluded = k.occluded;
    t.next_value(k.value);
    AiContext c = t.ctx();
    const int32_t before = t.w->random;
    EXPECT_EQ(sim_ai_accept_candidate(c, 1, e), k.accepted) << k.name;
    EXPECT_EQ(t.w->random - before, k.draws) << k.name;
  }
}

TEST(AiSelectTarget, HitBackEntersCombat) {
  // Fighter 2 hit fighter 0 this step; no candidate. Class -1 attackers need
  // no chance; the hit-back holds with chance (L + 127, 255).
  struct Case {
    const char* name;
    int32_t level;
    int32_t step;      // the AI step (15 wander_upd skips the check)
    int32_t camo;      // the attacker's camouflage state
    int32_t value;     // the hit-back chance's draw
    uint32_t special;  // crate run bit
    int32_t crate_kind;
    int32_t target;
    int draws;
  };
  const Case cases[] = {
      {"holds", 0, 3, 11, 16448, 0, 0, 2, 1},
      {"chance fails", 0, 3, 11, 16449, 0, 0, -1, 1},
      {"camouflaged attacker: chance (10, 255)", 0, 3, 1, 1413, 0, 0, 2, 1},
      {"camouflaged attacker fails", 0, 3, 1, 1414, 0, 0, -1, 1},
      {"crate run to a kind 5 crate", 0, 3, 11, 0, 4, 5, -1, 1},
      {"crate run to a kind 3 crate", 0, 3, 11, 0, 4, 3, 2, 1},
      {"wander_upd", 0, 15, 11, 0, 0, 0, -1, 0},
  };
  for (const Case& k : cases) {
    Fight t;
    reset(t, k.level);
    t.f(2).active = 1;
    t.f(2).combat.alive = 1;
    t.f(2).camo.camo_state = k.camo;
    t.w->step = 40;
    t.f().combat.last_hit_step[2] = 38;
    t.f().combat.last_hit_step[1] = 37;  // too long ago
    t.ai().step = static_cast<uint8_t>(k.step);
    t.ai().special = k.special | 0x18;
    t.ai().crate = 1;
    t.w->stage.crates[1].kind = k.crate_kind;
    t.ai().rk_timer = 7;
    t.next_value(k.value);
    const int32_t before = t.w->random;
    select(t);
    SCOPED_TRACE(k.name);
    EXPECT_EQ(t.ai().target, k.target);
    EXPECT_EQ(t.w->random - before, k.draws);
    if (k.target >= 0) {
      EXPECT_EQ(t.ai().state, 3);
      EXPECT_EQ(t.ai().step, 6);
      EXPECT_EQ(t.ai().memory_target, 2);
      EXPECT_EQ(t.ai().memory_steps, 60 - 1);
      EXPECT_EQ(t.ai().special, k.special & ~0x1Eu);
      EXPECT_EQ(t.ai().rk_timer, 240);
    } else {
      EXPECT_EQ(t.ai().rk_timer, 7);
    }
  }
  // An attacker whose slot is no longer active is no hit-back.
  Fight t;
  reset(t, 0);
  t.w->step = 40;
  t.f().combat.last_hit_step[4] = 40;
  select(t);
  EXPECT_EQ(t.ai().target, -1);
}

TEST(AiSelectTarget, HitBackMemoryByLevel) {
  const struct {
    int32_t level;
    int16_t steps;
  } cases[] = {{50, 210 - 1}, {99, 357 - 1}, {-99, -237 - 1}};
  for (const auto& k : cases) {
    Fight t;
    reset(t, k.level);
    t.f(1).active = 1;
    t.w->step = 40;
    t.f().combat.last_hit_step[1] = 40;
    t.next_value(0);
    select(t);
    EXPECT_EQ(t.ai().target, 1) << k.level;
    EXPECT_EQ(t.ai().memory_steps, k.steps) << k.level;
  }
}

TEST(AiSelectTarget, BehindBySignedHeadingDifference) {
  // 46341 is about 0.707 in 16.16 radians; the two headings are read as
  // radians in -pi..pi before the 32-bit difference.
  const struct {
    Angle own, theirs;
    int32_t behind;
  } cases[] = {
      {0, 0, 3},
      {0, 0x3FFFFFFF, 0},
      {0x40000000, 0, 3},           // a negative difference
      {0, 0x1C000000, 3},           // 45038
      {0, 0x1D000000, 0},           // 46646
      {0x80000000, 0x7FFFFFFF, 0},  // -205887 against 205887: a whole turn
  };
  for (const auto& k : cases) {
    Fight t;
    reset(t, 0);
    add_seen(t, 1, 0);
    t.f().heading = k.own;
    t.f(1).heading = k.theirs;
    t.ai().behind = 9;
    select(t);
    EXPECT_EQ(t.ai().behind, k.behind) << k.own << " " << k.theirs;
  }
}

// Fighter 0 at the origin facing +z at level L; one shot of the pool.
struct Evasion : Fight {
  explicit Evasion(int32_t level) {
    sim_ai_reset(*w, 0, level, 0);
    f().pos = {0, 0, 0};
    f().aim_point = {0, 0, 10 * kOne};
    ai().think_count = 1;  // no beams unless a test asks
  }
  // Shot s at p moving by v per step, owned by fighter `owner`.
  Shot& shot(int s, FixedVec3 p, FixedVec3 v, int owner = 1) {
    Shot& x = w->combat.shots[s];
    x.weapon = owner * 5;
    x.pos = p;
    x.prev_pos = {p.x - v.x, p.y - v.y, p.z - v.z};
    x.vel = v;
    return x;
  }
  ThreatLists& lists() { return w->combat.threats[0]; }
  // Runs the evasion; the number of draws it took.
  int evade() {
    AiContext c = ctx();
    const int32_t before = w->random;
    sim_ai_evade(c);
    return w->random - before;
  }
};

TEST(AiEvade, MissileChanceByGapAndLevel) {
  // A missile 10.0 ahead closing at 1.0 a step: Y = 200 at level 50, 4 at
  // level 1; the dodge side is a further draw.
  struct Case {
    int32_t level;
    Fixed gap;
    int32_t value;
    bool dodge;
  };
  const Case cases[] = {{50, 10 * kOne, 25828, true}, {50, 10 * kOne, 25829, false}, {1, 10 * kOne, 642, true},
                        {1, 10 * kOne, 643, false},   {1, 3 * kOne, 257, true},      {1, 3 * kOne, 258, false}};
  for (const Case& k : cases) {
    Evasion t(k.level);
    t.shot(7, {0, 0, k.gap}, {0, 0, -kOne});
    t.lists().missiles_at_me[0] = 7;
    t.lists().missile_count = 1;
    t.next_value(k.value);
    t.next_value(3, 1);  // odd: dodge left
    t.f().flags = 0x10;
    SCOPED_TRACE(testing::Message() << k.level << " " << k.gap << " " << k.value);
    EXPECT_EQ(t.evade(), k.dodge ? 2 : 1);
    EXPECT_EQ(t.f().flags, k.dodge ? 0x20u : 0x10u);
  }
  // At 1.0 the level-1 chance is 0: no draw, no dodge.
  Evasion t(1);
  t.shot(7, {0, 0, kOne}, {0, 0, -kOne});
  t.lists().missiles_at_me[0] = 7;
  t.lists().missile_count = 1;
  EXPECT_EQ(t.evade(), 0);
}

TEST(AiEvade, MissileDirectionReachAndCone) {
  struct Case {
    const char* name;
    FixedVec3 pos, vel;
    uint8_t evade_all;
    int draws;  // with a passing chance and the side draw
  };
  const Case cases[] = {
      {"ahead, closing", {0, 0, 10 * kOne}, {0, 0, -kOne}, 0, 2},
      {"ahead, moving away", {0, 0, 10 * kOne}, {0, 0, kOne}, 0, 0},
      {"moving away, evade all: 245", {0, 0, 10 * kOne}, {0, 0, kOne}, 1, 2},
      {"behind, closing: outside the cone", {0, 0, -10 * kOne}, {0, 0, kOne}, 0, 0},
      {"behind, closing, evade all", {0, 0, -10 * kOne}, {0, 0, kOne}, 1, 2},
      {"20 degrees off the facing (cone 15 + 35 at level 50 holds)", {229376, 0, 630272}, {0, 0, -kOne}, 0, 2},
      {"too slow to reach: 17 x 0.5 + 1.5 < 10.0 + a hair", {0, 0, 10 * kOne + 1}, {0, 0, -kOne / 2}, 0, 0},
      {"just in reach: 17 x 0.5 + 1.5 = 10.0", {0, 0, 10 * kOne}, {0, 0, -kOne / 2}, 0, 2},
  };
  for (const Case& k : cases) {
    Evasion t(50);
    t.ai().evade_all = k.evade_all;
    t.shot(3, k.pos, k.vel);
    t.lists().missiles_at_me[0] = 3;
    t.lists().missile_count = 1;
    t.next_value(0);
    EXPECT_EQ(t.evade(), k.draws) << k.name;
  }
  // The cone at level 0 is 15 degrees: 20 degrees off is outside it.
  Evasion t(0);
  t.shot(3, {229376, 0, 630272}, {0, 0, -kOne});
  t.lists().missiles_at_me[0] = 3;
  t.lists().missile_count = 1;
  t.ai().special = 16;  // rk_hold evades without the cone
  t.next_value(0);
  EXPECT_EQ(t.evade(), 2);
  t.ai().special = 0;
  EXPECT_EQ(t.evade(), 0);
}

TEST(AiEvade, ListsInOrderAndAtMostOneDodge) {
  Evasion t(50);
  // A missile that does not trigger, a noticed nearby shot, a fresh nearby
  // shot that does: the melee list is never reached.
  t.shot(1, {0, 0, 10 * kOne}, {0, 0, kOne});
  t.shot(2, {0, 0, 10 * kOne}, {0, 0, -kOne}).noticed_by = 1;
  t.shot(3, {0, 0, 10 * kOne}, {0, 0, -kOne});
  t.shot(4, {0, 0, 2 * kOne}, {0, 0, -kOne});
  ThreatLists& l = t.lists();
  l.missiles_at_me[0] = 1;
  l.missile_count = 1;
  l.nearby[0] = 2;
  l.nearby[1] = 3;
  l.nearby_count = 2;
  l.melee_near[0] = 4;
  l.melee_count = 1;
  t.ai().camo_always = 1;
  t.ai().camo_alarm = 0;
  t.next_value(0);
  t.next_value(0, 1);  // even: dodge right
  t.f().flags = 0x20;
  EXPECT_EQ(t.evade(), 2);
  EXPECT_EQ(t.f().flags, 0x10u);
  EXPECT_EQ(t.ai().camo_alarm, 1);  // a missile was listed with camo_always
  EXPECT_EQ(t.w->combat.shots[4].noticed_by, 0);

  // Nothing triggers: no side draw, the alarm is cleared, the flags stay.
  t.ai().camo_always = 0;
  t.ai().camo_alarm = 1;
  l.nearby_count = 1;
  t.f().flags = 0x20;
  l.melee_count = 0;
  EXPECT_EQ(t.evade(), 0);
  EXPECT_EQ(t.ai().camo_alarm, 0);
  EXPECT_EQ(t.f().flags, 0x20u);
}

TEST(AiEvade, MeleeMarksSeenAndDrawsTwiceTheLevel) {
  // A strike 2.0 ahead swinging toward the fighter: chance (2 L, 255) at
  // level 50 is 100; each strike is marked once and never tested again.
  const struct {
    int32_t value;
    int draws;
  } cases[] = {{12978, 2}, {12979, 1}};
  for (const auto& k : cases) {
    Evasion t(50);
    t.shot(9, {0, 0, 2 * kOne}, {0, 0, -kOne});
    t.lists().melee_near[0] = 9;
    t.lists().melee_count = 1;
    t.next_value(k.value);
    EXPECT_EQ(t.evade(), k.draws) << k.value;
    EXPECT_EQ(t.w->combat.shots[9].noticed_by, 1);
    EXPECT_EQ(t.evade(), 0);
  }
  // Level 0 never dodges a strike in front; evade-all draws 245.
  Evasion t(0);
  t.shot(9, {0, 0, 2 * kOne}, {0, 0, -kOne});
  t.lists().melee_near[0] = 9;
  t.lists().melee_count = 1;
  EXPECT_EQ(t.evade(), 0);
  EXPECT_EQ(t.w->combat.shots[9].noticed_by, 1);
  t.w->combat.shots[9].noticed_by = 0;
  t.ai().evade_all = 1;
  t.next_value(31611);
  EXPECT_EQ(t.evade(), 2);
}

TEST(AiEvade, BeamsOnEvery15thThinkFromAimingOwners) {
  struct Case {
    const char* name;
    int32_t level, think_count;
    Fixed range;  // the owner's distance ahead
    uint8_t aimed;
    int32_t value;
    int draws;
  };
  const Case cases[] = {
      {"12.0 at level 0: k 23", 0, 30, 12 * kOne, 1, 3084, 2},
      {"k 23 fails", 0, 30, 12 * kOne, 1, 3085, 1},
      {"12.0 at level 40: k 63", 40, 15, 12 * kOne, 1, 8224, 2},
      {"30.0 at level 0: k 60", 0, 0, 30 * kOne, 1, 7838, 2},
      {"beyond 30.0: L + 60", 0, 0, 30 * kOne + 1, 1, 7838, 2},
      {"beyond 30.0, fails", 0, 0, 30 * kOne + 1, 1, 7839, 1},
      {"not aimed at", 0, 0, 12 * kOne, 0, 0, 0},
      {"not a 15th think", 0, 16, 12 * kOne, 1, 0, 0},
      {"negative think count", 0, -15, 12 * kOne, 1, 0, 2},
  };
  for (const Case& k : cases) {
    Evasion t(k.level);
    t.ai().think_count = k.think_count;
    Fighter& owner = t.f(3);
    owner.pos = {0, 0, k.range};
    t.w->huds[0].aimed_at_by[3] = k.aimed;
    t.shot(5, {0, 0, 5 * kOne}, {0, 0, -kOne}, 3);
    t.lists().beams[0] = 5;
    t.lists().beam_count = 1;
    t.next_value(k.value);
    EXPECT_EQ(t.evade(), k.draws) << k.name;
  }
  // An owner behind the fighter is outside the cone unless evading all.
  Evasion t(0);
  t.ai().think_count = 0;
  t.f(3).pos = {0, 0, -12 * kOne};
  t.w->huds[0].aimed_at_by[3] = 1;
  t.shot(5, {0, 0, 5 * kOne}, {0, 0, -kOne}, 3);
  t.lists().beams[0] = 5;
  t.lists().beam_count = 1;
  EXPECT_EQ(t.evade(), 0);
  t.ai().evade_all = 1;
  t.next_value(0);
  EXPECT_EQ(t.evade(), 2);
}

TEST(AiEvade, StoredListsOutOfRange) {
  // Counts above the caps read as the caps and shots outside the pool as
  // none: nothing is read past the lists and nothing is drawn.
  Evasion t(50);
  ThreatLists& l = t.lists();
  for (int32_t& s : l.missiles_at_me) s = 5000;
  for (int32_t& s : l.nearby) s = -7;
  for (int32_t& s : l.melee_near) s = 1024;
  for (int32_t& s : l.beams) s = -1;
  l.missile_count = l.nearby_count = l.melee_count = l.beam_count = 0x7FFFFFFF;
  t.ai().think_count = 0;
  t.ai().camo_always = 1;
  EXPECT_EQ(t.evade(), 0);
  EXPECT_EQ(t.ai().camo_alarm, 0);
}

TEST(AiTargeting, StoredExtremeLevelsStayDefined) {
  // A World read from outside can hold any level: the reckless redraw's sum
  // wraps and the evasion cone stays inside 64 bits (UBSan stops otherwise).
  for (int32_t level : {INT32_MIN, -1000000, 99, INT32_MAX}) {
    SCOPED_TRACE(level);
    Fight t;
    reset(t, 0);
    t.ai().level = level;
    t.ai().reckless_count = 0;
    add_seen(t, 3, 0);
    select(t);
    EXPECT_EQ(t.ai().reckless_count, 30);

    Evasion e(0);
    e.ai().level = level;
    e.shot(0, {0, 0, 8 * kOne}, {0, 0, -kOne});
    e.lists().missiles_at_me[0] = 0;
    e.lists().missile_count = 1;
    EXPECT_GE(e.evade(), 0);
  }
}

}  // namespace ai_targeting_test
