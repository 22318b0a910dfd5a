/*
 * Opens the UI font and draws the text overlays: plain strings, toast boxes and the FPS counter.
 * The overlays prefer the font loaded into the video and fall back on a shared one that is opened
 * on first use. Each string is rendered to a temporary texture, copied to the renderer and freed
 * again, and a missing font means that no text appears. The end of the file holds small geometry
 * and colour helpers that touch no shared state.
 */
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <variant>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"

namespace lumek {
namespace {

constexpr int kFontPoints = 20;

// The first .ttf by name, else the first .otf; empty when neither. By name,
// not in listing order, so a folder that holds other fonts beside the UI
// font (the setup window's) still gives the same one on every file system.
std::filesystem::path choose_font(const std::filesystem::path& folder) {
  // The error-code overloads keep an unreadable folder from throwing. An error during the listing
  // ends the loop, and the best match so far is returned.
  std::error_code ec;
  std::filesystem::path ttf, otf;
  if (!std::filesystem::is_directory(folder, ec)) return {};
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    // Any other extension also lands on otf here, but the next condition keeps it from being
    // stored. The extension is lower-cased first, so "FONT.TTF" counts.
    std::filesystem::path& best = ext == ".ttf" ? ttf : otf;
    if ((ext == ".ttf" || ext == ".otf") && (best.empty() || it->path().filename() < best.filename()))
      best = it->path();
  }
  return ttf.empty() ? otf : ttf;
}

// Checks first because TTF_Init counts its calls. The text in where follows "failed" directly, so
// it brings its own leading blank.
bool ensure_ttf(const char* where) {
  if (TTF_WasInit() != 0) return true;
  if (TTF_Init() == 0) return true;
  std::fprintf(stderr, "TTF_Init failed%s: %s\n", where, SDL_GetError());
  return false;
}

// Red sits in the lowest byte and alpha in the highest: 0xE6102030 gives red 0x30, green 0x20,
// blue 0x10 and alpha 0xE6.
SDL_Color colour_of(uint32_t c) {
  return SDL_Color{static_cast<Uint8>(c & 0xFF), static_cast<Uint8>((c >> 8) & 0xFF),
                   static_cast<Uint8>((c >> 16) & 0xFF), static_cast<Uint8>(c >> 24)};
}

void set_draw_colour(SDL_Renderer* r, uint32_t c) {
  SDL_Color k = colour_of(c);
  SDL_SetRenderDrawColor(r, k.r, k.g, k.b, k.a);
}

TTF_Font* overlay_font(FrameworkContext& ctx) {
  if (ctx.video && ctx.video->font) return ctx.video->font;
  return lumek_shared_ui_font();
}

}  // namespace

// Does nothing once a font is loaded. After a failure the font stays null, so a later call tries
// again.
void FrameworkVideo::load_font(const std::string& folder) {
  if (font) return;
  if (!ensure_ttf("")) return;
  std::filesystem::path dir = folder.empty() ? lumek_assets_path("fonts") : std::filesystem::path(folder);
  std::filesystem::path file = choose_font(dir);
  if (file.empty()) {
    std::fprintf(stderr, "No .ttf/.otf found in %s. Numeric countdown will be hidden.\n", dir.string().c_str());
    return;
  }
  font = TTF_OpenFont(file.string().c_str(), kFontPoints);
  if (!font) std::fprintf(stderr, "TTF_OpenFont failed: %s\n", SDL_GetError());
}

TTF_Font* lumek_open_ui_font() {
  if (!ensure_ttf(" in draw_text")) return nullptr;
  std::filesystem::path dir = lumek_assets_path("fonts");
  std::filesystem::path file = choose_font(dir);
  if (file.empty()) {
    std::fprintf(stderr, "No UI font found in %s\n", dir.string().c_str());
    return nullptr;
  }
  TTF_Font* font = TTF_OpenFont(file.string().c_str(), kFontPoints);
  if (!font) std::fprintf(stderr, "TTF_OpenFont failed in draw_text: %s\n", SDL_GetError());
  return font;
}

// The open is tried once per run, and a failure is remembered as null. Every caller gets the same
// pointer, so none of them may close it.
TTF_Font* lumek_shared_ui_font() {
  static std::once_flag once;
  static TTF_Font* font = nullptr;
  std::call_once(once, [] { font = lumek_open_ui_font(); });
  return font;
}

// The point x, y is the top left corner of the text. A failure at any step draws nothing, and
// whatever was created before it is freed.
void lumek_draw_text_with_font(TTF_Font* font, SDL_Renderer* renderer, const char* text, int32_t x, int32_t y,
                               uint32_t colour) {
  if (!font || !renderer || !text || !*text) return;
  // The UTF-8 form: SDL2_ttf's plain Text functions read Latin-1.
  SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text, colour_of(colour));
  if (!surface) return;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  SDL_FreeSurface(surface);
  if (!texture) return;
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  int w = 0, h = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
  SDL_FRect dst{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
  SDL_RenderCopyF(renderer, texture, nullptr, &dst);
  SDL_DestroyTexture(texture);
}

void lumek_draw_text(SDL_Renderer* renderer, const char* text, int32_t x, int32_t y, uint32_t colour) {
  lumek_draw_text_with_font(lumek_shared_ui_font(), renderer, text, x, y, colour);
}

