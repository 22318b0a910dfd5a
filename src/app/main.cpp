// Duskmantle's composition root. Start-up, the run loop and the services it
// starts grow here; until they exist the program only identifies itself.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") != 0 && std::strcmp(argv[i], "--version") != 0) {
      std::fprintf(stderr, "usage: duskmantle [--help | --version]\n");
      return 2;
    }
  }
  std::printf("duskmantle 0.1.0: the game's start-up is not built yet\n");
  return 0;
}
