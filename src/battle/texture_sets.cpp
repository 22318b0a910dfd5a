#include "src/battle/texture_sets.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>

#include "src/packs/pack_file.h"
#include "src/render/render.h"

namespace {

using CacheIds = std::map<std::string, int32_t>;

const char* pack_label(const PackFile* pack) { return pack ? pack->name.c_str() : "(none)"; }

// A refused or missing picture, said once: the stored -1 answers every later
// lookup.
void say_missing(const TextureCache& cache, const std::string& name) {
  // One write, as fprintf would make, without its format parsing: a load
  // without a device says this for thousands of pictures.
  const std::string_view parts[] = {"texture: no ", name.c_str(), " in pack ", pack_label(cache.pack), "\n"};
  char small[256];
  std::string large;
  size_t length = 0;
  for (std::string_view p : parts) length += p.size();
  char* line = small;
  if (length > sizeof small) {
    large.resize(length);
    line = large.data();
  }
  size_t at = 0;
  for (std::string_view p : parts) {
    std::memcpy(line + at, p.data(), p.size());
    at += p.size();
  }
  std::fwrite(line, 1, length, stderr);
}

// Stores and returns the id. `at` is where the name goes in the cache (a hint).
int32_t remember(TextureCache& cache, CacheIds::iterator at, const std::string& name, int32_t id) {
  if (id < 0) say_missing(cache, name);
  cache.ids.emplace_hint(at, name, id < 0 ? -1 : id);
  return id < 0 ? -1 : id;
}

// ids.lower_bound(name), trying first the place right after `last`.
CacheIds::iterator place_after(CacheIds& ids, CacheIds::iterator last, const std::string& name) {
  if (last != ids.end() && last->first < name) {
    auto next = std::next(last);
    if (next == ids.end() || !(next->first < name)) return next;
  }
  return ids.lower_bound(name);
}

// The texture entries of a pack by name, the first entry of a name winning
// as find_named would find it: open addressing over a power-of-two table,
// so that indexing thousands of pictures costs no allocation per entry.
class TextureIndex {
 public:
  explicit TextureIndex(const PackFile& pack) {
    size_t count = 0;
    for (const PackEntry& e : pack.entries) count += e.kind == PACK_TEXTURE;
    size_t size = 16;
    while (size < count * 2) size *= 2;
    slots_.resize(size);
    mask_ = size - 1;
    for (const PackEntry& e : pack.entries) {
      if (e.kind != PACK_TEXTURE) continue;
      const std::string_view name = pack.string_at(e.name);
      const size_t hash = std::hash<std::string_view>{}(name);
      Slot& slot = slots_[probe(name, hash)];
      if (!slot.entry) slot = {name, hash, &e};
    }
  }
  const PackEntry* find(std::string_view name) const {
    return slots_[probe(name, std::hash<std::string_view>{}(name))].entry;
  }

 private:
  struct Slot {
    std::string_view name;
    size_t hash = 0;
    const PackEntry* entry = nullptr;  // null: free
  };
  // The slot holding `name`, else the free slot where it would go.
  size_t probe(std::string_view name, size_t hash) const {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.entry || (s.hash == hash && s.name == name)) return i;
    }
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

}  // namespace

uint8_t scene_texture_upload_format(uint32_t code) {
  if (code == 1) return kUploadBc1;
  if (code == 2) return kUploadBc3;
  return kUploadBc7;
}

std::string scene_texture_picture_name(const std::string& folder, int32_t index) {
  // "/%02d.png" by hand: a load names thousands of pictures, and snprintf
  // was most of that.
  const bool negative = index < 0;
  uint32_t v = negative ? 0u - static_cast<uint32_t>(index) : static_cast<uint32_t>(index);
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (!negative && n < 2) digits[n++] = '0';
  std::string name;
  name.reserve(folder.size() + 6 + static_cast<size_t>(n));
  name += folder;
  name += negative ? "/-" : "/";
  while (n > 0) name += digits[--n];
  name += ".png";
  return name;
}

int32_t scene_upload_texture_entry(Renderer& renderer, const PackFile& pack, const PackEntry& entry) {
  return renderer.upload_bc_texture(scene_texture_upload_format(entry.kind_word0), entry.kind_word1, entry.kind_word2,
                                    entry.kind_word3, pack.entry_data(entry), entry.data_size);
}

int32_t scene_texture_by_name(Renderer& renderer, TextureCache& cache, const std::string& name) {
  if (name.empty()) return -1;
  auto at = cache.ids.lower_bound(name);
  if (at != cache.ids.end() && at->first == name) return at->second;
  const PackEntry* entry = cache.pack ? cache.pack->find_named(PACK_TEXTURE, name) : nullptr;
  const int32_t id = entry ? scene_upload_texture_entry(renderer, *cache.pack, *entry) : -1;
  return remember(cache, at, name, id);
}

int32_t scene_texture_by_number(Renderer& renderer, TextureCache& cache, const TextureNumbers& numbers, int32_t n) {
  auto it = numbers.find(n);
  return it == numbers.end() ? -1 : scene_texture_by_name(renderer, cache, it->second);
}

void scene_add_texture_set_names(TextureNumbers& numbers, const AssetManifestRow& row) {
  // The row's numbers ascend by one, so each goes right after the one
  // before; a number already named is passed without making its name.
  auto at = numbers.lower_bound(row.slot_a);
  for (int32_t i = 0; i < row.slot_b; ++i) {
    // A row near the top of the range would overflow a 32-bit sum.
    const int64_t number = int64_t{row.slot_a} + i;
    if (number > INT32_MAX) break;
    if (at != numbers.end() && at->first == number) {
      ++at;
      continue;
    }
    at = std::next(numbers.emplace_hint(at, static_cast<int32_t>(number), scene_texture_picture_name(row.file, i)));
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
    // One pass over the pack's entries in place of a scan per name.
    const TextureIndex textures(*pack);
    // The pictures of a set come by ascending number and their names mostly
    // sort the same way, so the place after the last name stored is tried
    // before a search of the whole cache.
    auto last = cache.ids.end();
    for (const auto& [number, name] : numbers) {
      const PackEntry* entry = textures.find(name);
      if (!entry) continue;
      auto at = place_after(cache.ids, last, name);
      if (at != cache.ids.end() && at->first == name) {
        last = at;
        continue;
      }
      remember(cache, at, name, scene_upload_texture_entry(renderer, *pack, *entry));
      last = std::prev(at);  // the name just stored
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
