// Runner and session timing as tables: delays, page-waits, portrait fades and
// blinks, the variable sprites, the session's start at both cadences, its
// fade-out and the skip hint's placement; and the layout's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <string>
#include <vector>

#include "src/ui/talk_draw.h"
#include "src/ui/talk_images.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/story/talk_session.h"
#include "src/ui/talk_text.h"
#include "tests/story/talk_test_util.h"

namespace {

using talk_test::letters_font;
using talk_test::view_of;

// Images 1..5 at slots 601..605; actor 0's expression 0 is portrait row 0:
// face 1, blink 2, mouth 3 / 4 / 5 with offsets.
ImageRegistry portrait_registry() {
  ImageRegistry r;
  r.images.resize(8);
  for (int i = 1; i < 8; ++i) {
    r.images[static_cast<size_t>(i)].slot = 600 + i;
    r.images[static_cast<size_t>(i)].x1 = 10;
    r.images[static_cast<size_t>(i)].y1 = 10;
  }
  r.actors.resize(kTalkActors);
  r.portrait_sprites.resize(kTalkPortraitSprites);
  for (PortraitActor& a : r.actors) std::fill(std::begin(a.expression), std::end(a.expression), -1);
  r.actors[0].expression[0] = 0;
  PortraitSprite& row = r.portrait_sprites[0];
  row.base = 1;
  row.overlay = 2;
  row.phase[0] = 3;
  row.phase[1] = 4;
  row.phase[2] = 5;
  row.overlay_offset[0] = 7;
  row.phase_offset[0][1] = 9;
  r.bias[1] = 40;
  return r;
}

TalkOp op_of(uint8_t type, int value = 0) {
  TalkOp op;
  op.type = type;
  op.value = value;
  return op;
}

TalkOp instant_text(int index, int x) {
  TalkOp op = op_of(kTalkOpText);
  op.text = index;
  op.x = x;
  op.color = 0xFFFFFFFFu;
  return op;
}

struct Step {
  std::vector<SpriteItem> draw;
  std::vector<int> cues;
  int state = 0;
};

struct Rig {
  FontAtlas font = letters_font();
  ImageRegistry images = portrait_registry();
  TalkView view;
  TalkRunner runner;
  TalkScript script;
  explicit Rig(uint32_t tag = 0) {
    view.font = &font;
    view.images = &images;
    talk_runner_start(runner, tag, 1);
  }
  void texts(std::initializer_list<const char*> t) {
    for (const char* s : t) script.texts.push_back(talk_encode_text(font, s));
  }
  Step step(uint8_t press = 0, uint8_t fast = 0) {
    Step s;
    const uint8_t input[2] = {press, fast};
    s.state = talk_runner_step(runner, script, view, input, s.draw, s.cues);
    return s;
  }
};

bool has_x(const Step& s, float x) {
  return std::any_of(s.draw.begin(), s.draw.end(), [&](const SpriteItem& it) { return it.position[0] == x; });
}

TEST(TalkRunnerCases, DelayHoldsThePageAndThenRunsOn) {
  // A at x 10, (delay N), B at x 20, (wait -1): B first shows on update N + 1, A all along.
  for (int n : {0, 1, 2, 5}) {
    Rig rig;
    rig.texts({"A", "B"});
    rig.script.ops = {instant_text(0, 10), op_of(kTalkOpDelay, n), instant_text(1, 20), op_of(kTalkOpWait, -1),
                      TalkOp{}};
    for (int update = 1; update <= n + 2; ++update) {
      const Step s = rig.step();
      EXPECT_TRUE(has_x(s, 10)) << n << " " << update;
      EXPECT_EQ(has_x(s, 20), update >= n + 1) << n << " " << update;
    }
  }
  // Fast passes it at once; a negative delay holds for ever, fast or not.
  Rig fast;
  fast.texts({"A", "B"});
  fast.script.ops = {instant_text(0, 10), op_of(kTalkOpDelay, 50), instant_text(1, 20), op_of(kTalkOpWait, -1),
                     TalkOp{}};
  fast.step(0, 1);
  EXPECT_EQ(fast.runner.high, 3);
  Rig forever;
  forever.script.ops = {op_of(kTalkOpDelay, -1), TalkOp{}};
  EXPECT_EQ(talk_dry_run(forever.script, forever.view, 0), -1);
}

TEST(TalkRunnerCases, PageWaitNeedsAPressAfterItsFirstUpdate) {
  struct Case {
    uint32_t tag;
    std::vector<std::pair<uint8_t, uint8_t>> inputs;  // per update
    int passes_on;                                    // 0: never within the inputs
  };
  const Case cases[] = {
      {0, {{1, 0}, {0, 0}, {1, 0}}, 3},            // a press on the update it is reached does not count
      {0, {{0, 0}, {1, 0}}, 2},                    // the next update's press passes it
      {0, {{0, 0}, {0, 1}}, 2},                    // fast passes it too
      {0x80000001u, {{0, 1}, {0, 1}, {0, 1}}, 0},  // non-interactive: fast is ignored
      {0x80000001u, {{0, 0}, {1, 0}}, 2},          // but the press still counts
  };
  for (const Case& c : cases) {
    Rig rig(c.tag);
    rig.texts({"A", "B"});
    rig.script.ops = {instant_text(0, 10), op_of(kTalkOpPageWait), instant_text(1, 20), op_of(kTalkOpWait, -1),
                      TalkOp{}};
    int passed = 0;
    for (size_t u = 0; u < c.inputs.size(); ++u) {
      const Step s = rig.step(c.inputs[u].first, c.inputs[u].second);
      const bool cue = std::count(s.cues.begin(), s.cues.end(), kTalkCuePageWait) == 1;
      if (cue && passed == 0) passed = static_cast<int>(u) + 1;
      if (passed == 0) {
        EXPECT_FALSE(has_x(s, 20)) << c.tag << " update " << u + 1;
      }
    }
    EXPECT_EQ(passed, c.passes_on) << c.tag;
  }
  // The count is only cleared by a reset: a second page-wait passes on its first update.
  Rig twice;
  twice.script.ops = {op_of(kTalkOpPageWait), op_of(kTalkOpPageWait), op_of(kTalkOpWait, -1), TalkOp{}};
  twice.step();
  twice.step(1);
  EXPECT_EQ(twice.runner.high, 2);
}

TEST(TalkRunnerCases, VariableSprites) {
  const std::pair<int, int> cases[] = {{-1, 603}, {-2, 605}, {-3, -1}, {4, 604}, {99, -1}};
  for (auto [sprite, slot] : cases) {
    Rig rig;
    rig.view.var_sprite_a = 3;
    rig.view.var_sprite_b = 5;
    TalkOp op = op_of(kTalkOpSprite);
    op.sprite = sprite;
    rig.script.ops = {op, op_of(kTalkOpWait, -1), TalkOp{}};
    const Step s = rig.step();
    ASSERT_EQ(s.draw.size(), slot < 0 ? 0u : 1u) << sprite;
    if (slot >= 0) {
      EXPECT_EQ(s.draw[0].texture_ref, slot) << sprite;
    }
  }
}

TEST(TalkRunnerCases, PortraitFadeInAtCadenceThirty) {
  Rig rig;
  rig.view.cadence = 30;
  TalkOp p = op_of(kTalkOpPortrait);
  p.flags = 1;  // fade-in
  p.color = 0xFFFFFFFFu;
  rig.script.ops = {p, op_of(kTalkOpWait, -1), TalkOp{}};
  for (int update = 1; update <= 15; ++update) {
    const Step s = rig.step();
    ASSERT_FALSE(s.draw.empty());
    EXPECT_EQ(s.draw[0].texture_ref, 601);
    EXPECT_FLOAT_EQ(s.draw[0].opacity, update == 15 ? 1.0f : 1.0f - static_cast<float>(15 - update) / 15.0f) << update;
    // Only at full alpha does the mouth (closed, image 3 at y + 9) appear.
    EXPECT_EQ(s.draw.size(), update == 15 ? 2u : 1u) << update;
  }
}

TEST(TalkRunnerCases, PortraitBlinksAndSlots) {
  // Actor 0 in cast slot 1 draws with that slot's bias; without a slot, bias 0.
  for (int slot : {1, -1}) {
    Rig rig;
    rig.view.actor_slot[0] = slot;
    TalkOp p = op_of(kTalkOpPortrait);
    p.x = 100;
    p.order = 3;
    p.color = 0xFFFFFFFFu;
    rig.script.ops = {p, op_of(kTalkOpWait, -1), TalkOp{}};
    const int bias = slot < 0 ? 0 : 40;
    std::vector<int> closed;  // updates with the eyes shut
    for (int update = 1; update <= 200; ++update) {
      const Step s = rig.step();
      ASSERT_GE(s.draw.size(), 2u);
      EXPECT_EQ(s.draw[0].texture_ref, 601 + bias);
      for (const SpriteItem& it : s.draw) {
        if (it.texture_ref != 602 + bias) continue;
        EXPECT_EQ(it.position[0], 107.0f);
        EXPECT_EQ(it.layer, 4u);
        closed.push_back(update);
      }
    }
    // The first blink starts on the second update and lasts 8..11 updates;
    // then the timer of one to two seconds (set with it) runs out and the
    // next blink is drawn two updates later.
    ASSERT_FALSE(closed.empty());
    EXPECT_EQ(closed[0], 2) << slot;
    size_t run = 1;
    while (run < closed.size() && closed[run] == closed[run - 1] + 1) ++run;
    EXPECT_GE(run, 8u) << slot;
    EXPECT_LE(run, 11u) << slot;
    ASSERT_LT(run, closed.size());
    EXPECT_GE(closed[run], static_cast<int>(run) + 3 + 60) << slot;
    EXPECT_LE(closed[run], static_cast<int>(run) + 3 + 119) << slot;
    if (slot < 0) {
      EXPECT_NE(rig.runner.spare_blink_timer + rig.runner.spare_blink_count, 0);
    } else {
      EXPECT_NE(rig.runner.blink_timer[1] + rig.runner.blink_count[1], 0);
      EXPECT_EQ(rig.runner.spare_blink_timer, 0);
    }
  }
}

TEST(TalkRunnerCases, OutOfRangePortraitsDrawNothing) {
  const std::pair<int, int> cases[] = {{-5, -1}, {28, 0}, {0, 9}, {0, -1}, {1, 0}};  // actor 1 has no row
  for (auto [actor, expression] : cases) {
    Rig rig;
    TalkOp p = op_of(kTalkOpPortrait);
    p.actor = actor;
    p.expression = expression;
    rig.script.ops = {p, op_of(kTalkOpWait, -1), TalkOp{}};
    EXPECT_TRUE(rig.step().draw.empty()) << actor << " " << expression;
  }
}

TEST(TalkRunnerCases, EndAloneAndGenericOps) {
  Rig rig;
  rig.script.ops = {TalkOp{}};
  EXPECT_EQ(rig.step().state, 0);
  EXPECT_EQ(rig.step().state, 0);
  EXPECT_EQ(talk_dry_run(rig.script, rig.view, 0), 1);
  // Op 11 sets its flag and count on first reach; a reset clears the counts.
  Rig timed;
  timed.script.ops = {
      op_of(kTalkOpFlag11, 30), op_of(kTalkOpFlag12, 2), op_of(7), op_of(200), op_of(kTalkOpWait, -1), TalkOp{}};
  timed.step();
  EXPECT_EQ(timed.runner.timed_flags, 3u);
  EXPECT_EQ(timed.runner.flag11_count, 30);
  EXPECT_EQ(timed.runner.flag12_count, 2);
  EXPECT_EQ(timed.runner.high, 4);
}

// --- sessions ---

EventTrigger backdrop_row() {
  EventTrigger row;
  row.background = 0;
  for (int8_t& c : row.cast) c = -1;
  row.music = -1;
  return row;
}

ImageRegistry backdrop_registry() {
  ImageRegistry r = portrait_registry();
  r.images.resize(24);
  for (int i : {22, 23}) {
    r.images[static_cast<size_t>(i)].slot = 650 + i - 22;
    r.images[static_cast<size_t>(i)].x1 = 640;
    r.images[static_cast<size_t>(i)].y1 = 200;
  }
  return r;
}

struct SessionRig {
  FontAtlas font = letters_font();
  ImageRegistry images = backdrop_registry();
  TalkView view;
  TalkSession session;
  TalkScript script;
  SessionRig(int cadence, const EventTrigger* row) {
    view.font = &font;
    view.images = &images;
    view.cadence = cadence;
    talk_session_start(session, row, images, view, 0, 1);
  }
  Step update(uint8_t press = 0) {
    Step s;
    const uint8_t input[2] = {press, 0};
    talk_session_update(session, script, view, input, s.draw, s.cues);
    return s;
  }
};

const SpriteItem* overlay_of(const Step& s) {
  for (const SpriteItem& it : s.draw) {
    if (it.layer == static_cast<uint32_t>(kTalkOverlayLayer)) return &it;
  }
  return nullptr;
}

TEST(TalkSessionCases, StartFadesInAndStartsTheRunnerAtEitherCadence) {
  const std::pair<int, int> cases[] = {{30, 17}, {60, 32}};  // cadence, update the runner starts
  for (auto [cadence, starts] : cases) {
    const EventTrigger row = backdrop_row();
    SessionRig rig(cadence, &row);
    rig.script.ops = {op_of(kTalkOpWait, -1), TalkOp{}};
    const int L = cadence / 2;
    for (int update = 1; update <= starts + 2; ++update) {
      const Step s = rig.update(1);  // presses are ignored while the overlay shows
      const SpriteItem* overlay = overlay_of(s);
      const size_t backdrop = s.draw.size() - (overlay ? 1 : 0);
      EXPECT_EQ(backdrop, update == 1 ? 0u : 2u) << cadence << " " << update;
      if (update == 1) {
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->colour, 0xFF000000u);
        EXPECT_EQ(s.draw.size(), 1u);
      } else if (update <= L + 1) {
        ASSERT_NE(overlay, nullptr) << update;
        const float x = static_cast<float>(L - (update - 1)) / static_cast<float>(L);
        EXPECT_EQ(overlay->colour >> 24, static_cast<uint32_t>(x * 255.0f)) << cadence << " " << update;
        EXPECT_EQ(overlay->size[0], 672.0f);
      } else {
        EXPECT_EQ(overlay, nullptr) << cadence << " " << update;
      }
      EXPECT_EQ(rig.session.runner.state, update >= starts ? 1 : 0) << cadence << " " << update;
    }
    EXPECT_EQ(rig.session.phase, kTalkRunning);
    EXPECT_EQ(rig.session.idle_count, 0);  // the press counted once the overlay had gone
  }
}

