/*
 * Runs the first-run screen as a frame loop on the calling thread and tells the caller whether the
 * game can start. Each pass rebuilds the buttons from the setup state, applies the queued SDL
 * events, takes a file dialog's answer and draws the result. A dropped or browsed path goes
 * through setup_begin_source to the worker, whose phase then decides which panel and buttons
 * appear. The dialog's own thread shares only a mutex-guarded result with the loop. Teardown has
 * to end the worker and the dialog before the painter, renderer and window go.
 */
#include "src/import/setup_window.h"

#include <SDL_image.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/message_box.h"
#include "src/app/build_info.h"
#include "src/app/options.h"
#include "src/import/setup.h"
#include "src/reports/reports.h"
#include "src/ui/ui.h"

// Handed to posix_spawnp so the dialog process inherits this one's environment, including the
// variables that name the display.
extern char** environ;

namespace {

constexpr int32_t kDropFrame = 10;    // KESTRELGRIND_DEV_SETUP_DROP arrives on this frame
// Counted in frames, each with a delay of 16 ms, so the line stays up for at least 45 * 16 = 720
// ms.
constexpr int32_t kReadyFrames = 45;  // "Ready. Starting the game..." shows this long
constexpr Uint32 kFrameDelayMs = 16;
constexpr float kButtonWidth = 260;
constexpr float kButtonHeight = 66;
// Logical units, like the button sizes: the row spans 664 to 730, between the panel's bottom at
// 626 and the status line at 742.
constexpr float kButtonY = 664;
constexpr const char* kStoppedLine = "Stopped. Drag the disc in again whenever you like.";

// Runs before anything else in a frame, so a state the hook sets already shapes that frame's
// buttons.
void (*g_frame_hook)(SetupWindow&, int32_t) = nullptr;

// The drop path of KESTRELGRIND_DEV_SETUP_DROP, kept for the whole process.
std::string& drop_path() {
  static std::string path;
  return path;
}

// The phases in which a new source is refused, CANCEL is offered and Escape stops the import
// instead of closing the window.
bool working(SetupPhase p) {
  return p == SetupPhase::opening || p == SetupPhase::reading || p == SetupPhase::preparing;
}

void stop_import(SetupWindow& w) {
  setup_cancel(w.state);
  w.status_line = kStoppedLine;
}

// ---- native dialogs -----------------------------------------------------------

// Runs zenity without a shell, its standard output into a pipe; -1 with
// SDL's error set when it can't start.
pid_t spawn_dialog(bool folder, int* out_fd) {
  // All arguments must be in place before argv is built: argv points into these strings, and a
  // later push_back could move them.
  std::vector<std::string> args{"zenity", "--file-selection"};
  if (folder) {
    args.push_back("--directory");
  } else {
    args.push_back("--file-filter=Xbox disc image (.iso) | *.iso *.xiso");
    args.push_back("--file-filter=All files | *");
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  // Close-on-exec keeps both pipe ends out of child processes. The dup2 action below gives zenity
  // a copy of the write end as its standard output, and that copy stays open across the exec.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    SDL_SetError("pipe: %s", std::strerror(errno));
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself and need not set errno, which is why the message
  // below is made from rc.
  const int rc = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the reader would never see end of file after zenity
  // exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    SDL_SetError("zenity: %s", std::strerror(rc));
    return -1;
  }
  *out_fd = fds[0];
  // The caller now owns the read end and the child, and must close the one and wait for the other;
  // wait_dialog does both.
  return pid;
}

// The dialog's thread: reads the answer, waits for zenity and reports.
void wait_dialog(SetupDialogResult* result, pid_t pid, int fd) {
  std::string out;
  char buffer[4096];
  // Reading to end of file comes before waitpid, so zenity can't block on a full pipe while this
  // thread waits for it to exit. An interrupted read is retried; another error ends the loop like
  // end of file.
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  {
    // Cleared as soon as the child is reaped, since the system may reuse its pid and close_dialog
    // sends a signal to whatever is stored here. The block ends before setup_dialog_done, which
    // takes the same non-recursive mutex.
    std::lock_guard<std::mutex> hold(result->lock);
    result->child = -1;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  const bool exited = WIFEXITED(status);
  const int code = exited ? WEXITSTATUS(status) : -1;
  if (exited && code == 0 && !out.empty()) {
    // The array points into the local string; setup_dialog_done copies the path before it returns.
    const char* files[] = {out.c_str(), nullptr};
    setup_dialog_done(result, files, -1);
  } else if (exited && code == 1) {
    const char* none[] = {nullptr};  // the player cancelled
    setup_dialog_done(result, none, -1);
  } else {
    // SDL keeps its error text per thread, so it has to be set here, on the thread that calls
    // setup_dialog_done. An exit with status 0 but no output also ends up in this branch.
    if (exited)
      SDL_SetError("zenity ended with status %d", code);
    else
      SDL_SetError("zenity was stopped");
    setup_dialog_done(result, nullptr, -1);
  }
}

void open_dialog(SetupWindow& w, bool folder) {
  SetupDialogResult& r = *w.dialog;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.child > 0) return;  // one dialog at a time
  }
  // A finished thread stays joinable, and assigning a new one over it would terminate the program.
  // The wait is short, as child is cleared only after zenity has ended, and it makes sure the
  // earlier answer is posted before the next dialog starts.
  if (r.waiter.joinable()) r.waiter.join();
  int fd = -1;
  const pid_t pid = spawn_dialog(folder, &fd);
  if (pid < 0) {
    // A failed start takes the same route as a failed dialog, so take_dialog_result shows either
    // one in the status line.
    setup_dialog_done(&r, nullptr, -1);
    return;
  }
  {
    // The pid is stored before the thread starts. Stored afterwards, it could overwrite the -1 of
    // a dialog that had already ended, and no further dialog would open.
    std::lock_guard<std::mutex> hold(r.lock);
    r.child = pid;
  }
  r.waiter = std::thread(wait_dialog, &r, pid, fd);
}

