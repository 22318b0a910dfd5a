// The weapon blocks' text: points, frames and clip channels from block bytes
// made here, the curve layout of every kind, the port frame's sign changes,
// and the bounds: short reads counted, a clip cut at the text cap.
#include <gtest/gtest.h>

#include "tests/fixtures/machine_xbe.h"
#include "tools/extract/fighters/model_text.h"
#include "tools/extract/fighters/weapon_blocks.h"

namespace {

using fixtures::AssetBytes;

struct BlockText {
  std::string text, err;
  int32_t warnings = 0;
};

BlockText block_text(int32_t id, const std::vector<uint8_t>& bytes) {
  BlockText b;
  ModelTextSink sink;
  testing::internal::CaptureStderr();
  cook_model_weapon_block(id, bytes, sink, b.warnings);
  b.err = testing::internal::GetCapturedStderr();
  b.text = sink.text();
  return b;
}

// Header: version, H = 16, C and F; the point header at 16 with n points,
// stream k's offset from H.
AssetBytes header(uint32_t version, uint32_t n, std::array<uint32_t, 4> streams, uint32_t c = 0, uint32_t f = 0) {
  AssetBytes b;
  b.u32(0, version).u32(4, 16).u32(8, c).u32(12, f).u32(20, n);
  for (uint32_t k = 0; k < 4; ++k) b.u32(32 + 4 * k, streams[k]);
  return b;
}

void point(AssetBytes& b, size_t at, float x, float y, float z, int32_t node) {
  b.f32(at, x).f32(at + 4, y).f32(at + 8, z).u32(at + 12, static_cast<uint32_t>(node));
}

std::string curve(std::vector<uint8_t> bytes, uint32_t header_at, uint32_t values_at, float multiplier,
                  bool* short_read = nullptr, uint32_t* header_end = nullptr, uint32_t* values_end = nullptr) {
  std::string out;
  bool s = false;
  cook_model_curve_text(bytes, header_at, values_at, s, multiplier, out);
  if (short_read) *short_read = s;
  if (header_end) *header_end = header_at;
  if (values_end) *values_end = values_at;
  return out;
}

TEST(WeaponBlocks, NothingForATinyOrVersionZeroBlock) {
  EXPECT_EQ(block_text(5, {1, 0, 0}).text, "");
  EXPECT_EQ(block_text(5, header(0, 1, {16, 0, 0, 0}).size(64).bytes).text, "");
}

TEST(WeaponBlocks, PointsByStreamWithStreamThreeZNegated) {
  AssetBytes b = header(1, 2, {32, 0, 0, 64}, 100, 100);  // C and F unread below version 2 and 3
  point(b, 48, 1, 2, 0.25f, 3);
  point(b, 64, 0.5f, -1, 0, -1);
  point(b, 80, 1, 2, 0.25f, 7);
  point(b, 96, 4, 5, 0, 8);
  const BlockText t = block_text(9, b.bytes);
  EXPECT_EQ(t.text,
            "  (block 9 (points 2)\n"
            "    (stream 0 (1 2 0.25 3) (0.5 -1 0 -1))\n"
            "    (stream 1)\n"
            "    (stream 2)\n"
            "    (stream 3 (1 2 -0.25 7) (4 5 0 8)))\n");
  EXPECT_EQ(t.warnings, 0);
}

TEST(WeaponBlocks, PointCountsCappedAndStreamsCutAtTheEnd) {
  AssetBytes b = header(1, 200, {32, 32, 0, 0});
  b.size(48 + 16 * 70);
  const BlockText t = block_text(2, b.bytes);
  EXPECT_NE(t.text.find("(points 200)"), std::string::npos);
  const std::string stream0 =
      t.text.substr(t.text.find("(stream 0"), t.text.find("(stream 1") - t.text.find("(stream 0"));
  size_t points = 0;
  for (size_t at = stream0.find(" ("); at != std::string::npos; at = stream0.find(" (", at + 1)) ++points;
  EXPECT_EQ(points, 64u);
  // 64 points from 16 + 32 need 1,072 bytes: 1,071 cut both streams short.
  b.bytes.resize(48 + 16 * 64 - 1);
  const BlockText cut = block_text(2, b.bytes);
  EXPECT_EQ(cut.warnings, 2);
  EXPECT_EQ(cut.err, "");
  // n of 0 writes four empty streams.
  EXPECT_EQ(block_text(2, header(1, 0, {32, 32, 32, 32}).size(200).bytes).text,
            "  (block 2 (points 0)\n    (stream 0)\n    (stream 1)\n    (stream 2)\n    (stream 3))\n");
}

TEST(WeaponBlocks, FramesCountFromZeroAndOnlyOfKindTwo) {
  struct Case {
    uint32_t version, kind;
    size_t size;
    const char* frames;
  } cases[] = {
      {3, 2, 80, "\n    (frames 0 24)"},  {3, 1, 80, ""}, {2, 2, 80, ""},  // frames are read from version 3
      {3, 2, 72, "\n    (frames 0 -1)"},                                   // the close word past the end reads 0
      {3, 2, 69, "\n    (frames -1 -1)"}, {3, 2, 68, ""},                  // F + 4 outside the bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    AssetBytes b = header(c.version, 0, {0, 0, 0, 0}, 200, 64);
    b.u32(64, c.kind).u32(68, 1).u32(72, 25).size(80);
    b.bytes.resize(c.size);
    const std::string text = block_text(1, b.bytes).text;
    EXPECT_EQ(text, "  (block 1 (points 0)\n    (stream 0)\n    (stream 1)\n    (stream 2)\n    (stream 3)" +
                        std::string(c.frames) + ")\n");
  }
}

// A channel record at C + 4 + 60 c: id, mask, values and headers offsets
// from C.
void channel(AssetBytes& b, uint32_t c, uint32_t n, uint16_t id, uint16_t mask, uint32_t values, uint32_t headers) {
  const size_t at = c + 4 + 60 * n;
  b.u16(at, id).u16(at + 2, mask).u32(at + 4, values).u32(at + 8, headers).size(std::max(b.bytes.size(), at + 60));
}

TEST(WeaponBlocks, ClipChannelsInThePortFrame) {
  // C = 48: one channel with scale y, rotate y and translate z present, and
  // slot 0 read first but not written; its curves are kind 1, count 1.
  AssetBytes b = header(2, 0, {0, 0, 0, 0}, 48);
  b.u16(48, 1).u16(50, 77);
  const uint16_t mask = 0x4000 | 0x1000 | 0x0200 | 0x0020;  // slots 0, 2, 5, 9
  channel(b, 48, 0, 12, mask, 200, 100);
  for (uint32_t k = 0; k < 4; ++k) {
    b.u16(148 + 4 * k, 0x2001).u16(150 + 4 * k, static_cast<uint16_t>(10 + k));  // 0x2000 kind 1, count 1
    b.f32(248 + 8 * k, 0.5f * static_cast<float>(k + 1)).f32(252 + 8 * k, 0.0f);
  }
  const BlockText t = block_text(4, b.bytes);
  EXPECT_EQ(t.text,
            "  (block 4 (points 0)\n    (stream 0)\n    (stream 1)\n    (stream 2)\n    (stream 3)\n"
            "    (clip 77\n"
            "      (channel 12 0x5220 (scale (none) (curve 0x2000 (times 11) (values 1 0)) (none))"
            " (rotate (none) (curve 0x2000 (times 12) (values -1.5 0)) (none))"
            " (translate (none) (none) (curve 0x2000 (times 13) (values -2 0))))))\n");
  EXPECT_EQ(t.warnings, 0);
}

TEST(WeaponBlocks, ClipEdges) {
  // Four zero words at C: no clip.
  EXPECT_EQ(block_text(1, header(2, 0, {0, 0, 0, 0}, 48).size(64).bytes).text.find("clip"), std::string::npos);
  // C = 0: the header is the block's own start; version 2 is 2 channels.
  AssetBytes b = header(2, 0, {0, 0, 0, 0}, 0);
  b.size(200);
  const BlockText t = block_text(1, b.bytes);
  EXPECT_NE(t.text.find("(clip 0\n      (channel 16 0x0 (scale (none) (none) (none))"), std::string::npos);
  EXPECT_NE(t.text.find("\n      (channel 0 0x0"), std::string::npos);
  // Header offset 0: nine "(none)" whatever the mask says, and nothing read.
  AssetBytes none = header(2, 0, {0, 0, 0, 0}, 48);
  none.u16(48, 1);
  channel(none, 48, 0, 3, 0x7FF8, 100, 0);
  EXPECT_NE(block_text(1, none.bytes)
                .text.find("(channel 3 0x7ff8 (scale (none) (none) (none)) (rotate (none) "
                           "(none) (none)) (translate (none) (none) (none)))"),
            std::string::npos);
  // Slot 0 alone writes nine "(none)" but is read, and runs short.
  AssetBytes slot0 = header(2, 0, {0, 0, 0, 0}, 48);
  slot0.u16(48, 1);
  channel(slot0, 48, 0, 3, 0x4000, 50, 5000);
  const BlockText s = block_text(6, slot0.bytes);
  EXPECT_NE(s.text.find("(channel 3 0x4000 (scale (none) (none) (none))"), std::string::npos);
  EXPECT_EQ(s.err, "fighters: block 6 channel 0 runs past the file\n");
  EXPECT_EQ(s.warnings, 1);
}

TEST(WeaponBlocks, CurveKindsTimesAndValues) {
  struct Case {
    uint16_t word;
    float multiplier;
    const char* text;
    uint32_t header_bytes, value_bytes;
  } cases[] = {
      {0x0005, 1, "(curve 0x0 (times) (values 0.100000001))", 2, 4},  // kind 0: one value, no times
      {0x0000, 1, "(curve 0x0 (times) (values))", 2, 0},
      {0x2002, 1, "(curve 0x2000 (times 1 2) (values 0.100000001 -0.5 0))", 6, 12},
      {0x6002, -1, "(curve 0x6000 (times 1 2) (values -0.100000001 0.5 0))", 6, 12},  // kind 3; a zero product is 0
      {0x8001, 1, "(curve 0x8000 (times 1) (values 0.100000001 -0.5 0))", 4, 12},     // kind 4: 2 count + 1
      {0xC002, 1, "(curve 0xc000 (times 1 2) (values 0.100000001 -0.5 0 4 5 6 7))", 6, 28},  // kind 6
      {0xE001, 1, "(curve 0xe000 (times 1) (values 0.100000001 -0.5 0 4))", 4, 16},          // kind 7
  };
  AssetBytes b;
  b.u16(0, 0).u16(2, 1).u16(4, 2);  // the header word is put at 0 per case
  const float values[] = {0.1f, -0.5f, -0.0f, 4, 5, 6, 7};
  for (size_t k = 0; k < 7; ++k) b.f32(16 + 4 * k, values[k]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AssetBytes bytes = b;
    bytes.bytes[0] = static_cast<uint8_t>(c.word);
    bytes.bytes[1] = static_cast<uint8_t>(c.word >> 8);
    // The header cursor at 0 means none, so the curve starts one word in.
    std::vector<uint8_t> shifted(2, 0);
    shifted.insert(shifted.end(), bytes.bytes.begin(), bytes.bytes.end());
    bool short_read = true;
    uint32_t header_end = 0, values_end = 0;
    EXPECT_EQ(curve(shifted, 2, 18, c.multiplier, &short_read, &header_end, &values_end), c.text);
    EXPECT_EQ(header_end, 2 + c.header_bytes);
    EXPECT_EQ(values_end, 18 + c.value_bytes);
  }
  EXPECT_EQ(curve({1, 2, 3}, 0, 0, 1), "(none)");
  bool short_read = false;
  // Past the end: a zero header reads, and the curve is short.
  EXPECT_EQ(curve({1, 2, 3}, 0xFFFFFFFF, 0, 1, &short_read), "(curve 0x0 (times) (values))");
  EXPECT_TRUE(short_read);
}

// The unwritten slots move the cursors and flag short reads as the text
// would, without making it.
TEST(WeaponBlocks, SkippingACurveMatchesReadingIt) {
  AssetBytes b;
  b.u16(2, 0xE003).u16(10, 0x0004).u16(12, 0x2000).u16(14, 0xDFFF).size(64);
  const struct {
    uint32_t header, values;
  } cases[] = {{2, 20}, {2, 56}, {2, 0}, {10, 60}, {10, 61}, {12, 64}, {14, 4}, {62, 8}, {63, 8}, {0xFFFFFFFE, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.header << " " << c.values);
    uint32_t h1 = c.header, v1 = c.values, h2 = c.header, v2 = c.values;
    bool s1 = false, s2 = false;
    std::string text;
    cook_model_curve_text(b.bytes, h1, v1, s1, 1, text);
    cook_model_curve_skip(b.bytes, h2, v2, s2);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(v1, v2);
    EXPECT_EQ(s1, s2);
  }
}

TEST(WeaponBlocks, AClipPastTheTextCapIsCut) {
  // 2,000 channels sharing one header of count 8191 and kind 7: 16,384
  // values each, about 32 KiB of text a channel from a 120 KiB block.
  AssetBytes b = header(2, 0, {0, 0, 0, 0}, 48);
  const uint32_t channels = 2000;
  b.u16(48, channels);
  const uint32_t curve_at = 52 + 60 * channels;
  for (uint32_t c = 0; c < channels; ++c) channel(b, 48, c, 1, 0x2000, curve_at - 48 + 16, curve_at - 48);
  b.u16(curve_at, 0x1FFF | 0xE000).size(curve_at + 16);
  const BlockText t = block_text(3, b.bytes);
  const uint64_t cap = cook_model_text_cap(b.bytes.size());
  EXPECT_GT(t.text.size(), cap);
  EXPECT_LT(t.text.size(), cap + 2 * 16384 * 8);  // one channel past the cap at most
  EXPECT_NE(t.err.find("fighters: block 3: its clip is cut at channel "), std::string::npos);
  EXPECT_EQ(t.text.substr(t.text.size() - 4), ")))\n");
}

}  // namespace
