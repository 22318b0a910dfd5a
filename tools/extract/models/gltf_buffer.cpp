#include "tools/extract/models/gltf_buffer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "tools/extract/source/number_text.h"

namespace {

constexpr uint32_t kSignBit = 0x80000000u;
// Room for a view's or an accessor's own members at their longest (an
// accessor's extra members come on top), so each text is one allocation.
constexpr size_t kViewRoom = 128;

// z negated by its sign bit alone, so -0 and NaN flip too.
float flip(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) ^ kSignBit); }

// Grows the buffer by one block of `length` bytes plus its padding and
// returns where the block starts, for streams written in place.
uint8_t* grow_block(GltfDocument& doc, size_t length, uint64_t& offset) {
  offset = doc.buffer.size();
  const size_t padded = (length + 3) & ~size_t{3};
  doc.buffer.resize(doc.buffer.size() + padded, 0);
  return doc.buffer.data() + offset;
}

// One vertex stream: its bytes, a view over them and an accessor of `count`
// elements.
int32_t stream_accessor(GltfDocument& doc, uint64_t offset, uint64_t length, int32_t component_type, uint64_t count,
                        std::string_view type, bool normalized, std::string_view extra) {
  const int32_t view = write_gltf_buffer_view(doc, offset, length, GLTF_TARGET_VERTICES);
  return write_gltf_accessor(doc, view, 0, component_type, count, type, normalized, extra);
}

}  // namespace

int32_t write_gltf_buffer_view(GltfDocument& doc, uint64_t byte_offset, uint64_t byte_length, int32_t target) {
  std::string e;
  e.reserve(kViewRoom);
  e += "{\"buffer\":0,\"byteOffset\":";
  append_gltf_int(e, static_cast<int64_t>(byte_offset));
  e += ",\"byteLength\":";
  append_gltf_int(e, static_cast<int64_t>(byte_length));
  e += ",\"target\":";
  append_gltf_int(e, target);
  e += '}';
  doc.buffer_views.push_back(std::move(e));
  return static_cast<int32_t>(doc.buffer_views.size() - 1);
}

int32_t write_gltf_accessor(GltfDocument& doc, int32_t view, uint64_t byte_offset, int32_t component_type,
                            uint64_t count, std::string_view type, bool normalized, std::string_view extra) {
  std::string e;
  e.reserve(kViewRoom + extra.size());
  e += "{\"bufferView\":";
  append_gltf_int(e, view);
  e += ",\"byteOffset\":";
  append_gltf_int(e, static_cast<int64_t>(byte_offset));
  e += ",\"componentType\":";
  append_gltf_int(e, component_type);
  e += ",\"count\":";
  append_gltf_int(e, static_cast<int64_t>(count));
  e += ",\"type\":\"";
  e += type;
  e += '"';
  if (normalized) e += ",\"normalized\":true";
  e += extra;
  e += '}';
  doc.accessors.push_back(std::move(e));
  return static_cast<int32_t>(doc.accessors.size() - 1);
}

