// The fight fixtures' route graph and ending texts are the families' bytes:
// the same values put into an asset and an executable come back as the
// fixtures write them.
#include <gtest/gtest.h>

#include "tests/extract/world/world_test_util.h"
#include "tests/fixtures/ai_table.h"
#include "tests/fixtures/fight_tables.h"
#include "tools/extract/nav/nav_family.h"
#include "tools/extract/world/world_families.h"

namespace {

// Draws a whole number between four times the limits and divides it by 4, so a draw of 13 gives
// 3.25. Quarters of this size are exact in a float, so storing them in the executable or negating
// them loses nothing. The table, row and column must be those the fixture's text draws with.
float quarter(uint32_t table, uint32_t row, uint32_t col, int32_t lo, int32_t hi) {
  return static_cast<float>(fixtures::fight_seeded(table, row, col, lo * 4, hi * 4) / 4.0);
}

// fight_nav_text's graph as the console holds it (z negated back).
std::vector<fixtures::EnptNode> fight_nav_nodes(int count) {
  static const int kinds[7] = {3, 0, 2, 5, 7, 4, 1};
  std::vector<fixtures::EnptNode> nodes(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    fixtures::EnptNode& n = nodes[static_cast<size_t>(i)];
    // Node 4 is given id 104, so a writer that put a node's index in place of its stored id would
    // be caught.
    const int id = i == 4 ? 104 : i;
    // The id is stored high byte first: 104 becomes 0 and 104.
    n.id[0] = static_cast<uint8_t>(id / 256), n.id[1] = static_cast<uint8_t>(id % 256);
    n.kind = static_cast<uint8_t>(kinds[i % 7]);
    // The nodes form a ring, each linked to the next and the one before: of 24, node 0 links to 1
    // and 23. Node 3 is left without links to cover the empty list.
    if (i != 3) n.links = {(i + 1) % count, (i + count - 1) % count};
    const int segments = 1 + i % 2;
    // One segment takes 4 points and two take 7. Each point uses three columns of draws, so point
    // 2 takes columns 6, 7 and 8.
    for (uint32_t p = 0; p < static_cast<uint32_t>(3 * segments + 1); ++p) {
      const uint32_t row = static_cast<uint32_t>(i), col = 3 * p;
      n.points.push_back(quarter(71, row, col, -200, 200));
      n.points.push_back(quarter(71, row, col + 1, 0, 40));
      n.points.push_back(-quarter(71, row, col + 2, -200, 200));
    }
  }
  return nodes;
}

// Without a newline, find gives npos, and adding 1 wraps it to 0, so the whole text comes back.
std::string after_first_line(const std::string& text) { return text.substr(text.find('\n') + 1); }

TEST(FixtureAgreement, FightRouteGraphIsTheNavFamilysText) {
  for (const char* selectors : {"0 4", ""}) {
    // The graph has to be asset 1689, as the id is part of the file's name, so 1689 default assets
    // come before it.
    std::vector<fixtures::WorldAsset> assets(1690);
    assets[1689] = {ASSET_KIND_ROUTE_GRAPH, fixtures::enpt_bytes(fight_nav_nodes(24))};
    fixtures::TableXbe xbe;
    // For "0 4", selectors 0 and 4 hold 1689 and the other six hold 0.
    for (uint32_t s = 0; s < 8; ++s)
      xbe.put_u32(NAV_SELECTOR_TABLE_ADDRESS + 4 * s, *selectors && (s == 0 || s == 4) ? 1689 : 0);
    WorldRun w("extract_world_fixture_nav", xbe.build(), assets);
    const FamilyRun r = w.run(
        [](const ExtractSource& s, ExtractOutput& o, FamilyManifest& m) { return write_nav_family_on(s, o, m, 1); });
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(after_first_line(read_text(w.out.path("nav/1689_world.sexp"))),
              after_first_line(fixtures::fight_nav_text(24, selectors)));
  }
}

TEST(FixtureAgreement, FightEndingIsTheScenesFamilysText) {
  fixtures::TableXbe xbe;
  for (uint32_t k = 0; k < 11; ++k) {
    const uint32_t r = 0x242E90 + 52 * k;
    xbe.put_f32(r, quarter(30, k, 0, 30, 600));
    xbe.put_f32(r + 4, quarter(30, k, 1, 0, 30));
    xbe.put_f32(r + 8, quarter(30, k, 2, 0, 600));
    xbe.put_f32(r + 12, quarter(30, k, 3, -1, 300));
    xbe.put_u32(r + 16, static_cast<uint32_t>(fixtures::fight_seeded(30, k, 4, -1, 30)));
    for (uint32_t v = 0; v < 5; ++v)
      xbe.put_u32(r + 20 + 4 * v, static_cast<uint32_t>(fixtures::fight_seeded(31, k, v, -1, 90)));
    xbe.put_u8(r + 40, static_cast<uint8_t>(fixtures::fight_seeded(31, k, 5, 0, 90)));
    xbe.put_u8(r + 41, static_cast<uint8_t>(fixtures::fight_seeded(31, k, 6, 0, 90)));
    // Rows 0, 3, 6 and 9 hold a null address; each other row gets one of its own, such as 0x1F0020
    // for row 1.
    xbe.put_u32(r + 44, k % 3 == 0 ? 0 : 0x1F0000 + 0x20 * k);
    xbe.put_f32(r + 48, quarter(30, k, 5, 0, 200));
  }
  for (uint32_t k = 0; k < 12; ++k)
    xbe.put_u32(0x1B5B14 + 4 * k, static_cast<uint32_t>(fixtures::fight_seeded(32, 0, k, 0, 900)));
  // The -1 follows directly on the twelve words, at byte 48; they are drawn from 0 up.
  xbe.put_u32(0x1B5B14 + 48, static_cast<uint32_t>(-1));
  for (uint32_t k = 0; k < 7; ++k) xbe.put_f32(0x21C66C + 4 * k, quarter(33, 0, k, 0, 40));
  WorldRun w("extract_world_fixture_ending", xbe.build());
  const FamilyRun r = w.run(write_scenes_family);
  ASSERT_TRUE(r.ok) << r.err;
  // Here the first line is compared as well, unlike in the route graph's test.
  EXPECT_EQ(read_text(w.out.path("tables/scene_ending.sexp")), fixtures::fight_scene_ending_text());
}

}  // namespace
