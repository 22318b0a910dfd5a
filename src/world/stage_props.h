// The scenery's stage-props table: what each stage selector places, the
// routes of the supply craft and the sky craft, the craft and crate models,
// the sky and the per-tournament crate weights. The tables fill it at the
// scenery load (tables_load_stage_props); the stage part and the scenery
// read it.
#pragma once
#include <cstdint>
#include <vector>

#include "src/world/fixed_math.h"

struct PropPlacement {
  int32_t model = -1;
  int32_t alt = -1;
  FixedVec3 pos;
  Angle rot[3] = {};
  int32_t cell[3] = {};
  int32_t shape = 0;  // row of the selector's shapes
  int32_t gate = -1;
};

// Twelve triangles of three points, in the file's vertex order; a
// triangle's normal is (c - a) x (b - a).
struct PropShape {
  FixedVec3 tri[12][3];
};

struct SelectorProps {
  std::vector<PropPlacement> placements;
  std::vector<int32_t> types;
  std::vector<PropShape> shapes;
};

struct RouteSegment {
  FixedVec3 p[4];
};

struct RouteChoice {
  int32_t route = 0;  // index into routes
  int32_t count = 0;
  int32_t ingress = 0;
  int32_t release_start = 0;
  int32_t release_end = 0;
  Fixed height = 0;
};

struct PickupWeights {
  Fixed w[10] = {};  // score_100 .. refill_100
};

struct DayRow {
  int32_t tournament[4] = {};
};

struct StageProps {
  int32_t prop_scores[9] = {};
  int32_t prop_asset_sets[8] = {};
  int32_t craft_asset_sets[2] = {};
  int32_t sky_asset_sets[2] = {};
  SelectorProps selectors[8];
  std::vector<std::vector<RouteSegment>> routes;
  RouteChoice route_choices[31];  // selector + choice x 8 for rows 0..23; 24..30 the ending
  int32_t route_counts[8] = {};
  Fixed ending_speeds[7] = {};
  int32_t sky_routes[8] = {};
  int32_t sky_route_counts[8] = {};
  int32_t craft_body_models[2] = {};
  int32_t craft_wreck_models[2] = {};
  int32_t craft_rotor_models[2] = {};
  int32_t craft_hatch_a_models[2] = {};
  int32_t craft_hatch_b_models[2] = {};
  int32_t crate_models[20] = {};  // crate kind x 2 + night
  int32_t sky_screen_textures[6] = {};
  float ambience_points[4][3] = {};
  float moon_points[4][3] = {};               // one a stage
  int32_t moon_textures[30] = {};             // by day modulo 30
  std::vector<PickupWeights> pickup_weights;  // indexed by tournament id
  std::vector<DayRow> day_rows;
};
