/*
 * Reads a dance file into channels and a flat value table, then turns them into motion tracks for
 * the legs and the two arms. Reading checks that the value count fits the ticks and channels, and
 * building relies on that layout to find each channel's value at each tick. Building starts from
 * the tracks of motion 28, held still, and replaces single axis curves with keyed ones. Root
 * channels are parsed as part 3, which the track building here does not use.
 */
#include "src/app/dance.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "src/battle/machine_model.h"
#include "src/packs/scene_assets.h"

namespace {

constexpr uint32_t kRotationBits = 0x700;
constexpr uint32_t kTranslationBits = 0xE0;
constexpr int kDanceMotion = 28;
constexpr int kNodeNoDescend = 7;

MotionCurve constant(float v) {
  MotionCurve c;
  c.kind = kCurveConstant;
  c.values = {v};
  c.present = 1;
  return c;
}

// The rest pose of track t: the first node of the depth-first walk from the
// root whose track is t.
const GraphNode* rest_node(const std::vector<GraphNode>* nodes, int32_t root, int32_t t) {
  if (!nodes) return nullptr;
  std::vector<int32_t> stack{root};
  // Each node is visited at most once, so a graph with a cycle still ends.
  std::vector<uint8_t> seen(nodes->size(), 0);
  while (!stack.empty()) {
    const int32_t at = stack.back();
    stack.pop_back();
    // Child indices outside the list are ignored, as are nodes already walked.
    if (at < 0 || static_cast<size_t>(at) >= nodes->size() || seen[static_cast<size_t>(at)]) continue;
    seen[static_cast<size_t>(at)] = 1;
    const GraphNode& n = (*nodes)[static_cast<size_t>(at)];
    // Tested before the track, so a node of this type is passed over with its whole subtree even
    // when its own track is t.
    if (n.type == kNodeNoDescend) continue;
    if (n.track == t) return &n;
    // The stack pops from the back, so the last child's subtree is searched first; this decides
    // which node wins when two share a track.
    stack.insert(stack.end(), n.children.begin(), n.children.end());
  }
  return nullptr;
}

}  // namespace

bool dance_parse_channel(const std::string& name, DanceChannel& out) {
  const size_t n = name.size();
  if (n < 4 || name[n - 3] != '.') return false;
  const char kind = name[n - 2], axis = name[n - 1];
  if ((kind != 'r' && kind != 't') || axis < 'x' || axis > 'z') return false;
  // Rotations take components 0 to 2 and translations 3 to 5: "arm_a.12.ty" becomes part 1, track
  // 12, component 4.
  const int component = (kind == 't' ? 3 : 0) + (axis - 'x');
  const std::string head = name.substr(0, n - 3);
  if (head == "root") {
    out = DanceChannel{3, 0, component};
    return true;
  }
  const size_t dot = head.find('.');
  if (dot == std::string::npos) return false;
  const std::string part = head.substr(0, dot);
  int p = -1;
  if (part == "legs") p = 0;
  if (part == "arm_a") p = 1;
  if (part == "arm_b") p = 2;
  if (p < 0) return false;
  const std::string number = head.substr(dot + 1);
  errno = 0;
  const long long t = std::strtoll(number.c_str(), nullptr, 10);  // no number reads 0
  if (errno == ERANGE || t < 0 || t > kDanceMaxTrack) return false;
  out = DanceChannel{p, static_cast<int32_t>(t), component};
  return true;
}

bool read_dance_file(DanceClip& clip, const std::string& path, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "can't read " + path;
    return false;
  }
  std::string line;
  while (std::getline(file, line)) {
    // Files with Windows line endings leave a carriage return that would otherwise keep blank
    // lines from being seen as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string word;
    // This is a starts-with test, so a keyword after leading spaces is not recognised and the line
    // is read as values.
    if (line.rfind("ticks", 0) == 0) {
      in >> word;
      int32_t t = 0;
      if (in >> t) clip.ticks = t;
    } else if (line.rfind("channels", 0) == 0) {
      in >> word;
      while (in >> word) {
        DanceChannel c;
        if (!dance_parse_channel(word, c)) {
          error = "bad channel " + word;
          return false;
        }
        clip.channels.push_back(c);
      }
    } else {
      // Reading stops at the first word that is not a number; the count check after the loop is
      // what notices missing values.
      float v = 0;
      while (in >> v) clip.values.push_back(v);
    }
  }
  // Unsigned 64-bit, so any ticks read gives a number and no overflow.
  const uint64_t want = (static_cast<uint64_t>(static_cast<int64_t>(clip.ticks)) + 1u) * clip.channels.size();
  // With 2 ticks and 3 channels the file must hold (2 + 1) x 3 = 9 values, since tick 0 has a row
  // of its own. A missing ticks line leaves 0 and fails here.
  if (clip.ticks < 1 || clip.ticks > 60000 || clip.values.size() != want) {
    error = path + ": want ticks, channels and " + std::to_string(want) + " values, read " +
            std::to_string(clip.values.size());
    return false;
  }
  return true;
}

