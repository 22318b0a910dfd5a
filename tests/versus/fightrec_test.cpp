/*
 * Checks the bytes of a fight record, from header, line-up and weapon links to World parts, STEP
 * block and trailers, and their packed form. Most tests record a fixture fight of a chosen length
 * and walk the result by offset. The fight being recorded is process-wide state: fightrec_begin
 * attaches a recorder, fightrec_note_step adds the input about to run, and after fightrec_stop
 * neither the report copy nor the crash flush gives anything.
 */
#include "src/versus/fightrec.h"

#include <gtest/gtest.h>

#include <lz4.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "src/saves/saves.h"
#include "src/versus/fightrec_internal.h"
#include "src/versus/fightrec_read.h"
#include "src/versus/world_hash.h"
#include "src/world/world_step.h"
#include "tests/fixtures/fight_record_fixture.h"

namespace {

using fixtures::FightFixtureOptions;

uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return fightrec_u32(b.data() + at); }

// Offset of the STEP block's count, sample count and the samples.
struct StepView {
  size_t step;
  uint32_t n;
  uint32_t k;
  std::vector<uint32_t> sample_steps;
};
// The STEP block is a tag, input count and input size (12 bytes), the inputs of 268 bytes, a
// sample count, then samples of 12 bytes, each a 32-bit step and a 64-bit hash. With 61 inputs the
// sample count lies at step + 12 + 16348.
StepView step_view(const std::vector<uint8_t>& rec) {
  StepView v;
  v.step = u32(rec, 8);
  v.n = u32(rec, v.step + 4);
  const size_t samples = v.step + 12 + size_t{v.n} * 268;
  v.k = u32(rec, samples);
  for (uint32_t i = 0; i < v.k; ++i) v.sample_steps.push_back(u32(rec, samples + 4 + 12 * i));
  return v;
}

TEST(FightRecord, HeaderLaysOutLineupLinksAndParts) {
  // The line-up varies in length, so the later offsets move with it. For 3 builds and 1 entrant, a
  // = 44, b = 160, c = 192, and the parts start at 448.
  for (const auto& [builds, entrants] : {std::pair{0, 0}, std::pair{3, 1}, std::pair{5, 2}}) {
    FightFixtureOptions o;
    o.steps = 2;
    o.lineup_builds = builds;
    o.lineup_entrants = entrants;
    FightRecorder rec;
    const std::vector<uint8_t> r = fixtures::record_fight(o, rec);
    ASSERT_GT(r.size(), 335879u);
    EXPECT_EQ(std::memcmp(r.data(), "KGFIGHT1", 8), 0);
    EXPECT_EQ(u32(r, 12), 335920u);
    EXPECT_EQ(u32(r, 16), 268u);
    EXPECT_EQ(u32(r, 20), 6u);
    EXPECT_EQ(u32(r, 24), 4u);
    EXPECT_EQ(u32(r, 28), uint32_t(builds));
    const size_t a = 32 + 4 * size_t(builds);
    if (builds) {
      EXPECT_EQ(u32(r, 32 + 4), 2u);
    }
    EXPECT_EQ(u32(r, a), uint32_t(builds));  // slot 0's build id
    EXPECT_EQ(u32(r, a + 4), 104u);
    EXPECT_EQ(u32(r, a + 8), uint32_t(entrants));
    const size_t b = a + 12 + 104 * size_t(entrants);
    EXPECT_EQ(u32(r, b), 11u);
    EXPECT_EQ(u32(r, b + 12), 4u);  // bark id list length
    const size_t c = b + 16 + 16;
    // Fighter 0: arm row 3, an empty slot, back row 3, two empty, blast row 36.
    EXPECT_EQ(u32(r, c), 0u);
    // A link is a table number and a row, 4 bytes each, so slot i is at c + 8 * i; an empty slot
    // is -1 in both.
    EXPECT_EQ(u32(r, c + 4), 3u);
    EXPECT_EQ(u32(r, c + 8), 0xFFFFFFFFu);
    EXPECT_EQ(u32(r, c + 12), 0xFFFFFFFFu);
    EXPECT_EQ(u32(r, c + 16), 1u);
    EXPECT_EQ(u32(r, c + 20), 3u);
    EXPECT_EQ(u32(r, c + 32), 0u);
    EXPECT_EQ(u32(r, c + 36), 36u);
    size_t at = c + 256;
    size_t total = 0;
    for (const WorldPart& p : kWorldParts) {
      EXPECT_EQ(u32(r, at), p.size) << p.name;
      at += 4 + p.size;
      total += p.size;
    }
    // 41 bytes fewer than the World's 335920, so part of a World isn't stored.
    EXPECT_EQ(total, 335879u);
    EXPECT_EQ(u32(r, 8), at);
    EXPECT_EQ(std::memcmp(r.data() + at, "STEP", 4), 0);
  }
}

