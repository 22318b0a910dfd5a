// The talk machinery on small scripts and the whole data folder fixture.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/app/options.h"
#include "src/ui/talk_draw.h"
#include "src/ui/talk_images.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/story/talk_session.h"
#include "src/ui/talk_text.h"
#include "src/story/talk_tool.h"
#include "tests/fixtures/whole_data_folder.h"
#include "tests/story/talk_test_util.h"

namespace {

// Checks the talk code at each of its levels: text encoding, draw-list sorting, the script runner,
// the session's skip handling, the command-line tool, the canvas and the portrait images. The
// low-level cases build a TalkScript by hand, step it one update at a time and compare the sprites
// and cues that each step puts out. The tool and image cases write a whole data folder first and
// read results back from stdout, stderr or the captured PNG. The script built here types HELLO at
// a given speed and then reaches a flag op, so the runner's high field tells when the text is
// finished.
TalkScript five_letters(int speed) {
  TalkScript s;
  TalkOp text;
  text.type = kTalkOpText;
  text.text = 0;
  text.speed = speed;
  text.color = 0xFFFFFFFF;
  TalkOp op13;
  op13.type = kTalkOpFlag12;
  op13.value = 3;
  s.ops = {text, op13, TalkOp{}};
  s.texts = {talk_encode_text(talk_test::letters_font(), "HELLO")};
  return s;
}

// The letters font maps A to glyph 200 and B to 201. Each encoded list ends in -1, even for an
// empty string, and a newline becomes -2.
TEST(TalkText, EncodesMarkupAndText) {
  const FontAtlas f = talk_test::letters_font();
  EXPECT_EQ(talk_encode_text(f, ""), GlyphText({-1}));
  EXPECT_EQ(talk_encode_text(f, "A\nB"), GlyphText({200, -2, 201, -1}));
  // The first colour gets a code of its own, -10, while FF000000 and the bare {c} both encode as
  // -9.
  EXPECT_EQ(talk_encode_text(f, "{c:ff66eeee}{c:FF000000}{c}"), GlyphText({-10, -9, -9, -1}));
  // Numbers in {glyph:N} and {ctl:N} pass straight through, the unknown tag {zz} turns into glyph
  // 0 and {player} into -5.
  EXPECT_EQ(talk_encode_text(f, "{glyph:100}{ctl:7}{zz}{player}"), GlyphText({100, 7, 0, -5, -1}));
  // A brace that is never closed is taken as an ordinary character. This font has no glyph for it,
  // so it encodes as 0 and the A after it still gives 200.
  EXPECT_EQ(talk_encode_text(f, "{A"), GlyphText({0, 200, -1}));
}

TEST(TalkDraw, LayerClassesAndStableSort) {
  const std::pair<int, int> cases[] = {{0, 0},     {8, 0},      {9, 12},     {257, 12},   {4095, 12},
                                       {4096, 14}, {32766, 14}, {32767, 15}, {32768, 12}, {-1, 12}};
  for (auto [layer, cls] : cases) EXPECT_EQ(talk_draw_layer_class(layer), cls) << layer;
  std::vector<SpriteItem> list;
  for (int layer : {257, 0, 32767, 257, -5}) {
    SpriteItem it = talk_sprite_item();
    // The preset 99 must be overwritten: pushing numbers the items 0 to 4, and the checks below
    // identify them by that number.
    it.order = 99;
    it.layer = static_cast<uint32_t>(layer);
    talk_draw_list_push(list, it);
  }
  // The two items on layer 257 compare equal, so they must stay in push order, 0 before 3. Layer
  // 32767 has the highest class here and goes last.
  talk_draw_list_sort(list);
  const int want_order[] = {1, 4, 0, 3, 2};  // -5 is class 12 but below 257
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list[static_cast<size_t>(i)].order, want_order[i]);
}

