/*
 * Plays one talk script on its own, with a software renderer for its sprites. set_up loads tables,
 * font, portraits and script into a ToolRun; the run then goes either through a window, in real
 * time with sound, or through a fixed number of updates ending in a PNG. Both paths call
 * talk_session_update to fill a sprite list and talk_canvas_render to sort and blend it into an
 * RGBA pixel buffer. Pictures are decoded the first time a sprite needs them and stay cached in
 * the canvas.
 */
#include "src/story/talk_tool.h"

#include <SDL.h>
#include <SDL_image.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/lsexp/sexp_fields.h"
#include "src/app/options.h"
#include "src/audio/audio.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/story/talk_session.h"
#include "src/ui/talk_text.h"
#include "src/tables/story_tables.h"

namespace {

// On failure the picture keeps its empty pixel vector, which picture_for takes as no picture. Rows
// are copied one by one because an SDL surface's pitch may be wider than width * 4 bytes, while
// pixels is packed tight.
void load_picture(TalkPicture& pic, const std::string& path) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (loaded == nullptr) {
    std::fprintf(stderr, "talk canvas: %s: %s\n", path.c_str(), SDL_GetError());
    return;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (rgba == nullptr) return;
  pic.width = rgba->w;
  pic.height = rgba->h;
  pic.pixels.resize(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h) * 4);
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(pic.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(rgba->w) * 4,
                static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch),
                static_cast<size_t>(rgba->w) * 4);
  }
  SDL_FreeSurface(rgba);
}

const TalkPicture* picture_for(TalkCanvas& canvas, const TextureRequests& requests, int sprite) {
  auto req = requests.find(sprite);
  if (req == requests.end()) return nullptr;
  auto it = canvas.images.find(req->second);
  if (it == canvas.images.end()) {
    // The entry is made before the load and stays when it fails, so a bad file is tried and
    // reported once, not on each frame. The key is the path, so sprites that share a file share
    // its pixels.
    it = canvas.images.emplace(req->second, TalkPicture{}).first;
    load_picture(it->second, req->second);
  }
  return it->second.pixels.empty() ? nullptr : &it->second;
}

// Where nearest stops working out the sum itself and hands over to lround.
constexpr float kNearestFastEnd = 1073741824.0f;  // 2^30

// The nearest integer, halves away from zero, as lround: a float and 0.5 add
// exactly in double, so truncating their sum is lround for the usual range.
long nearest(float v) {
  if (v >= 0.0f && v < kNearestFastEnd) return static_cast<long>(static_cast<double>(v) + 0.5);
  return std::lround(v);
}

// src is a colour from 0 to 1 and dst a byte: dst 100 with src 1 and a 0.5 gives 50 + 127.5 =
// 177.5, stored as 178. The cast keeps the low byte and doesn't clamp, so a is expected within 0
// to 1.
uint8_t mix(uint8_t dst, float src, float a) {
  return static_cast<uint8_t>(nearest(static_cast<float>(dst) * (1.0f - a) + src * a * 255.0f));
}

// Pixels are read and written as whole words, red in the low byte.
static_assert(std::endian::native == std::endian::little);

