// The viewer's scene and dance files, their application to a fight World,
// and the trace lines, on texts and Worlds the tests make.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "src/app/dance.h"
#include "src/app/dev_units.h"
#include "src/app/run_game.h"
#include "src/app/viewer.h"
#include "src/app/options.h"
#include "src/app/state.h"
#include "src/app/viewer_scene.h"
#include "src/app/viewer_trace.h"
#include "src/world/setup/viewer_fight.h"
#include "src/world/step_input.h"
#include "tests/fixtures/battle_world.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/printed.h"

namespace viewer_files_test {

using battle_fixture::F;

// Gives a test a folder for its input files; write returns the full path, ready to pass to a
// reader.
struct Files {
  fixtures::DataFolder folder{"viewer_files"};
  std::string write(const std::string& name, const std::string& text) {
    folder.write(name, text);
    return folder.path(name);
  }
};

using fixtures::printed;

// Expects the script to be refused and returns the message from the file name on, since the folder
// before it differs between runs. A message without "s.txt" makes substr throw, which fails the
// test too.
std::string read_error(Files& f, const std::string& text, ViewerScene& scene) {
  const std::string path = f.write("s.txt", text);
  std::string error;
  EXPECT_FALSE(read_viewer_script(scene, path, error)) << text;
  return error.substr(error.find("s.txt"));
}

TEST(ViewerScene, BadFilesNameThePathLineAndKind) {
  Files f;
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"stage 3\n", "s.txt: no fighter"},
      {"# only a comment\n\n", "s.txt: no fighter"},
      {"fighter 1 0 0 0\nwobble 3\n", "s.txt:2: unknown line 'wobble'"},
      {"fighter 12 10.5 -4\n", "s.txt:1: bad 'fighter' line"},
      {"fighter 1 0 0 0\npad 1 10 0 0 0 0 1\n", "s.txt:2: bad 'pad' line"},          // no fighter 1 yet
      {"fighter 1 0 0 0 ai\npad 0 10 0 0 0 0 1\n", "s.txt:2: bad 'pad' line"},       // a computer fighter
      {"fighter 1 0 0 0\npad 0 10 0 0 0 0 zz\n", "s.txt:2: bad 'pad' line"},         // no hex number
      {"fighter 1 0 0 0\npad 0 10 0 0 0 0 1ffffffff\n", "s.txt:2: bad 'pad' line"},  // over 32 bits
      {"fighter 1 0 0 0\npad 0 10 0 0 0\n", "s.txt:2: bad 'pad' line"},
      {"fighter 1 0 0 0\ndurability -1 5\n", "s.txt:2: bad 'durability' line"},
      {"steps many\n", "s.txt:1: bad 'steps' line"},
      {"eye 0 1 2\n", "s.txt:1: bad 'eye' line"},
      {"fighter 1 0 0 0\nfighter 1 0 0 0\nfighter 1 0 0 0\nfighter 1 0 0 0\nfighter 1 0 0 0\nfighter 1 0 0 0\n"
       "fighter 1 0 0 0\n",
       "s.txt:7: at most 6 fighters"},
  };
  // A new scene for each text keeps one case's fighters from counting in the next, which matters
  // for the limit of six and for pad lines that need an earlier fighter.
  for (const Case& c : cases) {
    ViewerScene scene;
    EXPECT_EQ(read_error(f, c.text, scene), c.error) << c.text;
  }
  ViewerScene scene;
  std::string error;
  // A file that can't be opened has no line to name, so the message holds the path alone.
  EXPECT_FALSE(read_viewer_script(scene, f.folder.path("missing.txt"), error));
  EXPECT_EQ(error, "can't open " + f.folder.path("missing.txt"));
}

