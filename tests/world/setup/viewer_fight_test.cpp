// Viewer fight set-up on the fight-table packs made in memory (two presets,
// opponent rows 0 and 1, two entry points).
#include "src/world/setup/viewer_fight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "src/world/battle_data.h"
#include "src/world/machine/fighter_build.h"
#include "src/world/world.h"
#include "tests/tables/fight_test_packs.h"

namespace viewer_fight_test {

// Runs the viewer's fight set-up on in-memory packs and captures what it leaves in the World, what
// it prints and which slots reach the build loader. A test edits the options or the packs first
// and then calls run(), which opens the packs, sets up the fight and collects the output. The
// tests compare the printed lines exactly, so a change in wording or number format shows up here
// as well as a change in placement.
struct Viewer {
  fight_test::FightPacks packs;
  PackLibrary lib;
  std::unique_ptr<World> w = std::make_unique<World>();
  ViewerFightOptions o;
  std::vector<int> loaded;
  std::string error, printed;

  bool run() {
    // The packs are opened here and not on construction, so that a test can still remove a table
    // or an entry point beforehand.
    packs.open(lib);
    std::FILE* out = std::tmpfile();
    const bool ok = world_setup_viewer_fight(
        *w, o, lib,
        [&](int s, int32_t, std::string&) {
          loaded.push_back(s);
          return true;
        },
        error, out);
    // The set-up writes to a FILE, so the text is read back from its start. Output beyond the
    // 4096-byte buffer would be cut off.
    std::rewind(out);
    char buf[4096];
    printed.assign(buf, std::fread(buf, 1, sizeof buf, out));
    std::fclose(out);
    return ok;
  }
};

const std::string kSlot0 =
    "slot 0: build 0 player level 0 profile 4 team -1 at 12.50 0.00 -30.25, leg class 0 radius 1.500 turn 2.159 deg\n";

TEST(ViewerFight, OneSeatedFighterByDefault) {
  Viewer v;
  ASSERT_TRUE(v.run()) << v.error;
  EXPECT_EQ(v.printed, kSlot0);
  // Slot 0 is set up without going through the loader, so a fight with no opponents never calls
  // it.
  EXPECT_TRUE(v.loaded.empty());
  EXPECT_EQ(v.w->fighters[0].seat, 0);
  EXPECT_EQ(v.w->fighters[1].active, 0);
  EXPECT_EQ(v.w->battle_state.slots[0].scene, 0);  // no entry walk without --intro
  EXPECT_EQ(v.w->battle_phase, 0);
  EXPECT_EQ(v.w->rumble[0].entrants, 1);
}

TEST(ViewerFight, OpponentTextsAndLines) {
  Viewer v;
  v.o.ai_level = 12;
  v.o.demo = true;
  // Five opponents fit beside slot 0, so "5" and "o0" get no slot. An "o" prefix picks an opponent
  // row, with a bare "o" meaning row 0; other texts are build ids, where "abc" reads as 0 and
  // "-3x" as -3. Rows bring their own AI level, -40 and 0 here, while plain builds take the
  // option's 12.
  v.o.opponents = {"o", "abc", "1", "o1", "-3x", "5", "o0"};  // the seventh is past six fighters
  ASSERT_TRUE(v.run()) << v.error;
  // Computer fighters of a demo start on the route graph's first spawn node.
  EXPECT_EQ(v.printed,
            "slot 0: build 0 AI level 12 profile 4 team -1 at -176.25 2.75 1.75, leg class 0 radius 1.500 "
            "turn 2.159 deg\n"
            "slot 1: build 7 AI level -40 profile 2 team -1 at -176.25 2.75 1.75, leg class 0 radius 1.500 "
            "turn 2.159 deg\n"
            "slot 2: build 0 AI level 12 profile 4 team -1 at -176.25 2.75 1.75, leg class 0 radius 1.500 "
            "turn 2.159 deg\n"
            "slot 3: build 1 AI level 12 profile 4 team -1 at -176.25 2.75 1.75, leg class 0 radius 1.500 "
            "turn 0.000 deg\n"
            "slot 4: build 0 AI level 0 profile 4 team 5 at -176.25 2.75 1.75, leg class 0 radius 1.500 "
            "turn 2.159 deg\n"
            "slot 5: build -3 AI level 12 profile 4 team -1 at -176.25 2.75 1.75, leg class 0 radius 1.500 "
            "turn 2.159 deg\n");
  EXPECT_EQ(v.loaded, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(v.w->battle_phase, 1);
  const RosterEntry& e = v.w->rumble[0].roster[1];
  EXPECT_EQ(e.player, -1);
  EXPECT_EQ(e.ticket.opponent, 0);
  EXPECT_EQ(e.ticket.role, 0);
  EXPECT_EQ(e.ticket.alternate, -1);
  EXPECT_EQ(v.w->battle_state.slots[1].build_id, 7);
  // Slots 0 to 5 use builds 0, 7, 0, 1, 0 and -3, which leaves four distinct ones in order of
  // first use.
  std::vector<int32_t> ids;
  for (const FighterBuild& b : v.w->battle_data->builds) ids.push_back(b.build_id);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 7, 1, -3}));  // in list order, repeats assembled once
}

