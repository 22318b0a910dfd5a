// The console model-set reader on sets the tests build: what it keeps of a
// well-formed set, and the first failing check of a malformed one.
#include "tools/extract/models/model_set_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <bit>
#include <cstring>
#include <functional>

#include "tests/fixtures/model_set_bytes.h"

namespace {

using fixtures::model_set_bytes;
using fixtures::put_u32;

// The fixed colours are four different values, and the uv repeats x and y, so a channel or field
// read from the wrong place shows up in a comparison.
XboxVertex vertex(float x, float y, float z) {
  XboxVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.normal[2] = 1;
  v.colour[0] = 10;
  v.colour[1] = 20;
  v.colour[2] = 30;
  v.colour[3] = 40;
  v.uv[0] = x;
  v.uv[1] = y;
  return v;
}

// An object of `vertices` vertices and `triangles` triangles, one section
// over all of them and one node drawing it.
XboxModel object(uint32_t vertices, uint32_t triangles) {
  XboxModel m;
  for (uint32_t i = 0; i < vertices; ++i) m.vertices.push_back(vertex(float(i), 1, 2));
  // The indices cycle through the vertices: object(4, 2) gets 0 1 2 3 0 1. Every index is
  // therefore below the vertex count, which keeps the object valid until a test changes it.
  // `vertices` may be 0 only when `triangles` is 0 too, because the modulo then never runs.
  for (uint32_t t = 0; t < 3 * triangles; ++t) m.indices.push_back(static_cast<uint16_t>(t % vertices));
  XboxModelSection s;
  s.triangle_count = triangles;
  m.sections.push_back(s);
  XboxModelNode n;
  n.section_count = 1;
  m.nodes.push_back(n);
  return m;
}

// One parse's result. The error starts empty, so "" after a parse means the reader reported
// nothing.
struct Parsed {
  XboxModelSet set;
  std::string error;
};

Parsed parse(const std::vector<uint8_t>& bytes) {
  Parsed p;
  p.set = parse_model_set(bytes, p.error);
  return p;
}

std::vector<uint8_t> bytes_of(std::initializer_list<uint8_t> b) { return b; }

TEST(ModelSetReader, KeepsEveryStoredFieldOfEachObject) {
  XboxModel a = object(3, 1);
  a.flags = 0x81;
  a.centre[0] = 1.5f;
  a.centre[2] = -4;
  // A signalling NaN's payload survives: the vertices are the stored bytes.
  a.vertices[1].position[1] = std::bit_cast<float>(0x7FA00001u);
  XboxModelSection& s = a.sections[0];
  s.flags = 0x4900;
  s.layer[0] = 0x34;
  s.layer[3] = 7;
  s.tex[0] = 2;
  s.tex[1] = -5;
  s.ambient = 0xFF808080;
  s.kept11 = 11;
  s.kept13[0] = 13;
  s.kept13[1] = 14;
  s.power = 8.5f;
  s.center[1] = 2;
  s.half[2] = 3;
  XboxModelNode& n = a.nodes[0];
  n.flags = 0x10;
  n.opaque_count = 1;
  n.middle_count = 2;
  n.parent = -1;
  n.kept6[0] = 6;
  n.kept6[1] = 7;
  n.translation[2] = 9;
  n.euler[0] = 0.25f;
  n.scale[1] = 2;
  n.center[0] = -1;
  n.half[1] = 0.5f;
  // The second object differs from the first in vertices, triangles and nodes (4, 2 and 2 against
  // 3, 1 and 1), so a reader that carried the first object's counts over would fail here.
  XboxModel b = object(4, 2);
  b.nodes.push_back(XboxModelNode{});
  b.nodes[1].parent = 0;
  XboxModelSet set{{a, b}};

  // Both formats must give the same objects. In the padded one the first object's single triangle
  // is followed by 6 bytes of padding and the second's two triangles by 4, which the reader has to
  // step over.
  for (uint32_t format : {MODEL_SET_FORMAT_PLAIN, MODEL_SET_FORMAT_PADDED}) {
    Parsed p = parse(model_set_bytes(set, format));
    EXPECT_EQ(p.error, "");
    ASSERT_EQ(p.set.models.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const XboxModel& want = set.models[i];
      const XboxModel& got = p.set.models[i];
      EXPECT_EQ(got.flags, want.flags);
      EXPECT_EQ(std::memcmp(got.centre, want.centre, sizeof want.centre), 0);
      ASSERT_EQ(got.vertices.size(), want.vertices.size());
      // Compared as bytes because == on floats would reject the NaN even when its bits came
      // through unchanged.
      EXPECT_EQ(std::memcmp(got.vertices.data(), want.vertices.data(), want.vertices.size() * sizeof(XboxVertex)), 0);
      EXPECT_EQ(got.indices, want.indices);
      ASSERT_EQ(got.sections.size(), want.sections.size());
      // Stored word 9 (the builder fills it) is not among the fields.
      EXPECT_EQ(std::memcmp(got.sections.data(), want.sections.data(), want.sections.size() * sizeof(XboxModelSection)),
                0);
      ASSERT_EQ(got.nodes.size(), want.nodes.size());
      // Whole records are compared, so the fields left at their defaults are checked along with
      // those set above.
      EXPECT_EQ(std::memcmp(got.nodes.data(), want.nodes.data(), want.nodes.size() * sizeof(XboxModelNode)), 0);
    }
  }
}

// The header is a format word and an object count, 8 bytes in all, and the format is checked
// before the length. Fewer than 4 bytes can't hold the format, so they are no model set. The bytes
// 01 01 00 80 read as 0x80000101, a known format, and only then is the missing count reported. The
// seven bytes starting with 03 are just as short but fail on the format first.
TEST(ModelSetReader, RefusesWhatIsNotAWholeSetHeader) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {{}, "not a model set"},
      {bytes_of({0x01, 0x01, 0x00}), "not a model set"},
      {bytes_of({0x01, 0x01, 0x00, 0x80}), "the set runs past the file"},
      {bytes_of({0x02, 0x01, 0x00, 0x80, 0, 0, 0}), "the set runs past the file"},
      {bytes_of({0x03, 0x01, 0x00, 0x80, 0, 0, 0}), "not a model set"},
      {bytes_of({0x01, 0x01, 0x00, 0x00, 0, 0, 0, 0}), "not a model set"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.bytes);
    EXPECT_EQ(p.error, c.error) << c.bytes.size() << " bytes";
    EXPECT_TRUE(p.set.models.empty());
  }
}

