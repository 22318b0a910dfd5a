// The stage-props family over a synthetic executable: placements and their
// end, the port frame's zeros, cell z, the route map's order and counts,
// the 130-line random table, and the failed writes.
#include <gtest/gtest.h>

#include "tests/extract/world/world_test_util.h"
#include "tools/extract/world/world_families.h"

namespace {

constexpr uint32_t ROWS = 0x1C0000;     // selector 0's placements
constexpr uint32_t FULL = 0x1C1000;     // selector 1's: 101 rows without an end
constexpr uint32_t ROUTE_A = 0x200000;  // a route two choice rows name
// The top bit is set, so this address sorts after ROUTE_A only when addresses are compared as
// unsigned.
constexpr uint32_t ROUTE_B = 0x80000000;

fixtures::TableXbe props_xbe() {
  fixtures::TableXbe xbe;
  // The table at 0x22E550 holds one address for each of the eight selectors.
  xbe.put_u32(0x22E550, ROWS);
  xbe.put_u32(ROWS, 7);
  xbe.put_u32(ROWS + 4, -1);
  // The signs test each axis: pos z and rot y are negated, so -0 prints as 0 and 1.5 as -1.5,
  // while pos x and rot z keep their stored -0.
  xbe.put_f32(ROWS + 8, -0.0f);   // pos x
  xbe.put_f32(ROWS + 12, 2.5f);   // pos y
  xbe.put_f32(ROWS + 16, -0.0f);  // pos z
  xbe.put_f32(ROWS + 20, 0.0f);   // rot x
  xbe.put_f32(ROWS + 24, 1.5f);   // rot y
  xbe.put_f32(ROWS + 28, -0.0f);  // rot z as stored
  xbe.put_u32(ROWS + 32, 1);
  xbe.put_u32(ROWS + 36, 2);
  // The cell's z changes sign as well, so 5 prints as -5.
  xbe.put_u32(ROWS + 40, 5);
  xbe.put_u32(ROWS + 52, 0xFFFFFFFF);  // the end
  xbe.put_u32(0x22E550 + 4, FULL);
  // None of these 101 rows is an end marker, and 100 are expected in the output, so the reader's
  // own limit has to stop it.
  for (uint32_t r = 0; r <= 100; ++r) xbe.put_u32(FULL + 52 * r, 9);
  xbe.put_u32(0x22E550 + 8, ROWS + 52);  // selector 2 starts at the end row
  for (uint32_t s = 3; s < 8; ++s) xbe.put_u32(0x22E550 + 4 * s, ROWS + 52);
  // Choice rows 0 and 1 name route A with counts 2 and 5; row 2 route B
  // with -3; the other rows and the sky routes name 0.
  xbe.put_u32(0x21C2E8, ROUTE_A);
  // Choice rows are 28 bytes, with the route's address and then its count. A route gets one
  // segment more than its highest count: 2 and 5 give six for route A, and -3 still gives one for
  // route B.
  xbe.put_u32(0x21C2E8 + 4, 2);
  xbe.put_u32(0x21C2E8 + 28, ROUTE_A);
  xbe.put_u32(0x21C2E8 + 28 + 4, 5);
  xbe.put_u32(0x21C2E8 + 56, ROUTE_B);
  xbe.put_u32(0x21C2E8 + 56 + 4, static_cast<uint32_t>(-3));
  xbe.put_f32(ROUTE_A + 8, 3.0f);  // segment 0's first point z
  // The 2047 values are multiples of 7 and stay below the modulus, so the last one is 2046 * 7 =
  // 14322, the number that closes the file.
  for (uint32_t i = 0; i < 0x7FF; ++i) xbe.put_u32(0x201578 + 4 * i, i * 7 % 32768);
  return xbe;
}

FamilyRun run_props(WorldRun& w) { return w.run(write_stage_props_family); }

TEST(StagePropsFamily, PlacementsRoutesAndTheRandomTable) {
  WorldRun w("extract_world_props", props_xbe().build());
  const FamilyRun r = run_props(w);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "stage-props: 8 selectors, 3 routes, rand table\n");
  const std::string text = read_text(w.out.path("tables/stage_props.sexp"));
  EXPECT_NE(text.find("  (placements  ; D_0022E550 rows: model alt pos rot cell shape gate\n"
                      "    (prop (model 7) (alt -1) (pos -0 2.5 0) (rot 0 -1.5 -0) (cell 1 2 -5) (shape 0) (gate 0))\n"
                      "  )\n"),
            std::string::npos)
      << text.substr(0, 2000);
  EXPECT_NE(
      text.find("(stage-props (selector 2)\n  (placements  ; D_0022E550 rows: model alt pos rot cell shape gate\n  )\n"
                "  (types 0 0 0 0 0 0 0 0 0 0 0 0)  ; D_0022E700\n"),
      std::string::npos);
  const size_t one = text.find("(stage-props (selector 1)"), two = text.find("(stage-props (selector 2)");
  size_t props = 0;
  // Selector 1's text ends where selector 2's begins. A failed find gives npos, the largest
  // size_t, so the loop also ends when no match is left.
  for (size_t at = text.find("(prop (model 9)", one); at < two; at = text.find("(prop (model 9)", at + 1)) ++props;
  EXPECT_EQ(props, 100u);
  EXPECT_NE(text.find("    (shape\n      (0 0 0 0 0 0 0 0 0)\n"), std::string::npos);
  EXPECT_NE(text.find("      (0 0 0 0 0 0 0 0 0))\n  ))\n(stage-props (selector 1)"), std::string::npos);
  // Routes in unsigned order: 0, A with six segments, B with one.
  const size_t zero = text.find("(route (address 0x0)\n"), a = text.find("(route (address 0x200000)\n"),
               b = text.find("(route (address 0x80000000)\n");
  // A missing first or second route gives npos and breaks the ascending chain; only the last one
  // needs its own check.
  ASSERT_TRUE(zero < a && a < b && b != std::string::npos);
  const std::string route_a = text.substr(a, b - a);
  // One line for the address and one for each of the six segments.
  EXPECT_EQ(std::count(route_a.begin(), route_a.end(), '\n'), 7);
  EXPECT_NE(route_a.find("    (segment (0 0 -3) (0 0 0) (0 0 0) (0 0 0))\n"), std::string::npos);
  EXPECT_TRUE(route_a.ends_with("(0 0 0)))\n"));
  EXPECT_NE(text.find("(route (address 0x80000000)\n    (segment (0 0 0) (0 0 0) (0 0 0) (0 0 0)))\n(route-counts"),
            std::string::npos);
  // The count prints as stored, -3, although the route above got a segment.
  EXPECT_NE(text.find("(route-choice (row 2) (route 0x80000000) (count -3) (ingress 0) (release-start 0) "
                      "(release-end 0) (height 0))\n"),
            std::string::npos);
  EXPECT_TRUE(
      text.ends_with("(moon-textures 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0)  ; "
                     "D_002212D8, by day % 30\n"));

