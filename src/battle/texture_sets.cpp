#include "src/battle/texture_sets.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "src/packs/pack_file.h"
#include "src/render/render.h"

namespace {

const char* pack_label(const PackFile* pack) { return pack ? pack->name.c_str() : "(none)"; }

// Stores and returns the id; a failure prints once, as every later lookup
// takes the stored -1.
int32_t remember(TextureCache& cache, const std::string& name, int32_t id) {
  if (id < 0) std::fprintf(stderr, "texture: no %s in pack %s\n", name.c_str(), pack_label(cache.pack));
  cache.ids[name] = id < 0 ? -1 : id;
  return id < 0 ? -1 : id;
}

}  // namespace

uint8_t scene_texture_upload_format(uint32_t code) {
  if (code == 1) return kUploadBc1;
  if (code == 2) return kUploadBc3;
  return kUploadBc7;
}

std::string scene_texture_picture_name(const std::string& folder, int32_t index) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "/%02d.png", index);
  return folder + digits;
}

int32_t scene_upload_texture_entry(Renderer& renderer, const PackFile& pack, const PackEntry& entry) {
  return renderer.upload_bc_texture(scene_texture_upload_format(entry.kind_word0), entry.kind_word1, entry.kind_word2,
                                    entry.kind_word3, pack.entry_data(entry), entry.data_size);
}

int32_t scene_texture_by_name(Renderer& renderer, TextureCache& cache, const std::string& name) {
  if (name.empty()) return -1;
  if (auto it = cache.ids.find(name); it != cache.ids.end()) return it->second;
  const PackEntry* entry = cache.pack ? cache.pack->find_named(PACK_TEXTURE, name) : nullptr;
  const int32_t id = entry ? scene_upload_texture_entry(renderer, *cache.pack, *entry) : -1;
  return remember(cache, name, id);
}

int32_t scene_texture_by_number(Renderer& renderer, TextureCache& cache, const TextureNumbers& numbers, int32_t n) {
  auto it = numbers.find(n);
  return it == numbers.end() ? -1 : scene_texture_by_name(renderer, cache, it->second);
}

void scene_add_texture_set_names(TextureNumbers& numbers, const AssetManifestRow& row) {
  for (int32_t i = 0; i < row.slot_b; ++i) {
    // A row near the top of the range would overflow a 32-bit sum.
    const int64_t number = int64_t{row.slot_a} + i;
    if (number > INT32_MAX) break;
    numbers.emplace(static_cast<int32_t>(number), scene_texture_picture_name(row.file, i));
  }
}

void scene_load_texture_sets(TextureNumbers& numbers, const AssetManifest& manifest, const std::vector<int32_t>& ids) {
  numbers.clear();
  for (int32_t id : ids) {
    auto it = manifest.find(id);
    if (it != manifest.end() && it->second.kind == "texture-set") scene_add_texture_set_names(numbers, it->second);
  }
  for (const auto& [id, row] : manifest) {
    if (row.kind == "texture-set" && row.slot_a >= 0) scene_add_texture_set_names(numbers, row);
  }
}

void scene_texture_ids_for_names(Renderer& renderer, TextureCache& cache, const TextureNumbers& numbers,
                                 const PackFile* pack) {
  const PackFile* kept = cache.pack;
  cache.pack = pack;
  if (pack) {
    // One pass over the pack's entries in place of a scan per name; the
    // first entry of a name wins, as find_named would find it.
    std::unordered_map<std::string_view, const PackEntry*> textures;
    textures.reserve(pack->entries.size());
    for (const PackEntry& e : pack->entries) {
      if (e.kind == PACK_TEXTURE) textures.emplace(pack->string_at(e.name), &e);
    }
    for (const auto& [number, name] : numbers) {
      if (cache.ids.count(name)) continue;
      auto it = textures.find(name);
      if (it == textures.end()) continue;
      remember(cache, name, scene_upload_texture_entry(renderer, *pack, *it->second));
    }
  }
  cache.pack = kept;
}

std::vector<uint8_t> scene_model_vertex_bytes(const std::vector<ModelVertex>& vertices) {
  std::vector<uint8_t> bytes(vertices.size() * sizeof(ModelVertex));
  if (!bytes.empty()) std::memcpy(bytes.data(), vertices.data(), bytes.size());
  return bytes;
}

std::vector<uint8_t> scene_model_index_bytes(const std::vector<uint16_t>& indices) {
  std::vector<uint8_t> bytes(indices.size() * sizeof(uint16_t));
  if (!bytes.empty()) std::memcpy(bytes.data(), indices.data(), bytes.size());
  return bytes;
}

bool scene_upload_model_set(Renderer& renderer, TextureCache& cache, const ModelSet& set, ModelMeshes& meshes) {
  meshes.mesh_ids.clear();
  meshes.texture_ids.clear();
  for (const SlotModel& m : set.models) {
    meshes.mesh_ids.push_back(m.vertices.empty() ? -1
                                                 : renderer.upload_mesh(scene_model_vertex_bytes(m.vertices),
                                                                        scene_model_index_bytes(m.indices)));
    std::vector<int32_t> ids;
    ids.reserve(m.sections.size());
    for (const ModelSection& s : m.sections) ids.push_back(scene_texture_by_name(renderer, cache, s.texture));
    meshes.texture_ids.push_back(std::move(ids));
  }
  return true;
}
