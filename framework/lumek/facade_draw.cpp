/*
 * Forwards toast drawing to lumek_draw_toasts with the handle's context, which must exist.
 */
#include "framework/lumek/framework.h"

namespace lumek {

void Framework::draw_toasts(SDL_Renderer* renderer, int32_t width) { lumek_draw_toasts(*ctx_, renderer, width); }

}  // namespace lumek
