// Block-compressed pictures on the renderer under Xvfb. A cooked BC1 and BC3
// entry, and hand-made blocks of every decoding mode, are uploaded through the
// scene's texture cache and drawn over the whole target: each capture matches
// libsquish's decode of the same blocks, and the cooked decodes stay within
// the codec's error of their source pictures.
#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/battle/texture_sets.h"
#include "src/cook/pack_cook.h"
#include "src/cook/pack_plan.h"
#include "src/packs/pack_file.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/scene_packs.h"
#include "tests/render/gpu_fixture.h"
#include "tests/render/quad_items.h"

namespace {

using render_test::Pixels;

// The target and every picture: one texel a pixel, so the nearest-sampled
// quad shows each texel exactly once.
constexpr int kW = 160, kH = 120;
// What the blended draws show through.
constexpr uint8_t kBack[3] = {40, 90, 200};
// Decoders round their interpolated colours and alphas differently, and the
// blend rounds once more: a pixel may be a level or two off libsquish's.
const char* const kDecoderFuzz = "1%";

uint64_t level0_bytes(uint32_t code) { return uint64_t{kW / 4} * (kH / 4) * (code == 1 ? 8 : 16); }

// libsquish's decode of level 0. BC1 is sampled as RGB, so its alpha is 255:
// a three-colour block's transparent texel is opaque black.
Pixels squish_decode(const PackFile& pack, const PackEntry& e) {
  Pixels px{kW, kH, std::vector<uint8_t>(size_t{kW} * kH * 4)};
  const bool bc1 = e.kind_word0 == 1;
  squish::DecompressImage(px.rgba.data(), kW, kH, pack.entry_data(e), bc1 ? squish::kDxt1 : squish::kDxt5);
  if (bc1) {
    for (size_t i = 3; i < px.rgba.size(); i += 4) px.rgba[i] = 255;
  }
  return px;
}

// The picture as the target shows it: opaque, or blended over kBack.
Pixels as_drawn(Pixels px, BlendMode blend) {
  for (size_t i = 0; i < px.rgba.size(); i += 4) {
    uint8_t* p = &px.rgba[i];
    const int a = blend == BlendMode::alpha ? p[3] : 255;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + kBack[c] * (255 - a) + 127) / 255);
    p[3] = 255;
  }
  return px;
}

// The largest difference of one channel between two pictures of one size.
int max_channel_error(const Pixels& a, const Pixels& b) {
  int worst = 0;
  for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) {
    worst = std::max(worst, std::abs(int{a.rgba[i]} - int{b.rgba[i]}));
  }
  return worst;
}

// A smooth picture, as the codec is made for: red across, green down, blue
// along the diagonal; with alpha, alpha falls down it with a ripple across.
Pixels source_picture(bool alpha) {
  Pixels px{kW, kH, std::vector<uint8_t>(size_t{kW} * kH * 4)};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &px.rgba[(size_t(y) * kW + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / (kW - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (kH - 1));
      p[2] = static_cast<uint8_t>((x + y) * 255 / (kW + kH - 2));
      p[3] = alpha ? static_cast<uint8_t>(255 - y * 200 / (kH - 1) - (x / 8 % 2) * 20) : 255;
    }
  }
  return px;
}

struct Lcg {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s;
  }
};

// Random blocks of every decoding mode in turn. BC1: c0 > c1 (four colours),
// c0 < c1 and c0 == c1 (three colours, index 3 transparent black). BC3: the
// alpha endpoints a0 > a1 (eight values), a0 < a1 and a0 == a1 (six values
// with 0 and 255), over colour endpoints in either order (BC3's colour block
// always has four colours).
std::vector<uint8_t> mode_blocks(bool bc3, uint32_t seed) {
  Lcg rng{seed};
  const int count = (kW / 4) * (kH / 4);
  std::vector<uint8_t> out;
  for (int b = 0; b < count; ++b) {
    const int mode = b % 3;
    if (bc3) {
      uint8_t a0 = static_cast<uint8_t>(rng.next() >> 24), a1 = static_cast<uint8_t>(rng.next() >> 24);
      if (a0 == a1 && mode != 2) a1 = static_cast<uint8_t>(a0 ^ 0x5A);
      if ((mode == 0 && a0 < a1) || (mode == 1 && a0 > a1)) std::swap(a0, a1);
      if (mode == 2) a1 = a0;
      out.push_back(a0);
      out.push_back(a1);
      for (int i = 0; i < 6; ++i) out.push_back(static_cast<uint8_t>(rng.next() >> 24));
    }
    uint16_t c0 = static_cast<uint16_t>(rng.next() >> 16), c1 = static_cast<uint16_t>(rng.next() >> 16);
    if (!bc3) {
      if (c0 == c1 && mode != 2) c1 = static_cast<uint16_t>(c0 ^ 0x1234);
      if ((mode == 0 && c0 < c1) || (mode == 1 && c0 > c1)) std::swap(c0, c1);
      if (mode == 2) c1 = c0;
    }
    const uint32_t indices = rng.next();
    for (uint32_t word : {uint32_t{c0} | uint32_t{c1} << 16, indices}) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
  }
  return out;
}

