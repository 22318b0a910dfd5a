/*
 * Opens a game source and reads its assets. import_open_source goes in a fixed order: probe the
 * disc, load the executable, find its certificate, check the release, read the archive names and
 * the asset table out of the executable, then look for the archives on the disc. The first step
 * that fails sets kind and error and ends the open. The asset functions work on the tables filled
 * there, where a negative archive index marks an asset that is a file of its own.
 */
#include "tools/extract/source/extract_source.h"

#include <cstdio>

#include "tools/extract/source/source_internal.h"

namespace {

constexpr uint32_t CERTIFICATE_AT = 0x118;
// 12 bytes before the name plus 40 characters of 2 bytes make 92.
constexpr uint64_t CERTIFICATE_SIZE = 92;  // through the title name
constexpr uint64_t TITLE_ID_AT = 8;
constexpr uint64_t TITLE_NAME_AT = 12;
constexpr size_t TITLE_NAME_CHARS = 40;

const char* const NOT_THIS_RELEASE =
    "this is Kestrel Grind, but a release the port doesn't read yet (its default.xbe differs from the North "
    "American retail disc's)";

}  // namespace

// The folder is cut first, so a dot in a folder name can't end the stem, and only the last dot
// counts: "d:\media\arc.v2.bin" gives "arc.v2".
std::string import_path_stem(const std::string& path) {
  const size_t slash = path.rfind('\\');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

namespace {

// The table's archive index as it stands; one outside the sixteen names none.
const std::string& archive_name(const ExtractSource& source, int32_t archive) {
  static const std::string none;
  return archive >= 0 && static_cast<size_t>(archive) < ARCHIVE_COUNT ? source.archive_names[archive] : none;
}

std::string archive_disc_path(const std::string& name) { return "Media/binlink/" + name + ".bin"; }

// Takes the executable named by the caller, else the disc's own default.xbe, else the fallback,
// which serves an unpacked folder only. One that is chosen but can't be loaded ends the search;
// the next isn't tried.
bool load_executable(ExtractSource& source, const std::string& xbe_path, const std::string& fallback_xbe_path,
                     SourceFailure& kind, std::string& error) {
  if (!xbe_path.empty()) {
    if (xbe_load(source.xbe, xbe_path, error)) return true;
    kind = SourceFailure::unreadable;
    return false;
  }
  if (disc_has_file(source.disc, "default.xbe")) {
    std::vector<uint8_t> bytes = disc_read_file(source.disc, "default.xbe");
    std::string ignored;
    if (!bytes.empty() && source.xbe.parse(std::move(bytes), "default.xbe", ignored)) return true;
    kind = SourceFailure::damaged;
    error = source.path + ": its default.xbe can't be read";
    return false;
  }
  if (!fallback_xbe_path.empty() && !source.disc.is_image) {
    if (xbe_load(source.xbe, fallback_xbe_path, error)) return true;
    kind = SourceFailure::not_a_disc;
    return false;
  }
  kind = SourceFailure::not_a_disc;
  error = source.path + " has no default.xbe: it isn't a whole Xbox disc";
  return false;
}

// Printable ASCII as it is, anything else '?', up to a character of two
// zero bytes or the fortieth.
std::string title_name(const std::vector<uint8_t>& b, uint64_t at) {
  std::string name;
  for (size_t i = 0; i < TITLE_NAME_CHARS; ++i) {
    // No bounds test here: import_open_source has already checked that the whole certificate lies
    // in the file.
    const uint8_t lo = b[at + 2 * i], hi = b[at + 2 * i + 1];
    if (lo == 0 && hi == 0) break;
    name += hi == 0 && lo >= 32 && lo <= 126 ? static_cast<char>(lo) : '?';
  }
  return name;
}

// What the open found, in the identity file's terms; then the check.
bool check_release(const XbeImage& xbe, uint32_t title_id, const std::string& name, const ReleaseIdentity& identity,
                   SourceFailure& kind, std::string& error) {
  const size_t size = xbe.bytes.size();
  // The digest covers the whole file, so it is skipped when the size already rules the release
  // out. An unset identity still gets one, for the printed line.
  const bool digest_wanted = !identity.set || identity.size == size;
  const uint64_t digest = digest_wanted ? release_digest_executable(xbe.bytes.data(), size) : 0;
  std::printf("extract: default.xbe: title id %08X \"%s\", %zu bytes", title_id, name.c_str(), size);
  if (digest_wanted)
    std::printf(", FNV-1a %016llx\n", static_cast<unsigned long long>(digest));
  else
    std::printf(" (the release's size is %zu)\n", static_cast<size_t>(identity.size));
  if (!identity.set) {
    std::printf("extract: no release identity is set; this copy is read as it is\n");
    return true;
  }
  char id[16];
  std::snprintf(id, sizeof id, "%08X", title_id);
  // The title id is compared first, so another game is reported as such and not as another release
  // of this one.
  if (title_id != identity.title_id) {
    kind = SourceFailure::other_game;
    error = "this disc is \"" + name + "\" (title id " + id + "), not Kestrel Grind";
    return false;
  }
  if (!digest_wanted || digest != identity.digest) {
    kind = SourceFailure::other_release;
    error = NOT_THIS_RELEASE;
    return false;
  }
  return true;
}

void read_tables(ExtractSource& source) {
  const XbeImage& xbe = source.xbe;
  for (size_t i = 0; i < ARCHIVE_COUNT; ++i) {
    const uint32_t name_address = xbe.read_u32(ARCHIVE_NAMES_ADDRESS + ARCHIVE_NAME_STRIDE * static_cast<uint32_t>(i));
    source.archive_names[i] = import_path_stem(xbe.read_string(name_address));
  }
  source.assets.assign(ASSET_COUNT, AssetEntry{});
  for (int32_t n = 0; n < ASSET_COUNT; ++n) {
    const uint32_t row = ASSET_TABLE_ADDRESS + ASSET_ROW_SIZE * static_cast<uint32_t>(n);
    AssetEntry& a = source.assets[n];
    const uint32_t path_address = xbe.read_u32(row);
    // A path address of 0 leaves disc_path empty, as a parameter address of 0 further down leaves
    // params empty.
    if (path_address != 0) a.disc_path = xbe.read_string(path_address);
    a.size = xbe.read_u32(row + 4);
    a.kind = xbe.read_u32(row + 8);
    const uint32_t params = xbe.read_u32(row + 12);
    a.archive = xbe.read_s32(row + 16);
    a.offset = xbe.read_u32(row + 20);
    if (params != 0) {
      const int count = a.kind == ASSET_KIND_TEXTURE_SET ? 2 : 3;
      for (int k = 0; k < count; ++k) a.params.push_back(xbe.read_s32(params + 4 * static_cast<uint32_t>(k)));
    }
  }
}

}  // namespace

bool import_open_source(ExtractSource& source, const std::string& path, const std::string& xbe_path,
                        const std::string& fallback_xbe_path, SourceFailure& kind, std::string& error) {
  ReleaseIdentity identity;
  const std::string identity_path = release_identity_path();
  if (!release_identity_load(identity_path, identity, error)) {
    kind = SourceFailure::unreadable;
    return false;
  }
  return import_open_source(source, path, xbe_path, fallback_xbe_path, identity, kind, error);
}

bool import_open_source(ExtractSource& source, const std::string& path, const std::string& xbe_path,
                        const std::string& fallback_xbe_path, const ReleaseIdentity& identity, SourceFailure& kind,
                        std::string& error) {
  source.path = path;
  if (!disc_probe(source.disc, path, kind, error)) return false;
  if (!load_executable(source, xbe_path, fallback_xbe_path, kind, error)) return false;

  const std::vector<uint8_t>& b = source.xbe.bytes;
  const uint32_t base = source.xbe.base_address;
  const uint32_t address = source_file_u32(b, CERTIFICATE_AT);
  // The header gives the certificate's address in memory; less base, it is an offset in the file.
  // With base 0x10000 and address 0x10178 that is 0x178, and the file needs 0x1D4 bytes. An
  // address below base would wrap the subtraction, so that is tested before the offset is used.
  const uint64_t at = uint64_t{address} - base;
  if (address < base || b.size() < at + CERTIFICATE_SIZE) {
    kind = SourceFailure::damaged;
    error = "the disc's default.xbe has no certificate";
    return false;
  }
  const uint32_t title_id = source_file_u32(b, at + TITLE_ID_AT);
  if (!check_release(source.xbe, title_id, title_name(b, at + TITLE_NAME_AT), identity, kind, error)) return false;

  // The tables are read at fixed addresses in the executable, so check_release has to accept it
  // first.
  read_tables(source);
  for (const std::string& name : source.archive_names) {
    if (!disc_has_file(source.disc, archive_disc_path(name))) {
      kind = SourceFailure::damaged;
      error = path + " is missing " + archive_disc_path(name);
      return false;
    }
  }
  return true;
}

// An empty result stands alike for a number out of range, a failed read and an asset of size 0.
std::vector<uint8_t> import_read_asset(const ExtractSource& source, int32_t n) {
  std::vector<uint8_t> out;
  if (n < 0 || static_cast<size_t>(n) >= source.assets.size()) return out;
  const AssetEntry& a = source.assets[n];
  if (a.archive < 0)
    disc_read_range(source.disc, import_asset_disc_path(a), 0, a.size, out);
  else
    disc_read_range(source.disc, archive_disc_path(archive_name(source, a.archive)), a.offset, a.size, out);
  return out;
}

// The number must be a valid index; unlike import_read_asset, this doesn't test it. Offset 2048 in
// archive "arc" gives "arc+0x800".
std::string import_asset_source(const ExtractSource& source, int32_t n) {
  const AssetEntry& a = source.assets[n];
  if (a.archive < 0) return import_asset_disc_path(a);
  char offset[16];
  std::snprintf(offset, sizeof offset, "+0x%x", a.offset);
  return archive_name(source, a.archive) + offset;
}

// The number keeps names apart where assets share an archive: asset 1 in "arc" gives "0001_arc".
std::string import_asset_dir_name(const ExtractSource& source, int32_t n) {
  const AssetEntry& a = source.assets[n];
  char number[16];
  std::snprintf(number, sizeof number, "%04d_", n);
  return number + (a.archive < 0 ? import_path_stem(a.disc_path) : archive_name(source, a.archive));
}

std::string import_asset_disc_path(const AssetEntry& entry) {
  std::string p = entry.disc_path;
  // Drops the drive part, so "d:\media\x.bin" becomes "media/x.bin". Case stays, as the disc
  // lookup ignores it.
  if (p.size() > 3 && p[1] == ':') p.erase(0, 3);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}
