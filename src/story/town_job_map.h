// The job map of the area select's command menu: the area's opponents walk
// the arena's route graph, leave the tournament after a while and are
// replaced by newly drawn tickets, and at entry the point each one walks
// towards becomes its start place in the fight. Every draw comes from the
// World's random table, so time spent here changes the next fight. Also the
// two info views (the opponents one by one, the tournament).
#pragma once
#include <cstdint>
#include <vector>

struct FrontEnd;
struct Ui;
struct AreaSelectScreen;
struct RouteNode;
struct StageEntryPoint;

// One walker per roster entry 1..5 of the area's RumbleContext, in arena
// units (the route graph's 16.16 values divided by 65536).
struct JobMapWalker {
  float x = 0, y = 0, z = 0;     // y is the height
  float dx = 0, dy = 0, dz = 0;  // unit direction of the last step
  float speed = 0;               // arena units an update
  int32_t timer = 0;             // updates until the opponent leaves or a new one is looked for
  int32_t icon_class = 0;
  int32_t icon_kind = 0;
  uint8_t on_route = 0;
  int32_t route = -1;  // node followed, -1 none
  int32_t segment = 0;
  int32_t segments = 0;
  float progress = 0;  // 0..1 along the segment
  float target_x = 0, target_y = 0, target_z = 0;
};

// Node kinds as a mask for town_job_map_pick_route.
inline constexpr uint32_t kJobKindEntry = 1u << 0;
inline constexpr uint32_t kJobKindsWalk = (1u << 3) | (1u << 4) | (1u << 5);

void town_job_map_setup(FrontEnd& fe, Ui& ui, AreaSelectScreen& r);
void town_job_map_step(FrontEnd& fe, Ui& ui, AreaSelectScreen& r);
void town_job_map_draw(FrontEnd& fe, Ui& ui, AreaSelectScreen& r, int32_t highlighted);
void town_job_map_pick_route(FrontEnd& fe, int32_t area, JobMapWalker& w, uint32_t kind_mask);
// Computer opponents present on the map of the shown area.
int32_t town_job_map_opponents(const FrontEnd& fe, const AreaSelectScreen& r);
// The icon of a body class and leg kind, -1 outside the icon table.
int32_t town_job_map_icon(Ui& ui, int32_t body_class, int32_t leg_kind);
// Each walking opponent's target becomes its roster entry's start place.
void town_job_map_hand_over(FrontEnd& fe, AreaSelectScreen& r);
void town_job_map_opponents_view(FrontEnd& fe, Ui& ui, AreaSelectScreen& r);
void town_job_map_tournament_view(FrontEnd& fe, Ui& ui, AreaSelectScreen& r);

// The pieces of the walk, on plain data.
// Screen point of arena point (x, z) on area a's map (float32 throughout).
void town_job_map_project(int32_t area, float x, float z, float& sx, float& sy);
// Arena units to 16.16: rounded half away from zero, saturated, NaN 0.
int32_t town_job_map_fixed(float v);
// One update of route following on `routes` (the route's target, segment
// and node change); a node without links keeps the target, a link outside
// the list or a node without points is never taken.
void town_job_map_follow(JobMapWalker& w, const std::vector<RouteNode>& routes, int32_t& random_index);
// The cubic segment point at p of four points.
void town_job_map_bezier(const float p0[3], const float p1[3], const float p2[3], const float p3[3], float t,
                         float out[3]);
