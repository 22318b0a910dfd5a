// The video decoder against ffmpeg's own decode of ffmpeg-made streams, and
// the decoder's own rules (sizes, rates, display order, colour conversion).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/audio/mpeg/mpeg.h"
#include "src/audio/mpeg/mpeg_vlc.h"
#include "tests/audio/mpeg/mpeg_fixtures.h"

using namespace mpeg_test;

namespace mpeg_video_test {

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> frames;  // yuv420p, cropped to the picture
  std::vector<double> times;
};

void crop(const MpegPlane& p, int w, int h, std::vector<uint8_t>& out) {
  for (int y = 0; y < h; y++) out.insert(out.end(), p.data + y * p.width, p.data + y * p.width + w);
}

Decoded decode_all(const std::string& path) {
  Decoded d;
  MpegPlayer* p = MpegPlayer::open_file(path.c_str());
  if (!p) return d;
  p->set_audio_enabled(false);
  d.width = p->width();
  d.height = p->height();
  while (MpegFrame* f = p->decode_video()) {
    std::vector<uint8_t> yuv;
    int cw = (d.width + 1) / 2, ch = (d.height + 1) / 2;
    crop(f->y, d.width, d.height, yuv);
    crop(f->cb, cw, ch, yuv);
    crop(f->cr, cw, ch, yuv);
    d.frames.push_back(std::move(yuv));
    d.times.push_back(f->time);
  }
  MpegPlayer::destroy(p);
  return d;
}

double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; i++) {
    double d = static_cast<double>(a[i]) - b[i];
    se += d * d;
  }
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

class VideoPeer : public ::testing::Test {
 protected:
  std::string dir = temp_dir("video");
  void SetUp() override {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/deps/mpeg.apt)";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Floors in dB by position in the GOP: intra pictures, then the predicted
  // (P and B) pictures that follow them. The dequantiser is not the
  // standard's, so the difference grows along P and B pictures.
  void compare(const std::string& name, int w, int h, const std::string& extra, const std::string& format = "mpeg",
               double seconds = 2.0) {
    std::string movie = dir + "/" + name + ".mpg", yuv = dir + "/" + name + ".yuv";
    ASSERT_TRUE(make_movie(movie, w, h, seconds, extra, format));
    ASSERT_TRUE(reference_yuv(movie, yuv));
    std::vector<uint8_t> ref = read_bytes(yuv);
    Decoded d = decode_all(movie);
    ASSERT_EQ(d.width, w);
    ASSERT_EQ(d.height, h);
    size_t frame_size = static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
    ASSERT_EQ(ref.size() % frame_size, 0u);
    size_t ref_frames = ref.size() / frame_size;
    ASSERT_EQ(d.frames.size(), ref_frames) << name;
    std::string types = picture_types(movie);
    ASSERT_EQ(types.size(), ref_frames);
    double worst_i = 99, worst_other = 99;
    for (size_t i = 0; i < ref_frames; i++) {
      double q = psnr(d.frames[i].data(), ref.data() + i * frame_size, frame_size);
      if (types[i] == 'I') {
        worst_i = std::min(worst_i, q);
      } else {
        worst_other = std::min(worst_other, q);
      }
    }
    std::printf("%s: %zu frames, worst intra %.2f dB, worst predicted %.2f dB\n", name.c_str(), ref_frames, worst_i,
                worst_other);
    EXPECT_GE(worst_i, 50.0) << name;
    EXPECT_GE(worst_other, 45.0) << name;
  }
};

