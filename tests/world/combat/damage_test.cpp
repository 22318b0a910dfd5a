// Damage step: durability and destruction, kill credit, staggers, breaks and
// the decay of the push, on a bare World without battle data.
#include "src/world/combat/damage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/world/combat.h"
#include "src/world/fighter.h"
#include "src/world/motion/motion_states.h"
#include "src/world/part_tables.h"
#include "src/world/random_table.h"
#include "src/world/rumble.h"
#include "src/world/setup/story_reads.h"
#include "src/world/world.h"

namespace damage_test {

// Runs fighter_damage_step for one fighter at a time on a hand-filled World and checks what it
// writes to the victim, the attackers, the stage and the event queue. Damage waits in the victim's
// damage_from, indexed by the attacker's slot, until the victim's own step takes it. Table rows
// that run the step build a fresh Fight each, so the random index, events and chatter bits of one
// row cannot leak into the next. The last test leaves the step aside and checks the story lookup
// of beaten opponents.
constexpr Fixed k1 = kFixedOne;
constexpr uint64_t bit(int n) { return uint64_t{1} << n; }

// Fighters start with seat -1; the tests of shake, rumble and attacker chatter set a seat
// themselves. With durability 100, half is 50 and a quarter is 25, which the threshold cases rely
// on.
struct Fight {
  std::unique_ptr<World> w = std::make_unique<World>();
  Fight() {
    for (int i = 0; i < kFighterCount; ++i) {
      Fighter& f = w->fighters[i];
      f.active = 1;
      f.slot = i;
      f.seat = -1;
      f.combat.durability = 100;
      f.combat.durability_max = 100;
      f.combat.kill_points = 50;
      f.clip_length = 40 * k1;
    }
  }
  Fighter& f(int i) { return w->fighters[i]; }
  // Copies the queued events of one kind in queue order, so a test can count them without minding
  // what else the step queued.
  std::vector<CombatEvent> events(uint8_t kind) const {
    std::vector<CombatEvent> out;
    for (int i = 0; i < w->combat.event_count; ++i)
      if (w->combat.events[i].kind == kind) out.push_back(w->combat.events[i]);
    return out;
  }
};

TEST(Damage, DurabilityAndDestruction) {
  struct Case {
    int32_t durability, own, other;
    int32_t left;
    bool destroyed;
  } cases[] = {
      {100, 0, 30, 70, false}, {100, 500, 30, 70, false},  // damage against its own slot is discarded
      {30, 0, 30, 0, true},                                // exactly the remaining durability kills
      {30, 0, 45, 0, true},                                // below zero is set back to 0
      {31, 0, 30, 1, false},   {0, 0, 0, 0, true},         // already at 0 with no damage
  };
  for (const Case& c : cases) {
    Fight t;
    Fighter& v = t.f(1);
    v.combat.durability = c.durability;
    v.combat.damage_from[1] = c.own;
    v.combat.damage_from[0] = c.other;
    fighter_damage_step(*t.w, v);
    SCOPED_TRACE(c.durability * 1000 + c.other);
    EXPECT_EQ(v.combat.durability, c.left);
    EXPECT_EQ(v.combat.alive, c.destroyed ? 0 : 1);
    EXPECT_EQ(v.state, c.destroyed ? kStateDestroyed : 11);
    EXPECT_EQ(t.events(kEventDestroyed).size(), c.destroyed ? 1u : 0u);
    // A fighter already at 0 with no damage waiting is destroyed without a killer, so fighter 0
    // earns a kill only when it dealt some of the damage.
    EXPECT_EQ(t.f(0).combat.kills, c.destroyed && c.other > 0 ? 1 : 0);
    // The victim's own entry must go to 0 as well, or the discarded damage would still be waiting
    // in the next step.
    for (int32_t e : v.combat.damage_from) EXPECT_EQ(e, 0);
  }
}

// 25 + 15 is exactly the 40 left, so neither attacker kills alone, yet both get a full kill and
// full points rather than a share.
TEST(Damage, SharedKillingBlowCreditsBothAttackers) {
  Fight t;
  Fighter& v = t.f(2);
  v.combat.durability = 40;
  v.combat.damage_from[0] = 25;
  v.combat.damage_from[4] = 15;
  v.combat.last_hit_weapon[0] = 1;
  t.f(4).combat.streak = 1;  // a running streak doubles the points
  t.f(4).combat.score = 7;
  fighter_damage_step(*t.w, v);
  EXPECT_EQ(t.f(0).combat.score, 50);
  // 7 already scored + 2 * 50 kill points = 107.
  EXPECT_EQ(t.f(4).combat.score, 107);
  EXPECT_EQ(t.f(0).combat.kills, 1);
  EXPECT_EQ(t.f(4).combat.kills, 1);
  // The window shrinks by 120 for each further kill: a streak of 1 gives 780 and a streak of 2
  // gives 660.
  EXPECT_EQ(t.f(0).combat.streak_timer, 780 * k1);  // set after the increment
  EXPECT_EQ(t.f(4).combat.streak_timer, 660 * k1);
  EXPECT_EQ(t.f(3).combat.kills, 0);
  std::vector<int32_t> popups;
  for (const CombatEvent& e : t.events(kEventPopup))
    if (e.value == 2) popups.push_back(e.slot * 1000 + e.effect);
  // Slot and points packed into one number: 50 is slot 0 with 50 points, 4100 is slot 4 with the
  // doubled 100. The vector comparison also fixes their order, lower slot first.
  EXPECT_EQ(popups, (std::vector<int32_t>{50, 4100}));
  EXPECT_TRUE(v.chatter_events & bit(5));
}

TEST(Damage, StreakWindowFloorAndExpiry) {
  Fight t;
  Fighter& a = t.f(0);
  a.combat.streak = 9;
  Fighter& v = t.f(1);
  v.combat.damage_from[0] = 200;
  fighter_damage_step(*t.w, v);
  EXPECT_EQ(a.combat.streak, 10);
  // At 120 less per kill a streak of 10 would fall below zero; the window stops shrinking at 180.
  EXPECT_EQ(a.combat.streak_timer, 180 * k1);
  a.combat.streak_timer = k1;  // the last step of the window ends the streak
  // The window runs down in the attacker's own step, so this call passes the attacker, not the
  // victim.
  fighter_damage_step(*t.w, a);
  EXPECT_EQ(a.combat.streak, 0);
  EXPECT_EQ(a.combat.streak_timer, 0);
}

// Fighter 5 dealt no damage, but its entry must go to -1 too: the whole array is wiped, not just
// the entries of those who hit. Weapon 0 is a real value here, so 0 could not mean none.
TEST(Damage, NonKillingHitClearsLastHitWeapons) {
  Fight t;
  Fighter& v = t.f(1);
  v.combat.damage_from[3] = 10;
  v.combat.last_hit_weapon[3] = 2;
  v.combat.last_hit_weapon[5] = 0;
  fighter_damage_step(*t.w, v);
  for (int32_t e : v.combat.last_hit_weapon) EXPECT_EQ(e, -1);
}

// Damage of 500 against 10 would surely kill, so an unchanged durability shows the damage was
// dropped. What was waiting is still cleared, so it cannot land in a later step.
TEST(Damage, NoDamageWhenDestroyedOrVersusDecided) {
  struct Case {
    int32_t state;
    bool decided;
  } cases[] = {{kStateDestroyed, false}, {11, true}};
  for (const Case& c : cases) {
    Fight t;
    t.w->vs.enabled = c.decided ? 1 : 0;
    t.w->vs.state = c.decided ? 1 : 0;
    Fighter& v = t.f(1);
    v.state = c.state;
    v.combat.durability = 10;
    v.combat.damage_from[0] = 500;
    v.combat.break_roll = 1;
    v.combat.triggers[2].raising = 1;
    // 0x3C0 is bits 6 to 9, which the step clears; bit 0 stands for the flags it must leave alone.
    v.flags = 0x3C0 | 0x1;
    fighter_damage_step(*t.w, v);
    SCOPED_TRACE(c.state);
    EXPECT_EQ(v.combat.durability, 10);
    EXPECT_EQ(v.combat.alive, 1);
    EXPECT_EQ(v.state, c.state);
    EXPECT_EQ(v.combat.damage_from[0], 0);
    EXPECT_EQ(v.combat.break_roll, 0);
    // The waiting break is dropped without a draw. An extra draw would shift the shared random
    // index and change later results.
    EXPECT_EQ(t.w->random, 0);
    EXPECT_EQ(v.combat.triggers[2].raising, 0);
    EXPECT_EQ(v.flags, 0x1u);
    EXPECT_EQ(t.w->combat.event_count, 0);
    EXPECT_EQ(t.f(0).combat.kills, 0);
  }
}

// The stagger is rounded up to an even number of steps: 1.0 and 1.5 give 2.0, 3.0 gives 4.0. The
// clip length caps it after the rounding; capped first, the 7.0 of the last row would round up to
// 8.0.
TEST(Damage, StaggerClipByPushDirection) {
  struct Case {
    FixedVec3 drift;
    uint8_t on_ground;
    Fixed stagger, clip_length;
    int32_t clip;
    Fixed end;
  } cases[] = {
      {{0, 0, 5 * k1}, 1, k1 + k1 / 2, 40 * k1, 17, 2 * k1},  // 1.5 rounds up to 2.0
      {{0, 0, -5 * k1}, 1, 2 * k1, 40 * k1, 18, 2 * k1},
      {{5 * k1, 0, 5 * k1}, 1, 3 * k1, 40 * k1, 20, 4 * k1},  // equal components go sideways
      {{-5 * k1, 0, 0}, 1, k1, 40 * k1, 19, 2 * k1},
      {{0, 0, 5 * k1}, 0, 9 * k1, 7 * k1, 29, 7 * k1},  // in the air; capped by the clip
  };
  for (const Case& c : cases) {
    Fight t;
    Fighter& v = t.f(1);
    v.drift = c.drift;
    v.on_ground = c.on_ground;
    v.clip_length = c.clip_length;
    v.combat.stagger = c.stagger;
    // Leaves 95 of 100, so the victim survives and the stagger, not destruction, decides its
    // state.
    v.combat.damage_from[0] = 5;
    fighter_damage_step(*t.w, v);
    SCOPED_TRACE(c.clip);
    EXPECT_EQ(v.clip, c.clip);
    EXPECT_EQ(v.state, kStateStagger);
    EXPECT_EQ(v.combat.hit_clip_end, c.end);
    EXPECT_EQ(v.combat.stagger, 0);
  }
}

// One step keeps about 0.894 of the push, cut toward zero: 10 becomes 8.94 and then 8, and -10
// becomes -8. Rounding down instead would give -9, and a push of -1 would never die out.
TEST(Damage, PushDecaysTowardZeroFromBothSides) {
  struct Case {
    int32_t before, after;
  } cases[] = {{1, 0}, {-1, 0}, {65536, 58617}, {-65536, -58617}, {10, 8}, {-10, -8}};
  for (const Case& c : cases) {
    Fight t;
    Fighter& v = t.f(0);
    v.drift = {c.before, c.before, c.before};
    fighter_damage_step(*t.w, v);
    EXPECT_EQ(v.drift.x, c.after) << c.before;
    EXPECT_EQ(v.drift.z, c.after) << c.before;
  }
}

TEST(Damage, BreakRolls) {
  // The two draws decide the side (r2 <= r1: a back slot); break_side 0
  // picks the odd slot of the pair.
  struct Case {
    uint8_t usable;
    uint8_t already;
    bool broken;
  } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}};
  for (const Case& c : cases) {
    Fight t;
    Fighter& v = t.f(0);
    // The slots are all alike, so whether a break happens does not depend on which one the draws
    // pick.
    for (WeaponSlot& s : v.combat.weapons) {
      s.usable = c.usable;
      s.fitted = 1;
      s.ammo = 9 * k1;
      s.shot = 5;
    }
    for (uint8_t& p : v.combat.part_broken) p = c.already;
    // The tracked shot is the one the mounts hold, so a break must let go of it in three places:
    // the slot, track_shot and the pool entry.
    v.combat.track_shot = 5;
    t.w->combat.shots[5].weapon = 3;
    v.combat.break_roll = 1;
    v.combat.break_side = 1;
    // Replays the two draws from index 0, where the World also starts, without moving the World's
    // own index.
    int32_t index = 0;
    const int32_t r1 = sim_random_next(index);
    const int32_t r2 = sim_random_next(index);
    const int k = r2 <= r1 ? 2 : 0;  // break_side 1 picks the even slot of the pair
    fighter_damage_step(*t.w, v);
    // Both draws are taken even when the picked slot cannot break, so the random index moves the
    // same way in each row.
    EXPECT_EQ(t.w->random, 2);
    int broken = -1;
    for (int w = 0; w < 4; ++w)
      if (v.combat.weapons[w].fitted == 0) broken = w;
    SCOPED_TRACE(c.usable * 10 + c.already);
    EXPECT_EQ(broken >= 0, c.broken);
    EXPECT_EQ(t.events(kEventBreak).size(), c.broken ? 1u : 0u);
    if (c.broken) {
      EXPECT_EQ(broken, k);
    }
    EXPECT_EQ(v.combat.break_roll, 0);
    if (c.broken) {
      EXPECT_EQ(v.combat.part_broken[broken], 1);
      EXPECT_EQ(v.combat.weapons[broken].ammo, 0);
      EXPECT_EQ(v.combat.weapons[broken].shot, -1);
      EXPECT_EQ(v.combat.track_shot, -1);
      EXPECT_EQ(t.w->combat.shots[5].weapon, -1);
      EXPECT_EQ(t.events(kEventBreak)[0].value, broken);
    } else {
      EXPECT_EQ(v.combat.track_shot, 5);
      EXPECT_EQ(t.w->combat.shots[5].weapon, 3);
    }
    // Arm slot: bit 6 with both arms broken, else 15; a back slot, above a
    // quarter of durability, sets none. Broken or not, the chatter is the same.
    const bool arm = k < 2;
    // Read after the step, so a break made in this very step counts toward both arms.
    const bool both_arms = v.combat.part_broken[0] && v.combat.part_broken[1];
    EXPECT_EQ(v.chatter_events & (bit(6) | bit(15)), arm ? (both_arms ? bit(6) : bit(15)) : 0);
  }
}

