#include "src/world/ai/ai_entrant_states.h"

#include <gtest/gtest.h>

#include "src/world/ai/ai_driver.h"
#include "src/world/ai/ai_helpers.h"
#include "src/world/ai/ai_states.h"
#include "tests/world/ai/ai_fight.h"

using ai_test::Fight;

// Expected values come from ai_states_model.py (run it to re-derive them).

namespace ai_entrant_states_test {

constexpr Fixed kOne = 0x10000;
// Inside the low spot's circle, just low enough for a ram.
constexpr FixedVec3 kLow = {2000290, -32769, -3905559};

// Fighter 1 is the computer fighter (fighter 0 is the player the rk family
// watches); fighter 2 its target when it has one.
struct Entrant : Fight {
  explicit Entrant(int32_t kind, int32_t level = 0, int32_t pool = 0) {
    set_kind(1, kind, pool);
    Fighter& a = f(1);
    a.active = 1;
    a.seat = -1;
    a.slot = 1;
    a.combat.durability = a.combat.durability_max = 100;
    sim_ai_reset(*w, 1, level, 0);
    ai().settle_timer = 100;
  }
  AiState& ai() { return w->ai[1]; }
  AiContext c() { return ctx(1); }
  void set_kind(int i, int32_t kind, int32_t pool = 0) {
    w->rumble[0].roster[i].ticket.role = kind;
    w->rumble[0].roster[i].ticket.pool = pool;
  }
  void give_target(bool occluded = false) { Fight::give_target(1, 2, occluded); }
  int32_t draws_of(void (*fn)(AiContext&)) {
    const int32_t before = w->random;
    AiContext k = c();
    fn(k);
    return (w->random - before + kRandomTableSize) % kRandomTableSize;
  }
  int32_t rk() {
    return draws_of([](AiContext& k) { EXPECT_TRUE(sim_ai_rk_states(k)); });
  }
  int32_t run() { return draws_of(sim_ai_run_states); }
  int32_t pick() { return draws_of(sim_ai_pick_special); }
};

TEST(AiEntrant, ClassAndSetUpByKind) {
  struct Case {
    int32_t kind, pool, cls;
    int16_t hold_fire_base, strafe_chance;
    uint32_t permits;
    uint8_t camo_always;
  };
  const Case cases[] = {
      {-1, 5, -1, 0, 0, 0, 0},   {0, 5, 2, 150, 10, 0, 0},   {10, 0, 2, 150, 10, 0, 0},
      {19, 0, 2, 150, 10, 0, 0}, {1, 0, 2, 150, 50, 0xC, 1}, {2, 2, 2, 15, 0, 0xC, 0},
      {2, -1, -1, 0, 0, 0, 0},   {5, 1, 1, 0, 0, 0, 0},      {7, 3, 3, 15, 0, 0xC, 0},
  };
  for (const Case& k : cases) {
    Entrant t(k.kind, 0, k.pool);
    SCOPED_TRACE(k.kind * 100 + k.pool);
    EXPECT_EQ(sim_ai_entrant_class(*t.w, 1), k.cls);
    EXPECT_EQ(t.ai().hold_fire_base, k.hold_fire_base);
    EXPECT_EQ(t.ai().strafe_chance, k.strafe_chance);
    EXPECT_EQ(t.ai().fire_permits, k.permits);
    EXPECT_EQ(t.ai().camo_always, k.camo_always);
  }
  // The alternate battle mode lets bits 2 and 3 fire for every kind.
  Fight t;
  t.w->battle_phase = 1;
  t.w->rumble[0].roster[0].ticket.role = -1;
  sim_ai_reset(*t.w, 0, 0, 0);
  EXPECT_EQ(t.ai().fire_permits, 0xCu);
}

TEST(AiRkEntry, TimerClampAndPeriods) {
  Entrant t(0);
  t.ai().rk_timer = -10000;
  t.ai().special = 0;
  AiContext c = t.c();
  sim_ai_rk_entry(c);  // no target: rk_route or rk_attack by the count's parity
  EXPECT_EQ(t.ai().rk_timer, 240);
  EXPECT_EQ(t.ai().step, 25);
  t.ai().think_count = 1;
  t.ai().rk_timer = 0;
  sim_ai_rk_entry(c);
  EXPECT_EQ(t.ai().step, 27);
  // A timer never leaves -10000..20000; a positive one only counts.
  t.ai().rk_timer = 25000;
  t.ai().step = 3;
  sim_ai_rk_entry(c);
  EXPECT_EQ(t.ai().rk_timer, 20000);
  EXPECT_EQ(t.ai().step, 3);
  // A running special keeps the family out while the timer sinks.
  t.ai().rk_timer = -10000;
  t.ai().special = 4;
  sim_ai_rk_entry(c);
  EXPECT_EQ(t.ai().rk_timer, -10000);
  EXPECT_EQ(t.ai().step, 3);

  // Re-entry every 240 thinks without a target, every 120 with one.
  for (bool target : {false, true}) {
    Entrant e(0);
    if (target) e.give_target();
    e.ai().health_band = 1;
    AiContext k = e.c();
    int entries = 0, last = -1, period = 0;
    for (int n = 0; n < 1000; ++n) {
      const int16_t before = e.ai().rk_timer;
      sim_ai_rk_entry(k);
      if (e.ai().rk_timer > before) {
        if (last >= 0) period = n - last;
        last = n;
        ++entries;
      }
    }
    EXPECT_EQ(period, target ? 120 : 240);
    EXPECT_GE(entries, 4);
  }
  // Kinds outside 0, 1, 10 and 19 never enter.
  Entrant other(2, 0, 2);
  other.ai().rk_timer = 0;
  other.ai().step = 3;
  AiContext k = other.c();
  sim_ai_rk_entry(k);
  EXPECT_EQ(other.ai().rk_timer, 0);
  EXPECT_EQ(other.ai().step, 3);
}

TEST(AiRkEntry, HealthBandsAndThePlayerWatch) {
  struct Case {
    int32_t band, value;  // value: the draw of band 4's chance (40, 255)
    uint32_t permits;
    uint8_t evade_all;
    int32_t draws, step;
    int16_t rk_timer;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 0, 27, 120}, {1, 0, 0, 1, 0, 27, 120},    {2, 0, 0xC, 0, 0, 27, 120},
      {3, 0, 2, 0, 0, 27, 120}, {4, 5268, 1, 0, 1, 27, 120}, {4, 5269, 1, 0, 1, 25, 240},
  };
  for (const Case& k : cases) {
    Entrant t(10);
    SCOPED_TRACE(k.band * 100000 + k.value);
    t.give_target();
    t.ai().health_band = k.band;
    t.ai().rk_timer = 1;
    t.next_value(k.value);
    AiContext c = t.c();
    const int32_t before = t.w->random;
    sim_ai_rk_entry(c);
    EXPECT_EQ(t.w->random - before, k.draws);
    EXPECT_EQ(t.ai().fire_permits, k.permits);
    EXPECT_EQ(t.ai().evade_all, k.evade_all);
    EXPECT_EQ(t.ai().step, k.step);
    EXPECT_EQ(t.ai().rk_timer, k.rk_timer);
  }
  // A long fight makes every rk fighter with a target evade everything.
  Entrant t(19);
  t.give_target();
  t.ai().health_band = 3;
  t.ai().think_count = 5401;
  AiContext c = t.c();
  sim_ai_rk_entry(c);
  EXPECT_EQ(t.ai().evade_all, 1);

