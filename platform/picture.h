// Pictures from files that anyone may have written (the data folder, mods):
// a guard to run before SDL_image's decoders. A few bytes of some format's
// header can make a decoder claim gigabytes (a 29-byte BMP asked for a 3.4 GB
// surface), so only PNGs are opened, and their stated size is checked before
// any pixel is allocated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_RWops;

// The largest side a picture may state.
inline constexpr uint32_t PLATFORM_MAX_PICTURE_SIDE = 8192;

// Opens path for reading when it is a PNG (signature and IHDR chunk) of at
// most PLATFORM_MAX_PICTURE_SIDE a side, positioned at its first byte, for
// IMG_LoadTyped_RW(rw, 1, "PNG") or IMG_LoadTextureTyped_RW. Otherwise null,
// with reason: SDL's error text when the file cannot be opened, "not a PNG
// picture", "the picture is W x H pixels, more than 8192 on a side", or
// "the PNG is cut short" (a chunk runs past the end of the file, or there is
// no end chunk).
SDL_RWops* platform_open_png(const std::string& path, std::string& reason);

struct SDL_Surface;

// SDL3's SDL_ScaleSurface with linear filtering: a new 32-bit surface of
// w x h from s (converted to RGBA first); null on failure. s stays.
SDL_Surface* platform_scale_surface_linear(SDL_Surface* s, int w, int h);
// A write stream that appends to *out (SDL3's dynamic memory stream);
// closing it leaves the bytes in *out.
SDL_RWops* platform_rw_from_growing_buffer(std::vector<uint8_t>* out);
