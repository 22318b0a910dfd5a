// Opens arbitrary bytes as a pack and reads every entry through every typed
// reader. The first byte picks how the rest is used:
//   0: a pack file as given (the header checks see it as is);
//   1: a pack file whose magic, version and file size are set right, so the
//      fuzzer reaches the tables and payloads;
//   2: one payload, put into a valid pack once per entry kind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/cook/pack_plan.h"
#include "src/packs/pack_file.h"

namespace {

std::string g_dir;

void remove_dir() { std::filesystem::remove_all(g_dir); }

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void read_everything(const PackFile& pack) {
  std::string error;
  for (const PackEntry& e : pack.entries) {
    ModelSet ms;
    pack.read_model_set(e.id, ms, error);
    MotionSet mo;
    pack.read_motion_set(e.id, mo, error);
    CollisionGrid cg;
    pack.read_collision_grid(e.id, cg, error);
    lsexp::SexpDocument doc;
    pack.read_sexp_table(pack.string_at(e.name), doc, error);
    if (e.kind == PACK_PLAN) {
      PackCursor c(pack, e);
      PackPlan plan;
      read_pack_plan(c, plan);
    }
    (void)pack.find_named(e.kind, pack.string_at(e.name));
    if (e.data_size) {
      volatile uint8_t last = pack.entry_data(e)[e.data_size - 1];
      (void)last;
    }
  }
  StageTable st;
  pack.read_stage_table(st, error);
  FighterTable ft;
  pack.read_fighter_table(ft, error);
  AssetManifest am;
  pack.read_manifest(am, error);
  for (const SourceStamp& s : pack.stamps) (void)pack.string_at(s.path);
  // No data folder: every source reads as missing, nothing is touched.
  (void)refresh_pack_stamps(pack, g_dir + "/no-data");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/dusk_pack_fuzz_XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_dir = tmpl;
  std::atexit(remove_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  std::vector<uint8_t> bytes(data + 1, data + size);
  const std::string path = g_dir + "/f.pack";
  std::string error;
  PackFile pack;

  if (mode == 2) {
    PackBuilder b;
    for (uint32_t kind = PACK_TEXTURE; kind <= PACK_PLAN; ++kind)
      b.add_entry(kind, kind >= PACK_MODEL_SET && kind <= PACK_COLLISION_GRID ? 0 : -1, "t",
                  std::vector<uint8_t>(bytes));
    uint64_t written = 0;
    if (!b.write(path, g_dir, 0, written, error)) std::abort();
    if (!load_pack_file(path, pack, error)) std::abort();
    read_everything(pack);
    return 0;
  }

  if (mode == 1 && bytes.size() >= sizeof(PackHeader)) {
    std::memcpy(bytes.data(), "KGPK", 4);
    const uint32_t version = PACK_VERSION;
    std::memcpy(bytes.data() + 4, &version, 4);
    const uint64_t length = bytes.size();
    std::memcpy(bytes.data() + 48, &length, 8);
  }
  write_file(path, bytes.data(), bytes.size());
  if (load_pack_file(path, pack, error)) read_everything(pack);
  return 0;
}
