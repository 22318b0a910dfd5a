#include "framework/menus/runtime.h"

namespace lumek {

// Nothing lays out or draws a page until the runtime exists.
void menu_update(FrameworkContext&, float, int32_t, int32_t) {}
void menu_draw_screen(FrameworkContext&, SDL_Renderer*, int32_t, int32_t) {}

}  // namespace lumek
