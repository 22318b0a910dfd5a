// The one routine through which the extract families save decoded pictures
// into the data folder as PNG files (through SDL_image). No SDL type leaks
// out of this header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Saves width x height RGBA pixels (red first, rows top to bottom, exactly
// width x 4 bytes apart) as a PNG at path, reading the caller's bytes in
// place. False when the size is refused (a side of 0 pixels included),
// `pixels` holds fewer than width x height x 4 bytes, the encoding fails, or
// any write of the file fails (a full disk included); SDL_GetError() then
// holds the reason (it is per thread). The PNG is encoded whole in memory
// before the file is opened, so only a failed write leaves a partial file.
// Creates no folder and logs nothing.
// Keeps no state, so several threads may save at once.
bool cook_texture_write_png(const std::string& path, int32_t width, int32_t height, std::span<const uint8_t> pixels);
// The two halves of that save: the PNG file's bytes made in memory, refused
// as above (bytes left empty), and those bytes written to path (created or
// truncated), false on any failed write. The encoding may run well before
// the file is wanted.
bool cook_texture_encode_png(int32_t width, int32_t height, std::span<const uint8_t> pixels,
                             std::vector<uint8_t>& bytes);
bool cook_texture_write_png_file(const std::string& path, const std::vector<uint8_t>& bytes);
