/*
 * Writes packs, loads them back and decides whether a pack still matches the source files it was
 * built from. A pack is a header, an entry table, a stamp table, a string table and payloads
 * aligned to 16 bytes; the loader keeps the file in one buffer that strings and entry data point
 * into. Each stamp holds a source's size, time and hash, so an unchanged source is recognised
 * without reading it. Sources must be noted before they are read, so that write can spot one that
 * changed meanwhile. A separate digest file covers everything but the stamps, which may be patched
 * in place later.
 */
#include "src/packs/pack_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include <xxhash.h>

#include "platform/fs.h"

#if defined(__clang__)
// Unsigned overflow is well defined in C++, but clang's optional sanitizer can still report it.
// The mark exempts the hash functions, where wrapping is part of the arithmetic.
#define PACK_WRAPS __attribute__((no_sanitize("unsigned-integer-overflow")))
#else
#define PACK_WRAPS
#endif

namespace {

// Rounds up to a multiple of 16: 0 stays 0, 16 stays 16 and 17 becomes 32.
uint64_t align16(uint64_t n) { return (n + 15) & ~uint64_t{15}; }

// [offset, offset + count x width) within a file of `size` bytes, without wrapping.
bool range_in(uint64_t offset, uint64_t count, uint64_t width, uint64_t size) {
  // This test must come first, or the subtraction below would wrap. Dividing the room avoids the
  // product count * width, which could overflow: with size 100, offset 64 and width 48 the room is
  // 36, 36 / 48 is 0, and a count of 1 is refused.
  if (offset > size) return false;
  uint64_t room = size - offset;
  return width == 0 || count <= room / width;
}

// Drops the folder, with either kind of slash, and the last extension: "packs/base.v2.pack" gives
// "base.v2". A leading dot is not taken for an extension, so ".pack" stays whole.
std::string path_stem(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

// r must lie between 1 and 63; at 0 the right shift would be by 64, which is undefined.
PACK_WRAPS uint64_t rotl64(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Reads n bytes, at most 8, as a little-endian number on any machine: the bytes 01 02 give 0x0201.
// The memcpy allows p to be unaligned. With n 0 the result is 0 and p is not touched.
PACK_WRAPS uint64_t load_le(const uint8_t* p, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    if (n == 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      return w;
    }
  }
  uint64_t w = 0;
  for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(p[i]) << (8 * i);
  return w;
}

// XXH3-64 of the pieces laid end to end, with the file's bytes from
// skip_from up to skip_to (the stamp table) left out; false when there is no
// memory for the hash's state.
bool digest_pieces(const PlatformBytes* pieces, size_t count, uint64_t skip_from, uint64_t skip_to, uint64_t& digest) {
  std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> state(XXH3_createState(), XXH3_freeState);
  if (!state || XXH3_64bits_reset(state.get()) != XXH_OK) return false;
  uint64_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = static_cast<const uint8_t*>(pieces[i].data);
    const uint64_t end = at + pieces[i].size;
    // A piece may straddle the gap, so its parts before and after are hashed separately. For a
    // piece covering bytes 0 to 200 and a gap from 112 to 176, this line takes 0 to 112 and the
    // block below 176 to 200.
    if (at < skip_from) XXH3_64bits_update(state.get(), p, static_cast<size_t>(std::min(end, skip_from) - at));
    if (end > skip_to) {
      const uint64_t from = std::max(at, skip_to);
      XXH3_64bits_update(state.get(), p + (from - at), static_cast<size_t>(end - from));
    }
    at = end;
  }
  digest = XXH3_64bits_digest(state.get());
  return true;
}

// The stamp table ends where the string table begins, so the two header offsets mark the bytes to
// leave out. The file holds 16 hex digits and a newline, 17 bytes; the 18th byte of the buffer is
// snprintf's terminator and is not written.
bool write_digest(const std::string& pack, const PlatformBytes* pieces, size_t count, const PackHeader& header,
                  std::string& error) {
  uint64_t digest = 0;
  if (!digest_pieces(pieces, count, header.stamp_offset, header.string_offset, digest)) {
    error = "can't write " + pack_digest_path(pack);
    return false;
  }
  char text[18];
  std::snprintf(text, sizeof text, "%016llx\n", static_cast<unsigned long long>(digest));
  const PlatformBytes piece{text, 17};
  return platform_replace_file(pack_digest_path(pack), &piece, 1, error);
}

}  // namespace