TEST(ViewerScene, FightersPadsAndCamera) {
  Files f;
  const std::string path = f.write("s.txt",
                                   "stage 5 # night\r\n"
                                   "day 2\nseed 5000\nsteps 120\nfov 40\nroll 90\n"
                                   "fighter 12 10.5 -4 90\n"
                                   "fighter o3 0 0 0 still 5.0\n"
                                   "fighter 7 0 0 0 pad\nfighter 7 0 0 0 ai\nfighter 7 0 0 0\nfighter 7 0 0 0\n"
                                   "pad 0 30 0.5 -1 0 0 0x1ffff\n"
                                   "pad 0 2 0 0 0 0 A0\n"
                                   "durability 1 300\n"
                                   "eye -1 0 50 -80\nlook -1 0 0 0\n");
  ViewerScene s;
  std::string error;
  ASSERT_TRUE(read_viewer_script(s, path, error)) << error;
  EXPECT_EQ(s.stage, 5);
  EXPECT_EQ(s.seed, 5000);
  EXPECT_EQ(s.steps, 120);
  ASSERT_EQ(s.fighters.size(), 6u);
  // Pads in file order among the "pad" fighters, the fifth one none.
  const int controls[] = {0, -2, 1, -1, 2, 3};
  // Fighters that are neither still (-2) nor ai (-1) take the next pad number, whether or not
  // their line says "pad". The two others use up no number, so the six lines give pads 0, 1, 2 and
  // 3.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.fighters[i].control, controls[i]) << i;
  // The first fighter's line ends at its heading; the second adds 5.0 after "still", which is its
  // height.
  EXPECT_FALSE(s.fighters[0].height_given);
  EXPECT_TRUE(s.fighters[1].height_given);
  EXPECT_FLOAT_EQ(s.fighters[1].height, 5.0f);
  EXPECT_EQ(s.fighters[1].durability, 300);
  ASSERT_EQ(s.pads[0].lines.size(), 2u);
  // Buttons are read as hexadecimal with or without 0x and cut to 16 bits, so 0x1ffff becomes
  // 0xffff. A value over 32 bits is refused instead, as the bad files above show.
  EXPECT_EQ(s.pads[0].lines[0].buttons, 0xffffu);
  EXPECT_EQ(s.pads[0].lines[1].buttons, 0xa0u);
  EXPECT_TRUE(s.eye_given);

  Options o;
  o.capture = "out.png";
  // An opponent from the command line, which the scene's own list must replace and not extend.
  o.opponents = {"9"};
  viewer_scene_apply(s, o);
  EXPECT_EQ(o.stage, 5);
  EXPECT_EQ(o.day, 2);
  EXPECT_EQ(o.seed, 5000);
  // One frame more than the scene's 120 steps.
  EXPECT_EQ(o.frames, 121);
  // The first fighter becomes the player's build and the other five the opponents, in file order
  // and with the "o" of "o3" kept.
  EXPECT_EQ(o.build, 12);
  EXPECT_EQ(o.opponents, (std::vector<std::string>{"o3", "7", "7", "7", "7"}));
  // The still fighter's -2 is handed on as -1 here; the seat gets its -2 later, when
  // viewer_scene_place_fighters runs.
  EXPECT_EQ(o.controls, (std::vector<int32_t>{0, -1, 1, -1, 2, 3}));

  FighterView views[6];
  CameraView cam;
  // With fighter -1 the eye and the look point are plain world coordinates, so the untouched views
  // play no part.
  viewer_scene_camera(s, views, cam);
  EXPECT_EQ(cam.eye[1], 50.0f);
  EXPECT_EQ(cam.eye[2], -80.0f);
  EXPECT_EQ(cam.look_at, 1);
  // The eye is 50 up and 80 back from the origin, so the pitch is atan2(-50, 80), about -32
  // degrees; looking down is negative.
  EXPECT_NEAR(cam.pitch, std::atan2(-50.0f, 80.0f), 1e-6);
  EXPECT_FLOAT_EQ(cam.fov, 40.0f);
  // The file gives the roll in degrees and the camera holds radians, while the field of view above
  // stays in degrees.
  EXPECT_FLOAT_EQ(cam.roll, 3.1415927f / 2);
}

