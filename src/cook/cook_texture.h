// Texture cook: one PNG of the data folder to BC1, BC3 or BC7 blocks with an
// optional mip chain. Thread-safe once cook_init_encoders has run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/cook/pack_cook.h"

struct PlanTexture;

enum : int32_t { COOK_FORMAT_BC1 = 1, COOK_FORMAT_BC3 = 2, COOK_FORMAT_BC7 = 3 };

// RGBA pixels, 4 bytes each (red first), rows top to bottom without padding.
struct CookPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Builds the encoder tables and sets up PNG loading, once per process.
void cook_init_encoders();

// `texture` may be null (a picture without a texture record).
bool cook_asset(const std::string& path, const PlanTexture* texture, bool mips, CookedTexture& result,
                std::string& error);

// The steps of cook_asset, for the cook's other picture readers and the tests.
bool cook_load_picture(const std::string& path, CookPicture& picture, std::string& error);
// `format` null when there is no texture record.
int32_t cook_choose_format(const CookPicture& picture, const std::string_view* format, int32_t record_width,
                           int32_t record_height);
void cook_next_mip(const CookPicture& level, CookPicture& next);
void cook_encode_picture(const CookPicture& picture, int32_t format, bool mips, CookedTexture& result);
