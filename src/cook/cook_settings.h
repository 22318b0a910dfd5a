// What a cook run is given. Built by the caller, read only during the run.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct CookSettings {
  std::string data_dir;                       // every plan item name and texture file is relative to it
  std::string cache_dir;                      // packs are written there as <name>.pack
  int32_t threads = 0;                        // 0 or less: automatic
  bool force = false;                         // cook every pack, fresh or not
  bool quiet = false;                         // no start and summary lines
  const std::atomic<bool>* cancel = nullptr;  // set by another thread to stop the run; may be null
};