  // The player's unhurt thinks: counted up to 0xFFFF, reset by a loss.
  t.ai().player_unhurt = 0xFFFF;
  t.ai().player_durability = 100;
  sim_ai_rk_entry(c);
  EXPECT_EQ(t.ai().player_unhurt, 0xFFFF);
  t.f(0).combat.durability = 90;
  sim_ai_rk_entry(c);
  EXPECT_EQ(t.ai().player_unhurt, 0);
  EXPECT_EQ(t.ai().player_durability, 90);
  t.f(0).active = 0;
  sim_ai_rk_entry(c);
  EXPECT_EQ(t.ai().player_unhurt, 0);
  EXPECT_EQ(t.ai().player_durability, 90);
}

// A computer fighter on the low spot facing +z, its target `ahead` units
// in front; its own kind -1 keeps the rk family out of the picks.
struct Ram : Entrant {
  explicit Ram(Fixed ahead = 10 * kOne) : Entrant(-1) {
    give_target();
    f(1).pos = kLow;
    f(1).aim_point = {kLow.x, kLow.y, kLow.z + kOne};
    f(2).pos = {kLow.x, kLow.y, kLow.z + ahead};
    next_value(2056);  // chance (15, 255) holds
  }
  bool rams() { return ai().special == 2 && ai().step == 16; }
};

