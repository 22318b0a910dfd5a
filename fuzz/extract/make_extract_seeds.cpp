// Writes the extract harnesses' seeds from the test fixtures: small disc
// trees in the disc harness's input form, and executables (the synthetic
// game's, with its whole asset table, and a small one).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/extract/fuzz_extract.h"
#include "tests/fixtures/disc_builder.h"

namespace {

void write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> disc_input(const fixtures::DiscTree& tree, const std::string& scratch) {
  fixtures::write_xiso(tree, scratch);
  const std::vector<uint8_t> image = fixtures::read_whole(scratch);
  std::filesystem::remove(scratch);
  return std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(fuzz::kDiscInputAt), image.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_extract_seeds OUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  for (const char* d : {"/disc", "/xbe", "/open"}) std::filesystem::create_directories(out + d);

  fixtures::DiscTree small;
  small.add_file("default.xbe", {'X', 'B', 'E', 'H'});
  small.add_file("Media/binlink/a.bin", {1, 2, 3});
  small.add_file("Media/systemdata/b.bmp", {4});
  small.add_folder("Media/empty");
  write(out + "/disc/small", disc_input(small, out + "/scratch.iso"));
  fixtures::DiscTree deep;
  deep.add_file("a/b/c/d/e/f", {5});
  write(out + "/disc/deep", disc_input(deep, out + "/scratch.iso"));

  const std::vector<uint8_t> game = fixtures::synthetic_xbe(fixtures::synthetic_game());
  write(out + "/open/game", game);
  write(out + "/xbe/game", game);
  fixtures::XbeSpec plan;
  plan.sections.push_back({"A", 0x20000, 16, {1, 2, 3, 4, 5, 6}});
  plan.sections.push_back({"B", 0x20010, 0, {'h', 'i', 0}});
  write(out + "/xbe/small", fixtures::build_xbe(plan));
  return 0;
}