// One texel over the pixel at d: mix of each colour byte, alpha made opaque.
void mix_texel(uint8_t* d, const float (&tint)[3][256], const uint8_t* t, float o) {
#if defined(__SSE2__)
  // The three mixes side by side: the same float operations lane by lane,
  // then nearest's double sum and truncation. A sum outside [0, 2^30),
  // which nearest leaves to lround, takes the byte-by-byte path.
  uint32_t word;
  std::memcpy(&word, d, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128 dst =
      _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero));
  const __m128 src = _mm_setr_ps(tint[0][t[0]], tint[1][t[1]], tint[2][t[2]], 0.0f);
  const __m128 a = _mm_set1_ps(o);
  // The products are formed in mix's order, (src * a) * 255, since another grouping could round
  // differently and make the two paths disagree.
  const __m128 sum =
      _mm_add_ps(_mm_mul_ps(dst, _mm_set1_ps(1.0f - o)), _mm_mul_ps(_mm_mul_ps(src, a), _mm_set1_ps(255.0f)));
  const __m128 in = _mm_and_ps(_mm_cmpge_ps(sum, _mm_setzero_ps()), _mm_cmplt_ps(sum, _mm_set1_ps(kNearestFastEnd)));
  // Only the three colour lanes have to pass; a NaN compares false and so takes the path below.
  if ((_mm_movemask_ps(in) & 7) == 7) {
    const __m128d half = _mm_set1_pd(0.5);
    const __m128i lo = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(sum), half));
    const __m128i hi = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(sum, sum)), half));
    // The low byte of each, as the cast to uint8_t keeps it.
    __m128i v = _mm_and_si128(_mm_unpacklo_epi64(lo, hi), _mm_set1_epi32(0xFF));
    // Masked to 0..255, the lanes pass both packs unchanged. The second pack saturates, so without
    // the mask 256 would become 255 instead of the 0 that mix stores.
    v = _mm_packus_epi16(_mm_packs_epi32(v, v), zero);
    word = static_cast<uint32_t>(_mm_cvtsi128_si32(v)) | 0xFF000000u;
    std::memcpy(d, &word, 4);
    return;
  }
#endif
  d[0] = mix(d[0], tint[0][t[0]], o);
  d[1] = mix(d[1], tint[1][t[1]], o);
  d[2] = mix(d[2], tint[2][t[2]], o);
  d[3] = 255;
}

