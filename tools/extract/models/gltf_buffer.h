// The lower half of the glTF writer: the model under construction, its one
// binary buffer (the .bin file) and the buffer views and accessors over it,
// and the conversion of one console object into vertex streams in the port
// frame (the console's Direct3D frame with z negated).
//
// Buffer layout: for each object in set order its positions (3 floats),
// normals (3 floats), colours (4 bytes, red first), texture coordinates
// (2 floats) and indices (u16, three a triangle, as stored), each block
// starting at a multiple of 4 and followed by zeros up to the next one.
// No header and no trailer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/extract/models/model_set_reader.h"

// glTF constants the writer uses.
enum : int32_t {
  GLTF_TARGET_VERTICES = 34962,  // ARRAY_BUFFER
  GLTF_TARGET_INDICES = 34963,   // ELEMENT_ARRAY_BUFFER
  GLTF_UNSIGNED_BYTE = 5121,
  GLTF_UNSIGNED_SHORT = 5123,
  GLTF_FLOAT = 5126,
};

// One model under construction, owned by one write_gltf_model call. Each
// element is the compact JSON text of one glTF element (no blanks or
// newlines outside strings); its index in its glTF array is its position.
struct GltfDocument {
  std::vector<uint8_t> buffer;  // the .bin file's bytes
  std::vector<std::string> buffer_views;
  std::vector<std::string> accessors;
  std::vector<std::string> meshes;
  std::vector<std::string> materials;
  std::vector<std::string> nodes;
  std::vector<std::string> images;
  std::vector<std::string> samplers;
  std::vector<std::string> textures;
};

// The accessors of one object's vertex streams and its index view; -1 each
// when absent.
struct GltfObjectGeometry {
  int32_t position = -1;
  int32_t normal = -1;
  int32_t colour = -1;
  int32_t texcoord = -1;
  int32_t index_view = -1;
};

// Appends {"buffer":0,"byteOffset":..,"byteLength":..,"target":..}; returns
// its index.
int32_t write_gltf_buffer_view(GltfDocument& doc, uint64_t byte_offset, uint64_t byte_length, int32_t target);

// Appends an accessor: "bufferView", "byteOffset", "componentType",
// "count", "type", then "normalized":true when asked, then `extra` as it is
// (empty, or members each led by a comma). Returns its index.
int32_t write_gltf_accessor(GltfDocument& doc, int32_t view, uint64_t byte_offset, int32_t component_type,
                            uint64_t count, std::string_view type, bool normalized, std::string_view extra);

// Decimal.
void append_gltf_int(std::string& out, int64_t value);

// "%.9g" of the float widened to double; an infinite or NaN value is 0.
std::string write_gltf_float(float value);
void append_gltf_float(std::string& out, float value);

// "[a,b,...]" of n (2 or more) floats, each as write_gltf_float.
std::string write_gltf_floats(const float* values, int n);
void append_gltf_floats(std::string& out, const float* values, int n);

// The elements of one glTF array: a newline before each, a comma before
// every newline but the first.
std::string join_gltf_list(const std::vector<std::string>& list);
void append_gltf_list(std::string& out, const std::vector<std::string>& list);

// Appends bytes to the buffer, then zeros up to a multiple of 4; returns the
// offset the block starts at.
uint64_t append_gltf_block(GltfDocument& doc, const void* bytes, size_t length);

// The object's four vertex streams (when it has vertices), each with a view
// and an accessor, the positions' with their bounds; then its whole index
// array with a view but no accessor (when it has indices).
GltfObjectGeometry write_gltf_object_geometry(GltfDocument& doc, const XboxModel& object);

// The accessor of one section's triangles on the object's index view.
int32_t write_gltf_section_indices(GltfDocument& doc, int32_t index_view, uint32_t first_triangle,
                                   uint32_t triangle_count);