// At speed 2 a letter appears on every second update, each with cue 16, so draw holds update / 2
// sprites. The fifth letter comes on update 10, and that same update already runs the flag op,
// which turns high to 2.
TEST(TalkRunner, FiveLettersAtSpeedTwo) {
  const TalkScript s = five_letters(2);
  const FontAtlas f = talk_test::letters_font();
  TalkView view;
  view.font = &f;
  TalkRunner r;
  talk_runner_start(r, 0, 1);
  const uint8_t none[2] = {0, 0};
  for (int update = 1; update <= 10; ++update) {
    std::vector<SpriteItem> draw;
    std::vector<int> cues;
    talk_runner_step(r, s, view, none, draw, cues);
    EXPECT_EQ(draw.size(), static_cast<size_t>(update / 2)) << update;
    EXPECT_EQ(cues, update % 2 == 0 ? std::vector<int>{16} : std::vector<int>{}) << update;
    EXPECT_EQ(r.high, update == 10 ? 2 : 0);
  }
}

// A press draws nothing on its own update. The next update shows all five letters at once, with
// the single cue 20 in place of the per-letter 16, and runs on to the flag op. With the second
// input byte set, one step gets as far but leaves the draw list empty.
TEST(TalkRunner, PressHurriesAndFastSkipsDrawing) {
  const TalkScript s = five_letters(2);
  const FontAtlas f = talk_test::letters_font();
  TalkView view;
  view.font = &f;
  TalkRunner r;
  talk_runner_start(r, 0, 1);
  std::vector<SpriteItem> draw;
  std::vector<int> cues;
  const uint8_t press[2] = {1, 0}, none[2] = {0, 0}, fast[2] = {0, 1};
  talk_runner_step(r, s, view, press, draw, cues);
  EXPECT_TRUE(draw.empty());
  draw.clear();
  talk_runner_step(r, s, view, none, draw, cues);
  EXPECT_EQ(draw.size(), 5u);
  EXPECT_EQ(cues, std::vector<int>{20});
  EXPECT_EQ(r.high, 2);
  talk_runner_start(r, 0, 1);
  draw.clear();
  talk_runner_step(r, s, view, fast, draw, cues);
  EXPECT_TRUE(draw.empty());
  EXPECT_EQ(r.high, 2);
}

TEST(TalkRunner, WaitsAndOutOfRangeText) {
  const std::pair<int, int> cases[] = {{0, 2}, {1, 2}, {3, 4}, {-1, -1}};
  for (auto [n, steps] : cases) {
    TalkScript s;
    TalkOp wait;
    wait.type = kTalkOpWait;
    wait.value = n;
    TalkOp bad_text;  // (op 1 V): text -1 reads as the empty text
    bad_text.type = kTalkOpText;
    s.ops = {bad_text, wait, TalkOp{}};
    TalkView view;
    const FontAtlas f = talk_test::letters_font();
    view.font = &f;
    TalkRunner r;
    talk_runner_start(r, 0, 1);
    const uint8_t none[2] = {0, 0};
    int taken = 0;
    std::vector<SpriteItem> draw;
    std::vector<int> cues;
    while (taken < 100 && talk_runner_step(r, s, view, none, draw, cues) != 0) ++taken;
    // The step that returns 0 is not counted in taken, hence the + 1: a wait of 3 gives three
    // running steps and ends on the fourth. Waits of 0 and 1 both end on step 2. Reaching the cap
    // of 100 stands for a script that never ends.
    EXPECT_EQ(taken == 100 ? -1 : taken + 1, steps) << n;
    if (n < 0) {
      // The dry run has to recognise the endless wait and return -1 instead of looping on it.
      EXPECT_EQ(talk_dry_run(s, view, 0), -1);
    }
  }
}

TEST(TalkRunner, GeneratorFromSeedOne) {
  uint32_t seed = 1;
  // Each call advances seed in place, so the four values only come out in this order.
  for (int want : {41, 18467, 6334, 26500}) EXPECT_EQ(talk_random_next(seed), want);
}

