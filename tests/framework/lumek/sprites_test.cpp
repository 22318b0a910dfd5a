#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "framework/lumek/framework.h"

namespace lumek {
namespace {

namespace fs = std::filesystem;

SpriteDef def(const std::string& key, float fps, const std::string& image = "") {
  SpriteDef d;
  d.name = key;
  d.image = image;
  d.fps = fps;
  d.frames.push_back(SpriteFrame{1, 2, 3, 4, 0.5f});
  return d;
}

bool is_default(const SpriteDef& d) {
  return d.name.empty() && d.image.empty() && d.frames.empty() && !d.loop && d.fps == 0.0f && d.pivot_x == -1 &&
         d.pivot_y == -1 && d.world_offset_x == 0.0f && d.world_offset_y == 0.0f;
}

TEST(SpriteRegistry, KeysAndStoreReloads) {
  using Keys = std::vector<std::string>;
  struct Case {
    const char* what;
    Keys registry;             // installed first when not empty
    std::vector<Keys> stores;  // installed in order; the n-th store's defs carry fps n
    std::vector<std::pair<std::string, int32_t>> index;
    Keys keys;
    size_t defs;
  } cases[] = {
      {"repeated registry key keeps its first index", {"a", "b", "a"}, {}, {{"a", 0}, {"b", 1}}, {"a", "b", "a"}, 0},
      {"reload adding c keeps a and b", {}, {{"a", "b"}, {"b", "a", "c"}}, {{"a", 0}, {"b", 1}, {"c", 2}},
       {"a", "b", "c"}, 3},
      {"reload in another order keeps every index", {}, {{"a", "b", "c"}, {"c", "b", "a"}},
       {{"a", 0}, {"b", 1}, {"c", 2}}, {"a", "b", "c"}, 3},
      {"reload without a renumbers", {}, {{"a", "b"}, {"b", "c"}}, {{"b", 0}, {"c", 1}}, {"b", "c"}, 2},
      {"registry key missing from the store renumbers", {"a", "b", "c"}, {{"b", "a"}}, {{"b", 0}, {"a", 1}},
       {"b", "a"}, 2},
      {"store after bare keys appends", {"a", "b"}, {{"a", "b"}}, {{"a", 0}, {"b", 1}}, {"a", "b", "a", "b"}, 2},
      {"empty store empties everything", {}, {{"a"}, {}}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameworkContext ctx;
    ctx.video = std::make_unique<FrameworkVideo>();
    if (!c.registry.empty()) lumek_set_sprite_registry(ctx, c.registry);
    float n = 0.0f;
    for (const Keys& store : c.stores) {
      ++n;
      std::vector<SpriteDef> defs;
      for (const std::string& k : store) defs.push_back(def(k, n, k + ".png"));
      lumek_set_sprite_store(ctx, defs);
    }
    const FrameworkVideo& v = *ctx.video;
    EXPECT_EQ(v.sprite_keys, c.keys);
    EXPECT_EQ(v.sprite_index.size(), c.index.size());
    EXPECT_EQ(v.sprite_defs.size(), c.defs);
    for (const auto& [key, i] : c.index) {
      EXPECT_EQ(lumek_sprite_index(ctx, key), i) << key;
      if (c.defs == 0) continue;
      // Entries are copied whole, from the latest store.
      const SpriteDef* d = lumek_sprite_def_by_key(ctx, key);
      ASSERT_NE(d, nullptr) << key;
      EXPECT_EQ(d, lumek_sprite_def(ctx, i));
      EXPECT_EQ(d->name, key);
      EXPECT_EQ(d->image, key + ".png");
      EXPECT_EQ(d->fps, n);
      ASSERT_EQ(d->frames.size(), 1u);
      EXPECT_EQ(d->frames[0].h, 4);
    }
  }
}

TEST(SpriteRegistry, NarrowedKeysLeaveADefaultSlot) {
  // Keys b only: b moves to index 0, so the kept store fills slot 0, a is
  // appended after the old entries, and slot 1 stays a default entry.
  FrameworkContext ctx;
  ctx.video = std::make_unique<FrameworkVideo>();
  lumek_set_sprite_store(ctx, {def("a", 1), def("b", 1)});
  lumek_set_sprite_registry(ctx, {"b"});
  lumek_set_sprite_store(ctx, {def("b", 2), def("a", 2)});
  EXPECT_EQ(ctx.video->sprite_keys, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(lumek_sprite_index(ctx, "b"), 0);
  EXPECT_EQ(lumek_sprite_index(ctx, "a"), 2);
  ASSERT_EQ(ctx.video->sprite_defs.size(), 3u);
  EXPECT_EQ(lumek_sprite_def(ctx, 0)->name, "b");
  EXPECT_TRUE(is_default(*lumek_sprite_def(ctx, 1)));
  EXPECT_EQ(lumek_sprite_def(ctx, 2)->name, "a");
}

TEST(SpriteRegistry, Lookups) {
  FrameworkContext ctx;
  // Without video every lookup is empty and nothing is kept.
  EXPECT_EQ(lumek_sprite_index_or_add(ctx, "a"), -1);
  EXPECT_EQ(lumek_sprite_index(ctx, "a"), -1);
  EXPECT_EQ(lumek_sprite_def(ctx, 0), nullptr);
  EXPECT_EQ(lumek_sprite_def_by_key(ctx, "a"), nullptr);
  EXPECT_EQ(lumek_sprite_texture(ctx, 0), nullptr);
  EXPECT_FALSE(lumek_load_sprite_textures(ctx));
  lumek_set_sprite_registry(ctx, {"a"});
  lumek_set_sprite_store(ctx, {def("a", 1)});
  lumek_unload_sprite_textures(ctx);
  EXPECT_EQ(ctx.video, nullptr);

  ctx.video = std::make_unique<FrameworkVideo>();
  lumek_set_sprite_store(ctx, {def("a", 1), def("b", 1)});
  EXPECT_EQ(lumek_sprite_index_or_add(ctx, "b"), 1);
  // A new key gets the next index but no entry.
  EXPECT_EQ(lumek_sprite_index_or_add(ctx, "z"), 2);
  EXPECT_EQ(lumek_sprite_index_or_add(ctx, "z"), 2);
  EXPECT_EQ(ctx.video->sprite_keys.back(), "z");
  EXPECT_EQ(lumek_sprite_def_by_key(ctx, "z"), nullptr);
  EXPECT_EQ(lumek_sprite_index(ctx, "missing"), -1);
  EXPECT_EQ(lumek_sprite_def_by_key(ctx, "missing"), nullptr);
  for (int32_t bad : {-1, 2, INT32_MIN, INT32_MAX}) EXPECT_EQ(lumek_sprite_def(ctx, bad), nullptr) << bad;
  EXPECT_NE(lumek_sprite_def(ctx, 1), nullptr);
  // No renderer: nothing loads.
  EXPECT_FALSE(lumek_load_sprite_textures(ctx));
  EXPECT_TRUE(ctx.video->sprite_textures.empty());
}

// Textures through a software renderer on the test's X server.
class SpriteTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("lumek_sprites_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ctx.video = std::make_unique<FrameworkVideo>();
    FrameworkVideo& v = *ctx.video;
    v.window = SDL_CreateWindow("sprites", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(v.window, nullptr) << SDL_GetError();
    v.renderer = SDL_CreateRenderer(v.window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(v.renderer, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    lumek_stop_video(ctx);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fs::remove_all(dir);
  }

  std::string write_png(const std::string& name, int w, int h, Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    EXPECT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, 255));
    std::string path = (dir / name).string();
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
    return path;
  }

  static std::pair<int, int> size_of(SDL_Texture* t) {
    int w = 0, h = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
    return {w, h};
  }

  // The top-left pixel of the texture drawn 1:1 into a scratch target.
  uint32_t first_pixel(SDL_Texture* t) {
    SDL_Renderer* r = ctx.video->renderer;
    SDL_Texture* target = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, 8, 8);
    SDL_SetRenderTarget(r, target);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_Rect dst{0, 0, size_of(t).first, size_of(t).second};
    SDL_RenderCopy(r, t, nullptr, &dst);
    uint32_t pixel = 0;
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
    SDL_SetRenderTarget(r, nullptr);
    SDL_DestroyTexture(target);
    return pixel;
  }

  fs::path dir;
  FrameworkContext ctx;
};

uint32_t rgba(Uint8 r, Uint8 g, Uint8 b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) | 0xff000000u;
}

TEST_F(SpriteTextures, LoadReplaceKeepAndStop) {
  std::string a = write_png("a.png", 3, 2, 255, 0, 0);
  std::string b = write_png("b.png", 5, 4, 0, 255, 0);
  std::string missing = (dir / "missing.png").string();
  lumek_set_sprite_store(ctx, {def("m:a", 1, a), def("m:none", 1), def("m:b", 1, b), def("m:gone", 1, missing)});
  // SDL2 would otherwise take the new textures' sampling from this hint.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");

  testing::internal::CaptureStderr();
  ASSERT_TRUE(lumek_load_sprite_textures(ctx));
  std::string err = testing::internal::GetCapturedStderr();
  std::string prefix = "IMG_LoadTexture failed for " + missing + ": ";
  EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
  EXPECT_GT(err.size(), prefix.size() + 1) << "SDL's error text follows";
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line only: the empty image is silent";

  SDL_Texture* ta = lumek_sprite_texture(ctx, 0);
  SDL_Texture* tb = lumek_sprite_texture(ctx, 2);
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(lumek_sprite_texture(ctx, 1), nullptr);
  EXPECT_EQ(lumek_sprite_texture(ctx, 3), nullptr);
  EXPECT_EQ(ctx.video->sprite_textures.size(), 2u);
  EXPECT_EQ(size_of(ta), std::make_pair(3, 2));
  EXPECT_EQ(size_of(tb), std::make_pair(5, 4));
  EXPECT_EQ(first_pixel(ta), rgba(255, 0, 0));
  EXPECT_EQ(first_pixel(tb), rgba(0, 255, 0));
  SDL_ScaleMode mode = SDL_ScaleModeLinear;
  ASSERT_EQ(SDL_GetTextureScaleMode(ta, &mode), 0);
  EXPECT_EQ(mode, SDL_ScaleModeNearest);
  // The sprite whose image failed is still there.
  ASSERT_NE(lumek_sprite_def(ctx, 3), nullptr);
  EXPECT_EQ(lumek_sprite_def(ctx, 3)->name, "m:gone");

  // Second load: a's new image replaces its texture; b's image is gone, so b
  // keeps the texture it had.
  write_png("a.png", 7, 7, 0, 0, 255);
  fs::remove(b);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(lumek_load_sprite_textures(ctx));
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("IMG_LoadTexture failed for " + b + ": "), std::string::npos) << err;
  EXPECT_NE(lumek_sprite_texture(ctx, 0), ta);
  EXPECT_EQ(size_of(lumek_sprite_texture(ctx, 0)), std::make_pair(7, 7));
  EXPECT_EQ(first_pixel(lumek_sprite_texture(ctx, 0)), rgba(0, 0, 255));
  EXPECT_EQ(lumek_sprite_texture(ctx, 2), tb);
  EXPECT_EQ(ctx.video->sprite_textures.size(), 2u);

  // A new store leaves the textures under their indices.
  lumek_set_sprite_store(ctx, {def("m:x", 1)});
  EXPECT_EQ(lumek_sprite_texture(ctx, 2), tb);

  lumek_unload_sprite_textures(ctx);
  EXPECT_TRUE(ctx.video->sprite_textures.empty());
  EXPECT_EQ(lumek_sprite_texture(ctx, 0), nullptr);

  // Stopping the video destroys what is loaded (under ASan: no double free).
  lumek_set_sprite_store(ctx, {def("m:a", 1, a)});
  ASSERT_TRUE(lumek_load_sprite_textures(ctx));
  ASSERT_NE(lumek_sprite_texture(ctx, 0), nullptr);
  lumek_stop_video(ctx);
  EXPECT_EQ(ctx.video, nullptr);
}

}  // namespace
}  // namespace lumek
