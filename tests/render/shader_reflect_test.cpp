// Every compiled shader checked against the interface the renderer binds,
// through spirv-cross's reflection.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/fixtures/run_command.h"

using nlohmann::json;

namespace shader_reflect_test {

// Runs spirv-cross on the compiled shaders and compares the JSON it prints with tables of what the
// renderer binds. The shader folder comes from an environment variable, or the working directory
// when that is unset. One test walks the folder and applies the common rules for sets, bindings
// and block sizes to each shader; the next pairs the stages listed in the program table and
// compares their locations; the last pins the byte offsets of single blocks. The tables here are
// written by hand, so a change to a shader interface has to be made in them too.
std::string shader_dir() {
  const char* bin = std::getenv("DUSK_BINARY_DIR");
  return std::string(bin ? bin : ".") + "/tests/shaders";
}

// Error output is thrown away and the parser is told not to throw. A missing file or a failed tool
// therefore yields a discarded value, which the callers catch with is_object and report under the
// shader's name.
json reflect(const std::string& name) {
  std::string cmd = "spirv-cross '" + shader_dir() + "/" + name + ".spv' --reflect 2>/dev/null";
  return json::parse(fixtures::command_output(cmd), nullptr, false);
}

using Locations = std::map<int, std::string>;

// Vertex inputs of each layout: location -> GLSL type of its attribute format.
const std::map<int, Locations> kLayouts = {
    {0, {{0, "vec3"}, {1, "vec3"}, {2, "vec4"}, {3, "vec2"}}},
    {1, {{0, "vec3"}, {1, "vec3"}, {2, "vec4"}, {3, "vec2"}, {4, "float"}}},
    {2, {{0, "vec4"}, {1, "vec2"}, {2, "vec2"}, {3, "vec2"}, {4, "vec2"}}},
    {3, {{0, "vec4"}, {2, "vec4"}, {3, "vec2"}}},
    {4, {}},
    {5, {{0, "vec2"}, {1, "vec2"}, {2, "vec4"}, {3, "float"}, {4, "float"}, {5, "vec2"}}},  // sprite
};

// One pipeline: file names without the .spv ending, and a key into kLayouts for the vertex
// attributes it is drawn with.
struct Program {
  const char* vert;
  // Null for a pipeline without a fragment stage; then only the vertex inputs are checked.
  const char* frag;
  int layout;
};

// Rows are pairs of stages because linking depends on both: screen_ff.vert, for example, has to
// feed three different fragment shaders. A shader missing here still gets the common checks, but
// its locations are not compared with anything.
const Program kPrograms[] = {
    {"ff_mesh.vert", "ff_mesh.frag", 0},
    {"fog.vert", "ff_mesh.frag", 0},
    {"point.vert", "point.frag", 0},
    {"bump.vert", "bump.frag", 0},
    {"reflect.vert", "reflect.frag", 0},
    {"seabump.vert", "seabump.frag", 0},
    {"multi_matrix_pl.vert", "multi_matrix_pl.frag", 1},
    {"multi_shadow.vert", nullptr, 1},
    {"ff_mesh.vert", nullptr, 0},
    {"ff_mesh_rows.vert", "ff_mesh.frag", 0},
    {"ff_mesh_runs.vert", "ff_mesh.frag", 0},
    {"ff_mesh_rows_wide.vert", "ff_mesh.frag", 0},
    {"ff_mesh_runs_wide.vert", "ff_mesh.frag", 0},
    {"screen_ff.vert", "screen_ff.frag", 3},
    {"particle.vert", "premultiplied.frag", 4},
    {"multi_optical.vert", "blend.frag", 1},
    {"rainbow.vert", "rainbow.frag", 0},
    {"effopt.vert", "effopt.frag", 0},
    {"cockpit_uv.vert", "ff_mesh.frag", 0},
    {"screen_quad.vert", "blur.frag", 2},
    {"screen_quad.vert", "dof.frag", 2},
    {"screen_quad.vert", "dofblur.frag", 2},
    {"screen_ff.vert", "gamma.frag", 3},
    {"screen_ff.vert", "post.frag", 3},
    {"sprite.vert", "sprite.frag", 5},
    {"sprite_plain.vert", "sprite_plain.frag", 5},
    {"sprite_flat.vert", "sprite_flat.frag", 5},
};

// The largest draw block each shader may read: the constant blocks the scene
// builders write, 128 for the screen passes, 64 for the particle projection.
const std::map<std::string, int> kBlockLimit = {
    {"ff_mesh.vert", 288},       {"fog.vert", 144},     {"cockpit_uv.vert", 80},     {"point.vert", 304},
    {"bump.vert", 240},          {"reflect.vert", 192}, {"seabump.vert", 96},        {"multi_matrix_pl.vert", 1552},
    {"multi_shadow.vert", 1312}, {"rainbow.vert", 160}, {"effopt.vert", 336},        {"screen_quad.vert", 128},
    {"post.frag", 128},          {"particle.vert", 64}, {"multi_optical.vert", 2048}};

Locations locations(const json& list) {
  Locations out;
  // Reflection leaves out a list that would be empty, so anything but an array counts as no
  // locations.
  if (!list.is_array()) return out;
  for (const auto& v : list) out[v["location"].get<int>()] = v["type"].get<std::string>();
  return out;
}

void check_common(const std::string& name, const json& r, bool sprite) {
  SCOPED_TRACE(name);
  // The assertion leaves only this function, so the caller goes on to the next shader.
  ASSERT_TRUE(r.is_object()) << "no reflection for " << name;
  ASSERT_EQ(r["entryPoints"].size(), 1u);
  EXPECT_EQ(r["entryPoints"][0]["name"], "main");
  // The last four letters of the name are the stage, vert or frag, in the same spelling that the
  // reflection uses for its mode.
  EXPECT_EQ(r["entryPoints"][0]["mode"], name.substr(name.size() - 4));
  for (const auto& t : r.value("textures", json::array())) {
    EXPECT_EQ(t["type"], "sampler2D");
    // Textures are in set 2, or set 0 for the sprite pair, and the bindings run from 0 to 3.
    EXPECT_EQ(t["set"].get<int>(), sprite ? 0 : 2);
    EXPECT_LT(t["binding"].get<int>(), 4);
  }
  if (sprite) {
    EXPECT_FALSE(r.contains("ubos"));
    EXPECT_FALSE(r.contains("push_constants"));
    // The sprite pair has neither uniform blocks nor push constants, so the rules below do not
    // apply to it.
    return;
  }
  for (const auto& u : r.value("ubos", json::array())) {
    int set = u["set"], binding = u["binding"], size = u["block_size"];
    EXPECT_EQ(binding, 0);
    if (set == 0) {
      // Set 0 holds the frame constants, 64 bytes in all. A shader may declare fewer but must not
      // read past them.
      EXPECT_LE(size, 64);
    } else {
      EXPECT_EQ(set, 1);
      auto it = kBlockLimit.find(name);
      // A block larger than the data written for it would read bytes of something else. Shaders
      // without an entry in the table may use up to 2048 bytes.
      EXPECT_LE(size, it == kBlockLimit.end() ? 2048 : it->second);
    }
  }
  for (const auto& s : r.value("ssbos", json::array())) {
    EXPECT_EQ(s["set"].get<int>(), 1);
    // The instance records, or the draw uniforms read as rows.
    const bool rows = name.rfind("ff_mesh_rows", 0) == 0 || name.rfind("ff_mesh_runs", 0) == 0;
    // Storage buffers share set 1 with the draw block at binding 0: binding 1 is for instance
    // records and binding 2 for draw uniforms read as rows.
    EXPECT_EQ(s["binding"].get<int>(), rows ? 2 : 1);
    EXPECT_TRUE(name == "particle.vert" || rows) << name;
  }
  for (const auto& pc : r.value("push_constants", json::array())) {
    const json& type = r["types"][pc["type"].get<std::string>()];
    // The push constant range is 16 bytes. Members are counted as four bytes each, so 12 is the
    // last offset that passes.
    for (const auto& m : type["members"]) EXPECT_LE(m["offset"].get<int>() + 4, 16);
  }
  for (const auto& sc : r.value("specialization_constants", json::array())) {
    int id = sc["id"];
    // These are the two constant ids a shader may declare; another id fails here.
    EXPECT_TRUE(id == 0 || id == 1) << id;
  }
}

TEST(ShaderReflect, EveryShaderFileIsReflectedAndChecked) {
  std::set<std::string> checked;
  for (const auto& e : std::filesystem::directory_iterator(shader_dir())) {
    std::string file = e.path().filename().string();
    ASSERT_EQ(file.substr(file.size() - 4), ".spv");
    std::string name = file.substr(0, file.size() - 4);
    // The dot in the prefix matters: sprite.vert and sprite.frag take the sprite rules, while
    // sprite_plain and sprite_flat go through the ordinary ones.
    check_common(name, reflect(name), name.rfind("sprite.", 0) == 0);
    checked.insert(name);
  }
  // The exact count catches a shader that was not built as well as a new one. Adding or removing a
  // shader means changing this number.
  EXPECT_EQ(checked.size(), 41u);
}

TEST(ShaderReflect, ProgramsMatchTheirVertexLayoutsAndLinkStages) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.vert);
    json v = reflect(p.vert);
    ASSERT_TRUE(v.is_object());
    Locations in = locations(v.value("inputs", json::array()));
    const Locations& layout = kLayouts.at(p.layout);
    for (const auto& [loc, type] : in) {
      auto it = layout.find(loc);
      // Only one direction is checked: each input needs an attribute, but a layout may offer
      // attributes that the shader does not read. The map lookup must succeed before the type is
      // compared, so this one is an assertion.
      ASSERT_NE(it, layout.end()) << "input at location " << loc << " has no attribute";
      EXPECT_EQ(type, it->second) << "location " << loc;
    }
    if (!p.frag) continue;
    json f = reflect(p.frag);
    ASSERT_TRUE(f.is_object());
    Locations out = locations(v.value("outputs", json::array()));
    for (const auto& [loc, type] : locations(f.value("inputs", json::array()))) {
      // In the same way each fragment input must be written by the vertex stage with the same
      // type, while unused outputs are allowed.
      ASSERT_TRUE(out.count(loc)) << p.frag << " reads location " << loc << " that " << p.vert << " never writes";
      EXPECT_EQ(out[loc], type);
    }
    Locations frag_out = locations(f.value("outputs", json::array()));
    // Each fragment shader writes a single colour, a vec4 at location 0.
    ASSERT_EQ(frag_out.size(), 1u);
    EXPECT_EQ(frag_out[0], "vec4");
  }
}

