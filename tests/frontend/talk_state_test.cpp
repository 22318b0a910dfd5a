// The talk states through the front end's enter and update, on a script the
// test writes: what a talk plays must not depend on the frame it began on.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_text.h"
#include "tests/frontend/screens_fixture.h"

namespace {

using screens_test::ScreenFixture;

constexpr int32_t kFaceImage = 500, kFaceSlot = 777;

struct TalkStateTest : ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    ui.data_folder = root;
    audio_test::write_text(root + "/text/font.sexp",
                           "(atlas (size 0x120 180) (cell 18) (per-row 16))\n"
                           "(glyph 1 \"H\" (left 1) (advance 12))\n(glyph 2 \"I\" (left 1) (advance 12))\n");
    audio_test::write_text(root + "/text/talk.sexp", "(text 1 \"HIHI\")\n");
    // A face fading in while the text types, one letter an update.
    audio_test::write_text(root + "/scripts/talk_30.sexp",
                           "(script talk_30 (state 0x30)\n"
                           "  (portrait 0 0 (at 10 10) (fade-in))\n"
                           "  (text 1 (at 64 64) (speed 1) (color 0xFFFFFFFF))\n"
                           "  (wait 40)\n"
                           "  (end))\n");
    std::string error;
    ASSERT_TRUE(talk_load_font_atlas(ui.font, root, error)) << error;
    // Actor 0's expression 0 is a face alone: no mouth, no closed eyes.
    ui.images.images[kFaceImage].slot = kFaceSlot;
    ui.images.actors.resize(1);
    ui.images.actors[0].expression[0] = 0;
    ui.images.portrait_sprites.resize(1);
    PortraitSprite& face = ui.images.portrait_sprites[0];
    face.base = kFaceImage;
    face.phase[0] = face.phase[1] = face.phase[2] = -1;
    fe.talk_view.font = &ui.font;
    fe.talk_view.images = &ui.images;
  }

  // Per update of a talk entered at `frame`: the typing sounds played and
  // the face's opacity.
  std::vector<std::pair<int32_t, float>> run_talk(uint32_t frame) {
    ui.frame_counter = frame;
    enter_as(0x30, 13);
    talk_state_enter(fe, ui);
    std::vector<std::pair<int32_t, float>> out;
    for (int i = 0; i < 36; ++i) {
      const int32_t before = plays(kTalkCueType);
      step(talk_state_update);
      float opacity = -1;
      for (const SpriteQuad& q : ui.sprites)
        if (q.texture_ref == kFaceSlot) opacity = q.opacity;
      out.emplace_back(plays(kTalkCueType) - before, opacity);
    }
    return out;
  }
};

TEST_F(TalkStateTest, TheFrameATalkBeginsOnChangesNeitherItsTypingNorItsFade) {
  const std::vector<std::pair<int32_t, float>> first = run_talk(0);
  int32_t typed = 0;
  for (const auto& [sounds, opacity] : first) typed += sounds;
  EXPECT_EQ(typed, 4) << "one typing sound a letter";
  ASSERT_EQ(first.size(), 36u);
  EXPECT_GT(first[0].second, 0.0f);
  EXPECT_LT(first[0].second, 0.1f) << "the face fades in";
  EXPECT_FLOAT_EQ(first[35].second, 1.0f);
  // Frames whose low bits once reached the runner's silent and fade bits.
  for (uint32_t frame : {4u, 11u}) EXPECT_EQ(run_talk(frame), first) << "entered at frame " << frame;
}

}  // namespace
