/*
 * Turns a text scene file into a developer fight that can be repeated. The reader fills a
 * ViewerScene record by record, and the other functions copy from that scene into the options, the
 * World, the step input and the camera. A scene has to be read before the rest is useful, and
 * fighters are placed only once they are active in the World. A fighter's position in the scene's
 * list is its slot throughout.
 */
#include "src/app/viewer_scene.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "src/app/dev_units.h"
#include "src/app/options.h"
#include "src/app/state.h"
#include "src/battle/battle_view.h"
#include "src/world/battle_data.h"
#include "src/world/setup/viewer_fight.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/step_input.h"

namespace {

// The buttons word: hexadecimal with an optional "0x", as far as the digits
// go; false when it does not begin with a digit or does not fit in 32 bits.
bool read_buttons(const std::string& word, uint16_t& out) {
  const char* s = word.c_str();
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  // strtoull would accept leading spaces or a minus sign by itself, so the first character is
  // tested here; this also refuses an empty word and a bare "0x".
  if (!std::isxdigit(static_cast<unsigned char>(*s))) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s, &end, 16);
  // The whole value must fit 32 bits, but only the low 16 are kept: 12345 gives 0x2345.
  if (errno == ERANGE || v > 0xFFFFFFFFull) return false;
  out = static_cast<uint16_t>(v & 0xFFFFu);
  return true;
}

// Only fighters already listed count, so a pad or durability line has to come after its fighter
// line. The sign is tested before the cast, which would turn -1 into a huge index.
bool fighter_index(std::istringstream& in, const ViewerScene& scene, int32_t& i) {
  return static_cast<bool>(in >> i) && i >= 0 && static_cast<size_t>(i) < scene.fighters.size();
}

// The point of an eye or look line: relative to a fighter's view, or fixed.
void scene_point(int32_t fighter, const float p[3], const FighterView views[6], float out[3]) {
  // An offset is x across, y up and z ahead along the yaw. With yaw 0 at (10, 0, 5), the offset
  // (1, 2, 3) gives (9, 2, 8). When the fighter is inactive or its index is outside 0..5, the same
  // three numbers are taken as a world position.
  if (fighter >= 0 && fighter < 6 && views[fighter].active) {
    const FighterView& v = views[fighter];
    const float s = std::sin(v.yaw), k = std::cos(v.yaw);
    out[0] = v.position[0] - k * p[0] + s * p[2];
    out[1] = v.position[1] + p[1];
    out[2] = v.position[2] + s * p[0] + k * p[2];
    return;
  }
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
}

}  // namespace

bool read_viewer_script(ViewerScene& scene, const std::string& path, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "can't open " + path;
    return false;
  }
  int next_pad = 0;
  std::string line;
  for (int n = 1; std::getline(file, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The cut is made wherever the mark stands, even inside a word, so a build name can't contain
    // "#".
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string w;
    // Blank and comment-only lines are skipped but still counted, so the number in an error
    // matches the line in the file.
    if (!(in >> w)) continue;
    const std::string at = path + ":" + std::to_string(n) + ": ";
    bool ok = true;
    // Words left over after those a record needs are ignored, and a repeated record of this kind
    // replaces the earlier value.
    if (w == "stage") {
      ok = static_cast<bool>(in >> scene.stage);
    } else if (w == "day") {
      ok = static_cast<bool>(in >> scene.day);
    } else if (w == "seed") {
      ok = static_cast<bool>(in >> scene.seed);
    } else if (w == "steps") {
      ok = static_cast<bool>(in >> scene.steps);
    } else if (w == "fov") {
      ok = static_cast<bool>(in >> scene.fov);
    } else if (w == "roll") {
      ok = static_cast<bool>(in >> scene.roll);
    } else if (w == "fighter") {
      ViewerFighter f;
      ok = static_cast<bool>(in >> f.build >> f.x >> f.z >> f.heading);
      if (ok && scene.fighters.size() >= kViewerSceneMaxFighters) {
        error = at + "at most 6 fighters";
        return false;
      }
      if (ok) {
        // Control and height are optional and don't affect ok. When the control word is absent,
        // the failed read leaves "pad" in place.
        std::string control = "pad";
        if (in >> control) {
          float h = 0;
          if (in >> h) {
            f.height_given = true;
            f.height = h;
          }
        }
        if (control == "pad") {
          // Pads go out in the order of the fighter lines, not by slot: pad, still, pad gives
          // controls 0, -2, 1. A fifth pad fighter becomes a computer one.
          f.control = next_pad < 4 ? next_pad : -1;
          ++next_pad;
        } else {
          f.control = control == "still" ? -2 : -1;
        }
        scene.fighters.push_back(f);
      }
    } else if (w == "pad") {
      int32_t i = 0;
      PadScriptLine p;
      std::string buttons;
      uint16_t b = 0;
      // The order of the tests matters: the index is checked before it is used, and a control of 0
      // or more guarantees a valid entry in scene.pads. A script line for a computer or still
      // fighter is therefore a bad line.
      ok = fighter_index(in, scene, i) && scene.fighters[static_cast<size_t>(i)].control >= 0 &&
           static_cast<bool>(in >> p.steps >> p.lx >> p.ly >> p.rx >> p.ry >> buttons) && read_buttons(buttons, b);
      if (ok) {
        p.buttons = b;
        scene.pads[scene.fighters[static_cast<size_t>(i)].control].lines.push_back(p);
      }
    } else if (w == "durability") {
      int32_t i = 0, d = 0;
      ok = fighter_index(in, scene, i) && static_cast<bool>(in >> d);
      if (ok) scene.fighters[static_cast<size_t>(i)].durability = d;
    } else if (w == "eye" || w == "look") {
      // The index isn't checked against the fighter list, because a number such as -1 is how a
      // fixed point is written.
      int32_t i = 0;
      float p[3] = {};
      ok = static_cast<bool>(in >> i >> p[0] >> p[1] >> p[2]);
      if (ok && w == "eye") {
        scene.eye_fighter = i;
        std::copy(p, p + 3, scene.eye);
        scene.eye_given = true;
      } else if (ok) {
        scene.look_fighter = i;
        std::copy(p, p + 3, scene.look);
      }
    } else {
      error = at + "unknown line '" + w + "'";
      return false;
    }
    if (!ok) {
      error = at + "bad '" + w + "' line";
      return false;
    }
  }
  // viewer_scene_apply takes options.build from the first fighter, so a scene without one is
  // refused.
  if (scene.fighters.empty()) {
    error = path + ": no fighter";
    return false;
  }
  return true;
}

