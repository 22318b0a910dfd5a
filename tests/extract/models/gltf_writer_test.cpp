// The glTF model writer on synthetic console sets: every file passes the
// Khronos validator, the pack cook's reader gets back what the console set
// holds, and the document keeps the members, order and numbering the cook
// and other glTF readers rely on.
#include "tools/extract/models/gltf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "src/cook/plan/plan_readers.h"
#include "tests/extract/models/writer_test_tools.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/model_set_bytes.h"

namespace gltf_writer_test {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Bits of a section's flags. The cases below tie them to the material: kMask gives alphaMode MASK
// and wins over kBlend, kUnlit adds the unlit extension, and kDoubleSided sets doubleSided.
constexpr uint32_t kUnlit = 0x100, kBlend = 0x200, kDoubleSided = 0x800, kMask = 0x4000;
// Bits of a section's first layer word. The repeat and mirror bits choose the sampler's wrap mode
// separately for S and T, and with neither bit an axis clamps. kLayerBlend asks for blending just
// as the kBlend flag does.
constexpr uint32_t kLayerMirrorS = 0x4, kLayerMirrorT = 0x8, kLayerRepeatS = 0x10, kLayerRepeatT = 0x20,
                   kLayerBlend = 0x40;

// The normal (0, 0.6, 0.8) has unit length, as glTF requires, and a z part whose sign change
// shows. The first and third colour bytes differ (10 or 11 against 30), so a missed swap of the
// two is caught.
XboxVertex vertex(float x, float y, float z) {
  XboxVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.normal[1] = 0.6f;
  v.normal[2] = 0.8f;
  v.colour[0] = static_cast<uint8_t>(10 + x);
  v.colour[1] = 20;
  v.colour[2] = 30;
  v.colour[3] = 255;
  v.uv[0] = 0.5f * x;
  v.uv[1] = y;
  return v;
}

// Fills the record with values that expose a lost or converted field: 4000000000 does not fit a
// signed 32-bit integer, tex[3] differs from its neighbours, and center[2] is nonzero so its
// negation is visible. A slot of -1 means no picture.
XboxModelSection section(uint32_t first, uint32_t count, int32_t slot = -1, uint32_t flags = 0, uint32_t layer = 0) {
  XboxModelSection s;
  s.flags = flags;
  s.layer[0] = layer;
  s.layer[2] = 4000000000u;
  s.tex[0] = slot;
  s.tex[3] = 9;
  s.ambient = 0x808080;
  s.power = 12.5f;
  s.first_triangle = first;
  s.triangle_count = count;
  s.center[0] = 1;
  s.center[2] = 2;
  s.half[1] = 0.25f;
  return s;
}

// The three angles differ in size and sign, so swapping two of them or negating the wrong one
// fails the comparison. The negative middle_count shows that counts travel as signed numbers. A
// parent of -1 hangs the part from its object.
XboxModelNode node(int32_t first, int32_t count, int32_t parent = -1) {
  XboxModelNode n;
  n.flags = 0x30;
  n.first_section = first;
  n.section_count = count;
  n.opaque_count = count;
  n.middle_count = -2;
  n.parent = parent;
  n.translation[0] = 1;
  n.translation[2] = 3;
  n.euler[0] = 0.5f;
  n.euler[1] = -0.25f;
  n.euler[2] = 1.5f;
  n.scale[1] = 2;
  n.center[2] = -4;
  n.half[0] = 0.5f;
  return n;
}

// Four vertices, two triangles and `sections` sections splitting them, each
// section drawn by node 0 (which draws them all).
XboxModel object(std::vector<XboxModelSection> sections) {
  XboxModel m;
  m.flags = 0x1;
  m.centre[0] = 2;
  m.centre[2] = 5;
  m.vertices = {vertex(0, 0, 0), vertex(1, 0, 1), vertex(0, 1, 2), vertex(1, 1, -3)};
  m.indices = {0, 1, 2, 2, 1, 3};
  m.sections = std::move(sections);
  // The count comes from m.sections because the parameter was moved from just above and its size
  // can no longer be relied on.
  m.nodes = {node(0, static_cast<int32_t>(m.sections.size()))};
  return m;
}

// Two sections of one triangle each with identical state, so they can share a texture while still
// getting a material each.
XboxModel drawn_object(int32_t slot = -1, uint32_t flags = 0, uint32_t layer = 0) {
  return object({section(0, 1, slot, flags, layer), section(1, 1, slot, flags, layer)});
}

// The folder is relative to the .gltf: from models/misc, two steps up reach the data root, and the
// reader then reports textures/0023_set. Picture slots 0 to count - 1 exist. With first_slot 4,
// object 2 lands in slot 6.
GltfModelInfo textured(int32_t count, bool part_colour = false) {
  GltfModelInfo info;
  info.asset = 23;
  info.first_slot = 4;
  info.texture_folder = "../../textures/0023_set";
  info.texture_count = count;
  info.part_colour = part_colour;
  return info;
}

// One written model seen three ways: the raw text for checks on member order and number spelling,
// the parsed document for checks on values, and the cook reader's result for the round trip.
struct Written {
  json doc;
  std::string text;
  ModelSet read;
  std::string read_error;
  bool read_ok = false;
};

Written write_and_read(const fixtures::DataFolder& d, const std::string& rel, const XboxModelSet& set,
                       const GltfModelInfo& info) {
  // The writer does not create folders itself, as SaysWhichModelItCouldNotWrite shows, so the
  // parent has to exist before the call.
  fs::create_directories(fs::path(d.path(rel)).parent_path());
  std::string error;
  // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns a
  // value. A failed write is recorded and the function still goes on to read.
  EXPECT_TRUE(write_gltf_model(d.path(rel), set, info, error)) << error;
  Written w;
  std::ifstream in(d.path(rel), std::ios::binary);
  w.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // With exceptions turned off, text that is not JSON yields a discarded value instead of a throw.
  // A caller that indexes the document has to test is_discarded first.
  w.doc = json::parse(w.text, nullptr, false);
  w.read_ok = read_gltf_model(d.root, rel, w.read, w.read_error);
  return w;
}

// What the cook's reader should make of the console set.
void expect_reads_back(const XboxModelSet& set, const GltfModelInfo& info, const Written& w) {
  // A fatal assertion leaves just this helper, so the calling test carries on with its next case.
  ASSERT_TRUE(w.read_ok) << w.read_error;
  const ModelSet& got = w.read;
  EXPECT_EQ(got.asset, info.asset);
  EXPECT_EQ(got.first_slot, info.first_slot);
  ASSERT_EQ(got.models.size(), set.models.size());
  for (size_t i = 0; i < set.models.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "object " << i);
    const XboxModel& x = set.models[i];
    const SlotModel& m = got.models[i];
    // Slots are consecutive from first_slot: 4 gives 4, 5, 6 for three objects. A negative
    // first_slot means the set has no slots, and each object then reads back as -1.
    EXPECT_EQ(m.slot, info.first_slot >= 0 ? info.first_slot + static_cast<int32_t>(i) : -1);
    EXPECT_EQ(m.centre[0], x.centre[0]);
    // The file's frame is the console's with z negated, so z of positions, normals, centres and
    // translations changes sign while x and y pass through.
    EXPECT_EQ(m.centre[2], -x.centre[2]);
    ASSERT_EQ(m.nodes.size(), x.nodes.size());
    // Marks the sections that some node places. The reader fills a section through the node that
    // draws it, so the others have nothing to compare.
    std::vector<bool> drawn(x.sections.size());
    bool any_mesh = false;
    for (size_t k = 0; k < x.nodes.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "node " << k);
      const XboxModelNode& xn = x.nodes[k];
      const ModelNode& n = m.nodes[k];
      // A parent index outside the object's own node list counts as none: parent 5 among three
      // nodes reads back as -1.
      const bool in_object = xn.parent >= 0 && static_cast<size_t>(xn.parent) < x.nodes.size();
      EXPECT_EQ(n.parent, in_object ? xn.parent : -1);
      EXPECT_EQ(n.flags, xn.flags);
      EXPECT_EQ(n.first_section, xn.first_section);
      EXPECT_EQ(n.opaque_count, xn.opaque_count);
      EXPECT_EQ(n.middle_count, xn.middle_count);
      // Mirroring z reverses the sense of turns about x and y but leaves turns about z alone,
      // hence two negated angles and one kept.
      const float euler[3] = {-xn.euler[0], -xn.euler[1], xn.euler[2]};
      // Applied to translation and center. The half extents and scale are sizes along an axis, so
      // mirroring leaves them unchanged.
      const float port[3] = {1, 1, -1};
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(n.euler[c], euler[c]);
        EXPECT_EQ(n.translation[c], port[c] * xn.translation[c]);
        EXPECT_EQ(n.center[c], port[c] * xn.center[c]);
        EXPECT_EQ(n.half[c], xn.half[c]);
        EXPECT_EQ(n.scale[c], xn.scale[c]);
      }
      // Clips the node's range to the object's sections, in 64 bits so that the sum can't
      // overflow. With four sections, first 1 and count 0x7FFFFFFF end at 2147483648, clipped to
      // 4, which leaves three sections. First -2 and count 3 end at 1 and start at 0, which leaves
      // one.
      int64_t first = std::max<int64_t>(xn.first_section, 0);
      int64_t end = std::min<int64_t>(int64_t{xn.first_section} + xn.section_count, x.sections.size());
      // Without vertices there is nothing for a primitive to refer to, so the node places no
      // sections whatever its range. A first section past the end makes end no greater than first
      // and also gives 0.
      int32_t placed = !x.vertices.empty() && end > first ? static_cast<int32_t>(end - first) : 0;
      EXPECT_EQ(n.section_count, placed);
      // The reader places a part's sections only from a first section of 0 on.
      if (xn.first_section >= 0) {
        for (int64_t s = first; s < first + placed; ++s) drawn[static_cast<size_t>(s)] = true;
      }
      any_mesh = any_mesh || placed > 0;
    }
    for (size_t j = 0; j < x.sections.size(); ++j) {
      if (!drawn[j]) continue;
      SCOPED_TRACE(testing::Message() << "section " << j);
      // The reader's list may be shorter than the console's when trailing sections are not drawn,
      // so the index is tested before it is used.
      ASSERT_LT(j, m.sections.size());
      const XboxModelSection& xs = x.sections[j];
      const ModelSection& s = m.sections[j];
      // A section without triangles gets no index accessor, and the reader then has nowhere to
      // take a first triangle from, so both numbers read back as 0.
      const bool indexed = !x.indices.empty() && xs.triangle_count;
      EXPECT_EQ(s.first_triangle, indexed ? static_cast<int32_t>(xs.first_triangle) : 0);
      EXPECT_EQ(s.triangle_count, indexed ? static_cast<int32_t>(xs.triangle_count) : 0);
      EXPECT_EQ(s.flags, xs.flags);
      EXPECT_EQ(s.ambient, static_cast<int32_t>(xs.ambient));
      EXPECT_EQ(s.power, xs.power);
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(s.layer[c], xs.layer[c]);
        EXPECT_EQ(s.tex[c], xs.tex[c]);
      }
      EXPECT_EQ(s.center[2], -xs.center[2]);
      EXPECT_EQ(s.half[1], xs.half[1]);
      // With part_colour set, the section's own slot is ignored and picture 0 is used, even where
      // the slot is -1 or beyond the count. The raw tex values still have to survive, as checked
      // above.
      const int32_t slot = info.part_colour ? 0 : xs.tex[0];
      std::string texture;
      // The upper bound is exclusive: with three pictures, slot 2 gives 02.png and slot 3 gives
      // none. In the untextured cases the folder is empty and the expected path stays empty too.
      if (!info.texture_folder.empty() && slot >= 0 && slot < info.texture_count) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.png", slot);
        // The reader resolves the URI against the model's folder, so the result is relative to the
        // data root and has lost its leading steps up. The literal folder matches textured(), the
        // source of all textured cases that reach this helper.
        texture = "textures/0023_set/" + std::string(name);
      }
      EXPECT_EQ(s.texture, texture);
    }
    // Vertices reach the reader through a primitive's attributes, so an object without a mesh has
    // none to compare.
    if (!any_mesh) continue;
    ASSERT_EQ(m.vertices.size(), x.vertices.size());
    for (size_t v = 0; v < x.vertices.size(); ++v) {
      EXPECT_EQ(m.vertices[v].position[2], -x.vertices[v].position[2]);
      EXPECT_EQ(m.vertices[v].normal[2], -x.vertices[v].normal[2]);
      // The console stores blue first and glTF wants red first, so bytes 0 and 2 trade places.
      EXPECT_EQ(m.vertices[v].colour[0], x.vertices[v].colour[2]);
      EXPECT_EQ(m.vertices[v].colour[2], x.vertices[v].colour[0]);
      EXPECT_EQ(m.vertices[v].uv[0], x.vertices[v].uv[0]);
    }
    // If each section has zero triangles, no index accessor leads to the index list, so it can't
    // be compared.
    if (std::any_of(x.sections.begin(), x.sections.end(), [](auto& s) { return s.triangle_count != 0; })) {
      EXPECT_EQ(m.indices, x.indices);
    }
  }
}

