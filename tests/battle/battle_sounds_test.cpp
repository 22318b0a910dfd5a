// The battle sounds against the engine's own trace ("sound step N start
// B/0xC ..."), on an engine without a device: the fixture's three banks and
// four reverb presets, the stage families' ambience, the craft and sky ship,
// the combat cues, the machine voices and the motion marks.
#include "src/battle/battle_sounds.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "src/audio/audio.h"
#include "src/battle/motion_marks.h"
#include "src/battle/stage_models.h"
#include "src/world/machine/fighter_build.h"
#include "src/world/part_tables.h"
#include "src/world/stage_props.h"
#include "src/world/world.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/fixtures/battle_sound_banks.h"
#include "tests/fixtures/battle_world.h"

namespace battle_sounds_test {

using battle_fixture::F;
using battle_fixture::V;

// One parsed trace line. The trace prints the cue in hex and it is kept here as a plain number, so
// "1/0x2F" becomes bank 1, cue 47.
struct Line {
  int64_t step;
  std::string verb;
  int bank, cue, voice;
};

// A quiet engine with a stage's inputs around it. A test sets up `stage` and `models`, calls
// load(), then advances with run_stage(), and reads results from the captured log or the engine's
// voices. The four ambience points differ in x or z, so a voice's position tells which point was
// chosen.
struct Sounds {
  audio_test::LogCapture log;
  AudioPtr audio;
  StageSoundRecord stage_record;
  StagePart stage;
  StageProps props;
  std::unique_ptr<StageModels> models = std::make_unique<StageModels>();

  // The trace variable is set before the engine is made, and the log is emptied last so that lines
  // written during setup are not counted.
  explicit Sounds(const char* tag) {
    setenv("KESTRELGRIND_SOUND_TRACE", "1", 1);
    audio = audio_test::quiet_engine(battle_fixture::write_sound_banks(tag));
    props.ambience_points[0][0] = 5;
    props.ambience_points[1][0] = 10;
    props.ambience_points[2][2] = 20;
    props.ambience_points[3][2] = -20;
    log.clear();
  }
  // Parses a snapshot of the log, taken under its lock. Lines of another shape are skipped, so a
  // test sees just the voice lines.
  std::vector<Line> lines() {
    std::vector<Line> out;
    std::lock_guard<std::mutex> g(log.lock);
    for (const std::string& l : log.lines) {
      Line x{};
      char verb[32];
      long long step;
      unsigned cue;
      // The `%*s` word is read but not stored and does not count, which leaves five conversions.
      // `%31s` leaves room in verb[32] for the terminator.
      if (std::sscanf(l.c_str(), "sound step %lld %31s %d/0x%X %*s voice %d", &step, verb, &x.bank, &cue, &x.voice) !=
          5)
        continue;
      x.step = step;
      x.verb = verb;
      x.cue = static_cast<int>(cue);
      out.push_back(x);
    }
    return out;
  }
  // Steps of every `verb` of (bank, cue), in order.
  std::vector<int64_t> steps(const char* verb, int bank, int cue) {
    std::vector<int64_t> out;
    // One entry per matching line, so two voices of one cue started in the same step give that
    // step twice.
    for (const Line& l : lines())
      if (l.verb == verb && l.bank == bank && l.cue == cue) out.push_back(l.step);
    return out;
  }
  void load(int32_t selector) { battle_load_sounds(stage_record, *audio, props, selector, *models, stage); }
  // Runs the steps from `from` to `to`, both included. The trace step is set before each update so
  // that the lines it writes carry that number. The stage record carries over, so a later call
  // continues the same stage.
  void run_stage(int64_t from, int64_t to, Vec3 listener = {0, 0, 0}) {
    for (int64_t s = from; s <= to; ++s) {
      audio->set_trace_step(s);
      battle_stage_sounds(stage_record, *audio, props, stage, *models, listener);
    }
  }
  // Mixes a short block first, so the preset read is the one the mixer holds after a mix.
  int32_t mixed_room() {
    float out[64];
    audio_mix(audio.get(), out, 32);
    return audio->mixer.reverb.preset.room;
  }
};

// A list shorter than n comes back whole, so a missing start fails the comparison instead of
// reading past the end.
std::vector<int64_t> first(const std::vector<int64_t>& v, size_t n) {
  return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size()))};
}

