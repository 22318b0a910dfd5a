// A framework started on a fresh temporary data root for one benchmark run,
// shut down and its folder removed at the end of the scope.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"

namespace lumek_bench {

class StartedFramework {
 public:
  explicit StartedFramework(const char* name) {
    root_ = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(root_.data())) {
      root_.clear();
      return;
    }
    lumek::FrameworkConfig config;
    config.data_root = root_;
    lumek::lumek_resolve_roots(config);
    lumek::lumek_create(fw_);
    fw_.start(config);
  }
  ~StartedFramework() {
    if (root_.empty()) return;
    lumek::menu_stack_clear(fw_.context().menu_stack);
    fw_.shutdown();
    lumek::lumek_destroy(fw_);
    std::filesystem::remove_all(root_);
  }
  StartedFramework(const StartedFramework&) = delete;
  StartedFramework& operator=(const StartedFramework&) = delete;
  // False when no temporary folder could be made: nothing was started.
  bool ok() const { return !root_.empty(); }
  lumek::FrameworkContext& context() { return fw_.context(); }

 private:
  std::string root_;
  lumek::Framework fw_;
};

}  // namespace lumek_bench