TEST(AiRam, StartConditions) {
  struct Case {
    const char* what;
    void (*set)(Ram&);
    bool rams;
    int32_t draws;
  };
  const Case cases[] = {
      {"baseline", [](Ram&) {}, true, 1},
      {"area 2", [](Ram& t) { t.w->story.area_selected = 2; }, false, 0},
      {"area 3", [](Ram& t) { t.w->story.area_selected = 3; }, false, 0},
      {"area 4", [](Ram& t) { t.w->story.area_selected = 4; }, true, 1},
      {"not low", [](Ram& t) { t.f(1).pos.y = -32768; }, false, 0},
      {"outside the circle, low",
       [](Ram& t) {
         t.f(1).pos = t.f(1).aim_point = {kLow.x + 40 * kOne, -163840, kLow.z};
         t.f(1).aim_point.z += kOne;
         t.f(2).pos = {kLow.x + 40 * kOne, -163840, kLow.z + 10 * kOne};
       },
       true, 1},
      {"outside the circle, not low enough",
       [](Ram& t) {
         t.f(1).pos = t.f(1).aim_point = {kLow.x + 40 * kOne, -163839, kLow.z};
         t.f(1).aim_point.z += kOne;
       },
       false, 0},
      {"behaviour 6",
       [](Ram& t) {
         t.ai().weapons[0].active = 1;
         t.ai().weapons[0].behavior = 6;
       },
       false, 0},
      {"motion state 4", [](Ram& t) { t.f(1).state = 4; }, false, 0},
      {"motion state 5", [](Ram& t) { t.f(1).state = 5; }, false, 0},
      {"chance fails", [](Ram& t) { t.next_value(2057); }, false, 1},
      {"5.0 away", [](Ram& t) { t.f(2).pos.z = kLow.z + 327680; }, false, 1},
      {"just above 5.0", [](Ram& t) { t.f(2).pos.z = kLow.z + 327681; }, true, 1},
      {"just below 20.0", [](Ram& t) { t.f(2).pos.z = kLow.z + 1310719; }, true, 1},
      {"20.0 away", [](Ram& t) { t.f(2).pos.z = kLow.z + 1310720; }, false, 1},
      {"20 degrees off",
       [](Ram& t) {
         t.f(2).pos = {kLow.x + 224146, kLow.y, kLow.z + 615837};  // 10 units at 20 degrees
       },
       false, 1},
      {"10 degrees off",
       [](Ram& t) {
         t.f(2).pos = {kLow.x + 113802, kLow.y, kLow.z + 645404};
       },
       true, 1},
  };
  for (const Case& k : cases) {
    Ram t;
    k.set(t);
    SCOPED_TRACE(k.what);
    EXPECT_EQ(t.pick(), k.draws);
    EXPECT_EQ(t.rams(), k.rams);
  }
  // A running ram is left alone, and with a target no crate run starts.
  Ram t;
  t.ai().special = 2;
  t.ai().step = 18;
  EXPECT_EQ(t.pick(), 0);
  EXPECT_EQ(t.ai().step, 18);
}