// Each pass builds a new engine and a new stage record, so equal steps in both show that the
// timing does not depend on an earlier fight.
TEST(BattleSounds, CityAmbienceStartsAtTheSameStepsInEveryFight) {
  for (int fight = 0; fight < 2; ++fight) {
    Sounds s(fight ? "city2" : "city");
    s.load(1);  // night city
    EXPECT_EQ(s.mixed_room(), battle_fixture::kRoomCity);
    s.run_stage(1, 400, {3, 0, 4});
    EXPECT_EQ(first(s.steps("start", 1, 20), 2), (std::vector<int64_t>{182, 387}));
    EXPECT_EQ(first(s.steps("start", 1, 21), 1), (std::vector<int64_t>{258}));
    EXPECT_EQ(first(s.steps("start", 1, 23), 1), (std::vector<int64_t>{307}));
    EXPECT_EQ(s.audio->cue_at(1, 20)->voices[0].position.y, 60.0f);
    battle_stop_stage_sounds(s.stage_record, *s.audio);
    // Two stops answer the two starts checked above, at steps 182 and 387.
    EXPECT_EQ(s.steps("stop", 1, 20).size(), 2u);
    EXPECT_EQ(s.stage_record.stage_kind, -1);
  }
}

TEST(BattleSounds, WaterOneShotsAndTheHeldStage) {
  {
    Sounds s("water");
    s.load(4);
    EXPECT_EQ(s.mixed_room(), battle_fixture::kRoomTideway);
    // Cue 29 starts in the load itself, before any stage step has run.
    EXPECT_EQ(s.steps("start", 1, 29).size(), 1u);
    s.run_stage(1, 700);
    EXPECT_EQ(first(s.steps("start", 1, 26), 2), (std::vector<int64_t>{2, 603}));
    // Cues 27 and 28 are merged and sorted because the test fixes the steps at which one of the
    // pair sounds, not which of the two it is.
    std::vector<int64_t> b = s.steps("start", 1, 27);
    for (int64_t x : s.steps("start", 1, 28)) b.push_back(x);
    std::sort(b.begin(), b.end());
    EXPECT_EQ(first(b, 2), (std::vector<int64_t>{2, 517}));
  }
  Sounds s("water_held");
  // With no_supplies set, cue 29 still starts at load, but 700 steps bring none of the one-shots
  // that sounded at step 2 above.
  s.stage.setup.no_supplies = 1;
  s.load(5);
  s.run_stage(1, 700);
  EXPECT_EQ(s.steps("start", 1, 29).size(), 1u);
  for (int cue : {26, 27, 28}) EXPECT_TRUE(s.steps("start", 1, cue).empty()) << cue;
}

TEST(BattleSounds, IndoorZonesChooseTheRoomAndPreset) {
  Sounds s("indoor");
  s.load(2);
  // The load has no listener position, so the zone sounds have to wait for the first stage step.
  EXPECT_TRUE(s.steps("start", 1, 25).empty());
  // Zones 0 and 1 are told apart here by height alone: x and z stay the same while y goes from -10
  // to 0. Three steps in the zone give a single start, so a held sound is not started again.
  s.run_stage(1, 3, {30.5f, -10.0f, -59.6f});  // zone 0
  EXPECT_EQ(s.mixed_room(), battle_fixture::kRoomRoom);
  EXPECT_EQ(s.steps("start", 1, 24), (std::vector<int64_t>{1}));
  EXPECT_EQ(s.steps("start", 1, 25), (std::vector<int64_t>{1}));
  EXPECT_EQ(s.audio->cue_at(1, 24)->voices[0].position.y, 30.0f);  // lifted 40 over the listener
  EXPECT_EQ(s.audio->cue_at(1, 25)->voices[0].position.x, 10.0f);  // ambience point 1
  s.run_stage(4, 4, {30.5f, 0.0f, -59.6f});                        // zone 1: the room's sounds end
  EXPECT_EQ(s.mixed_room(), battle_fixture::kRoomCity);
  EXPECT_EQ(s.steps("stop", 1, 24), (std::vector<int64_t>{4}));
  EXPECT_EQ(s.steps("stop", 1, 25), (std::vector<int64_t>{4}));
  // The listener's z is -70, which is 50 from point 3 at z -20 and 90 from point 2 at z 20, so
  // point 3 wins. The sound now sits in voice 1, not in voice 0 as in zone 0.
  s.run_stage(5, 5, {30.5f, -30.0f, -70.0f});  // zone 2: the nearer of points 2 and 3
  EXPECT_EQ(s.mixed_room(), battle_fixture::kRoomRoom2);
  EXPECT_EQ(s.audio->cue_at(1, 25)->voices[1].position.z, -20.0f);
  battle_stop_stage_sounds(s.stage_record, *s.audio);
  // The reverb-off preset, field for field.
  s.mixed_room();
  const ReverbPreset& off = s.audio->mixer.reverb.preset;
  const ReverbPreset expected{-10000, 0, 0.0f, 1.0f, 0.5f, -10000, 0.02f, -10000, 0.04f, 100.0f, 100.0f, 5000.0f};
  EXPECT_EQ(std::memcmp(&off, &expected, sizeof off), 0);
}

