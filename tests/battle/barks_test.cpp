// Battle barks: who speaks, with what chance, and the runner at 30 Hz.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/battle/hud.h"
#include "src/world/queries.h"
#include "tests/battle/hud_sounds.h"
#include "tests/fixtures/battle_world.h"
#include "tests/fixtures/hud_files.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

// The bark chances' generator from a state: x * 214013 + 2531011.
uint32_t after_draws(uint32_t x, int n) {
  for (int i = 0; i < n; ++i) x = x * 214013u + 2531011u;
  return x;
}

struct BarkFight {
  ui_test::PackedUi packed{fixtures::hud_files()};
  std::unique_ptr<World> world = battle_fixture::fight_world();
  HudState hud;
  std::string told;
  BarkFight() {
    fixtures::write_bark_scripts(packed.data);
    std::string error;
    EXPECT_TRUE(talk_load_font_atlas(packed.ui.font, packed.data.root, error)) << error;
    auto data = std::make_shared<BattleData>();
    EntrantBuild e;
    e.chip = 0;  // bark profile 1, family 1
    data->part_tables.presets.assign(6, e);
    world->battle_data = data;
    for (int i = 0; i < kFighterCount; ++i) {
      world->fighters[i].build_id = i;
      RosterEntry& r = const_cast<RosterEntry&>(world_rumble_entrant_view(*world, i));
      r.pilot.identity = 0;
      r.pilot.vantoor_identity = 1;
      r.pilot.reaction = 2;
    }
    for (int16_t& c : world->profile.name) c = -1;
    world->profile.name[0] = 40;
    world->profile.name[1] = 41;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(hud_init(hud, packed.ui, *world, error)) << error;
    told = testing::internal::GetCapturedStderr();
    world->step = 1;  // the next step is even
  }
  void request(int slot, int kind) { world->fighters[slot].chatter_events |= uint64_t{1} << kind; }
  void step() {
    ++world->step;
    if (packed.ui.audio) packed.ui.audio->set_trace_step(world->step);
    testing::internal::CaptureStderr();
    hud_step(hud, packed.ui, *world);
    told += testing::internal::GetCapturedStderr();
    for (Fighter& f : world->fighters) f.chatter_events = 0;
    world->battle_state.event_count = 0;
  }
};

TEST(Barks, APlayerRequestStartsItsProfilesScriptAndRunsAt30Hz) {
  BarkFight t;
  ASSERT_TRUE(t.hud.barks.loaded) << t.told;
  t.request(0, 0);  // chip 0 -> profile 1 -> 0x1a
  t.step();         // even: chosen, not stepped yet
  ASSERT_EQ(t.hud.bark_running, 1) << t.told;
  EXPECT_EQ(t.hud.bark_script.name, "bark_1a");
  EXPECT_EQ(t.hud.bark_rng, after_draws(1, 1) + 1);  // one eligible request, then the start
  EXPECT_TRUE(t.hud.bark_draw_list.empty());
  // The human speaker: the pilot name, then the chip family's identity name.
  EXPECT_EQ(t.hud.bark_view.speaker_a, (GlyphText{40, 41, -1}));
  GlyphText beta;
  ui_text_to_glyphs(beta, t.packed.ui, "Beta");
  EXPECT_EQ(t.hud.bark_view.speaker_b, beta);
  EXPECT_EQ(t.hud.bark_view.var_sprite_a, -1);
  EXPECT_EQ(t.hud.bark_view.var_sprite_b, 91);
  EXPECT_EQ(t.hud.bark_view.cadence, 30);
  t.step();  // odd: the runner draws its page
  EXPECT_FALSE(t.hud.bark_draw_list.empty());
  int steps = 0;
  while (t.hud.bark_running && steps < 100) {
    t.step();
    ++steps;
  }
  EXPECT_EQ(t.hud.bark_running, 0);
  EXPECT_TRUE(t.hud.bark_draw_list.empty());  // the last page is not shown once it ends
  EXPECT_GT(steps, 2);
}

// A started bark sounds the chime (bank 1 cue 45) once, at its start; its
// script's own cues follow on the runner's steps.
TEST(Barks, AStartedBarkSoundsTheChimeOnce) {
  BarkFight t;
  HudSounds sounds("bark_chime", t.packed.ui);
  t.request(0, 0);
  t.step();
  ASSERT_EQ(t.hud.bark_running, 1) << t.told;
  EXPECT_EQ(sounds.asked(1, 45), (std::vector<long long>{t.world->step}));
  for (int k = 0; k < 100 && t.hud.bark_running; ++k) t.step();
  EXPECT_EQ(sounds.asked(1, 45).size(), 1u);
  // A request while it runs starts nothing and sounds nothing.
  BarkFight u;
  HudSounds again("bark_chime_busy", u.packed.ui);
  u.request(0, 0);
  u.step();
  u.request(0, 0);
  u.step();
  u.step();
  EXPECT_EQ(again.asked(1, 45).size(), 1u);
}

