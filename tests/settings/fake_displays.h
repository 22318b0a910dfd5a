// Displays the tests make up behind the platform's display queries: several
// of them, fractional rates, pixel densities, removal. A window belongs to
// the display whose bounds hold its centre, unless the test says where the
// window system keeps it (SDL's dummy driver puts every fullscreen window at
// its own one display's corner).
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/display.h"

namespace settings_test {

struct FakeDisplay {
  uint32_t id = 0;
  std::string name;
  SDL_Rect bounds{};
  SDL_Rect usable{};
  std::vector<PlatformDisplayMode> modes;  // in the order SDL would give them
  PlatformDisplayMode desktop;             // refresh 0 and size 0: none
  PlatformDisplayMode current;
  bool has_desktop = true;
};

inline PlatformDisplayMode fake_mode(int w, int h, int num, int den = 1, float density = 1.0f) {
  PlatformDisplayMode m;
  m.w = w;
  m.h = h;
  m.pixel_density = density;
  m.refresh_rate_numerator = num;
  m.refresh_rate_denominator = den;
  m.refresh_rate = den > 0 ? static_cast<float>(num) / static_cast<float>(den) : 0.0f;
  return m;
}

class FakeDisplays final : public IDisplayQueries {
 public:
  FakeDisplays() { platform_set_display_queries(this); }
  ~FakeDisplays() override { platform_set_display_queries(nullptr); }
  FakeDisplay& add(const std::string& name, SDL_Rect bounds, std::vector<PlatformDisplayMode> modes) {
    FakeDisplay d;
    d.id = next_id_++;
    d.name = name;
    d.bounds = bounds;
    d.usable = bounds;
    d.modes = std::move(modes);
    d.desktop = d.current = d.modes.empty() ? PlatformDisplayMode{} : d.modes.front();
    list.push_back(d);
    return list.back();
  }
  void remove(uint32_t id) {
    if (window_display == id) window_display = 0;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].id == id) list.erase(list.begin() + static_cast<long>(i));
  }

  std::vector<uint32_t> displays() override {
    std::vector<uint32_t> ids;
    for (const FakeDisplay& d : list) ids.push_back(d.id);
    return ids;
  }
  std::string display_name(uint32_t id) override {
    const FakeDisplay* d = find(id);
    return d ? d->name : "";
  }
  bool display_bounds(uint32_t id, SDL_Rect* out) override {
    const FakeDisplay* d = find(id);
    if (d) *out = d->bounds;
    return d != nullptr;
  }
  bool display_usable_bounds(uint32_t id, SDL_Rect* out) override {
    const FakeDisplay* d = find(id);
    if (d) *out = d->usable;
    return d != nullptr;
  }
  std::vector<PlatformDisplayMode> fullscreen_modes(uint32_t id) override {
    const FakeDisplay* d = find(id);
    return d ? d->modes : std::vector<PlatformDisplayMode>{};
  }
  bool desktop_mode(uint32_t id, PlatformDisplayMode* out) override {
    const FakeDisplay* d = find(id);
    if (!d || !d->has_desktop) return false;
    *out = d->desktop;
    return true;
  }
  bool current_mode(uint32_t id, PlatformDisplayMode* out) override {
    const FakeDisplay* d = find(id);
    if (!d) return false;
    *out = d->current;
    return true;
  }
  uint32_t display_for_window(SDL_Window* w) override {
    if (!w) return 0;
    if (window_display && find(window_display)) return window_display;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &width, &height);
    const SDL_Point centre{x + width / 2, y + height / 2};
    for (const FakeDisplay& d : list)
      if (SDL_PointInRect(&centre, &d.bounds)) return d.id;
    return 0;
  }
  uint32_t primary_display() override { return list.empty() ? 0 : list.front().id; }

  FakeDisplay* find(uint32_t id) {
    for (FakeDisplay& d : list)
      if (d.id == id) return &d;
    return nullptr;
  }

  std::vector<FakeDisplay> list;
  uint32_t window_display = 0;  // where the window system keeps the window; 0: by its centre

 private:
  uint32_t next_id_ = 1;
};

// SDL's log lines of a test, kept in order.
class LogLines {
 public:
  LogLines() {
    SDL_LogGetOutputFunction(&old_fn_, &old_data_);
    SDL_LogSetOutputFunction(&LogLines::take, this);
  }
  ~LogLines() { SDL_LogSetOutputFunction(old_fn_, old_data_); }
  bool has(const std::string& part) const {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;

 private:
  static void take(void* self, int, SDL_LogPriority, const char* message) {
    static_cast<LogLines*>(self)->lines.push_back(message);
  }
  SDL_LogOutputFunction old_fn_ = nullptr;
  void* old_data_ = nullptr;
};

}  // namespace settings_test