// kShotCount is one past the last pool index. The mount still breaks, but its shot index must not
// be used to reach into the pool, and neither the slot's index nor the tracked shot changes.
TEST(Damage, BreakWithShotOutsideThePoolFreesNothing) {
  Fight t;
  Fighter& v = t.f(0);
  for (WeaponSlot& s : v.combat.weapons) {
    s.usable = 1;
    s.fitted = 1;
    s.shot = kShotCount;
  }
  v.combat.track_shot = 7;
  v.combat.break_roll = 1;
  fighter_damage_step(*t.w, v);
  ASSERT_EQ(t.events(kEventBreak).size(), 1u);
  const WeaponSlot& s = v.combat.weapons[t.events(kEventBreak)[0].value];
  EXPECT_EQ(s.fitted, 0);
  EXPECT_EQ(s.shot, kShotCount);
  EXPECT_EQ(v.combat.track_shot, 7);
}

// The chatter comes when durability crosses a threshold, not while it stays under one. 30 - 5 = 25
// reaches the quarter and sets bit 14; 25 - 1 starts there and sets nothing. 60 - 40 = 20 crosses
// half and quarter at once, and only the quarter's bit is set.
TEST(Damage, ThresholdChatter) {
  struct Case {
    int32_t durability, damage;
    uint64_t bits;
  } cases[] = {
      {100, 50, bit(24)}, {100, 49, 0}, {30, 5, bit(14)}, {26, 1, bit(14)}, {25, 1, 0}, {60, 40, bit(14)},
  };
  for (const Case& c : cases) {
    Fight t;
    Fighter& v = t.f(1);
    v.combat.durability = c.durability;
    v.combat.damage_from[0] = c.damage;
    fighter_damage_step(*t.w, v);
    EXPECT_EQ(v.chatter_events & (bit(3) | bit(14) | bit(24)), c.bits) << c.durability << " " << c.damage;
  }
}

