// Reads one model set's .gltf (and its buffer) into a ModelSet. tinygltf
// parses the document and loads the buffers; the extras are taken from our
// own ordered parse of the same text, so the key search sees the keys in the
// order the file wrote them.
#include <tiny_gltf.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/fs.h"
#include "src/cook/plan/plan_readers.h"

namespace {

using ojson = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Hostile sizes: no real model set comes near these, and past them a file
// could make the reader allocate gigabytes.
constexpr size_t kMaxVertices = 1u << 20;
constexpr int64_t kMaxSections = 1 << 16;
constexpr size_t kMaxNodes = 1u << 20;
constexpr int kMaxDepth = 256;

// Converts toward zero, so -2.9 gives -2. NaN gives 0 and values beyond the range stick at its
// ends, because converting such a double directly is undefined in C++.
int32_t to_i32(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// As an unsigned conversion does on this machine for in-range values; out of
// range values wrap instead of being undefined.
uint32_t to_u32(double d) {
  if (std::isnan(d)) return 0;
  // The limit lies just inside the int64 range, which keeps the signed cast below defined.
  if (d >= 9.2e18 || d <= -9.2e18) return 0;
  // Going through int64 keeps the low 32 bits: -1 gives 0xFFFFFFFF and 4294967301 gives 5.
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
}

// Doubles too large for a float become infinity of the same sign. NaN fails both tests and stays
// NaN.
float to_f32(double d) {
  if (d > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (d < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// Bracket depth outside strings; the JSON library recurses when dumping.
bool depth_ok(const std::string& text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Skips the character after a backslash, so an escaped quote doesn't end the string and
      // brackets after it aren't counted by mistake.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // 256 open brackets pass; the 257th refuses the text.
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// dump() without arguments writes compact JSON with no space after a colon. The key searches in
// pack_gltf_extra_number and pack_gltf_extra_numbers depend on that exact form. An object without
// extras gives an empty string, in which no key is found.
std::string extras_of(const ojson& obj) {
  if (!obj.is_object()) return {};
  auto it = obj.find("extras");
  if (it == obj.end()) return {};
  return it->dump();
}

// Looks in the ordered JSON by the same element number tinygltf uses. A missing array or element
// gives an empty string, so the callers' defaults apply.
std::string extras_at(const ojson& doc, const char* array, size_t i) {
  auto it = doc.find(array);
  if (it == doc.end() || !it->is_array() || i >= it->size()) return {};
  return extras_of((*it)[i]);
}

std::string url_decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Both hex digits must be present. "%20" becomes a space, while a stray or incomplete "%2" is
    // copied as it stands.
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Handed to tinygltf as the callbacks' user pointer, so it must outlive the load.
struct LoadContext {
  std::set<std::string> allowed;  // the buffer files this model may read
};

// Compares the path as plain text, so it must be spelled exactly as buffer_uris_ok stored it. A
// refusal is added to the loader's error text.
bool read_allowed(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  auto* ctx = static_cast<LoadContext*>(user);
  if (!ctx->allowed.count(path)) {
    if (err) *err += "not read: " + path + "\n";
    return false;
  }
  return tinygltf::ReadWholeFile(out, err, path, nullptr);
}

// Stands in for tinygltf's path expansion. Leaving the path untouched keeps it equal to the entry
// in the allowed set.
std::string same_path(const std::string& path, void*) { return path; }

// Reports success without decoding, so loading goes on. Pixels are not needed: read_material takes
// only the image's URI.
bool no_image_decode(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                     void*) {
  return true;
}

// Buffers resolve next to the model only: an absolute URI, or one that
// climbs out of the data folder, is refused.
bool buffer_uris_ok(const ojson& doc, const std::string& model_folder, const std::string& base_dir, LoadContext& ctx) {
  auto it = doc.find("buffers");
  if (it == doc.end() || !it->is_array()) return true;
  for (const ojson& b : *it) {
    if (!b.is_object()) continue;
    auto u = b.find("uri");
    if (u == b.end() || !u->is_string()) continue;
    std::string uri = u->get<std::string>();
    // A data URI carries its bytes inline and opens no file.
    if (uri.rfind("data:", 0) == 0) continue;
    // Decoding comes before the checks, so a "%2e%2e" is judged as the ".." it stands for.
    std::string decoded = url_decode(uri);
    fs::path p(decoded);
    if (decoded.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory() || decoded[0] == '\\' ||
        decoded.find(':') != std::string::npos) {
      return false;
    }
    // Joined to the model's folder and normalised, "../b/x.bin" for a model in models/a becomes
    // models/b/x.bin and passes. "../../../x.bin" becomes ../x.bin, which leaves the data folder
    // and is refused below.
    fs::path rel = (fs::path(model_folder) / p).lexically_normal();
    if (!rel.empty() && *rel.begin() == "..") return false;
    // Written the way tinygltf joins its base directory and the decoded URI, since read_allowed
    // looks for an exact match.
    ctx.allowed.insert(base_dir.empty() ? decoded : base_dir + "/" + decoded);
  }
  return true;
}

bool index_ok(int i, size_t n) { return i >= 0 && static_cast<size_t>(i) < n; }

// Every index the reader follows must name an element; a parser that checks
// its references would refuse such a file.
bool indices_ok(const tinygltf::Model& m) {
  for (const tinygltf::Scene& s : m.scenes) {
    for (int n : s.nodes) {
      if (!index_ok(n, m.nodes.size())) return false;
    }
  }
  for (const tinygltf::Node& n : m.nodes) {
    // tinygltf uses -1 for an absent reference, so -1 passes here and the readers test for it
    // before following the index.
    if (n.mesh != -1 && !index_ok(n.mesh, m.meshes.size())) return false;
    for (int c : n.children) {
      if (!index_ok(c, m.nodes.size())) return false;
    }
  }
  for (const tinygltf::Mesh& me : m.meshes) {
    for (const tinygltf::Primitive& p : me.primitives) {
      if (p.indices != -1 && !index_ok(p.indices, m.accessors.size())) return false;
      if (p.material != -1 && !index_ok(p.material, m.materials.size())) return false;
      for (const auto& [name, a] : p.attributes) {
        if (!index_ok(a, m.accessors.size())) return false;
      }
    }
  }
  for (const tinygltf::Accessor& a : m.accessors) {
    if (a.bufferView != -1 && !index_ok(a.bufferView, m.bufferViews.size())) return false;
  }
  for (const tinygltf::BufferView& v : m.bufferViews) {
    // Unlike the optional references, a buffer view must name a buffer; -1 is refused, and
    // accessor_read_float and copy_indices index with it unchecked.
    if (!index_ok(v.buffer, m.buffers.size())) return false;
  }
  for (const tinygltf::Texture& t : m.textures) {
    if (t.source != -1 && !index_ok(t.source, m.images.size())) return false;
  }
  for (const tinygltf::Material& mat : m.materials) {
    // The base colour texture is the only one read_material follows, so it is the only one
    // checked.
    int t = mat.pbrMetallicRoughness.baseColorTexture.index;
    if (t != -1 && !index_ok(t, m.textures.size())) return false;
  }
  return true;
}

// Reads one number through memcpy, as the bytes in a buffer may not be aligned for their type. The
// caller must have checked that the whole component lies inside the buffer.
double read_component(const unsigned char* p, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      int8_t v;
      std::memcpy(&v, p, 1);
      // The signed range has one more negative step: -128 / 127 is about -1.008, so it is held at
      // -1. The 16-bit case does the same.
      return normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return normalized ? p[0] / 255.0f : p[0];
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(v / 32767.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? v / 65535.0f : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return normalized ? static_cast<float>(v / 4294967295.0) : static_cast<float>(v);
    }
    default:
      return 0;
  }
}

// A size of 0 marks a component type that isn't supported, and accessor_read_float then refuses
// the accessor.
int component_size(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
      return 4;
    default:
      return 0;
  }
}

// One element of an accessor as floats (out holds count values). Normalised
// integers are scaled; no buffer view reads as zeros; a sparse accessor, an
// empty buffer or an element outside its buffer is not read (false).
bool accessor_read_float(const tinygltf::Model& m, const tinygltf::Accessor& a, size_t index, float* out, int count) {
  if (a.sparse.isSparse) return false;
  int comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
  // An accessor with more components than the caller has room for is refused whole. One with fewer
  // is read, and the rest of out keeps what the caller put there.
  if (comps <= 0 || comps > count) return false;
  if (a.bufferView == -1) {
    for (int k = 0; k < count; ++k) out[k] = 0.0f;
    return true;
  }
  const tinygltf::BufferView& v = m.bufferViews[static_cast<size_t>(a.bufferView)];
  const tinygltf::Buffer& b = m.buffers[static_cast<size_t>(v.buffer)];
  if (b.data.empty()) return false;
  int csize = component_size(a.componentType);
  if (csize == 0) return false;
  uint64_t element = static_cast<uint64_t>(csize) * static_cast<uint64_t>(comps);
  // A stride of 0 means the elements are packed with no gap between them.
  uint64_t stride = v.byteStride ? v.byteStride : element;
  uint64_t start = static_cast<uint64_t>(v.byteOffset) + static_cast<uint64_t>(a.byteOffset);
  // Keeps the sum below from wrapping round, which would let a huge index pass the bounds test.
  if (index > (UINT64_MAX - start) / std::max<uint64_t>(stride, 1)) return false;
  uint64_t at = start + stride * index;
  // Compares by subtraction so nothing can overflow. With 12-byte elements in a 36-byte buffer,
  // index 2 starts at 24 and just fits; index 3 starts at 36 with no bytes left and is refused.
  if (at > b.data.size() || element > b.data.size() - at) return false;
  for (int k = 0; k < comps; ++k) {
    out[k] =
        to_f32(read_component(b.data.data() + at + static_cast<uint64_t>(k) * csize, a.componentType, a.normalized));
  }
  return true;
}

int attribute(const tinygltf::Primitive& p, const char* name) {
  auto it = p.attributes.find(name);
  return it == p.attributes.end() ? -1 : it->second;
}

// The first attribute of a glTF type: NAME itself or NAME_n with the lowest n.
int first_attribute(const tinygltf::Primitive& p, const std::string& base) {
  int exact = attribute(p, base.c_str());
  if (exact >= 0) return exact;
  long best_n = -1;
  int best = -1;
  for (const auto& [name, a] : p.attributes) {
    // The name must be the base, an underscore and at least one more character.
    if (name.size() <= base.size() + 1 || name.compare(0, base.size() + 1, base + "_") != 0) continue;
    std::string digits = name.substr(base.size() + 1);
    // Limiting the suffix to six digits keeps the number well within a long.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6) continue;
    long n = std::strtol(digits.c_str(), nullptr, 10);
    // Suffixes are compared as numbers: the map lists TEXCOORD_10 before TEXCOORD_2, but 2 is
    // chosen.
    if (best_n < 0 || n < best_n) {
      best_n = n;
      best = a;
    }
  }
  return best;
}

// Fails only when there are too many vertices. A primitive with no positions succeeds and leaves
// the vertices empty, so read_node tries the next primitive.
bool read_vertices(const tinygltf::Model& m, const tinygltf::Primitive& p, SlotModel& model) {
  int pos = first_attribute(p, "POSITION");
  if (pos < 0) return true;
  const tinygltf::Accessor& pa = m.accessors[static_cast<size_t>(pos)];
  if (pa.count == 0) return true;
  if (pa.count > kMaxVertices) return false;
  int nor = first_attribute(p, "NORMAL");
  int col = first_attribute(p, "COLOR");
  int tex = first_attribute(p, "TEXCOORD");
  // Each vertex starts from its default value. The position, normal and uv reads below ignore
  // failure, so an element that can't be read keeps that default.
  model.vertices.assign(pa.count, ModelVertex{});
  for (size_t i = 0; i < pa.count; ++i) {
    ModelVertex& v = model.vertices[i];
    accessor_read_float(m, pa, i, v.position, 3);
    if (nor >= 0) accessor_read_float(m, m.accessors[static_cast<size_t>(nor)], i, v.normal, 3);
    if (col < 0) {
      std::memset(v.colour, 255, 4);
    } else {
      // Starting from ones gives a three-component colour full alpha, as the read leaves the
      // fourth value alone.
      float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      if (accessor_read_float(m, m.accessors[static_cast<size_t>(col)], i, c, 4)) {
        for (int k = 0; k < 4; ++k) {
          // Rounds to the nearest step: 0.5 becomes 127.5, then 128.
          double x = std::floor(static_cast<double>(c[k]) * 255.0 + 0.5);
          // NaN is turned into 0 first, because clamp would let it through to the integer cast. A
          // colour of 2.0 ends at 255.
          v.colour[k] = static_cast<uint8_t>(std::isnan(x) ? 0 : std::clamp(x, 0.0, 255.0));
        }
      } else {
        std::memset(v.colour, 255, 4);
      }
    }
    if (tex >= 0) accessor_read_float(m, m.accessors[static_cast<size_t>(tex)], i, v.uv, 2);
  }
  return true;
}

// Copies the whole buffer view as little-endian 16-bit values, not just the part this accessor
// covers. Each section then finds its own triangles through the first_triangle that read_node
// derives from its accessor's offset. The caller makes sure the accessor has a buffer view.
void copy_indices(const tinygltf::Model& m, const tinygltf::Accessor& a, SlotModel& model) {
  const tinygltf::BufferView& v = m.bufferViews[static_cast<size_t>(a.bufferView)];
  const std::vector<unsigned char>& data = m.buffers[static_cast<size_t>(v.buffer)].data;
  // Also keeps the subtraction below from wrapping.
  if (v.byteOffset >= data.size()) return;
  size_t length = std::min(v.byteLength, data.size() - v.byteOffset);
  // Two bytes make one index; an odd last byte is dropped.
  model.indices.resize(length / 2);
  for (size_t k = 0; k < length / 2; ++k) {
    const unsigned char* p = data.data() + v.byteOffset + 2 * k;
    model.indices[k] = static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
}

// Gives a name relative to the data folder with forward slashes: "../tex/x.png" for a model in
// models/a becomes models/tex/x.png.
std::string texture_name(const std::string& model_folder, const std::string& uri) {
  fs::path joined = fs::path(model_folder) / fs::path(uri);
  std::string out = joined.lexically_normal().generic_string();
  if (out.empty()) out = ".";
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

void read_material(const ojson& doc, const tinygltf::Model& m, int material, const std::string& model_folder,
                   ModelSection& s) {
  std::string ex = extras_at(doc, "materials", static_cast<size_t>(material));
  double layer[4] = {0, 0, 0, 0};
  // These presets hold only when the key is absent, so a material without "tex" gets -1 four
  // times.
  double tex[4] = {-1, -1, -1, -1};
  double center[3] = {0, 0, 0};
  double half[3] = {0, 0, 0};
  pack_gltf_extra_numbers(ex, "layer", layer, 4);
  pack_gltf_extra_numbers(ex, "tex", tex, 4);
  pack_gltf_extra_numbers(ex, "center", center, 3);
  pack_gltf_extra_numbers(ex, "half", half, 3);
  for (int k = 0; k < 4; ++k) {
    s.layer[k] = to_u32(layer[k]);
    s.tex[k] = to_i32(tex[k]);
  }
  for (int k = 0; k < 3; ++k) {
    s.center[k] = to_f32(center[k]);
    s.half[k] = to_f32(half[k]);
  }
  s.flags = to_u32(pack_gltf_extra_number(ex, "flags", 0));
  s.ambient = to_i32(pack_gltf_extra_number(ex, "ambient", 0));
  s.power = to_f32(pack_gltf_extra_number(ex, "power", 0));
  int t = m.materials[static_cast<size_t>(material)].pbrMetallicRoughness.baseColorTexture.index;
  // Without a texture, an image or a URI the function returns early and leaves the section's
  // texture name alone; the numbers above are already set.
  if (t < 0) return;
  int image = m.textures[static_cast<size_t>(t)].source;
  if (image < 0) return;
  // The URI as written: the loader keeps none for images it did not load.
  auto images = doc.find("images");
  // The image number was checked against tinygltf's list, but it is used here on the separately
  // parsed JSON, so the range is tested again.
  if (images == doc.end() || !images->is_array() || static_cast<size_t>(image) >= images->size()) return;
  const ojson& im = (*images)[static_cast<size_t>(image)];
  if (!im.is_object()) return;
  auto uri = im.find("uri");
  if (uri == im.end() || !uri->is_string()) return;
  std::string u = uri->get<std::string>();
  if (u.empty()) return;
  s.texture = texture_name(model_folder, u);
}

// Appends exactly one ModelNode per call. The caller must visit nodes in order from root + 1,
// since parent numbers are worked out from that order. Fails only when read_vertices does.
bool read_node(const ojson& doc, const tinygltf::Model& m, const std::vector<int>& parent, size_t n, size_t root,
               const std::string& model_folder, SlotModel& model) {
  const tinygltf::Node& node = m.nodes[n];
  ModelNode out;
  int p = parent[n];
  // Stored nodes are numbered from 0 after the root. With the root at 4, a node whose parent is 5
  // gets 5 - 4 - 1 = 0. Children of the root itself get -1, as the root isn't stored.
  out.parent = p < 0 || static_cast<size_t>(p) == root
                   ? -1
                   : static_cast<int32_t>(static_cast<int64_t>(p) - static_cast<int64_t>(root) - 1);
  for (int k = 0; k < 3; ++k) {
    // tinygltf leaves these vectors empty when the node doesn't give them, so translation falls
    // back to 0 and scale to 1.
    out.translation[k] = node.translation.size() == 3 ? to_f32(node.translation[k]) : 0.0f;
    out.scale[k] = node.scale.size() == 3 ? to_f32(node.scale[k]) : 1.0f;
  }
  std::string ex = extras_at(doc, "nodes", n);
  double euler[3] = {0, 0, 0};
  double center[3] = {0, 0, 0};
  double half[3] = {0, 0, 0};
  pack_gltf_extra_numbers(ex, "euler", euler, 3);
  pack_gltf_extra_numbers(ex, "center", center, 3);
  pack_gltf_extra_numbers(ex, "half", half, 3);
  for (int k = 0; k < 3; ++k) {
    out.euler[k] = to_f32(euler[k]);
    out.center[k] = to_f32(center[k]);
    out.half[k] = to_f32(half[k]);
  }
  out.flags = to_u32(pack_gltf_extra_number(ex, "flags", 0));
  out.first_section = to_i32(pack_gltf_extra_number(ex, "first_section", 0));
  out.opaque_count = to_i32(pack_gltf_extra_number(ex, "opaque_count", 0));
  out.middle_count = to_i32(pack_gltf_extra_number(ex, "middle_count", 0));
  const tinygltf::Mesh* mesh = node.mesh >= 0 ? &m.meshes[static_cast<size_t>(node.mesh)] : nullptr;
  out.section_count = mesh ? static_cast<int32_t>(std::min<size_t>(mesh->primitives.size(), INT32_MAX)) : 0;
  model.nodes.push_back(out);
  if (!mesh || mesh->primitives.empty()) return true;
  // 64-bit sums keep a first_section near the int32 limit from overflowing when the primitive
  // count is added.
  int64_t first = out.first_section;
  int64_t end = first + static_cast<int64_t>(mesh->primitives.size());
  // A negative or huge section number names no section a model could have:
  // such a node places no sections, but its geometry is still read.
  bool place = first >= 0 && end <= kMaxSections;
  // Nodes may name their sections in any order, so the list only grows, and gaps are left for
  // other nodes to fill.
  if (place && model.sections.size() < static_cast<size_t>(end)) {
    ModelSection zero;
    // A section that no material fills gets tex 0, rather than the -1 read_material uses for a
    // material without the key.
    for (int k = 0; k < 4; ++k) zero.tex[k] = 0;
    model.sections.resize(static_cast<size_t>(end), zero);
  }
  for (size_t e = 0; e < mesh->primitives.size(); ++e) {
    const tinygltf::Primitive& prim = mesh->primitives[e];
    const tinygltf::Accessor* ia = prim.indices >= 0 ? &m.accessors[static_cast<size_t>(prim.indices)] : nullptr;
    if (place) {
      ModelSection& s = model.sections[static_cast<size_t>(first) + e];
      if (ia) {
        // A triangle is three 16-bit indices, or 6 bytes: a byte offset of 36 gives first triangle
        // 6, and a count of 12 gives 4 triangles.
        s.first_triangle = static_cast<int32_t>(std::min<uint64_t>(ia->byteOffset / 6, INT32_MAX));
        s.triangle_count = static_cast<int32_t>(std::min<uint64_t>(ia->count / 3, INT32_MAX));
      }
      if (prim.material >= 0) read_material(doc, m, prim.material, model_folder, s);
    }
    // All nodes of a slot share one vertex list, taken from the first primitive that has any.
    // Later primitives add sections but no vertices.
    if (model.vertices.empty() && !read_vertices(m, prim, model)) return false;
    // The index list is shared in the same way and comes from the first primitive whose view
    // yields indices.
    if (model.indices.empty() && ia && ia->bufferView >= 0) copy_indices(m, *ia, model);
  }
  return true;
}

}  // namespace

// Searches the compact text rather than the parsed JSON. The first match anywhere counts, even
// inside a nested object, which is why key order matters. The fallback is used only for an absent
// key; a value that is not a number, such as a string or null, reads as 0.
double pack_gltf_extra_number(std::string_view extras, std::string_view key, double fallback) {
  // The quotes and colon make the whole key match, so "flags" is not found inside "my_flags".
  std::string needle = "\"" + std::string(key) + "\":";
  size_t at = extras.find(needle);
  if (at == std::string_view::npos) return fallback;
  // Copied into a string because strtod needs a terminating zero, which a string_view doesn't
  // promise.
  std::string rest(extras.substr(at + needle.size()));
  return std::strtod(rest.c_str(), nullptr);
}

// When the key is absent or its value is not an array, values is left untouched, so callers fill
// in their defaults first.
void pack_gltf_extra_numbers(std::string_view extras, std::string_view key, double* values, int count) {
  std::string needle = "\"" + std::string(key) + "\":[";
  size_t at = extras.find(needle);
  if (at == std::string_view::npos) return;
  std::string rest(extras.substr(at + needle.size()));
  const char* p = rest.c_str();
  const char* end = p + rest.size();
  for (int k = 0; k < count; ++k) {
    // The text can run out before count is reached. From {"half":[1]} the first value is 1, the
    // second finds only the closing brace and gives 0, and the third lands here.
    if (p >= end) {
      values[k] = 0;
      continue;
    }
    char* stop = nullptr;
    values[k] = std::strtod(p, &stop);
    // Steps over the one character after the number, normally the comma.
    p = stop + 1;
  }
}

// Builds the result in a local ModelSet and moves it out at the very end, so on failure set is
// unchanged and error holds the message. The checks run in a fixed order: depth before parsing,
// buffer paths before tinygltf opens files, and indices before any is followed.
bool read_gltf_model(const std::string& data_dir, const std::string& file, ModelSet& set, std::string& error) {
  const std::string full = data_dir + "/" + file;
  // The message names the file alone; the run log gets what was wrong.
  auto fail = [&](const std::string& why) {
    error = "can't read " + full;
    platform_note_failure(error, full, 0, why);
    return false;
  };
  std::ifstream in(full, std::ios::binary);
  if (!in) {
    error = "can't read " + full;
    platform_note_read_failure(error, full);
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // The loader takes the length as an unsigned int, so a longer text would be cut off by the cast.
  if (text.size() > UINT32_MAX || !depth_ok(text)) return fail("too large or nested too deep");
  // The last argument turns exceptions off; bad text gives a discarded value, tested on the next
  // line.
  ojson doc = ojson::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");

  // This folder is relative to the data folder and serves names and the path check, while base_dir
  // is the full path the loader reads from.
  std::string model_folder = fs::path(file).parent_path().generic_string();
  std::string base_dir = full.substr(0, full.find_last_of('/'));
  LoadContext ctx;
  if (!buffer_uris_ok(doc, model_folder, base_dir, ctx)) return fail("a buffer lies outside the data folder");

  tinygltf::TinyGLTF loader;
  tinygltf::FsCallbacks cb{&tinygltf::FileExists, &same_path, &read_allowed, &tinygltf::WriteWholeFile, &ctx};
  loader.SetFsCallbacks(cb);
  loader.SetImageLoader(&no_image_decode, nullptr);
  tinygltf::Model m;
  std::string err, warn;
  // The final 0 asks tinygltf not to insist on any top-level section being present.
  if (!loader.LoadASCIIFromString(&m, &err, &warn, text.data(), static_cast<unsigned int>(text.size()), base_dir, 0)) {
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    return fail(err.empty() ? "not a glTF model" : err);
  }
  // Has to come before the parent loop, which writes through child numbers without testing them.
  if (!indices_ok(m)) return fail("an index out of range");

  // Nodes that are nobody's child keep -1. A node listed by two parents keeps the later one.
  std::vector<int> parent(m.nodes.size(), -1);
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    for (int c : m.nodes[i].children) parent[static_cast<size_t>(c)] = static_cast<int>(i);
  }

  ModelSet out;
  std::string top = extras_of(doc);
  out.asset = to_i32(pack_gltf_extra_number(top, "asset", -1));
  out.first_slot = to_i32(pack_gltf_extra_number(top, "first_slot", -1));
  size_t total_nodes = 0;
  if (!m.scenes.empty()) {
    // Only the first scene is read, and each of its root nodes becomes one slot model.
    const std::vector<int>& roots = m.scenes[0].nodes;
    for (size_t r = 0; r < roots.size(); ++r) {
      size_t root = static_cast<size_t>(roots[r]);
      SlotModel model;
      std::string ex = extras_at(doc, "nodes", root);
      model.slot = to_i32(pack_gltf_extra_number(ex, "slot", -1));
      double centre[3] = {0, 0, 0};
      pack_gltf_extra_numbers(ex, "centre", centre, 3);
      for (int k = 0; k < 3; ++k) model.centre[k] = to_f32(centre[k]);
      // A model's nodes are taken by number, from just after its root up to the next root, not by
      // following children. With roots 0 and 5 among 9 nodes, the first model gets 1 to 4 and the
      // second 6 to 8. Roots must therefore be in rising order with their nodes right behind them.
      size_t stop = r + 1 < roots.size() ? static_cast<size_t>(roots[r + 1]) : m.nodes.size();
      for (size_t n = root + 1; n < stop; ++n) {
        // Counted over all the models together, because a scene that repeats its roots would read
        // the same nodes many times.
        if (++total_nodes > kMaxNodes) return fail("too many nodes");
        if (!read_node(doc, m, parent, n, root, model_folder, model)) return fail("a node that does not read");
      }
      out.models.push_back(std::move(model));
    }
  }
  set = std::move(out);
  return true;
}
