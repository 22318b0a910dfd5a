// Duskmantle's composition root: builds every long-lived object of a run,
// starts the services in order, hands them to the run function and tears
// them down again in reverse.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/lumek/framework.h"
#include "platform/app.h"
#include "platform/fs.h"
#include "platform/stack.h"
#include "src/app/build_info.h"
#include "src/app/options.h"
#include "src/app/run_game.h"
#include "src/app/run_log.h"
#include "src/app/state.h"
#include "src/app/user_folder.h"
#include "src/app/viewer.h"
#include "src/audio/audio.h"
#include "src/import/setup.h"
#include "src/input/input.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/reports/reports.h"
#include "src/settings/settings.h"
#include "src/story/talk_tool.h"
#include "src/ui/ui.h"

namespace {

std::string framework_root() {
  if (const char* root = std::getenv("KESTRELGRIND_LUMEK_ROOT")) return root;
  const std::string pref = app_user_folder();
  return pref.empty() ? std::string() : pref + "lumek";
}

// Everything of a run, in a frame of its own so that the stack reserve is in
// place before the State's frame is laid out.
[[gnu::noinline]] int run_program(int argc, char** argv) {
  State state;
  if (!parse_options(argc, argv, state.options)) return 2;
  const Options& options = state.options;
  if (!options.talk.empty()) return talk_run_tool(options);

  platform_set_app_metadata("Duskmantle", app_build_info().version, "org.duskmantle.Duskmantle");
  open_run_log(argc, argv, 10);
  SDL_Log("%s", app_build_banner().c_str());

  // SDL_Init comes before the report session's threads: with no session bus
  // set it forks D-Bus's autolaunch, whose child allocates before its exec;
  // an allocator lock that one of those threads held at the fork (ASan's
  // allocator does not guard fork) never frees in the child, and SDL_Init
  // waits on the child for ever.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    // The run log stays as it is until the process ends.
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  report_startup(options.frames > 0);
  input_attach_virtual_pads();
  if (!render_probe_vulkan_loader()) {
    report_queue("renderer", "no Vulkan loader", {}, {});
    report_shutdown();
    close_run_log();
    SDL_Quit();
    return 1;
  }
  if (!setup_has_game_data(options) && setup_run_window(options) != 0) {
    report_shutdown();
    close_run_log();
    SDL_Quit();
    return 0;
  }

  // SDL2 gives a window a Vulkan surface only when it is asked for at creation.
  SDL_Window* window = SDL_CreateWindow("Duskmantle", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, options.width,
                                        options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN);
  if (!window) {
    std::string why = SDL_GetError();
    std::fprintf(stderr, "window: %s\n", why.c_str());
    report_queue("startup", "window: " + why, {}, {});
    report_shutdown();
    SDL_Quit();
    return 1;
  }
  Renderer renderer;
  PackLibrary packs;
  std::string error;
  bool ok = renderer.start(window, &error);
  report_set_gpu(renderer.gpu_description);
  bool packs_ok = ok && packs.open(options.data_dir, options.cooked_dir, error);
  if (!ok || !packs_ok) {
    platform_report("start: " + error);
    report_queue(ok ? "startup" : "renderer", "start: " + error, {}, {});
    report_shutdown();
    renderer.stop();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  packs.log_data_hash();

  AudioStartOptions audio_options;
  audio_options.open_device = 1;
  audio_options.start_reader = 1;
  AudioPtr audio = audio_start(options.data_dir, &audio_options);

  lumek::Framework framework;
  lumek::lumek_create(framework);
  lumek::FrameworkConfig config;
  config.app_name = "Duskmantle";
  config.window_width = 1280;
  config.window_height = 720;
  config.render_width = 1280;
  config.render_height = 720;
  config.utility_window = 0;
  config.always_on_top = 0;
  config.resizable = 1;
  config.apply_window_mode = 1;
  config.fps_overlay = 1;
  config.project_root = framework_root();
  // The build puts the UI font beside the program, never into the sources.
  ui_base_path(&config.assets_root, "assets");
  framework.start(config);
  input_register_game_input(framework);
  if (options.dialogue >= 0) input_set_story_skips(framework, options.dialogue == 1);

  GameInput input;
  input_load_pad_calibration(input.calibration, framework);
  state.seats.init();

  InstallSettings settings;
  settings.framework = &framework;
  settings.window = window;
  settings.renderer = &renderer;
  settings.audio = audio.get();
  settings.calibration = &input.calibration;
  // The created size stands in for a window size the player never chose.
  SDL_GetWindowSize(window, &settings.start_width, &settings.start_height);
  settings.focused = true;
  settings_read_install(settings);
  settings_apply_install(settings, true);

  int result = options.viewer && options.vs <= 0
                   ? run_viewer(state, window, renderer, packs, audio.get(), framework, input, settings)
                   : run_game(state, window, renderer, packs, audio.get(), framework, input, settings);

  framework.shutdown();
  audio.reset();
  renderer.stop();
  SDL_DestroyWindow(window);
  report_shutdown();
  close_run_log();
  SDL_Quit();
  lumek::lumek_destroy(framework);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // The State and the run functions' records live on this thread's stack.
  platform_reserve_main_stack(8 * 1024 * 1024);
  return run_program(argc, argv);
}
