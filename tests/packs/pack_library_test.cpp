#include "src/packs/pack_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "src/cook/pack_cook.h"
#include "tests/fixtures/cook_pack_fixture.h"

namespace fs = std::filesystem;

namespace {

// Cooks every pack of the fixture, as a full cook of the data folder would.
void cook_all(const CookFixture& f) {
  CookSettings s;
  s.data_dir = f.data;
  s.cache_dir = f.cache;
  s.quiet = true;
  std::vector<const PlanPack*> packs;
  for (const PlanPack& p : f.plan.packs) packs.push_back(&p);
  CookStats stats;
  std::string error;
  ASSERT_TRUE(cook_packs(s, f.plan, &f.plan, packs, stats, error)) << error;
}

// Changes only when the pack is cooked again.
uint64_t pack_file_id(const CookFixture& f, const std::string& pack) {
  return fixture_file_id(pack_path(f.cache, pack));
}

// One table entry of a cooked pack: its name and payload.
struct TableBytes {
  std::string name;
  std::string payload;
};

TableBytes first_table(const std::string& path) {
  PackFile pack;
  std::string error;
  EXPECT_TRUE(load_pack_file(path, pack, error)) << error;
  const PackEntry* e = nullptr;
  for (const PackEntry& entry : pack.entries)
    if (!e && entry.kind == PACK_SEXP_TABLE && entry.data_size > 0) e = &entry;
  if (!e) return {};
  return {std::string(pack.string_at(e->name)),
          std::string(reinterpret_cast<const char*>(pack.entry_data(*e)), e->data_size)};
}

// Inverts the bytes of that entry's payload in the file; the size stays.
void damage_first_table(const std::string& path) {
  PackFile pack;
  std::string error;
  ASSERT_TRUE(load_pack_file(path, pack, error)) << error;
  std::string bytes = fixture_read_file(path);
  for (const PackEntry& e : pack.entries) {
    if (e.kind != PACK_SEXP_TABLE || e.data_size == 0) continue;
    for (uint64_t i = 0; i < e.data_size; ++i) bytes[e.data_offset + i] = static_cast<char>(~bytes[e.data_offset + i]);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return;
  }
  FAIL() << "no table in " << path;
}

std::string table_text(const PackFile& pack, const std::string& name) {
  const PackEntry* e = pack.find_named(PACK_SEXP_TABLE, name);
  return e ? std::string(reinterpret_cast<const char*>(pack.entry_data(*e)), e->data_size) : std::string();
}

}  // namespace

TEST(PackLibrary, OpensTheCorePackAndServesPacksByName) {
  CookFixture f = make_cook_fixture("lib_serve", 1);
  cook_all(f);
  PackLibrary lib;
  std::string error;
  ASSERT_TRUE(lib.open(f.data, f.cache, error)) << error;
  EXPECT_EQ(lib.core.name, "core");
  ASSERT_EQ(lib.plan.packs.size(), f.plan.packs.size());
  EXPECT_EQ(lib.plan.packs[3].name, "leg_0");
  EXPECT_EQ(lib.plan.sources, f.plan.sources);

  EXPECT_EQ(lib.get("core", error), &lib.core);
  EXPECT_TRUE(lib.packs.empty());
  lib.drop("core");
  EXPECT_NE(lib.core.bytes, nullptr);

  EXPECT_EQ(lib.get("nope", error), nullptr);
  EXPECT_EQ(error, "no pack nope in the plan");
  EXPECT_TRUE(lib.packs.empty());

  error.clear();
  PackFile* leg = lib.get("leg_0", error);
  ASSERT_NE(leg, nullptr) << error;
  EXPECT_NE(leg->find_named(PACK_SEXP_TABLE, "tables/leg_0.sexp"), nullptr);
  // The second call is one lookup: the file may be gone.
  fs::remove(pack_path(f.cache, "leg_0"));
  EXPECT_EQ(lib.get("leg_0", error), leg);
  lib.drop("leg_0");
  EXPECT_TRUE(lib.packs.empty());
  lib.drop("leg_0");
  // Once dropped, a missing pack is cooked on the spot.
  ASSERT_NE(lib.get("leg_0", error), nullptr) << error;
  EXPECT_TRUE(fs::exists(pack_path(f.cache, "leg_0")));
}