TEST(TalkSessionCases, EndFadesOutThenEnds) {
  const EventTrigger row = backdrop_row();
  SessionRig rig(30, &row);
  rig.script.ops = {TalkOp{}};
  for (int update = 1; update <= 17; ++update) rig.update();
  // The runner started on update 17 and its end op ran at once.
  EXPECT_EQ(rig.session.runner.state, 0);
  EXPECT_EQ(rig.session.phase, kTalkRunning);
  rig.update();  // 18: the fade-out starts
  EXPECT_EQ(rig.session.phase, kTalkFadingOutPhase);
  EXPECT_EQ(rig.session.fade_state, 1);
  int ended_after = 0;
  for (int u = 1; u <= 20 && rig.session.phase != kTalkEnded; ++u) {
    const Step s = rig.update();
    ASSERT_NE(overlay_of(s), nullptr);
    ended_after = u;
  }
  EXPECT_EQ(ended_after, 16);  // fade_ticks 15 .. 0, then below 1
  EXPECT_EQ(rig.session.fade_state, 2);
}

TEST(TalkSessionCases, WithoutARowTheRunnerStepsAtOnce) {
  SessionRig rig(60, nullptr);
  rig.script.texts = {talk_encode_text(rig.font, "A")};
  rig.script.ops = {instant_text(0, 40), op_of(kTalkOpWait, 1), TalkOp{}};
  Step s = rig.update();
  ASSERT_EQ(s.draw.size(), 1u);  // the glyph: no backdrop, no overlay
  EXPECT_EQ(s.draw[0].texture_ref, kTalkFontSlot);
  s = rig.update();  // the wait's page has passed and the end op runs
  EXPECT_EQ(rig.session.runner.state, 0);
  EXPECT_EQ(rig.session.phase, kTalkRunning);
  rig.update();
  EXPECT_EQ(rig.session.phase, kTalkEnded);
}

