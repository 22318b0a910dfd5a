// The nav family over small archives: the file's text with its points,
// links and selectors, the refusals (the spline sum that used to wrap among
// them), the stop and the threaded run against one thread.
#include "tools/extract/nav/nav_family.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/extract/world/world_test_util.h"

namespace {

using fixtures::EnptNode;
using fixtures::WorldAsset;

// Selectors 2 and 3 name asset 1, the others asset 900.
std::vector<uint8_t> selector_xbe() {
  fixtures::TableXbe xbe;
  // Asset 900 is in no test's list, so those six selectors reach no output: a graph at index 1
  // prints "(selectors 2 3)" and one at index 0 prints an empty list.
  for (uint32_t s = 0; s < 8; ++s) xbe.put_u32(NAV_SELECTOR_TABLE_ADDRESS + 4 * s, s == 2 || s == 3 ? 1 : 900);
  return xbe.build();
}

// An empty `after` runs the family without a hook; the stop test passes one to raise the stop flag
// partway through the assets.
FamilyRun run_nav(WorldRun& w, int32_t workers, std::function<void(int32_t)> after = {}) {
  return w.run([&](const ExtractSource& s, ExtractOutput& o, FamilyManifest& m) {
    return write_nav_family_on(s, o, m, workers, after);
  });
}

TEST(NavFamily, WritesNodesLinksPointsAndSelectors) {
  std::vector<EnptNode> nodes(3);
  nodes[0].id[0] = 7, nodes[0].id[1] = 9, nodes[0].kind = 2;
  nodes[0].links = {1, 1};
  // Two segments: 7 points, z 0, -0, 4 and the rest.
  nodes[0].points = {1, 2, 0, 3, 4, -0.0f, 5, 6, 4, -0.0f, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18.5f};
  nodes[1].points = {1, 1, 1};  // no segment: one point
  // This link and these points must not show up in the output: table entry 2 is redirected below,
  // so node 2's own record is no longer reached.
  nodes[2].links = {0};
  nodes[2].points = {0, 0, 0};
  std::vector<uint8_t> graph = fixtures::enpt_bytes(nodes);
  // Node 2's table entry repeats node 1's record: links to it name node 2.
  const uint32_t shared = fixtures::enpt_record_offset(nodes, 1);
  // The node table starts at byte 12 with four bytes an entry, so entry 2 lies at 12 + 8 = 20. Two
  // entries now hold one offset, and node 0's two links to node 1 come out as "(links 2 2)", the
  // higher index.
  std::memcpy(graph.data() + 12 + 8, &shared, 4);
  // An asset of another kind takes index 0, which puts the graph at index 1, the number that
  // selectors 2 and 3 and the file name 0001 rely on.
  WorldRun w("extract_world_nav", selector_xbe(), {{0, {1}}, {ASSET_KIND_ROUTE_GRAPH, graph}});
  const FamilyRun r = run_nav(w, 1);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "nav: 1 graphs\n");
  // z is negated but a zero of either sign prints as 0, so the stored 0, -0 and 4 become 0, 0 and
  // -4, while an x of -0 stays -0. Points go three to a line.
  EXPECT_EQ(read_text(w.out.path("nav/0001_world.sexp")),
            ";; ENPT route graph 1 (world+0x1), see tools/extract/nav.h\n"
            ";; node: table index, the id bytes (+0, +1), kind (+2), links as node indices,\n"
            ";; the spline's segment count and its points (start, then control, control, end a\n"
            ";; segment), port frame\n"
            "(enpt (asset 1) (selectors 2 3) (nodes 3)\n"
            "  (node (index 0) (id 7 9) (kind 2)\n"
            "    (links 2 2)\n"
            "    (segments 2)\n"
            "    (points\n"
            "      1 2 0  3 4 0  5 6 -4\n"
            "      -0 8 -9  10 11 -12  13 14 -15\n"
            "      16 17 -18.5))\n"
            "  (node (index 1) (id 0 0) (kind 0)\n"
            "    (links)\n"
            "    (segments 0)\n"
            "    (points\n"
            "      1 1 -1))\n"
            "  (node (index 2) (id 0 0) (kind 0)\n"
            "    (links)\n"
            "    (segments 0)\n"
            "    (points\n"
            "      1 1 -1)))\n");
  ASSERT_EQ(r.manifest.forms.size(), 1u);
  EXPECT_EQ(r.manifest.forms[0],
            "(nav-graph (asset 1) (source \"world+0x1\") (nodes 3) (selectors 2 3) (file \"nav/0001_world.sexp\"))");
}

