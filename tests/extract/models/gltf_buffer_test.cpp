// The glTF geometry buffer: the byte layout of an object's streams, the
// frame change, and the view, accessor and float texts. The bytes are read
// back by Python's struct (gltf_decode.py), not by our own code.
#include "tools/extract/models/gltf_buffer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "tests/extract/models/writer_test_tools.h"
#include "tests/fixtures/data_folder.h"

namespace gltf_buffer_test {

// Builds small models by hand, has the writer append their geometry to a document, and checks the
// result both as JSON text and as bytes read back by Python. A document grows with each call:
// views and accessors are numbered in the order they are added, so the order of calls is part of
// what is expected. Positions and normals change frame by a flip of Z, and the vertices made here
// have a normal along +Z so that the flip shows.
XboxVertex vertex(float x, float y, float z) {
  XboxVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.normal[2] = 1;
  v.uv[0] = 0.25f;
  v.uv[1] = -0.5f;
  return v;
}

// The accessors of a document's buffer as Python reads them, one line each.
std::vector<std::string> decoded(const GltfDocument& doc, const std::string& folder) {
  const std::string bin = folder + "/g.bin";
  // The stream is a temporary, so the file is closed at the end of the statement and complete
  // before Python opens it. The same holds for the next one.
  std::ofstream(bin, std::ios::binary)
      .write(reinterpret_cast<const char*>(doc.buffer.data()), static_cast<std::streamsize>(doc.buffer.size()));
  std::ofstream(folder + "/g.gltf") << "{\"buffers\":[{\"uri\":\"g.bin\",\"byteLength\":" << doc.buffer.size()
                                    << "}],\"bufferViews\":[" << join_gltf_list(doc.buffer_views) << "],\"accessors\":["
                                    << join_gltf_list(doc.accessors) << "]}";
  int status = 0;
  std::istringstream out(writer_tests::decode("accessors", folder + "/g.gltf", &status));
  // A failed run is recorded but doesn't stop here, so the caller still gets the lines that came
  // out.
  EXPECT_EQ(status, 0);
  std::vector<std::string> lines;
  for (std::string l; std::getline(out, l);) lines.push_back(l);
  return lines;
}

TEST(GltfBuffer, LaysOutTheWorkedExampleInThePortFrame) {
  XboxModel m;
  // Z goes from 3, 2.5 and -6 to -3, -2.5 and 6, so the bounds expected below, -3 and 6, are those
  // of the flipped points.
  m.vertices = {vertex(1, 2, 3), vertex(-4, 5, 2.5f), vertex(0.5f, -1, -6)};
  // Stored as blue, green, red, alpha; Python reads 30 20 10 40, so the writer swaps the first and
  // third bytes.
  const uint8_t bgra[4] = {10, 20, 30, 40};
  std::memcpy(m.vertices[1].colour, bgra, 4);
  // These come back in the same order; the flip doesn't reverse the triangle.
  m.indices = {2, 0, 1};
  GltfDocument doc;
  const GltfObjectGeometry g = write_gltf_object_geometry(doc, m);
  EXPECT_EQ(g.position, 0);
  EXPECT_EQ(g.normal, 1);
  EXPECT_EQ(g.colour, 2);
  EXPECT_EQ(g.texcoord, 3);
  EXPECT_EQ(g.index_view, 4);
  // A vertex takes 12, 12, 4 and 8 bytes in the four streams, so three of them put the views at 0,
  // 36, 72 and 84, and the indices at 108.
  const std::vector<std::string> views = {
      R"({"buffer":0,"byteOffset":0,"byteLength":36,"target":34962})",
      R"({"buffer":0,"byteOffset":36,"byteLength":36,"target":34962})",
      R"({"buffer":0,"byteOffset":72,"byteLength":12,"target":34962})",
      R"({"buffer":0,"byteOffset":84,"byteLength":24,"target":34962})",
      R"({"buffer":0,"byteOffset":108,"byteLength":6,"target":34963})",
  };
  EXPECT_EQ(doc.buffer_views, views);
  const std::vector<std::string> accessors = {
      R"({"bufferView":0,"byteOffset":0,"componentType":5126,"count":3,"type":"VEC3","min":[-4,-1,-3],"max":[1,5,6]})",
      R"({"bufferView":1,"byteOffset":0,"componentType":5126,"count":3,"type":"VEC3"})",
      R"({"bufferView":2,"byteOffset":0,"componentType":5121,"count":3,"type":"VEC4","normalized":true})",
      R"({"bufferView":3,"byteOffset":0,"componentType":5126,"count":3,"type":"VEC2"})",
  };
  EXPECT_EQ(doc.accessors, accessors);
  // The indices end at 114 and two zero bytes fill up to a multiple of 4, while the index view's
  // length stays 6.
  ASSERT_EQ(doc.buffer.size(), 116u);
  EXPECT_EQ(doc.buffer[114], 0);
  EXPECT_EQ(doc.buffer[115], 0);

  // The section's accessor is added apart, on the index view.
  EXPECT_EQ(write_gltf_section_indices(doc, g.index_view, 0, 1), 4);
  fixtures::DataFolder d("gltf-buffer");
  const std::vector<std::string> want = {
      "a0: 1.0 2.0 -3.0 -4.0 5.0 -2.5 0.5 -1.0 6.0",
      "a1: 0.0 0.0 -1.0 0.0 0.0 -1.0 0.0 0.0 -1.0",
      "a2: 0 0 0 0 30 20 10 40 0 0 0 0",
      "a3: 0.25 -0.5 0.25 -0.5 0.25 -0.5",
      "a4: 2 0 1",
  };
  EXPECT_EQ(decoded(doc, d.root), want);
}

TEST(GltfBuffer, FlipsZByItsSignBitAndBoundsOnlyNumbers) {
  // The low bit marks this NaN, so its bits can be followed: the flip turns 7fc00001 into
  // ffc00001.
  const float nan = std::bit_cast<float>(0x7FC00001u);
  const float inf = std::numeric_limits<float>::infinity();
  // The bounds start at 1e30 and -1e30 and move when a comparison holds. NaN fails every
  // comparison and leaves them alone. Positive infinity raises the maximum but isn't below the
  // starting minimum, and the infinite bound is then written as 0.
  struct Case {
    const char* name;
    std::vector<XboxVertex> vertices;
    const char* bounds;
    const char* positions;
  } cases[] = {
      {"-0 and NaN flip",
       {vertex(0, 0, -0.0f), vertex(1, 1, nan)},
       R"("min":[0,0,0],"max":[1,1,0])",
       "a0: 0.0 0.0 0.0 1.0 1.0 nan:ffc00001"},
      {"all NaN keeps the starting bounds",
       {vertex(nan, nan, nan)},
       R"("min":[1.00000002e+30,1.00000002e+30,1.00000002e+30],"max":[-1.00000002e+30,-1.00000002e+30,-1.00000002e+30])",
       "a0: nan:7fc00001 nan:7fc00001 nan:ffc00001"},
      {"an infinite bound is 0",
       {vertex(inf, -inf, 1)},
       R"("min":[1.00000002e+30,0,-1],"max":[0,-1.00000002e+30,-1])",
       "a0: inf -inf -1.0"},
  };
  for (const Case& c : cases) {
    XboxModel m;
    m.vertices = c.vertices;
    GltfDocument doc;
    write_gltf_object_geometry(doc, m);
    ASSERT_EQ(doc.accessors.size(), 4u) << c.name;
    EXPECT_NE(doc.accessors[0].find(c.bounds), std::string::npos) << c.name << ": " << doc.accessors[0];
    fixtures::DataFolder d("gltf-flip");
    EXPECT_EQ(decoded(doc, d.root).at(0), c.positions) << c.name;
  }
}

TEST(GltfBuffer, AddsOnlyTheStreamsAnObjectHas) {
  GltfDocument doc;
  // -1 marks a stream that wasn't written, and an empty model leaves the document untouched.
  const GltfObjectGeometry none = write_gltf_object_geometry(doc, XboxModel{});
  EXPECT_EQ(none.position, -1);
  EXPECT_EQ(none.texcoord, -1);
  EXPECT_EQ(none.index_view, -1);
  EXPECT_TRUE(doc.buffer.empty());
  EXPECT_TRUE(doc.buffer_views.empty());
  EXPECT_TRUE(doc.accessors.empty());

  XboxModel points;
  points.vertices = {vertex(1, 1, 1)};
  const GltfObjectGeometry g = write_gltf_object_geometry(doc, points);
  EXPECT_EQ(g.index_view, -1);
  EXPECT_EQ(doc.buffer_views.size(), 4u);
  EXPECT_EQ(doc.accessors.size(), 4u);
  EXPECT_EQ(doc.buffer.size(), 12u + 12 + 4 + 8);

  // The next object starts on the multiple of 4 after an odd index block
  // (72 to 78).
  XboxModel odd;
  odd.vertices = {vertex(0, 0, 0)};
  odd.indices = {0, 0, 0};
  write_gltf_object_geometry(doc, odd);
  EXPECT_EQ(doc.buffer_views.back(), R"({"buffer":0,"byteOffset":72,"byteLength":6,"target":34963})");
  // The object before has its vertices from 36 to 72 and its indices to 78, so this one starts at
  // 80. View 9 is its first, after 4 + 5 views.
  write_gltf_object_geometry(doc, points);
  EXPECT_EQ(doc.buffer_views[9], R"({"buffer":0,"byteOffset":80,"byteLength":12,"target":34962})");
}

TEST(GltfBuffer, SectionAccessorsStartAtTheirFirstTriangle) {
  GltfDocument doc;
  // View 4 isn't in this empty document; the number is taken as given. Skipping two triangles of
  // three 2-byte indices gives offset 12, and five triangles make 15 indices.
  EXPECT_EQ(write_gltf_section_indices(doc, 4, 2, 5), 0);
  EXPECT_EQ(doc.accessors[0], R"({"bufferView":4,"byteOffset":12,"componentType":5123,"count":15,"type":"SCALAR"})");
}

// Nine significant digits are enough to get a float back exactly, hence 0.100000001 for 0.1f. JSON
// has no infinity or NaN, so they become 0, while -0 keeps its sign.
TEST(GltfBuffer, WritesFloatsAsNineDigitsWithNonNumbersAsZero) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> values;
    const char* text;
  } cases[] = {
      {{0.5f, 2, -1}, "[0.5,2,-1]"},
      {{1e30f, -1e30f}, "[1.00000002e+30,-1.00000002e+30]"},
      {{inf, -inf, nan}, "[0,0,0]"},
      {{0.1f, -0.0f}, "[0.100000001,-0]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_gltf_floats(c.values.data(), static_cast<int>(c.values.size())), c.text);
  }
  EXPECT_EQ(write_gltf_float(3.25f), "3.25");
  EXPECT_EQ(write_gltf_float(nan), "0");
}

