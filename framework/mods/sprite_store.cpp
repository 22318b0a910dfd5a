// The sprite registry and the keys and definitions of the enabled mods'
// graphics folders.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <unordered_set>

#include "framework/mods/sprites.h"

namespace lumek {
namespace fs = std::filesystem;
namespace {

std::string lower(std::string s) {
  // The cast to unsigned char is required: tolower is undefined for the negative values a plain
  // char can hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every regular file of the mod's graphics folder, in the walk's order.
template <class Visit>
void walk_graphics(const ModRecord& mod, Visit visit) {
  const std::string folder = mod.folder + "/graphics";
  std::error_code ec;
  // A mod without a graphics folder is normal and gives no visits.
  if (!fs::is_directory(folder, ec)) return;
  mod_walk_files(folder, [&](const std::string& file) { visit(fs::path(file)); });
}

// Two tests are needed because extension() sees just the last part: for hero.sprite.toml it is
// ".toml". The size test keeps the subtraction from wrapping on short names.
bool is_sheet(const fs::path& file) {
  const std::string name = lower(file.filename().string());
  const std::string suffix = ".sprite.toml";
  return (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) ||
         lower(file.extension().string()) == ".sprite";
}

bool is_image(const fs::path& file) {
  static const std::unordered_set<std::string> kImages = {".png", ".jpg", ".jpeg", ".bmp", ".gif", ".tga", ".webp"};
  return kImages.count(lower(file.extension().string())) != 0;
}

// Absolute by either platform's rules: a leading separator, or a drive letter
// and colon (a sheet written on Windows must not reach outside there either).
bool absolute_anywhere(const std::string& p) {
  if (!p.empty() && (p[0] == '/' || p[0] == '\\')) return true;
  return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// The sheet's image below the mod's graphics folder, or false when it is
// absolute or climbs out of it once normalised.
bool graphics_image_path(const ModRecord& mod, const std::string& image, std::string& out) {
  if (absolute_anywhere(image)) return false;
  std::string portable = image;
  // Elsewhere than on Windows a backslash is an ordinary character, so without this "..\x.png"
  // would be one odd file name instead of a step upwards.
  std::replace(portable.begin(), portable.end(), '\\', '/');
  // Normalising folds inner steps first: "a/../x.png" becomes "x.png" and passes, while
  // "a/../../x.png" becomes "../x.png" and is refused.
  const fs::path rel = fs::path(portable).lexically_normal();
  if (!rel.empty() && *rel.begin() == "..") return false;
  out = (fs::path(mod.folder) / "graphics" / image).lexically_normal().make_preferred().string();
  return true;
}

}  // namespace

// The index is the key's position in keys_, so it is taken before the key is appended. No
// definition is made, and entry_at gives null for an index beyond the entries.
int32_t SpriteRegistry::intern(const std::string& key) {
  auto found = index_.find(key);
  if (found != index_.end()) return found->second;
  const int32_t index = static_cast<int32_t>(keys_.size());
  index_.emplace(key, index);
  keys_.push_back(key);
  return index;
}

int32_t SpriteRegistry::find(const std::string& key) const {
  auto found = index_.find(key);
  return found == index_.end() ? -1 : found->second;
}

const SpriteDef* SpriteRegistry::entry(const std::string& key) const { return entry_at(find(key)); }

// The bounds check covers both the -1 that find returns for an unknown key and keys interned after
// the last store. The pointer refers into entries_, so it must not be kept across set_store.
const SpriteDef* SpriteRegistry::entry_at(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

void SpriteRegistry::set_keys(const std::vector<std::string>& keys) {
  index_.clear();
  keys_.clear();
  for (const std::string& key : keys) {
    // Repeats take up a position without changing the index: a, b, a, c gives a 0, b 1 and c 3.
    index_.emplace(key, static_cast<int32_t>(keys_.size()));
    keys_.push_back(key);
  }
}

// If b is 0 and c is 1, each with its definition, a new store of a, b, c keeps both numbers and
// gives a the number 2. A store of a and c lacks b, so a becomes 0 and c becomes 1, and indices
// saved by callers no longer hold.
void SpriteRegistry::set_store(const std::vector<SpriteDef>& defs) {
  bool keep = !index_.empty();
  if (keep) {
    std::unordered_set<std::string> incoming;
    for (const SpriteDef& d : defs) incoming.insert(d.name);
    // Keys that were merely interned count as held too, so one without a definition in the new
    // store also causes fresh numbering.
    for (const auto& held : index_)
      if (!incoming.count(held.first)) {
        keep = false;  // a sprite went away: number the store afresh
        break;
      }
  }
  std::unordered_map<std::string, int32_t> index;
  std::vector<std::string> keys;
  std::vector<SpriteDef> list;
  if (keep) {
    list.assign(entries_.size(), SpriteDef{});
    keys = keys_;
    for (const SpriteDef& d : defs) {
      auto old = index_.find(d.name);
      if (old == index_.end() || old->second < 0 || static_cast<size_t>(old->second) >= list.size()) continue;
      list[static_cast<size_t>(old->second)] = d;
      index[d.name] = old->second;
    }
  }
  for (const SpriteDef& d : defs) {
    if (keep && index.count(d.name)) continue;
    index.emplace(d.name, static_cast<int32_t>(list.size()));
    list.push_back(d);
    keys.push_back(d.name);
  }
  // The members are replaced at the end because the steps above still read the old index, keys and
  // entry count.
  index_ = std::move(index);
  keys_ = std::move(keys);
  entries_ = std::move(list);
}

std::vector<std::string> mod_sprite_keys(const ModsState& state) {
  std::vector<std::string> keys;
  for (const ModRecord& mod : state.mods)
    walk_graphics(mod, [&](const fs::path& file) {
      // The key comes from the file name alone, whatever the file's type; a name set inside a
      // sheet is not looked at here.
      const std::string stem = file.stem().string();
      if (!stem.empty()) keys.push_back(mod.id + ":" + stem);
    });
  return keys;
}

std::vector<SpriteDef> mod_sprite_store(const ModsState& state) {
  const std::vector<ModRecord> mods = state.mods;
  // Both passes fill this map and neither overwrites a key. Sheets go first and so beat images,
  // and within a pass the mods run in load order, so the earlier mod wins.
  std::map<std::string, SpriteDef> kept;  // byte order of the keys
  for (const ModRecord& mod : mods)
    walk_graphics(mod, [&](const fs::path& file) {
      if (!is_sheet(file)) return;
      SpriteDef d;
      std::string error;
      if (!read_sprite_sheet(file.string(), d, error)) {
        std::printf("[mods] Sprite manifest parse failed: %s (%s)\n", file.string().c_str(), error.c_str());
        return;
      }
      // A name with a colon is taken as a complete key. In mod x, "hero" becomes "x:hero", while
      // "core:hero" stays as it is.
      if (d.name.find(':') == std::string::npos) d.name = mod.id + ":" + d.name;
      std::string image;
      if (!graphics_image_path(mod, d.image, image)) {
        std::printf("[mods] Sprite manifest parse failed: %s (image outside the mod's graphics folder)\n",
                    file.string().c_str());
        return;
      }
      d.image = image;
      // The key is copied from d.name before d is moved into the definition, because a pair builds
      // its first member first.
      kept.emplace(d.name, std::move(d));
    });
  for (const ModRecord& mod : mods)
    walk_graphics(mod, [&](const fs::path& file) {
      if (!is_image(file)) return;
      const std::string key = mod.id + ":" + file.stem().string();
      // A sheet that failed left no key, so an image with the matching stem still gets a plain
      // definition here.
      if (!kept.count(key)) kept.emplace(key, sprite_def_from_image(key, file.string()));
    });
  std::vector<SpriteDef> list;
  list.reserve(kept.size());
  for (auto& entry : kept) list.push_back(std::move(entry.second));
  return list;
}

}  // namespace lumek
