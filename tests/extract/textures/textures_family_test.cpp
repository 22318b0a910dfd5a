// The textures family over the synthetic game: forms and files, skipped and
// unread sets, the per-row stop and selection, a failed write, and the
// threaded run against one thread.
#include "tools/extract/textures/textures_family.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/cook/cook_settings.h"
#include "src/cook/cook_texture.h"
#include "src/cook/plan/plan_readers.h"
#include "tests/extract/models/writer_test_tools.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/texture_game.h"
#include "tests/fixtures/texture_set_bytes.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/textures/texture_set.h"

namespace textures_family_test {

namespace fs = std::filesystem;

// Rows of the synthetic game's texture sets (every sixth from 3).
constexpr int32_t BAD_COUNT = 3;       // a set of count 0
constexpr int32_t UNREADABLE = 15;     // its bytes lie past its archive
constexpr int32_t HUNDRED_ONE = 9;     // a set of 101 textures
constexpr int32_t WITH_SLOTS = 21;     // one P8 texture, parameters 21 and -21
constexpr int32_t WITHOUT_SLOTS = 39;  // one DXT5 texture, no parameters
constexpr int32_t BLOCKED = 27;        // its folder's name is taken by a file

std::vector<uint8_t> hundred_one() {
  std::vector<fixtures::TextureSpec> textures;
  for (uint32_t k = 0; k < 101; ++k) textures.push_back(fixtures::random_texture(fixtures::CODE_DXT1, 4, 4, k));
  return fixtures::build_texture_set(textures);
}

struct Game {
  fixtures::SyntheticGame game;
  std::string dir;
  ExtractSource source;
  Game() {
    fixtures::TextureGamePlan plan;
    plan.sets[BAD_COUNT] = {0x01, 0x01, 0x00, 0x80, 0, 0, 0, 0};
    plan.sets[UNREADABLE] = {};
    plan.sets[HUNDRED_ONE] = hundred_one();
    game = fixtures::texture_game(plan);
    dir = fixtures::make_temp_dir("extract_pictures_game");
    std::string error;
    EXPECT_TRUE(fixtures::open_texture_game(game, dir, source, error)) << error;
  }
  ~Game() { fs::remove_all(dir); }
};

const Game& game() {
  static const Game* g = new Game;
  return *g;
}

struct FamilyRun {
  bool ok = false;
  FamilyManifest manifest;
  std::string out, err;
  int32_t asked = 0;
};

FamilyRun run_family(const std::string& root, int32_t workers, std::vector<int32_t> only = {}, bool stop = false) {
  ExtractProgress progress;
  progress.stop = stop;
  ExtractOutput output;
  output.root = root;
  output.only_assets = std::move(only);
  output.progress = &progress;
  const ExtractSource& source = game().source;  // opened before the capture: it logs
  FamilyRun r;
  r.manifest.family = "textures";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.ok = write_textures_family_on(source, output, r.manifest, workers);
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  r.asked = progress.asked;
  return r;
}

int32_t texture_rows() {
  int32_t n = 0;
  for (const AssetEntry& a : game().source.assets) n += a.kind == ASSET_KIND_TEXTURE_SET;
  return n;
}

// Every file below root by relative path, with its bytes.
std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    files[fs::relative(e.path(), root).string()] = s.str();
  }
  return files;
}

std::string hex_offset(int32_t asset) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", game().game.assets[static_cast<size_t>(asset)].offset);
  return hex;
}

const std::string* form_of(const FamilyRun& r, int32_t asset) {
  const std::string head = "(texture-set (asset " + std::to_string(asset) + ") ";
  for (const std::string& f : r.manifest.forms)
    if (f.rfind(head, 0) == 0) return &f;
  return nullptr;
}

