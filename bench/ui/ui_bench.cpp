// The frame submit of the UI kit (texture table refill, screen choice,
// anchors and order) at 1920 x 1080 with 64 textures and a 20-rule screen,
// against Dear ImGui's ImDrawList adding the same textured quads. The ratio
// counter is submit time over ImDrawList time for the same sprites; the
// empty submit is the table reset alone.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "src/ui/ui_kit.h"

namespace {

constexpr int kTextures = 64;

const char* kScreen =
    "(group hud (region 0 0 160 480 left) (region 480 0 640 480 right)"
    "  (ticker-end 0 0 320 480 left) (ticker-end 320 0 640 480 right))"
    "(screen bench (states 1) (use hud)"
    "  (sprite 0 extend mirror 16) (sprite 1 blur 12 0.5) (sprite 2 free) (sprite 3 free)"
    "  (sprite 4 (in 0 0 320 480) left) (sprite 5 (in 320 0 640 480) right)"
    "  (size 640 32 extend clamp) (size 64 64 free) (size 32 32 (in 0 0 100 100) left)"
    "  (slots 40 47 right) (slots 48 55 left) (slots 56 63 free)"
    "  (region 0 0 100 100 left) (region 540 0 640 100 right) (region 0 380 100 480 left)"
    "  (region 540 380 640 480 right))";

struct Scene {
  Renderer renderer;
  Ui ui;
  explicit Scene(int sprites) {
    renderer.target_width = 1920;
    renderer.target_height = 1080;
    ui.renderer = &renderer;
    ui.data_folder = "/data";
    std::string error;
    load_anchors_text(ui.anchor_screens, kScreen, "bench", error);
    ui.state = 1;
    for (int i = 0; i < kTextures; ++i) {
      std::string name = "tex/" + std::to_string(i) + ".png";
      ui.sprite_files[i] = ui.data_folder + "/" + name;
      ui.texture_cache[name] = TextureRef{i + 1, 64, 64};
    }
    // The image table reaches 0x10000 + 3708 as in the game's frames.
    ui.image_files.resize(3709);
    ui.image_files[3708] = "ui/images/veil.png";
    ui.texture_cache["ui/images/veil.png"] = TextureRef{100, 8, 8};
    SpriteQuad veil;
    veil.texture_ref = 0x10000 + 3708;
    ui.sprites.push_back(veil);
    ui_submit_frame(ui);
    ui.sprites.clear();
    uint32_t seed = 12345;
    for (int i = 0; i < sprites; ++i) {
      seed = seed * 1664525u + 1013904223u;
      SpriteDraw d;
      d.sprite = static_cast<int32_t>(seed >> 8) % kTextures;
      d.src[2] = d.src[3] = 32;
      d.src_size[0] = d.src_size[1] = 64;
      d.pos[0] = static_cast<float>((seed >> 4) % 600);
      d.pos[1] = static_cast<float>((seed >> 14) % 440);
      ui_submit_sprite(ui, d);
    }
  }
};

// The same quads into an ImDrawList, one texture change per quad as it comes.
struct ImScene {
  ImDrawList list;
  explicit ImScene(ImDrawListSharedData* shared) : list(shared) {}
  void build(const std::vector<SpriteQuad>& quads) {
    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(0, 0), ImVec2(1920, 1080));
    for (const SpriteQuad& q : quads) {
      float x = 240 + q.position[0] * 2.25f, y = q.position[1] * 2.25f;
      list.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(q.texture_ref + 1)), ImVec2(x, y),
                    ImVec2(x + q.size[0] * 2.25f, y + q.size[1] * 2.25f), ImVec2(q.uv0[0] / 64, q.uv0[1] / 64),
                    ImVec2(q.uv1[0] / 64, q.uv1[1] / 64), q.colour);
    }
  }
};

ImDrawListSharedData* shared_data() {
  static ImGuiContext* context = ImGui::CreateContext();
  (void)context;
  return ImGui::GetDrawListSharedData();
}

void BM_UiSubmitFrame(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  ImScene im(shared_data());
  using Clock = std::chrono::steady_clock;
  double ui_ns = 0, im_ns = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ui_submit_frame(scene.ui);
    auto t1 = Clock::now();
    im.build(scene.ui.sprites);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(scene.ui.output.data());
    benchmark::DoNotOptimize(im.list.VtxBuffer.Data);
    ui_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    im_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["imdrawlist_ns"] = benchmark::Counter(im_ns, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = im_ns > 0 ? ui_ns / im_ns : 0;
  state.counters["quads"] = static_cast<double>(scene.ui.output.size());
}
BENCHMARK(BM_UiSubmitFrame)->Arg(1000)->Arg(2000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// No sprites: the texture table reset over its ~70,000 entries and the 64 refills.
void BM_UiSubmitEmptyFrame(benchmark::State& state) {
  Scene scene(0);
  for (auto _ : state) {
    ui_submit_frame(scene.ui);
    benchmark::DoNotOptimize(scene.ui.textures.data());
  }
  state.counters["table"] = static_cast<double>(scene.ui.textures.size());
}
BENCHMARK(BM_UiSubmitEmptyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