// A dialog still open when the window closes is ended, so no answer arrives
// for a window that is gone.
void close_dialog(SetupDialogResult& r) {
  // The pid is copied out so the lock is free during the join: the waiter needs that lock to
  // finish, and holding it here would deadlock.
  pid_t pid;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    pid = r.child;
  }
  if (pid > 0) kill(pid, SIGTERM);
  if (r.waiter.joinable()) r.waiter.join();
  // The terminated dialog has posted its own result by now. The result object outlives the window,
  // so it is emptied or the next window would take that as its answer.
  std::lock_guard<std::mutex> hold(r.lock);
  r.ready = false;
  r.path.clear();
  r.error.clear();
}

// ---- a frame ------------------------------------------------------------------

struct FrameInput {
  // A move is applied and reset after each event, so two presses in one frame move twice. The
  // other fields gather over the whole batch, so several activations in one frame count as one.
  int32_t move = 0;
  bool activate = false;
  bool back = false;
  bool quit = false;
};

// The last button, in list order, whose rectangle (edges included) holds the
// point; -1 when none does.
int32_t button_at(const SetupWindow& w, float x, float y) {
  int32_t found = -1;
  for (size_t i = 0; i < w.buttons.size(); ++i) {
    const SDL_FRect& r = w.buttons[i].rect;
    if (x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h) found = static_cast<int32_t>(i);
  }
  return found;
}

