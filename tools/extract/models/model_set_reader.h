// The console game's model sets: one binary asset per machine, stage or other
// object, read and checked into plain records, converted in nothing.
// Positions, normals and angles stay in the console's Direct3D frame and
// colours in its byte order; the glTF writer makes the port frame.
//
// File layout, little-endian, a word is 32 bits:
//   set header     format word (MODEL_SET_FORMAT_*), object count
//   each object    17-word header (flags, V, -, -, T, S, N, centre x y z, 7 words)
//                  12 skipped bytes when T is not 0
//                  V vertices of 36 bytes (XboxVertex)
//                  3T u16 indices when T is not 0, then in a padded set
//                    8 - 2 (T mod 4) zero bytes when T mod 4 is not 0
//                  S section records and N node records of 23 words each
// The next object starts right after the last node record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr uint32_t MODEL_SET_FORMAT_PLAIN = 0x80000101;   // index arrays packed
inline constexpr uint32_t MODEL_SET_FORMAT_PADDED = 0x80000102;  // index arrays padded to 8 bytes
inline constexpr uint32_t MODEL_OBJECT_COMPACT = 0x2;            // object flag of a header no retail file uses

// One stored vertex, the 36 bytes unchanged.
struct XboxVertex {
  float position[3] = {0, 0, 0};
  float normal[3] = {0, 0, 0};
  uint8_t colour[4] = {0, 0, 0, 0};  // A8R8G8B8 as stored: blue, green, red, alpha
  float uv[2] = {0, 0};
};
static_assert(sizeof(XboxVertex) == 36);

// One run of an object's triangles drawn with one material: the stored
// section record without its word 9.
struct XboxModelSection {
  uint32_t flags = 0;
  uint32_t layer[4] = {0, 0, 0, 0};   // the first word holds the wrap and blend bits
  int32_t tex[4] = {-1, -1, -1, -1};  // tex[0]: slot of the picture in the texture set, negative for none
  uint32_t ambient = 0;
  uint32_t kept11 = 0;  // stored word 11, unread
  uint32_t triangle_count = 0;
  uint32_t kept13[2] = {0, 0};  // stored words 13 and 14, unread
  uint32_t first_triangle = 0;
  float power = 0;
  float center[3] = {0, 0, 0};
  float half[3] = {0, 0, 0};
};
static_assert(sizeof(XboxModelSection) == 22 * 4);

// One part of an object's hierarchy: the stored node record.
struct XboxModelNode {
  uint32_t flags = 0;
  int32_t section_count = 0;
  int32_t opaque_count = 0;
  int32_t middle_count = 0;
  int32_t first_section = 0;
  int32_t parent = -1;         // a node of the same object; negative hangs from the object itself
  uint32_t kept6[2] = {0, 0};  // stored words 6 and 7, unread
  float translation[3] = {0, 0, 0};
  float euler[3] = {0, 0, 0};  // radians about x, y and z
  float scale[3] = {1, 1, 1};
  float center[3] = {0, 0, 0};
  float half[3] = {0, 0, 0};
};
static_assert(sizeof(XboxModelNode) == 23 * 4);

struct XboxModel {
  uint32_t flags = 0;
  float centre[3] = {0, 0, 0};
  std::vector<XboxVertex> vertices;
  std::vector<uint16_t> indices;  // three a triangle
  std::vector<XboxModelSection> sections;
  std::vector<XboxModelNode> nodes;
};

struct XboxModelSet {
  std::vector<XboxModel> models;  // file order: the position is the object number
};

// Reads a whole model-set asset. On failure returns an empty set and sets
// error to one of "not a model set", "the set runs past the file" or
// "object N" followed by " has the compact header no retail file uses",
// " vertices run past the file", " indices run past the file",
// " tables run past the file", " has an index past its vertices" or
// " has a section past its indices"; objects read before are dropped. On
// success (an object count of 0 included) error is left as it was. Every
// count is checked against the size of the bytes before anything is read or
// allocated for it. Keeps no state; safe from any thread.
XboxModelSet parse_model_set(std::span<const uint8_t> bytes, std::string& error);
