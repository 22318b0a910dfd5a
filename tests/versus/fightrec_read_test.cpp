/*
 * Checks how a fight record is parsed, unpacked, range-checked and joined to freshly loaded
 * tables. One short recording is shared; a test that needs a damaged record copies its bytes, then
 * edits or cuts them at offsets the helpers work out. Bytes go through fightrec_read into a
 * FightRecordContents, whose World comes back without table pointers, then through
 * fightrec_validate against a BattleData. fightrec_prepare_replay loads the tables from packs and
 * sets the pointers. Refusals are mostly compared by their exact message.
 */
#include "src/versus/fightrec_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "src/packs/pack_library.h"
#include "src/versus/fightrec.h"
#include "src/versus/fightrec_internal.h"
#include "tests/fixtures/fight_record_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Recorded on the first call and kept for the rest of the program, so a test must copy the bytes
// before editing them.
const Bytes& fixture_record() {
  static const Bytes r = [] {
    fixtures::FightFixtureOptions o;
    o.steps = 61;
    FightRecorder rec;
    return fixtures::record_fight(o, rec);
  }();
  return r;
}

void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void push32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Offsets into the fixture record (3 build ids, 1 entrant, 4 bark ids).
size_t entrants_at() { return 28 + 4 + 4 * 3 + 12; }
// Past the one 104-byte entrant come three bark ids (12), the list's length (4), its four ids
// (16), 30 weapon links of two 32-bit numbers (240) and the start hashes (16). With entrants_at()
// at 56, the parts start at 448.
size_t parts_at() { return entrants_at() + 104 + 12 + 4 + 16 + 240 + 16; }
// Gives the offset of the part's 4-byte size field, so its data starts 4 bytes later. The walk
// relies on kWorldParts listing the parts in record order; an unknown name gives 0, the start of
// the header.
size_t part_at(const char* name) {
  size_t at = parts_at();
  for (const WorldPart& p : kWorldParts) {
    if (std::strcmp(p.name, name) == 0) return at;
    at += 4 + p.size;
  }
  return 0;
}
size_t step_at(const Bytes& r) { return fightrec_u32(r.data() + 8); }

// Success gives "read", which no expected message equals, so a damaged record that is accepted
// fails its case.
std::string read_error(const Bytes& b) {
  FightRecordContents c;
  std::string err;
  if (fightrec_read(b, c, err)) return "read";
  return err;
}

TEST(FightRecordRead, ReadsWhatTheRecorderWrote) {
  FightRecordContents c;
  std::string err;
  ASSERT_TRUE(fightrec_read(fixture_record(), c, err)) << err;
  EXPECT_EQ(c.build_ids, (std::vector<int32_t>{0, 2, 4}));
  EXPECT_EQ(c.slot0_build, 3u);
  ASSERT_EQ(c.entrants.size(), 1u);
  EXPECT_EQ(c.entrants[0].color, 7);
  EXPECT_EQ(c.bark_ids[2], 13);
  EXPECT_EQ(c.bark_list, (std::vector<int32_t>{4, 5, 6, 7}));
  EXPECT_EQ(c.inputs.size(), 61u);
  ASSERT_EQ(c.samples.size(), 2u);
  EXPECT_EQ(c.samples[1].first, 60);
  EXPECT_EQ(c.end_step, 61);
  EXPECT_EQ(c.world->step, 0);
}

