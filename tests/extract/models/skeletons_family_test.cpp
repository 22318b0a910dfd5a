// The articulation graphs' text: each node once in pre-order, cycles and
// shared roots, weapon marks, full children lists and outside addresses.
#include <gtest/gtest.h>

#include "tests/extract/models/machine_test_util.h"
#include "tools/extract/skeletons/skeletons_family.h"

namespace skeletons_family_test {

using fixtures::MachineXbe;
using machine_tests::MachineRun;

// The three tables that hold the graphs' root addresses. A test makes a node a root by putting its
// address in one of their words, and the manifest form names the same three.
constexpr uint32_t kLegGraphs = 0x2415D0, kArmAGraphs = 0x2416B0, kArmBGraphs = 0x241628;
constexpr uint32_t kNodes = 0x200000;

// Fills one node of fourteen words, 56 bytes, so nodes set 0x40 apart don't overlap. `children` is
// the address of the child list, or 0 for none. Only the type and the list vary, so the type tells
// nodes apart in the text.
void put_node(MachineXbe& x, uint32_t a, int32_t type, uint32_t children) {
  x.put_s32(a, type);
  x.put_u32(a + 4, 0x10);
  x.put_s32(a + 8, -1);
  x.put_f32(a + 12, 0.5f);
  // Negative zero must keep its sign in the text, and 0.1f below must print as 0.100000001.
  x.put_f32(a + 16, -0.0f);
  x.put_f32(a + 20, 0.1f);
  x.put_f32(a + 24, 1);
  x.put_f32(a + 28, 2);
  x.put_f32(a + 32, 3);
  x.put_u32(a + 36, children);
  x.put_s32(a + 40, 1);
  x.put_s32(a + 44, 2);
  x.put_s32(a + 48, -3);
  x.put_s32(a + 52, 4);
}

// The text expected for a node made by put_node. Its constants mirror the values written there and
// must change with them; `children` has a space before each entry and is empty for none.
std::string node_text(uint32_t a, int32_t type, const std::string& children) {
  char head[64];
  std::snprintf(head, sizeof head, "(node 0x%x (type %d)", a, type);
  return std::string(head) +
         " (flags 0x10) (track -1)\n  (translate 0.5 -0 0.100000001) (rotate 1 2 3)\n  (matrix 1) (spheres 2) "
         "(remap -3) (f34 4)\n  (children" +
         children + "))\n";
}

TEST(SkeletonsFamily, WritesEachNodeOnceInPreOrder) {
  MachineXbe x;
  const uint32_t a = kNodes, b = kNodes + 0x40, c = kNodes + 0x80, d = kNodes + 0xC0, list = kNodes + 0x400;
  put_node(x, a, 1, list);
  put_node(x, b, 2, list + 0x40);
  put_node(x, c, 3, 0);
  put_node(x, d, 4, 0);
  // a: b, weapon, c; b: a (a cycle), d.
  x.put_u32(list, b);
  x.put_u32(list + 4, 0xFFFFFFFF);
  x.put_u32(list + 8, c);
  x.put_u32(list + 0x40, a);
  x.put_u32(list + 0x44, d);
  // The walk writes a, then b, passes over a in b's list, writes d, and returns to a's list for c.
  x.put_u32(kLegGraphs + 4, a);
  x.put_u32(kArmAGraphs, c);     // written already under a
  x.put_u32(kArmBGraphs, 0x40);  // outside every section
  MachineRun r("skeletons_order", x);
  const auto run = r.run(write_skeletons_family);
  ASSERT_TRUE(run.ok) << run.err;
  EXPECT_EQ(run.out, "skeletons: 5 nodes\n");
  EXPECT_EQ(r.file("tables/vt_graphs.sexp"),
            ";; vt_graphs: VT articulation graph nodes (vt_pose_walk 0xAA419), port frame; see\n"
            ";; tools/extract/skeletons. Roots by class are in fighter_assets.sexp.\n" +
                node_text(a, 1, " 0x200040 weapon 0x200080") + node_text(b, 2, " 0x200000 0x2000c0") +
                node_text(d, 4, "") + node_text(c, 3, "") +
                "(node 0x40 (type 0) (flags 0x0) (track 0)\n  (translate 0 0 0) (rotate 0 0 0)\n  (matrix 0) "
                "(spheres 0) (remap 0) (f34 0)\n  (children))\n");
  ASSERT_EQ(run.manifest.forms.size(), 1u);
  EXPECT_EQ(run.manifest.forms[0],
            "(table (name vt-graphs) (file \"tables/vt_graphs.sexp\") (xbe D_002415D0 0x2415d0 D_002416B0 0x2416b0 "
            "D_00241628 0x241628))");
}

TEST(SkeletonsFamily, AFullChildrenListStopsAtSixtyFour) {
  MachineXbe x;
  const uint32_t list = kNodes + 0x8000;
  put_node(x, kNodes, 0, list);
  for (uint32_t i = 0; i < 65; ++i) {
    // Child i has type i + 1, so the 65th would show as type 65. The nodes end below kNodes +
    // 0x1080, clear of the list at 0x8000.
    x.put_u32(list + 4 * i, kNodes + 0x40 * (i + 1));
    put_node(x, kNodes + 0x40 * (i + 1), static_cast<int32_t>(i + 1), 0);
  }
  x.put_u32(kLegGraphs, kNodes);
  MachineRun r("skeletons_full", x);
  const auto run = r.run(write_skeletons_family);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.out, "skeletons: 65 nodes\n");  // the root and 64 children; the 65th word is never read
  const std::string text = r.file("tables/vt_graphs.sexp");
  size_t forms = 0;
  for (size_t at = text.find("(node "); at != std::string::npos; at = text.find("(node ", at + 1)) ++forms;
  EXPECT_EQ(forms, 65u);
  EXPECT_EQ(text.find("(type 65)"), std::string::npos);
}

}  // namespace skeletons_family_test