// An empty set is a success that returns no models, just as a refusal does, and only the error
// tells the two apart. The reader leaves that string alone on success, so a caller that reuses one
// must clear it before the call.
TEST(ModelSetReader, AnEmptySetLeavesTheErrorAsItWas) {
  for (std::string before : {"", "earlier message"}) {
    std::string error = before;
    XboxModelSet set = parse_model_set(model_set_bytes({}), error);
    EXPECT_TRUE(set.models.empty());
    EXPECT_EQ(error, before);
  }
}

// The index array's padding shows in where the next object starts: each
// case's bytes have the size the layout gives, and the second object reads
// back whole.
TEST(ModelSetReader, PadsIndexArraysOnlyInPaddedSets) {
  // In a padded set the padding is as many 2-byte indices as the remainder of the index count by
  // 4, not the number that would reach the next multiple of 4. One triangle has 3 indices,
  // remainder 3, so 6 bytes; two have 6, remainder 2, so 4 bytes; four have 12, remainder 0, so
  // none.
  struct Case {
    uint32_t format;
    uint32_t triangles;
    size_t padding;
  } cases[] = {
      {MODEL_SET_FORMAT_PADDED, 1, 6}, {MODEL_SET_FORMAT_PADDED, 2, 4}, {MODEL_SET_FORMAT_PADDED, 3, 2},
      {MODEL_SET_FORMAT_PADDED, 4, 0}, {MODEL_SET_FORMAT_PADDED, 5, 6}, {MODEL_SET_FORMAT_PLAIN, 1, 0},
      {MODEL_SET_FORMAT_PLAIN, 2, 0},  {MODEL_SET_FORMAT_PLAIN, 3, 0},
  };
  const XboxModel second = object(5, 2);
  // A 68-byte header, 12 bytes present when the object has triangles, 36 bytes a vertex, 6 a
  // triangle, then one section and one node record of 92 bytes each: 456 bytes here, before any
  // padding.
  const size_t second_size = 68 + 12 + 5 * 36 + 2 * 6 + 0 + 2 * 92;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " T " << c.triangles);
    XboxModelSet set{{object(3, c.triangles), second}};
    std::vector<uint8_t> bytes = model_set_bytes(set, c.format);
    const size_t first_size = 68 + 12 + 3 * 36 + 6 * c.triangles + c.padding + 2 * 92;
    // The second object's two triangles are 6 indices, remainder 2, so 4 bytes of padding in a
    // padded set.
    size_t second_padding = c.format == MODEL_SET_FORMAT_PADDED ? 4 : 0;
    ASSERT_EQ(bytes.size(), 8 + first_size + second_size + second_padding);
    Parsed p = parse(bytes);
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.set.models.size(), 2u);
    EXPECT_EQ(p.set.models[1].vertices.size(), 5u);
    EXPECT_EQ(p.set.models[1].indices, second.indices);
    EXPECT_EQ(p.set.models[1].sections[0].triangle_count, 2u);
  }
}