TEST(TalkSession, SkipHoldAndSkipDuringFadeIn) {
  TalkSkipHold hold;
  PadState pad;
  pad.pressed = 0x20;
  pad.buttons = 0x20;
  EXPECT_TRUE(talk_skip_hold(hold, pad, false));
  pad.pressed = 0;
  for (int i = 1; i < 24; ++i) EXPECT_FALSE(talk_skip_hold(hold, pad, false));
  EXPECT_EQ(hold.skip_all, 0);
  // This is the 24th held update after the press. The 23 before it must leave skip_all at 0.
  talk_skip_hold(hold, pad, false);
  EXPECT_EQ(hold.skip_all, 1);

  TalkSession s;
  s.phase = kTalkFadingInPhase;
  s.fade_state = 3;
  s.fade_total = 15;
  s.fade_left = 5;
  TalkScript script;
  script.ops = {TalkOp{}};
  TalkView view;
  view.cadence = 30;
  // With 5 of 15 frames left, the fade-in has done 10. The skip turns it round, so the fade-out
  // lasts those 10 frames and not the full 15. A second skip during the fade-out returns 0.
  talk_session_skip(s, script, view);
  EXPECT_EQ(s.fade_state, 1);
  EXPECT_EQ(s.fade_left, 10);
  EXPECT_EQ(s.phase, kTalkFadingOutPhase);
  EXPECT_EQ(talk_session_skip(s, script, view), 0);
}

Options tool_options(const std::string& root, const char* talk, const std::string& capture, int frames) {
  Options o;
  o.data_dir = root;
  o.talk = talk;
  o.capture = capture;
  o.frames = frames;
  return o;
}

