// The collision family over small archives: the file's bytes against the
// fixture's text and the cook's reader, the empty lists, the refusals (the
// size sum that used to wrap among them), the stop and the selection, a
// failed write and the threaded run against one thread.
#include "tools/extract/collision/collision_family.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "src/cook/plan/plan_readers.h"
#include "tests/extract/world/world_test_util.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/world_assets.h"

namespace {

using fixtures::WorldAsset;

// The top and bottom bits are both set, so a word read or printed as signed would not come out as
// 0x80000001.
constexpr uint32_t SURFACE_WORD = 0x80000001;

std::vector<uint8_t> surface_xbe() {
  fixtures::TableXbe xbe;
  // Apart from word 10 each word holds its own index, so a shifted or swapped word shows up in the
  // text.
  for (int w = 0; w < COLLISION_SURFACE_WORDS; ++w)
    xbe.put_u32(COLLISION_SURFACE_BITS_ADDRESS + 4 * w, w == 10 ? SURFACE_WORD : static_cast<uint32_t>(w));
  return xbe.build();
}

// The words surface_xbe holds, as the grid's file shows them.
void set_surface_bits(CollisionGrid& grid) {
  for (int w = 0; w < COLLISION_SURFACE_WORDS; ++w) grid.surface_bits[w] = w == 10 ? SURFACE_WORD : w;
}

// Runs the family with a given number of workers. The selection goes into the output before the
// write begins, and an empty one leaves every grid in. The after callback is handed through to the
// family; the stop test uses it to act between grids.
FamilyRun run_collision(WorldRun& w, int32_t workers, std::vector<int32_t> only = {},
                        std::function<void(int32_t)> after = {}) {
  return w.run([&](const ExtractSource& s, ExtractOutput& o, FamilyManifest& m) {
    o.only_assets = only;
    return write_collision_family_on(s, o, m, workers, after);
  });
}

TEST(CollisionFamily, WritesTheGridAsTheFixtureAndTheCookReadIt) {
  // Asset 1 with three triangles; the manifest form and the grid read back must both show these
  // numbers.
  CollisionGrid grid = fixtures::sample_collision_grid(1, 3, 7);
  grid.triangles[0].corners[0][2] = 0.0f;   // port z 0 from a console 0
  grid.triangles[0].corners[1][2] = -0.0f;  // and from a console -0
  grid.triangles[0].corners[2][2] = -2.5f;  // console 2.5
  grid.triangles[0].corners[0][0] = -0.0f;  // x keeps its sign
  // The centre isn't turned into the port's frame as the corners are: 2.5 must print as 2.5, where
  // a corner's console 2.5 becomes -2.5.
  grid.centre_original[2] = 2.5f;           // the centre's z as stored
  set_surface_bits(grid);
  // The two bytes of asset 0 push the grid to offset 2 of the archive, which is where the source
  // "world+0x2" comes from.
  WorldRun w("extract_world_collision", surface_xbe(),
             {{0, {1, 2}}, {ASSET_KIND_COLLISION, fixtures::collision_asset_bytes(grid)}});
  const FamilyRun r = run_collision(w, 1);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "collision: 1 grids\n");
  const std::string text = read_text(w.out.path("collision/0001_world.sexp"));
  EXPECT_EQ(text, fixtures::collision_text(grid, "world+0x2"));
  // A line that opens with -0 is a corner whose x kept its sign; only z has its negative zero made
  // plain.
  EXPECT_NE(text.find("\n    (-0 "), std::string::npos);
  EXPECT_NE(text.find(" 0 "), std::string::npos);
  EXPECT_NE(text.find(" 2.5)  ; the grid's own frame"), std::string::npos);
  EXPECT_NE(text.find(" 0x80000001)  ; collision_surface_bits"), std::string::npos);
  const size_t cells = text.find("  (cells");
  const size_t refs = text.find("  (refs");
  // 32 * 4 * 32 cells are 4096 numbers, and at 32 a line they fill 128 lines.
  EXPECT_EQ(std::count(text.begin() + cells, text.begin() + refs, '\n'), 129);  // head line and 128 lines of 32
  ASSERT_EQ(r.manifest.forms.size(), 1u);
  EXPECT_EQ(r.manifest.forms[0],
            "(collision-grid (asset 1) (source \"world+0x2\") (triangles 3) (floor 1) "
            "(file \"collision/0001_world.sexp\"))");

