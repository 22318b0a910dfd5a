/*
 * Recognises a game source, an unpacked folder or a disc image, and serves bytes of its files by
 * path. disc_probe fills a DiscImage that the later calls only read; for an image it finds the
 * game partition and walks the directory tree into two maps with the same keys. Reads on an image
 * look the normalised path up in those maps, while reads on a folder resolve the path on the file
 * system at each call. Both end in read_file_bytes, which opens and closes the file itself.
 */
#include "tools/extract/source/disc_image.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "tools/extract/source/source_internal.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t SECTOR = 2048;
constexpr uint64_t DESCRIPTOR_AT = 0x10000;  // sector 32 of the partition
constexpr uint64_t DESCRIPTOR_END = DESCRIPTOR_AT + SECTOR;
constexpr size_t MAGIC_LENGTH = 20;
constexpr char MAGIC[] = "MICROSOFT*XBOX*MEDIA";
constexpr size_t TRAILING_MAGIC_AT = 2028;
constexpr uint32_t ROOT_SECTOR_AT = 20;
constexpr uint32_t ROOT_SIZE_AT = 24;
// Where whole-disc images put the game partition, tried after a bare one.
constexpr std::array<uint64_t, 4> PARTITION_OFFSETS = {0, 0x18300000, 0xFD90000, 0x2080000};
// Images between these sizes are likely whole discs that were cut short.
constexpr uint64_t CUT_SHORT_ABOVE = 0x10000000;
constexpr uint64_t CUT_SHORT_BELOW = 0x18300000;

constexpr size_t ENTRY_HEADER = 14;
constexpr uint16_t NO_SUBTREE = 0xFFFF;
constexpr uint8_t ATTR_DIRECTORY = 0x10;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// An offset above INT64_MAX would turn negative in the cast to Sint64, so it is refused before the
// seek.
bool read_at(SDL_RWops* rw, uint64_t offset, uint8_t* out, size_t n) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  if (SDL_RWseek(rw, static_cast<Sint64>(offset), RW_SEEK_SET) < 0) return false;
  return source_read_all(rw, out, n);
}

// Opens path, reads n bytes at offset into out (resized to n), closes.
bool read_file_bytes(const std::string& path, uint64_t offset, uint64_t n, std::vector<uint8_t>& out) {
  out.clear();
  // An empty range succeeds without the file being opened, so a zero-byte file reads as success
  // with out empty.
  if (n == 0) return true;
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (rw == nullptr) return false;
  bool ok = false;
  // The catch keeps a failed allocation inside this function, so the handle is still closed below
  // and the caller sees a plain false.
  try {
    out.resize(n);  // a file's size, which memory may not hold
    ok = read_at(rw, offset, out.data(), out.size());
  } catch (const std::bad_alloc&) {
  }
  SDL_RWclose(rw);
  if (!ok) out.clear();
  return ok;
}

// toupper of the "C" locale, without its call per byte.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The file's size from the file system, or nothing for a folder or an error.
bool regular_file_size(const fs::path& p, uint64_t& size) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return false;
  const uintmax_t s = fs::file_size(p, ec);
  if (ec) return false;
  size = s;
  return true;
}

