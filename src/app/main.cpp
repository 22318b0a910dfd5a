// Duskmantle's composition root. The services it starts grow here; for now it
// takes its command line, opens the run log and names its build.
#include <SDL.h>

#include "platform/app.h"
#include "src/app/build_info.h"
#include "src/app/options.h"
#include "src/app/run_log.h"

int main(int argc, char** argv) {
  static Options options;
  if (!parse_options(argc, argv, options)) return 2;
  platform_set_app_metadata("Duskmantle", app_build_info().version, "org.duskmantle.Duskmantle");
  open_run_log(argc, argv, 10);
  SDL_Log("%s", app_build_banner().c_str());
  SDL_Log("start: the game's services are not built yet; nothing to run");
  close_run_log();
  SDL_Quit();
  return 0;
}
