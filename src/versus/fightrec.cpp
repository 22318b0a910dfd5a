/*
 * Turns a running fight into bytes: a header built once from the recorder's start snapshot, then a
 * STEP block made afresh from the recorder's lists for each copy or crash flush. The snapshot has
 * to be in the recorder before the begin call, which reads it and arms the record as its last act.
 * Each step is noted first and appended later with its hash, and the gap between the two tells the
 * STEP block whether an unfinished step needs adding. Packing is separate: it takes finished
 * record bytes, regroups the inputs and compresses the result.
 */
#include "src/versus/fightrec.h"

#include <lz4.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "src/saves/saves.h"
#include "src/versus/fightrec_internal.h"
#include "src/versus/world_hash.h"
#include "src/world/battle_data.h"
#include "src/world/recorder.h"

namespace {

struct FightRecord {
  std::mutex lock;  // begin, stop, appends and copies
  std::vector<uint8_t> header_bytes;
  FightRecorder* recorder = nullptr;
  StepInput last_input;  // front-end word -1 until noted
  // How many inputs the recorder held when last_input was noted. It equals the list's size only
  // until that step is appended; -1 matches no size.
  int64_t last_input_count = -1;
  // Atomic because the crash flush reads it without the mutex.
  std::atomic<bool> armed{false};
};

// Made at compile time in static storage, so a crash handler that is the
// record's first user neither allocates nor runs a guarded initialiser;
// never destroyed, as the watchdog and a crash during exit may still read it.
union RecordStorage {
  FightRecord record;
  constexpr RecordStorage() : record() {}
  constexpr ~RecordStorage() {}
};
constinit RecordStorage g_record;

FightRecord& record() { return g_record.record; }

// Low byte first whatever the host's order, as fightrec_u32 reads it: 0x01020304 becomes 04 03 02
// 01.
void put_u32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_u64(std::vector<uint8_t>& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_bytes(std::vector<uint8_t>& b, const void* p, size_t n) {
  const auto* c = static_cast<const uint8_t*>(p);
  b.insert(b.end(), c, c + n);
}
void set_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void set_u64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The player's typed names give way to new-game values.
void scrub_names(World& w) {
  // Writes into the world it is given, so callers pass a private copy, never the live world or the
  // snapshot.
  PilotProfile fresh;
  save_default_profile(fresh);
  std::memcpy(w.profile.name, fresh.name, sizeof fresh.name);
  std::memcpy(w.profile.music.playlist_names, fresh.music.playlist_names, sizeof fresh.music.playlist_names);
  for (InventoryItem& it : w.garages.items)
    for (int16_t& g : it.name) g = -1;
  for (Garage& g : w.garages.garages)
    for (int16_t& c : g.name) c = -1;
}

// A row of one of the two weapon tables, or (-1, -1).
void weapon_link(const BattleData& data, const WeaponRow* p, int32_t& table, int32_t& row) {
  table = row = -1;
  if (!p) return;
  const std::vector<WeaponRow>* tables[2] = {&data.weapon_tables.arm, &data.weapon_tables.back};
  // std::less orders pointers into unrelated arrays, which a plain < doesn't promise; p may belong
  // to either table or neither.
  const std::less<const WeaponRow*> before;
  for (int t = 0; t < 2; ++t) {
    const std::vector<WeaponRow>& v = *tables[t];
    if (v.empty() || before(p, v.data()) || !before(p, v.data() + v.size())) continue;
    table = t;
    row = static_cast<int32_t>(p - v.data());
    return;
  }
}

// The STEP block, through any sink that takes bytes: the report copy
// appends to a vector, the crash flush writes without allocating.
template <typename Sink>
void put_step_block(const FightRecord& r, const FightRecorder& rec, int64_t end_step, uint64_t end_hash, Sink&& sink) {
  const size_t c = rec.inputs.size();
  // With 120 inputs appended and step 121 noted, both counts are 120 and 121 inputs are written.
  // Once that step is appended the list holds 121, the counts differ and it isn't written twice.
  const bool extra = r.last_input_count == static_cast<int64_t>(c);
  uint8_t head[12];
  std::memcpy(head, "STEP", 4);
  set_u32(head + 4, static_cast<uint32_t>(c + extra));
  set_u32(head + 8, sizeof(StepInput));
  sink(head, sizeof head);
  if (c) sink(rec.inputs.data(), c * sizeof(StepInput));
  if (extra) sink(&r.last_input, sizeof(StepInput));
  const size_t hashes = rec.hashes.size() < c ? rec.hashes.size() : c;
  // The sample count goes before the samples and a sink can't go back, so a first pass counts
  // them. The test here must match the one in the writing loop: 130 hashes give indices 59, 119
  // and 129, so k is 3.
  uint32_t k = 0;
  for (size_t i = 0; i < hashes; ++i)
    if ((i + 1) % kSampleEvery == 0 || i + 1 == hashes) ++k;
  uint8_t b4[4];
  set_u32(b4, k);
  sink(b4, 4);
  for (size_t i = 0; i < hashes; ++i) {
    if ((i + 1) % kSampleEvery != 0 && i + 1 != hashes) continue;
    uint8_t s[12];
    set_u32(s, static_cast<uint32_t>(i));
    set_u64(s + 4, rec.hashes[i]);
    sink(s, sizeof s);
  }
  // An end step of -1, stored as eight 0xFF bytes, marks a record made without a live world's
  // closing hash.
  uint8_t tail[16];
  set_u64(tail, static_cast<uint64_t>(end_step));
  set_u64(tail + 8, end_hash);
  sink(tail, sizeof tail);
}

}  // namespace

void fightrec_begin(FightRecorder& recorder, const BattleLineup& lineup) {
  FightRecord& r = record();
  std::lock_guard<std::mutex> hold(r.lock);
  // Disarmed before anything is touched, so a crash during the rebuild finds no record to flush
  // instead of half a header.
  r.armed.exchange(false);
  r.recorder = nullptr;
  r.header_bytes.clear();
  const std::shared_ptr<World> snap = recorder.start_snapshot;
  if (!snap || !snap->battle_data) return;
  const BattleData& data = *snap->battle_data;
  std::vector<uint8_t>& b = r.header_bytes;
  put_bytes(b, kFightMagic, 8);
  // Holds the place of the header's length, filled in at offset 8 once every part is written.
  put_u32(b, 0);
  put_u32(b, sizeof(World));
  put_u32(b, sizeof(StepInput));
  put_u32(b, kFighterCount);
  put_u32(b, 4);
  put_u32(b, static_cast<uint32_t>(lineup.build_ids.size()));
  for (int32_t id : lineup.build_ids) put_u32(b, static_cast<uint32_t>(id));
  put_u32(b, static_cast<uint32_t>(lineup.player_build));
  put_u32(b, kEntrantSize);
  put_u32(b, static_cast<uint32_t>(lineup.entrants.size()));
  put_bytes(b, lineup.entrants.data(), lineup.entrants.size() * sizeof(EntrantBuild));
  for (int32_t id : data.bark_lengths) put_u32(b, static_cast<uint32_t>(id));
  put_u32(b, static_cast<uint32_t>(data.bark_ids.size()));
  for (int32_t id : data.bark_ids) put_u32(b, static_cast<uint32_t>(id));
  // Links are stored as table and row, in fighter then slot order, because the pointers themselves
  // mean nothing in another process.
  for (const Fighter& f : snap->fighters)
    for (const WeaponSlot& s : f.combat.weapons) {
      int32_t table, row;
      weapon_link(data, s.weapon, table, row);
      put_u32(b, static_cast<uint32_t>(table));
      put_u32(b, static_cast<uint32_t>(row));
    }
  auto copy = std::make_unique<World>(*snap);
  scrub_names(*copy);
  // Hashed after the names are scrubbed, so the values belong to the world as stored, and before
  // the table pointers are cleared.
  put_u64(b, fightrec_hash_world(*copy));
  put_u64(b, fightrec_hash_battle(*copy));
  // Parts are copied as raw bytes, so pointers inside them, such as the stage table and the weapon
  // slots, are nulled first or their addresses would end up in the record.
  copy->battle_data.reset();
  copy->stage.table = nullptr;
  for (Fighter& f : copy->fighters)
    for (WeaponSlot& s : f.combat.weapons) s.weapon = nullptr;
  copy->story_tables = nullptr;
  copy->roster_tables = nullptr;
  const auto* image = reinterpret_cast<const uint8_t*>(copy.get());
  for (const WorldPart& p : kWorldParts) {
    put_u32(b, static_cast<uint32_t>(p.size));
    put_bytes(b, image + p.offset, p.size);
  }
  // fightrec_step_planes finds the STEP block through this length, so it must be set after the
  // last header byte.
  set_u32(b.data() + 8, static_cast<uint32_t>(b.size()));
  // Drops an input noted in an earlier fight, which could otherwise match this recorder's size.
  r.last_input_count = -1;
  r.recorder = &recorder;
  // Armed last: the crash flush trusts the header and the recorder pointer as soon as it sees this
  // flag.
  r.armed.exchange(true);
}

// The record keeps a bare pointer to the recorder, so this has to run before an armed recorder
// goes away. The header bytes stay until the next begin.
void fightrec_stop() {
  FightRecord& r = record();
  std::lock_guard<std::mutex> hold(r.lock);
  r.armed.exchange(false);
  r.recorder = nullptr;
}

void fightrec_note_step(const StepInput& input) {
  FightRecord& r = record();
  std::lock_guard<std::mutex> hold(r.lock);
  if (!r.armed || !r.recorder || !r.recorder->armed) return;
  const size_t c = r.recorder->inputs.size();
  // At the step limit nothing new is noted, and the older note no longer matches the list's size.
  if (c >= static_cast<size_t>(kFightRecordSteps)) return;
  r.last_input = input;
  r.last_input_count = static_cast<int64_t>(c);
}

void fightrec_restart(FightRecorder& recorder, std::shared_ptr<World> snapshot) {
  FightRecord& r = record();
  {
    std::lock_guard<std::mutex> hold(r.lock);
    recorder.armed = 1;
    // The swap leaves the old snapshot in the by-value parameter, which outlives the inner block
    // and its lock.
    recorder.start_snapshot.swap(snapshot);
    recorder.inputs.clear();
    recorder.hashes.clear();
  }
}

void fightrec_append(FightRecorder& recorder, const StepInput& input, uint64_t battle_hash) {
  FightRecord& r = record();
  std::lock_guard<std::mutex> hold(r.lock);
  recorder.inputs.push_back(input);
  recorder.hashes.push_back(battle_hash);
}

std::vector<uint8_t> fightrec_copy_for_report(const World* live) {
  FightRecord& r = record();
  std::unique_lock<std::mutex> hold(r.lock, std::defer_lock);
  // The watchdog must not wait on a main thread that may be the one hung.
  if (live) {
    hold.lock();
  } else if (!hold.try_lock()) {
    return {};
  }
  std::vector<uint8_t> out;
  // A fight with no appended step gives an empty result here, even if its first step is noted; the
  // crash flush does write that one.
  if (!r.armed || !r.recorder || r.recorder->inputs.empty()) return out;
  int64_t end_step = -1;
  uint64_t end_hash = 0;
  if (live && r.recorder->armed) {
    // Scrubbed like the start snapshot, so the closing hash doesn't depend on names the player
    // typed.
    auto copy = std::make_unique<World>(*live);
    scrub_names(*copy);
    end_step = live->step;
    end_hash = fightrec_hash_world(*copy);
  }
  out = r.header_bytes;
  put_step_block(r, *r.recorder, end_step, end_hash, [&](const void* p, size_t n) { put_bytes(out, p, n); });
  return out;
}

void fightrec_flush_crash(void* context, FightrecWrite write) {
  FightRecord& r = record();
  if (!r.armed.load()) return;
  const FightRecorder* rec = r.recorder;
  if (!rec) return;
  write(context, r.header_bytes.data(), r.header_bytes.size());
  // No world is hashed here, so the tail carries -1 and 0.
  put_step_block(r, *rec, -1, 0, [&](const void* p, size_t n) { write(context, p, n); });
}

std::vector<uint8_t> fightrec_pack_lz4(const std::vector<uint8_t>& in) {
  // The regrouping reads from the input and writes to this copy, since doing it in place would
  // overwrite bytes still needed. Without a sound STEP block the copy is packed unchanged.
  std::vector<uint8_t> work = in;
  StepPlanes sp;
  if (fightrec_step_planes(work.data(), work.size(), sp)) {
    const uint8_t* src = in.data() + sp.offset;
    uint8_t* dst = work.data() + sp.offset;
    const uint64_t n = sp.count, s = sp.size;
    for (uint64_t i = 0; i < n; ++i)
      for (uint64_t k = 0; k < s; ++k) {
        // Each byte is XORed with the same byte of the previous input and stored with its own
        // kind. Inputs (5,1), (5,1), (7,1) become 5 0 2 then 1 0 0, so buttons held steady turn
        // into runs of zeros that LZ4 packs well.
        const uint8_t prev = i ? src[(i - 1) * s + k] : 0;
        dst[k * n + i] = src[i * s + k] ^ prev;
      }
  }
  // Checked before the casts to int below, which a larger size could overflow.
  if (in.size() > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) return {};
  const int bound = LZ4_compressBound(static_cast<int>(in.size()));
  // Twelve bytes for the magic and the plain length, which a raw LZ4 block doesn't store itself.
  std::vector<uint8_t> out(12 + static_cast<size_t>(bound));
  std::memcpy(out.data(), kPackedMagic, 8);
  set_u32(out.data() + 8, static_cast<uint32_t>(in.size()));
  const int got = LZ4_compress_default(reinterpret_cast<const char*>(work.data()),
                                       reinterpret_cast<char*>(out.data() + 12), static_cast<int>(work.size()), bound);
  if (got <= 0) return {};
  out.resize(12 + static_cast<size_t>(got));
  return out;
}
