// The image registry over a synthetic executable and texture sets the test
// makes: how rows resolve (slot sets, portraits, the reasons for
// unresolved rows), crops against ImageMagick's, art kinds, set names,
// usage forms, one decode per set, the same output on one and four
// workers, and a PNG that can't be saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/family_run.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/texture_set_bytes.h"
#include "tests/fixtures/ui_game.h"
#include "tools/extract/png_writer/png_writer.h"
#include "tools/extract/textures/texture_set.h"
#include "tools/extract/ui/ui_images.h"

namespace ui_images_test {

using fixtures::UiGameSet;

// A set whose only texture is fully transparent.
std::vector<uint8_t> clear_set(uint32_t side) {
  fixtures::TextureSpec t;
  // The size arguments are constants while the byte count follows side; they agree because the
  // only call passes 32, which is 2 to the 5.
  t.format_word = fixtures::texture_format_word(fixtures::CODE_A8R8G8B8, 5, 5);
  t.data.assign(size_t{side} * side * 4, 0);
  return fixtures::build_texture_set({t});
}

// The sprite rows are one resolving case each. A set's brace pair is its first slot and slot
// count, and the texture is the slot's distance from the first: slot 102 in set 1601 is 102 - 100
// = texture 2. Where ranges overlap, at slots 100 and 101, set 1600 wins over 1601. A set with an
// empty pair is reached through an actor.
struct ImageGame {
  fixtures::UiGame g;
  ImageGame() {
    g.sets.push_back({1600, "d:\\media\\ui\\menu_tex.xpr", {100, 2}, fixtures::ui_texture_set({{16, 8}, {32, 32}}, 1)});
    g.sets.push_back({1601, "d:\\media\\ui\\tex.xpr", {100, 3}, fixtures::ui_texture_set({{8, 8}, {8, 8}, {8, 8}}, 5)});
    g.archive_names[3] = "arcui";
    g.sets.push_back({1602, "", {446, 1}, fixtures::ui_texture_set({{16, 16}}, 9), 3});
    g.sets.push_back({1603, "d:\\media\\ui\\broken.xpr", {200, 1}, {'j', 'u', 'n', 'k'}});
    g.sets.push_back({1604, "d:\\media\\ui\\jacket_tex.xpr", {475, 1}, fixtures::ui_texture_set({{8, 8}}, 11)});
    std::vector<uint8_t> big = fixtures::ui_texture_set({{128, 64}}, 13);
    g.sets.push_back({1605, "d:\\media\\ui\\big.xpr", {110, 1}, big});
    g.sets.push_back({1606, "d:\\media\\ui\\clear.xpr", {111, 1}, clear_set(32)});
    // Slots 534 and 535 pick textures 0 and 1 here, so slot 536 asks for a third texture that this
    // set of two lacks.
    g.sets.push_back({1700, "d:\\media\\talk\\face_a.xpr", {}, fixtures::ui_texture_set({{16, 16}, {16, 16}}, 17)});
    g.put_sprite(0, 100, -3, 0, 20, 10);            // set 1600 texture 0, cut to 16 x 8
    g.put_sprite(1, 101, 2.5f, 1.5f, 10.4f, 7.5f);  // halves away from zero: 3 2 10 8
    g.put_sprite(2, 100, 4.25f, 0, 4.375f, 8);      // both edges round to 4
    g.put_sprite(3, 102, 0, 0, 8, 8);               // only set 1601 covers slot 102
    g.put_sprite(4, 446, 0, 0, 16, 16);             // portrait art in its plain set folder
    g.put_sprite(5, 534, 0, 0, 16, 16);             // actor 0's portrait, texture 0
    g.put_sprite(6, 535, 4, 4, 12, 12);             // texture 1
    g.put_sprite(7, 534, 0, 0, 16, 16);             // no portrait names it
    g.put_sprite(8, 200, 0, 0, 8, 8);               // the broken set
    g.put_sprite(9, 300, 0, 0, 8, 8);               // no set covers the slot
    g.put_sprite(10, 475, 0, 0, 8, 8);              // jacket
    g.put_sprite(11, 110, 0, 0, 128, 64);           // render
    g.put_sprite(12, 111, 0, 0, 32, 32);            // flat: transparent
    g.put_sprite(13, 536, 0, 0, 16, 16);            // actor set has no texture 2
    // Actor 0 uses portraits 7 and 200. Portrait 7 lists sprites 5, 6 and 13; no call here fills
    // portrait 200, and the run must still succeed.
    g.put_actor(0, 1700, {7, 200});
    g.put_actor(1, 1601, {7});  // names the same sprites: the first actor keeps them
    g.put_portrait_sprite(7, {5, 6, 13, -1, -1});
    g.put_actor(2, 5000, {8});  // a set past the asset table reads as no bytes
    // Only actor 2 leads to sprite 14, so its lookup ends at set 5000 and reports a missing
    // texture, not an unnamed portrait.
    g.put_portrait_sprite(8, {14});
    g.put_sprite(14, 534, 0, 0, 16, 16);
  }
};

struct ImagesRun : ::testing::Test {
  fixtures::DataFolder work{"extract_ui_images"};
  ExtractSource source;
  ImageGame game;
  UiUsage usage;
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(fixtures::open_ui_game(game.g, work.root + "/game", source, error)) << error;
    usage.add_sprite_user(0, "title", "title_menu_sprites");
    // A repeated use must show up once in the index. The index also sorts users: job is expected
    // before title although it is added last.
    usage.add_sprite_user(0, "title", "title_menu_sprites");
    usage.add_sprite_user(0, "job", "code:job_menu_draw");
    usage.add_set_loader(1600, "", "battle_task_begin");
    usage.add_set_loader(1600, "model_viewer", "model_viewer_start");
  }
  // Calls the image writer directly, without the family driver, so it has to make ui/images
  // itself. The out name keeps several runs in one test apart.
  FamilyRun run(const std::string& out, int32_t workers, UiImagesStats* stats = nullptr) {
    ExtractOutput output;
    output.root = work.root + "/" + out;
    std::filesystem::create_directories(output.root + "/ui/images");
    return capture_family_run([&](const ExtractSource& s, ExtractOutput& o,
                                  FamilyManifest& m) { return cook_ui_images_on(s, o.root, usage, m, workers, stats); },
                              source, output);
  }
  // The decoded texture as a PNG, for ImageMagick to crop.
  std::string texture_png(int32_t asset, size_t texture) {
    for (const UiGameSet& s : game.g.sets)
      if (s.asset == asset) {
        std::string why;
        // This is the extractor's own decoder, so the ImageMagick comparison tests cropping and
        // not decoding. texture must be an index the set has, since the result is indexed
        // directly.
        const std::vector<DecodedTexture> t = cook_texture_parse_set(s.bytes, why);
        const std::string path = work.root + "/tex" + std::to_string(asset) + "_" + std::to_string(texture) + ".png";
        EXPECT_TRUE(cook_texture_write_png(path, t[texture].width, t[texture].height, t[texture].pixels));
        return path;
      }
    return "";
  }
};

