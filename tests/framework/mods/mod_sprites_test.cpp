// Sprites of enabled mods over temporary trees: keys and stems, sheets
// against images, the mods' order, the image path rules, index stability
// over rebuilds, and textures of ImageMagick-made PNGs on SDL's software
// renderer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/lumek/context.h"
#include "framework/lumek/framework.h"
#include "tests/framework/lumek_fixture.h"

namespace lumek {
namespace {

// The store under test lives in ctx_.video, which SetUp creates empty, so each test starts without
// keys. The mods state is left to rebuild(), which lets a test run the builders without one.
class ModSprites : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    mods_ = (root_ / "mods").string();
    ctx_.video = std::make_unique<FrameworkVideo>();
  }
  void put(const std::string& rel, const std::string& text = "x") const {
    lumek_test::write_file(mods_ + "/" + rel, text);
  }
  void mod(const std::string& folder, const std::string& id, const std::string& deps = "") const {
    put(folder + "/manifest.json", "{\"id\": \"" + id + "\", \"dependencies\": [" + deps + "]}");
  }
  // Rebuilds the enabled set and the store; the store's log goes to out.
  void rebuild(std::string* out = nullptr) {
    // Created only on the first call: a second rebuild in the same test meets the store left by
    // the one before, which the index stability test depends on.
    if (!mod_state(ctx_)) create_mods_state(ctx_, mods_);
    testing::internal::CaptureStdout();
    // The enabled set comes first, since the store is built from the mods in it.
    rebuild_enabled_mods(ctx_);
    build_sprite_store(ctx_);
    // The log also holds whatever rebuild_enabled_mods printed, so tests search it or cut off its
    // tail instead of comparing all of it.
    const std::string log = testing::internal::GetCapturedStdout();
    if (out) *out = log;
  }
  // Name to image path of every entry. Being a map it hides the indices, which tests check
  // separately through find().
  std::map<std::string, std::string> images() const {
    std::map<std::string, std::string> out;
    for (const SpriteDef& d : ctx_.video->sprites.entries()) out[d.name] = d.image;
    return out;
  }
  FrameworkContext ctx_;
  std::string mods_;
};

TEST_F(ModSprites, BuildersWithoutModsStateDoNothing) {
  // A key planted by hand shows that a builder returning false leaves the old keys alone, where an
  // empty list would prove nothing.
  ctx_.video->sprites.set_keys({"kept"});
  EXPECT_FALSE(build_sprite_registry(ctx_));
  EXPECT_FALSE(build_sprite_store(ctx_));
  EXPECT_EQ(ctx_.video->sprites.keys(), std::vector<std::string>{"kept"});
}

// Eleven files give six entries in the store. ".png" and notes.txt make none, walk.png loses to
// walk.sprite and Run.PNG to grab.sprite, and steal.sprite loses to the sheet A already has for
// the key.
TEST_F(ModSprites, KeysAndPrecedence) {
  mod("1a", "A");
  mod("2b", "B");
  put("1a/graphics/walk.png");
  put("1a/graphics/walk.sprite", "image = w.png\n");  // A's own sheet beats B's and the image
  // Only the last extension is dropped, so this key is A:run.sprite and does not meet A:RUN or
  // A:Run. Extensions match in any case while the stems keep theirs.
  put("1a/graphics/run.sprite.toml", "image = r.png\n");
  put("1a/graphics/RUN.SPRITE", "image = big.png\n");
  put("1a/graphics/Run.PNG");
  put("1a/graphics/.png");
  put("1a/graphics/notes.txt");
  put("1a/graphics/chars/hero.sprite", "image = hero.png\n");
  // A name line replaces the key made from mod id and stem, so one mod can supply a sprite under
  // another mod's id.
  put("2b/graphics/steal.sprite", "name = A:walk\nimage = stolen.png\n");
  put("2b/graphics/jump.png");
  put("2b/graphics/grab.sprite", "name = A:Run\nimage = grab.png\n");
  std::string log;
  rebuild(&log);
  const std::string ga = (std::filesystem::path(mods_) / "1a/graphics").string();
  const std::string gb = (std::filesystem::path(mods_) / "2b/graphics").string();
  EXPECT_EQ(images(), (std::map<std::string, std::string>{
                          {"A:RUN", ga + "/big.png"},
                          {"A:Run", gb + "/grab.png"},   // any sheet beats an image
                          {"A:hero", ga + "/hero.png"},  // taken from the top of graphics
                          {"A:run.sprite", ga + "/r.png"},
                          {"A:walk", ga + "/w.png"},
                          {"B:jump", gb + "/jump.png"},
                      }));
  EXPECT_EQ(log.substr(log.rfind("[mods] Sprite store")), "[mods] Sprite store built with 6 entries\n");
  // Sorted by key, so the indices follow byte order.
  EXPECT_EQ(ctx_.video->sprites.find("A:RUN"), 0);
  // Capitals sort before small letters: A:RUN, A:Run, A:hero, A:run.sprite, A:walk and B:jump take
  // 0 to 5.
  EXPECT_EQ(ctx_.video->sprites.find("B:jump"), 5);

  // The registry lists every file with a stem, repeats kept; a repeat keeps its first index.
  testing::internal::CaptureStdout();
  // This replaces the store's key list, so keys() and find() answer from the eleven file names
  // from here on.
  EXPECT_TRUE(build_sprite_registry(ctx_));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[mods] Sprite registry built with 11 entries\n");
  const std::vector<std::string>& keys = ctx_.video->sprites.keys();
  // The two are walk.png and walk.sprite. steal.sprite adds no third, as the registry goes by file
  // names and not by the name line inside a sheet.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "A:walk"), 2);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "A:.png"), 1);
  const int32_t first = static_cast<int32_t>(std::find(keys.begin(), keys.end(), "A:walk") - keys.begin());
  EXPECT_EQ(ctx_.video->sprites.find("A:walk"), first);
}