// The fill goes first, since both calls use the same rectangle and it would otherwise cover the
// outline. The renderer keeps the outline's draw colour afterwards.
void lumek_draw_rect_outlined(SDL_Renderer* renderer, const float rect[4], uint32_t fill, uint32_t outline) {
  SDL_FRect r{rect[0], rect[1], rect[2], rect[3]};
  set_draw_colour(renderer, fill);
  SDL_RenderFillRectF(renderer, &r);
  set_draw_colour(renderer, outline);
  SDL_RenderDrawRectF(renderer, &r);
}

uint32_t lumek_toast_colour(uint32_t kind) {
  switch (kind) {
    case 1:
      return lumek_rgba(130, 235, 155, 255);
    case 2:
      return lumek_rgba(245, 205, 105, 255);
    case 3:
      return lumek_rgba(245, 115, 125, 255);
    case 4:
      return lumek_rgba(185, 165, 235, 255);
    default:
      return lumek_rgba(210, 230, 255, 255);
  }
}

void lumek_draw_toasts(FrameworkContext& ctx, SDL_Renderer* renderer, int32_t output_width) {
  if (ctx.toasts.empty() || !ctx.video) return;
  TTF_Font* font = overlay_font(ctx);
  if (!font) return;
  // The boxes are translucent and need blending, so the caller's mode is kept here and put back
  // after the loop.
  SDL_BlendMode previous = SDL_BLENDMODE_NONE;
  SDL_GetRenderDrawBlendMode(renderer, &previous);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  // The floor of 268 keeps the limit at 220 or more, the default box width. An output 1280 wide
  // allows 1232.
  int32_t max_w = std::max(output_width, 268) - 48;
  int32_t y = 18;
  for (const MenuToast& toast : ctx.toasts) {
    int32_t box_w = 220;
    // Text narrower than 192 keeps the default box. From there the box is the text plus 14 pixels
    // on each side, so 192 gives 220 without a jump and 300 gives 328.
    int tw = 0, th = 0;
    if (!toast.text.empty() && TTF_SizeUTF8(font, toast.text.c_str(), &tw, &th) == 0 && tw >= 192)
      box_w = std::min(max_w, tw + 28);
    int32_t x = (output_width - box_w) / 2;
    if (x < 13) x = 12;
    uint32_t colour = lumek_toast_colour(static_cast<uint32_t>(toast.kind));
    float rect[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(box_w), 34.0f};
    // The outline takes the toast's red, green and blue but replaces its alpha with 230.
    lumek_draw_rect_outlined(renderer, rect, lumek_rgba(16, 18, 26, 205), (colour & 0x00FFFFFFu) | (230u << 24));
    lumek_draw_text_with_font(font, renderer, toast.text.c_str(), x + 14, y + 7, colour);
    // Checked after drawing: the tops run 18, 58 and so on to 218, then 258, which ends the loop.
    // At most seven toasts are drawn.
    if (y > 220) break;
    y += 40;
  }
  SDL_SetRenderDrawBlendMode(renderer, previous);
}

void lumek_draw_fps_overlay(FrameworkContext& ctx, SDL_Renderer* renderer) {
  if (ctx.config.fps_overlay != 1) return;
  auto it = ctx.top_level_settings.find("lumek.video.show_fps");
  if (it == ctx.top_level_settings.end()) return;
  bool on = false;
  // The value may be stored as an integer or a float, and both are read. A float counts as on from
  // 0.5, and text leaves the counter off.
  if (const int32_t* i = std::get_if<int32_t>(&it->second)) on = *i != 0;
  if (const float* f = std::get_if<float>(&it->second)) on = *f >= 0.5f;
  if (!on || !ctx.video) return;
  std::string text = "FPS: " + std::to_string(ctx.fps);
  lumek_draw_text_with_font(overlay_font(ctx), renderer, text.c_str(), 16, 14, lumek_rgba(235, 245, 210, 255));
}

}  // namespace lumek

namespace lumek {

// The radius is 8 percent of the shorter side: 1920 by 1080 gives 86.4 around the point 960, 540.
CentreCircle lumek_centre_circle(int32_t w, int32_t h) {
  CentreCircle c;
  c.radius = 0.08f * static_cast<float>(std::min(w, h));
  c.x = static_cast<float>(w) * 0.5f;
  c.y = static_cast<float>(h) * 0.5f;
  return c;
}

// Here hx and hy are half sizes around the centre x, y, scaled by s before the offset is added.
// With x 10, hx 2, s 3 and ox 100 the left edge is 124 and the width 12.
ViewRect lumek_view_rect(float x, float y, float hx, float hy, float s, float ox, float oy) {
  return ViewRect{x * s + ox - s * hx, y * s + oy - s * hy, 2.0f * hx * s, 2.0f * hy * s};
}

uint8_t lumek_unit_to_byte(float f) {
  // Written so that NaN lands on 0: converting a NaN to an integer is undefined.
  if (!(f >= 0.0f)) return 0;
  // Capping at 1 before scaling keeps the result within a byte, even for infinity. Rounding is to
  // nearest, so 0.5 gives 128.
  return static_cast<uint8_t>(std::lround(std::min(f, 1.0f) * 255.0f));
}

uint32_t lumek_pack_rgba(float r, float g, float b, uint8_t alpha) {
  return lumek_rgba(lumek_unit_to_byte(r), lumek_unit_to_byte(g), lumek_unit_to_byte(b), alpha);
}

RgbColour lumek_brighten_colour(float r, float g, float b, float amount) {
  auto up = [amount](float c) { return std::clamp(c + amount, 0.0f, 1.0f); };
  return RgbColour{up(r), up(g), up(b)};
}

}  // namespace lumek
