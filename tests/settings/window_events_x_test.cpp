// The install settings' event hook on a real SDL2 window of an X server of
// its own, under a window manager that honours fullscreen: xdotool's keys,
// resizes and focus changes, the window's size read back with xwininfo, the
// volumes posted to an engine without a device, and the settings file's
// saves counted with inotify.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/lumek/framework.h"
#include "src/audio/audio.h"
#include "src/input/registration.h"
#include "src/settings/settings.h"
#include "tests/framework/lumek_fixture.h"
#include "tests/fixtures/run_command.h"
#include "tests/settings/fake_displays.h"

namespace {

constexpr const char* kTitle = "settings events";
constexpr const char* kTopFileForTest = "settings_profiles/top_level_game_settings.lisp";

class WindowEvents : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    start_window_manager();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    lumek::lumek_create(fw_);
    fw_.start(data_config());
    input_register_game_input(fw_);
    AudioStartOptions quiet;  // no device: the posted commands stay in the ring
    audio_ = audio_start(root_.string(), &quiet);
    ASSERT_NE(audio_, nullptr);
    window_ = SDL_CreateWindow(kTitle, 100, 100, 800, 600, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    s_.framework = &fw_;
    s_.window = window_;
    s_.audio = audio_.get();
    s_.start_width = 800;
    s_.start_height = 600;
    settings_read_install(s_);
    settle();
    id_ = fixtures::command_output(std::string("xdotool search --sync --name '^") + kTitle + "$'");
    while (!id_.empty() && id_.back() == '\n') id_.pop_back();
    ASSERT_FALSE(id_.empty());
    sh("xdotool windowfocus --sync " + id_);
    settle();
  }
  void TearDown() override {
    if (window_) SDL_DestroyWindow(window_);
    audio_.reset();
    fw_.shutdown();
    lumek::lumek_destroy(fw_);
    SDL_Quit();
    if (wm_pid_ > 0) {
      kill(wm_pid_, SIGTERM);
      waitpid(wm_pid_, nullptr, 0);
    }
    DataRoot::TearDown();
  }
  // openbox on this test's X server, ready once it names itself on the root.
  // The last case's openbox leaves its check window named on the root:
  // cleared first, the wait below sees only this case's manager.
  void start_window_manager() {
    fixtures::command_output("xprop -root -remove _NET_SUPPORTING_WM_CHECK");
    wm_pid_ = fork();
    ASSERT_GE(wm_pid_, 0);
    if (wm_pid_ == 0) {
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100; ++i) {
      if (fixtures::command_output("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos)
        return;
      SDL_Delay(50);
    }
    FAIL() << "openbox did not start";
  }
  static void sh(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
  // Offers the events of a moment to the hook as a run loop would; counts
  // what it used up and the key-downs it passed on.
  void settle(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
        if (settings_handle_window_event(s_, e))
          ++used_;
        else if (e.type == SDL_KEYDOWN)
          passed_keys_.push_back(e.key.keysym.scancode);
      }
      SDL_Delay(10);
    }
  }
  std::pair<int, int> x_size() {
    const std::string info = fixtures::command_output("xwininfo -id " + id_);
    int w = 0, h = 0;
    const size_t wp = info.find("Width: "), hp = info.find("Height: ");
    if (wp != std::string::npos) w = std::atoi(info.c_str() + wp + 7);
    if (hp != std::string::npos) h = std::atoi(info.c_str() + hp + 8);
    return {w, h};
  }
  // The master volumes posted to the engine since the last call.
  std::vector<float> posted_masters(bool check = true) {
    std::vector<float> masters;
    for (uint64_t i = read_; i < audio_->ring_write.load(); ++i) {
      const AudioCommand& c = audio_->ring[i % AUDIO_RING_SIZE];
      if (c.kind == AudioCommandKind::volumes && check) {
        masters.push_back(c.numbers[0]);
        EXPECT_FLOAT_EQ(c.numbers[1], 0.8f);  // music and effects are never touched
        EXPECT_FLOAT_EQ(c.numbers[2], 0.6f);
      }
    }
    read_ = audio_->ring_write.load();
    return masters;
  }

  pid_t wm_pid_ = -1;
  lumek::Framework fw_;
  AudioPtr audio_;
  SDL_Window* window_ = nullptr;
  InstallSettings s_;
  std::string id_;
  int used_ = 0;
  std::vector<SDL_Scancode> passed_keys_;
  uint64_t read_ = 0;
};

TEST_F(WindowEvents, F11AndAltReturnToggleBetweenWindowedAndBorderless) {
  settings_test::LogLines log;
  sh("xdotool key --window " + id_ + " F11");
  settle();
  EXPECT_EQ(used_, 1);
  EXPECT_EQ(s_.window_mode, kSettingsBorderless);
  EXPECT_TRUE(log.has("settings: window borderless on ")) << (log.lines.empty() ? "" : log.lines.back());
  EXPECT_EQ(x_size(), std::make_pair(1920, 1200));  // the whole screen
  EXPECT_NE(read(kTopFileForTest).find("\"borderless\""), std::string::npos);

  sh("xdotool key --window " + id_ + " F11");
  settle();
  EXPECT_EQ(s_.window_mode, kSettingsWindowed);
  EXPECT_TRUE(log.has("settings: window windowed on ")) << log.lines.back();
  EXPECT_EQ(x_size(), std::make_pair(800, 600));
  EXPECT_NE(read(kTopFileForTest).find("(key \"kestrelgrind.video.window_mode\" \"windowed\")"), std::string::npos);

  // From fullscreen, the toggle goes back to windowed, never to fullscreen.
  s_.window_mode = kSettingsFullscreen;
  sh("xdotool key --window " + id_ + " alt+Return");
  settle();
  EXPECT_EQ(used_, 3);
  EXPECT_EQ(s_.window_mode, kSettingsWindowed);
  sh("xdotool key --window " + id_ + " alt+Return");
  settle();
  EXPECT_EQ(s_.window_mode, kSettingsBorderless);
  EXPECT_EQ(x_size(), std::make_pair(1920, 1200));
  sh("xdotool key --window " + id_ + " alt+Return");
  settle();
  EXPECT_EQ(x_size(), std::make_pair(800, 600));

  // Return alone goes on to the game.
  passed_keys_.clear();
  sh("xdotool key --window " + id_ + " Return");
  settle();
  EXPECT_EQ(used_, 5);
  EXPECT_EQ(passed_keys_, std::vector<SDL_Scancode>{SDL_SCANCODE_RETURN});
}

TEST_F(WindowEvents, HeldF11TogglesOnce) {
  passed_keys_.clear();
  sh("xdotool keydown --window " + id_ + " F11");
  settle(100);  // a second: the server repeats the key
  sh("xdotool keyup --window " + id_ + " F11");
  settle();
  EXPECT_EQ(used_, 1);
  EXPECT_EQ(s_.window_mode, kSettingsBorderless);
  // The repeats are not the toggle's: they go on to the game.
  EXPECT_FALSE(passed_keys_.empty());
  for (SDL_Scancode code : passed_keys_) EXPECT_EQ(code, SDL_SCANCODE_F11);
}

TEST_F(WindowEvents, DragIsSavedOnceHalfASecondAfterTheLastResize) {
  const std::string folder = path("settings_profiles").string();
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  // Two seconds of resizes in the background while the frames run.
  sh("timeout 2 sh -c 'i=0; while :; do i=$((i + 1)); xdotool windowsize " + id_ +
     " $((800 + i * 5)) $((600 + i * 3)); sleep 0.05; done' >/dev/null 2>&1 &");
  uint64_t last_resize = 0, saved_at = 0;
  int saves = 0;
  const uint64_t begin = platform_ticks_ns();
  for (;;) {
    const uint64_t start = platform_ticks_ns();
    // Frames go on until a second and a half after the last resize.
    if (start - begin > 10000000000ull) break;
    if (start - begin > 2500000000ull && last_resize && start - last_resize > 1500000000ull) break;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_RESIZED) last_resize = platform_ticks_ns();
      settings_handle_window_event(s_, e);
    }
    settings_pace_frame(s_, start, false, false);
    char buf[4096];
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        const inotify_event* ev = reinterpret_cast<const inotify_event*>(p);
        if (ev->len && std::string(ev->name) == "top_level_game_settings.lisp") {
          ++saves;
          saved_at = platform_ticks_ns();
        }
        p += sizeof(inotify_event) + ev->len;
      }
    }
  }
  close(watch);
  EXPECT_EQ(saves, 1);
  ASSERT_NE(last_resize, 0u);
  const double delay = static_cast<double>(saved_at - last_resize) * 1e-9;
  EXPECT_GE(delay, 0.5);
  EXPECT_LT(delay, 0.75);
  const std::pair<int, int> size = x_size();
  EXPECT_GT(size.first, 800);
  EXPECT_EQ(std::make_pair(s_.window_width, s_.window_height), size);
  const std::string text = std::to_string(size.first) + "x" + std::to_string(size.second);
  EXPECT_NE(read(kTopFileForTest).find("(key \"kestrelgrind.video.window_size\" \"" + text + "\")"), std::string::npos);
}

TEST_F(WindowEvents, LosingFocusMutesOnlyWithMuteUnfocused) {
  s_.music = 80;
  s_.effects = 60;
  SDL_Window* other = SDL_CreateWindow("other window", 1000, 100, 200, 200, SDL_WINDOW_SHOWN);
  ASSERT_NE(other, nullptr);
  settle();
  const std::string other_id = fixtures::command_output("xdotool search --sync --name '^other window$' | head -1");
  sh("xdotool windowfocus --sync " + id_);
  settle();
  ASSERT_TRUE(s_.focused);
  posted_masters(false);

  for (bool mute : {true, false}) {
    SCOPED_TRACE(mute);
    s_.mute_unfocused = mute;
    sh("xdotool windowfocus --sync " + other_id);
    settle();
    EXPECT_FALSE(s_.focused);
    sh("xdotool windowfocus --sync " + id_);
    settle();
    EXPECT_TRUE(s_.focused);
    EXPECT_EQ(posted_masters(), (std::vector<float>{mute ? 0.0f : 1.0f, 1.0f}));
  }
  SDL_DestroyWindow(other);
}

}  // namespace
