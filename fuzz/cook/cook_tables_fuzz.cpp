// The cook's table readers over arbitrary text: the manifest, the UI image
// list, the stage scene, the fighter tables, a collision grid, the whole plan
// and the PC art. Each must fail with a message or read, never crash.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/cook/cook_tables_readers.h"
#include "fuzz/tables_input.h"
#include "fuzz/fuzz_scratch.h"
#include "src/cook/cook_texture.h"
#include "src/cook/pack_plan.h"
#include "src/cook/pc_art.h"
#include "src/cook/plan/plan_readers.h"

namespace {

// A 2 x 2 PNG, so the PC art's image list finds a picture to read.
const unsigned char kPicture[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                  0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00,
                                  0x00, 0x57, 0xdd, 0x52, 0xf8, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
                                  0xda, 0x63, 0x60, 0xf8, 0x0f, 0x84, 0x00, 0x06, 0x00, 0x01, 0xff, 0xad, 0x2c, 0x37,
                                  0x25, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (cook_init_encoders(), true);
  (void)init;
  fuzz::TablesInput in = fuzz::split_tables_input(data, size);
  const CookTableReader& reader = kCookTableReaders[in.reader % kCookTableReaderCount];
  // Each run starts from an empty data folder.
  const std::string dir = fuzz::scratch_dir() + "/data";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  for (size_t i = 0; i < reader.files.size() && i < in.files.size(); ++i)
    if (fuzz::scratch_file("data/" + reader.files[i], in.files[i]).empty()) return 0;
  fuzz::scratch_file("data/ui/images/p.png", kPicture, sizeof kPicture);
  CookSettings settings;
  settings.data_dir = dir;
  settings.cache_dir = fuzz::scratch_dir() + "/cache";
  settings.quiet = true;
  std::string error;
  bool ok = false;
  switch (reader.kind) {
    case CookTableKind::Manifest: {
      ManifestCatalog catalog;
      ok = catalog_load_manifest(settings, catalog, error);
      break;
    }
    case CookTableKind::UiImages: {
      std::vector<UiImageEntry> images;
      ok = catalog_load_ui_images(settings, images, error);
      break;
    }
    case CookTableKind::StageScene: {
      StageTable table;
      ok = read_stage_scene(table, settings, error);
      break;
    }
    case CookTableKind::FighterAssets: {
      FighterTable table;
      ok = catalog_load_fighter_assets(table, settings, error);
      break;
    }
    case CookTableKind::Collision: {
      CollisionGrid grid;
      ok = pack_cook_read_collision_sexp(dir + "/" + reader.files[0], grid, error);
      break;
    }
    case CookTableKind::Plan: {
      PackPlan plan;
      ok = build_pack_plan(settings, plan, error);
      break;
    }
    case CookTableKind::PcArt: {
      std::vector<uint8_t> out;
      std::vector<std::string> sources;
      ok = cook_pc_art(dir, out, sources, error);
      break;
    }
  }
  // A failure always says why.
  check(ok || !error.empty());
  return 0;
}
