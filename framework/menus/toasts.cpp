#include "framework/menus/menus.h"

namespace lumek {

bool menu_imgui_wants_mouse() { return false; }
bool menu_imgui_wants_keyboard() { return false; }

}  // namespace lumek