// The attacker's role picks the victim's bit: 2 for role 2, else 5. A quarter of the attacker's
// 100 is 25, so 24 sets bit 8 and 25 does not.
TEST(Damage, KillChatterBySeatAndEntrant) {
  // Victim in slot 1, a seated attacker in slot 0; a role-2 ticket is the
  // entrant kind the chatter singles out.
  struct Case {
    int32_t victim_role, attacker_role;
    int8_t beaten;
    int32_t attacker_durability;
    uint64_t victim_bits, attacker_bits;
  } cases[] = {
      {2, 0, 0, 100, bit(5), bit(1)},  // a kind-2 entrant not yet beaten
      {2, 0, 1, 100, bit(5), bit(21)},
      {1, 0, 0, 24, bit(5), bit(8)},  // attacker below a quarter
      {1, 2, 0, 25, bit(2), bit(21)},
  };
  for (const Case& c : cases) {
    Fight t;
    // The last ticket field is the tournament, 3, which is why the row's beaten value goes into
    // tournament_won[3].
    t.w->rumble[0].roster[1].ticket = OpponentTicket{0, c.victim_role, 0, -1, 3};
    t.w->rumble[0].roster[0].ticket = OpponentTicket{0, c.attacker_role, 0, -1, 3};
    t.w->story.tournament_won[3] = c.beaten;
    t.f(0).seat = 0;
    t.f(0).combat.durability = c.attacker_durability;
    t.f(1).combat.damage_from[0] = 500;
    fighter_damage_step(*t.w, t.f(1));
    SCOPED_TRACE(c.victim_role * 100 + c.attacker_role * 10 + c.beaten);
    EXPECT_EQ(t.f(1).chatter_events & (bit(2) | bit(5)), c.victim_bits);
    EXPECT_EQ(t.f(0).chatter_events & (bit(1) | bit(8) | bit(21)), c.attacker_bits);
  }
}

