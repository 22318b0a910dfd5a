// The player's copy of the console game as a read-only file tree: an Xbox
// disc image (XDVDFS, a bare game partition or a whole disc with the game
// partition further in) or an unpacked game folder holding default.xbe and
// Media. disc_probe recognises which it is and, for an image, walks the
// directory tree into an in-memory table; the reads then serve files by the
// console game's own paths, in any case and with either separator.
//
// XDVDFS, as read here (little-endian, 2048-byte sectors, offsets from the
// start of the game partition):
//   0x10000  volume descriptor: "MICROSOFT*XBOX*MEDIA", root sector (u32),
//            root size (u32), file time (8 bytes), ..., the magic again at 2028
//   entry    left subtree (u16, 4-byte units), right subtree (u16), data
//            sector (u32), data size (u32), attributes (u8, 0x10 directory),
//            name length (u8), name; left = right = 0xFFFF is padding
//
// Everything here is outside input. The walk is bounded: 32 levels below
// the root, 200,000 entries and 64 MiB of directory bytes in one probe; a
// tree past them, or one that points outside itself or the image, is
// `damaged`. No exception leaves these calls, and a DiscImage holds no open
// handle (every read opens, seeks, reads and closes), so it copies freely.
// Used by the setup worker's thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct SDL_RWops;

// Why a source could not be opened; the setup window titles its message by it.
enum class SourceFailure : int32_t {
  none = 0,           // set at the start of every probe
  unreadable = 1,     // nothing at the path, the file won't open, a named executable won't load
  archive = 2,        // a ZIP, 7z or RAR archive
  not_a_disc = 3,     // no XDVDFS volume, a folder without Media, no default.xbe
  other_game = 4,     // the executable's title id is another game's
  other_release = 5,  // the right game, another release
  damaged = 6,        // broken or cut-short file table, unreadable default.xbe, a missing archive
};

struct DiscFileEntry {
  uint64_t offset = 0;  // absolute offset of the data in the image file
  uint32_t size = 0;
  bool is_directory = false;
};

struct DiscImage {
  std::string path;  // the source; for a chosen Media folder, its parent
  bool is_image = false;
  uint64_t partition_offset = 0;  // 0, 0x18300000, 0xFD90000 or 0x2080000
  uint64_t image_size = 0;        // 0 when unknown
  // Images only, both keyed by the normalised path: the entry, and the path
  // as the disc spells it ('/' between components).
  std::map<std::string, DiscFileEntry> files;
  std::map<std::string, std::string> disc_paths;
};

// The walk's limits.
inline constexpr int DISC_MAX_DEPTH = 32;
inline constexpr size_t DISC_MAX_ENTRIES = 200000;
inline constexpr uint64_t DISC_MAX_DIRECTORY_BYTES = 0x4000000;  // 64 MiB, all directories of one probe

// Recognises and opens the source at path into disc. On failure kind and
// error say why, and disc must be discarded.
bool disc_probe(DiscImage& disc, const std::string& path, SourceFailure& kind, std::string& error);

// The whole file; empty when it is missing, a folder, or can't be read whole.
std::vector<uint8_t> disc_read_file(const DiscImage& disc, std::string_view path);
// length bytes from offset of the file into out (resized to length). False,
// with out empty, when the file is missing or a folder, the range lies past
// its end, or the bytes can't be read.
bool disc_read_range(const DiscImage& disc, std::string_view path, uint64_t offset, uint64_t length,
                     std::vector<uint8_t>& out);
// Whether path names a file or a folder of the source.
bool disc_has_file(const DiscImage& disc, std::string_view path);
// The names (last component, as the disc spells them) of the files, not
// folders, directly inside folder, in the order of their upper-cased bytes.
std::vector<std::string> disc_list_files(const DiscImage& disc, std::string_view folder);
// One line for the setup log: "folder ...", "XISO image ..." or "Redump image ...".
std::string disc_describe(const DiscImage& disc);

// '\\' to '/', upper-cased (ASCII), no leading, doubled or trailing '/'.
std::string disc_normalise_path(std::string_view path);
// The existing file or folder that relative names under root, matched
// component by component without regard to case (the first match of the
// folder's iteration wins); empty when there is none.
std::filesystem::path disc_resolve_path(const std::filesystem::path& root, std::string_view relative);

// The directory walk of disc_probe: the directory at sector (of the game
// partition) of size bytes, its entries' path prefix and its depth (0 for
// the root). budget holds the directory bytes the probe may still read.
bool disc_walk_xdvdfs(DiscImage& disc, SDL_RWops* image, uint32_t sector, uint32_t size, const std::string& prefix,
                      int depth, uint64_t& budget);