TEST_F(ModSprites, LaterModsSheetBeatsEarlierModsImage) {
  mod("1a", "A");
  mod("2b", "B");
  put("1a/graphics/walk.png");
  // stolen.png is never written: an entry is made from the sheet's text alone, and a missing
  // picture matters only once textures are loaded.
  put("2b/graphics/steal.sprite", "name = A:walk\nimage = stolen.png\n");
  rebuild();
  EXPECT_EQ(images().at("A:walk"), (std::filesystem::path(mods_) / "2b/graphics/stolen.png").string());
}

TEST_F(ModSprites, SheetsThatFail) {
  // An image outside the mod's graphics folder would let a downloaded mod
  // read any file of the player's: such a sheet is refused.
  mod("a", "a");
  // The third path shows why counting matters: x/.. cancels out, and the two steps left climb from
  // graphics past the mod's own folder. Drive letters, share names and backslashes must be refused
  // on every platform.
  const std::vector<std::string> outside = {"/etc/passwd",        "../manifest.json",      "x/../../../secret.png",
                                            "C:\\Windows\\x.png", "\\\\server\\share.png", "..\\..\\x.png"};
  for (size_t i = 0; i < outside.size(); ++i)
    put("a/graphics/o" + std::to_string(i) + ".sprite", "image = " + outside[i] + "\n");
  // The detour stays within graphics, so the sheet is accepted and its path is stored in the short
  // form, graphics/ok.png.
  put("a/graphics/inside.sprite", "image = x/../ok.png\n");
  put("a/graphics/empty.sprite", "");
  std::string log;
  rebuild(&log);
  EXPECT_EQ(images(), (std::map<std::string, std::string>{
                          {"a:inside", (std::filesystem::path(mods_) / "a/graphics/ok.png").string()}}));
  const std::string g = (std::filesystem::path(mods_) / "a/graphics/").string();
  for (size_t i = 0; i < outside.size(); ++i)
    EXPECT_NE(log.find("[mods] Sprite manifest parse failed: " + g + "o" + std::to_string(i) +
                       ".sprite (image outside the mod's graphics folder)\n"),
              std::string::npos)
        << outside[i];
  EXPECT_NE(log.find("[mods] Sprite manifest parse failed: " + g + "empty.sprite (image not specified)\n"),
            std::string::npos);
}

TEST_F(ModSprites, IndicesStayWhileSpritesAreOnlyAdded) {
  mod("a", "a");
  put("a/graphics/b.png");
  put("a/graphics/d.png");
  rebuild();
  EXPECT_EQ(ctx_.video->sprites.find("a:b"), 0);
  EXPECT_EQ(ctx_.video->sprites.find("a:d"), 1);
  rebuild();
  EXPECT_EQ(ctx_.video->sprites.find("a:d"), 1) << "an unchanged set keeps every index";
  // In key order a:a would come first and push the others to 1 and 2. It is appended instead, so
  // indices handed out earlier still name the same sprites.
  put("a/graphics/a.png");
  rebuild();
  EXPECT_EQ(ctx_.video->sprites.find("a:b"), 0);
  EXPECT_EQ(ctx_.video->sprites.find("a:d"), 1);
  EXPECT_EQ(ctx_.video->sprites.find("a:a"), 2) << "a new sprite takes the next index";
  // A removal ends that promise: a:a moves from 2 to 0, so indices kept from before must be looked
  // up again.
  std::filesystem::remove(mods_ + "/a/graphics/b.png");
  rebuild();
  EXPECT_EQ(ctx_.video->sprites.find("a:a"), 0) << "once one has gone, all are renumbered in key order";
  EXPECT_EQ(ctx_.video->sprites.find("a:d"), 1);
  EXPECT_EQ(ctx_.video->sprites.find("a:b"), -1);
}

