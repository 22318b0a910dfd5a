/*
 * Runs a script page by page. Each step starts again at page_start and goes over the ops in order:
 * those below high have completed before and are mostly just drawn again, the one at high makes
 * progress, and the first op that returns false stops the ops behind it for this update. A
 * completed wait closes the page by moving page_start past itself. Counters that must outlive an
 * update therefore live in the runner, and the script ends once a step reaches the end op without
 * being stopped.
 */
#include "src/ui/talk_runner.h"

#include <climits>

#include "src/ui/talk_images.h"

namespace {

const GlyphText kNoText = {kGlyphEnd};

bool fast_of(const TalkRunner& r, const uint8_t input[2]) {
  return input[1] == 1 && (r.flags & kTalkTagNonInteractive) == 0;
}

// Accept during a text asks for the rest at once. It takes effect on the next update, when
// exec_text finds skip_page set. The op's top bit turns this off, and exec_text masks that bit out
// before the flags reach the layout.
void hurry(TalkRunner& r, const TalkOp& op, const uint8_t input[2]) {
  if (input[0] == 1 && (op.flags & 0x80000000u) == 0) r.skip_page = 1;
}

bool exec_text(TalkRunner& r, const TalkOp& op, const TalkScript& script, TalkView& view, bool first,
               const uint8_t input[2], std::vector<SpriteItem>& draw, std::vector<int>& cues) {
  // An op index outside the texts (a generic (op 1 V)) reads as the empty text.
  const GlyphText& text = op.text >= 0 && static_cast<size_t>(op.text) < script.texts.size()
                              ? script.texts[static_cast<size_t>(op.text)]
                              : kNoText;
  const bool fast = fast_of(r, input);
  const uint32_t flags = op.flags & 0x7FFFFFFFu;
  auto lay = [&](int count, uint32_t mode) {
    return talk_layout_text(r, view, text, flags, op.x, op.y, op.texture, op.color, count, mode, input, draw, cues);
  };
  // A text typed out before, or one with a speed below 1, is laid out whole and without typing
  // cues. It still returns false while a press marker in it waits. On fast input it passes without
  // being drawn.
  if (!first || op.speed < 1) {
    if (fast) return true;
    if (lay(INT_MAX, 0)) return true;
    hurry(r, op, input);
    return false;
  }
  // skip_page stays set afterwards, so the texts that follow directly also appear whole, until an
  // op of another kind first completes.
  if (r.skip_page) {
    if (!fast && !lay(INT_MAX, 0)) {
      hurry(r, op, input);
      return false;
    }
    cues.push_back(kTalkCueHurried);
    r.char_timer = r.shown = 0;
    return true;
  }
  r.char_timer += 1;
  if (fast) {
    r.char_timer = r.shown = 0;
    return true;
  }
  bool done;
  // With speed 3, updates 1 and 2 add nothing and update 3 shows one more character, so a text of
  // five plain characters is done on update 15.
  if (r.char_timer < op.speed) {
    done = lay(r.shown, 0);
  } else {
    r.char_timer = 0;
    r.shown += 1;
    done = lay(r.shown, (r.flags & kTalkTagSilent) ? 0u : 1u);
  }
  if (done) {
    // The next text op types with these same two counters, so they have to be back at 0.
    r.char_timer = r.shown = 0;
    return true;
  }
  hurry(r, op, input);
  return false;
}

bool exec_wait(TalkRunner& r, const TalkOp& op, const uint8_t input[2]) {
  // A negative value never passes, not even on fast input. Otherwise 0 and 1 both pass on the
  // first update, and 60 on the 60th.
  if (op.value < 0) return false;
  if (r.wait_count < INT_MAX) r.wait_count += 1;
  if (!(fast_of(r, input) || (r.wait_count >= 1 && r.wait_count >= op.value))) return false;
  // Passing ends the page, so the page's counters start over. A fade on the next page can begin
  // only with its fading bit clear and its count below 1.
  r.wait_count = 0;
  r.flag11_count = r.flag12_count = 0;
  r.timed_flags &= ~3u;
  r.flags &= ~(kTalkFadingIn | kTalkFadingOut);
  r.fade_in_count = r.fade_out_count = 0;
  for (int s = 0; s < 6; ++s) r.blink_count[s] = r.blink_timer[s] = r.mouth_timer[s] = r.mouth_frame[s] = 0;
  return true;
}

void exec_portrait(TalkRunner& r, const TalkOp& op, TalkView& view, std::vector<SpriteItem>& draw) {
  if (view.images == nullptr) return;
  const ImageRegistry& images = *view.images;
  // Compared unsigned: a negative actor or expression is out of range too.
  const uint32_t a = static_cast<uint32_t>(op.actor);
  const uint32_t e = static_cast<uint32_t>(op.expression);
  if (a >= static_cast<uint32_t>(kTalkActors) || e >= static_cast<uint32_t>(kTalkExpressions) ||
      a >= images.actors.size()) {
    return;
  }
  const int32_t row_index = images.actors[a].expression[e];
  if (row_index < 0 || static_cast<size_t>(row_index) >= images.portrait_sprites.size()) return;
  const PortraitSprite& row = images.portrait_sprites[static_cast<size_t>(row_index)];
  const int s = view.actor_slot[a];
  // Cast slots 0 to 5 have a bias and their own blink and mouth counters. Actors outside them get
  // bias 0 and share the one spare set.
  const bool slotted = s >= 0 && s < 6;
  const int bias = slotted ? images.bias[s] : 0;

  const int L = static_cast<int>(static_cast<float>(view.cadence) * 0.5f);
  const bool fade_in = op.flags & 1u;
  const bool fade_out = op.flags & 2u;
  // A fade lasts L updates, 30 at cadence 60. The count is set to 30 and drops to 29 in the same
  // update, which gives a fade-in opacity of 1/30; at 0 the face is full. The fading bit stays
  // set, so redrawing the page does not start the fade again. The counts belong to the runner, so
  // portraits that fade the same way on one page run down one count together.
  if (fade_in && !(r.flags & kTalkFadingIn) && r.fade_in_count < 1) r.fade_in_count = L, r.flags |= kTalkFadingIn;
  if (fade_out && !(r.flags & kTalkFadingOut) && r.fade_out_count < 1) r.fade_out_count = L, r.flags |= kTalkFadingOut;
  if (fade_in && (r.flags & kTalkFadingIn) && r.fade_in_count > 0) r.fade_in_count -= 1;
  if (fade_out && (r.flags & kTalkFadingOut) && r.fade_out_count > 0) r.fade_out_count -= 1;
  float t = 1.0f;
  if (fade_in && (r.flags & kTalkFadingIn) && r.fade_in_count >= 1) {
    t = 1.0f - static_cast<float>(r.fade_in_count) / static_cast<float>(L);
  } else if (fade_out && (r.flags & kTalkFadingOut)) {
    // A fade of no length (cadence below 2) is gone at once, never 0 / 0.
    t = L > 0 ? static_cast<float>(r.fade_out_count) / static_cast<float>(L) : 0.0f;
  }
  const float x = static_cast<float>(op.x);
  const float y = static_cast<float>(op.y);
  talk_draw_image(draw, images, row.base, x, y, op.order, op.color, t, bias);
  // The layer above the face, wrapping as the unsigned layer code does.
  const int upper = static_cast<int>(static_cast<uint32_t>(op.order) + 1u);
  // While the opacity is below 1 only the face is drawn, and the blink and mouth counters stand
  // still.
  if (t < 1.0f) return;

  int32_t& blink_count = slotted ? r.blink_count[s] : r.spare_blink_count;
  int32_t& blink_timer = slotted ? r.blink_timer[s] : r.spare_blink_timer;
  int32_t& mouth_timer = slotted ? r.mouth_timer[s] : r.spare_mouth_timer;
  int32_t& mouth_frame = slotted ? r.mouth_frame[s] : r.spare_mouth_frame;
  if (blink_count < 1) {
    if (blink_timer < 1) {
      // The value is 0 to 32767, so at cadence 60 the timer becomes 60 to 119 updates; 16384 gives
      // 90. The second call is made for the seed alone, whose bits 29 and 30 add 0 to 3 to the 8
      // updates of closed eyes. The count runs out before the timer moves, so the eyes close first
      // and the pause follows.
      const int v = talk_random_next(r.seed);
      blink_timer = view.cadence + (view.cadence * v) / 32768;
      talk_random_next(r.seed);
      blink_count = 8 + static_cast<int32_t>((r.seed >> 29) & 3u);
    } else {
      blink_timer -= 1;
    }
  } else {
    talk_draw_image(draw, images, row.overlay, x + static_cast<float>(row.overlay_offset[0]),
                    y + static_cast<float>(row.overlay_offset[1]), upper, op.color, t, bias);
    blink_count -= 1;
  }
  // A still portrait leaves before speaking is cleared, so the pulse is kept for a later portrait.
  if (op.flags & 4u) return;
  // A frame set while speaking holds for five more updates, and the change after that needs
  // speaking set again or the mouth closes. Frames 0, 1, 2, 3 show closed, half, open, half.
  if (mouth_timer < 1) {
    if (r.speaking) {
      mouth_frame = (mouth_frame + 1) & 3;
      mouth_timer = 5;
    } else {
      mouth_frame = 0;
    }
  } else {
    mouth_timer -= 1;
  }
  r.speaking = 0;
  const int phase = mouth_frame == 0 ? 0 : mouth_frame == 2 ? 2 : 1;
  if (row.phase[phase] != -1) {
    talk_draw_image(draw, images, row.phase[phase], x + static_cast<float>(row.phase_offset[phase][0]),
                    y + static_cast<float>(row.phase_offset[phase][1]), upper, op.color, t, bias);
  }
}

bool exec_op(TalkRunner& r, const TalkScript& script, TalkView& view, const uint8_t input[2],
             std::vector<SpriteItem>& draw, std::vector<int>& cues) {
  const TalkOp& op = script.ops[static_cast<size_t>(r.pc)];
  const bool first = r.pc >= r.high;
  const bool fast = fast_of(r, input);
  switch (op.type) {
    case kTalkOpReset:
      r.char_timer = r.wait_count = r.delay_count = r.page_wait_count = 0;
      r.flag11_count = r.flag12_count = r.fade_in_count = r.fade_out_count = 0;
      r.skip_page = 0;
      return true;
    case kTalkOpText:
      return exec_text(r, op, script, view, first, input, draw, cues);
    case kTalkOpWait:
      return exec_wait(r, op, input);
    case kTalkOpSprite: {
      // Sprites -1 and -2 are looked up in the view on each draw, so a change there shows on the
      // next update. A result still negative draws nothing.
      int image = op.sprite == -1 ? view.var_sprite_a : op.sprite == -2 ? view.var_sprite_b : op.sprite;
      if (image >= 0 && view.images != nullptr) {
        talk_draw_image(draw, *view.images, image, static_cast<float>(op.x), static_cast<float>(op.y), op.order,
                        op.color, 1.0f, 0);
      }
      return true;
    }
    case kTalkOpPortrait:
      exec_portrait(r, op, view, draw);
      return true;
    case kTalkOpDelay:
      if (!first) return true;
      if (op.value < 0) return false;
      if (r.delay_count < INT_MAX) r.delay_count += 1;
      // Greater than, where exec_wait has at least: value 60 passes on the 61st update and 0 on
      // the first.
      if (fast || r.delay_count > op.value) {
        r.delay_count = 0;
        return true;
      }
      return false;
    case kTalkOpPageWait: {
      if (!first) return true;
      const int c = r.page_wait_count;
      if (r.page_wait_count < INT_MAX) r.page_wait_count += 1;
      // c is the count before this update, so an accept on the update that starts the count does
      // not also end the wait.
      if (c > 0 && (fast || (input[0] & 1u))) {
        cues.push_back(kTalkCuePageWait);
        r.skip_page = 0;
        return true;
      }
      return false;
    }
    case kTalkOpFlag11:
    case kTalkOpFlag12: {
      if (!first) return true;
      const uint32_t bit = op.type == kTalkOpFlag11 ? 2u : 1u;
      int32_t& count = op.type == kTalkOpFlag11 ? r.flag11_count : r.flag12_count;
      if (!(r.timed_flags & bit)) {
        r.timed_flags |= bit;
        count = op.value;
      } else {
        if (count > INT_MIN) count -= 1;
        if (count <= 0) r.timed_flags &= ~bit;
      }
      return true;
    }
    case kTalkOpEnd:
      r.state = 0;
      return false;
    default:
      return true;
  }
}

}  // namespace