void append_gltf_int(std::string& out, int64_t value) {
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void append_gltf_float(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  char text[EXTRACT_NUMBER_TEXT_MAX];
  out.append(text, extract_put_float(text, value));
}

std::string write_gltf_float(float value) {
  std::string s;
  append_gltf_float(s, value);
  return s;
}

void append_gltf_floats(std::string& out, const float* values, int n) {
  out += '[';
  for (int k = 0; k < n; ++k) {
    if (k) out += ',';
    append_gltf_float(out, values[k]);
  }
  out += ']';
}

std::string write_gltf_floats(const float* values, int n) {
  std::string s;
  append_gltf_floats(s, values, n);
  return s;
}

void append_gltf_list(std::string& out, const std::vector<std::string>& list) {
  size_t total = out.size();
  for (const std::string& e : list) total += e.size() + 2;
  out.reserve(total);
  for (size_t k = 0; k < list.size(); ++k) {
    if (k) out += ',';
    out += '\n';
    out += list[k];
  }
}

std::string join_gltf_list(const std::vector<std::string>& list) {
  std::string s;
  append_gltf_list(s, list);
  return s;
}

uint64_t append_gltf_block(GltfDocument& doc, const void* bytes, size_t length) {
  uint64_t offset = 0;
  uint8_t* out = grow_block(doc, length, offset);
  if (length) std::memcpy(out, bytes, length);
  return offset;
}

GltfObjectGeometry write_gltf_object_geometry(GltfDocument& doc, const XboxModel& object) {
  GltfObjectGeometry g;
  const std::vector<XboxVertex>& vs = object.vertices;
  const uint64_t n = vs.size();
  if (n) {
    // The four streams in one pass over the vertices; each block's length is
    // a multiple of 4, so they follow each other without padding.
    uint64_t offset = 0;
    uint8_t* positions = grow_block(doc, 36 * n, offset);
    uint8_t* normals = positions + 12 * n;
    uint8_t* colours = normals + 12 * n;
    uint8_t* uvs = colours + 4 * n;
    // Bounds over the converted positions; a NaN coordinate compares false
    // and leaves them. Kept in locals while the bytes are stored, which
    // could otherwise alias them.
    float lo_x = 1e30f, lo_y = 1e30f, lo_z = 1e30f;
    float hi_x = -1e30f, hi_y = -1e30f, hi_z = -1e30f;
    for (const XboxVertex& v : vs) {
      const float c[3] = {v.position[0], v.position[1], flip(v.position[2])};
      lo_x = c[0] < lo_x ? c[0] : lo_x;
      lo_y = c[1] < lo_y ? c[1] : lo_y;
      lo_z = c[2] < lo_z ? c[2] : lo_z;
      hi_x = c[0] > hi_x ? c[0] : hi_x;
      hi_y = c[1] > hi_y ? c[1] : hi_y;
      hi_z = c[2] > hi_z ? c[2] : hi_z;
      std::memcpy(positions, c, sizeof c);
      positions += sizeof c;
      const float d[3] = {v.normal[0], v.normal[1], flip(v.normal[2])};
      std::memcpy(normals, d, sizeof d);
      normals += sizeof d;
      // The console's blue, green, red, alpha bytes as red, green, blue, alpha.
      const uint8_t rgba[4] = {v.colour[2], v.colour[1], v.colour[0], v.colour[3]};
      std::memcpy(colours, rgba, sizeof rgba);
      colours += sizeof rgba;
      std::memcpy(uvs, v.uv, sizeof v.uv);
      uvs += sizeof v.uv;
    }
    const float lo[3] = {lo_x, lo_y, lo_z};
    const float hi[3] = {hi_x, hi_y, hi_z};
    std::string bounds = ",\"min\":";
    append_gltf_floats(bounds, lo, 3);
    bounds += ",\"max\":";
    append_gltf_floats(bounds, hi, 3);
    g.position = stream_accessor(doc, offset, 12 * n, GLTF_FLOAT, n, "VEC3", false, bounds);
    g.normal = stream_accessor(doc, offset + 12 * n, 12 * n, GLTF_FLOAT, n, "VEC3", false, {});
    g.colour = stream_accessor(doc, offset + 24 * n, 4 * n, GLTF_UNSIGNED_BYTE, n, "VEC4", true, {});
    g.texcoord = stream_accessor(doc, offset + 28 * n, 8 * n, GLTF_FLOAT, n, "VEC2", false, {});
  }
  if (!object.indices.empty()) {
    const uint64_t length = 2 * uint64_t{object.indices.size()};
    const uint64_t offset = append_gltf_block(doc, object.indices.data(), length);
    g.index_view = write_gltf_buffer_view(doc, offset, length, GLTF_TARGET_INDICES);
  }
  return g;
}

int32_t write_gltf_section_indices(GltfDocument& doc, int32_t index_view, uint32_t first_triangle,
                                   uint32_t triangle_count) {
  return write_gltf_accessor(doc, index_view, 6 * uint64_t{first_triangle}, GLTF_UNSIGNED_SHORT,
                             3 * uint64_t{triangle_count}, "SCALAR", false, {});
}
