// Cooked pack files ("KGPK", version 8): the writer the cook fills, the
// loaded file the game reads, the bounds-checked cursor over one entry's
// payload, source stamps and the 64-bit content hash.
//
// Layout: 64-byte header, entry table (48 bytes each), stamp table (32 bytes
// each, sorted by path), string table (NUL-terminated, offset 0 is ""), zero
// padding to 16, then each payload at a multiple of 16, padded to 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "src/packs/pack_records.h"

namespace lsexp {
struct SexpDocument;
}
struct PackPlan;
struct PlanPack;

inline constexpr uint32_t PACK_VERSION = 8;

// Entry kinds.
enum : uint32_t {
  PACK_TEXTURE = 1,
  PACK_MODEL_SET = 2,
  PACK_MOTION_SET = 3,
  PACK_COLLISION_GRID = 4,
  PACK_SEXP_TABLE = 5,
  PACK_MANIFEST = 6,
  PACK_STAGE_TABLE = 7,
  PACK_FIGHTER_TABLE = 8,
  PACK_PLAN = 9,
};

struct PackHeader {
  char magic[4] = {'K', 'G', 'P', 'K'};
  uint32_t version = PACK_VERSION;
  uint32_t entry_count = 0;
  uint32_t stamp_count = 0;
  uint64_t entry_offset = 64;
  uint64_t stamp_offset = 0;
  uint64_t string_offset = 0;
  uint64_t string_size = 0;
  uint64_t file_size = 0;
  uint64_t plan_hash = 0;
};
static_assert(sizeof(PackHeader) == 64);

struct PackEntry {
  uint32_t kind = 0;
  int32_t id = -1;
  uint32_t name = 0;        // string table offset
  uint32_t kind_word0 = 1;  // textures: block format, 1 BC1, 2 BC3, 3 BC7
  int32_t kind_word1 = 0;   // textures: width
  int32_t kind_word2 = 0;   // textures: height
  int32_t kind_word3 = 0;   // textures: mip levels
  uint32_t reserved = 0;
  uint64_t data_offset = 0;
  uint64_t data_size = 0;
};
static_assert(sizeof(PackEntry) == 48);

struct SourceStamp {
  uint32_t path = 0;  // string table offset, data-folder relative
  uint32_t reserved = 0;
  uint64_t size = 0;
  int64_t time = 0;   // last write, nanoseconds since 1970-01-01 UTC
  uint64_t hash = 0;  // pack_hash64 of the contents
};
static_assert(sizeof(SourceStamp) == 32);

// ---- writing ----

struct PackStringTable {
  std::string bytes = std::string(1, '\0');
  std::unordered_map<std::string, uint32_t> offsets;

  uint32_t intern(std::string_view text);
};

struct PackBuilderEntry {
  PackEntry record;  // name, data offset and size are filled at write time
  std::string name;
  std::vector<uint8_t> data;
};

struct PackBuilder {
  std::vector<std::string> sources;  // data-folder relative; duplicates allowed
  std::vector<PackBuilderEntry> entries;

  // Size and time of each source before the cook read it, with its hash when
  // that time was not settled (stat_before_read). A source that moved since,
  // by the write or while it ran, gets a stale stamp in the pack, so the next
  // freshness check cooks the pack again instead of taking old bytes for new.
  std::unordered_map<std::string, SourceStamp> read_stamps;

  // Notes path's stamp before it is read (stat_before_read); the first note of
  // a path counts, and a file that cannot be stat'ed is left to the write.
  void note_before_read(const std::string& data_dir, const std::string& path);
  // Kind words start as 1, 0, 0, 0. The reference is valid until the next add.
  PackBuilderEntry& add_entry(uint32_t kind, int32_t id, std::string_view name, std::vector<uint8_t>&& data);
  // Stamps the sources (a source whose time is not settled gets a time no
  // file has, so every check hashes it until one finds its time settled),
  // writes path + ".tmp", syncs it, renames it over path
  // and syncs the folder (platform_replace_file); then puts the pack's digest
  // beside it the same way (pack_digest_path). A failure of that second write
  // fails the call with "can't write " and the digest's name; the pack is then
  // in place without its digest, which the next open takes for damage.
  bool write(const std::string& path, const std::string& data_dir, uint64_t plan_hash, uint64_t& file_size,
             std::string& error);

