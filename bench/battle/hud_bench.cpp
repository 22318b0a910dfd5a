// The battle HUD against what it is held to, in the same run: hud_draw of
// one busy view (four weapons, 24 lock boxes, six contacts, eight messages)
// against submitting as many sprites with ui_submit_sprite alone, with the
// frame's allocations counted once the lists have their room; and hud_step
// of the six-AI fight against the world_step it follows.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/battle/six_ai_fight.h"
#include "src/battle/hud.h"
#include "src/ui/ui_kit.h"
#include "src/world/part_tables.h"
#include "src/world/step_input.h"
#include "src/world/world_step.h"
#include "tests/fixtures/battle_world.h"
#include "tests/fixtures/counting_new.h"

namespace {

using battle_fixture::F;

void size_images(Ui& ui) {
  ui.images.images.resize(4000);
  for (UiImage& im : ui.images.images) im.x1 = im.y1 = 16;
  LayoutTable font;
  font.name = "number_fonts";
  font.number_fonts.resize(64);
  for (int n = 0; n < 10; ++n) font.number_fonts[48 + n] = {1800 + n, 8};
  font.number_fonts[60] = {1810, 4};
  font.number_fonts[63] = {1815, 6};
  ui.layout_cache["font"] = {font};
}

// The HUD tables as the cooked files hold them: every row drawn.
void fill_tables(HudState& hud) {
  for (int k = 0; k < 18; ++k) hud.layout_1p[k] = HudRow{1400 + k, 10.0f * k, 20.0f + k};
  for (int g = 0; g < 5; ++g)
    for (int r = 0; r < 22; ++r) hud.weapon_layouts[g * 22 + r] = HudRow{1600 + r, float(r), float(g)};
  for (int k = 0; k < 4; ++k) hud.cloak_arrows[k][0] = 0.1f * k;
  hud.identity_names_en = {"ALPHA", "BETA", "GAMMA"};
  hud.tables_loaded = 1;
}

struct BusyView {
  Ui ui;
  std::unique_ptr<World> world = battle_fixture::fight_world();
  std::unique_ptr<HudState> hud = std::make_unique<HudState>();
  WeaponRow rows[4];
  BusyView() {
    size_images(ui);
    fill_tables(*hud);
    Fighter& f = world->fighters[0];
    f.combat.durability = 30;
    f.combat.durability_max = 100;
    const int behaviors[4] = {0, 5, 1, 3};
    for (int i = 0; i < 4; ++i) {
      rows[i].behavior = behaviors[i];
      WeaponSlot& w = f.combat.weapons[i];
      w.weapon = &rows[i];
      w.fitted = w.usable = 1;
      w.resource = 200;
      w.ammo = F(150);
    }
    HudSlot& s = hud->slots[0];
    s.shown = 1;
    s.durability_shown = 30;
    for (int i = 0; i < 4; ++i) s.ammo_shown[i] = 120;
    for (int i = 0; i < 8; ++i) s.messages[i] = HudMessage{i % 3, 0, 60};
    for (int i = 0; i < kHudLockBoxes; ++i) {
      f.combat.locks[i] = LockSlot{1 + i % 5, F(3), i & 1};
      s.threats[i].target = 1 + i % 5;
    }
    s.threat_extra.target = 2;
    FighterHud& h = world->huds[0];
    h.seen_count = 5;
    for (int j = 1; j < 6; ++j) {
      h.seen[j - 1] = j;
      h.sight[j].distance = F(20 + j);
      h.sight[j].on_screen = j & 1;
      world->fighters[j].combat.durability_max = 100;
    }
    hud->update_count_total = 123456;
  }
  void frame() {
    ui.sprites.clear();
    HudViewDesc d;
    d.output[0] = 1280;
    d.output[1] = 960;
    hud_draw(*hud, ui, *world, d, 0.5f);
  }
};

void BM_HudDraw(benchmark::State& state) {
  BusyView v;
  v.frame();  // the first frame gives the lists their room
  long allocations = 0;
  for (auto _ : state) {
    const long before = fixtures::new_calls();
    v.frame();
    allocations += fixtures::new_calls() - before;
    benchmark::DoNotOptimize(v.ui.sprites.data());
  }
  state.counters["sprites"] = static_cast<double>(v.ui.sprites.size());
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_SubmitSprites(benchmark::State& state) {
  BusyView v;
  v.frame();
  const size_t n = v.ui.sprites.size();
  for (auto _ : state) {
    v.ui.sprites.clear();
    for (size_t i = 0; i < n; ++i) {
      SpriteDraw d;
      ui_sprite_draw(d, v.ui, 1400 + static_cast<int32_t>(i % 400));
      d.pos[0] = static_cast<float>(i);
      ui_submit_sprite(v.ui, d);
    }
    benchmark::DoNotOptimize(v.ui.sprites.data());
  }
}

void BM_WorldStep(benchmark::State& state) {
  bench_seed_random_table();
  bench_world_steps(state, false);
}

void BM_HudStep(benchmark::State& state) {
  bench_seed_random_table();
  const std::unique_ptr<World> start = bench_six_ai_fight();
  auto w = std::make_unique<World>(*start);
  for (Fighter& f : w->fighters) f.seat = f.slot < 2 ? f.slot : -1;
  Ui ui;
  auto hud = std::make_unique<HudState>();
  fill_tables(*hud);
  const StepInput in;
  // A spread of steps of the fight, each HUD-stepped many times.
  std::vector<std::unique_ptr<World>> steps;
  for (int i = 0; i < 240; ++i) {
    world_step(*w, in);
    if (i % 20 == 19) steps.push_back(std::make_unique<World>(*w));
  }
  size_t k = 0;
  for (auto _ : state) {
    hud_step(*hud, ui, *steps[k]);
    k = (k + 1) % steps.size();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_HudDraw);
BENCHMARK(BM_SubmitSprites);
BENCHMARK(BM_WorldStep);
BENCHMARK(BM_HudStep);

}  // namespace

BENCHMARK_MAIN();
