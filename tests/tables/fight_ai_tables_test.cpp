// The AI tables and the stage's route graph on packs made in memory.
#include <gtest/gtest.h>

#include "framework/lsexp/sexp_fields.h"
#include "src/tables/ai_tables.h"
#include "src/tables/part_tables_load.h"
#include "src/world/ai/ai_route.h"
#include "tests/fixtures/fight_tables.h"
#include "tests/tables/fight_test_packs.h"
#include "tests/world/ai/ai_fight.h"

namespace fight_ai_tables_test {

struct AiLoad {
  AiTables ai;
  std::string error;
  bool ok = false;
};

AiLoad load(fight_test::FightPacks& packs) {
  AiLoad l;
  PackLibrary lib;
  packs.open(lib);
  l.ok = tables_load_ai(l.ai, lib.core, lib, 0, l.error);
  return l;
}

// The fixture's ai.sexp with one text replaced (the first occurrence).
std::string ai_with(const std::string& from, const std::string& to) {
  std::string s = fixtures::fight_ai_text();
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

TEST(FightAiTables, TheImportsRowsFillEveryTable) {
  fight_test::FightPacks packs;
  AiLoad l = load(packs);
  ASSERT_TRUE(l.ok) << l.error;
  for (int k = 0; k < 6; ++k) EXPECT_EQ(l.ai.level_timing[256][k], 18000);
  EXPECT_EQ(l.ai.search_move_weights, (std::vector<int32_t>{30, 20, 10}));  // up to the first -1
  ASSERT_EQ(l.ai.opponents.size(), 2u);
  EXPECT_EQ(l.ai.opponents[0].ai_profile, 2);
  EXPECT_EQ(l.ai.opponents[0].level, -40);
  EXPECT_EQ(l.ai.opponents[1].ai_profile, 4);  // the default profile
  EXPECT_EQ(l.ai.pilot_teams, (std::vector<int32_t>{5, -1}));
  ASSERT_EQ(l.ai.arm_weapons.size(), 2u);
  EXPECT_EQ(l.ai.arm_weapons[1].behavior, 5);
  EXPECT_EQ(l.ai.arm_weapons[1].lock_rule, 2);
  ASSERT_EQ(l.ai.routes.size(), 6u);
  const RouteNode& n = l.ai.routes[5];
  EXPECT_EQ(n.id, 5);  // the second id byte
  EXPECT_EQ(n.segments, 2);
  EXPECT_EQ(n.points.size(), 7u);
  EXPECT_EQ(n.links, (std::vector<int32_t>{0, 4}));
  // The wander search's answer is ready per node: a direct link to a node of
  // kind 0 or 1 is the first hop.
  ASSERT_EQ(l.ai.route_hops.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const std::vector<int32_t>& links = l.ai.routes[i].links;
    int32_t direct = -1;
    for (size_t p = 0; p < links.size() && direct < 0; ++p)
      if (l.ai.routes[static_cast<size_t>(links[p])].kind <= 1) direct = static_cast<int32_t>(p);
    if (direct >= 0) {
      EXPECT_EQ(l.ai.route_hops[i], direct) << i;
    }
  }
  // The level -128 row is row 0 and level 127 row 255.
  const std::string text = fixtures::fight_ai_text();
  EXPECT_NE(
      text.find("(ai_level_timing_profiles (level -128) (timers " + std::to_string(l.ai.level_timing[0][0]) + " "),
      std::string::npos);
}

TEST(FightAiTables, MissingRowsAndCellsOutOfRangeFail) {
  const std::string missing = "tables/ai.sexp: missing rows (kg_extract --only tables)";
  struct Case {
    const char* what;
    std::string ai;
    std::string error;
  };
  const Case cases[] = {
      {"11 selection rows", ai_with("(ai_selection_profiles (id 11)", "(ai_selection_profiles_x (id 11)"), missing},
      {"a selection id out of range", ai_with("(ai_selection_profiles (id 11)", "(ai_selection_profiles (id 12)"),
       missing},
      {"255 timing rows", ai_with("(ai_level_timing_profiles (level 5)", "(other (level 5)"), missing},
      {"level 128 is skipped", ai_with("(level 127)", "(level 128)"), missing},
      {"level -129 is skipped", ai_with("(level -128)", "(level -129)"), missing},
      {"weights begin with -1", ai_with("(weights 30", "(weights -1 30"), missing},
      {"a cell past the 42 transition rows",
       ai_with("(ai_selection_profiles (id 3)\n  (cells ", "(ai_selection_profiles (id 3)\n  (cells 42 "),
       "tables/ai.sexp: selection cell out of range (kg_extract --only tables)"},
      {"a negative cell",
       ai_with("(ai_selection_profiles (id 0)\n  (cells ", "(ai_selection_profiles (id 0)\n  (cells -1 "),
       "tables/ai.sexp: selection cell out of range (kg_extract --only tables)"},
  };
  for (const Case& c : cases) {
    fight_test::FightPacks packs;
    packs.core_tables["tables/ai.sexp"] = c.ai;
    AiLoad l = load(packs);
    EXPECT_FALSE(l.ok) << c.what;
    EXPECT_EQ(l.error, c.error) << c.what;
  }
}

TEST(FightAiTables, RepeatsCountTwiceAndLevelsNearTheLimitAreSkipped) {
  fight_test::FightPacks packs;
  // Two rows share id 2, so row 11 stays 0; the count still reaches 12.
  std::string ai = ai_with("(ai_selection_profiles (id 11)", "(ai_selection_profiles (id 2)");
  ai += "(ai_level_timing_profiles (level 2147483647) (timers 1 1 1 1 1 1))\n";
  packs.core_tables["tables/ai.sexp"] = ai;
  AiLoad l = load(packs);
  ASSERT_TRUE(l.ok) << l.error;
  for (int k = 0; k < 25; ++k) EXPECT_EQ(l.ai.selection_profiles[11][k], 0);
}

TEST(FightAiTables, RouteGraphFailures) {
  struct Case {
    const char* what;
    std::string nav;  // empty: no nav table
    std::string error;
  };
  const Case cases[] = {
      {"no graph table", "", "stage_0: no route graph (kg_extract --only nav, then cook)"},
      {"six points for two segments",
       "(enpt (node (id 0 0) (segments 1) (points 0 0 0 1 1 1 2 2 2 3 3 3))"
       " (node (id 0 1) (segments 2) (points 0 0 0 1 1 1 2 2 2 3 3 3 4 4 4 5 5 5)))",
       "route graph: node 1's points"},
      {"3 x segments + 1 past 32 bits", "(enpt (node (id 0 0) (segments 1431655765)))", "route graph: node 0's points"},
      {"no nodes", "(enpt (asset 1689))", "route graph: no nodes"},
  };
  for (const Case& c : cases) {
    fight_test::FightPacks packs;
    packs.stage_tables.clear();
    if (!c.nav.empty()) packs.stage_tables["nav/1690_choco_es_01_enepath.sexp"] = c.nav;
    AiLoad l = load(packs);
    EXPECT_FALSE(l.ok) << c.what;
    EXPECT_EQ(l.error, c.error) << c.what;
  }
  fight_test::FightPacks packs;
  packs.with_stage_pack = false;
  AiLoad l = load(packs);
  EXPECT_EQ(l.error, "no pack stage_0 in the plan");
  fight_test::FightPacks no_pilots;
  no_pilots.core_tables.erase("tables/pilots.sexp");
  EXPECT_EQ(load(no_pilots).error, "pack core has no tables/pilots.sexp");
}

TEST(FightAiTables, ReloadEmptiesTheNodesFirst) {
  fight_test::FightPacks packs;
  PackLibrary lib;
  packs.open(lib);
  std::vector<RouteNode> nodes(3);
  std::string error;
  ASSERT_TRUE(tables_reload_route_graphs(nodes, lib, 0, error)) << error;
  EXPECT_EQ(nodes.size(), 6u);
  ASSERT_TRUE(tables_load_route_graphs(nodes, lib, 0, error)) << error;
  EXPECT_EQ(nodes.size(), 12u);
}

// A reload for another graph must bring the wander search's hops with it:
// in the fixture's graph node 0's nearest kind 0 node is its first link, in
// this one its second. Arriving at node 0's end in wander mode then takes the
// new graph's hop, with no draw; a reload that finds no graph leaves no hops.
TEST(FightAiTables, ReloadedGraphRoutesByItsOwnHops) {
  fight_test::FightPacks packs;
  PackLibrary lib;
  packs.open(lib);
  ai_test::Fight t;
  AiTables& ai = t.data->ai;
  std::string error;
  ASSERT_TRUE(tables_load_ai(ai, lib.core, lib, 0, error)) << error;
  ASSERT_EQ(ai.route_hops[0], 0);

  fight_test::FightPacks other;
  other.stage_tables[fixtures::kFightNavFile] =
      "(enpt (asset 1689) (selectors 0) (nodes 3)"
      " (node (index 0) (id 0 0) (kind 3) (links 1 2) (segments 1) (points 0 0 0 3 0 0 6 0 0 9 0 0))"
      " (node (index 1) (id 0 1) (kind 3) (links) (segments 1) (points 20 0 0 21 0 0 22 0 0 23 0 0))"
      " (node (index 2) (id 0 2) (kind 0) (links) (segments 1) (points 40 0 0 41 0 0 42 0 0 43 0 0)))";
  PackLibrary other_lib;
  other.open(other_lib);
  ASSERT_TRUE(tables_reload_route_graphs(ai, other_lib, 0, error)) << error;
  ASSERT_EQ(ai.routes.size(), 3u);
  EXPECT_EQ(ai.route_hops, (std::vector<int32_t>{1, -1, -1}));

  AiState& s = t.ai();
  s.route_valid = 1;
  s.route_node = s.route_current = 0;
  s.route_segments = 1;
  s.route_segment = 0;
  s.route_t = 4;  // the segment's last step: the next arrival takes a link
  s.route_point = ai.routes[0].points[0];
  t.f().pos = s.route_point;
  const int32_t random = t.w->random;
  AiContext c = t.ctx();
  EXPECT_EQ(sim_ai_advance_route(c, 2, 0), 2);
  EXPECT_EQ(s.route_current, 2);
  EXPECT_EQ(t.w->random, random);

  fight_test::FightPacks none;
  none.stage_tables.clear();
  PackLibrary none_lib;
  none.open(none_lib);
  EXPECT_FALSE(tables_reload_route_graphs(ai, none_lib, 0, error));
  EXPECT_TRUE(ai.routes.empty());
  EXPECT_TRUE(ai.route_hops.empty());
}

// Given the weapon tables, the behaviours come from their rows: the same as
// the AI's own walk of the weapon tables, over rows with repeated, missing
// and unreadable behaviour keys and rows of another head.
TEST(FightAiTables, BehavioursFromTheWeaponRowsMatchTheOwnWalk) {
  fight_test::FightPacks packs;
  packs.core_tables["tables/arm_weapons.sexp"] =
      "(weapon (behavior 3) (lock_rule 1) (behavior 4))\n(weapon (lock_rule 0x10))\n(gun (behavior 2))\n"
      "(weapon (behavior x) (lock_rule))\n";
  PackLibrary lib;
  packs.open(lib);
  WeaponTables weapons;
  std::string error;
  ASSERT_TRUE(tables_load_weapon_tables(weapons, lib.core, error)) << error;
  AiTables own, given;
  ASSERT_TRUE(tables_load_ai(own, lib.core, lib, 0, error)) << error;
  ASSERT_TRUE(tables_load_ai(given, lib.core, lib, 0, error, weapons)) << error;
  auto pairs = [](const std::vector<WeaponBehaviour>& v) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const WeaponBehaviour& b : v) out.emplace_back(b.behavior, b.lock_rule);
    return out;
  };
  EXPECT_EQ(pairs(own.arm_weapons), (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {0, 16}, {0, 0}}));
  EXPECT_EQ(pairs(given.arm_weapons), pairs(own.arm_weapons));
  EXPECT_EQ(pairs(given.back_weapons), pairs(own.back_weapons));
  EXPECT_FALSE(own.back_weapons.empty());
}

