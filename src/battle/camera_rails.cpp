/*
 * Places cameras for scenes and for watching a fighter from fixed points of the stage. Loading
 * reads the scene cameras and the rail table into a CameraRails; from then on
 * camera_scene_evaluate turns a playback into a view, and camera_rail_view chooses a point per
 * fighter and looks from it. The choice and its timer live in the BattleCamera and carry over
 * between calls, so how often camera_rail_view is called sets how often a point is chosen. The
 * rail data itself is just read while playing.
 */
#include "src/battle/camera_rails.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "src/battle/battle_camera.h"
#include "src/battle/battle_view.h"
#include "src/battle/battle_view_internal.h"
#include "src/battle/stage_scene.h"
#include "src/packs/pack_file.h"
#include "src/packs/scene_assets.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/stage/prop_tests.h"
#include "src/world/world.h"

using namespace lsexp;

namespace {

using namespace battle_view_math;

constexpr int kRailChoiceCalls = 60;        // calls before a rail point is chosen again
// Has to exceed the real distances: a point farther away than this would lose to those already
// picked.
constexpr float kTakenDistance = 10000.0f;  // a distance already picked

// A list yields an empty string. The copy gives strtol and strtof the terminated text they need.
std::string atom_text(SexpRef r) { return sexp_is_list(r) ? std::string() : std::string(sexp_text(r)); }

// strtol base 0 of an element, 0 when missing; saturated to 32 bits.
int32_t element_int(SexpRef r) {
  const std::string t = atom_text(r);
  const long v = std::strtol(t.c_str(), nullptr, 0);
  return static_cast<int32_t>(
      std::clamp<long>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

float element_float(SexpRef r) {
  const std::string t = atom_text(r);
  return std::strtof(t.c_str(), nullptr);
}

// The child list of `form` headed `head`; invalid when there is none.
SexpRef sub_list(SexpRef form, const char* head) {
  // Child 0 is the form's own head, so the search starts at 1; the first match wins.
  for (SexpRef c = sexp_child(form, 1); sexp_is_valid(c); c = sexp_next(c))
    if (sexp_is_list(c) && sexp_atom_is(sexp_head(c), head)) return c;
  return SexpRef{form.storage, -1};
}

void read_rail_form(CameraRails& rails, SexpRef form) {
  const std::string mode_text = atom_text(sexp_child(form, 1));
  const long mode = std::strtol(mode_text.c_str(), nullptr, 0);
  // The cast turns a negative number into a huge one, so a single comparison refuses everything
  // outside 0 to 7 before it is used as an index.
  if (static_cast<unsigned long>(mode) > 7) return;
  // Points are appended, so a second form for the same mode extends the list, while its zones
  // overwrite from zone 0.
  std::vector<RailPoint>& points = rails.rail_points[mode];
  const SexpRef pts = sub_list(form, "points");
  if (sexp_is_valid(pts))
    for (SexpRef p = sexp_child(pts, 1); sexp_is_valid(p); p = sexp_next(p))
      if (sexp_is_list(p))
        points.push_back(
            {element_float(sexp_child(p, 0)), element_float(sexp_child(p, 1)), element_float(sexp_child(p, 2))});
  const SexpRef zones = sub_list(form, "zones");
  if (!sexp_is_valid(zones)) return;
  int zone = 0;
  // Zones are numbered by the lists found: other elements take up no number, and lists after the
  // fifth are ignored. Each holds the first point index and the index after the last.
  for (SexpRef z = sexp_child(zones, 1); sexp_is_valid(z) && zone < 5; z = sexp_next(z)) {
    if (!sexp_is_list(z)) continue;
    rails.rail_zones[mode][zone][0] = element_int(sexp_child(z, 0));
    rails.rail_zones[mode][zone][1] = element_int(sexp_child(z, 1));
    ++zone;
  }
}

// Tests the straight line from the rail point to the body, first against the stage's collision
// grid, if there is a fight, then against each prop until one blocks it.
bool sight_blocked(const World& w, const RailPoint& p, const FixedVec3& body) {
  const FixedVec3 from{to_fixed(p.x), to_fixed(p.y), to_fixed(p.z)};
  FixedVec3 hit, surface;
  if (w.battle_data && world_grid_segment_test(w.battle_data->collision, from, body, hit, surface, false) != 0)
    return true;
  const int32_t count = std::clamp<int32_t>(w.stage.prop_count, 0, kStagePropCount);
  for (int32_t i = 0; i < count; ++i) {
    PropHit prop_hit;
    if (world_segment_vs_prop(w.stage.props[i], from, body, false, prop_hit)) return true;
  }
  return false;
}

// Up to three points of [first, end) nearest to the body point
// horizontally; a tie goes to the highest index and hides the others.
int choose_rail_point(const std::vector<RailPoint>& points, int32_t first, int32_t end, const World& w,
                      const FixedVec3& body, const float body_point[3]) {
  // An empty zone falls back to point 0, which exists because the caller has already handled an
  // empty list.
  if (end <= first) return 0;
  std::vector<float> distance(static_cast<size_t>(end - first));
  for (int32_t i = first; i < end; ++i) {
    const float dx = points[i].x - body_point[0], dz = points[i].z - body_point[2];
    distance[i - first] = std::sqrt(dx * dx + dz * dz);
  }
  int candidates[3];
  const int picks = std::min(end - first, 3);
  // Each round takes the least distance left. With 5, 2, 2, 9 the first round picks index 2 and
  // marks both 2s as taken, then follow indices 0 and 3. If ties use up the points early, a later
  // round may repeat an index, which merely repeats a sight test.
  for (int c = 0; c < picks; ++c) {
    float least = distance[0];
    for (float d : distance) least = std::min(least, d);
    int chosen = 0;
    for (size_t i = 0; i < distance.size(); ++i)
      if (distance[i] == least) {
        chosen = static_cast<int>(i);
        distance[i] = kTakenDistance;
      }
    candidates[c] = first + chosen;
  }
  // The nearest candidate with a free line of sight wins; if all are blocked, the nearest is used
  // anyway.
  for (int c = 0; c < picks; ++c)
    if (!sight_blocked(w, points[candidates[c]], body)) return candidates[c];
  return candidates[0];
}

}  // namespace

// Adds to what `rails` already holds, so the caller clears it first, as load_camera_rails does.
// Forms with another head are skipped.
void camera_rails_read(CameraRails& rails, const SexpDocument& doc) {
  if (!doc.storage) return;
  for (const uint32_t i : doc.forms) {
    const SexpRef form{doc.storage.get(), static_cast<int32_t>(i)};
    if (sexp_is_list(form) && sexp_atom_is(sexp_head(form), "rails")) read_rail_form(rails, form);
  }
}

bool load_camera_rails(CameraRails& rails, const PackFile& core, std::string& error) {
  CameraRails empty;
  // Moving from an empty record drops old data before loading, so points from an earlier load
  // cannot mix with the new ones.
  camera_rails_move(rails, empty);
  if (!tables_load_scene_cameras(rails.scene_cameras, core, error)) return false;
  SexpDocument doc;
  if (!core.read_sexp_table("tables/camera_rails.sexp", doc, error)) {
    error += " (run kg_extract --only scenes)";
    // Drops the scene cameras loaded just above, so this failure leaves no half-filled record;
    // rails_loaded is set once both tables are in.
    CameraRails none;
    camera_rails_move(rails, none);
    return false;
  }
  camera_rails_read(rails, doc);
  rails.rails_loaded = 1;
  return true;
}

void camera_scene_evaluate(CameraView& out, const ScenePlayback& p) {
  // `p` must not be out.scene itself: clearing the view would erase the playback before it is
  // read. Without a camera the default view is returned.
  out = CameraView{};
  if (!p.camera) return;
  const SceneCamera& s = *p.camera;
  float v[8];
  for (int k = 0; k < 8; ++k) v[k] = battle_motion_track_value(s.curves[k], p.time);
  // The eight curves are, in order, roll, field of view, eye x y z and target x y z.
  float e[3] = {v[2], v[3], v[4]}, g[3] = {v[5], v[6], v[7]};
  out.look_at = 1;
  out.roll = v[0];
  out.fov = v[1];
  // Both points are turned about the vertical axis and then shifted. With a yaw of pi / 2, an eye
  // at (0, 0, -5) goes to (-5, 0, 0) before the origin is added.
  if (s.relative == 1) {
    const float c = std::cos(p.yaw), sn = std::sin(p.yaw);
    for (float* q : {e, g}) {
      const float x = q[0], z = q[2];
      q[0] = c * x + sn * z + p.origin[0];
      q[1] += p.origin[1];
      q[2] = c * z - sn * x + p.origin[2];
    }
  }
  const float b = p.blend;
  // A weight of 0 gives the base camera's eye and target and 1 the scene's. Roll and field of view
  // are not weighted.
  for (int k = 0; k < 3; ++k) {
    out.eye[k] = p.base_eye[k] * (1.0f - b) + e[k] * b;
    out.target[k] = p.base_target[k] * (1.0f - b) + g[k] * b;
  }
  // Keeping the playback in the view lets camera_interpolate evaluate the same camera between two
  // steps.
  out.scene = p;
}

// The fighter's position plus its view offset, raised by its radius. The fixed-point sums wrap at
// 32 bits.
void camera_fighter_look_point(const Fighter& f, float out[3]) {
  const FixedVec3& off = f.camera.view_offset;
  auto sum = [](Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); };
  out[0] = fixed(sum(f.pos.x, off.x));
  out[1] = fixed(sum(f.pos.y, off.y)) + fixed(f.radius);
  out[2] = fixed(sum(f.pos.z, off.z));
}

void camera_rail_view(CameraView& out, BattleCamera& cam, const CameraRails& rails, const World& w, int32_t a,
                      float max_distance) {
  out = CameraView{};
  out.look_at = 1;
  if (a < 0 || a >= kFighterCount) return;
  const Fighter& f = w.fighters[a];
  // Masking keeps the index inside the eight rail tables.
  const int rail = cam.stage_selector & 7;
  const FixedVec3& body = f.combat.hit_centre;
  const float body_point[3] = {fixed(body.x), fixed(body.y), fixed(body.z)};
  camera_fighter_look_point(f, out.target);
  const std::vector<RailPoint>& points = rails.rail_points[rail];
  // Without points the camera stands max_distance from the target toward -z, whatever the
  // fighter's heading.
  if (points.empty()) {
    for (int k = 0; k < 3; ++k) out.eye[k] = out.target[k];
    out.eye[2] -= max_distance;
    return;
  }
  // A new point is chosen when the timer is 0, on the first of every 60 calls for this fighter. In
  // between the point holds even if the sight becomes blocked, which avoids constant cuts.
  if (cam.rail_timer[a] == 0) {
    const int zone = std::clamp(scene_stage_zone(rail, body_point[0], body_point[1], body_point[2]), 0, 4);
    const int32_t count = static_cast<int32_t>(points.size());
    // The table is outside input: a range starting below 0 starts at 0.
    const int32_t first = std::max(rails.rail_zones[rail][zone][0], 0);
    // Capped to the points that exist: a zone of 3 to 10 with 8 points searches 3 to 7.
    const int32_t end = std::min(rails.rail_zones[rail][zone][1], count);
    cam.rail_point[a] = -1;
    cam.rail_point[a] = choose_rail_point(points, first, end, w, body, body_point);
  }
  cam.rail_timer[a] = (cam.rail_timer[a] + 1) % kRailChoiceCalls;
  // Checked on each call because the stored index may come from an earlier call with a longer
  // list.
  const int32_t g =
      cam.rail_point[a] >= 0 && cam.rail_point[a] < static_cast<int32_t>(points.size()) ? cam.rail_point[a] : 0;
  const float v[3] = {points[g].x - out.target[0], points[g].y - out.target[1], points[g].z - out.target[2]};
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // The eye lies on the line from target to rail point, at most max_distance out. A point 50 away
  // with a limit of 20 gives a scale of 0.4; a nearer one is used as it is.
  const float scale = len > max_distance ? max_distance / len : 1.0f;
  for (int k = 0; k < 3; ++k) out.eye[k] = out.target[k] + v[k] * scale;
}

void camera_free_scene_curves(SceneCamera& camera) {
  for (MotionCurve& c : camera.curves) {
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
    std::vector<int16_t>().swap(c.times);
    std::vector<float>().swap(c.values);
  }
}

void camera_rails_move(CameraRails& to, CameraRails& from) {
  // Moving a record onto itself could empty its vectors.
  if (&to == &from) return;
  to.rails_loaded = from.rails_loaded;
  for (int s = 0; s < kSceneCount; ++s) to.scene_cameras[s] = std::move(from.scene_cameras[s]);
  for (int r = 0; r < 8; ++r) to.rail_points[r] = std::move(from.rail_points[r]);
  // Copies the 80 zone numbers as one flat run. The source keeps its own zones and rails_loaded.
  std::copy(&from.rail_zones[0][0][0], &from.rail_zones[0][0][0] + 8 * 5 * 2, &to.rail_zones[0][0][0]);
}

// Releases the points and curves and leaves zones and rails_loaded as they are; camera_rail_view
// then takes its path for a rail without points.
void camera_rails_free(CameraRails& rails) {
  for (std::vector<RailPoint>& p : rails.rail_points) std::vector<RailPoint>().swap(p);
  for (int s = kSceneCount - 1; s >= 0; --s) camera_free_scene_curves(rails.scene_cameras[s]);
}
