// The build places one UI font beside the program and the tests, under
// <build>/bin/assets/fonts and <build>/tests/assets/fonts, beside the setup
// window's three Jost fonts, and the framework opens the UI font when its
// assets root is the executable's own "assets" folder, as the program sets
// it.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/core/config.h"
#include "framework/core/paths.h"
#include "framework/lumek/framework.h"

namespace {

namespace fs = std::filesystem;

int font_count(const fs::path& folder) {
  int count = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".ttf" || ext == ".otf") ++count;
  }
  return count;
}

TEST(ShippedFont, TheUiFontBesideTheExecutablesAndTheFrameworkOpensIt) {
  const char* binary = std::getenv("DUSK_BINARY_DIR");
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(font_count(fs::path(binary) / "bin/assets/fonts"), 4);

  // What the program's start does: the executable's folder and "assets".
  lumek::FrameworkConfig config;
  char* base = SDL_GetBasePath();
  ASSERT_NE(base, nullptr);
  config.assets_root = std::string(base) + "assets";
  SDL_free(base);
  const fs::path assets = config.assets_root;
  EXPECT_EQ(fs::weakly_canonical(assets), fs::weakly_canonical(fs::path(binary) / "tests/assets"));
  EXPECT_EQ(font_count(assets / "fonts"), 4);
  lumek::lumek_resolve_roots(config);
  EXPECT_EQ(lumek::lumek_assets_path("fonts"), fs::weakly_canonical(assets / "fonts"));

  TTF_Font* font = lumek::lumek_open_ui_font();
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(TTF_FontFaceFamilyName(font), "DejaVu Sans");
  TTF_CloseFont(font);
  TTF_Quit();
}

}  // namespace