void composite(TalkCanvas& canvas, const TextureRequests& requests, const SpriteItem& item) {
  const TalkPicture* pic = nullptr;
  if (item.texture_ref >= 0) {
    pic = picture_for(canvas, requests, item.texture_ref);
    if (pic == nullptr) return;
    // A zero or negative sheet would divide by zero below.
    if (!(item.uv_size[0] > 0.0f) || !(item.uv_size[1] > 0.0f)) return;
  }
  if (!std::isfinite(item.position[0]) || !std::isfinite(item.position[1]) || !std::isfinite(item.size[0]) ||
      !std::isfinite(item.size[1])) {
    return;
  }
  // Clamping comes before the cast because converting a float outside the integer's range is
  // undefined. The origin is floored and the size rounded on its own: x 10.7 with width 4.5 covers
  // columns 10 to 14.
  const int64_t x0 = static_cast<int64_t>(std::floor(std::clamp(item.position[0], -1e9f, 1e9f)));
  const int64_t y0 = static_cast<int64_t>(std::floor(std::clamp(item.position[1], -1e9f, 1e9f)));
  const int64_t w = std::llround(std::clamp(item.size[0], -1e9f, 1e9f));
  const int64_t h = std::llround(std::clamp(item.size[1], -1e9f, 1e9f));
  int64_t cx0 = 0, cy0 = 0, cx1 = canvas.width, cy1 = canvas.height;
  if (talk_layer_is_framed(static_cast<int32_t>(item.layer))) cx0 = 32, cy0 = 16, cx1 = 608, cy1 = 464;
  const int64_t left = std::max(x0, cx0), top = std::max(y0, cy0);
  const int64_t right = std::min(x0 + w, cx1), bottom = std::min(y0 + h, cy1);
  const float cr = static_cast<float>((item.colour >> 16) & 0xFF) / 255.0f;
  const float cg = static_cast<float>((item.colour >> 8) & 0xFF) / 255.0f;
  const float cb = static_cast<float>(item.colour & 0xFF) / 255.0f;
  const float a = static_cast<float>(item.colour >> 24) / 255.0f * item.opacity;
  // Past this test w and h are at least 1, since left >= x0 and right <= x0 + w, and likewise for
  // the rows. The divisions below rely on it.
  if (left >= right || top >= bottom) return;
  if (pic == nullptr) {
    if (!(a > 0.0f)) return;
    // One colour over the area: what a destination byte becomes depends on
    // that byte alone, so each channel is a table of 256.
    uint8_t to[3][256];
    const float c[3] = {cr, cg, cb};
    for (int k = 0; k < 3; ++k) {
      for (int v = 0; v < 256; ++v) to[k][v] = mix(static_cast<uint8_t>(v), c[k], a);
    }
    for (int64_t i = top; i < bottom; ++i) {
      uint8_t* d = canvas.pixels.data() +
                   (static_cast<size_t>(i) * static_cast<size_t>(canvas.width) + static_cast<size_t>(left)) * 4;
      for (int64_t j = left; j < right; ++j, d += 4) {
        // The pixel read and written whole.
        uint32_t p;
        std::memcpy(&p, d, 4);
        p = uint32_t{to[0][p & 0xFF]} | uint32_t{to[1][(p >> 8) & 0xFF]} << 8 |
            uint32_t{to[2][(p >> 16) & 0xFF]} << 16 | 0xFF000000u;
        std::memcpy(d, &p, 4);
      }
    }
    return;
  }
  // The texel column of each canvas column and the texel row of each canvas
  // row, figured once per item; texel bytes to tinted colour and coverage by table.
  std::vector<int32_t> column(static_cast<size_t>(right - left));
  for (int64_t j = left; j < right; ++j) {
    // Sampling is at the pixel's centre, in units of uv_size, then scaled to the picture's real
    // width. With uv 0 to 64 over 64 columns, uv_size 128 and a picture 256 wide, the first column
    // samples 0.5 * 256 / 128 = 1. The clamp keeps coordinates outside the sheet on its edge
    // texels.
    const float u =
        (item.uv0[0] + (item.uv1[0] - item.uv0[0]) / static_cast<float>(w) * (static_cast<float>(j - x0) + 0.5f)) *
        static_cast<float>(pic->width) / item.uv_size[0];
    column[static_cast<size_t>(j - left)] =
        static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(std::clamp(u, -1e9f, 1e9f)), 0, pic->width - 1));
  }
  float tint[3][256];
  float cover[256];
  for (int v = 0; v < 256; ++v) {
    tint[0][v] = static_cast<float>(v) / 255.0f * cr;
    tint[1][v] = static_cast<float>(v) / 255.0f * cg;
    tint[2][v] = static_cast<float>(v) / 255.0f * cb;
    cover[v] = static_cast<float>(v) / 255.0f * a;
  }
  for (int64_t i = top; i < bottom; ++i) {
    const float v = h == 0 ? 0.0f
                           : (item.uv0[1] + (item.uv1[1] - item.uv0[1]) / static_cast<float>(h) *
                                                (static_cast<float>(i - y0) + 0.5f)) *
                                 static_cast<float>(pic->height) / item.uv_size[1];
    const int64_t tv = std::clamp<int64_t>(static_cast<int64_t>(std::clamp(v, -1e9f, 1e9f)), 0, pic->height - 1);
    const uint8_t* texels = pic->pixels.data() + static_cast<size_t>(tv) * static_cast<size_t>(pic->width) * 4;
    uint8_t* d = canvas.pixels.data() +
                 (static_cast<size_t>(i) * static_cast<size_t>(canvas.width) + static_cast<size_t>(left)) * 4;
    for (size_t j = 0; j < column.size(); ++j, d += 4) {
      const uint8_t* t = texels + static_cast<size_t>(column[j]) * 4;
      const float o = cover[t[3]];
      // Catches fully transparent texels and a zero or negative opacity: the pixel stays as it
      // was.
      if (!(o > 0.0f)) continue;
      mix_texel(d, tint, t, o);
    }
  }
}

uint32_t tool_tag(const std::string& name) {
  if (name.rfind("bark", 0) == 0) return 1;
  if (name.rfind("bio", 0) == 0 || name.rfind("maker", 0) == 0) return 0x80000002u;
  return 0;
}

