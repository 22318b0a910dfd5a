// The AI's target choice and evasion, from the sight, lock and threat
// records the World already holds for the fighter: the seen list and sight
// entries, the reticle target, the hit stamps, camouflage and the threat
// lists.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct AiContext;
struct SightEntry;
struct ThreatEntry;

// Called first in each even-step think: sets target and sight_target, the
// memory of the last target, the reckless bit and behind.
void sim_ai_select_target(AiContext& c);
// Whether a seated fighter v seen through entry e may be chosen: inside the
// view limits, not occluded, and when camouflaged only by the chances.
bool sim_ai_accept_candidate(AiContext& c, int v, const SightEntry& e);
// Called last among the handlers: a dodge to one side when an incoming
// shot, strike or beam calls for one. At most one per think.
void sim_ai_evade(AiContext& c);

// What the threat tests share in one evasion.
struct AiEvasion {
  AiContext* ai = nullptr;
  bool evade_all = false;  // no facing test
  Fixed cone_cos = 0;      // cosine of the facing cone's half angle
  FixedVec3 facing;
  int32_t level = 0;
};

// Whether a missile or nearby shot calls for a dodge (may draw a chance).
bool sim_ai_threat_triggers(AiEvasion& e, const ThreatEntry& t, bool from_nearby);
