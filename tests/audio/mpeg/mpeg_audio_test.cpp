// Layer II samples against libmpg123 on the demultiplexed 0xC0 payload of
// ffmpeg-made streams, within the compliance bound of ISO/IEC 11172-4.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstring>

#include "src/audio/mpeg/mpeg.h"
#include "tests/audio/mpeg/mpeg_fixtures.h"

using namespace mpeg_test;

namespace mpeg_audio_test {

// Joins the payloads of one packet type into an elementary stream. Packets cut audio frames at
// arbitrary places, so only the joined bytes can be decoded. The file is taken by value because
// the buffer reads from that copy until the demultiplexer is destroyed.
std::vector<uint8_t> demux_payload(std::vector<uint8_t> file, int type) {
  std::vector<uint8_t> out;
  MpegBuffer* b = MpegBuffer::from_memory(file.data(), file.size(), false);
  // Passing true hands the buffer over: destroying the demultiplexer frees it too, so it is not
  // destroyed here.
  MpegDemux* d = MpegDemux::create(b, true);
  while (MpegPacket* p = d->decode()) {
    if (p->type == type) out.insert(out.end(), p->data, p->data + p->length);
  }
  MpegDemux::destroy(d);
  return out;
}

// Decodes the payload with the decoder under test. The output has two values per sample even for
// mono, and time is read after the last frame, so it covers the whole stream.
std::vector<float> ours(std::vector<uint8_t> payload, int& rate, double& time) {
  std::vector<float> out;
  MpegBuffer* b = MpegBuffer::from_memory(payload.data(), payload.size(), false);
  MpegAudio* a = MpegAudio::create(b, true);
  while (MpegSamples* s = a->decode()) out.insert(out.end(), s->interleaved, s->interleaved + s->count * 2);
  rate = a->samplerate();
  time = a->time();
  MpegAudio::destroy(a);
  return out;
}

// Decodes the same payload with libmpg123, as float and with the stream's own channel count.
std::vector<float> peer(const std::vector<uint8_t>& payload, int& channels) {
  std::vector<float> out;
  mpg123_init();
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  // Gapless decoding could trim encoder delay and padding, and the two outputs would no longer
  // line up sample by sample.
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Clears the accepted formats first, so that the loop below leaves float as the only encoding
  // and no resampling or 16-bit rounding enters the comparison.
  mpg123_format_none(h);
  for (long r : {32000L, 44100L, 48000L}) mpg123_format(h, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  mpg123_open_feed(h);
  mpg123_feed(h, payload.data(), payload.size());
  channels = 2;
  std::vector<unsigned char> chunk(1 << 16);
  for (;;) {
    size_t got = 0;
    int rc = mpg123_read(h, chunk.data(), chunk.size(), &got);
    // Reports the format before the samples and has to be answered by asking for it; this is where
    // the real channel count arrives.
    if (rc == MPG123_NEW_FORMAT) {
      long rate;
      int enc;
      mpg123_getformat(h, &rate, &channels, &enc);
      continue;
    }
    const float* f = reinterpret_cast<const float*>(chunk.data());
    // Appends before looking at the return code, because the read that runs out of input may still
    // deliver samples.
    out.insert(out.end(), f, f + got / sizeof(float));
    if (rc != MPG123_OK) break;
  }
  mpg123_delete(h);
  return out;
}

class AudioPeer : public ::testing::Test {
 protected:
  std::string dir = temp_dir("audio");
  void SetUp() override {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/deps/mpeg.apt)";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

// One encoder setting. Any layout other than "mono" is encoded with two channels.
struct Case {
  int kbps;
  int rate;
  const char* layout;
};

TEST_F(AudioPeer, MatchesLibmpg123WithinTheComplianceBound) {
  // Covers 32, 44.1 and 48 kHz, mono and stereo, and from 32 to 128 kbit/s per channel.
  const Case cases[] = {{128, 44100, "stereo"}, {192, 48000, "stereo"}, {64, 32000, "mono"},
                        {96, 48000, "mono"},    {256, 44100, "stereo"}, {64, 44100, "stereo"}};
  for (const Case& c : cases) {
    std::string movie = dir + "/a.mpg";
    std::ostringstream cmd;
    cmd << "ffmpeg -f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i "
           "\"aevalsrc=0.4*sin(440*2*PI*t)+0.3*sin(3100*2*PI*t)|"
           "0.5*sin(660*2*PI*t):sample_rate="
        << c.rate << "\" -t 1.5 -c:v mpeg1video -c:a mp2 -ac " << (std::string(c.layout) == "mono" ? 1 : 2) << " -b:a "
        << c.kbps << "k -f mpeg " << movie;
    ASSERT_TRUE(run(cmd.str()));
    std::vector<uint8_t> payload = demux_payload(read_bytes(movie), MPEG_PACKET_AUDIO_1);
    ASSERT_FALSE(payload.empty());
    int rate = 0;
    double time = 0;
    std::vector<float> a = ours(payload, rate, time);
    int channels = 0;
    std::vector<float> b = peer(payload, channels);
    EXPECT_EQ(rate, c.rate);
    ASSERT_FALSE(a.empty());
    std::vector<float> b2;
    // The peer gives one value per mono sample and our decoder two equal ones, so each peer value
    // is doubled before comparing.
    if (channels == 1) {
      for (float v : b) {
        b2.push_back(v);
        b2.push_back(v);
      }
    } else {
      b2 = b;
    }
    // Must stop the test on a mismatch, since the loop below indexes both by the same i.
    ASSERT_EQ(a.size(), b2.size()) << c.kbps << " " << c.rate;
    double se = 0, peak = 0;
    for (size_t i = 0; i < a.size(); i++) {
      double d = static_cast<double>(a[i]) - b2[i];
      se += d * d;
      peak = std::max(peak, std::abs(d));
    }
    double rms = std::sqrt(se / static_cast<double>(a.size()));
    std::printf("%d kbit/s %d Hz %s: rms %.3g, peak %.3g\n", c.kbps, c.rate, c.layout, rms, peak);
    // Full accuracy: rms below 2^-15 / sqrt(12), no sample off by 2^-14.
    EXPECT_LT(rms, std::pow(2.0, -15) / std::sqrt(12.0));
    // In numbers, the rms limit is about 8.8e-6 and the peak limit about 6.1e-5, for samples
    // scaled to 1.
    EXPECT_LE(peak, std::pow(2.0, -14));
    // Halved because the values are interleaved pairs: 2304 values are 1152 samples, or 0.024 s at
    // 48 kHz.
    EXPECT_NEAR(time, static_cast<double>(a.size() / 2) / rate, 1e-9);
    if (channels == 1) {
      for (size_t i = 0; i + 1 < a.size(); i += 2) ASSERT_EQ(a[i], a[i + 1]);
    }
  }
}

}  // namespace mpeg_audio_test