TEST(FightRecord, SamplesEverySixtiethAndTheLastStep) {
  const struct {
    int steps;
    std::vector<uint32_t> samples;
  } cases[] = {{59, {58}}, {60, {59}}, {61, {59, 60}}, {120, {59, 119}}};
  // A step is sampled when its number plus one divides by 60, and so is the last step. With 60
  // steps both rules pick step 59, which is stored once.
  for (const auto& c : cases) {
    FightFixtureOptions o;
    o.steps = c.steps;
    FightRecorder rec;
    const std::vector<uint8_t> r = fixtures::record_fight(o, rec);
    const StepView v = step_view(r);
    EXPECT_EQ(v.n, uint32_t(c.steps)) << c.steps;  // the last noted input is not repeated
    EXPECT_EQ(v.sample_steps, c.samples) << c.steps;
    const size_t s0 = v.step + 12 + size_t{v.n} * 268 + 4;
    EXPECT_EQ(fightrec_u64(r.data() + s0 + 4), rec.hashes[c.samples[0]]);
  }
}

TEST(FightRecord, StepInProgressEndsTheRecordAndTrailersNameTheLiveWorld) {
  FightFixtureOptions o;
  o.steps = 10;
  FightRecorder rec;
  std::unique_ptr<World> live;
  const std::vector<uint8_t> done = fixtures::record_fight(o, rec, &live);
  const StepView v = step_view(done);
  const size_t trail = v.step + 12 + 268 * size_t{v.n} + 4 + 12 * size_t{v.k};
  EXPECT_EQ(static_cast<int64_t>(fightrec_u64(done.data() + trail)), live->step);
  // A step noted but not recorded (a crash inside world_step) ends the record.
  const StepInput next = fixtures::fight_input(o, 10);
  fightrec_note_step(next);
  const std::vector<uint8_t> crashed = fightrec_copy_for_report(nullptr);
  const StepView cv = step_view(crashed);
  EXPECT_EQ(cv.n, 11u);
  EXPECT_EQ(std::memcmp(crashed.data() + cv.step + 12 + 268 * 10, &next, 268), 0);
  const size_t ctrail = cv.step + 12 + 268 * 11 + 4 + 12 * size_t{cv.k};
  // No live World was passed, which the trailer shows as step -1 and hash 0.
  EXPECT_EQ(static_cast<int64_t>(fightrec_u64(crashed.data() + ctrail)), -1);
  EXPECT_EQ(fightrec_u64(crashed.data() + ctrail + 8), 0u);

  // The crash flush writes the same bytes as the watchdog's copy.
  std::vector<uint8_t> flushed;
  // The record may arrive in several pieces, so the callback appends each to the vector behind
  // ctx.
  fightrec_flush_crash(&flushed, [](void* ctx, const void* p, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(ctx);
    out->insert(out->end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  });
  EXPECT_EQ(flushed, crashed);

  fightrec_stop();
  // Even with a live World given, a stopped record gives nothing, and the flush below doesn't call
  // its callback at all.
  EXPECT_TRUE(fightrec_copy_for_report(live.get()).empty());
  size_t calls = 0;
  fightrec_flush_crash(&calls, [](void* ctx, const void*, size_t) { ++*static_cast<size_t*>(ctx); });
  EXPECT_EQ(calls, 0u);
}

TEST(FightRecord, NoSnapshotOrNoBattleDataLeavesNoRecord) {
  FightRecorder rec;
  fightrec_begin(rec, BattleLineup{});
  rec.armed = 1;
  rec.inputs.resize(3);
  rec.hashes.resize(3);
  EXPECT_TRUE(fightrec_copy_for_report(nullptr).empty());
  rec.start_snapshot = std::make_shared<World>();  // no BattleData
  fightrec_begin(rec, BattleLineup{});
  EXPECT_TRUE(fightrec_copy_for_report(nullptr).empty());
}

TEST(FightRecord, ScrubbedNamesAndStartHashes) {
  FightFixtureOptions o;
  o.steps = 3;
  FightRecorder rec;
  const std::vector<uint8_t> r = fixtures::record_fight(o, rec);
  FightRecordContents c;
  std::string err;
  ASSERT_TRUE(fightrec_read(r, c, err)) << err;
  PilotProfile fresh;
  save_default_profile(fresh);
  EXPECT_EQ(std::memcmp(c.world->profile.name, fresh.name, sizeof fresh.name), 0);
  EXPECT_EQ(c.world->profile.name[0], 169);
  EXPECT_EQ(c.world->garages.garages[0].name[0], -1);
  const auto start = fixtures::fight_start_world(o);
  // The record's World hash is taken after the names are replaced, so it matches the World read
  // back and not the one the fight started from. The battle hash is the same for both.
  EXPECT_EQ(c.start_battle_hash, fightrec_hash_battle(*start));
  EXPECT_NE(c.start_world_hash, fightrec_hash_world(*start));
  EXPECT_EQ(c.start_world_hash, fightrec_hash_world(*c.world));
  EXPECT_EQ(c.weapon_links[2], std::make_pair(1, 3));
  EXPECT_EQ(c.weapon_links[1], std::make_pair(-1, -1));
  EXPECT_EQ(c.world->fighters[0].combat.weapons[0].weapon, nullptr);
}

TEST(FightRecord, RecordingsOfOneFightAreByteEqual) {
  FightFixtureOptions o;
  o.steps = 200;
  FightRecorder a, b;
  // Holds only while addresses, times and other values that vary between recordings stay out of
  // the bytes.
  EXPECT_EQ(fixtures::record_fight(o, a), fixtures::record_fight(o, b));
}

TEST(FightRecord, PackUnpackIsByteExact) {
  FightFixtureOptions o;
  o.steps = 121;
  FightRecorder rec;
  const std::vector<uint8_t> plain = fixtures::record_fight(o, rec);
  const std::vector<uint8_t> packed = fightrec_pack_lz4(plain);
  ASSERT_FALSE(packed.empty());
  EXPECT_EQ(std::memcmp(packed.data(), "KGFIGHZ1", 8), 0);
  // The packed form is 8 bytes of magic, the plain size, then the LZ4 data from byte 12.
  EXPECT_EQ(u32(packed, 8), plain.size());
  std::vector<uint8_t> back;
  std::string err;
  ASSERT_TRUE(fightrec_unpack(packed, back, err)) << err;
  EXPECT_EQ(back, plain);
  std::vector<uint8_t> same = plain;
  // A record that isn't packed passes through unchanged, even with the same vector as input and
  // output.
  ASSERT_TRUE(fightrec_unpack(same, same, err));
  EXPECT_EQ(same, plain);
}

TEST(FightRecord, RecordWithoutStepBlockPacksUntransformed) {
  // The STEP offset at byte 8 reads 0x5A5A5A5A, far past the 40 bytes, so there is no STEP block
  // to find and the LZ4 data must hold the record's bytes as they are.
  std::vector<uint8_t> r(40, 0x5A);
  std::memcpy(r.data(), "KGFIGHT1", 8);
  const std::vector<uint8_t> packed = fightrec_pack_lz4(r);
  ASSERT_GT(packed.size(), 12u);
  std::vector<uint8_t> raw(40);
  ASSERT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data() + 12), reinterpret_cast<char*>(raw.data()),
                                int(packed.size() - 12), 40),
            40);
  EXPECT_EQ(raw, r);
}