TEST(ModelSetReader, AnObjectWithoutTrianglesHasNoIndicesAndNoPadding) {
  XboxModel m = object(2, 0);
  XboxModelSet set{{m, object(3, 1)}};
  std::vector<uint8_t> bytes = model_set_bytes(set, MODEL_SET_FORMAT_PADDED);
  // The object without triangles also lacks the 12 bytes after the header: 68 + 72 + 184 = 324
  // bytes. The second has them, with 6 bytes of indices and 6 of padding, making 384.
  ASSERT_EQ(bytes.size(), 8 + (68 + 2 * 36 + 2 * 92) + (68 + 12 + 3 * 36 + 6 + 6 + 2 * 92));
  Parsed p = parse(bytes);
  ASSERT_EQ(p.error, "");
  EXPECT_TRUE(p.set.models[0].indices.empty());
  EXPECT_EQ(p.set.models[1].indices.size(), 3u);

  // Its sections may draw nothing, from triangle 0 only.
  for (auto [first, count] : {std::pair{0u, 1u}, std::pair{1u, 0u}}) {
    // The section's start is bounded as well as its end. With no triangles stored, a section that
    // starts at triangle 1 is refused even though it draws none.
    XboxModelSet bad{{m}};
    bad.models[0].sections[0].first_triangle = first;
    bad.models[0].sections[0].triangle_count = count;
    EXPECT_EQ(parse(model_set_bytes(bad)).error, "object 0 has a section past its indices");
  }
}

// The base object has 4 vertices and 2 triangles, so the last good index is 3 and a section's
// first triangle plus its count may reach 2. In the wrapping case 1 + 0xFFFFFFFF is 0 in 32 bits,
// which would pass, so the reader's sum has to be wider than that.
TEST(ModelSetReader, ChecksIndicesAndSectionsAgainstTheObject) {
  struct Case {
    const char* name;
    std::function<void(XboxModel&)> change;
    const char* error;
  } cases[] = {
      {"index V - 1", [](XboxModel& m) { m.indices[2] = 3; }, ""},
      {"index V", [](XboxModel& m) { m.indices[2] = 4; }, "object 0 has an index past its vertices"},
      {"section to the last triangle", [](XboxModel& m) { m.sections[0] = {.triangle_count = 1, .first_triangle = 1}; },
       ""},
      {"section past the last triangle",
       [](XboxModel& m) { m.sections[0] = {.triangle_count = 2, .first_triangle = 1}; },
       "object 0 has a section past its indices"},
      {"section whose end wraps in 32 bits",
       [](XboxModel& m) { m.sections[0] = {.triangle_count = 0xFFFFFFFF, .first_triangle = 1}; },
       "object 0 has a section past its indices"},
      // Indices are checked first, though the section is also wrong.
      {"both",
       [](XboxModel& m) {
         m.indices[0] = 9;
         m.sections[0].triangle_count = 3;
       },
       "object 0 has an index past its vertices"},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh object, so that no change carries over into the next one.
    XboxModel m = object(4, 2);
    c.change(m);
    Parsed p = parse(model_set_bytes({{m}}));
    EXPECT_EQ(p.error, c.error) << c.name;
    EXPECT_EQ(p.set.models.size(), *c.error ? 0u : 1u) << c.name;
  }
}