// The two effects have separate conditions: camera type 1 stops the flashes and shake but not the
// rumble, and battle phase 3 stops the rumble but not the flashes.
TEST(Damage, SeatedFighterShakesAndRumbles) {
  struct Case {
    int32_t camera, phase;
    int32_t flashes, rumbles;
  } cases[] = {{0, 0, 15, 1}, {1, 0, 0, 1}, {0, 3, 15, 0}};
  for (const Case& c : cases) {
    Fight t;
    Fighter& v = t.f(2);
    v.seat = 1;
    v.camera.camera_type = c.camera;
    t.w->battle_phase = c.phase;
    v.combat.damage_from[0] = 12;
    fighter_damage_step(*t.w, v);
    EXPECT_EQ(t.w->stage.hurt_flashes, c.flashes);
    // Holds the seat, 1, not the fighter's slot, 2.
    EXPECT_EQ(t.w->stage.shake_seat, c.flashes ? 1 : -1);
    const auto rumble = t.events(kEventRumble);
    ASSERT_EQ(static_cast<int32_t>(rumble.size()), c.rumbles);
    if (c.rumbles) {
      EXPECT_EQ(rumble[0].value, 12);
    }
  }
}

TEST(Damage, AmmoFractionMeanAndHalfBit) {
  WeaponRow gun, beam;
  beam.behavior = 5;
  Fight t;
  t.w->stage.present = 1;
  Fighter& f = t.f(0);
  // The beam has a resource of 10 but is not counted; with it the mean would divide by 3 instead
  // of 2.
  const WeaponRow* rows[4] = {&gun, &gun, &beam, &gun};
  const int32_t resource[4] = {30, 3, 10, 0};  // a resource of 0 is left out
  for (int k = 0; k < 4; ++k) {
    WeaponSlot& s = f.combat.weapons[k];
    s.weapon = rows[k];
    s.usable = 1;
    s.fitted = 1;
    s.resource = resource[k];
  }
  f.combat.weapons[0].ammo = 20 * k1;  // 2/3: 43,691
  f.combat.weapons[1].ammo = 1 * k1;   // 1/3: 21,845
  fighter_damage_step(*t.w, f);
  EXPECT_EQ(f.combat.ammo_fraction, 32768);  // (43,691 + 21,845) / 2
  EXPECT_TRUE(f.chatter_events & bit(20));
  f.chatter_events = 0;
  fighter_damage_step(*t.w, f);  // already at half: no second bit
  EXPECT_EQ(f.chatter_events & (bit(13) | bit(20)), 0u);
  for (WeaponSlot& s : f.combat.weapons) s.fitted = 0;
  fighter_damage_step(*t.w, f);
  // With no fitted mount there is nothing to average, and the fraction reads as full.
  EXPECT_EQ(f.combat.ammo_fraction, k1);
}