  // Typed serializers; the caller picks kind, id and name.
  void add_model_set(uint32_t kind, int32_t id, std::string_view name, const ModelSet& set);
  void add_motion_set(uint32_t kind, int32_t id, std::string_view name, const MotionSet& set);
  void add_collision_grid(uint32_t kind, int32_t id, std::string_view name, const CollisionGrid& grid);
  void add_manifest(uint32_t kind, int32_t id, std::string_view name, const AssetManifest& manifest);
  void add_stage_table(uint32_t kind, int32_t id, std::string_view name, const StageTable& table);
  void add_fighter_table(uint32_t kind, int32_t id, std::string_view name, const FighterTable& table);
  void add_plan(uint32_t kind, int32_t id, std::string_view name, const PackPlan& plan);
};

// ---- reading ----

// Receives a motion set as read_motion_set reads it: the slot list and the
// clip count, then each clip's track count, each track's flags, and each
// track's nine curves in the payload's order (axis outer: rotate, translate,
// steps). `curve` names the list the curve's key times are read into; its
// values follow as floats.
struct MotionSetSink {
  enum Group { kRotate = 0, kTranslate = 1, kSteps = 2 };
  virtual ~MotionSetSink() = default;
  virtual void begin(std::vector<int32_t>&& slot_clips, uint32_t clips) = 0;
  virtual void clip(uint32_t tracks) = 0;
  virtual void track(uint32_t flags, uint8_t null) = 0;
  virtual std::vector<int16_t>& curve(int group, int axis, uint32_t kind, uint8_t present) = 0;
  virtual void values(int group, int axis, const std::vector<float>& values) = 0;
};

struct PackFile {
  std::string name;  // file stem: "core" for .../core.pack
  std::string path;
  std::unique_ptr<uint8_t[]> bytes;
  uint64_t size = 0;
  // Copies of the header and tables (the tables need not be aligned in the
  // file); string_table points into bytes.
  PackHeader header{};
  std::vector<PackEntry> entries;
  std::vector<SourceStamp> stamps;
  const char* string_table = nullptr;
  uint64_t string_size = 0;

  void close();
  void destroy();
  // Text at a string table offset, never past the table's end; "" when the
  // offset is outside the table.
  std::string_view string_at(uint32_t offset) const;
  const PackEntry* find_named(uint32_t kind, std::string_view text) const;
  const uint8_t* entry_data(const PackEntry& entry) const;

  bool read_model_set(int id, ModelSet& set, std::string& error) const;
  bool read_motion_set(int id, MotionSet& set, std::string& error) const;
  // The same payload, with the same checks and message, handed record by
  // record to a loader that converts it into records of its own.
  bool read_motion_set(int id, MotionSetSink& sink, std::string& error) const;
  bool read_collision_grid(int id, CollisionGrid& grid, std::string& error) const;
  bool read_stage_table(StageTable& table, std::string& error) const;
  bool read_fighter_table(FighterTable& table, std::string& error) const;
  bool read_manifest(AssetManifest& manifest, std::string& error) const;
  bool read_sexp_table(std::string_view table, lsexp::SexpDocument& doc, std::string& error) const;
};

bool load_pack_file(const std::string& path, PackFile& pack, std::string& error);
const PackEntry* find_pack_entry(const PackFile& pack, uint32_t kind, int32_t id);
std::string pack_path(const std::string& folder, const std::string& name);

// Reads one payload. A fixed-width or block read that runs past the end gives
// zeros, clears ok and moves to the end; a count larger than the bytes left
// after it (count x record size) gives 0, clears ok and stays after the count.
// Reading goes on after a failure; only the final ok flag counts.
struct PackCursor {
  const uint8_t* pos = nullptr;
  const uint8_t* end = nullptr;
  bool ok = true;

  PackCursor(const PackFile& pack, const PackEntry& entry);
  PackCursor(const uint8_t* data, uint64_t size);

