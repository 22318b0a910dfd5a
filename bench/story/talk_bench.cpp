// The talk machinery's per-frame and per-load costs, each timed alternately
// with its peer in the same run so a busy machine slows both alike. Counters
// are rates (higher is better): `ours` and `peer`.
//   BM_DrawListSort   talk_draw_list_sort of 300 items vs std::stable_sort by the same key
//   BM_LoadScript     talk_load_script from a 2,000-script bark.sexp vs sexp_load_file of its two files
//   BM_CanvasRender   talk_canvas_render of a talk frame vs SDL_BlitScaled of its items
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/lsexp/sexp_fields.h"
#include "src/ui/talk_draw.h"
#include "src/ui/talk_text.h"
#include "src/story/talk_tool.h"

namespace {

using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Rates of the iterations over the seconds each side took.
void report(benchmark::State& state, double ours, double peer, const char* label) {
  // Each side is divided by its own seconds: 1,000 iterations that took 0.5 s give 2,000 a second.
  // The library's own time per iteration covers both sides together and cannot tell them apart.
  const double n = static_cast<double>(state.iterations());
  state.counters["ours"] = n / ours;
  state.counters["peer"] = n / peer;
  state.SetLabel(label);
}

// A folder of the benchmark's files, removed at exit.
struct Folder {
  std::string root;
  Folder() {
    // The process id in the name keeps two runs at the same time out of each other's files.
    root = (fs::temp_directory_path() / ("dusk_talk_bench_" + std::to_string(::getpid()))).string();
    fs::create_directories(root + "/text");
    fs::create_directories(root + "/scripts");
    fs::create_directories(root + "/pictures");
  }
  ~Folder() { fs::remove_all(root); }
};

// Made on the first call and shared by the script and canvas benchmarks; a run of the sort alone
// leaves the disk untouched. Being a static, it is destroyed, and its files with it, after main
// returns.
Folder& folder() {
  static Folder f;
  return f;
}

// 300 items as a talk frame appends them: backdrop, glyph runs, portraits,
// overlay, in the order of the producers.
std::vector<SpriteItem> frame_list() {
  std::vector<SpriteItem> list;
  uint32_t x = 1;
  for (int i = 0; i < 300; ++i) {
    // A linear congruential step from a fixed seed, wrapping at 32 bits, so every run sorts the
    // same list.
    x = x * 1103515245u + 12345u;
    static const int32_t layers[] = {257, 257, 257, 258, 0, 3, 4, 272, 0x7FFF, 4096, 260};
    SpriteItem it = talk_sprite_item();
    // The high half is used because the low bits of such a generator repeat after short cycles.
    // The first x is 1103527590; shifted it is 16838, and modulo 11 that picks entry 8, layer
    // 0x7FFF.
    it.layer = static_cast<uint32_t>(layers[(x >> 16) % std::size(layers)]);
    talk_draw_list_push(list, it);
  }
  return list;
}

void BM_DrawListSort(benchmark::State& state) {
  const std::vector<SpriteItem> list = frame_list();
  std::vector<SpriteItem> work;
  // The layer's class decides first and the layer number breaks ties within a class. Items equal
  // in both keep their list order under the stable sort.
  auto key = [](const SpriteItem& s) {
    const int32_t layer = static_cast<int32_t>(s.layer);
    return std::pair<int, int32_t>(talk_draw_layer_class(layer), layer);
  };
  double ours = 0, peer = 0;
  for (auto _ : state) {
    // Both sorts get a fresh copy of the unsorted list, made outside the timed spans; without it
    // the second would be handed sorted input.
    work = list;
    auto t0 = clock_type::now();
    talk_draw_list_sort(work);
    auto t1 = clock_type::now();
    benchmark::DoNotOptimize(work.data());
    work = list;
    auto t2 = clock_type::now();
    std::stable_sort(work.begin(), work.end(),
                     [&](const SpriteItem& a, const SpriteItem& b) { return key(a) < key(b); });
    auto t3 = clock_type::now();
    benchmark::DoNotOptimize(work.data());
    ours += seconds(t0, t1);
    peer += seconds(t2, t3);
  }
  report(state, ours, peer, "sorts/s of 300 items; peer: std::stable_sort");
}
BENCHMARK(BM_DrawListSort);

// text/bark.sexp and scripts/bark.sexp with 2,000 scripts of a few ops each.
void write_barks() {
  // The library may call a benchmark function several times while it settles the iteration count,
  // so the flag keeps the files from being written again. The streams close on return, before
  // anything reads them.
  static bool written = false;
  if (written) return;
  written = true;
  std::ofstream text(folder().root + "/text/bark.sexp");
  std::ofstream scripts(folder().root + "/scripts/bark.sexp");
  for (int i = 0; i < 2000; ++i) {
    // The number is in hexadecimal, so the last script, 1999, is bark_7cf, the name BM_LoadScript
    // asks for.
    char name[32];
    std::snprintf(name, sizeof name, "bark_%x", i);
    // The doubled backslash puts the two characters \n in the file, not a line break. The number i
    // is also what the script's text op refers to.
    text << "(text " << i << " \"{c:FF66EEEE}Barker " << i << "{c}: you will not\\nwin this one{press}\")\n";
    scripts << "(script " << name << " (label \"bark " << i << "\") (used-by (state 0x10))\n"
            << "  (text " << i << " (at 64 320) (speed 2) (color 0xFFFFFFFF) (flags 0x80000000))\n"
            << "  (portrait roy " << i % 9 << " (at 40 200) (order 3) (color 0xFFFFFFFF) (fade-in))\n"
            << "  (wait 90)\n  (op 11 30)\n  (end))\n";
  }
}

FontAtlas bench_font() {
  FontAtlas f;
  f.atlas_width = f.atlas_height = 180;
  f.left.assign(128, 1);
  f.advance.assign(128, 14);
  // Printable ASCII maps to glyphs 0 to 94 in order: 'A', 0x41, is glyph 33.
  for (uint32_t c = 0x20; c < 0x7F; ++c) f.glyph_of[c] = static_cast<int32_t>(c - 0x20);
  return f;
}

void BM_LoadScript(benchmark::State& state) {
  write_barks();
  const FontAtlas font = bench_font();
  const std::string root = folder().root;
  TalkScript script;
  std::string error;
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    // The last script of the file: the search passes every form.
    if (!talk_load_script(script, font, root, "bark_7cf", error)) state.SkipWithError(error.c_str());
    auto t1 = clock_type::now();
    {
      // The inner block destroys both documents before t2 is read, so the peer's time includes
      // freeing them.
      lsexp::SexpDocument a, b;
      benchmark::DoNotOptimize(lsexp::sexp_load_file(root + "/text/bark.sexp", a, error));
      benchmark::DoNotOptimize(lsexp::sexp_load_file(root + "/scripts/bark.sexp", b, error));
    }
    auto t2 = clock_type::now();
    ours += seconds(t0, t1);
    peer += seconds(t1, t2);
  }
  report(state, ours, peer, "loads/s; peer: sexp_load_file of the text and script files");
}
BENCHMARK(BM_LoadScript)->Unit(benchmark::kMillisecond);

