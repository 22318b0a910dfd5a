// The run loop's pieces a tick needs, on a fake clock, with lumek's
// framework started over the test's own folder: the tick builds the seats'
// pads through the framework's players.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"
#include "src/app/run_game.h"
#include "src/input/registration.h"
#include "src/packs/pack_library.h"
#include "src/reports/reports.h"
#include "src/story/story_rumble.h"
#include "tests/fixtures/whole_data_folder.h"

// The reports the run asked for (kind, message), whatever the consent.
struct AskedReport {
  std::string kind;
  std::string message;
};
inline std::vector<AskedReport>& asked_reports() {
  static std::vector<AskedReport> asked;
  return asked;
}
inline void note_asked_report(const std::string& kind, const std::string& message) {
  asked_reports().push_back({kind, message});
}
inline void watch_asked_reports() {
  asked_reports().clear();
  report_observe_queue(note_asked_report);
}

namespace run_harness {

inline uint64_t g_fake_ns = 0;
inline uint64_t fake_clock() { return g_fake_ns; }

struct RunHarness {
  State state;
  Renderer renderer;
  PackLibrary packs;
  lumek::Framework framework;
  GameInput input;
  InstallSettings settings;
  RunContext ctx{state, nullptr, renderer, packs, nullptr, framework, input, settings};
  std::filesystem::path dir;

  // A folder of this process and test, named after `prefix`.
  void make_dir(const std::string& prefix) {
    dir = std::filesystem::temp_directory_path() /
          (prefix + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void start_framework() {
    ctx.clock_ns = fake_clock;
    g_fake_ns = 0;
    lumek::FrameworkConfig config;
    config.data_root = (dir / "lumek").string();
    lumek::lumek_resolve_roots(config);
    lumek::lumek_create(framework);
    framework.start(config);
    input_register_game_input(framework);
  }
  void stop() {
    framework.shutdown();
    lumek::lumek_destroy(framework);
    std::filesystem::remove_all(dir);
  }
};

// How often `what` occurs in `text`.
inline int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One computer opponent beside the player, drawn from opponent row 1; it
// starts in the open, not at the player's entry point.
inline void place_fixture_opponent(World& w, const RosterTables& roster) {
  RumbleContext& r = w.rumble[0];
  story_rumble_fill_roster(w, roster, 0, 1, OpponentTicket{1, 1, 1, -1, -1}, 1);
  r.entrants = r.entrants > 2 ? r.entrants : 2;
  r.roster[1].start_set = 1;
  r.roster[1].start_x = -8 * 65536;
  r.roster[1].start_z = 20 * 65536;
}

// The run set up on the cooked whole data folder: a new game with the day's
// line-up, waiting in placeholder state 7 (the fights here start by request,
// so no screen's update may draw on the World beside them), seed 1, loadout 1 for the player's entry (legs with a
// radius, which the door needs) and the fixture opponent, held where it is
// put by tick().
struct FightFolderRun : RunHarness {
  fixtures::DataFolder data;
  explicit FightFolderRun(const std::string& name) : data(name) {}

  void open_folder(const std::string& prefix) {
    make_dir(prefix);
    fixtures::write_whole_data_folder(data);
    std::string error;
    ASSERT_TRUE(packs.open(data.root, (dir / "cache").string(), error)) << error;
    state.options.data_dir = data.root;
    state.options.state = 7;
    state.options.seed = 1;
    watch_asked_reports();
    start_framework();
    setenv("KESTRELGRIND_DEV_ENTRY", "1", 1);
    ASSERT_EQ(run_setup(ctx), 0) << ctx.error;
    place_fixture_opponent(state.world, ctx.front_end.roster_tables);
  }
  void close_folder() {
    if (ctx.battle.active) battle_run_end(ctx.battle, state, nullptr);
    unsetenv("KESTRELGRIND_DEV_ENTRY");
    stop();
  }
  void tick(int steps) {
    for (int i = 0; i < steps; ++i) {
      state.world.battle_state.slots[1].ai_hold = 1;
      state.time_accumulator = kFixedStep;
      ctx.tick_fixed_steps();
    }
  }
};

}  // namespace run_harness