TEST(AiRam, StepsEndInRoute) {
  Ram t;
  t.ai().special = 2;
  t.ai().step = 16;
  t.f(1).flags = 0;
  t.run();
  EXPECT_EQ(t.ai().step, 17);
  EXPECT_EQ(t.f(1).flags & 6u, 6u);
  // In the air (motion states 4 and 5) the jump holds.
  t.f(1).state = 4;
  t.run();
  EXPECT_EQ(t.ai().step, 17);
  EXPECT_EQ(t.ai().move_y, kOne);
  t.f(1).state = 5;
  t.f(1).flags = 0;
  t.run();
  EXPECT_EQ(t.f(1).flags, 2u);
  t.f(1).state = 0;
  t.run();
  EXPECT_EQ(t.ai().step, 18);
  EXPECT_EQ(t.ai().timer, 90);
  for (int n = 0; n < 90; ++n) t.run();
  EXPECT_EQ(t.ai().step, 18);
  EXPECT_EQ(t.ai().timer, 0);
  t.run();
  EXPECT_EQ(t.ai().state, 1);
  EXPECT_EQ(t.ai().step, 2);
  EXPECT_EQ(t.ai().special, 0u);
  // Losing the target in the jump ends the ram at once.
  Ram u;
  u.ai().special = 6;
  u.ai().step = 17;
  u.ai().target = -1;
  u.ai().state = 3;
  u.run();
  EXPECT_EQ(u.ai().state, 1);
  EXPECT_EQ(u.ai().special, 4u);
}

struct Crates : Entrant {
  explicit Crates(int32_t level = 0) : Entrant(-1, level) {
    f(1).pos = {0, 0, 0};
    f(1).aim_point = {0, 0, kOne};
    put(0, {0, 0, 20 * kOne}, 2, 0);
  }
  void put(int k, FixedVec3 p, int32_t state, int32_t kind) {
    SupplyCrate& c = w->stage.crates[k];
    c.pos = p;
    c.state = state;
    c.kind = kind;
  }
};

TEST(AiCrate, RunStartsByLevelAndKind) {
  struct Case {
    int32_t level, kind, phase;
    bool runs;
  };
  const Case cases[] = {{30, 3, 0, true}, {31, 3, 0, false}, {31, 4, 0, true}, {31, 3, 1, true}, {99, 9, 0, true}};
  for (const Case& k : cases) {
    Crates t(k.level);
    t.w->battle_phase = k.phase;
    t.w->stage.crates[0].kind = k.kind;
    t.ai().crate_steps = 77;
    SCOPED_TRACE(k.level * 100 + k.kind * 10 + k.phase);
    EXPECT_EQ(t.pick(), 0);
    EXPECT_EQ(t.ai().crate, 0);
    EXPECT_EQ(t.ai().special, k.runs ? 4u : 0u);
    EXPECT_EQ(t.ai().step, k.runs ? 19 : 2);
    EXPECT_EQ(t.ai().crate_steps, k.runs ? 0 : 77);
  }
  // None within 25.0, a target, or another special: no run.
  Crates far;
  far.w->stage.crates[0].pos.z = 25 * kOne;
  far.pick();
  EXPECT_EQ(far.ai().crate, -1);
  EXPECT_EQ(far.ai().special, 0u);
  Crates busy;
  busy.give_target();
  busy.f(2).pos = {kOne * 1000, 0, 0};  // too far for a ram
  busy.pick();
  EXPECT_EQ(busy.ai().special, 0u);
}

