/*
 * Walks the source's assets and turns each model set it accepts into a glTF model plus one
 * manifest form. Lookup sets and paint maps are built once from tables in the executable, then
 * only read. For each asset the bytes are read and parsed, a category and texture set are chosen,
 * the model is written, and its form is added. The lookups must come first, since both the folder
 * and the borrowed paint depend on them.
 */
#include "tools/extract/models/models_family.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/models/gltf_writer.h"
#include "tools/extract/models/model_set_reader.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/extract_source.h"

namespace {

struct ModelTable {
  uint32_t address;
  uint32_t count;
};

constexpr ModelTable MACHINE_TABLES[] = {
    {0x25AB88, 7}, {0x25ABA4, 7}, {0x25ABC0, 21}, {0x25ACA0, 34}, {0x25AC18, 34}, {0x25AE38, 37}, {0x25AED0, 37},
};
constexpr ModelTable STAGE_TABLE = {0x2211C4, 8};
// Same address and length as the third row of MACHINE_TABLES. That keeps each leg model in the
// machine set, which place() requires before it looks at a paint.
constexpr uint32_t LEG_MODELS = 0x25ABC0;
constexpr uint32_t LEG_CLASSES = 21;
constexpr uint32_t PART_COLOURS = 0x25AAE0;  // 8 bytes a leg class
constexpr uint32_t MODEL_SET_KIND = 0;
constexpr size_t MODEL_SET_PARAMS = 3;

struct ModelLookups {
  std::set<int32_t> machine;
  std::set<int32_t> stage;
  std::map<int32_t, int32_t> paint;          // model set to its preview paint's texture set
  std::map<int32_t, int32_t> archive_paint;  // archive index to the first leg class's paint there
};

void insert_table(const XbeImage& xbe, const ModelTable& t, std::set<int32_t>& into) {
  for (uint32_t i = 0; i < t.count; ++i) {
    const int32_t v = xbe.read_s32(t.address + 4 * i);
    // The set merges a number that several tables repeat.
    if (v > 0) into.insert(v);
  }
}

bool is_asset(const ExtractSource& source, int32_t n) {
  return n >= 0 && static_cast<size_t>(n) < source.assets.size();
}

ModelLookups build_lookups(const ExtractSource& source) {
  const XbeImage& xbe = source.xbe;
  ModelLookups l;
  for (const ModelTable& t : MACHINE_TABLES) insert_table(xbe, t, l.machine);
  insert_table(xbe, STAGE_TABLE, l.stage);
  for (uint32_t i = 0; i < LEG_CLASSES; ++i) {
    const int32_t key = xbe.read_s32(LEG_MODELS + 4 * i);
    const uint32_t list = xbe.read_u32(PART_COLOURS + 8 * i);
    // A zero address means no list, so it is tested before reading through it.
    if (list == 0) continue;
    const int32_t paint = xbe.read_s32(list);
    if (key <= 0 || paint < 0) continue;
    // If two leg classes share a model, the later paint replaces the earlier one here, while
    // emplace below keeps the first paint of each archive.
    l.paint[key] = paint;
    if (is_asset(source, key)) l.archive_paint.emplace(source.assets[static_cast<size_t>(key)].archive, paint);
  }
  // Runs after the leg loop because it needs the finished archive map. Sets that already have a
  // paint keep it; the rest borrow their archive's, or stay without one.
  for (int32_t x : l.machine) {
    if (l.paint.count(x) != 0 || !is_asset(source, x)) continue;
    const auto it = l.archive_paint.find(source.assets[static_cast<size_t>(x)].archive);
    if (it != l.archive_paint.end()) l.paint[x] = it->second;
  }
  return l;
}

// Category, texture set and preview paint of model set m.
struct Placement {
  const char* category = "misc";
  int32_t texture_set = -1;
  bool preview = false;
};

Placement place(const ModelLookups& l, int32_t m, int32_t own_texture_set) {
  Placement p;
  p.texture_set = own_texture_set;
  if (l.machine.count(m) != 0) {
    p.category = "mechs";
    const auto it = l.paint.find(m);
    // The set's own textures win: own 12 stays 12, while own -1 with paint 40 gives 40 and marks
    // it as a preview.
    if (p.texture_set < 0 && it != l.paint.end()) {
      p.texture_set = it->second;
      p.preview = true;
    }
  }
  // Tested last so that stage overrides mechs; a paint chosen above is kept.
  if (l.stage.count(m) != 0) p.category = "stages";
  return p;
}

std::string model_form(const ExtractSource& source, int32_t m, const std::vector<int32_t>& params, const Placement& p,
                       size_t objects, const std::string& path) {
  // The texture-set field holds the stored parameter, even when negative; a borrowed paint appears
  // only in preview-paint.
  std::string form = "(model-set (asset " + std::to_string(m) + ") (source " +
                     lsexp::sexp_quote_string(import_asset_source(source, m)) + ") (slots " +
                     std::to_string(params[0]) + " " + std::to_string(params[1]) + ") (texture-set " +
                     std::to_string(params[2]) + ")";
  if (p.preview) form += " (preview-paint " + std::to_string(p.texture_set) + ")";
  return form + " (objects " + std::to_string(objects) + ") (file " + lsexp::sexp_quote_string(path) + "))";
}

}  // namespace