  const std::string rand = read_text(w.out.path("tables/rand_table.sexp"));
  // Two opening lines and 128 lines of values: 2047 at sixteen a line fill 127 lines and leave 15
  // for the last.
  EXPECT_EQ(std::count(rand.begin(), rand.end(), '\n'), 130);
  EXPECT_TRUE(
      rand.starts_with(";; rand_table 0x201578: the 0x7FF values rand_table_next 0x44685 steps through "
                       "(docs/port/architecture.md, \"Randomness\")\n(rand-table\n  0 7 14 "));
  EXPECT_TRUE(rand.ends_with(" 14322)\n"));
  ASSERT_EQ(r.manifest.forms.size(), 2u);
  EXPECT_EQ(r.manifest.forms[0],
            "(table (name stage-props) (file \"tables/stage_props.sexp\") (xbe D_0022E550 0x22e550 "
            "stage_route_choices 0x21c2e8))");
  EXPECT_EQ(r.manifest.forms[1],
            "(table (name rand-table) (file \"tables/rand_table.sexp\") (xbe rand_table 0x201578))");
}

TEST(StagePropsFamily, OneRouteWhenEveryRowNamesTheSameAndFailedWritesAddNoForm) {
  fixtures::TableXbe xbe;
  WorldRun same("extract_world_props_same", xbe.build());
  // In an all-zero executable every choice row and sky route names address 0, and the duplicates
  // collapse into one route.
  EXPECT_EQ(run_props(same).out, "stage-props: 8 selectors, 1 routes, rand table\n");

  WorldRun first("extract_world_props_first", xbe.build());
  // A plain file named "tables" stops the folder from being made, so the first write fails.
  first.out.write("tables", "a file where the folder goes");
  const FamilyRun a = run_props(first);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.err, "stage-props: can't write tables/stage_props.sexp\n");
  EXPECT_TRUE(a.manifest.forms.empty());

  WorldRun second("extract_world_props_second", xbe.build());
  std::filesystem::create_directories(second.out.path("tables/rand_table.sexp"));
  const FamilyRun b = run_props(second);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.err, "stage-props: can't write tables/rand_table.sexp\n");
  // The first table is on disk by now, yet its form is missing too: this family adds its forms
  // only once both writes have succeeded.
  EXPECT_TRUE(b.manifest.forms.empty());
  EXPECT_TRUE(std::filesystem::exists(second.out.path("tables/stage_props.sexp")));
  EXPECT_EQ(b.out, "");
}

}  // namespace