TEST_F(ImagesRun, ResolvesCropsAndNamesEveryRow) {
  UiImagesStats stats;
  const FamilyRun r = run("out", 1, &stats);
  ASSERT_TRUE(r.ok) << r.err;
  // The nine are ids 0, 1, 3 to 6 and 10 to 12. The rest count as unresolved, including rows the
  // game never fills.
  EXPECT_EQ(stats.images, 9);
  EXPECT_EQ(stats.images + stats.unresolved, 3763);
  // Seven sets give images; the other two decodes are the broken set 1603 and set 5000, which
  // count although they yield nothing.
  EXPECT_EQ(stats.decodes, 9);  // each set once, however many rows use it
  EXPECT_EQ(r.out, "ui: 9 sprite images from 7 texture sets, 3754 registry rows unresolved\n");
  const std::string doc = read_text(work.root + "/out/ui/images.sexp");
  // Rectangles are printed as stored, while size comes from the rounded and clipped edges: id 1
  // keeps 2.5 to 10.3999996, but its x runs from 3 to 10, which gives width 7. The last entry
  // spans two forms, so it also checks that the set forms start right after row 3762.
  const char* const expected[] = {
      "(image (id 0) (slot 100) (rect -3 0 20 10) (sheet 512 512)\n"
      "  (file \"menu/0.png\") (size 16 8) (set \"menu\") (asset 1600) (texture 0) (art flat)\n"
      "  (screens job title) (used-by (job code:job_menu_draw) (title title_menu_sprites)))\n",
      "(image (id 1) (slot 101) (rect 2.5 1.5 10.3999996 7.5) (sheet 512 512)\n"
      "  (file \"menu/1.png\") (size 7 6) (set \"menu\") (asset 1600) (texture 1) (art flat))\n",
      "(image (id 2) (slot 100) (rect 4.25 0 4.375 8) (sheet 512 512) (unresolved \"empty rectangle\"))\n",
      "(file \"tex/3.png\") (size 8 8) (set \"tex\") (asset 1601) (texture 2) (art flat))\n",
      "(file \"arcui/4.png\") (size 16 16) (set \"arcui\") (asset 1602) (texture 0) (art portrait))\n",
      "(file \"portraits/face_a/5.png\") (size 16 16) (set \"face_a\") (asset 1700) (texture 0) (art portrait))\n",
      "(file \"portraits/face_a/6.png\") (size 8 8) (set \"face_a\") (asset 1700) (texture 1) (art portrait))\n",
      "(image (id 7) (slot 534) (rect 0 0 16 16) (sheet 512 512) (unresolved \"no actor's portrait names it\"))\n",
      "(image (id 8) (slot 200) (rect 0 0 8 8) (sheet 512 512) (unresolved \"texture missing from its set\"))\n",
      "(image (id 9) (slot 300) (rect 0 0 8 8) (sheet 512 512) (unresolved \"no actor's portrait names it\"))\n",
      "(set \"jacket\") (asset 1604) (texture 0) (art jacket))\n",
      "(set \"big\") (asset 1605) (texture 0) (art render))\n",
      "(set \"clear\") (asset 1606) (texture 0) (art flat))\n",
      "(image (id 13) (slot 536) (rect 0 0 16 16) (sheet 512 512) (unresolved \"texture missing from its set\"))\n",
      "(image (id 14) (slot 534) (rect 0 0 16 16) (sheet 512 512) (unresolved \"texture missing from its set\"))\n",
      "(image (id 3762) (slot 0) (rect 0 0 0 0) (sheet 0 0) (unresolved \"no actor's portrait names it\"))\n"
      "(image-set (asset 1600) (set \"menu\") (source \"",
  };
  for (const char* e : expected) EXPECT_NE(doc.find(e), std::string::npos) << e;
  // ids holds the first and last image id of the set, which is why the single image of set 1602
  // gives 4 4 below. slots holds the first slot and the count.
  EXPECT_NE(doc.find("(slots 100 2) (images 2) (ids 0 1)\n"
                     "  (loaded-by (- battle_task_begin) (model_viewer model_viewer_start)))\n"
                     "(image-set (asset 1601) (set \"tex\")"),
            std::string::npos);
  EXPECT_NE(doc.find("(image-set (asset 1602) (set \"arcui\") (source \"arcui+0x0\") (slots 446 1) (images 1) "
                     "(ids 4 4))\n"),
            std::string::npos);
  // An actor's set has no slot parameters to give.
  EXPECT_NE(doc.find("(slots -1 -1) (images 2) (ids 5 6))\n"), std::string::npos);
  ASSERT_EQ(r.manifest.forms.size(), 8u);
  EXPECT_EQ(r.manifest.forms[2], "(ui-image-set (asset 1602) (source \"arcui+0x0\") (images 1))");
  EXPECT_EQ(r.manifest.forms.back(), "(ui-images (index \"ui/images.sexp\") (sprites 9) (unresolved 3754))");
  // The standard images are missing from this disc: each says so, none stops the call.
  EXPECT_NE(r.err.find("ui: can't read Media/systemdata/bump_light.tga\n"), std::string::npos);
}

