// Bit buffer, demultiplexer and decoder rules on hand-made bytes and on
// ffmpeg-made streams.
#include <gtest/gtest.h>

#include <cstring>

#include "src/audio/mpeg/mpeg.h"
#include "tests/audio/mpeg/mpeg_fixtures.h"

using namespace mpeg_test;

namespace mpeg_buffer_test {

using Bytes = std::vector<uint8_t>;

// Writes a 33-bit time stamp in five bytes: the prefix with bits 32 to 30, then 15 bits and 15
// bits, each group closed by a marker bit of 1. For prefix 2 and t = 90000 this gives 21 00 05 BF
// 21 in hex.
void put_time(Bytes& b, uint8_t prefix, uint64_t t) {
  b.push_back(static_cast<uint8_t>((prefix << 4) | (((t >> 30) & 7) << 1) | 1));
  b.push_back(static_cast<uint8_t>(t >> 22));
  b.push_back(static_cast<uint8_t>(((t >> 15) & 0x7F) << 1 | 1));
  b.push_back(static_cast<uint8_t>(t >> 7));
  b.push_back(static_cast<uint8_t>((t & 0x7F) << 1 | 1));
}

// A pack header followed by a system header, which the demultiplexer wants before any packet. The
// nibble before the clock tells the versions apart: 2 for MPEG-1, while 4 makes it look like
// MPEG-2.
Bytes headers(uint8_t pack_nibble = 0x2) {
  Bytes b = {0, 0, 1, 0xBA};
  put_time(b, pack_nibble, 0);
  b.insert(b.end(), {0x80, 0x00, 0x01});  // mux rate with markers
  b.insert(b.end(), {0, 0, 1, 0xBB, 0, 6, 0x80, 0, 1, 0x04, 0xE1, 0xFF});
  return b;
}

// Appends one MPEG-1 packet, with its optional header parts in the order the format demands:
// stuffing, STD field, then the stamps. A negative pts means no stamp, and dts repeats the pts as
// a second one.
void packet(Bytes& b, uint8_t id, const Bytes& payload, int stuffing = 0, bool std_field = false, int64_t pts = -1,
            bool dts = false) {
  Bytes h;
  for (int i = 0; i < stuffing; i++) h.push_back(0xFF);
  if (std_field) h.insert(h.end(), {0x40 | 0x20, 0x10});
  if (pts >= 0) {
    put_time(h, dts ? 3 : 2, static_cast<uint64_t>(pts));
    if (dts) put_time(h, 1, static_cast<uint64_t>(pts));
  } else {
    // Without stamps the header still needs this one byte to close it.
    h.push_back(0x0F);
  }
  // The length counts everything after the length field, so header parts as well as payload. 3
  // stuffing bytes, 2 for STD, 10 for two stamps and 20 of payload give 35. It has to fit 16 bits.
  size_t len = h.size() + payload.size();
  b.insert(b.end(), {0, 0, 1, id, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)});
  b.insert(b.end(), h.begin(), h.end());
  b.insert(b.end(), payload.begin(), payload.end());
}

struct Demuxed {
  std::vector<int> types;
  std::vector<double> pts;
  std::vector<Bytes> payloads;
};

// Runs the demultiplexer over a private copy and copies each payload out, since a packet only
// points at its bytes and the results outlive the buffer.
Demuxed demux(Bytes bytes) {
  Demuxed out;
  MpegBuffer* buf = MpegBuffer::from_memory(bytes.data(), bytes.size(), false);
  MpegDemux* d = MpegDemux::create(buf, true);
  while (MpegPacket* p = d->decode()) {
    out.types.push_back(p->type);
    out.pts.push_back(p->pts);
    out.payloads.emplace_back(p->data, p->data + p->length);
  }
  MpegDemux::destroy(d);
  return out;
}

TEST(MpegDemux, PacketsAroundPaddingGarbageAndHeaderForms) {
  Bytes b = headers();
  Bytes payload(40, 0x11);
  packet(b, 0xE0, payload, 0, false, 90000);
  // Ends in two zeros and a byte other than 1, a near miss for a start code that the search has to
  // pass over.
  b.insert(b.end(), {0x12, 0x34, 0x00, 0x00, 0x56});  // garbage between packets
  packet(b, 0xBE, Bytes(30, 0xFF));
  // 1 << 32 sets the top bit of the 33-bit stamp, which a 32-bit reader would lose.
  packet(b, 0xE0, Bytes(20, 0x22), 3, true, 1ll << 32, true);
  packet(b, 0xC5, Bytes(10, 0x33));  // audio id beyond the four decoded
  packet(b, 0xC0, Bytes(12, 0x44));
  b.insert(b.end(), {0, 0, 1, 0xB9, 0, 0, 0, 0});
  Demuxed d = demux(b);
  ASSERT_EQ(d.types, (std::vector<int>{0xE0, 0xE0, 0xC0}));
  EXPECT_DOUBLE_EQ(d.pts[0], 1.0);
  EXPECT_NEAR(d.pts[1], 4294967296.0 / 90000.0, 1e-9);
  // -1 marks a packet without a stamp, so it can't be mistaken for time 0.
  EXPECT_EQ(d.pts[2], -1);
  EXPECT_EQ(d.payloads[0], payload);
  // Three stuffing bytes, the STD field and both stamps leave 20 bytes.
  EXPECT_EQ(d.payloads[1], Bytes(20, 0x22));
}