TEST(Barks, RulesAndChancesPickTheSpeaker) {
  {
    // A computer fighter never says kind 5 (rule 1), and its request draws nothing.
    BarkFight t;
    t.request(1, 5);
    t.step();
    EXPECT_EQ(t.hud.bark_rng, 1u);
    EXPECT_EQ(t.hud.bark_running, 0);
  }
  {
    // Kind 2's chance 0 fails the draw 41; kind 3 passes with 18467 and speaks.
    BarkFight t;
    t.request(1, 2);
    t.request(1, 3);
    t.step();
    EXPECT_EQ(t.hud.bark_script.name, "bark_1b");
    EXPECT_EQ(t.hud.bark_rng, after_draws(1, 2) + 1);
    // A computer speaker: identity names and sprites.
    GlyphText alpha, beta;
    ui_text_to_glyphs(alpha, t.packed.ui, "Alpha");
    ui_text_to_glyphs(beta, t.packed.ui, "Beta");
    EXPECT_EQ(t.hud.bark_view.speaker_a, alpha);
    EXPECT_EQ(t.hud.bark_view.speaker_b, beta);
    EXPECT_EQ(t.hud.bark_view.var_sprite_a, 90);
    EXPECT_EQ(t.hud.bark_view.var_sprite_b, 91);
  }
  {
    // Equal kinds: the lower slot speaks; the lowest kind wins over slots.
    BarkFight t;
    t.request(4, 4);
    t.request(2, 3);
    t.request(3, 3);
    t.step();
    EXPECT_EQ(t.hud.bark_script.name, "bark_1b");
    EXPECT_EQ(t.hud.bark_rng, after_draws(1, 3) + 1);
  }
  {
    // An entry of 0 for the chosen kind is silence, though another slot's
    // higher kind had a script.
    BarkFight t;
    t.request(0, 3);  // profile 1 has no kind 3 script
    t.request(1, 4);  // profile 2 has one
    t.step();
    EXPECT_EQ(t.hud.bark_running, 0);
  }
}

TEST(Barks, NoNewBarkWhileHeldInVersusOrBlocked) {
  const auto set_held = [](BarkFight& t) { t.world->battle_state.slots[0].scene = 7; };
  const auto set_versus = [](BarkFight& t) { t.world->vs.enabled = 1; };
  const auto set_intro = [](BarkFight& t) { t.world->battle_phase = 1; };
  const auto set_replay = [](BarkFight& t) { t.world->battle_phase = 2; };
  const auto set_blocked = [](BarkFight& t) { t.hud.bark_blocked = 1; };
  for (auto set : {+set_held, +set_versus, +set_intro, +set_replay, +set_blocked}) {
    BarkFight t;
    set(t);
    t.request(1, 3);
    t.step();
    EXPECT_EQ(t.hud.bark_running, 0);
  }
  // Held: a running bark goes on.
  BarkFight t;
  t.request(1, 4);
  t.step();
  ASSERT_EQ(t.hud.bark_running, 1);
  set_held(t);
  t.step();
  EXPECT_EQ(t.hud.bark_running, 1);
  EXPECT_FALSE(t.hud.bark_draw_list.empty());
}

TEST(Barks, RankerDefeatEventsStartEvenWhenChatterIsSkipped) {
  BarkFight t;
  t.hud.bark_blocked = 1;
  BattleEvent& e = t.world->battle_state.events[t.world->battle_state.event_count++];
  e.kind = 3;
  e.value = 2;  // area 2: 0x1b
  t.step();
  EXPECT_EQ(t.hud.bark_running, 1);
  EXPECT_EQ(t.hud.bark_script.name, "bark_1b");
  EXPECT_EQ(t.hud.bark_runner.flags & kTalkTagNonInteractive, kTalkTagNonInteractive);
  // Area 1's id 0 only stops what runs.
  BattleEvent& f = t.world->battle_state.events[t.world->battle_state.event_count++];
  f.kind = 3;
  f.value = 1;
  t.step();
  EXPECT_EQ(t.hud.bark_running, 0);
  EXPECT_NE(t.told.find("hud: "), std::string::npos);  // bark_0 does not load
}

TEST(Barks, TheSkipPressWaitsForTheNextRunnerStep) {
  BarkFight t;
  t.hud.bark_skip = 1;  // pressed while no bark runs: stays latched
  t.step();
  t.step();
  EXPECT_EQ(t.hud.bark_skip, 1);
  t.request(0, 0);
  t.step();  // even: starts, not stepped
  EXPECT_EQ(t.hud.bark_skip, 1);
  t.step();  // odd: handed to the runner, then cleared
  EXPECT_EQ(t.hud.bark_skip, 0);
}

TEST(Barks, MissingFilesAndScripts) {
  fixtures::HudFiles files = fixtures::hud_files();
  files.erase("tables/barks.sexp");
  ui_test::PackedUi packed(files);
  auto world = battle_fixture::fight_world();
  HudState hud;
  std::string error;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(hud_init(hud, packed.ui, *world, error));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(hud.barks.loaded, 0);
  EXPECT_NE(told.find("hud: pack core has no tables/barks.sexp (run kg_extract --only scenes)"), std::string::npos)
      << told;
}

TEST(Barks, MeasureCountsSixtyHertzSteps) {
  BarkFight t;
  EXPECT_EQ(hud_measure_bark(t.packed.ui, 0), 0);
  EXPECT_EQ(hud_measure_bark(t.packed.ui, 0x1b), 2);  // ends on its first step
  const int32_t four = hud_measure_bark(t.packed.ui, 0x1a), eight = hud_measure_bark(t.packed.ui, 0x1c);
  EXPECT_GT(four, 2);
  EXPECT_EQ(eight - four, 8);  // four more 30 Hz waits
  testing::internal::CaptureStderr();
  EXPECT_EQ(hud_measure_bark(t.packed.ui, 0x99), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("hud: no script bark_99"), std::string::npos);
}

}  // namespace
