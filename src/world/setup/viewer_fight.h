// Viewer fight set-up: a developer fight whose machines, opponents and stage
// come from the command line. The viewer fills ViewerFightOptions from its
// options (the simulation does not read the program's option record).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "src/world/setup/story_fight.h"

struct PackLibrary;
struct StageProps;
struct World;

struct ViewerFightOptions {
  int32_t stage = 0;  // --stage
  int32_t build = 0;  // --build: slot 0's machine
  bool demo = false;  // --demo: slot 0 is a computer fighter, battle phase 1
  int32_t ai_level = 0;
  // --opponents: "o<n>" takes opponent row n, another text is a build id.
  std::vector<std::string> opponents;
  float ai_reach = 0.0f;  // --ai-reach: the AI's weapon reach, 0 the weapons' own
  bool intro = false;     // --intro: keep the entry walks
  int32_t dummy = -1;     // --dummy: a build loaded for the viewer's own dummy
  int32_t day = 0;
};

// Loads the fight's BattleData for the listed builds, fills the current
// RumbleContext with one entrant a slot, places them and prints one line a
// fighter on `out`. Fails with the AI loader's or the asset loader's text,
// "no entry points", "no entrant records", "--opponents: no opponent entry
// <text>" (the World unchanged for all of these), or the build loader's
// message (the slots placed so far stay).
bool world_setup_viewer_fight(World& w, const ViewerFightOptions& o, PackLibrary& packs, const BuildLoader& load_build,
                              std::string& error, std::FILE* out = stdout);
void world_viewer_init_stage(World& w, const ViewerFightOptions& o, const StageProps* stage_tables);
// A turn rate in degrees a step, as the fighter line prints it.
float world_viewer_turn_degrees(uint32_t turn_rate);
// A decimal text's value: optional sign, then the leading digits (0 for
// none), saturated at 32 bits.
int32_t world_viewer_number(const char* text);
