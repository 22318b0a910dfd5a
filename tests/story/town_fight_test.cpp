// The battle screens and the fight's scene text, driven through the front
// end's record with a quiet audio engine: the letterbox against python's
// float32 arithmetic, the route cue, the phases and exit codes, the pause
// check, the sound events, the leave, and scene requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "src/frontend/ending.h"
#include "src/input/pad_model.h"
#include "src/input/seats.h"
#include "src/story/scene_text.h"
#include "src/story/town_battle.h"
#include "src/story/town_replay.h"
#include "src/world/pad.h"
#include "tests/fixtures/run_command.h"
#include "tests/frontend/screens_fixture.h"

namespace {

struct TownFightTest : screens_test::ScreenFixture {
  SeatTable seats;

  void SetUp() override {
    // Every music track plays one short file, so plays can be seen.
    ASSERT_TRUE(audio_test::write_wav16(root + "/audio/music/t.wav", 44100, 2, std::vector<int16_t>(64, 0)));
    std::string table;
    for (int t = 0; t < AUDIO_MUSIC_TRACKS; ++t)
      table += "(track (index " + std::to_string(t) + ") (file \"audio/music/t.wav\"))\n";
    audio_test::write_text(root + "/audio/music.sexp", table);
    ScreenFixture::SetUp();
    ui.images.images[kUiVeilImage].x1 = 32;
    ui.images.images[kUiVeilImage].y1 = 32;
    seats.init();
    fe.seat_table = &seats;
    ui.cadence = 30;
  }

  // State s entered as the dispatch would, with the fight already running.
  void start(int32_t s) {
    enter_as(s, 0);
    town_battle_enter(fe, ui);
    fe.fight.fight_running = 1;
  }
  BattleScreen& screen() { return fe.screen.record<BattleScreen>(); }
  // Runs updates until the exit code is set; the count it took.
  int run_to_exit(int limit = 1000) {
    for (int n = 1; n <= limit; ++n) {
      step(town_battle_update);
      ++fe.tick;
      if (fe.exit_code >= 0) return n;
    }
    return -1;
  }
  void seat_fighter(int f, int seat) {
    world->fighters[f].active = 1;
    world->fighters[f].seat = seat;
    world->fighters[f].slot = f;
  }
};

// python3 reading the model's program from its standard input.
std::string run_python(const std::string& program) {
  int status = -1;
  const std::string out = fixtures::command_output(fixtures::python() + " -", program, &status);
  EXPECT_EQ(status, 0) << program;
  return out;
}

TEST_F(TownFightTest, LetterboxBarsMatchFloat32Arithmetic) {
  const int32_t slides[] = {0, 30 << 16, -(8 << 16) - 0x8000, 0x123456, 1};
  std::string program =
      "import struct\n"
      "f = lambda x: struct.unpack('f', struct.pack('f', x))[0]\n"
      "for raw in [";
  for (int32_t s : slides) program += std::to_string(s) + ",";
  program +=
      "]:\n"
      "    slide = f(f(raw) * f(1.0 / 65536))\n"
      "    t = f(f(f(-slide + 30.0) / 30.0) * 32.0)\n"
      "    print(repr(f(-16.0 - t)), repr(f(t + 416.0)))\n";
  std::istringstream expected(run_python(program));
  for (int32_t s : slides) {
    BattleState b;
    b.letterbox = 1;
    b.letterbox_pos = s;
    ui.clear_draw_list();
    town_draw_letterbox(ui, b);
    const std::vector<SpriteQuad> bars = drawn(kUiVeilImage);
    ASSERT_EQ(bars.size(), 2u) << s;
    double top = 0, bottom = 0;
    ASSERT_TRUE(expected >> top >> bottom) << "python3 gave no figures";
    EXPECT_EQ(bars[0].position[1], static_cast<float>(top)) << s;
    EXPECT_EQ(bars[1].position[1], static_cast<float>(bottom)) << s;
    for (const SpriteQuad& q : bars) {
      EXPECT_EQ(q.position[0], 0.0f);
      EXPECT_EQ(q.size[0], 704.0f);
      EXPECT_EQ(q.size[1], 112.0f);
      EXPECT_EQ(q.layer, 0x7FFFu);
      EXPECT_EQ(q.colour, 0xFF000000u);
    }
  }
  // Off draws nothing, whatever the slide.
  BattleState off;
  off.letterbox_pos = 30 << 16;
  ui.clear_draw_list();
  town_draw_letterbox(ui, off);
  EXPECT_TRUE(drawn(kUiVeilImage).empty());
}

TEST_F(TownFightTest, RouteCueOfTheFirstSeatedFighterInRange) {
  const struct {
    Fixed first, second;
    int32_t image;
  } cases[] = {
      {0x1E0000, 0x10000, 3711},   // exactly 30.0
      {0x1E0001, 0x10000, 3712},   // one unit above
      {0x5A0000, 0x10000, 3712},   // exactly 90.0
      {0x5A0001, 0x10000, 3711},   // the first is too far: the second shows
      {0x5A0001, 0x5A0001, -1},    // both too far
      {-0x10000, 0x5A0000, 3711},  // negative counts as near
  };
  for (const auto& c : cases) {
    *world = World{};
    seat_fighter(1, 0);
    seat_fighter(3, 1);
    seat_fighter(0, -1);  // a computer fighter never counts
    for (int f : {0, 1, 3}) {
      world->battle_state.slots[f].scene = 2;
      world->battle_state.slots[f].scene_phase = 1;
    }
    world->battle_state.slots[0].timer = 0;
    world->battle_state.slots[1].timer = c.first;
    world->battle_state.slots[3].timer = c.second;
    EXPECT_EQ(town_route_cue_image(*world), c.image) << c.first << " " << c.second;
  }
  world->battle_state.slots[1].scene = 5;
  world->battle_state.slots[3].scene_phase = 0;
  EXPECT_EQ(town_route_cue_image(*world), -1);
}

TEST_F(TownFightTest, StoryFightFadesInRunsAndLeavesForTheResult) {
  start(6);
  ui.fade_state = 2;         // the screen comes in from black
  step(town_battle_update);  // phase 0: the request
  EXPECT_EQ(fe.fight.fight_request, 1);
  EXPECT_EQ(fe.screen.phase, 1);
  // The wait is 5 x cadence + 1 updates, the fade-in begins on the first.
  int waited = 0;
  while (fe.screen.phase == 1 && waited < 1000) {
    step(town_battle_update);
    ++waited;
    if (waited == 1) {
      EXPECT_EQ(ui.fade_state, 3u);
    }
  }
  EXPECT_EQ(waited, 5 * 30 + 1);
  steps(10, town_battle_update);
  EXPECT_EQ(fe.screen.phase, 2);
  world->battle_state.mode = 1;
  step(town_battle_update);
  EXPECT_EQ(fe.screen.phase, 3);
  EXPECT_EQ(screen().timer, 15);
  // The fade covers the screen over half a second of updates, then exit 0.
  const int n = run_to_exit();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 16);
  EXPECT_EQ(fe.exit_code, 0);
  int32_t next = -1;
  ASSERT_TRUE(state_next_rule(fe, 6, fe.exit_code, next));
  EXPECT_EQ(next, 30);
}

