#include "src/story/talk_tool.h"

#include <cstdio>

#include "src/app/options.h"

int talk_run_tool(const Options& options) {
  std::fprintf(stderr, "talk: %s: the talk tool is not available yet\n", options.talk.c_str());
  return 1;
}
