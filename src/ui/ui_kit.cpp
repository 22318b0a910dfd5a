#include "src/ui/ui_kit.h"

#include <SDL.h>

void UiPointer::end_frame() {
  frame_moved = moved;
  frame_pressed = pressed;
  frame_right_click = right_click;
  frame_released = released;
  frame_wheel = wheel;
  moved = pressed = right_click = released = 0;
  wheel = 0;
}

bool Ui::load(Renderer&, PackLibrary&, Audio*, const Options&, std::string&) { return true; }

void Ui::clear_draw_list() {
  sprites.clear();
  arena.clear();
}

void Ui::set_screen(int32_t state) { screen = state; }

void ui_pointer_event(UiPointer& pointer, const SDL_Event& event, SDL_Window*) {
  if (event.type == SDL_MOUSEMOTION) {
    pointer.visible = pointer.moved = 1;
  } else if (event.type == SDL_MOUSEBUTTONDOWN) {
    pointer.visible = 1;
    if (event.button.button == SDL_BUTTON_LEFT) pointer.pressed = pointer.held = 1;
    if (event.button.button == SDL_BUTTON_RIGHT) pointer.right_click = 1;
  } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
    pointer.held = 0;
    pointer.released = 1;
  } else if (event.type == SDL_MOUSEWHEEL) {
    pointer.wheel += event.wheel.y;
  } else if (event.type == SDL_KEYDOWN || event.type == SDL_CONTROLLERBUTTONDOWN) {
    pointer.visible = 0;
  }
}

// Screens add no sprites yet, so the renderer keeps what it has.
void ui_submit_frame(Ui&) {}
