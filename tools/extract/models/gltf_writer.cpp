#include "tools/extract/models/gltf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/extract/models/gltf_buffer.h"

namespace {

// Section flags.
constexpr uint32_t kSectionUnlit = 0x100;
constexpr uint32_t kSectionBlend = 0x200;
constexpr uint32_t kSectionDoubleSided = 0x800;
constexpr uint32_t kSectionMask = 0x4000;
// Bits of a section's first layer word.
constexpr uint32_t kLayerMirrorS = 0x4;
constexpr uint32_t kLayerMirrorT = 0x8;
constexpr uint32_t kLayerRepeatS = 0x10;
constexpr uint32_t kLayerRepeatT = 0x20;
constexpr uint32_t kLayerBlend = 0x40;

// glTF sampler values.
constexpr int32_t kFilterLinear = 9729;
constexpr int32_t kFilterLinearMipmapLinear = 9987;
constexpr int32_t kWrapClamp = 33071;
constexpr int32_t kWrapMirrored = 33648;
constexpr int32_t kWrapRepeat = 10497;

constexpr int32_t kModeTriangles = 4;
constexpr size_t kMaxImageUri = 255;

// Room for the usual text of an element, reserved up front so that building
// one takes one allocation rather than one for each doubling.
constexpr size_t kPrimitiveRoom = 128;
constexpr size_t kElementRoom = 384;  // a material or a node

// The state of one call: the document and the tables that share samplers,
// images and textures between sections.
struct Writer {
  const GltfModelInfo& info;
  GltfDocument doc;
  std::map<int64_t, int32_t> samplers;                      // wrapS x 100000 + wrapT -> sampler
  std::map<std::pair<int32_t, int32_t>, int32_t> textures;  // (slot, sampler) -> texture
  std::vector<int32_t> roots;
  bool unlit = false;
};

// Appends members to a compact JSON object already opened in `s`, each as
// ,"key":value.
struct Members {
  std::string& s;

