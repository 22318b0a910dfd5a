/*
 * Converts the files of one disc folder to PNG pictures and adds a manifest form for each one
 * written. The writer walks the folder listing, and the decoder picks a reader by extension; both
 * readers hand back an owned SDL surface, which is converted to one RGBA layout and copied out
 * without row padding. Failures travel as null surfaces or false, with the cause left in SDL's
 * error text, so a reader that refuses a file must set that text before returning. One bad file
 * doesn't stop the rest.
 */
#include "tools/extract/textures/systemdata_family.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/png_writer/png_writer.h"
#include "tools/extract/source/extract_source.h"

namespace {

constexpr const char* SYSTEMDATA_FOLDER = "Media/systemdata";
constexpr const char* NOT_A_TGA = "not an uncompressed true-colour TGA";

constexpr size_t TGA_HEADER = 18;
constexpr uint8_t TGA_TRUE_COLOUR = 2;
constexpr uint8_t TGA_TOP_DOWN = 0x20;  // descriptor bit: rows stored top first

// SDL clears the stated surface before reading; more than this many times
// the file (plus a fixed allowance for small files) is no honest BMP.
constexpr uint64_t BMP_PIXEL_BUDGET = 64;
// Keeps small files usable: a 1,000-byte file may state 64,000 + 1,048,576 = 1,112,576 bytes, so
// 500 x 500 at 4 bytes a pixel passes and 600 x 600 is refused.
constexpr uint64_t BMP_PIXEL_ALLOWANCE = 1u << 20;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Little-endian, with no bounds check: the caller must know that at + 1 is inside the span.
uint32_t u16_at(std::span<const uint8_t> b, size_t at) { return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8; }
uint32_t u32_at(std::span<const uint8_t> b, size_t at) { return u16_at(b, at) | u16_at(b, at + 2) << 16; }

Surface read_tga(std::span<const uint8_t> b) {
  // The size test must come first, since the other tests index into the header.
  if (b.size() < TGA_HEADER || b[2] != TGA_TRUE_COLOUR || (b[16] != 24 && b[16] != 32)) {
    SDL_SetError("%s", NOT_A_TGA);
    return nullptr;
  }
  // From here depth is bytes per pixel, 3 or 4, not bits.
  const uint32_t width = u16_at(b, 12), height = u16_at(b, 14), depth = b[16] / 8u;
  // Byte 0 is the length of the image ID that follows the header; an ID of 10 bytes puts the first
  // pixel at 28.
  const uint64_t start = TGA_HEADER + b[0];
  // Multiplied in 64 bits because two 16-bit sides at 4 bytes a pixel can pass 2^32. The row loop
  // below reads without further checks and relies on this test.
  if (start + uint64_t{width} * height * depth > b.size()) {
    SDL_SetError("%s", NOT_A_TGA);
    return nullptr;
  }
  Surface s(SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 32,
                                           SDL_PIXELFORMAT_ABGR8888));
  if (!s) {
    SDL_SetError("%s", NOT_A_TGA);
    return nullptr;
  }
  const bool top_down = (b[17] & TGA_TOP_DOWN) != 0;
  for (uint32_t r = 0; r < height; ++r) {
    // Surface rows run top first, so a bottom-up file is read from its far end: with height 4, row
    // 0 comes from file row 3.
    const uint32_t file_row = top_down ? r : height - 1 - r;
    const uint8_t* in = b.data() + start + uint64_t{file_row} * width * depth;
    uint8_t* out = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(r) * static_cast<size_t>(s->pitch);
    for (uint32_t x = 0; x < width; ++x, in += depth, out += 4) {
      // The file stores blue, green, red; the output wants red first. A 24-bit pixel has no alpha
      // byte and becomes opaque.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = depth == 4 ? in[3] : 255;
    }
  }
  return s;
}

