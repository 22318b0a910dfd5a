// Texture sets: the caches that turn picture names and texture numbers into
// renderer texture ids, and the upload of a model set's meshes.
//
// Pictures reach the renderer lazily, by name, from the one pack the cache
// currently searches. A texture-set row of the manifest gives its pictures
// the numbers first slot + i, named folder + "/%02d.png" of i. Every
// operation here calls the renderer: main thread only. The ids belong to the
// renderer's upload group that was current at the upload, never to the cache.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/packs/pack_records.h"

struct PackEntry;
struct PackFile;
struct Renderer;

struct TextureCache {
  std::map<std::string, int32_t> ids;  // a name that failed holds -1 and is not tried again
  const PackFile* pack = nullptr;      // where names not yet known are looked up; null for none
};

// Texture number to picture name, ascending.
using TextureNumbers = std::map<int32_t, std::string>;

struct ModelMeshes {
  std::vector<int32_t> mesh_ids;                  // per model; -1 without vertices or on a failed upload
  std::vector<std::vector<int32_t>> texture_ids;  // per model, per mesh part
};

// Upload formats of Renderer::upload_bc_texture.
enum : uint8_t {
  kUploadBc1 = 0,
  kUploadBc3 = 1,
  kUploadBc7 = 2,
};

// The upload format of a texture entry's format code: 1 BC1, 2 BC3, any
// other BC7.
uint8_t scene_texture_upload_format(uint32_t code);
// folder + "/%02d.png" of index (three digits from 100 on).
std::string scene_texture_picture_name(const std::string& folder, int32_t index);
// Uploads one texture entry of `pack`; -1 when the renderer refuses it.
int32_t scene_upload_texture_entry(Renderer& renderer, const PackFile& pack, const PackEntry& entry);

// The id of a picture: from the cache, else uploaded from the cache's pack.
// A name that cannot be found or uploaded prints "texture: no %s in pack %s"
// once and stays -1. An empty name gives -1 silently.
int32_t scene_texture_by_name(Renderer& renderer, TextureCache& cache, const std::string& name);
// The id of the picture a number names; -1 and no message for a number
// without a name.
int32_t scene_texture_by_number(Renderer& renderer, TextureCache& cache, const TextureNumbers& numbers, int32_t n);

// Rebuilds the number map: the listed texture-set rows first, in order, then
// every other texture-set row with a first slot of 0 or more by ascending
// asset id. A number once named keeps its name.
void scene_load_texture_sets(TextureNumbers& numbers, const AssetManifest& manifest, const std::vector<int32_t>& ids);
// Adds one row's pictures. Numbers past the 32-bit range are not added.
void scene_add_texture_set_names(TextureNumbers& numbers, const AssetManifestRow& row);
// Uploads from `pack` every picture of the map that the pack holds and the
// cache does not know yet; names the pack lacks are skipped silently and not
// stored. The cache's pack is `pack` during the call and is put back after.
void scene_texture_ids_for_names(Renderer& renderer, TextureCache& cache, const TextureNumbers& numbers,
                                 const PackFile* pack);

// Uploads every model of the set as a mesh and resolves each mesh part's
// texture name through the cache. Always true: a model that fails keeps -1.
bool scene_upload_model_set(Renderer& renderer, TextureCache& cache, const ModelSet& set, ModelMeshes& meshes);
// A model's vertices and indices as the renderer takes them.
std::vector<uint8_t> scene_model_vertex_bytes(const std::vector<ModelVertex>& vertices);
std::vector<uint8_t> scene_model_index_bytes(const std::vector<uint16_t>& indices);