// ---- hashing ----

PACK_WRAPS uint64_t pack_hash64(const void* bytes, uint64_t length) {
  const uint64_t K = 0x9e3779b97f4a7c15ull;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  // The length goes into the start value because the tail is padded with zeros: without it, a tail
  // of "a" and one of "a" plus a zero byte would hash alike. A length of 20 gives two whole words
  // and a 4-byte tail.
  uint64_t h = 0x243f6a8885a308d3ull ^ (length * K);
  uint64_t whole = length / 8;
  for (uint64_t i = 0; i < whole; ++i, p += 8) {
    h ^= load_le(p, 8) * K;
    h = rotl64(h, 27) * 0xc2b2ae3d27d4eb4full;
  }
  uint64_t t = load_le(p, static_cast<size_t>(length % 8));
  h ^= t * K;
  // The final shifts and multiplications spread each input bit over the whole result. These hashes
  // are stored in stamps, so any change to the function makes the stored ones stop matching.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// ---- string table and builder ----

uint32_t PackStringTable::intern(std::string_view text) {
  // The empty string is always offset 0 and adds no bytes. Other texts are stored once, with a
  // closing zero, and a repeated text gets the offset of its first copy.
  if (text.empty()) return 0;
  auto it = offsets.find(std::string(text));
  if (it != offsets.end()) return it->second;
  uint32_t at = static_cast<uint32_t>(bytes.size());
  bytes.append(text);
  bytes.push_back('\0');
  offsets.emplace(std::string(text), at);
  return at;
}

// Records kind and id and takes over the payload. The name's offset, the data size and the data
// offset stay open until write lays out the file.
PackBuilderEntry& PackBuilder::add_entry(uint32_t kind, int32_t id, std::string_view name,
                                         std::vector<uint8_t>&& data) {
  PackBuilderEntry& e = entries.emplace_back();
  e.record.kind = kind;
  e.record.id = id;
  e.name = std::string(name);
  e.data = std::move(data);
  return e;
}

// Call this before reading the source. Only the first note for a path is kept; a later one could
// hide an edit made after the first read.
void PackBuilder::note_before_read(const std::string& data_dir, const std::string& path) {
  if (read_stamps.count(path)) return;
  SourceStamp s;
  if (stat_before_read(data_dir + "/" + path, s)) read_stamps.emplace(path, s);
}

namespace {

// A time no file has, for a stamp whose time is not settled: no check takes
// it for the file's own, so each hashes the file.
int64_t unsettled(int64_t time) { return time ^ 1; }

// A stamp that no later check takes for unchanged: its time is not the file's,
// so the check hashes the file, and its hash is not that of the file's bytes.
void make_stale(SourceStamp& s) {
  s.time ^= 1;
  s.hash = ~s.hash;
}

// Leaves the hash out, since a stamp may have been taken without one and then carries 0.
bool stamp_moved(const SourceStamp& was, const SourceStamp& now) {
  return was.size != now.size || was.time != now.time;
}

// Since the note before the read: a new size or time, or, for a note taken
// while the time was not settled, new bytes under the same time.
bool moved_since_read(const SourceStamp& read, const SourceStamp& now) {
  // A nonzero hash in the note means the time was too fresh to trust alone. `now` must then carry
  // a hash too, which write sees to by asking stat_source_file for one.
  return stamp_moved(read, now) || (read.hash != 0 && read.hash != now.hash);
}

// Writes each (index, stamp) over the pack's stamp table in place.
bool write_stamps_in_place(const std::string& pack, uint64_t stamp_offset,
                           const std::vector<std::pair<uint32_t, SourceStamp>>& changed) {
  // Opens for update: the file must exist and is not truncated, so only the stamps written below
  // change.
  std::FILE* f = std::fopen(pack.c_str(), "r+b");
  if (!f) return false;
  bool good = true;
  for (const auto& [index, stamp] : changed) {
    uint64_t at = stamp_offset + 32 * static_cast<uint64_t>(index);
    // fseek takes a long, which has 32 bits on some platforms, so an offset beyond its range
    // counts as a failure instead of being cut.
    good = at <= static_cast<uint64_t>(LONG_MAX) && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fwrite(&stamp, 1, sizeof stamp, f) == sizeof stamp;
    if (!good) break;
  }
  // fclose comes first so that the file is closed even after a failed write. Its own result counts
  // too, since buffered bytes may only reach the file there.
  return std::fclose(f) == 0 && good;
}

// Sources that moved while the pack was written get stale stamps in the file;
// a pack whose stamps cannot be rewritten is removed. Either way the next
// start cooks it again.
// `seen` holds what the write found, before any time was marked unsettled.
void stale_sources_moved_since(const std::string& pack, uint64_t stamp_offset, const std::string& data_dir,
                               const std::vector<std::string>& paths, const std::vector<SourceStamp>& seen,
                               const std::vector<bool>& stale) {
  std::vector<std::pair<uint32_t, SourceStamp>> changed;
  for (uint32_t i = 0; i < seen.size(); ++i) {
    SourceStamp now;
    // Sources already marked stale need no second mark. The others are checked by size and time
    // alone, and one that can no longer be read counts as moved.
    if (stale[i] || (stat_source_file(data_dir + "/" + paths[i], now, false) && !stamp_moved(seen[i], now))) continue;
    SourceStamp s = seen[i];
    make_stale(s);
    changed.emplace_back(i, s);
  }
  if (!changed.empty() && !write_stamps_in_place(pack, stamp_offset, changed)) std::remove(pack.c_str());
}

}  // namespace

bool PackBuilder::write(const std::string& path, const std::string& data_dir, uint64_t plan_hash, uint64_t& file_size,
                        std::string& error) {
  PackStringTable strings;

  // Sorting makes the stamp order independent of the order in which sources were added, and
  // removing duplicates leaves one stamp per file. From here on paths, stamps, seen and stale
  // share the same index.
  std::vector<std::string> paths = sources;
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

  std::vector<SourceStamp> stamps, seen;
  std::vector<bool> stale;
  stamps.reserve(paths.size());
  seen.reserve(paths.size());
  const int64_t now = source_clock_now();  // before any of the reads below
  for (const std::string& p : paths) {
    std::string full = data_dir + "/" + p;
    SourceStamp s;
    if (!stat_source_file(full, s, true)) {
      error = "can't read " + full;
      platform_note_read_failure(error, full);
      return false;
    }
    s.path = strings.intern(p);
    s.reserved = 0;
    // Kept before the time or hash is altered below, but after the path offset is set:
    // stale_sources_moved_since compares against this copy and may write it back as a whole stamp.
    seen.push_back(s);
    auto read = read_stamps.find(p);
    stale.push_back(read != read_stamps.end() && moved_since_read(read->second, s));
    // The two marks differ in effect. A stale stamp has a wrong hash and makes the next check
    // fail; an unsettled one keeps the right hash, so the next check reads the file and accepts it
    // if its bytes are the same.
    if (stale.back()) {
      make_stale(s);
    } else if (!source_time_settled(s.time, now)) {
      s.time = unsettled(s.time);
    }
    stamps.push_back(s);
  }

  std::vector<PackEntry> records;
  records.reserve(entries.size());
  for (const PackBuilderEntry& e : entries) {
    PackEntry r = e.record;
    // All names must be interned before the header is filled in, because the string table's size
    // decides where the payloads begin.
    r.name = strings.intern(e.name);
    r.data_size = e.data.size();
    records.push_back(r);
  }

  PackHeader header;
  header.entry_count = static_cast<uint32_t>(records.size());
  header.stamp_count = static_cast<uint32_t>(stamps.size());
  // Header 64 bytes, entries 48 each, stamps 32 each; these numbers must equal the struct sizes
  // used in the copies below. With 3 entries, 2 stamps and 100 bytes of strings, the stamps start
  // at 208, the strings at 272, and the first payload at 372 rounded up to 384.
  header.entry_offset = 64;
  header.stamp_offset = 64 + 48 * static_cast<uint64_t>(records.size());
  header.string_offset = header.stamp_offset + 32 * static_cast<uint64_t>(stamps.size());
  header.string_size = strings.bytes.size();
  uint64_t first_data = align16(header.string_offset + header.string_size);
  uint64_t running = first_data;
  for (PackEntry& r : records) {
    r.data_offset = running;
    running += align16(r.data_size);
  }
  header.file_size = running;
  header.plan_hash = plan_hash;

  // Zero-filled, so the padding between the strings and the first payload has fixed bytes and the
  // digest does not vary.
  std::vector<uint8_t> head(first_data, 0);
  std::memcpy(head.data(), &header, sizeof header);
  if (!records.empty())
    std::memcpy(head.data() + header.entry_offset, records.data(), records.size() * sizeof(PackEntry));
  if (!stamps.empty())
    std::memcpy(head.data() + header.stamp_offset, stamps.data(), stamps.size() * sizeof(SourceStamp));
  std::memcpy(head.data() + header.string_offset, strings.bytes.data(), strings.bytes.size());

  static const uint8_t zeros[16] = {};
  std::vector<PlatformBytes> pieces;
  // One piece for the head, then a payload and its padding per entry. The pieces only point at
  // head, zeros and the entries' data, which must stay alive and unchanged until the digest is
  // written.
  pieces.reserve(1 + 2 * entries.size());
  pieces.push_back({head.data(), head.size()});
  for (const PackBuilderEntry& e : entries) {
    pieces.push_back({e.data.data(), e.data.size()});
    pieces.push_back({zeros, static_cast<size_t>(align16(e.data.size()) - e.data.size())});
  }
  // Synced before and after the rename: a power cut leaves the old pack or the new.
  if (!platform_replace_file(path, pieces.data(), pieces.size(), error)) return false;
  // Runs after the pack is in place, to catch sources edited while it was being written. It
  // touches only the stamp table, which the digest leaves out, so the pieces still give the right
  // digest below.
  stale_sources_moved_since(path, header.stamp_offset, data_dir, paths, seen, stale);
  if (!write_digest(path, pieces.data(), pieces.size(), header, error)) return false;
  file_size = header.file_size;
  return true;
}

// ---- loading ----

void PackFile::close() {
  // Frees the file's bytes, so views from string_at and pointers from entry_data or
  // find_pack_entry are invalid afterwards. The name and path survive; destroy clears those as
  // well.
  bytes.reset();
  size = 0;
  header = PackHeader{};
  entries.clear();
  entries.shrink_to_fit();
  stamps.clear();
  stamps.shrink_to_fit();
  string_table = nullptr;
  string_size = 0;
}

void PackFile::destroy() {
  close();
  name.clear();
  name.shrink_to_fit();
  path.clear();
  path.shrink_to_fit();
}

std::string_view PackFile::string_at(uint32_t offset) const {
  // An offset outside the table gives an empty view. The search for the closing zero stops at the
  // table's end, so a last string without one is cut there and does not run into the payloads.
  if (!string_table || offset >= string_size) return {};
  const char* start = string_table + offset;
  uint64_t room = string_size - offset;
  const void* nul = std::memchr(start, 0, static_cast<size_t>(room));
  size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : static_cast<size_t>(room);
  return {start, len};
}

// Scans the table in file order, so of two entries with the same kind and id the first is found.
const PackEntry* find_pack_entry(const PackFile& pack, uint32_t kind, int32_t id) {
  for (const PackEntry& e : pack.entries)
    if (e.kind == kind && e.id == id) return &e;
  return nullptr;
}

const PackEntry* PackFile::find_named(uint32_t kind, std::string_view text) const {
  for (const PackEntry& e : entries)
    if (e.kind == kind && string_at(e.name) == text) return &e;
  return nullptr;
}

// Does no check of its own: load_pack_file has already refused any entry whose data reaches
// outside the file. The entry must belong to this pack.
const uint8_t* PackFile::entry_data(const PackEntry& entry) const { return bytes.get() + entry.data_offset; }

std::string pack_path(const std::string& folder, const std::string& name) { return folder + "/" + name + ".pack"; }

bool load_pack_file(const std::string& path, PackFile& pack, std::string& error) {
  pack.close();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "no pack " + path;
    return false;
  }
  const std::string broken = "stale or broken pack " + path;
  uint64_t length = 0;
  bool read_ok = std::fseek(f, 0, SEEK_END) == 0;
  if (read_ok) {
    long at = std::ftell(f);
    read_ok = at >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (read_ok) length = static_cast<uint64_t>(at);
  }
  // Too short to hold a header: nothing worth reading.
  if (!read_ok || length < sizeof(PackHeader)) {
    std::fclose(f);
    error = broken;
    return false;
  }
  // The nothrow form turns a failed allocation into an ordinary load error instead of an
  // exception.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[length]);
  if (!data || std::fread(data.get(), 1, length, f) != length) {
    std::fclose(f);
    error = broken;
    return false;
  }
  std::fclose(f);

  PackHeader h;
  std::memcpy(&h, data.get(), sizeof h);
  // Nothing in the header is used before these checks pass. Comparing the stored size with the
  // real one catches a truncated or extended file, and range_in keeps each table inside the buffer
  // before it is copied.
  if (std::memcmp(h.magic, "KGPK", 4) != 0 || h.version != PACK_VERSION || h.file_size != length ||
      !range_in(h.entry_offset, h.entry_count, sizeof(PackEntry), length) ||
      !range_in(h.stamp_offset, h.stamp_count, sizeof(SourceStamp), length) || h.string_size < 1 ||
      !range_in(h.string_offset, h.string_size, 1, length)) {
    error = broken;
    return false;
  }

  pack.bytes = std::move(data);
  pack.size = length;
  pack.header = h;
  pack.entries.resize(h.entry_count);
  if (h.entry_count)
    std::memcpy(pack.entries.data(), pack.bytes.get() + h.entry_offset,
                static_cast<size_t>(h.entry_count) * sizeof(PackEntry));
  pack.stamps.resize(h.stamp_count);
  if (h.stamp_count)
    std::memcpy(pack.stamps.data(), pack.bytes.get() + h.stamp_offset,
                static_cast<size_t>(h.stamp_count) * sizeof(SourceStamp));
  pack.string_table = reinterpret_cast<const char*>(pack.bytes.get() + h.string_offset);
  pack.string_size = h.string_size;

  // Checks each payload's range once, so later reads need not. One bad entry discards the whole
  // pack.
  for (const PackEntry& e : pack.entries) {
    if (!range_in(e.data_offset, e.data_size, 1, length)) {
      error = "broken entry in " + path;
      pack.close();
      return false;
    }
  }
  pack.name = path_stem(path);
  pack.path = path;
  return true;
}

