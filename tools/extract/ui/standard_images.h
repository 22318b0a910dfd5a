// The standard images: eight loose pictures of the disc folder
// Media/systemdata (TGA or BMP) converted to ui/images/standard/<stem>.png,
// each recorded as a `standard-image` form of ui/images.sexp.
//
// The decoder takes uncompressed true-colour TGA (type 2) at 24 or 32 bits
// and uncompressed BMP at 8, 24 or 32 bits; every size is worked out in 64
// bits and checked against the file before a pixel is read, so any bytes
// decode or are refused without reading past them. Setup worker thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ExtractSource;

struct UiStandardPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height x 4: rows top to bottom, red, green, blue, alpha
};

struct UiStandardImageDef {
  const char* file;  // in Media/systemdata
  const char* use;
};
inline constexpr UiStandardImageDef UI_STANDARD_IMAGES[] = {
    {"bump_light.tga", "shaders_init: the bump light texture"},
    {"muteki01.tga", "shaders_init: the shield bubble (rainbow shader, material 25)"},
    {"wave02.bmp", "device setup 0xB2AF0, bound only for model flag 0x400000, likely never shown"},
    {"yurayuraTest.bmp", "device setup 0xB2AF0, bound only for model flag 0x400000, likely never shown"},
    {"env0.bmp", "never loaded (name not in the XBE)"},
    {"kagero_a01.bmp", "never loaded (name not in the XBE)"},
    {"kagero_a02.bmp", "never loaded (name not in the XBE)"},
    {"hishakai_test1.tga", "never loaded (name not in the XBE)"},
};

// Decodes by the name: ".tga" (exactly) as TGA, anything else as BMP. False
// for a short, compressed, unsupported or truncated file, a side of 0 or
// less, an 8-bit TGA (its colour map is not read) or a BMP palette entry
// past the file.
bool ui_decode_standard_image(std::string_view file_name, std::span<const uint8_t> bytes, UiStandardPicture& out);

// Converts each image, appending its form to document; a file that can't be
// read is logged ("ui: can't read Media/systemdata/NAME") and skipped. False
// when a PNG can't be saved.
bool cook_ui_standard_images(const ExtractSource& source, const std::string& root, std::string& document);
