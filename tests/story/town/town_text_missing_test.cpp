// Game texts when text/strings.sexp is missing at the first lookup: a
// process of its own, since the map is filled once per process.
#include <gtest/gtest.h>

#include "src/story/town_text.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

TEST(TownGameTextMissing, EmptyAndNotReadAgain) {
  ui_test::PackedUi bare(ui_test::Files{});
  testing::internal::CaptureStderr();
  EXPECT_EQ(town_game_text(bare.ui, 0x401000), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing is logged
  ui_test::PackedUi packed(ui_test::Files{{"text/strings.sexp", "(string str.00401000 \"text\" (used-by))\n"}});
  EXPECT_EQ(town_game_text(packed.ui, 0x401000), "");
}

}  // namespace
