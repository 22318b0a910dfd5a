// The World reset between fights: fight parts as constructed, the rest kept.
#include "src/battle/world_reset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "src/world/world.h"

namespace {

// Compares raw storage, so padding and pointer values count as well. This is stricter than
// comparing members, and a field missing from a hand-written list can't slip through.
template <class T>
bool same_bytes(const T& a, const T& b) {
  return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(T)) == 0;
}

// Repeats one byte through the whole part, so a 32-bit field scribbled with 0x11 reads 0x11111111.
// Most parts get a different byte, which keeps them from passing for one another.
template <class T>
void scribble(T& part, int value) {
  std::memset(static_cast<void*>(&part), value, sizeof(T));
}

TEST(WorldReset, FreshWorldIsUnchangedAndASecondResetChangesNothing) {
  const auto fresh = std::make_unique<World>();
  auto w = std::make_unique<World>();
  reset_world(*w);
  EXPECT_TRUE(same_bytes(*w, *fresh));
  reset_world(*w);
  EXPECT_TRUE(same_bytes(*w, *fresh));
}

TEST(WorldReset, FightPartsGoBackAndProgressStays) {
  const auto fresh = std::make_unique<World>();
  auto w = std::make_unique<World>();
  auto data = std::make_shared<BattleData>();
  w->battle_data = data;
  const std::weak_ptr<BattleData> held_elsewhere = data;
  // From here the World is the sole owner and the weak pointer only watches, so it expires exactly
  // when the reset lets go.
  data.reset();
  w->step = 9000;
  w->camera.yaw = 77;
  w->battle_phase = 3;
  w->debug_weapon_reach = 5;
  w->random = 1234;
  w->rules.teams = 1;
  // Scribble plain parts byte for byte (none of these holds a pointer the
  // test reads back).
  scribble(w->combat.event_count, 0x11);
  scribble(w->huds, 0x22);
  scribble(w->lock_warnings, 0x33);
  scribble(w->ai, 0x44);
  scribble(w->battle_state, 0x55);
  scribble(w->story.money, 0x66);
  scribble(w->garages, 0x77);
  scribble(w->profile, 0x12);
  scribble(w->rumble, 0x13);
  scribble(w->player_buttons, 0x14);
  scribble(w->player_controls, 0x15);
  w->fighters[3].combat.durability = 50;
  w->fighters[3].state = 2;
  w->stage.craft.state = 3;
  w->stage.event_count = 4;
  w->vs.enabled = 1;
  w->vs.state = 5;
  w->vs.result = 2;
  w->vs.confirm_cursor = 0;
  w->vs.wins[2] = 7;
  w->vs.losses[1] = 3;
  const auto kept = std::make_unique<World>(*w);
  // The copy above also shares the battle data. Without this release the kept World would hold it
  // alive and the expiry check below would fail.
  kept->battle_data.reset();

  reset_world(*w);
  EXPECT_TRUE(held_elsewhere.expired());  // the World was its last holder
  EXPECT_EQ(w->battle_data, nullptr);
  EXPECT_EQ(w->step, 0);
  EXPECT_EQ(w->battle_phase, 0);
  // Only fighter 3 was changed, but all six are compared, so a reset that damages an untouched
  // slot shows too.
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(same_bytes(w->fighters[k], fresh->fighters[k])) << k;
  EXPECT_TRUE(same_bytes(w->combat, fresh->combat));
  EXPECT_TRUE(same_bytes(w->huds, fresh->huds));
  EXPECT_TRUE(same_bytes(w->lock_warnings, fresh->lock_warnings));
  EXPECT_TRUE(same_bytes(w->ai, fresh->ai));
  EXPECT_TRUE(same_bytes(w->stage.craft, fresh->stage.craft));
  EXPECT_EQ(w->stage.event_count, 0);
  EXPECT_TRUE(same_bytes(w->battle_state, fresh->battle_state));
  // The constructed value is 6, not zero, so a reset that merely clears memory fails here, as it
  // does at the confirm cursor, which goes back to 1.
  EXPECT_EQ(w->battle_state.front_state, 6);
  EXPECT_EQ(w->vs.enabled, 0);
  EXPECT_EQ(w->vs.state, 0);
  EXPECT_EQ(w->vs.result, 0);
  EXPECT_EQ(w->vs.confirm_cursor, 1);
  // The versus part is split: its state, result and cursor go back, while the tallies must outlive
  // the reset.
  EXPECT_EQ(w->vs.wins[2], 7);
  EXPECT_EQ(w->vs.losses[1], 3);

  EXPECT_EQ(w->camera.yaw, 77u);
  EXPECT_EQ(w->debug_weapon_reach, 5);
  EXPECT_EQ(w->random, 1234);
  EXPECT_EQ(w->rules.teams, 1);
  EXPECT_TRUE(same_bytes(w->story, kept->story));
  EXPECT_TRUE(same_bytes(w->garages, kept->garages));
  EXPECT_TRUE(same_bytes(w->profile, kept->profile));
  EXPECT_TRUE(same_bytes(w->rumble, kept->rumble));
  EXPECT_TRUE(same_bytes(w->player_buttons, kept->player_buttons));
  EXPECT_TRUE(same_bytes(w->player_controls, kept->player_controls));
}

TEST(WorldReset, SharedBattleDataSurvives) {
  auto w = std::make_unique<World>();
  auto data = std::make_shared<BattleData>();
  w->battle_data = data;
  const World snapshot = *w;  // another holder, as the recorder's start snapshot is
  reset_world(*w);
  // Three holders before the reset, two after it: the local pointer and the snapshot. The reset
  // may drop only its own share.
  EXPECT_EQ(data.use_count(), 2);
  EXPECT_EQ(snapshot.battle_data, data);
}

}  // namespace
