/*
 * Reports, as a bit mask, which leaves of a fighter's motion graph had a step-time key crossed or
 * a tick due in the last step. battle_fighter_motion_marks turns away fighters with nothing to
 * report, fills one Walk and recurses from the leg graph. That Walk is shared by the whole
 * recursion and its n numbers the leaves in visiting order, so a changed order renumbers the bits.
 * The clip is passed as an argument because it changes at arm nodes.
 */
#include "src/battle/motion_marks.h"

#include "src/world/machine/fighter_build.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kDestroyedState = 10;
constexpr int32_t kNodeLeaf = 0x2;
constexpr int32_t kNodeArms = 7, kNodeChain = 2, kNodeChainEnd = 4;
constexpr int32_t kTickSteps = 6;
constexpr int64_t kOne = 65536;

struct Walk {
  const World& world;
  const FighterBuild& build;
  // Clip time after and before the step, with 65536 to one key unit: key 5 lies at 327680.
  int64_t t, t0;
  int32_t clip;  // the fighter's clip number, looked up in each motion set
  bool restart, tick;
  int n = 0;
  uint32_t marks = 0;
};

const BuildGraphNode* node_at(const Walk& k, int32_t index) {
  const auto& nodes = k.world.battle_data->graph_nodes;
  if (index < 0 || static_cast<size_t>(index) >= nodes.size()) return nullptr;
  return &nodes[static_cast<size_t>(index)];
}

bool list_counts(const Walk& k, const std::vector<uint16_t>& keys) {
  for (uint16_t key : keys) {
    const int64_t at = int64_t{key} * kOne;
    if (k.t0 < k.t && !k.restart) {
      // The span is half open, so a key exactly at t waits for the next step, where it equals t0,
      // and counts once.
      if (at >= k.t0 && at < k.t) return true;
    } else if (k.t < k.t0) {
      // Clip time went backwards, so t0 cannot bound the span and one key unit before t is used:
      // at t = 32768 key 0 counts and key 1 does not.
      if (at >= k.t - kOne && at < k.t) return true;
    } else if (k.t0 < k.t) {
      if (at < k.t) return true;
    }
  }
  return false;
}

void leaf(Walk& k, const BuildGraphNode& node, const BuildMotionClip* clip) {
  // The number is taken before any early return, so a leaf without step-time keys still uses up
  // its bit and later leaves keep theirs.
  const int bit = k.n++;
  bool set = false;
  if (node.track < 0) {
    set = k.tick;
  } else {
    const BuildMotionTrack* track = fighter_clip_track(clip, node.track);
    if (!track || (track->flags & kTrackStepTimeBits) == 0) return;
    for (const auto& keys : track->step_times) set = set || list_counts(k, keys);
    set = set || k.tick;
  }
  if (set && bit < 32) k.marks |= 1u << bit;
}

void walk(Walk& k, int32_t index, const BuildMotionClip* clip);

void walk_from(Walk& k, const BuildGraphNode& node, size_t first, const BuildMotionClip* clip) {
  for (size_t c = first; c < node.children.size(); ++c) walk(k, node.children[c], clip);
}

void walk_arms(Walk& k, const BuildGraphNode& node) {
  // The children alternate between the two attachments; their own indices
  // are not walked.
  const FighterBuild& b = k.build;
  for (size_t c = 0; c < node.children.size(); ++c) {
    const bool first = c % 2 == 0;
    const BuildMotionSet& set = first ? b.arm_a_motions : b.arm_b_motions;
    walk(k, first ? b.arm_a_graph : b.arm_b_graph, fighter_motion_clip(set, k.clip));
  }
}

void walk(Walk& k, int32_t index, const BuildMotionClip* clip) {
  const BuildGraphNode* node = node_at(k, index);
  if (!node || !clip) return;
  // The leaf flag is tested before the type, so a flagged node never has its children walked.
  if (node->flags & kNodeLeaf) {
    leaf(k, *node, clip);
  } else if (node->type == kNodeArms) {
    walk_arms(k, *node);
  } else if (node->type == kNodeChain) {
    // All links of the chain are checked before anything is walked, so a broken chain takes no
    // bits at all. The chain's inner nodes are stepped through here without a leaf test.
    if (node->children.empty()) return;
    const BuildGraphNode* c0 = node_at(k, node->children[0]);
    if (!c0 || c0->children.empty()) return;
    const BuildGraphNode* m = node_at(k, c0->children[0]);
    if (!m) return;
    if (m->type == kNodeChainEnd) {
      walk_from(k, *node, 1, clip);
      walk_from(k, *c0, 1, clip);
      walk_from(k, *m, 0, clip);
    } else {
      if (m->children.empty()) return;
      const BuildGraphNode* m0 = node_at(k, m->children[0]);
      if (!m0) return;
      walk_from(k, *node, 1, clip);
      walk_from(k, *c0, 1, clip);
      walk_from(k, *m, 1, clip);
      walk_from(k, *m0, 1, clip);
    }
  } else {
    walk_from(k, *node, 0, clip);
  }
}

}  // namespace

bool battle_fighter_clip_restarted(const Fighter& f) { return f.prev_clip >= 0; }
bool battle_fighter_clip_running(const Fighter& f) { return f.clip_start >= 0; }

uint32_t battle_fighter_motion_marks(const World& w, const Fighter& p, const Fighter& f) {
  if (!w.battle_data || !f.active || !battle_fighter_clip_running(f) || f.state == kDestroyedState ||
      f.phase == f.prev_phase)
    return 0;
  const FighterBuild* build = fighter_find_build(*w.battle_data, f.build_id);
  if (!build) return 0;
  const BuildMotionClip* clip = fighter_motion_clip(build->leg_motions, f.clip);
  if (!clip || build->leg_graph < 0) return 0;
  // A new clip or state counts as a restart, since the old phase says nothing about the new clip:
  // keys from its start up to t then count.
  const bool same = f.clip == p.clip && f.state == p.state;
  Walk k{w,
         *build,
         f.phase,
         f.prev_phase,
         f.clip,
         same ? battle_fighter_clip_restarted(f) : true,
         f.at_speed == 1 && f.motion_steps % kTickSteps == 0};
  walk(k, build->leg_graph, clip);
  return k.marks;
}
