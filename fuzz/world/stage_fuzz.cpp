// The stage and its collision against bad data. The first byte picks the
// mode:
//   even: the rest is tables/stage_props.sexp; once it loads, the stage is
//         built for selectors -1..8 and stepped 3,000 times on the fixture
//         grid, with a craft shot and props hit on the way;
//   odd:  a count byte, then as many 9-byte edits of the fixture grid's cell
//         and run words (an array byte, a little-endian position and value);
//         a grid the check takes then answers every query on the segments
//         the remaining 24-byte records give.
// Nothing may crash, hang or trip a sanitizer.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "src/packs/pack_file.h"
#include "src/tables/battle_assets.h"
#include "src/tables/stage_props_load.h"
#include "src/world/random_table.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/stage/contact.h"
#include "src/world/stage/prop_tests.h"
#include "src/world/stage/push_out.h"
#include "src/world/stage/stage_part.h"
#include "src/world/stage/supply.h"
#include "tests/fixtures/fight_tables.h"
#include "tests/fixtures/rand_table_fixture.h"

namespace {

// Packed unchanged beside each fuzzed stage_props text, so that table is the only one that varies
// between inputs.
const char kTournaments[] =
    "(tournament (id 0) (pickup_weights (score_100 1) (score_500 0.5) (repair_10 2) (refill_100 0.125)))\n"
    "(tournament (id 6))\n";
const char kDays[] = "(day (id 0) (tournament 1 2 3 4))\n";

// Makes a real pack round trip: each text becomes one entry, the pack is written to disk and read
// back. Every call writes the same core.pack, so callers destroy one PackFile before asking for
// the next. False when the write or the load fails; the error text is dropped.
bool load_core(const std::vector<std::pair<std::string, std::string>>& tables, PackFile& out) {
  PackBuilder b;
  for (const auto& [name, text] : tables)
    b.add_entry(PACK_SEXP_TABLE, -1, name, std::vector<uint8_t>(text.begin(), text.end()));
  const std::string path = fuzz::scratch_dir() + "/core.pack";
  std::string error;
  uint64_t size = 0;
  return b.write(path, fuzz::scratch_dir(), 0, size, error) && load_pack_file(path, out, error);
}

// Built once, on the first call, and reused by later inputs. The same call loads the random table,
// so run_stage asks for the grid before its first world_init_stage.
const BattleCollision& fixture_grid() {
  static const BattleCollision grid = [] {
    BattleCollision g;
    std::string error;
    tables_check_collision_grid(g, fixtures::fight_stage_grid(), error);
    PackFile core;
    if (load_core({{"tables/rand_table.sexp", fixtures::rand_table_text()}}, core)) {
      sim_load_random_table(core, error);
      core.destroy();
    }
    return g;
  }();
  return grid;
}

void run_stage(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  PackFile core;
  if (!load_core({{"tables/stage_props.sexp", text},
                  {"tables/tournaments.sexp", kTournaments},
                  {"tables/day_schedule.sexp", kDays}},
                 core))
    return;
  StageProps props;
  std::string error;
  const bool ok = tables_load_stage_props(props, core, error);
  // Released ahead of the early return, so a refused table frees its pack too. The stage then runs
  // on props with the pack gone.
  core.destroy();
  if (!ok) return;
  const BattleCollision& grid = fixture_grid();
  // One object serves all ten selectors, so each world_init_stage after the first runs over the
  // state its predecessor left.
  auto stage = std::make_unique<StagePart>();
  for (int32_t selector = -1; selector <= 8; ++selector) {
    StageSetup setup;
    setup.selector = selector;
    setup.crate_rule = static_cast<uint8_t>(selector & 1);
    // Gives -3 to 6: selector 2 reaches tournament 0 and selector 8 tournament 6, the two in
    // kTournaments; the other selectors ask for ids it lacks.
    setup.tournament = selector - 2;
    int32_t random = selector + 1;
    world_init_stage(*stage, &props, setup, random);
    for (int n = 0; n < 4; ++n) world_trigger_stage_object(*stage, n);
    for (int step = 0; step < 3000; ++step) {
      // Nothing here consumes events, so the count starts each step at zero, before the shots.
      stage->event_count = 0;
      if (step == 700) world_shoot_craft(*stage);
      // Hits fall on steps 0, 97, 194 up to 2910. The count test also keeps the modulo below from
      // dividing by zero. As 97 % 4 is 1, successive hits close objects 0, 1, 2, 3 in turn.
      if (step % 97 == 0 && stage->prop_count > 0) {
        uint8_t stops;
        world_prop_shot(*stage, step % stage->prop_count, stops);
        world_close_stage_object(*stage, step % 4);
      }
      world_stage_step(*stage, random, step, &grid);
    }
    ContactBody body{{0, 0x10000, 0}, {0, 0x40000, 0}, {0, -0x28000, 0}, 0x8000, 6554};
    world_props_push_body(*stage, grid, body);
    world_props_segment_blocked(*stage, {-0x500000, 0x10000, 0}, {0x500000, 0x10000, 0});
    world_supply_contact(*stage, body, 0x20000, 0x8000, 1);
  }
}

// Copies the bytes because edits put words at odd offsets, where reading through a cast pointer
// would be misaligned.
int32_t word_at(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

void run_grid(const uint8_t* data, size_t size) {
  CollisionGrid g = fixtures::fight_stage_grid();
  std::vector<int32_t>* arrays[4] = {&g.cells, &g.refs, &g.floor_cells, &g.floor_refs};
  if (size == 0) return;
  const size_t edits = data[0];
  size_t at = 1;
  // Stops early when fewer than nine bytes remain. Otherwise the segments start right after the
  // edits: a count of 2 puts them at offset 1 + 2 * 9 = 19.
  for (size_t e = 0; e < edits && at + 9 <= size; ++e, at += 9) {
    std::vector<int32_t>& a = *arrays[data[at] % 4];
    // Unsigned, so that a negative word still gives a valid index: -1 becomes 4294967295, which in
    // an array of 10 picks element 5.
    const auto pos = static_cast<uint32_t>(word_at(data + at + 1));
    if (!a.empty()) a[pos % a.size()] = word_at(data + at + 5);
  }
  BattleCollision grid;
  std::string error;
  if (!tables_check_collision_grid(grid, g, error)) return;
  for (; at + 24 <= size; at += 24) {
    // The shifts bound x and z to 24 signed bits and y to 22, so the p1 - p0 differences below
    // can't overflow 32 bits.
    const FixedVec3 p0{word_at(data + at) >> 8, word_at(data + at + 4) >> 10, word_at(data + at + 8) >> 8};
    const FixedVec3 p1{word_at(data + at + 12) >> 8, word_at(data + at + 16) >> 10, word_at(data + at + 20) >> 8};
    FixedVec3 point, normal;
    Fixed height;
    world_grid_surface_at(grid, p0, 0x40000, ~0u);
    world_grid_ground_height(grid, p0, normal, height);
    world_grid_probe_segment(grid, p0, p1, point);
    // The flags come from the low byte of p0.x, which the shift by 8 dropped, so they vary without
    // moving the segment.
    world_grid_line_test(grid, p0, p1, point, (data[at] & 1) != 0);
    world_grid_segment_test(grid, p0, p1, point, normal, (data[at] & 2) != 0);
    world_grid_midpoint_test(grid, p0, p1, normal);
    world_segment_vs_sphere(p0, p1, p1, 0x20000, point);
    ContactBody body{p1, p0, {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, 0x10000, 6554};
    world_grid_sweep_body(grid, p0, p1, body);
    world_grid_push_sphere(grid, body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    run_stage(data + 1, size - 1);
  } else {
    run_grid(data + 1, size - 1);
  }
  return 0;
}
