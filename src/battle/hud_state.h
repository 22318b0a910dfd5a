// The battle HUD's state for one BattleRun: its tables, one HudSlot per
// fighter slot with the values the HUD shows and animates, the fight-wide
// timers, the mirror of the World's versus part, the bark part and the
// first-person part the drawing fills each frame.
//
// hud_init sets it up at a fight start (loading the tables while they are
// not loaded); hud_step advances it once per world step, reading the World
// and never writing it. Every fight start builds a new HudState, so the lock
// box jitter and the bark chances of each fight start from seed 1.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/battle/barks.h"
#include "src/battle/hud_tables.h"
#include "src/render/mat4.h"
#include "src/ui/glyph_text.h"
#include "src/ui/talk_draw.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/ui/talk_text.h"

struct Ui;
struct World;
struct Fighter;

inline constexpr int32_t kHudMessages = 8;
inline constexpr int32_t kHudLockBoxes = 24;
inline constexpr int32_t kHudFirstPersonModel = 1245;  // models 1245..1265
inline constexpr int32_t kHudFirstPersonModels = 21;

struct HudMessage {
  int32_t message = -1;  // -1 empty
  int32_t param = 0;
  float steps_left = 0;
};

// A lock box. Corners run (-x, +y), (+x, +y), (+x, -y), (-x, -y) about its centre.
struct HudThreat {
  int32_t target = -1;  // fighter slot locked on, -1 none
  float value = 0;
  float jitter[2] = {};
  float corners[4][2] = {};
  float corners_prev[4][2] = {};
};

// What the HUD shows of one fighter slot. 2D points are in the World's
// projected screen units with x negated.
struct HudSlot {
  int32_t durability_shown = 0, durability_from = 0, durability_target = 0;
  float durability_steps_left = 0, durability_steps_total = 0;
  int32_t score_shown = 0, score_from = 0, score_target = 0;
  float score_steps_left = 0, score_steps_total = 0;
  float ammo_shown[4] = {}, ammo_from[4] = {}, refill_steps_left[4] = {};
  HudMessage message_queue[kHudMessages];  // oldest first
  HudMessage messages[kHudMessages];       // shown, newest first
  int32_t queued = 0;
  float message_scroll = 0, message_scroll_prev = 0;
  int32_t walk_phase = 0;  // 0..59
  float jump_meter = 0, speed_meter = 0;
  float heading_rate = 0, heading_last = 0;
  float view_switch_fade = 0;
  uint8_t view0_shown = 0;
  float vs_panel_fade = 0;  // 0..30
  HudThreat threats[kHudLockBoxes];
  HudThreat threat_extra;
  float sight_prev[2] = {}, sight[2] = {};
  float sight_corner_prev[2] = {}, sight_corner[2] = {};
  float contacts_prev[6][2] = {}, contacts[6][2] = {};
  uint8_t shown = 0;
};

struct HudModelItem {
  int32_t model = kHudFirstPersonModel;
  Mat4 matrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  uint32_t colour = 0;
  float fill = -1.0f;  // -1 leaves the meter as authored, else the lit part 0..1
};

struct HudSpriteItem {
  Mat4 matrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  int32_t texture = -1;  // negative: not drawn
  uint32_t colour = 0;
};

// The first-person part: rebuilt by every hud_draw, drawn by the effects
// with the scene's single view. The vectors keep their capacity.
struct SceneHud {
  uint8_t on = 0;
  std::vector<HudModelItem> model_items;
  std::vector<HudSpriteItem> sprite_items;
  float cell_offsets[kHudFirstPersonModels][2] = {};  // texture cell offset per model 1245..1265
};

struct HudState : HudTables {
  uint8_t tables_loaded = 0;
  HudSlot slots[6];            // by fighter slot
  int32_t viewed_fighter = 0;  // the slot whose view is drawn
  int32_t view_count = 1;      // below 2 one view, 2 two, above 2 four
  int32_t update_count = 0;
  int64_t update_count_total = 0;
  uint32_t threat_rng = 1;      // lock box jitter
  int32_t intro_countdown = 0;  // steps; no slot is shown while above 0
  int32_t fade_state = 0;       // 0 off, 1 on, 2 fading in, 3 fading out
  float fade = 0, fade_prev = 0;
  int32_t notice = -1;
  int32_t notice_steps_left = 0;
  // The World's versus part as the HUD last saw it.
  uint8_t vs_active = 0;
  uint8_t vs_slot_flags[6] = {1, 1, 1, 1, 1, 1};
  int32_t vs_phase = 0;
  float vs_clock = 0;
  int32_t vs_count = 0;
  uint8_t pause_shown = 0;
  int32_t pause_choice = 1;
  MessageBox pause_box;
  uint8_t pause_box_ready = 0;
  // The bark part (barks.h).
  uint8_t bark_running = 0;
  TalkScript bark_script;
  TalkRunner bark_runner;
  TalkView bark_view;
  std::vector<SpriteItem> bark_draw_list;
  int32_t bark_candidates[6] = {};  // kHudBarkKinds: none
  uint32_t bark_rng = 1;
  BarksTable barks;
  uint8_t bark_blocked = 0;  // battle chatter is "skip" (player 1's setting)
  uint8_t bark_skip = 0;     // seat 0 pressed accept; held until the bark step takes it
  uint8_t bark_chord = 0;    // seat 0 holds the trigger chord this step
  SceneHud scene;
  std::vector<GlyphText> identity_glyphs_en;  // identity_names_en encoded, made on the first tag drawn
};

// Sets the HUD up for a fight: loads the tables while they are not loaded
// (false with the reason, nothing else reset), binds its texture sets,
// resets the slots from the World's fighters, the timers, the versus mirror,
// the pause box and the bark flags, and loads the barks table (a failure is
// told as "hud: %s" and the fight goes on without barks).
bool hud_init(HudState& hud, Ui& ui, const World& world, std::string& error);
// One HUD step after the world step; nothing before the tables are loaded or
// outside a fight.
void hud_step(HudState& hud, Ui& ui, const World& world);
// The view layout of the view count.
const HudRow (&hud_layout_for_views(const HudState& hud))[18];
bool hud_slot_shown(const HudState& hud, const World& world, int slot);

// The update steps of hud_step.
void hud_step_versus(HudState& hud, Ui& ui, const World& world);
void hud_step_threats(HudState& hud, const World& world, int slot);
void hud_step_threat(HudState& hud, HudThreat& box, int32_t target, int32_t value, float range, float w, float h,
                     const float sight[2], const float point[2]);
void hud_step_heading(HudSlot& s, const Fighter& f, bool shown);
void hud_age_messages(HudSlot& s, bool one_view);
void hud_step_meters(HudSlot& s, const Fighter& f);
void hud_step_timers(HudState& hud, Ui& ui, const World& world);

// The count-up shown after one step: from + (1 - left / total) x (target -
// from), evaluated in double so that the last share of a small gain is not
// lost to rounding, truncated.
int32_t hud_count_up(int32_t from, int32_t target, float left, float total);
