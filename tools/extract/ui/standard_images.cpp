/*
 * Converts a fixed list of TGA and BMP files to PNG and appends a form for each to the caller's
 * document. The decoder lets tga_layout or bmp_layout reduce the header to a Layout, checks that
 * against the file size, and then runs one pixel loop for both formats. The loop turns stored
 * blue, green, red order into top-down red, green, blue, alpha.
 */
#include "tools/extract/ui/standard_images.h"

#include <cstdio>
#include <filesystem>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/png_writer/png_writer.h"
#include "tools/extract/source/extract_source.h"

namespace {

constexpr uint64_t TGA_HEADER = 18;
constexpr uint8_t TGA_TRUE_COLOUR = 2;
constexpr uint8_t TGA_TOP_DOWN = 0x20;  // descriptor bit: the first stored row is the top one
constexpr uint64_t BMP_HEADER = 54;
constexpr uint32_t BMP_PALETTE_FROM = 14;  // the palette follows the info header, whose size is here

// Little-endian reads without a range check: bytes 34 12 give 0x1234. Callers must have checked
// the size, as both layout functions do against their header length first.
uint32_t u16(std::span<const uint8_t> b, size_t at) { return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8; }
uint32_t u32(std::span<const uint8_t> b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

struct Layout {
  int64_t width = 0, height = 0;
  uint32_t bits = 0;
  uint64_t pixels = 0;  // offset of the first stored row
  uint64_t row = 0;     // stored row size
  bool top_down = false;
  uint64_t palette = 0;  // BMP 8-bit only
};

bool tga_layout(std::span<const uint8_t> b, Layout& l) {
  if (b.size() < TGA_HEADER || b[2] != TGA_TRUE_COLOUR) return false;
  l.width = u16(b, 12);
  l.height = u16(b, 14);
  l.bits = b[16];
  if (l.bits != 24 && l.bits != 32) return false;  // 8 bits would need the colour map
  // Byte 0 is the length of the identification field between header and pixels; a length of 10
  // puts the first row at 28.
  l.pixels = TGA_HEADER + b[0];
  l.row = static_cast<uint64_t>(l.bits) * static_cast<uint64_t>(l.width) / 8;
  l.top_down = (b[17] & TGA_TOP_DOWN) != 0;
  return true;
}

bool bmp_layout(std::span<const uint8_t> b, Layout& l) {
  if (b.size() < BMP_HEADER || b[0] != 'B' || b[1] != 'M' || u32(b, 30) != 0) return false;
  l.width = static_cast<int32_t>(u32(b, 18));
  l.height = static_cast<int32_t>(u32(b, 22));
  l.bits = u16(b, 28);
  if (l.bits != 8 && l.bits != 24 && l.bits != 32) return false;
  // Checked before the unsigned casts below. A negative height marks a top-down BMP, which is
  // refused here, so top_down can stay false.
  if (l.width <= 0 || l.height <= 0) return false;
  l.pixels = u32(b, 10);
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, stored as 16.
  // The TGA row above has no padding and would stay 15.
  l.row = (static_cast<uint64_t>(l.bits) * static_cast<uint64_t>(l.width) / 8 + 3) / 4 * 4;
  l.palette = uint64_t{BMP_PALETTE_FROM} + u32(b, BMP_PALETTE_FROM);
  return true;
}

}  // namespace

bool ui_decode_standard_image(std::string_view file_name, std::span<const uint8_t> b, UiStandardPicture& out) {
  const size_t dot = file_name.rfind('.');
  const bool tga = dot != std::string_view::npos && file_name.substr(dot) == ".tga";
  Layout l;
  if (!(tga ? tga_layout(b, l) : bmp_layout(b, l))) return false;
  // Catches a TGA with a zero side, which tga_layout lets through.
  if (l.width <= 0 || l.height <= 0) return false;
  // 64 bits: a 32-bit row size x height could wrap and pass.
  if (l.pixels + l.row * static_cast<uint64_t>(l.height) > b.size()) return false;
  const size_t w = static_cast<size_t>(l.width), h = static_cast<size_t>(l.height);
  // Filling with 255 makes 8-bit and 24-bit pictures opaque, since the loop writes alpha only for
  // 32 bits.
  std::vector<uint8_t> px(w * h * 4, 255);
  const size_t step = l.bits / 8;
  for (size_t y = 0; y < h; ++y) {
    // For a bottom-up file of 4 rows, output row 0 comes from stored row 3.
    const size_t stored = l.top_down ? y : h - 1 - y;
    const uint8_t* src = b.data() + l.pixels + stored * l.row;
    uint8_t* dst = px.data() + y * w * 4;
    for (size_t x = 0; x < w; ++x, src += step, dst += 4) {
      if (l.bits == 8) {
        // Palette entries are 4 bytes each: with the palette at 54, index 5 is read from 74. The
        // check is made per pixel, so a short palette is accepted as long as no pixel points past
        // the file.
        const uint64_t entry = l.palette + uint64_t{*src} * 4;
        if (entry + 4 > b.size()) return false;
        dst[0] = b[entry + 2];
        dst[1] = b[entry + 1];
        dst[2] = b[entry];
      } else {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        if (l.bits == 32) dst[3] = src[3];
      }
    }
  }
  // out is touched only once the whole picture has decoded, so a refusal leaves it unchanged.
  out.width = static_cast<int32_t>(l.width);
  out.height = static_cast<int32_t>(l.height);
  out.pixels = std::move(px);
  return true;
}

bool cook_ui_standard_images(const ExtractSource& source, const std::string& root, std::string& document) {
  std::error_code ignored;
  std::filesystem::create_directories(root + "/ui/images/standard", ignored);
  for (const UiStandardImageDef& d : UI_STANDARD_IMAGES) {
    const std::string file = d.file;
    const std::string disc_path = "Media/systemdata/" + file;
    const std::vector<uint8_t> bytes = disc_read_file(source.disc, disc_path);
    UiStandardPicture picture;
    if (!ui_decode_standard_image(file, bytes, picture)) {
      std::fprintf(stderr, "ui: can't read %s\n", disc_path.c_str());
      continue;
    }
    // bump_light.tga becomes standard/bump_light.png. Stems in the table must differ, or one PNG
    // would overwrite another.
    const std::string stem = file.substr(0, file.rfind('.'));
    const std::string png = "standard/" + stem + ".png";
    if (!cook_texture_write_png(root + "/ui/images/" + png, picture.width, picture.height, picture.pixels))
      return false;
    document += "(standard-image (file " + lsexp::sexp_quote_string(png) + ") (source " +
                lsexp::sexp_quote_string(disc_path) + ") (size " + std::to_string(picture.width) + " " +
                std::to_string(picture.height) + ") (use " + lsexp::sexp_quote_string(d.use) + "))\n";
  }
  return true;
}
