/*
 * Turns the bytes of a fight record back into a World whose steps can run again. fightrec_unpack
 * yields plain bytes, fightrec_read copies them field by field into a FightRecordContents, and
 * fightrec_prepare_replay loads battle data, has fightrec_validate check the snapshot against it
 * and then sets the weapon links. That order matters: the limits on weapon ids come from the
 * loaded tables, and the weapon pointers are set only after the check has passed. A record that is
 * refused gives false, with the reason in the error string.
 */
#include "src/versus/fightrec_read.h"

#include <lz4.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "src/versus/fightrec_internal.h"
#include "src/world/battle_load.h"

namespace {

// Bounds the unpacked size a header claims before that much memory is taken, and keeps it within
// the int that LZ4 works with.
constexpr uint32_t kMaxPacked = 268435456u;  // 256 MiB
constexpr uint32_t kMaxIds = 1048576u;
constexpr uint32_t kMaxEntrants = 64;

// A cursor that checks what remains before each field.
struct Cursor {
  const uint8_t* b;
  size_t len;
  size_t at = 0;
  bool cut = false;  // a field was missing since the last checkpoint

  // Subtracts instead of adding n to the position, so a huge n can't wrap round. This relies on at
  // never passing len: with len 28 and at 24, has(4) holds and has(5) doesn't.
  bool has(uint64_t n) const { return n <= len - at; }
  uint32_t u32() {
    // A failed read moves to the end and sets cut, so later fields fail as well. A caller can
    // therefore read a run of fields and test cut once after them.
    if (!has(4)) {
      cut = true;
      at = len;
      return 0;
    }
    const uint32_t v = fightrec_u32(b + at);
    at += 4;
    return v;
  }
  uint64_t u64() {
    if (!has(8)) {
      cut = true;
      at = len;
      return 0;
    }
    const uint64_t v = fightrec_u64(b + at);
    at += 8;
    return v;
  }
  bool bytes(void* out, uint64_t n) {
    // On a short read the target keeps what it held; nothing is copied in part.
    if (!has(n)) {
      cut = true;
      at = len;
      return false;
    }
    std::memcpy(out, b + at, n);
    at += n;
    return true;
  }
};

bool fail(std::string& error, const std::string& message) {
  error = message;
  return false;
}

}  // namespace

bool fightrec_unpack(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, std::string& error) {
  if (in.size() >= 8 && std::memcmp(in.data(), kFightMagic, 8) == 0) {
    // A plain record passes through unchanged. When both arguments are the same vector the bytes
    // are already in place.
    if (&out != &in) out = in;
    return true;
  }
  // A packed record is 8 bytes of magic, a 4-byte unpacked size and then the LZ4 block from byte
  // 12 on.
  if (in.size() < 12 || std::memcmp(in.data(), kPackedMagic, 8) != 0) return fail(error, "not a fight record");
  const uint32_t n = fightrec_u32(in.data() + 8);
  if (n > kMaxPacked) return fail(error, "the record says it is bigger than any fight");
  std::vector<uint8_t> plain(n);
  const int got =
      LZ4_decompress_safe(reinterpret_cast<const char*>(in.data() + 12), reinterpret_cast<char*>(plain.data()),
                          static_cast<int>(in.size() - 12), static_cast<int>(n));
  // A negative result means a malformed block. A block that unpacks to fewer bytes than the header
  // promised is refused too, since the tail of the buffer would only be zeros.
  if (got < 0 || static_cast<uint32_t>(got) != n) return fail(error, "the record doesn't unpack (LZ4)");
  StepPlanes sp;
  if (fightrec_step_planes(plain.data(), plain.size(), sp)) {
    // The step bytes are rebuilt in the range they are read from, so the planes need a copy first.
    const std::vector<uint8_t> planes(plain.begin() + static_cast<ptrdiff_t>(sp.offset),
                                      plain.begin() + static_cast<ptrdiff_t>(sp.offset + sp.count * sp.size));
    uint8_t* dst = plain.data() + sp.offset;
    const uint64_t cnt = sp.count, s = sp.size;
    // Byte k of each step is stored together as one plane, XORed with the same byte of the step
    // before. With 3 steps of 2 bytes, step 1's byte 1 comes from planes[1 * 3 + 1] and lands at
    // dst[3]. A plane holding 5, 0, 1 becomes 5, 5, 4. Steps must go upwards, because prev has to
    // be a byte that is already restored.
    for (uint64_t i = 0; i < cnt; ++i)
      for (uint64_t k = 0; k < s; ++k) {
        const uint8_t prev = i ? dst[(i - 1) * s + k] : 0;
        dst[i * s + k] = planes[k * cnt + i] ^ prev;
      }
  }
  // out changes only here or in the plain case, so a refused record leaves it as it was.
  out = std::move(plain);
  return true;
}

