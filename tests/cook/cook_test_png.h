// Writes small RGBA pictures as PNG files for the cook tests.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline bool write_test_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // SDL borrows these pixels without copying, so rgba must hold w * h * 4 bytes and outlive the
  // surface. On little-endian machines ABGR8888 means bytes in R, G, B, A order.
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
  if (!s) return false;
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}