  CollisionGrid back;
  std::string error;
  ASSERT_TRUE(pack_cook_read_collision_sexp(w.out.path("collision/0001_world.sexp"), back, error)) << error;
  EXPECT_EQ(back.asset, 1);
  ASSERT_EQ(back.triangles.size(), 3u);
  // The reader takes the z as the file has it, in the port's frame, and doesn't negate it again.
  EXPECT_EQ(back.triangles[0].corners[2][2], -2.5f);
  EXPECT_EQ(back.refs, grid.refs);
  EXPECT_EQ(back.cells, grid.cells);
  EXPECT_EQ(back.floor_refs, grid.floor_refs);
  EXPECT_EQ(back.surface_bits[10], SURFACE_WORD);
}

TEST(CollisionFamily, EmptyListsCloseWhereTheirCommentsEnd) {
  CollisionGrid grid = fixtures::sample_collision_grid(0, 0, 3);
  // The refs are cleared by hand so that this list is empty along with the triangles.
  grid.refs.clear();
  set_surface_bits(grid);
  WorldRun w("extract_world_collision_empty", surface_xbe(),
             {{ASSET_KIND_COLLISION, fixtures::collision_asset_bytes(grid)}});
  const FamilyRun r = run_collision(w, 1);
  ASSERT_TRUE(r.ok) << r.err;
  const std::string text = read_text(w.out.path("collision/0000_world.sexp"));
  // The heads of triangles and refs end in a comment, so their closing bracket needs a line of its
  // own; on the same line it would be part of the comment. The floor lists have no comment and
  // close at once, and the last bracket after floor-refs closes the whole form.
  EXPECT_NE(text.find("  (triangles  ; v0 v1 v2 normal (port frame), type\n  )\n"), std::string::npos);
  EXPECT_NE(text.find("  (refs  ; triangle indices, each cell's run ended by -1\n  )\n"), std::string::npos);
  EXPECT_NE(text.find("\n  (floor-triangles)\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n  (floor-refs))\n"));
  EXPECT_EQ(text, fixtures::collision_text(grid, "world+0x0"));
  CollisionGrid back;
  std::string error;
  EXPECT_TRUE(pack_cook_read_collision_sexp(w.out.path("collision/0000_world.sexp"), back, error)) << error;
}

TEST(CollisionFamily, RefusesGridsThatAreNotWhole) {
  const std::vector<uint8_t> sound = fixtures::collision_asset_bytes(fixtures::sample_collision_grid(0, 2, 1));
  // Copies the sound bytes and overwrites one 32-bit word. Offsets 0 and 8 are the first and third
  // dimensions, so each such case breaks one of them and keeps the size right.
  auto with = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = sound;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  std::vector<uint8_t> longer = sound, shorter = sound;
  longer.push_back(0);
  shorter.pop_back();
  // Nothing after the head but a triangle count whose 52-byte records sum
  // to 2^32 times 13: a 32-bit sum closes at the head's size.
  std::vector<uint8_t> wrapping(COLLISION_HEAD_SIZE, 0);
  // The three dimensions are carried over from the sound grid, so this case passes the dimension
  // check and is refused for its size alone.
  std::memcpy(wrapping.data(), sound.data(), 12);
  const uint32_t t = 0x40000000;
  std::memcpy(wrapping.data() + 0x18, &t, 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // A file too short for the head gives the same message as wrong dimensions, so the head's size
  // must be checked before the dimensions are read; the empty asset has no bytes to read at all.
  const Case cases[] = {
      {"empty", {}, "isn't a 32x4x32 grid"},
      {"head cut short", std::vector<uint8_t>(sound.begin(), sound.begin() + COLLISION_HEAD_SIZE - 1),
       "isn't a 32x4x32 grid"},
      {"32 4 16", with(8, 16), "isn't a 32x4x32 grid"},
      {"16 4 32", with(0, 16), "isn't a 32x4x32 grid"},
      {"one byte long", longer, "doesn't close at its size"},
      {"one byte short", shorter, "doesn't close at its size"},
      {"wrapping count", wrapping, "doesn't close at its size"},
  };
  for (const Case& c : cases) {
    WorldRun w("extract_world_collision_refused", surface_xbe(), {{ASSET_KIND_COLLISION, c.bytes}});
    const FamilyRun r = run_collision(w, 1);
    // A refused grid is reported but doesn't fail the family: the run is ok, counts 0 grids, adds
    // no form and leaves no folder behind.
    EXPECT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.err, std::string("collision: asset 0 ") + c.reason + "\n") << c.what;
    EXPECT_EQ(r.out, "collision: 0 grids\n") << c.what;
    EXPECT_TRUE(r.manifest.forms.empty()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(w.out.path("collision"))) << c.what;
  }
}

