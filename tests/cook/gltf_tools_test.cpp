// Our fixture models are real glTF (the Khronos validator accepts them), and
// the reader takes a model written by another tool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "src/cook/plan/plan_readers.h"
#include "tests/fixtures/data_folder.h"

ModelSet gltf_sample_set();  // gltf_test.cpp

namespace {

// Falls back to the current folder, so without the variable the tests must be started from the
// source root.
std::string source_dir() {
  const char* s = std::getenv("DUSK_SOURCE_DIR");
  return s ? s : ".";
}

// The command shares the test's output streams, so a tool's complaints appear in the log. Callers
// rely only on 0 meaning success.
int run_shown(const std::string& cmd) { return std::system(cmd.c_str()); }

TEST(GltfTools, KhronosValidatorAcceptsTheFixture) {
  fixtures::DataFolder d("gltf-validate");
  fixtures::write_gltf_model(d, "models/mechs/0017_body.gltf", gltf_sample_set());
  std::string cmd = "DUSK_SOURCE_DIR=" + source_dir() + " node " + source_dir() +
                    "/tests/cook/gltf_tools.js validate " + d.path("models/mechs/0017_body.gltf");
  EXPECT_EQ(run_shown(cmd), 0);
}

// Quantizing changes how the numbers are stored but not what they mean, so the reader must return
// the sample again, within rounding for normals and uvs.
TEST(GltfTools, ReadsAModelQuantizedByGltfTransform) {
  fixtures::DataFolder d("gltf-transform");
  ModelSet s = gltf_sample_set();
  for (SlotModel& m : s.models) {
    for (ModelSection& sec : m.sections) sec.texture.clear();  // the tool would load the pictures
  }
  fixtures::write_gltf_model(d, "models/misc/in.gltf", s);
  std::string tool = source_dir() + "/build/node/node_modules/.bin/gltf-transform";
  // The pattern limits the change to normals and uvs, which is why positions and colours can still
  // be compared exactly below. The quotes keep the shell from interpreting the braces.
  ASSERT_EQ(run_shown(tool + " quantize --pattern '{NORMAL,TEXCOORD_0}' --quantize-normal 16 --quantize-texcoord 16 " +
                      d.path("models/misc/in.gltf") + " " + d.path("models/misc/out.gltf") + " > /dev/null"),
            0);
  std::ifstream in(d.path("models/misc/out.gltf"));
  // The extra parentheses around the first iterator stop this line from being parsed as a function
  // declaration. A missing file gives empty text, which the next check catches.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Normals are normalised shorts now, uvs normalised unsigned shorts, all interleaved.
  ASSERT_NE(text.find("5122"), std::string::npos) << text;
  ASSERT_NE(text.find("\"byteStride\""), std::string::npos);
  ModelSet r;
  std::string err;
  ASSERT_TRUE(read_gltf_model(d.root, "models/misc/out.gltf", r, err)) << err;
  EXPECT_EQ(r.asset, s.asset);
  EXPECT_EQ(r.first_slot, s.first_slot);
  ASSERT_EQ(r.models.size(), s.models.size());
  const SlotModel& a = r.models[0];
  const SlotModel& b = s.models[0];
  EXPECT_EQ(a.slot, b.slot);
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  for (size_t v = 0; v < b.vertices.size(); ++v) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(a.vertices[v].position[k], b.vertices[v].position[k]);
      // A 16-bit normalised step is about 0.00003, well inside this tolerance.
      EXPECT_NEAR(a.vertices[v].normal[k], b.vertices[v].normal[k], 1e-3);
    }
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(a.vertices[v].uv[k], b.vertices[v].uv[k], 1e-3);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.vertices[v].colour[k], b.vertices[v].colour[k]);
  }
  // The sample has nine indices. Only this minimum is required and first_triangle is not compared,
  // so the tool may lay the indices out differently.
  EXPECT_EQ(a.indices.size() >= 9, true);
  ASSERT_EQ(a.nodes.size(), b.nodes.size());
  for (size_t k = 0; k < b.nodes.size(); ++k) {
    EXPECT_EQ(a.nodes[k].first_section, b.nodes[k].first_section);
    EXPECT_EQ(a.nodes[k].section_count, b.nodes[k].section_count);
    EXPECT_EQ(a.nodes[k].parent, b.nodes[k].parent);
  }
  ASSERT_EQ(a.sections.size(), b.sections.size());
  for (size_t k = 0; k < b.sections.size(); ++k) {
    EXPECT_EQ(a.sections[k].flags, b.sections[k].flags);
    EXPECT_EQ(a.sections[k].triangle_count, b.sections[k].triangle_count);
    EXPECT_EQ(a.sections[k].tex[0], b.sections[k].tex[0]);
  }
}

}  // namespace
