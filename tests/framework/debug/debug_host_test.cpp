// The Dear ImGui host on the framework's own window (X server, SDL's
// software renderer): event forwarding and the hot keys, the present step
// drawing nothing of ImGui while the overlay is off, and the layout editor's
// overlay against the same rectangles drawn by ImageMagick.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/core/paths.h"
#include "framework/debug/debug.h"
#include "framework/layouts/layout_editor.h"
#include "framework/lumek/framework.h"
#include "framework/lumek/menu_input.h"

namespace lumek {
namespace {

namespace fs = std::filesystem;

class DebugHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = fs::temp_directory_path() / ("lumek_debug_host_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "assets" / "fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", root / "assets" / "fonts" / "ui.ttf");
    FrameworkConfig config;
    config.assets_root = (root / "assets").string();
    config.data_root = (root / "data").string();
    lumek_resolve_roots(config);
    lumek_ensure_folders();
  }
  static void TearDownTestSuite() { fs::remove_all(root); }
  void SetUp() override {
    ctx.config.apply_window_mode = 0;
    ASSERT_TRUE(lumek_start_video(ctx));
    ASSERT_TRUE(lumek_set_window_size(ctx, 1280, 720));
    ASSERT_TRUE(lumek_set_render_size(ctx, 640, 480));
    menu_debug_reset();
  }
  void TearDown() override {
    debug_ui_shutdown();
    lumek_stop_video(ctx);
    SDL_Quit();
  }
  void key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    menu_handle_event(ctx, e);
  }
  // A frame in which the key goes down, then one in which it comes up.
  void tap(SDL_Scancode code) {
    key(code, true);
    debug_ui_new_frame();
    menu_debug_hotkeys(0.016f);
    menu_imgui_render();
    key(code, false);
    debug_ui_new_frame();
    menu_debug_hotkeys(0.016f);
    menu_imgui_render();
  }
  static fs::path root;
  FrameworkContext ctx;
};
fs::path DebugHost::root;

TEST_F(DebugHost, DownUntilInitThenKeysReachTheHotkeys) {
  EXPECT_FALSE(debug_ui_active());
  EXPECT_FALSE(menu_imgui_wants_keyboard());
  key(SDL_SCANCODE_F10, true);  // forwarded nowhere
  menu_debug_hotkeys(0.016f);
  EXPECT_FALSE(menu_debug_state().debug_on);
  key(SDL_SCANCODE_F10, false);

  ASSERT_TRUE(debug_ui_init(ctx.video->window, ctx.video->renderer));
  EXPECT_TRUE(debug_ui_init(ctx.video->window, ctx.video->renderer));  // already up
  EXPECT_TRUE(debug_ui_active());
  DebugBarState& s = menu_debug_state();
  tap(SDL_SCANCODE_F2);  // before F10: nothing
  EXPECT_FALSE(s.binds_open);
  tap(SDL_SCANCODE_F10);
  EXPECT_TRUE(s.debug_on);
  tap(SDL_SCANCODE_F2);
  tap(SDL_SCANCODE_F4);
  tap(SDL_SCANCODE_F9);
  EXPECT_TRUE(s.binds_open);
  EXPECT_TRUE(s.video_open);
  EXPECT_FALSE(s.layouts_open);
  EXPECT_FALSE(s.bar_shown);
  static bool drawn = false;
  menu_register_debug_window("Extra", SDL_SCANCODE_F6, "F6", [](bool* open) { drawn = *open; });
  menu_register_debug_window("", 0, "", [](bool*) {});  // no name: ignored
  menu_register_debug_window("No draw", 0, "", nullptr);
  ASSERT_EQ(s.debug_windows.size(), 1u);
  tap(SDL_SCANCODE_F6);
  EXPECT_TRUE(s.debug_windows[0].open);
  debug_ui_new_frame();
  menu_draw_debug_bar(ctx);
  menu_imgui_render();
  EXPECT_TRUE(drawn);
  tap(SDL_SCANCODE_F10);
  EXPECT_FALSE(s.debug_on);
  debug_ui_shutdown();
  EXPECT_FALSE(debug_ui_active());
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

// A key pressed and released between two frames is seen down for one frame,
// with the modifiers it was pressed with; before, it was lost.
TEST_F(DebugHost, ATapWithinOneFrameCountsOnce) {
  ASSERT_TRUE(debug_ui_init(ctx.video->window, ctx.video->renderer));
  debug_ui_new_frame();
  menu_imgui_render();
  key(SDL_SCANCODE_F10, true);
  key(SDL_SCANCODE_F10, false);
  debug_ui_new_frame();
  menu_debug_hotkeys(0.016f);
  EXPECT_TRUE(menu_debug_state().debug_on);
  menu_imgui_render();
  debug_ui_new_frame();
  menu_debug_hotkeys(0.016f);
  EXPECT_TRUE(menu_debug_state().debug_on);  // once, not again
  menu_imgui_render();
  // Ctrl and L down and up in one batch: Ctrl+L is whole in the frame.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_L;
  e.key.keysym.mod = KMOD_LCTRL;
  menu_handle_event(ctx, e);
  e.type = SDL_KEYUP;
  menu_handle_event(ctx, e);
  debug_ui_new_frame();
  EXPECT_TRUE(ImGui::IsKeyPressed(SDL_SCANCODE_L, false));
  EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
  menu_imgui_render();
  debug_ui_new_frame();
  EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_L]);
  menu_imgui_render();
}

