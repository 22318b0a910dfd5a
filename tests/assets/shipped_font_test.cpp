// The build places exactly one UI font under src/assets/fonts, and the
// framework finds it there with no assets override.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/core/config.h"
#include "framework/core/paths.h"
#include "framework/lumek/framework.h"

namespace {

TEST(ShippedFont, OneFontUnderTheSourceAssetsAndTheFrameworkOpensIt) {
  const char* root = std::getenv("DUSK_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  const std::filesystem::path fonts = std::filesystem::path(root) / "src/assets/fonts";
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(fonts)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".ttf" || ext == ".otf") ++count;
  }
  EXPECT_EQ(count, 1);

  lumek::FrameworkConfig config;
  config.project_root = root;
  lumek::lumek_resolve_roots(config);
  EXPECT_EQ(lumek::lumek_assets_path("fonts"), std::filesystem::weakly_canonical(fonts));

  TTF_Font* font = lumek::lumek_open_ui_font();
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(TTF_FontFaceFamilyName(font), "DejaVu Sans");
  TTF_CloseFont(font);
  TTF_Quit();
}

}  // namespace