// Tests for the member first because operator[] on a const json must not be given a missing key.
// An absent array therefore counts as 0 elements.
size_t count(const json& doc, const char* array) { return doc.contains(array) ? doc[array].size() : 0; }

// A set with its settings and the checks peculiar to it. The general round trip in
// expect_reads_back runs for each case as well, so check covers just what the document itself must
// say.
struct Case {
  const char* name;
  XboxModelSet set;
  GltfModelInfo info;
  std::function<void(const Written&)> check;
};

// Names become file names, with spaces turned into underscores, so they have to stay distinct and
// free of characters a quoted shell path can't hold.
std::vector<Case> synthetic_sets() {
  std::vector<Case> cases;
  cases.push_back({"mask", {{drawn_object(0, kMask)}}, textured(1), [](const Written& w) {
                     EXPECT_EQ(w.doc["materials"][0]["alphaMode"], "MASK");
                     EXPECT_EQ(w.doc["materials"][0]["alphaCutoff"], 0.5);
                   }});
  cases.push_back({"blend by flag or by layer",
                   {{object({section(0, 1, 0, kBlend), section(1, 1, 0, 0, kLayerBlend), section(0, 2, 0)})}},
                   textured(1),
                   [](const Written& w) {
                     EXPECT_EQ(w.doc["materials"][0]["alphaMode"], "BLEND");
                     EXPECT_EQ(w.doc["materials"][1]["alphaMode"], "BLEND");
                     // The third section asks for no blending. glTF's default alphaMode is OPAQUE,
                     // so the member is left out rather than written.
                     EXPECT_FALSE(w.doc["materials"][2].contains("alphaMode"));
                     EXPECT_FALSE(w.doc["materials"][0].contains("alphaCutoff"));
                   }});
  cases.push_back(
      {"mask with the blend bits", {{drawn_object(0, kMask | kBlend, kLayerBlend)}}, textured(1), [](const Written& w) {
         // Material 1 is checked, but both sections have the same state: the mask bit outranks the
         // blend flag and the layer's blend bit together.
         EXPECT_EQ(w.doc["materials"][1]["alphaMode"], "MASK");
       }});
  cases.push_back(
      {"unlit and double-sided", {{drawn_object(-1, kUnlit | kDoubleSided)}}, GltfModelInfo{}, [](const Written& w) {
         EXPECT_EQ(w.doc["extensionsUsed"], json::array({"KHR_materials_unlit"}));
         EXPECT_EQ(w.doc["materials"][0]["extensions"], json::parse(R"({"KHR_materials_unlit":{}})"));
         EXPECT_EQ(w.doc["materials"][0]["doubleSided"], true);
         // No texture set: no pictures at all.
         EXPECT_FALSE(w.doc.contains("images"));
         EXPECT_FALSE(w.doc.contains("samplers"));
         EXPECT_FALSE(w.doc.contains("textures"));
         EXPECT_FALSE(w.doc["materials"][0]["pbrMetallicRoughness"].contains("baseColorTexture"));
       }});
  {
    // Sections no part draws: their materials are made but not written,
    // though the unlit one still declares its extension.
    XboxModel m = drawn_object(0, kUnlit);
    m.nodes = {node(0, 0), node(0, 0, 0)};
    cases.push_back({"unlit without meshes", {{m}}, textured(1), [](const Written& w) {
                       EXPECT_EQ(w.doc["extensionsUsed"], json::array({"KHR_materials_unlit"}));
                       EXPECT_FALSE(w.doc.contains("meshes"));
                       EXPECT_FALSE(w.doc.contains("materials"));
                       // Four vertex attribute accessors, plus one index accessor for each of the
                       // two sections.
                       EXPECT_EQ(count(w.doc, "accessors"), 6u);  // the sections' index accessors too
                     }});
  }
  cases.push_back({"part colour takes picture 0",
                   {{object({section(0, 1, -1), section(1, 1, 7)})}},
                   textured(1, true),
                   [](const Written& w) {
                     ASSERT_EQ(count(w.doc, "images"), 1u);
                     // Searched in the raw text because the parsed json sorts its members and
                     // loses their order. The two closing braces show that part_colour is the last
                     // member of extras and extras the last member of the material.
                     EXPECT_NE(w.text.find(R"(,"part_colour":true}})"), std::string::npos);
                     EXPECT_EQ(w.doc["images"][0]["uri"], "../../textures/0023_set/00.png");
                     for (const json& mat : w.doc["materials"]) {
                       EXPECT_EQ(mat["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0);
                       EXPECT_EQ(mat["extras"]["part_colour"], true);
                     }
                   }});
  cases.push_back({"slots at the texture count and one below",
                   {{object({section(0, 1, 3), section(1, 1, 2)})}},
                   textured(3),
                   [](const Written& w) {
                     EXPECT_FALSE(w.doc["materials"][0]["pbrMetallicRoughness"].contains("baseColorTexture"));
                     // Textures are numbered in order of first use, not by slot: slot 2 is the
                     // first one that resolves, so it becomes texture 0 and its picture image 0.
                     EXPECT_EQ(w.doc["materials"][1]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0);
                     EXPECT_EQ(w.doc["images"][0]["uri"], "../../textures/0023_set/02.png");
                     EXPECT_FALSE(w.doc["materials"][0]["extras"].contains("part_colour"));
                   }});
  cases.push_back(
      {"shared and split samplers",
       {{object({section(0, 1, 1, 0, kLayerRepeatS | kLayerMirrorT), section(1, 1, 1, 0, kLayerRepeatS | kLayerMirrorT),
                 section(0, 2, 1, 0, kLayerMirrorS | kLayerRepeatT), section(0, 1, 0)})}},
       textured(2),
       [](const Written& w) {
         // 10497 is repeat, 33648 mirrored repeat and 33071 clamp to edge, with linear filtering
         // throughout. The samplers follow first use: repeat S with mirror T, then the reverse,
         // then no wrap bits at all.
         const json samplers = json::parse(R"([{"magFilter":9729,"minFilter":9987,"wrapS":10497,"wrapT":33648},
                                              {"magFilter":9729,"minFilter":9987,"wrapS":33648,"wrapT":10497},
                                              {"magFilter":9729,"minFilter":9987,"wrapS":33071,"wrapT":33071}])");
         EXPECT_EQ(w.doc["samplers"], samplers);
         EXPECT_EQ(w.doc["textures"], json::parse(R"([{"source":0,"sampler":0},{"source":1,"sampler":1},
                                                        {"source":2,"sampler":2}])"));
         // Each pairing of slot and sampler gets its own texture and its own image entry. Slot 1
         // is used with two samplers, so its picture is listed twice with the same URI.
         EXPECT_EQ(w.doc["images"][0], w.doc["images"][1]);
         EXPECT_EQ(w.doc["images"][2]["uri"], "../../textures/0023_set/00.png");
         std::vector<int> used;
         for (const json& mat : w.doc["materials"])
           used.push_back(mat["pbrMetallicRoughness"]["baseColorTexture"]["index"]);
         // The first two sections agree in slot and wrap modes and share texture 0. The third
         // changes the wrap modes and the fourth the slot, so each gets a new one.
         EXPECT_EQ(used, (std::vector<int>{0, 0, 1, 2}));
       }});
  {
    // Parent 5 of three parts hangs from nothing; -1 hangs from the object.
    XboxModel m = drawn_object();
    // Document nodes count an object and then its parts: object 0 is node 0 with parts 1 to 3, and
    // the second object is node 4 with parts 5 and 6. The part with parent 5 is still written as
    // node 3, but no children list or scene names it.
    m.nodes = {node(0, 1), node(1, 1, 0), node(0, 2, 5)};
    XboxModel second = drawn_object();
    // Here the child comes before its parent, so node 4 leads to 6 and 6 leads back to 5. Children
    // lists can't rely on parents being stored first.
    second.nodes = {node(0, 1, 1), node(1, 1)};
    cases.push_back({"parents 5 and -1", {{m, second}}, GltfModelInfo{}, [](const Written& w) {
                       EXPECT_EQ(w.doc["scenes"][0]["nodes"], json::array({0, 4}));
                       EXPECT_EQ(w.doc["nodes"][0]["children"], json::array({1}));
                       EXPECT_EQ(w.doc["nodes"][1]["children"], json::array({2}));
                       EXPECT_FALSE(w.doc["nodes"][3].contains("children"));
                       EXPECT_EQ(w.doc["nodes"][4]["children"], json::array({6}));
                       EXPECT_EQ(w.doc["nodes"][6]["children"], json::array({5}));
                       EXPECT_EQ(w.doc["nodes"][0]["name"], "object0");
                       EXPECT_EQ(w.doc["nodes"][4]["extras"]["slot"], -1);
                       EXPECT_EQ(w.doc["nodes"][6]["name"], "node1");
                       // Meshes are numbered through the whole set: the first object's three parts
                       // take 0 to 2 and the second object's take 3 and 4.
                       EXPECT_EQ(w.doc["nodes"][6]["mesh"], 4);
                     }});
  }
  {
    // Sections 2 and 3 of four, and a node whose sections the object lacks.
    XboxModel m = object({section(0, 1), section(1, 1), section(0, 2), section(0, 0)});
    // The four nodes place sections 2 and 3, none, section 0, and sections 1 to 3. The second gets
    // no mesh, so the third node's mesh is number 1, which is why the mesh names carry the node
    // index.
    m.nodes = {node(2, 3), node(4, 2), node(-2, 3), node(1, 0x7FFFFFFF)};
    cases.push_back({"sections out of range", {{m}}, GltfModelInfo{}, [](const Written& w) {
                       ASSERT_EQ(count(w.doc, "meshes"), 3u);
                       EXPECT_EQ(w.doc["meshes"][0]["name"], "object0_node0");
                       EXPECT_EQ(w.doc["meshes"][0]["primitives"].size(), 2u);
                       EXPECT_EQ(w.doc["meshes"][0]["primitives"][0]["material"], 2);
                       EXPECT_FALSE(w.doc["nodes"][2].contains("mesh"));
                       EXPECT_EQ(w.doc["meshes"][1]["name"], "object0_node2");
                       EXPECT_EQ(w.doc["meshes"][1]["primitives"].size(), 1u);
                       EXPECT_EQ(w.doc["meshes"][2]["primitives"].size(), 3u);
                       // Section 3 draws no triangles: no index accessor.
                       EXPECT_FALSE(w.doc["meshes"][2]["primitives"][2].contains("indices"));
                       // One material for each section, in section order, whether shared by
                       // several meshes or not. That is why a primitive's material number equals
                       // its section number here.
                       EXPECT_EQ(count(w.doc, "materials"), 4u);
                     }});
  }
  {
    // An object without vertices but with sections: its parts get no mesh;
    // every other element keeps its number.
    XboxModel empty;
    empty.sections = {section(0, 0, 0), section(0, 0, 1, kUnlit)};
    empty.nodes = {node(0, 2), node(1, 1, 0)};
    cases.push_back(
        {"an object without vertices", {{drawn_object(1), empty, drawn_object(0)}}, textured(2), [](const Written& w) {
           ASSERT_EQ(count(w.doc, "meshes"), 2u);
           EXPECT_EQ(w.doc["meshes"][1]["name"], "object2_node0");
           // Materials 0 and 1 belong to object 0, and 2 and 3 to the object without vertices, so
           // object 2 starts at 4.
           EXPECT_EQ(w.doc["meshes"][1]["primitives"][0]["material"], 4);
           // Object 0 uses accessors 0 to 5: four attributes and two index ranges. The middle
           // object adds none, so the next position accessor is 6.
           EXPECT_EQ(w.doc["meshes"][1]["primitives"][0]["attributes"]["POSITION"], 6);
           EXPECT_EQ(count(w.doc, "materials"), 6u);
           EXPECT_EQ(w.doc["materials"][2]["name"], "object1_section0");
           EXPECT_FALSE(w.doc["nodes"][3].contains("mesh"));
           EXPECT_FALSE(w.doc["nodes"][4].contains("mesh"));
           EXPECT_EQ(w.doc["nodes"][6]["mesh"], 1);
           EXPECT_EQ(w.doc["nodes"][5]["name"], "object2 slot6");
           // Its pictures were still looked up, in order of use.
           EXPECT_EQ(count(w.doc, "images"), 2u);
           EXPECT_EQ(w.doc["extensionsUsed"], json::array({"KHR_materials_unlit"}));
         }});
  }
  {
    // Nothing to draw in the whole set: glTF has no empty buffer, so the
    // document names none.
    XboxModel bare;
    bare.centre[2] = 1;
    bare.sections = {section(0, 0)};
    bare.nodes = {node(0, 1), node(0, 0, 0)};
    cases.push_back({"a set without vertices", {{bare, XboxModel{}}}, textured(1), [](const Written& w) {
                       EXPECT_FALSE(w.doc.contains("buffers"));
                       EXPECT_FALSE(w.doc.contains("meshes"));
                       // The first object is node 0 with parts 1 and 2, so the completely empty
                       // second object is node 3. It still gets its node, since the reader needs
                       // one for each object to keep the slots in step.
                       EXPECT_EQ(w.doc["scenes"][0]["nodes"], json::array({0, 3}));
                     }});
  }
  return cases;
}

TEST(GltfWriter, SyntheticSetsValidateAndReadBack) {
  fixtures::DataFolder d("gltf-writer");
  std::string files;
  for (const Case& c : synthetic_sets()) {
    SCOPED_TRACE(c.name);
    std::string rel = "models/misc/" + std::string(c.name) + ".gltf";
    for (char& ch : rel) ch = ch == ' ' ? '_' : ch;
    Written w = write_and_read(d, rel, c.set, c.info);
    // The checks below index into the document, which is meaningless for a discarded value, so the
    // whole test stops here.
    ASSERT_FALSE(w.doc.is_discarded()) << w.text;
    c.check(w);
    expect_reads_back(c.set, c.info, w);
    files += " '" + d.path(rel) + "'";
  }
  int status = 0;
  // The validator gets the files of all cases in a single run, after the loop, while the data
  // folder still exists.
  const std::string report = writer_tests::validate_gltf(files, &status);
  EXPECT_EQ(status, 0) << report;
}

// The document's lines and members in their order, on the smallest model
// that has every kind of element.
TEST(GltfWriter, WritesTheDocumentLineByLine) {
  XboxModel m;
  m.centre[1] = 0.5f;
  m.vertices = {vertex(0, 0, 0), vertex(1, 0, 1), vertex(0, 1, 2)};
  m.indices = {0, 1, 2};
  m.sections = {section(0, 1, 0, kDoubleSided, kLayerRepeatS)};
  // A default node rather than node(), so the expected text also pins how zeros, the unit scale
  // and negated zeros are written.
  XboxModelNode n;
  n.section_count = 1;
  n.translation[2] = 2;
  m.nodes = {n};
  GltfModelInfo info;
  info.asset = 7;
  info.first_slot = 2;
  info.texture_folder = "../../textures/t";
  info.texture_count = 1;
  fixtures::DataFolder d("gltf-text");
  Written w = write_and_read(d, "models/misc/m.gltf", XboxModelSet{{m}}, info);
  // The three vertices need 36 bytes of positions, 36 of normals, 12 of colours and 24 of texture
  // coordinates, so the indices start at 108. Three 16-bit indices end at 114, and padding to a
  // multiple of four gives 116. The position bounds are taken after z is negated: 0, 1 and 2
  // become -0, -1 and -2, so the maximum is written as -0.
  const std::string want =
      R"doc({"asset":{"version":"2.0","generator":"kg_extract (kestrelgrind tools/extract)"},
"extras":{"asset":7,"first_slot":2,"frame":"original D3D with z negated"},
"scene":0,"scenes":[{"nodes":[0]}],
"buffers":[{"uri":"m.bin","byteLength":116}],
"bufferViews":[
{"buffer":0,"byteOffset":0,"byteLength":36,"target":34962},
{"buffer":0,"byteOffset":36,"byteLength":36,"target":34962},
{"buffer":0,"byteOffset":72,"byteLength":12,"target":34962},
{"buffer":0,"byteOffset":84,"byteLength":24,"target":34962},
{"buffer":0,"byteOffset":108,"byteLength":6,"target":34963}],
"accessors":[
{"bufferView":0,"byteOffset":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,-2],"max":[1,1,-0]},
{"bufferView":1,"byteOffset":0,"componentType":5126,"count":3,"type":"VEC3"},
{"bufferView":2,"byteOffset":0,"componentType":5121,"count":3,"type":"VEC4","normalized":true},
{"bufferView":3,"byteOffset":0,"componentType":5126,"count":3,"type":"VEC2"},
{"bufferView":4,"byteOffset":0,"componentType":5123,"count":3,"type":"SCALAR"}],
"meshes":[
{"name":"object0_node0","primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"COLOR_0":2,"TEXCOORD_0":3},"indices":4,"material":0,"mode":4}]}],
"materials":[
{"name":"object0_section0","pbrMetallicRoughness":{"metallicFactor":0,"roughnessFactor":1,"baseColorTexture":{"index":0}},"doubleSided":true,"extras":{"flags":2048,"layer":[16,0,4000000000,0],"tex":[0,-1,-1,9],"ambient":8421504,"power":12.5,"center":[1,0,-2],"half":[0,0.25,0]}}],
"images":[
{"uri":"../../textures/t/00.png"}],
"samplers":[
{"magFilter":9729,"minFilter":9987,"wrapS":10497,"wrapT":33071}],
"textures":[
{"source":0,"sampler":0}],
"nodes":[
{"name":"object0 slot2","extras":{"object":0,"centre":[0,0.5,-0],"flags":0,"slot":2},"children":[1]},
{"name":"node0","translation":[0,0,-2],"rotation":[0,-0,0,1],"scale":[1,1,1],"mesh":0,"extras":{"index":0,"flags":0,"euler":[-0,-0,0],"first_section":0,"section_count":1,"opaque_count":0,"middle_count":0,"center":[0,0,-0],"half":[0,0,0]}}]}
)doc";
  // Compares text rather than parsed values, since parsing would hide member order, line breaks
  // and the spelling of numbers.
  EXPECT_EQ(w.text, want);
  // Opened at the end, so the read position is the file's size. It has to agree with the
  // byteLength in the document.
  std::ifstream bin(d.path("models/misc/m.bin"), std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<long>(bin.tellg()), 116);
}

