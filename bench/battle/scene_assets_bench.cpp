// The scenery load of a fight on the whole data folder with a "battle" pack
// of about 2,000 pictures, against reading the same pack entries with the
// pack readers alone in the same run; and the picture upload of one pack by
// the texture numbers, against one find_named scan per name. Both run on a
// renderer without a device, so they time the lookups and reads, not the
// GPU; the refused uploads' messages go to a buffered /dev/null.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/battle/scenery.h"
#include "src/battle/texture_sets.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/tables/stage_props_load.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/scene_packs.h"
#include "tests/fixtures/stage_assets.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

constexpr int kPictures = 2000;

void quiet_stderr() {
  static bool done = false;
  if (done) return;
  done = true;
  if (std::freopen("/dev/null", "w", stderr)) std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
}

struct Folder {
  fixtures::DataFolder d{"scene_assets_bench"};
  PackLibrary packs;
  int null_fd = open("/dev/null", O_WRONLY);
  Folder() {
    fixtures::write_whole_data_folder(d);
    std::string manifest = fixture_read_file(d.path("manifest.sexp"));
    d.write("manifest.sexp", manifest + fixtures::write_battle_picture_bulk(d, kPictures));
    // Sources long written, and every pack cooked before the timing: a
    // freshness check then only compares stamps.
    fixture_settle_times(d.root);
    std::string error;
    if (!packs.open(d.root, d.root + "/cache", error)) std::fprintf(stdout, "bench folder: %s\n", error.c_str());
    for (const PlanPack& p : packs.plan.packs) {
      if (p.name == "core") continue;
      if (!packs.get(p.name, error)) std::fprintf(stdout, "bench folder: %s\n", error.c_str());
      packs.drop(p.name);
    }
  }
};

Folder& folder() {
  static Folder* f = new Folder;
  return *f;
}

void BM_LoadScenery(benchmark::State& state) {
  quiet_stderr();
  Folder& f = folder();
  Renderer renderer;
  std::string error;
  for (auto _ : state) {
    auto s = std::make_unique<Scenery>();
    // The load's two lines go to /dev/null, not into the report.
    std::fflush(stdout);
    const int kept = dup(1);
    dup2(f.null_fd, 1);
    const bool ok = scene_load_scenery(*s, renderer, f.packs, 0, 0, error, {});
    std::fflush(stdout);
    dup2(kept, 1);
    close(kept);
    if (!ok) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(s);
  }
}

// What the load reads, read straight: the core tables, the stage's and the
// machine's model and motion sets, the stage props, the four stage model
// sets and every picture entry of the packs it takes pictures from.
uint64_t read_pictures(PackLibrary& packs, const std::string& name, std::string& error) {
  PackFile* p = packs.get(name, error);
  uint64_t bytes = 0;
  if (!p) return 0;
  for (const PackEntry& e : p->entries) {
    if (e.kind == PACK_TEXTURE && p->entry_data(e)) bytes += e.data_size;
  }
  packs.drop(name);
  return bytes;
}

void read_set(PackLibrary& packs, const std::string& pack, int32_t id, std::string& error) {
  PackFile* p = packs.get(pack, error);
  ModelSet set;
  if (p) p->read_model_set(id, set, error);
  packs.drop(pack);
  benchmark::DoNotOptimize(set);
}

void BM_ReadSceneryEntries(benchmark::State& state) {
  Folder& f = folder();
  PackLibrary& packs = f.packs;
  std::string error;
  for (auto _ : state) {
    AssetManifest manifest;
    StageTable stages;
    FighterTable fighters;
    lsexp::SexpDocument lighting;
    packs.core.read_manifest(manifest, error);
    packs.core.read_stage_table(stages, error);
    packs.core.read_sexp_table("tables/stage_lighting.sexp", lighting, error);
    packs.core.read_fighter_table(fighters, error);
    read_set(packs, "stage_0", 500, error);
    for (const char* part : {"body_0", "leg_0", "arm_a_0"}) {
      PackFile* p = packs.get(part, error);
      ModelSet set;
      MotionSet motions;
      if (p) {
        p->read_model_set(std::string(part) == "body_0" ? 100 : std::string(part) == "leg_0" ? 120 : 130, set, error);
        if (std::string(part) == "leg_0") {
          p->read_motion_set(150, motions, error);
          p->read_motion_set(170, motions, error);
        }
      }
      packs.drop(part);
    }
    StageProps props;
    tables_load_stage_props(props, packs.core, error);
    for (int32_t id : {props.prop_asset_sets[0], props.craft_asset_sets[0], props.sky_asset_sets[0], 214})
      read_set(packs, manifest[id].pack, id, error);
    uint64_t bytes = read_pictures(packs, "cab_", error);
    bytes += read_pictures(packs, "stage_0", error) + read_pictures(packs, "battle", error);
    benchmark::DoNotOptimize(bytes);
  }
}

struct BigPack {
  fixtures::DataFolder d{"texture_names_bench"};
  std::unique_ptr<PackFile> pack;
  TextureNumbers numbers;
  BigPack() {
    PackBuilder b;
    for (int i = 0; i < kPictures; ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "textures/%04d_set/%02d.png", i / 10, i % 10);
      fixtures::add_scene_texture(b, name, 1, 4, 4, 8);
      numbers[i] = name;
    }
    pack = fixtures::make_scene_pack(d, "battle", b);
  }
};

BigPack& big_pack() {
  static BigPack* p = new BigPack;
  return *p;
}

void BM_TextureIdsForNames(benchmark::State& state) {
  quiet_stderr();
  BigPack& p = big_pack();
  Renderer renderer;
  for (auto _ : state) {
    TextureCache cache;
    scene_texture_ids_for_names(renderer, cache, p.numbers, p.pack.get());
    benchmark::DoNotOptimize(cache);
  }
}

void BM_FindNamedPerName(benchmark::State& state) {
  BigPack& p = big_pack();
  Renderer renderer;
  for (auto _ : state) {
    TextureCache cache;
    for (const auto& [number, name] : p.numbers) {
      if (cache.ids.count(name)) continue;
      const PackEntry* e = p.pack->find_named(PACK_TEXTURE, name);
      if (e) cache.ids[name] = scene_upload_texture_entry(renderer, *p.pack, *e);
    }
    benchmark::DoNotOptimize(cache);
  }
}

BENCHMARK(BM_LoadScenery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSceneryEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureIdsForNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindNamedPerName)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
