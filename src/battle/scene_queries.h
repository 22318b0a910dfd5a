// What the scene knows of a fighter and a stage that the effects ask too:
// whether a machine is seen from its own cockpit and the stage zone a point
// lies in. In the battle's scene library, so that the effects can call them
// without linking the fight run.
#pragma once
#include <cstdint>

struct World;
struct BattleSlot;

// The slot fights, or watches with its hold still 0.
bool battle_slot_fighting_or_watch_start(const BattleSlot& slot);
// Whether fighter `fighter`'s machine is hidden: in a replay for choice 0,
// otherwise while its first-person view is switching in or out.
bool battle_fighter_view_flag(const World& world, int32_t fighter, int32_t replay_choice);
// The effects' form: true while either view mode is the first-person one.
bool battle_fighter_view_flag_fx(const World& world, int32_t fighter);
// Zone 0..4 of a position on the selector's stage.
int32_t scene_stage_zone(int32_t selector, float x, float y, float z);
