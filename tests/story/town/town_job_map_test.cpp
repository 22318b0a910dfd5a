// The job map: set-up timers and places, the nearest point and the entry
// point rule, reaching targets along cubic segments, link choice, leaving
// and refilling, the hand-over's fixed point, the projection and the icons,
// and the graphs a pack may hold that have no links, bad links or no points;
// the projection, the segment point and the set-up draws against a python
// model (town_job_map_model.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "src/story/story_rumble.h"
#include "src/story/town_job_map.h"
#include "src/world/random_table.h"
#include "tests/story/town/town_area_fixture.h"

namespace {

using town_area_test::AreaFixture;

// On node 2 of the small graph, at the end of its last segment.
JobMapWalker at_last_segment_end() {
  JobMapWalker w;
  w.route = 2;
  w.segments = 2;
  w.segment = 1;
  w.progress = 0.9f;
  w.x = w.target_x = 10;
  w.z = w.target_z = 50;
  return w;
}

TEST(TownJobMap, FixedPointHandOverRoundsHalvesAwayAndSaturates) {
  struct Case {
    float v;
    int32_t want;
  } cases[] = {{1.5f, 98304},
               {-1.5f, -98304},
               {0.5f / 65536, 1},
               {-0.5f / 65536, -1},
               {40000.0f, 2147483647},
               {-40000.0f, -2147483647 - 1},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::infinity(), 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(town_job_map_fixed(c.v), c.want) << c.v;
}

TEST(TownJobMap, ProjectionTurnsAreaZeroAndScalesTheOthers) {
  // Areas 1 and 2 have no turn: scale and offset only.
  float x = 0, y = 0;
  town_job_map_project(1, 10, -20, x, y);
  EXPECT_FLOAT_EQ(x, 10 * 1.3878719806f + 232 + 234);
  EXPECT_FLOAT_EQ(y, -20 * 1.3878719806f + 167 + 73);
  // Area 0 turns an eighth about its pivot: the pivot's own image stays put.
  const float s = 1.0378719568f;
  town_job_map_project(0, (228 - 167) / s, (181 - 134) / s, x, y);
  EXPECT_NEAR(x, 228 + 234, 1e-3);
  EXPECT_NEAR(y, 181 + 73, 1e-3);
  town_job_map_project(0, (228 - 167 + 10) / s, (181 - 134) / s, x, y);
  EXPECT_NEAR(x, 228 + 234 + 10 * std::cos(0.785398f), 1e-3);
  EXPECT_NEAR(y, 181 + 73 - 10 * std::sin(0.785398f), 1e-3);
}

TEST(TownJobMap, FollowingReachesTargetsAlongSegmentsAndTakesLinks) {
  std::vector<RouteNode> routes = town_area_test::small_routes();
  JobMapWalker w;
  w.route = 2;
  w.segments = 2;
  w.on_route = 1;
  w.x = 40;
  w.z = 22;  // within 6 of the first point
  w.target_x = 40;
  w.target_z = 20;
  int32_t random = 0;
  town_job_map_follow(w, routes, random);
  EXPECT_FLOAT_EQ(w.progress, 0.2f);
  float p[4][3] = {{40, 0, 20}, {40, 0, 30}, {40, 0, 40}, {40, 0, 50}}, want[3];
  town_job_map_bezier(p[0], p[1], p[2], p[3], 0.2f, want);
  EXPECT_FLOAT_EQ(w.target_z, want[2]);
  EXPECT_FLOAT_EQ(want[2], 0.512f * 20 + 0.384f * 30 + 0.096f * 40 + 0.008f * 50);
  // Far from the target nothing changes.
  w.z = 0;
  town_job_map_follow(w, routes, random);
  EXPECT_FLOAT_EQ(w.progress, 0.2f);
  // At the end of a segment the next one starts at its first point.
  w.x = w.target_x;
  w.z = w.target_z;
  w.progress = 0.9f;
  town_job_map_follow(w, routes, random);
  EXPECT_EQ(w.segment, 1);
  EXPECT_FLOAT_EQ(w.target_x, 40);
  EXPECT_FLOAT_EQ(w.target_z, 50);
  // The last segment's end takes a link: node 2 links only node 1.
  w.x = w.target_x;
  w.z = w.target_z;
  w.progress = 0.9f;
  town_job_map_follow(w, routes, random);
  EXPECT_EQ(random, 1);
  EXPECT_EQ(w.route, 1);
  EXPECT_EQ(w.segment, 0);
  EXPECT_FLOAT_EQ(w.target_x, 10);
  // A height gap above 3 measures across the ground only.
  JobMapWalker h = w;
  h.y = 50;
  h.x = w.target_x;
  h.z = w.target_z;
  town_job_map_follow(h, routes, random);
  EXPECT_FLOAT_EQ(h.progress, 0.2f);
}

TEST(TownJobMap, LinkChoiceSkipsEntryNodesAndFallsBackToTheLinkReached) {
  std::vector<RouteNode> routes = town_area_test::small_routes();
  routes[2].links = {0, 1, 0};
  int32_t index = 41;
  int32_t model = index;
  const int32_t start = sim_random_next(model) % 3;
  JobMapWalker w = at_last_segment_end();
  town_job_map_follow(w, routes, index);
  EXPECT_EQ(w.route, 1) << start;
  // Every link an entry node: the link reached after trying them all.
  routes[2].links = {0, 0};
  w = at_last_segment_end();
  town_job_map_follow(w, routes, index);
  EXPECT_EQ(w.route, 0);
}

TEST(TownJobMap, DeadEndsBadLinksAndEmptyNodesAreNeverFollowed) {
  struct Case {
    const char* what;
    std::vector<int32_t> links;
    bool empty_target;
  } cases[] = {{"no links", {}, false}, {"link past the list", {7, -3}, false}, {"node without points", {1}, true}};
  for (const Case& c : cases) {
    std::vector<RouteNode> routes = town_area_test::small_routes();
    routes[2].links = c.links;
    if (c.empty_target) routes[1].points.clear();
    JobMapWalker w = at_last_segment_end();
    int32_t random = 0;
    town_job_map_follow(w, routes, random);
    EXPECT_EQ(w.route, 2) << c.what;
    EXPECT_FLOAT_EQ(w.target_x, 10) << c.what;
    EXPECT_FLOAT_EQ(w.target_z, 50) << c.what;
  }
  // A walker on a node without points stays where it is headed.
  std::vector<RouteNode> routes = town_area_test::small_routes();
  routes[1].points.clear();
  JobMapWalker w;
  w.route = 1;
  w.segments = 1;
  w.target_x = 5;
  int32_t random = 0;
  town_job_map_follow(w, routes, random);
  EXPECT_FLOAT_EQ(w.target_x, 5);
  EXPECT_EQ(random, 0);
}

TEST_F(AreaFixture, SetUpPlacesWalkersOnWalkNodesAndPicksTheNearestPoint) {
  open_menu(0);
  for (int c = 1; c <= 2; ++c) {
    const JobMapWalker& w = area().walkers[c];
    // Node 0 is an entry node: a walker starts on node 1 or 2's first point.
    EXPECT_TRUE((w.x == 10 && w.z == 10) || (w.x == 40 && w.z == 20)) << c;
    EXPECT_EQ(w.on_route, 1);
    EXPECT_FLOAT_EQ(w.speed, 10.0f / 60);
    EXPECT_GE(w.timer, 120 * 60 - 1);
    EXPECT_LT(w.timer, 235 * 60);
    EXPECT_FLOAT_EQ(w.target_x, w.x);
    EXPECT_FLOAT_EQ(w.target_z, w.z);
    // The loadouts' body ids lie past the one body row, which they read.
    EXPECT_EQ(w.icon_class, 1);
    EXPECT_EQ(w.icon_kind, 1);  // leg geometry 1: four legs
  }
  // Beside an entry point (above it, within 5.97) only entry nodes count.
  JobMapWalker w;
  w.x = 2.9f;
  w.y = 1;
  w.z = 0.1f;
  town_job_map_pick_route(fe, 0, w, kJobKindsWalk);
  EXPECT_EQ(w.route, 0);
  EXPECT_FLOAT_EQ(w.target_x, 2);  // of a node's first 3 x segments points
  // Nothing nearer than 1000: the target stays.
  JobMapWalker far;
  far.x = 5000;
  far.target_x = 7;
  town_job_map_pick_route(fe, 0, far, kJobKindsWalk);
  EXPECT_EQ(far.on_route, 1);
  EXPECT_FLOAT_EQ(far.target_x, 7);
}

TEST_F(AreaFixture, TheLastOpponentNeverLeavesAndALeavingOneFreesItsPlace) {
  open_menu(0);
  RumbleContext& c = world->rumble[0];
  area().walkers[1].timer = 0;
  c.roster[2].player = -2;
  area().walkers[2].timer = 1 << 30;
  update();
  EXPECT_EQ(c.roster[1].player, -1);  // alone on the map
  c.roster[2].player = -1;
  area().walkers[1].timer = 0;
  update();
  EXPECT_EQ(c.roster[1].player, -2);
  EXPECT_GE(area().walkers[1].timer, 20 * 60);
  EXPECT_LT(area().walkers[1].timer, 38 * 60);
  // Empty queues: the freed place stays empty and is cleared.
  area().walkers[1].timer = 0;
  update();
  EXPECT_EQ(c.roster[1].player, -2);
  EXPECT_EQ(c.roster[1].ticket.opponent, -1);
  EXPECT_EQ(c.roster[1].ticket.role, 0);
}

TEST_F(AreaFixture, ARefilledPlaceStartsAtAnEntryPointOrTheOriginWithoutOne) {
  for (bool points : {true, false}) {
    SetUp();
    if (!points) fe.job_stages.stages[0].entry_points.clear();
    open_menu(0);
    RumbleContext& c = world->rumble[0];
    c.roster[1].player = -2;
    area().walkers[1].timer = 0;
    c.regular_quota = 3;  // the fresh queue is drawn from first
    story_queue_add(c.queues[0], OpponentTicket{33, 1, 4, -1, -1});
    update();
    EXPECT_EQ(c.roster[1].player, -1) << points;
    EXPECT_EQ(c.roster[1].ticket.opponent, 33) << points;
    const JobMapWalker& w = area().walkers[1];
    // Placed at (0, -1, 0) or (0, 0, 0), then walking towards entry node 0.
    EXPECT_EQ(w.route, 0) << points;
    EXPECT_NEAR(w.x, 0, 0.2f) << points;
    EXPECT_GE(w.timer, 120 * 60 - 1);
    TearDown();
  }
}

TEST_F(AreaFixture, WalkersStandStillInTheInfoViewsAndIconsComeFromTheTable) {
  open_menu(0);
  press(town_hub_test::kDown);
  update();
  press(town_hub_test::kDown);
  update();
  press(town_hub_test::kDown);
  update();
  press(town_hub_test::kA);
  update();
  ASSERT_EQ(fe.screen.phase, kAreaOpponentsView);
  const float moved = area().walkers[1].x;
  update();
  update();
  EXPECT_FLOAT_EQ(area().walkers[1].x, moved);
  EXPECT_EQ(town_job_map_icon(ui, 1, 2), 500 + 11);
  EXPECT_EQ(town_job_map_icon(ui, 7, 8), 500 + 71);
  EXPECT_EQ(town_job_map_icon(ui, 8, 0), -1);
  EXPECT_EQ(town_job_map_icon(ui, -1, 0), -1);
  // The highlighted opponent's icon is gold over the halo.
  const int32_t icon = town_job_map_icon(ui, area().walkers[1].icon_class, area().walkers[1].icon_kind);
  bool gold = false;
  for (const SpriteQuad& q : drawn(icon)) gold = gold || (q.colour == 0xFFFFD300u && q.layer == 259);
  EXPECT_TRUE(gold);
  EXPECT_FALSE(drawn(912).empty());
}

}  // namespace

namespace {

using town_area_test::AreaFixture;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// The dump the python model reads; the result of its check, -1 outside ctest.
int run_model(const std::string& text) {
  const char* root = std::getenv("DUSK_SOURCE_DIR");
  if (root == nullptr) return -1;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("dusk_job_map_" + std::to_string(::getpid()) + ".txt");
  std::ofstream(path) << text;
  const int r = std::system(
      ("/usr/bin/python3 " + std::string(root) + "/tests/story/town/town_job_map_model.py " + path.string()).c_str());
  std::filesystem::remove(path);
  return r;
}

TEST_F(AreaFixture, ArithmeticAndDrawsMatchThePythonModel) {
  std::ostringstream d;
  d << "rand";
  for (int i = 0; i < kRandomTableSize; ++i) d << ' ' << sim_random_value(i);
  d << '\n';
  const float points[][2] = {{0, 0}, {12.5f, -40.25f}, {-100.125f, 77.7f}, {3.3f, 1e-3f}, {250, 250}};
  for (int a = 0; a < 3; ++a)
    for (const auto& p : points) {
      float sx = 0, sy = 0;
      town_job_map_project(a, p[0], p[1], sx, sy);
      d << "project " << a << ' ' << bits(p[0]) << ' ' << bits(p[1]) << ' ' << bits(sx) << ' ' << bits(sy) << '\n';
    }
  const float q[4][3] = {{1.5f, -2, 3}, {10.25f, 0.5f, -7}, {-3, 8, 2.2f}, {40, 1, -0.1f}};
  for (float t : {0.0f, 0.05f, 0.2f, 0.35f, 0.6f, 0.8f, 0.95f}) {
    float out[3];
    town_job_map_bezier(q[0], q[1], q[2], q[3], t, out);
    d << "bezier";
    for (const auto& p : q)
      for (float v : p) d << ' ' << bits(v);
    d << ' ' << bits(t) << ' ' << bits(out[0]) << ' ' << bits(out[1]) << ' ' << bits(out[2]) << '\n';
  }
  for (int32_t cadence : {60, 30})
    for (int32_t start : {0, 7, 1000, 2045, 2046}) {
      SetUp();
      set_cadence(3, cadence);
      world->random = start;
      fe.job_route_stage = 0;
      open(41);
      press(town_hub_test::kA);
      update();
      ASSERT_EQ(fe.screen.phase, kAreaSlideIn);
      d << "setup " << start << ' ' << cadence << ' ' << fe.job_routes.size();
      for (int g = 0; g < 3; ++g) d << ' ' << area().gate_pick[g];
      for (int c = 1; c <= 2; ++c) d << ' ' << (area().walkers[c].x == 10 ? 1 : 2) << ' ' << area().walkers[c].timer;
      d << ' ' << world->random << '\n';
      TearDown();
    }
  SetUp();
  EXPECT_EQ(run_model(d.str()), 0);
}

}  // namespace