TEST(TalkSessionCases, CastSlotsStopAtTheFirstNonActor) {
  EventTrigger row = backdrop_row();
  const int8_t cast[6] = {3, 20, static_cast<int8_t>(200), 5, -1, -1};
  std::copy(std::begin(cast), std::end(cast), row.cast);
  ImageRegistry images = backdrop_registry();
  images.actors[3].texture = 1700;
  images.texture_sets[1700].files = {"a.png", "b.png"};
  images.bias[0] = 6;
  TalkView view;
  TalkSession s;
  talk_session_start(s, &row, images, view, 0, 1);
  EXPECT_EQ(view.actor_slot[3], 0);
  EXPECT_EQ(view.actor_slot[20], 1);
  EXPECT_EQ(view.actor_slot[5], -1);
  EXPECT_EQ(s.requests.at(540), "a.png");  // slot 0's bias 6 + 534
  EXPECT_EQ(s.requests.at(541), "b.png");
}

TEST(TalkSessionCases, SkipInLatePhasesDoesNothing) {
  for (uint8_t phase : {kTalkFadingOutPhase, kTalkEnded}) {
    const EventTrigger row = backdrop_row();
    SessionRig rig(30, &row);
    rig.script.ops = {TalkOp{}};
    rig.session.phase = phase;
    rig.session.fade_left = 4;
    EXPECT_EQ(talk_session_skip(rig.session, rig.script, rig.view), 0);
    EXPECT_EQ(rig.session.phase, phase);
    EXPECT_EQ(rig.session.fade_left, 4);
  }
  // Back pressed while the 0x40 button is down asks to skip all at once.
  TalkSkipHold hold;
  PadState pad;
  pad.pressed = 0x20;
  pad.buttons = 0x60;
  EXPECT_TRUE(talk_skip_hold(hold, pad, false));
  EXPECT_EQ(hold.skip_all, 1);
  // The pointer's cancel starts a skip that no held button can grow.
  TalkSkipHold by_pointer;
  pad.pressed = 0;
  pad.buttons = 0x20;
  EXPECT_TRUE(talk_skip_hold(by_pointer, pad, true));
  for (int i = 0; i < 30; ++i) talk_skip_hold(by_pointer, pad, false);
  EXPECT_EQ(by_pointer.skip_all, 0);
}