// The overlay's textures belong to the renderer: the video stopping takes the
// overlay down before the renderer goes.
TEST_F(DebugHost, StoppingTheVideoTakesTheOverlayDown) {
  ASSERT_TRUE(debug_ui_init(ctx.video->window, ctx.video->renderer));
  debug_ui_new_frame();
  menu_imgui_render();
  lumek_stop_video(ctx);
  EXPECT_FALSE(debug_ui_active());
  debug_ui_new_frame();  // nothing while down
  menu_imgui_render();
}

// With the overlay off the present step hands ImGui's back end nothing.
TEST_F(DebugHost, RenderFrameDrawsNoImGuiWhileOff) {
  ASSERT_TRUE(debug_ui_init(ctx.video->window, ctx.video->renderer));
  debug_ui_new_frame();
  lumek_render_frame(ctx);
  ASSERT_NE(ImGui::GetDrawData(), nullptr);
  EXPECT_EQ(ImGui::GetDrawData()->CmdListsCount, 0);
  EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, 0);
  menu_debug_state().debug_on = true;
  for (int i = 0; i < 2; ++i) {  // an auto-sized window shows from its second frame
    debug_ui_new_frame();
    lumek_render_frame(ctx);
  }
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);  // the bar
}

// ---- the overlay against ImageMagick's drawing ----

struct Box {
  int x, y, w, h;
};

std::string rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  char text[64];
  std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.6f)", r, g, b, a / 255.0);
  return text;
}

// Corners inclusive.
std::string fill(const Box& b, const std::string& colour) {
  return " -fill '" + colour + "' -draw 'rectangle " + std::to_string(b.x) + "," + std::to_string(b.y) + " " +
         std::to_string(b.x + b.w - 1) + "," + std::to_string(b.y + b.h - 1) + "'";
}

// One-pixel edges, each pixel once.
std::string outline(const Box& b, const std::string& colour) {
  return fill({b.x, b.y, b.w, 1}, colour) + fill({b.x, b.y + b.h - 1, b.w, 1}, colour) +
         fill({b.x, b.y + 1, 1, b.h - 2}, colour) + fill({b.x + b.w - 1, b.y + 1, 1, b.h - 2}, colour);
}

std::string outlined(const Box& b, const std::string& in, const std::string& edge) {
  return fill(b, in) + outline(b, edge);
}