// Returns empty text without a message when the file can't be read or no form has that key, so a
// run goes on without a name.
GlyphText player_name(const FontAtlas& font, const std::string& data_folder) {
  lsexp::SexpDocument doc;
  std::string error;
  if (!lsexp::sexp_load_file(data_folder + "/text/strings.sexp", doc, error)) return {};
  for (size_t f = 0; f < lsexp::sexp_doc_size(doc); ++f) {
    lsexp::SexpRef form = lsexp::sexp_doc_form(doc, f);
    if (lsexp::sexp_child_count(form) > 2 && lsexp::sexp_text(lsexp::sexp_child(form, 1)) == "str.25bae0") {
      return talk_encode_text(font, std::string(lsexp::sexp_text(lsexp::sexp_child(form, 2))));
    }
  }
  return {};
}

// view.font and view.images point into this same object, and row into its triggers vector, so a
// ToolRun must not be copied or moved after set_up, nor its triggers resized.
struct ToolRun {
  StoryTables tables;
  FontAtlas font;
  ImageRegistry images;
  TalkScript script;
  const EventTrigger* row = nullptr;
  uint32_t tag = 0;
  TalkView view;
  TalkSession session;
};

bool set_up(ToolRun& run, const Options& options) {
  std::string error;
  // The || chain stops at the first failure, so error holds that loader's message. The font has to
  // be loaded before the script, whose loader takes it as an argument.
  if (!tables_load_story(run.tables, options.data_dir, error) ||
      !talk_load_font_atlas(run.font, options.data_dir, error) ||
      !talk_load_portraits(run.images, options.data_dir, error) ||
      !talk_load_script(run.script, run.font, options.data_dir, options.talk, error)) {
    std::fprintf(stderr, "talk: %s\n", error.c_str());
    return false;
  }
  if (run.script.state >= 0) {
    // A script with a negative state, or a state with no trigger, leaves row null; the session
    // then runs without cast, backdrop or fades.
    const int32_t r = run.tables.trigger_for_state(run.script.state);
    if (r >= 0 && r < static_cast<int32_t>(run.tables.triggers.size())) run.row = &run.tables.triggers[r];
  }
  run.tag = tool_tag(run.script.name);
  run.view.font = &run.font;
  run.view.images = &run.images;
  run.view.var_sprite_a = run.view.var_sprite_b = -1;
  run.view.update_count = 0;
  run.view.cadence = 60;
  run.view.player = player_name(run.font, options.data_dir);
  return true;
}

void start_session(ToolRun& run, uint32_t seed) {
  talk_session_start(run.session, run.row, run.images, run.view, run.tag, seed);
  // Without a row there is no cast to request portraits for, so the textures are taken from the
  // script's own sprite ops. These requests must follow talk_session_start, which empties the
  // request list.
  if (run.row != nullptr) return;
  for (const TalkOp& op : run.script.ops) {
    if (op.type != kTalkOpSprite || op.sprite < 0 || static_cast<size_t>(op.sprite) >= run.images.images.size()) {
      continue;
    }
    talk_request_texture_set(run.session.requests, run.images, run.images.images[static_cast<size_t>(op.sprite)].asset,
                             -1);
  }
}

void print_result(const ToolRun& run, int frames, int presses) {
  std::printf("talk %s: %d frames, %d presses, pc %d of %zu, %s\n", run.script.name.c_str(), frames, presses,
              run.session.runner.high, run.script.ops.size(), run.session.phase == kTalkEnded ? "ended" : "running");
  std::fflush(stdout);
}

