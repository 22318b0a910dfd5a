// The HUD's shake offset against an integer model of the normalise, the
// look-at basis and the projection (shake_model.py), and its gates.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "src/battle/battle_camera.h"
#include "tests/fixtures/battle_world.h"
#include "tests/fixtures/run_command.h"

namespace {

using battle_fixture::F;
using battle_fixture::V;

// Compares the HUD offset from battle_shake_screen_offset with the answer of a Python script for
// the same camera. Each ShakeCase goes two ways: place writes its vectors into fighter 0 of a
// World, and model passes the same numbers on a command line. The two results must be exactly
// equal. The second test starts from a pose that does give an offset and changes the conditions
// step by step, to show which of them force it to zero.
struct ShakeCase {
  FixedVec3 eye, target, up, shake, focus;
  float factor;
};

std::array<float, 2> model(const ShakeCase& s) {
  std::string cmd = fixtures::python_script("tests/battle/shake_model.py");
  // The order of the vectors, with the factor last, is the script's argument order, so both sides
  // must change together.
  for (const FixedVec3* v : {&s.eye, &s.target, &s.up, &s.shake, &s.focus})
    cmd += " " + std::to_string(v->x) + " " + std::to_string(v->y) + " " + std::to_string(v->z);
  char factor[32];
  // Nine significant digits are enough for a float to survive the trip through text unchanged.
  std::snprintf(factor, sizeof factor, " %.9g", s.factor);
  cmd += factor;
  const std::string text = fixtures::command_output(cmd);
  // NaN equals nothing, so a script that prints nothing fails the comparison instead of passing as
  // a zero offset.
  std::array<float, 2> out{NAN, NAN};
  if (!text.empty()) {
    char* end = nullptr;
    out[0] = static_cast<float>(std::strtod(text.c_str(), &end));
    // end stands just after the first number, and strtod skips the white space before the second.
    out[1] = static_cast<float>(std::strtod(end, nullptr));
  }
  return out;
}

void place(World& w, const ShakeCase& s) {
  FighterCamera& c = w.fighters[0].camera;
  c.camera_eye = s.eye;
  c.camera_target = s.target;
  c.camera_up = s.up;
  c.camera_shake = s.shake;
  w.fighters[0].aim_point = s.focus;
}

}  // namespace

TEST(ShakeOffset, MatchesTheIntegerModel) {
  const ShakeCase shots[] = {
      {V(0, 2, -8), V(0.3, 2.2, 4), V(0, 1, 0), V(0.3, 0.2, 0), V(2, 1, 30), 0},
      {V(0, 2, -8), V(0, 2, 4), V(0.1, 0.995, 0), V(0, 0, 0), V(-3, 4, 20), 0},  // tilt only
      {V(10.5, 3, 7), V(-20, 1, 60), V(-0.2, 0.97, 0.1), V(-0.7, 0.45, 0.1), V(-18, 0, 55), 0.25f},
      {V(1000, 30, -2000), V(1003, 29, -1990), V(0, 1, 0), V(0.05, -0.02, 0.01), V(1010, 30, -1980), -2},
      {V(0, 0, 0), V(0, 0, 1), V(0, 1, 0.0001), V(0.0001, 0, 0), V(0, 0, 0.1), 0},  // depth 0.1: at the limit
      {V(0, 0, 0), V(0, 0, 1), V(0, 1, 0.0001), V(0.0001, 0, 0), V(0, 0, 0.0999), 0},
      {V(0, 2, -8), V(0.3, 2.2, 4), V(0, 1, 0), V(0.3, 0.2, 0), V(2, 1, -30), 0},  // behind the camera
      {V(0, 2, -8), V(0.3, 2.2, 4), V(0, 1, 0), V(0.3, 0.2, 0), V(2, 1, 30), 0.5f},
      {V(0, 2, -8), V(0.3, 2.2, 4), V(0, 1, 0), V(0.3, 0.2, 0), V(2, 1, 30), 1.0f},
  };
  auto w = battle_fixture::fight_world();
  int nonzero = 0;
  for (const ShakeCase& s : shots) {
    // place overwrites all five vectors, so one World can serve each row in turn; the factor goes
    // straight to the call.
    place(*w, s);
    float got[2];
    battle_shake_screen_offset(*w, 0, s.factor, got);
    const std::array<float, 2> want = model(s);
    EXPECT_EQ(got[0], want[0]) << s.focus.z << " " << s.factor;
    EXPECT_EQ(got[1], want[1]) << s.focus.z << " " << s.factor;
    // The comparison yields 0 or 1, so a case counts once even when both axes moved.
    nonzero += got[0] != 0 || got[1] != 0;
  }
  EXPECT_GE(nonzero, 5);  // the cases exercise the projection, not only the gates
}

TEST(ShakeOffset, Gates) {
  auto w = battle_fixture::fight_world();
  place(*w, {V(0, 2, -8), V(0.3, 2.2, 4), V(0, 1, 0), V(0.3, 0.2, 0), V(2, 1, 30), 0});
  float out[2];
  // The lambda holds w by reference and so sees the changes made to the World between calls.
  auto offset = [&](int fighter, float factor) {
    battle_shake_screen_offset(*w, fighter, factor, out);
    return out[0] != 0 || out[1] != 0;
  };
  // The starting pose must give an offset, or the zero results below would prove nothing.
  EXPECT_TRUE(offset(0, 0));
  EXPECT_FALSE(offset(0, 1.5f));
  EXPECT_FALSE(offset(6, 0));
  EXPECT_FALSE(offset(1, 0));  // a computer fighter
  w->battle_state.slots[0].scene = 7;
  w->battle_state.slots[0].scene_phase = 0;
  EXPECT_TRUE(offset(0, 0));  // state 7 while it begins
  w->battle_state.slots[0].scene_phase = 1;
  EXPECT_FALSE(offset(0, 0));
  // The scene goes back to 0, so that the next zero comes from the missing shake and not from
  // state 7.
  w->battle_state.slots[0].scene = 0;
  w->fighters[0].camera.camera_shake = V(0, 0, 0);
  EXPECT_FALSE(offset(0, 0));  // nothing shakes
  w->battle_data.reset();
  // The shake is set again, so that the zero now comes from the missing battle data.
  w->fighters[0].camera.camera_shake = V(1, 0, 0);
  EXPECT_FALSE(offset(0, 0));
}
