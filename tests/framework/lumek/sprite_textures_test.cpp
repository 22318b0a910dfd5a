/*
 * Tests how sprite images on disk become SDL textures held in the context's video. Each test
 * writes small pictures to a scratch folder, installs a sprite store that names them, loads, and
 * then checks handles, sizes, drawn pixels and the exact text on standard error. Textures are kept
 * by sprite index, apart from the store, so they can outlive a reload or a new store. They belong
 * to the renderer that made them, which sets the order for attaching, stopping and destroying.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "framework/lumek/framework.h"
#include "tests/framework/lumek/sprite_fixture.h"

namespace lumek {
namespace {

namespace fs = std::filesystem;

// Textures through a software renderer on the test's X server.
class SpriteTextures : public ::testing::Test {
 protected:
  // The video is assembled by hand around a hidden window, without lumek_start_video. The process
  // id in the folder name keeps test processes running side by side apart.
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
  // Some tests have already stopped the video by now, so lumek_stop_video must also accept a
  // context that has none. It runs before SDL's video subsystem is shut down, while the renderer
  // still exists.
  void TearDown() override {
    lumek_stop_video(ctx);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fs::remove_all(dir);
  }

  // Writes an opaque one-colour PNG and returns its path; an existing file of that name is
  // overwritten, which the reload test uses to change an image under the same sprite.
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
    // The texture is drawn over opaque black, so a copy that draws nothing reads back as black,
    // not as leftover memory. The target is 8 x 8; the textures passed here are at most 7 on a
    // side.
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
    // The target must be unset before it is destroyed, and later drawing goes to the window again.
    SDL_SetRenderTarget(r, nullptr);
    SDL_DestroyTexture(target);
    return pixel;
  }

  fs::path dir;
  FrameworkContext ctx;
};

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Packs the colour as first_pixel reads it: RGBA32 names a byte order in memory, so on a
// little-endian machine red is the lowest byte. Opaque red is 0xff0000ff.
uint32_t rgba(Uint8 r, Uint8 g, Uint8 b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) | 0xff000000u;
}

TEST_F(SpriteTextures, LoadReplaceKeepAndStop) {
  std::string a = write_png("a.png", 3, 2, 255, 0, 0);
  std::string b = write_png("b.png", 5, 4, 0, 255, 0);
  std::string missing = (dir / "missing.png").string();
  // The four slots are a good image, an empty image name, a second good image and a file that does
  // not exist. The indices 0 to 3 used below are positions in this list.
  lumek_set_sprite_store(ctx, {def("m:a", 1, a), def("m:none", 1), def("m:b", 1, b), def("m:gone", 1, missing)});
  // SDL2 would otherwise take the new textures' sampling from this hint.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");

  testing::internal::CaptureStderr();
  ASSERT_TRUE(lumek_load_sprite_textures(ctx));
  std::string err = testing::internal::GetCapturedStderr();
  std::string prefix = "IMG_LoadTexture failed for " + missing + ": ";
  // A reverse search limited to position 0 succeeds only if the text starts with the prefix.
  EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
  EXPECT_GT(err.size(), prefix.size() + 1) << "SDL's error text follows";
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line only: the empty image is silent";

  SDL_Texture* ta = lumek_sprite_texture(ctx, 0);
  SDL_Texture* tb = lumek_sprite_texture(ctx, 2);
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(lumek_sprite_texture(ctx, 1), nullptr);
  EXPECT_EQ(lumek_sprite_texture(ctx, 3), nullptr);
  // Only successful loads are stored; the empty and the missing image leave no null entries
  // behind.
  EXPECT_EQ(ctx.video->sprite_textures.size(), 2u);
  EXPECT_EQ(size_of(ta), std::make_pair(3, 2));
  EXPECT_EQ(size_of(tb), std::make_pair(5, 4));
  EXPECT_EQ(first_pixel(ta), rgba(255, 0, 0));
  EXPECT_EQ(first_pixel(tb), rgba(0, 255, 0));
  // Starts at the opposite of the expected mode. Together with the "linear" hint above, this shows
  // that the loader sets nearest sampling itself.
  SDL_ScaleMode mode = SDL_ScaleModeLinear;
  ASSERT_EQ(SDL_GetTextureScaleMode(ta, &mode), 0);
  EXPECT_EQ(mode, SDL_ScaleModeNearest);
  // The sprite whose image failed is still there.
  ASSERT_NE(lumek_sprite_def(ctx, 3), nullptr);
  EXPECT_EQ(lumek_sprite_def(ctx, 3)->name, "m:gone");

  // Second load: a's new image replaces its texture; b's image is gone, so b
  // keeps the texture it had.
  write_png("a.png", 7, 7, 0, 0, 255);
  // Sprite 2 still names this file, so the second load fails for it and must leave the old handle
  // in place.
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
  // The new store has a single sprite, yet index 2 still answers: the texture lookup does not
  // consult the store.
  EXPECT_EQ(lumek_sprite_texture(ctx, 2), tb);

  lumek_unload_sprite_textures(ctx);
  EXPECT_TRUE(ctx.video->sprite_textures.empty());
  EXPECT_EQ(lumek_sprite_texture(ctx, 0), nullptr);

  // Stopping the video destroys what is loaded (under ASan: no double free).
  lumek_set_sprite_store(ctx, {def("m:a", 1, a)});
  ASSERT_TRUE(lumek_load_sprite_textures(ctx));
  ASSERT_NE(lumek_sprite_texture(ctx, 0), nullptr);
  // A second store and load came first, so there is a live texture for the stop to destroy. The
  // video itself must be gone afterwards.
  lumek_stop_video(ctx);
  EXPECT_EQ(ctx.video, nullptr);
}

// Mod pictures get the texture cook's guard: a PNG whose stated size is at
// most 8192 a side, checked before any decoder runs.
TEST_F(SpriteTextures, OnlyPngsOfASaneSizeAreDecoded) {
  std::string good = write_png("good.png", 2, 2, 255, 0, 0);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(s, nullptr);
  std::string bmp = (dir / "other.bmp").string();
  ASSERT_EQ(SDL_SaveBMP(s, bmp.c_str()), 0) << SDL_GetError();
  SDL_FreeSurface(s);
  // A good PNG's header stating 9000 x 16 pixels.
  std::string bytes = read_bytes(good);
  ASSERT_GT(bytes.size(), 24u);
  std::string huge = (dir / "huge.png").string();
  // A PNG starts with an 8-byte signature, a 4-byte chunk length and the 4 letters IHDR, so width
  // and height are the big-endian numbers at bytes 16 to 23. Here they become 0x2328 = 9000 and
  // 0x10 = 16. The explicit length 8 is needed because the literal contains zero bytes. The
  // header's checksum is left as it was, so the expected size message has to come before a decoder
  // complains.
  std::ofstream(huge, std::ios::binary) << bytes.substr(0, 16) + std::string("\0\0\x23\x28\0\0\0\x10", 8) +
                                               bytes.substr(24);
  lumek_set_sprite_store(ctx, {def("m:bmp", 1, bmp), def("m:huge", 1, huge), def("m:good", 1, good)});

  testing::internal::CaptureStderr();
  // Loading reports success although two of the three pictures are refused; failures show only on
  // standard error and as null textures.
  ASSERT_TRUE(lumek_load_sprite_textures(ctx));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "IMG_LoadTexture failed for " + bmp +
                ": not a PNG picture\n"
                "IMG_LoadTexture failed for " +
                huge + ": the picture is 9000 x 16 pixels, more than 8192 on a side\n");
  EXPECT_EQ(lumek_sprite_texture(ctx, 0), nullptr);
  EXPECT_EQ(lumek_sprite_texture(ctx, 1), nullptr);
  ASSERT_NE(lumek_sprite_texture(ctx, 2), nullptr);
  EXPECT_EQ(first_pixel(lumek_sprite_texture(ctx, 2)), rgba(255, 0, 0));
}

// SDL frees a renderer's textures with it: attaching a host renderer in place
// of the framework's own must not keep handles from the old one.
TEST_F(SpriteTextures, AttachingAnotherRendererDropsTheOldTextures) {
  // Marks the hand-made window and renderer as the framework's own, which makes attaching the
  // host's a real replacement.
  ctx.video->owns_window = ctx.video->owns_renderer = true;
  std::string a = write_png("a.png", 3, 2, 255, 0, 0);
  lumek_set_sprite_store(ctx, {def("m:a", 1, a)});
  ASSERT_TRUE(lumek_load_sprite_textures(ctx));
  ASSERT_NE(lumek_sprite_texture(ctx, 0), nullptr);

  SDL_Window* host = SDL_CreateWindow("host", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(host, nullptr) << SDL_GetError();
  SDL_Renderer* host_renderer = SDL_CreateRenderer(host, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_NE(host_renderer, nullptr) << SDL_GetError();
  ASSERT_TRUE(lumek_attach_video(ctx, host, host_renderer, 64, 64));
  EXPECT_EQ(lumek_sprite_texture(ctx, 0), nullptr);
  EXPECT_TRUE(ctx.video->sprite_textures.empty());

  // The store survived the attach, so the same sprite can be loaded again, this time for the host
  // renderer.
  ASSERT_TRUE(lumek_load_sprite_textures(ctx));
  ASSERT_NE(lumek_sprite_texture(ctx, 0), nullptr);
  EXPECT_EQ(first_pixel(lumek_sprite_texture(ctx, 0)), rgba(255, 0, 0));
  // Stop first: it releases the textures while the host renderer is alive. The host window and
  // renderer are the caller's, so the test destroys them itself.
  lumek_stop_video(ctx);
  SDL_DestroyRenderer(host_renderer);
  SDL_DestroyWindow(host);
}

}  // namespace
}  // namespace lumek
