/*
 * Draws single trophy models by id, loading what they need on demand, and finds which trophy
 * belongs to a tournament. A draw goes from the model id to the manifest row that covers it, then
 * to that row's model set, loaded on first use, and ends in the scene calls. The manifest, the
 * sets and their failures are remembered in the caller's TrophyModels until the release. The
 * tournament lookup stands apart and touches none of that state.
 */
#include "src/story/town_trophies.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/ui/ui_kit.h"

using namespace lsexp;

namespace {

// Reads the core pack's manifest once; false once it has failed.
bool manifest_ready(Ui& ui, TrophyModels& t) {
  // A failure is remembered as well as a success, so later draws neither read the manifest nor
  // print the message again.
  if (t.manifest_failed) return false;
  if (t.manifest_read) return true;
  std::string error = "no pack library";
  if (!ui.packs || !ui.packs->core.read_manifest(t.manifest, error)) {
    std::fprintf(stderr, "trophies: %s\n", error.c_str());
    t.manifest.clear();
    t.manifest_failed = 1;
    return false;
  }
  t.manifest_read = 1;
  return true;
}

int32_t texture_base_of(const AssetManifest& manifest, int32_t texture_set) {
  const auto it = manifest.find(texture_set);
  return it == manifest.end() || it->second.slot_a < 0 ? 0 : it->second.slot_a;
}

// Reads and uploads the set of `asset`; the entry is stored either way.
const TrophyModelSet& load_set(Ui& ui, TrophyModels& t, int32_t asset, const AssetManifestRow& row) {
  // Indexing creates the entry before anything can fail. A failed set thus stays in the map with
  // loaded 0, and the next draw finds it instead of loading again.
  TrophyModelSet& e = t.models[asset];
  // Preset for the cases where get is not called; a failing get or read reports through the same
  // string.
  std::string error = row.pack.empty() ? "the set names no pack" : "no pack library";
  PackFile* pack = row.pack.empty() || !ui.packs ? nullptr : ui.packs->get(row.pack, error);
  if (pack && !pack->read_model_set(asset, e.set, error)) {
    ui.packs->drop(row.pack);
    // Joins the failure path below; the pack has already been dropped here.
    pack = nullptr;
  }
  if (!pack) {
    std::fprintf(stderr, "trophy %d: %s\n", asset, error.c_str());
    e.set = ModelSet{};
    return e;
  }
  // Filled in before the upload, which is handed this entry.
  e.first = row.slot_a;
  e.texture_base = texture_base_of(t.manifest, row.texture_set);
  if (t.calls && t.calls->upload) e.loaded = t.calls->upload(*ui.renderer, t, asset, e, *pack, row.texture_set);
  // Dropped only now, because the upload still takes pictures from the pack.
  ui.packs->drop(row.pack);
  return e;
}

}  // namespace

int32_t town_trophy_set_of_model(const AssetManifest& manifest, int32_t model) {
  for (const auto& [asset, row] : manifest) {
    if (row.kind != "model-set" || row.slot_a < 0) continue;
    // In 64 bits: a first slot near the top of the range must not wrap.
    const int64_t first = row.slot_a;
    // slot_b is a count, so a row with first slot 100 and count 4 holds models 100 to 103.
    if (first <= model && model < first + row.slot_b) return asset;
  }
  return -1;
}

// The z axis is mirrored between the stored placement and the scene. Mirroring z reverses turns
// about x and y but not about z, hence the negated angles, the spin included, and the plain
// rotation[2].
Mat4 town_trophy_model_matrix(const float position[3], const float rotation[3], float spin) {
  Mat4 m = mat4_rotation_y(-spin);
  mat4_mul(&m, m, mat4_rotation_x(-rotation[0]));
  mat4_mul(&m, m, mat4_rotation_y(-rotation[1]));
  mat4_mul(&m, m, mat4_rotation_z(rotation[2]));
  mat4_mul(&m, m, mat4_translation(position[0], position[1], -position[2]));
  return m;
}

void town_trophy_draw(Ui& ui, TrophyModels& t, int32_t model, const float position[3], const float rotation[3],
                      float spin, int32_t layer) {
  if (!ui.renderer || !manifest_ready(ui, t)) return;
  const int32_t asset = town_trophy_set_of_model(t.manifest, model);
  if (asset < 0) return;
  auto it = t.models.find(asset);
  // The asset id was just found in this same manifest, so at() has a row to return.
  const TrophyModelSet& e = it != t.models.end() ? it->second : load_set(ui, t, asset, t.manifest.at(asset));
  const int64_t k = int64_t{model} - e.first;
  // The manifest's count chose the set, but the set as read may hold fewer models, so k is checked
  // against the real size.
  if (!e.loaded || k < 0 || k >= static_cast<int64_t>(e.set.models.size())) return;
  if (t.calls && t.calls->draw)
    t.calls->draw(ui, t, asset, e, static_cast<int32_t>(k), town_trophy_model_matrix(position, rotation, spin), layer);
}

void town_trophy_release(Ui& ui, TrophyModels& t) {
  if (ui.renderer) ui.renderer->release_group(kTrophyUploadGroup);
  // The reset clears the failure flags and the loaded sets along with the rest; only the wiring
  // has to be carried across it.
  const TrophySceneCalls* calls = t.calls;
  t = TrophyModels{};
  t.calls = calls;
}

std::vector<std::pair<int32_t, int32_t>> town_read_trophy_map(const SexpDocument& doc) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  auto number = [](SexpRef v) -> int32_t {
    if (!sexp_is_valid(v) || sexp_is_list(v)) return 0;
    const std::string text(sexp_text(v));
    // Base 0 reads the prefix: "0x10" is 16 and "010" is 8. Text that is no number gives 0.
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 0));
  };
  for (size_t i = 0, n = sexp_doc_size(doc); i < n; ++i) {
    SexpRef form = sexp_doc_form(doc, i);
    if (!sexp_atom_is(sexp_head(form), "trophy-map")) continue;
    const uint32_t count = sexp_child_count(form);
    for (uint32_t c = 1; c < count; ++c) {
      SexpRef pair = sexp_child(form, c);
      if (!sexp_is_list(pair)) continue;
      const uint32_t size = sexp_child_count(pair);
      // Short pairs are kept, not skipped: (7) becomes tournament 7 with trophy 0.
      pairs.emplace_back(size > 0 ? number(sexp_child(pair, 0)) : 0, size > 1 ? number(sexp_child(pair, 1)) : 0);
    }
  }
  return pairs;
}

// Reads and parses the table at every call, so it suits a one-time lookup, not a per-frame one.
// When a tournament is listed twice, the first pair wins.
int32_t town_trophy_of_tournament(Ui& ui, int32_t t) {
  SexpDocument doc;
  std::string error;
  if (!ui_read_packed_file(ui, "tables/trophies.sexp", doc, error)) {
    std::fprintf(stderr, "result: %s (kg_extract --only scenes)\n", error.c_str());
    return -1;
  }
  for (const auto& [tournament, trophy] : town_read_trophy_map(doc))
    if (tournament == t) return trophy;
  return -1;
}
