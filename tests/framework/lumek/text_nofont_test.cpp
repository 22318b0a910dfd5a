/*
 * Checks that a failed search for the shared UI font is remembered: the message appears once, and
 * a font added later is not picked up. The shared font is made once per process, so nothing may
 * have asked for it before this test runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"

namespace lumek {
namespace {

namespace fs = std::filesystem;

TEST(UiFont, MissingFolderStaysMissing) {
  fs::path root = fs::temp_directory_path() / ("lumek_nofont_" + std::to_string(getpid()));
  fs::remove_all(root);
  FrameworkConfig config;
  config.assets_root = (root / "assets").string();
  // The folders are deliberately not created, so the font search finds no folder at all.
  lumek_resolve_roots(config);
  testing::internal::CaptureStderr();
  lumek_draw_text(nullptr, "", 0, 0, 0xFFFFFFFFu);  // makes the shared font even for empty text
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "No UI font found in " + lumek_assets_path("fonts").string() + "\n");
  EXPECT_EQ(lumek_shared_ui_font(), nullptr);
  fs::create_directories(root / "assets" / "fonts");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", root / "assets" / "fonts" / "a.ttf");
  testing::internal::CaptureStderr();
  EXPECT_EQ(lumek_shared_ui_font(), nullptr);  // no retry
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  fs::remove_all(root);
}

}  // namespace
}  // namespace lumek