// A picture of w x h with an alpha edge, as a PNG and as an RGBA surface.
SDL_Surface* picture(const std::string& path, int w, int h) {
  // The caller owns the returned surface and must free it; the PNG holds the same pixels, so the
  // canvas and the SDL side draw from equal pictures.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y) {
    // Rows are stepped by pitch, in bytes, since SDL may pad a row beyond 4 * w.
    auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < w; ++x) {
      row[x * 4 + 0] = static_cast<uint8_t>(x * 3);
      row[x * 4 + 1] = static_cast<uint8_t>(y * 5);
      row[x * 4 + 2] = static_cast<uint8_t>(x ^ y);
      // Half alpha in the first four columns and rows gives both sides pixels that need real
      // blending, not just copying.
      row[x * 4 + 3] = static_cast<uint8_t>(x < 4 || y < 4 ? 128 : 255);
    }
  }
  IMG_SavePNG(s, path.c_str());
  return s;
}

SpriteItem quad(int sprite, float sx1, float sy1, float x, float y, float w, float h, uint32_t colour, int layer) {
  SpriteItem it = talk_sprite_item();
  // uv0 is left as talk_sprite_item set it. uv1 and uv_size both take sx1 and sy1; a caller that
  // wants one cell of a larger picture overwrites them, as the glyph loop does.
  it.texture_ref = sprite;
  it.uv1[0] = sx1;
  it.uv1[1] = sy1;
  it.uv_size[0] = sx1;
  it.uv_size[1] = sy1;
  it.position[0] = x;
  it.position[1] = y;
  it.size[0] = w;
  it.size[1] = h;
  it.colour = colour;
  it.layer = static_cast<uint32_t>(layer);
  return it;
}

