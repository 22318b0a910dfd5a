// The first-run import's worker: opens the player's copy, checks the free
// space, runs the extract driver over every family, then cooks the packs.
// The setup window hands it a path and reads its phase, progress and
// failure message from another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/release_identity.h"

enum class SetupPhase : int32_t {
  waiting = 0,
  opening = 1,
  reading = 2,
  preparing = 3,
  done = 4,
  failed = 5,
  stopped = 6,
};

// What the player is told about a failure.
struct SetupMessage {
  std::string title;
  std::string text;
};

// One per setup window; outlives every worker it starts. The folders and the
// source path are written only while no worker runs.
struct SetupState {
  std::string source_path;
  std::string data_dir;
  std::string cooked_dir;
  std::atomic<int32_t> phase{static_cast<int32_t>(SetupPhase::waiting)};
  ExtractProgress progress;  // its stop flag cancels the whole setup
  std::mutex message_lock;   // guards the two strings below
  std::string message_title;
  std::string message_text;
  std::thread worker;
};

// Joins a finished earlier worker, resets the progress and starts a worker
// on path in phase opening. The caller refuses while a worker is working.
void setup_start_worker(SetupState& state, const std::string& path);
// Sets stop and waits for the worker; harmless when none runs.
void setup_cancel(SetupState& state);
// Logs the failure, publishes the message, then the phase failed.
void setup_fail(SetupState& state, SetupMessage message);
SetupMessage setup_copy_message(SetupState& state);
SetupPhase setup_phase(const SetupState& state);

// The window's bar in per mille: reading never passes 940.
int setup_bar_permille(const SetupState& state);
std::string setup_progress_text(const SetupState& state);

// Bytes available on the volume holding folder (or its nearest existing
// parent); all ones when the query fails, so it never blocks the setup.
uint64_t setup_free_bytes(const std::string& folder);
// Test seam: replaces setup_free_bytes' answer until set back to null.
void setup_set_free_bytes_for_test(uint64_t (*query)(const std::string& folder));
// Test seam: the worker opens sources against this identity instead of the
// program's release file until set back to null.
void setup_set_identity_for_test(const ReleaseIdentity* identity);
// The free space before reading, against KESTRELGRIND_DEV_SETUP_NEED_GB
// (default 3.6 GB of 10^9 bytes).
bool setup_check_free_space(const std::string& folder);
SetupMessage setup_out_of_space_message(const std::string& folder);
// The player's message for an open that failed with kind (a SourceFailure).
SetupMessage setup_source_message(int32_t kind, const std::string& error);

// The worker's body; runs on its own thread, ends in a final phase.
void setup_worker(SetupState& state);