// Each cut or count names the first bound that fails, for the object it
// lies in; the objects before it are dropped.
TEST(ModelSetReader, NamesTheFirstBoundThatFails) {
  std::vector<size_t> starts;
  const XboxModelSet set{{object(3, 1), object(3, 1)}};
  const std::vector<uint8_t> whole = model_set_bytes(set, MODEL_SET_FORMAT_PLAIN, &starts);
  const size_t b = starts[1];
  // With one triangle and no padding an object takes 378 bytes, so the second starts at 8 + 378 =
  // 386, its vertices at 466, its indices at 574 and its tables at 580, and the file ends at 764.
  // A change to the layout has to be carried into these sums. A cut header has no message of its
  // own and is reported as the vertices.
  const size_t b_vertices = b + 80, b_indices = b_vertices + 3 * 36, b_tables = b_indices + 6;
  struct Case {
    const char* name;
    size_t keep;  // bytes kept
    const char* error;
  } cases[] = {
      {"header cut after its flags", b + 4, "object 1 vertices run past the file"},
      {"header cut after its centre", b + 40, "object 1 vertices run past the file"},
      {"header cut before its last word", b + 67, "object 1 vertices run past the file"},
      {"vertex cut", b_indices - 1, "object 1 vertices run past the file"},
      {"index cut", b_tables - 1, "object 1 indices run past the file"},
      {"section record cut", b_tables + 91, "object 1 tables run past the file"},
      {"node record cut by one byte", whole.size() - 1, "object 1 tables run past the file"},
      {"whole", whole.size(), ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep));
    Parsed p = parse(bytes);
    EXPECT_EQ(p.error, c.error) << c.name;
    EXPECT_EQ(p.set.models.size(), *c.error ? 0u : 2u) << c.name;
  }
  // More objects counted than stored: the first missing one has no header.
  std::vector<uint8_t> more = whole;
  // Byte 4 holds the object count. A count this large is not refused up front: the reader gets
  // through the two stored objects and stops at the third.
  put_u32(more, 4, 0xFFFFFFFF);
  EXPECT_EQ(parse(more).error, "object 2 vertices run past the file");
}

// The second object breaks two rules at once, the compact flag and a file cut 8 bytes into its
// header, and the message shows that the flag is tested first. The extra 0x1 shows that the flag
// is tested as a bit, not as the whole word. Both words are patched while the header is still
// whole, before the resize.
TEST(ModelSetReader, RefusesTheCompactHeaderBeforeAnyBound) {
  std::vector<size_t> starts;
  std::vector<uint8_t> bytes = model_set_bytes({{object(3, 1), object(3, 1)}}, MODEL_SET_FORMAT_PLAIN, &starts);
  put_u32(bytes, starts[1] + fixtures::kModelHeaderFlags, MODEL_OBJECT_COMPACT | 0x1);
  put_u32(bytes, starts[1] + fixtures::kModelHeaderVertexCount, 0xFFFFFFFF);
  bytes.resize(starts[1] + 8);
  EXPECT_EQ(parse(bytes).error, "object 1 has the compact header no retail file uses");
}

// Peak resident size of this process so far, in bytes.
long long peak_bytes() {
  // Linux gives ru_maxrss in units of 1024 bytes. It is a high-water mark that doesn't fall when
  // memory is freed, so a difference shows only growth beyond the earlier peak.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<long long>(u.ru_maxrss) * 1024;
}

// Counts near 2^32 fail their bound before any list is sized by them. The
// test program also caps a single allocation at 64 MiB (ASAN_OPTIONS), so a
// reader that sized a list first would fail there.
TEST(ModelSetReader, HugeCountsFailWithoutAllocating) {
  struct Case {
    // A byte offset within the object's header; the 8 added below skips the set's own header.
    size_t word;
    const char* error;
  } cases[] = {
      {fixtures::kModelHeaderSectionCount, "object 0 tables run past the file"},
      {fixtures::kModelHeaderNodeCount, "object 0 tables run past the file"},
      {fixtures::kModelHeaderVertexCount, "object 0 vertices run past the file"},
      {fixtures::kModelHeaderTriangleCount, "object 0 indices run past the file"},
  };
  const long long before = peak_bytes();
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = model_set_bytes({{object(3, 1)}});
    put_u32(bytes, 8 + c.word, 0xFFFFFFFF);
    EXPECT_EQ(parse(bytes).error, c.error) << c.word;
  }
  // A vertex list sized by 0xFFFFFFFF would need about 154 GB at 36 bytes each. Resident size
  // counts only pages that were touched, so this catches a list that was filled, while the
  // allocation cap catches one merely reserved.
  EXPECT_LT(peak_bytes() - before, 64ll << 20);
}

}  // namespace
