/*
 * Runs a talk as a small state machine around a script runner: start under black, clear, run the
 * script, darken, end. After talk_session_start, each talk_session_update advances the phase,
 * steps the runner when its turn comes and appends to the caller's sprite and cue lists. Two
 * counters run side by side: fade_ticks times the phases, while fade_state and fade_left drive the
 * black overlay. A skip finishes the script at once and joins the same closing fade.
 */
#include "src/story/talk_session.h"

#include <algorithm>

namespace {

inline constexpr int kFirstBackdropSet = 1602;

// A cadence of 60 gives fades of 30 steps; the fraction is cut off, so 25 gives 12.
int half_cadence(const TalkView& view) { return static_cast<int>(static_cast<float>(view.cadence) * 0.5f); }

void begin_darkening(TalkSession& s, int L) {
  // The overlay divides by fade_total, so it stays at least 1 even when L is 0.
  s.fade_total = L > 0 ? L : 1;
  s.fade_left = L;
  s.fade_color = 0xFF000000u;
  s.fade_state = 1;
}

void draw_backdrop(const TalkSession& s, const TalkView& view, std::vector<SpriteItem>& draw) {
  if (s.no_row || s.background < 0 || s.background > 5 || view.images == nullptr) return;
  // Each backdrop is a pair of images: number 3 draws 29, then 28.
  const int b = s.background;
  talk_draw_image(draw, *view.images, 2 * b + 23, 0, 296, 257, 0xFFFFFFFFu, 1.0f, 0);
  talk_draw_image(draw, *view.images, 2 * b + 22, 0, 0, 0, 0xFFFFFFFFu, 1.0f, 0);
}

void step_runner(TalkSession& s, const TalkScript& script, TalkView& view, const uint8_t input[2],
                 std::vector<SpriteItem>& draw, std::vector<int>& cues) {
  view.update_count = s.idle_count;
  talk_runner_step(s.runner, script, view, input, draw, cues);
}

}  // namespace

void talk_session_start(TalkSession& session, const EventTrigger* row, const ImageRegistry& images, TalkView& view,
                        uint32_t tag, uint32_t seed) {
  // The reset empties requests, so it has to come before the first texture request. The seed is
  // parked in the runner because a talk with a row starts its runner only after the fade-in.
  session = TalkSession{};
  session.tag = tag;
  session.runner.seed = seed;
  talk_request_texture_set(session.requests, images, 1684, -1);
  std::fill(std::begin(view.actor_slot), std::end(view.actor_slot), -1);
  talk_request_texture_set(session.requests, images, 1680, -1);
  talk_request_texture_set(session.requests, images, 1601, -1);
  if (row == nullptr) {
    session.no_row = 1;
    session.fade_state = 0;
    talk_runner_start(session.runner, tag, seed);
    session.phase = kTalkRunning;
    return;
  }
  session.background = row->background;
  if (session.background >= 0 && session.background <= 5) {
    talk_request_texture_set(session.requests, images, kFirstBackdropSet + session.background, -1);
  }
  for (int k = 0; k < 6; ++k) {
    // Cast bytes are actor numbers read unsigned: -1 (255) ends the list.
    const uint32_t a = static_cast<uint8_t>(row->cast[k]);
    if (a > 27) break;
    view.actor_slot[a] = k;
    if (a < images.actors.size()) {
      talk_request_texture_set(session.requests, images, images.actors[a].texture,
                               static_cast<int>(static_cast<uint32_t>(images.bias[k]) + kTalkPortraitSlotBase));
    }
  }
  session.music = row->music;
  session.volume = row->volume;
  session.phase = kTalkStarting;
}

int talk_session_update(TalkSession& s, const TalkScript& script, TalkView& view, const uint8_t input_in[2],
                        std::vector<SpriteItem>& draw, std::vector<int>& cues) {
  const int L = half_cadence(view);
  uint8_t input[2] = {input_in[0], input_in[1]};
  if (s.fade_state != 0) {
    input[0] = input[1] = 0;
    s.idle_count += 1;
  } else if (input[0] & 1u) {
    s.idle_count = 0;
  } else {
    s.idle_count += 1;
  }
  switch (s.phase) {
    case kTalkStarting:
      s.fade_ticks = L;
      if (s.fade_state == 2) {
        s.fade_total = L > 0 ? L : 1;
        s.fade_left = L;
        s.fade_state = 3;
      }
      s.phase = kTalkFadingInPhase;
      break;
    case kTalkFadingInPhase: {
      draw_backdrop(s, view, draw);
      const int before = s.fade_ticks;
      s.fade_ticks -= 1;
      // With L at 30 this test sees 30 down to 0, so the runner starts on the 31st update of this
      // phase. The overlay has cleared one update earlier, so the first step already gets live
      // input.
      if (before <= 0) {
        talk_runner_start(s.runner, s.tag, s.runner.seed);
        s.phase = kTalkRunning;
        step_runner(s, script, view, input, draw, cues);
      }
      break;
    }
    case kTalkRunning:
      draw_backdrop(s, view, draw);
      if (s.runner.state == 1) {
        step_runner(s, script, view, input, draw, cues);
      } else if (s.no_row) {
        s.phase = kTalkEnded;
      } else {
        s.fade_ticks = L;
        if (s.fade_state == 0) begin_darkening(s, L);
        s.phase = kTalkFadingOutPhase;
      }
      break;
    case kTalkFadingOutPhase: {
      draw_backdrop(s, view, draw);
      const int before = s.fade_ticks;
      s.fade_ticks -= 1;
      if (before < 1) s.phase = kTalkEnded;
      break;
    }
    default:
      break;
  }
  // A negative x means no overlay. Each fade reaches its end value on the update that sees
  // fade_left at 0, and only then changes state.
  float x = -1.0f;
  if (s.fade_state == 1) {
    x = 1.0f - static_cast<float>(s.fade_left) / static_cast<float>(s.fade_total);
    if (s.fade_left < 1) s.fade_state = 2;
  } else if (s.fade_state == 3) {
    x = static_cast<float>(s.fade_left) / static_cast<float>(s.fade_total);
    if (s.fade_left < 1) s.fade_state = 0;
  } else if (s.fade_state == 2) {
    x = 1.0f;
  }
  if (x >= 0.0f) {
    SpriteItem item = talk_sprite_item();
    item.texture_ref = -1;
    item.uv_size[0] = item.uv_size[1] = 1;
    item.size[0] = 672;
    item.size[1] = 496;
    const int alpha = static_cast<int>(std::clamp(x, 0.0f, 1.0f) * 255.0f);
    item.colour = (static_cast<uint32_t>(alpha) << 24) | (s.fade_color & 0xFFFFFFu);
    item.layer = kTalkOverlayLayer;
    item.flags = 0x10000000u;
    talk_draw_list_push(draw, item);
  }
  if (s.fade_left > 0) s.fade_left -= 1;
  return s.fade_left;
}

