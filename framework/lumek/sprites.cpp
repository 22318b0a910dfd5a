// The video's sprite registry: keys keep their indices across mod reloads
// while every key is still present, and each sprite gets one texture.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>

#include "framework/lumek/framework.h"
#include "platform/picture.h"

namespace lumek {

void lumek_set_sprite_registry(FrameworkContext& ctx, const std::vector<std::string>& keys) {
  if (ctx.video) ctx.video->sprites.set_keys(keys);
}

void lumek_set_sprite_store(FrameworkContext& ctx, const std::vector<SpriteDef>& defs) {
  // Textures stay under their indices until the next load replaces them.
  if (ctx.video) ctx.video->sprites.set_store(defs);
}

bool lumek_load_sprite_textures(FrameworkContext& ctx) {
  if (!ctx.video || !ctx.video->renderer) return false;
  FrameworkVideo& v = *ctx.video;
  const std::vector<SpriteDef>& entries = v.sprites.entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& path = entries[i].image;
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
  return ctx.video ? ctx.video->sprites.intern(key) : -1;
}

int32_t lumek_sprite_index(const FrameworkContext& ctx, const std::string& key) {
  return ctx.video ? ctx.video->sprites.find(key) : -1;
}

const SpriteDef* lumek_sprite_def(const FrameworkContext& ctx, int32_t index) {
  return ctx.video ? ctx.video->sprites.entry_at(index) : nullptr;
}

const SpriteDef* lumek_sprite_def_by_key(const FrameworkContext& ctx, const std::string& key) {
  return ctx.video ? ctx.video->sprites.entry(key) : nullptr;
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
