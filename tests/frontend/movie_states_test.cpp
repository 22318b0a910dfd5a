// The movie states on MPEG-1 streams ffmpeg makes at test time, through the
// front end's enter, update and leave, with an audio engine without a device
// and the renderer on the software Vulkan device under Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "src/audio/movie_screen.h"
#include "src/frontend/frontend.h"
#include "src/input/pad_model.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/audio/mpeg/mpeg_fixtures.h"
#include "tests/render/gpu_fixture.h"

namespace {

using namespace audio_test;

// Each test writes its movies with movie(), closes the table with load_table(), enters a state and
// calls tick() until the state sets an exit code. tick() also counts ticks and distinct pictures,
// so a test can compare playing time and uploads with the stream's length. The engine, world and
// renderer are owned outside the front end, which sees them through raw pointers set in SetUp.
class MovieStates : public render_test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // A fatal failure inside the base SetUp only returns from that function, so it has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    if (!mpeg_test::have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(SDL_setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    root = make_root("fe_movie");
    write_text(root + "/audio/volume.sexp", volume_text(flat_curve()));
    engine = quiet_engine(root);
    ASSERT_TRUE(engine);
    open(320, 240);
    if (HasFatalFailure()) return;
    fe.world = world.get();
    ui.renderer = &r;
    ui.audio = engine.get();
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp, when the engine may still be null and
    // the root empty. The movies are stopped while the engine they are handed still exists.
    if (engine) {
      fe.movies.stop(*engine);
      engine.reset();
    }
    if (!root.empty()) std::filesystem::remove_all(root);
    GpuTest::TearDown();
  }
  // Movie `index` made w x h, `frames` pictures at 25 a second, no sound row.
  void movie(int index, int w, int h, int frames) {
    std::filesystem::create_directories(root + "/movies");
    const std::string file = "movies/m" + std::to_string(index) + ".mpg";
    // The length is passed in seconds: 25 frames give 1.0, 10 frames give 0.4.
    ASSERT_TRUE(mpeg_test::make_movie(root + "/" + file, w, h, frames / 25.0, "", "mpeg", false));
    rows += "(movie (index " + std::to_string(index) + ") (file \"" + file + "\"))\n";
  }
  void load_table() {
    std::string t;
    // Indices 0 to 10 without a row from movie() are written as missing, so movie() must be called
    // first. The closing bracket in the search keeps index 1 from matching the row of index 10.
    for (int i = 0; i < 11; ++i)
      if (rows.find("(index " + std::to_string(i) + ")") == std::string::npos)
        t += "(movie (index " + std::to_string(i) + ") (missing))\n";
    write_text(root + "/audio/movies.sexp", t + rows);
    movie_load_table(fe.movies, root);
  }
  // One tick of the state; true while it has not ended.
  bool tick(uint16_t pressed = 0) {
    ui.pad = PadState{};
    // The buttons count as newly pressed on every tick they are passed, not just the first.
    ui.pad.pressed = ui.pad.buttons = pressed;
    ui.sprites.clear();
    state_update(fe, ui);
    ++ticks;
    // A picture stays up for several ticks, so only a changed serial counts as a new one.
    if (ui.movie_picture.texture >= 0 && fe.movies.frame_serial != last_serial) {
      ++pictures;
      last_serial = fe.movies.frame_serial;
    }
    return fe.exit_code == -1;
  }
  // The quads of this tick drawn at the movie's picture size.
  int picture_quads() const {
    int n = 0;
    for (const SpriteQuad& q : ui.sprites)
      if (q.size[0] == static_cast<float>(fe.movies.frame_width) &&
          q.size[1] == static_cast<float>(fe.movies.frame_height))
        ++n;
    return n;
  }

  std::string root, rows;
  AudioPtr engine;
  // Declared before the front end, so it is destroyed after it and the front end's pointer never
  // outlives the world.
  std::unique_ptr<World> world = std::make_unique<World>();
  FrontEnd fe;
  Ui ui;
  int ticks = 0, pictures = 0;
  uint64_t last_serial = 0;
};

