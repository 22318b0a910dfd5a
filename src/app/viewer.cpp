// Least form of the developer viewer: one clear line and a failing exit code,
// so a viewer command line never quietly runs something else.
#include "src/app/viewer.h"

#include <cstdio>

int run_viewer(State&, SDL_Window*, Renderer&, PackLibrary&, Audio*, lumek::Framework&, GameInput&, InstallSettings&) {
  std::fprintf(stderr, "viewer: the developer viewer is not available yet\n");
  return kViewerUnavailableExit;
}