// Opponent rows laid out as the tables hold them are read by index after one
// check of their nodes; against sexp_find_int key by key (0, 0, 4, 0 where a
// key is missing or its value no decimal): in order, out of order, a key
// repeated, missing or added, two values, a string or a list as the value,
// a quoted key, decimals past the short form, strings and a stray letter in
// the exact layout, and the row ending the document.
TEST(FightAiTables, OpponentRowsMatchTheKeyedLookup) {
  const char* const rows[] = {
      "(opponent (id 0) (pilot 461) (loadout 23) (ai_profile 2) (level -97))",
      "(opponent (id 1) (loadout 23) (pilot 461) (ai_profile 2) (level -97))",
      "(opponent (id 2) (pilot 1) (loadout 2) (ai_profile 3) (level 4) (pilot 9))",
      "(opponent (id 3) (pilot 1) (loadout 2) (level 4))",
      "(opponent (id 4) (pilot 1 5) (loadout 2) (ai_profile 3) (level 4))",
      "(opponent (id 5) (pilot \"7\") (loadout (2)) (ai_profile 3) (level 4))",
      "(opponent (id 6) (\"pilot\" 1) (loadout 2) (ai_profile 3) (level 4))",
      "(opponent (id 7) (pilot 1234567890) (loadout -0012) (ai_profile 0x3) (level +4))",
      "(opponent (id 8) (pilot 1) (loadout 2) (ai_profile) (level 4))",
      "(opponent (pilot 1) (loadout 2) (ai_profile 3) (level 4) (id 9))",
      "(opponent (id 11) (pilot \"7\") (loadout 12) (ai_profile \"3\") (level 4x))",
      "(opponent (id 10) (pilot 5) (loadout 6) (ai_profile 7) (level 8))",
  };
  std::string text;
  for (const char* r : rows) text += std::string(r) + "\n";
  text.pop_back();  // the last row's last node the array's last
  fight_test::FightPacks packs;
  const lsexp::SexpDocument doc = packs.set_table("tables/opponents.sexp", text);
  AiLoad l = load(packs);
  ASSERT_TRUE(l.ok) << l.error;
  ASSERT_EQ(l.ai.opponents.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const lsexp::SexpRef r = lsexp::sexp_doc_form(doc, i);
    const AiOpponentEntry& o = l.ai.opponents[i];
    EXPECT_EQ(o.pilot, lsexp::sexp_find_int(r, "pilot").value_or(0)) << rows[i];
    EXPECT_EQ(o.loadout, lsexp::sexp_find_int(r, "loadout").value_or(0)) << rows[i];
    EXPECT_EQ(o.ai_profile, lsexp::sexp_find_int(r, "ai_profile").value_or(4)) << rows[i];
    EXPECT_EQ(o.level, lsexp::sexp_find_int(r, "level").value_or(0)) << rows[i];
  }
  EXPECT_EQ(l.ai.opponents[0].level, -97);
  EXPECT_EQ(l.ai.opponents[10].ai_profile, 4);  // strings in the exact layout read as no decimal
  EXPECT_EQ(l.ai.opponents[11].ai_profile, 7);
}

}  // namespace fight_ai_tables_test