TEST_F(MovieStates, TheSingleMoviePlaysToItsEndOnOnePictureTexture) {
  movie(7, 64, 48, 25);
  load_table();
  // Taken before the state is entered, as the baseline for the texture count at the end.
  const int32_t textures = render_memory_stats(r).live_textures;
  ui.fade_state = 2;
  state_enter(fe, ui, 45);
  ASSERT_TRUE(tick());
  EXPECT_EQ(ui.fade_state, 0) << "the start lifts the held black";
  ASSERT_FALSE(fe.movies.failed);
  EXPECT_EQ(picture_quads(), 0) << "the start tick draws no picture yet";
  ASSERT_TRUE(tick());
  const int32_t texture = ui.movie_picture.texture;
  ASSERT_GE(texture, 0);
  EXPECT_EQ(ui.movie_picture.width, 64);
  EXPECT_EQ(ui.movie_picture.height, 48);
  EXPECT_EQ(picture_quads(), 1);
  // The limit of 600 ticks, ten seconds at 60 a second, keeps a movie that never ends from hanging
  // the test.
  while (tick() && ticks < 600) {
    ASSERT_EQ(ui.movie_picture.texture, texture) << "each new picture rewrites the same texture";
    if (!fe.movies.finished()) {
      ASSERT_EQ(picture_quads(), 1) << "tick " << ticks;
    }
  }
  EXPECT_EQ(fe.exit_code, 0);
  EXPECT_EQ(fe.movies.stream.decoded, 25);
  EXPECT_EQ(pictures, 25) << "every picture reached the texture";
  EXPECT_EQ(fe.movie_frame_uploaded, fe.movies.frame_serial);
  EXPECT_EQ(render_memory_stats(r).live_textures, textures + 1);
  // 25 pictures at 25 a second take a second of 60 ticks.
  EXPECT_GE(ticks, 60);
  EXPECT_LE(ticks, 64);
  state_leave(fe, ui);
  EXPECT_FALSE(fe.movies.claimed) << "leaving gives the player back";
}

TEST_F(MovieStates, AcceptSkipsOnlyAfterTheLeadIn) {
  // 250 pictures last ten seconds, about 600 ticks, so an exit on tick 63 can only come from the
  // button. A is down from the first tick, and the first 62 must ignore it.
  movie(7, 64, 48, 250);
  load_table();
  state_enter(fe, ui, 45);
  for (int i = 0; i < 62; ++i) ASSERT_TRUE(tick(kPadA)) << "tick " << ticks;
  EXPECT_FALSE(tick(kPadA));
  EXPECT_EQ(fe.exit_code, 0);
  EXPECT_LT(fe.movies.stream.decoded, 250);
  state_leave(fe, ui);
  EXPECT_FALSE(fe.movies.claimed);
}

TEST_F(MovieStates, ASecondMovieOfAnotherSizeGetsItsOwnTexture) {
  // State 12's ending pair: movie 4, then 10.
  movie(4, 64, 48, 10);
  movie(10, 96, 64, 10);
  load_table();
  const int32_t textures = render_memory_stats(r).live_textures;
  state_enter(fe, ui, 12);
  bool saw_second = false;
  while (tick() && ticks < 900) {
    if (fe.movies.frame_width == 96 && ui.movie_picture.texture >= 0) {
      saw_second = true;
      EXPECT_EQ(ui.movie_picture.width, 96);
      EXPECT_EQ(ui.movie_picture.height, 64);
    }
  }
  EXPECT_TRUE(saw_second);
  // Still -1 here would mean the loop stopped at its tick limit instead of at the state's own end.
  EXPECT_NE(fe.exit_code, -1);
  EXPECT_EQ(pictures, 20);
  EXPECT_EQ(render_memory_stats(r).live_textures, textures + 1) << "the first movie's texture is given back";
  state_leave(fe, ui);
}

}  // namespace