FontAtlas wide_font() {
  FontAtlas f = letters_font();
  // Full-width forms of ASCII (and the ideographic space) with varied advances.
  for (uint32_t c = 0x21; c < 0x7F; ++c) f.glyph_of[c + 0xFEE0u] = static_cast<int32_t>(c);
  f.glyph_of[0x3000] = 32;
  for (size_t g = 0; g < f.advance.size(); ++g) f.advance[g] = static_cast<uint8_t>(10 + g % 9);
  return f;
}

TEST(TalkSessionCases, SkipHintEndsAtSixHundred) {
  const FontAtlas font = wide_font();
  TalkView view = view_of(font);
  for (bool all : {false, true}) {
    std::vector<SpriteItem> draw = {talk_sprite_item()};
    talk_draw_skip_hint(view, all, draw);
    ASSERT_EQ(draw.size(), all ? 32u : 15u);  // the caller's item, then one per character
    float right = 0;
    for (size_t i = 1; i < draw.size(); ++i) {
      const SpriteItem& it = draw[i];
      EXPECT_EQ(it.order, static_cast<int32_t>(i));
      EXPECT_EQ(it.layer, 272u);
      EXPECT_EQ(it.position[1], 40.0f);
      EXPECT_EQ(it.size[1], 13.5f);
      EXPECT_FLOAT_EQ(it.opacity, 0.7f);
      EXPECT_EQ(it.flags, 0x10u);
      EXPECT_EQ(it.colour, 0xFFC0C0C0u);
      right = std::max(right, it.position[0] + it.size[0]);
    }
    EXPECT_FLOAT_EQ(right, 600.0f) << all;
  }
}