TEST(GltfWriter, RotationsAreTheProductOfAxisRotations) {
  const float pi = 3.14159265f;
  // Covers no turn, a quarter turn about each axis, mixed signs, and angles well beyond a full
  // turn, where an error in reducing the angle would show.
  const float angles[][3] = {{0, 0, 0},           {pi / 2, 0, 0},       {0, pi / 2, 0},
                             {0, 0, pi / 2},      {0.5f, -0.25f, 1.5f}, {-3, 2.5f, -1},
                             {6.2f, -6.2f, 3.1f}, {1e-4f, 100, -50}};
  XboxModel m = drawn_object();
  m.nodes.clear();
  for (const auto& a : angles) {
    XboxModelNode n = node(0, 1);
    std::copy(a, a + 3, n.euler);
    m.nodes.push_back(n);
  }
  fixtures::DataFolder d("gltf-quats");
  Written w = write_and_read(d, "models/misc/q.gltf", XboxModelSet{{m}}, GltfModelInfo{});
  int status = 0;
  // The helper prints a name, a node index and a difference for each rotation, which the loop
  // below reads as three fields at a time.
  std::istringstream out(writer_tests::decode("quats", d.path("models/misc/q.gltf"), &status));
  EXPECT_EQ(status, 0);
  size_t lines = 0;
  for (std::string name, index; out >> name >> index;) {
    double diff = 0;
    out >> diff;
    // About two and a half times the spacing of floats just above 1, which leaves room for
    // rounding but not for a wrong axis order or sign.
    EXPECT_LE(diff, 3e-7) << "node " << index;
    ++lines;
  }
  // Without this count, empty output from the helper would skip the loop and pass.
  EXPECT_EQ(lines, std::size(angles));
  // Zero angles are the identity; a stored pi/2 about x turns by -pi/2.
  const json& identity = w.doc["nodes"][1]["rotation"];
  EXPECT_EQ(identity, json::array({0, 0, 0, 1}));
  const json& x = w.doc["nodes"][2]["rotation"];
  // The quaternion holds the sine and cosine of half the angle. The stored pi/2 is negated for the
  // mirrored frame, so x is sin(-pi/4) and w is cos(-pi/4).
  EXPECT_EQ(x[0].get<float>(), -0.707106769f);
  EXPECT_EQ(x[3].get<float>(), 0.707106769f);
  // Nine significant digits are enough to restore a 32-bit float exactly, and the text also pins
  // the sign of the zero.
  EXPECT_NE(w.text.find(R"("rotation":[-0.707106769,-0,0,0.707106769])"), std::string::npos);
}