// A range of length bytes from offset fits in size, without forming the sum.
bool range_fits(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Accepts a folder that holds Media, or the Media folder itself when its parent resolves
// Media/binlink. In the second case disc.path moves up to the parent, so that paths starting with
// Media still resolve.
bool probe_folder(DiscImage& disc, const std::string& path, SourceFailure& kind, std::string& error) {
  if (!disc_resolve_path(path, "Media").empty()) return true;
  // The game's Media folder itself: the source is its parent.
  fs::path p(path);
  while (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
  if (upper(p.filename().string()) == "MEDIA") {
    fs::path parent = p.parent_path();
    if (parent.empty()) parent = ".";
    if (!disc_resolve_path(parent, "Media/binlink").empty()) {
      disc.path = parent.string();
      return true;
    }
  }
  kind = SourceFailure::not_a_disc;
  error = path + " has no Media folder: it isn't an extracted Xbox disc";
  return false;
}

bool is_archive(const uint8_t* head) {
  static constexpr uint8_t zip[] = {0x50, 0x4B, 0x03, 0x04};
  static constexpr uint8_t seven_z[] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
  static constexpr uint8_t rar[] = {0x52, 0x61, 0x72, 0x21};
  return std::memcmp(head, zip, sizeof zip) == 0 || std::memcmp(head, seven_z, sizeof seven_z) == 0 ||
         std::memcmp(head, rar, sizeof rar) == 0;
}

// The first candidate partition whose volume descriptor holds the magic.
bool find_volume(DiscImage& disc, SDL_RWops* rw, std::array<uint8_t, SECTOR>& descriptor) {
  for (uint64_t offset : PARTITION_OFFSETS) {
    if (disc.image_size < offset + DESCRIPTOR_END) continue;
    if (!read_at(rw, offset + DESCRIPTOR_AT, descriptor.data(), descriptor.size())) continue;
    if (std::memcmp(descriptor.data(), MAGIC, MAGIC_LENGTH) != 0) continue;
    // The walk adds this to its sector offsets, so it must be set before disc_walk_xdvdfs runs.
    disc.partition_offset = offset;
    return true;
  }
  return false;
}

// The checks run from cheap to costly: archive signature, volume descriptor, trailing magic,
// directory walk. is_image is set only after the walk has succeeded, so a false result can leave
// disc partly filled.
bool probe_image(DiscImage& disc, const std::string& path, SourceFailure& kind, std::string& error) {
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (rw == nullptr) {
    kind = SourceFailure::unreadable;
    error = "can't open " + path + ": " + SDL_GetError();
    return false;
  }
  const Sint64 size = SDL_RWsize(rw);
  // A failed size query becomes 0, which is below the descriptor end of each candidate, so
  // find_volume then finds nothing.
  disc.image_size = size < 0 ? 0 : static_cast<uint64_t>(size);

  std::array<uint8_t, 8> head{};
  // The count read is ignored: head starts zeroed and no signature holds a zero byte, so the
  // missing bytes of a short file can't complete one.
  SDL_RWread(rw, head.data(), 1, head.size());
  if (is_archive(head.data())) {
    SDL_RWclose(rw);
    kind = SourceFailure::archive;
    error = path + " is a compressed archive; unpack it first";
    return false;
  }

  std::array<uint8_t, SECTOR> descriptor{};
  if (!find_volume(disc, rw, descriptor)) {
    SDL_RWclose(rw);
    kind = SourceFailure::not_a_disc;
    error = path + " is not an Xbox disc image (no XDVDFS volume)";
    if (disc.image_size > CUT_SHORT_ABOVE && disc.image_size < CUT_SHORT_BELOW) error += ", or it is cut short";
    return false;
  }

  // Without the trailing magic the descriptor is not whole, and the tree is
  // not worth walking.
  bool ok = std::memcmp(descriptor.data() + TRAILING_MAGIC_AT, MAGIC, MAGIC_LENGTH) == 0;
  // One budget passes by reference through the whole recursion, so the limit covers all
  // directories together, not each one.
  uint64_t budget = DISC_MAX_DIRECTORY_BYTES;
  if (ok) {
    ok = disc_walk_xdvdfs(disc, rw, le32(descriptor.data() + ROOT_SECTOR_AT), le32(descriptor.data() + ROOT_SIZE_AT),
                          "", 0, budget);
  }
  SDL_RWclose(rw);
  if (!ok || disc.files.empty()) {
    kind = SourceFailure::damaged;
    error = path + ": the disc image's file table is broken or the image is cut short";
    return false;
  }
  disc.is_image = true;
  return true;
}

}  // namespace

// A separator is added only after a component, which drops leading and doubled ones; one left at
// the end is popped. "\Media//binlink\" gives "MEDIA/BINLINK", the form of the keys in files.
std::string disc_normalise_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!out.empty() && out.back() != '/') out += '/';
      continue;
    }
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

// Tries the spelling as given first, which spares the listing, then lists one folder per
// component. The search doesn't go back: once a component has matched, a later miss ends it with
// an empty path.
fs::path disc_resolve_path(const fs::path& root, std::string_view relative) {
  std::string rel(relative);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  std::error_code ec;
  // Joined as text: a leading separator stays below the root.
  const fs::path spelled(root.string() + "/" + rel);
  if (fs::exists(spelled, ec)) return spelled;

  fs::path current = root;
  size_t at = 0;
  while (at <= rel.size()) {
    size_t end = rel.find('/', at);
    if (end == std::string::npos) end = rel.size();
    const std::string want = upper(std::string_view(rel).substr(at, end - at));
    at = end + 1;
    if (want.empty()) continue;
    fs::directory_iterator it(current, ec);
    if (ec) return {};
    bool found = false;
    for (const fs::directory_iterator last; it != last; it.increment(ec)) {
      if (upper(it->path().filename().string()) == want) {
        current = it->path();
        found = true;
        break;
      }
    }
    if (!found) return {};
  }
  return current;
}