bool write_models_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  const ModelLookups lookups = build_lookups(source);
  int32_t written = 0, unread = 0;
  for (size_t a = 0; a < source.assets.size(); ++a) {
    const AssetEntry& entry = source.assets[a];
    // The size test also guards the params[0] to params[2] reads below and in model_form.
    if (entry.kind != MODEL_SET_KIND || entry.params.size() != MODEL_SET_PARAMS) continue;
    const int32_t m = static_cast<int32_t>(a);
    if (output.progress) {
      // Counted before the stop and selection tests, so skipped sets are included.
      output.progress->asked.fetch_add(1);
      if (output.progress->stop.load()) continue;
    }
    if (!extract_wants_asset(output, m)) continue;
    const std::vector<uint8_t> bytes = import_read_asset(source, m);
    std::string error;
    const XboxModelSet set = bytes.empty() ? XboxModelSet{} : parse_model_set(bytes, error);
    if (set.models.empty()) {
      std::fprintf(stderr, "models: asset %d: %s\n", static_cast<int>(m), bytes.empty() ? "unreadable" : error.c_str());
      ++unread;
      continue;
    }
    const Placement p = place(lookups, m, entry.params[2]);
    GltfModelInfo info;
    info.asset = m;
    info.first_slot = entry.params[0];
    info.part_colour = p.preview;
    if (is_asset(source, p.texture_set)) {
      // The model lies two folders below the output root, in models/<category>, hence the two
      // steps up.
      info.texture_folder = "../../textures/" + import_asset_dir_name(source, p.texture_set);
      const std::vector<uint8_t> textures = import_read_asset(source, p.texture_set);
      // The count is the little-endian word at byte 4: bytes 3, 0, 0, 0 give 3. Shorter data
      // leaves it 0.
      if (textures.size() >= 8)
        info.texture_count = static_cast<int32_t>(textures[4] | textures[5] << 8 | textures[6] << 16 |
                                                  static_cast<uint32_t>(textures[7]) << 24);
    }
    const std::string path = std::string("models/") + p.category + "/" + import_asset_dir_name(source, m) + ".gltf";
    std::error_code ec;
    // The error code is not checked here; if the folder is missing, the write below fails and
    // reports it.
    std::filesystem::create_directories(std::filesystem::path(output.root + "/" + path).parent_path(), ec);
    if (!write_gltf_model(output.root + "/" + path, set, info, error)) {
      std::fprintf(stderr, "models: %s\n", error.c_str());
      return false;
    }
    // Added only after a successful write, so a failed model gets no form.
    manifest.forms.push_back(model_form(source, m, entry.params, p, set.models.size(), path));
    ++written;
  }
  std::printf("models: %d sets written, %d unread\n", static_cast<int>(written), static_cast<int>(unread));
  return true;
}
