// The fight set-up readers over arbitrary table text in packs made in
// memory: part and weapon tables, AI tables with the route graph, scene
// cameras and ending, stage props and the whole battle asset load. Each
// loads or fails with a message, never crashes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/tables/fight_readers.h"
#include "fuzz/tables_input.h"
#include "src/packs/pack_library.h"
#include "src/tables/ai_tables.h"
#include "src/tables/battle_assets.h"
#include "src/tables/part_tables_load.h"
#include "src/tables/scene_tables.h"
#include "src/tables/stage_props_load.h"
#include "tests/fixtures/fight_tables.h"

namespace {

// Splits the input into table texts, builds packs from them in memory and runs one group of
// loaders over the result. The input's reader number picks a row of kFightReaders, which names the
// entries the texts fill and the kind the switch acts on. open_packs must finish before any loader
// runs, as the loaders look only at the library it fills. A failed load is an accepted outcome;
// check traps when a load reports success but its result breaks a rule.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

// The builder's entries as a loaded pack, without the file: the string table
// first, then each payload.
void pack_in_memory(PackBuilder& b, const std::string& name, PackFile& pack) {
  PackStringTable strings;
  pack.entries.clear();
  for (const PackBuilderEntry& e : b.entries) {
    // Works on a copy, so the builder's record is unchanged. The offset has to wait for the second
    // loop, because the string table is still growing here.
    PackEntry r = e.record;
    r.name = strings.intern(e.name);
    r.data_size = e.data.size();
    pack.entries.push_back(r);
  }
  // Payloads follow the string table without gaps: a table of 20 bytes with payloads of 5 and 7
  // gives offsets 20 and 25 and a size of 32.
  uint64_t size = strings.bytes.size();
  for (PackEntry& r : pack.entries) {
    r.data_offset = size;
    size += r.data_size;
  }
  // Allocates at least one byte, though pack.size stays 0 for an empty pack.
  pack.bytes = std::make_unique<uint8_t[]>(size ? size : 1);
  std::memcpy(pack.bytes.get(), strings.bytes.data(), strings.bytes.size());
  // Both lists have the same order, one record for each builder entry. Empty payloads are skipped
  // because their data pointer may be null, which memcpy does not allow even for zero bytes.
  for (size_t i = 0; i < b.entries.size(); ++i)
    if (!b.entries[i].data.empty())
      std::memcpy(pack.bytes.get() + pack.entries[i].data_offset, b.entries[i].data.data(), b.entries[i].data.size());
  pack.size = size;
  pack.name = name;
  // Points into pack.bytes, so it is valid only while that buffer is kept.
  pack.string_table = reinterpret_cast<const char*>(pack.bytes.get());
  pack.string_size = strings.bytes.size();
}

void add_text(PackBuilder& b, const std::string& entry, std::string_view text) {
  b.add_entry(PACK_SEXP_TABLE, -1, entry, std::vector<uint8_t>(text.begin(), text.end()));
}

// The core pack of the input's tables with the fixture's manifest and stage
// table, a stage pack with the route graph and collision grid, a leg pack
// with the motions.
void open_packs(PackLibrary& lib, const FightReader& reader, const fuzz::TablesInput& in) {
  PackBuilder core, stage, leg;
  // Pairs names and texts by position and stops at the shorter list: two texts for four names
  // leave the last two entries out, which tries the missing-table paths. Surplus texts are
  // ignored.
  for (size_t i = 0; i < reader.entries.size() && i < in.files.size(); ++i)
    add_text(reader.entries[i] == kFightRouteGraph ? stage : core, reader.entries[i], in.files[i]);
  // The fixture entries are added whatever the input holds, so an input need not spell them out.
  core.add_manifest(PACK_MANIFEST, -1, "", fixtures::fight_motion_manifest());
  core.add_stage_table(PACK_STAGE_TABLE, -1, "", fixtures::fight_stage_table());
  stage.add_collision_grid(PACK_COLLISION_GRID, 501, "collision/0501.sexp", fixtures::fight_collision_grid());
  leg.add_motion_set(PACK_MOTION_SET, 150, "motion/0150.sexp", fixtures::fight_motion_set());
  pack_in_memory(core, "core", lib.core);
  // The map owns the pack before it is filled, since pack_in_memory writes through a reference.
  lib.packs["stage_0"] = std::make_unique<PackFile>();
  pack_in_memory(stage, "stage_0", *lib.packs["stage_0"]);
  lib.packs["leg_0"] = std::make_unique<PackFile>();
  pack_in_memory(leg, "leg_0", *lib.packs["leg_0"]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::TablesInput in = fuzz::split_tables_input(data, size);
  // The remainder keeps any reader number inside the table.
  const FightReader& reader = kFightReaders[in.reader % kFightReaderCount];
  PackLibrary lib;
  open_packs(lib, reader, in);
  std::string error;
  switch (reader.kind) {
    case FightReaderKind::PartTables: {
      PartTables parts;
      WeaponTables weapons;
      if (tables_load_part_tables(parts, lib.core, error)) {
        check(!parts.bodies.empty() && !parts.legs.empty() && !parts.presets.empty());
        // The weight is dropped; the call is there so the sanitizers watch it on each loaded
        // preset.
        for (const EntrantBuild& b : parts.presets) (void)parts.build_weight(b);
      }
      // Tried even when the part tables failed, so one bad text does not hide the other loader.
      if (tables_load_weapon_tables(weapons, lib.core, error)) check(!weapons.arm.empty() && !weapons.back.empty());
      break;
    }
    case FightReaderKind::Ai: {
      AiTables ai;
      if (tables_load_ai(ai, lib.core, lib, 0, error)) {
        for (const auto& row : ai.selection_profiles)
          for (int32_t cell : row) check(cell >= 0 && cell < kAiTransitionRows);
        // A node with 2 segments must have 7 points. The product is taken in 64 bits so that a
        // large segment count cannot overflow.
        for (const RouteNode& n : ai.routes)
          check(static_cast<int64_t>(n.points.size()) == 3 * int64_t{n.segments} + 1);
      }
      std::string reload_error;
      // Runs after a failed load too, over whatever routes that load left.
      tables_reload_route_graphs(ai.routes, lib, 0, reload_error);
      break;
    }
    case FightReaderKind::Scenes: {
      BattleSceneCameras battle;
      // Static, so entries keep values from earlier inputs until a load overwrites them.
      static SceneCamera cameras[kSceneCount];
      SceneEnding ending;
      tables_load_battle_scene_cameras(battle, lib.core, error);
      tables_load_scene_cameras(cameras, lib.core, error);
      // The count may equal kEndingBeeps but not pass it.
      if (tables_load_scene_ending(ending, lib.core, error)) check(ending.beep_count <= kEndingBeeps);
      break;
    }
    case FightReaderKind::StageProps: {
      StageProps props;
      if (tables_load_stage_props(props, lib.core, error)) {
        check(!props.pickup_weights.empty());
        // The selectors and days are fixed, not taken from the loaded tables, so some may match
        // nothing there.
        for (int selector = 0; selector < 8; ++selector)
          for (int day : {0, 1, 59, 100000}) (void)tables_day_tournament(props, selector, day);
      }
      break;
    }
    case FightReaderKind::BattleAssets: {
      BattleLineup lineup;
      // Two build ids against a single default entrant, so the two lists differ in length.
      lineup.build_ids = {0, 1};
      BuildParts entrant;
      lineup.entrants = {entrant};
      BattleData battle;
      // The last argument is the same vector that lineup already holds.
      tables_load_battle_assets(battle, lib, 0, lineup, error, lineup.entrants);
      break;
    }
  }
  return 0;
}