TEST(TalkTool, FixtureRunsAndBadFrames) {
  fixtures::DataFolder d("talk-tool-runs");
  fixtures::write_whole_data_folder(d);
  // Row-less scripts of the three tool tags: bark (interactive, so the chord
  // passes its wait), bio (non-interactive: it does not).
  d.write("text/bark.sexp", "");
  d.write("scripts/bark.sexp", "(script bark_1 (wait 200) (end))\n");
  d.write("text/bio.sexp", "");
  d.write("scripts/bio.sexp", "(script bio_1 (wait 200) (end))\n");
  struct Case {
    const char* talk;
    int frames, press, chord;
    const char* line;
  };
  // The 102 and 103 frame rows pin the exact frame on which the untouched talk ends. A press value
  // of 30 over 90 frames counts two presses, not three. A chord value of 0 or 10 ends the talk
  // within 65 frames, while 40 leaves it running.
  const Case cases[] = {
      {"0x30", 1, 0, -1, "talk talk_30: 1 frames, 0 presses, pc 0 of 3, running\n"},
      {"0x30", 102, 0, -1, "talk talk_30: 102 frames, 0 presses, pc 2 of 3, running\n"},
      {"0x30", 103, 0, -1, "talk talk_30: 103 frames, 0 presses, pc 2 of 3, ended\n"},
      {"0x30", 90, 30, -1, "talk talk_30: 90 frames, 2 presses, pc 2 of 3, running\n"},
      {"0x30", 65, 0, 0, "talk talk_30: 65 frames, 0 presses, pc 2 of 3, ended\n"},
      {"0x30", 65, 0, 10, "talk talk_30: 65 frames, 0 presses, pc 2 of 3, ended\n"},
      {"0x30", 65, 0, 40, "talk talk_30: 65 frames, 0 presses, pc 2 of 3, running\n"},
      {"bark_1", 3, 0, 0, "talk bark_1: 3 frames, 0 presses, pc 1 of 2, ended\n"},
      {"bio_1", 3, 0, 0, "talk bio_1: 3 frames, 0 presses, pc 0 of 2, running\n"},
  };
  for (const Case& c : cases) {
    Options o = tool_options(d.root, c.talk, d.root + "/x.png", c.frames);
    o.talk_press = c.press;
    o.talk_chord = c.chord;
    testing::internal::CaptureStdout();
    EXPECT_EQ(talk_run_tool(o), 0) << c.talk << " " << c.frames;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
  }
  // The first frame is the session's black one, written at twice the size.
  Options o = tool_options(d.root, "0x30", d.root + "/black.png", 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(talk_run_tool(o), 0);
  testing::internal::GetCapturedStdout();
  SDL_Surface* png = IMG_Load(o.capture.c_str());
  ASSERT_NE(png, nullptr) << SDL_GetError();
  // Conversion fixes the byte order to red, green, blue, alpha, whatever pixel format the PNG was
  // loaded in.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(png);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(rgba->w, 1280);
  EXPECT_EQ(rgba->h, 960);
  bool black = true;
  for (int y = 0; y < rgba->h; ++y) {
    // Rows are stepped by pitch because a surface may pad them beyond w * 4 bytes.
    const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
    for (int x = 0; x < rgba->w * 4; x += 4) black = black && row[x] == 0 && row[x + 1] == 0 && row[x + 2] == 0;
  }
  EXPECT_TRUE(black);
  SDL_FreeSurface(rgba);
  // No frames to capture: an error and no file.
  o.frames = 0;
  o.capture = d.root + "/none.png";
  testing::internal::CaptureStderr();
  EXPECT_EQ(talk_run_tool(o), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "talk: --frames must be at least 1\n");
  EXPECT_FALSE(std::filesystem::exists(o.capture));
  // An unwritable capture path.
  o.frames = 1;
  o.capture = d.root + "/no/such/folder/x.png";
  testing::internal::CaptureStderr();
  EXPECT_EQ(talk_run_tool(o), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // Only the start of the message is compared, since the text after the path gives the reason for
  // the failure.
  EXPECT_EQ(err.rfind("talk: can't write " + o.capture + ": ", 0), 0u) << err;
}

TEST(TalkCanvas, MissingPictureIsReportedOnceAndSkipped) {
  TalkCanvas canvas;
  const TextureRequests requests = {{700, "/nonexistent/talk/picture.png"}};
  SpriteItem it = talk_sprite_item();
  it.texture_ref = 700;
  it.uv1[0] = it.uv1[1] = it.uv_size[0] = it.uv_size[1] = 4;
  it.position[0] = it.position[1] = 100;
  it.size[0] = it.size[1] = 10;
  it.colour = 0xFFFFFFFFu;
  it.layer = 257;
  SpriteItem unbound = it;
  unbound.texture_ref = 701;  // no request: nothing, and no message
  testing::internal::CaptureStderr();
  // All three frames share one canvas, which has to remember the failed load: the count of line
  // ends below allows a single message.
  for (int frame = 0; frame < 3; ++frame) {
    std::vector<SpriteItem> draw = {it, unbound};
    talk_canvas_render(canvas, requests, draw, 0xFF204060u);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("talk canvas: /nonexistent/talk/picture.png: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // Pixel (105, 105) is five pixels in from the sprite's position on both axes. It must still show
  // the background 0xFF204060, stored as red, green, blue.
  const uint8_t* px = canvas.pixels.data() + (105 * 640 + 105) * 4;
  EXPECT_EQ(px[0], 0x20);
  EXPECT_EQ(px[1], 0x40);
  EXPECT_EQ(px[2], 0x60);
}

TEST(TalkImages, PortraitCountAndRequests) {
  fixtures::DataFolder d("talk-images");
  fixtures::write_whole_data_folder(d);
  ImageRegistry reg;
  std::string error;
  ASSERT_TRUE(talk_load_portraits(reg, d.root, error)) << error;
  TextureRequests req;
  EXPECT_TRUE(talk_request_texture_set(req, reg, 1684, -1));
  EXPECT_EQ(req.count(518), 1u);  // the set's first sprite: the font's atlas
  EXPECT_FALSE(talk_request_texture_set(req, reg, 4242, -1));
  std::vector<SpriteItem> draw;
  talk_draw_image(draw, reg, -1, 0, 0, 0, 0, 1, 0);
  talk_draw_image(draw, reg, 0, 0, 0, 0, 0, 1, 0);  // no form names image 0
  EXPECT_TRUE(draw.empty());
  // Replaces the fixture's table with a single row. The load must then fail on the counts, and it
  // gets a fresh registry so that nothing from the first load can help it.
  d.write("ui/layouts/portraits.sexp", "(table portrait_actor_table (row 0))\n");
  ImageRegistry bad;
  EXPECT_FALSE(talk_load_portraits(bad, d.root, error));
  EXPECT_EQ(error, "portraits.sexp: expected 28 actors and 180 portrait sprites");
}

}  // namespace
