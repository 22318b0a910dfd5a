// Determinism harness: prints one line per section, "name calls hash", the
// hash an FNV-1a over the bytes of every result the section computed.
// world_determinism.sh builds src/world and this file with g++ -O0, g++ -O2,
// clang++ -O0 and clang++ -O2 (all -ffp-contract=off) and diffs the outputs: any
// difference is a build that would not replay a recorded fight.
//
//   world_determinism            every section
//   world_determinism NAME...    the named sections, in the order given
//
// A new section (a scripted world run, say: its part hashes every step) is
// a function that feeds each value to pin into the Hash and returns how many
// calls it made, plus one row in kSections. Sections take their inputs from
// fixed seeds only, so each line depends on nothing but the code. A section
// may also fail its own checks (a replayed copy that parts from the
// original, an allocation in the step): it says so on stderr and the
// harness exits 1.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <xxhash.h>

#include <memory>

#include "src/world/fixed_math.h"
#include "src/world/machine/fighter_setup.h"
#include "src/world/step_input.h"
#include "src/world/world.h"
#include "src/world/world_hash.h"
#include "src/world/world_step.h"
#include "tests/world/combat_fight.h"
#include "tests/world/fixed_math_inputs.h"
#include "tests/world/motion_fight.h"
#include "tests/world/seeded_random_table.h"
#include "tests/world/world_progress_hash.h"

// Every allocation the harness makes, so that each section can show that
// its steps allocate nothing.
namespace {
long g_allocations = 0;
bool g_failed = false;

void fail(const char* section, const char* what, long step) {
  std::fprintf(stderr, "world_determinism: %s: %s at step %ld\n", section, what, step);
  g_failed = true;
}

// world_step, failing the section when the step allocated (said once for
// the section's first such step).
int64_t counted_step(const char* section, World& w, const StepInput& in, long n) {
  static const char* reported = nullptr;
  const long before = g_allocations;
  const int64_t r = world_step(w, in);
  if (g_allocations != before && reported != section) {
    fail(section, "the step allocated", n);
    reported = section;
  }
  return r;
}
}  // namespace

