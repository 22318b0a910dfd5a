// Talk runner: executes a TalkScript one update at a time, redrawing the
// current page and advancing what still runs (typing, waits, delays) until
// an op blocks. Appends draw items and UI sound cues to the caller's lists.
#pragma once

#include <cstdint>
#include <vector>

#include "src/ui/talk_draw.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_text.h"

inline constexpr uint32_t kTalkTagNonInteractive = 0x80000000u;  // the fast input is ignored
inline constexpr uint32_t kTalkTagSilent = 0x1u;                 // no typing sound
inline constexpr uint32_t kTalkFadingIn = 0x4u;
inline constexpr uint32_t kTalkFadingOut = 0x8u;
inline constexpr int kTalkCuePageWait = 19;
inline constexpr int kTalkCueHurried = 20;
inline constexpr int32_t kTalkRunLimit = 1048576;

struct TalkRunner {
  uint8_t state = 0;  // 1 running, 0 ended
  uint32_t flags = 0;
  int32_t pc = 0;
  int32_t high = 0;  // one past the furthest op ever executed
  int32_t page_start = 0;
  int32_t char_timer = 0;
  int32_t wait_count = 0;
  int32_t delay_count = 0;
  int32_t page_wait_count = 0;
  int32_t flag11_count = 0;
  int32_t flag12_count = 0;
  int32_t shown = 0;
  uint8_t skip_page = 0;
  uint32_t timed_flags = 0;
  int32_t fade_in_count = 0;
  int32_t fade_out_count = 0;
  int32_t blink_count[6] = {};
  int32_t blink_timer[6] = {};
  int32_t mouth_timer[6] = {};
  int32_t mouth_frame[6] = {};
  int32_t spare_blink_count = 0;
  int32_t spare_blink_timer = 0;
  int32_t spare_mouth_timer = 0;
  int32_t spare_mouth_frame = 0;
  uint8_t speaking = 0;
  uint8_t press_icon_drawn = 0;
  uint32_t seed = 0;
};

// x = x * 214013 + 2531011; the value is (x >> 16) & 0x7FFF.
int talk_random_next(uint32_t& seed);

void talk_runner_start(TalkRunner& runner, uint32_t tag, uint32_t seed);
// One update; returns the state afterwards (0 once ended).
int talk_runner_step(TalkRunner& runner, const TalkScript& script, TalkView& view, const uint8_t input[2],
                     std::vector<SpriteItem>& draw, std::vector<int>& cues);
// Steps with input {1, 1} until it ends: the steps taken, -1 past 1,048,576.
int talk_runner_run_to_end(TalkRunner& runner, const TalkScript& script, TalkView& view);
// A runner of its own with the tag and seed 1, run to the end.
int talk_dry_run(const TalkScript& script, TalkView& view, uint32_t tag);