TEST(ViewerScene, FighterRelativeEyeMovesAgainstTheHeadingsSide) {
  ViewerScene s;
  s.eye_given = true;
  s.eye_fighter = 0;
  s.eye[0] = 1;  // sideways
  s.look_fighter = 0;
  s.look[2] = 10;
  FighterView views[6];
  views[0].active = 1;
  views[0].position[0] = 100;
  // At this heading sine is 1 and cosine 0, so a mix-up of the two axes or a wrong sign shows in
  // the results.
  views[0].yaw = 3.14159265f / 2;  // facing +x
  CameraView cam;
  viewer_scene_camera(s, views, cam);
  EXPECT_NEAR(cam.eye[0], 100.0f, 1e-5);
  EXPECT_NEAR(cam.eye[2], 1.0f, 1e-5);  // (-cos h, sin h) x 1
  // Forward is (sin h, cos h), so 10 ahead of x 100 is 110.
  EXPECT_NEAR(cam.target[0], 110.0f, 1e-4);
}

TEST(ViewerScene, PadsPlayEveryScriptAndClearTheExtras) {
  ViewerScene s;
  s.pads[2].lines.push_back(PadScriptLine{2, 0, 0, 0, 0, 0x100});
  StepInput in;
  // Filled with junk first, so that extras left alone can't pass for cleared ones.
  for (SeatExtras& e : in.seat_extras) std::memset(&e, 0xAB, sizeof e);
  viewer_scene_pads(s, in);
  EXPECT_EQ(in.pads[2].buttons, 0x100);
  // A pad without script lines is still written, as a pad with nothing pressed.
  EXPECT_EQ(in.pads[0].buttons, 0);
  for (const SeatExtras& e : in.seat_extras) {
    const SeatExtras zero{};
    EXPECT_EQ(std::memcmp(&e, &zero, sizeof e), 0);
  }
}

TEST(ViewerScene, PlacementSaturatesHugeAndWrapsAngles) {
  auto state = std::make_unique<State>();
  state->world = std::move(*battle_fixture::fight_world());
  ViewerScene s;
  s.fighters.resize(3);
  // The fields are build, x, z, heading in degrees, whether a height is given, the height, the
  // control and the durability.
  s.fighters[0] = ViewerFighter{"12", 10.5f, -4.0f, 90.0f, true, 0.0f, 0, -1};
  // Both positions are far outside 16.16 fixed point, and the heading is a huge number of degrees.
  s.fighters[1] = ViewerFighter{"3", 3e38f, -3e38f, 1e30f, true, 5.0f, -2, 250};
  s.fighters[2] = ViewerFighter{"3", 0, 0, -90.0f, true, 3e38f, -1, 0};
  // Read before the placement, to compare with afterwards.
  const int32_t dur2 = state->world.fighters[2].combat.durability;
  ::testing::internal::CaptureStdout();
  viewer_scene_place_fighters(*state, s);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const Fighter* f = state->world.fighters;
  EXPECT_EQ(f[0].pos.x, F(10.5));
  // A full turn is 2^32, so 90 degrees is 0x40000000; -90 wraps to 0xC0000000 for the third
  // fighter below.
  EXPECT_EQ(f[0].heading, 0x40000000u);
  EXPECT_EQ(f[0].prev_heading, 0x40000000u);
  EXPECT_EQ(f[0].camera.camera_eye.y, 0x10000);
  // Too large a value stops at the end of the range and keeps its sign, where a plain cast from
  // float would be undefined.
  EXPECT_EQ(f[1].pos.x, INT32_MAX);
  EXPECT_EQ(f[1].pos.z, INT32_MIN);
  EXPECT_EQ(f[1].pos.y, F(5));
  EXPECT_EQ(f[1].seat, -2);
  EXPECT_EQ(f[1].combat.durability, 250);
  EXPECT_EQ(f[2].heading, 0xC0000000u);
  EXPECT_EQ(f[2].pos.y, INT32_MAX);
  EXPECT_EQ(f[2].combat.durability, dur2);  // 0 keeps the fighter's own
  EXPECT_NE(out.find("pose: slot 0 build 12 at 10.50 0.00 -4.00 heading 90.0 seat 0\n"), std::string::npos) << out;
  // INT32_MAX / 65536 is 32767.99998, which two decimals print as 32768.00.
  EXPECT_NE(out.find("pose: slot 1 build 3 at 32768.00 5.00 -32768.00 heading "), std::string::npos) << out;
}