// The craft and the sky ship both play bank 1 cue 47, so the voice index is all that tells them
// apart. Stopping by bank and cue would silence both.
TEST(BattleSounds, AStopEventEndsOnlyTheCraftsVoice) {
  Sounds s("craft");
  s.stage.craft.state = 1;
  s.stage.craft.pose.t = V(1, 2, 3);
  s.models->sky.position = {50, 60, 70};
  s.load(6);
  ASSERT_EQ(s.steps("start", 1, 47).size(), 2u);
  const int32_t sky = s.stage_record.sky_voice, craft = s.stage_record.craft_voice;
  ASSERT_NE(sky, craft);
  s.stage.craft.pose.t = V(4, 5, 6);
  s.run_stage(1, 1);
  EXPECT_EQ(s.audio->cue_at(1, 47)->voices[static_cast<size_t>(craft)].position.x, 4.0f);
  EXPECT_EQ(s.audio->cue_at(1, 47)->voices[static_cast<size_t>(sky)].position.x, 50.0f);
  // The event names bank 1 in `a` and cue 47 in `b`. It arrives in the same step in which the
  // craft's state drops to 0, and the two together must still give a single stop.
  s.stage.event_count = 1;
  s.stage.events[0].kind = 1;
  s.stage.events[0].a = 1;
  s.stage.events[0].b = 47;
  s.stage.craft.state = 0;
  s.run_stage(2, 2);
  std::vector<Line> stops;
  for (const Line& l : s.lines())
    if (l.verb == "stop") stops.push_back(l);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].voice, craft);
  EXPECT_EQ(s.stage_record.craft_voice, -1);
}

// --- combat and machine voices on the fixture fight ---

struct Fight : Sounds {
  // Both Worlds start out alike. The sounds are worked out from the pair, so a test controls what
  // counts as a change by choosing when `previous` is refreshed.
  std::unique_ptr<World> previous = battle_fixture::fight_world(0);
  std::unique_ptr<World> w = battle_fixture::fight_world(0);
  EventSoundRecord events;
  FighterSoundSet fighters;
  explicit Fight(const char* tag) : Sounds(tag) { load(6); }
  // Copies the World after the test's edits, so the two differ in nothing but the step number. A
  // test that needs a change to be seen between steps must set `previous` itself and call sound().
  void step(int64_t n) {
    *previous = *w;
    sound(n);
  }
  // The sounds of step n on the World as it stands, `previous` as it is.
  void sound(int64_t n) {
    // The World and the trace get the same number, so steps read from the log are World steps.
    w->step = n;
    audio->set_trace_step(n);
    battle_event_sounds(events, *audio, *previous, *w);
    battle_fighter_sounds(fighters, *audio, *previous, *w, nullptr);
  }
  // Appends to the current World's events. Nothing here clears them, so a test sets event_count to
  // 0 between steps or the old events are handed over again.
  void event(uint8_t kind, int32_t slot, int32_t value) {
    CombatEvent& e = w->combat.events[w->combat.event_count++];
    e.kind = kind;
    e.slot = slot;
    e.value = value;
  }
};

