// Frames per second on the software device at 1280 x 960 with 2,000 sprites
// and 500 draw items, the CPU time of recording alone, and an empty frame.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "src/app/perf.h"
#include "src/render/mat4.h"
#include "src/render/render.h"

namespace {

struct Scene {
  SDL_Window* window = nullptr;
  Renderer r;
  bool ok = false;
  std::vector<int32_t> meshes;

  Scene() {
    platform_set_error_box_enabled(false);
    unsetenv("KESTRELGRIND_VK_VALIDATION");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    window = SDL_CreateWindow("render bench", 0, 0, 1280, 960, SDL_WINDOW_VULKAN);
    if (!window) return;
    VideoSettings v;
    v.vsync = false;
    r.video = v;
    std::string err;
    ok = r.start(window, &err);
    if (!ok) return;
    // Small quads spread over clip space, 36-byte vertices with 16-bit indices.
    for (int m = 0; m < 50; ++m) {
      float x = -1.0f + 0.04f * m, y = -0.5f;
      float pos[4][2] = {{x, y + 0.03f}, {x + 0.03f, y + 0.03f}, {x + 0.03f, y}, {x, y}};
      std::vector<uint8_t> vb(4 * 36, 0);
      for (int i = 0; i < 4; ++i) {
        float v3[3] = {pos[i][0], pos[i][1], 0.5f};
        std::memcpy(&vb[36 * i], v3, 12);
        uint8_t c[4] = {uint8_t(40 * m), 200, 100, 255};
        std::memcpy(&vb[36 * i + 24], c, 4);
      }
      const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
      std::vector<uint8_t> ib(reinterpret_cast<const uint8_t*>(idx), reinterpret_cast<const uint8_t*>(idx) + 12);
      meshes.push_back(r.upload_mesh(vb, ib));
    }
  }
  ~Scene() {
    r.stop();
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

// Made on first use and ended before the display it draws on.
std::unique_ptr<Scene>& scene_slot() {
  static std::unique_ptr<Scene> s;
  return s;
}
Scene& scene() {
  if (!scene_slot()) scene_slot() = std::make_unique<Scene>();
  return *scene_slot();
}
void scene_stop() { scene_slot().reset(); }

void fill(FrameArena* a, std::vector<SpriteQuad>* quads, const std::vector<int32_t>& meshes) {
  a->clear();
  float block[72] = {};
  Mat4 id;
  mat4_identity(&id);
  for (int k = 0; k < 3; ++k) std::memcpy(block + 16 * k, id.m, 64);
  for (int i = 0; i < 500; ++i) {
    DrawItem it;
    it.program = DrawProgram::mesh;
    it.mesh = meshes[static_cast<size_t>(i) % meshes.size()];
    it.count = 6;
    it.depth_test = 1;
    it.depth_write = 1;
    it.push_constants[2] = 0xFFFFFFFFu;
    block[12] = 0.001f * i;  // a different world translation per item
    it.data_offset = a->push(block, sizeof block);
    it.data_size = sizeof block;
    a->items.push_back(it);
  }
  quads->clear();
  for (int i = 0; i < 2000; ++i) {
    SpriteQuad q;
    q.position[0] = static_cast<float>((i * 37) % 600);
    q.position[1] = static_cast<float>((i * 53) % 440);
    q.size[0] = 24;
    q.size[1] = 16;
    q.colour = 0xC0000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    q.layer = (i % 3 == 0) ? 4096u : (i % 3 == 1 ? 100u : 2u);
    q.order = i % 7;
    quads->push_back(q);
  }
}

// Times whole frames and reports the frame rate and the mean recording time.
// With quads, the sprites are handed over again before each frame, as a game
// does every frame.
void time_frames(benchmark::State& state, Scene& s, const FrameParams& p, const FrameArena& a,
                 const std::vector<SpriteQuad>* quads) {
  uint64_t record_ns = 0;
  for (auto _ : state) {
    if (quads) s.r.set_sprites(*quads, {});
    uint64_t before = run_perf_counters().slots[9];
    if (!s.r.draw_frame(p, a, "")) state.SkipWithError(SDL_GetError());
    record_ns += run_perf_counters().slots[9] - before;
    run_perf_frame_end(run_perf_now());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["record_ms"] = static_cast<double>(record_ns) * 1e-6 / static_cast<double>(state.iterations());
}

void BM_FullFrame(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ok) {
    state.SkipWithError("no Vulkan window");
    return;
  }
  FrameParams p;
  FrameArena a;
  std::vector<SpriteQuad> quads;
  fill(&a, &quads, s.meshes);
  s.r.set_sprites(quads, {});
  s.r.draw_frame(p, a, "");  // pipelines and texture sets are made on first use
  time_frames(state, s, p, a, &quads);
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptyFrame(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ok) {
    state.SkipWithError("no Vulkan window");
    return;
  }
  FrameParams p;
  FrameArena a;
  s.r.set_sprites({}, {});
  time_frames(state, s, p, a, nullptr);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Starts Xvfb on a free display for this run and points DISPLAY at it;
// returns its pid, or -1. Mesa's software swapchain presents each frame as
// one 4.9 MB PutImage. Xvfb grows its request buffer to that size for the
// request and shrinks it back after; glibc keeps a block that large mapped
// and resizes it with mremap, so each frame lands in pages handed back the
// frame before and faulted in anew, which costs the server most of a frame
// on a paravirtualised host: a cost of the stand-in display, not of
// presenting. With large blocks on its heap and the heap left untrimmed the
// server keeps those pages, and the request is still read through the
// socket and copied into the screen.
pid_t start_xvfb() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // no server left behind by a run that crashes
    setenv("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456", 1);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  char c;
  while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (pid <= 0 || number.empty()) {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    return -1;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  // The software device needs an X display; without one, start Xvfb.
  pid_t xvfb = -1;
  if (!std::getenv("DISPLAY")) {
    xvfb = start_xvfb();
    if (xvfb < 0) std::fprintf(stderr, "render_bench: could not start Xvfb\n");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  scene_stop();
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return 0;
}
