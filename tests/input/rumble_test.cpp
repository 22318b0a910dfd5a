// Rumble through SDL2 virtual pads: the levels each pad's Rumble and
// RumbleTriggers callbacks receive, and the trace lines that count the sends
// (SDL2 forwards a rumble only when its levels change).
#include "src/input/rumble.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "src/world/world.h"
#include "tests/input/seat_input_fixture.h"

namespace {

struct Levels {
  Uint16 low, high;
  bool operator==(const Levels&) const = default;
};

struct PadLog {
  std::vector<Levels> motors, triggers;
};

PadLog g_log;

int on_rumble(void*, Uint16 low, Uint16 high) {
  g_log.motors.push_back({low, high});
  return 0;
}
int on_triggers(void*, Uint16 left, Uint16 right) {
  g_log.triggers.push_back({left, right});
  return 0;
}

class Rumble : public input_test::SeatInput {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    g_log = PadLog{};
    start();
    desc_ = input_test::virtual_pad_desc("Rumble pad");
    desc_.Rumble = on_rumble;
    desc_.RumbleTriggers = on_triggers;
    ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc_), 0);
    step();  // the framework opens the pad; seat 1 takes it
    world_ = std::make_unique<World>();
    world_->fighters[0].active = 1;
    world_->fighters[0].seat = 0;
    world_->fighters[0].slot = 0;
    world_->fighters[1].active = 1;
    world_->fighters[1].seat = -1;
    world_->fighters[1].slot = 1;
  }
  void damage(int fighter, int value) {
    CombatEvent& e = world_->combat.events[world_->combat.event_count++];
    e.kind = kEventRumble;
    e.slot = fighter;
    e.value = value;
  }
  // One fight step's rumble; the trace of it.
  std::string fight_step(bool enabled = true) {
    testing::internal::CaptureStdout();
    input_rumble_from_damage(rumble_, fw_, *world_);
    input_step_rumble(rumble_, fw_, enabled);
    world_->combat.event_count = 0;
    return testing::internal::GetCapturedStdout();
  }
  SDL_VirtualJoystickDesc desc_{};
  std::unique_ptr<World> world_;
  RumbleState rumble_;
};

int count_of(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST_F(Rumble, FullDamagePattern) {
  damage(0, 1000);
  std::string trace = fight_step();
  EXPECT_EQ(trace.rfind("rumble start seat 0 damage 1000\n", 0), 0u) << trace;
  for (int i = 1; i < 40 + 2 + 20 + 2 + 10 + 2 + 5; ++i) trace += fight_step();
  // 40 + 20 + 10 sounding steps, and one (0, 0) after each phase.
  EXPECT_EQ(count_of(trace, "rumble seat 0 65000 45000 sent\n"), 40);
  EXPECT_EQ(count_of(trace, "rumble seat 0 50000 35000 sent\n"), 20);
  EXPECT_EQ(count_of(trace, "rumble seat 0 30000 25000 sent\n"), 10);
  EXPECT_EQ(count_of(trace, "rumble seat 0 0 0 sent\n"), 3);
  EXPECT_EQ(count_of(trace, "rumble seat"), 73);
  // The pad saw each level once (repeats only extend it in SDL2).
  const std::vector<Levels> want{{65000, 45000}, {0, 0}, {50000, 35000}, {0, 0}, {30000, 25000}, {0, 0}};
  EXPECT_EQ(g_log.motors, want);
  const std::vector<Levels> trig{{32500, 22500}, {0, 0}, {25000, 17500}, {0, 0}, {15000, 12500}, {0, 0}};
  EXPECT_EQ(g_log.triggers, trig);
  EXPECT_EQ(rumble_.seats[0].phase, -1);
}

TEST_F(Rumble, ShortPatternsAndStrength) {
  struct Case {
    int damage;
    int steps0, steps1, steps2;
    int low0, high0;
  };
  for (const Case& c :
       {Case{100, 20, 10, 4, 19500, 13500}, Case{499, 20, 10, 4, 32435, 22455}, Case{500, 40, 20, 10, 32500, 22500}}) {
    rumble_ = RumbleState{};
    damage(0, c.damage);
    fight_step();
    const RumbleSeat& s = rumble_.seats[0];
    EXPECT_EQ(s.phases[0].steps, c.steps0) << c.damage;
    EXPECT_EQ(s.phases[1].steps, c.steps1) << c.damage;
    EXPECT_EQ(s.phases[2].steps, c.steps2) << c.damage;
    EXPECT_EQ(s.phases[0].low, c.low0) << c.damage;
    EXPECT_EQ(s.phases[0].high, c.high0) << c.damage;
  }
  lumek::InputSettingsProfile* p = fw_.context().player_input_settings(0);
  ASSERT_NE(p, nullptr);
  for (auto [strength, low] : {std::pair{0.5f, 32500}, std::pair{2.0f, 65000}, std::pair{NAN, 65000}}) {
    p->vibration_strength = strength;
    rumble_ = RumbleState{};
    damage(0, 1000);
    EXPECT_NE(fight_step().find("rumble seat 0 " + std::to_string(low) + " "), std::string::npos) << strength;
    input_stop_rumble(rumble_, fw_);
  }
}

TEST_F(Rumble, DisabledRetiredAndNoPad) {
  damage(0, 1000);
  fight_step();
  std::string off = fight_step(false);
  EXPECT_EQ(off, "rumble seat 0 0 0 sent\n");  // one (0, 0), then silence
  EXPECT_EQ(fight_step(false), "");
  EXPECT_EQ(rumble_.seats[0].phase, 0);  // the pattern runs on

  // Retiring stops the seat at once; an event on the same step starts anew.
  fight_step();
  world_->battle_state.slots[0].parked = 1;
  damage(0, 300);
  std::string t = fight_step();
  EXPECT_NE(t.find("rumble seat 0 0 0 sent\n"), std::string::npos) << t;
  EXPECT_NE(t.find("rumble start seat 0 damage 300\n"), std::string::npos) << t;
  EXPECT_EQ(rumble_.seats[0].phases[0].low, 19500);
  EXPECT_TRUE(rumble_.seats[0].retired_seen);

  // A computer fighter's damage, and a seat whose player owns no pad.
  rumble_ = RumbleState{};
  damage(1, 1000);
  EXPECT_EQ(fight_step(), "");
  world_->fighters[1].seat = 2;
  damage(1, 1000);
  t = fight_step();
  EXPECT_NE(t.find("rumble seat 2 65000 45000: no pad\n"), std::string::npos) << t;
  input_stop_rumble(rumble_, fw_);
  EXPECT_EQ(rumble_.seats[2].phase, -1);
}

}  // namespace