// --- layout ---

struct Laid {
  std::vector<SpriteItem> draw;
  std::vector<int> cues;
  bool done = false;
  TalkRunner runner;
};

Laid lay(const TalkView& view, const GlyphText& text, int count, uint32_t mode = 0, uint8_t press = 0) {
  Laid l;
  const uint8_t input[2] = {press, 0};
  l.done = talk_layout_text(l.runner, view, text, 0, 50, 60, 0, 0xFF112233u, count, mode, input, l.draw, l.cues);
  return l;
}

TEST(TalkLayoutCases, CountsMarkupAndPen) {
  FontAtlas font = letters_font();
  font.cell = 20;
  TalkView view = view_of(font);
  const FontAtlas& f = font;
  struct Case {
    GlyphText text;
    int count;
    bool done;
    std::vector<std::pair<float, float>> pens;  // drawn items' positions
  };
  const Case cases[] = {
      {talk_encode_text(f, "AB"), 0, false, {}},
      {{kGlyphEnd}, 0, true, {}},
      {{}, 0, true, {}},
      {talk_encode_text(f, "AB"), 1, false, {{50, 60}}},
      {talk_encode_text(f, "AB"), 2, true, {{50, 60}, {64, 60}}},
      {talk_encode_text(f, "AB"), 3, true, {{50, 60}, {64, 60}}},
      {talk_encode_text(f, "{c:FF66EEEE}A"), 1, true, {{50, 60}}},   // colour codes use no count
      {talk_encode_text(f, "A\nB"), 9, true, {{50, 60}, {50, 78}}},  // newline: 18 down whatever the cell
      {talk_encode_text(f, "{mark-reset}A"), 1, false, {}},
      {{400, 201, kGlyphEnd}, 9, true, {{50, 60}, {70, 60}}},  // above 387: the cell as advance
      {{-30, 201, kGlyphEnd}, 9, true, {{70, 60}}},            // below -18: not drawn, moves the pen
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Laid l = lay(view, c.text, c.count);
    EXPECT_EQ(l.done, c.done) << i;
    ASSERT_EQ(l.draw.size(), c.pens.size()) << i;
    for (size_t k = 0; k < c.pens.size(); ++k) {
      EXPECT_EQ(l.draw[k].position[0], c.pens[k].first) << i << " " << k;
      EXPECT_EQ(l.draw[k].position[1], c.pens[k].second) << i << " " << k;
    }
  }
  const Laid coloured = lay(view, talk_encode_text(f, "{c:FF66EEEE}A{c}B"), 9);
  EXPECT_EQ(coloured.draw[0].colour, 0xFF66EEEEu);
  EXPECT_EQ(coloured.draw[1].colour, 0xFF112233u);
  const Laid wide = lay(view, {400, kGlyphEnd}, 9);
  EXPECT_EQ(wide.draw[0].size[0], 20.0f);
  EXPECT_EQ(wide.draw[0].uv0[0], 20.0f * (400 % 9));  // no left offset
}