// Fighter 1 is hit in each of steps 1 to 10 but cue 38 starts just at step 1. Steps 11 and 12 have
// no impact, which ends the run, so the hit at step 13 starts it again.
TEST(BattleSounds, ARunOfHeavyImpactsSoundsOnce) {
  Fight f("impacts");
  for (int64_t n = 1; n <= 10; ++n) {
    f.w->combat.event_count = 0;
    f.event(kEventImpact, 1, 4);
    f.event(kEventImpact, 1, 3);  // lighter impacts are silent
    f.step(n);
  }
  f.w->combat.event_count = 0;
  f.step(11);
  f.step(12);
  f.event(kEventImpact, 1, 4);
  f.event(kEventImpact, 0, 4);  // the player's own cue
  f.step(13);
  EXPECT_EQ(f.steps("start", 1, 38), (std::vector<int64_t>{1, 13}));
  EXPECT_EQ(f.steps("start", 3, 30), (std::vector<int64_t>{13}));
}

TEST(BattleSounds, ShotHitsByDeliveryAndAWeaponNumberOutOfRange) {
  Fight f("shot_hits");
  // The three weapons cover the three hit cues: delivery 2 gives cue 15, geometry 6 gives 14 and
  // geometry 3 gives 46. The event's value is the weapon's index on the fighter that the event
  // names.
  WeaponRow lobbed, direct, bent;
  lobbed.delivery = 2;
  direct.geometry = 6;
  bent.geometry = 3;
  f.w->fighters[2].combat.weapons[0].weapon = &lobbed;
  f.w->fighters[2].combat.weapons[1].weapon = &direct;
  f.w->fighters[2].combat.weapons[4].weapon = &bent;
  // Value 5 would name fighter 3's first weapon; it is silent.
  f.w->fighters[3].combat.weapons[0].weapon = &lobbed;
  const std::tuple<int32_t, int, int> cases[] = {{0, 1, 15}, {1, 1, 14}, {4, 1, 46}};
  int64_t n = 1;
  for (const auto& [value, bank, cue] : cases) {
    f.w->combat.event_count = 0;
    f.event(kEventShotHit, 2, value);
    f.step(n);
    EXPECT_EQ(f.steps("start", bank, cue), (std::vector<int64_t>{n})) << value;
    ++n;
  }
  f.log.clear();
  for (int32_t value : {5, -1, 2}) {  // out of range, or an empty slot
    f.w->combat.event_count = 0;
    f.event(kEventShotHit, 2, value);
    f.step(n++);
  }
  EXPECT_TRUE(f.lines().empty());
}

// One step holding every event kind in turn, and events past kind 12 or
// fighter 5: only impacts, muzzles, kills, shot hits and beam hits sound, in
// the events' order, and the skipped ones leave the muzzle table alone.
TEST(BattleSounds, OnlyTheSoundingEventKindsPlayInTheirOrder) {
  Fight f("kinds");
  WeaponRow lobbed;
  lobbed.delivery = 2;
  lobbed.muzzle_fx = 4;
  f.w->fighters[1].combat.weapons[0].weapon = &lobbed;
  // Impacts get value 4 because lighter ones are silent. For the others, value 0 points at the
  // lobbed weapon in slot 0, which is why the shot hit gives cue 15.
  for (int kind = 0; kind <= kEventBeamHit; ++kind)
    f.event(static_cast<uint8_t>(kind), 1, kind == kEventImpact ? 4 : 0);
  f.event(13, 1, 0);
  f.event(255, 1, 4);
  f.event(kEventDestroyed, 6, 0);
  f.event(kEventMuzzle, -1, 0);
  f.log.clear();  // the load's craft and sky ship
  f.sound(1);
  std::vector<std::tuple<std::string, int, int>> got;
  for (const Line& l : f.lines()) got.emplace_back(l.verb, l.bank, l.cue);
  const std::vector<std::tuple<std::string, int, int>> want = {
      {"start", 1, 38}, {"start", 1, 31}, {"start", 1, 16}, {"start", 1, 15}, {"start", 1, 18}};
  EXPECT_EQ(got, want);
  // The muzzle event of the lobbed weapon leaves its voice in the table, where later steps find it
  // to move it with the shots.
  EXPECT_GE(f.events.slots[1][0].shot_voice, 0);
  for (int i = 0; i < 6; ++i)
    for (int g = 0; g < 4; ++g)
      if (i != 1 || g != 0) EXPECT_EQ(f.events.slots[i][g].shot_voice, -1) << i << " " << g;
}