void take_event(SetupWindow& w, const Options& options, SDL_Event& e, FrameInput& in) {
  switch (e.type) {
    case SDL_QUIT:
      in.quit = true;
      break;
    case SDL_KEYDOWN:
      switch (e.key.keysym.sym) {
        case SDLK_RIGHT:
          in.move = 1;
          break;
        case SDLK_LEFT:
          in.move = -1;
          break;
        case SDLK_TAB:
          in.move = (e.key.keysym.mod & KMOD_SHIFT) ? -1 : 1;
          break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
          in.activate = true;
          break;
        case SDLK_ESCAPE:
          in.back = true;
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEMOTION: {
      // Leaving a button keeps the focus where it was, so the keyboard and gamepad have a target
      // wherever the pointer rests.
      const int32_t b = button_at(w, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      if (b >= 0) w.focus = b;
      break;
    }
    case SDL_MOUSEBUTTONDOWN: {
      if (e.button.button != SDL_BUTTON_LEFT) break;
      const int32_t b = button_at(w, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      if (b >= 0) {
        w.focus = b;
        in.activate = true;
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
          in.move = 1;
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
          in.move = -1;
          break;
        case SDL_CONTROLLER_BUTTON_A:
          in.activate = true;
          break;
        case SDL_CONTROLLER_BUTTON_B:
          in.back = true;
          break;
        default:
          break;
      }
      break;
    case SDL_CONTROLLERDEVICEADDED:
      // SDL sends button events only for opened controllers. The handle is kept so close_window
      // can close it.
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) w.pads.push_back(pad);
      break;
    case SDL_DROPBEGIN:
      w.drag_hover = true;
      break;
    case SDL_DROPCOMPLETE:
      w.drag_hover = false;
      break;
    case SDL_DROPFILE:
      w.drag_hover = false;
      if (e.drop.file) {
        // SDL hands the dropped file's string to the receiver, so it is copied first and then
        // freed with SDL_free.
        const std::string path = e.drop.file;
        SDL_free(e.drop.file);
        e.drop.file = nullptr;
        setup_begin_source(w, options, path);
      }
      break;
    default:
      break;
  }
  const int32_t count = static_cast<int32_t>(w.buttons.size());
  // Adding count keeps the left side from going negative: with 3 buttons and focus 0, a move of -1
  // gives (0 - 1 + 3) % 3 = 2, the last button.
  if (in.move != 0 && count > 0) w.focus = (w.focus + in.move + count) % count;
  in.move = 0;
}

// Both buttons and the back key end up here; back counts as NO.
void answer_question(SetupWindow& w, bool yes) {
  report_set_enabled(yes);
  w.question = false;
}

void act(SetupWindow& w, int32_t id, FrameInput& in) {
  switch (id) {
    case kSetupBrowse:
      open_dialog(w, false);
      break;
    case kSetupFolder:
      open_dialog(w, true);
      break;
    case kSetupQuit:
      // Only raises the flag; the loop still draws this frame and leaves at its end.
      in.quit = true;
      break;
    case kSetupCancel:
      stop_import(w);
      break;
    case kSetupYes:
    case kSetupNo:
      answer_question(w, id == kSetupYes);
      break;
    default:
      break;
  }
}

void take_events(SetupWindow& w, const Options& options, FrameInput& in) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) take_event(w, options, e, in);
  // Read after the queue is drained, so back acts on the phase these events led to. It answers an
  // open question first, then stops a running import, and closes the window only when neither
  // applies.
  const SetupPhase phase = setup_phase(w.state);
  if (in.back && w.question) {
    answer_question(w, false);
  } else if (in.back && working(phase)) {
    stop_import(w);
  } else if (in.back) {
    in.quit = true;
  }
  // The range check matters because the list is empty in phase done while focus is still 0.
  if (in.activate && w.focus >= 0 && w.focus < static_cast<int32_t>(w.buttons.size()))
    act(w, w.buttons[static_cast<size_t>(w.focus)].id, in);
}

void take_dialog_result(SetupWindow& w, const Options& options) {
  std::string path;
  {
    std::lock_guard<std::mutex> hold(w.dialog->lock);
    if (!w.dialog->ready) return;
    w.dialog->ready = false;
    if (!w.dialog->error.empty()) {
      w.status_line = "No file browser could open here (" + w.dialog->error +
                      "). Drag the image or folder onto the window instead.";
      w.dialog->error.clear();
    }
    // The swap takes the path and leaves an empty one behind; the import then starts with the lock
    // released. A cancelled dialog leaves path and error both empty, so nothing happens beyond
    // clearing ready.
    path.swap(w.dialog->path);
  }
  if (!path.empty()) setup_begin_source(w, options, path);
}

// ---- drawing ------------------------------------------------------------------

void draw_dashed_frame(SetupPainter& p, SDL_Color colour) {
  // Dashes of 16 every 28 units, 14 inside the panel's edges. The last one runs from 1066 to 1082,
  // which is also the outer edge of the right column at 1079 plus 3.
  for (float x = 198; x <= 1066; x += 28) {
    setup_fill_rect(p, {x, 250, 16, 3}, colour);
    setup_fill_rect(p, {x, 609, 16, 3}, colour);
  }
  for (float y = 250; y <= 586; y += 28) {
    setup_fill_rect(p, {198, y, 3, 16}, colour);
    setup_fill_rect(p, {1079, y, 3, 16}, colour);
  }
}

void draw_panel(SetupWindow& w) {
  using namespace setup_colour;
  SetupPainter& p = w.painter;
  const SDL_FRect panel_rect{184, 236, 912, 390};
  // Read once, so every branch below judges the same phase even if the worker moves on during the
  // drawing.
  const SetupPhase phase = setup_phase(w.state);
  // Tested before the phase because the question is asked in phase done, which would otherwise
  // show the progress panel.
  if (w.question) {
    setup_fill_round_rect(p, panel_rect, 18, panel);
    setup_draw_text(p, kSetupStyleHead, "Ready. One question first:", 640, 270, white, kSetupCentre, 0);
    setup_draw_text(p, kSetupStyleHead, "Send crash reports to help fix bugs?", 640, 350, amber, kSetupCentre, 800);
    setup_draw_text(p, kSetupStyleBody,
                    "A report holds the end of the game's log, the build, your system and GPU, your settings and "
                    "the fight's inputs. No names. PC CONFIG, GAME changes it.",
                    640, 430, pale, kSetupCentre, 800);
  } else if (working(phase) || phase == SetupPhase::done) {
    setup_fill_round_rect(p, panel_rect, 18, panel);
    setup_draw_text(p, kSetupStyleHead, phase == SetupPhase::done ? "Ready. Starting the game..." : "Setting up", 640,
                    290, white, kSetupCentre, 0);
    setup_draw_text(p, kSetupStyleBody, setup_progress_text(w.state), 640, 370, pale, kSetupCentre, 0);
    const int32_t permille = setup_bar_permille(w.state);
    setup_draw_progress_bar(p, {232, 430, 816, 50}, permille);
    char percent[16];
    // Integer division rounds down: 999 permille shows 99%, and 100% appears only at 1000.
    std::snprintf(percent, sizeof percent, "%d%%", permille / 10);
    setup_draw_text(p, kSetupStyleHead, percent, 640, 500, amber, kSetupCentre, 0);
    setup_draw_text(p, kSetupStyleSmall, "This takes about a minute. It happens only once.", 640, 570, pale,
                    kSetupCentre, 0);
  } else if (phase == SetupPhase::failed) {
    setup_fill_round_rect(p, panel_rect, 18, panel);
    const SetupMessage m = setup_copy_message(w.state);
    setup_draw_text(p, kSetupStyleHead, m.title, 640, 280, amber, kSetupCentre, 0);
    setup_draw_text(p, kSetupStyleBody, m.text, 640, 350, white, kSetupCentre, 800);
    setup_draw_text(p, kSetupStyleSmall, "Drag another image or folder onto this window, or browse for one.", 640, 572,
                    pale, kSetupCentre, 0);
  } else {
    setup_fill_round_rect(p, panel_rect, 18, w.drag_hover ? hover_panel : idle_panel);
    draw_dashed_frame(p, w.drag_hover ? amber : white);
    setup_draw_text(p, kSetupStyleHead, "Drag your Kestrel Grind disc image (ISO) or game folder onto this window", 640,
                    300, white, kSetupCentre, 760);
    setup_draw_text(p, kSetupStyleBody,
                    "An .iso made from your own Xbox disc, or the folder that holds default.xbe and Media. It's read "
                    "once, here on this computer, and then the game starts.",
                    640, 440, pale, kSetupCentre, 760);
  }
}

}  // namespace