TEST(GltfWriter, CutsAnImagePathAt255Characters) {
  fixtures::DataFolder d("gltf-uri");
  // "/00.png" adds 7 characters. A folder of 250 gives 257 and loses "ng", 249 gives 256 and loses
  // just "g", and 400 is cut inside the folder name itself.
  for (size_t folder : {250u, 249u, 400u}) {
    GltfModelInfo info = textured(1);
    info.texture_folder = std::string(folder, 'f');
    Written w = write_and_read(d, "models/misc/uri.gltf", XboxModelSet{{drawn_object(0)}}, info);
    const std::string full = info.texture_folder + "/00.png";
    EXPECT_EQ(w.doc["images"][0]["uri"], full.substr(0, 255)) << folder;
  }
}

TEST(GltfWriter, SaysWhichModelItCouldNotWrite) {
  fixtures::DataFolder d("gltf-fail");
  const XboxModelSet set{{drawn_object()}};
  std::string error;
  const std::string missing = d.path("no/such/folder/m.gltf");
  EXPECT_FALSE(write_gltf_model(missing, set, GltfModelInfo{}, error));
  EXPECT_EQ(error, "can't write " + missing);
  // A failed write must not leave part of the folder path behind.
  EXPECT_FALSE(fs::exists(d.path("no")));

  // A buffer that cannot be written still leaves the attempt at the .gltf.
  fs::create_directories(d.path("models/m.bin"));
  // Emptied so that the next comparison can't pass on text left from the first failure. The folder
  // named m.bin just created is what makes the buffer impossible to open as a file.
  error.clear();
  EXPECT_FALSE(write_gltf_model(d.path("models/m.gltf"), set, GltfModelInfo{}, error));
  EXPECT_EQ(error, "can't write " + d.path("models/m.gltf"));
  // The .gltf exists although the call returned false, so a caller has to go by the return value
  // and not by the file's presence.
  EXPECT_TRUE(fs::is_regular_file(d.path("models/m.gltf")));
}