// Every flying shot of one lobbed weapon moves the same voice: the last one
// in the pool decides, whatever lies after it (hit, free, another weapon's).
TEST(BattleSounds, ALobbedWeaponsVoiceFollowsItsLastFlyingShot) {
  Fight f("follow");
  WeaponRow lobbed;
  lobbed.delivery = 2;
  f.w->fighters[2].combat.weapons[1].weapon = &lobbed;
  f.w->fighters[3].combat.weapons[0].weapon = &lobbed;
  // The voices are planted by hand, so the test needs no muzzle event and knows which voice
  // belongs to which weapon.
  f.events.slots[2][1].shot_voice = 0;
  f.events.slots[3][0].shot_voice = 1;
  // A shot's weapon number is fighter * 5 + slot: 11 is fighter 2's slot 1, 15 is fighter 3's slot
  // 0, and 12 is a slot left empty. For weapon 11 the flying shots are at 10 and 700, so x = 2
  // from 700 wins over the hit and free shots after it.
  const std::tuple<int, int32_t, int32_t, int32_t> shots[] = {
      // pool index, weapon, state, x
      {10, 11, 1, 1}, {700, 11, 1, 2}, {900, 11, 2, 3}, {1000, 11, 0, 4}, {1023, 12, 1, 5}, {5, 15, 1, 6}};
  for (const auto& [k, weapon, state, x] : shots) {
    Shot& shot = f.w->combat.shots[k];
    shot.weapon = weapon;
    shot.state = state;
    shot.pos = V(x, 0, 0);
  }
  f.sound(1);
  const Cue* cue = f.audio->cue_at(2, 2);
  ASSERT_NE(cue, nullptr);
  EXPECT_EQ(cue->voices[0].position.x, 2.0f);
  EXPECT_EQ(cue->voices[1].position.x, 6.0f);
  EXPECT_EQ(cue->voices[2].position.x, 0.0f);  // no weapon of its own
}

TEST(BattleSounds, APlayersBeamIsCutAfter540FiringSteps) {
  Fight f("beam");
  WeaponRow beam;
  beam.behavior = 5;
  beam.muzzle_fx = 7;  // no muzzle cue
  WeaponSlot& slot = f.w->fighters[0].combat.weapons[1];
  slot.weapon = &beam;
  slot.usable = 1;
  slot.ammo = F(10);
  // The muzzle event is renewed each step, so the beam never pauses. It starts at step 1, lasts
  // 540 more steps to 541, is cut at 542, and since the weapon is still firing a new voice starts
  // at 543.
  for (int64_t n = 1; n <= 543; ++n) {
    f.w->combat.event_count = 0;
    f.event(kEventMuzzle, 0, 1);
    f.step(n);
  }
  EXPECT_EQ(f.steps("start", 3, 47), (std::vector<int64_t>{1, 543}));
  EXPECT_EQ(f.steps("stop", 3, 47), (std::vector<int64_t>{542}));
  // Not firing, out of energy: the voice stops.
  f.w->combat.event_count = 0;
  slot.ammo = 0;
  f.step(544);
  EXPECT_EQ(f.steps("stop", 3, 47), (std::vector<int64_t>{542, 544}));
  EXPECT_EQ(f.events.slots[0][1].sounding, 0);
}