bool fightrec_read(const std::vector<uint8_t>& bytes, FightRecordContents& c, std::string& error) {
  const uint8_t* b = bytes.data();
  const size_t len = bytes.size();
  if (len < 8 || std::memcmp(b, kFightMagic, 8) != 0) return fail(error, "not a fight record");
  // World, StepInput and the entrants are copied in as raw bytes, so the sizes must match exactly.
  // The length test comes first and keeps the reads up to byte 27 inside the buffer.
  if (len < 28 || fightrec_u32(b + 20) != kFighterCount || fightrec_u32(b + 12) != sizeof(World) ||
      fightrec_u32(b + 16) != sizeof(StepInput) || fightrec_u32(b + 24) != 4) {
    const uint32_t world = len >= 16 ? fightrec_u32(b + 12) : 0;
    return fail(error, "the record is from a build whose world differs (World " + std::to_string(world) +
                           " bytes, this build's " + std::to_string(sizeof(World)) +
                           "): replay it on the build the report names");
  }
  Cursor cur{b, len, 28};
  // The line-up.
  const std::string builds = "the record's builds don't read";
  if (!cur.has(4)) return fail(error, builds);
  const uint32_t nb = cur.u32();
  // The count is checked against the bytes that remain before the resize, and the product is taken
  // in 64 bits so it can't wrap. The loop below then can't run short.
  if (nb > kMaxIds || !cur.has(uint64_t{nb} * 4)) return fail(error, builds);
  c.build_ids.resize(nb);
  for (int32_t& id : c.build_ids) id = static_cast<int32_t>(cur.u32());
  if (!cur.has(8)) return fail(error, builds);
  c.slot0_build = cur.u32();
  const uint32_t entrant_size = cur.u32();
  // A missing count reads as 0 here; the bark ids after it then fail to read and the checkpoint
  // refuses the record.
  const uint32_t ne = cur.has(4) ? cur.u32() : 0;
  if (entrant_size != kEntrantSize || ne > kMaxEntrants) return fail(error, builds);
  // Entrants, bark data, weapon links and the start hashes: one checkpoint.
  c.entrants.resize(ne);
  for (EntrantBuild& e : c.entrants) cur.bytes(&e, sizeof e);
  for (int32_t& id : c.bark_ids) id = static_cast<int32_t>(cur.u32());
  const uint32_t nk = cur.u32();
  // An oversized count must not size bark_list. Reading goes on regardless, and the checkpoint
  // below turns the record down.
  bool too_many = nk > kMaxIds;
  if (!too_many && !cur.cut) {
    if (!cur.has(uint64_t{nk} * 4)) {
      // Treated like any missing field, so the links and hashes that follow fail too.
      cur.cut = true;
      cur.at = len;
    } else {
      c.bark_list.resize(nk);
      for (int32_t& id : c.bark_list) id = static_cast<int32_t>(cur.u32());
    }
  }
  for (auto& link : c.weapon_links) {
    link.first = static_cast<int32_t>(cur.u32());
    link.second = static_cast<int32_t>(cur.u32());
  }
  c.start_world_hash = cur.u64();
  c.start_battle_hash = cur.u64();
  if (cur.cut || too_many) return fail(error, "the record's step doesn't fit this build's");
  // The parts. A part cut short is reported with the next part's name.
  c.world = std::make_unique<World>();
  auto* image = reinterpret_cast<uint8_t*>(c.world.get());
  // Each part is its 4-byte size followed by that many bytes, copied to the part's own offset in
  // the World. A size that differs from this build's stops the read before the copy.
  for (size_t i = 0; i < 20; ++i) {
    const WorldPart& p = kWorldParts[i];
    const std::string misfit = std::string("the record's ") + p.name + " doesn't fit this build's";
    if (cur.cut) return fail(error, misfit);
    if (!cur.has(4) || cur.u32() != p.size) return fail(error, misfit);
    cur.bytes(image + p.offset, p.size);
  }
  if (cur.cut) return fail(error, "the record has no steps");
  // Links stored as raw bytes would point into another process.
  c.world->stage.table = nullptr;
  // fightrec_link_weapons fills these again from weapon_links, which name a table and a row
  // instead of an address.
  for (Fighter& f : c.world->fighters)
    for (WeaponSlot& s : f.combat.weapons) s.weapon = nullptr;
  // The STEP block.
  if (!cur.has(4) || std::memcmp(b + cur.at, "STEP", 4) != 0) return fail(error, "the record has no steps");
  cur.at += 4;
  if (!cur.has(4)) return fail(error, "the record is cut short");
  // Held in 64 bits so that the byte count below can't wrap for a large step count.
  const uint64_t n = cur.u32();
  if (cur.has(4)) cur.u32();  // the input size: the header already fixed it
  if (!cur.has(n * sizeof(StepInput))) return fail(error, "the record's steps are cut short");
  c.inputs.resize(n);
  if (n) cur.bytes(c.inputs.data(), n * sizeof(StepInput));
  const std::string cut_short = "the record is cut short";
  if (!cur.has(4)) return fail(error, cut_short);
  const uint64_t k = cur.u32();
  // A sample takes 12 bytes, a 4-byte step index and an 8-byte hash, and the end step and end hash
  // take 16 more. Two samples need 40 bytes.
  if (!cur.has(k * 12 + 16)) return fail(error, cut_short);
  c.samples.resize(k);
  for (auto& s : c.samples) {
    s.first = static_cast<int32_t>(cur.u32());
    s.second = cur.u64();
  }
  c.end_step = static_cast<int64_t>(cur.u64());
  c.end_world_hash = cur.u64();
  return true;
}