int run_headless(ToolRun& run, const Options& options) {
  if (options.frames < 1) {
    std::fprintf(stderr, "talk: --frames must be at least 1\n");
    return 1;
  }
  start_session(run, 1);
  TalkCanvas canvas;
  const uint32_t chord = static_cast<uint32_t>(options.talk_chord);
  int presses = 0;
  std::vector<SpriteItem> draw;
  std::vector<int> cues;
  for (int i = 0; i < options.frames; ++i) {
    // talk_chord is the first update with the second input set: 0 sets it from the start, 5 from
    // update 5. A negative value turns into a huge unsigned number that i can't reach.
    uint8_t input[2] = {0, static_cast<uint8_t>(i == 0 ? chord == 0 : static_cast<uint32_t>(i) >= chord)};
    // Update 0 has no press; with talk_press 30 and 100 frames the presses fall on 30, 60 and 90.
    // Each one is counted, even if the session drops it during a fade.
    if (i > 0 && options.talk_press >= 1 && i % options.talk_press == 0) {
      input[0] = 1;
      ++presses;
    }
    draw.clear();
    cues.clear();
    talk_session_update(run.session, run.script, run.view, input, draw, cues);
    // Only the last update's sprites are drawn, since the list is emptied before each update. The
    // loop runs through all the frames even after the talk has ended.
    if (i == options.frames - 1) talk_canvas_render(canvas, run.session.requests, draw, 0xFF000000u);
  }
  std::string error;
  if (!talk_canvas_save_png(canvas, options.capture, 2, error)) {
    std::fprintf(stderr, "talk: can't write %s: %s\n", options.capture.c_str(), error.c_str());
    return 1;
  }
  print_result(run, options.frames, presses);
  return 0;
}

bool fast_chord(SDL_GameController* pad) {
  if (pad == nullptr) return false;
  return SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16000 &&
         SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16000 &&
         SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_LEFTSTICK) &&
         SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSTICK);
}

int run_window(ToolRun& run, const Options& options) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  if (SDL_CreateWindowAndRenderer(1280, 960, SDL_WINDOW_RESIZABLE, &window, &renderer) != 0) {
    std::fprintf(stderr, "window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_SetWindowTitle(window, "Kestrel Grind talk");
  SDL_RenderSetLogicalSize(renderer, 640, 480);
  // SDL reads this hint when a texture is created, so it has to be set before SDL_CreateTexture.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, 640, 480);
  // As the game starts it: the output device to hear the cues on, and the
  // reader thread that streams the music.
  AudioStartOptions audio_options;
  audio_options.open_device = 1;
  audio_options.start_reader = 1;
  AudioPtr audio = audio_start(options.data_dir, &audio_options);
  if (audio) audio->load_bank(0, "sys", 1.0f);
  start_session(run, SDL_GetTicks());
  // session.music comes from the trigger row, so this has to follow start_session; without a row
  // it stays -1 and no music plays.
  if (audio && run.session.music >= 0 && run.session.music <= 201) {
    audio->play_music(run.session.music, true, static_cast<float>(run.session.volume) / 100.0f, 0.0f);
  }
  SDL_GameController* pad = nullptr;
  TalkCanvas canvas;
  std::vector<SpriteItem> draw;
  std::vector<int> cues;
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  uint64_t last = SDL_GetPerformanceCounter();
  double acc = 0.0;
  const double step = 1.0 / 60.0;
  int presses = 0;
  int updates = 0;
  bool quit = false;
  // A press waits for the next update: a frame that runs none keeps it.
  bool press = false;
  while (!quit && run.session.phase != kTalkEnded) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) quit = true;
      if (e.type == SDL_KEYDOWN && !e.key.repeat) {
        const SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_ESCAPE) quit = true;
        if (k == SDLK_z || k == SDLK_RETURN || k == SDLK_SPACE) press = true, ++presses;
      }
      // SDL also sends this event for controllers already connected at start-up, so no scan is
      // needed before the loop.
      if (e.type == SDL_CONTROLLERDEVICEADDED && pad == nullptr) pad = SDL_GameControllerOpen(e.cdevice.which);
      if (e.type == SDL_CONTROLLERBUTTONDOWN &&
          (e.cbutton.button == SDL_CONTROLLER_BUTTON_START || e.cbutton.button == SDL_CONTROLLER_BUTTON_A)) {
        press = true;
        ++presses;
      }
    }
    if (quit) break;
    const uint64_t now = SDL_GetPerformanceCounter();
    acc += static_cast<double>(now - last) / frequency;
    last = now;
    int ran = 0;
    const bool fast = SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_TAB] || fast_chord(pad);
    // At most 8 updates run per frame. After a stall of 0.5 s, 30 steps are due: 8 run, and the
    // trim below cuts the remaining 22 to one, so the talk slows down rather than racing to catch
    // up.
    while (acc >= step && ran < 8) {
      const uint8_t input[2] = {static_cast<uint8_t>(press), static_cast<uint8_t>(fast)};
      // Cleared after the first update, so one press isn't seen again by the catch-up updates of
      // the same frame.
      press = false;
      draw.clear();
      cues.clear();
      talk_session_update(run.session, run.script, run.view, input, draw, cues);
      if (audio) {
        for (int cue : cues) audio->play_cue(0, cue, 0, nullptr);
      }
      acc -= step;
      ++ran;
      ++updates;
    }
    if (audio) audio->update();
    acc = std::min(acc, step);
    // No update means no new picture, so drawing is skipped. With 10.5 ms left it sleeps for 9 and
    // spins for the rest, because SDL_Delay can wake late.
    if (ran == 0) {
      // Sleep most of the rest of the step, then spin the last millisecond.
      const double rest = step - acc;
      if (rest > 0.002) SDL_Delay(static_cast<uint32_t>((rest - 0.001) * 1000.0));
      while (static_cast<double>(SDL_GetPerformanceCounter() - last) / frequency + acc < step) {
      }
      continue;
    }
    talk_canvas_render(canvas, run.session.requests, draw, 0xFF000000u);
    // The null rectangle updates the full 640 by 480 texture, so the canvas must be that size.
    SDL_UpdateTexture(texture, nullptr, canvas.pixels.data(), canvas.width * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }
  print_result(run, updates, presses);
  audio.reset();
  if (pad) SDL_GameControllerClose(pad);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

}  // namespace