TEST_F(ImagesRun, EachCropIsImageMagicksCropOfItsTexture) {
  ASSERT_TRUE(run("out", 1).ok);
  // Geometry is width, height, then the x and y offset, all after rounding: sprite 1's edges 3 2
  // 10 8 give 7x6+3+2.
  const struct {
    const char* png;
    int32_t asset;
    size_t texture;
    const char* geometry;
  } crops[] = {
      {"menu/0.png", 1600, 0, "16x8+0+0"},   {"menu/1.png", 1600, 1, "7x6+3+2"},
      {"tex/3.png", 1601, 2, "8x8+0+0"},     {"portraits/face_a/6.png", 1700, 1, "8x8+4+4"},
      {"big/11.png", 1605, 0, "128x64+0+0"},
  };
  for (const auto& c : crops) {
    // The name holds only the asset, so the second crop of 1600 replaces the first one's file.
    // That works because each crop is compared before the next is made.
    const std::string theirs = work.root + "/magick_" + std::to_string(c.asset) + ".png";
    // PNG32 forces RGBA output so that alpha takes part in the comparison, and +repage drops the
    // canvas offset that -crop would leave in the file.
    fixtures::checked_output("convert '" + texture_png(c.asset, c.texture) + "' -crop " + c.geometry +
                             " +repage 'PNG32:" + theirs + "'");
    EXPECT_EQ(fixtures::image_differing_pixels(theirs, work.root + "/out/ui/images/" + c.png), 0) << c.png;
  }
}

