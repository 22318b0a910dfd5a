// Packs made in memory for the fight-table loaders: a core pack of named
// tables (the fixture's texts unless a test replaces or removes one), its
// manifest and stage table, and a stage pack and a leg pack placed straight
// into a PackLibrary, so a test changes one table and loads at once.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_library.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/fight_tables.h"

namespace fight_test {

// Small part tables in the import's forms: 3 bodies, 2 legs (leg classes 0
// and 2), 2 arm and 2 back weapons, 2 chips, 2 options, 2 presets.
std::map<std::string, std::string> part_table_texts();
// Every core table the battle load reads, by pack entry name ("tables/ai.sexp").
std::map<std::string, std::string> core_table_texts();

struct FightPacks {
  fixtures::DataFolder dir{"fight_packs"};
  std::map<std::string, std::string> core_tables = core_table_texts();
  std::map<std::string, std::string> stage_tables;  // nav tables of stage_0
  StageTable stages = fixtures::fight_stage_table();
  AssetManifest manifest = fixtures::fight_motion_manifest();
  CollisionGrid grid = fixtures::fight_collision_grid();
  MotionSet motions = fixtures::fight_motion_set();
  FighterTable fighters;  // one build row of no parts; the assembly reads it
  bool with_stage_pack = true;
  bool with_manifest = true;
  bool with_stage_table = true;
  bool with_fighter_table = true;

  FightPacks();
  // Writes and loads a pack of these entries.
  std::unique_ptr<PackFile> make_pack(const std::string& name, const std::map<std::string, std::string>& tables,
                                      bool with_core_records, bool with_stage_records, bool with_motions);
  PackFile core();
  // The library with the core, stage_0 and leg_0 packs open.
  void open(PackLibrary& lib);
  // Sets a core table's text; the text as the reader parses it, to check a
  // load against the reader's own lookups.
  lsexp::SexpDocument set_table(const std::string& name, const std::string& text);
};

}  // namespace fight_test