// The role picks the record: 2 reads tournament_won, 1 reads entry 0 of the pool, and 0 reads
// entry 1 + alternate, so alternate 7 lands on entry 8. Pool 271 is still read, while pool 272,
// alternate 8 and role -1 give -1.
TEST(Damage, TicketBeatenStateByPlace) {
  auto story = std::make_unique<StoryProgress>();
  story->tournament_won[55] = 1;
  story->pools[4][0] = 1;
  story->pools[4][8] = -1;
  story->pools[271][1] = 0;
  struct Case {
    OpponentTicket ticket;
    int32_t state;
  } cases[] = {
      {{0, 2, 0, -1, 55}, 1}, {{0, 2, 0, -1, 56}, -1},  {{0, 2, 0, -1, -1}, -1},  // fixed: the tournament's win
      {{0, 1, 4, -1, 0}, 1},  {{0, 1, 272, -1, 0}, -1},                           // primary
      {{0, 0, 4, 7, 0}, -1},  {{0, 0, 271, 0, 0}, 0},   {{0, 0, 4, 8, 0}, -1},    // alternates 0..7
      {{0, -1, 4, 0, 0}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(world_ticket_beaten_state(*story, c.ticket), c.state)
        << c.ticket.role << " " << c.ticket.pool << " " << c.ticket.alternate << " " << c.ticket.tournament;
}

}  // namespace damage_test
