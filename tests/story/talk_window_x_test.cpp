// The talk tool's window mode under the X server: xdotool's Return reaches
// the window as a press (it passes the script's page-wait), Escape closes
// it with status 0 while the script still runs, and the audio engine plays
// on an output device (SDL's dummy one here).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "src/app/options.h"
#include "src/story/talk_tool.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

TEST(TalkWindow, ReturnPressesAndEscapeExits) {
  fixtures::DataFolder d("talk-window");
  fixtures::write_whole_data_folder(d);
  // No (state ...): no trigger row, so the runner starts on the first update.
  d.write("text/solo.sexp", "(text 1 \"HELLO\")\n");
  d.write("scripts/solo.sexp", "(script solo (text 1 (at 64 64) (color 0xFFFFFFFF)) (page-wait) (wait -1) (end))\n");
  // Keys go to the window once it is mapped and focused; Escape comes last in
  // every case, so the tool's loop always ends.
  const std::string keys =
      "(xdotool search --sync --name '^Kestrel Grind talk$' windowfocus --sync %1; sleep 0.5;"
      " xdotool key Return; sleep 0.5; xdotool key Escape) >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(keys.c_str()), 0);
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  Options o;
  o.data_dir = d.root;
  o.talk = "solo";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = talk_run_tool(o);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find("audio: start driver=dummy"), std::string::npos) << "no output device opened:\n" << err;
  EXPECT_NE(line.find("talk solo: "), std::string::npos) << line;
  EXPECT_NE(line.find(" frames, 1 presses, pc 2 of 4, running\n"), std::string::npos) << line;
}

}  // namespace
