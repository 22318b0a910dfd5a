/*
 * Checks read_gltf_model from two sides: a sample model set written as glTF and read back must
 * match field by field, and small hand-written documents pin down how odd, incomplete or
 * out-of-range input is treated. Doc writes the JSON and its buffer into a data folder and calls
 * the reader, while one_primitive builds the JSON around a single mesh. The last test runs the
 * extras key search directly on text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "src/cook/plan/plan_readers.h"
#include "tests/fixtures/data_folder.h"

namespace {

ModelSet sample_set();

}  // namespace

// Has external linkage so that gltf_tools_test.cpp can use the same sample; that file repeats this
// declaration by hand, so a new signature must be changed in both.
ModelSet gltf_sample_set() { return sample_set(); }

namespace {

// Builds one full model and one empty one. Its floats are values binary floating point holds
// exactly, such as 0.25 * 3 = 0.75, so the round trip is compared without a tolerance.
ModelSet sample_set() {
  ModelSet set;
  set.asset = 17;
  set.first_slot = 40;
  SlotModel m;
  m.slot = 40;
  m.centre[0] = 1.5f;
  m.centre[2] = -2.0f;
  for (int i = 0; i < 4; ++i) {
    ModelVertex v;
    v.position[0] = static_cast<float>(i);
    v.position[1] = 0.5f * i;
    v.position[2] = -1.0f;
    v.normal[1] = 1.0f;
    v.colour[0] = static_cast<uint8_t>(60 * i);
    v.colour[3] = 128;
    v.uv[0] = 0.25f * i;
    v.uv[1] = 1.0f;
    m.vertices.push_back(v);
  }
  // Nine indices make three triangles: section a takes triangles 0 and 1, section b triangle 2.
  // The sections' ranges below must follow any change here.
  m.indices = {0, 1, 2, 2, 1, 3, 0, 2, 3};
  ModelSection a;
  // This value and layer[3] below lie above INT32_MAX, so clamping either to a signed 32-bit range
  // would show up in the comparison.
  a.flags = 0x80000005u;
  a.layer[0] = 3;
  a.layer[3] = 4000000000u;
  a.tex[0] = 0;
  a.tex[1] = -1;
  a.tex[2] = -1;
  a.tex[3] = -1;
  a.ambient = 12;
  a.power = 0.75f;
  a.first_triangle = 0;
  a.triangle_count = 2;
  a.texture = "textures/0040_t/03.png";
  a.center[0] = 1;
  a.half[2] = 2;
  ModelSection b;
  b.first_triangle = 2;
  b.triangle_count = 1;
  b.tex[0] = 5;
  m.sections = {a, b};
  ModelNode n0;
  n0.parent = -1;
  n0.translation[0] = 1;
  n0.scale[1] = 2;
  n0.euler[2] = 0.5f;
  n0.flags = 9;
  n0.first_section = 0;
  n0.section_count = 1;
  n0.opaque_count = 1;
  n0.middle_count = 0;
  n0.center[1] = 3;
  n0.half[0] = 4;
  ModelNode n1;
  n1.parent = 0;
  ModelNode n2;
  n2.parent = 1;
  n2.first_section = 1;
  n2.section_count = 1;
  m.nodes = {n0, n1, n2};
  set.models.push_back(m);
  SlotModel empty;
  empty.slot = 41;
  set.models.push_back(empty);
  return set;
}

// The ASSERT on each size guards the indexing after it. On a mismatch it returns from this helper
// only; the calling test carries on, already marked as failed.
void expect_same(const ModelSet& r, const ModelSet& s) {
  EXPECT_EQ(r.asset, s.asset);
  EXPECT_EQ(r.first_slot, s.first_slot);
  ASSERT_EQ(r.models.size(), s.models.size());
  for (size_t i = 0; i < s.models.size(); ++i) {
    SCOPED_TRACE(i);
    const SlotModel& a = r.models[i];
    const SlotModel& b = s.models[i];
    EXPECT_EQ(a.slot, b.slot);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.centre[k], b.centre[k]);
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (size_t v = 0; v < b.vertices.size(); ++v) {
      // Comparing raw bytes is stricter than == on the fields: 0.0 and -0.0 count as different.
      EXPECT_EQ(0, memcmp(&a.vertices[v], &b.vertices[v], sizeof(ModelVertex))) << "vertex " << v;
    }
    EXPECT_EQ(a.indices, b.indices);
    ASSERT_EQ(a.sections.size(), b.sections.size());
    for (size_t k = 0; k < b.sections.size(); ++k) {
      SCOPED_TRACE(k);
      const ModelSection& x = a.sections[k];
      const ModelSection& y = b.sections[k];
      EXPECT_EQ(x.flags, y.flags);
      for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(x.layer[j], y.layer[j]);
        EXPECT_EQ(x.tex[j], y.tex[j]);
      }
      EXPECT_EQ(x.ambient, y.ambient);
      EXPECT_EQ(x.power, y.power);
      EXPECT_EQ(x.first_triangle, y.first_triangle);
      EXPECT_EQ(x.triangle_count, y.triangle_count);
      EXPECT_EQ(x.texture, y.texture);
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(x.center[j], y.center[j]);
        EXPECT_EQ(x.half[j], y.half[j]);
      }
    }
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t k = 0; k < b.nodes.size(); ++k) {
      SCOPED_TRACE(k);
      const ModelNode& x = a.nodes[k];
      const ModelNode& y = b.nodes[k];
      EXPECT_EQ(x.parent, y.parent);
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(x.translation[j], y.translation[j]);
        EXPECT_EQ(x.scale[j], y.scale[j]);
        EXPECT_EQ(x.euler[j], y.euler[j]);
        EXPECT_EQ(x.center[j], y.center[j]);
        EXPECT_EQ(x.half[j], y.half[j]);
      }
      EXPECT_EQ(x.flags, y.flags);
      EXPECT_EQ(x.first_section, y.first_section);
      EXPECT_EQ(x.section_count, y.section_count);
      EXPECT_EQ(x.opaque_count, y.opaque_count);
      EXPECT_EQ(x.middle_count, y.middle_count);
    }
  }
}

TEST(GltfModel, RoundTripOfTheImportLayout) {
  fixtures::DataFolder d("gltf");
  ModelSet s = sample_set();
  fixtures::write_gltf_model(d, "models/mechs/0017_body.gltf", s);
  ModelSet r;
  r.asset = 99;
  std::string err;
  ASSERT_TRUE(read_gltf_model(d.root, "models/mechs/0017_body.gltf", r, err)) << err;
  expect_same(r, s);
}

// A hand-written document: buffer "b.bin" of the given bytes beside it.
struct Doc {
  fixtures::DataFolder d{"gltf-doc"};
  // Uses fixed file names, so each call replaces the files of the one before. A document that
  // declares m.bin must state the length passed here, since a mismatch is refused.
  bool read(const std::string& json, ModelSet& set, std::string& err, const std::string& bin = std::string(8, '\0')) {
    d.write("models/misc/m.bin", bin);
    d.write("models/misc/m.gltf", json);
    return read_gltf_model(d.root, "models/misc/m.gltf", set, err);
  }
};

// Leaves the root object open after a comma, so the caller must add another member and the closing
// brace.
const char* kHead = "{\"asset\":{\"version\":\"2.0\"},";

// Roots 0 and 5 split the nine nodes into two models: the nodes after a root, up to the next root,
// are its parts, and a parent's index is its node number minus the root's minus 1. Node 8 lands in
// the second model although node 2 is its parent, so numbering decides the model, not the
// hierarchy.
TEST(GltfModel, ScenesNodesAndExtras) {
  Doc doc;
  std::string nodes;
  for (int i = 0; i < 9; ++i) {
    std::string extras = i == 0   ? "{\"first_slot\":7,\"slot\":3,\"centre\":[1,2]}"
                         : i == 4 ? "{\"center\":[1,2,3],\"half\":[4,5,6],\"first_section\":2}"
                                  : "{}";
    nodes += std::string(i ? "," : "") + "{\"extras\":" + extras;
    if (i == 1) nodes += ",\"children\":[4]";
    if (i == 2) nodes += ",\"children\":[8]";
    if (i == 6) nodes += ",\"children\":[7]";
    // The last four numbers of a glTF matrix hold its translation, here 5, 5, 5, so a reader that
    // applied the matrix would miss the 0 expected below.
    if (i == 4) nodes += ",\"mesh\":0,\"matrix\":[1,0,0,0,0,1,0,0,0,0,1,0,5,5,5,1]";
    nodes += "}";
  }
  std::string json = std::string(kHead) +
                     "\"extras\":{\"first_slot\":40,\"asset\":17},\"scenes\":[{\"nodes\":[0,5]}],"
                     "\"nodes\":[" +
                     nodes +
                     "],"
                     "\"meshes\":[{\"primitives\":[{\"attributes\":{},\"material\":0},{\"attributes\":{}},"
                     "{\"attributes\":{}}]}],\"materials\":[{}]}";
  ModelSet r;
  std::string err;
  ASSERT_TRUE(doc.read(json, r, err)) << err;
  EXPECT_EQ(r.asset, 17);
  EXPECT_EQ(r.first_slot, 40);
  ASSERT_EQ(r.models.size(), 2u);
  EXPECT_EQ(r.models[0].slot, 3);  // not the tail of first_slot
  EXPECT_EQ(r.models[0].centre[0], 1.0f);
  EXPECT_EQ(r.models[0].centre[1], 2.0f);
  EXPECT_EQ(r.models[0].centre[2], 0.0f);
  ASSERT_EQ(r.models[0].nodes.size(), 4u);  // nodes 1 to 4
  ASSERT_EQ(r.models[1].nodes.size(), 3u);  // nodes 6 to 8
  EXPECT_EQ(r.models[0].nodes[0].parent, -1);
  EXPECT_EQ(r.models[0].nodes[3].parent, 0);   // node 4 under node 1
  EXPECT_EQ(r.models[1].nodes[1].parent, 0);   // node 7 under node 6
  EXPECT_EQ(r.models[1].nodes[2].parent, -4);  // node 8 under node 2 of another model: 2 - 5 - 1
  const ModelNode& n4 = r.models[0].nodes[3];
  EXPECT_EQ(n4.half[0], 4.0f);
  EXPECT_EQ(n4.half[2], 6.0f);
  EXPECT_EQ(n4.center[1], 2.0f);
  EXPECT_EQ(n4.translation[0], 0.0f);  // a matrix reads as the defaults
  EXPECT_EQ(n4.scale[0], 1.0f);
  EXPECT_EQ(n4.section_count, 3);
  // Node 4 starts at section 2 and its mesh has three primitives, so the list grows to 2 + 3 = 5,
  // with entries 0 and 1 as filler.
  ASSERT_EQ(r.models[0].sections.size(), 5u);
  EXPECT_EQ(r.models[0].sections[0].tex[0], 0);   // zeroed, untouched
  EXPECT_EQ(r.models[0].sections[2].tex[0], -1);  // material without extras
  EXPECT_EQ(r.models[0].sections[2].power, 0.0f);
  EXPECT_EQ(r.models[0].sections[3].tex[0], 0);  // no material
}

// One root, one part node with a mesh of one primitive.
std::string one_primitive(const std::string& buffers, const std::string& views, const std::string& accessors,
                          const std::string& primitive, const std::string& node_extras = "{}") {
  // The buffers, views and accessors are pasted in unchanged, so each must be empty or end with
  // its own comma. Node 0 is the root, so node 1 becomes nodes[0] of the model.
  return std::string(kHead) + "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{},{\"mesh\":0,\"extras\":" + node_extras +
         "}]," + buffers + views + accessors + "\"meshes\":[{\"primitives\":[" + primitive + "]}]}";
}

const std::string kBuffer = "\"buffers\":[{\"uri\":\"m.bin\",\"byteLength\":8}],";

TEST(GltfModel, AccessorsAndIndices) {
  Doc doc;
  // The explicit length of 7 keeps the zero bytes, at which a plain C string would end. As
  // little-endian shorts the first six bytes give 1, 2, 3; the last four are the colour 3, 0, 4,
  // 127.
  std::string bin = std::string("\x01\x00\x02\x00\x03\x00\x04", 7) + std::string(1, '\x7f');
  // View 0: 7 bytes of indices; view 1: one colour of four normalised bytes.
  std::string views =
      "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":7},"
      "{\"buffer\":0,\"byteOffset\":4,\"byteLength\":4}],";
  // A colour accessor that can't be used, being sparse or reaching beyond the buffer, leaves the
  // vertex at 255 in each channel. The last case starts at byte 4 + 4 = 8, the very end of the
  // buffer. An accessor that merely lacks a buffer view reads as zeros instead.
  struct Case {
    const char* name;
    const char* colour;  // accessor 1
    uint8_t expect[4];
  } cases[] = {
      {"normalised bytes",
       "{\"bufferView\":1,\"componentType\":5121,\"normalized\":true,\"count\":1,\"type\":\"VEC4\"}",
       {3, 0, 4, 127}},
      {"no buffer view reads zeros", "{\"componentType\":5126,\"count\":1,\"type\":\"VEC4\"}", {0, 0, 0, 0}},
      {"sparse is not read",
       "{\"componentType\":5126,\"count\":1,\"type\":\"VEC3\",\"sparse\":{\"count\":1,\"indices\":{\"bufferView\":0,"
       "\"componentType\":5121},\"values\":{\"bufferView\":1}}}",
       {255, 255, 255, 255}},
      {"element past the view's buffer",
       "{\"bufferView\":1,\"byteOffset\":4,\"componentType\":5126,\"count\":1,"
       "\"type\":\"VEC4\"}",
       {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Accessor 0 supplies two zero positions and so sets the vertex count. Accessor 2's offset of
    // 600 lies far beyond its 7-byte view, yet the read succeeds, because the indices are taken
    // from the view itself.
    std::string accessors = std::string("\"accessors\":[{\"componentType\":5126,\"count\":2,\"type\":\"VEC3\"},") +
                            c.colour +
                            ",{\"bufferView\":0,\"byteOffset\":600,\"componentType\":5123,\"count\":90,"
                            "\"type\":\"SCALAR\"}],";
    std::string json =
        one_primitive(kBuffer, views, accessors, "{\"attributes\":{\"POSITION\":0,\"COLOR_0\":1},\"indices\":2}");
    ModelSet r;
    std::string err;
    ASSERT_TRUE(doc.read(json, r, err, bin)) << err;
    ASSERT_EQ(r.models.size(), 1u);
    const SlotModel& m = r.models[0];
    ASSERT_EQ(m.vertices.size(), 2u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m.vertices[0].colour[k], c.expect[k]) << k;
    EXPECT_EQ(m.indices, (std::vector<uint16_t>{1, 2, 3}));  // 7 bytes: 3 indices
    ASSERT_EQ(m.sections.size(), 1u);
    // 600 bytes / 2 per index / 3 per triangle = 100, and 90 indices / 3 = 30; neither is cut down
    // to the three indices present.
    EXPECT_EQ(m.sections[0].first_triangle, 100);
    EXPECT_EQ(m.sections[0].triangle_count, 30);
  }
}

TEST(GltfModel, ThreeComponentColour) {
  Doc doc;
  float c[3] = {0.5f, 1.0f, 2.0f};
  std::string bin(reinterpret_cast<const char*>(c), 12);
  std::string json = one_primitive("\"buffers\":[{\"uri\":\"m.bin\",\"byteLength\":12}],",
                                   "\"bufferViews\":[{\"buffer\":0,\"byteLength\":12}],",
                                   "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":1,\"type\":"
                                   "\"VEC3\"}],",
                                   "{\"attributes\":{\"POSITION\":0,\"COLOR_0\":0}}");
  ModelSet r;
  std::string err;
  ASSERT_TRUE(doc.read(json, r, err, bin)) << err;
  const ModelVertex& v = r.models.at(0).vertices.at(0);
  EXPECT_EQ(v.colour[0], 128);
  EXPECT_EQ(v.colour[1], 255);
  EXPECT_EQ(v.colour[2], 255);
  EXPECT_EQ(v.colour[3], 255);
  EXPECT_EQ(v.position[0], 0.5f);
}

// Extras that don't fit their fields must not stop the read, but a vertex count of 2147483647
// must, even with no buffer behind it.
TEST(GltfModel, HostileNumbersAreBounded) {
  Doc doc;
  struct Case {
    const char* name;
    const char* node_extras;
    const char* accessors;
    bool ok;
  } cases[] = {
      {"huge section index", "{\"first_section\":1e12}", "", true},
      {"negative section index", "{\"first_section\":-5}", "", true},
      {"section index past 32 bits", "{\"first_section\":4294967296}", "", true},
      {"huge vertex count", "{}", "\"accessors\":[{\"componentType\":5126,\"count\":2147483647,\"type\":\"VEC3\"}],",
       false},
      {"huge floats", "{\"center\":[1e300,-1e300,1e39],\"flags\":-1,\"opaque_count\":1e300}", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string prim = std::string(c.accessors).empty() ? "{\"attributes\":{}}" : "{\"attributes\":{\"POSITION\":0}}";
    std::string json = one_primitive("", "", c.accessors, prim, c.node_extras);
    ModelSet r;
    std::string err;
    EXPECT_EQ(doc.read(json, r, err), c.ok) << err;
    if (c.ok) {
      ASSERT_EQ(r.models.size(), 1u);
      // The mesh has one primitive, so a bad first_section may drop it or place it, but must not
      // make the list grow to reach the index.
      EXPECT_LE(r.models[0].sections.size(), 1u);
    }
  }
  {
    // Such a node places no section but still gives the model its vertices.
    ModelSet r;
    std::string err;
    ASSERT_TRUE(
        doc.read(one_primitive("", "", "\"accessors\":[{\"componentType\":5126,\"count\":2,\"type\":\"VEC3\"}],",
                               "{\"attributes\":{\"POSITION\":0}}", "{\"first_section\":-3}"),
                 r, err))
        << err;
    EXPECT_TRUE(r.models.at(0).sections.empty());
    EXPECT_EQ(r.models.at(0).vertices.size(), 2u);
  }
  ModelSet r;
  std::string err;
  // Counts saturate at the ends of the int32_t range, while flags is unsigned and keeps 4294967295
  // whole.
  ASSERT_TRUE(doc.read(one_primitive("", "", "", "{\"attributes\":{}}",
                                     "{\"opaque_count\":1e300,\"middle_count\":-1e300,\"flags\":4294967295}"),
                       r, err));
  EXPECT_EQ(r.models[0].nodes[0].opaque_count, INT32_MAX);
  EXPECT_EQ(r.models[0].nodes[0].middle_count, INT32_MIN);
  EXPECT_EQ(r.models[0].nodes[0].flags, 0xFFFFFFFFu);
}

// Each refusal gives the same message, which names the .gltf file even when its buffer is the
// cause.
TEST(GltfModel, Failures) {
  Doc doc;
  std::string outside = doc.d.root + "/../outside.bin";
  struct Case {
    const char* name;
    std::string json;
  } cases[] = {
      {"not json", "{\"asset\":"},
      {"not glTF", "[1,2,3]"},
      {"absolute buffer", std::string(kHead) + "\"buffers\":[{\"uri\":\"/etc/hostname\",\"byteLength\":8}]}"},
      {"buffer climbing out", std::string(kHead) + "\"buffers\":[{\"uri\":\"../../../x.bin\",\"byteLength\":8}]}"},
      {"encoded climb",
       std::string(kHead) + "\"buffers\":[{\"uri\":\"%2e%2e/%2e%2e/%2e%2e/x.bin\",\"byteLength\":8}]}"},
      {"buffer of another length", std::string(kHead) + "\"buffers\":[{\"uri\":\"m.bin\",\"byteLength\":9}]}"},
      {"missing buffer", std::string(kHead) + "\"buffers\":[{\"uri\":\"none.bin\",\"byteLength\":8}]}"},
      {"root out of range", std::string(kHead) + "\"scenes\":[{\"nodes\":[3]}],\"nodes\":[{}]}"},
      {"deep nesting", std::string(kHead) + "\"extras\":" + std::string(5000, '[') + std::string(5000, ']') + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSet r;
    // The preset values show that a failed read leaves the set alone and replaces old error text
    // instead of adding to it.
    r.asset = 5;
    std::string err = "old";
    EXPECT_FALSE(doc.read(c.json, r, err));
    EXPECT_EQ(err, "can't read " + doc.d.path("models/misc/m.gltf"));
    EXPECT_EQ(r.asset, 5);
  }
  ModelSet r;
  std::string err;
  EXPECT_FALSE(read_gltf_model(doc.d.root, "models/none.gltf", r, err));
  EXPECT_EQ(err, "can't read " + doc.d.path("models/none.gltf"));
  // A buffer one folder up, still inside the data folder, is fine.
  doc.d.write("models/shared.bin", std::string(8, '\0'));
  // Buffer paths start from the document's folder, models/misc, so one step up reaches models; the
  // three steps in the cases above would leave the data folder.
  EXPECT_TRUE(doc.read(std::string(kHead) + "\"buffers\":[{\"uri\":\"../shared.bin\",\"byteLength\":8}]}", r, err))
      << err;
  EXPECT_TRUE(r.models.empty());
}

// A missing key yields the caller's fallback, but a key whose value isn't a number yields 0. The
// array form takes no fallback: elements the text doesn't supply are set to 0, which the preset
// nines make visible.
TEST(GltfModel, ExtrasKeySearch) {
  std::string t = "{\"first_slot\":7,\"center\":[1,2,3],\"half\":[4,5,6],\"slot\":3}";
  EXPECT_EQ(pack_gltf_extra_number(t, "slot", -1), 3.0);
  EXPECT_EQ(pack_gltf_extra_number(t, "none", -1), -1.0);
  EXPECT_EQ(pack_gltf_extra_number("{\"a\":\"x\"}", "a", -1), 0.0);
  double h[3] = {9, 9, 9};
  pack_gltf_extra_numbers(t, "half", h, 3);
  EXPECT_EQ(h[0], 4.0);
  EXPECT_EQ(h[2], 6.0);
  double c[3] = {9, 9, 9};
  pack_gltf_extra_numbers("{\"c\":[1,2]}", "c", c, 3);
  EXPECT_EQ(c[1], 2.0);
  EXPECT_EQ(c[2], 0.0);
  double d[3] = {9, 9, 9};
  pack_gltf_extra_numbers("{\"c\":[", "c", d, 3);  // runs off the end safely
  EXPECT_EQ(d[2], 0.0);
  pack_gltf_extra_numbers(t, "missing", d, 3);
  EXPECT_EQ(d[0], 0.0);
}

}  // namespace
