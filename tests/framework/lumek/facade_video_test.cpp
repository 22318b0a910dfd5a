/*
 * Checks what a host program that owns its SDL window can read back from the framework. Before a
 * window is attached, video_info() is empty, while the frame cap still comes from the settings.
 * Once attached, video_info() reads the current window size and, while matching is on, also brings
 * the render target and the render resolution setting into line. The window and renderer are
 * created before the framework and destroyed after it.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/lumek/framework.h"

namespace lumek {
namespace {

void expect_empty(const VideoInfo& info) {
  EXPECT_FALSE(info.valid);
  EXPECT_EQ(info.window, nullptr);
  EXPECT_EQ(info.renderer, nullptr);
  EXPECT_EQ(info.render_target, nullptr);
  EXPECT_EQ(info.window_width, 0);
  EXPECT_EQ(info.window_height, 0);
  EXPECT_EQ(info.render_width, 0);
  EXPECT_EQ(info.render_height, 0);
}

TEST(FacadeVideo, NoVideo) {
  Framework none;  // no context at all
  expect_empty(none.video_info());
  EXPECT_EQ(none.frame_cap(), 0);
  // Without a context there is nothing to attach to, so the call has to return false.
  EXPECT_FALSE(none.attach_video(nullptr, nullptr, 10, 10));

  Framework fw;
  lumek_create(fw);
  expect_empty(fw.video_info());
  EXPECT_EQ(fw.context().video, nullptr);
  // The cap is cut down to a whole number, not rounded: 59.9 gives 59.
  lumek_settings_set_float(fw.context().top_level_settings, "lumek.video.frame_cap", 59.9f);
  EXPECT_EQ(fw.frame_cap(), 59);
}

TEST(FacadeVideo, InfoReadsWindowAndMatchesRender) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* w = SDL_CreateWindow("host", 0, 0, 300, 200, SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_NE(r, nullptr) << SDL_GetError();
  {
    // The inner scope ends the framework's life while the window and renderer still exist, so the
    // check after it can tell whether they survived.
    Framework fw;
    lumek_create(fw);
    FrameworkContext& ctx = fw.context();
    ctx.config.apply_window_mode = 0;
    SettingsMap& s = ctx.top_level_settings;
    lumek_settings_set_string(s, "lumek.video.window_resolution", "300x200");
    // A missing renderer is refused, and the failed attempt must not block the full attach that
    // follows.
    EXPECT_FALSE(fw.attach_video(w, nullptr, 64, 48));
    ASSERT_TRUE(fw.attach_video(w, r, 64, 48));

    // The host resizes its window behind the framework's back.
    SDL_SetWindowSize(w, 400, 250);
    VideoInfo info = fw.video_info();
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.window, w);
    EXPECT_EQ(info.renderer, r);
    EXPECT_EQ(std::make_pair(info.window_width, info.window_height), std::make_pair(400, 250));
    EXPECT_EQ(std::make_pair(info.render_width, info.render_height), std::make_pair(400, 250));
    ASSERT_NE(info.render_target, nullptr);
    EXPECT_EQ(info.render_target, ctx.video->render_target);
    int tw = 0, th = 0;
    // Asks the texture itself, because the reported render size could change without the texture
    // being made anew.
    SDL_QueryTexture(info.render_target, nullptr, nullptr, &tw, &th);
    EXPECT_EQ(std::make_pair(tw, th), std::make_pair(400, 250));
    // Width fills the low 32 bits and height the high 32. The ull suffix matters, since shifting a
    // 32-bit value by 32 is undefined.
    EXPECT_EQ(lumek_window_size(ctx), 400u | (250ull << 32));
    EXPECT_EQ(lumek_settings_get_string(s, "lumek.video.render_resolution", ""), "400x250");

    // Matching off: the window size is still read, the render size stays.
    lumek_settings_set_int(s, "lumek.video.match_render_to_window", 0);
    SDL_SetWindowSize(w, 320, 240);
    info = fw.video_info();
    EXPECT_EQ(std::make_pair(info.window_width, info.window_height), std::make_pair(320, 240));
    EXPECT_EQ(std::make_pair(info.render_width, info.render_height), std::make_pair(400, 250));
    EXPECT_EQ(info.render_target, ctx.video->render_target);

    // The setting may also be stored as text; "144" reads back as the number 144.
    lumek_settings_set_string(s, "lumek.video.frame_cap", "144");
    EXPECT_EQ(fw.frame_cap(), 144);
  }
  // The handle's shutdown leaves the host's window and renderer alone.
  EXPECT_EQ(SDL_RenderClear(r), 0);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
}

}  // namespace
}  // namespace lumek
