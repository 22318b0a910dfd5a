/*
 * Opens an SDL window and renderer, or adopts ones made elsewhere, and keeps an off-screen render
 * target beside them. Both ways in register the menu settings and then apply the stored settings,
 * which choose window mode, window size, render size, scaling and sampling. The video state on the
 * context records the sizes and modes in force, so later calls change just what differs. Ownership
 * flags in that state decide whether stopping destroys the window and renderer or merely lets go
 * of them.
 */
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

#include "framework/debug/debug.h"
#include "framework/lumek/framework.h"
#include "framework/menus/menus.h"
#include "framework/video/video.h"
#include "platform/display.h"

namespace lumek {
namespace {

constexpr Uint32 kVideoSubsystems = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;

int32_t at_least(int32_t v, int32_t low) { return v < low ? low : v; }

const SettingValue* find_setting(FrameworkContext& ctx, const char* key) {
  auto it = ctx.top_level_settings.find(key);
  return it == ctx.top_level_settings.end() ? nullptr : &it->second;
}

// Null means either that the key is missing or that its value is not text, so callers treat a
// wrongly typed setting as absent.
const std::string* setting_text(FrameworkContext& ctx, const char* key) {
  const SettingValue* v = find_setting(ctx, key);
  return v ? std::get_if<std::string>(v) : nullptr;
}

// The present value is passed as the fallback for the lookup.
void copy_float(FrameworkContext& ctx, const char* key, float& out) {
  out = lumek_settings_get_float(ctx.top_level_settings, key, out);
}

void apply_sample_mode(FrameworkVideo& v) {
  if (v.render_target)
    SDL_SetTextureScaleMode(v.render_target,
                            v.render_sample_mode != kRenderSampleNearest ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

}  // namespace

// Raises each side to at least 16, so 10x300 becomes 16x300. The new texture is made before the
// old one is destroyed; on failure the previous target and its recorded size stay in use.
bool FrameworkVideo::create_render_target(int32_t w, int32_t h) {
  if (!renderer) return false;
  w = at_least(w, 16);
  h = at_least(h, 16);
  SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!target) {
    std::fprintf(stderr, "Failed to create render target %dx%d: %s\n", w, h, SDL_GetError());
    return false;
  }
  // Without blending, drawing the target copies its pixels as they are, whatever alpha the scene
  // left in them.
  SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(target,
                          render_sample_mode != kRenderSampleNearest ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  if (render_target) SDL_DestroyTexture(render_target);
  render_target = target;
  render_width = w;
  render_height = h;
  return true;
}

// A null or empty name leaves the choice to SDL. A named driver is passed through SDL_VIDEODRIVER,
// because SDL_InitSubSystem has no parameter for it; after a failure the earlier text is written
// back so that the next attempt does not inherit the failed name.
bool lumek_init_video_subsystem(const char* driver) {
  if (!driver || !*driver) {
    if (SDL_InitSubSystem(kVideoSubsystems) == 0) return true;
    std::fprintf(stderr, "SDL_InitSubSystem(auto) failed: %s\n", SDL_GetError());
    return false;
  }
  char previous[64] = {0};
  // The old text is copied because the pointer from SDL_getenv may not survive the SDL_setenv
  // below.
  if (const char* old = SDL_getenv("SDL_VIDEODRIVER")) std::snprintf(previous, sizeof previous, "%s", old);
  SDL_setenv("SDL_VIDEODRIVER", driver, 1);
  if (SDL_InitSubSystem(kVideoSubsystems) == 0) return true;
  std::fprintf(stderr, "SDL_InitSubSystem(%s) failed: %s\n", driver, SDL_GetError());
  SDL_setenv("SDL_VIDEODRIVER", previous, 1);
  return false;
}

bool lumek_start_video(FrameworkContext& ctx) {
  if (ctx.video) return true;
  ctx.video = std::make_unique<FrameworkVideo>();
  FrameworkVideo& v = *ctx.video;
  const FrameworkConfig& cfg = ctx.config;
  std::string title = cfg.app_name.empty() ? "Lumek" : cfg.app_name;
  v.window_width = at_least(cfg.window_width, 16);
  v.window_height = at_least(cfg.window_height, 16);
  v.render_width = at_least(cfg.render_width, 16);
  v.render_height = at_least(cfg.render_height, 16);

  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // Copies are taken for the same reason: trying a driver rewrites the environment, and these
  // texts are still read afterwards.
  std::string display_text = display ? display : "";
  std::string wayland_text = wayland ? wayland : "";
  std::string driver_text = driver ? driver : "";
  bool ok = false;
  // A driver named in the environment is tried first, otherwise SDL's own choice. If that fails,
  // x11 is tried when DISPLAY has text, then wayland when WAYLAND_DISPLAY has text. With
  // DISPLAY=":0" and no named driver, a failed automatic start therefore leads to x11.
  if (!driver_text.empty()) {
    ok = lumek_init_video_subsystem(driver_text.c_str());
  } else if (SDL_InitSubSystem(kVideoSubsystems) == 0) {
    ok = true;
  } else {
    std::fprintf(stderr, "SDL_InitSubSystem(auto) failed: %s\n", SDL_GetError());
  }
  if (!ok && display) ok = !display_text.empty() && lumek_init_video_subsystem("x11");
  if (!ok && !wayland_text.empty()) ok = lumek_init_video_subsystem("wayland");
  if (!ok) return false;
  // SDL2 turns text input on with the video; the menus turn it on only
  // while a text is edited.
  SDL_StopTextInput();

  Uint32 flags = 0;
  if (cfg.utility_window) flags |= SDL_WINDOW_UTILITY;
  if (cfg.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (cfg.resizable) flags |= SDL_WINDOW_RESIZABLE;
  v.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, v.window_width,
                              v.window_height, flags);
  if (!v.window) {
    const char* error = SDL_GetError();
    std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", error && *error ? error : "(no error text)");
    return false;
  }
  SDL_SetWindowPosition(v.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  if (cfg.always_on_top == 1) SDL_SetWindowAlwaysOnTop(v.window, SDL_TRUE);
  // Index -1 lets SDL take the first render driver that fits; the second attempt below asks for
  // the software renderer by flag.
  v.renderer = SDL_CreateRenderer(v.window, -1, 0);
  if (!v.renderer) {
    std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
    v.renderer = SDL_CreateRenderer(v.window, -1, SDL_RENDERER_SOFTWARE);
    if (!v.renderer) return false;
  }
  const char* current = SDL_GetCurrentVideoDriver();
  std::printf("SDL video driver: %s\n", current ? current : "(none)");
  v.load_font("");
  v.create_render_target(v.render_width, v.render_height);
  menu_register_settings(ctx);
  lumek_apply_video_settings(ctx, cfg.apply_window_mode != 0);
  return true;
}

// Adopts the caller's window and renderer without owning them: both flags end up false, so
// lumek_stop_video leaves these objects alive. Also works over a running video state, whose own
// objects are replaced.
bool lumek_attach_video(FrameworkContext& ctx, SDL_Window* window, SDL_Renderer* renderer, int32_t w, int32_t h) {
  if (!window || !renderer) return false;
  if (ctx.video) {
    // The target belongs to the old renderer, so it is destroyed while that renderer still exists;
    // SDL frees a renderer's textures along with it.
    if (ctx.video->render_target) SDL_DestroyTexture(ctx.video->render_target);
    ctx.video->render_target = nullptr;
  } else {
    ctx.video = std::make_unique<FrameworkVideo>();
  }
  FrameworkVideo& v = *ctx.video;
  // Sprite textures belong to the renderer that made them (SDL frees them with
  // it), so a new renderer starts without them; a reload makes them again.
  if (v.renderer != renderer) lumek_unload_sprite_textures(ctx);
  // Only owned objects that differ from the new ones are destroyed, renderer before window.
  // Handing back the same pair just gives up ownership.
  if (v.owns_renderer && v.renderer && v.renderer != renderer) SDL_DestroyRenderer(v.renderer);
  if (v.owns_window && v.window && v.window != window) SDL_DestroyWindow(v.window);
  v.window = window;
  v.renderer = renderer;
  v.owns_window = false;
  v.owns_renderer = false;
  v.render_width = at_least(w, 16);
  v.render_height = at_least(h, 16);
  int ow = 0, oh = 0;
  // Here the window size is the renderer's output in pixels. If the query fails, the zeros set
  // above become 1.
  SDL_GetRendererOutputSize(renderer, &ow, &oh);
  v.window_width = at_least(ow, 1);
  v.window_height = at_least(oh, 1);
  v.load_font("");
  menu_register_settings(ctx);
  lumek_apply_video_settings(ctx, ctx.config.apply_window_mode != 0);
  return true;
}

void lumek_stop_video(FrameworkContext& ctx) {
  if (!ctx.video) return;
  FrameworkVideo& v = *ctx.video;
  if (v.font) TTF_CloseFont(v.font);
  v.font = nullptr;
  // Textures have to go before the renderer below, which would free them itself and leave these
  // pointers dangling.
  lumek_unload_sprite_textures(ctx);
  if (v.render_target) SDL_DestroyTexture(v.render_target);
  v.render_target = nullptr;
  // The overlay holds textures of this renderer: it goes down first.
  if (v.owns_renderer && v.renderer && debug_ui_renderer() == v.renderer) debug_ui_shutdown();
  if (v.owns_renderer && v.renderer) SDL_DestroyRenderer(v.renderer);
  if (v.owns_window && v.window) SDL_DestroyWindow(v.window);
  v.renderer = nullptr;
  v.window = nullptr;
  // No TTF_Quit here: the process-wide UI font stays open for the rest of the
  // process, and quitting SDL_ttf under it would leave it dangling.
  ctx.video.reset();
}

// The order matters: the window mode can change the window size, and the render size may follow
// the window, so mode, window size and render target are handled in that sequence.
void lumek_apply_video_settings(FrameworkContext& ctx, bool apply_window_mode) {
  if (!ctx.video) return;
  FrameworkVideo& v = *ctx.video;
  if (apply_window_mode) {
    // Starting from the current mode means that a missing or unknown text leaves the mode alone.
    int32_t target = v.window_mode;
    const std::string* mode = setting_text(ctx, "lumek.video.window_mode");
    std::string text = mode ? *mode : "";
    if (text == "borderless")
      target = kWindowBorderless;
    else if (text == "windowed")
      target = kWindowed;
    else if (text == "fullscreen" || v.window_mode == kWindowExclusive)
      target = kWindowExclusive;
    // Already being in exclusive fullscreen is not enough: if the chosen display mode differs from
    // the applied one, the mode is set again.
    bool forced = target == kWindowExclusive && lumek_fullscreen_mode_setting(ctx) != v.fullscreen_mode;
    if (forced || target != v.window_mode) lumek_set_window_mode(ctx, target);
  }
  if (const std::string* res = setting_text(ctx, "lumek.video.window_resolution")) {
    int32_t w = 0, h = 0;
    if (lumek_parse_resolution(*res, w, h) && (w != v.window_width || h != v.window_height) && v.window) {
      SDL_SetWindowSize(v.window, at_least(w, 16), at_least(h, 16));
      // The size is read back because the window system may grant something other than what was
      // asked.
      SDL_GetWindowSize(v.window, &v.window_width, &v.window_height);
    }
  }
  // Matching the window takes precedence; the stored render resolution is read only while matching
  // is off.
  if (lumek_match_render_enabled(ctx)) {
    lumek_match_render_to_window(ctx);
  } else if (const std::string* res = setting_text(ctx, "lumek.video.render_resolution")) {
    int32_t w = 0, h = 0;
    if (lumek_parse_resolution(*res, w, h) && (w != v.render_width || h != v.render_height))
      v.create_render_target(w, h);
  }
  copy_float(ctx, "lumek.video.preview_zoom", v.preview_zoom);
  copy_float(ctx, "lumek.video.preview_pan_x", v.preview_pan_x);
  copy_float(ctx, "lumek.video.preview_pan_y", v.preview_pan_y);
  copy_float(ctx, "lumek.video.safe_area_left", v.safe_area_left);
  copy_float(ctx, "lumek.video.safe_area_right", v.safe_area_right);
  copy_float(ctx, "lumek.video.safe_area_top", v.safe_area_top);
  copy_float(ctx, "lumek.video.safe_area_bottom", v.safe_area_bottom);
  if (const std::string* scale = setting_text(ctx, "lumek.video.render_scale_mode")) {
    if (*scale == "stretch") v.render_scale_mode = kRenderScaleStretch;
    if (*scale == "fit") v.render_scale_mode = kRenderScaleFit;
  }
  if (const std::string* sample = setting_text(ctx, "lumek.video.render_sample_mode")) {
    // Any other text keeps the current sampling. The target is updated at once, since scale mode
    // is a property of the texture.
    if (*sample == "linear" || *sample == "nearest") {
      v.render_sample_mode = *sample == "linear" ? kRenderSampleLinear : kRenderSampleNearest;
      apply_sample_mode(v);
    }
  }
  // The volumes are kept on the context, where lumek_play_ui_sound reads the master and effects
  // values for its gain.
  copy_float(ctx, "lumek.audio.master_volume", ctx.master_volume);
  copy_float(ctx, "lumek.audio.music_volume", ctx.music_volume);
  copy_float(ctx, "lumek.audio.sfx_volume", ctx.sfx_volume);
}

bool lumek_set_window_size(FrameworkContext& ctx, int32_t w, int32_t h) {
  if (!ctx.video || !ctx.video->window) return false;
  FrameworkVideo& v = *ctx.video;
  SDL_SetWindowSize(v.window, at_least(w, 16), at_least(h, 16));
  SDL_GetWindowSize(v.window, &v.window_width, &v.window_height);
  return true;
}

// Sets the display mode first and then switches fullscreen on or off. The recorded mode, text and
// size change only after both steps succeed. Borderless uses the "desktop" display mode, while
// exclusive uses the one from the settings.
bool lumek_set_window_mode(FrameworkContext& ctx, int32_t mode) {
  if (!ctx.video || !ctx.video->window) return false;
  FrameworkVideo& v = *ctx.video;
  // Starts as the current text, so going windowed, which applies no display mode, keeps the last
  // one recorded.
  std::string applied = v.fullscreen_mode;
  if (mode == kWindowExclusive && !apply_fullscreen_mode(v.window, lumek_fullscreen_mode_setting(ctx), applied))
    return false;
  if (mode == kWindowBorderless && !apply_fullscreen_mode(v.window, "desktop", applied)) return false;
  if (!platform_set_window_fullscreen(v.window, mode == kWindowBorderless || mode == kWindowExclusive)) {
    std::fprintf(stderr, "Failed to change window mode: %s\n", SDL_GetError());
    return false;
  }
  v.window_mode = mode;
  v.fullscreen_mode = applied;
  SDL_GetWindowSize(v.window, &v.window_width, &v.window_height);
  return true;
}

bool lumek_set_render_size(FrameworkContext& ctx, int32_t w, int32_t h) {
  return ctx.video && ctx.video->create_render_target(w, h);
}

void lumek_set_render_scale_mode(FrameworkContext& ctx, int32_t mode) {
  if (ctx.video) ctx.video->render_scale_mode = mode;
}

void lumek_set_render_sample_mode(FrameworkContext& ctx, int32_t mode) {
  if (!ctx.video) return;
  ctx.video->render_sample_mode = mode;
  apply_sample_mode(*ctx.video);
}

// Packs the width into the low 32 bits and the height into the high 32: 1920x1080 gives
// 0x0000043800000780. The unsigned casts stop a sign from spreading into the other half. Without
// video the result is 0.
uint64_t lumek_render_size(FrameworkContext& ctx) {
  if (!ctx.video) return 0;
  return static_cast<uint32_t>(ctx.video->render_width) |
         (static_cast<uint64_t>(static_cast<uint32_t>(ctx.video->render_height)) << 32);
}

uint64_t lumek_window_size(FrameworkContext& ctx) {
  if (!ctx.video) return 0;
  return static_cast<uint32_t>(ctx.video->window_width) |
         (static_cast<uint64_t>(static_cast<uint32_t>(ctx.video->window_height)) << 32);
}

// A missing setting counts as on. Integers are on when nonzero and floats from 0.5 up, so 0.4 is
// off; a text value is off.
bool lumek_match_render_enabled(FrameworkContext& ctx) {
  const SettingValue* v = find_setting(ctx, "lumek.video.match_render_to_window");
  if (!v) return true;
  if (const int32_t* i = std::get_if<int32_t>(v)) return *i != 0;
  if (const float* f = std::get_if<float>(v)) return *f >= 0.5f;
  return false;
}

void lumek_match_render_to_window(FrameworkContext& ctx) {
  if (!ctx.video || !lumek_match_render_enabled(ctx)) return;
  FrameworkVideo& v = *ctx.video;
  int32_t w = v.window_width == 0 ? 1 : v.window_width;
  int32_t h = v.window_height == 0 ? 1 : v.window_height;
  // Equal sizes return early, which spares a texture rebuild and a settings write when nothing has
  // changed.
  if (w == v.render_width && h == v.render_height) return;
  v.create_render_target(w, h);
  // Stored as text such as "1280x720", the form lumek_parse_resolution reads, so turning matching
  // off later starts from this size.
  lumek_settings_set_string(ctx.top_level_settings, "lumek.video.render_resolution",
                            std::to_string(w) + "x" + std::to_string(h));
}

// Gives 0 for a missing, zero or negative setting. The negated float comparison also sends NaN to
// 0, and fractions are cut, so 59.9 gives 59. Text is read up to the first non-digit: "60 fps"
// gives 60.
int32_t lumek_frame_cap(FrameworkContext& ctx) {
  const SettingValue* v = find_setting(ctx, "lumek.video.frame_cap");
  if (!v) return 0;
  int32_t cap = 0;
  if (const int32_t* i = std::get_if<int32_t>(v)) cap = *i;
  // Out-of-range floats saturate rather than overflow the conversion.
  if (const float* f = std::get_if<float>(v))
    cap = !(*f > 0.0f) ? 0 : *f >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(*f);
  if (const std::string* s = std::get_if<std::string>(v)) cap = std::atoi(s->c_str());
  return cap > 0 ? cap : 0;
}

// Splits at the first lower-case x: "1280x720" gives 1280 and 720. An empty or non-numeric side
// reads as 0 and fails. The outputs may be written even when the result is false, so callers
// should pass temporaries.
bool lumek_parse_resolution(const std::string& text, int32_t& w, int32_t& h) {
  size_t x = text.find('x');
  if (x == std::string::npos) return false;
  w = std::atoi(text.substr(0, x).c_str());
  h = std::atoi(text.substr(x + 1).c_str());
  return w > 0 && h > 0;
}

}  // namespace lumek
