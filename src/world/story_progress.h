// The story's progress record (the World part "story", 2,832 bytes), shared
// by the story, the saves and the fight rules. The story owns its rules; the
// simulation reads the current tournament slot, the line-up, the per-state
// flags, the day and the post-game flag, and writes it at a fight's end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct StoryTables;

// Values handed to the next fight by the front end's developer override.
struct StoryCarry {
  uint8_t carry_valid = 0;
  uint8_t gap_01[3] = {};
  int32_t carry_durability = 0;
  uint32_t carry_ammo[4] = {};
  uint8_t carry_fitted[4] = {};
  uint8_t carry_broken[4] = {};
};

struct StoryProgress {
  int8_t pools[272][9];  // primary, alternates 0..7: 1 beaten, 0 not, -1 nobody
  int8_t tournament_won[56] = {};
  int32_t day = 0;
  int32_t money = 0;
  uint8_t beaten = 0;  // the post-game runs
  uint8_t songs[210] = {};
  uint8_t gap_aa3 = 0;
  uint32_t events_done[5] = {};          // bit s: front-end state s done
  int32_t lineup[4] = {-1, -1, -1, -1};  // tournament of each RumbleContext slot, -1 none
  int32_t cycles = 0;
  int32_t days_played = 0;
  // The PC rules.
  uint8_t cheated = 0;
  uint8_t infinite_money = 0;
  int16_t tune_divisor = 1;
  int8_t shop_divisor = 1;
  int8_t money_won = 1;
  uint8_t gap_ad6[2] = {};
  int32_t map_spin_money = 0;
  int32_t area_selected = 0;  // tournament slot * 2 + night
  int32_t class_wins_at_entry = 0;
  int32_t ranker_wins_at_entry = 0;
  int32_t talk_src = 159;
  int32_t talk_dst = 159;
  StoryCarry carry;

  StoryProgress();
};

static_assert(sizeof(StoryCarry) == 32);
static_assert(sizeof(StoryProgress) == 2832 && offsetof(StoryProgress, events_done) == 2724 &&
              offsetof(StoryProgress, cheated) == 2768 && offsetof(StoryProgress, map_spin_money) == 2776 &&
              offsetof(StoryProgress, carry) == 2800);
static_assert(std::has_unique_object_representations_v<StoryProgress>);

// The RumbleContext slot of an area choice: value / 2 for 0..7, else 0
// (compared unsigned, so a negative value counts as large).
int32_t story_slot_of_area(int32_t value);
// area_selected / 2, truncated toward zero; the caller checks the range.
int32_t story_current_slot(const StoryProgress& story);
// The kind of tournament t (0..55), -1 for any other t. Defined by the story.
int32_t story_tournament_rule(const StoryTables& tables, int32_t t);