TEST_F(ImagesRun, FourWorkersWriteWhatOneWrites) {
  const FamilyRun one = run("one", 1), four = run("four", 4);
  ASSERT_TRUE(one.ok && four.ok);
  // Forms are compared in sequence, so the order in which workers finish must not show in the
  // manifest.
  EXPECT_EQ(one.manifest.forms, four.manifest.forms);
  const auto a = tree(work.root + "/one"), b = tree(work.root + "/four");
  EXPECT_EQ(a.size(), 10u);  // nine PNGs and the index
  EXPECT_TRUE(a == b);
}

TEST_F(ImagesRun, APngThatCantBeSavedEndsTheCall) {
  // A folder in place of the file makes saving sprite 1 fail after sprite 0 is written. A single
  // worker keeps that order fixed, so the files left behind are predictable.
  std::filesystem::create_directories(work.root + "/out/ui/images/menu/1.png");
  const FamilyRun r = run("out", 1);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.err.find("ui: can't write images/menu/1.png\n"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(work.root + "/out/ui/images/menu/0.png"));
  EXPECT_FALSE(std::filesystem::exists(work.root + "/out/ui/images/tex/3.png"));  // nothing after it
  // A failed run leaves finished PNGs behind, but no index, manifest form or summary.
  EXPECT_FALSE(std::filesystem::exists(work.root + "/out/ui/images.sexp"));
  EXPECT_TRUE(r.manifest.forms.empty());
  EXPECT_EQ(r.out, "");
}

// An archived asset takes its archive's name. The others take their file name without the
// extension and a trailing _tex, so menu_tex.xpr gives menu, and a_tex gives a with no extension
// to drop. Assets 1 to 3 leave archive at its default, which must not select an archive.
TEST(UiImageSetName, ArchivesAndOwnFiles) {
  ExtractSource s;
  s.assets.resize(4);
  s.archive_names[2] = "menu2";
  s.assets[0].archive = 2;
  s.assets[1].disc_path = "d:\\media\\ui\\menu_tex.xpr";
  s.assets[2].disc_path = "d:\\media\\tex.xpr";
  s.assets[3].disc_path = "d:\\media\\a_tex";
  EXPECT_EQ(cook_ui_image_set_name(s, 0), "menu2");
  EXPECT_EQ(cook_ui_image_set_name(s, 1), "menu");
  EXPECT_EQ(cook_ui_image_set_name(s, 2), "tex");  // too short to cut
  EXPECT_EQ(cook_ui_image_set_name(s, 3), "a");
}

}  // namespace ui_images_test