TEST_F(TownFightTest, VersusOutcomesSetTheReturnAndTheVersusFlag) {
  const struct {
    int32_t result, exit_code, vs_return;
    uint8_t versus_after;
  } cases[] = {
      {2, 1, -1, 1},
      {3, 2, 2, 1},
      {4, 3, 1, 1},
  };
  for (const auto& c : cases) {
    *world = World{};
    fe.versus = 1;
    fe.lobby.entry_mode = -1;
    start(6);
    fe.screen.phase = 2;
    world->vs.result = c.result;
    EXPECT_GE(run_to_exit(), 1);
    EXPECT_EQ(fe.exit_code, c.exit_code) << c.result;
    EXPECT_EQ(fe.lobby.entry_mode, c.vs_return) << c.result;
    EXPECT_EQ(fe.versus, c.versus_after) << c.result;
  }
  // An ending flag outside versus leaves with exit code 5.
  *world = World{};
  fe.versus = 0;
  start(6);
  fe.screen.phase = 2;
  world->battle_state.continue_fight = 1;
  run_to_exit();
  EXPECT_EQ(fe.exit_code, 5);
}

TEST_F(TownFightTest, VersusQuitConfirmedLeavesForTheTitle) {
  fe.versus = 1;
  fe.lobby.joined[0] = 1;
  fe.states[6].pause_allowed = true;
  start(6);
  fe.screen.phase = 2;
  town_battle_pause_check(fe, ui, true);
  ASSERT_EQ(fe.fight.fight_paused, 1);
  // Down to "quit", accept, then left to "yes" and accept.
  press(kPadDown);
  step(town_battle_update);
  EXPECT_EQ(fe.screen.record<FreePlayScreen>().pause_cursor, 1);
  press(kPadA);
  step(town_battle_update);
  ASSERT_EQ(screen().quit_confirm_open, 1);
  press(kPadLeft);
  step(town_battle_update);
  EXPECT_EQ(screen().quit_cursor, 0);
  press(kPadA);
  step(town_battle_update);
  EXPECT_EQ(fe.fight.fight_paused, 0);
  EXPECT_EQ(screen().outcome, kBattleVsQuit);
  run_to_exit();
  EXPECT_EQ(fe.exit_code, 4);
  EXPECT_EQ(fe.versus, 0);
}

