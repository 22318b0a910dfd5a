// The extract driver's records, as the family writers see them: what a writer
// is handed (the output side, the run's progress) and what it hands back (the
// family's manifest forms), and the family table's rows. Shared by the import
// and the companion tool.
//
// The table holds the families that are built; the driver that runs them,
// times them and writes their manifests grows here.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct ExtractSource;

// Shared between the setup worker (driver and writers) and the setup
// window on the main thread; every field is one atomic value.
struct ExtractProgress {
  std::atomic<int32_t> overall{0};   // per mille done by the finished families
  std::atomic<int32_t> family{-1};   // table row running, -1 before the first
  std::atomic<int32_t> share{0};     // per mille the running family is worth
  std::atomic<int32_t> expected{0};  // assets the running family will ask for
  std::atomic<int32_t> asked{0};     // assets it has asked for so far
  std::atomic<bool> stop{false};     // the player cancelled
};

// The output side handed to every writer.
struct ExtractOutput {
  std::string root;                  // the data folder; every file goes below it
  std::vector<int32_t> only_assets;  // not empty: asset-by-asset writers take only these
  ExtractProgress* progress = nullptr;
};

// What one family hands back: one complete S-expression form per unit
// written, in the order written, each without a final newline.
struct FamilyManifest {
  std::string family;
  std::vector<std::string> forms;
};

// True when the family is usable; false ends the whole import.
using ExtractFamilyWriter = bool (*)(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);

struct ExtractFamily {
  const char* name;   // in selections, log lines and the manifest file's name
  const char* group;  // the label the setup window shows while it runs
  ExtractFamilyWriter writer;
  int32_t weight;           // share of the progress bar
  int32_t expected_assets;  // assets the writer asks for; 0 for none
};

// The family table in running order, and its size.
const ExtractFamily* import_family_table();
size_t import_family_table_size();