TEST(FightRecordRead, EachMessageWithItsCase) {
  const Bytes& good = fixture_record();
  const std::string differs =
      "the record is from a build whose world differs (World %s bytes, this "
      "build's 335920): replay it on the build the report names";
  auto differs_with = [&](const char* n) {
    std::string s = differs;
    s.replace(s.find("%s"), 2, n);
    return s;
  };
  struct Case {
    const char* what;
    std::function<Bytes()> make;
    std::string message;
  };
  // A cut isn't always blamed on the part it falls in. A part whose size field is right but whose
  // data is short is passed over, and the error names what comes next: a cut in fighters blames
  // combat, and a cut in player_controls blames the missing steps.
  const Case cases[] = {
      {"empty", [] { return Bytes{}; }, "not a fight record"},
      {"wrong magic",
       [&] {
         Bytes b = good;
         b[7] = '2';
         return b;
       },
       "not a fight record"},
      {"20 bytes", [&] { return Bytes(good.begin(), good.begin() + 20); }, differs_with("335920")},
      {"20 bytes, other World",
       [&] {
         // The World size in the message is the record's own field at byte 12, so 4444 shows up
         // there; a 12-byte record ends before that field and reports 0.
         Bytes b(good.begin(), good.begin() + 20);
         put32(b, 12, 4444);
         return b;
       },
       differs_with("4444")},
      {"12 bytes", [&] { return Bytes(good.begin(), good.begin() + 12); }, differs_with("0")},
      {"seat count",
       [&] {
         Bytes b = good;
         put32(b, 24, 2);
         return b;
       },
       differs_with("335920")},
      {"65 entrants",
       [&] {
         Bytes b = good;
         put32(b, entrants_at() - 4, 65);
         return b;
       },
       "the record's builds don't read"},
      {"too many build ids",
       [&] {
         Bytes b = good;
         put32(b, 28, 1048577);
         return b;
       },
       "the record's builds don't read"},
      {"entrant size",
       [&] {
         Bytes b = good;
         put32(b, entrants_at() - 8, 100);
         return b;
       },
       "the record's builds don't read"},
      {"cut in entrants", [&] { return Bytes(good.begin(), good.begin() + long(entrants_at()) + 50); },
       "the record's step doesn't fit this build's"},
      {"bark count",
       [&] {
         Bytes b = good;
         put32(b, entrants_at() + 104 + 12, 1048577);
         return b;
       },
       "the record's step doesn't fit this build's"},
      {"fighters size",
       [&] {
         Bytes b = good;
         put32(b, part_at("fighters"), 67345);
         return b;
       },
       "the record's fighters doesn't fit this build's"},
      {"cut in fighters", [&] { return Bytes(good.begin(), good.begin() + long(part_at("fighters")) + 1000); },
       "the record's combat doesn't fit this build's"},
      {"cut in player_controls",
       [&] { return Bytes(good.begin(), good.begin() + long(part_at("player_controls")) + 6); },
       "the record has no steps"},
      {"no STEP",
       [&] {
         Bytes b = good;
         b[step_at(b)] = 'X';
         return b;
       },
       "the record has no steps"},
      {"cut after STEP", [&] { return Bytes(good.begin(), good.begin() + long(step_at(good)) + 6); },
       "the record is cut short"},
      {"too many inputs",
       [&] {
         // One input more than the 61 stored: it needs 268 bytes, but after the last real input
         // only 4 + 2 * 12 + 16 = 44 remain.
         Bytes b = good;
         put32(b, step_at(b) + 4, 62);
         return b;
       },
       "the record's steps are cut short"},
      {"samples cut", [&] { return Bytes(good.begin(), good.end() - 1); }, "the record is cut short"},
      // 16,026,956 x 268 wraps to 256,912 in 32 bits.
      {"wrapping input count",
       [&] {
         // Keeps the 12-byte STEP header and adds enough zero bytes for the wrapped 256,912, so a
         // length check done in 32 bits would accept the record.
         Bytes b(good.begin(), good.begin() + long(step_at(good)) + 12);
         put32(b, step_at(b) + 4, 16026956);
         b.resize(b.size() + 256912 + 64);
         return b;
       },
       "the record's steps are cut short"},
      // 357,913,942 x 12 wraps to 8.
      {"wrapping sample count",
       [&] {
         // The sample count follows the 12-byte STEP header and 61 inputs of 268 bytes. The record
         // is cut there and given the huge count, then 8 bytes for the wrapped size and 16 for the
         // trailer.
         const size_t samples = step_at(good) + 12 + 61 * 268;
         Bytes b(good.begin(), good.begin() + long(samples));
         push32(b, 357913942);
         b.resize(b.size() + 8 + 16);
         return b;
       },
       "the record is cut short"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(c.make()), c.message) << c.what;

  // A STEP size field of 100 is still read as 268-byte inputs.
  Bytes b = good;
  put32(b, step_at(b) + 8, 100);
  FightRecordContents contents;
  std::string err;
  ASSERT_TRUE(fightrec_read(b, contents, err)) << err;
  EXPECT_EQ(contents.inputs.size(), 61u);
}

TEST(FightRecordRead, UnpackMessages) {
  std::string err;
  Bytes out;
  Bytes big(16, 0);
  std::memcpy(big.data(), "KGFIGHZ1", 8);
  // One byte over 2^28 (256 MiB). The claimed size is refused by itself, whatever the four bytes
  // of LZ4 data after it hold.
  put32(big, 8, 268435457);
  EXPECT_FALSE(fightrec_unpack(big, out, err));
  EXPECT_EQ(err, "the record says it is bigger than any fight");
  Bytes bad = fightrec_pack_lz4(fixture_record());
  // The stream now unpacks to one byte less than the stated size, and the two must match exactly.
  put32(bad, 8, fightrec_u32(bad.data() + 8) + 1);
  EXPECT_FALSE(fightrec_unpack(bad, out, err));
  EXPECT_EQ(err, "the record doesn't unpack (LZ4)");
  EXPECT_FALSE(fightrec_unpack(Bytes{'K', 'G'}, out, err));
  EXPECT_EQ(err, "not a fight record");
}

TEST(FightRecordRead, AddressesReadAsNull) {
  Bytes b = fixture_record();
  // Plant a stale address in fighter 1's arm slot and the stage link.
  const size_t slot =
      part_at("fighters") + 4 + sizeof(Fighter) + offsetof(Fighter, combat) + offsetof(FighterCombat, weapons);
  // The value only has to be non-null: the reader must clear the field whatever the record holds
  // there, as an address from the recording process means nothing in this one.
  for (int i = 0; i < 8; ++i) b[slot + i] = 0xAB;
  const size_t stage = part_at("stage") + 4;
  for (int i = 0; i < 8; ++i) b[stage + i] = 0xCD;
  FightRecordContents c;
  std::string err;
  ASSERT_TRUE(fightrec_read(b, c, err)) << err;
  EXPECT_EQ(c.world->fighters[1].combat.weapons[0].weapon, nullptr);
  EXPECT_EQ(c.world->stage.table, nullptr);
  EXPECT_EQ(c.world->battle_data, nullptr);
}

TEST(FightRecordRead, ValidationRefusesEachRowOutOfRange) {
  const auto start = fixtures::fight_start_world({});
  const BattleData& data = *start->battle_data;
  struct Row {
    std::function<void(World&)> edit;
    std::string message;
  };
  // The bounds are inclusive and come from fixed limits, from the tables in data (37 arm rows give
  // -1..36) and from the record's weapon links. Row 37 is reported against the table although slot
  // 0's link names row 3, so the table check comes first; row 5 passes it and is then held to
  // 3..3.
  const Row rows[] = {
      {[](World& w) { w.fighters[1].active = 2; }, "the record's fighters has fighters[1].active 2 outside 0..1"},
      {[](World& w) { w.fighters[0].slot = 6; }, "the record's fighters has fighters[0].slot 6 outside 0..5"},
      {[](World& w) { w.fighters[2].seat = 4; }, "the record's fighters has fighters[2].seat 4 outside -1..3"},
      {[](World& w) { w.fighters[0].combat.weapons[0].weapon_id = 37; },
       "the record's fighters has fighters[0].combat.weapons[0].weapon_id 37 outside -1..36"},
      {[](World& w) { w.fighters[0].combat.weapons[2].weapon_id = 9; },
       "the record's fighters has fighters[0].combat.weapons[2].weapon_id 9 outside -1..8"},
      {[](World& w) { w.fighters[0].combat.weapons[0].weapon_id = 5; },  // the link names row 3
       "the record's fighters has fighters[0].combat.weapons[0].weapon_id 5 outside 3..3"},
      {[](World& w) { w.fighters[3].combat.weapons[1].weapon_id = 2; },  // no link stored
       "the record's fighters has fighters[3].combat.weapons[1].weapon_id 2 outside -1..-1"},
      {[](World& w) { w.fighters[0].combat.weapons[3].lock_target = 6; },
       "the record's fighters has fighters[0].combat.weapons[3].lock_target 6 outside -1..5"},
      {[](World& w) { w.fighters[0].combat.weapons[4].shot = 1024; },
       "the record's fighters has fighters[0].combat.weapons[4].shot 1024 outside -1..1023"},
      {[](World& w) { w.combat.next_shot = -1; }, "the record's combat has next_shot -1 outside 0..1023"},
      {[](World& w) { w.combat.event_count = 129; }, "the record's combat has event_count 129 outside 0..128"},
      {[](World& w) { w.stage.event_count = 65; }, "the record's stage has event_count 65 outside 0..64"},
      {[](World& w) { w.stage.prop_count = 103; }, "the record's stage has prop_count 103 outside 0..102"},
      {[](World& w) { w.battle_state.event_count = 17; }, "the record's battle_state has event_count 17 outside 0..16"},
      {[](World& w) { w.random = 2047; }, "the record's random has random 2047 outside 0..2046"},
      {[](World& w) { w.story.area_selected = 8; }, "the record's story has area_selected 8 outside -1..7"},
      {[](World& w) { w.story.lineup[2] = 56; }, "the record's story has lineup[2] 56 outside -1..55"},
      {[](World& w) { w.rumble[1].queues[2].ready = 73; },
       "the record's rumble has rumble[1].queues[2].ready 73 outside 0..72"},
      {[](World& w) { w.rumble[0].queues[0].count = -1; },
       "the record's rumble has rumble[0].queues[0].count -1 outside 0..72"},
      {[](World& w) { w.rumble[3].roster[5].player = -3; },
       "the record's rumble has rumble[3].roster[5].player -3 outside -2..3"},
  };
  FightRecordContents base;
  std::string err;
  ASSERT_TRUE(fightrec_read(fixture_record(), base, err)) << err;
  // The unedited record must pass, or the refusals below could have another cause than the edit.
  ASSERT_TRUE(fightrec_validate(base, data, err)) << err;
  for (const Row& r : rows) {
    FightRecordContents c;
    ASSERT_TRUE(fightrec_read(fixture_record(), c, err));
    r.edit(*c.world);
    err.clear();
    EXPECT_FALSE(fightrec_validate(c, data, err)) << r.message;
    EXPECT_EQ(err, r.message);
  }
}

TEST(FightRecordRead, PrepareLinksTablesAndRefusesBeforeAnyStep) {
  FightRecordContents c;
  std::string err;
  ASSERT_TRUE(fightrec_read(fixture_record(), c, err)) << err;
  // Only the addresses matter: the test checks that the World is given these pointers, and nothing
  // may read through them.
  const auto* stage = reinterpret_cast<const StageProps*>(&c);
  const auto* story = reinterpret_cast<const StoryTables*>(&c);
  World w = *c.world;
  {
    // Packs without the fight tables: the loader's text, no BattleData.
    PackLibrary empty;
    EXPECT_FALSE(fightrec_prepare_replay(w, c, empty, stage, story, nullptr, err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(w.battle_data, nullptr);
  }
  fixtures::DataFolder d("fightrec_prepare");
  PackLibrary packs;
  err.clear();
  ASSERT_TRUE(fixtures::fight_open_packs(d, d.root + "/cache", packs, err)) << err;
  // The loaded tables have 76 arm rows: row 76 is refused before any step.
  c.world->fighters[0].combat.weapons[0].weapon_id = 76;
  // The edit goes into the record's World and w is copied from it again, so both hold row 76.
  w = *c.world;
  err.clear();
  EXPECT_FALSE(fightrec_prepare_replay(w, c, packs, stage, story, nullptr, err));
  EXPECT_EQ(err, "the record's fighters has fighters[0].combat.weapons[0].weapon_id 76 outside -1..75");
  // A refusal must leave w without links, so that no half-prepared World comes back.
  EXPECT_EQ(w.battle_data, nullptr);
  EXPECT_EQ(w.stage.table, nullptr);

  c.world->fighters[0].combat.weapons[0].weapon_id = 3;
  w = *c.world;
  ASSERT_TRUE(fightrec_prepare_replay(w, c, packs, stage, story, nullptr, err)) << err;
  ASSERT_NE(w.battle_data, nullptr);
  EXPECT_EQ(w.battle_data->weapon_tables.arm.size(), 76u);
  EXPECT_EQ(w.battle_data->entry_points.size(), 2u);
  EXPECT_EQ(w.battle_data->builds.size(), 3u);  // the record's line-up: builds 0, 2 and 4
  EXPECT_EQ(w.battle_data->bark_lengths[1], 12);
  EXPECT_EQ(w.battle_data->bark_ids.size(), 4u);
  EXPECT_EQ(w.fighters[0].combat.weapons[0].weapon, &w.battle_data->weapon_tables.arm[3]);
  EXPECT_EQ(w.stage.table, stage);
  EXPECT_EQ(w.story_tables, story);
  EXPECT_EQ(w.step, 0);

  // Links: (1, 9) past a 9-row back table is none; (0, 0) the first arm row.
  const auto start = fixtures::fight_start_world({});
  // These are other tables than the ones prepared above, so fightrec_link_weapons has to replace
  // slot pointers that are already set and clear those whose new link is none.
  const BattleData& data = *start->battle_data;
  // The first number picks the table (0 arm, 1 back), the second the row, and -1 in either means
  // no weapon. Entries 0 to 4 belong to fighter 0's five slots.
  c.weapon_links[0] = {0, 0};
  c.weapon_links[1] = {1, 9};
  c.weapon_links[2] = {1, 8};
  c.weapon_links[3] = {-1, 0};
  c.weapon_links[4] = {0, -1};
  fightrec_link_weapons(w, c, data);
  const WeaponSlot* s = w.fighters[0].combat.weapons;
  EXPECT_EQ(s[0].weapon, &data.weapon_tables.arm[0]);
  EXPECT_EQ(s[1].weapon, nullptr);
  EXPECT_EQ(s[2].weapon, &data.weapon_tables.back[8]);
  EXPECT_EQ(s[3].weapon, nullptr);
  EXPECT_EQ(s[4].weapon, nullptr);
}

}  // namespace