  uint64_t left() const { return static_cast<uint64_t>(end - pos); }
  bool at_end() const { return pos == end; }

  // One field or a fixed group. Inline, so that a field of fixed width is a
  // load, not two calls: tables of many small records read field by field.
  void read_fixed(void* out, uint64_t width) {
    if (width > left()) [[unlikely]] {
      read_past_end(out, width);
      return;
    }
    if (width) std::memcpy(out, pos, static_cast<size_t>(width));
    pos += width;
  }
  void read_block(void* out, uint64_t size) { read_fixed(out, size); }  // an array of fixed-size records
  uint32_t read_count(uint64_t record_size) {  // record_size 1 for varying records
    const uint32_t n = read_u32();
    if (record_size && n > left() / record_size) [[unlikely]] {
      ok = false;
      return 0;
    }
    return n;
  }
  uint8_t read_u8() { return read_scalar<uint8_t>(); }
  uint32_t read_u32() { return read_scalar<uint32_t>(); }
  int32_t read_i32() { return read_scalar<int32_t>(); }
  float read_f32() { return read_scalar<float>(); }
  void read_string(std::string& out);

  // A counted list of fixed-size records, copied as one block.
  template <typename T>
  void read_list(std::vector<T>& out) {
    static_assert(std::is_trivially_copyable_v<T>);
    uint32_t n = read_count(sizeof(T));
    out.resize(n);
    if (n) read_block(out.data(), static_cast<uint64_t>(n) * sizeof(T));
  }

 private:
  template <typename T>
  T read_scalar() {
    T v;
    read_fixed(&v, sizeof v);
    return v;
  }
  // A read past the end: zeros out, the cursor spent and failed.
  void read_past_end(void* out, uint64_t width);
};

// Reads the plan entry (kind 9) into the plan's packs, textures and sources.
void read_pack_plan(PackCursor& cursor, PackPlan& plan);
// The kind-9 payload's bytes (packs, textures, sources), and one pack's share
// of them (its name and items).
std::string pack_plan_payload(const PackPlan& plan);
std::string pack_plan_pack_bytes(const PlanPack& pack);

// ---- stamps and hashing ----

bool stat_source_file(const std::string& path, SourceStamp& stamp, bool with_hash);

// A file time is settled once it is older than the moment of a read by more
// than this. File systems keep times in steps of up to 2 s (FAT; 1 s on ext4
// with 128-byte inodes and on HFS+) and the kernel takes them from a clock
// that lags by a tick, so an edit after a read may leave a file whose time
// is not settled with the very time it had, and only its bytes tell.
inline constexpr int64_t SOURCE_SETTLED_NS = 3'000'000'000;
// The wall clock in the stamps' unit (nanoseconds since 1970-01-01 UTC).
int64_t source_clock_now();
bool source_time_settled(int64_t time, int64_t now);
// stat_source_file for a file about to be read: size and time, and the
// contents' hash as well when the time is not settled (0 when it is).
bool stat_before_read(const std::string& path, SourceStamp& stamp);
// True when every source is unchanged: same size, and the same time or (for a
// time that moved, or one the writer marked unsettled) the same hash. Stamps
// whose time alone moved are rewritten in the file (best effort) once that
// time is settled.
bool refresh_pack_stamps(const PackFile& pack, const std::string& data_dir);
uint64_t pack_hash64(const void* bytes, uint64_t length);

// ---- digests ----
// The pack format has no checksum, so each pack written by PackBuilder::write
// gets a sidecar, path + ".xxh3": the XXH3-64 digest of the file as 16 lower
// case hex digits and a newline. The stamp table is left out of the digest
// (its times are rewritten in place as sources are touched); everything else
// counts, so a damaged table or payload shows at open.

std::string pack_digest_path(const std::string& pack_path);
// False only when there is no memory for the hash's state.
bool pack_digest(const PackFile& pack, uint64_t& digest);
// True when the sidecar beside the loaded pack holds its digest; otherwise
// error holds "no digest for " + path (missing, unreadable or not made) or
// "damaged pack " + path.
bool check_pack_digest(const PackFile& pack, std::string& error);
