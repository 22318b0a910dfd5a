// Developer hooks around a fight: the viewer's free-fly camera keys and
// mouse look, a still dummy in front of the player, a stage-object trigger,
// a per-step event and status trace, and KESTRELGRIND_HURT, which injects
// damage at chosen steps in every fight. Printed lines go to standard output.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Window;
struct BattleView;
struct World;

// --dummy BUILD, --dummy-distance D, --dummy-away.
struct DummyRequest {
  int32_t build = -1;  // below 0: no dummy
  float distance = 20.0f;
  uint8_t away = 0;
};

// W/S/A/D, E or space, Q or left control and left shift set the view's fly
// keys; the right button turns mouse look (and relative mouse mode) on and
// off; motion while looking adds to the look totals.
void battle_fly_camera_event(BattleView& view, const SDL_Event& event, SDL_Window* window);
// Places fighter `slot` as a still fighter of the request's build in front
// of fighter 0, facing it (away: facing the same way), and prints its line.
void battle_place_dummy(World& w, const DummyRequest& r, int slot, std::FILE* out = stdout);
// Starts opening stage object 0.
void battle_viewer_trigger_stage_object(World& w);
// This step's event lines, and every `interval` steps the status line.
void battle_trace_step(const World& w, int interval, std::FILE* out = stdout);

// One KESTRELGRIND_HURT item: before step `step` runs, fighter `slot` takes
// `damage`.
struct HurtItem {
  int64_t step = 0;
  int32_t slot = 0;
  int32_t damage = 0;
};
// The comma-separated "step:slot:damage" items; an item whose numbers are
// missing or do not fit is skipped.
std::vector<HurtItem> battle_parse_hurt(const std::string& text);
// Applies the items due before the World's next step and prints a line each.
void battle_apply_hurt_items(World& w, const std::vector<HurtItem>& items, std::FILE* out = stdout);
// The same for KESTRELGRIND_HURT, read once per process.
void battle_apply_dev_hurt(World& world);
