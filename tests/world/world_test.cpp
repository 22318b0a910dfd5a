// The World record: its constructor's values, zero gaps whatever the storage
// held before, byte-for-byte copies and the shared BattleData.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "src/world/world.h"

namespace {

// Bytes of the World that are not the BattleData pointer.
bool same_bytes_but_pointer(const World& a, const World& b) {
  // The record is compared as raw bytes in two spans, before and after battle_data, so gaps and
  // padding count too. Comparing field by field would miss a stray value between fields.
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  const size_t p = offsetof(World, battle_data);
  return std::memcmp(pa, pb, p) == 0 && std::memcmp(pa + p + sizeof a.battle_data, pb + p + sizeof b.battle_data,
                                                    sizeof(World) - p - sizeof a.battle_data) == 0;
}

// Raw memory with a known fill, aligned so that a World can be built in it by placement new. It
// knows nothing of the World inside: whoever constructs one must also call its destructor, because
// freeing the Storage releases only the bytes.
struct Storage {
  alignas(World) unsigned char bytes[sizeof(World)];
  explicit Storage(unsigned char fill) { std::memset(bytes, fill, sizeof bytes); }
};

}  // namespace

// Arrays are sampled at one place, often a high index such as shots[1023], so a constructor that
// set only the first element would fail. Many defaults are not zero, which means clearing the
// memory is no substitute for constructing a World.
TEST(WorldRecord, ConstructorValues) {
  auto w = std::make_unique<World>();
  EXPECT_EQ(w->step, 0);
  EXPECT_EQ(w->battle_data, nullptr);
  const Fighter& f = w->fighters[3];
  EXPECT_EQ(f.active, 0);
  EXPECT_EQ(f.seat, 0) << "inactive but seated 0: pickers test active first";
  EXPECT_EQ(f.combat.alive, 1);
  EXPECT_EQ(f.button_map[5], 0x40);
  EXPECT_EQ(f.button_map[9], 1);
  EXPECT_EQ(f.button_map[10], 2);
  EXPECT_EQ(f.state, 11);
  EXPECT_EQ(f.clip, 28);
  EXPECT_EQ(f.prev_clip, -1);
  EXPECT_EQ(f.camera.camera_type, 1);
  EXPECT_EQ(f.camera.camera_next, 1);
  EXPECT_EQ(f.camera.camera_up.y, kFixedOne);
  for (const WeaponSlot& s : f.combat.weapons) {
    EXPECT_EQ(s.weapon_id, -1);
    EXPECT_EQ(s.lock_target, -1);
    EXPECT_EQ(s.shot, -1);
  }
  EXPECT_EQ(f.combat.arm_attack_clip[0], 23);
  EXPECT_EQ(f.combat.arm_attack_clip[1], 24);
  EXPECT_EQ(f.combat.last_hit_weapon[5], -1);
  // The last hit starts at -100 rather than 0: measured from step 0 it reads as 100 steps old,
  // where a zero would look like a hit on the very first step.
  EXPECT_EQ(f.combat.last_hit_step[5], -100);
  EXPECT_EQ(f.combat.locks[23].target, -1);
  EXPECT_EQ(f.combat.locks[23].kind, -1);
  EXPECT_EQ(f.combat.melee_lock.kind, -1);
  EXPECT_EQ(f.combat.lock_pick[1], -1);
  EXPECT_EQ(f.combat.track_shot, -1);
  EXPECT_EQ(f.combat.track_fighter, -1);
  EXPECT_EQ(f.combat.ammo_fraction, kFixedOne);
  EXPECT_EQ(f.camo.camo_state, 11);
  EXPECT_EQ(f.lock_hit, 25);
  EXPECT_EQ(f.crate_kinds[2], -1);
  EXPECT_EQ(f.pose.hit_points[19].kind, -1);
  EXPECT_EQ(f.pose.hit_points[19].block, -1);
  EXPECT_EQ(f.pose.hit_points[19].slot, -1);
  EXPECT_EQ(f.pose_blend_step, -1);

  EXPECT_EQ(w->combat.shots[1023].weapon, -1);
  EXPECT_EQ(w->combat.shots[1023].target, -1);
  EXPECT_EQ(w->combat.events[127].slot, -1);
  EXPECT_EQ(w->combat.events[127].effect, -1);
  EXPECT_EQ(w->huds[5].reticle_target, -1);
  EXPECT_EQ(w->lock_warnings[5].countdown, 9);
  const AiState& ai = w->ai[2];
  EXPECT_EQ(ai.target, -1);
  EXPECT_EQ(ai.sight_target, -1);
  EXPECT_EQ(ai.memory_target, -1);
  EXPECT_EQ(ai.node_kind, 3);
  EXPECT_EQ(ai.crate, -1);
  EXPECT_EQ(ai.route_current, -1);

  EXPECT_EQ(w->story.pools[271][8], -1);
  EXPECT_EQ(w->story.lineup[3], -1);
  EXPECT_EQ(w->story.tune_divisor, 1);
  EXPECT_EQ(w->story.shop_divisor, 1);
  EXPECT_EQ(w->story.money_won, 1);
  EXPECT_EQ(w->story.talk_src, 159);
  EXPECT_EQ(w->story.talk_dst, 159);
  EXPECT_EQ(w->garages.items[254].garage, -1);
  EXPECT_EQ(w->garages.items[254].name[8], -1);
  EXPECT_EQ(w->garages.garages[9].option[9], -1);
  EXPECT_EQ(w->garages.garages[9].sticker, 205);
  EXPECT_EQ(w->garages.unlocked, 7u);
  EXPECT_EQ(w->garages.selected, -1);
  EXPECT_EQ(w->profile.shortest_battle, 215996400);
  EXPECT_EQ(w->profile.camera_view, 1);
  // Each of 0 to 7 appears once, so no two entries share a value. The profile and the players'
  // buttons hold separate copies of this map and must start out equal.
  const int32_t map[8] = {5, 4, 1, 3, 7, 6, 0, 2};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(w->profile.button_config.buttons[k], map[k]);
    EXPECT_EQ(w->player_buttons[3].buttons[k], map[k]);
  }
  EXPECT_EQ(w->player_controls[3], 1);
  EXPECT_EQ(w->vs.confirm_cursor, 1);
  EXPECT_EQ(w->stage.setup.tournament, 6);
  EXPECT_EQ(w->stage.props[101].model, -1);
  EXPECT_EQ(w->stage.props[101].alt, -1);
  EXPECT_EQ(w->stage.objects[3], -1);
  EXPECT_EQ(w->stage.craft.crates_aboard, 3);
  EXPECT_EQ(w->stage.craft.intact, 1);
  EXPECT_EQ(w->stage.crates[2].intact, 1);
  EXPECT_EQ(w->stage.shake_seat, -1);
  EXPECT_EQ(w->battle_state.front_state, 6);
  EXPECT_EQ(w->battle_state.pending_entrant, -1);
  // The build in a battle slot starts with the same option and sticker values as a garage. Sticker
  // is the exception among the -1 fields: its starting value is 205, so a test for -1 would not
  // recognise an untouched one.
  const BattleSlot& s = w->battle_state.slots[5];
  EXPECT_EQ(s.scene_phase, 1);
  EXPECT_EQ(s.build.body, -1);
  EXPECT_EQ(s.build.weapon[3], -1);
  EXPECT_EQ(s.build.option[9], -1);
  EXPECT_EQ(s.build.sticker, 205);
  EXPECT_EQ(w->story_tables, nullptr);
}