namespace {

// Keeps the first failure only: once ok is false, further checks do nothing, so the message names
// the first member out of range. Both limits are inclusive.
struct RangeCheck {
  std::string& error;
  bool ok = true;
  // One message form for every member.
  void check(const char* part, const std::string& member, long long v, long long lo, long long hi) {
    if (!ok || (v >= lo && v <= hi)) return;
    char buf[320];
    std::snprintf(buf, sizeof buf, "the record's %s has %s %lld outside %lld..%lld", part, member.c_str(), v, lo, hi);
    error = buf;
    ok = false;
  }
};

std::string at(const char* base, int i) { return std::string(base) + "[" + std::to_string(i) + "]"; }

}  // namespace

bool fightrec_validate(const FightRecordContents& c, const BattleData& data, std::string& error) {
  if (!c.world) return fail(error, "the record has no steps");
  const World& w = *c.world;
  RangeCheck rc{error};
  for (int f = 0; f < kFighterCount; ++f) {
    const Fighter& fi = w.fighters[f];
    const std::string fp = at("fighters", f);
    rc.check("fighters", fp + ".active", fi.active, 0, 1);
    rc.check("fighters", fp + ".slot", fi.slot, 0, kFighterCount - 1);
    rc.check("fighters", fp + ".seat", fi.seat, -1, 3);
    for (int s = 0; s < 5; ++s) {
      const WeaponSlot& ws = fi.combat.weapons[s];
      const std::string sp = fp + at(".combat.weapons", s);
      // Slots 2 and 3 draw from the back table, the others from the arm table.
      const bool back = s == 2 || s == 3;
      const auto& rows = back ? data.weapon_tables.back : data.weapon_tables.arm;
      // With an empty table the upper limit is -1, so only an empty slot passes.
      rc.check("fighters", sp + ".weapon_id", ws.weapon_id, -1, static_cast<long long>(rows.size()) - 1);
      if (ws.weapon_id >= 0) {
        // The stored link must name the same row of the same table.
        const auto& link = c.weapon_links[f * 5 + s];
        // Table 1 is back and 0 is arm. Fighter 1's slot 2 uses entry 7, and with weapon_id 5 that
        // entry must be (1, 5). A link to the wrong table becomes -1, which can't equal an id of 0
        // or more.
        const long long row = link.first == (back ? 1 : 0) ? link.second : -1;
        rc.check("fighters", sp + ".weapon_id", ws.weapon_id, row, row);
      }
      rc.check("fighters", sp + ".lock_target", ws.lock_target, -1, kFighterCount - 1);
      rc.check("fighters", sp + ".shot", ws.shot, -1, kShotCount - 1);
    }
  }
  // An index stops one short of its array's size, while the counts below may equal it.
  rc.check("combat", "next_shot", w.combat.next_shot, 0, kShotCount - 1);
  rc.check("combat", "event_count", w.combat.event_count, 0, kCombatEventCount);
  rc.check("stage", "event_count", w.stage.event_count, 0, kStageEventCount);
  rc.check("stage", "prop_count", w.stage.prop_count, 0, kStagePropCount);
  rc.check("battle_state", "event_count", w.battle_state.event_count, 0, 16);
  rc.check("random", "random", w.random, 0, 2046);
  rc.check("story", "area_selected", w.story.area_selected, -1, 7);
  for (int i = 0; i < 4; ++i) rc.check("story", at("lineup", i), w.story.lineup[i], -1, 55);
  for (int r = 0; r < 4; ++r) {
    const RumbleContext& ctx = w.rumble[r];
    const std::string rp = at("rumble", r);
    for (int q = 0; q < 3; ++q) {
      const TicketQueue& tq = ctx.queues[q];
      const std::string qp = rp + at(".queues", q);
      rc.check("rumble", qp + ".drawable", tq.drawable, 0, 72);
      rc.check("rumble", qp + ".count", tq.count, 0, 72);
      rc.check("rumble", qp + ".out", tq.out, 0, 72);
      rc.check("rumble", qp + ".ready", tq.ready, 0, 72);
    }
    for (int e = 0; e < 6; ++e) rc.check("rumble", rp + at(".roster", e) + ".player", ctx.roster[e].player, -2, 3);
  }
  return rc.ok;
}

