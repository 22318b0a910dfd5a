// Mod sprites: the sheet reader, the keys and definitions the enabled mods'
// graphics folders give, and the registry that hands them out by key or by
// a stable index.
//
// A sprite key is "<mod id>:<name>". Sheets (*.sprite, *.sprite.toml) beat
// plain images (.png .jpg .jpeg .bmp .gif .tga .webp) for one key; among
// each, the mod earlier in load order wins, then the file met first.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/mods/mods.h"

namespace lumek {

// Keys to stable indices and definitions. Lookups check the entries' bounds.
class SpriteRegistry {
 public:
  // The key's index; a new key is appended (its definition slot may not exist).
  int32_t intern(const std::string& key);
  int32_t find(const std::string& key) const;  // -1 when absent
  const SpriteDef* entry(const std::string& key) const;
  const SpriteDef* entry_at(int32_t index) const;
  // Keys only, in list order: a repeated key keeps its first index but is
  // listed again. The entries are left as they are.
  void set_keys(const std::vector<std::string>& keys);
  // Definitions keyed by their names. While every held key is still among
  // them, old indices stay and new keys are appended; otherwise all are
  // numbered afresh in list order.
  void set_store(const std::vector<SpriteDef>& defs);

  const std::vector<std::string>& keys() const { return keys_; }
  const std::vector<SpriteDef>& entries() const { return entries_; }
  size_t index_size() const { return index_.size(); }

 private:
  std::unordered_map<std::string, int32_t> index_;
  std::vector<std::string> keys_;  // a key's index is its position
  std::vector<SpriteDef> entries_;
};

// Reads one sheet file. False with "failed to open" or "image not
// specified", out untouched; on success out is replaced whole.
bool read_sprite_sheet(const std::string& path, SpriteDef& out, std::string& error);
// Reads a sheet's text (the reader without the file); path gives the name's default.
bool read_sprite_sheet_text(const std::string& text, const std::string& path, SpriteDef& out, std::string& error);
// A plain image: one frame of zeros, every other field at its default.
SpriteDef sprite_def_from_image(const std::string& key, const std::string& image);

// One key per file of every enabled mod's graphics folder, repeats kept.
std::vector<std::string> mod_sprite_keys(const ModsState& state);
// The definitions of the enabled mods' sheets and images, one per key, sorted
// by key; a sheet that fails is logged and left out. A sheet's image must lie
// inside its mod's graphics folder.
std::vector<SpriteDef> mod_sprite_store(const ModsState& state);

}  // namespace lumek
