// The HUD of a versus fight's split-screen views.
#include <algorithm>

#include "src/battle/battle.h"
#include "src/battle/battle_seats.h"
#include "src/render/render.h"

// Draws the HUD once for each split view, giving each its own seat camera and rectangles. The
// scene part is cleared before the loop and the overlays come once after it, so neither repeats
// per view.
void hud_draw_split(BattleRun& battle, State& state, Ui& ui, Renderer& renderer, float alpha) {
  HudState& hud = battle.hud;
  hud_clear_scene(hud);
  const BattleStateLinks s = state_battle_links(state);
  const SplitViews& split = battle.split_views;
  const int32_t count = std::clamp(split.count, 1, 4);
  for (int32_t i = 0; i < count; ++i) {
    const SplitView& sv = split.views[i];
    HudViewDesc desc;
    battle_view_seat_camera(desc.camera, s.view, sv.seat, alpha);
    // A seat outside 0..3 has no entry in camera.seats, so it gets mode -1 instead of an index out
    // of range.
    const int32_t mode = sv.seat >= 0 && sv.seat < 4 ? battle.camera.seats[sv.seat].mode : -1;
    camera_update_fov(desc.camera, mode, renderer.video.fov);
    desc.output[0] = renderer.target_width;
    desc.output[1] = renderer.target_height;
    desc.safe_area = battle.scenery ? battle.scenery->safe_area : 0;
    desc.view = split.count >= 2 ? i : -1;
    std::copy_n(sv.hud_rect, 4, desc.safe_rect);
    std::copy_n(sv.scene_rect, 4, desc.hud_rect);
    desc.widening = renderer.view_fit(desc.view).widen;
    desc.shake = static_cast<float>(renderer.video.camera_shake) / 100.0f;
    const int32_t fighter = battle_fighter_of_seat(s.world, sv.seat);
    // A view whose seat has no fighter is skipped; the other views still draw.
    if (fighter >= 0) hud_draw_view(hud, ui, s.world, desc, alpha, fighter);
  }
  hud_draw_overlays(hud, ui, s.world, alpha);
}