// Works in three steps: the entry tree is read into found, the entries go sorted into the two
// maps, then the folders are walked by recursion. On false the maps keep what was added before the
// failure.
bool disc_walk_xdvdfs(DiscImage& disc, SDL_RWops* image, uint32_t sector, uint32_t size, const std::string& prefix,
                      int depth, uint64_t& budget) {
  if (size == 0) return true;
  // Tested before the buffer is allocated, so a made-up size can't ask for more than the remaining
  // budget. A folder that points back to its parent is stopped by these limits at the latest.
  if (depth > DISC_MAX_DEPTH || size > budget) return false;
  const uint64_t start = sector * SECTOR + disc.partition_offset;
  if (!range_fits(start, size, disc.image_size)) return false;
  budget -= size;

  std::vector<uint8_t> dir(size);
  if (!read_at(image, start, dir.data(), dir.size())) return false;

  // The directory's entries in the order the tree gives them; they go into
  // the tables sorted, each right after the last, and its folders are
  // walked after that, in the same order.
  struct Found {
    std::string key;
    std::string path;
    DiscFileEntry entry;
    uint32_t sector;
  };
  std::vector<Found> found;

  // Subtree offsets are 16-bit, so one bit per reachable entry start.
  std::vector<bool> visited(size_t{1} << 16);
  std::vector<uint16_t> stack = {0};
  while (!stack.empty()) {
    const uint16_t at = stack.back();
    stack.pop_back();
    // An entry reached twice is read once, so a loop among the subtree offsets ends.
    if (visited[at]) continue;
    visited[at] = true;
    // Offsets count 4-byte units: 3 means byte 12, and the largest, 0xFFFF, byte 262140. The
    // header must lie inside the buffer before its fields are read.
    const size_t b = size_t{at} * 4;
    if (b + ENTRY_HEADER > size) return false;
    const uint8_t* e = dir.data() + b;
    const uint16_t left = le16(e);
    const uint16_t right = le16(e + 2);
    if (left == NO_SUBTREE && right == NO_SUBTREE) continue;  // padding
    const size_t n = e[13];
    if (n == 0 || b + ENTRY_HEADER + n > size) return false;
    // 0 and 0xFFFF both mean no child; offset 0 is the root entry itself, where the walk began.
    if (left != 0 && left != NO_SUBTREE) stack.push_back(left);
    if (right != 0 && right != NO_SUBTREE) stack.push_back(right);

    const std::string_view name(reinterpret_cast<const char*>(e + ENTRY_HEADER), n);
    // Names become parts of keys and paths that are split at '/', so a name holding one would pass
    // for an entry of another folder.
    if (name == "." || name == ".." || name.find('/') != std::string_view::npos) return false;
    const uint32_t data_sector = le32(e + 4);
    const uint32_t data_size = le32(e + 8);
    const bool is_dir = (e[12] & ATTR_DIRECTORY) != 0;
    const uint64_t offset = data_sector * SECTOR + disc.partition_offset;
    // Only file data is checked here; a folder's extent is checked when the walk enters it.
    // disc_read_range relies on this when it tests a range against the entry's size alone.
    if (!is_dir && !range_fits(offset, data_size, disc.image_size)) return false;

    Found f{{}, {}, DiscFileEntry{offset, data_size, is_dir}, data_sector};
    f.path.reserve(prefix.size() + 1 + n);
    if (!prefix.empty()) f.path.append(prefix).push_back('/');
    f.path.append(name);
    f.key = upper(f.path);
    found.push_back(std::move(f));
  }

  // Stable: of two entries with one key, the later one stays.
  std::vector<uint32_t> order(found.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return found[x].key < found[y].key; });
  auto files_at = disc.files.end();
  auto paths_at = disc.disc_paths.end();
  if (!order.empty()) {
    // Only a hint: the sorted keys land near one another, so starting at the smallest spares
    // searching. A poor hint costs time but doesn't change the result.
    files_at = disc.files.lower_bound(found[order[0]].key);
    paths_at = disc.disc_paths.lower_bound(found[order[0]].key);
  }
  for (uint32_t i : order) {
    Found& f = found[i];
    // The key is copied here because the insertion below moves it into disc_paths. A folder's path
    // is copied there too, since the recursion still needs it as its prefix.
    files_at = std::next(disc.files.insert_or_assign(files_at, f.key, f.entry));
    if (f.entry.is_directory)
      paths_at = std::next(disc.disc_paths.insert_or_assign(paths_at, std::move(f.key), f.path));
    else
      paths_at = std::next(disc.disc_paths.insert_or_assign(paths_at, std::move(f.key), std::move(f.path)));
  }
  if (disc.files.size() > DISC_MAX_ENTRIES) return false;

  std::vector<Found> folders;
  for (Found& f : found) {
    if (f.entry.is_directory) folders.push_back(std::move(f));
  }
  found = {};
  dir = {};
  for (const Found& f : folders) {
    if (!disc_walk_xdvdfs(disc, image, f.sector, f.entry.size, f.path, depth + 1, budget)) return false;
  }
  return true;
}

