// The stage-props table with the tournaments' crate weights and the days.
#include <gtest/gtest.h>

#include "src/tables/stage_props_load.h"
#include "tests/tables/fight_test_packs.h"

namespace fight_stage_props_test {

// Loads the stage-props table, the tournaments' weights and the day schedule from a test pack
// through one loader, then checks the merged StageProps. Load starts from a full set of tables and
// swaps or removes the ones a test names, so a result or an error can be traced to that one
// change. The tests cover how a placement row is read, how blocks for one selector add up, how
// route addresses become indexes, and which text each failure gives. F makes 16.16 fixed-point
// numbers, cut toward zero.
constexpr int32_t F(double v) { return static_cast<int32_t>(v * 65536); }

struct Props {
  StageProps props;
  std::string error;
  bool ok = false;
};

// Maps a table name to its new text; the text "-" removes the table instead, which is how the
// missing-table cases are made. Tables not named keep the content FightPacks gives them. The pack
// is gone before the return, so StageProps must hold its own data.
Props load(const std::map<std::string, std::string>& replace) {
  fight_test::FightPacks packs;
  for (const auto& [name, text] : replace) {
    if (text == "-") {
      packs.core_tables.erase(name);
    } else {
      packs.core_tables[name] = text;
    }
  }
  PackFile core = packs.core();
  Props p;
  p.ok = tables_load_stage_props(p.props, core, p.error);
  core.destroy();
  return p;
}

// Address 0x100 appears twice, as routes 0 and 2, so lookups by address can show which one wins.
// The (other) form in the first route is no segment and is not counted.
const char kRoutes[] =
    "(route (address 0x100) (segment (1 2 3) (4 5 6) (7 8 9) (10 11 12)) (other))\n"
    "(route (address 0x200) (segment (0 0 0) (0 0 0) (0 0 0) (0 0 0)) (segment (1 1 1) (1 1 1) (1 1 1) (1 1 1)))\n"
    "(route (address 0x100))\n";

// A row laid out as the tables hold it is read by offsets, any other by a
// walk along its keys: the same keys in another order, and rows that only
// look like the layout (a key twice, a value short), read alike.
TEST(FightStageProps, PlacementInTheTablesLayoutReadsAsAnyOther) {
  const std::string laid_out =
      "(prop (model 0x10) (alt -7) (pos 1.5 -2 0.25) (rot 1.5707963 -3.14 0) (cell 017 -2 31) (shape 3.5) (gate -1))";
  const std::string reordered =
      "(prop (gate -1) (shape 3.5) (cell 017 -2 31) (rot 1.5707963 -3.14 0) (pos 1.5 -2 0.25) (alt -7) (model 0x10))";
  // Has as many keys as the layout, but a second model stands where gate belongs, so counting keys
  // is not enough to know the layout.
  const std::string twice =
      "(prop (model 5) (alt -7) (pos 1.5 -2 0.25) (rot 1.5707963 -3.14 0) (cell 017 -2 31) (shape 3) (model 6))";
  // Every key is in its layout place, but pos has two values, which moves all that follows away
  // from the fixed offsets.
  const std::string short_pos =
      "(prop (model 5) (alt -7) (pos 1.5 -2) (rot 1.5707963 -3.14 0) (cell 017 -2 31) (shape 3) (gate 2))";
  const std::string rows = laid_out + " " + reordered + " " + twice + " " + short_pos;
  Props p = load({{"tables/stage_props.sexp", std::string(kRoutes) + "(stage-props (selector 0) (placements " + rows +
                                                  "))\n"}});
  ASSERT_TRUE(p.ok) << p.error;
  const std::vector<PropPlacement>& got = p.props.selectors[0].placements;
  ASSERT_EQ(got.size(), 4u);
  // Rows 0 and 1 hold the same keys in different order and must match field by field. Model and
  // shape are compared with row 0, so those checks only show that both ways of reading agree.
  for (size_t i : {size_t{0}, size_t{1}}) {
    const PropPlacement& a = got[i];
    EXPECT_EQ(a.model, got[0].model) << i;  // read by the decimal rule, as shape
    EXPECT_EQ(a.alt, -7) << i;
    EXPECT_EQ(a.pos.x, F(1.5)) << i;
    EXPECT_EQ(a.pos.y, F(-2)) << i;
    EXPECT_EQ(a.pos.z, F(0.25)) << i;
    EXPECT_EQ(a.rot[0], 1073744870u) << i;
    EXPECT_EQ(a.rot[2], 0u) << i;
    EXPECT_EQ(a.cell[0], 15) << i;  // the C rule: octal
    EXPECT_EQ(a.cell[1], -2) << i;
    EXPECT_EQ(a.cell[2], 31) << i;
    EXPECT_EQ(a.shape, got[0].shape) << i;
    EXPECT_EQ(a.gate, -1) << i;
    EXPECT_EQ(a.rot[1], got[0].rot[1]) << i;
  }
  EXPECT_EQ(got[2].model, 5);  // the first of a key given twice
  EXPECT_EQ(got[2].gate, -1);
  EXPECT_EQ(got[2].shape, 3);
  EXPECT_EQ(got[3].pos.y, F(-2));
  // The missing third value reads 0, and the gate after it still reads its own 2.
  EXPECT_EQ(got[3].pos.z, 0);
  EXPECT_EQ(got[3].gate, 2);
}

TEST(FightStageProps, SelectorsRoutesAndResolvedAddresses) {
  const std::string props =
      std::string(kRoutes) +
      "(stage-props (selector 2) (placements (prop (pos 1.5 -2 3) (rot 1.5707963 -1.5707963 0) (cell 1 2 -3)) (junk))"
      " (types 4 (x) 5) (shapes (shape (0 0 0 1 0 0 0 0 1))))\n"
      "(stage-props (selector 2) (placements (prop (model 7) (alt 8) (shape 1) (gate 2))) (types 6))\n"
      "(stage-props (selector 8) (placements (prop (model 9))))\n(stage-props (placements (prop (model 9))))\n"
      "(stage-props (selector 0) (placements (prop (model 1))))\n"
      "(route-choice (row 3) (route 0x100) (count 2) (height 2.5))\n(route-choice (row 4) (route 0x999))\n"
      "(route-choice (row 31) (count 9))\n(route-choice (row 5) (route 0x200))\n"
      "(sky-routes (sky (route 0x200) (count 3)) (sky (count 1)) (x) (sky) (sky) (sky) (sky) (sky) (sky) (sky (route "
      "0x200) (count 7)))\n"
      "(prop-scores 1 2 3)\n(prop-scores 9)\n(ending-speeds 0.5 1)\n(crate-models 0x10)\n"
      "(craft-models (body 1 2) (hatch-b 3 4))\n(moon-points (1 2 3) (4.5 5 6))\n";
  Props p = load({{"tables/stage_props.sexp", props}});
  ASSERT_TRUE(p.ok) << p.error;
  const StageProps& s = p.props;
  // Both (selector 2) blocks add to one entry: the placements become two and the types 4, 5, 6.
  // The forms (junk) and (x) are passed over.
  const SelectorProps& sel = s.selectors[2];
  ASSERT_EQ(sel.placements.size(), 2u);
  const PropPlacement& a = sel.placements[0];
  // Keys left out of a placement read -1 for model, alt and gate, but 0 for shape.
  EXPECT_EQ(a.model, -1);
  EXPECT_EQ(a.alt, -1);
  EXPECT_EQ(a.gate, -1);
  EXPECT_EQ(a.shape, 0);
  EXPECT_EQ(a.pos.x, F(1.5));
  EXPECT_EQ(a.pos.y, F(-2));
  EXPECT_EQ(a.cell[2], -3);
  // About a quarter turn: 2^30 and the rounding of the 16.16 step.
  EXPECT_EQ(a.rot[0], 1073744870u);
  // Angles are unsigned and wrap at 2^32, so the negative quarter turn is stored as 3221222426 and
  // needs the cast to compare as a negative number.
  EXPECT_EQ(static_cast<int32_t>(a.rot[1]), -1073744870);
  EXPECT_EQ(sel.placements[1].model, 7);
  EXPECT_EQ(sel.placements[1].gate, 2);
  EXPECT_EQ(sel.types, (std::vector<int32_t>{4, 5, 6}));
  ASSERT_EQ(sel.shapes.size(), 1u);
  // The nine numbers fill triangle 0 point by point: the fourth is x of point 1 and the ninth is z
  // of point 2. Triangles without numbers stay zero.
  EXPECT_EQ(sel.shapes[0].tri[0][1].x, F(1));
  EXPECT_EQ(sel.shapes[0].tri[0][2].z, F(1));
  EXPECT_EQ(sel.shapes[0].tri[11][0].x, 0);
  EXPECT_EQ(s.selectors[0].placements.size(), 1u);  // (selector 8) and none change nothing

  ASSERT_EQ(s.routes.size(), 3u);  // both 0x100 routes stay
  EXPECT_EQ(s.routes[0].size(), 1u);
  EXPECT_EQ(s.routes[0][0].p[3].z, F(12));
  EXPECT_EQ(s.routes[1].size(), 2u);
  EXPECT_EQ(s.route_choices[3].route, 2);  // the later 0x100 takes the address over
  EXPECT_EQ(s.route_choices[3].count, 2);
  EXPECT_EQ(s.route_choices[3].height, F(2.5));
  // An unknown address gives the same index as the first route, so the index alone does not tell
  // the two apart.
  EXPECT_EQ(s.route_choices[4].route, 0);  // no route has 0x999
  EXPECT_EQ(s.route_choices[5].route, 1);
  EXPECT_EQ(s.sky_routes[0], 1);
  EXPECT_EQ(s.sky_route_counts[0], 3);
  EXPECT_EQ(s.sky_routes[1], 0);
  EXPECT_EQ(s.sky_route_counts[1], 1);
  // The slots fill in the order of the (sky ...) forms: two with a count, then six empty ones,
  // which makes eight.
  EXPECT_EQ(s.sky_route_counts[7], 0);  // the ninth (sky ...) is ignored
  EXPECT_EQ(s.prop_scores[0], 9);       // a later block writes all its values again
  EXPECT_EQ(s.prop_scores[1], 0);
  EXPECT_EQ(s.ending_speeds[1], F(1));
  EXPECT_EQ(s.crate_models[0], 16);
  EXPECT_EQ(s.craft_body_models[1], 2);
  EXPECT_EQ(s.craft_hatch_b_models[0], 3);
  EXPECT_EQ(s.moon_points[1][0], 4.5f);
  EXPECT_EQ(s.moon_points[2][0], 0.0f);
}

TEST(FightStageProps, TournamentWeightsAndDays) {
  Props p = load({{"tables/tournaments.sexp",
                   "(tournament (id 12) (pickup_weights (a 1) (b 0.5)))\n(tournament (id 40))\n(tournament)\n"
                   "(tournament (id -3))\n(tournament (id 2000000000))\n(tournament (id 65536))\n"}});
  ASSERT_TRUE(p.ok) << p.error;
  // Rows are indexed by id, so the highest accepted id, 40, gives 41 rows. Ids in between that no
  // tournament has, such as 20, hold zero weights.
  ASSERT_EQ(p.props.pickup_weights.size(), 41u);  // ids above 65,535 are skipped
  EXPECT_EQ(p.props.pickup_weights[12].w[1], F(0.5));
  EXPECT_EQ(p.props.pickup_weights[12].w[2], 0);
  EXPECT_EQ(p.props.pickup_weights[20].w[0], 0);
  // Only the tournaments were replaced here, so these two rows come from the schedule FightPacks
  // supplies.
  ASSERT_EQ(p.props.day_rows.size(), 2u);

  std::string days;
  for (int d = 0; d < 60; ++d)
    days += "(day (tournament " + std::to_string(d) + " " + std::to_string(100 + d) + " " + std::to_string(200 + d) +
            "))\n";
  Props q = load({{"tables/day_schedule.sexp", days}});
  ASSERT_TRUE(q.ok) << q.error;
  // Day 61 wraps round the 60 rows to row 1, whose values are 1, 101 and 201; the first argument 4
  // picks the last of them.
  EXPECT_EQ(tables_day_tournament(q.props, 4, 61), 201);  // value 2 of day row 1
  EXPECT_EQ(tables_day_tournament(q.props, 1, 59), 59);
  // Row 3 holds 3, 103 and 203, so this 6 is none of its values: it is the fallback, the same
  // number an empty table gives below.
  EXPECT_EQ(tables_day_tournament(q.props, 7, 3), 6);
  EXPECT_EQ(q.props.day_rows[5].tournament[3], 0);
  StageProps empty;
  EXPECT_EQ(tables_day_tournament(empty, 0, 0), 6);
}

TEST(FightStageProps, FailureTexts) {
  struct Case {
    const char* table;
    std::string text;
    std::string error;
  };
  // Each case spoils one table and leaves the others good. The third has routes and a prop under
  // selector 3 yet still fails, while the tests that load have props under selector 0; the fourth
  // has that prop but no route. A tournament without an id, or with id 70000, does not count as
  // one.
  const Case cases[] = {
      {"tables/stage_props.sexp", "-", "pack core has no tables/stage_props.sexp (kg_extract --only stage-props)"},
      {"tables/stage_props.sexp", "(route", "can't parse tables/stage_props.sexp (kg_extract --only stage-props)"},
      {"tables/stage_props.sexp", std::string(kRoutes) + "(stage-props (selector 3) (placements (prop (model 1))))\n",
       "stage_props.sexp has no routes or props"},
      {"tables/stage_props.sexp", "(stage-props (selector 0) (placements (prop (model 1))))\n",
       "stage_props.sexp has no routes or props"},
      {"tables/tournaments.sexp", "-", "pack core has no tables/tournaments.sexp"},
      {"tables/tournaments.sexp", "(tournament (name x))\n(tournament (id 70000))\n",
       "tournaments.sexp has no tournaments (kg_extract --only tables)"},
      {"tables/day_schedule.sexp", "-", "pack core has no tables/day_schedule.sexp"},
  };
  for (const Case& c : cases) {
    Props p = load({{c.table, c.text}});
    EXPECT_FALSE(p.ok) << c.error;
    EXPECT_EQ(p.error, c.error);
  }
}

TEST(FightStageProps, TheImportsTableLoads) {
  // With nothing replaced, this reads the tables just as FightPacks supplies them, so it checks
  // that data as well as the loader.
  Props p = load({});
  ASSERT_TRUE(p.ok) << p.error;
  for (int s = 0; s < 8; ++s) EXPECT_FALSE(p.props.selectors[s].placements.empty()) << s;
  EXPECT_EQ(p.props.routes.size(), 39u);  // the 31 route-choice rows and 8 sky rows name one each
}

}  // namespace fight_stage_props_test
