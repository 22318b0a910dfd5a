// The fight's readings of the core pack's part and weapon tables: 32-bit
// integers and 16.16 values, curves evaluated in integers. Filled once at the
// fight start and read-only afterwards; the front end's roster tables read
// the same files apart, with float curves.
#pragma once
#include <cstdint>
#include <vector>

#include "src/world/battle_lineup.h"
#include "src/world/fixed_math.h"

// A part value over its tune, (KEY (curve base at_mid at_max mid negative)).
struct LevelCurve {
  Fixed base = 0;
  Fixed at_mid = 0;
  Fixed at_max = 0;
  int32_t mid = 0;
  int32_t negative = 0;
};

struct FightBodyRow {
  int32_t body_class = 0;
  LevelCurve weight;
};

struct FightLegRow {
  int32_t geometry = 0;  // leg class
  LevelCurve speed;
  LevelCurve jump;
  LevelCurve turn_deg;
  LevelCurve weight;
  LevelCurve capacity;
  LevelCurve landing;
  LevelCurve knockback_resist;
  LevelCurve dodge_ground;
  LevelCurve dodge_air;
  Fixed slide_decay = 0;
};

struct PartTables {
  std::vector<FightBodyRow> bodies;
  std::vector<FightLegRow> legs;
  std::vector<LevelCurve> arm_weights;
  std::vector<LevelCurve> back_weights;
  std::vector<LevelCurve> chip_weights;
  std::vector<Fixed> option_weights;
  // The presets of vantoors.sexp, then the fight's entrants in line-up
  // order: build numbers count over both.
  std::vector<BuildParts> presets;

  // Total weight of a build, 16.16 hundredths of a ton.
  int32_t build_weight(const BuildParts& build) const;
  // Body and legs alone, at tune 0.
  int32_t frame_weight(const BuildParts& build) const;
};

struct WeaponRow {
  int32_t geometry = 0;
  LevelCurve weight;
  int32_t behavior = 0;
  int32_t delivery = 0;
  int32_t lock_rule = 0;
  int32_t impact = 0;
  int32_t impact_alt = 0;
  int32_t impact_fx = 0;
  int32_t muzzle_fx = 0;
  int32_t shot_model = 0;
  int32_t elevation_deg = 0;
  int32_t refire_frames = 0;
  int32_t shot_life = 0;
  Fixed shot_speed = 0;
  Fixed beam_length = 0;
  Fixed beam_rate = 0;
  int32_t spread_deg = 0;
  Fixed turn_min_deg = 0;
  LevelCurve turn_deg;
  int32_t shots_min = 0;
  LevelCurve shots;
  int32_t damage_min = 0;
  LevelCurve damage;
  LevelCurve blast_radius_end;
  int32_t blast_radius_start = 0;
  LevelCurve impact_frames;
  LevelCurve impact_damage;
  int32_t resource_min = 0;
  LevelCurve resource;
  LevelCurve recharge_frames;
  LevelCurve stagger;
  LevelCurve knockback;
  LevelCurve break_chance;
};

struct ChipRow {
  int32_t lock_kind_a = 0;
  LevelCurve lock_range_a;
  int32_t lock_rate = 0;
  int32_t lock_kind_b = 0;
  LevelCurve lock_range_b;
  int32_t lock_time = 0;
  LevelCurve lock_hit;
  LevelCurve crit_chance;
  LevelCurve shield_chance;
  LevelCurve break_resist;
};

struct OptionRow {
  int32_t durability = 0;
  Fixed crit_chance = 0;
  Fixed break_resist = 0;
  int32_t laser_reduction = 0;
  int32_t camo_frames = 0;
  int32_t camo_recharge = 0;
};

struct WeaponTables {
  std::vector<WeaponRow> arm;
  std::vector<WeaponRow> back;
  std::vector<ChipRow> chips;
  std::vector<OptionRow> options;
  std::vector<LevelCurve> body_durability;
  std::vector<LevelCurve> leg_durability;
};