TEST(NavFamily, RefusesGraphsThatRunPastTheirBytes) {
  const std::vector<EnptNode> nodes = fixtures::sample_enpt_nodes(2, 1, 5);
  const std::vector<uint8_t> sound = fixtures::enpt_bytes(nodes);
  const uint32_t record1 = fixtures::enpt_record_offset(nodes, 1);
  // A record has a 12-byte head and then its links. Node 1 has two links of four bytes, so its
  // segment count sits 20 bytes in.
  const uint32_t spline1 = record1 + 12 + 4 * 2;
  // Each call starts again from the sound bytes, so a case differs from a good graph in one word
  // only.
  auto with = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = sound;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  // Node 1's points end the file, so one byte less leaves the last coordinate incomplete.
  std::vector<uint8_t> cut = sound;
  cut.pop_back();
  std::vector<uint8_t> many_links = sound;
  // Byte 3 of a record is its link count; 200 links would need 800 bytes, more than the file has
  // left.
  many_links[record1 + 3] = 200;
  std::vector<uint8_t> empty = sound;
  empty[0x0B] = 0;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* line;
  };
  // The spline head case points at size - 3, where only three bytes remain for a four-byte segment
  // count, so the record is refused before its points are measured.
  const Case cases[] = {
      {"other magic", with(0, 0x4B4F4F42), "nav: asset 0: no ENPT magic\n"},
      {"too short", {'E', 'N', 'P', 'T'}, "nav: asset 0: no ENPT magic\n"},
      {"links past the end", many_links, "nav: asset 0: node 1 runs past the file\n"},
      {"spline head past the end", with(record1 + 8, static_cast<uint32_t>(sound.size() - 3)),
       "nav: asset 0: node 1 runs past the file\n"},
      {"spline one byte short", cut, "nav: asset 0: node 1's spline runs past the file\n"},
      // 36 times this count is 8 modulo 2^32: a 32-bit sum would fit.
      {"wrapping segment count", with(spline1, 0x71C71C72), "nav: asset 0: node 1's spline runs past the file\n"},
      {"link to a spline", with(record1 + 12, spline1), "nav: asset 0: node 1 links to no node\n"},
      {"no nodes", empty, "nav: asset 0: \n"},
  };
  // A refused graph doesn't fail the run: ok stays true, the reason goes to err, and neither a
  // form nor the output folder appears.
  for (const Case& c : cases) {
    WorldRun w("extract_world_nav_refused", selector_xbe(), {{ASSET_KIND_ROUTE_GRAPH, c.bytes}});
    const FamilyRun r = run_nav(w, 1);
    EXPECT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.err, c.line) << c.what;
    EXPECT_EQ(r.out, "nav: 0 graphs\n") << c.what;
    EXPECT_TRUE(r.manifest.forms.empty()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(w.out.path("nav"))) << c.what;
  }
  // The unedited bytes must pass, which ties each refusal above to its own edit and not to the
  // shared graph.
  WorldRun exact("extract_world_nav_exact", selector_xbe(), {{ASSET_KIND_ROUTE_GRAPH, sound}});
  const FamilyRun r = run_nav(exact, 1);
  EXPECT_EQ(r.out, "nav: 1 graphs\n") << r.err;
  EXPECT_NE(read_text(exact.out.path("nav/0000_world.sexp")).find("(selectors) (nodes 2)"), std::string::npos);
}

TEST(NavFamily, StopCountsAndWorkersWriteWhatOneThreadWrites) {
  std::vector<WorldAsset> assets;
  for (int32_t k = 0; k < 12; ++k) {
    assets.push_back({ASSET_KIND_ROUTE_GRAPH, fixtures::enpt_bytes(fixtures::sample_enpt_nodes(3 + k, 2, k))});
    // k = 0, 5 and 10 each add a four-byte asset that is refused, making 15 assets, 12 of them
    // good, with bad ones between good ones.
    if (k % 5 == 0) assets.push_back({ASSET_KIND_ROUTE_GRAPH, {'E', 'N', 'P', 'T'}});
  }
  WorldRun one("extract_world_nav_one", selector_xbe(), assets);
  WorldRun many("extract_world_nav_many", selector_xbe(), assets);
  const FamilyRun a = run_nav(one, 1);
  const FamilyRun b = run_nav(many, 4);
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.out, "nav: 12 graphs\n");
  EXPECT_EQ(a.out, b.out);
  // The three refusal lines must match in order too, whichever worker met them first.
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(a.manifest.forms, b.manifest.forms);
  EXPECT_EQ(tree(one.out.root), tree(many.out.root));

  WorldRun stopped("extract_world_nav_stop", selector_xbe(), assets);
  int32_t taken = 0;
  // The third asset taken raises the stop. The assets begin good, refused, good, so two graphs are
  // written, while `asked` still gives all 15. A stopped run counts as ok.
  const FamilyRun s = run_nav(stopped, 1, [&](int32_t) {
    if (++taken == 3) stopped.progress.stop = true;
  });
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.asked, 15);
  EXPECT_EQ(s.out, "nav: 2 graphs\n");
}

}  // namespace