TEST_F(TownFightTest, PauseCheckToggles) {
  const struct {
    const char* what;
    bool allowed, fading, versus_decided, overlay;
    int32_t phase;
    uint8_t toggles;
  } cases[] = {
      {"plain", true, false, false, false, 2, 1},
      {"not allowed by the state", false, false, false, false, 2, 0},
      {"a fade runs", true, true, false, false, 2, 0},
      {"fading out", true, false, false, false, 3, 0},
      {"versus decided", true, false, true, false, 2, 0},
      {"overlay open", true, false, false, true, 2, 0},
  };
  for (const auto& c : cases) {
    *world = World{};
    fe.versus = c.versus_decided ? 1 : 0;
    world->vs.state = c.versus_decided ? 1 : 0;
    fe.states[6].pause_allowed = c.allowed;
    start(6);
    fe.screen.phase = c.phase;
    ui.fade_state = c.fading ? 1 : 0;
    fe.overlay_open = c.overlay;
    const int before = plays(13);
    town_battle_pause_check(fe, ui, true);
    EXPECT_EQ(fe.fight.fight_paused, c.toggles) << c.what;
    EXPECT_EQ(plays(13) - before, c.toggles) << c.what;
    if (c.toggles) {
      town_battle_pause_check(fe, ui, true);
      EXPECT_EQ(fe.fight.fight_paused, 0) << c.what;
    }
    fe.overlay_open = false;
  }
}

TEST_F(TownFightTest, LostPadPausesAndStartForgetsItOutsideVersus) {
  fe.states[6].pause_allowed = true;
  fe.states[6].pad_pause = 1;
  start(6);
  fe.screen.phase = 2;
  fe.pad_watch.pad_lost = true;
  ASSERT_TRUE(frontend_pad_lost(fe));
  town_battle_pause_check(fe, ui, false);
  EXPECT_EQ(fe.fight.fight_paused, 1);
  EXPECT_EQ(fe.missing_seats, 1u);
  // Still missing, no press: it stays paused.
  town_battle_pause_check(fe, ui, false);
  EXPECT_EQ(fe.fight.fight_paused, 1);
  // Start resumes and forgets the lost pad.
  town_battle_pause_check(fe, ui, true);
  EXPECT_EQ(fe.fight.fight_paused, 0);
  EXPECT_EQ(fe.missing_seats, 0u);
  EXPECT_FALSE(frontend_pad_lost(fe));

  // In versus a seat whose device is gone pauses, and the record stays.
  *world = World{};
  fe.versus = 1;
  fe.lobby.joined[2] = 1;
  start(6);
  fe.screen.phase = 2;
  town_battle_pause_check(fe, ui, false);
  EXPECT_EQ(fe.fight.fight_paused, 1);
  EXPECT_EQ(fe.missing_seats, 4u);
  town_battle_pause_check(fe, ui, true);
  EXPECT_EQ(fe.fight.fight_paused, 0);
  EXPECT_EQ(fe.missing_seats, 4u);
}

TEST_F(TownFightTest, WorldSoundEventsPlayCuesMusicAndThemes) {
  start(6);
  BattleState& b = world->battle_state;
  b.events[0].kind = 0;
  b.events[0].value = 0;
  b.events[0].flag = 5;
  b.events[1].kind = 3;  // scene text: nothing here
  b.events[2].kind = 1;
  b.events[2].value = 77;
  b.events[3].kind = 0;
  b.events[3].value = 0;
  b.events[3].flag = 8;
  b.event_count = 4;
  const int five = plays(5), eight = plays(8);
  town_battle_world_sounds(fe, ui);
  EXPECT_EQ(plays(5) - five, 1);
  EXPECT_EQ(plays(8) - eight, 1);
  EXPECT_EQ(ui.current_music(), 77);
  // A count beyond the queue is held to its 16 entries; a theme event.
  b.events[0] = BattleEvent{};
  b.events[0].kind = 2;
  b.events[0].value = 31;
  b.event_count = 1;
  town_battle_world_sounds(fe, ui);
  EXPECT_EQ(ui.current_music(), 53);
  b.event_count = 1000;
  town_battle_world_sounds(fe, ui);
}

