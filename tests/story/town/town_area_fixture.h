// The area select driven by hand: the town fixture with small story and
// roster tables (tournaments 5, 6 and 7 in areas 0 to 2 under rule 1, fee
// 1000, of 5000 money), the fixture random table, a garage whose machine
// passes rule 1, two walking opponents in each area's roster, the job
// layout's tables and a small route graph already loaded as stage 2 x area.
#pragma once
#include <algorithm>
#include <vector>

#include "src/story/town_area_select.h"
#include "tests/story/story_test_util.h"
#include "tests/story/town/town_hub_fixture.h"

namespace town_area_test {

inline FixedVec3 at(float x, float y, float z) {
  return FixedVec3{static_cast<Fixed>(x * 65536), static_cast<Fixed>(y * 65536), static_cast<Fixed>(z * 65536)};
}

// Entry node 0, walk nodes 1 and 2 linked both ways.
inline std::vector<RouteNode> small_routes() {
  std::vector<RouteNode> r(3);
  r[0].kind = 0;
  r[0].segments = 1;
  r[0].points = {at(0, 0, 0), at(1, 0, 0), at(2, 0, 0), at(3, 0, 0)};
  r[0].links = {1};
  r[1].kind = 3;
  r[1].segments = 1;
  r[1].points = {at(10, 0, 10), at(20, 0, 10), at(30, 0, 10), at(40, 0, 10)};
  r[1].links = {2};
  r[2].kind = 4;
  r[2].segments = 2;
  r[2].points = {at(40, 0, 20), at(40, 0, 30), at(40, 0, 40), at(40, 0, 50),
                 at(30, 0, 50), at(20, 0, 50), at(10, 0, 50)};
  r[2].links = {1};
  return r;
}

struct AreaFixture : town_hub_test::TownFixture {
  void SetUp() override {
    world = std::make_unique<World>();  // cases that run SetUp again start afresh
    TownFixture::SetUp();
    if (HasFatalFailure()) return;
    story_test::load_random_table();
    StoryTables& s = fe.story_tables;
    s = story_test::blank_story_tables();
    for (int32_t t : {5, 6, 7}) s.tournaments[t].rule = 1;
    s.rules[1].entry_fee = 1000;
    RosterTables& r = fe.roster_tables;
    r = story_test::blank_roster(90);
    r.bodies.assign(1, PartRow{});
    r.bodies[0].class_id = 1;
    r.bodies[0].weight.base = 50;
    r.legs.assign(1, PartRow{});
    r.legs[0].class_id = 1;
    r.legs[0].capacity.base = 100;
    r.arm_weapons.assign(1, PartRow{});
    r.options.assign(1, PartRow{});
    r.options[0].camo_frames = 5;
    World& w = *world;
    w.story.lineup[0] = 5;
    w.story.lineup[1] = 6;
    w.story.lineup[2] = 7;
    w.story.lineup[3] = -1;
    w.story.money = 5000;
    w.random = 0;
    w.garages.items[0] = InventoryItem{0, 0, 0, 0};
    w.garages.items[1] = InventoryItem{0, 0, 1, 0};
    w.garages.items[2] = InventoryItem{0, 0, 2, 0};
    w.garages.items[3] = InventoryItem{0, 0, 5, 0};
    Garage& g = w.garages.garages[0];
    g.body = 0;
    g.leg = 1;
    g.arm[0] = 2;
    w.garages.selected = 0;
    for (int a = 0; a < 3; ++a) {
      RumbleContext& c = w.rumble[a];
      c.entrants = 3;
      c.roster[0].player = 0;
      for (int i = 1; i <= 2; ++i) {
        c.roster[i].player = -1;
        c.roster[i].build = r.loadouts[static_cast<size_t>(i)];
      }
    }
    LayoutTable& boxes = table("job", "job_refusal_boxes");
    boxes.layout = "MsgBox";
    boxes.text_layers.resize(kAreaBoxes);
    std::vector<double> gates(18), icons(72), ids(16), items(12), places(12);
    for (int i = 0; i < 18; ++i) gates[static_cast<size_t>(i)] = 300 + 10 * i;
    for (int i = 0; i < 72; ++i) icons[static_cast<size_t>(i)] = 500 + i;
    for (int i = 0; i < 16; ++i) ids[static_cast<size_t>(i)] = 700 + i;
    for (int i = 0; i < 12; ++i) items[static_cast<size_t>(i)] = 600 + i;
    for (int j = 0; j < 6; ++j) {
      places[static_cast<size_t>(2 * j)] = 400;
      places[static_cast<size_t>(2 * j + 1)] = 100 + 40 * j;
    }
    numbers("job", "job_gate_points", gates);
    numbers("job", "job_map_icon_sprites", icons);
    numbers("job", "area_ids", ids);
    numbers("job", "job_item_sprites", items);
    numbers("job", "job_item_positions", places);
    std::vector<double> overlays(16, -1);
    for (int k = 0; k < 4; ++k) overlays[static_cast<size_t>(k)] = 720 + k;  // area 0's four; area 1 none
    numbers("job", "job_map_overlays", overlays);
    // The address map is built once a process: every test gives it the same.
    LayoutTable& tabs = table("area_select", "area_tab_sprites");
    tabs.layout = "int";
    tabs.va = 0x1DAB28;
    tabs.numbers = {800, 801, 802, 803, 810, 811, 812, 813};
    fe.job_stages_loaded = true;
    for (int a = 0; a < 3; ++a) fe.job_stages.stages[2 * a].entry_points = {StageEntryPoint{{0, -1, 0}, 0}};
    fe.job_routes = small_routes();
    set_cadence(3, 60);
  }
  void TearDown() override { TownFixture::TearDown(); }
  AreaSelectScreen& area() { return fe.screen.record<AreaSelectScreen>(); }
  void give_camouflage() { world->garages.garages[0].option[0] = 3; }
  void open(int32_t from) {
    enter(3, from);
    ASSERT_TRUE(run_to_phase(kAreaChoice));
  }
  // The command menu of area a, its routes loaded.
  void open_menu(int32_t a) {
    fe.job_route_stage = 2 * a;
    open(41);
    for (int i = 0; i < a; ++i) {
      press(town_hub_test::kRight);
      update();
    }
    ASSERT_EQ(area().area, a);
    press(town_hub_test::kA);
    update();
    ASSERT_EQ(fe.screen.phase, kAreaSlideIn);
    ASSERT_TRUE(run_to_phase(kAreaCommand));
  }
};

}  // namespace town_area_test