void talk_canvas_render(TalkCanvas& canvas, const TextureRequests& requests, std::vector<SpriteItem>& draw,
                        uint32_t background) {
  canvas.pixels.resize(static_cast<size_t>(canvas.width) * static_cast<size_t>(canvas.height) * 4);
  // background is ARGB, reordered here to red-first bytes; its alpha is ignored and the canvas
  // starts opaque.
  const uint8_t clear[4] = {static_cast<uint8_t>(background >> 16), static_cast<uint8_t>(background >> 8),
                            static_cast<uint8_t>(background), 255};
  uint32_t word;
  std::memcpy(&word, clear, 4);
  for (size_t p = 0; p < canvas.pixels.size(); p += 4) std::memcpy(canvas.pixels.data() + p, &word, 4);
  // Sorting changes the caller's list in place. Items are then blended in that order, so a later
  // one covers an earlier one.
  talk_draw_list_sort(draw);
  for (const SpriteItem& item : draw) composite(canvas, requests, item);
}

bool talk_canvas_save_png(const TalkCanvas& canvas, const std::string& path, int scale, std::string& error) {
  const int s = scale < 2 ? 1 : scale;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, canvas.width * s, canvas.height * s, 32, SDL_PIXELFORMAT_RGBA32);
  if (out == nullptr) {
    error = SDL_GetError();
    return false;
  }
  for (int y = 0; y < out->h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(y) * static_cast<size_t>(out->pitch);
    // Integer division repeats pixels: at scale 2, output rows 0 and 1 both read canvas row 0.
    // talk_canvas_render sets the size of pixels, so it has to run before a save.
    const uint8_t* src = canvas.pixels.data() + static_cast<size_t>(y / s) * static_cast<size_t>(canvas.width) * 4;
    for (int x = 0; x < out->w; ++x) std::memcpy(row + x * 4, src + (x / s) * 4, 4);
  }
  const bool ok = IMG_SavePNG(out, path.c_str()) == 0;
  if (!ok) error = SDL_GetError();
  SDL_FreeSurface(out);
  return ok;
}

// A capture path selects the headless run, an empty one the window. The result is 0, or 1 when
// loading, SDL's start, the frame count or the PNG fails.
int talk_run_tool(const Options& options) {
  ToolRun run;
  if (!set_up(run, options)) return 1;
  return options.capture.empty() ? run_window(run, options) : run_headless(run, options);
}