TEST(AiCrate, WalksToTheCrateAndEnds) {
  Crates t;
  t.ai().special = 4;
  t.ai().crate = 0;
  t.ai().step = 19;
  t.f(1).flags = 1;
  // crate_start continues into crate in the same think: straight ahead.
  t.run();
  EXPECT_EQ(t.ai().step, 20);
  EXPECT_EQ(t.ai().crate_steps, 1);
  EXPECT_EQ(t.ai().move_y, kOne);
  EXPECT_EQ(t.f(1).flags & 1u, 0u);  // class -1: no boost
  t.set_kind(1, 0);                  // class 2 boosts
  t.run();
  EXPECT_EQ(t.f(1).flags & 1u, 1u);
  // 30 degrees off: slow, and stopping once within 5.0.
  t.put(0, {655360, 0, 1135117}, 2, 0);  // 20 units at 30 degrees
  t.run();
  EXPECT_EQ(t.ai().move_y, 45220);
  t.put(0, {2 * kOne, 0, 3 * kOne + 30000}, 2, 0);
  t.run();
  EXPECT_EQ(t.ai().move_y, 0);
  // Beside it, no walking.
  t.put(0, {10 * kOne, 0, 0}, 1, 0);
  t.run();
  EXPECT_EQ(t.ai().move_y, 0);
  // Within the fighter's radius + 0.5 but more than 3.0 up: stand and jump.
  t.f(1).radius = 4 * kOne;
  t.f(1).flags = 0;
  t.put(0, {0, 3 * kOne + 1, kOne / 2}, 2, 0);
  t.run();
  EXPECT_EQ(t.ai().move_y, 0);
  EXPECT_EQ(t.f(1).flags & 6u, 6u);
  EXPECT_EQ(t.ai().step, 20);

  // The run ends in route for a crate gone (states 0, 3, 4), after 151
  // thinks, and for a stored crate index outside the stage's three.
  struct End {
    int32_t crate, state;
    int16_t steps;
  };
  const End ends[] = {{0, 0, 0}, {0, 3, 0}, {0, 4, 0}, {0, 5, 150}, {0, 2, 151}, {3, 2, 0}, {-2, 2, 0}};
  for (const End& e : ends) {
    Crates u;
    u.ai().special = 6;
    u.ai().state = 5;
    u.ai().step = 20;
    u.ai().crate = e.crate;
    u.ai().crate_steps = e.steps;
    u.w->stage.crates[0].state = e.state;
    u.run();
    const bool goes_on = e.state == 5 && e.steps == 150;
    SCOPED_TRACE(e.crate * 1000 + e.state * 10 + e.steps);
    EXPECT_EQ(u.ai().step, goes_on ? 20 : 2);
    EXPECT_EQ(u.ai().crate, goes_on ? 0 : -1);
    EXPECT_EQ(u.ai().special, goes_on ? 6u : 2u);
    EXPECT_EQ(u.ai().state, goes_on ? 5 : 1);
  }
}

