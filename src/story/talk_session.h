// Talk sessions: a talk state's frame around its runner. Texture requests,
// the cast's slots from the state's trigger row, the backdrop, the fades
// from and to black, and the skip of this talk (or, held, the ones after).
#pragma once

#include <cstdint>
#include <vector>

#include "src/ui/talk_draw.h"
#include "src/ui/talk_images.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/ui/talk_text.h"
#include "src/tables/story_tables.h"
#include "src/world/pad.h"

enum TalkPhase : uint8_t {
  kTalkStarting = 0,
  kTalkFadingInPhase = 1,
  kTalkRunning = 2,
  kTalkFadingOutPhase = 3,
  kTalkEnded = 4
};

struct TalkSession {
  uint8_t phase = kTalkStarting;
  int32_t fade_ticks = 0;
  int32_t background = 6;  // backdrop 0..5; other values none
  int32_t music = -1;
  int32_t volume = 100;
  uint8_t no_row = 0;  // no trigger row: no backdrop, no fades
  uint32_t tag = 0;
  TalkRunner runner;
  int32_t fade_state = 2;  // overlay: 0 none, 1 darkening, 2 black, 3 clearing
  int32_t fade_left = 0;
  int32_t fade_total = 1;
  uint32_t fade_color = 0;
  TextureRequests requests;
  int32_t idle_count = 0;
};

struct TalkSkipHold {
  uint8_t active = 0;
  uint8_t skip_all = 0;
  uint16_t button = 0;
  int32_t held = 0;
};

void talk_session_start(TalkSession& session, const EventTrigger* row, const ImageRegistry& images, TalkView& view,
                        uint32_t tag, uint32_t seed);
// One update; returns fade_left after its decrement.
int talk_session_update(TalkSession& session, const TalkScript& script, TalkView& view, const uint8_t input[2],
                        std::vector<SpriteItem>& draw, std::vector<int>& cues);
// Runs the rest without drawing, then fades out; the steps run, 0 when none.
int talk_session_skip(TalkSession& session, const TalkScript& script, TalkView& view);
// True on the update a skip starts.
bool talk_skip_hold(TalkSkipHold& hold, const PadState& pad, bool pointer_cancel);
void talk_draw_skip_hint(const TalkView& view, bool offer_skip_all, std::vector<SpriteItem>& draw);
