// The run loop's pieces a tick needs, on a fake clock, with lumek's
// framework started over the test's own folder: the tick builds the seats'
// pads through the framework's players.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"
#include "src/app/run_game.h"
#include "src/input/registration.h"
#include "src/packs/pack_library.h"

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

}  // namespace run_harness
