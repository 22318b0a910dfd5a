// Battle-state reset and events, the day's venue rule and the seat flags.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "src/saves/saves.h"
#include "src/tables/story_tables.h"
#include "src/world/setup/battle_state_step.h"
#include "src/world/setup/fight_result.h"
#include "src/world/setup/story_fight.h"
#include "src/world/world.h"

namespace battle_state_test {

// Every byte of the state is set to 0x5A first, so a field the reset skips still shows that
// pattern. The expected copy starts from the type's defaults, gets the pattern back in the fields
// that must survive, and takes the values the reset derives from its inputs.
TEST(BattleState, ResetKeepsExactlyItsFiveValues) {
  auto w = std::make_unique<World>();
  BattleState& s = w->battle_state;
  // The cast to void* marks the raw overwrite of a class type as intended, which keeps compilers
  // from warning about it.
  std::memset(static_cast<void*>(&s), 0x5A, sizeof s);
  w->story.area_selected = 5;
  w->battle_phase = 1;
  world_reset_battle_state(*w, 42);

  BattleState want;
  std::memset(want.seat_entry_point, 0x5A, sizeof want.seat_entry_point);
  std::memset(&want.venue_entry_point, 0x5A, 4);
  std::memset(&want.lesson_set, 0x5A, 4);
  std::memset(&want.script_request_count, 0x5A, 4);
  want.result.rental = 0x5A;
  want.live = 1;
  want.front_state = 42;
  // Area 5 gives context 2, just as area 2 gives context 1 further down: the area halved, with the
  // fraction dropped.
  want.rumble_slot = 2;
  want.mode = 3;  // battle phase 1
  EXPECT_EQ(std::memcmp(&s, &want, sizeof s), 0);
  // The comparison above only proves equality with the type's own defaults. These literals pin the
  // defaults themselves, so a changed initialiser shows up here.
  EXPECT_EQ(s.slots[3].build.sticker, 205);
  EXPECT_EQ(s.slots[3].build.option[9], -1);
  EXPECT_EQ(s.pending_entrant, -1);

  w->battle_phase = 0;
  w->story.area_selected = -3;  // outside 0..7: context 0
  world_reset_battle_state(*w, 6);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.rumble_slot, 0);
}

// The fixed opponent is a ticket of the story tables: queued with no roster
// tables linked, once per context.
TEST(BattleState, ResetQueuesTheFixedOpponentFromTheStoryTablesAlone) {
  StoryTables tables;
  tables.tournaments.resize(56);
  tables.tournaments[3].fixed_opponent = 40;
  auto w = std::make_unique<World>();
  w->story_tables = &tables;
  w->story.area_selected = 2;  // context 1
  w->story.lineup[1] = 3;
  world_reset_battle_state(*w, 6);
  const RumbleContext& c = w->rumble[1];
  EXPECT_EQ(c.fixed_queued, 1);
  ASSERT_EQ(c.queues[0].count, 1);
  EXPECT_EQ(c.queues[0].tickets[0].opponent, 40);
  // The queue and its fixed_queued mark live in the context, outside the battle state, so they
  // outlast a reset. The mark keeps the second call from adding the same ticket again.
  world_reset_battle_state(*w, 6);
  EXPECT_EQ(c.queues[0].count, 1);
}

TEST(BattleState, EventsQueueSixteenAStep) {
  auto w = std::make_unique<World>();
  w->step = 77;
  // Seventeen pushes go into sixteen places. The last one (value 16) is dropped rather than
  // overwriting, so entry 15 still holds 15 and -15.
  for (int i = 0; i < 17; ++i) world_push_battle_event(*w, 1, i, -i);
  EXPECT_EQ(w->battle_state.event_count, 16);
  const BattleEvent& e = w->battle_state.events[15];
  EXPECT_EQ(e.kind, 1);
  EXPECT_EQ(e.step, 77);
  EXPECT_EQ(e.value, 15);
  EXPECT_EQ(e.flag, -15);
  EXPECT_EQ(&world_slot_build(*w, 4), &w->battle_state.slots[4].build);
  // Slot numbers outside the table, too high or negative, fall back to slot 0 instead of indexing
  // past it.
  EXPECT_EQ(&world_slot_build(*w, 6), &w->battle_state.slots[0].build);
  EXPECT_EQ(&world_slot_build(*w, -1), &w->battle_state.slots[0].build);
}

TEST(BattleState, DayRuleSpecial) {
  StoryTables tables;
  tables.days.resize(60);
  tables.tournaments.resize(56);
  // Rules 22 and 23 count as special and 21 does not. The schedule column is the area divided by
  // two toward zero: areas 0, 1 and -1 read column 0, area 3 reads column 1, while -2 gives -1 and
  // is refused.
  tables.tournaments[10].rule = 22;
  tables.tournaments[11].rule = 23;
  tables.tournaments[12].rule = 21;
  // Once beaten is set, the first ranker tournament is replaced by this one. That is why area 2 on
  // day 4 turns from false to true with the same schedule.
  tables.tournaments[tables.post_game_tournaments[0]].rule = 23;
  tables.days[3].tournament[0] = 10;
  tables.days[3].tournament[1] = 11;
  tables.days[3].tournament[2] = -4;  // a damaged schedule entry
  tables.days[4].tournament[0] = 12;
  tables.days[4].tournament[1] = tables.first_ranker_tournament;
  // One past the last of the 56 rows. Area 5 reads this entry, and the answer must be false
  // without touching the table.
  tables.days[4].tournament[2] = 56;
  auto w = std::make_unique<World>();
  struct Case {
    const StoryTables* tables;
    int32_t area, day;
    uint8_t beaten;
    bool want;
  } cases[] = {
      {nullptr, 0, 3, 0, false},
      {&tables, 0, 3, 0, true},
      {&tables, -1, 3, 0, true},  // -1 reads slot 0
      {&tables, 3, 3, 0, true},
      {&tables, 4, 3, 0, false},
      {&tables, 6, 3, 0, false},
      {&tables, -2, 3, 0, false},
      {&tables, 0, 4, 0, false},
      {&tables, 2, 4, 0, false},
      {&tables, 2, 4, 1, true},  // the special tournament's
                                 // substitute
      {&tables, 5, 4, 0, false},
      {&tables, 1, 63, 0, true},  // day modulo 60
  };
  for (const Case& c : cases) {
    w->story_tables = c.tables;
    w->story.area_selected = c.area;
    w->story.day = c.day;
    w->story.beaten = c.beaten;
    EXPECT_EQ(world_day_rule_special(*w), c.want) << c.area << " day " << c.day;
  }
}

// Two independent bits: bit 0 is set while control is 0, and bit 1 is cleared by a view_change of
// 2.
TEST(BattleState, SeatControlFlags) {
  PlayerButtons b;
  EXPECT_EQ(save_seat_control_flags(b), 3);
  b.control = 1;
  EXPECT_EQ(save_seat_control_flags(b), 2);
  b.view_change = 2;
  EXPECT_EQ(save_seat_control_flags(b), 0);
  b.control = 0;
  EXPECT_EQ(save_seat_control_flags(b), 1);
}

// The leading number is used and trailing text ignored, so "+12x" gives 12. Text without a number,
// zero and negatives all end at the minimum of 1, and a number too large for 32 bits stops at
// INT32_MAX.
TEST(BattleState, DevDurabilityText) {
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {{"abc", 1}, {"0", 1}, {"-7", 1}, {"", 1}, {"250", 250}, {"+12x", 12}, {"99999999999", INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(world_dev_durability(c.text), c.want) << c.text;
}

}  // namespace battle_state_test
