// Weapon slots: set-up at fight start and the per-step firing of slots 0..3
// (volleys, lock-on bursts, beams and melee strikes), with their reach and
// their weapon-block requests. Slot 4 is the built-in blast weapon: set up,
// never stepped.
#pragma once
#include <cstdint>
#include <string>

#include "src/world/battle_lineup.h"

struct BattleData;
struct BuildWeaponBlock;
struct Fighter;
struct WeaponRow;
struct WeaponSlot;
struct World;

// The row of slot k's part id: arm table below slot 2, back table above;
// null for id -1 or an empty table, row 0 for an id out of range.
const WeaponRow* fighter_weapon_row(const BattleData& data, int32_t k, int32_t id);
// The slot's weapon and statistics at tune t.
void fighter_setup_weapon_slot(WeaponSlot& s, const WeaponRow& row, int32_t tune);
void fighter_slot_block_reset(WeaponSlot& s, const BuildWeaponBlock& block);
// range_max and range_min of the slot's weapon (nothing without a weapon).
void fighter_weapon_range(WeaponSlot& s);
// Asks the slot's weapon block to open, or to play its middle segment.
void fighter_block_request(World& w, const Fighter& f, WeaponSlot& s);
// The first ripe lock of back slot n (2 or 3), released; -1 for other slots
// or when none is ripe.
int32_t fighter_take_lock_target(Fighter& f, int32_t n);
// One step of weapon slot k (0..3).
void fighter_weapon_step(World& w, Fighter& f, int k);
// The five slots back to empty (slot k mounted at k, slot 4 at 0).
void fighter_weapon_slots_reset(Fighter& f);
// False with a message naming the build when it carries a melee weapon on a
// back mount: only the arms have attack clips, so a strike made there would
// never swing and its shot would be freed the step it is made.
bool fighter_check_build_weapons(const BattleData& data, int32_t build_id, const BuildParts& build, std::string& error);
// Slots 4, 0, 1, 2, 3 from the build's weapons and tunes, and the lock caps.
void fighter_weapon_slots_setup(Fighter& f, const BattleData& data, const EntrantBuild& build);