// A banner of "Name 1.2 abc" gives "v1.2 abc"; one without a space gives just "v".
std::string setup_version_footer() {
  const std::string banner = app_build_banner();
  const size_t space = banner.find(' ');
  return "v" + (space == std::string::npos ? std::string() : banner.substr(space + 1));
}

namespace {}  // namespace

void setup_draw_frame(SetupWindow& w, const std::string& footer) {
  SDL_SetRenderDrawBlendMode(w.renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  SetupPainter& p = w.painter;
  // Must come before any text or shape of the frame, since it brings the fonts and the scale in
  // line with the window's present size.
  setup_painter_begin_frame(p);
  setup_draw_chrome(p, "SETUP", "Nothing is uploaded: your copy stays on this computer.", footer);
  setup_draw_text(p, kSetupStyleSmall, "First run: Duskmantle needs your own copy of Kestrel Grind", 1190, 150,
                  setup_colour::white, kSetupRight, 0);
  draw_panel(w);
  for (size_t i = 0; i < w.buttons.size(); ++i)
    setup_draw_button(p, w.buttons[i].rect, w.buttons[i].label, static_cast<int32_t>(i) == w.focus);
  setup_draw_text(p, kSetupStyleSmall, w.status_line, 640, 742, setup_colour::pale, kSetupCentre, 900);
}

namespace {

void save_shot(SetupWindow& w, const std::string& path) {
  SDL_Rect viewport;
  float sx = 1, sy = 1;
  SDL_RenderGetViewport(w.renderer, &viewport);
  SDL_RenderGetScale(w.renderer, &sx, &sy);
  // SDL reports the viewport in logical units, so the scale turns it back into output pixels: 1280
  // x 960 at scale 1.5 needs a 1920 x 1440 surface.
  const int width = static_cast<int>(std::lround(viewport.w * sx));
  const int height = static_cast<int>(std::lround(viewport.h * sy));
  if (width <= 0 || height <= 0) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  if (SDL_RenderReadPixels(w.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0 &&
      IMG_SavePNG(s, path.c_str()) == 0)
    std::printf("setup: wrote %s\n", path.c_str());
  SDL_FreeSurface(s);
}

// The dialog thread is joined before anything is destroyed. The painter closes before the
// renderer, because destroying a renderer also frees its textures and the cache would be left with
// dangling pointers.
void close_window(SetupWindow& w) {
  setup_cancel(w.state);
  close_dialog(*w.dialog);
  for (SDL_GameController* pad : w.pads) SDL_GameControllerClose(pad);
  w.pads.clear();
  setup_painter_close(w.painter);
  SDL_DestroyRenderer(w.renderer);
  SDL_DestroyWindow(w.window);
}

}  // namespace

SetupDialogResult& setup_dialog_result() {
  static SetupDialogResult result;
  return result;
}

std::set<int32_t> setup_parse_frames(const char* text) {
  std::set<int32_t> frames;
  if (!text) return frames;
  const char* at = text;
  while (*at != '\0') {
    // The number parser stops at the comma by itself, so the list needs no splitting. An empty
    // piece reads as 0, and repeated frames merge in the set.
    frames.insert(setup_parse_number(at));
    const char* comma = std::strchr(at, ',');
    if (!comma) break;
    at = comma + 1;
  }
  return frames;
}

int32_t setup_parse_number(const char* text) {
  if (!text) return 0;
  // strtol sets errno only on failure, so an old ERANGE has to be cleared first.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text) return 0;  // not a number
  // Values out of range are held to the nearest limit: "3000000000" gives INT32_MAX. On ERANGE
  // strtol returns its own extreme, so the sign still picks the right side.
  if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) return v < 0 ? INT32_MIN : INT32_MAX;
  return static_cast<int32_t>(v);
}

// "out/run.png" with frame 12 gives "out/setup_12.png"; a capture path without a slash gives a
// bare file name, relative to the working directory.
std::string setup_shot_path(const std::string& capture, int32_t frame) {
  const size_t slash = capture.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : capture.substr(0, slash + 1);
  return folder + "setup_" + std::to_string(frame) + ".png";
}

// Each row is centred on x = 640: three buttons span 216 to 1064, two span 362 to 918 and a single
// one 510 to 770. The question goes first because it shows during phase done, which has no buttons
// of its own.
std::vector<SetupButton> setup_buttons_for(const SetupWindow& window) {
  auto at = [](int32_t id, const char* label, float x) {
    return SetupButton{id, label, SDL_FRect{x, kButtonY, kButtonWidth, kButtonHeight}};
  };
  if (window.question) return {at(kSetupYes, "YES", 362), at(kSetupNo, "NO", 658)};
  const SetupPhase phase = setup_phase(window.state);
  if (working(phase)) return {at(kSetupCancel, "CANCEL", 510)};
  if (phase == SetupPhase::done) return {};
  return {at(kSetupBrowse, "BROWSE...", 216), at(kSetupFolder, "FOLDER...", 510), at(kSetupQuit, "QUIT", 804)};
}

void setup_begin_source(SetupWindow& window, const Options& options, const std::string& path) {
  // This check has to precede the writes to state below, which a running worker may be using.
  if (path.empty() || working(setup_phase(window.state))) return;
  SDL_Log("setup: reading %s", path.c_str());
  window.status_line.clear();
  window.state.data_dir = options.data_dir;
  window.state.cooked_dir = options.cooked_dir;
  setup_start_worker(window.state, path);
}

void setup_dialog_done(void* user, const char* const* files, int /*filter*/) {
  // The caller must not hold the result's lock, and `user` must point to a SetupDialogResult. On
  // failure it must also be the thread that set SDL's error.
  SetupDialogResult& r = *static_cast<SetupDialogResult*>(user);
  std::lock_guard<std::mutex> hold(r.lock);
  r.ready = true;
  if (!files) {
    r.error = SDL_GetError();
  } else if (files[0]) {
    r.path = files[0];
  }
}

void setup_set_frame_hook_for_test(void (*hook)(SetupWindow& window, int32_t frame)) { g_frame_hook = hook; }

int setup_run_window(const Options& options) {
  SetupWindow w;
  if (SDL_CreateWindowAndRenderer(options.width, options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI,
                                  &w.window, &w.renderer) != 0) {
    std::fprintf(stderr, "setup: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetWindowTitle(w.window, "Duskmantle");
  // With a logical size set, SDL also converts mouse event positions to logical units, which lets
  // button_at compare them directly with the button rectangles.
  SDL_RenderSetLogicalSize(w.renderer, static_cast<int>(kSetupLogicalWidth), static_cast<int>(kSetupLogicalHeight));
  SDL_RenderSetVSync(w.renderer, 1);
  std::string fonts;
  ui_base_path(&fonts, "assets");
  fonts += "/fonts";
  std::string error;
  if (!setup_painter_open(w.painter, w.renderer, fonts, error)) {
    std::fprintf(stderr, "setup: %s\n", error.c_str());
    const std::string text =
        "Duskmantle couldn't start its setup: " + error + "\n\nIts files may be incomplete; unpack the download again.";
    platform_show_error_box("Duskmantle", text.c_str(), w.window);
    // Needed after a failed open too, since SDL_ttf and some of the fonts may already be up.
    setup_painter_close(w.painter);
    SDL_DestroyRenderer(w.renderer);
    SDL_DestroyWindow(w.window);
    return 1;
  }
  w.dialog = &setup_dialog_result();
  SDL_Log("setup: no game data in %s yet; the first-run screen asks for the disc", options.data_dir.c_str());

  const std::set<int32_t> shots = setup_parse_frames(std::getenv("KESTRELGRIND_DEV_SETUP_SHOTS"));
  const char* quit_env = std::getenv("KESTRELGRIND_DEV_SETUP_QUIT");
  const char* cancel_env = std::getenv("KESTRELGRIND_DEV_SETUP_CANCEL");
  // Without the variable the number is -1, which no frame matches, as n counts up from 0. A text
  // that is not a number reads as 0 and acts on the first frame.
  const int32_t quit_frame = quit_env ? setup_parse_number(quit_env) : -1;
  const int32_t cancel_frame = cancel_env ? setup_parse_number(cancel_env) : -1;
  if (const char* drop = std::getenv("KESTRELGRIND_DEV_SETUP_DROP")) drop_path() = drop;
  const std::string footer = setup_version_footer();

  bool quitting = false;
  for (int32_t n = 0;; ++n) {
    if (g_frame_hook) g_frame_hook(w, n);
    if (n == kDropFrame && !drop_path().empty()) {
      // Queued as a real drop event so it takes the same path as a player's. take_event frees the
      // string with SDL_free, hence SDL_strdup; if the event is not queued, it is freed here
      // instead.
      SDL_Event e{};
      e.type = SDL_DROPFILE;
      e.drop.file = SDL_strdup(drop_path().c_str());
      e.drop.windowID = SDL_GetWindowID(w.window);
      if (SDL_PushEvent(&e) != 1) SDL_free(e.drop.file);
    }
    if (n == cancel_frame && working(setup_phase(w.state))) stop_import(w);

    const size_t had = w.buttons.size();
    w.buttons = setup_buttons_for(w);
    // The focus survives the rebuild while the count stays the same; a different count means a
    // different row, and the old index might lie outside it.
    if (w.buttons.size() != had) w.focus = 0;

    FrameInput in;
    take_events(w, options, in);
    take_dialog_result(w, options);

    const bool done = setup_phase(w.state) == SetupPhase::done;
    // done_frames stays 0 while the question shows, so this test runs again right after the
    // answer. report_should_ask must be false by then, or the question would come back.
    if (done && w.done_frames == 0 && !w.question && report_should_ask()) {
      w.question = true;
      w.focus = 0;
    }
    // The old value is compared: frames that find 0 to 44 are drawn, 45 in all, and the one that
    // finds 45 leaves the loop. A quit arriving in that last frame still counts.
    if (done && !w.question && w.done_frames++ > kReadyFrames - 1) {
      quitting = in.quit;
      break;
    }

    setup_draw_frame(w, footer);
    // The picture is read before presenting, because SDL doesn't promise the back buffer's
    // contents afterwards.
    if (shots.count(n)) save_shot(w, setup_shot_path(options.capture, n));
    SDL_RenderPresent(w.renderer);
    SDL_Delay(kFrameDelayMs);
    // Checked after drawing, so a picture asked for on the quit frame is still written.
    if (n == quit_frame || in.quit) {
      quitting = true;
      break;
    }
  }

  close_window(w);
  // Success needs both a finished import and game data that is found in place; otherwise the
  // caller gets 1, the same as for a quit.
  if (!quitting && setup_has_game_data(options)) {
    SDL_Log("setup: %s", "data ready, starting the game");
    return 0;
  }
  SDL_Log("setup: %s", "quit");
  return 1;
}
