// Small drawing routines the menus share: a one-call sprite draw, the scale
// envelopes of pop-in effects, the pop-in animation, the slide-in of up to
// ten items, the turning ring of eight menu items with its pointer and wheel
// control, scaled sprite slots, a slot lookup, and the hooks that run a
// named talk script inside a menu's own screen.
#pragma once
#include <cstdint>
#include <string>

#include "src/ui/layouts.h"

struct Ui;
struct TalkScript;
struct TalkRunner;
struct TalkView;

struct UiAnim {
  int32_t start_frame = -1;
  int32_t grow_frames = 0;
  int32_t end_frames = 0;
  int32_t image = -1;  // negative draws nothing
  bool slide = false;
  int32_t from_x = 0, from_y = 0;
  float scale_x = 1, scale_y = 1;
};

struct UiSlide {
  int32_t start_frame = -1;
  int32_t x[10] = {};
};

struct UiScale {
  float x = 0, y = 0;
};

void ui_draw_sprite(Ui& ui, int32_t image, float x, float y, uint32_t layer, uint32_t colour, uint32_t flags,
                    float opacity);
// Frame t of an effect with a first phase of a frames and its end at b.
UiScale ui_scale_envelope(int32_t a, int32_t b, int32_t t, float target_x, float target_y);
UiScale ui_pop_in(int32_t a, int32_t b, int32_t t);
void ui_anim_init(UiAnim& anim, int32_t image, int32_t grow_frames, int32_t end_frames);
void ui_slide_init(UiSlide& slide, int32_t count, const int32_t* start_xs);
// Eight items on a ring an eighth of a turn apart, turning over 8 frames.
void ui_draw_item_ring(Ui& ui, const int32_t* images, int32_t count, int32_t current, int32_t previous,
                       int32_t frames_left);
void ui_draw_slot_scaled(Ui& ui, const SpriteSlot& slot, float sx, float sy);
// Slot n of the table, or the empty slot (sprite -1, the rest 0).
void ui_table_slot(SpriteSlot& out, Ui& ui, const std::string& file, const std::string& table, int32_t n);

// Loads the named script with the Ui's font and starts the runner; false
// (with a line, unless the name is empty) when it does not load.
bool ui_talk_start(Ui& ui, TalkScript& script, TalkRunner& runner, const std::string& name);
// One runner step into the Ui's draw list; its cues play from bank 0.
void ui_talk_step(Ui& ui, TalkView& view, const TalkScript& script, TalkRunner& runner);
