// Scripted pad input end to end: KESTRELGRIND_PADS attaches a virtual pad,
// KESTRELGRIND_PAD_PRESS and _PAD_SPIN drive it frame by frame, and seat 1's
// PadState after each frame's step is compared byte for byte with a golden
// dump (one line a frame: the frame number and the 54 bytes in hex).
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "src/input/virtual_pads.h"
#include "src/input/virtual_pads_internal.h"
#include "tests/input/seat_input_fixture.h"
#include "tests/fixtures/run_command.h"

namespace {

class ScriptedPads : public input_test::SeatInput {
 protected:
  void TearDown() override {
    input_close_virtual_pads();
    for (const char* v : {"KESTRELGRIND_PADS", "KESTRELGRIND_PAD_PRESS", "KESTRELGRIND_PAD_SPIN"}) unsetenv(v);
    SeatInput::TearDown();
  }
  std::string run_frames(int first, int last) {
    setenv("KESTRELGRIND_PADS", "1", 1);
    ::testing::internal::CaptureStdout();
    start();
    input_attach_virtual_pads();
    ::testing::internal::GetCapturedStdout();
    std::ostringstream out;
    for (int frame = first; frame <= last; ++frame) {
      input_inject_scripted(frame);
      step();
      out << frame << ' ';
      const auto* b = reinterpret_cast<const unsigned char*>(&input_.pads[0]);
      char hex[3];
      for (size_t i = 0; i < sizeof(PadState); ++i) {
        std::snprintf(hex, sizeof hex, "%02x", b[i]);
        out << hex;
      }
      out << '\n';
    }
    return out.str();
  }
  static std::string golden(const char* name) {
    std::ifstream in(fixtures::source_path(GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(ScriptedPads, PressMatchesGolden) {
  setenv("KESTRELGRIND_PAD_PRESS", "3:0:a:4,5:0:lt,6:0:ly+:3,8:0:start:1", 1);
  EXPECT_EQ(run_frames(0, 12), golden("pad_press.txt"));
}

TEST_F(ScriptedPads, SpinMatchesGolden) {
  setenv("KESTRELGRIND_PAD_SPIN", "2:0:16:1.0:0:0", 1);
  EXPECT_EQ(run_frames(0, 28), golden("pad_spin.txt"));
}

}  // namespace
