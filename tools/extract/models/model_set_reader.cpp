#include "tools/extract/models/model_set_reader.h"

#include <bit>
#include <cstring>

// The records are copied straight from the file's little-endian words.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint64_t kSetHeaderBytes = 8;
constexpr uint64_t kObjectHeaderBytes = 68;
constexpr uint64_t kSkippedAfterHeader = 12;  // present only when the object has triangles
constexpr uint64_t kVertexBytes = 36;
constexpr uint64_t kTriangleBytes = 6;
constexpr uint64_t kRecordBytes = 23 * 4;   // a section or a node record on disk
constexpr size_t kSectionWordsBefore9 = 9;  // stored word 9 of a section is dropped

// Header words read as 0 past the end; such a header cannot pass the vertex
// bound, which starts after it.
uint32_t word_at(std::span<const uint8_t> bytes, uint64_t at) {
  uint32_t v = 0;
  if (at <= bytes.size() && bytes.size() - at >= 4) std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

float float_at(std::span<const uint8_t> bytes, uint64_t at) { return std::bit_cast<float>(word_at(bytes, at)); }

// One object from `at`; on success `at` moves past its node records.
// Returns the failed check's text, or null.
const char* read_object(std::span<const uint8_t> bytes, bool padded, uint64_t& at, XboxModel& m) {
  const uint64_t size = bytes.size();
  const uint32_t flags = word_at(bytes, at);
  const uint64_t vertex_count = word_at(bytes, at + 4);
  const uint64_t triangle_count = word_at(bytes, at + 16);
  const uint64_t section_count = word_at(bytes, at + 20);
  const uint64_t node_count = word_at(bytes, at + 24);
  if (flags & MODEL_OBJECT_COMPACT) return " has the compact header no retail file uses";
  m.flags = flags;
  for (int k = 0; k < 3; ++k) m.centre[k] = float_at(bytes, at + 28 + 4 * k);

  // Every bound in 64 bits: the counts are at most 2^32 - 1, so no sum
  // below can wrap, and a huge count only fails its bound.
  const uint64_t vertices_at = at + kObjectHeaderBytes + (triangle_count ? kSkippedAfterHeader : 0);
  const uint64_t vertices_end = vertices_at + kVertexBytes * vertex_count;
  if (vertices_end > size) return " vertices run past the file";
  m.vertices.resize(vertex_count);
  if (vertex_count) std::memcpy(m.vertices.data(), bytes.data() + vertices_at, kVertexBytes * vertex_count);

  uint64_t tables_at = vertices_end;
  if (triangle_count) {
    const uint64_t indices_end = vertices_end + kTriangleBytes * triangle_count;
    if (indices_end > size) return " indices run past the file";
    m.indices.resize(3 * triangle_count);
    std::memcpy(m.indices.data(), bytes.data() + vertices_end, kTriangleBytes * triangle_count);
    tables_at = indices_end;
    if (padded && triangle_count % 4) tables_at += 8 - 2 * (triangle_count % 4);
  }

  // Checked before any record is read, so a huge S or N allocates nothing.
  const uint64_t tables_end = tables_at + kRecordBytes * (section_count + node_count);
  if (tables_end > size) return " tables run past the file";
  const uint8_t* p = bytes.data() + tables_at;
  m.sections.resize(section_count);
  for (XboxModelSection& s : m.sections) {
    auto* out = reinterpret_cast<uint8_t*>(&s);
    std::memcpy(out, p, 4 * kSectionWordsBefore9);
    std::memcpy(out + 4 * kSectionWordsBefore9, p + 4 * (kSectionWordsBefore9 + 1),
                sizeof s - 4 * kSectionWordsBefore9);
    p += kRecordBytes;
  }
  m.nodes.resize(node_count);
  for (XboxModelNode& n : m.nodes) {
    std::memcpy(&n, p, sizeof n);
    p += kRecordBytes;
  }

  for (uint16_t i : m.indices) {
    if (i >= vertex_count) return " has an index past its vertices";
  }
  for (const XboxModelSection& s : m.sections) {
    if ((uint64_t{s.first_triangle} + s.triangle_count) * 3 > 3 * triangle_count)
      return " has a section past its indices";
  }
  at = tables_end;
  return nullptr;
}

}  // namespace

XboxModelSet parse_model_set(std::span<const uint8_t> bytes, std::string& error) {
  const uint32_t format = word_at(bytes, 0);
  if (bytes.size() < 4 || (format != MODEL_SET_FORMAT_PLAIN && format != MODEL_SET_FORMAT_PADDED)) {
    error = "not a model set";
    return {};
  }
  if (bytes.size() < kSetHeaderBytes) {
    error = "the set runs past the file";
    return {};
  }
  const uint32_t object_count = word_at(bytes, 4);
  XboxModelSet set;
  uint64_t at = kSetHeaderBytes;
  // Not reserved by the stored count: every object that passes takes at
  // least its header's bytes, so the file's size bounds the list.
  for (uint32_t i = 0; i < object_count; ++i) {
    XboxModel m;
    if (const char* failed = read_object(bytes, format == MODEL_SET_FORMAT_PADDED, at, m)) {
      error = "object " + std::to_string(i) + failed;
      return {};
    }
    set.models.push_back(std::move(m));
  }
  return set;
}