TEST(PackLibrary, GetCooksOnlyTheStalePack) {
  CookFixture f = make_cook_fixture("lib_stale", 1);
  cook_all(f);
  auto battle_before = pack_file_id(f, "battle");
  auto core_before = pack_file_id(f, "core");
  fixture_write_file(f.data, "tables/leg_0.sexp", "(leg_0 (changed))\n");
  PackLibrary lib;
  std::string error;
  ASSERT_TRUE(lib.open(f.data, f.cache, error)) << error;
  EXPECT_EQ(pack_file_id(f, "core"), core_before);
  PackFile* leg = lib.get("leg_0", error);
  ASSERT_NE(leg, nullptr) << error;
  const PackEntry* e = leg->find_named(PACK_SEXP_TABLE, "tables/leg_0.sexp");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(leg->entry_data(*e)), e->data_size), "(leg_0 (changed))\n");
  ASSERT_NE(lib.get("battle", error), nullptr) << error;
  EXPECT_EQ(pack_file_id(f, "battle"), battle_before);
}

TEST(PackLibrary, TouchedSourceKeepsThePackAndRewritesItsStamp) {
  CookFixture f = make_cook_fixture("lib_touch", 1);
  fixture_settle_times(f.data);  // so the stamps hold the files' own times
  cook_all(f);
  const std::string src = f.data + "/tables/battle.sexp";
  fs::last_write_time(src, fs::last_write_time(src) + std::chrono::seconds(5));
  CookSettings s;
  s.data_dir = f.data;
  s.cache_dir = f.cache;
  std::string before = fixture_read_file(pack_path(f.cache, "battle"));
  EXPECT_TRUE(pack_is_fresh(s, f.plan, f.plan.packs[1]));
  std::string after = fixture_read_file(pack_path(f.cache, "battle"));
  EXPECT_EQ(before.size(), after.size());
  EXPECT_NE(before, after);  // the stamp's time moved
  EXPECT_TRUE(pack_is_fresh(s, f.plan, f.plan.packs[1]));
  EXPECT_EQ(fixture_read_file(pack_path(f.cache, "battle")), after);
}

// Bytes damaged inside a payload pass every check of the pack format; the
// digest beside the pack finds them. A pack without its digest cannot be
// trusted either. Either is named and cooked again when it is asked for.
TEST(PackLibrary, GetCooksADamagedOrUndigestedPackAgain) {
  CookFixture f = make_cook_fixture("lib_damage", 1);
  cook_all(f);
  PackLibrary lib;
  std::string error;
  ASSERT_TRUE(lib.open(f.data, f.cache, error)) << error;
  const auto battle_before = pack_file_id(f, "battle");
  struct Case {
    const char* pack;
    bool damage;  // else the digest goes
    const char* message;
  };
  for (const Case& c : {Case{"stage_0", true, "damaged pack "}, Case{"leg_0", false, "no digest for "}}) {
    const std::string path = pack_path(f.cache, c.pack);
    const TableBytes table = first_table(path);
    ASSERT_FALSE(table.payload.empty()) << c.pack;
    if (c.damage) damage_first_table(path);
    if (!c.damage) fs::remove(pack_digest_path(path));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    PackFile* pack = lib.get(c.pack, error);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "packs: " + std::string(c.message) + path + ", cooking it again\n");
    ASSERT_NE(pack, nullptr) << error;
    EXPECT_EQ(table_text(*pack, table.name), table.payload) << c.pack;
    EXPECT_TRUE(fs::exists(pack_digest_path(path))) << c.pack;
  }
  EXPECT_EQ(pack_file_id(f, "battle"), battle_before);
}

TEST(PackLibrary, OpenFailures) {
  // No plan entry, and a plan entry that ends early.
  struct Case {
    const char* name;
    std::vector<uint8_t> plan;
    bool has_plan;
    const char* error;
  };
  for (const Case& c : {Case{"none", {}, false, "the core pack has no plan"},
                        Case{"short", {2, 0, 0, 0, 4, 0}, true, "the core pack's plan is short"}}) {
    std::string root = (fs::temp_directory_path() / ("dusk_lib_open_" + std::string(c.name))).string();
    fs::remove_all(root);
    fs::create_directories(root + "/data");
    PackBuilder b;
    b.add_entry(PACK_SEXP_TABLE, -1, "x", std::vector<uint8_t>{'(', ')'});
    if (c.has_plan) b.add_entry(PACK_PLAN, -1, "", std::vector<uint8_t>(c.plan));
    uint64_t size = 0;
    std::string error;
    fs::create_directories(root + "/cache");
    ASSERT_TRUE(b.write(pack_path(root + "/cache", "core"), root + "/data", 0, size, error)) << error;
    PackLibrary lib;
    EXPECT_FALSE(lib.open(root + "/data", root + "/cache", error));
    EXPECT_EQ(error, c.error);
    fs::remove_all(root);
  }
}