TEST_F(VideoPeer, PlainProgramStream) { compare("plain", 320, 240, ""); }
TEST_F(VideoPeer, OddSizes) { compare("odd", 328, 232, ""); }
TEST_F(VideoPeer, VcdStream) { compare("vcd", 352, 240, "-r 30000/1001", "vcd"); }
// The movie screens' fixture: the last coded picture, a B, ends in a
// macroblock of fewer bits than a start code, with no end code after it.
TEST_F(VideoPeer, LastMacroblockAtTheVeryEnd) { compare("end", 328, 240, "-r 30000/1001", "mpeg", 1.0); }
TEST_F(VideoPeer, LoadedMatrices) {
  std::string intra, inter;
  for (int i = 0; i < 64; i++) {
    intra += (i ? "," : "") + std::to_string(8 + (i * 3) % 40);
    inter += (i ? "," : "") + std::to_string(12 + (i * 5) % 30);
  }
  compare("matrix", 320, 240, "-intra_matrix " + intra + " -inter_matrix " + inter);
}

// The decoder's own pictures, byte for byte, on streams of this machine's
// ffmpeg: speed work on the decoder must not change a single sample. A
// stream whose bytes differ (another ffmpeg) has no recorded pictures.
uint64_t fnv(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

TEST_F(VideoPeer, DecodedPicturesKeepTheirBytes) {
  struct Case {
    const char* name;
    int w, h;
    const char* extra;
    uint64_t stream, pictures;
  };
  const Case cases[] = {
      {"plain", 320, 240, "", 0xf7dc544f67af7759ull, 0xd5a156011a585cdeull},
      {"odd", 328, 232, "", 0x0938869023f69540ull, 0x8c96ff2254ce6d10ull},
      {"large", 640, 480, "-b:v 4M -maxrate 4M -bufsize 2M", 0xa8e92a653d667acaull, 0x25eb676958a1d875ull},
      {"fine", 352, 288, "-q:v 1 -mbd rd", 0x9231f9de695ad38bull, 0x276796b0f36cfd8full},
  };
  for (const Case& c : cases) {
    std::string movie = dir + "/" + c.name + ".mpg";
    ASSERT_TRUE(make_movie(movie, c.w, c.h, 2.0, c.extra));
    std::vector<uint8_t> bytes = read_bytes(movie);
    uint64_t stream = fnv(0xcbf29ce484222325ull, bytes.data(), bytes.size());
    Decoded d = decode_all(movie);
    uint64_t pictures = 0xcbf29ce484222325ull;
    for (const auto& f : d.frames) pictures = fnv(pictures, f.data(), f.size());
    std::printf("%s: stream %016llx, %zu pictures %016llx\n", c.name, static_cast<unsigned long long>(stream),
                d.frames.size(), static_cast<unsigned long long>(pictures));
    EXPECT_GT(d.frames.size(), 40u) << c.name;
    if (stream != c.stream) continue;
    EXPECT_EQ(pictures, c.pictures) << c.name;
  }
}

}  // namespace mpeg_video_test

namespace mpeg_video_test {

// The lookup reader against the tree walk, code after code over random bits
// for every table, up to the end of the data where the slow walk takes over.
TEST(VlcLookup, ReadsWhatTheTreeWalkReads) {
  uint32_t seed = 12345;
  std::vector<uint8_t> bits(4096);
  for (uint8_t& x : bits) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<uint8_t>(seed >> 24);
  }
  for (int which = 0; which < MPEG_VLC_COUNT; which++) {
    MpegBuffer* a = MpegBuffer::from_memory(bits.data(), bits.size(), false);
    MpegBuffer* b = MpegBuffer::from_memory(bits.data(), bits.size(), false);
    int codes = 0;
    while (a->bit_index < bits.size() * 8) {
      int16_t slow = a->read_vlc(mpeg_vlc_table(which));
      int16_t fast = mpeg_read_vlc_fast(b, mpeg_vlc_lookup(which));
      ASSERT_EQ(fast, slow) << "table " << which << " code " << codes;
      ASSERT_EQ(b->bit_index, a->bit_index) << "table " << which << " code " << codes;
      if (++codes > 40000) break;
    }
    EXPECT_GT(codes, 1000) << which;
    MpegBuffer::destroy(a);
    MpegBuffer::destroy(b);
  }
}

}  // namespace mpeg_video_test