TEST(BattleSounds, RetiredAndRestartedFightersLoseTheirVoices) {
  Fight f("machines");
  f.w->fighters[2].state = 0;  // walking: loop A may sound
  f.step(1);
  FighterSoundRecord& r = f.fighters.fighters[2];
  ASSERT_EQ(r.tracked, 1);
  EXPECT_EQ(r.idle_countdown, 302);
  const Vec3 at{0, 0, 0};
  // Loop A is planted by hand as bank, cue and voice, so there is a real voice whose stop shows in
  // the log.
  r.loop_a = {1, 1, f.audio->play_cue(1, 1, 3, &at)};
  // step() copies this count into `previous` too, so the jump to 100 is not a restart and the loop
  // plays on.
  f.w->fighters[2].motion_steps = 100;
  f.step(2);
  EXPECT_TRUE(f.steps("stop", 1, 1).empty());
  r.arm_countdown = 7;
  *f.previous = *f.w;
  // `previous` still holds 100, and a count that falls to 3 means the motion began again. sound()
  // is used because step() would overwrite `previous` and hide the fall.
  f.w->fighters[2].motion_steps = 3;  // restarted
  f.sound(3);
  EXPECT_EQ(f.steps("stop", 1, 1), (std::vector<int64_t>{3}));
  // A restart stops the loop but keeps the fighter tracked. The countdowns return to their
  // starting values, with 302 the same as after the first step and the planted 7 gone.
  EXPECT_EQ(std::make_tuple(r.tracked, r.idle_countdown, r.arm_countdown, r.alarm_countdown, r.loop_a.cue),
            std::make_tuple(uint8_t{1}, 302, 301, 65, -1));

  r.loop_a = {1, 1, f.audio->play_cue(1, 1, 3, &at)};
  // Unlike a restart, retiring drops the fighter from tracking and leaves the idle countdown at 0
  // instead of 302.
  f.w->battle_state.slots[2].parked = 1;  // retired
  f.step(4);
  EXPECT_EQ(f.steps("stop", 1, 1), (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(std::make_tuple(r.tracked, r.idle_countdown, r.loop_a.cue), std::make_tuple(uint8_t{0}, 0, -1));
}

TEST(BattleSounds, TheAlarmAndServoOfAPlayer) {
  Fight f("alarm");
  Fighter& p = f.w->fighters[0];
  p.combat.durability_max = 100;
  // 24 of 100 is below a quarter, so the alarm is due, but its countdown runs first: 65 left after
  // step 1 brings the start to step 66. At 25 of 100 the alarm ends.
  p.combat.durability = 24;
  p.look_y = F(0.5);
  p.camera.aim_pitch = 1 << 29;  // an eighth turn: just out of the servo's range
  for (int64_t n = 1; n <= 67; ++n) f.step(n);
  EXPECT_EQ(f.steps("start", 3, 39), (std::vector<int64_t>{66}));
  EXPECT_TRUE(f.steps("start", 3, 14).empty());
  // Slightly less than an eighth turn brings the servo in. look_y has been the same since step 1,
  // so the pitch alone makes the difference.
  p.camera.aim_pitch = (1 << 29) - 16384;
  p.combat.durability = 25;
  f.step(68);
  EXPECT_EQ(f.steps("start", 3, 14), (std::vector<int64_t>{68}));
  EXPECT_EQ(f.steps("stop", 3, 39).back(), 68);
  EXPECT_EQ(f.fighters.fighters[0].alarm_on, 0);
}

TEST(BattleSounds, TheListenerFacesYawAndPitch) {
  Sounds s("listener");
  // A quarter turn of yaw with level pitch must face along +x, with up staying on +y.
  battle_set_listener(*s.audio, {1, 2, 3}, 1.5707964f, 0.0f);
  EXPECT_NEAR(s.audio->listener.forward.x, 1.0f, 1e-6);
  EXPECT_NEAR(s.audio->listener.forward.z, 0.0f, 1e-6);
  EXPECT_NEAR(s.audio->listener.up.y, 1.0f, 1e-6);
  EXPECT_EQ(s.audio->listener.position.z, 3.0f);
}

// --- motion marks ---

struct Marks {
  std::unique_ptr<World> w = battle_fixture::fight_world(0);
  Fighter before, after;
  // Builds a leg graph with a root, one leaf on track 0 and then the leaves without a track. The
  // mark bits follow that order: bit 0 is the leaf with the keys, bit 1 the first one without.
  Marks(std::vector<uint16_t> keys, int leaves_without_track = 1) {
    auto data = std::make_shared<BattleData>();
    BattleData& d = *data;
    w->battle_data = data;
    FighterBuild& b = d.builds.emplace_back();
    b.build_id = 7;
    b.leg_graph = 0;
    BuildGraphNode root;
    root.children.push_back(1);
    d.graph_nodes.push_back(root);
    BuildGraphNode leaf;
    leaf.flags = 2;
    leaf.track = 0;
    d.graph_nodes.push_back(leaf);
    leaf.track = -1;
    for (int k = 0; k < leaves_without_track; ++k) {
      // The size before the push is the index the new leaf will get: with the root and one leaf in
      // place, the first extra leaf is node 2.
      root.children.push_back(static_cast<int32_t>(d.graph_nodes.size()));
      d.graph_nodes.push_back(leaf);
    }
    // The root was stored as a copy before these children were added, so it has to be written back
    // or the extra leaves would be unreachable.
    d.graph_nodes[0] = root;
    // Slot 3 maps to clip 0, the one added below, and the fighter plays clip 3. The other slots
    // have no clip.
    b.leg_motions.slot_clips = {-1, -1, -1, 0};
    BuildMotionTrack& t = b.leg_motions.clips.emplace_back().emplace_back();
    t.flags = kTrackStepTimeBits;
    t.step_times[1] = std::move(keys);
    Fighter& f = w->fighters[1];
    f.build_id = 7;
    f.clip = 3;
    f.state = 0;
    f.clip_start = 0;
    f.prev_clip = -1;
    before = f;
  }
  // Asks for the marks of the span from t0 to t. A restart is shown by prev_clip holding a clip
  // number instead of -1; `before` stays as the constructor left it.
  uint32_t at(double t0, double t, bool restarted = false) {
    Fighter& f = w->fighters[1];
    f.prev_phase = F(t0);
    f.phase = F(t);
    f.prev_clip = restarted ? 2 : -1;
    return battle_fighter_motion_marks(*w, before, f);
  }
};

TEST(BattleSounds, MotionMarksAgainstTheTracksKeys) {
  Marks m({12, 30});
  // Each case is t0, t, restarted and the expected bits. For the loop from 31.5 to 12.5 the window
  // is [11.5, 12.5), which holds key 12. From 31.5 to 0.5 it is [-0.5, 0.5), which holds none.
  const std::tuple<double, double, bool, uint32_t> cases[] = {
      {11.5, 12.5, false, 1},                          // a key in [t0, t)
      {12.0, 13.0, false, 1},                          // the span's start counts
      {11.0, 12.0, false, 0},                          // its end does not
      {12.5, 13.5, false, 0}, {31.5, 0.5, false, 0},   // looped: only [t - 1, t)
      {31.5, 12.5, false, 1}, {0.5, 13.5, true, 1},    // restarted: any key below t
      {0.5, 11.5, true, 0},   {12.5, 12.5, false, 0},  // no time passed
  };
  for (const auto& [t0, t, restarted, bits] : cases) EXPECT_EQ(m.at(t0, t, restarted), bits) << t0 << " " << t;
  // The sixth-step tick of a clip that asks for ticks marks the leaf without a track too.
  m.w->fighters[1].at_speed = 1;
  // 12 is a multiple of 6, so the tick falls on this step. No key lies in [1, 2), so both bits of
  // the 3 come from the tick.
  m.w->fighters[1].motion_steps = 12;
  EXPECT_EQ(m.at(1.0, 2.0), 3u);
  m.w->fighters[1].state = 10;  // destroyed
  EXPECT_EQ(m.at(1.0, 2.0), 0u);
}

TEST(BattleSounds, MotionMarksNeverSetBitsPast31) {
  // One leaf with a track and 40 without make 41 leaves for a 32-bit mask. With no keys the marks
  // come from the tick alone, and those past bit 31 must be dropped, as shifting a 32-bit value
  // that far is undefined.
  Marks m({}, 40);
  m.w->fighters[1].at_speed = 1;
  m.w->fighters[1].motion_steps = 6;
  EXPECT_EQ(m.at(1.0, 2.0), 0xFFFFFFFFu);
  m.w->fighters[1].build_id = 8;  // no such build
  EXPECT_EQ(m.at(1.0, 2.0), 0u);
}

}  // namespace battle_sounds_test
