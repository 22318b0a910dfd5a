// The combined player: stepping with callbacks, looping, stream choice and
// seeking, the last checked against ffmpeg's decode on closed GOPs.
#include <gtest/gtest.h>

#include <cmath>

#include "src/audio/mpeg/mpeg.h"
#include "tests/audio/mpeg/mpeg_fixtures.h"

using namespace mpeg_test;

namespace mpeg_player_test {

// What the two callbacks record; the test passes one Seen as the user pointer of both.
struct Seen {
  int frames = 0;
  int sample_frames = 0;
  double last_video = -1;
  double last_audio_end = 0;
  std::vector<double> video_times;
};

void on_video(MpegPlayer*, MpegFrame* f, void* user) {
  auto* s = static_cast<Seen*>(user);
  s->frames++;
  s->last_video = f->time;
  s->video_times.push_back(f->time);
}

void on_audio(MpegPlayer* p, MpegSamples* samples, void* user) {
  auto* s = static_cast<Seen*>(user);
  s->sample_frames++;
  // A block's time is its start, so its length is added: 1152 samples at 48000 Hz end 0.024 s
  // later.
  s->last_audio_end = samples->time + samples->count / static_cast<double>(p->samplerate());
}

class PlayerTest : public ::testing::Test {
 protected:
  std::string dir = temp_dir("player");
  std::string movie = dir + "/m.mpg";
  void SetUp() override {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(make_movie(movie, 160, 120, 3.0, "-flags +cgop -sc_threshold 1000000000", "mpeg", true, 128, 48000));
  }
  // Runs after a skipped SetUp too, so the directory made at construction is removed either way.
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(PlayerTest, LeadTimeStreamChoiceAndLooping) {
  MpegPlayer* p = MpegPlayer::open_file(movie.c_str());
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->has_headers());
  EXPECT_EQ(p->width(), 160);
  EXPECT_EQ(p->samplerate(), 48000);
  // The last of 75 pictures starts at 74 / 25 = 2.96 s.
  EXPECT_NEAR(p->duration(), 3.0 - 1 / 25.0, 0.05);
  p->set_audio_stream(4);
  EXPECT_EQ(p->audio_packet_type, MPEG_PACKET_AUDIO_1);
  Seen seen;
  p->set_video_callback(on_video, &seen);
  p->set_audio_callback(on_audio, &seen);
  p->set_audio_lead_time(0.5);
  // No time passes, so no picture is due, yet audio is decoded up to the lead and overshoots by
  // less than one block.
  p->decode(0);
  EXPECT_EQ(seen.frames, 0);
  EXPECT_GE(seen.last_audio_end, 0.5);
  EXPECT_LT(seen.last_audio_end, 0.5 + 1152.0 / 48000 + 1e-9);
  EXPECT_DOUBLE_EQ(p->time(), 0);

  p->set_loop(true);
  double previous = 0;
  bool looped = false;
  // Time falling back marks the wrap; 200 steps cover 8 s of a 3 s movie, and the cap turns a
  // missed wrap into a failure, not a hang.
  for (int i = 0; i < 200 && !looped; i++) {
    p->decode(1 / 25.0);
    if (p->time() < previous) looped = true;
    previous = p->time();
  }
  EXPECT_TRUE(looped);
  EXPECT_FALSE(p->has_ended());
  EXPECT_GE(seen.frames, 75);

  p->set_loop(false);
  for (int i = 0; i < 400 && !p->has_ended(); i++) p->decode(1 / 25.0);
  EXPECT_TRUE(p->has_ended());
  MpegPlayer::destroy(p);
}

TEST_F(PlayerTest, SeekingMatchesFfmpegOnClosedGops) {
  std::string yuv = dir + "/m.yuv";
  ASSERT_TRUE(reference_yuv(movie, yuv));
  std::vector<uint8_t> ref = read_bytes(yuv);
  std::string types = picture_types(movie);
  // Two quarter-size chroma planes follow the luma: 19200 + 9600 = 28800 bytes a frame.
  const size_t luma = 160 * 120, frame_size = luma * 3 / 2;
  MpegPlayer* p = MpegPlayer::open_file(movie.c_str());
  ASSERT_TRUE(p);
  p->set_audio_enabled(false);
  for (double target : {1.5, 0.3, 2.6}) {
    for (bool exact : {true, false}) {
      MpegFrame* f = p->seek_frame(target, exact);
      ASSERT_NE(f, nullptr) << target;
      int index = static_cast<int>(std::lround(f->time * 25));
      // Rounding absorbs floating-point error: 1.48 s gives picture 37.
      if (exact) {
        EXPECT_NEAR(f->time, target, 1 / 25.0 + 1e-9);
      } else {
        EXPECT_LE(f->time, target + 1e-9);
        ASSERT_LT(static_cast<size_t>(index), types.size());
        EXPECT_EQ(types[static_cast<size_t>(index)], 'I') << target << " at " << f->time;
      }
      // Equivalent to (index + 1) * frame_size <= ref.size(), so the whole reference picture can
      // be read.
      ASSERT_LT(static_cast<size_t>(index + 1) * frame_size, ref.size() + 1);
      double se = 0;
      for (size_t i = 0; i < luma; i++) {
        // Decoder rows lie y.width apart, reference rows 160.
        double d = static_cast<double>(f->y.data[(i / 160) * f->y.width + i % 160]) - ref[index * frame_size + i];
        se += d * d;
      }
      // Identical pictures would divide by zero, so they count as 99 dB; the 35 dB floor allows a
      // mean squared error near 20.6.
      double psnr = se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * luma / se);
      EXPECT_GE(psnr, 35.0) << target << " exact " << exact << " frame " << index;
    }
  }
  MpegPlayer::destroy(p);
}

}  // namespace mpeg_player_test