void dance_build_part_tracks(const DanceClip& clip, int part, const std::vector<MotionTrack>* motion28,
                             const std::vector<GraphNode>* nodes, int32_t root, std::vector<MotionTrack>& out) {
  // Replaces whatever out held, so building again does not add offsets to earlier results.
  out = motion28 ? *motion28 : std::vector<MotionTrack>{};
  for (MotionTrack& t : out) {
    for (MotionCurve* group : {t.rotate, t.translate}) {
      for (int a = 0; a < 3; ++a) {
        MotionCurve& c = group[a];
        if (c.present && c.kind != kCurveConstant) c = constant(battle_motion_track_value(c, 0.0f));
      }
    }
  }
  const size_t count = clip.channels.size();
  for (size_t k = 0; k < count; ++k) {
    const DanceChannel& ch = clip.channels[k];
    // The negative test must come before the cast, which would turn -1 into a huge index.
    if (ch.part != part || ch.track < 0) continue;
    const size_t t = static_cast<size_t>(ch.track);
    // Growing the vector can move its tracks, so the reference is taken only afterwards.
    if (out.size() <= t) out.resize(t + 1);
    MotionTrack& track = out[t];
    const bool rotation = ch.component < 3;
    const uint32_t bits = rotation ? kRotationBits : kTranslationBits;
    MotionCurve* group = rotation ? track.rotate : track.translate;
    // The first channel to reach an empty group fills all three axes with the rest pose, so keying
    // x alone leaves y and z at rest. Setting the flags and clearing null keeps the next channel
    // of this group from wiping the first one's keys.
    if ((track.flags & bits) == 0 || track.null) {
      const GraphNode* rest = rest_node(nodes, root, ch.track);
      for (int a = 0; a < 3; ++a) group[a] = constant(rest ? (rotation ? rest->rotate[a] : rest->translate[a]) : 0.0f);
      if (track.null) {
        MotionCurve* other = rotation ? track.translate : track.rotate;
        for (int a = 0; a < 3; ++a) other[a] = constant(0.0f);
        track.null = 0;
      }
      track.flags |= bits;
    }
    MotionCurve& curve = group[ch.component % 3];
    // Read before the curve is replaced, because the file's values are offsets from it: base 0.5
    // and value 0.2 give a key of 0.7.
    const float base = battle_motion_track_value(curve, 0.0f);
    MotionCurve keyed;
    keyed.kind = kCurveLinear;
    keyed.present = 1;
    keyed.times.reserve(static_cast<size_t>(clip.ticks));
    // Times start at 1 while values start at tick 0, so there is one value more than there are
    // times. Ticks above 32767 keep their 16 bits but turn negative: 40000 is stored as -25536.
    for (int32_t j = 1; j <= clip.ticks; ++j) keyed.times.push_back(static_cast<int16_t>(static_cast<uint16_t>(j)));
    keyed.values.reserve(static_cast<size_t>(clip.ticks) + 1);
    for (int32_t j = 0; j <= clip.ticks; ++j) {
      // Values are stored tick by tick: with 3 channels, channel 1 at tick 2 is at 2 x 3 + 1 = 7.
      // An index past the end counts as offset 0.
      const size_t at = static_cast<size_t>(j) * count + k;
      keyed.values.push_back((at < clip.values.size() ? clip.values[at] : 0.0f) + base);
    }
    curve = std::move(keyed);
  }
}

void dance_build_tracks(DanceClip& clip, const MachineModel& model) {
  // Without a table there is no rest pose to look up, and groups that lack curves start from 0.
  const std::vector<GraphNode>* nodes = model.table ? &model.table->graph_nodes : nullptr;
  dance_build_part_tracks(clip, 0, battle_motion_by_id(model.leg_motions, kDanceMotion), nodes, model.leg_root,
                          clip.legs_tracks);
  dance_build_part_tracks(clip, 1, battle_motion_by_id(model.arm_a_motions, kDanceMotion), nodes, model.arm_a_root,
                          clip.arm_a_tracks);
  dance_build_part_tracks(clip, 2, battle_motion_by_id(model.arm_b_motions, kDanceMotion), nodes, model.arm_b_root,
                          clip.arm_b_tracks);
}