TEST(PackLibrary, OpenWithoutDataFailsWithThePlanMessageBeforeAnyCookLine) {
  std::string root = (fs::temp_directory_path() / "dusk_lib_nodata").string();
  fs::remove_all(root);
  fs::create_directories(root + "/data");
  PackLibrary lib;
  std::string error;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(lib.open(root + "/data", root + "/cache", error));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(error.find(": run kg_extract first (docs/assets.md)"), std::string::npos) << error;
  fs::remove_all(root);
}

TEST(PackLibrary, DataHashFoldsCoreAndFightPacks) {
  CookFixture f = make_cook_fixture("lib_hash", 1);
  cook_all(f);
  PackLibrary lib;
  std::string error;
  ASSERT_TRUE(lib.open(f.data, f.cache, error)) << error;
  PackFile* stage = lib.get("stage_0", error);
  ASSERT_NE(stage, nullptr) << error;
  DataHashStats stats;
  ASSERT_TRUE(lib.compute_data_hash(stats, error)) << error;
  // core, stage_0 and leg_0; battle and cab packs don't shape fights.
  EXPECT_EQ(stats.packs, 3);
  // Textures are left out: core has 4 tables + 1 table, the others one table each.
  EXPECT_EQ(stats.entries, 5 + 1 + 1);
  EXPECT_EQ(lib.packs.size(), 1u);
  EXPECT_EQ(lib.get("stage_0", error), stage);

  // The hash follows the fold over exactly those packs.
  DataHashStats again;
  uint64_t h = 0xcbf29ce484222325ull;
  h = data_hash_fold_pack(h, lib.core, again);
  h = data_hash_fold_pack(h, *stage, again);
  h = data_hash_fold_pack(h, *lib.get("leg_0", error), again);
  EXPECT_EQ(h, stats.hash);
  EXPECT_EQ(again.bytes, stats.bytes);

  // A changed texture leaves the hash alone; a changed table moves it.
  fixture_write_png(f.data, "textures/leg_0/t0.png", 8, 123);
  lib.drop("leg_0");
  DataHashStats tex;
  ASSERT_TRUE(lib.compute_data_hash(tex, error)) << error;
  EXPECT_EQ(tex.hash, stats.hash);
  fixture_write_file(f.data, "tables/leg_0.sexp", "(leg_0 (other))\n");
  lib.drop("leg_0");
  DataHashStats table;
  ASSERT_TRUE(lib.compute_data_hash(table, error)) << error;
  EXPECT_NE(table.hash, stats.hash);

  testing::internal::CaptureStdout();
  lib.log_data_hash();
  std::string line = testing::internal::GetCapturedStdout();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(table.hash));
  EXPECT_EQ(line.rfind(std::string("data hash: ") + hex + " (3 packs, 7 entries, ", 0), 0u) << line;
  EXPECT_NE(line.find(" MB) in "), std::string::npos);
}

TEST(PackLibrary, DataHashMixMatchesTheFoldRule) {
  // One empty-named pack with no entries: fold "" = mix(h, 0) then mix with 0.
  PackFile empty;
  DataHashStats stats;
  auto mix = [](uint64_t h, uint64_t w) {
    uint64_t x = (h ^ w) * 0x9e3779b97f4a7c15ull;
    return x ^ (x >> 32);
  };
  uint64_t h0 = 0xcbf29ce484222325ull;
  EXPECT_EQ(data_hash_fold_pack(h0, empty, stats), mix(mix(h0, 0), 0));
  empty.name = "core";  // 4 bytes: count, then one zero-filled word
  EXPECT_EQ(data_hash_fold_pack(h0, empty, stats), mix(mix(h0, 4), 0x65726f63ull));
  empty.name = "abcdefghi";
  EXPECT_EQ(data_hash_fold_pack(h0, empty, stats), mix(mix(mix(h0, 9), 0x6867666564636261ull), 'i'));
  EXPECT_EQ(stats.packs, 3);
}
