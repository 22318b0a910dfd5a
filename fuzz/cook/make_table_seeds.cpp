// Writes the table harness's seeds: the test fixtures' whole data folder, one
// seed per reader in the harness's input form. Run by the test before the
// harness, so the seeds follow the fixtures as the formats grow.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/cook/cook_tables_readers.h"
#include "fuzz/tables_input.h"
#include "tests/fixtures/whole_data_folder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_table_seeds OUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  std::filesystem::create_directories(out);
  fixtures::DataFolder d("table-seeds");
  fixtures::write_whole_data_folder(d, 8);
  for (size_t r = 0; r < kCookTableReaderCount; ++r) {
    std::vector<std::string> files;
    for (const std::string& rel : kCookTableReaders[r].files) {
      std::ifstream in(d.path(rel), std::ios::binary);
      files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ofstream(out + "/" + kCookTableReaders[r].name, std::ios::binary)
        << fuzz::join_tables_input(static_cast<uint8_t>(r), files);
  }
  return 0;
}
