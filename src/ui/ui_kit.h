// The UI kit's screen context. Least form: the fields the run loop and tick
// read and write; loading and drawing screens come with the UI kit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/render/frame_records.h"
#include "src/world/pad.h"

union SDL_Event;
struct SDL_Window;
struct Renderer;
struct PackLibrary;
struct Audio;
struct Options;

struct UiPointer {
  float x = 0, y = 0;
  uint8_t visible = 0, moved = 0, pressed = 0, right_click = 0;
  int32_t wheel = 0;
  uint8_t held = 0, released = 0;
  // As latched by end_frame for the screens.
  uint8_t frame_moved = 0, frame_pressed = 0, frame_right_click = 0, frame_released = 0;
  int32_t frame_wheel = 0;
  void end_frame();
};

struct Ui {
  std::string data_folder;  // the run's data folder (set by the run set-up before load)
  int32_t cadence = 60;
  PadState pad;
  PadState pads[4];
  uint32_t extra_bits = 0;
  int32_t pad_count = 1;
  UiPointer pointer;
  int32_t fade_state = 0;  // 0 idle, 1 fading out, 2 held, 3 fading in
  int32_t screen = -1;
  int32_t frame_counter = 0;
  FrameArena arena;
  std::vector<SpriteQuad> sprites;

  bool load(Renderer& renderer, PackLibrary& packs, Audio* audio, const Options& options, std::string& error);
  void clear_draw_list();
  void set_screen(int32_t state);
};

void ui_pointer_event(UiPointer& pointer, const SDL_Event& event, SDL_Window* window);
void ui_submit_frame(Ui& ui);
