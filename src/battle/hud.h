// The battle HUD's state: the tables it draws from, the viewed fighter, the
// barks and the first-person part that the scene draws.
//
// Least form: the bark latches the fight step sets, the viewed fighter and
// the three ranker-defeat bark ids; the HUD tables, the update and the
// drawing come with the HUD modules, which grow these in place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/battle/battle_view.h"
#include "src/render/mat4.h"

struct Ui;
struct World;

// One view's description for the HUD draw.
struct HudViewDesc {
  CameraView camera;
  int32_t output[2] = {1, 1};  // the renderer's output size
  uint8_t safe_area = 0;
  int32_t view = -1;  // split view index, -1 the whole screen
  float safe_rect[4] = {32, 16, 576, 448};
  float hud_rect[4] = {0, 0, 640, 480};
  float widening = 0;
  float shake = 1.0f;  // camera shake setting / 100
};

// One cockpit meter of the first-person HUD: an effect model 1245..1265.
struct HudModelItem {
  int32_t model = 0;
  Mat4 matrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  uint32_t colour = 0xFFFFFFFFu;  // ARGB
  float fill = -1.0f;             // the lit part of the meter, 0..1; negative for none
};

// One weapon-panel picture of the first-person HUD, drawn as a textured quad.
struct HudSpriteItem {
  Mat4 matrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  int32_t texture = -1;  // renderer texture; negative is not drawn
  uint32_t colour = 0xFFFFFFFFu;
};

// The first-person part of the HUD, prepared by hud_draw each frame.
struct SceneHud {
  uint8_t on = 0;  // built this frame; nothing is drawn while 0
  std::vector<HudModelItem> model_items;
  std::vector<HudSpriteItem> sprite_items;
  float cell_offsets[21][2] = {};  // per model 1245..1265: its meter's texture cell offset
};

struct HudState {
  uint8_t tables_loaded = 0;  // hud_init ran
  uint8_t bark_skip = 0;      // seat 0 pressed accept; held until the bark step takes it
  uint8_t bark_chord = 0;     // seat 0 holds the trigger chord this step
  uint8_t bark_blocked = 0;   // battle chatter is skipped (player 1's setting)
  int32_t viewed_fighter = 0;
  int32_t view_count = 1;               // split-screen views the HUD lays out
  int32_t ranker_defeat_barks[3] = {};  // bark script ids; 0 none
  SceneHud scene;
};

// Loads the HUD tables for the fight; false with the reader's message.
bool hud_init(HudState& hud, Ui& ui, const World& world, std::string& error);
// One HUD step after the world step.
void hud_step(HudState& hud, Ui& ui, const World& world);
// The HUD's sprites of a frame.
void hud_draw(HudState& hud, Ui& ui, const World& world, const HudViewDesc& view, float alpha);
// The length in 60 Hz steps of bark script `id`; 0 for id 0.
int32_t hud_measure_bark(HudState& hud, Ui& ui, int32_t id);
