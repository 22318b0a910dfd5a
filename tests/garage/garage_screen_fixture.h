// The menu screens' fixture with bank 0 holding the garage and shop
// screens' cues.
#pragma once
#include <string>
#include <vector>

#include "tests/frontend/screens_fixture.h"

namespace garage_test {

struct GarageFixture : screens_test::ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    std::vector<audio_test::CueSpec> cues;
    for (int c : {3, 4, 5, 8, 9, 23, 25, 26, 27, 28, 42, 44})
      cues.push_back({c, "c" + std::to_string(c), "a.wav", 48000, 0, 64});
    audio_test::write_text(root + "/audio/se/garage.sexp", audio_test::bank_text("garage", cues));
    // Bank 0 is emptied first, so that the garage bank can take its number and the screens find
    // the cues listed above.
    engine->unload_bank(0);
    ASSERT_TRUE(engine->load_bank(0, "garage", 1.0f));
  }
};

// A state and exit code with no rule give -1, which is no state number, so the comparison fails.
inline int32_t next_of(const FrontEnd& fe, int32_t state, int32_t code) {
  int32_t next = -1;
  return state_next_rule(fe, state, code, next) ? next : -1;
}

}  // namespace garage_test