// ---- cursor ----

PackCursor::PackCursor(const PackFile& pack, const PackEntry& entry)
    : pos(pack.entry_data(entry)), end(pack.entry_data(entry) + entry.data_size) {}

PackCursor::PackCursor(const uint8_t* data, uint64_t size) : pos(data), end(data + size) {}

// Zeroes the output so the caller never sees uninitialised values, and moves to the end so that
// further reads of one byte or more fail too. Since ok is not set back here, a reader can test it
// once when it is done.
void PackCursor::read_past_end(void* out, uint64_t width) {
  std::memset(out, 0, static_cast<size_t>(width));
  ok = false;
  pos = end;
}

// Uses the count as it comes, so it relies on read_count(1) not returning more than the bytes that
// are left.
void PackCursor::read_string(std::string& out) {
  uint32_t n = read_count(1);
  out.assign(reinterpret_cast<const char*>(pos), n);
  pos += n;
}

// ---- stamps ----

namespace {

// pack_hash64 of the file's first `size` bytes; false when fewer can be read.
bool hash_source_file(const std::string& path, uint64_t size, uint64_t& hash) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> data;
  bool good = true;
  try {
    // The size comes from an earlier look at the file, so it may be too large to allocate; that
    // counts as a failed read, and the file is still closed below.
    data.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    good = false;
  }
  if (good && !data.empty()) good = std::fread(data.data(), 1, data.size(), f) == data.size();
  std::fclose(f);
  if (!good) return false;
  hash = pack_hash64(data.data(), data.size());
  return true;
}

}  // namespace

