// Fighter builds: a part value at a tune, and the assembly of the fight's
// builds from the core pack's fighter table.
// Least form of the assembly: fighter_assemble_build takes the requests,
// assembles nothing and returns true, and FighterBuild holds only its build
// number; the fight set-up machines issue grows both here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/packs/pack_records.h"

struct BattleData;
struct BattleLineup;
struct LevelCurve;
struct PackLibrary;

// One build to load for a fight, in the shape of a fighter-table build row.
struct BuildRequest {
  int32_t body = 0;
  int32_t legs = 0;
  int32_t arm_a = -1, arm_b = -1, back_a = -1, back_b = -1;
  int32_t colour = 0;
  int32_t sticker = 0;
  std::string name;
};

struct FighterBuild {
  int32_t id = -1;
};

// base plus the tune's addition (64-bit products, divisions rounded half
// away from zero), saturated, never below 0.
int32_t fighter_tuned_value(const LevelCurve& curve, int32_t tune);

bool fighter_assemble_build(BattleData& data, PackLibrary& packs, const AssetManifest& manifest,
                            const BattleLineup& lineup, std::string& error, const std::vector<BuildRequest>& requests);