TEST_F(TownFightTest, LeaveEndsTheFightAndClearsTheMark) {
  start(6);
  world->battle_state.live = 1;
  seat_fighter(0, 0);
  fe.fight.fight_paused = 1;
  fe.jukebox.fight_edit_active = 1;
  fe.jukebox.fight_edit_copy.selected = 3;
  town_battle_leave(fe, ui);
  EXPECT_EQ(world->battle_state.live, 0);
  EXPECT_EQ(fe.fight.end_fight, 1);
  EXPECT_EQ(fe.fight.fight_paused, 0);
  // The playlist edited over the pause is kept.
  EXPECT_EQ(fe.jukebox.fight_edit_active, 0);
  EXPECT_EQ(world->profile.music.selected, 3);
}

// Scene requests against a bark file of the fixture's own.
struct SceneTextTest : TownFightTest {
  void SetUp() override {
    TownFightTest::SetUp();
    ui.data_folder = root;
  }
  void request(int32_t id) {
    BattleState& b = world->battle_state;
    b.script_request = id;
    b.script_request_count += 1;
    b.script_pending = 1;
  }
};

TEST_F(SceneTextTest, RequestsWithoutAScriptCountAsDoneAtOnce) {
  // No scripts/bark.sexp here: the index stays empty for the run and every
  // request finds no script.
  start(6);
  testing::internal::CaptureStdout();
  request(0x1234);
  talk_scene_text_step(fe, ui);
  talk_scene_text_step(fe, ui);  // the same counter is taken once
  request(0x99);
  talk_scene_text_step(fe, ui);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("scene text 0x1234: none (update"), std::string::npos) << out;
  EXPECT_NE(out.find("scene text 0x99: none"), std::string::npos) << out;
  EXPECT_EQ(out.find("0x1234", out.find("0x1234") + 1), std::string::npos) << out;
  // The World is told the request is over, so its wait ends.
  EXPECT_EQ(fe.scene_word, 2);
  EXPECT_FALSE(fe.scene_running);
}

TEST_F(TownFightTest, ReplayWaitsThenPicksViewsAndLeaves) {
  LayoutTable& marks = table("replay", "replay_sprites_2");
  for (int v = 0; v < 6; ++v) marks.sprite_slots.push_back(SpriteSlot{3800 + v, 100.0f + 20 * v, 400, 0x103, 0, 1, 0});
  enter_as(5, 30);
  town_replay_enter(fe, ui);
  EXPECT_EQ(fe.fight.replay_camera_choice, 5);
  // 16 updates of delay, then the request on the 17th.
  steps(16, town_replay_update);
  EXPECT_EQ(fe.fight.fight_request, 0);
  ui.fade_state = 2;
  step(town_replay_update);
  EXPECT_EQ(fe.fight.fight_request, 3);
  EXPECT_EQ(fe.screen.phase, 1);
  // Nothing happens until the replay runs; accept during the fade-in is ignored.
  fe.fight.fight_running = 1;
  press(kPadA);
  step(town_replay_update);
  EXPECT_EQ(fe.screen.phase, 1);
  ui.fade_state = 0;

  const struct {
    const char* what;
    int wheel;
    bool click_mark;
    int32_t from, to;
  } moves[] = {
      {"wheel back from 0", 1, false, 0, 5},
      {"wheel on from 5", -1, false, 5, 0},
      {"click the mark", 0, true, 5, 0},
      {"click the mark of 2", 0, true, 2, 3},
  };
  for (const auto& m : moves) {
    fe.fight.replay_camera_choice = m.from;
    ui.pointer.wheel = m.wheel;
    if (m.click_mark) {
      ui.pointer.visible = 1;
      ui.pointer.pressed = 1;
      ui.pointer.x = 100.0f + 20 * m.from + 5;
      ui.pointer.y = 405;
    }
    step(town_replay_update);
    ui.pointer.wheel = 0;
    EXPECT_EQ(fe.fight.replay_camera_choice, m.to) << m.what;
    EXPECT_EQ(fe.screen.phase, 1) << m.what;  // a click on the mark is not an accept
  }
  // The replay's end fades out without accept; the exit code once covered.
  fe.fight.replay_ended = 1;
  step(town_replay_update);
  EXPECT_EQ(fe.screen.phase, 2);
  for (int i = 0; i < 40 && fe.exit_code < 0; ++i) step(town_replay_update);
  EXPECT_EQ(fe.exit_code, 0);
  town_replay_leave(fe, ui);
  EXPECT_EQ(fe.fight.end_fight, 1);
}

}  // namespace
