// Writes the fight harness's seeds, one per reader in the harness's input
// form, from the test fixtures' whole data folder (fighter_assets.sexp as the
// core pack carries it: leg-motions on motion set 150 and the leg sections).
// Run by a test before the harness, so the seeds follow the fixtures.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/tables/fight_readers.h"
#include "fuzz/tables_input.h"
#include "tests/fixtures/fight_tables.h"
#include "tests/fixtures/whole_data_folder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fight_seeds OUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  std::filesystem::create_directories(out);
  fixtures::DataFolder d("fight-seeds");
  fixtures::write_whole_data_folder(d, 8);
  std::string leg_motions = "(leg-motions";
  for (int i = 0; i < 21; ++i) leg_motions += " 150";
  const std::string fighter_assets = leg_motions + ")\n" + fixtures::fight_leg_sections_text();
  for (size_t r = 0; r < kFightReaderCount; ++r) {
    std::vector<std::string> files;
    for (const std::string& entry : kFightReaders[r].entries) {
      if (entry == "tables/fighter_assets.sexp") {
        files.push_back(fighter_assets);
        continue;
      }
      std::ifstream in(d.path(entry), std::ios::binary);
      files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ofstream(out + "/" + kFightReaders[r].name, std::ios::binary)
        << fuzz::join_tables_input(static_cast<uint8_t>(r), files);
  }
  return 0;
}