bool disc_probe(DiscImage& disc, const std::string& path, SourceFailure& kind, std::string& error) {
  disc = DiscImage{};
  disc.path = path;
  kind = SourceFailure::none;
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) {
    kind = SourceFailure::unreadable;
    error = "nothing at " + (path.empty() ? std::string("(no path)") : path);
    return false;
  }
  if (is_folder(path)) return probe_folder(disc, path, kind, error);
  return probe_image(disc, path, kind, error);
}

bool disc_read_range(const DiscImage& disc, std::string_view path, uint64_t offset, uint64_t length,
                     std::vector<uint8_t>& out) {
  out.clear();
  if (disc.is_image) {
    const auto it = disc.files.find(disc_normalise_path(path));
    if (it == disc.files.end() || it->second.is_directory) return false;
    if (!range_fits(offset, length, it->second.size)) return false;
    return read_file_bytes(disc.path, it->second.offset + offset, length, out);
  }
  const fs::path file = disc_resolve_path(disc.path, path);
  uint64_t size = 0;
  if (file.empty() || !regular_file_size(file, size)) return false;
  if (!range_fits(offset, length, size)) return false;
  return read_file_bytes(file.string(), offset, length, out);
}

// Failure and an empty file both come back as an empty vector, so the results of the reads below
// aren't looked at.
std::vector<uint8_t> disc_read_file(const DiscImage& disc, std::string_view path) {
  std::vector<uint8_t> out;
  if (disc.is_image) {
    const auto it = disc.files.find(disc_normalise_path(path));
    if (it == disc.files.end() || it->second.is_directory) return out;
    disc_read_range(disc, path, 0, it->second.size, out);
    return out;
  }
  const fs::path file = disc_resolve_path(disc.path, path);
  uint64_t size = 0;
  if (file.empty() || !regular_file_size(file, size)) return out;
  read_file_bytes(file.string(), 0, size, out);
  return out;
}

bool disc_has_file(const DiscImage& disc, std::string_view path) {
  if (disc.is_image) return disc.files.count(disc_normalise_path(path)) != 0;
  return !disc_resolve_path(disc.path, path).empty();
}

std::vector<std::string> disc_list_files(const DiscImage& disc, std::string_view folder) {
  std::vector<std::string> names;
  if (disc.is_image) {
    // The added '/' keeps siblings out: "MEDIA/" doesn't match "MEDIA2/X.BIN". Keys with one
    // prefix stand together in the sorted map, so the scan starts at lower_bound and stops at the
    // first that differs.
    const std::string prefix = disc_normalise_path(folder) + "/";
    for (auto it = disc.files.lower_bound(prefix); it != disc.files.end(); ++it) {
      const std::string& key = it->first;
      if (key.compare(0, prefix.size(), prefix) != 0) break;
      if (key.find('/', prefix.size()) != std::string::npos || it->second.is_directory) continue;
      const std::string& spelled = disc.disc_paths.at(key);
      names.push_back(spelled.substr(spelled.rfind('/') + 1));
    }
    return names;
  }
  const fs::path dir = disc_resolve_path(disc.path, folder);
  if (dir.empty()) return names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return names;
  for (const fs::directory_iterator last; it != last; it.increment(ec)) {
    std::error_code status_ec;
    if (fs::is_regular_file(it->path(), status_ec)) names.push_back(it->path().filename().string());
  }
  // Directory iteration has no fixed order, so the names are sorted. The second comparison settles
  // names that differ only in case, which a case-sensitive file system can hold side by side.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = upper(a), ub = upper(b);
    return ua != ub ? ua < ub : a < b;
  });
  return names;
}

std::string disc_describe(const DiscImage& disc) {
  if (!disc.is_image) return "folder " + disc.path;
  char tail[96];
  std::snprintf(tail, sizeof tail, " (game partition at 0x%" PRIx64 ", %zu entries)", disc.partition_offset,
                disc.files.size());
  return (disc.partition_offset == 0 ? "XISO image " : "Redump image ") + disc.path + tail;
}
