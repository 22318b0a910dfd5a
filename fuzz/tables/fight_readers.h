// The fight set-up readers the harness drives and the pack entries each
// reads, in input order; shared with the seed maker. The last entry of the
// AI and battle readers is the stage pack's route graph, the others are
// core-pack tables.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class FightReaderKind { PartTables, Ai, Scenes, StageProps, BattleAssets };

struct FightReader {
  FightReaderKind kind;
  const char* name;
  std::vector<std::string> entries;
};

inline const char kFightRouteGraph[] = "nav/1689_b02_umihotaru.sexp";

inline const FightReader kFightReaders[] = {
    {FightReaderKind::PartTables,
     "part_tables",
     {"tables/bodies.sexp", "tables/legs.sexp", "tables/arm_weapons.sexp", "tables/back_weapons.sexp",
      "tables/chips.sexp", "tables/options.sexp", "tables/vantoors.sexp"}},
    {FightReaderKind::Ai,
     "ai",
     {"tables/ai.sexp", "tables/arm_weapons.sexp", "tables/back_weapons.sexp", "tables/opponents.sexp",
      "tables/pilots.sexp", kFightRouteGraph}},
    {FightReaderKind::Scenes, "scenes", {"tables/scene_cameras.sexp", "tables/scene_ending.sexp"}},
    {FightReaderKind::StageProps,
     "stage_props",
     {"tables/stage_props.sexp", "tables/tournaments.sexp", "tables/day_schedule.sexp"}},
    {FightReaderKind::BattleAssets,
     "battle_assets",
     {"tables/bodies.sexp", "tables/legs.sexp", "tables/arm_weapons.sexp", "tables/back_weapons.sexp",
      "tables/chips.sexp", "tables/options.sexp", "tables/vantoors.sexp", "tables/fighter_assets.sexp",
      "tables/scene_cameras.sexp", "tables/scene_ending.sexp", "tables/ai.sexp", "tables/opponents.sexp",
      "tables/pilots.sexp", "tables/camera_rails.sexp", kFightRouteGraph}},
};
inline constexpr size_t kFightReaderCount = sizeof kFightReaders / sizeof kFightReaders[0];