TEST(MpegDemux, RefusesMpeg2PacksAndStreamsWithoutHeaders) {
  Bytes mpeg2 = headers(0x4);
  packet(mpeg2, 0xE0, Bytes(10, 1));
  EXPECT_TRUE(demux(mpeg2).types.empty());
  // A valid MPEG-1 pack but no system header, so the packet behind it must not come out.
  Bytes no_system = {0, 0, 1, 0xBA};
  put_time(no_system, 2, 0);
  no_system.insert(no_system.end(), {0x80, 0, 1});
  packet(no_system, 0xE0, Bytes(10, 1));
  EXPECT_TRUE(demux(no_system).types.empty());
}

TEST(MpegDemux, CutPacketIsNeverReturned) {
  Bytes b = headers();
  packet(b, 0xE0, Bytes(30, 1));
  packet(b, 0xE0, Bytes(300, 2));
  // The second packet announces 301 bytes and 201 remain. It must be dropped whole and not
  // returned short.
  b.erase(b.end() - 100, b.end());
  Demuxed d = demux(b);
  EXPECT_EQ(d.types.size(), 1u);
}

TEST(MpegBuffer, RingGrowthSeekAndBits) {
  MpegBuffer* ring = MpegBuffer::with_capacity(128 * 1024);
  Bytes big(200 * 1024, 0xA5);
  // 200 KB does not fit into 128 KB, so the ring doubles once, to 256 KB, and takes all of it.
  EXPECT_EQ(ring->write(big.data(), big.size()), big.size());
  EXPECT_EQ(ring->capacity, 256u * 1024);
  EXPECT_EQ(ring->read(4), 0xAu);
  // Reads need not be byte-aligned: after the first four bits of A5 A5 the next eight are 5A.
  EXPECT_EQ(ring->read(8), 0x5Au);
  // Positions are in bits: bit 10 lies in the second byte, so one byte counts as used.
  ring->seek(10);
  EXPECT_EQ(ring->remaining(), big.size() - 1);
  // On a ring, seeking to 0 empties the buffer and does not rewind to the first byte.
  ring->seek(0);
  EXPECT_EQ(ring->remaining(), 0u);
  EXPECT_EQ(ring->read(8), 0u);  // past the end reads zero
  MpegBuffer::destroy(ring);

  uint8_t fixed[4] = {1, 2, 3, 4};
  MpegBuffer* m = MpegBuffer::from_memory(fixed, 4, false);
  // A buffer over fixed memory can't grow, so a write takes nothing and the size stays.
  EXPECT_EQ(m->write(fixed, 4), 0u);
  EXPECT_EQ(m->size(), 4u);
  MpegBuffer::destroy(m);
}

// The slice loop's look-ahead for a start code: near the end of the data the
// bits left decide, as the last macroblock may be shorter than the look-ahead.
TEST(MpegBuffer, PeekNonZeroUpToTheEnd) {
  struct Case {
    Bytes bytes;
    int skip;
    bool non_zero;
  };
  const Case cases[] = {
      {{0, 0, 1, 0}, 0, false},  // a start code's zeros
      {{0, 0, 2}, 0, true},      // the 23rd bit set
      {{0xA0}, 0, true},         // 8 bits left of 23
      {{0x01}, 4, true},         // 4 bits left, the last set
      {{0x10}, 4, false},        // 4 zero bits left
      {{}, 0, false},
  };
  for (const Case& c : cases) {
    Bytes b = c.bytes;
    MpegBuffer* m = MpegBuffer::from_memory(b.data(), b.size(), false);
    m->skip(static_cast<uint64_t>(c.skip));
    EXPECT_EQ(m->peek_non_zero(23), c.non_zero) << b.size() << " bytes from bit " << c.skip;
    // Looking ahead must not consume bits, as the caller goes on to decode from the same place.
    EXPECT_EQ(m->bit_index, static_cast<uint64_t>(c.skip));
    MpegBuffer::destroy(m);
  }
}

