// fx_step on hand-built Worlds: the odd-step updates and the order of the
// events that wait over an even step, a World without BattleData, the trace
// lines (a golden file), the KESTRELGRIND_FX test spawn and its checked
// reader, the light ring, fx_draw's factor and lights, and fx_dim_colour.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "src/battle/draw_lists.h"
#include "src/render/render.h"
#include "src/world/events.h"
#include "src/world/world.h"
#include "tests/effects/fx_test_util.h"
#include "tests/fixtures/golden_text.h"
#include "tests/fixtures/run_command.h"

namespace {

struct Env {
  const char* name;
  Env(const char* n, const char* value) : name(n) { setenv(n, value, 1); }
  ~Env() { unsetenv(name); }
};

std::unique_ptr<World> fight_world() {
  auto w = std::make_unique<World>();
  w->battle_data = std::make_shared<BattleData>();
  w->fighters[0].active = 1;
  w->fighters[0].pos = {0x10000, 0, 0x20000};
  w->fighters[0].heading = 0x40000000;  // a quarter turn
  return w;
}

// One world step of a hand-built fight: the step's events pushed, then fx_step.
void step(EffectsSystem& fx, World& w, int impacts, int32_t value = 0) {
  World& before = w;  // the effects read only the fighters of the previous World
  ++w.step;
  w.combat.event_count = 0;
  w.stage.event_count = 0;
  for (int i = 0; i < impacts; ++i)
    world_push_combat_event(w, 0, i, value < 0 ? static_cast<int32_t>(w.step) : value, FixedVec3{0, 0, 0}, 3,
                            FixedVec3{0, 0x10000, 0}, 0, 0);
  fx_step(fx, before, w);
}

TEST(EffectsStep, EvenStepEventsWaitForTheOddStep) {
  EffectsPtr fx = fixture_effects();
  auto w = fight_world();
  w->step = 1;  // the next step is even
  Env trace("KESTRELGRIND_FX_TRACE", "1");
  testing::internal::CaptureStdout();
  step(*fx, *w, 1, -1);  // step 2; the value is the step
  EXPECT_EQ(fx->steps_since_update, 1u);
  EXPECT_EQ(fx->combat_events.size(), 1u);
  EXPECT_EQ(fx->update_count, 0u);
  step(*fx, *w, 2, -1);  // step 3: the update takes all three, step 2's first
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "fx step 3 combat impact slot 0 value 2 effect 3\n"
            "fx step 3 combat impact slot 0 value 3 effect 3\n"
            "fx step 3 combat impact slot 1 value 3 effect 3\n"
            "fx update 0: 3 emitters, 6 billboards\n");
  EXPECT_EQ(fx->steps_since_update, 0u);
  EXPECT_TRUE(fx->combat_events.empty());
  EXPECT_EQ(fx->update_count, 1u);
}

TEST(EffectsStep, WithoutBattleDataOnlyStageEvents) {
  EffectsPtr fx = fixture_effects();
  auto w = std::make_unique<World>();
  w->step = 2;
  world_push_combat_event(*w, 0, 0, 0, {}, 0, {}, 0, 0);
  world_push_stage_event(w->stage, 2, {}, 1, 2, 3);
  fx->fighter_fx[0].motion_marks = 0x8;
  fx_step(*fx, *w, *w);
  EXPECT_TRUE(fx->combat_events.empty());
  ASSERT_EQ(fx->stage_events.size(), 1u);
  EXPECT_EQ(fx->stage_events[0].a, 1);
  EXPECT_EQ(fx->fighter_fx[0].motion_marks, 0x8u);
}

