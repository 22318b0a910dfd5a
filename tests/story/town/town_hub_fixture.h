// The town hub's screens driven by hand: the menu screens' fixture (10 x 10
// images, tables straight into the Ui's cache, a deviceless audio engine)
// with the sample story and roster tables, and sound banks 0 and 1 holding
// the cues these screens play, so a test can count each cue's plays.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/audio/audio.h"
#include "src/audio/audio_internal.h"
#include "tests/fixtures/start_tables.h"
#include "tests/frontend/screens_fixture.h"

namespace town_hub_test {

inline constexpr uint16_t kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8, kBack = 0x20, kA = 0x100;
inline constexpr int kMenuCues[] = {3, 4, 5, 8, 12, 23, 24, 25, 26, 43, 44};

struct TownFixture : screens_test::ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    fe.story_tables = fixtures::sample_story_tables();
    fe.roster_tables = fixtures::sample_roster_tables();
    std::vector<audio_test::CueSpec> menu, toy;
    for (int c : kMenuCues) menu.push_back({c, "m" + std::to_string(c), "a.wav", 48000, 0, 64});
    toy.push_back({19, "toy19", "a.wav", 48000, 0, 64});
    audio_test::write_text(root + "/audio/se/town.sexp", audio_test::bank_text("town", menu));
    audio_test::write_text(root + "/audio/se/toy.sexp", audio_test::bank_text("toy", toy));
    engine->unload_bank(0);
    ASSERT_TRUE(engine->load_bank(0, "town", 1.0f));
    ASSERT_TRUE(engine->load_bank(1, "toy", 1.0f));
  }
  int32_t plays_of(int32_t bank, int32_t cue) { return engine->cue_at(bank, cue)->voice_in_turn; }
  bool sounding(int32_t bank, int32_t cue) {
    for (const CueVoice& v : engine->cue_at(bank, cue)->voices)
      if (v.active) return true;
    return false;
  }
  // Enters the state the way the dispatch does (fresh record, its enter).
  void enter(int32_t state, int32_t from) {
    fe.current = from;
    testing::internal::CaptureStdout();
    state_enter(fe, ui, state);
    testing::internal::GetCapturedStdout();
    ui.cadence = fe.states[state].cadence;
  }
  void update() { step(state_update); }
  void updates(int n) {
    for (int i = 0; i < n; ++i) update();
  }
  bool run_to_phase(int32_t phase, int limit = 400) {
    for (int i = 0; i < limit && fe.screen.phase != phase; ++i) update();
    return fe.screen.phase == phase;
  }
  void set_cadence(int32_t state, int32_t cadence) { fe.states[state].cadence = cadence; }
  // The one quad showing `image`; fails the test when there is not exactly one.
  SpriteQuad only(int32_t image) {
    const std::vector<SpriteQuad> q = drawn(image);
    EXPECT_EQ(q.size(), 1u) << "image " << image;
    return q.empty() ? SpriteQuad{} : q[0];
  }
  static float centre_x(const SpriteQuad& q) { return q.position[0] + q.size[0] / 2; }
  static float centre_y(const SpriteQuad& q) { return q.position[1] + q.size[1] / 2; }
};

}  // namespace town_hub_test