TEST(MpegBuffer, AFolderOpensWithoutASize) {
  std::string dir = temp_dir("folder");
  MpegBuffer* b = MpegBuffer::open_file(dir.c_str());
  // Whether a folder opens depends on the platform. Where it does, it must act as an empty stream:
  // no size, no headers and no packet.
  if (b) {
    EXPECT_EQ(b->total_size, 0u);
    MpegDemux* d = MpegDemux::create(b, true);
    EXPECT_FALSE(d->has_headers());
    EXPECT_EQ(d->decode(), nullptr);
    MpegDemux::destroy(d);
  }
  std::filesystem::remove_all(dir);
}

TEST(MpegVideo, ConversionOfReferenceColours) {
  struct Case {
    uint8_t y, cb, cr, r, g, b;
  } cases[] = {{16, 128, 128, 0, 0, 0}, {235, 128, 128, 254, 254, 254}, {81, 90, 240, 253, 0, 0}};
  for (const Case& c : cases) {
    // Four luma samples share one chroma pair, the smallest picture the conversion can take.
    uint8_t y[4] = {c.y, c.y, c.y, c.y}, cb = c.cb, cr = c.cr;
    MpegFrame f;
    f.width = 2;
    f.height = 2;
    f.y = MpegPlane{2, 2, y};
    f.cb = MpegPlane{1, 1, &cb};
    f.cr = MpegPlane{1, 1, &cr};
    uint8_t rgba[16];
    // A fill value that no expected colour uses, to show below that the conversion leaves the
    // alpha byte alone.
    std::memset(rgba, 7, sizeof(rgba));
    mpeg_frame_to_rgba(&f, rgba, 8);
    // Offset 12 is the last pixel, one row of 8 bytes plus one pixel of 4, so a wrong stride or a
    // skipped corner shows up here.
    EXPECT_EQ(rgba[12], c.r);
    EXPECT_EQ(rgba[13], c.g);
    EXPECT_EQ(rgba[14], c.b);
    EXPECT_EQ(rgba[15], 7);
    uint8_t argb[16];
    mpeg_frame_to_abgr(&f, argb, 8);
    // Here alpha comes first and blue, green and red follow, so blue is at 1 and red at 3.
    EXPECT_EQ(argb[1], c.b);
    EXPECT_EQ(argb[3], c.r);
  }
}

class StreamRules : public ::testing::Test {
 protected:
  std::string dir = temp_dir("rules");
  void SetUp() override {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(StreamRules, SizesRatesAndTheLastReferencePictureAfterTheEnd) {
  std::string es = dir + "/v.m1v";
  ASSERT_TRUE(
      run("ffmpeg -f lavfi -i testsrc2=size=328x240:rate=30000/1001 -t 1 -c:v mpeg1video -g 6 -bf 2 -f "
          "mpeg1video " +
          es));
  Bytes data = read_bytes(es);
  MpegBuffer* ring = MpegBuffer::with_capacity(4096);
  // The whole stream is far larger than the starting capacity, so this also relies on the ring
  // growing.
  ring->write(data.data(), data.size());
  MpegVideo* v = MpegVideo::create(ring, true);
  ASSERT_TRUE(v->has_header());
  EXPECT_EQ(v->width(), 328);
  // The planes are as wide as whole macroblocks: 328 rounds up to 21 * 16 = 336.
  EXPECT_EQ(v->luma_width, 336);
  EXPECT_NEAR(v->frame_rate(), 29.97, 1e-9);
  int before_end = 0;
  while (v->decode()) before_end++;
  // Until this call a ring may still get more data, so the decoder holds back pictures it can't be
  // sure are complete.
  ring->signal_end();
  int after_end = 0;
  while (v->decode()) after_end++;
  // The pictures after the last one in reach wait for the end.
  EXPECT_GE(after_end, 1);
  EXPECT_GE(before_end, 25);
  EXPECT_EQ(before_end + after_end, 30);
  MpegVideo::destroy(v);

  // Over caller-owned memory every picture comes out and the bytes stay.
  Bytes copy = data;
  // Fixed memory is known to be complete, so no end signal is needed here.
  MpegVideo* m = MpegVideo::create(MpegBuffer::from_memory(copy.data(), copy.size(), false), true);
  int frames = 0;
  while (m->decode()) frames++;
  EXPECT_EQ(frames, 30);
  EXPECT_EQ(copy, data);
  MpegVideo::destroy(m);
}

TEST_F(StreamRules, DamagedPictureAndCutStream) {
  std::string es = dir + "/v.m1v";
  ASSERT_TRUE(
      run("ffmpeg -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -c:v mpeg1video -g 6 -bf 2 -f mpeg1video " + es));
  Bytes data = read_bytes(es);
  // Scribble over the middle of the fourth picture's data.
  int pictures = 0;
  size_t at = 0;
  for (size_t i = 0; i + 3 < data.size(); i++) {
    // Looks for the picture start code 00 00 01 00. The count moves only on a match, so the
    // position is set once, at the fourth.
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0 && ++pictures == 4) at = i;
  }
  ASSERT_GT(at, 0u);
  // Starts 40 bytes in, past the start code and picture header, so the picture is still found and
  // only its slice data is damaged. It must still be returned, which keeps the count at 25.
  for (size_t i = at + 40; i < at + 90; i++) data[i] ^= 0x5A;
  auto count = [](Bytes bytes) {
    MpegVideo* v = MpegVideo::create(MpegBuffer::from_memory(bytes.data(), bytes.size(), false), true);
    int frames = 0;
    while (v->decode()) frames++;
    MpegVideo::destroy(v);
    return frames;
  };
  EXPECT_EQ(count(data), 25);
  Bytes cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2));
  int half = count(cut);
  EXPECT_GT(half, 8);
  EXPECT_LT(half, 16);
}