// A talk frame: the backdrop's two pictures, a portrait with blink and
// mouth, 80 glyphs of the font picture (18 x 18 cells), the fade overlay.
void BM_CanvasRender(benchmark::State& state) {
  const std::string dir = folder().root + "/pictures/";
  SDL_Surface* upper = picture(dir + "upper.png", 640, 296);
  SDL_Surface* lower = picture(dir + "lower.png", 640, 184);
  SDL_Surface* face = picture(dir + "face.png", 128, 128);
  SDL_Surface* font = picture(dir + "font.png", 180, 180);
  // A single white pixel: the colour and alpha modulation turn it into any flat colour, and
  // scaling stretches it over an untextured item.
  SDL_Surface* solid = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
  *static_cast<uint32_t*>(solid->pixels) = 0xFFFFFFFFu;
  // The numbers must match the items' texture_ref values and the keys of the surfaces map below,
  // where a missing key makes at() throw.
  const TextureRequests requests = {
      {650, dir + "upper.png"}, {651, dir + "lower.png"}, {534, dir + "face.png"}, {518, dir + "font.png"}};
  std::vector<SpriteItem> items;
  auto push = [&](SpriteItem it) { talk_draw_list_push(items, it); };
  push(quad(651, 640, 184, 0, 296, 640, 184, 0xFFFFFFFFu, 257));
  push(quad(650, 640, 296, 0, 0, 640, 296, 0xFFFFFFFFu, 0));
  push(quad(534, 128, 128, 40, 200, 128, 128, 0xFFFFFFFFu, 3));
  push(quad(534, 32, 16, 70, 240, 32, 16, 0xFFFFFFFFu, 4));
  // Glyphs run 36 to a row on screen but 10 to a row in the font picture. Glyph 40 lands at (120,
  // 338) and reads from (1, 72) to (15, 90).
  for (int i = 0; i < 80; ++i) {
    SpriteItem g = quad(518, 0, 0, 64.0f + 14.0f * static_cast<float>(i % 36),
                        320.0f + 18.0f * static_cast<float>(i / 36), 14, 18, 0xFFFFFFFFu, 257);
    g.uv0[0] = static_cast<float>(18 * (i % 10) + 1);
    g.uv0[1] = static_cast<float>(18 * (i / 10));
    g.uv1[0] = g.uv0[0] + 14;
    g.uv1[1] = g.uv0[1] + 18;
    g.uv_size[0] = g.uv_size[1] = 180;
    push(g);
  }
  // Black at alpha 96 of 255, reaching past the 640 x 480 target on the right and bottom, where
  // SDL clips it.
  push(quad(-1, 0, 0, 0, 0, 672, 496, 0x60000000u, 0x7FFF));
  const std::map<int, SDL_Surface*> surfaces = {{650, upper}, {651, lower}, {534, face}, {518, font}};
  // With blending on, a blit mixes by source alpha; the overlay would otherwise replace the
  // picture under it.
  for (SDL_Surface* s : {upper, lower, face, font, solid}) SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_RGBA32);

  TalkCanvas canvas;
  std::vector<SpriteItem> work = items;
  talk_canvas_render(canvas, requests, work, 0xFF000000u);  // loads the pictures once
  double ours = 0, peer = 0;
  for (auto _ : state) {
    // The peer loop walks this same list after the render, so it draws in whatever order the
    // render leaves.
    work = items;
    auto t0 = clock_type::now();
    talk_canvas_render(canvas, requests, work, 0xFF000000u);
    auto t1 = clock_type::now();
    // The clear counts in the peer's time. Without it the last frame would show through the
    // half-transparent picture edges.
    SDL_FillRect(target, nullptr, SDL_MapRGBA(target->format, 0, 0, 0, 255));
    for (const SpriteItem& it : work) {
      SDL_Surface* src = it.texture_ref < 0 ? solid : surfaces.at(it.texture_ref);
      // The colour is packed as 0xAARRGGBB. Modulation stays on the surface, and items share
      // surfaces, so it is set again before each blit.
      SDL_SetSurfaceColorMod(src, static_cast<uint8_t>(it.colour >> 16), static_cast<uint8_t>(it.colour >> 8),
                             static_cast<uint8_t>(it.colour));
      SDL_SetSurfaceAlphaMod(src, static_cast<uint8_t>(it.colour >> 24));
      // Cut to whole pixels, with a width and height of at least 1 so that no source rectangle is
      // empty.
      SDL_Rect from = {static_cast<int>(it.uv0[0]), static_cast<int>(it.uv0[1]),
                       std::max(1, static_cast<int>(it.uv1[0] - it.uv0[0])),
                       std::max(1, static_cast<int>(it.uv1[1] - it.uv0[1]))};
      if (it.texture_ref < 0) from = {0, 0, 1, 1};
      // Built anew for each item, because SDL_BlitScaled writes the clipped rectangle back into
      // it.
      SDL_Rect to = {static_cast<int>(it.position[0]), static_cast<int>(it.position[1]), static_cast<int>(it.size[0]),
                     static_cast<int>(it.size[1])};
      SDL_BlitScaled(src, &from, target, &to);
    }
    auto t2 = clock_type::now();
    benchmark::DoNotOptimize(canvas.pixels.data());
    benchmark::DoNotOptimize(target->pixels);
    ours += seconds(t0, t1);
    peer += seconds(t1, t2);
  }
  report(state, ours, peer, "frames/s of 85 items; peer: SDL_BlitScaled of the same items");
  // Each call of the benchmark makes its own surfaces, so all six are freed here; the PNG files
  // stay until the folder goes.
  for (SDL_Surface* s : {upper, lower, face, font, solid, target}) SDL_FreeSurface(s);
}
BENCHMARK(BM_CanvasRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
