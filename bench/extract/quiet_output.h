// Standard output and error sent to /dev/null for a scope: the extract
// families print their summary lines each run, and a benchmark's own output
// stays readable without them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

struct QuietOutput {
  int saved_out = dup(1), saved_err = dup(2);
  QuietOutput() {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  ~QuietOutput() {
    std::fflush(stdout);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
  }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;
};