// A name is part.track.component, except for the root, which has no track and reads 0 there. Parts
// count legs, arm_a, arm_b, root from 0, and components rx, ry, rz, tx, ty, tz from 0. Track
// numbers end at 65535, and larger ones are refused even when they overflow an integer.
TEST(DanceFile, ChannelNames) {
  struct Case {
    const char* name;
    bool ok;
    DanceChannel want;
  } cases[] = {
      {"legs.3.rx", true, {0, 3, 0}},
      {"arm_b.0.tz", true, {2, 0, 5}},
      {"root.ty", true, {3, 0, 4}},
      {"arm_a.65535.ry", true, {1, 65535, 1}},
      {"legs.x.rz", true, {0, 0, 2}},  // no number reads 0
      {"legs.rx", false, {}},
      {"arm_c.1.rx", false, {}},
      {"legs.-1.rx", false, {}},
      {"legs.2.rw", false, {}},
      {"legs.65536.rx", false, {}},
      {"legs.2000000000.rx", false, {}},
      {"legs.99999999999999999999.rx", false, {}},
      {".rx", false, {}},
  };
  for (const Case& c : cases) {
    // Starts at values no name gives, so a field the parser leaves unwritten is noticed.
    DanceChannel got{-9, -9, -9};
    EXPECT_EQ(dance_parse_channel(c.name, got), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(got.part, c.want.part) << c.name;
      EXPECT_EQ(got.track, c.want.track) << c.name;
      EXPECT_EQ(got.component, c.want.component) << c.name;
    }
  }
}

// A file must hold channels x (ticks + 1) values, since both the first and the last tick have a
// row. Two channels over 2 ticks want 6, and the second text gives 0 to 5 before "rest" ends the
// reading. The largest tick count wants 2147483648 values, one more than a 32-bit int holds, so
// the product has to be wider.
TEST(DanceFile, CountsAndMessages) {
  Files f;
  struct Case {
    const char* text;
    const char* error;  // "" accepted
  } cases[] = {
      {"ticks 2\nchannels legs.1.rx\n0 1 2\n", ""},
      {"# a dance\n\nticks 2\nchannels root.ty root.ty\n0 1\n2 3 4 5 rest ignored 7\n", ""},
      {"ticks 2\nchannels legs.1.rx\n0 1\n", "d.txt: want ticks, channels and 3 values, read 2"},
      {"ticks 0\nchannels legs.1.rx\n0\n", "d.txt: want ticks, channels and 1 values, read 1"},
      {"ticks 60001\nchannels legs.1.rx\n0\n", "d.txt: want ticks, channels and 60002 values, read 1"},
      {"ticks 2\nchannels legs.1.rx\nx 0 1 2\n", "d.txt: want ticks, channels and 3 values, read 0"},
      {"ticks 2\nchannels legs.1.rx legs.2000000000.rx\n", "bad channel legs.2000000000.rx"},
      {"ticks 2147483647\nchannels root.rx\n", "d.txt: want ticks, channels and 2147483648 values, read 0"},
  };
  for (const Case& c : cases) {
    const std::string path = f.write("d.txt", c.text);
    DanceClip clip;
    std::string error;
    const bool ok = read_dance_file(clip, path, error);
    EXPECT_EQ(ok, *c.error == 0) << c.text;
    // A message starts either with "bad", for a channel name, or with the file's path.
    if (!ok)
      EXPECT_TRUE(error.ends_with(c.error) && (error.rfind("bad", 0) == 0 || error.rfind(f.folder.root, 0) == 0))
          << error;
  }
  DanceClip clip;
  std::string error;
  EXPECT_FALSE(read_dance_file(clip, f.folder.path("none.txt"), error));
  EXPECT_EQ(error, "can't read " + f.folder.path("none.txt"));
}

// Builds a curve whose first value belongs to time 0 and has no entry in times; the others follow
// 10 apart. So {0.5, 9} gets the single time 10, and times is always one shorter than a non-empty
// values.
MotionCurve keyed(std::vector<float> values) {
  MotionCurve c;
  c.kind = 0x4000;
  c.present = 1;
  for (size_t i = 1; i < values.size(); ++i) c.times.push_back(static_cast<int16_t>(i * 10));
  // Moved only after the loop, which still needs the size.
  c.values = std::move(values);
  return c;
}