TEST(GltfBuffer, ViewsAndAccessorsWriteEveryMember) {
  GltfDocument doc;
  // A view of no bytes still gets an entry and a number.
  EXPECT_EQ(write_gltf_buffer_view(doc, 0, 0, GLTF_TARGET_INDICES), 0);
  EXPECT_EQ(write_gltf_buffer_view(doc, 8, 4, GLTF_TARGET_VERTICES), 1);
  EXPECT_EQ(doc.buffer_views[0], R"({"buffer":0,"byteOffset":0,"byteLength":0,"target":34963})");
  // The last argument goes in as it stands before the closing brace, so it must bring its own
  // leading comma.
  EXPECT_EQ(write_gltf_accessor(doc, 1, 0, GLTF_UNSIGNED_BYTE, 2, "VEC2", true, ",\"name\":\"x\""), 0);
  EXPECT_EQ(
      doc.accessors[0],
      R"({"bufferView":1,"byteOffset":0,"componentType":5121,"count":2,"type":"VEC2","normalized":true,"name":"x"})");
  EXPECT_EQ(join_gltf_list({}), "");
  // Each member gets a newline before it and commas go between, so an empty list adds nothing
  // inside its brackets.
  EXPECT_EQ(join_gltf_list({"{a}", "{b}"}), "\n{a},\n{b}");
}

}  // namespace gltf_buffer_test
