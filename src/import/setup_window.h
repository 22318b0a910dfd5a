// The first-run screen. Threads: the window runs on the main thread and
// reads the setup worker's phase and progress atomics each frame without a
// lock, and its failure message through setup_copy_message. The native file
// dialogs (zenity, a child process) are waited for on a thread of their own,
// whose completion touches only the process-wide SetupDialogResult, under
// its mutex; the frame loop takes the result under the same mutex.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "src/import/setup_painter.h"
#include "src/import/setup_worker.h"

struct Options;

enum SetupButtonId : int32_t {
  kSetupBrowse = 0,
  kSetupFolder = 1,
  kSetupQuit = 2,
  kSetupCancel = 3,
  kSetupYes = 4,
  kSetupNo = 5,
};

struct SetupButton {
  int32_t id;
  std::string label;
  SDL_FRect rect;
};

// Where the native dialogs report; one per process (setup_dialog_result).
struct SetupDialogResult {
  std::mutex lock;
  bool ready = false;
  std::string path;   // the chosen file or folder
  std::string error;  // why the dialog could not open
  // ---- private: the dialog running, if any (under lock)
  std::thread waiter;
  pid_t child = -1;
};
SetupDialogResult& setup_dialog_result();

struct SetupWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SetupPainter painter;
  SetupState state;
  SetupDialogResult* dialog = nullptr;
  std::vector<SetupButton> buttons;  // rebuilt every frame
  int32_t focus = 0;
  bool drag_hover = false;
  int32_t done_frames = 0;  // frames in phase done while no question shows
  bool question = false;    // the bug-report question is showing
  std::string status_line;
  // ---- private: gamepads opened while the window runs
  std::vector<SDL_GameController*> pads;
};

// Developer numbers: the frame set of KESTRELGRIND_DEV_SETUP_SHOTS ("12,,40"
// reads 12, 0 and 40; a trailing comma ends the list) and atoi-style frame
// numbers where a text that is not a number reads as 0.
std::set<int32_t> setup_parse_frames(const char* text);
int32_t setup_parse_number(const char* text);
// Where frame n's picture goes: the capture path's folder part, "setup_", n,
// ".png".
std::string setup_shot_path(const std::string& capture, int32_t frame);
// The buttons of this frame's situation.
std::vector<SetupButton> setup_buttons_for(const SetupWindow& window);

// Draws one whole frame of the window as it stands (not presented), the
// backdrop's right footer being `footer`: "v" and the build banner after its
// first word (setup_version_footer).
void setup_draw_frame(SetupWindow& window, const std::string& footer);
std::string setup_version_footer();

// Accepts a dropped or browsed path: ignored while the worker works or when
// empty; else logs it, clears the status line, takes the options' folders
// and starts the worker.
void setup_begin_source(SetupWindow& window, const Options& options, const std::string& path);
// Completion of both dialogs, on any thread. `files` null: the dialog
// failed (SDL's error is kept); empty (first entry null): cancelled.
void setup_dialog_done(void* user, const char* const* files, int filter);

// Test seam: called at the start of every frame with its number, until set
// back to null.
void setup_set_frame_hook_for_test(void (*hook)(SetupWindow& window, int32_t frame));
