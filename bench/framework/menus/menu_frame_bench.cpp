// One menu frame, menu_update and menu_draw_screen, of a 200-item page on
// SDL's software renderer at 1280x720, against Dear ImGui drawing 200
// labelled buttons through its SDL renderer back end in the same run: ours
// and peer in frames a second (goal: ours at least the peer's), and the heap
// allocations of our frames after the first (goal: none).
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"
#include "tests/fixtures/counting_new.h"

namespace {

constexpr int kItems = 200, kW = 1280, kH = 720;
constexpr uint32_t kPage = 0x7e000;
// Both build_bench_page and grid_layout use this id, which ties the page's items to the grid's
// objects.
constexpr int32_t kLayout = 77;

// Menu items hold raw pointers into these strings, so the labels must be in place before the first
// build and stay put while frames run.
std::vector<std::string> g_labels;

void build_bench_page(lumek::MenuBuild& out, lumek::MenuContext&) {
  // The build hands out a pointer to this storage, so it has to outlive the call. Clearing keeps
  // the capacity, so later builds refill it without growing the vector.
  static std::vector<lumek::MenuItem> items;
  items.clear();
  for (int i = 0; i < kItems; ++i) {
    lumek::MenuItem it;
    it.id = static_cast<uint32_t>(i + 1);
    it.kind = static_cast<uint8_t>(lumek::MenuItemKind::button);
    // Slots run from 1 to 200 and must match the object ids that grid_layout adds.
    it.layout_slot = i + 1;
    it.label = g_labels[static_cast<size_t>(i)].c_str();
    // Down follows item order, not the grid: item 1 leads to 2, and item 200 gets 0, which is no
    // item's id.
    it.nav_down = i + 1 < kItems ? it.id + 1 : 0;
    items.push_back(it);
  }
  out.layout_id = kLayout;
  out.items = items.data();
  out.item_count = items.size();
}

// A grid of 10 columns and 20 rows of buttons.
lumek::UiLayout grid_layout() {
  lumek::UiLayout l = lumek::lumek_make_layout(kLayout, "bench", kW, kH);
  // Positions are fractions of the screen. For i = 37, column 7 and row 3 give x 0.705 and y
  // 0.152; the last button ends at 0.995 by 0.997, so more than 200 items would run off the
  // bottom.
  for (int i = 0; i < kItems; ++i)
    lumek::lumek_layout_add_object(l, i + 1, "b", 0.1f * static_cast<float>(i % 10) + 0.005f,
                                   0.05f * static_cast<float>(i / 10) + 0.002f, 0.09f, 0.045f);
  return l;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_MenuFrameVsImGui(benchmark::State& state) {
  std::string root = (std::filesystem::temp_directory_path() / "menu-bench-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so root names the real folder afterwards.
  if (!mkdtemp(root.data())) return state.SkipWithError("no temporary folder");
  lumek::FrameworkConfig config;
  config.data_root = root;
  lumek::lumek_resolve_roots(config);
  for (int i = 0; i < kItems; ++i) g_labels.push_back("Button " + std::to_string(i + 1));

  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (TTF_Init() != 0) return state.SkipWithError("no SDL_ttf");
  TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 20);
  if (!renderer || !font) return state.SkipWithError("no software renderer or font");

  lumek::Framework fw;
  lumek::lumek_create(fw);
  fw.start(config);
  lumek::FrameworkContext& ctx = fw.context();
  ctx.video = std::make_unique<lumek::FrameworkVideo>();
  ctx.video->renderer = renderer;
  ctx.video->font = font;
  ctx.ui_layouts.push_back(grid_layout());
  lumek::MenuPage page;
  page.id = kPage;
  page.build = build_bench_page;
  lumek::menu_register_page(ctx.menu_stack, page);
  fw.push_menu_page(kPage);

  auto ours = [&] {
    fw.update_menus(1.0f / 60.0f, kW, kH);
    fw.draw_menus(renderer, kW, kH);
  };
  ours();  // the first frame sizes the runtime's storage
  // Read after the warm-up frame, so its allocations stay out of the count.
  const long before = fixtures::new_calls();
  long frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ours();
    ++frames;
  }
  const double ours_s = seconds_since(t0);
  // Taken before ImGui is set up, so the peer's allocations are not charged to our frames.
  const long allocations = fixtures::new_calls() - before;

  // The peer: the same number of frames of Dear ImGui's 200 buttons.
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(kW, kH);
  // A null name stops ImGui from loading or saving its settings file.
  io.IniFilename = nullptr;
  ImGui_ImplSDLRenderer_Init(renderer);
  auto peer = [&] {
    // No platform back end is running, so the time step is set by hand, like the display size
    // above.
    io.DeltaTime = 1.0f / 60.0f;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kW, kH));
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
    for (int i = 0; i < kItems; ++i) {
      // Each tenth button starts a new line, giving the same 10 by 20 arrangement as our page.
      if (i % 10 != 0) ImGui::SameLine();
      ImGui::Button(g_labels[static_cast<size_t>(i)].c_str(), ImVec2(120, 30));
    }
    ImGui::End();
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  };
  // The untimed first frame lets the back end create its font texture before the clock starts.
  peer();
  const auto t1 = std::chrono::steady_clock::now();
  for (long k = 0; k < frames; ++k) peer();
  const double peer_s = seconds_since(t1);
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui::DestroyContext();

  state.counters["ours"] = static_cast<double>(frames) / ours_s;
  state.counters["peer"] = static_cast<double>(frames) / peer_s;
  state.counters["allocations"] = static_cast<double>(allocations);

  // This function destroys the renderer and font itself further down, so the video record drops
  // both pointers before it is reset.
  ctx.video->renderer = nullptr;
  ctx.video->font = nullptr;
  ctx.video.reset();
  fw.shutdown();
  lumek::lumek_destroy(fw);
  TTF_CloseFont(font);
  // The renderer draws into the surface, so it goes first.
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace

BENCHMARK(BM_MenuFrameVsImGui)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