TEST(DanceTracks, FreezeGrowRestPoseAndKey) {
  DanceClip clip;
  clip.ticks = 2;
  // In file terms legs.1.ry, legs.40.ty, arm_a.0.rx and root.ty.
  clip.channels = {{0, 1, 1}, {0, 40, 4}, {1, 0, 0}, {3, 0, 4}};
  // Three rows of four, one row a tick, so channel 0 plays 1, 5, 9 and channel 1 plays 2, 6, 10.
  clip.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<MotionTrack> motion(10);
  motion[1].flags = 0x700;
  motion[1].rotate[1] = keyed({0.5f, 9.0f});
  motion[2].flags = 0x700;
  motion[2].rotate[0] = keyed({0.25f, 9.0f});
  // Rest pose: root 0 -> 1 (type 7: not entered) and 2 (track 40).
  std::vector<GraphNode> nodes(4);
  // Child 99 is past the end of the four nodes and has to be skipped.
  nodes[0].children = {1, 2, 99};
  nodes[1].type = 7;
  nodes[1].children = {3};
  // Its translation is 0, so taking this node for track 40 would show as 2, 6, 10 in the result.
  nodes[3].track = 40;  // below a type-7 node: never matched
  nodes[2].track = 40;
  nodes[2].translate[1] = 2.5f;
  std::vector<MotionTrack> legs;
  dance_build_part_tracks(clip, 0, &motion, &nodes, 0, legs);
  // The motion has 10 tracks, and channel legs.40 makes the list grow to reach index 40.
  ASSERT_EQ(legs.size(), 41u);
  // Untouched keyed curves freeze to their value at time 0.
  EXPECT_EQ(legs[2].rotate[0].kind, 0u);
  EXPECT_EQ(legs[2].rotate[0].values, std::vector<float>{0.25f});
  // Keyed on top of the base: 0.5 + channel 0's values.
  const MotionCurve& ry = legs[1].rotate[1];
  EXPECT_EQ(ry.kind, 0x4000u);
  // The value at tick 0 has no time of its own, so 2 ticks give two times and three values.
  EXPECT_EQ(ry.times, (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(ry.values, (std::vector<float>{1.5f, 5.5f, 9.5f}));
  // The new track takes its translation from the rest node.
  const MotionTrack& t40 = legs[40];
  EXPECT_EQ(t40.flags, 0xE0u);
  EXPECT_EQ(t40.translate[0].values, std::vector<float>{0.0f});
  // The rest node's 2.5 plus channel 1's 2, 6 and 10; the two axes without a channel stay constant
  // at the node's 0.
  EXPECT_EQ(t40.translate[1].values, (std::vector<float>{4.5f, 8.5f, 12.5f}));
  EXPECT_EQ(t40.translate[2].values, std::vector<float>{0.0f});

  // A null track: the other group becomes constant 0 and null is cleared.
  std::vector<MotionTrack> arm(1);
  // The track is marked null, so its base counts as 0 and channel 2's 3, 7, 11 come out unchanged.
  arm[0].null = 1;
  arm[0].flags = 0x7E0;
  std::vector<MotionTrack> arm_a;
  dance_build_part_tracks(clip, 1, &arm, nullptr, -1, arm_a);
  EXPECT_EQ(arm_a[0].null, 0);
  EXPECT_EQ(arm_a[0].translate[2].values, std::vector<float>{0.0f});
  EXPECT_EQ(arm_a[0].rotate[0].values, (std::vector<float>{3, 7, 11}));
  // Root channels make no tracks; no motion 28 starts empty.
  std::vector<MotionTrack> arm_b;
  // The clip has no arm_b channel, and its root channel must not make a track here.
  dance_build_part_tracks(clip, 2, nullptr, nullptr, -1, arm_b);
  EXPECT_TRUE(arm_b.empty());
}

TEST(ViewerTrace, AnglesAndHandlerNames) {
  EXPECT_EQ(trace_degrees(0x40000000u), 90.0f);
  // Angles are read as signed, so three quarters of a turn prints as -90 and not 270.
  EXPECT_EQ(trace_degrees(0xC0000000u), -90.0f);
  EXPECT_STREQ(trace_ai_handler_name(30), "rk_strafe_upd");
  EXPECT_STREQ(trace_ai_handler_name(31), "?");
}

TEST(ViewerTrace, StepAndAiLines) {
  auto w = battle_fixture::fight_world();
  w->step = 120;
  w->fighters[0].heading = 0x40000000u;
  w->fighters[0].on_ground = 1;
  w->fighters[1].heading = 0x40000000u;
  // A handler number without a name, which the line prints as "?".
  w->ai[1].step = 31;
  w->fighters[2].seat = -2;
  w->fighters[3].active = 0;
  // The second argument is a period: 120 is a multiple of 60 and prints, while 120 leaves 1 over 7
  // and prints nothing.
  const std::string step = printed([&](std::FILE* o) { trace_step_line(*w, 60, o); });
  EXPECT_NE(step.find("step 120 state "), std::string::npos);
  EXPECT_NE(step.find(" heading 90.00 ground contact "), std::string::npos) << step;
  EXPECT_EQ(printed([&](std::FILE* o) { trace_step_line(*w, 7, o); }), "");
  const std::string ai = printed([&](std::FILE* o) { trace_ai_lines(*w, 1, o); });
  EXPECT_NE(ai.find("ai 120 slot 1 state "), std::string::npos);
  EXPECT_NE(ai.find(" ? mode "), std::string::npos);
  EXPECT_NE(ai.find(" hd 90.0 motion "), std::string::npos);
  EXPECT_EQ(ai.find("slot 0 "), std::string::npos);  // seat 0: a player
  EXPECT_EQ(ai.find("slot 2 "), std::string::npos);  // still
  EXPECT_EQ(ai.find("slot 3 "), std::string::npos);  // inactive
  // The last of the six slots, so the loop runs to the end past the still and the inactive one.
  EXPECT_NE(ai.find("slot 5 "), std::string::npos);
  w->fighters[0].active = 0;
  // Period 1 would print on any step, so the empty result comes from the inactive first fighter.
  EXPECT_EQ(printed([&](std::FILE* o) { trace_step_line(*w, 1, o); }), "");
  EXPECT_EQ(printed([&](std::FILE* o) { trace_fighter_line(*w, o); }).rfind("fighter: leg class ", 0), 0u);
}

// Outside values never reach an undefined float-to-integer conversion.
TEST(ViewerUnits, PositionsSaturateAnglesWrapFramesStop) {
  const double inf = INFINITY, nan = NAN;
  struct Fixed16 {
    // Values are multiplied by 65536 and rounded, halves away from zero: 1.5 gives 98304 and half
    // a unit gives 1 or -1. Infinities stop at the range's ends, and NaN becomes 0.
    double v;
    int32_t want;
  } fixed[] = {{1.5, 98304},     {-0.5 / 65536, -1}, {0.5 / 65536, 1}, {3e38, INT32_MAX},        {-3e38, INT32_MIN},
               {inf, INT32_MAX}, {-inf, INT32_MIN},  {nan, 0},         {32767.99999, 2147483647}};
  for (const Fixed16& c : fixed) EXPECT_EQ(dev_fixed(c.v), c.want) << c.v;
  struct Turns {
    // Whole turns drop out and the fraction is scaled to 2^32: 1.25 and 0.25 both give 0x40000000,
    // and -0.25 gives the same as 0.75. At 1e30 a double has no fraction left, so the angle is 0.
    double turns;
    uint32_t want;
  } angles[] = {{0.25, 0x40000000u}, {-0.25, 0xC0000000u}, {1.25, 0x40000000u},
                {1e30, 0u},          {-1e300, 0u},         {inf, 0u},
                {nan, 0u},           {0.5, 0x80000000u},   {2.5e9 + 0.75, 0xC0000000u}};
  for (const Turns& c : angles) EXPECT_EQ(dev_angle_from_turns(c.turns), c.want) << c.turns;
  EXPECT_EQ(dev_frames_after(120), 121);
  // Adding one here would overflow, so the largest count stays as it is.
  EXPECT_EQ(dev_frames_after(INT32_MAX), INT32_MAX);
  EXPECT_EQ(dev_frames_after(-5), -4);
}

TEST(ViewerRun, SeedsStepsAndTime) {
  // 5000 less twice 2047 is 906, and 2047 itself comes back to 0. A negative seed gives 0, not a
  // negative index.
  EXPECT_EQ(viewer_random_index(5000), 906);
  EXPECT_EQ(viewer_random_index(-1), 0);
  EXPECT_EQ(viewer_random_index(0), 0);
  EXPECT_EQ(viewer_random_index(2047), 0);

  double acc = 0.2;
  int calls = 0;
  // One call runs at most eight steps of the 0.2 s owed, so a long stall can't pile up work for
  // the frames after it.
  EXPECT_EQ(viewer_run_steps(acc, [&] { ++calls; }), 8);
  EXPECT_EQ(calls, 8);
  EXPECT_EQ(acc, kFixedStep);  // one step stays owed
  acc = 0.5 * kFixedStep;
  // Less than a full step runs nothing.
  EXPECT_EQ(viewer_run_steps(acc, [&] { ++calls; }), 0);

  acc = 0;
  // While paused, no time is added, so nothing is owed when play goes on.
  EXPECT_FALSE(viewer_advance_time(acc, 0.5, false, false, true));
  EXPECT_EQ(acc, 0.0);
  EXPECT_TRUE(viewer_advance_time(acc, 0.5, false, false, false));
  EXPECT_EQ(acc, 0.5);
  acc = 0;
  EXPECT_TRUE(viewer_advance_time(acc, 3.0, true, false, true));  // a harness never pauses
  // The harness adds one fixed step whatever the clock says, here 3 s, which makes its runs
  // repeatable.
  EXPECT_EQ(acc, kFixedStep);
}

TEST(ViewerRun, DevEyeSitsBehindAndAboveTheFirstFighter) {
  FighterView f;
  f.active = 1;
  f.position[0] = 1;
  f.position[2] = 2;
  CameraView cam;
  // Without the variable's text the camera is left alone and the caller is told so.
  EXPECT_FALSE(viewer_dev_eye(nullptr, f, cam));
  EXPECT_EQ(cam.look_at, 0);
  // The text holds the eye's offset x, y, z and how far ahead to look. From the fighter at (1, 0,
  // 2) with heading 0 the eye is at (1, 3, -8) and the target at z 22.
  ASSERT_TRUE(viewer_dev_eye("0,3,-10,20", f, cam));
  EXPECT_FLOAT_EQ(cam.eye[0], 1);
  EXPECT_FLOAT_EQ(cam.eye[1], 3);
  EXPECT_FLOAT_EQ(cam.eye[2], -8);
  EXPECT_FLOAT_EQ(cam.target[1], 2);
  EXPECT_FLOAT_EQ(cam.target[2], 22);
  EXPECT_EQ(cam.look_at, 1);
  // The target is 1 lower than the eye and 30 further on, from -8 to 22.
  EXPECT_FLOAT_EQ(cam.pitch, std::atan2(-1.0f, 30.0f));
  // Values not read stay 0.
  CameraView partial;
  viewer_dev_eye("2", f, partial);
  EXPECT_FLOAT_EQ(partial.eye[0], 3);
  EXPECT_FLOAT_EQ(partial.eye[2], 2);
  // Set but the fighter not shown: the override still holds the HUD back.
  f.active = 0;
  CameraView untouched;
  EXPECT_TRUE(viewer_dev_eye("0,3,-10,20", f, untouched));
  EXPECT_EQ(untouched.look_at, 0);
}

TEST(ViewerRun, FightOptionsComeFromTheCommandLine) {
  // The numbers all differ, so a field copied from the wrong option shows up.
  Options o;
  o.stage = 3;
  o.build = 12;
  o.opponents = {"o2", "7"};
  o.dummy = 4;
  o.ai_level = 2;
  o.day = 9;
  o.demo = true;
  const ViewerFightOptions f = viewer_fight_options(o);
  EXPECT_EQ(f.stage, 3);
  EXPECT_EQ(f.build, 12);
  EXPECT_EQ(f.opponents, o.opponents);
  EXPECT_EQ(f.dummy, 4);
  EXPECT_EQ(f.ai_level, 2);
  EXPECT_EQ(f.day, 9);
  EXPECT_TRUE(f.demo);
}

}  // namespace viewer_files_test