TEST_F(ModSprites, TexturesOfImageMagickPictures) {
  mod("a", "a");
  put("a/graphics/dot.sprite", "image = dot.png\n");
  put("a/graphics/photo.jpg");
  std::filesystem::create_directories(mods_ + "/a/graphics");
  // 3 x 2 pixels: red, green, blue over white, black, grey.
  const std::string png = mods_ + "/a/graphics/dot.png";
  // PNG24 forces plain 8-bit RGB, where ImageMagick might otherwise pick a palette.
  ASSERT_EQ(std::system(("convert -size 3x2 xc:white -fill red -draw 'point 0,0' -fill lime -draw 'point 1,0' "
                         "-fill blue -draw 'point 2,0' -fill black -draw 'point 1,1' -fill gray50 -draw 'point 2,1' "
                         "PNG24:" +
                         png)
                            .c_str()),
            0);
  rebuild();
  // No subsystem is needed, because the software renderer draws into a surface in memory and opens
  // no window.
  ASSERT_EQ(SDL_Init(0), 0);
  // RGBA32 means the bytes lie as R, G, B, A in memory on any byte order, which at() below relies
  // on.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(target, nullptr);
  ctx_.video->renderer = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(ctx_.video->renderer, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(lumek_load_sprite_textures(ctx_));
  const std::string err = testing::internal::GetCapturedStderr();
  // Only PNGs become textures; the JPEG keeps its definition and is refused.
  const int32_t photo = ctx_.video->sprites.find("a:photo");
  ASSERT_GE(photo, 0);
  EXPECT_EQ(lumek_sprite_texture(ctx_, photo), nullptr);
  // Only the start is compared, since the reason after the colon is the image library's wording.
  EXPECT_EQ(err.rfind("IMG_LoadTexture failed for " + mods_ + "/a/graphics/photo.jpg: ", 0), 0u) << err;
  SDL_Texture* t = lumek_sprite_texture(ctx_, ctx_.video->sprites.find("a:dot"));
  ASSERT_NE(t, nullptr);
  // Null rectangles stretch the whole texture over the whole target. Both are 3 x 2, so pixels map
  // one to one. SDL queues draw calls, and the present flushes them before the pixels are read.
  SDL_RenderCopy(ctx_.video->renderer, t, nullptr, nullptr);
  SDL_RenderPresent(ctx_.video->renderer);
  const uint8_t* px = static_cast<const uint8_t*>(target->pixels);
  auto at = [&](int x, int y) {
    // Rows are pitch bytes apart, which may exceed width times 4.
    const uint8_t* p = px + y * target->pitch + x * 4;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // ImageMagick's own reading of its file gives the expected colours.
  FILE* in =
      popen(("convert " + png + " -depth 8 txt:- | tail -n +2 | sed 's/.*#\\([0-9A-F]*\\).*/\\1/'").c_str(), "r");
  ASSERT_NE(in, nullptr);
  char hex[16];
  for (int i = 0; i < 6 && std::fscanf(in, "%15s", hex) == 1; ++i) {
    // Pixels come row by row, so i = 4 is x 1, y 1, the black one. FF0000 splits into 255, 0, 0.
    const unsigned v = static_cast<unsigned>(std::strtoul(hex, nullptr, 16));
    EXPECT_EQ(at(i % 3, i / 3), (std::vector<int>{int(v >> 16), int((v >> 8) & 255), int(v & 255)})) << i;
  }
  pclose(in);
  // Textures belong to their renderer and the renderer draws into the surface, so they are
  // released in that order.
  lumek_unload_sprite_textures(ctx_);
  SDL_DestroyRenderer(ctx_.video->renderer);
  // ctx_ outlives the test body and must not keep a pointer to the destroyed renderer.
  ctx_.video->renderer = nullptr;
  SDL_FreeSurface(target);
  SDL_Quit();
}

}  // namespace
}  // namespace lumek