TEST(WorldRecord, RumbleContextInitHasEmptyQueuesAndRoster) {
  auto w = std::make_unique<World>();
  // One queue ticket and one roster place are spoiled first, so init has to write the values back
  // itself. Contexts other than 1 were never touched, and the loop over all of them shows that
  // init and the constructor agree.
  w->rumble[1].queues[2].tickets[71].pool = 9;
  w->rumble[1].roster[5].player = 0;
  RumbleContext::init(w->rumble[1]);
  for (const RumbleContext& r : w->rumble) {
    const OpponentTicket& t = r.queues[2].tickets[71];
    EXPECT_EQ(t.opponent, -1);
    EXPECT_EQ(t.role, -1);
    EXPECT_EQ(t.pool, 0);
    EXPECT_EQ(t.alternate, -1);
    EXPECT_EQ(t.tournament, -1);
    EXPECT_EQ(r.queues[2].ready, 0);
    const RosterEntry& e = r.roster[5];
    EXPECT_EQ(e.player, -2);
    // A ticket in an empty roster place differs from one in an empty queue: opponent and role are
    // 0 here but -1 there. An unused roster place is therefore told by player being -2, not by its
    // ticket.
    EXPECT_EQ(e.ticket.opponent, 0);
    EXPECT_EQ(e.ticket.role, 0);
    EXPECT_EQ(e.ticket.alternate, -1);
    EXPECT_EQ(e.ticket.tournament, -1);
  }
}

// Every byte is set by the constructor, gaps included, and a copy copies
// every byte: Worlds built or copied over any storage are identical.
TEST(WorldRecord, GapsAreZeroOverDirtyStorageAndAfterACopy) {
  // Three different fills: a byte the constructor skipped would stay 0x00 in one World and 0xAA in
  // the other, and one the copy skipped would still show 0x55.
  auto clean = std::make_unique<Storage>(0x00);
  auto dirty = std::make_unique<Storage>(0xAA);
  auto other = std::make_unique<Storage>(0x55);
  World* a = new (clean->bytes) World();
  World* b = new (dirty->bytes) World();
  EXPECT_TRUE(same_bytes_but_pointer(*a, *b));
  // The edit sets b apart from a fresh World, so the next comparison passes only if the copy
  // carries over b's contents.
  b->stage.props[7].timer = 12;
  World* c = new (other->bytes) World(*b);
  EXPECT_TRUE(same_bytes_but_pointer(*b, *c));
  // Equality alone says the bytes match, not what they are; these two check that gaps hold zero,
  // in a World built over 0xAA.
  EXPECT_EQ(b->gap_after_rules[4], 0);
  EXPECT_EQ(b->battle_state.slots[2].gap_b4[3], 0);
  // Placement new needs its destructors called by hand, and while the storage is still alive,
  // which the unique_ptrs ensure until the end of the test.
  a->~World();
  b->~World();
  c->~World();
}

TEST(WorldRecord, CopiesShareTheBattleDataAndTheLastOneFreesIt) {
  auto data = std::make_shared<BattleData>();
  // The weak_ptr watches the BattleData without owning it, so the counts below are those of the
  // Worlds alone.
  std::weak_ptr<BattleData> watch = data;
  auto w = std::make_unique<World>();
  // Moving matters: a copied pointer would leave data as a third owner, making the count 3 and
  // keeping the BattleData alive at the end.
  w->battle_data = std::move(data);
  auto copy = std::make_unique<World>(*w);
  EXPECT_EQ(copy->battle_data.get(), w->battle_data.get());
  EXPECT_EQ(watch.use_count(), 2);
  // Destroying the first World takes the count from 2 to 1, so the copy alone now keeps the data
  // alive.
  w.reset();
  EXPECT_FALSE(watch.expired());
  *copy = World{};  // overwriting drops the reference
  EXPECT_TRUE(watch.expired());
}
