// The system pictures family: every file of the disc folder Media/systemdata
// to textures/systemdata/<base>.png, one "(picture ...)" form each.
//
// ".tga" files (exactly that extension) go through the TGA reader below,
// which takes uncompressed 24- and 32-bit true-colour pictures; every other
// file goes to SDL's BMP loader, after a check that the BMP states no more
// pixels than its size can hold (SDL allocates the stated size before it
// reads a pixel). Runs on the setup worker's thread; SDL's error text is per
// thread, so each logged cause is the one set for that file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct ExtractSource;
struct ExtractOutput;
struct FamilyManifest;

struct SystemPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height x 4: rows top to bottom, red, green, blue, alpha
};

// Decodes one file of Media/systemdata by its name's extension. False with
// SDL_GetError() holding the cause: "not an uncompressed true-colour TGA",
// "the BMP states more pixels than its file holds", or SDL's own text.
bool systemdata_decode_picture(std::string_view file_name, std::span<const uint8_t> bytes, SystemPicture& picture);

// The family writer: true when at least one picture was written. A file that
// can't be converted or written is logged ("systemdata: can't convert %s:
// %s") and skipped, and so is one whose base name an earlier file's picture
// already took.
bool write_systemdata_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