int talk_random_next(uint32_t& seed) {
  // From seed 1 the new seed is 2745024 and the value 41. The product is meant to wrap at 32 bits,
  // which unsigned arithmetic allows.
  seed = seed * 214013u + 2531011u;
  return static_cast<int>((seed >> 16) & 0x7FFFu);
}

void talk_runner_start(TalkRunner& runner, uint32_t tag, uint32_t seed) {
  runner = TalkRunner{};
  runner.state = 1;
  runner.flags = tag;
  runner.seed = seed;
}

int talk_runner_step(TalkRunner& runner, const TalkScript& script, TalkView& view, const uint8_t input[2],
                     std::vector<SpriteItem>& draw, std::vector<int>& cues) {
  if (runner.state != 1) return 0;
  const int32_t count = static_cast<int32_t>(script.ops.size());
  runner.pc = runner.page_start;
  bool executing = true;
  // A script not from the loader may lack its end op: its end reads as one.
  while (runner.pc >= 0 && runner.pc < count && script.ops[static_cast<size_t>(runner.pc)].type != kTalkOpEnd) {
    if (executing) {
      if (!exec_op(runner, script, view, input, draw, cues)) {
        // From here on the loop only moves pc to the end; no later op is executed or drawn in this
        // step.
        executing = false;
      } else {
        const TalkOp& op = script.ops[static_cast<size_t>(runner.pc)];
        // high moves when an op completes for the first time. That is what makes an op count as
        // first in exec_op for as long as it blocks.
        if (runner.pc >= runner.high) {
          runner.high = runner.pc + 1;
          if (op.type != kTalkOpText) runner.skip_page = 0;
        }
        if (op.type == kTalkOpWait) {
          runner.page_start = runner.pc + 1;
          // Stopping here keeps two pages from being drawn in one step: the next page begins with
          // the next step.
          executing = false;
        }
      }
    }
    runner.pc += 1;
  }
  // Nothing blocked, so the script is over. When the last op is a wait, the state stays 1 here and
  // one more step, which finds no op to run, ends it.
  if (executing) runner.state = 0;
  return runner.state;
}

int talk_runner_run_to_end(TalkRunner& runner, const TalkScript& script, TalkView& view) {
  const uint8_t input[2] = {1, 1};
  std::vector<SpriteItem> draw;
  std::vector<int> cues;
  // With both inputs held, texts and waits pass early, except under the non-interactive tag, where
  // waits run their full counts. A negative wait or delay never passes, so such a script uses up
  // the limit and gives -1.
  for (int steps = 1; steps <= kTalkRunLimit; ++steps) {
    draw.clear();
    cues.clear();
    if (talk_runner_step(runner, script, view, input, draw, cues) == 0) return steps;
  }
  return -1;
}

int talk_dry_run(const TalkScript& script, TalkView& view, uint32_t tag) {
  TalkRunner runner;
  talk_runner_start(runner, tag, 1);
  return talk_runner_run_to_end(runner, script, view);
}