TEST(ShaderReflect, BlocksHaveTheLayoutsTheRendererWrites) {
  // The frame constants: four vec4 at 0, 16, 32, 48.
  json r = reflect("screen_ff.vert");
  ASSERT_TRUE(r.is_object());
  // Without this flag the loop would pass without checking anything if the block were missing from
  // set 0.
  bool found = false;
  for (const auto& u : r["ubos"]) {
    if (u["set"] == 0) {
      EXPECT_EQ(u["block_size"].get<int>(), 64);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // The lit block's world, view and projection at 0, 64, 128, part colour at 256.
  r = reflect("ff_mesh.vert");
  for (const auto& u : r["ubos"]) {
    if (u["set"] != 1) continue;
    const json& type = r["types"][u["type"].get<std::string>()];
    std::map<std::string, int> offsets;
    // Offsets are collected by member name, so the checks below do not depend on the order of the
    // members.
    for (const auto& m : type["members"]) offsets[m["name"]] = m["offset"];
    EXPECT_EQ(offsets["world"], 0);
    EXPECT_EQ(offsets["view"], 64);
    EXPECT_EQ(offsets["projection"], 128);
    EXPECT_EQ(offsets["part_colour"], 256);
  }
  // The screen pass block: tint at 64, focus in the vector ending at 112, haze at 112.
  r = reflect("dof.frag");
  for (const auto& u : r["ubos"]) {
    if (u["set"] != 1) continue;
    EXPECT_EQ(u["block_size"].get<int>(), 128);
    const json& type = r["types"][u["type"].get<std::string>()];
    std::map<std::string, int> offsets;
    for (const auto& m : type["members"]) offsets[m["name"]] = m["offset"];
    EXPECT_EQ(offsets["tint"], 64);
    // The vector starts at 96, so its fourth component is at 96 + 12 = 108 and ends where haze
    // begins.
    EXPECT_EQ(offsets["focus_haze"] + 12, 108);
    EXPECT_EQ(offsets["haze"], 112);
  }
  // The rows: draw_uniforms as 16-byte rows (or pairs of them), with nothing before them.
  for (const char* name :
       {"ff_mesh_rows.vert", "ff_mesh_runs.vert", "ff_mesh_rows_wide.vert", "ff_mesh_runs_wide.vert"}) {
    SCOPED_TRACE(name);
    r = reflect(name);
    ASSERT_EQ(r["ssbos"].size(), 1u);
    const json& rows = r["types"][r["ssbos"][0]["type"].get<std::string>()]["members"][0];
    const bool wide = std::strstr(name, "_wide") != nullptr;  // two rows an element
    // A u64vec4 is 32 bytes, the size of two vec4 rows, which is why the stride doubles for the
    // wide shaders.
    EXPECT_EQ(rows["type"], wide ? "u64vec4" : "vec4");
    EXPECT_EQ(rows["offset"].get<int>(), 0);
    EXPECT_EQ(rows["array_stride"].get<int>(), wide ? 32 : 16);
  }
  // The particle records: 48 bytes each in the storage buffer.
  r = reflect("particle.vert");
  ASSERT_EQ(r["ssbos"].size(), 1u);
  const json& buf = r["types"][r["ssbos"][0]["type"].get<std::string>()];
  const json& quad = r["types"][buf["members"][0]["type"].get<std::string>()];
  int size = 0;
  // The record ends 16 bytes after its last member's offset, with that member taken as a vec4: 32
  // + 16 = 48.
  for (const auto& m : quad["members"]) size = std::max(size, m["offset"].get<int>() + 16);
  EXPECT_EQ(size, 48);
}

}  // namespace shader_reflect_test
