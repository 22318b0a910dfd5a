// Reading a fight record back: unpacking, reading it into its contents,
// checking the snapshot (outside input) and linking a World that holds it to
// freshly loaded BattleData, so its steps can run again.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/world/battle_data.h"
#include "src/world/step_input.h"
#include "src/world/world.h"

struct PackLibrary;

struct FightRecordContents {
  std::vector<int32_t> build_ids;
  uint32_t slot0_build = 0;
  std::vector<EntrantBuild> entrants;
  int32_t bark_ids[3] = {};
  std::vector<int32_t> bark_list;
  std::pair<int32_t, int32_t> weapon_links[30] = {};  // (table, row), fighter by fighter
  uint64_t start_world_hash = 0;
  uint64_t start_battle_hash = 0;
  std::unique_ptr<World> world;  // the start snapshot, its addresses empty
  std::vector<StepInput> inputs;
  std::vector<std::pair<int32_t, uint64_t>> samples;  // step index, battle hash after it
  int64_t end_step = -1;
  uint64_t end_world_hash = 0;
};

// A packed or plain record into its plain bytes (`out` may be `in`).
bool fightrec_unpack(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, std::string& error);
bool fightrec_read(const std::vector<uint8_t>& bytes, FightRecordContents& contents, std::string& error);
// Refuses a snapshot whose index or count members lie outside what the step
// may index, against the loaded weapon tables.
bool fightrec_validate(const FightRecordContents& contents, const BattleData& data, std::string& error);
// Loads the BattleData for the record's line-up into `w`, validates the
// contents against it and sets the links. `w` must already hold the
// contents' world.
bool fightrec_prepare_replay(World& w, const FightRecordContents& contents, PackLibrary& packs, const StageProps* stage,
                             const StoryTables* story, const RosterTables* roster, std::string& error);
