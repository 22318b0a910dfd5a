// The movie table, the movie player on the dt and sound clocks, and the movie
// screens' sequencer, on ffmpeg-made movies and an engine without a device.
#include <gtest/gtest.h>

#include "src/audio/movie_screen.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/audio/mpeg/mpeg_fixtures.h"

using namespace audio_test;

namespace movie_test {

// Fixture for the movie tests: each test writes its own movies.sexp under a scratch folder, loads
// it into the player, then drives either the player or a MovieSequence by hand, one call a tick.
// Time passes only through the step or update calls and through mix, so tick counts can be
// compared exactly. Many tests leave the rows missing on purpose, because a movie that fails at
// once leaves just the sequencer's own waits to count.
class MovieTest : public ::testing::Test {
 protected:
  std::string root = make_root("movie");
  LogCapture log;
  AudioPtr engine;
  MoviePlayer player;

  void SetUp() override {
    // The last argument overwrites a driver already set in the environment, so a run on a desktop
    // does not reach a real sound device.
    ASSERT_EQ(SDL_setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    // The volume curve has to be in place before the engine is made from the same root.
    write_text(root + "/audio/volume.sexp", volume_text(flat_curve()));
    engine = quiet_engine(root);
    ASSERT_TRUE(engine);
  }
  void TearDown() override {
    // Stopping takes the engine by reference, so it must come before the reset; the folder goes
    // last, once nothing plays from it.
    player.stop(*engine);
    engine.reset();
    std::filesystem::remove_all(root);
  }
  // Builds a table with a missing row for each index from 0 to 10, then appends the caller's rows.
  // A skipped index leaves a gap, either for a replacement row or to make the count fall short.
  // Without a skip the appended row comes second for its index, and the tests that do this rely on
  // the later row winning.
  std::string table(const std::string& extra_rows, int skip = -1, int skip2 = -1) {
    std::string t = ";; movie_files\n";
    for (int i = 0; i < 11; i++) {
      if (i == skip || i == skip2) continue;
      t += "(movie (index " + std::to_string(i) + ") (name \"M" + std::to_string(i) + ".SFD\") (missing))\n";
    }
    return t + extra_rows;
  }
  bool ffmpeg() { return mpeg_test::have_ffmpeg(); }
};

TEST_F(MovieTest, TableRowsAndTheirCount) {
  write_text(
      root + "/audio/movies.sexp",
      table("(movie (index 3) (name \"A.SFD\") (file \"movies/A.SFD\")\n"
            "  (audio (file \"audio/adx/A.wav\") (format adx) (rate 44100) (channels 2) (frames 441000) "
            "(seconds 10.000)\n    (adx-version 4) (cutoff 500) (adx-bytes 248064) (loop none) (peak-db -0.85)))\n"
            "(movie (index 4) (name \"B.SFD\") (file \"movies/B.SFD\") (audio-unread \"no ADX stream\"))\n",
            3, 4));
  EXPECT_TRUE(movie_load_table(player, root));
  ASSERT_EQ(player.entries.size(), 11u);
  EXPECT_EQ(player.entries[3].file, root + "/movies/A.SFD");
  EXPECT_EQ(player.entries[3].audio, root + "/audio/adx/A.wav");
  EXPECT_DOUBLE_EQ(player.entries[3].seconds, 10.0);
  EXPECT_EQ(player.entries[4].audio, "");
  // A missing row keeps an empty relative name, so joining it to the root yields the folder itself
  // and not an empty path.
  EXPECT_EQ(player.entries[0].file, root + "/");
  EXPECT_FALSE(log.has_prefix("movie: "));

  // Index 10 is left out, so ten good rows remain and the bad one must not fill the gap: 11 is one
  // past the last index, -1 is below the first, and the third has a usable index under the wrong
  // head word. A short table is logged but still loads.
  for (const char* bad : {"(movie (index 11) (missing))", "(movie (index -1) (missing))", "(film (index 10))"}) {
    log.clear();
    write_text(root + "/audio/movies.sexp", table(bad, 10));
    EXPECT_TRUE(movie_load_table(player, root));
    EXPECT_TRUE(log.has("movie: " + root + "/audio/movies.sexp has 10 of the 11 movies")) << bad;
  }
  log.clear();
  // The list is never closed, so the file can't be parsed. Unlike a short table this makes the
  // load return false, and the player still has 11 entries afterwards.
  write_text(root + "/audio/movies.sexp", "(movie (index 1");
  EXPECT_FALSE(movie_load_table(player, root));
  EXPECT_TRUE(log.has("movie: can't read " + root + "/audio/movies.sexp"));
  EXPECT_EQ(player.entries.size(), 11u);
}

TEST_F(MovieTest, MissingRowsAndBadNumbersFailAtOnce) {
  write_text(root + "/audio/movies.sexp", table(""));
  // Index 2 has a row without a movie, while 12 and -1 lie outside the table on either side. All
  // three must log and count as finished at once, or a screen waiting for the end would hang.
  movie_load_table(player, root);
  // A missing row names the data folder itself, which opens on Linux.
  for (int m : {2, 12, -1}) {
    log.clear();
    player.play(*engine, m);
    EXPECT_TRUE(log.has("movie: can't play movie " + std::to_string(m)));
    EXPECT_TRUE(player.finished());
  }
}

TEST_F(MovieTest, SilentMoviePlaysOnTheTickClock) {
  if (!ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::filesystem::create_directories(root + "/movies");
  std::string path = root + "/movies/m.mpg";
  ASSERT_TRUE(mpeg_test::make_movie(path, 328, 240, 1.0, "-r 30000/1001", "mpeg", true));
  // An odd picture size inside the same macroblocks: patch the sequence headers.
  std::vector<uint8_t> bytes = mpeg_test::read_bytes(path);
  // 327 by 239 still needs 21 by 15 macroblocks, the same as 328 by 240, so the coded picture data
  // stays valid under the changed headers.
  ASSERT_GT(mpeg_test::set_picture_size(bytes, 327, 239), 0);
  mpeg_test::write_bytes(path, bytes);
  // A patch that broke a packet would lose pictures before the player sees them.
  ASSERT_EQ(mpeg_test::picture_types(path).size(), 30u);
  write_text(root + "/audio/movies.sexp", table("(movie (index 7) (name \"M.SFD\") (file \"movies/m.mpg\"))\n"));
  movie_load_table(player, root);
  ASSERT_TRUE(player.claim());
  // The claim is exclusive: a second one is refused until stop gives the player back, as the last
  // line of this test checks.
  EXPECT_FALSE(player.claim());
  player.play(*engine, 7);
  ASSERT_FALSE(player.failed);
  EXPECT_EQ(player.frame_width, 327);
  EXPECT_EQ(player.frame_height, 239);
  // play already decodes and shows the first picture, before any step.
  EXPECT_EQ(player.frame_serial, 1u);
  int ticks = 0, presented_ticks = 0;
  uint64_t serial = player.frame_serial;
  // The tick limit turns a movie that never ends into a failed check instead of a hang.
  while (!player.finished() && ticks < 600) {
    player.step(*engine, 1.0 / 60);
    ticks++;
    if (player.frame_serial != serial) presented_ticks++;
    serial = player.frame_serial;
  }
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(player.stream.decoded, 30);
  // 30 frames at 29.97: about every other tick, ending once 30 / 29.97 s passed.
  EXPECT_EQ(presented_ticks, 29);
  // 30 pictures last 30 * 1001 / 30000 = 1.001 s. After 60 ticks only 1.000 s has passed, so the
  // 61st is the first to reach the end.
  EXPECT_EQ(ticks, 61);
  ASSERT_EQ(player.pixels.size(), 327u * 239 * 4);
  // The fourth byte of each pixel is alpha and must be opaque everywhere, the odd last row and
  // column included.
  for (size_t i = 3; i < player.pixels.size(); i += 4) ASSERT_EQ(player.pixels[i], 255);
  // Column 326 is the odd one out at this width: its colour stays black while its alpha is set.
  const uint8_t* last_col = &player.pixels[326 * 4];
  EXPECT_EQ(last_col[0] | last_col[1] | last_col[2], 0);
  MoviePlanes planes = movie_frame_planes(player.stream);
  // Strides follow the macroblock-aligned size and not the picture: 327 rounds up to 21 * 16 =
  // 336, and chroma has half of that.
  EXPECT_EQ(planes.y_stride, 336u);
  EXPECT_EQ(planes.chroma_stride, 168u);
  player.stop(*engine);
  EXPECT_EQ(player.pixels.size(), 327u * 239 * 4);  // the last picture stays
  EXPECT_TRUE(player.claim());
}

TEST_F(MovieTest, CutMovieEndsSilently) {
  if (!ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::filesystem::create_directories(root + "/movies");
  std::string path = root + "/movies/cut.mpg";
  ASSERT_TRUE(mpeg_test::make_movie(path, 96, 64, 2.0, "", "mpeg", true));
  std::vector<uint8_t> bytes = mpeg_test::read_bytes(path);
  // Keeps a little over half of the file, so the data stops well before the movie's real end.
  bytes.resize(bytes.size() / 2 + 777);
  mpeg_test::write_bytes(path, bytes);
  write_text(root + "/audio/movies.sexp", table("(movie (index 1) (file \"movies/cut.mpg\"))\n", 1));
  movie_load_table(player, root);
  // Clears what loading may have logged, so the check at the end covers playback alone.
  log.clear();
  player.play(*engine, 1);
  ASSERT_FALSE(player.failed);
  int ticks = 0;
  while (!player.finished() && ticks < 1000) {
    player.step(*engine, 1.0 / 60);
    ticks++;
  }
  EXPECT_TRUE(player.finished());
  // The bounds are loose because pictures differ in size, so half the bytes is not exactly half
  // the pictures. Running out of data has to look like a normal end, with no message.
  EXPECT_GT(player.stream.decoded, 10);
  EXPECT_LT(player.stream.decoded, 50);
  EXPECT_FALSE(log.has_prefix("movie: "));
}

TEST_F(MovieTest, SoundClockStartsFromTheNewSound) {
  if (!ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::filesystem::create_directories(root + "/movies");
  ASSERT_TRUE(mpeg_test::make_movie(root + "/movies/m.mpg", 64, 48, 2.0, "", "mpeg", false));
  // 96000 mono samples at 48000 Hz make 2 s, matching the seconds in both rows.
  ASSERT_TRUE(write_wav16(root + "/a.wav", 48000, 1, std::vector<int16_t>(96000, 1000)));
  write_text(root + "/audio/movies.sexp",
             table("(movie (index 0) (file \"movies/m.mpg\") (audio (file \"a.wav\") (seconds 2.000)))\n"
                   "(movie (index 6) (file \"movies/m.mpg\") (audio (file \"a.wav\") (seconds 2.000)))\n"));
  movie_load_table(player, root);
  player.play(*engine, 0);
  ASSERT_TRUE(player.sound_started);
  mix(engine.get(), 16);  // the mixer takes the start
  audio_refill_streams(engine.get());
  mix(engine.get(), 48000 - 16);  // one second of the first sound
  // The step adds only 1/60 s of its own, so a time near 1.0 can only come from the samples mixed.
  player.step(*engine, 1.0 / 60);
  EXPECT_NEAR(player.time, 1.0, 0.05);
  player.play(*engine, 6);
  ASSERT_TRUE(player.sound_started);
  // The mixer has not taken the new start yet: the old count must not leak.
  player.step(*engine, 1.0 / 60);
  // A leaked count of 48000 samples would put the new movie at 1 s and make it decode a whole run
  // of pictures to catch up.
  EXPECT_LT(player.time, 0.1);
  EXPECT_LE(player.stream.decoded, 2);
  mix(engine.get(), 16);
  audio_refill_streams(engine.get());
  // 4800 samples in all since the second start, which is 0.1 s.
  mix(engine.get(), 4800 - 16);
  player.step(*engine, 1.0 / 60);
  EXPECT_NEAR(player.time, 0.1, 0.02);
}

TEST_F(MovieTest, SequencerTickCounts) {
  // No movie can play here, so each one is finished as soon as it starts and the counts below
  // belong to the sequencer alone.
  write_text(root + "/audio/movies.sexp", table(""));
  movie_load_table(player, root);
  EndingSubtitles subs;
  MovieScreenInputs press;
  press.accept = press.any = true;
  MovieScreenInputs none;

  // The logo: accept is ignored for the 61 ticks after the start tick.
  MovieSequence s;
  movie_sequence_reset(s, MovieKind::logo);
  MovieScreenResult r = movie_screen_update(s, player, *engine, press, subs, 1.0 / 60);
  EXPECT_TRUE(r.started);
  for (int i = 0; i < 61; i++) ASSERT_FALSE(movie_screen_update(s, player, *engine, press, subs, 1.0 / 60).done);
  r = movie_screen_update(s, player, *engine, press, subs, 1.0 / 60);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.fade_out_frames, 0.0f);
  // Done is sticky: a further update without any input still reports it.
  EXPECT_TRUE(movie_screen_update(s, player, *engine, none, subs, 1.0 / 60).done);
  movie_screen_leave(s, player, *engine);
  // Leaving the screen must release the claim, or the next screen could not take the player.
  EXPECT_FALSE(player.claimed);

  // Attract: the next visit plays the other movie; 17 ticks after a press.
  movie_sequence_reset(s, MovieKind::attract);
  // The choice moves on at the start tick, so it changes even when the movie then fails.
  int before = player.attract_next;
  movie_screen_update(s, player, *engine, none, subs, 1.0 / 60);
  EXPECT_NE(player.attract_next, before);
  for (int i = 0; i < 61; i++) movie_screen_update(s, player, *engine, none, subs, 1.0 / 60);
  EXPECT_FALSE(movie_screen_update(s, player, *engine, none, {}, 1.0 / 60).done);  // playing: finished -> tail
  // The tail counts its own ticks, with the picture hidden in each, and reports done on the 17th.
  int n = 0;
  do {
    r = movie_screen_update(s, player, *engine, none, subs, 1.0 / 60);
    EXPECT_FALSE(r.show);
    n++;
  } while (!r.done && n < 100);
  EXPECT_EQ(n, 17);
  movie_screen_leave(s, player, *engine);

  // Timed loop: nobody presses anything: exit code 1 on the 1801st looping tick.
  movie_sequence_reset(s, MovieKind::timed_loop);
  MovieScreenInputs held;
  held.held = true;
  int looping = 0;
  int fade_at = -1;
  for (int i = 0; i < 5000; i++) {
    // The phase is read before the update, because the update may leave it; this way the tick that
    // ends the loop is counted too.
    bool in6 = s.phase == MoviePhase::looping;
    r = movie_screen_update(s, player, *engine, held, subs, 1.0 / 60);
    if (in6) looping++;
    // Overwritten on each match, so it holds the last looping tick that asked for the 30-frame
    // fade: 1771, which leaves 30 ticks until the end.
    if (in6 && r.fade_out_frames == 30.0f) fade_at = looping;
    if (r.done) break;
  }
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(looping, 1801);
  EXPECT_EQ(fade_at, 1801 - 30);
  movie_screen_leave(s, player, *engine);
}

TEST_F(MovieTest, CreditsAcceptAndSecretMovies) {
  write_text(root + "/audio/movies.sexp", table(""));
  movie_load_table(player, root);
  EndingSubtitles subs;
  MovieScreenInputs held;
  held.held = true;
  // Differs from the other input only in accept, so the exit code of 0 instead of 1 comes from the
  // press.
  MovieScreenInputs accept = held;
  accept.accept = true;

  // Timed loop: accept in the first 120 looping ticks is ignored, then ends with 0.
  MovieSequence s;
  movie_sequence_reset(s, MovieKind::timed_loop);
  MovieScreenResult r;
  // Runs the lead-in without accept, so the press starts exactly with the first looping tick.
  for (int i = 0; i < 1000 && s.phase != MoviePhase::looping; i++)
    movie_screen_update(s, player, *engine, held, subs, 1.0 / 60);
  ASSERT_EQ(s.phase, MoviePhase::looping);
  int n = 0, in6 = 0;
  do {
    in6 += s.phase == MoviePhase::looping ? 1 : 0;  // the failing movie 9 restarts through loop_start
    r = movie_screen_update(s, player, *engine, accept, subs, 1.0 / 60);
    n++;
  } while (!r.done && n < 2000);
  // 120 ignored ticks and the one that takes the press. Ticks spent restarting the movie are left
  // out, which is why n is not compared.
  EXPECT_EQ(in6, 121);
  EXPECT_EQ(r.exit_code, 0);
  movie_screen_leave(s, player, *engine);

  // Pair: movie 4 can't be skipped; movie 10 ends at once when it fails.
  movie_sequence_reset(s, MovieKind::pair);
  n = 0;
  do {
    r = movie_screen_update(s, player, *engine, accept, subs, 1.0 / 60);
    n++;
  } while (!r.done && n < 2000);
  // The start tick, 61 lead-in ticks, one tick that finds movie 4 finished and one for movie 10:
  // 64, although accept is on from the first tick.
  EXPECT_EQ(n, 1 + 61 + 1 + 1);
  EXPECT_EQ(r.fade_out_frames, 0.0f);
  movie_screen_leave(s, player, *engine);
}

TEST_F(MovieTest, EndingSubtitles) {
  write_text(root + "/audio/movies.sexp", table(""));
  movie_load_table(player, root);
  write_text(root + "/tables/ending_subtitles.sexp",
             "(subtitle (start 10) (end 20) (text \"A\"))\n(subtitle (start 15) (end 40) (text nil))\n"
             "(subtitle (start 50))\n(subtitle (start 60) (end 70) (text \"D\"))\n");
  EndingSubtitles subs;
  ASSERT_TRUE(movie_load_ending_subtitles(subs, root));
  // Loading stops at the row without an end and a text: the complete row after it is not taken
  // either. A nil text is valid and becomes an empty string.
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[1].text, "");
  EXPECT_FALSE(movie_load_ending_subtitles(subs, root + "/nowhere"));
  // A failed load leaves the subtitles already read alone.
  EXPECT_EQ(subs.size(), 2u);

  MovieSequence s;
  movie_sequence_reset(s, MovieKind::ending);
  std::vector<int> shown;
  // The start tick is not recorded, so shown[0] belongs to the first tick after it.
  movie_screen_update(s, player, *engine, {}, subs, 1.0 / 60);
  for (int tick = 0; tick < 90; tick++) {
    shown.push_back(movie_screen_update(s, player, *engine, {}, subs, 1.0 / 60).subtitle);
  }
  EXPECT_EQ(shown[19], -1);
  // Subtitle times run at half the tick rate: start 10 shows from index 20 and end 20 clears it at
  // index 40. The second one is due from index 30 but has to wait, because one subtitle is handled
  // at a time; it appears at 41, after a blank tick.
  EXPECT_EQ(shown[20], 0);
  EXPECT_EQ(shown[39], 0);
  EXPECT_EQ(shown[40], -1);  // the cursor moves on
  EXPECT_EQ(shown[41], 1);
  EXPECT_EQ(shown[60], 1);
  // The ending's movie is missing here, so it ends after its lead-in.
  EXPECT_EQ(shown[89], -1);
  movie_screen_leave(s, player, *engine);
}

}  // namespace movie_test
