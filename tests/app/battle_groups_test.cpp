// The renderer's upload group around fight starts, on a real renderer under
// Xvfb: a start that fails leaves group 0 selected, so a texture the front
// end uploads after it is not released by the next fight's end.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/message_box.h"
#include "src/app/run_game.h"
#include "tests/app/run_harness.h"

namespace battle_groups_test {

struct BattleGroups : ::testing::Test, run_harness::FightFolderRun {
  SDL_Window* window = nullptr;
  BattleGroups() : FightFolderRun("battle_groups_test_data") {}

  void SetUp() override {
    platform_set_error_box_enabled(false);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("battle groups", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    renderer.video.vsync = false;
    std::string error;
    ASSERT_TRUE(renderer.start(window, &error)) << error;
    open_folder("battle_groups_test_");
  }
  void TearDown() override {
    close_folder();
    renderer.stop();
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  int32_t upload_block() {
    const uint8_t bc1[8] = {0xff, 0xff, 0, 0, 0, 0, 0, 0};
    return renderer.upload_bc_texture(0, 4, 4, 1, bc1, sizeof bc1);
  }
};

TEST_F(BattleGroups, AFailedStartLeavesGroupZero) {
  std::string error;
  state.world.story.area_selected = 6;  // a stage without entry points
  EXPECT_FALSE(battle_run_start(ctx.battle, state, ctx.front_end, ctx.ui, renderer, packs, nullptr, error));
  const int before = render_memory_stats(renderer).live_textures;
  ASSERT_GE(upload_block(), 0);
  state.world.story.area_selected = 0;
  ASSERT_TRUE(battle_run_start(ctx.battle, state, ctx.front_end, ctx.ui, renderer, packs, nullptr, error)) << error;
  battle_run_end(ctx.battle, state, nullptr);
  EXPECT_EQ(render_memory_stats(renderer).live_textures, before + 1);
  // What a start uploads in between is the fight's and goes with it.
  renderer.set_upload_group(1);
  ASSERT_GE(upload_block(), 0);
  renderer.set_upload_group(0);
  ASSERT_TRUE(battle_run_start(ctx.battle, state, ctx.front_end, ctx.ui, renderer, packs, nullptr, error)) << error;
  battle_run_end(ctx.battle, state, nullptr);
  EXPECT_EQ(render_memory_stats(renderer).live_textures, before + 1);
}

}  // namespace battle_groups_test
