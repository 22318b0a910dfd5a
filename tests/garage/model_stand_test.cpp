// The model stand over fixture tables and packs: its layout and switching
// off, placement, turning and drag, extra slots, and the background loads
// with their cache, request slot, failures and the launch seam.
#include "src/garage/model_stand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "src/render/render.h"
#include "src/ui/ui_kit.h"
#include "src/packs/pack_library.h"
#include "tests/fixtures/model_stand_fixture.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

// Body, leg and both arms are part 0, so rows from here differ only in colour and chip. The colour
// is part of the load key, so machine(1) and machine(2) are two separate loads.
BuildRow machine(int32_t colour, int32_t chip = 0) {
  BuildRow r;
  r.body = 0;
  r.leg = 0;
  r.chip = chip;
  r.arm_a = r.arm_b = 0;
  r.colour = colour;
  r.sticker = 205;
  return r;
}

// Each test has its own packs, renderer, Ui and stand over one data folder shared by the suite.
// The stand is declared last, so it is destroyed first, while the packs and renderer the Ui points
// at still exist.
struct Stand : ::testing::Test {
  static inline fixtures::DataFolder* folder = nullptr;
  PackLibrary packs;
  Renderer renderer;  // no device
  Ui ui;
  ModelStand stand;

  static void SetUpTestSuite() {
    folder = new fixtures::DataFolder("model_stand");
    fixtures::write_whole_data_folder(*folder);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(packs.open(folder->root, folder->root + "/cache", error)) << error;
    ui.packs = &packs;
    ui.renderer = &renderer;
    fixtures::add_model_viewer_tables(ui.layout_cache);
  }
  // Updates until no load runs, at most a few seconds.
  void settle() {
    for (int i = 0; i < 500 && !stand.idle(); ++i) {
      garage_stand_update(ui, stand);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(stand.idle());
  }
  // Updates until the machine is on show: its first tick on the stand.
  const MachineModel* shown_after_load(const BuildRow& row) {
    garage_stand_show(stand, row);
    // The loop ends in the round that sets the machine, so a caller sees the yaw after a single
    // tick of spin. If nothing shows within 500 rounds the result is null, which callers must
    // check.
    for (int i = 0; i < 500 && !stand.machine; ++i) {
      garage_stand_update(ui, stand);
      if (!stand.machine) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return stand.machine;
  }
};

TEST_F(Stand, LayoutReadsPlacesAndAPlaceOverSixIsZero) {
  garage_stand_load_layout(ui, stand, 9);
  EXPECT_EQ(stand.place, 0);
  EXPECT_TRUE(stand.ready);
  EXPECT_FALSE(stand.off);
  garage_stand_load_layout(ui, stand, 4);
  EXPECT_EQ(stand.place, 4);
  EXPECT_FLOAT_EQ(stand.machine_position.z, -12.0f);
  EXPECT_FLOAT_EQ(stand.machine_yaw, 0.4f);
  EXPECT_FLOAT_EQ(stand.spin, 4.0f);
  EXPECT_FLOAT_EQ(stand.lights[3].y, -1.0f);
  EXPECT_FLOAT_EQ(stand.spread_b[0][0], 0.25f);
  EXPECT_EQ(stand.part_places.size(), 3u);
  EXPECT_EQ(stand.class_points[5], 1);
  EXPECT_EQ(stand.class_points[0], -1);
  EXPECT_EQ(stand.fighters.builds.back().body, -1);  // the default row, appended once
  // The count is taken after two loads and compared after a third: loading a layout again must not
  // append another default row.
  const size_t rows = stand.fighters.builds.size();
  garage_stand_load_layout(ui, stand, 2);
  EXPECT_EQ(stand.fighters.builds.size(), rows);
}

TEST_F(Stand, MissingTablesSwitchItOffForTheRun) {
  struct Case {
    const char* name;
    const char* drop;  // table removed, or null for six class-point strings
    const char* message;
  };
  // Each case breaks one input: the places table is cut to 34 numbers, the leg fit table is
  // emptied, or six class-point strings are given instead of seven. A table that is only too short
  // is reported in the same words as a lacking one.
  const Case cases[] = {
      {"short places", "model_viewer_places",
       "model stand: no model_viewer_places in ui/layouts/model_viewer.sexp (re-extract ui)\n"},
      {"no fit legs", "model_viewer_fit_leg",
       "model stand: no model_viewer_fit_leg in ui/layouts/model_viewer.sexp (re-extract ui)\n"},
      {"six class points", nullptr, "model stand: no D_00242038 or D_00242648 (re-extract ui)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ui bare;
    bare.packs = &packs;
    bare.renderer = &renderer;
    fixtures::add_model_viewer_tables(bare.layout_cache, c.drop ? 7 : 6);
    if (c.drop) {
      for (LayoutTable& t : bare.layout_cache["model_viewer"])
        if (t.name == c.drop) t.numbers.resize(t.name == std::string("model_viewer_places") ? 34 : 0);
    }
    ModelStand s;
    ::testing::internal::CaptureStderr();
    garage_stand_load_layout(bare, s, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    EXPECT_TRUE(s.off);
    EXPECT_FALSE(s.ready);
    // Later screens skip the tables: a whole file now does not switch it on.
    bare.layout_cache.clear();
    // The tables are whole again, yet this load prints nothing and stays not ready, because the
    // first failure left off set. The place is still taken over, here 1.
    fixtures::add_model_viewer_tables(bare.layout_cache);
    ::testing::internal::CaptureStderr();
    garage_stand_load_layout(bare, s, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(s.ready);
    EXPECT_EQ(s.place, 1);
  }
}

TEST_F(Stand, MissingCoreAssetsSwitchItOff) {
  packs.core = PackFile{};
  ::testing::internal::CaptureStderr();
  garage_stand_load_layout(ui, stand, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("model stand: ", 0), 0u) << err;
  EXPECT_TRUE(stand.off);
  EXPECT_FALSE(stand.ready);
}

TEST_F(Stand, StandPointsByClassSet) {
  garage_stand_load_layout(ui, stand, 5);
  MachineModel m;
  m.classes[kMachineLegs] = -1;
  m.classes[kMachineBody] = 4;
  // Filled with 9s so that a call returning true without writing the point would fail the checks
  // below.
  Vec3 p{9, 9, 9};
  ASSERT_TRUE(garage_stand_point(stand, m, 5, p));
  EXPECT_FLOAT_EQ(p.x, 2.0f);
  EXPECT_FLOAT_EQ(p.y, 0.2f);
  EXPECT_FLOAT_EQ(p.z, -5.3f);
  // Legs of class -1 still gave a point, with body class 4 set. Class 25 has none, so a caller
  // must test the result before using p.
  m.classes[kMachineLegs] = 25;
  EXPECT_FALSE(garage_stand_point(stand, m, 5, p));
  m.classes[kMachineLegs] = 0;
  ASSERT_TRUE(garage_stand_point(stand, m, 1, p));  // no set: the place itself
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.z, -3.0f);
}

TEST_F(Stand, AWholeMachineStandsOnItsClassPointAndKeepsItsYawOnlyAtTheHub) {
  garage_stand_load_layout(ui, stand, 5);
  ASSERT_NE(shown_after_load(machine(1)), nullptr);  // class 0 on set b
  EXPECT_FALSE(stand.loose);
  EXPECT_FLOAT_EQ(stand.machine_position.x, 2.0f);
  EXPECT_FLOAT_EQ(stand.machine_position.z, -5.69f);

  // At place 5 a new machine starts at the start yaw (0.5), then spins 5 degrees a tick.
  stand.machine_yaw = 3.0f;
  // Cleared so that the helper's loop can't stop at the old machine.
  stand.machine = nullptr;
  ASSERT_NE(shown_after_load(machine(2)), nullptr);
  // 5 degrees is about 0.0873 radians, so the yaw is 0.5873 after the first tick. The 3.0 set
  // above must not carry over at this place.
  const float tick = 5.0f * std::numbers::pi_v<float> / 180.0f;
  EXPECT_NEAR(stand.machine_yaw, 0.5f + tick, 1e-5f);

  garage_stand_load_layout(ui, stand, 0);
  stand.machine_yaw = 3.0f;
  garage_stand_show(stand, machine(1));  // cached: shown at once
  garage_stand_update(ui, stand);
  ASSERT_NE(stand.machine, nullptr);
  EXPECT_NEAR(stand.machine_yaw, 3.0f, 1e-5f);  // place 0 spins 0 degrees
}

TEST_F(Stand, APartPopsInOverFifteenTicksAndTurnsOnlyWhenDragged) {
  garage_stand_load_layout(ui, stand, 1);
  ASSERT_TRUE(garage_stand_show_part(stand, 2, 0));  // arm weapon class 0: fit point 2
  for (int i = 0; i < 500 && !stand.part; ++i) {
    garage_stand_update(ui, stand);
    if (!stand.part) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_NE(stand.part, nullptr);
  EXPECT_EQ(stand.part_fit, 2);
  EXPECT_EQ(stand.part_kind, -1);
  EXPECT_EQ(stand.part_grow, 1);
  const float yaw = stand.part_yaw;
  // Twenty more ticks would take the grow count from 1 to 21, but it stops at 15. The yaw must
  // equal the one read before them, since a loose part has no spin of its own.
  for (int i = 0; i < 20; ++i) garage_stand_update(ui, stand);
  EXPECT_EQ(stand.part_grow, 15);
  EXPECT_FLOAT_EQ(stand.part_yaw, yaw);
  EXPECT_FALSE(garage_stand_show_part(stand, 5, 0));
  EXPECT_EQ(stand.part, nullptr);
  EXPECT_EQ(stand.part_kind, -1);
}

TEST_F(Stand, DragTurnsByMinusPointZeroOneFivePerUnitInsideTheRectOnly) {
  garage_stand_load_layout(ui, stand, 6);  // spin 6 degrees a tick
  UiPointer& p = ui.pointer;
  p.visible = 1;
  // A press outside the rectangle is left to the screen.
  p.x = 100, p.y = 100, p.pressed = 1, p.held = 1;
  garage_stand_drag(ui, stand);
  EXPECT_FALSE(stand.dragging);
  EXPECT_EQ(p.pressed, 1);
  // Inside at place 6 it starts with nothing on show and is consumed.
  p.x = 400, p.y = 200;
  garage_stand_drag(ui, stand);
  EXPECT_TRUE(stand.dragging);
  EXPECT_EQ(p.pressed, 0);
  // From x 400 to 500 is 100 units, and 100 times -0.015 gives a turn of -1.5.
  p.x = 500;
  garage_stand_drag(ui, stand);
  EXPECT_NEAR(stand.turn, -1.5f, 1e-5f);
  EXPECT_TRUE(stand.turning);
  p.held = 0;
  garage_stand_drag(ui, stand);
  EXPECT_FALSE(stand.dragging);
  EXPECT_FALSE(stand.turning);
  EXPECT_FLOAT_EQ(stand.turn, 0.0f);
}

TEST_F(Stand, TheSpinStopsInTicksWithADragStep) {
  garage_stand_load_layout(ui, stand, 6);
  ASSERT_NE(shown_after_load(machine(1)), nullptr);
  UiPointer& p = ui.pointer;
  p.visible = 1, p.held = 1, p.pressed = 1, p.x = 400, p.y = 200;
  // This tick starts the drag at x 400, and the yaw is read only after it. The next tick moves the
  // yaw by the drag's -1.5 alone; the place's spin of 6 degrees, about 0.105 radians, would show
  // in the sum.
  garage_stand_update(ui, stand);
  const float before = stand.machine_yaw;
  p.x = 500;
  garage_stand_update(ui, stand);
  EXPECT_NEAR(stand.machine_yaw, before - 1.5f, 1e-5f);
}

TEST_F(Stand, ExtraSlotsLoadInPlaceOrderAndOnlyWhenAskedPastSlotTwo) {
  garage_stand_load_layout(ui, stand, 3);
  const BuildRow rows[5] = {machine(1), machine(2), machine(3), machine(4), machine(5, -1)};
  garage_stand_set_extras(stand, rows, 5);
  garage_stand_pick_extra(ui, stand, -1);
  ASSERT_NE(stand.load, nullptr);
  EXPECT_EQ(stand.load->key, garage_stand_key(stand, rows[2], false));  // place 3: slot 2 first
  garage_stand_wait(ui, stand);
  // Picking -1 names no slot: it takes in a finished model and asks for the next one. The rounds
  // are enough for slots 0 to 2, and slot 3 must still be empty after them.
  for (int i = 0; i < 3; ++i) {
    garage_stand_pick_extra(ui, stand, -1);
    garage_stand_wait(ui, stand);
    garage_stand_pick_extra(ui, stand, -1);
  }
  for (int i = 0; i < 3; ++i) EXPECT_NE(stand.slots[i].model, nullptr) << i;
  EXPECT_EQ(stand.slots[3].model, nullptr);
  EXPECT_FALSE(stand.slots[3].shown);  // loaded slots wait to be picked
  // Picks of the same slot do different things: the first starts its load, the second takes the
  // loaded model but selects nothing, and the third selects and shows it.
  garage_stand_pick_extra(ui, stand, 3);
  garage_stand_wait(ui, stand);
  garage_stand_pick_extra(ui, stand, 3);  // takes the cached model
  ASSERT_NE(stand.slots[3].model, nullptr);
  EXPECT_EQ(stand.selected, -1);
  garage_stand_pick_extra(ui, stand, 3);
  EXPECT_EQ(stand.selected, 3);
  EXPECT_TRUE(stand.slots[3].shown);
  EXPECT_FLOAT_EQ(stand.slots[3].position.x, 3.0f + 8.0f);
  // Slot 4 has legs and body: whole at the market without a chip.
  garage_stand_pick_extra(ui, stand, 4);
  garage_stand_wait(ui, stand);
  garage_stand_pick_extra(ui, stand, 4);
  EXPECT_TRUE(stand.slots[4].filled);
}

// ---- loading ----

TEST_F(Stand, KeysNameTheModelsColourStickerAndLooseParts) {
  garage_stand_load_layout(ui, stand, 0);
  // A key holds models, not part ids: back_a 2 appears as 30 in the fifth field. The -1 after it
  // is the empty back_b, and colour 3 and sticker 205 come last.
  BuildRow r = machine(3);
  r.back_a = 2;
  EXPECT_EQ(garage_stand_key(stand, r, false), "0 0 0 0 30 -1 3 205");
  r.back_a = -1;
  r.body = r.leg = -1;
  EXPECT_EQ(garage_stand_key(stand, r, true), "-1 -1 0 0 -1 -1 3 205 parts");
  r.arm_a = 76;  // past the list's end
  EXPECT_EQ(garage_stand_key(stand, r, true), "-1 -1 -1 0 -1 -1 3 205 parts");
  // Both flags start at the opposite of what is expected, so a call that left them alone would
  // fail.
  bool whole = true, pending = false;
  r.arm_a = 0;
  garage_stand_model(ui, stand, r, true, &whole, &pending);
  EXPECT_FALSE(whole);
  EXPECT_TRUE(pending);
  ASSERT_NE(stand.load, nullptr);
  EXPECT_EQ(stand.load->key, "-1 -1 0 0 -1 -1 3 205 parts");
  garage_stand_wait(ui, stand);
  EXPECT_EQ(stand.cache.count("-1 -1 0 0 -1 -1 3 205 parts"), 1u);
}

TEST_F(Stand, BuildsOfTheSameModelsShareOneCachedModel) {
  garage_stand_load_layout(ui, stand, 0);
  BuildRow a = machine(1), b = machine(1);
  // Leg 5, the body tune and the chip don't change the key, so b finds a's model in the cache and
  // gets the same pointer without a load.
  b.leg = 5;  // another leg of the same class
  b.body_tune = 30;
  b.chip = 4;
  const MachineModel* ma = shown_after_load(a);
  ASSERT_NE(ma, nullptr);
  EXPECT_EQ(garage_stand_model(ui, stand, b, true), ma);
  b.colour = 4;
  EXPECT_EQ(garage_stand_model(ui, stand, b, true), nullptr);
  garage_stand_wait(ui, stand);
  EXPECT_EQ(stand.cache.size(), 2u);
}

TEST_F(Stand, OnlyTheNewestRequestWaitsAndTheKeyInFlightIsNotRequeued) {
  garage_stand_load_layout(ui, stand, 0);
  // The loads wait for the gate, so A is still loading while B, C and A
  // again are asked for, however fast the worker is.
  std::promise<void> gate;
  // A shared_future can be copied into each job, and std::function takes only copyable callables;
  // a plain future could not be captured by copy.
  const std::shared_future<void> open = gate.get_future().share();
  stand.launch = [open](std::function<bool()> work) {
    return std::async(std::launch::async, [work, open] {
      open.wait();
      return work();
    });
  };
  // Opens the gate when a failed ASSERT leaves the test early; otherwise the worker would wait for
  // ever, and the future's destructor with it. The flag is needed because a second set_value on a
  // promise throws.
  struct OpenAtExit {
    std::promise<void>& gate;
    bool opened = false;
    void operator()() {
      if (!opened) gate.set_value();
      opened = true;
    }
    ~OpenAtExit() { (*this)(); }
  } open_gate{gate};
  const BuildRow a = machine(1), b = machine(2), c = machine(3);
  bool pending = false;
  garage_stand_model(ui, stand, a, true, nullptr, &pending);
  EXPECT_TRUE(pending);
  // A is loading, so B goes into the single request slot and C then takes its place.
  garage_stand_model(ui, stand, b, true);
  garage_stand_model(ui, stand, c, true);
  EXPECT_EQ(stand.request.key, garage_stand_key(stand, c, false));
  pending = false;
  // A is already in flight, so asking again reports pending but leaves C in the request slot.
  // Putting A there would lose C and load A twice.
  garage_stand_model(ui, stand, a, true, nullptr, &pending);  // A is loading
  EXPECT_TRUE(pending);
  EXPECT_EQ(stand.request.key, garage_stand_key(stand, c, false));
  open_gate();
  garage_stand_poll_load(ui, stand);  // A done
  garage_stand_begin(ui, stand);      // C starts
  ASSERT_NE(stand.load, nullptr);
  EXPECT_EQ(stand.load->key, garage_stand_key(stand, c, false));
  garage_stand_wait(ui, stand);
  // B's request was replaced before it started, so it has no model. Asked for again it loads, and
  // the cache then holds A, C and B.
  EXPECT_EQ(stand.cache.count(garage_stand_key(stand, b, false)), 0u);
  EXPECT_EQ(garage_stand_model(ui, stand, b, true), nullptr);  // asked again: now it loads
  garage_stand_wait(ui, stand);
  EXPECT_EQ(stand.cache.size(), 3u);
}

TEST_F(Stand, WaitFinishesTheRunningLoadAndDropsTheRequest) {
  garage_stand_load_layout(ui, stand, 0);
  // The 30 ms sleep keeps A's load running while B is queued and begin is called.
  stand.launch = [](std::function<bool()> work) {
    return std::async(std::launch::async, [work] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      return work();
    });
  };
  const BuildRow a = machine(1), b = machine(2);
  garage_stand_model(ui, stand, a, true);
  garage_stand_model(ui, stand, b, true);
  garage_stand_begin(ui, stand);  // not ready yet: the tick does not wait
  ASSERT_NE(stand.load, nullptr);
  garage_stand_wait(ui, stand);
  EXPECT_TRUE(stand.idle());
  EXPECT_NE(garage_stand_model(ui, stand, a, true), nullptr);
  EXPECT_EQ(stand.cache.size(), 1u);
}

TEST_F(Stand, AFailedKeyIsToldOnceAndNeverTriedAgain) {
  garage_stand_load_layout(ui, stand, 0);
  const BuildRow bad = machine(1);
  stand.launch = [](std::function<bool()>) {  // a reader that fails
    // The future is ready at once and stays usable after the promise is gone, since the value
    // lives in their shared state. False means the load failed; the work passed in is not run at
    // all.
    std::promise<bool> failed;
    failed.set_value(false);
    return failed.get_future();
  };
  ::testing::internal::CaptureStderr();
  garage_stand_model(ui, stand, bad, true);
  garage_stand_wait(ui, stand);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("model stand: ", 0), 0u) << err;
  ::testing::internal::CaptureStderr();
  // Starts true, so the call must clear it: a failed key is neither cached nor pending.
  bool pending = true;
  EXPECT_EQ(garage_stand_model(ui, stand, bad, true, nullptr, &pending), nullptr);
  EXPECT_FALSE(pending);
  EXPECT_TRUE(stand.idle());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Stand, WorkerErrorsAndFailedStartsFailTheKeyInsteadOfEscaping) {
  struct Case {
    const char* name;
    StandLaunch launch;
    const char* message;
  };
  // The cases fail at different points. The first starts a worker whose exception is stored in the
  // future and thrown again by get; the second throws from the launch call itself, before there is
  // a future.
  const Case cases[] = {
      {"worker throws",
       [](std::function<bool()>) {
         return std::async(std::launch::async, []() -> bool { throw std::runtime_error("disk gone"); });
       },
       "model stand: disk gone\n"},
      {"thread start fails",
       [](std::function<bool()>) -> std::future<bool> {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelStand s;
    garage_stand_load_layout(ui, s, 0);
    s.launch = c.launch;
    const BuildRow row = machine(1);
    ::testing::internal::CaptureStderr();
    bool pending = false;
    EXPECT_NO_THROW({
      garage_stand_model(ui, s, row, true, nullptr, &pending);
      garage_stand_wait(ui, s);
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (c.message) {
      EXPECT_EQ(err, c.message);
    } else {
      // Only the start is compared, because what() of a system_error adds the system's own text
      // after the given words.
      EXPECT_EQ(err.rfind("model stand: no thread", 0), 0u) << err;
    }
    EXPECT_EQ(s.failed.count(garage_stand_key(s, row, false)), 1u);
    EXPECT_TRUE(s.idle());
    EXPECT_TRUE(s.cache.empty());
  }
  // The packs the assembly opened were given back.
  EXPECT_EQ(packs.packs.count("body_0"), 0u);
}

}  // namespace
