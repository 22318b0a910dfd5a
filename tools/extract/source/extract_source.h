// The opened copy of the console game that every extract family reads: the
// disc image or folder, its executable, the names of the sixteen media
// archives and the console game's table of 1,927 assets, read out of the
// executable once the copy has passed the release check.
//
// Executable tables read by virtual address (little-endian):
//   0x1C3E98  archive names: 16 entries of 8 bytes, +0 the address of a
//             "...\\name.bin" string
//   0x285D58  asset table: 1,927 rows of 24 bytes, +0 own path address (0:
//             none), +4 size, +8 kind, +12 parameter block address (0: none;
//             2 values for kind 3, else 3), +16 archive (signed, negative: a
//             file of its own), +20 offset in the archive
//   certificate  at the address in file word 0x118: +8 title id, +12 title
//             name, 40 UTF-16LE characters
// Archives live on the disc as Media/binlink/<name>.bin.
//
// Opened and read on the setup worker's thread; immutable once open.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/extract/source/disc_image.h"
#include "tools/extract/source/release_identity.h"
#include "tools/extract/source/xbe_image.h"

inline constexpr int32_t ASSET_COUNT = 1927;
inline constexpr size_t ARCHIVE_COUNT = 16;
inline constexpr uint32_t ASSET_KIND_TEXTURE_SET = 3;
inline constexpr uint32_t ARCHIVE_NAMES_ADDRESS = 0x1C3E98;
inline constexpr uint32_t ARCHIVE_NAME_STRIDE = 8;
inline constexpr uint32_t ASSET_TABLE_ADDRESS = 0x285D58;
inline constexpr uint32_t ASSET_ROW_SIZE = 24;

struct AssetEntry {
  std::string disc_path;  // as the console game names it ("d:\\media\\x.xpr"), empty for none
  uint32_t size = 0;
  uint32_t kind = 0;
  std::vector<int32_t> params;  // 2 for kind 3, else 3; empty without a block
  int32_t archive = -1;         // index into archive_names; negative: a file of its own
  uint32_t offset = 0;          // in the archive
};

struct ExtractSource {
  std::string path;  // as the player gave it
  DiscImage disc;
  XbeImage xbe;
  std::vector<AssetEntry> assets;                        // index = asset number
  std::array<std::string, ARCHIVE_COUNT> archive_names;  // without folder and extension
};

// Opens the copy at path into source, checking it against the identity in
// release_identity_path(). xbe_path, when not empty, is an executable to
// load instead of the source's own default.xbe; fallback_xbe_path one for a
// folder that has none. On failure kind and error say why.
bool import_open_source(ExtractSource& source, const std::string& path, const std::string& xbe_path,
                        const std::string& fallback_xbe_path, SourceFailure& kind, std::string& error);
// The same against the given identity (none set: the release check is
// skipped and the copy is taken on its structure).
bool import_open_source(ExtractSource& source, const std::string& path, const std::string& xbe_path,
                        const std::string& fallback_xbe_path, const ReleaseIdentity& identity, SourceFailure& kind,
                        std::string& error);

// Asset n's bytes; empty when n is out of range or they can't be read whole.
std::vector<uint8_t> import_read_asset(const ExtractSource& source, int32_t n);
// What manifests record as asset n's source: "<archive>+0x<offset>", or its
// own disc path. n must be an asset number.
std::string import_asset_source(const ExtractSource& source, int32_t n);
// "%04d_" and the archive's name, or the own file's name without folder and
// extension. n must be an asset number.
std::string import_asset_dir_name(const ExtractSource& source, int32_t n);
// A console path's last part (after its last '\\'), cut before its last '.'.
std::string import_path_stem(const std::string& path);
// The asset's own path as the DiscImage reads it: no drive prefix, '/'.
std::string import_asset_disc_path(const AssetEntry& entry);