TEST(TalkLayoutCases, TypingSoundAndSpeaking) {
  const FontAtlas font = letters_font();
  TalkView view = view_of(font);
  struct Case {
    int16_t glyph;
    bool cue;
    bool speaking;
  };
  for (const Case& c : {Case{200, true, true}, Case{100, true, false}, Case{0, false, false}}) {
    const Laid l = lay(view, {c.glyph, kGlyphEnd}, 1, 1);
    EXPECT_EQ(l.cues.size(), c.cue ? 1u : 0u) << c.glyph;
    EXPECT_EQ(l.runner.speaking, c.speaking ? 1 : 0) << c.glyph;
  }
  // Only the last character the count allows sounds.
  EXPECT_EQ(lay(view, {200, 201, 202, kGlyphEnd}, 9, 1).cues.size(), 0u);
}

TEST(TalkLayoutCases, PressMarkerAndNames) {
  const FontAtlas font = letters_font();
  TalkView view = view_of(font);
  const GlyphText text = talk_encode_text(font, "A{press}B");
  const Laid waiting = lay(view, text, 99);
  EXPECT_FALSE(waiting.done);
  ASSERT_EQ(waiting.draw.size(), 2u);
  EXPECT_EQ(waiting.draw[1].uv0[0], 18.0f * (kTalkPressGlyph % 10));
  EXPECT_EQ(waiting.runner.press_icon_drawn, 1);
  const Laid pressed = lay(view, text, 99, 0, 1);
  EXPECT_TRUE(pressed.done);
  ASSERT_EQ(pressed.draw.size(), 3u);
  EXPECT_EQ(pressed.draw[2].position[0], 50.0f + 14 + 18);

  // {player}: empty uses one count and draws nothing; a name draws in FF66EEEE.
  const GlyphText named = talk_encode_text(font, "{player}A");
  EXPECT_EQ(lay(view, named, 1).draw.size(), 0u);
  view.player = talk_encode_text(font, "ABC");
  const Laid l = lay(view, named, 9);
  ASSERT_EQ(l.draw.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(l.draw[static_cast<size_t>(i)].colour, 0xFF66EEEEu);
  EXPECT_EQ(l.draw[3].position[0], 50.0f + 3 * 14);
  EXPECT_EQ(l.draw[3].colour, 0xFF112233u);
  // Speaker names take the text's own colour.
  view.speaker_a = talk_encode_text(font, "Z");
  EXPECT_EQ(lay(view, talk_encode_text(font, "{speaker-a}"), 9).draw.at(0).colour, 0xFF112233u);
}

TEST(TalkLayoutCases, NameHoldingItsOwnCodeDoesNotRecurse) {
  // A name read from the data folder may itself say {player}.
  const FontAtlas font = letters_font();
  TalkView view = view_of(font);
  view.player = talk_encode_text(font, "A{player}B");
  view.chip = talk_encode_text(font, "{speaker-b}");
  view.speaker_b = talk_encode_text(font, "{chip}C");
  const Laid l = lay(view, talk_encode_text(font, "{player}{chip}"), 9);
  EXPECT_TRUE(l.done);
  ASSERT_EQ(l.draw.size(), 2u);  // A and B of the name: a name inside a name draws nothing
}

TEST(TalkLayoutCases, WideCellsAndFarPensStayInRange) {
  // A font file may give a cell of 100000: row 30000's source passes 2^31.
  FontAtlas font = letters_font();
  font.cell = 100000;
  font.atlas_width = font.atlas_height = 100000;
  TalkView view = view_of(font);
  std::vector<SpriteItem> draw;
  talk_draw_glyph(view, draw, 30000, 0, 14, 0, 0, INT32_MAX, 0xFFFFFFFFu, 0);
  EXPECT_EQ(draw[0].uv0[1], 3e9f);
  EXPECT_EQ(draw[0].layer, 0x80000100u);  // the layer code wraps as unsigned
  // A pen near the int limit saturates instead of overflowing.
  const Laid l = [&] {
    Laid out;
    const uint8_t input[2] = {0, 0};
    talk_layout_text(out.runner, view, {400, 400, -2, 400, kGlyphEnd}, 0, INT32_MAX - 5, INT32_MAX - 5, 0, 0, 9, 0,
                     input, out.draw, out.cues);
    return out;
  }();
  ASSERT_EQ(l.draw.size(), 3u);
  EXPECT_EQ(l.draw[1].position[0], static_cast<float>(INT32_MAX));
  EXPECT_EQ(l.draw[2].position[1], static_cast<float>(INT32_MAX));
}

TEST(TalkLayoutCases, BlinkOpacity) {
  const FontAtlas font = letters_font();
  TalkView view = view_of(font);
  struct Case {
    uint32_t flags;
    int cadence;
    int update;
    float opacity;
  };
  const Case cases[] = {
      {0x20, 60, 0, 1.0f},    {0x20, 60, 40, 0.0f},   {0x20, 60, 81, 1.0f},  {0x20, 30, 20, 0.0f},
      {0x20, 30, 41, 1.0f},   {0x2000, 60, 40, 0.3f}, {0x2000, 60, 0, 1.0f}, {0x4000, 60, 30, 0.0f},
      {0x4000, 60, 10, 1.0f}, {0x20, 0, 40, 0.0f},    {0x20, 90, 40, 0.0f},  // cadences outside 1..60 as 1 or 60
  };
  for (const Case& c : cases) {
    view.cadence = c.cadence;
    view.update_count = c.update;
    std::vector<SpriteItem> draw;
    talk_draw_glyph(view, draw, 200, 0, 14, 0, 0, 0, 0xFFFFFFFFu, c.flags);
    if (c.cadence == 0) {
      // At cadence 1 the period is 80 / 60 = 1 update long: finite.
      EXPECT_TRUE(std::isfinite(draw[0].opacity));
      continue;
    }
    EXPECT_NEAR(draw[0].opacity, c.opacity, 1e-5f) << c.flags << " " << c.cadence << " " << c.update;
  }
}

}  // namespace