TEST(AiRk, RouteAttackAndStrafe) {
  Entrant t(0);
  t.ai().step = 25;
  t.ai().rk_timer = 3;
  t.f(1).flags = 0;
  // One rk step per think: rk_route does not run its update at once.
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(t.ai().step, 26);
  EXPECT_EQ(t.ai().rk_timer, 240);
  EXPECT_EQ(static_cast<uint16_t>(t.ai().timer), 0xA8BB);  // fighter 1's route timer
  t.run();
  EXPECT_TRUE(t.f(1).flags & 0x4000);  // no target: look ahead
  EXPECT_EQ(t.ai().step, 26);
  t.give_target();
  t.next_value(1414);  // chance (10, 255) fails
  EXPECT_EQ(t.run(), 1);
  EXPECT_EQ(t.ai().step, 26);
  t.next_value(1413);
  t.run();
  EXPECT_EQ(t.ai().step, 27);

  t.ai().player_unhurt = 50;
  t.ai().attack_hits = t.ai().attack_steps = 9;
  t.rk();
  EXPECT_EQ(t.ai().step, 28);
  EXPECT_EQ(t.ai().attack_hits, 0);
  EXPECT_EQ(t.ai().attack_steps, 0);
  EXPECT_EQ(t.ai().player_unhurt, 0);
  // Hits count only for blocked exactly 1; the third ends the attack.
  t.ai().flat_dist = 0x120001;  // above 18.0: close in
  for (uint8_t b : {2, 1, 1}) {
    t.ai().blocked = b;
    t.rk();
    EXPECT_EQ(t.ai().step, 28);
  }
  EXPECT_EQ(t.ai().attack_hits, 2);
  EXPECT_EQ(t.ai().move_y, kOne);
  EXPECT_TRUE(t.f(1).flags & 1u);
  t.rk();
  EXPECT_EQ(t.ai().attack_hits, 3);
  EXPECT_EQ(t.ai().step, 25);
  // ... unless the player has gone unhurt for long.
  t.ai().step = 28;
  t.ai().player_unhurt = 106;
  t.rk();
  EXPECT_EQ(t.ai().step, 28);

  // Not seeing the target: count, dodge on 18 and 48, give up past 59.
  t.ai().attack_hits = 0;
  t.ai().blocked = 0;
  t.w->huds[1].sight[2].occluded = 1;
  t.ai().attack_steps = 18;
  t.ai().think_count = 3;
  t.f(1).flags = 0x10;
  t.rk();
  EXPECT_EQ(t.f(1).flags & 0x30u, 0x20u);
  EXPECT_EQ(t.ai().attack_steps, 19);
  t.ai().attack_steps = 60;
  t.rk();
  EXPECT_EQ(t.ai().step, 25);

  // Seen and within 18.0: strafe by the entrant's chance.
  t.ai().step = 28;
  t.w->huds[1].sight[2].occluded = 0;
  t.ai().flat_dist = 0x120000;
  t.ai().strafe_chance = 10;
  t.next_value(1413);
  t.rk();
  EXPECT_EQ(t.ai().step, 29);
  t.ai().think_count = 7;
  t.rk();
  EXPECT_EQ(t.ai().step, 30);
  EXPECT_EQ(t.ai().strafe_side, 1);
  EXPECT_EQ(t.ai().mode, 2);
  t.f(1).flags = 0x20;
  t.rk();
  EXPECT_EQ(t.f(1).flags & 0x30u, 0x10u);
  t.ai().flat_dist = 0x190001;  // above 25.0: back to the route
  t.rk();
  EXPECT_EQ(t.ai().step, 25);
  EXPECT_EQ(t.ai().rk_timer, 240);
}

TEST(AiRk, AimAndHoldMarkTheirSpecialBits) {
  for (uint8_t entry : {21, 23}) {
    Entrant t(1);
    const uint32_t bit = entry == 21 ? 8u : 16u;
    t.give_target();
    t.ai().step = entry;
    t.rk();
    EXPECT_EQ(t.ai().special, bit);
    EXPECT_EQ(t.ai().step, entry + 1);
    t.rk();
    EXPECT_EQ(t.ai().step, entry + 1);
    t.ai().target = -1;
    t.rk();
    EXPECT_EQ(t.ai().special, 0u);
    EXPECT_EQ(t.ai().step, 25);
  }
}

TEST(AiEntrantThink, PicksTheEntrantStatesAfterTheMachineButNotInWander) {
  // A regular opponent enters the rk family on its first think.
  Entrant t(0);
  t.w->step = 0;
  sim_ai_think(*t.w, 1);
  EXPECT_EQ(t.ai().step, 25);  // no target and an even count: rk_route
  EXPECT_EQ(t.ai().rk_timer, 240);
  // In wander_upd the pick does not run: the rk timer stands still.
  Entrant u(0);
  u.ai().step = 15;
  u.ai().rk_timer = 50;
  u.w->step = 0;
  sim_ai_think(*u.w, 1);
  EXPECT_EQ(u.ai().step, 15);
  EXPECT_EQ(u.ai().rk_timer, 50);
}

}  // namespace ai_entrant_states_test