int talk_session_skip(TalkSession& s, const TalkScript& script, TalkView& view) {
  if (s.phase == kTalkFadingOutPhase || s.phase == kTalkEnded) return 0;
  // A talk skipped before its runner started still starts it here, so that the script is run to
  // its end rather than passed over.
  if (s.phase == kTalkStarting || s.phase == kTalkFadingInPhase) talk_runner_start(s.runner, s.tag, s.runner.seed);
  int steps = 0;
  if (s.runner.state == 1) steps = talk_runner_run_to_end(s.runner, script, view);
  s.runner.state = 0;
  if (s.no_row) {
    s.phase = kTalkEnded;
    return steps;
  }
  const int L = half_cadence(view);
  s.fade_ticks = L;
  if (s.fade_state == 0) {
    begin_darkening(s, L);
  } else if (s.fade_state == 3) {
    // Turning a clearing fade round keeps the present darkness: with 24 of 30 left the screen is
    // 0.8 black, and the new fade_left of 30 * 6 / 30 = 6 gives 1 - 6/30 = 0.8 as well. The old
    // values are saved first because begin_darkening overwrites them.
    const int total = s.fade_total;
    const int left = s.fade_left;
    begin_darkening(s, L);
    s.fade_left = total > 0 ? L * (total - left) / total : L;
  }
  s.phase = kTalkFadingOutPhase;
  return steps;
}

bool talk_skip_hold(TalkSkipHold& hold, const PadState& pad, bool pointer_cancel) {
  // Nothing here clears active, so one hold object starts a single skip until it is reset.
  if (!hold.active) {
    const bool by_pad = pad.pressed & 0x20u;
    if (!by_pad && !pointer_cancel) return false;
    hold.active = 1;
    hold.button = by_pad ? 0x20 : 0x4000;
    hold.held = 0;
    hold.skip_all = (pad.buttons & 0x40u) ? 1 : 0;
    return true;
  }
  // skip_all is set on the 24th update in a row that finds the button down. A release zeroes
  // button, so pressing again doesn't resume the count.
  if (hold.button != 0 && (pad.buttons & hold.button) == hold.button) {
    if (hold.held > 22) hold.skip_all = 1;
    hold.held += 1;
  } else {
    hold.button = 0;
  }
  return false;
}

void talk_draw_skip_hint(const TalkView& view, bool offer_skip_all, std::vector<SpriteItem>& draw) {
  if (view.font == nullptr) return;
  const char* plain = offer_skip_all ? "Esc/Back: skip   Hold: skip all" : "Esc/Back: skip";
  std::string wide;
  for (const char* p = plain; *p; ++p) {
    // ASCII maps to its full-width form, then to three UTF-8 bytes: E, 0x45, becomes 0xFF25,
    // written EF BC A5.
    const uint32_t cp = *p == ' ' ? 0x3000u : static_cast<uint32_t>(static_cast<uint8_t>(*p)) + 0xFEE0u;
    wide += static_cast<char>(0xE0 | (cp >> 12));
    wide += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    wide += static_cast<char>(0x80 | (cp & 0x3F));
  }
  const GlyphText text = talk_encode_text(*view.font, wide);
  TalkRunner fresh;
  std::vector<SpriteItem> own;
  std::vector<int> cues;
  const uint8_t input[2] = {0, 0};
  talk_layout_text(fresh, view, text, 0, 0, 0, 15, 0xFFC0C0C0u, 0x7FFFFFFF, 0, input, own, cues);
  // r is the right edge of the laid-out text; after the 3/4 scaling it lands on x = 600, whatever
  // the width.
  float r = 0.0f;
  for (const SpriteItem& it : own) r = std::max(r, it.position[0] + it.size[0]);
  for (SpriteItem it : own) {
    it.position[0] = 0.75f * it.position[0] + 600.0f - 0.75f * r;
    it.position[1] = 0.75f * it.position[1] + 40.0f;
    it.size[0] *= 0.75f;
    it.size[1] *= 0.75f;
    it.opacity *= 0.7f;
    it.flags |= 0x10u;
    talk_draw_list_push(draw, it);
  }
}
