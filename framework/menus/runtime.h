// The menu runtime's per-frame entry points. Least form: the runtime (layout,
// focus, navigation, running a page's commands) and the page drawing are not
// built yet, so a frame updates and draws no page.
#pragma once

#include <cstdint>

struct SDL_Renderer;

namespace lumek {

struct FrameworkContext;

void menu_update(FrameworkContext& ctx, float dt, int32_t width, int32_t height);
void menu_draw_screen(FrameworkContext& ctx, SDL_Renderer* renderer, int32_t width, int32_t height);

}  // namespace lumek
