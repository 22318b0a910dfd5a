// The battle HUD's drawing: once a frame the HudState and the World become
// sprites of the Ui's draw list in the 640 x 480 layout space. For the
// fighter whose view is drawn: the durability and camouflage meters, the
// weapon panel, the lock-on and damage warnings, the messages, kills, score,
// day and clock, the sight, lock boxes and radar and the versus mark; then
// the screen-wide overlays and the bark. While a fighter's HUD is in its
// first view the meters and panel become items of the HudState's scene part
// instead, which the effects draw in the scene.
//
// Drawing never writes the World; of the HudState it writes only the scene
// part and, for the time of one view, viewed_fighter.
#pragma once
#include <cstdint>

#include "src/battle/battle_view.h"
#include "src/battle/hud_state.h"

struct BattleRun;
struct Renderer;
struct State;
struct Ui;
struct World;

// One view's description, built by the caller.
struct HudViewDesc {
  CameraView camera;           // its field-of-view widening is read
  int32_t output[2] = {1, 1};  // the renderer's output size
  uint8_t safe_area = 0;       // the Scenery's safe-area flag
  int32_t view = -1;           // split view index, -1 the whole screen
  float safe_rect[4] = {32, 16, 576, 448};
  float hud_rect[4] = {0, 0, 640, 480};
  float widening = 0;  // 2D widening of split views
  float shake = 1.0f;  // camera shake setting / 100
};

// The frame of one view. A point (nx, ny), each -1..1, lies at
// (origin x + nx half_width, origin y - ny half_height).
struct HudView {
  float origin[2] = {320, 240};
  float half_width = 288, half_height = 224;
  float radar_x = 0.9f, radar_y = 0.93333f;
  float sprite_scale = 1.0f;
  float alpha = 1.0f;
  int32_t view_code = 1;  // 1 one view, 2 two, 3 four
  float zoom = 1.0f;
};

// The HUD of the single view of a fight, then the overlays and the bark.
void hud_draw(HudState& hud, Ui& ui, const World& world, const HudViewDesc& view, float alpha);
// One view's HUD for `fighter`.
void hud_draw_view(HudState& hud, Ui& ui, const World& world, const HudViewDesc& view, float alpha, int32_t fighter);
// The overlays and the bark in the one-view frame, for the split draw.
void hud_draw_overlays(HudState& hud, Ui& ui, const World& world, float alpha);
// Empties the scene part for a new frame.
void hud_clear_scene(HudState& hud);
void hud_set_intro_timer(HudState& hud, int32_t steps);
void hud_set_fade(HudState& hud, int32_t fade_state);
void hud_show_notice(HudState& hud, int32_t fighter);  // shown 180 steps

// Drawing operations shared by the HUD's parts; all go through SpriteDraw
// and ui_submit_sprite.
void hud_draw_row(Ui& ui, const HudRow& row, float a, float b, float dx, float dy, uint32_t colour, bool use_colour);
void hud_draw_image(Ui& ui, int32_t image, float x, float y, float sx, float sy, float rotation, int32_t code,
                    uint32_t colour, uint32_t flags);
void hud_draw_row_scaled(Ui& ui, const HudRow& row, float s);
uint32_t hud_blink_colour(const HudState& hud, int32_t period, uint32_t c0, uint32_t c1);
void hud_draw_number(Ui& ui, uint32_t flags, int64_t value, float x, float y, int32_t code, uint32_t colour,
                     int32_t digits, int32_t multiplier);
int32_t hud_draw_number_glyph(Ui& ui, int32_t n, float& x, float y, int32_t code, uint32_t colour);
int32_t hud_number_advance(Ui& ui, int32_t n);
// The durability meter's colour at share q of the maximum: blinking while
// the count-up runs.
uint32_t hud_durability_colour(const HudState& hud, const World& w, int32_t fighter, float q);
// The camouflage meter's fill 0..1 and colour.
void hud_camo_meter(const HudState& hud, const World& w, int32_t fighter, float& k, uint32_t& colour);

// The parts of a view (hud_sight.cpp, hud_overlays.cpp, hud_first_person.cpp).
void hud_draw_sight(HudState& hud, Ui& ui, const World& world, const HudView& view);
void hud_draw_corner_box(Ui& ui, const HudView& view, int32_t image, float nx, float ny, float w, float h,
                         float spread);
void hud_draw_threat_box(Ui& ui, const HudView& view, const HudThreat& box, int32_t image);
void hud_draw_threat_radar(HudState& hud, Ui& ui, const World& world, const HudView& view);
void hud_draw_contact_tag(HudState& hud, Ui& ui, const World& world, int32_t j, float x, float y);
void hud_draw_screen_overlays(HudState& hud, Ui& ui, const World& world, const HudView& view);
void hud_draw_view0_meters(HudState& hud, const World& world);

// The context of one weapon-panel draw: flat without a scene part.
struct HudPanelContext {
  Ui* ui = nullptr;
  SceneHud* scene = nullptr;
  float frame[16] = {};  // the panel frame
  float base[2] = {};    // flat: layout units; first person: panel units
};
void hud_push_sprite_item(HudPanelContext& c, const HudRow& row, float a, float b, float y, uint32_t colour);
void hud_draw_panel_row(HudPanelContext& c, const HudRow& row, float a, uint32_t colour, bool use_colour);
// The first-person turn angle of a fighter, radians.
float hud_turn_angle(const Fighter& f);
// The panel frame of the first-person weapon panel.
void hud_panel_frame(float out[16], const Fighter& f, const HudSlot& s);