// Puts a one-byte asset of another kind before each grid, so the grids are assets 1, 3, 5 and 7.
// The first argument, 2 * k + 1, has to match that position: k = 2 gives asset 5, with 7
// triangles.
std::vector<WorldAsset> four_grids() {
  std::vector<WorldAsset> assets;
  for (int32_t k = 0; k < 4; ++k) {
    assets.push_back({10, {1}});
    assets.push_back(
        {ASSET_KIND_COLLISION, fixtures::collision_asset_bytes(fixtures::sample_collision_grid(2 * k + 1, 5 + k, k))});
  }
  return assets;
}

TEST(CollisionFamily, StopAndSelectionStillCountEveryGrid) {
  WorldRun w("extract_world_collision_stop", surface_xbe(), four_grids());
  int32_t taken = 0;
  // With one worker the callback comes after each grid in turn. The second call sets the stop, so
  // grids 1 and 3 are written and 5 and 7 are not, yet asked stays at 4.
  const FamilyRun r = run_collision(w, 1, {}, [&](int32_t) {
    if (++taken == 2) w.progress.stop = true;
  });
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.asked, 4);
  EXPECT_EQ(r.out, "collision: 2 grids\n");
  EXPECT_EQ(r.manifest.forms.size(), 2u);
  EXPECT_EQ(tree(w.out.root + "/collision").size(), 2u);

  WorldRun some("extract_world_collision_only", surface_xbe(), four_grids());
  // Asset 5 is a grid and asset 6 is of the other kind. Selecting 6 must add neither a file nor a
  // message.
  const FamilyRun s = run_collision(some, 1, {5, 6});
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.asked, 4);
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.out, "collision: 1 grids\n");
  EXPECT_EQ(tree(some.out.root + "/collision").count("0005_world.sexp"), 1u);

  WorldRun none("extract_world_collision_none", surface_xbe(), {{10, {1}}});
  const FamilyRun n = run_collision(none, 1);
  EXPECT_TRUE(n.ok);
  EXPECT_EQ(n.out, "collision: 0 grids\n");
  EXPECT_FALSE(std::filesystem::exists(none.out.path("collision")));
}

TEST(CollisionFamily, AFailedWriteEndsTheFamily) {
  // A plain file named collision keeps the folder from being made, so no grid can be written. With
  // four workers several writes may fail, but the one error reported must still be that of the
  // lowest asset, and no count is printed.
  for (int32_t workers : {1, 4}) {
    WorldRun w("extract_world_collision_blocked", surface_xbe(), four_grids());
    w.out.write("collision", "a file where the folder goes");
    const FamilyRun r = run_collision(w, workers);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, "collision: can't write collision/0001_world.sexp\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.manifest.forms.empty());
  }
}

TEST(CollisionFamily, WorkersWriteWhatOneThreadWrites) {
  std::vector<WorldAsset> assets = four_grids();
  // Asset 8 is too short to be a grid, so the comparison of the error texts has a refusal to
  // compare and isn't just between two empty strings.
  assets.push_back({ASSET_KIND_COLLISION, {1, 2, 3}});
  WorldRun one("extract_world_collision_one", surface_xbe(), assets);
  WorldRun many("extract_world_collision_many", surface_xbe(), assets);
  const FamilyRun a = run_collision(one, 1);
  const FamilyRun b = run_collision(many, 4);
  ASSERT_TRUE(a.ok && b.ok) << a.err << b.err;
  EXPECT_EQ(a.out, "collision: 4 grids\n");
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(a.manifest.forms, b.manifest.forms);
  // The whole output trees are compared, so a file that only one of the runs left behind would
  // fail this too.
  EXPECT_EQ(tree(one.out.root), tree(many.out.root));
}

}  // namespace