TEST(TexturesFamily, WritesEverySetWithItsForm) {
  const fixtures::DataFolder out("extract_pictures_textures");
  const FamilyRun r = run_family(out.root, 1);
  ASSERT_TRUE(r.ok) << r.err;
  const int32_t rows = texture_rows();
  EXPECT_EQ(r.asked, rows);
  EXPECT_EQ(r.err, "textures: asset 3: bad texture count\ntextures: asset 15: unreadable\n");
  int32_t pictures = 0;
  for (int32_t a = 0; a < static_cast<int32_t>(game().source.assets.size()); ++a) {
    if (game().source.assets[a].kind != ASSET_KIND_TEXTURE_SET || a == BAD_COUNT || a == UNREADABLE) continue;
    pictures += a == HUNDRED_ONE ? 101 : 1 + a % 3;
  }
  EXPECT_EQ(r.out, "textures: " + std::to_string(rows - 2) + " sets, " + std::to_string(pictures) +
                       " pictures, 2 sets unread\n");
  ASSERT_EQ(r.manifest.forms.size(), static_cast<size_t>(rows - 2));

  const std::string* with = form_of(r, WITH_SLOTS);
  const std::string* without = form_of(r, WITHOUT_SLOTS);
  ASSERT_TRUE(with && without);
  EXPECT_EQ(*with, "(texture-set (asset 21) (source \"arc05+0x" + hex_offset(WITH_SLOTS) +
                       "\") (slots 21 -21) (dir \"textures/0021_arc05\")"
                       "\n  (texture (index 0) (file \"00.png\") (size 8 8) (format P8) (disc-levels 0)))");
  EXPECT_EQ(*without, "(texture-set (asset 39) (source \"arc07+0x" + hex_offset(WITHOUT_SLOTS) +
                          "\") (dir \"textures/0039_arc07\")"
                          "\n  (texture (index 0) (file \"00.png\") (size 8 8) (format DXT5) (disc-levels 0)))");
  EXPECT_NE(form_of(r, HUNDRED_ONE)->find("(texture (index 100) (file \"100.png\") (size 4 4) (format DXT1)"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(out.path("textures/0009_arc09/100.png")));
  EXPECT_FALSE(fs::exists(out.path("textures/0003_arc03")));
  EXPECT_FALSE(fs::exists(out.path("textures/0015_arc15")));

  // Every picture reads back as the decoder's pixels, through the game's own reader.
  for (int32_t a = 0; a < static_cast<int32_t>(game().source.assets.size()); ++a) {
    if (!form_of(r, a)) continue;
    std::string error;
    const std::vector<DecodedTexture> set = cook_texture_parse_set(import_read_asset(game().source, a), error);
    for (size_t k = 0; k < set.size(); ++k) {
      char file[32];
      std::snprintf(file, sizeof file, "%02zu.png", k);
      CookPicture p;
      ASSERT_TRUE(
          cook_load_picture(out.path("textures/" + import_asset_dir_name(game().source, a) + "/" + file), p, error))
          << error;
      ASSERT_EQ(p.rgba, set[k].pixels) << a << "/" << file;
    }
  }
}

// The cook's catalogue reads the forms back: each set's folder, slots and
// pictures with their sizes and formats.
TEST(TexturesFamily, TheCooksCatalogueReadsTheForms) {
  const fixtures::DataFolder out("extract_pictures_textures_catalog");
  const FamilyRun r = run_family(out.root, 2, {WITH_SLOTS, WITHOUT_SLOTS, HUNDRED_ONE});
  ASSERT_TRUE(r.ok);
  std::string joined;
  for (const std::string& f : r.manifest.forms) joined += f + "\n";
  out.write("manifest.sexp", joined);
  CookSettings settings;
  settings.data_dir = out.root;
  ManifestCatalog catalog;
  std::string error;
  ASSERT_TRUE(catalog_load_manifest(settings, catalog, error)) << error;
  ASSERT_EQ(catalog.assets.size(), 3u);
  const CatalogAsset& hundred = catalog.assets[0];
  EXPECT_EQ(hundred.id, HUNDRED_ONE);
  EXPECT_EQ(hundred.kind, "texture-set");
  EXPECT_EQ(hundred.file, "textures/0009_arc09");
  ASSERT_EQ(hundred.textures.size(), 101u);
  EXPECT_EQ(hundred.textures[100].file, "textures/0009_arc09/100.png");
  EXPECT_EQ(hundred.textures[100].format, "DXT1");
  EXPECT_EQ(hundred.textures[100].width, 4);
  const CatalogAsset& with = catalog.assets[1];
  EXPECT_EQ(with.slot_a, 21);
  EXPECT_EQ(with.slot_b, -21);
  EXPECT_EQ(catalog.assets[2].slot_a, -1);
  for (const CatalogAsset& a : catalog.assets)
    for (const PlanTexture& t : a.textures) EXPECT_TRUE(fs::exists(out.path(t.file))) << t.file;
}

TEST(TexturesFamily, SelectionAndStopActPerRow) {
  const fixtures::DataFolder out("extract_pictures_textures_some");
  const FamilyRun some = run_family(out.root, 1, {WITH_SLOTS, BAD_COUNT, 22});
  ASSERT_TRUE(some.ok);
  EXPECT_EQ(some.asked, texture_rows());
  EXPECT_EQ(some.err, "textures: asset 3: bad texture count\n");
  EXPECT_EQ(some.out, "textures: 1 sets, 1 pictures, 1 sets unread\n");
  EXPECT_EQ(tree(out.root).size(), 1u);

  const fixtures::DataFolder stopped("extract_pictures_textures_stop");
  const FamilyRun none = run_family(stopped.root, 4, {}, true);
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.asked, texture_rows());
  EXPECT_EQ(none.out, "textures: 0 sets, 0 pictures, 0 sets unread\n");
  EXPECT_TRUE(none.manifest.forms.empty());
  EXPECT_TRUE(tree(stopped.root).empty());
}