TEST(EffectsStep, TraceOfAFightMatchesTheGoldenFile) {
  EffectsPtr fx = fixture_effects();
  auto w = fight_world();
  Env trace("KESTRELGRIND_FX_TRACE", "1");
  Env spawn("KESTRELGRIND_FX", "3,10");
  testing::internal::CaptureStdout();
  for (int i = 0; i < 60; ++i) step(*fx, *w, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string path = fixtures::source_path(GOLDEN_DIR) + "/fx_trace.txt";
  std::string golden;
  if (fixtures::golden_text(path, out, golden)) GTEST_SKIP() << "wrote " << path;
  EXPECT_EQ(out, golden);
  EXPECT_NE(out.find("fx step 3 combat impact slot 0 value 0 effect 3\n"), std::string::npos);
}

// The test spawn's updates, seen in the pool's serials (one emitter a start
// of a fixture set) and the ring of lights.
TEST(EffectsStep, TestSpawnUpdates) {
  struct Case {
    const char* value;
    std::vector<int> starts;  // updates (0..50) that start set 3
  } cases[] = {{"3,10", {1, 11, 21, 31, 41}},
               {"3", {1, 46}},              // the default period
               {"3,x,2", {1, 46}},          // a field that doesn't parse: it and the rest missing
               {"3,99999999999", {1, 46}},  // one that doesn't fit
               {"3,0", {}},
               {"3,-5", {}}};
  for (const Case& c : cases) {
    Env spawn("KESTRELGRIND_FX", c.value);
    EffectsPtr fx = fixture_effects();
    auto w = fight_world();
    std::vector<int> starts;
    uint32_t serial = 0;
    for (int u = 0; u <= 50; ++u) {
      step(*fx, *w, 0);
      step(*fx, *w, 0);
      if (fx->pool.serial != serial) starts.push_back(u);
      serial = fx->pool.serial;
    }
    EXPECT_EQ(starts, c.starts) << c.value;
  }
}

TEST(EffectsStep, TestSpawnPlacesTheSetAndItsLight) {
  Env spawn("KESTRELGRIND_FX", "61,10,8.0,1.0");
  EffectsPtr fx = fixture_effects();
  auto w = fight_world();
  for (int i = 0; i < 4; ++i) step(*fx, *w, 0);  // updates 0 and 1
  ASSERT_EQ(fx->pool.started.size(), 1u);
  const FxEmitter* e = fx_pool_get(fx->pool, fx->pool.started[0]);
  ASSERT_NE(e, nullptr);
  // Fighter 0 at (1, 0, 2) facing a quarter turn: 8 along (sin, -cos) of it, one up.
  const float yaw = fx_yaw_to_radians(0x40000000);
  EXPECT_FLOAT_EQ(e->position.x, 1.0f + std::sin(yaw) * 8.0f);
  EXPECT_FLOAT_EQ(e->position.y, 1.0f);
  EXPECT_FLOAT_EQ(e->position.z, -2.0f - std::cos(yaw) * 8.0f);
  const FxLight& light = fx->lights[0];
  EXPECT_EQ(light.live, 1);
  EXPECT_EQ(light.colour, 0xFFFF8000u);
  EXPECT_EQ(light.radius, 12.0f);
  EXPECT_EQ(light.x, e->position.x);
  EXPECT_EQ(fx->light_next, 1);
  // A set past the table starts nothing, yet its light is added.
  Env other("KESTRELGRIND_FX", "200,10");
  EffectsPtr fx2 = fixture_effects();
  for (int i = 0; i < 4; ++i) step(*fx2, *w, 0);
  EXPECT_EQ(fx_pool_live_count(fx2->pool), 0);
  EXPECT_EQ(fx2->lights[0].live, 1);
}

TEST(EffectsStep, InterferenceSpawnFillsBothLineLists) {
  Env spawn("KESTRELGRIND_FX", "-1");
  EffectsPtr fx = fixture_effects();
  auto w = fight_world();
  auto busy = [&](int list) {
    int n = 0;
    for (const ScreenLine& l : fx->screen_lines[list]) n += l.steps > 0;
    return n;
  };
  std::vector<int> spawns_at;
  for (int u = 0; u <= 92; ++u) {
    const int before = busy(0);
    step(*fx, *w, 0);
    step(*fx, *w, 0);
    // Fifteen adds a list fill its ten slots; tearing lines live at most 30
    // updates, so each spawn shows as a rise.
    if (busy(0) > before) spawns_at.push_back(u);
  }
  EXPECT_EQ(spawns_at, (std::vector<int>{1, 46, 91}));
}

TEST(EffectsStep, LightRingAndDrawOut) {
  EffectsPtr fx = fixture_effects();
  for (int i = 0; i < 7; ++i) fx_push_light(*fx, {static_cast<float>(i), 2.0f, 3.0f}, 0xFF808080u, 1.0f + i);
  EXPECT_EQ(fx->light_next, 1);
  EXPECT_EQ(fx->lights[0].x, 6.0f);  // the seventh over the first
  EXPECT_EQ(fx->lights[1].x, 1.0f);
  fx->lights[3].live = 0;
  Renderer renderer;
  FxLightOut out[kFxLights];
  out[3].radius = -5.0f;
  std::vector<DrawListEntry> items;
  std::vector<FxQuadInstance> quads;
  // Before the assets load nothing is written.
  fx->assets.loaded = 0;
  fx_draw(*fx, renderer, 0.0f, kFxIdentity, kFxIdentity, {0, 0, 0}, 0, items, quads, out);
  EXPECT_EQ(out[0].radius, 0.0f);
  fx->assets.loaded = 1;
  fx->dim_factor = 0.5f;
  fx_draw(*fx, renderer, 0.0f, kFxIdentity, kFxIdentity, {0, 0, 0}, 0, items, quads, out);
  EXPECT_EQ(out[0].x, 6.0f);
  EXPECT_EQ(out[0].z, -3.0f);  // back to the World's sense
  EXPECT_EQ(out[0].colour, 0xFF404040u);
  EXPECT_EQ(out[0].radius, 7.0f);
  EXPECT_EQ(out[3].radius, -5.0f);  // not live: left alone
}

TEST(EffectsStep, DrawFactor) {
  EffectsPtr fx = fixture_effects();
  struct Case {
    uint32_t steps;
    float alpha, c;
  } cases[] = {{0, 0.0f, 0.0f}, {0, 1.0f, 0.5f}, {1, 0.0f, 0.5f}, {1, 1.0f, 1.0f}, {1, 3.0f, 1.0f}, {0, -4.0f, 0.0f}};
  for (const Case& k : cases) {
    fx->steps_since_update = k.steps;
    EXPECT_EQ(fx_draw_factor(*fx, k.alpha), k.c) << k.steps << " " << k.alpha;
  }
}

TEST(EffectsStep, DimColour) {
  EffectsPtr fx = fixture_effects();
  struct Case {
    float factor;
    uint32_t in, out;
  } cases[] = {{1.0f, 0xFFFF8000u, 0xFFFF8000u}, {2.0f, 0x12345678u, 0x12345678u},  {0.5f, 0xFFFF8000u, 0xFF804000u},
               {0.5f, 0xFF808080u, 0xFF404040u}, {-1.0f, 0xFFFF8000u, 0xFF000000u}, {0.0f, 0x7F112233u, 0x7F000000u}};
  for (const Case& c : cases) {
    fx->dim_factor = c.factor;
    EXPECT_EQ(fx_dim_colour(*fx, c.in), c.out) << c.factor;
  }
}

}  // namespace
