/*
 * Checks how a data folder's manifest and UI image list become catalog records, and what a field
 * holds when its form leaves it out. Each loader test writes s-expression text into a folder of
 * its own, points the settings at it and compares the filled lists, or the error text when loading
 * has to fail. Source stems and integer atoms are tested by direct calls, without files.
 */
#include <gtest/gtest.h>

#include "framework/lsexp/sexp.h"
#include "src/cook/plan/plan_readers.h"
#include "src/ui/talk_text.h"
#include "tests/fixtures/data_folder.h"

namespace {

CookSettings settings_for(const fixtures::DataFolder& d) {
  CookSettings s;
  s.data_dir = d.root;
  return s;
}

TEST(Catalog, ManifestFormsAndDefaults) {
  fixtures::DataFolder d("catalog");
  d.write("manifest.sexp",
          "(table (name a) (file \"tables/a.sexp\"))\n"
          "(table (name no-file))\n"
          "(scripts (file \"scripts/s.sexp\")) (text-lines (file t1)) (text-strings (file \"text/t2.sexp\"))\n"
          "(ui-layouts (file \"ui/layouts/title.sexp\")) (ui-timeline (file \"ui/tl.sexp\"))\n"
          "(model-set (asset 12) (source \"DATA/MECH/BODY01.BIN+0x1a40\") (slots 12 3 9) (texture-set 40)"
          " (file \"models/mechs/0012_body01.gltf\"))\n"
          "(motion-set (asset 13) (source \"A-b c.d\") (slots 12) (file \"motion/0013.sexp\"))\n"
          "(motion-set (asset -3) (file \"motion/neg.sexp\"))\n"
          "(motion-set (file \"motion/noid.sexp\"))\n"
          "(motion-set (asset 7x) (file \"motion/7x.sexp\"))\n"
          "(collision-grid (asset 14) (file \"\"))\n"
          "(texture-set (asset 15) (file \"no-dir\") (texture (file \"00.png\")))\n"
          "(texture-set (asset 40) (source \"DATA/STAGE/ST01.XBR+0x0\") (dir \"textures/0040_t\")\n"
          "  (texture (file \"00.png\") (format dxt1) (size 64 32))\n"
          "  (texture (format) (size 8))\n"
          "  (other (file \"x\")))\n"
          "(nav-graph (asset 3) (selectors 0 5 9) (file \"tables/nav_a.sexp\"))\n"
          "(nav-graph (file \"tables/nav_b.sexp\"))\n"
          "(font (file \"ui/f1.png\") (map \"ui/f1.sexp\")) (font (file \"ui/f2.png\"))\n"
          "(unknown (file \"zzz\"))\n");
  ManifestCatalog c;
  std::string err;
  ASSERT_TRUE(catalog_load_manifest(settings_for(d), c, err)) << err;
  // A table form without a file still takes a place in the list, as an empty path.
  EXPECT_EQ(c.tables, (std::vector<std::string>{"tables/a.sexp", ""}));
  // Three kinds of form feed this one list in manifest order, and a bare symbol such as t1 serves
  // as a path just like a quoted string.
  EXPECT_EQ(c.text_files, (std::vector<std::string>{"scripts/s.sexp", "t1", "text/t2.sexp"}));
  EXPECT_EQ(c.ui_layouts, (std::vector<std::string>{"ui/layouts/title.sexp"}));
  EXPECT_EQ(c.ui_timelines, (std::vector<std::string>{"ui/tl.sexp"}));
  // The last font form wins as a whole: the second one has no map, so the map of the first must
  // not linger.
  EXPECT_EQ(c.font_file, "ui/f2.png");
  EXPECT_EQ(c.font_map, "");
  // Eight asset forms shrink to three. Dropped are the negative id, the absent id, the id 7x, the
  // grid with an empty file and texture set 15, which has a file but no dir. Nav graphs go to
  // their own list, even with an asset number.
  ASSERT_EQ(c.assets.size(), 3u);
  const CatalogAsset& m = c.assets[0];
  EXPECT_EQ(m.id, 12);
  EXPECT_EQ(m.kind, "model-set");
  EXPECT_EQ(m.file, "models/mechs/0012_body01.gltf");
  EXPECT_EQ(m.source_stem, "body01");
  // Of the slots 12 3 9 only the first two are kept.
  EXPECT_EQ(m.slot_a, 12);
  EXPECT_EQ(m.slot_b, 3);
  EXPECT_EQ(m.texture_set, 40);
  EXPECT_EQ(c.assets[1].source_stem, "a_b_c");
  // This motion set lists a single slot, 12, yet keeps the defaults -1 and 0.
  EXPECT_EQ(c.assets[1].slot_a, -1);
  EXPECT_EQ(c.assets[1].slot_b, 0);
  EXPECT_EQ(c.assets[1].texture_set, -1);
  const CatalogAsset& t = c.assets[2];
  // A texture set's file is its directory, and its pictures' paths are joined onto it.
  EXPECT_EQ(t.file, "textures/0040_t");
  EXPECT_EQ(t.source_stem, "st01");
  ASSERT_EQ(t.textures.size(), 2u);
  EXPECT_EQ(t.textures[0].file, "textures/0040_t/00.png");
  EXPECT_EQ(t.textures[0].format, "dxt1");
  EXPECT_EQ(t.textures[0].width, 64);
  EXPECT_EQ(t.textures[0].height, 32);
  // A texture without a file still counts, so its path is the directory with a trailing slash. The
  // child named other adds nothing.
  EXPECT_EQ(t.textures[1].file, "textures/0040_t/");
  EXPECT_EQ(t.textures[1].format, "");
  EXPECT_EQ(t.textures[1].width, 8);
  // The size holds one number, so the width is 8 and the absent height reads as -1.
  EXPECT_EQ(t.textures[1].height, -1);
  ASSERT_EQ(c.nav_graphs.size(), 2u);
  EXPECT_EQ(c.nav_graphs[0].selectors, (std::vector<int32_t>{0, 5, 9}));
  EXPECT_TRUE(c.nav_graphs[1].selectors.empty());
}

TEST(Catalog, SourceStems) {
  struct Case {
    const char* source;
    const char* stem;
  } cases[] = {
      {"DATA/MECH/BODY01.BIN+0x1a40", "body01"},
      {"DATA/STAGE/ST01.XBR+0x0", "st01"},
      {"A-b c.d", "a_b_c"},
      {"", ""},
      {"plain", "plain"},
      {"x\xc3\xa9.y", "x__"},
      {"dir.v2/name", "name"},
  };
  // The stem is the part after the last slash, cut at the dot, in lower case, with other bytes
  // turned into underscores. "A-b c.d" gives a_b_c, and the two bytes of the accented letter give
  // two underscores. A dot in a directory name doesn't cut.
  for (const Case& c : cases) EXPECT_EQ(catalog_source_stem(c.source), c.stem) << c.source;
}

TEST(Catalog, NodeIntAndTalkAtomInt) {
  // Child 0 is the head x, so the values start at index 1: at(3) is 0x10, at(4) is 010 and at(7)
  // is the quoted string.
  lsexp::SexpDocument doc = lsexp::sexp_parse("(x 12 -7 0x10 010 abc (l) \"  42z\" 99999999999)");
  lsexp::SexpRef f = lsexp::sexp_doc_form(doc, 0);
  auto at = [&](uint32_t i) { return lsexp::sexp_child(f, i); };
  EXPECT_EQ(catalog_node_int(lsexp::SexpRef{}), -1);
  EXPECT_EQ(catalog_node_int(at(1)), 12);
  EXPECT_EQ(catalog_node_int(at(2)), -7);
  // The catalog reads decimal only and stops at the x, while talk_atom_int below takes the base
  // from the prefix: 0x10 is 16 and 010 is 8. They also differ on an empty reference, -1 against
  // 0.
  EXPECT_EQ(catalog_node_int(at(3)), 0);
  EXPECT_EQ(catalog_node_int(at(5)), 0);
  EXPECT_EQ(catalog_node_int(at(6)), 0);
  EXPECT_EQ(catalog_node_int(at(7)), 42);
  // A value beyond 32 bits is clamped, not wrapped.
  EXPECT_EQ(catalog_node_int(at(8)), INT32_MAX);
  EXPECT_EQ(talk_atom_int(at(3)), 16);
  EXPECT_EQ(talk_atom_int(at(4)), 8);
  EXPECT_EQ(talk_atom_int(at(5)), 0);
  EXPECT_EQ(talk_atom_int(at(6)), 0);
  EXPECT_EQ(talk_atom_int(lsexp::SexpRef{}), 0);
}

TEST(Catalog, UiImages) {
  fixtures::DataFolder d("images");
  d.write("ui/images.sexp",
          "(standard-image (id 1) (file \"std.png\") (screens title \"shop\"))\n"
          "(image (id 2) (file \"shop/icon.png\") (screens))\n"
          "(image (id 3) (slot 2))\n"
          "(palette (file \"p.png\"))\n");
  std::vector<UiImageEntry> im;
  std::string err;
  ASSERT_TRUE(catalog_load_ui_images(settings_for(d), im, err)) << err;
  // The image without a file and the palette form are both left out.
  ASSERT_EQ(im.size(), 2u);
  EXPECT_TRUE(im[0].standard);
  EXPECT_EQ(im[0].screens, (std::vector<std::string>{"title", "shop"}));
  EXPECT_FALSE(im[1].standard);
  EXPECT_TRUE(im[1].screens.empty());
}

TEST(Catalog, LoadErrors) {
  fixtures::DataFolder d("catalog-err");
  CookSettings s = settings_for(d);
  ManifestCatalog c;
  std::vector<UiImageEntry> im;
  std::string err;
  EXPECT_FALSE(catalog_load_manifest(s, c, err));
  EXPECT_EQ(err, "can't open " + d.path("manifest.sexp") + ": run kg_extract first (docs/assets.md)");
  err.clear();
  EXPECT_FALSE(catalog_load_ui_images(s, im, err));
  EXPECT_EQ(err, "can't open " + d.path("ui/images.sexp"));
  d.write("manifest.sexp", "(table (file x)");
  err.clear();
  EXPECT_FALSE(catalog_load_manifest(s, c, err));
  // rfind with position 0 is a starts-with test; the parser's own detail in the middle is left
  // open.
  EXPECT_EQ(err.rfind("can't parse " + d.path("manifest.sexp"), 0), 0u) << err;
  EXPECT_NE(err.find(": run kg_extract first (docs/assets.md)"), std::string::npos);
  d.write("manifest.sexp", "");
  err.clear();
  // An empty manifest is valid and loads as an empty catalog, unlike a missing one.
  EXPECT_TRUE(catalog_load_manifest(s, c, err));
  EXPECT_TRUE(c.assets.empty());
}

}  // namespace