TEST_F(DebugHost, EditorOverlayMatchesImageMagick) {
  UiLayout l = lumek_make_layout(7, "L", 640, 480);
  // Fractions exact in binary: whole pixels over the 960 x 720 view at (160, 0).
  l.objects = {{1, "a", 0.125f, 0.25f, 0.375f, 0.25f}, {2, "b", 0.5625f, 0.5625f, 0.3125f, 0.375f}};
  ctx.ui_layouts = {l};
  ctx.layout_editor.active = true;
  ctx.layout_editor.state.grid = 0.5f;
  layout_editor_select_only(ctx, 1);

  SDL_Renderer* r = ctx.video->renderer;
  SDL_SetRenderTarget(r, ctx.video->render_target);
  SDL_SetRenderDrawColor(r, 30, 30, 45, 255);
  SDL_RenderClear(r);
  ASSERT_TRUE(lumek_present_render_target(ctx));
  const float* v = ctx.video->presented_rect;
  ASSERT_EQ(v[0], 160);
  ASSERT_EQ(v[2], 960);
  layout_draw_editor_overlay(ctx, r, 960, 720, 160, 0);
  EXPECT_EQ(layout_editor_view(ctx), (LayoutRect{160, 0, 960, 720}));

  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 24, SDL_PIXELFORMAT_RGB24);
  ASSERT_NE(shot, nullptr);
  ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB24, shot->pixels, shot->pitch), 0);
  // Outside the suite's folder: the pictures stay for a look when it fails.
  const fs::path dir = fs::temp_directory_path() / ("lumek_debug_overlay_" + std::to_string(getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(SDL_SaveBMP(shot, (dir / "capture.bmp").c_str()), 0);
  SDL_FreeSurface(shot);

  std::string draw = "convert -size 1280x720 xc:'rgb(5,5,10)' +antialias" + fill({160, 0, 960, 720}, "rgb(30,30,45)");
  // Grid at 0.5: lines at 0, 0.5 and 1 of the view each way, the far ones
  // on its last pixel row and column plus one (off the window at the bottom).
  const std::string line = rgba(40, 40, 50, 120);
  for (int x : {160, 640, 1120}) draw += fill({x, 0, 1, 720}, line);
  for (int y : {0, 360}) draw += fill({160, y, 961, 1}, line);
  draw += outlined({280, 180, 360, 180}, rgba(60, 170, 255, 40), rgba(60, 170, 255, 200));
  const Box b{700, 405, 300, 270};
  draw += outlined(b, rgba(120, 210, 120, 70), rgba(140, 240, 140, 230));
  const std::string hf = rgba(110, 170, 255, 140), ho = rgba(40, 120, 230, 220);
  for (const LayoutDrawHandle& h : layout_handle_rects({700, 405, 300, 270}))
    draw += outlined({int(h.rect.x), int(h.rect.y), int(h.rect.w), int(h.rect.h)}, hf, ho);
  draw += " -alpha off '" + (dir / "expected.png").string() + "'";
  ASSERT_EQ(std::system(draw.c_str()), 0) << draw;

  // Text is the font's: both pictures get the same blocks over it (the
  // fractions of b run past its right edge).
  std::string mask;
  for (const LayoutGridLabel& g : layout_grid_geometry(0.5f, 160, 0, 960, 720).labels)
    mask += fill({g.x, g.y, 64, 28}, "rgb(255,0,255)");
  mask += fill({286, 186, 340, 48}, "rgb(255,0,255)") + fill({706, 411, 330, 48}, "rgb(255,0,255)");
  for (const char* name : {"capture.bmp", "expected.png"}) {
    const std::string cmd = "convert '" + (dir / name).string() + "' +antialias" + mask + " -alpha off '" +
                            (dir / (std::string("masked_") + name + ".png")).string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  const std::string cmp = "compare -metric AE -fuzz 1% '" + (dir / "masked_capture.bmp.png").string() + "' '" +
                          (dir / "masked_expected.png.png").string() + "' '" + (dir / "diff.png").string() + "' 2>'" +
                          (dir / "ae.txt").string() + "'";
  std::system(cmp.c_str());
  std::ifstream ae(dir / "ae.txt");
  std::string count;
  ae >> count;
  EXPECT_EQ(count, "0") << "pixels differing; pictures in " << dir;
  if (count == "0") fs::remove_all(dir);
}

// A view without width draws the objects (zero-sized) and no grid.
TEST_F(DebugHost, OverlayWithoutWidthDrawsNoGrid) {
  UiLayout l = lumek_make_layout(7, "L", 640, 480);
  l.objects = {{1, "", 0.0f, 0.0f, 0.5f, 0.5f}};
  ctx.ui_layouts = {l};
  ctx.layout_editor.active = true;
  SDL_Renderer* r = ctx.video->renderer;
  SDL_SetRenderTarget(r, nullptr);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  layout_draw_editor_overlay(ctx, r, 0, 100, 10, 10);
  // The object's outline still lands on its corner.
  uint8_t p[4] = {};
  const SDL_Rect corner{10, 10, 1, 1};
  ASSERT_EQ(SDL_RenderReadPixels(r, &corner, SDL_PIXELFORMAT_ABGR8888, p, 4), 0);
  EXPECT_GT(p[0] + p[1] + p[2], 0);
  EXPECT_EQ(layout_editor_view(ctx), (LayoutRect{10, 10, 0, 100}));
  // Off or without layouts nothing happens, the view included.
  ctx.layout_editor.active = false;
  layout_draw_editor_overlay(ctx, r, 50, 50, 1, 1);
  EXPECT_EQ(layout_editor_view(ctx), (LayoutRect{10, 10, 0, 100}));
}

}  // namespace
}  // namespace lumek
