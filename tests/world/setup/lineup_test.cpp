// Fight line-up from the current RumbleContext, its queues and candidates.
#include "src/world/setup/fight_lineup.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/tables/roster_tables.h"
#include "src/tables/story_tables.h"
#include "src/world/world.h"

namespace lineup_test {

struct Fight {
  RosterTables roster;
  StoryTables story;
  std::unique_ptr<World> w = std::make_unique<World>();
  FightSetupRequest r;

  Fight() {
    roster.loadouts.resize(40);  // the player's own build is 40
    roster.opponents.resize(30);
    for (int i = 0; i < 30; ++i) roster.opponents[size_t(i)].loadout = 100 + i;
    story.tournaments.resize(56);
    story.pools.resize(4);
    story.pools[2].primary = 7;
    story.pools[3].primary = -1;
    Tournament& t = story.tournaments[9];
    t.fixed_opponent = 5;
    t.pools[0] = 2;
    t.pools[1] = 3;
    t.pools[2] = 4;              // beyond the pool table
    w->story.area_selected = 3;  // context 1
    RumbleContext& R = w->rumble[1];
    R.entrants = 3;
    for (RosterEntry& e : R.roster) e.player = -2;
    R.roster[0].player = 0;
    R.roster[0].build.body = {7, -3, 0};
    R.roster[0].build.back_b = {-1, 9, 0};
    R.roster[0].build.option[9] = -1;
    R.roster[0].build.sticker = 205;
    R.roster[2].player = -1;
    R.roster[2].ticket.opponent = 4;
    R.roster[5].player = -1;  // beyond the entrant count, still listed
    R.roster[5].ticket.opponent = -1;
  }
  BattleLineup build() {
    BattleLineup out;
    out.build_ids = {999};
    return world_build_lineup(out, *w, r, roster, story);
  }
};

TEST(FightLineup, RosterQueuesAndCandidates) {
  Fight f;
  RumbleContext& R = f.w->rumble[1];
  R.queues[0].count = 2;
  R.queues[0].tickets[0].opponent = 4;   // again loadout 104
  R.queues[0].tickets[1].opponent = -1;  // nothing
  R.queues[2].count = 500;               // read for 72 entries only
  for (auto& t : R.queues[2].tickets) t.opponent = -1;
  R.queues[2].tickets[71].opponent = 1;
  f.w->story.lineup[1] = 9;
  BattleLineup l = f.build();
  EXPECT_EQ(l.build_ids, (std::vector<int32_t>{0, 40, 101, 104, 105, 107}));
  EXPECT_EQ(l.player_build, 40);
  ASSERT_EQ(l.entrants.size(), 1u);
  EXPECT_EQ(l.entrants[0].body, 7);
  EXPECT_EQ(l.entrants[0].body_tune, -3);
  EXPECT_EQ(l.entrants[0].weapon[3], -1);
  EXPECT_EQ(l.entrants[0].weapon_tune[3], 9);
  EXPECT_EQ(l.entrants[0].sticker, 205);
  EXPECT_EQ(l.entrants[0].option[9], -1);
  EXPECT_EQ(R.entrants, 3);  // only a test fight touches the context

  for (int32_t t : {-1, 56}) {  // no tournament: no candidates
    f.w->story.lineup[1] = t;
    EXPECT_EQ(f.build().build_ids, (std::vector<int32_t>{0, 40, 101, 104})) << t;
  }
}

TEST(FightLineup, PlayerBuildOfEntrantZero) {
  struct Case {
    int16_t player;
    int32_t opponent;
    uint8_t rental;
    int32_t rental_build;
    int32_t want;
  } cases[] = {
      {0, -1, 1, 12, 12},                        // a rental
      {0, -1, 1, -1, 40},                        // rental set without a rental build: the own build
      {0, -1, 0, 12, 40},  {-1, -1, 0, 12, 0},   // a computer entrant 0 without an opponent row
      {-1, 3, 0, 12, 103}, {-2, 3, 0, 12, 103},  // an empty place still gives the player build, no id
  };
  for (const Case& c : cases) {
    Fight f;
    RosterEntry& e = f.w->rumble[1].roster[0];
    e.player = c.player;
    e.ticket.opponent = c.opponent;
    f.w->battle_state.result.rental = c.rental;
    f.r.rental_build = c.rental_build;
    BattleLineup l = f.build();
    EXPECT_EQ(l.player_build, c.want) << c.player << " " << c.opponent;
    EXPECT_EQ(l.entrants.size(), 1u);
    const bool listed = std::find(l.build_ids.begin(), l.build_ids.end(), c.want) != l.build_ids.end();
    EXPECT_EQ(listed, c.player != -2) << c.player;
  }
}

TEST(FightLineup, TestFightWithoutTournamentRefillsAllSixPlaces) {
  Fight f;
  f.r.test = 1;
  f.w->story.lineup[1] = -1;
  f.w->rumble[1].roster[3].player = -1;
  BattleLineup l = f.build();
  const RumbleContext& R = f.w->rumble[1];
  EXPECT_EQ(R.entrants, 6);
  for (const RosterEntry& e : R.roster) EXPECT_EQ(e.player, -2);  // empty queues draw nothing
  EXPECT_TRUE(l.build_ids.empty());
  EXPECT_EQ(l.player_build, 100);  // entrant 0's place is empty now: its cleared opponent row 0
}

}  // namespace lineup_test
