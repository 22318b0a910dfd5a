// The first-run import of the whole synthetic disc into a fresh data folder
// and its cook, as the setup worker runs them, for the tests of what the
// cooked packs hold and draw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "src/import/setup_worker.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/whole_disc.h"

namespace whole_import {

// data, cooked and game below the folder; stdout and stderr of the run.
struct Imported {
  explicit Imported(const std::string& tag) : folder(tag) {}
  fixtures::DataFolder folder;
  SetupState state;
  std::string out, err;
  std::string data(const std::string& rel) const { return state.data_dir + "/" + rel; }
};

inline void import_whole_disc(Imported& run) {
  const fixtures::SyntheticGame g = fixtures::whole_disc_game();
  ASSERT_TRUE(fixtures::write_game_folder(fixtures::synthetic_disc(g), run.folder.path("game")));
  const ReleaseIdentity id = fixtures::synthetic_identity(g);
  setup_set_identity_for_test(&id);
  // The synthetic disc is small: the host's free space must not decide the run.
  setup_set_free_bytes_for_test([](const std::string&) { return UINT64_MAX; });
  run.state.data_dir = run.folder.path("data");
  run.state.cooked_dir = run.folder.path("cooked");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  setup_start_worker(run.state, run.folder.path("game"));
  run.state.worker.join();
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  setup_set_identity_for_test(nullptr);
  setup_set_free_bytes_for_test(nullptr);
}

}  // namespace whole_import