void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Hash {
 public:
  void add(uint64_t v, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) {
      h_ = (h_ ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    }
  }
  void add(const FixedVec3& v) {
    add(static_cast<uint32_t>(v.x));
    add(static_cast<uint32_t>(v.y));
    add(static_cast<uint32_t>(v.z));
  }
  void add(const FixedMat3& m) {
    for (const auto& row : m.m)
      for (Fixed v : row) add(static_cast<uint32_t>(v));
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

constexpr int kCalls = 100000;

FixedMat3 random_mat(FixedMathInputs& in) {
  FixedMat3 m;
  for (auto& row : m.m)
    for (Fixed& v : row) v = in.unit();
  return m;
}

FixedVec3 random_vec(FixedMathInputs& in) { return {in.fixed(), in.fixed(), in.fixed()}; }

long sine(Hash& h) {
  FixedMathInputs in(1);
  for (int i = 0; i < kCalls; ++i) {
    const auto a = static_cast<Angle>(in.next());
    h.add(static_cast<uint32_t>(sim_sin(a)));
    h.add(static_cast<uint32_t>(sim_cos(a)));
  }
  return 2L * kCalls;
}

long products(Hash& h) {
  FixedMathInputs in(2);
  for (int i = 0; i < kCalls; ++i) {
    // Inputs are drawn one statement each: argument order is the compiler's.
    const int32_t a = in.fixed(), b = in.fixed(), c = (i % 64 == 0) ? 0 : in.fixed();
    h.add(static_cast<uint32_t>(sim_mul(a, b)));
    h.add(static_cast<uint32_t>(sim_mul_div(a, b, c)));
  }
  return 2L * kCalls;
}

long square_roots(Hash& h) {
  FixedMathInputs in(3);
  for (int i = 0; i < kCalls; ++i) {
    const uint64_t n = in.wide(64);
    h.add(sim_isqrt_round(n), 8);
    h.add(sim_isqrt64(n), 8);
  }
  return 2L * kCalls;
}

long headings(Hash& h) {
  FixedMathInputs in(4);
  for (int i = 0; i < kCalls; ++i) {
    const int64_t dx = in.signed_wide(34), dz = in.signed_wide(34);
    h.add(sim_atan2(dx, dz));
  }
  return kCalls;
}

long radians(Hash& h) {
  FixedMathInputs in(5);
  for (int i = 0; i < kCalls; ++i) {
    h.add(sim_angle_from_radians(in.fixed()));
    h.add(static_cast<uint32_t>(sim_radians_from_angle(static_cast<Angle>(in.next()))));
  }
  return 2L * kCalls;
}

long rotations(Hash& h) {
  FixedMathInputs in(6);
  FixedMat3 chain;
  sim_mat3_from_euler(chain, 0, 0, 0);
  for (int i = 0; i < kCalls; ++i) {
    FixedVec3 v = random_vec(in);
    const auto turn = static_cast<Angle>(in.next());
    sim_rotate_y(v, v, turn);
    h.add(v);
    const auto ax = static_cast<Angle>(in.next()), ay = static_cast<Angle>(in.next()),
               az = static_cast<Angle>(in.next());
    FixedMat3 m;
    sim_mat3_from_euler(m, ax, ay, az);
    h.add(m);
    // A long product chain carries every rounding forward.
    sim_mat3_mul(chain, chain, m);
    h.add(chain);
  }
  return 3L * kCalls;
}

long transforms(Hash& h) {
  FixedMathInputs in(7);
  FixedXform x{random_mat(in), random_vec(in)};
  for (int i = 0; i < kCalls; ++i) {
    const FixedXform b{random_mat(in), random_vec(in)};
    sim_xform_compose(x, x, b);
    h.add(x.rot);
    h.add(x.t);
  }
  return kCalls;
}

long normalise(Hash& h) {
  FixedMathInputs in(8);
  for (int i = 0; i < kCalls; ++i) {
    const int bits = 1 + static_cast<int>(in.next() % 32);
    const int64_t x = in.signed_wide(bits), y = in.signed_wide(bits), z = in.signed_wide(bits);
    const int32_t length = in.fixed();
    int32_t out[3];
    sim_fixed_normalize(out, x, y, z, length);
    for (int32_t v : out) h.add(static_cast<uint32_t>(v));
  }
  return kCalls;
}

long bases(Hash& h) {
  FixedMathInputs in(9);
  for (int i = 0; i < kCalls / 4; ++i) {
    int32_t eye[3], target[3], up[3], out[12];
    for (int k = 0; k < 3; ++k) {
      eye[k] = static_cast<int32_t>(in.signed_wide(28));
      target[k] = static_cast<int32_t>(in.signed_wide(28));
      up[k] = in.unit();
    }
    sim_fixed_basis(out, eye, target, up);
    for (int32_t v : out) h.add(static_cast<uint32_t>(v));
  }
  return kCalls / 4;
}

// The World's bytes with every pointer cleared, as a fight record stores them.
uint64_t masked_world_hash(const World& w) {
  static unsigned char bytes[sizeof(World)];
  std::memcpy(bytes, static_cast<const void*>(&w), sizeof(World));
  auto clear = [](size_t offset, size_t size) { std::memset(bytes + offset, 0, size); };
  clear(offsetof(World, battle_data), sizeof w.battle_data);
  clear(offsetof(World, stage) + offsetof(StagePart, table), sizeof w.stage.table);
  clear(offsetof(World, story_tables), sizeof w.story_tables);
  clear(offsetof(World, roster_tables), sizeof w.roster_tables);
  for (int i = 0; i < kFighterCount; ++i)
    for (int k = 0; k < 5; ++k)
      clear(offsetof(World, fighters) + i * sizeof(Fighter) + offsetof(Fighter, combat) +
                offsetof(FighterCombat, weapons) + k * sizeof(WeaponSlot) + offsetof(WeaponSlot, weapon),
            sizeof(void*));
  return XXH3_64bits(bytes, sizeof bytes);
}

uint64_t part_hash(const World& w) {
  uint64_t h = world_progress_hash(w);
  for (const BattleSlot& s : w.battle_state.slots) world_hash_slot_detail(h, s.build);
  return h;
}

// 10,000 scripted steps: the free camera flown by varying look and fly
// inputs, then a fight of six fighters through the refill phase, with the
// part hashes and the masked bytes of the World after every step.
long world_run(Hash& h) {
  FixedMathInputs in(10);
  auto w = std::make_unique<World>();
  const auto data = std::make_shared<BattleData>();
  constexpr int kSteps = 10000;
  for (int n = 0; n < kSteps; ++n) {
    if (n == kSteps / 2) {
      w->battle_data = data;
      w->battle_phase = 4;
      for (int i = 0; i < kFighterCount; ++i) {
        Fighter& f = w->fighters[i];
        f.active = 1;
        f.slot = i;
        f.seat = i < 2 ? i : -1;
        f.pos = FixedVec3{in.fixed(), in.fixed(), in.fixed()};
        for (WeaponSlot& s : f.combat.weapons) s.resource = static_cast<int32_t>(in.next() % 500);
      }
    }
    StepInput input;
    input.look_yaw = static_cast<int32_t>(in.signed_wide(28));
    input.look_pitch = static_cast<int32_t>(in.signed_wide(26));
    for (int8_t& a : input.fly_axes) a = static_cast<int8_t>(static_cast<int>(in.next() % 3) - 1);
    input.fly_speed = static_cast<uint8_t>(in.next() % 20);
    input.script_done = static_cast<int32_t>(in.next() % 4) - 1;
    for (PadState& pad : input.pads) pad.buttons = static_cast<uint16_t>(in.next());
    if (w->battle_data) {
      for (Fighter& f : w->fighters) {
        f.combat.weapons[n % 4].ammo = static_cast<Fixed>(in.next() % 3) - 1;
        f.combat.track_shot = static_cast<int32_t>(in.next() % 1100) - 10;
        f.combat.track_fighter = static_cast<int32_t>(in.next() % 8) - 1;
      }
      w->combat.shots[n % kShotCount].pos = FixedVec3{in.fixed(), in.fixed(), in.fixed()};
    }
    h.add(static_cast<uint64_t>(counted_step("world_run", *w, input, n)), 8);
    h.add(part_hash(*w), 8);
    h.add(masked_world_hash(*w), 8);
  }
  return kSteps;
}

// 2,000 steps of a pad script on seat 0 (walk, run, jump, dodges, camera
// cycle) with the five other fighters standing: fighter 0's state and clip
// and the World's masked bytes every step, and a line for each change of
// fighter 0's state or camera.
long motion_run(Hash& h) {
  auto w = std::make_unique<World>();
  w->battle_data = motion_fight::battle_data();
  w->battle_phase = 1;
  for (int i = 0; i < kFighterCount; ++i) motion_fight::setup_fighter(w->fighters[i], i, i % 4);
  PadScript script = motion_fight::script();
  constexpr int kSteps = 2000;
  int32_t state = -1, camera = -1;
  for (int n = 0; n < kSteps; ++n) {
    StepInput input;
    input.pads[0] = sim_input_script_pad(script);
    counted_step("motion_run", *w, input, n);
    motion_fight::floor_step(*w);
    const Fighter& f = w->fighters[0];
    if (f.state != state || f.camera.camera_type != camera) {
      state = f.state;
      camera = f.camera.camera_type;
      std::printf("motion_run step %d state %d clip %d camera %d\n", n, state, f.clip, camera);
    }
    h.add(static_cast<uint32_t>(f.state));
    h.add(static_cast<uint32_t>(f.clip));
    h.add(masked_world_hash(*w), 8);
  }
  return kSteps;
}

// Machine set-ups of random builds over random part tables: every field of
// each fighter.
long fighter_setups(Hash& h) {
  FixedMathInputs in(11);
  auto curve = [&] {
    return LevelCurve{static_cast<Fixed>(in.wide(26)), static_cast<Fixed>(in.wide(24)), static_cast<Fixed>(in.wide(25)),
                      static_cast<int32_t>(in.next() % 100), static_cast<int32_t>(in.next() % 3) - 1};
  };
  auto id = [&](int rows) { return static_cast<int32_t>(in.next() % (rows + 2)) - 1; };
  auto tune = [&] { return static_cast<int32_t>(in.next() % 199) - 99; };
  long calls = 0;
  auto f = std::make_unique<Fighter>();
  for (int table = 0; table < 40; ++table) {
    auto d = std::make_unique<BattleData>();
    PartTables& p = d->part_tables;
    for (int i = 0; i < 4; ++i) {
      p.bodies.push_back({static_cast<int32_t>(in.next() % 9) - 1, curve()});
      FightLegRow leg;
      leg.geometry = static_cast<int32_t>(in.next() % 23) - 1;
      for (LevelCurve* c : {&leg.speed, &leg.jump, &leg.turn_deg, &leg.weight, &leg.capacity, &leg.landing,
                            &leg.knockback_resist, &leg.dodge_ground, &leg.dodge_air})
        *c = curve();
      leg.slide_decay = static_cast<Fixed>(in.wide(18));
      p.legs.push_back(leg);
      p.chip_weights.push_back(curve());
      p.option_weights.push_back(static_cast<Fixed>(in.wide(20)));
      ChipRow chip;
      chip.lock_kind_a = static_cast<int32_t>(in.next() % 4);
      chip.lock_range_a = chip.lock_range_b = chip.lock_hit = chip.crit_chance = chip.shield_chance = curve();
      d->weapon_tables.chips.push_back(chip);
      d->weapon_tables.options.push_back({static_cast<int32_t>(in.next() % 900), in.unit(), in.unit(),
                                          static_cast<int32_t>(in.next() % 60), static_cast<int32_t>(in.next() % 900),
                                          static_cast<int32_t>(in.next() % 900)});
      d->weapon_tables.body_durability.push_back(curve());
      d->weapon_tables.leg_durability.push_back(curve());
    }
    for (LegClassAssets& c : d->leg_classes) {
      c.radius = static_cast<Fixed>(in.next() % 0x20001);
      c.walk = in.next() % 2 ? static_cast<Fixed>(in.wide(18)) : 0;
      c.run = in.next() % 2 ? static_cast<Fixed>(in.wide(18)) : 0;
    }
    for (int n = 0; n < 50; ++n) {
      EntrantBuild b;
      b.body = id(4);
      b.body_tune = tune();
      b.leg = id(4);
      b.leg_tune = tune();
      b.chip = id(4);
      b.chip_tune = tune();
      for (int32_t& o : b.option) o = id(4);
      const FighterPlacement place{{in.fixed(), in.fixed(), in.fixed()}, static_cast<Angle>(in.next())};
      h.add(static_cast<uint32_t>(fighter_setup(*f, *d, n % 6, n % 3 - 1, b, n, place)));
      h.add(XXH3_64bits(f.get(), sizeof(Fighter)), 8);
      ++calls;
    }
  }
  return calls;
}

}  // namespace

namespace {

// Steps `a` and, for a replay, a copy of it taken before the first step
// with the same inputs: the two must give equal part hashes and equal bytes
// after every step. The digest takes the step's return, the part hashes and
// the masked bytes, which the four builds must agree on.
struct Run {
  const char* name;
  std::unique_ptr<World> a;
  std::unique_ptr<World> b;
  Run(const char* n, std::unique_ptr<World> w, bool replay) : name(n), a(std::move(w)) {
    if (!replay) return;
    b = std::make_unique<World>();
    *b = *a;
  }
  void step(Hash& h, const StepInput& in, long n) {
    const int64_t ra = counted_step(name, *a, in, n);
    const uint64_t pa = part_hash(*a);
    if (b) {
      if (counted_step(name, *b, in, n) != ra || part_hash(*b) != pa) fail(name, "the copy's part hashes differ", n);
      if (std::memcmp(static_cast<const void*>(a.get()), static_cast<const void*>(b.get()), sizeof(World)) != 0)
        fail(name, "the copy's bytes differ", n);
    }
    h.add(static_cast<uint64_t>(ra), 8);
    h.add(pa, 8);
    h.add(masked_world_hash(*a), 8);
  }
};

int live_shots(const World& w) {
  int n = 0;
  for (const Shot& s : w.combat.shots) n += s.state != 0;
  return n;
}

// 600 steps of the duel: two seated fighters firing volleys, a beam, melee
// and missiles from pad scripts.
long duel_replay(Hash& h) {
  Run r("duel_replay", combat_fight::duel(), true);
  PadScript scripts[2] = {combat_fight::duel_script(0), combat_fight::duel_script(1)};
  constexpr long kSteps = 600;
  long fired = 0;
  for (long n = 0; n < kSteps; ++n) {
    StepInput in;
    for (int s = 0; s < 2; ++s) in.pads[s] = sim_input_script_pad(scripts[s]);
    r.step(h, in, n);
    fired += live_shots(*r.a);
  }
  // A duel without shots, or in which a seat is never hit, would replay trivially.
  const World& w = *r.a;
  if (fired == 0) fail("duel_replay", "no shot flew", kSteps);
  for (int i = 0; i < 2; ++i)
    if (w.fighters[i].combat.durability == w.fighters[i].combat.durability_max)
      fail("duel_replay", i == 0 ? "seat 0 was never hit" : "seat 1 was never hit", kSteps);
  return kSteps;
}

// The combat events of a step by kind.
void count_events(const World& w, long (&kinds)[32]) {
  for (int e = 0; e < w.combat.event_count && e < kCombatEventCount; ++e) ++kinds[w.combat.events[e].kind & 31];
}

// 10,000 steps of six computer fighters, every step's part hashes and masked
// bytes in the digest; after each even step (the thinking ones) a trace line
// a fighter, "step slot state step-name", into ai_trace.txt of the current
// folder, whose digest joins the section's. The fighters must meet: shots
// hit, durability falls and weapons break in the traced steps.
long six_ai_run(Hash& h) {
  Run r("six_ai_run", combat_fight::six_ai(), false);
  std::FILE* trace = std::fopen("ai_trace.txt", "w");
  if (!trace) {
    fail("six_ai_run", "can't write ai_trace.txt", 0);
    return 0;
  }
  static char line[64];
  Hash lines;
  constexpr long kSteps = 10000;
  long kinds[32] = {};
  for (long n = 0; n < kSteps; ++n) {
    r.step(h, StepInput{}, n);
    count_events(*r.a, kinds);
    if (n % 2 != 0) continue;
    for (int i = 0; i < kFighterCount; ++i) {
      const AiState& ai = r.a->ai[i];
      const int len = std::snprintf(line, sizeof line, "%ld %d %d %s\n", n, i, ai.state,
                                    sim_ai_step_name(static_cast<uint32_t>(ai.step)));
      std::fputs(line, trace);
      for (int c = 0; c < len; ++c) lines.add(static_cast<unsigned char>(line[c]), 1);
    }
  }
  std::fclose(trace);
  h.add(lines.value(), 8);
  // A fight in which nobody is hit would trace the AI's walks alone.
  if (kinds[kEventHit] == 0) fail("six_ai_run", "no fighter was hit", kSteps);
  if (kinds[kEventBreak] == 0) fail("six_ai_run", "no weapon broke", kSteps);
  int hurt = 0;
  for (const Fighter& f : r.a->fighters) hurt += f.combat.durability < f.combat.durability_max;
  if (hurt == 0) fail("six_ai_run", "nobody lost durability", kSteps);
  return kSteps;
}

struct Section {
  const char* name;
  long (*run)(Hash&);
};

const Section kSections[] = {
    {"fixed_sin_cos", sine},      {"fixed_mul_div", products},    {"fixed_isqrt", square_roots},
    {"fixed_atan2", headings},    {"fixed_radians", radians},     {"fixed_rotations", rotations},
    {"fixed_xform", transforms},  {"fixed_normalize", normalise}, {"fixed_basis", bases},
    {"world_run", world_run},     {"motion_run", motion_run},     {"fighter_setup", fighter_setups},
    {"duel_replay", duel_replay}, {"six_ai_run", six_ai_run},
};

void run(const Section& s) {
  Hash h;
  const long calls = s.run(h);
  std::printf("%s %ld %016llx\n", s.name, calls, static_cast<unsigned long long>(h.value()));
}

}  // namespace

int main(int argc, char** argv) {
  // Every section draws from the same table, whatever runs before it.
  seed_random_table();
  if (argc == 1) {
    for (const Section& s : kSections) run(s);
    return g_failed ? 1 : 0;
  }
  for (int i = 1; i < argc; ++i) {
    const Section* found = nullptr;
    for (const Section& s : kSections) {
      if (std::strcmp(s.name, argv[i]) == 0) found = &s;
    }
    if (found == nullptr) {
      std::fprintf(stderr, "world_determinism: no section %s\n", argv[i]);
      return 2;
    }
    run(*found);
  }
  return g_failed ? 1 : 0;
}
