#include "tools/extract/models/gltf_buffer.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kSignBit = 0x80000000u;

// z negated by its sign bit alone, so -0 and NaN flip too.
float flip(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) ^ kSignBit); }

void append_int(std::string& out, int64_t v) { out += std::to_string(v); }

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
  std::string e = "{\"buffer\":0,\"byteOffset\":";
  append_int(e, static_cast<int64_t>(byte_offset));
  e += ",\"byteLength\":";
  append_int(e, static_cast<int64_t>(byte_length));
  e += ",\"target\":";
  append_int(e, target);
  e += '}';
  doc.buffer_views.push_back(std::move(e));
  return static_cast<int32_t>(doc.buffer_views.size() - 1);
}

int32_t write_gltf_accessor(GltfDocument& doc, int32_t view, uint64_t byte_offset, int32_t component_type,
                            uint64_t count, std::string_view type, bool normalized, std::string_view extra) {
  std::string e = "{\"bufferView\":";
  append_int(e, view);
  e += ",\"byteOffset\":";
  append_int(e, static_cast<int64_t>(byte_offset));
  e += ",\"componentType\":";
  append_int(e, component_type);
  e += ",\"count\":";
  append_int(e, static_cast<int64_t>(count));
  e += ",\"type\":\"";
  e += type;
  e += '"';
  if (normalized) e += ",\"normalized\":true";
  e += extra;
  e += '}';
  doc.accessors.push_back(std::move(e));
  return static_cast<int32_t>(doc.accessors.size() - 1);
}

void append_gltf_float(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  out.append(text, static_cast<size_t>(n));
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

std::string join_gltf_list(const std::vector<std::string>& list) {
  size_t total = 0;
  for (const std::string& e : list) total += e.size() + 2;
  std::string s;
  s.reserve(total);
  for (size_t k = 0; k < list.size(); ++k) {
    if (k) s += ',';
    s += '\n';
    s += list[k];
  }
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
    // Positions, with their bounds over the converted values; a NaN
    // coordinate compares false and leaves them.
    float lo[3] = {1e30f, 1e30f, 1e30f};
    float hi[3] = {-1e30f, -1e30f, -1e30f};
    uint64_t offset = 0;
    uint8_t* p = grow_block(doc, 12 * n, offset);
    for (const XboxVertex& v : vs) {
      const float c[3] = {v.position[0], v.position[1], flip(v.position[2])};
      for (int k = 0; k < 3; ++k) {
        if (c[k] < lo[k]) lo[k] = c[k];
        if (c[k] > hi[k]) hi[k] = c[k];
      }
      std::memcpy(p, c, sizeof c);
      p += sizeof c;
    }
    std::string bounds = ",\"min\":";
    append_gltf_floats(bounds, lo, 3);
    bounds += ",\"max\":";
    append_gltf_floats(bounds, hi, 3);
    g.position = stream_accessor(doc, offset, 12 * n, GLTF_FLOAT, n, "VEC3", false, bounds);

    p = grow_block(doc, 12 * n, offset);
    for (const XboxVertex& v : vs) {
      const float c[3] = {v.normal[0], v.normal[1], flip(v.normal[2])};
      std::memcpy(p, c, sizeof c);
      p += sizeof c;
    }
    g.normal = stream_accessor(doc, offset, 12 * n, GLTF_FLOAT, n, "VEC3", false, {});

    // The console's blue, green, red, alpha bytes as red, green, blue, alpha.
    p = grow_block(doc, 4 * n, offset);
    for (const XboxVertex& v : vs) {
      const uint8_t c[4] = {v.colour[2], v.colour[1], v.colour[0], v.colour[3]};
      std::memcpy(p, c, sizeof c);
      p += sizeof c;
    }
    g.colour = stream_accessor(doc, offset, 4 * n, GLTF_UNSIGNED_BYTE, n, "VEC4", true, {});

    p = grow_block(doc, 8 * n, offset);
    for (const XboxVertex& v : vs) {
      std::memcpy(p, v.uv, sizeof v.uv);
      p += sizeof v.uv;
    }
    g.texcoord = stream_accessor(doc, offset, 8 * n, GLTF_FLOAT, n, "VEC2", false, {});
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