bool fightrec_prepare_replay(World& w, const FightRecordContents& c, PackLibrary& packs, const StageProps* stage,
                             const StoryTables* story, const RosterTables* roster, std::string& error) {
  BattleLineup lineup;
  lineup.build_ids = c.build_ids;
  lineup.player_build = static_cast<int32_t>(c.slot0_build);
  lineup.entrants = c.entrants;
  std::shared_ptr<BattleData> data;
  if (!world_load_battle_data(data, w, lineup, packs, error) || !data) return false;
  // The bark data comes from the record and replaces what the load left there.
  std::copy(std::begin(c.bark_ids), std::end(c.bark_ids), data->bark_lengths);
  data->bark_ids = c.bark_list;
  if (!fightrec_validate(c, *data, error)) {
    // Takes the loaded data out of the world again, so a refused record doesn't leave it attached.
    w.battle_data.reset();
    return false;
  }
  w.stage.table = stage;
  w.story_tables = story;
  w.roster_tables = roster;
  fightrec_link_weapons(w, c, *data);
  return true;
}

// The pointers lead into data's own vectors, so data must outlive their use in w and its rows must
// not be resized.
void fightrec_link_weapons(World& w, const FightRecordContents& c, const BattleData& data) {
  for (int f = 0; f < kFighterCount; ++f)
    for (int s = 0; s < 5; ++s) {
      const auto& [table, row] = c.weapon_links[f * 5 + s];
      const std::vector<WeaponRow>& rows = table == 0 ? data.weapon_tables.arm : data.weapon_tables.back;
      // A negative table or row, or a row past the end, leaves the slot without a weapon.
      const bool none = table < 0 || row < 0 || static_cast<size_t>(row) >= rows.size();
      w.fighters[f].combat.weapons[s].weapon = none ? nullptr : &rows[static_cast<size_t>(row)];
    }
}