void viewer_scene_apply(const ViewerScene& scene, Options& options) {
  options.stage = scene.stage;
  options.day = scene.day;
  options.seed = scene.seed;
  // The scene's step count sets the frame count only for a capture; otherwise options.frames stays
  // as it was.
  if (!options.capture.empty()) options.frames = dev_frames_after(scene.steps);
  // Both lists are emptied first, so opponents and controls set earlier don't mix with the
  // scene's.
  options.opponents.clear();
  options.controls.clear();
  for (size_t i = 0; i < scene.fighters.size(); ++i) {
    const ViewerFighter& f = scene.fighters[i];
    if (i == 0) {
      options.build = world_viewer_number(f.build.c_str());
    } else {
      options.opponents.push_back(f.build);
    }
    // A still fighter is entered as a computer one here; viewer_scene_place_fighters gives it seat
    // -2 later.
    options.controls.push_back(f.control < 0 ? -1 : f.control);
  }
}

void viewer_scene_place_fighters(State& state, const ViewerScene& scene) {
  World& w = state.world;
  for (size_t i = 0; i < scene.fighters.size() && i < static_cast<size_t>(kFighterCount); ++i) {
    Fighter& f = w.fighters[i];
    if (!f.active) continue;
    const ViewerFighter& s = scene.fighters[i];
    const Fixed x = dev_fixed(s.x), z = dev_fixed(s.z);
    // A height in the file wins. Otherwise the collision grid is asked for the ground at x and z,
    // and y stays 0 when there is no battle data or no ground is found.
    Fixed y = s.height_given ? dev_fixed(s.height) : 0;
    if (!s.height_given && w.battle_data) {
      FixedVec3 normal;
      Fixed ground = 0;
      if (world_grid_ground_height(w.battle_data->collision, FixedVec3{x, 0, z}, normal, ground) != 0) y = ground;
    }
    // Current and previous values are set together, so the placement leaves no movement or turn
    // between them.
    f.pos = f.prev_pos = FixedVec3{x, y, z};
    // Degrees become turns first: 90 is 0.25 of a turn.
    const Angle heading = dev_angle_from_turns(static_cast<double>(s.heading) / 360.0);
    f.heading = f.prev_heading = f.camera.view_yaw = heading;
    // Wraps like the simulation's own sums: a height at the top of the range
    // puts the reference points at its bottom, never undefined behaviour.
    const Fixed ref_y = static_cast<Fixed>(static_cast<uint32_t>(y) + static_cast<uint32_t>(kFixedOne));
    f.camera.camera_eye = f.camera.camera_target = FixedVec3{x, ref_y, z};
    f.lean = 0;
    if (s.control == -2) f.seat = -2;
    // The default of -1, or a value of 0 or less from the file, keeps the durability the fighter
    // already has.
    if (s.durability > 0) f.combat.durability = s.durability;
    std::printf("pose: slot %zu build %s at %.2f %.2f %.2f heading %.1f seat %d\n", i, s.build.c_str(),
                static_cast<double>(static_cast<float>(x) / 65536.0f),
                static_cast<double>(static_cast<float>(y) / 65536.0f),
                static_cast<double>(static_cast<float>(z) / 65536.0f), static_cast<double>(s.heading), s.control);
  }
}

void viewer_scene_pads(ViewerScene& scene, StepInput& input) {
  for (int i = 0; i < 4; ++i) {
    // A pad is replaced even when its script has no lines, so live input doesn't reach the fight
    // through it.
    input.pads[i] = sim_input_script_pad(scene.pads[i]);
    input.seat_extras[i] = SeatExtras{};
  }
}

void viewer_scene_camera(const ViewerScene& scene, const FighterView views[6], CameraView& camera) {
  float eye[3], look[3];
  scene_point(scene.eye_fighter, scene.eye, views, eye);
  scene_point(scene.look_fighter, scene.look, views, look);
  // Starting from a default view keeps values of the previous camera from surviving in fields not
  // set below.
  camera = CameraView{};
  std::copy(eye, eye + 3, camera.eye);
  std::copy(look, look + 3, camera.target);
  camera.look_at = 1;
  const float dx = look[0] - eye[0], dy = look[1] - eye[1], dz = look[2] - eye[2];
  // Yaw is 0 along +z and grows towards +x; pitch is positive upwards. A difference of (3, 5, 4)
  // has a level distance of 5 and so a pitch of 45 degrees, held in radians. If eye and look
  // coincide, both angles are 0.
  camera.yaw = std::atan2(dx, dz);
  camera.pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
  camera.fov = scene.fov;
  camera.roll = scene.roll * 3.1415927f / 180.0f;
}
