// The video's sprite registry: keys keep their indices across mod reloads
// while every key is still present, and each sprite gets one texture.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <utility>

#include "framework/lumek/framework.h"
#include "platform/picture.h"

namespace lumek {

void lumek_set_sprite_registry(FrameworkContext& ctx, const std::vector<std::string>& keys) {
  if (!ctx.video) return;
  FrameworkVideo& v = *ctx.video;
  v.sprite_index.clear();
  v.sprite_keys.clear();
  for (const std::string& key : keys) {
    // A repeated key keeps its first index but is listed again, so positions
    // still match the caller's list.
    v.sprite_index.emplace(key, static_cast<int32_t>(v.sprite_keys.size()));
    v.sprite_keys.push_back(key);
  }
}

void lumek_set_sprite_store(FrameworkContext& ctx, const std::vector<SpriteDef>& defs) {
  if (!ctx.video) return;
  FrameworkVideo& v = *ctx.video;
  bool keep = !v.sprite_index.empty();
  if (keep) {
    std::unordered_set<std::string> incoming;
    for (const SpriteDef& d : defs) incoming.insert(d.name);
    for (const auto& entry : v.sprite_index)
      if (!incoming.count(entry.first)) {
        keep = false;  // a sprite went away: number the store afresh
        break;
      }
  }
  std::unordered_map<std::string, int32_t> index;
  std::vector<std::string> keys;
  std::vector<SpriteDef> list;
  if (keep) {
    list.assign(v.sprite_defs.size(), SpriteDef{});
    keys = v.sprite_keys;
    for (const SpriteDef& d : defs) {
      auto old = v.sprite_index.find(d.name);
      if (old == v.sprite_index.end() || old->second < 0 || static_cast<size_t>(old->second) >= list.size()) continue;
      list[static_cast<size_t>(old->second)] = d;
      index[d.name] = old->second;
    }
    for (const SpriteDef& d : defs) {
      if (index.count(d.name)) continue;
      index.emplace(d.name, static_cast<int32_t>(list.size()));
      list.push_back(d);
      keys.push_back(d.name);
    }
  } else {
    for (const SpriteDef& d : defs) {
      index.emplace(d.name, static_cast<int32_t>(list.size()));
      list.push_back(d);
      keys.push_back(d.name);
    }
  }
  // Textures stay under their indices until the next load replaces them.
  v.sprite_index = std::move(index);
  v.sprite_keys = std::move(keys);
  v.sprite_defs = std::move(list);
}

bool lumek_load_sprite_textures(FrameworkContext& ctx) {
  if (!ctx.video || !ctx.video->renderer) return false;
  FrameworkVideo& v = *ctx.video;
  for (size_t i = 0; i < v.sprite_defs.size(); ++i) {
    const std::string& path = v.sprite_defs[i].image;
    if (path.empty()) continue;
    // Mods bring these files: only a PNG of a sane stated size is decoded. A
    // failure keeps whatever texture the sprite had.
    std::string refused;
    SDL_RWops* rw = platform_open_png(path, refused);
    SDL_Texture* texture = rw ? IMG_LoadTextureTyped_RW(v.renderer, rw, 1, "PNG") : nullptr;
    if (!texture) {
      const char* why = rw ? SDL_GetError() : refused.c_str();
      std::fprintf(stderr, "IMG_LoadTexture failed for %s: %s\n", path.c_str(), why);
      continue;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_Texture*& slot = v.sprite_textures[static_cast<int32_t>(i)];
    if (slot) SDL_DestroyTexture(slot);
    slot = texture;
  }
  return true;
}

int32_t lumek_sprite_index_or_add(FrameworkContext& ctx, const std::string& key) {
  if (!ctx.video) return -1;
  FrameworkVideo& v = *ctx.video;
  auto found = v.sprite_index.find(key);
  if (found != v.sprite_index.end()) return found->second;
  int32_t index = static_cast<int32_t>(v.sprite_keys.size());
  v.sprite_index.emplace(key, index);
  v.sprite_keys.push_back(key);
  return index;
}

int32_t lumek_sprite_index(const FrameworkContext& ctx, const std::string& key) {
  if (!ctx.video) return -1;
  auto found = ctx.video->sprite_index.find(key);
  return found == ctx.video->sprite_index.end() ? -1 : found->second;
}

const SpriteDef* lumek_sprite_def(const FrameworkContext& ctx, int32_t index) {
  if (!ctx.video || index < 0 || static_cast<size_t>(index) >= ctx.video->sprite_defs.size()) return nullptr;
  return &ctx.video->sprite_defs[static_cast<size_t>(index)];
}

const SpriteDef* lumek_sprite_def_by_key(const FrameworkContext& ctx, const std::string& key) {
  int32_t index = lumek_sprite_index(ctx, key);
  return index < 0 ? nullptr : lumek_sprite_def(ctx, index);
}

SDL_Texture* lumek_sprite_texture(const FrameworkContext& ctx, int32_t index) {
  if (!ctx.video) return nullptr;
  auto found = ctx.video->sprite_textures.find(index);
  return found == ctx.video->sprite_textures.end() ? nullptr : found->second;
}

void lumek_unload_sprite_textures(FrameworkContext& ctx) {
  if (!ctx.video) return;
  for (auto& entry : ctx.video->sprite_textures)
    if (entry.second) SDL_DestroyTexture(entry.second);
  ctx.video->sprite_textures.clear();
}

}  // namespace lumek