class BcCapture : public render_test::GpuTest {
 protected:
  // Draws texture id over the whole target over kBack, and checks the capture
  // against the decode as drawn.
  void expect_capture(int32_t id, const Pixels& decoded, BlendMode blend, const std::string& name) {
    FrameArena a;
    render_test::push_textured_full_quad(r, &a, id, blend);
    FrameParams p;
    for (int c = 0; c < 3; ++c) p.clear_colour[c] = kBack[c] / 255.0f;
    const Pixels shot = frame(p, a, name + ".png");
    ASSERT_EQ(shot.w, kW) << name;
    ASSERT_EQ(shot.h, kH) << name;
    const std::string want = dir + "/" + name + "_squish.png";
    ASSERT_TRUE(render_test::save_png(as_drawn(decoded, blend), want));
    EXPECT_EQ(render_test::compare_ae(dir + "/" + name + ".png", want, kDecoderFuzz), 0) << name;
  }

  // Both draws of a texture entry of `pack`, by name through the cache.
  void expect_entry_captures(const PackFile& pack, TextureCache& cache, const std::string& name,
                             const std::string& tag) {
    const PackEntry* e = pack.find_named(PACK_TEXTURE, name);
    ASSERT_NE(e, nullptr) << name;
    ASSERT_GE(e->data_size, level0_bytes(e->kind_word0)) << name;
    const int32_t id = scene_texture_by_name(r, cache, name);
    ASSERT_GT(id, 0) << name;
    const Pixels decoded = squish_decode(pack, *e);
    expect_capture(id, decoded, BlendMode::opaque, tag + "_opaque");
    expect_capture(id, decoded, BlendMode::alpha, tag + "_blended");
  }
};

TEST_F(BcCapture, CookedEntriesDrawAsLibsquishDecodesThem) {
  ASSERT_NO_FATAL_FAILURE(open(kW, kH));
  fixtures::DataFolder folder("bc_capture_cook");
  const std::string names[2] = {"textures/bc/00.png", "textures/bc/01.png"};
  const Pixels sources[2] = {source_picture(false), source_picture(true)};
  std::filesystem::create_directories(folder.path("textures/bc"));
  PackPlan plan;
  PlanPack pack{"battle", {}};
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(render_test::save_png(sources[k], folder.path(names[k])));
    PlanItem item;
    item.kind = PLAN_TEXTURE;
    item.name = names[k];
    pack.items.push_back(item);
  }
  plan.packs.push_back(pack);
  plan.textures.push_back({names[1], "DXT5", kW, kH});  // the console's record makes it BC3, not BC7
  CookSettings settings;
  settings.data_dir = folder.root;
  settings.cache_dir = folder.path("cache");
  settings.threads = 2;
  settings.quiet = true;
  CookStats stats;
  std::string error;
  ASSERT_TRUE(cook_packs(settings, plan, nullptr, {&plan.packs[0]}, stats, error)) << error;
  PackFile file;
  ASSERT_TRUE(load_pack_file(settings.cache_dir + "/battle.pack", file, error)) << error;
  TextureCache cache;
  cache.pack = &file;

  // The codec's error on a picture this smooth: within one step of the
  // 5-bit channels of the endpoints, colour and alpha alike.
  constexpr int kCodecError = 8;
  const char* const tags[2] = {"cooked_bc1", "cooked_bc3"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(names[k]);
    const PackEntry* e = file.find_named(PACK_TEXTURE, names[k]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind_word0, k == 0 ? 1u : 2u);  // opaque: BC1; with alpha and its record: BC3
    EXPECT_EQ(e->kind_word1, kW);
    EXPECT_EQ(e->kind_word2, kH);
    EXPECT_GT(e->kind_word3, 1);  // with its mip chain, which the nearest draw does not sample
    ASSERT_NO_FATAL_FAILURE(expect_entry_captures(file, cache, names[k], tags[k]));
    EXPECT_LE(max_channel_error(squish_decode(file, *e), sources[k]), kCodecError);
  }
}

TEST_F(BcCapture, EveryBlockModeDrawsAsLibsquishDecodesIt) {
  ASSERT_NO_FATAL_FAILURE(open(kW, kH));
  fixtures::DataFolder folder("bc_capture_modes");
  PackBuilder builder;
  fixtures::add_scene_texture(builder, "modes/bc1.png", 1, kW, kH, mode_blocks(false, 7));
  fixtures::add_scene_texture(builder, "modes/bc3.png", 2, kW, kH, mode_blocks(true, 8));
  std::unique_ptr<PackFile> pack = fixtures::make_scene_pack(folder, "battle", builder);
  ASSERT_NE(pack, nullptr);
  TextureCache cache;
  cache.pack = pack.get();
  // Blended, BC1 still covers the background: its transparent black is opaque.
  expect_entry_captures(*pack, cache, "modes/bc1.png", "modes_bc1");
  expect_entry_captures(*pack, cache, "modes/bc3.png", "modes_bc3");
}

}  // namespace
