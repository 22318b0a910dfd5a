// Writes the extract harnesses' seeds from the test fixtures: small disc
// trees in the disc harness's input form, and executables (the synthetic
// game's, with its whole asset table, and a small one), and console model
// sets of both formats.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/extract/fuzz_extract.h"
#include "tests/fixtures/disc_builder.h"
#include "tests/fixtures/model_set_bytes.h"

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
  for (const char* d : {"/disc", "/xbe", "/open", "/models"}) std::filesystem::create_directories(out + d);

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
  fixtures::XbeLayout plan;
  plan.sections.push_back({"A", 0x20000, 16, {1, 2, 3, 4, 5, 6}});
  plan.sections.push_back({"B", 0x20010, 0, {'h', 'i', 0}});
  write(out + "/xbe/small", fixtures::build_xbe(plan));

  // Two objects: three vertices, a triangle, a section and two parts, and
  // one without vertices whose part draws the section it has.
  XboxModel drawn;
  drawn.vertices.resize(3);
  drawn.vertices[1].position[0] = 1;
  drawn.vertices[2].position[1] = 1;
  drawn.indices = {0, 1, 2};
  XboxModelSection section;
  section.triangle_count = 1;
  section.tex[0] = 1;
  section.flags = 0x4900;
  drawn.sections = {section};
  XboxModelNode part;
  part.section_count = 1;
  XboxModelNode child = part;
  child.parent = 0;
  drawn.nodes = {part, child};
  XboxModel bare;
  bare.sections = {XboxModelSection{}};
  bare.nodes = {part};
  const XboxModelSet set{{drawn, bare}};
  write(out + "/models/plain", fixtures::model_set_bytes(set, MODEL_SET_FORMAT_PLAIN));
  write(out + "/models/padded", fixtures::model_set_bytes(set, MODEL_SET_FORMAT_PADDED));
  return 0;
}
