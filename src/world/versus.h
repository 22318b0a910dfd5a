// The versus match record (the World part "vs", 160 bytes) and the match
// rules (the part "rules").
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

// A seat's button or stick-direction words as the end menu repeats them:
// previous, now, pressed, released, repeat and its counter.
struct RepeatWords {
  uint16_t previous = 0;
  uint16_t now = 0;
  uint16_t pressed = 0;
  uint16_t released = 0;
  uint16_t repeat = 0;
  uint16_t repeat_counter = 0;
};

struct VersusMatch {
  uint8_t enabled = 0;
  uint8_t in_play[6] = {};
  uint8_t gap_07 = 0;
  int32_t state = 0;  // 0 fighting, 1 decided, 2 end menu, 3 chosen, 4 tally, 5 leave, 6 done
  int32_t state_steps = 0;
  int32_t menu_cursor = 0;
  uint8_t confirm_open = 0;
  uint8_t gap_15[3] = {};
  int32_t confirm_cursor = 1;  // 0 yes, 1 no
  int32_t result = 0;
  int32_t wins[4] = {};
  int32_t losses[4] = {};
  RepeatWords seat_buttons[4];
  RepeatWords seat_sticks[4];
};

struct MatchRules {
  uint8_t first = 0;
  uint8_t teams = 0;  // 1: sides by side key
  uint8_t third = 0;
};

static_assert(sizeof(VersusMatch) == 160 && offsetof(VersusMatch, seat_buttons) == 64);
static_assert(sizeof(MatchRules) == 3);
static_assert(std::has_unique_object_representations_v<VersusMatch>);