TEST(FightRecord, PythonLz4AndPlaneUndoGiveThePlainRecord) {
  FightFixtureOptions o;
  o.steps = 90;
  FightRecorder rec;
  const std::vector<uint8_t> plain = fixtures::record_fight(o, rec);
  const std::vector<uint8_t> packed = fightrec_pack_lz4(plain);
  const std::string dir = testing::TempDir();
  const std::string pin = dir + "/fightrec_packed.kgf", pout = dir + "/fightrec_plain.kgf";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(pin, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()), long(packed.size()));
  const char* src = std::getenv("DUSK_SOURCE_DIR");
  // Debian's interpreter, which carries python3-lz4.
  const std::string cmd =
      std::string("/usr/bin/python3 ") + (src ? src : "../..") + "/tests/versus/fightrec_unpack.py " + pin + " " + pout;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(pout, std::ios::binary);
  const std::vector<uint8_t> got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, plain);
}

TEST(FightRecord, StepsAfterTheCapAreNotRecorded) {
  FightFixtureOptions o;
  // One step over the cap of 36000. Step 35999 is both a sixtieth step and the last one stored, so
  // there are 36000 / 60 = 600 samples.
  o.steps = 36001;
  FightRecorder rec;
  const std::vector<uint8_t> plain = fixtures::record_fight(o, rec);
  EXPECT_EQ(rec.inputs.size(), 36000u);
  const StepView v = step_view(plain);
  EXPECT_EQ(v.n, 36000u);
  EXPECT_EQ(v.sample_steps.back(), 35999u);
  EXPECT_EQ(v.k, 600u);
  // The limit is 1.5 MiB; the inputs alone take 36000 * 268 = 9,648,000 bytes unpacked.
  EXPECT_LT(fightrec_pack_lz4(plain).size(), 1572864u);
}

}  // namespace
