// The HUD's step: count-ups, messages, lock boxes, timers and the shown rule.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/battle/hud.h"
#include "tests/battle/hud_sounds.h"
#include "tests/fixtures/battle_world.h"
#include "tests/fixtures/hud_files.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

using battle_fixture::F;

struct HudFight {
  ui_test::PackedUi packed{fixtures::hud_files()};
  std::unique_ptr<World> world = battle_fixture::fight_world();
  HudState hud;
  HudFight() {
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(hud_init(hud, packed.ui, *world, error)) << error;
    testing::internal::GetCapturedStderr();
  }
  void step() {
    ++world->step;
    if (packed.ui.audio) packed.ui.audio->set_trace_step(world->step);
    hud_step(hud, packed.ui, *world);
    world->combat.event_count = 0;
  }
  void event(uint8_t kind, int32_t slot, int32_t value, int32_t effect = 0) {
    CombatEvent& e = world->combat.events[world->combat.event_count++];
    e = CombatEvent{};
    e.kind = kind;
    e.slot = slot;
    e.value = value;
    e.effect = effect;
  }
  HudSlot& slot(int i = 0) { return hud.slots[i]; }
};

TEST(HudStep, CountUpsRunTheirSteps) {
  struct Case {
    const char* what;
    int32_t from, to, max;
    std::vector<int32_t> shown;  // after each step, the last one repeated
  };
  const Case cases[] = {
      {"score +7", 0, 7, 0, {1, 2, 3, 4, 5, 6, 7}},
      {"durability -5 %", 1000, 950, 1000, {997, 994, 991, 987, 984, 980, 977, 974, 970, 967, 964, 960, 957, 954, 950}},
  };
  for (const Case& c : cases) {
    HudFight t;
    Fighter& f = t.world->fighters[0];
    const bool score = c.max == 0;
    (score ? f.combat.score : f.combat.durability) = c.from;
    f.combat.durability_max = c.max;
    std::string error;
    hud_init(t.hud, t.packed.ui, *t.world, error);
    (score ? f.combat.score : f.combat.durability) = c.to;
    std::vector<int32_t> got;
    for (size_t k = 0; k < c.shown.size() + 2; ++k) {
      t.step();
      got.push_back(score ? t.slot().score_shown : t.slot().durability_shown);
    }
    std::vector<int32_t> want = c.shown;
    want.push_back(c.to);
    want.push_back(c.to);
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST(HudStep, CountLengths) {
  struct Case {
    int32_t durability_to, score_to;
    int steps;
  };
  // 10 % of the maximum takes 9 steps, all of it 90, a score gain of 500 30.
  for (const Case c : {Case{900, 0, 9}, Case{0, 0, 90}, Case{1000, 500, 30}}) {
    HudFight t;
    Fighter& f = t.world->fighters[0];
    f.combat.durability = f.combat.durability_max = 1000;
    std::string error;
    hud_init(t.hud, t.packed.ui, *t.world, error);
    f.combat.durability = c.durability_to;
    f.combat.score = c.score_to;
    int steps = 0;
    while ((t.slot().durability_shown != c.durability_to || t.slot().score_shown != c.score_to) && steps < 200) {
      t.step();
      ++steps;
    }
    EXPECT_EQ(steps, c.steps) << c.durability_to << " " << c.score_to;
  }
  HudFight t;
  t.world->fighters[0].combat.score = 100;
  for (int k = 0; k < 30; ++k) t.step();
  t.world->fighters[0].combat.score = 40;  // a drop shows at once
  t.step();
  EXPECT_EQ(t.slot().score_shown, 40);
}

TEST(HudStep, RefillCountsUpInWholeUnitsOver120Steps) {
  HudFight t;
  WeaponSlot& w = t.world->fighters[0].combat.weapons[2];
  w.ammo = F(3);
  t.step();
  EXPECT_EQ(t.slot().ammo_shown[2], 3.0f);
  w.ammo = F(63.5);
  t.event(kEventRefill, 0, 2);
  t.event(kEventRefill, 0, 7);  // no such weapon: ignored
  t.step();
  EXPECT_EQ(t.slot().ammo_shown[2], 3.0f);  // trunc(1/120 x 60.5)
  for (int k = 0; k < 59; ++k) t.step();
  EXPECT_EQ(t.slot().ammo_shown[2], 33.0f);  // trunc(0.5 x 60.5) = 30
  for (int k = 0; k < 60; ++k) t.step();
  EXPECT_EQ(t.slot().ammo_shown[2], 63.5f);
}

TEST(HudStep, PopupsQueueTheLastEightAndScrollIn) {
  HudFight t;
  hud_set_intro_timer(t.hud, 3);  // hidden: the queue is not aged
  for (int m = 0; m < 9; ++m) t.event(kEventPopup, 0, m, 100 + m);
  t.event(kEventPopup, 9, 1);  // no such slot
  t.step();
  HudSlot& s = t.slot();
  ASSERT_EQ(s.queued, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.message_queue[i].message, i + 1) << i;
  t.hud.intro_countdown = 0;
  t.step();
  // One one-view step moved all eight in, newest first, 15 units of scroll each.
  EXPECT_EQ(s.queued, 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(s.messages[i].message, 8 - i) << i;
    EXPECT_EQ(s.messages[i].param, 108 - i) << i;
  }
  EXPECT_FLOAT_EQ(s.message_scroll, 120.0f - 0.29289323f * 120.0f);
}

TEST(HudStep, MessagesQueueAndHurryWhileEightAreShown) {
  HudSlot s;
  for (int i = 0; i < 8; ++i) s.messages[i] = HudMessage{0, 0, 0};
  const float left[8] = {100, 50, 115, 105, 60, 9, 30, 80};            // newest first
  for (int i = 0; i < 8; ++i) s.messages[i].steps_left = left[i] + 1;  // the step takes one
  s.queued = 3;
  for (int i = 0; i < 3; ++i) s.message_queue[i] = HudMessage{1, i, 120};
  hud_age_messages(s, true);
  // No place is free: nothing moves; from the oldest, three entries are
  // walked: 80 and 30 cut to 10, 9 kept.
  EXPECT_EQ(s.queued, 3);
  const float want[8] = {100, 50, 115, 105, 60, 9, 10, 10};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.messages[i].steps_left, want[i]) << i;
  // The walk stops at one above 110.
  HudSlot u = s;
  u.messages[7].steps_left = 112;
  u.messages[6].steps_left = 80;
  hud_age_messages(u, true);
  EXPECT_EQ(u.messages[6].steps_left, 79);
  // Split views never drain the queue.
  HudSlot v = s;
  v.messages[0].steps_left = 1;
  hud_age_messages(v, false);
  EXPECT_EQ(v.queued, 3);
  EXPECT_EQ(v.messages[0].steps_left, 1);
}

TEST(HudStep, LockBoxesJitterFromSeedOneAndCloseOnTheTarget) {
  HudFight t;
  Fighter& f = t.world->fighters[0];
  f.combat.lock_time = 16;
  f.combat.lock_box_b[0] = F(0.25);
  f.combat.lock_box_b[1] = F(0.5);
  FighterHud& h = t.world->huds[0];
  h.sight[3].screen_x = F(-0.5);  // contact 3 at (0.5, 0.25)
  h.sight[3].screen_y = F(0.25);
  f.combat.locks[0] = LockSlot{3, F(16), 0};
  f.combat.locks[1] = LockSlot{3, 0, 1};
  t.step();
  // Draws 16838, 5758, then 10113, 17515 of the generator from state 1.
  const HudThreat& a = t.slot().threats[0];
  EXPECT_FLOAT_EQ(a.jitter[0], (16838 / 32767.0f - 0.5f) * 0.075f);
  EXPECT_FLOAT_EQ(a.jitter[1], (5758 / 32767.0f - 0.5f) * 0.1f);
  const HudThreat& b = t.slot().threats[1];
  EXPECT_FLOAT_EQ(b.jitter[0], (10113 / 32767.0f - 0.5f) * 0.075f);
  EXPECT_FLOAT_EQ(b.jitter[1], (17515 / 32767.0f - 0.5f) * 0.1f);
  // A value of one range stands on the sight box; a value of 0 jumps to the
  // target plus jitter and offset.
  EXPECT_FLOAT_EQ(a.corners[1][0], 0.25f);
  EXPECT_FLOAT_EQ(a.corners[1][1], 0.5f);
  EXPECT_FLOAT_EQ(b.corners[1][0], 0.5f + b.jitter[0] + 0.028125f);
  EXPECT_FLOAT_EQ(b.corners[1][1], 0.25f + b.jitter[1] + 0.0375f);
  EXPECT_EQ(t.slot().threats[2].target, -1);
  // A value that only falls keeps its box; a rise re-targets it.
  const uint32_t rng = t.hud.threat_rng;
  f.combat.locks[0].timer = F(8);
  t.step();
  EXPECT_EQ(t.hud.threat_rng, rng);
  f.combat.locks[0].timer = F(12);
  t.step();
  EXPECT_NE(t.hud.threat_rng, rng);
}

TEST(HudStep, TheIntroCountdownHidesEverySlot) {
  HudFight t;
  hud_set_intro_timer(t.hud, 92);
  int shown_at = -1;
  for (int k = 1; k <= 100 && shown_at < 0; ++k) {
    t.step();
    if (t.slot().shown) shown_at = k;
    if (k == 2) {
      EXPECT_EQ(t.hud.intro_countdown, 90);
    }
    if (k == 62) {
      EXPECT_EQ(t.hud.intro_countdown, 30);
    }
  }
  // 92 runs out after 91 updates (it drops from 1 to 0 with the 91st); the
  // slot step before the timers sees it at the 92nd.
  EXPECT_EQ(shown_at, 92);
}

TEST(HudStep, TheCountdownSoundsItsTwoCuesOnce) {
  HudFight t;
  HudSounds sounds("hud_countdown", t.packed.ui);
  hud_set_intro_timer(t.hud, 92);
  for (int k = 1; k <= 100; ++k) t.step();
  // Updates 2 and 62 leave 90 and 30 steps.
  EXPECT_EQ(sounds.asked(0, 0), (std::vector<long long>{2}));
  EXPECT_EQ(sounds.asked(0, 1), (std::vector<long long>{62}));
  EXPECT_EQ(sounds.asked_count(), 2u);
}

// The lock-done cue: once a step for each player slot that locked, while
// the fight is in play (phase 0 or 4).
TEST(HudStep, TheLockCueSoundsOnceAStepForEachPlayersLock) {
  struct Case {
    const char* what;
    int32_t seat1, phase;
    std::vector<int32_t> slots;  // one lock-done event each
    size_t cues;
  };
  const Case cases[] = {
      {"one lock", 0, 0, {0}, 1},
      {"two locks of one slot", 0, 0, {0, 0}, 1},
      {"two player slots", 1, 0, {0, 1}, 2},
      {"a computer's lock", -1, 0, {1}, 0},
      {"phase 4", 0, 4, {0}, 1},
      {"phase 2", 0, 2, {0, 1}, 0},
  };
  for (const Case& c : cases) {
    HudFight t;
    HudSounds sounds("hud_lock", t.packed.ui);
    t.world->fighters[1].seat = c.seat1;
    t.world->battle_phase = c.phase;
    for (int32_t slot : c.slots) t.event(kEventLockDone, slot, 0);
    t.step();
    EXPECT_EQ(sounds.asked(3, 11).size(), c.cues) << c.what;
    for (long long s : sounds.asked(3, 11)) EXPECT_EQ(s, t.world->step) << c.what;
    t.step();  // no events: no cue
    EXPECT_EQ(sounds.asked(3, 11).size(), c.cues) << c.what;
  }
}

TEST(HudStep, ShownRule) {
  struct Case {
    const char* what;
    void (*set)(World&, HudState&);
    bool shown;
  };
  const Case cases[] = {
      {"seat 0 fighting", [](World&, HudState&) {}, true},
      {"computer", [](World& w, HudState&) { w.fighters[0].seat = -1; }, false},
      {"dead", [](World& w, HudState&) { w.fighters[0].combat.alive = 0; }, false},
      {"dead in versus with its flag",
       [](World& w, HudState& h) {
         w.fighters[0].combat.alive = 0;
         h.vs_active = 1;
       },
       true},
      {"versus flag clear",
       [](World&, HudState& h) {
         h.vs_active = 1;
         h.vs_slot_flags[0] = 0;
       },
       false},
      {"retired", [](World& w, HudState&) { w.battle_state.slots[0].parked = 1; }, false},
      {"scene 18", [](World& w, HudState&) { w.battle_state.slots[0].scene = 18; }, true},
      {"scene 5", [](World& w, HudState&) { w.battle_state.slots[0].scene = 5; }, false},
      {"scene 5 in phase 4",
       [](World& w, HudState&) {
         w.battle_state.slots[0].scene = 5;
         w.battle_phase = 4;
       },
       true},
      {"scene 6 in phase 4",
       [](World& w, HudState&) {
         w.battle_state.slots[0].scene = 6;
         w.battle_phase = 4;
       },
       false},
      {"phase 2", [](World& w, HudState&) { w.battle_phase = 2; }, false},
  };
  for (const Case& c : cases) {
    HudFight t;
    c.set(*t.world, t.hud);
    EXPECT_EQ(hud_slot_shown(t.hud, *t.world, 0), c.shown) << c.what;
  }
}

TEST(HudStep, NothingBeforeTheTablesOrOutsideAFight) {
  HudFight t;
  HudState fresh;
  hud_step(fresh, t.packed.ui, *t.world);
  EXPECT_EQ(fresh.update_count, 0);
  t.world->battle_data.reset();
  t.step();
  EXPECT_EQ(t.hud.update_count, 0);
}

}  // namespace