TEST_F(StreamRules, VobPacksAreRefused) {
  std::string vob = dir + "/v.vob";
  ASSERT_TRUE(make_movie(vob, 64, 48, 0.5, "", "vob"));
  Bytes data = read_bytes(vob);
  MpegBuffer* buf = MpegBuffer::from_memory(data.data(), data.size(), false);
  MpegDemux* d = MpegDemux::create(buf, true);
  // VOB files use MPEG-2 packs, so this is the nibble check from above on a real file.
  EXPECT_FALSE(d->has_headers());
  EXPECT_EQ(d->decode(), nullptr);
  MpegDemux::destroy(d);
}

TEST_F(StreamRules, ForeignAudioAndFormatChangeAreSkipped) {
  std::string a = dir + "/a.mp2", b = dir + "/b.mp2";
  ASSERT_TRUE(run("ffmpeg -f lavfi -i sine=sample_rate=48000 -t 0.5 -c:a mp2 -b:a 128k -f mp2 " + a));
  ASSERT_TRUE(run("ffmpeg -f lavfi -i sine=sample_rate=48000 -t 0.5 -c:a mp2 -b:a 192k -f mp2 " + b));
  Bytes first = read_bytes(a), second = read_bytes(b), both = first;
  // Same sample rate, but the bit rate changes from 128 to 192 kbit/s halfway. The decoder keeps
  // to the format of the first frame and passes over the rest.
  both.insert(both.end(), second.begin(), second.end());
  MpegBuffer* buf = MpegBuffer::from_memory(both.data(), both.size(), false);
  MpegAudio* audio = MpegAudio::create(buf, true);
  // A frame at 128 kbit/s and 48 kHz has 144 * 128000 / 48000 = 384 bytes, of which 4 are the
  // header.
  EXPECT_EQ(audio->next_frame_data_size, 380);
  int frames = 0;
  while (audio->decode()) frames++;
  // Only the 128 kbit/s frames: 0.5 s of 1152-sample frames, rounded up.
  EXPECT_EQ(frames, static_cast<int>(first.size() / 384));
  MpegAudio::destroy(audio);
}

}  // namespace mpeg_buffer_test

namespace mpeg_buffer_test {

// Start codes anywhere in the bytes: behind runs of zeros, after a near miss,
// and at the tail, where the code and one byte more must be at hand.
TEST(MpegBufferStartCodes, FoundInOrderUpToTheTail) {
  struct Case {
    Bytes bytes;
    std::vector<int> codes;  // every code next_start_code returns, then -1
  };
  const Case cases[] = {
      {{0, 0, 1, 0xB3, 9}, {0xB3}},
      {{7, 0, 0, 0, 0, 1, 0x00, 5, 0, 1, 0, 0, 1, 0xB8, 0}, {0x00, 0xB8}},
      {{1, 0, 1, 0, 0, 2, 0, 0, 1}, {}},
      {{0, 0, 1, 0xB7}, {}},  // no byte after the code
      {{9, 9, 9, 9, 9, 9, 0, 0, 1, 0xB7, 0}, {0xB7}},
      {{0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    Bytes b = c.bytes;
    MpegBuffer* m = MpegBuffer::from_memory(b.data(), b.size(), false);
    std::vector<int> got;
    // Each call goes on behind the code it last returned, so the codes come out in stream order
    // until -1 says there are no more.
    for (int code; (code = m->next_start_code()) != -1;) got.push_back(code);
    EXPECT_EQ(got, c.codes) << "case of " << b.size() << " bytes";
    MpegBuffer::destroy(m);
  }
}

}  // namespace mpeg_buffer_test