TEST(ViewerFight, RefusalsLeaveTheWorld) {
  struct Case {
    const char* name;
    std::function<void(Viewer&)> change;
    std::string error;
  } cases[] = {
      {"negative row",
       [](Viewer& v) {
         // The first text is valid and the second is not, so a bad entry late in the list must
         // still be caught before the world is touched.
         v.o.opponents = {"1", "o-1"};
       },
       "--opponents: no opponent entry o-1"},
      {"row count", [](Viewer& v) { v.o.opponents = {"o2"}; }, "--opponents: no opponent entry o2"},
      {"huge row", [](Viewer& v) { v.o.opponents = {"o99999999999"}; }, "--opponents: no opponent entry o99999999999"},
      {"no entry points", [](Viewer& v) { v.packs.stages.stages[0].entry_points.clear(); }, "no entry points"},
      {"no AI table", [](Viewer& v) { v.packs.core_tables.erase("tables/ai.sexp"); },
       "pack core has no tables/ai.sexp"},
  };
  for (Case& c : cases) {
    Viewer v;
    c.change(v);
    // The marker BattleData and area 5 stand for an earlier fight. Stage 0 is requested, so a
    // set-up that wrote its choice before finding the error would be noticed.
    auto before = std::make_shared<BattleData>();
    v.w->battle_data = before;
    v.w->story.area_selected = 5;
    v.o.stage = 0;
    EXPECT_FALSE(v.run()) << c.name;
    EXPECT_EQ(v.error, c.error) << c.name;
    EXPECT_EQ(v.w->battle_data, before) << c.name;
    EXPECT_EQ(v.w->story.area_selected, 5) << c.name;
    EXPECT_EQ(v.w->battle_state.live, 0) << c.name;
    EXPECT_EQ(v.printed, "") << c.name;
  }
}

TEST(ViewerFight, DummyIntroAndReach) {
  struct Case {
    float reach;
    int32_t want;
  } cases[] = {{0.5f, 32768},      {0.0f, 0},          {0.00001f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0},
               {1e30f, INT32_MAX}, {-1e30f, INT32_MIN}};
  // The reach becomes 16.16: 0.5 gives 32768, and 0.00001 is about 0.66 of a unit and rounds up to
  // 1. NaN becomes 0, and values out of range stop at the int32 limits.
  for (const Case& c : cases) {
    Viewer v;
    v.o.ai_reach = c.reach;
    ASSERT_TRUE(v.run()) << v.error;
    EXPECT_EQ(v.w->debug_weapon_reach, c.want) << c.reach;
  }
  Viewer v;
  v.o.intro = true;
  // Dummy build 1 is assembled after slot 0's build, giving two builds; -1 below means no dummy
  // and leaves one.
  v.o.dummy = 1;
  ASSERT_TRUE(v.run()) << v.error;
  EXPECT_EQ(v.w->battle_state.slots[0].scene, 1);  // the entry walk kept
  EXPECT_EQ(v.w->battle_state.slots[0].scene_arg, 0);
  ASSERT_EQ(v.w->battle_data->builds.size(), 2u);
  EXPECT_EQ(v.w->battle_data->builds[1].build_id, 1);
  Viewer n;
  n.o.dummy = -1;
  ASSERT_TRUE(n.run()) << n.error;
  EXPECT_EQ(n.w->battle_data->builds.size(), 1u);
}

TEST(ViewerFight, TurnDegreesAndNumbers) {
  // A full turn is 2^32, so 2^26 is 360 / 64 = 5.625 degrees. That is exact in binary, which is
  // why plain equality works.
  EXPECT_EQ(world_viewer_turn_degrees(1u << 26), 5.625f);
  EXPECT_EQ(world_viewer_turn_degrees(0), 0.0f);
  EXPECT_EQ(world_viewer_turn_degrees(0xFC000000u), -5.625f);  // read as signed
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", world_viewer_turn_degrees(1u << 26));
  EXPECT_STREQ(text, "5.625");
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {
      {"", 0}, {"abc", 0}, {"12x", 12}, {"-7", -7}, {"+3", 3}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  // Reading stops at the first character that is not part of the number, so "12x" is 12; with no
  // leading number the result is 0, and large values are held at the int32 limits.
  for (const Case& c : cases) EXPECT_EQ(world_viewer_number(c.text), c.want) << c.text;
}

}  // namespace viewer_fight_test
