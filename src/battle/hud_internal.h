// What the HUD modules share: the World words the HUD reads, under the names
// the HUD uses for them, and the fixed-point conversions.
#pragma once
#include <cstdint>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/rumble.h"
#include "src/world/world.h"

inline constexpr float kHudFixed = 1.0f / 65536.0f;
inline constexpr int32_t kHudTicketFixed = 2;  // a fixed opponent's ticket role
inline constexpr int32_t kHudRetiredScene = 18;

inline float hud_fixed(int32_t v) { return static_cast<float>(v) * kHudFixed; }

// The view words: the camera type, the type being blended to, and the blend
// counter 0..40.
inline int32_t hud_view_mode(const Fighter& f) { return f.camera.camera_type; }
inline int32_t hud_other_view_mode(const Fighter& f) { return f.camera.camera_next; }
inline int32_t hud_view_switch(const Fighter& f) { return f.camera.camera_blend; }
// The heading value whose change swings the first-person meters: the turn
// command; the vertical value: the vertical velocity; the speed reference:
// the top horizontal speed.
inline int32_t hud_heading_value(const Fighter& f) { return f.turn; }
inline int32_t hud_vertical_value(const Fighter& f) { return f.vel.y; }
inline int32_t hud_speed_reference(const Fighter& f) { return f.speed_cap; }
// The aim is the upper body's yaw against the heading; the reference heading
// the view yaw, which the placement sets to the heading.
inline int32_t hud_aim(const Fighter& f) { return f.body_turn; }
inline int32_t hud_reference_heading(const Fighter& f) { return f.camera.view_yaw; }
// The boxes: the reticle box is the sight box, the lock box the range box;
// a lock's value counts down from the lock time, its range.
inline int32_t hud_sight_style(const Fighter& f) { return f.combat.lock_kind_a; }
inline const Fixed* hud_sight_half(const Fighter& f) { return f.combat.lock_box_a; }
inline int32_t hud_range_style(const Fighter& f) { return f.combat.lock_kind_b; }
inline const Fixed* hud_range_half(const Fighter& f) { return f.combat.lock_box_b; }
inline const Fixed* hud_lock_half(const Fighter& f) { return f.combat.lock_box_b; }
inline int32_t hud_lock_range(const Fighter& f) { return f.combat.lock_time; }
inline int32_t hud_max_durability(const Fighter& f) { return f.combat.durability_max; }
// Whole units of a full weapon; the ammunition shown is its 16.16 `ammo`.
inline int32_t hud_weapon_capacity(const WeaponSlot& s) { return s.resource; }
inline int32_t hud_weapon_ammo(const WeaponSlot& s) { return s.ammo; }
// A beam builds up while its shot is out.
inline int32_t hud_beam_charge(const WeaponSlot& s) { return s.shot >= 0 ? 1 : 0; }

inline bool hud_valid_slot(int32_t i) { return i >= 0 && i < kFighterCount; }

// The fighter's entrant record in the fight's BattleData, or none.
inline const EntrantBuild* hud_entrant(const World& w, const Fighter& f) {
  if (!w.battle_data) return nullptr;
  const auto& e = w.battle_data->entrants();
  return f.build_id >= 0 && static_cast<size_t>(f.build_id) < e.size() ? &e[f.build_id] : nullptr;
}