  Members& key(std::string_view k) {
    s += ",\"";
    s += k;
    s += "\":";
    return *this;
  }
  Members& text(std::string_view k, std::string_view raw) {
    key(k);
    s += raw;
    return *this;
  }
  Members& number(std::string_view k, int64_t v) {
    key(k);
    append_gltf_int(s, v);
    return *this;
  }
  Members& real(std::string_view k, float v) {
    key(k);
    append_gltf_float(s, v);
    return *this;
  }
  Members& floats(std::string_view k, const float* v, int n) {
    key(k);
    append_gltf_floats(s, v, n);
    return *this;
  }
  // x, y and -z: a console point or extent in the port frame.
  Members& point(std::string_view k, const float* v) {
    const float p[3] = {v[0], v[1], -v[2]};
    return floats(k, p, 3);
  }
  Members& numbers(std::string_view k, const auto* v, size_t n) {
    key(k);
    s += '[';
    for (size_t i = 0; i < n; ++i) {
      if (i) s += ',';
      append_gltf_int(s, v[i]);
    }
    s += ']';
    return *this;
  }
  Members& list(std::string_view k, const std::vector<int32_t>& v) { return numbers(k, v.data(), v.size()); }
};

int32_t wrap_mode(uint32_t layer, uint32_t repeat, uint32_t mirror) {
  if (layer & repeat) return kWrapRepeat;
  if (layer & mirror) return kWrapMirrored;
  return kWrapClamp;
}

int32_t sampler_for(Writer& w, uint32_t layer) {
  const int32_t s = wrap_mode(layer, kLayerRepeatS, kLayerMirrorS);
  const int32_t t = wrap_mode(layer, kLayerRepeatT, kLayerMirrorT);
  const int64_t key = int64_t{s} * 100000 + t;
  auto [it, added] = w.samplers.try_emplace(key, static_cast<int32_t>(w.doc.samplers.size()));
  if (added) {
    std::string e = "{\"magFilter\":";
    append_gltf_int(e, kFilterLinear);
    Members{e}.number("minFilter", kFilterLinearMipmapLinear).number("wrapS", s).number("wrapT", t);
    e += '}';
    w.doc.samplers.push_back(std::move(e));
  }
  return it->second;
}

// Images and textures are appended in step: texture n uses image n, and a
// slot sampled two ways has two images of the same path.
int32_t texture_for(Writer& w, int32_t slot, int32_t sampler) {
  auto [it, added] = w.textures.try_emplace({slot, sampler}, static_cast<int32_t>(w.doc.textures.size()));
  if (added) {
    char uri[kMaxImageUri + 1];
    std::snprintf(uri, sizeof uri, "%s/%02d.png", w.info.texture_folder.c_str(), slot);
    w.doc.images.push_back(std::string("{\"uri\":\"") + uri + "\"}");
    std::string e = "{\"source\":";
    append_gltf_int(e, static_cast<int64_t>(w.doc.images.size() - 1));
    Members{e}.number("sampler", sampler);
    e += '}';
    w.doc.textures.push_back(std::move(e));
  }
  return it->second;
}

// The section's texture, or -1 when it has no picture.
int32_t section_texture(Writer& w, const XboxModelSection& s) {
  const int32_t slot = w.info.part_colour ? 0 : s.tex[0];
  if (w.info.texture_folder.empty() || slot < 0 || slot >= w.info.texture_count) return -1;
  return texture_for(w, slot, sampler_for(w, s.layer[0]));
}

std::string material_text(Writer& w, const XboxModelSection& s, size_t object, size_t section) {
  std::string e;
  e.reserve(kElementRoom);
  e += "{\"name\":\"object";
  append_gltf_int(e, static_cast<int64_t>(object));
  e += "_section";
  append_gltf_int(e, static_cast<int64_t>(section));
  e += "\",\"pbrMetallicRoughness\":{\"metallicFactor\":0,\"roughnessFactor\":1";
  Members m{e};
  const int32_t texture = section_texture(w, s);
  if (texture >= 0) {
    m.text("baseColorTexture", "{\"index\":");
    append_gltf_int(e, texture);
    e += '}';
  }
  e += '}';
  if (s.flags & kSectionDoubleSided) m.text("doubleSided", "true");
  if (s.flags & kSectionMask) {
    m.text("alphaMode", "\"MASK\"").real("alphaCutoff", 0.5f);
  } else if ((s.flags & kSectionBlend) || (s.layer[0] & kLayerBlend)) {
    m.text("alphaMode", "\"BLEND\"");
  }
  if (s.flags & kSectionUnlit) {
    m.text("extensions", "{\"KHR_materials_unlit\":{}}");
    w.unlit = true;
  }
  e += ",\"extras\":{\"flags\":";
  append_gltf_int(e, s.flags);
  m.numbers("layer", s.layer, 4).numbers("tex", s.tex, 4).number("ambient", s.ambient).real("power", s.power);
  m.point("center", s.center).floats("half", s.half, 3);
  if (w.info.part_colour) m.text("part_colour", "true");
  e += "}}";
  return e;
}

std::string primitive_text(const GltfObjectGeometry& g, int32_t indices, size_t material) {
  std::string e;
  e.reserve(kPrimitiveRoom);
  e += "{\"attributes\":{\"POSITION\":";
  append_gltf_int(e, g.position);
  Members m{e};
  m.number("NORMAL", g.normal).number("COLOR_0", g.colour).number("TEXCOORD_0", g.texcoord);
  e += '}';
  if (indices >= 0) m.number("indices", indices);
  m.number("material", static_cast<int64_t>(material)).number("mode", kModeTriangles);
  e += '}';
  return e;
}

// The node's sections that the object has: [first, first + count) cut to
// [0, section count), in 64 bits so a huge count costs nothing.
std::pair<size_t, size_t> node_sections(const XboxModelNode& n, size_t section_count) {
  const int64_t first = std::max<int64_t>(n.first_section, 0);
  const int64_t end =
      std::min<int64_t>(int64_t{n.first_section} + n.section_count, static_cast<int64_t>(section_count));
  if (first >= end) return {0, 0};
  return {static_cast<size_t>(first), static_cast<size_t>(end)};
}

std::string mesh_text(const XboxModelNode& n, const std::vector<std::string>& primitives, size_t object, size_t k) {
  auto [first, end] = node_sections(n, primitives.size());
  size_t room = 64;
  for (size_t s = first; s < end; ++s) room += primitives[s].size() + 1;
  std::string e;
  e.reserve(room);
  e += "{\"name\":\"object";
  append_gltf_int(e, static_cast<int64_t>(object));
  e += "_node";
  append_gltf_int(e, static_cast<int64_t>(k));
  e += "\",\"primitives\":[";
  for (size_t s = first; s < end; ++s) {
    if (s > first) e += ',';
    e += primitives[s];
  }
  e += "]}";
  return e;
}

// The rotation about x by a, then y by b, then z by c, from the console's
// angles after the frame change; half-angle terms in single precision, the
// products in double.
void node_quaternion(const float* euler, float* q) {
  const float a = -euler[0], b = -euler[1], c = euler[2];
  const double cx = std::cos(a / 2), sx = std::sin(a / 2);
  const double cy = std::cos(b / 2), sy = std::sin(b / 2);
  const double cz = std::cos(c / 2), sz = std::sin(c / 2);
  q[0] = static_cast<float>(sx * cy * cz - cx * sy * sz);
  q[1] = static_cast<float>(cx * sy * cz + sx * cy * sz);
  q[2] = static_cast<float>(cx * cy * sz - sx * sy * cz);
  q[3] = static_cast<float>(cx * cy * cz + sx * sy * sz);
}

std::string object_node_text(const XboxModel& m, size_t i, int32_t first_slot, const std::vector<int32_t>& children) {
  const int64_t slot = first_slot >= 0 ? int64_t{first_slot} + static_cast<int64_t>(i) : -1;
  std::string e;
  e.reserve(kElementRoom + 12 * children.size());
  e += "{\"name\":\"object";
  append_gltf_int(e, static_cast<int64_t>(i));
  if (first_slot >= 0) {
    e += " slot";
    append_gltf_int(e, slot);
  }
  e += "\",\"extras\":{\"object\":";
  append_gltf_int(e, static_cast<int64_t>(i));
  Members x{e};
  x.point("centre", m.centre).number("flags", m.flags).number("slot", slot);
  e += '}';
  if (!children.empty()) x.list("children", children);
  e += '}';
  return e;
}

std::string part_node_text(const XboxModelNode& n, size_t k, const std::vector<int32_t>& children, int32_t mesh) {
  float q[4];
  node_quaternion(n.euler, q);
  const float euler[3] = {-n.euler[0], -n.euler[1], n.euler[2]};
  std::string e;
  e.reserve(kElementRoom + 12 * children.size());
  e += "{\"name\":\"node";
  append_gltf_int(e, static_cast<int64_t>(k));
  e += '"';
  Members x{e};
  x.point("translation", n.translation).floats("rotation", q, 4).floats("scale", n.scale, 3);
  if (!children.empty()) x.list("children", children);
  if (mesh >= 0) x.number("mesh", mesh);
  e += ",\"extras\":{\"index\":";
  append_gltf_int(e, static_cast<int64_t>(k));
  x.number("flags", n.flags).floats("euler", euler, 3).number("first_section", n.first_section);
  x.number("section_count", n.section_count).number("opaque_count", n.opaque_count);
  x.number("middle_count", n.middle_count).point("center", n.center).floats("half", n.half, 3);
  e += "}}";
  return e;
}

void write_object(Writer& w, const XboxModel& m, size_t i) {
  GltfDocument& doc = w.doc;
  const GltfObjectGeometry g = write_gltf_object_geometry(doc, m);
  std::vector<std::string> primitives;
  primitives.reserve(m.sections.size());
  for (size_t j = 0; j < m.sections.size(); ++j) {
    const XboxModelSection& s = m.sections[j];
    doc.materials.push_back(material_text(w, s, i, j));
    int32_t indices = -1;
    if (g.index_view >= 0 && s.triangle_count != 0) {
      indices = write_gltf_section_indices(doc, g.index_view, s.first_triangle, s.triangle_count);
    }
    primitives.push_back(primitive_text(g, indices, doc.materials.size() - 1));
  }

  // Each part's children in node order; a parent outside the object's nodes
  // makes a part nobody's child.
  const int32_t object_node = static_cast<int32_t>(doc.nodes.size());
  const size_t count = m.nodes.size();
  std::vector<int32_t> top;
  std::vector<std::vector<int32_t>> children(count);
  for (size_t k = 0; k < count; ++k) {
    const int32_t parent = m.nodes[k].parent;
    const int32_t index = object_node + 1 + static_cast<int32_t>(k);
    if (parent < 0) {
      top.push_back(index);
    } else if (static_cast<size_t>(parent) < count) {
      children[static_cast<size_t>(parent)].push_back(index);
    }
  }
  doc.nodes.push_back(object_node_text(m, i, w.info.first_slot, top));
  w.roots.push_back(object_node);

  // A mesh needs a primitive, and a primitive needs vertices: a part of an
  // object without vertices, or one whose sections the object lacks, carries
  // no mesh. Later meshes simply take the next numbers.
  const bool drawable = g.position >= 0;
  for (size_t k = 0; k < count; ++k) {
    const XboxModelNode& n = m.nodes[k];
    int32_t mesh = -1;
    const auto [first, end] = node_sections(n, primitives.size());
    if (drawable && n.section_count >= 1 && first < end) {
      doc.meshes.push_back(mesh_text(n, primitives, i, k));
      mesh = static_cast<int32_t>(doc.meshes.size() - 1);
    }
    doc.nodes.push_back(part_node_text(n, k, children[k], mesh));
  }
}

void add_array(std::string& text, std::string_view key, const std::vector<std::string>& list) {
  text += '"';
  text += key;
  text += "\":[";
  append_gltf_list(text, list);
  text += "],\n";
}

// Bytes of the element lists' text and separators: the document's text
// reserved at once, not grown list by list.
size_t lists_size(const GltfDocument& doc) {
  size_t total = 0;
  for (const auto* list : {&doc.buffer_views, &doc.accessors, &doc.meshes, &doc.materials, &doc.nodes, &doc.images,
                           &doc.samplers, &doc.textures}) {
    for (const std::string& e : *list) total += e.size() + 2;
  }
  return total;
}

std::string document_text(const Writer& w, const std::string& bin_name) {
  const GltfDocument& doc = w.doc;
  std::string t;
  t.reserve(lists_size(doc) + 12 * w.roots.size() + bin_name.size() + 1024);
  t += "{\"asset\":{\"version\":\"2.0\",\"generator\":\"kg_extract (kestrelgrind tools/extract)\"},\n";
  if (w.unlit) t += "\"extensionsUsed\":[\"KHR_materials_unlit\"],\n";
  t += "\"extras\":{\"asset\":";
  append_gltf_int(t, w.info.asset);
  t += ",\"first_slot\":";
  append_gltf_int(t, w.info.first_slot);
  t += ",\"frame\":\"original D3D with z negated\"},\n";
  t += "\"scene\":0,\"scenes\":[{\"nodes\":[";
  for (size_t r = 0; r < w.roots.size(); ++r) {
    if (r) t += ',';
    append_gltf_int(t, w.roots[r]);
  }
  t += "]}],\n";
  // glTF has no empty buffer (and the cook's reader refuses one): a set
  // without any geometry names none, though its .bin is still written.
  if (!doc.buffer.empty()) {
    t += "\"buffers\":[{\"uri\":\"";
    t += bin_name;
    t += "\",\"byteLength\":";
    append_gltf_int(t, static_cast<int64_t>(doc.buffer.size()));
    t += "}],\n";
  }
  if (!doc.buffer_views.empty()) {
    add_array(t, "bufferViews", doc.buffer_views);
    add_array(t, "accessors", doc.accessors);
  }
  if (!doc.meshes.empty()) {
    add_array(t, "meshes", doc.meshes);
    add_array(t, "materials", doc.materials);
  }
  if (!doc.images.empty()) {
    add_array(t, "images", doc.images);
    add_array(t, "samplers", doc.samplers);
    add_array(t, "textures", doc.textures);
  }
  t += "\"nodes\":[";
  append_gltf_list(t, doc.nodes);
  t += "]}\n";
  return t;
}

// The .bin file's length, so the buffer is allocated once: 36 bytes a
// vertex over the four streams, the indices padded to 4.
size_t buffer_size(const XboxModelSet& set) {
  size_t total = 0;
  for (const XboxModel& m : set.models) total += 36 * m.vertices.size() + ((2 * m.indices.size() + 3) & ~size_t{3});
  return total;
}

// Truncates path and writes the bytes, binary; false when any step fails.
// Unbuffered: the bytes go to the file in one write, not a stream buffer's
// worth and its remainder.
bool write_file(const std::string& path, const void* bytes, size_t length) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::setvbuf(f, nullptr, _IONBF, 0);
  const bool wrote = length == 0 || std::fwrite(bytes, 1, length, f) == length;
  return std::fclose(f) == 0 && wrote;
}

}  // namespace

bool write_gltf_model(const std::string& gltf_path, const XboxModelSet& set, const GltfModelInfo& info,
                      std::string& error) {
  Writer w{info, {}, {}, {}, {}, false};
  w.doc.buffer.reserve(buffer_size(set));
  for (size_t i = 0; i < set.models.size(); ++i) write_object(w, set.models[i], i);

  const std::filesystem::path bin_path = std::filesystem::path(gltf_path).replace_extension(".bin");
  const std::string text = document_text(w, bin_path.filename().string());
  const bool bin_ok = write_file(bin_path.string(), w.doc.buffer.data(), w.doc.buffer.size());
  const bool gltf_ok = write_file(gltf_path, text.data(), text.size());
  if (!bin_ok || !gltf_ok) {
    error = "can't write " + gltf_path;
    return false;
  }
  return true;
}