// The test fixture writes a model "as the models family writes it" from the
// cook's own record; given the same model, both files read back alike.
TEST(GltfWriter, ReadsBackAsTheFixturesModelDoes) {
  ModelSet want;
  want.asset = 31;
  want.first_slot = 8;
  for (int i = 0; i < 2; ++i) {
    SlotModel m;
    m.slot = want.first_slot + i;
    m.centre[0] = 1.5f * i;
    m.centre[2] = -2;
    for (int v = 0; v < 5; ++v) {
      ModelVertex mv;
      mv.position[0] = static_cast<float>(v);
      mv.position[1] = 0.25f * v;
      mv.position[2] = -1.0f - v;
      mv.normal[0] = 1;
      // The largest value is 40 * 4 = 160, which fits a byte. The four channels of a vertex
      // differ, so a swapped pair is noticed.
      const uint8_t rgba[4] = {static_cast<uint8_t>(40 * v), 7, 99, 200};
      std::memcpy(mv.colour, rgba, 4);
      mv.uv[0] = 0.125f * v;
      mv.uv[1] = 2;
      m.vertices.push_back(mv);
    }
    m.indices = {0, 1, 2, 2, 3, 4, 4, 1, 0};
    for (int j = 0; j < 3; ++j) {
      ModelSection s;
      // The comparison yields 0 or 1, so the mask bit is set on section 1 alone. Adding i makes
      // the flags of the two objects differ.
      s.flags = 0x4000u * (j == 1) + static_cast<uint32_t>(i);
      s.layer[0] = 0x10u << j;
      s.layer[1] = 3000000000u;
      s.tex[0] = j;
      s.ambient = 44 + j;
      s.power = 0.5f * j;
      s.first_triangle = j;
      s.triangle_count = 1;
      s.center[2] = 1.25f;
      s.half[0] = 3;
      // Has to match what the writer derives from tex[0] and the folder in info below: slot j of
      // textures/0031_set.
      s.texture = "textures/0031_set/0" + std::to_string(j) + ".png";
      m.sections.push_back(s);
    }
    ModelNode a;
    a.section_count = 2;
    a.opaque_count = 1;
    a.flags = 5;
    a.translation[2] = 4;
    a.euler[0] = 0.75f;
    a.euler[2] = -0.5f;
    a.scale[1] = 3;
    a.center[2] = 1;
    // The copy keeps the parent's transform and flags. Node a draws sections 0 and 1 and node b
    // section 2, so all three are placed and can be read back.
    ModelNode b = a;
    b.parent = 0;
    b.first_section = 2;
    b.section_count = 1;
    b.middle_count = 1;
    m.nodes = {a, b};
    want.models.push_back(std::move(m));
  }

  // The same model in the console's frame and byte order.
  XboxModelSet set;
  // Undoes by hand what the writer does: negates z and the x and y angles, and swaps the outer
  // colour channels. Negating a float flips just its sign bit, so nothing is rounded and the
  // results can be compared byte for byte.
  for (const SlotModel& m : want.models) {
    XboxModel x;
    std::copy(m.centre, m.centre + 3, x.centre);
    x.centre[2] = -m.centre[2];
    for (const ModelVertex& v : m.vertices) {
      XboxVertex xv;
      std::copy(v.position, v.position + 3, xv.position);
      std::copy(v.normal, v.normal + 3, xv.normal);
      xv.position[2] = -v.position[2];
      xv.normal[2] = -v.normal[2];
      const uint8_t bgra[4] = {v.colour[2], v.colour[1], v.colour[0], v.colour[3]};
      std::memcpy(xv.colour, bgra, 4);
      std::copy(v.uv, v.uv + 2, xv.uv);
      x.vertices.push_back(xv);
    }
    x.indices = m.indices;
    for (const ModelSection& s : m.sections) {
      XboxModelSection xs;
      xs.flags = s.flags;
      std::copy(s.layer, s.layer + 4, xs.layer);
      std::copy(s.tex, s.tex + 4, xs.tex);
      xs.ambient = static_cast<uint32_t>(s.ambient);
      xs.power = s.power;
      xs.first_triangle = static_cast<uint32_t>(s.first_triangle);
      xs.triangle_count = static_cast<uint32_t>(s.triangle_count);
      std::copy(s.center, s.center + 3, xs.center);
      xs.center[2] = -s.center[2];
      std::copy(s.half, s.half + 3, xs.half);
      x.sections.push_back(xs);
    }
    for (const ModelNode& n : m.nodes) {
      XboxModelNode xn;
      xn.flags = n.flags;
      xn.section_count = n.section_count;
      xn.opaque_count = n.opaque_count;
      xn.middle_count = n.middle_count;
      xn.first_section = n.first_section;
      xn.parent = n.parent;
      const float port[3] = {1, 1, -1};
      const float angle[3] = {-1, -1, 1};
      for (int c = 0; c < 3; ++c) {
        xn.translation[c] = port[c] * n.translation[c];
        xn.euler[c] = angle[c] * n.euler[c];
        xn.scale[c] = n.scale[c];
        xn.center[c] = port[c] * n.center[c];
        xn.half[c] = n.half[c];
      }
      x.nodes.push_back(xn);
    }
    set.models.push_back(std::move(x));
  }
  GltfModelInfo info;
  info.asset = want.asset;
  info.first_slot = want.first_slot;
  info.texture_folder = "../../textures/0031_set";
  info.texture_count = 3;

  fixtures::DataFolder d("gltf-agree");
  // This is the fixture's writer, which takes the cook's own record, not the console writer under
  // test. The same reader then loads both files, so a difference comes from the writers.
  fixtures::write_gltf_model(d, "models/mechs/fixture.gltf", want);
  Written ours = write_and_read(d, "models/mechs/ours.gltf", set, info);
  ModelSet theirs;
  std::string error;
  ASSERT_TRUE(read_gltf_model(d.root, "models/mechs/fixture.gltf", theirs, error)) << error;
  ASSERT_TRUE(ours.read_ok) << ours.read_error;
  const ModelSet& got = ours.read;
  EXPECT_EQ(got.asset, theirs.asset);
  EXPECT_EQ(got.first_slot, theirs.first_slot);
  ASSERT_EQ(got.models.size(), theirs.models.size());
  for (size_t i = 0; i < got.models.size(); ++i) {
    const SlotModel& a = got.models[i];
    const SlotModel& b = theirs.models[i];
    EXPECT_EQ(a.slot, b.slot);
    // Comparing bytes is stricter than ==, because it tells 0 from -0.
    EXPECT_EQ(std::memcmp(a.centre, b.centre, sizeof a.centre), 0);
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(ModelVertex)), 0);
    EXPECT_EQ(a.indices, b.indices);
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    EXPECT_EQ(std::memcmp(a.nodes.data(), b.nodes.data(), a.nodes.size() * sizeof(ModelNode)), 0);
    ASSERT_EQ(a.sections.size(), b.sections.size());
    // Sections go field by field because they hold a string, whose bytes include a pointer that
    // differs between equal copies.
    for (size_t j = 0; j < a.sections.size(); ++j) {
      const ModelSection& s = a.sections[j];
      const ModelSection& t = b.sections[j];
      EXPECT_EQ(std::tie(s.flags, s.ambient, s.power, s.first_triangle, s.triangle_count, s.texture),
                std::tie(t.flags, t.ambient, t.power, t.first_triangle, t.triangle_count, t.texture));
      EXPECT_EQ(std::memcmp(s.layer, t.layer, sizeof s.layer), 0);
      EXPECT_EQ(std::memcmp(s.tex, t.tex, sizeof s.tex), 0);
      EXPECT_EQ(std::memcmp(s.center, t.center, sizeof s.center), 0);
      EXPECT_EQ(std::memcmp(s.half, t.half, sizeof s.half), 0);
    }
  }
  // And both are the model the fixture was given.
  EXPECT_EQ(theirs.models[1].nodes[1].parent, 0);
  // Two files that agree could still both be wrong, so a few values are checked against the input:
  // a child's parent, a resolved picture path, and the red of vertex 4, 40 * 4 = 160.
  EXPECT_EQ(theirs.models[1].sections[2].texture, "textures/0031_set/02.png");
  EXPECT_EQ(theirs.models[0].vertices[4].colour[0], 160);
}

