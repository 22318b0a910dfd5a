// The UI's one-shot cues on the engine without a device: the message box's
// opening cue 12 and the slide-in's cue 44 play once each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/ui/ui_kit.h"
#include "tests/audio/audio_fixtures.h"

namespace {

using namespace audio_test;

struct UiSoundsTest : ::testing::Test {
  std::string root = make_root("ui_sounds");
  AudioPtr engine;
  Ui ui;
  void SetUp() override {
    ASSERT_TRUE(write_wav16(root + "/a.wav", 48000, 1, std::vector<int16_t>(64, 100)));
    write_text(root + "/audio/se/b.sexp",
               bank_text("b", {{12, "open", "a.wav", 48000, 0, 8}, {44, "slide", "a.wav", 48000, 0, 8}}));
    engine = quiet_engine(root);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
    ui.audio = engine.get();
    ui.images.images.resize(4000);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  int32_t plays(int32_t row) { return engine->cue_at(0, row)->voice_in_turn; }
};

TEST_F(UiSoundsTest, BoxOpeningAndSlideInPlayOnce) {
  MessageBox box;
  box.loaded = true;
  for (int i = 0; i < 8; ++i) ui.draw_message_box(box);
  EXPECT_TRUE(box.done);
  EXPECT_EQ(plays(12), 1);
  ui_message_box_reset(box);
  ui.draw_message_box(box);
  EXPECT_EQ(plays(12), 2);  // a reset box opens, and sounds, again

  UiSlide s;
  const int32_t start[] = {0}, target[] = {212}, images[] = {-1};
  ui_slide_init(s, 1, start);
  s.start_frame = 10;
  for (uint32_t f = 10; f < 40; ++f) {
    ui.frame_counter = f;
    ui.draw_slide_in(s, 1, 24, 300, 0, target, images);
  }
  EXPECT_EQ(plays(44), 1);
}

}  // namespace