// The sides a BMP states, from its info header (the old 12-byte core header
// has 16-bit sides). SDL's memory reader fills a field cut by the end of the
// file with the bytes it has and zeros, so a file too short to hold its
// header can still state sides and a bit count; read it the same way.
bool bmp_states_too_much(std::span<const uint8_t> file) {
  // Anything without the BM mark is left for SDL's loader to judge.
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') return false;
  // 26 bytes reach just past the 32-bit height at offset 22, the last field read here.
  std::array<uint8_t, 26> b{};
  std::copy_n(file.begin(), std::min(file.size(), b.size()), b.begin());
  uint64_t width = 0, height = 0;
  if (u32_at(b, 14) == 12) {
    width = u16_at(b, 18);
    height = u16_at(b, 20);
  } else {
    const auto w = static_cast<int32_t>(u32_at(b, 18)), h = static_cast<int32_t>(u32_at(b, 22));
    // Widened before negating, because the lowest 32-bit value has no positive 32-bit counterpart.
    // A negative height is how a BMP marks top-down rows.
    width = static_cast<uint64_t>(w < 0 ? -int64_t{w} : int64_t{w});
    height = static_cast<uint64_t>(h < 0 ? -int64_t{h} : int64_t{h});
  }
  return width * height * 4 > BMP_PIXEL_BUDGET * file.size() + BMP_PIXEL_ALLOWANCE;
}

Surface read_bmp(std::span<const uint8_t> b) {
  if (bmp_states_too_much(b)) {
    SDL_SetError("the BMP states more pixels than its file holds");
    return nullptr;
  }
  // SDL takes the length as an int, hence the cap. The stream only borrows the bytes, so they must
  // outlive the load.
  SDL_RWops* rw = SDL_RWFromConstMem(b.data(), static_cast<int>(std::min<size_t>(b.size(), INT32_MAX)));
  if (!rw) return nullptr;
  // The 1 has SDL close the stream whether or not the load succeeds.
  return Surface(SDL_LoadBMP_RW(rw, 1));
}

struct NameParts {
  std::string base, extension;
};

// Splits at the last dot and keeps it in the extension: "a.b.tga" gives "a.b" and ".tga". Case is
// kept, so ".TGA" is a different extension.
NameParts split_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

}  // namespace

bool systemdata_decode_picture(std::string_view file_name, std::span<const uint8_t> bytes, SystemPicture& picture) {
  Surface loaded = split_name(file_name).extension == ".tga" ? read_tga(bytes) : read_bmp(bytes);
  if (!loaded) return false;
  // A BMP may load as palettized or 24-bit; converting gives the copy below a single layout. The
  // picture isn't touched until this has succeeded.
  Surface rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ABGR8888, 0));
  if (!rgba) return false;
  picture.width = rgba->w;
  picture.height = rgba->h;
  // Rows are packed in the result, while the surface's pitch may be wider, so they are copied one
  // at a time.
  const size_t row = static_cast<size_t>(rgba->w) * 4;
  picture.pixels.resize(row * static_cast<size_t>(rgba->h));
  for (int r = 0; r < rgba->h && row > 0; ++r) {  // an empty surface may have no pixels at all
    std::memcpy(picture.pixels.data() + row * static_cast<size_t>(r),
                static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(r) * static_cast<size_t>(rgba->pitch),
                row);
  }
  return true;
}

bool write_systemdata_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  std::error_code ec;
  std::filesystem::create_directories(output.root + "/textures/systemdata", ec);  // a failure shows as failed writes
  std::map<std::string, std::string> taken;  // picture base name -> the file whose picture has it
  int32_t pictures = 0;
  for (const std::string& name : disc_list_files(source.disc, SYSTEMDATA_FOLDER)) {
    const NameParts parts = split_name(name);
    if (const auto it = taken.find(parts.base); it != taken.end()) {
      std::fprintf(stderr, "systemdata: can't convert %s: its picture name is taken by %s\n", name.c_str(),
                   it->second.c_str());
      continue;
    }
    const std::string disc_path = std::string(SYSTEMDATA_FOLDER) + "/" + name;
    const std::vector<uint8_t> bytes = disc_read_file(source.disc, disc_path);
    const std::string file = "textures/systemdata/" + parts.base + ".png";
    SystemPicture picture;
    if (!systemdata_decode_picture(name, bytes, picture) ||
        !cook_texture_write_png(output.root + "/" + file, picture.width, picture.height, picture.pixels)) {
      std::fprintf(stderr, "systemdata: can't convert %s: %s\n", name.c_str(), SDL_GetError());
      continue;
    }
    // Claimed only after the PNG is written, so a file that fails leaves its base name free for a
    // later one with another extension.
    taken.emplace(parts.base, name);
    manifest.forms.push_back("(picture (source " + lsexp::sexp_quote_string(disc_path) + ") (size " +
                             std::to_string(picture.width) + " " + std::to_string(picture.height) + ") (file " +
                             lsexp::sexp_quote_string(file) + "))");
    ++pictures;
  }
  std::printf("systemdata: %d pictures\n", static_cast<int>(pictures));
  return pictures > 0;
}