// Fills in size, time and hash and leaves the stamp's path alone. Without with_hash the hash is 0,
// which moved_since_read takes to mean that none was taken.
bool stat_source_file(const std::string& path, SourceStamp& stamp, bool with_hash) {
  uint64_t size = 0;
  int64_t time = 0;
  if (!platform_regular_file_stamp(path, size, time)) return false;
  stamp.size = size;
  stamp.time = time;
  stamp.hash = 0;
  return !with_hash || hash_source_file(path, size, stamp.hash);
}

int64_t source_clock_now() {
  return static_cast<int64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// A time is settled once it is older than now by more than SOURCE_SETTLED_NS. A more recent one,
// or one in the future, is not relied on, because another edit could leave the file with the same
// time.
bool source_time_settled(int64_t time, int64_t now) { return time < now - SOURCE_SETTLED_NS; }

bool stat_before_read(const std::string& path, SourceStamp& stamp) {
  const int64_t now = source_clock_now();
  if (!stat_source_file(path, stamp, false)) return false;
  // The hash is taken only for a fresh time, so sources that have not changed lately cost no extra
  // read.
  return source_time_settled(stamp.time, now) || stat_source_file(path, stamp, true);
}

bool refresh_pack_stamps(const PackFile& pack, const std::string& data_dir) {
  if (pack.stamps.empty()) return true;
  const int64_t clock = source_clock_now();  // before any of the reads below
  std::vector<std::pair<uint32_t, SourceStamp>> moved;
  for (uint32_t i = 0; i < pack.stamps.size(); ++i) {
    const SourceStamp& old = pack.stamps[i];
    std::string full = data_dir + "/" + std::string(pack.string_at(old.path));
    SourceStamp now;
    // A missing source or a new size settles the matter without reading any bytes.
    if (!stat_source_file(full, now, false) || now.size != old.size) return false;
    if (now.time == old.time) continue;
    // The time differs but the size does not, so the bytes decide. A file that was only touched or
    // copied passes here, as does one whose stamp was written with an unsettled time.
    if (!hash_source_file(full, now.size, now.hash) || now.hash != old.hash) return false;
    if (!source_time_settled(now.time, clock)) continue;  // an edit could still keep this time
    SourceStamp patched = old;
    // Only the time is brought up to date, so the next check can skip the hashing. The patch goes
    // to the pack file; the stamps in memory keep their old times.
    patched.time = now.time;
    moved.emplace_back(i, patched);
  }
  // Best effort: a stamp left as it was is hashed again next time.
  if (!moved.empty()) write_stamps_in_place(pack.path, pack.header.stamp_offset, moved);
  return true;
}

// ---- digests ----

std::string pack_digest_path(const std::string& pack_path) { return pack_path + ".xxh3"; }

bool pack_digest(const PackFile& pack, uint64_t& digest) {
  // The loaded file is a single piece, yet it gives the same digest as the many pieces in write,
  // because the hash depends only on the bytes in order.
  const PlatformBytes whole{pack.bytes.get(), static_cast<size_t>(pack.size)};
  return digest_pieces(&whole, 1, pack.header.stamp_offset, pack.header.string_offset, digest);
}

bool check_pack_digest(const PackFile& pack, std::string& error) {
  char text[18] = {};
  std::FILE* f = std::fopen(pack_digest_path(pack.path).c_str(), "rb");
  // The buffer has room for one byte more than a valid digest file, so a longer file shows up as
  // 18 bytes and is refused. A file that can't be opened counts as 0 bytes.
  const size_t got = f ? std::fread(text, 1, sizeof text, f) : 0;
  if (f) std::fclose(f);
  uint64_t stored = 0;
  const auto [end, ec] = std::from_chars(text, text + 16, stored, 16);
  uint64_t digest = 0;
  // Asks for exactly 16 hex digits and a newline; the test on end rejects text that stops being
  // hex part way. Only a well-formed digest that differs is reported as damage.
  if (got != 17 || text[16] != '\n' || ec != std::errc() || end != text + 16 || !pack_digest(pack, digest)) {
    error = "no digest for " + pack.path;
    return false;
  }
  if (stored != digest) {
    error = "damaged pack " + pack.path;
    return false;
  }
  return true;
}