// A varied set, every float from a spread of bit patterns (subnormals,
// extremes, infinities and NaNs among them), pinned byte for byte: the
// hashes of both files as the writer first wrote them.
uint64_t fnv1a(std::string_view bytes) {
  // The 64-bit FNV-1a hash: start from the offset basis, then XOR in each byte and multiply by the
  // prime, wrapping at 64 bits. Empty input returns the basis.
  uint64_t h = 14695981039346656037ull;
  // The loop variable is unsigned so that bytes of 0x80 and above are not sign-extended before the
  // XOR, which would make the hash depend on the platform's char.
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The stored hashes depend on the exact sequence of next() calls. Adding, removing or reordering
// one shifts the values drawn after it and changes the files.
XboxModelSet varied_set() {
  uint32_t seed = 12345;
  // A linear congruential generator on unsigned 32-bit arithmetic, which wraps by definition, so
  // the same numbers come out on each platform and run.
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const auto any_float = [&next] { return std::bit_cast<float>(next()); };
  // Takes the upper 16 bits, shifts them to -32768..32767 and divides by 256, giving -128 to just
  // under 128 in steps of 1/256. A float holds these exactly.
  const auto small_float = [&next] { return static_cast<float>(static_cast<int32_t>(next() >> 16) - 32768) / 256; };
  const uint32_t flag_sets[] = {0, kMask, kBlend, kMask | kBlend, kUnlit, kDoubleSided, kUnlit | kDoubleSided | kBlend};
  // 0x3C sets the repeat and mirror bits of both axes at once, so the hash also pins which of them
  // wins.
  const uint32_t layers[] = {0, kLayerRepeatS, kLayerMirrorT, kLayerMirrorS | kLayerRepeatT, kLayerBlend | 0x3C};
  XboxModelSet set;
  for (int i = 0; i < 5; ++i) {
    XboxModel m;
    m.flags = next();
    for (float& c : m.centre) c = any_float();
    // Gives 7, 0, 33, 46 and 59 vertices, so object 1 is one without vertices in the middle of the
    // set.
    const int vertices = i == 1 ? 0 : 7 + 13 * i;
    for (int v = 0; v < vertices; ++v) {
      XboxVertex x;
      for (float& c : x.position) c = v % 5 ? small_float() : any_float();
      for (float& c : x.normal) c = any_float();
      const uint32_t colour = next();
      std::memcpy(x.colour, &colour, 4);
      for (float& c : x.uv) c = small_float();
      m.vertices.push_back(x);
    }
    const int triangles = i == 2 ? 0 : 3 + 2 * i;  // odd and even counts: both paddings
    // The lower bound of 1 avoids a remainder by zero for object 1, whose indices all become 0.
    for (int t = 0; t < 3 * triangles; ++t) m.indices.push_back(static_cast<uint16_t>(next() % std::max(vertices, 1)));
    for (int j = 0; j < 7; ++j) {
      // Slots run from -1 to 4, which covers no picture, valid ones and one at or past the count.
      // The flag and layer tables have 7 and 5 entries, so their pairings shift from object to
      // object. Just one argument calls next(), because the order in which arguments are evaluated
      // is not fixed.
      XboxModelSection s = section(static_cast<uint32_t>(j % 3), static_cast<uint32_t>(j % 4),
                                   static_cast<int32_t>(next() % 6) - 1, flag_sets[(i + j) % 7], layers[(i + j) % 5]);
      s.layer[1] = next();
      s.tex[2] = static_cast<int32_t>(next());
      s.ambient = next();
      s.power = any_float();
      for (float& c : s.center) c = any_float();
      for (float& c : s.half) c = small_float();
      m.sections.push_back(s);
    }
    for (int k = 0; k < 6; ++k) {
      // First sections run from -1 to 4 and the counts repeat 0, 1, 2. Node 4 asks for ten
      // sections from 3 on, of which four exist, and node 5 names parent 9 among six nodes.
      XboxModelNode n = node(k - 1, k % 3 + (k == 4 ? 9 : 0), k == 5 ? 9 : k / 2 - 1);
      n.flags = next();
      for (float& c : n.translation) c = any_float();
      // Odd nodes get angles within 128 radians and even ones arbitrary bit patterns, so both
      // ordinary and extreme input reach the trigonometry.
      for (float& c : n.euler) c = k % 2 ? small_float() : any_float();
      for (float& c : n.scale) c = small_float();
      for (float& c : n.center) c = any_float();
      for (float& c : n.half) c = small_float();
      m.nodes.push_back(n);
    }
    set.models.push_back(std::move(m));
  }
  return set;
}

TEST(GltfWriter, KeepsTheBytesOfAVariedSet) {
  const XboxModelSet set = varied_set();
  GltfModelInfo none;
  none.asset = -5;
  // The settings change the document but not the geometry, so each entry has its own .gltf hash
  // while the buffer's hash is shared.
  struct Want {
    GltfModelInfo info;
    uint64_t gltf;
  } wants[] = {
      {textured(4), 5386804825724277604ull},
      {textured(3, true), 1283628200987486805ull},
      {none, 6228074694548880846ull},
  };
  fixtures::DataFolder d("gltf-bytes");
  for (const Want& want : wants) {
    // The first two entries have the same folder, so the suffix is what tells them apart in a
    // failure message.
    SCOPED_TRACE(want.info.texture_folder + (want.info.part_colour ? " part colour" : ""));
    // Each pass overwrites the same pair of files. The document names its buffer after the model,
    // so a changed file name would change the text and its hash.
    Written w = write_and_read(d, "models/misc/v.gltf", set, want.info);
    std::ifstream in(d.path("models/misc/v.bin"), std::ios::binary);
    const std::string bin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fnv1a(w.text), want.gltf);
    EXPECT_EQ(fnv1a(bin), 15580503973874738074ull);  // the same buffer each time
  }
}

}  // namespace gltf_writer_test
