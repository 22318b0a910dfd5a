#pragma once
// A sprite entry as the mods code would hand it over: one frame, so a copy
// that drops the frames shows.
#include <string>

#include "framework/mods/mods.h"

namespace lumek {

inline SpriteDef def(const std::string& key, float fps, const std::string& image = "") {
  SpriteDef d;
  d.name = key;
  d.image = image;
  d.fps = fps;
  d.frames.push_back(SpriteFrame{1, 2, 3, 4, 0.5f});
  return d;
}

}  // namespace lumek