TEST(TexturesFamily, AFailedWriteEndsTheFamily) {
  for (int32_t workers : {1, 4}) {
    const fixtures::DataFolder out("extract_pictures_textures_blocked");
    out.write("textures/0027_arc11", "a file where the folder goes");
    const FamilyRun r = run_family(out.root, workers);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("textures: can't write textures/0027_arc11/00.png\n"), std::string::npos) << r.err;
    for (const std::string& f : r.manifest.forms)
      EXPECT_EQ(f.find("(asset " + std::to_string(BLOCKED) + ")"), std::string::npos);
    EXPECT_NE(form_of(r, WITH_SLOTS), nullptr);  // before the failure
    EXPECT_EQ(form_of(r, 33), nullptr);          // after it
  }
}

TEST(TexturesFamily, ThreadsWriteWhatOneThreadWrites) {
  const fixtures::DataFolder one("extract_pictures_textures_one");
  const fixtures::DataFolder four("extract_pictures_textures_four");
  const FamilyRun a = run_family(one.root, 1);
  const FamilyRun b = run_family(four.root, 4);
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.manifest.forms, b.manifest.forms);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(a.asked, b.asked);
  EXPECT_TRUE(tree(one.root) == tree(four.root));
}

// The whole import's count of sets, each picture read back by Pillow and
// compared with a python model of the format.
TEST(TexturesFamily, FullSizeGameMatchesTheModel) {
  fixtures::TextureGamePlan plan;
  plan.texture_sets = 1304;
  const fixtures::DataFolder disc("extract_pictures_full_disc");
  ExtractSource source;
  std::string error;
  ASSERT_TRUE(fixtures::open_texture_game(fixtures::texture_game(plan), disc.root, source, error)) << error;
  const fixtures::DataFolder out("extract_pictures_full");
  const fixtures::DataFolder sets("extract_pictures_full_sets");
  ExtractOutput output;
  output.root = out.root;
  FamilyManifest manifest;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(write_textures_family_on(source, output, manifest, 3));
  const std::string summary = testing::internal::GetCapturedStdout();
  EXPECT_EQ(manifest.forms.size(), 1304u);
  EXPECT_EQ(summary.rfind("textures: 1304 sets, ", 0), 0u) << summary;
  for (int32_t a = 0; a < static_cast<int32_t>(source.assets.size()); ++a) {
    if (source.assets[static_cast<size_t>(a)].kind != ASSET_KIND_TEXTURE_SET) continue;
    const std::vector<uint8_t> bytes = import_read_asset(source, a);
    std::ofstream(sets.path(import_asset_dir_name(source, a) + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  int status = 0;
  const std::string report =
      writer_tests::run(writer_tests::python() + " " + writer_tests::source_dir() +
                            "/tests/extract/textures/texture_model.py " + sets.root + " " + out.root,
                        &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report, summary.substr(10, summary.find(" pictures") + 9 - 10) + "\n");
}

}  // namespace textures_family_test
